// The HUD's text scrollers and status screen, with the engine started once
// through the tool's profile in a scratch game folder that holds the HUD
// archive. No display is opened: the fonts stay unloaded, so the scrollers'
// lines are read from their slots' own copies, and the display size is set
// on the display's mode record as a mode change would leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "menu_setup.h"
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
#include "net/localmode.h"
#include "net/netlog.h"
#include "render/display.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

std::filesystem::path hud_dir;
std::filesystem::path hud_oldDir;
std::vector<std::string> hud_log;

void Hud_Tap(const char* text) { hud_log.emplace_back(text); }

class HudEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        hud_oldDir = std::filesystem::current_path();
        hud_dir = tv::MenuSetup_EnterScratchFolder("tv_hud");
        ASSERT_FALSE(hud_dir.empty());
        std::filesystem::create_directories(hud_dir / "screens/game");
        std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data/screens/game/status",
                              hud_dir / "screens/game/status", std::filesystem::copy_options::recursive);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
    }
    void TearDown() override {
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        std::filesystem::current_path(hud_oldDir);
        std::filesystem::remove_all(hud_dir);
    }
};

const ::testing::Environment* const hud_environment = ::testing::AddGlobalTestEnvironment(new HudEnvironment);

// The words of a line.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::CapturedReports() = tv::Reports{};
        hud_log.clear();
        NetManager_SetLogTap(Hud_Tap);
        parent_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        savedMode_ = *Display_GetMode();
        Game_SetStepCount(1000);
    }
    void TearDown() override {
        Task_Delete(parent_);
        NetManager_SetLogTap(nullptr);
        Game_SetMode(0);
        NetManager_SetLocalMode(0);
        *Display_GetMode() = savedMode_;
        Game_SetStepCount(0);
    }
    TextScroller* NewScroller(int32_t lifetime = 410, int32_t visible = 5) {
        TextScrollerCreateData data{10.0f, 20.0f, lifetime, visible, nullptr};
        QTask* task = TextScroller_New(parent_, &data);
        EXPECT_NE(task, nullptr);
        return reinterpret_cast<TextScroller*>(task);
    }
    // The active slots' lines, oldest first.
    static std::vector<std::string> ActiveLines(const TextScroller* s) {
        std::vector<std::string> lines;
        for (int n = 0; n < TEXTSCROLLER_LINES; n++) {
            const TextScrollerLine& line = s->lines[(s->ring + n) % TEXTSCROLLER_LINES];
            if (line.active) lines.emplace_back(line.shown);
        }
        return lines;
    }
    void SetDisplay(int w, int h) {
        Display_GetMode()->width = w;
        Display_GetMode()->height = h;
    }
    QTask* parent_ = nullptr;
    DisplayMode savedMode_{};
};

// --- Text scroller -----------------------------------------------------------------------------

// Wrapping: a line closes with the word that brings its count (letters plus
// one blank a word) to 70; blanks around and between words do not count twice.
TEST_F(HudTest, ScrollerWrapsWordsIntoLines) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<size_t> wordsPerLine;
    };
    std::string sixteen;
    for (int i = 0; i < 16; i++) sixteen += std::string(i == 0 ? "" : " ") + "abcdefghi" + char('a' + i);
    std::string spaced = "   one    two   three   ";
    std::vector<Case> cases = {
        {"sixteen ten-letter words", sixteen, {7, 7, 2}},
        {"runs of blanks", spaced, {3}},
        {"blanks only", "      ", {}},
        {"empty", "", {}},
        // 69 letters and its blank reach 70 on their own: one word a line.
        {"long words", std::string(69, 'x') + " " + std::string(69, 'y'), {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextScroller* s = NewScroller();
        TextScroller_Add(c.text.c_str(), &s->header, 5);
        std::vector<std::string> lines = ActiveLines(s);
        ASSERT_EQ(lines.size(), c.wordsPerLine.size());
        for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(Words(lines[i]).size(), c.wordsPerLine[i]) << lines[i];
        Task_Delete(&s->header);
    }
    // The sixteen words come out in order.
    TextScroller* s = NewScroller();
    TextScroller_Add(sixteen.c_str(), &s->header, 2);
    std::string joined;
    for (const std::string& line : ActiveLines(s)) joined += line;
    EXPECT_EQ(Words(joined), Words(sixteen));
}

// A single word longer than a line is cut to 254 characters, never more.
TEST_F(HudTest, ScrollerCutsAWordLongerThanALine) {
    TextScroller* s = NewScroller();
    const std::string word(1000, 'w');
    TextScroller_Add(word.c_str(), &s->header, 0);
    std::vector<std::string> lines = ActiveLines(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::string(254, 'w'));
}

// Eleven lines in one step: the slots are a ring of ten, the eleventh takes the first's place.
TEST_F(HudTest, ScrollerEleventhLineReplacesTheFirst) {
    TextScroller* s = NewScroller();
    for (int i = 1; i <= 11; i++) TextScroller_Add(("line" + std::to_string(i)).c_str(), &s->header, 4);
    std::vector<std::string> lines = ActiveLines(s);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(Words(lines.front())[0], "line2");
    EXPECT_EQ(Words(lines.back())[0], "line11");
    EXPECT_EQ(Words(s->lines[0].shown)[0], "line11");
    for (const std::string& line : lines) EXPECT_NE(Words(line)[0], "line1");
}

// A line added at step s with lifetime 410 fades in until s + 20, stays at
// full strength, fades out from s + 328 and is inactive after s + 410.
TEST_F(HudTest, ScrollerLineFadesInStaysAndFadesOut) {
    const int32_t s0 = 1000;
    Game_SetStepCount(s0);
    TextScroller* s = NewScroller(410);
    TextScroller_Add("hello", &s->header, 3);
    const int slot = 0;
    auto alphaAt = [&](int32_t age) {
        Game_SetStepCount(s0 + age);
        Task_SendEventNoArg(&s->header, QTASK_EVENT_RUN);
        return TextScroller_GetLineAlpha(s, slot);
    };
    EXPECT_FLOAT_EQ(alphaAt(0), 0.0f);
    float last = 0.0f;
    for (int age = 1; age <= 20; age++) {
        const float a = alphaAt(age);
        EXPECT_GT(a, last) << age;
        EXPECT_LT(a, 1.0f) << age;
        last = a;
    }
    for (int age : {21, 100, 200, 327}) EXPECT_FLOAT_EQ(alphaAt(age), 1.0f) << age;
    last = 1.0f;
    for (int age = 329; age <= 410; age++) {
        const float a = alphaAt(age);
        EXPECT_LT(a, last) << age;
        last = a;
    }
    EXPECT_NEAR(last, 0.0f, 1e-4f);
    EXPECT_EQ(s->lines[slot].active, 1) << "still there at s + 410";
    alphaAt(411);
    EXPECT_EQ(s->lines[slot].active, 0) << "gone after s + 410";
}

// Over 1024 characters nothing is shown and the network log says why; 1024 still shows.
TEST_F(HudTest, ScrollerSkipsVeryLongTexts) {
    TextScroller* s = NewScroller();
    const std::string tooLong(1025, 'a');
    TextScroller_Add(tooLong.c_str(), &s->header, 5);
    EXPECT_TRUE(ActiveLines(s).empty());
    ASSERT_EQ(hud_log.size(), 1u);
    EXPECT_EQ(hud_log[0], "TextScroller_Add: Skipping very long text\n");
    hud_log.clear();
    std::string longest;
    while (longest.size() < 1024) longest += "word ";
    longest.resize(1024);
    TextScroller_Add(longest.c_str(), &s->header, 5);
    EXPECT_FALSE(ActiveLines(s).empty());
    EXPECT_TRUE(hud_log.empty());
}

// Codes 0..7 are the scroller's colours; any other is fatal and adds nothing.
TEST_F(HudTest, ScrollerRejectsUnknownColourCodes) {
    TextScroller* s = NewScroller();
    for (int code = 0; code < 8; code++) TextScroller_Add("fine", &s->header, code);
    EXPECT_EQ(ActiveLines(s).size(), 8u);
    for (int code : {8, -1, 100}) {
        SCOPED_TRACE(code);
        EXPECT_FATAL(TextScroller_Add("bad", &s->header, code), "Unknown colour code");
    }
    EXPECT_EQ(ActiveLines(s).size(), 8u);
}

// While a multiplayer level loads (local mode 10) no line is taken.
TEST_F(HudTest, ScrollerTakesNothingWhileAMultiplayerLevelLoads) {
    TextScroller* s = NewScroller();
    Game_SetMode(1);
    NetManager_SetLocalMode(10);
    TextScroller_Add("loading", &s->header, 5);
    EXPECT_TRUE(ActiveLines(s).empty());
    NetManager_SetLocalMode(7);
    TextScroller_Add("playing", &s->header, 5);
    EXPECT_EQ(ActiveLines(s).size(), 1u);
}

// --- Status screen ----------------------------------------------------------------------------

// Single player: no scrollers and no multiplayer texts; a chat line only reaches the network log.
TEST_F(HudTest, SinglePlayerHudHasNoScrollers) {
    Game_SetMode(0);
    QTask* task = StatusScreen_New(parent_);
    ASSERT_NE(task, nullptr);
    StatusScreen* r = StatusScreen_GetRecord(task);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(StatusScreen_Get(), task);
    EXPECT_EQ(r->chatScroller, nullptr);
    EXPECT_EQ(r->statusScroller, nullptr);
    EXPECT_EQ(StatusScreen_GetStatusScroller(), nullptr);
    for (int i = STATUSTEXT_MP_FIRST; i < STATUSTEXT_COUNT; i++) EXPECT_EQ(r->texts[i], nullptr) << i;
    EXPECT_FLOAT_EQ(r->radarRange, 204800.0f);
    StatusScreen_AddChatLine("hello there", 5);
    ASSERT_EQ(hud_log.size(), 1u);
    EXPECT_EQ(hud_log[0], "hello there\r\n");
    // The chat input operations have nothing to act on and do nothing.
    StatusScreen_SetChatInput("typed");
    StatusScreen_SetChatInputColour(1.0f, 0.5f, 0.0f);
    Task_Delete(task);
    EXPECT_EQ(StatusScreen_Get(), nullptr);
    // With no status screen at all the line still reaches the log.
    StatusScreen_AddChatLine("no hud", 5);
    EXPECT_EQ(hud_log.back(), "no hud\r\n");
    EXPECT_TRUE(tv::CapturedReports().fatals.empty());
}

// Multiplayer: the chat scroller's height stands by the display height's table, the status scroller at
// (0.03 w, 0.07 h); both keep lines 410 steps and show five.
TEST_F(HudTest, MultiplayerScrollersStandByTheDisplayHeight) {
    struct Case {
        int width, height;
        float factor;
    } cases[] = {{1152, 864, 0.66f}, {1024, 700, 0.55f}, {640, 480, 0.51f}, {1280, 1024, 0.7f},
                 {1600, 1300, 0.74f}, {600, 400, 0.4f}};
    Game_SetMode(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        SetDisplay(c.width, c.height);
        QTask* task = StatusScreen_New(parent_);
        StatusScreen* r = StatusScreen_GetRecord(task);
        ASSERT_NE(r->chatScroller, nullptr);
        ASSERT_NE(r->statusScroller, nullptr);
        const TextScroller* chat = reinterpret_cast<const TextScroller*>(r->chatScroller);
        const TextScroller* status = reinterpret_cast<const TextScroller*>(r->statusScroller);
        EXPECT_FLOAT_EQ(chat->y, float(c.height) * c.factor);
        EXPECT_FLOAT_EQ(chat->x, 0.01f * float(c.width));
        EXPECT_FLOAT_EQ(status->x, 0.03f * float(c.width));
        EXPECT_FLOAT_EQ(status->y, 0.07f * float(c.height));
        for (const TextScroller* s : {chat, status}) {
            EXPECT_EQ(s->lifetime, 410);
            EXPECT_EQ(s->visible, 5);
        }
        EXPECT_EQ(StatusScreen_GetStatusScroller(), r->statusScroller);
        Task_Delete(task);
    }
}

// Multiplayer lines: a chat line goes to the chat scroller and the log; a status message to the status scroller.
TEST_F(HudTest, MultiplayerLinesReachTheirScrollers) {
    Game_SetMode(1);
    QTask* task = StatusScreen_New(parent_);
    StatusScreen* r = StatusScreen_GetRecord(task);
    StatusScreen_AddChatLine("player one: go go go", 5);
    StatusScreen_AddStatusMessage("Bomb planted", 0);
    const std::vector<std::string> chat = ActiveLines(reinterpret_cast<TextScroller*>(r->chatScroller));
    const std::vector<std::string> status = ActiveLines(reinterpret_cast<TextScroller*>(r->statusScroller));
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(Words(chat[0]), Words("player one: go go go"));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(Words(status[0]), Words("Bomb planted"));
    EXPECT_EQ(hud_log, (std::vector<std::string>{"player one: go go go\r\n", "Bomb planted\r\n"}));
    Task_Delete(task);
}

// The action sprites by index, as the action menu draws them.
TEST_F(HudTest, ActionSpritesComeFromTheArchive) {
    QTask* task = StatusScreen_New(parent_);
    const char* const* names = StatusScreen_GetActionSpriteNames();
    EXPECT_STREQ(names[0], "STATUSSCREEN:action_searchcab.spr");
    EXPECT_STREQ(names[10], "STATUSSCREEN:action_throwaway.spr");
    EXPECT_STREQ(names[20], "STATUSSCREEN:a_drag.spr");
    StatusScreen* r = StatusScreen_GetRecord(task);
    for (int i = 0; i < STATUSSCREEN_ACTION_SPRITES; i++) {
        EXPECT_NE(StatusScreen_GetActionSprite(i), nullptr) << names[i];
    }
    EXPECT_EQ(StatusScreen_GetActionSprite(21), nullptr);
    for (int i = 0; i < STATUSSPRITE_COUNT; i++) EXPECT_NE(r->sprites[i], nullptr) << i;
    Task_Delete(task);
}

// Without the archive the status screen cannot start.
TEST_F(HudTest, MissingArchiveIsFatal) {
    const std::filesystem::path archive = "screens/game/status/status.res";
    const std::filesystem::path aside = "status.res.aside";
    std::filesystem::rename(archive, aside);
    EXPECT_FATAL(StatusScreen_New(parent_), "Failed to load resource: 'STATUSSCREEN:status.res'");
    std::filesystem::rename(aside, archive);
    // The half-made screen goes with its parent.
}

// A name tag fades over the last tenth of its range.
TEST_F(HudTest, FadeFactorFadesOverTheLastTenth) {
    struct Case {
        float a, b, factor;
    } cases[] = {{50.0f, 100.0f, 1.0f}, {20.0f, 100.0f, 1.0f}, {5.0f, 100.0f, 0.5f}, {2.0f, 100.0f, 0.2f},
                 {0.0f, 100.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(StatusScreen_GetFadeFactor(c.a, c.b), c.factor, 1e-4f) << c.a;
}

// The single-player time-limit line: whole seconds of the ticks left, "minute" and "second" alone only for 1.
TEST_F(HudTest, TimeLimitLineCountsMinutesAndSeconds) {
    struct Case {
        int32_t ticks;
        const char* line;
    } cases[] = {
        {0, "Until map change: 0 minutes, 0 seconds"},
        {29, "Until map change: 0 minutes, 0 seconds"},
        {30, "Until map change: 0 minutes, 1 second"},
        {30 * 59 + 29, "Until map change: 0 minutes, 59 seconds"},
        {30 * 61, "Until map change: 1 minute, 1 second"},
        {30 * 120, "Until map change: 2 minutes, 0 seconds"},
        {30 * (60 * 15 + 2), "Until map change: 15 minutes, 2 seconds"},
    };
    for (const Case& c : cases) {
        char line[STATUSSCREEN_LINE_MAX + 1];
        StatusScreen_FormatTimeLimit(c.ticks, line, sizeof(line));
        EXPECT_STREQ(line, c.line) << c.ticks;
    }
}

// --- The real program ------------------------------------------------------------------------

// Level 1 played by the tool: the shot of step 60 shows the world with the HUD over it,
// the player's blue power bar low on the left.
TEST(HudShot, LevelShotShowsTheHud) {
    const std::filesystem::path oldDir = std::filesystem::current_path();
    const std::filesystem::path dir = tv::MakeLinkedSampleFolder("tv_hudshot");
    ASSERT_FALSE(dir.empty());
    std::filesystem::current_path(dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    const tv::ToolRun run = tv::RunTool("play Level1 --steps 61 --shot 60:hud.tga");
    tv::TgaShot shot;
    const bool read = shot.Read(dir / "hud.tga");
    std::filesystem::current_path(oldDir);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_TRUE(read) << run.out;
    // The power bar: a column of HUD blue in the lower left tenth.
    int blue = 0, bright = 0;
    for (int y = shot.height * 8 / 10; y < shot.height; y++) {
        for (int x = 0; x < shot.width / 10; x++) {
            const int r = shot.Channel(x, y, 0), g = shot.Channel(x, y, 1), b = shot.Channel(x, y, 2);
            if (b > 180 && r < 120 && g < 150) blue++;
        }
    }
    // The weapon bar's name text in the top left corner.
    for (int y = 0; y < shot.height / 10; y++) {
        for (int x = 0; x < shot.width / 10; x++) {
            if (shot.Channel(x, y, 0) > 200 && shot.Channel(x, y, 1) > 200 && shot.Channel(x, y, 2) > 200) bright++;
        }
    }
    EXPECT_GT(blue, 200) << "power bar";
    EXPECT_GT(bright, 20) << "weapon bar";
    // The world is drawn behind: the middle of the frame is not the clear colour everywhere.
    EXPECT_NE(shot.Channel(shot.width / 2, shot.height / 10, 0), shot.Channel(shot.width / 2, shot.height * 6 / 10, 0));
}

}  // namespace
