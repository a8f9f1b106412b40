// Command-line switches: the scanner, the window entry's switch table, the
// first flow event they call for, and a save game named on the command line.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/commandline.h"
#include "app/flow.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "game/savegame.h"
#include "humans/humanplayerinput.h"
#include "platform/window.h"

namespace {

// Runs command-line texts through the switch scanner and the start-up code, then reads the outcome
// back through the getters of the application, flow, game and player-input modules. Scan covers
// the bare scanner, with Collect as its callback and g_values holding the matches. SwitchTest
// repeats the start-up's scans in their order, because later scans build on the flags that earlier
// ones set. That state is global to the process, so each Start resets it first and TearDown resets
// it again. The save-game tests parse a file name into four numbers and then follow them into
// profile, mission and slot.
std::vector<std::string> g_values;
// The scanner's callback has no user pointer, so matches go to a global. Each value is copied into
// a std::string and does not depend on the scanner's buffer afterwards.
void Collect(const char* value) { g_values.emplace_back(value); }

std::vector<std::string> Scan(const char* line, const char* name) {
    g_values.clear();
    CommandLine_ParseSwitch(line, name, Collect);
    return g_values;
}

// The window entry's scans plus the game module's Level switch and
// multiplayer check, as the start-up runs them before the first event.
class SwitchTest : public EngineTest {
protected:
    // The reset comes before the new line is set, and the mission goes back to 0 before
    // Game_Register reads the Level switch, so a mission seen afterwards comes from this line.
    // Game_Register sets up Game_Type: a test that calls Start again deletes that type first.
    void Start(const char* line) {
        App_ResetState();
        App_SetCommandLine(line);
        CommandLine_ScanDedicatedSwitch();
        CommandLine_ScanStartSwitches();
        Game_SetMissionID(0);
        Game_Register();
    }
    // The switches set the mission, the game mode and the program's state:
    // the next fixture finds them as a fresh process does.
    void TearDown() override {
        Game_SetMissionID(0);
        Game_SetMode(0);
        App_ResetState();
        EngineTest::TearDown();
    }
};

}  // namespace

// A switch must stand at the start of a word, and the rest of that word is its value. "Port 27001"
// is therefore two words and gives an empty value, while quotes keep the blank in " John". An
// unclosed quote takes the rest of the line as one word, which hides Port1. An empty name matches
// every word.
TEST(CommandLineScanner, MatchesPrefixCaseInsensitivelyWithGluedValue) {
    struct Case {
        const char* line;
        const char* name;
        std::vector<std::string> values;
    } cases[] = {
        {"Port27001 IP192.168.0.5", "Port", {"27001"}},
        {"port27001", "Port", {"27001"}},
        {"PORT27001", "port", {"27001"}},
        {"Port 27001", "Port", {""}},
        {"Windowed", "Window", {"ed"}},
        {"Win", "Window", {}},
        {"\"Player John\" x", "Player", {" John"}},
        {"Level1 Level2", "Level", {"1", "2"}},
        {"a\tb  c", "", {"a", "b", "c"}},
        {"  ", "Port", {}},
        {"", "Port", {}},
        {"\"unterminated Port1", "Port", {}},
        {"x\"Port 1\"", "Port", {}},
        {"\"Port 1\"", "Port", {" 1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scan(c.line, c.name), c.values) << c.line << " / " << c.name;
    }
}

TEST(CommandLineScanner, OverlongLineIsCutAtTheWorkBuffer) {
    // 1020 x's and a blank fill 1021 of the 1023 characters, which leaves room for just "Po".
    std::string line(COMMANDLINE_BUFFER - 4, 'x');
    line += " Port1 Port2";
    // The work buffer keeps 1023 characters: "Port1" is cut to "Po", "Port2" is gone.
    EXPECT_TRUE(Scan(line.c_str(), "Port").empty());
    std::string huge(100000, 'y');
    // The empty name matches every word, so the single result shows how much of the line was kept.
    EXPECT_EQ(Scan(huge.c_str(), "").size(), 1u);
    EXPECT_EQ(g_values[0].size(), COMMANDLINE_BUFFER - 1);
}

// Parsing stops at the first character that is not a digit, so "0x10" gives 0. The last row is
// 2^32 + 1, which wraps to 1 in 32 bits.
TEST(CommandLineScanner, ParseIntReadsSignAndDigitsOnly) {
    struct {
        const char* text;
        int value;
    } cases[] = {{"27001", 27001}, {"-5", -5}, {"+7x", 7}, {"", 0}, {"ed", 0}, {"0x10", 0}, {"4294967297", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(CommandLine_ParseInt(c.text), c.value) << c.text;
    }
    EXPECT_EQ(CommandLine_ParseInt(nullptr), 0);
}

// Port 0 and port -1 differ: -1 means no Port switch was given, 0 that its value was empty, as in
// "Port 27001". Neither makes a client or skips the intro. A real port joins when there is also an
// address and otherwise goes straight to the game.
TEST_F(SwitchTest, TableOfStartSwitches) {
    struct Case {
        const char* line;
        int port;
        const char* address;
        int firstEvent;
        int isClient;
    } cases[] = {
        {"Port27001 IP127.0.0.1", 27001, "127.0.0.1", FLOW_EVENT_JOIN, 1},
        {"port27001 ip127.0.0.1", 27001, "127.0.0.1", FLOW_EVENT_JOIN, 1},
        {"Port27001 IP192.168.0.5", 27001, "192.168.0.5", FLOW_EVENT_JOIN, 1},
        {"Port 27001", 0, "", FLOW_EVENT_INTRO, 0},
        {"Port27001", 27001, "", FLOW_EVENT_GAME, 0},
        {"", -1, "", FLOW_EVENT_INTRO, 0},
        {"Level3", -1, "", FLOW_EVENT_GAME, 0},
    };
    for (const Case& c : cases) {
        Start(c.line);
        EXPECT_EQ(App_GetPort(), c.port) << c.line;
        EXPECT_STREQ(App_GetServerAddress(), c.address) << c.line;
        EXPECT_EQ(App_ChooseFirstFlowEvent(), c.firstEvent) << c.line;
        EXPECT_EQ(App_IsClient(), c.isClient) << c.line;
        // The next row's Start registers the type again.
        TaskType_Delete(Game_Type);
    }
}

TEST_F(SwitchTest, FlagsAndValues) {
    Start("Windowed WinInput Track12 Editor \"Player  Mr X\" PasswordSecret Zbias2");
    EXPECT_EQ(App_IsFullscreen(), 0);
    EXPECT_EQ(App_GetWindowInput(), 1);
    EXPECT_EQ(App_GetTrackNumber(), 12);
    EXPECT_EQ(App_IsEditor(), 1);
    EXPECT_STREQ(App_GetPlayerName(), "  Mr X");
    EXPECT_STREQ(App_GetJoinPassword(), "Secret");
    EXPECT_EQ(App_GetDepthBiasMode(), 2);
    EXPECT_EQ(App_GetIntro(), 1);

    // Only the value 2 selects mode 2. Any other value, even an empty one, gives mode 1, and
    // without the switch the mode stays 0.
    struct {
        const char* line;
        int mode;
    } zbias[] = {{"Zbias1", 1}, {"Zbias", 1}, {"Zbias7", 1}, {"zbias2", 2}, {"", 0}};
    for (const auto& c : zbias) {
        Start(c.line);
        EXPECT_EQ(App_GetDepthBiasMode(), c.mode) << c.line;
        TaskType_Delete(Game_Type);
    }
}

TEST_F(SwitchTest, LevelStartsTheMissionWithoutIntro) {
    Start("Level3");
    EXPECT_EQ(Game_GetMissionID(), 3);
    EXPECT_EQ(App_GetIntro(), 0);
    EXPECT_EQ(App_ChooseFirstFlowEvent(), FLOW_EVENT_GAME);
}

TEST_F(SwitchTest, DedicatedServerAndServerSwitches) {
    Start("ServerDedicated Editor");
    EXPECT_EQ(App_IsDedicated(), 1);
    EXPECT_EQ(App_IsGraphicsEnabled(), 0);
    // Editor is scanned after ServerDedicated and sets the flag again.
    EXPECT_EQ(App_IsEditor(), 1);
    EXPECT_EQ(App_GetIntro(), 0);
    TaskType_Delete(Game_Type);
    // "ServerDedicated" also begins with "Server", so this checks the other direction: plain
    // Server must not set the dedicated flag.
    Start("Server");
    EXPECT_EQ(App_IsListenServer(), 1);
    EXPECT_EQ(App_IsDedicated(), 0);
    EXPECT_EQ(App_GetIntro(), 0);
}

TEST_F(SwitchTest, OverlongTextValuesAreCutWithTerminator) {
    std::string line = "IP" + std::string(40, '1') + " Player" + std::string(100, 'p') + " Password" +
                       std::string(100, 'w');
    Start(line.c_str());
    // Sixteen characters hold the longest dotted IPv4 address, which has fifteen.
    EXPECT_EQ(std::strlen(App_GetServerAddress()), 16u);
    EXPECT_EQ(std::strlen(App_GetPlayerName()), 64u);
    EXPECT_EQ(std::strlen(App_GetJoinPassword()), 64u);
}

TEST(SaveGameArgument, NamesFourNumbersInTheFileName) {
    struct Case {
        const char* line;
        int found;
        int numbers[4];
    } cases[] = {
        {"/games/saves/0-1-7-2.varnex2save", 1, {0, 1, 7, 2}},
        {"C:\\Saves\\3-4-5-6.varnex2save Window", 1, {3, 4, 5, 6}},
        {"\"/my saves/dir x/0-1-7-2.varnex2save\" quiet", 1, {0, 1, 7, 2}},
        {"\"/unterminated dir/1-2-3-4.varnex2save", 1, {1, 2, 3, 4}},
        {"saves:9-8-7-6.varnex2save", 1, {9, 8, 7, 6}},
        {"/saves/0-1-7.varnex2save", 0, {}},
        {"/saves/game.varnex2save", 0, {}},
        {"Level3", 0, {}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        // The numbers are compared only for rows that are found; after a refusal nothing is
        // promised about the array.
        int numbers[4] = {-1, -1, -1, -1};
        EXPECT_EQ(App_ParseSaveGameArgument(c.line, numbers), c.found) << c.line;
        if (c.found) {
            for (int i = 0; i < 4; i++) {
                EXPECT_EQ(numbers[i], c.numbers[i]) << c.line;
            }
        }
    }
    std::string huge = "/" + std::string(5000, 'd') + "/0-1-7-2.varnex2save";
    int numbers[4];
    // Cut to the buffer: the file name is lost, nothing is started.
    EXPECT_EQ(App_ParseSaveGameArgument(huge.c_str(), numbers), 0);
}

// The game folder is the folder the program was started in, whatever folder
// holds the executable: naming a save game keeps it.
TEST_F(SwitchTest, SaveGameStartsItsMissionInTheGameFolder) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    App_ResetState();
    App_SetCommandLine("\"/some dir/0-1-7-2.varnex2save\" quiet");
    ASSERT_EQ(App_ApplySaveGameArgument(), 1);
    // The save-game word is taken out and a level switch built from the third number is appended.
    // The first number becomes the profile and the fourth the slot.
    EXPECT_STREQ(App_GetCommandLine(), " quiet level7");
    EXPECT_EQ(Flow_GetStartProfile(), 0);
    EXPECT_EQ(Game_GetSaveSlotToLoad(), 2);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof(now)), nullptr);
    EXPECT_STREQ(now, before);

    // The Level switch then selects the mission, without the intro.
    Game_Register();
    EXPECT_EQ(Game_GetMissionID(), 7);
    EXPECT_EQ(App_GetIntro(), 0);
    // SwitchTest::TearDown does not put back the profile and the slot, so the test does it here.
    Flow_SetStartProfile(-1);
    Game_SetSaveSlotToLoad(-1);

    // Three numbers are not enough: the call returns 0 and leaves the command line as it was.
    App_SetCommandLine("/saves/1-2-3.varnex2save");
    EXPECT_EQ(App_ApplySaveGameArgument(), 0);
    EXPECT_STREQ(App_GetCommandLine(), "/saves/1-2-3.varnex2save");
}

TEST_F(SwitchTest, RecordAndPlaybackNeedAFileName) {
    App_ResetState();
    App_SetCommandLine("Record:run1.rec Playback:");
    HumanPlayerInput_ParseSwitches();
    EXPECT_STREQ(HumanPlayerInput_GetRecordFile(), "run1.rec");
    // An empty value leaves the file name null, not an empty string.
    EXPECT_EQ(HumanPlayerInput_GetPlaybackFile(), nullptr);
}
