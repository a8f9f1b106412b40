// The intro screen: the fade and hold of each picture and the step its
// flow event follows, Escape and a minimised window skipping it, the
// language's folder tried first, a picture or video that does not start,
// and the congratulations with the score table drawn over them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/flow.h"
#include "core/app.h"
#include "core/input.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "game/loadingscreen.h"
#include "menu_test.h"
#include "temp_dir.h"
#include "menus/config.h"
#include "menus/introscreen.h"
#include "menus/language.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/screen.h"
#include "render/textobj.h"

namespace {

namespace fs = std::filesystem;

int introscreen_scoreDraws;

void IntroScreenTest_CountDraw(QTask*, void*) { introscreen_scoreDraws++; }

class IntroScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::CapturedReports() = tv::Reports{};
        // The sample pictures, in this game folder's intro folder.
        fs::create_directories("screens/intro");
        for (const char* name : {"harrowlight.jpg", "tessavoor.jpg", "congratulations.jpg"}) {
            fs::copy_file(fs::path(TV_SOURCE_DIR) / "data/screens/intro" / name, fs::path("screens/intro") / name,
                          fs::copy_options::overwrite_existing);
        }
        parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        IntroScreen_TakeRequestedFlowEvent();
        if (Display_IsModeSet()) {
            modeBefore = *Display_GetMode();
        }
        // The language comes from the active profile: a player is made when there is none.
        if (Config_GetActivePlayerProfile() == nullptr && Config_CreateNewPlayerProfile("Intro tester", 0)) {
            createdProfile = Config_GetActiveProfile();
        }
        profile = Config_GetActivePlayerProfile();
        languageBefore = profile != nullptr ? profile->language : 0;
        callbacksBefore = App_GetWinProcCallbackCount();
    }
    void TearDown() override {
        Task_Delete(parent);
        std::memset(Keyboard_Get()->current, 0, sizeof(Keyboard_Get()->current));
        if (profile != nullptr) {
            profile->language = languageBefore;
        }
        if (createdProfile >= 0) {
            Config_DeletePlayerProfile(createdProfile);
        }
        // The logos switch to the menus' 640 by 480: the suite's display comes back.
        if (Display_IsModeSet() && Display_GetMode()->width != modeBefore.width) {
            Display_SetMode(&modeBefore);
        }
        EXPECT_EQ(App_GetWinProcCallbackCount(), callbacksBefore);
        EXPECT_EQ(IntroScreen_GetCurrent(), nullptr);
        fs::remove_all("screens");
    }
    IntroScreen* New(int32_t mode, const char* const* items = nullptr, int32_t count = -1) {
        static const int32_t counts[3] = {2, 1, 1};
        static const int32_t firsts[3] = {0, 2, 3};
        IntroScreenData data{count >= 0 ? count : counts[mode],
                             items != nullptr ? items : Flow_GetIntroPictures() + firsts[mode], mode};
        return reinterpret_cast<IntroScreen*>(Task_Create(IntroScreen_Type, parent, &data));
    }
    static void Step(IntroScreen* intro) { Task_SendEventNoArg(&intro->task, QTASK_EVENT_RUN); }
    // Steps the intro until it is gone (at most `limit` steps); the steps taken.
    int StepUntilGone(int limit) {
        for (int i = 1; i <= limit; i++) {
            IntroScreen* intro = IntroScreen_GetCurrent();
            if (intro == nullptr) {
                return i - 1;
            }
            Step(intro);
            if (IntroScreen_GetCurrent() == nullptr) {
                return i;
            }
        }
        return limit;
    }

    QTask* parent = nullptr;
    DisplayMode modeBefore{};
    PlayerProfile* profile = nullptr;
    int32_t languageBefore = 0;
    int createdProfile = -1;
    int callbacksBefore = 0;
};

// Mode 0: each logo fades in over 30 steps, holds to step 90, fades out over
// 30 more; the main menu is asked for when the second logo has faded.
TEST_F(IntroScreenTest, LogosFadeHoldAndHandOverToTheMainMenu) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    IntroScreen* intro = New(INTROSCREEN_MODE_LOGOS);
    EXPECT_EQ(App_GetWinProcCallbackCount(), callbacksBefore + 1);
    // The logos are shown in the menus' display.
    EXPECT_EQ(Display_GetMode()->width, 640);
    EXPECT_EQ(Display_GetMode()->height, 480);
    Step(intro);  // the first logo is loaded
    ASSERT_NE(intro->picture, nullptr);
    EXPECT_EQ(intro->nextItem, 1);
    TextObj* first = intro->picture;
    // Brightness by step count n: n * 128 / 30 while fading in, 128 to the
    // hold's end at 90, then (90 - n + 30) * 128 / 30.
    const struct {
        int n, brightness;
    } expected[] = {{0, 0}, {1, 4}, {15, 64}, {29, 123}, {30, 128}, {89, 128}, {90, 128},
                    {91, 123}, {105, 64}, {119, 4}, {120, 0}};
    int n = 0;
    for (const auto& e : expected) {
        while (n <= e.n) {
            Step(intro);
            n++;
        }
        EXPECT_EQ(intro->brightness, e.brightness) << "n " << e.n;
        EXPECT_EQ(intro->picture->red, static_cast<float>(e.brightness)) << "n " << e.n;
        EXPECT_EQ(intro->picture, first);
    }
    Step(intro);  // n = 121: below zero, the second logo follows in the same step
    ASSERT_NE(intro->picture, nullptr);
    EXPECT_EQ(intro->nextItem, 2);
    EXPECT_EQ(intro->stepCount, 0);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), 0);
    // The second logo takes the same 122 steps; the event follows in the last.
    EXPECT_EQ(StepUntilGone(200), 122);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
}

// Escape held from the start: the main menu on the first step, no picture loaded.
TEST_F(IntroScreenTest, EscapeSkipsEverything) {
    Keyboard_Get()->current[0x01] = 0x80;
    IntroScreen* intro = New(INTROSCREEN_MODE_LOGOS);
    Step(intro);
    EXPECT_EQ(IntroScreen_GetCurrent(), nullptr);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    // Mode 2 ends the program instead.
    intro = New(INTROSCREEN_MODE_END);
    Step(intro);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_EXIT);
}

// Minimising the window (an activation message with the minimised flag) ends
// the intro at its next step; a plain focus change does not.
TEST_F(IntroScreenTest, MinimisingEndsIt) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    IntroScreen* intro = New(INTROSCREEN_MODE_LOGOS);
    Step(intro);
    for (uintptr_t focus : {uintptr_t{0}, uintptr_t{1}, uintptr_t{0xFFFF}}) {
        IntroScreen_WinProcCallback(nullptr, WM_ACTIVATE, focus, 0);
        Step(intro);
        ASSERT_EQ(IntroScreen_GetCurrent(), intro) << focus;
    }
    EXPECT_EQ(intro->skip, 0);
    EXPECT_EQ(IntroScreen_WinProcCallback(nullptr, WM_ACTIVATE, 0x10000, 0), 1);
    EXPECT_EQ(intro->skip, 1);
    Step(intro);
    EXPECT_EQ(IntroScreen_GetCurrent(), nullptr);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    // Without an intro screen the message changes nothing.
    EXPECT_EQ(IntroScreen_WinProcCallback(nullptr, WM_ACTIVATE, 0x10000, 0), 1);
}

// The language's own folder is tried first, then the intro folder itself; a name that does not fit is refused.
TEST_F(IntroScreenTest, LanguageFolderFirst) {
    ASSERT_NE(profile, nullptr);
    fs::create_directories("screens/intro/GERMAN");
    fs::copy_file("screens/intro/congratulations.jpg", "screens/intro/GERMAN/tessavoor.jpg");
    char name[INTROSCREEN_NAME_SIZE];
    profile->language = LANGUAGE_GERMAN;
    ASSERT_EQ(IntroScreen_MakeName("tessavoor.jpg", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "LOCAL:screens/intro/GERMAN/tessavoor.jpg");
    ASSERT_EQ(IntroScreen_MakeName("harrowlight.jpg", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "LOCAL:screens/intro/harrowlight.jpg");
    profile->language = LANGUAGE_ENGLISH;
    ASSERT_EQ(IntroScreen_MakeName("tessavoor.jpg", name, sizeof(name)), 1);
    EXPECT_STREQ(name, "LOCAL:screens/intro/tessavoor.jpg");
    const std::string longName(INTROSCREEN_NAME_SIZE, 'a');
    EXPECT_EQ(IntroScreen_MakeName(longName.c_str(), name, sizeof(name)), 0);
    EXPECT_STREQ(name, "");
}

// A German profile's studio logo comes from GERMAN/: a broken file there ends
// the intro where the second logo starts, which the English profile never reads.
TEST_F(IntroScreenTest, GermanProfileReadsTheGermanFolder) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    ASSERT_NE(profile, nullptr);
    fs::create_directories("screens/intro/GERMAN");
    tv::WriteWholeFile("screens/intro/GERMAN/tessavoor.jpg", "not a picture");
    for (int32_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH}) {
        SCOPED_TRACE(language);
        profile->language = language;
        New(INTROSCREEN_MODE_LOGOS);
        const int steps = StepUntilGone(300);
        EXPECT_EQ(steps, language == LANGUAGE_GERMAN ? 123 : 245);
        EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    }
}

// A picture that cannot be loaded, or a video that does not start, ends the intro in that step.
TEST_F(IntroScreenTest, AnItemThatDoesNotStartEndsIt) {
    static const char* const missing[] = {"missing.jpg", "harrowlight.jpg"};
    static const char* const video[] = {"nosuchclip.avi", "harrowlight.jpg"};
    static const char* const none[] = {nullptr};
    for (const char* const* items : {missing, video}) {
        IntroScreen* intro = New(INTROSCREEN_MODE_LOGOS, items, 2);
        Step(intro);
        EXPECT_EQ(IntroScreen_GetCurrent(), nullptr) << items[0];
        EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    }
    // No list, or an empty entry, goes straight on as well.
    for (int32_t count : {0, 1}) {
        IntroScreen* intro = New(INTROSCREEN_MODE_LOGOS, none, count);
        Step(intro);
        EXPECT_EQ(IntroScreen_GetCurrent(), nullptr) << count;
        EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    }
}

// Mode 1 keeps the game's display and holds the picture 1230 steps with the
// final score table drawn over it; deleting the intro deletes the table.
TEST_F(IntroScreenTest, CongratulationsHoldWithTheScoreTable) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    const int32_t width = Display_GetMode()->width;
    static uint16_t probeType = QTASK_TYPE_UNDEFINED;
    if (probeType == QTASK_TYPE_UNDEFINED) {
        probeType = TaskType_Create(0, sizeof(QTask), "IntroScoreProbe", QTask_GetTypeID());
        TaskType_SetHandler(probeType, Screen_GetDrawEvent(), IntroScreenTest_CountDraw);
    }
    QTask* score = Task_Create(probeType, nullptr, nullptr);
    Game_SetMissionScoreScreen(score);
    introscreen_scoreDraws = 0;
    IntroScreen* intro = New(INTROSCREEN_MODE_CONGRATULATIONS);
    EXPECT_EQ(Display_GetMode()->width, width);
    Step(intro);
    ASSERT_NE(intro->picture, nullptr);
    for (int n = 0; n < 1230; n++) {
        Step(intro);
    }
    EXPECT_EQ(intro->brightness, 128);  // n = 1229
    Task_SendEventNoArg(&intro->task, Screen_GetDrawEvent());
    EXPECT_EQ(introscreen_scoreDraws, 1);
    Step(intro);
    EXPECT_EQ(intro->brightness, 128);  // n = 1230: the fade out starts
    Step(intro);
    EXPECT_EQ(intro->brightness, 123);
    // 29 more steps of fading, then one below zero.
    EXPECT_EQ(StepUntilGone(100), 30);
    EXPECT_EQ(IntroScreen_TakeRequestedFlowEvent(), FLOW_EVENT_MAINMENU);
    EXPECT_EQ(Game_GetMissionScoreScreen(), nullptr);
}

// No other mode exists.
TEST_F(IntroScreenTest, NewRefusesUnknownModes) {
    IntroScreen* intro = IntroScreen_New(parent, INTROSCREEN_MODE_END);
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->itemCount, 1);
    EXPECT_STREQ(intro->items[0], "splashscreen_end.jpg");
    Task_Delete(&intro->task);
    EXPECT_FATAL(IntroScreen_New(parent, 3), "Invalid introscreen mode");
    EXPECT_FATAL(IntroScreen_New(parent, -1), "Invalid introscreen mode");
}

}  // namespace
