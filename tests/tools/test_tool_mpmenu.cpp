// The sample's multiplayer menu through the real program, and the language
// texts of everything the sample shows.
//
// MpMenuLanguageTest reads the sample's menu scripts, mission lists and
// missions' objects for every language key they show (menu texts, map
// computer highlights and objectives, status messages, the briefing's
// "Mission NN Name" and "Mission NN Desc") and fails on a key missing from
// any of the six languages' tables.
//
// MpMenuPlayTest runs tessavoor-tool play from the intro with keys only: the
// multiplayer page leads to the server list, whose local search lists a
// dedicated server on this machine once and joins it; the host page starts a
// listen server on the map chosen; the join by address joins the server
// typed. The keys of a page wait in the run for the page to take them
// (`--wait-page`), and every wait of the test ends at a line of a log or at a
// process's end, with a deadline.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../net/game_programs.h"
#include "net/spybrowser.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

// --- The language lint -------------------------------------------------------------------------

const char* const kMpMenuLanguages[] = {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"};

std::string MpMenu_ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The keys of one "key = text" table ("#" lines are comments).
std::set<std::string> MpMenu_TableKeys(const std::filesystem::path& path) {
    std::set<std::string> keys;
    std::istringstream lines(MpMenu_ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find(" = ");
        if (equals != std::string::npos) keys.insert(line.substr(0, equals));
    }
    return keys;
}

// The string literals among the top-level arguments of each Task_New call
// of a script, in order ("//" comments skipped); nested calls are their own.
std::vector<std::vector<std::string>> MpMenu_TaskStrings(const std::string& source) {
    std::vector<std::vector<std::string>> calls;
    std::vector<size_t> open;  // for each open Task_New: its index in calls
    std::vector<int> depth;    // the parenthesis depth at which it opened
    int level = 0;
    for (size_t i = 0; i < source.size(); i++) {
        const char c = source[i];
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') i++;
        } else if (c == '"') {
            std::string text;
            for (i++; i < source.size() && source[i] != '"'; i++) {
                if (source[i] == '\\' && i + 1 < source.size()) text += source[i++];
                text += source[i];
            }
            if (!open.empty() && level == depth.back() + 1) calls[open.back()].push_back(text);
        } else if (c == '(') {
            if (i >= 8 && source.compare(i - 8, 8, "Task_New") == 0) {
                open.push_back(calls.size());
                depth.push_back(level);
                calls.emplace_back();
            }
            level++;
        } else if (c == ')') {
            level--;
            if (!open.empty() && level == depth.back()) {
                open.pop_back();
                depth.pop_back();
            }
        }
    }
    return calls;
}

// One key the sample shows, where it comes from and the tables it is looked up in.
struct MpMenuUse {
    std::string key;
    std::string where;
    std::vector<std::string> tables;
};

std::string MpMenu_Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The keys that the objects of one script show: menu texts, the map
// computer's highlights and objectives, and status messages (a list of keys
// with a comment after "//").
void MpMenu_ScriptUses(const std::filesystem::path& file, std::vector<MpMenuUse>* uses) {
    const std::string where = std::filesystem::relative(file, std::filesystem::path(TV_SOURCE_DIR)).string();
    for (const std::vector<std::string>& s : MpMenu_TaskStrings(MpMenu_ReadFile(file))) {
        if (s.empty()) continue;
        const std::string& type = s[0];
        auto add = [&](const std::string& key, std::vector<std::string> tables) {
            if (!key.empty()) uses->push_back({key, where + " " + type + " \"" + s[1] + "\"", std::move(tables)});
        };
        if (type == "MenuText" && s.size() > 2) {
            add(s[2], {"menusystem", "missions"});
        } else if (type == "ComputerHilight" && s.size() > 8) {
            add(s[7], {"computer", "objectives"});
            add(s[8], {"computer", "objectives"});
        } else if (type == "DefineComputerObjective") {
            for (size_t k = 3; k < s.size(); k += 3) add(s[k], {"objectives", "computer"});
        } else if (type == "StatusMessage" && s.size() > 3) {
            std::string list = s[3].substr(0, s[3].find("//"));
            std::istringstream keys(list);
            for (std::string key; std::getline(keys, key, ',');) add(MpMenu_Trim(key), {"messages"});
        }
    }
}

TEST(MpMenuLanguageTest, EveryKeyTheSampleMenusAndMissionsShowIsInEveryLanguage) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::vector<MpMenuUse> uses;
    for (const char* script : {"menusystem/mainmenu.qsc", "menusystem/ingamemenu.qsc"}) {
        MpMenu_ScriptUses(data / script, &uses);
    }
    // The missions the player reaches: the single-player list and the
    // multiplayer maps; each shows its name and description on the briefing
    // (the map's) and in the menus' mission list.
    std::set<int> missions;
    const std::string list = MpMenu_ReadFile(data / "missions/list.qsc");
    const std::regex item(R"(DefineMissionListItem\((\d+)\))");
    for (auto m = std::sregex_iterator(list.begin(), list.end(), item); m != std::sregex_iterator(); ++m) {
        missions.insert(std::stoi((*m)[1]));
    }
    ASSERT_FALSE(missions.empty());
    const std::regex map(R"re(DefineMission\((\d+),\s*"M",\s*"U",\s*"L",\s*"T")re");
    bool anyMap = false;
    for (const auto& dir : std::filesystem::directory_iterator(data / "missions")) {
        if (!dir.is_directory()) continue;
        if (std::filesystem::exists(dir.path() / "objects.qsc")) MpMenu_ScriptUses(dir.path() / "objects.qsc", &uses);
        const std::string mission = MpMenu_ReadFile(dir.path() / "mission.qsc");
        std::smatch m;
        if (std::regex_search(mission, m, map)) {
            missions.insert(std::stoi(m[1]));
            anyMap = true;
        }
    }
    ASSERT_TRUE(anyMap) << "no multiplayer map among the sample missions";
    for (int id : missions) {
        char name[32];
        char desc[32];
        std::snprintf(name, sizeof(name), "Mission %02d Name", id);
        std::snprintf(desc, sizeof(desc), "Mission %02d Desc", id);
        uses.push_back({name, "mission " + std::to_string(id), {"missions"}});
        uses.push_back({desc, "mission " + std::to_string(id), {"missions"}});
    }
    // Each of the sample's kinds of key is there at all, so that a change of
    // the scripts' form cannot empty the lint.
    for (const char* known : {"Search LAN", "Host Game", "mp/SIGNAL MAST", "Mission 30 Name"}) {
        bool found = false;
        for (const MpMenuUse& use : uses) found = found || use.key == known;
        EXPECT_TRUE(found) << known;
    }

    std::string missing;
    for (const char* language : kMpMenuLanguages) {
        std::map<std::string, std::set<std::string>> tables;
        for (const char* table : {"menusystem", "missions", "computer", "objectives", "messages"}) {
            tables[table] = MpMenu_TableKeys(data / "language/src" / language / (std::string(table) + ".txt"));
            ASSERT_FALSE(tables[table].empty()) << language << " " << table;
        }
        for (const MpMenuUse& use : uses) {
            bool found = false;
            for (const std::string& table : use.tables) found = found || tables[table].count(use.key) != 0;
            if (!found) missing += std::string(language) + ": \"" + use.key + "\" (" + use.where + ")\n";
        }
    }
    EXPECT_EQ(missing, "") << "keys without a text:\n" << missing;
}

// --- The menus through the real program --------------------------------------------------------

// A UDP port of the local search's range that nothing holds, 0 when all are taken.
int MpMenu_FreeSweepPort() {
    for (int port = SPYBROWSER_LAN_FIRST_PORT; port <= SPYBROWSER_LAN_LAST_PORT; port++) {
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0) close(fd);
        if (free) return port;
    }
    return 0;
}

// Pixels of a rectangle of the frame that a text lights: the pages' texts
// are grey-white or light blue, their grounds and line art dark.
int MpMenu_TextPixels(const tv::TgaShot& shot, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            n += shot.Inside(x, y) && shot.Channel(x, y, 2) >= 150 ? 1 : 0;
        }
    }
    return n;
}

// The steps of a run that joins a server: far more than a join takes (the
// run is on the real clock, 30 steps a second), since the test ends the run
// with a quit signal once the server greeted the player.
constexpr const char* kMpMenuJoinSteps = "9000";

class MpMenuPlayTest : public GameProgramTest {
protected:
    // tessavoor-tool play in a game folder of its own (links to the sample
    // and a network configuration of a free client port), from the intro:
    // Escape held skips the logos, the main menu comes at step 2.
    JoinProgram& Play(const std::vector<std::string>& options, const std::vector<std::string>& config = {}) {
        std::vector<std::string> arguments = {"play", "--hold", "1:Escape"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<std::string> lines = ClientConfig();
        lines.insert(lines.end(), config.begin(), config.end());
        JoinProgram& run = Start("menu", lines, arguments, true, TV_TOOL_PATH);
        run.logName = "program.out";
        return run;
    }

    static std::string NetLog(const JoinProgram& run) { return tv::ReadWholeFile(run.dir + "/Multiplayer.log"); }
};

}  // namespace

/*
Keys from the intro: Multiplayer on the main page (the third entry), Join
Game on the multiplayer page, whose server list searches the local network
as it opens; the server on this machine answers both the broadcast and
127.0.0.1 and is listed once, its row and the page's headings and actions
drawn. Tab gives the list the keys, Down selects the server and Enter joins
it: the flow looks for the game (event 10) and loads map 30 (event 4), and
the server greets the player.
*/
TEST_F(MpMenuPlayTest, TheServerListFindsTheServerOnThisMachineOnceAndJoinsIt) {
    const int port = MpMenu_FreeSweepPort();
    if (port == 0) GTEST_SKIP() << "every port of the local search is taken";
    JoinProgram& server = StartServer(port, {"lo svname(\"Menu Yard\");", "lo maxplayers 8"});
    ASSERT_TRUE(server.WaitFor("mode) link created\n")) << server.Describe();

    // Each page's keys wait until the page has opened and taken the keys; the
    // list's until the server's answer is in it, as a player's eyes would.
    JoinProgram& run =
        Play({"--steps", kMpMenuJoinSteps, "--wait-page", "40:900", "--key", "40:Down,Down,Enter", "--wait-page",
              "90:917", "--key", "90:Enter", "--wait-page", "190:919", "--wait", "190:SpyBrowser_IsItemEnabled(0)",
              "--shot", "200:list.tga", "--every", "200", "--watch", "SpyBrowser_IsItemEnabled(0)", "--watch",
              "SpyBrowser_IsItemEnabled(1)", "--key", "210:Tab", "--key", "215:Down", "--key", "225:Enter",
              "--real-time"},
             {"lo playername(\"Ada\");"});
    // The join is over when the server greets the player, however long the machine took.
    EXPECT_TRUE(server.WaitFor("Ada has joined the game")) << server.Describe() << run.Describe();
    run.Signal(SIGTERM);
    ASSERT_EQ(run.WaitExit(), 0) << run.Describe() << NetLog(run);
    const std::string out = run.Log();
    // The search ran while the page opened; one server, of this version.
    EXPECT_NE(NetLog(run).find("GameSpy LAN search initated: 0, ok\n"), std::string::npos) << NetLog(run);
    EXPECT_TRUE(Join_HasLine(out, "200: watch SpyBrowser_IsItemEnabled(0) = 1.000000", "")) << out;
    EXPECT_TRUE(Join_HasLine(out, "200: watch SpyBrowser_IsItemEnabled(1) = 0.000000", "")) << out;

    // The page: its title, the headings, the one row and the actions lit.
    tv::TgaShot list;
    ASSERT_TRUE(list.Read(run.dir + "/list.tga")) << out;
    ASSERT_EQ(list.width, 640);
    EXPECT_GT(MpMenu_TextPixels(list, 200, 48, 440, 72), 40) << "title";
    EXPECT_GT(MpMenu_TextPixels(list, 50, 84, 590, 100), 40) << "headings";
    EXPECT_GT(MpMenu_TextPixels(list, 50, 104, 590, 118), 40) << "the server's row";
    EXPECT_EQ(MpMenu_TextPixels(list, 50, 119, 590, 135), 0) << "a second row";
    EXPECT_GT(MpMenu_TextPixels(list, 40, 366, 600, 398), 40) << "actions";

    // The join: the menus leave for the flow's join, which finds the game and loads its map.
    EXPECT_TRUE(Join_HasLine(out, "flow 10 ", "")) << out;
    EXPECT_TRUE(Join_HasLine(out, ": flow event 4 ", "")) << out;
    EXPECT_NE(NetLog(run).find("Ada connecting to 127.0.0.1:" + std::to_string(port) + "...\n"), std::string::npos)
        << NetLog(run);
    EXPECT_NE(NetLog(run).find("Flow: Client connection success\n"), std::string::npos) << NetLog(run);
    EXPECT_TRUE(server.WaitFor("Ada has joined the game")) << server.Describe();
}

/*
Keys from the intro: Multiplayer, Host Game; the port box takes a free port
typed over the configured one, and Start Server starts the game as a listen
server of map 30, the one map of the sample: the flow loads it (event 4)
and the server opens its port and creates the player's own client.
*/
TEST_F(MpMenuPlayTest, HostGameStartsAListenServerOfTheChosenMap) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    const std::string digits = std::to_string(port);
    std::string typed = "150:Backspace,Backspace,Backspace,Backspace,Backspace";
    for (char digit : digits) typed += std::string(",") + digit;
    typed += ",Enter";
    JoinProgram& run = Play({"--steps", "260", "--key", "40:Down,Down,Enter", "--key", "90:Down,Enter", "--shot",
                             "135:host.tga", "--key", "130:Down", "--key", "140:Enter", "--key", typed, "--key",
                             "170:Down,Down,Down,Down,Down", "--key", "180:Enter", "--every", "20", "--watch",
                             "NetManager_GetActiveMapCount()", "--watch", "ServerConfig_GetPort()", "--watch",
                             "NetMission_eCurrentObjective"});
    ASSERT_EQ(run.WaitExit(), 0) << run.Describe() << NetLog(run);
    const std::string out = run.Log();
    // The game is this machine's own: no join (event 10), the game event
    // (4) serves map 30, whose objective chain starts at the signal mast.
    EXPECT_TRUE(Join_HasLine(out, "flow 4 ", "")) << out;
    EXPECT_EQ(out.find("flow 10 "), std::string::npos) << out;
    EXPECT_TRUE(Join_HasLine(out, "260: watch NetMission_eCurrentObjective = 1.000000", "")) << out;
    const std::string log = NetLog(run);
    EXPECT_NE(log.find("Server: Using adapter [0]"), std::string::npos) << log;
    EXPECT_NE(log.find("Consoled created\n"), std::string::npos) << log;
    // The page applied: the port typed, and the chosen map as the whole map cycle.
    EXPECT_TRUE(Join_HasLine(out, "260: watch ServerConfig_GetPort() = " + digits + ".000000", "")) << out;
    EXPECT_TRUE(Join_HasLine(out, "260: watch NetManager_GetActiveMapCount() = 1.000000", "")) << out;

    // The page before it: its title and the labels of its rows drawn.
    tv::TgaShot host;
    ASSERT_TRUE(host.Read(run.dir + "/host.tga")) << out;
    EXPECT_GT(MpMenu_TextPixels(host, 200, 48, 440, 72), 40) << "title";
    EXPECT_GT(MpMenu_TextPixels(host, 60, 86, 240, 270), 200) << "labels";
}

/*
Keys from the intro: Multiplayer, Join by Address; the address and the port
of a dedicated server typed into their boxes offer "Join", which joins it:
the flow looks for the game at that address (event 10), loads its map
(event 4) and the server greets the player.
*/
TEST_F(MpMenuPlayTest, JoinByAddressJoinsTheServerTyped) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    JoinProgram& server = StartServer(port, {"lo svname(\"Address Yard\");"});
    ASSERT_TRUE(server.WaitFor("mode) link created\n")) << server.Describe();

    std::string typedPort = "180:";
    for (char digit : std::to_string(port)) typedPort += std::string(1, digit) + ",";
    typedPort += "Enter";
    // Each page's keys wait until the page has opened and taken the keys.
    JoinProgram& run =
        Play({"--steps", kMpMenuJoinSteps, "--wait-page", "40:900", "--key", "40:Down,Down,Enter", "--wait-page",
              "90:917", "--key", "90:Down,Down,Enter", "--wait-page", "140:920", "--key", "140:Enter", "--key",
              "150:1,2,7,.,0,.,0,.,1,Enter", "--key", "160:Down", "--key", "170:Enter", "--key", typedPort, "--shot",
              "195:address.tga", "--key", "200:Down", "--key", "210:Enter", "--real-time"},
             {"lo playername(\"Bo\");"});
    // The join is over when the server greets the player, however long the machine took.
    EXPECT_TRUE(server.WaitFor("Bo has joined the game")) << server.Describe() << run.Describe();
    run.Signal(SIGTERM);
    ASSERT_EQ(run.WaitExit(), 0) << run.Describe() << NetLog(run);
    const std::string out = run.Log();
    EXPECT_TRUE(Join_HasLine(out, "flow 10 ", "")) << out;
    EXPECT_TRUE(Join_HasLine(out, ": flow event 4 ", "")) << out;
    EXPECT_NE(NetLog(run).find("Bo manually connecting to 127.0.0.1:" + std::to_string(port) + "...\n"),
              std::string::npos)
        << NetLog(run);
    EXPECT_NE(NetLog(run).find("Flow: Client connection success\n"), std::string::npos) << NetLog(run);
    EXPECT_TRUE(server.WaitFor("Bo has joined the game")) << server.Describe();

    // The page as it was left: its title, labels and the two boxes' texts.
    tv::TgaShot page;
    ASSERT_TRUE(page.Read(run.dir + "/address.tga")) << out;
    EXPECT_GT(MpMenu_TextPixels(page, 200, 48, 440, 72), 40) << "title";
    EXPECT_GT(MpMenu_TextPixels(page, 100, 142, 240, 200), 100) << "labels";
    EXPECT_GT(MpMenu_TextPixels(page, 256, 146, 340, 196), 20) << "the address and the port typed";
}
