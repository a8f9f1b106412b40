// The loading screen: its load-font names, what it makes for a mission, the
// frames it draws (none on a dedicated server, none for a single-player
// message) and one frame read back from the 1024 by 768 offscreen display.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "engine_test.h"
#include "game/gamestate.h"
#include "game/loadingscreen.h"
#include "menu_test.h"
#include "menus/hints.h"
#include "menus/language.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "render/screen.h"
#include "render/textobj.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLoadingWidth = 1024;
constexpr int kLoadingHeight = 768;

// The sample game folder's file at `relative`, copied into the test's game folder.
void LoadingScreenCopySample(const std::string& relative) {
    fs::path target = fs::current_path() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fs::path(TV_SOURCE_DIR) / "data" / relative, target, fs::copy_options::overwrite_existing);
}

// A text of the current language, as a static resource (the key, its text with the terminating zero).
struct LoadingScreenText {
    std::string name;
    std::string text;
};

class LoadingScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        tv::CapturedReports() = tv::Reports{};
        LoadingScreenCopySample("menusystem/loadingscreen.res");
        LoadingScreenCopySample("common/fonts/loadfontsmall1024.fnt");
        LoadingScreenCopySample("common/fonts/loadfontbig1024.fnt");
        Game_SetMode(0);
        App_SetDedicated(0);
        graphics_ = App_IsGraphicsEnabled();
        // The tips come from the current language's menu archive, under LANGUAGE:.
        aliasBefore = false;
        for (int i = 0; i < File_GetAliasCount(); i++) {
            aliasBefore = aliasBefore || std::strcmp(File_GetAlias(i)->name, "LANGUAGE:") == 0;
        }
        if (!aliasBefore) {
            Language_SetAlias(Language_GetCurrent());
        }
    }
    void TearDown() override {
        for (const LoadingScreenText& t : texts) {
            Resource_FreeAny(t.name.c_str());
        }
        Game_SetMode(0);
        // A dedicated server's loading screen turns the graphics off: the next fixture draws again.
        App_SetDedicated(0);
        App_SetGraphicsEnabled(graphics_);
        if (!aliasBefore) {
            File_RemoveAlias("LANGUAGE:");
        }
    }
    int graphics_ = 1;
    // Adds "LOCAL:<LANGUAGE>/<key>" = text for the current language.
    void AddText(const std::string& key, const std::string& text) {
        texts.push_back({std::string("LOCAL:") + Language_GetName(Language_GetCurrent()) + "/" + key, text});
        const LoadingScreenText& t = texts.back();
        ASSERT_NE(Resource_AddStatic(t.name.c_str(), t.text.c_str(), t.text.size() + 1), nullptr) << t.name;
    }
    std::list<LoadingScreenText> texts;
    bool aliasBefore = false;  // a list: the texts stay where the resources point
};

// The load-font name by screen width: the width class changes at 800, 1024 and 1280.
TEST_F(LoadingScreenTest, LoadFontNamesFollowTheWidthClass) {
    struct Case {
        const char* size;
        int width;
        const char* name;
    } const cases[] = {
        {"small", 640, "common/fonts/loadfontsmall640.fnt"},  {"small", 799, "common/fonts/loadfontsmall640.fnt"},
        {"small", 800, "common/fonts/loadfontsmall800.fnt"},  {"small", 1000, "common/fonts/loadfontsmall800.fnt"},
        {"small", 1023, "common/fonts/loadfontsmall800.fnt"}, {"small", 1024, "common/fonts/loadfontsmall1024.fnt"},
        {"big", 1279, "common/fonts/loadfontbig1024.fnt"},    {"big", 1280, "common/fonts/loadfontbig1280.fnt"},
        {"big", 1920, "common/fonts/loadfontbig1280.fnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + std::to_string(c.width));
        char name[LOADINGSCREEN_FONT_NAME_SIZE];
        Game_MakeLoadFontName(name, sizeof(name), c.size, c.width);
        EXPECT_STREQ(name, c.name);
        // The name the fonts are looked up by carries the file layer's default device.
        Game_MakeLoadFontPath(name, sizeof(name), c.size, c.width);
        EXPECT_EQ(std::string(name), std::string("LOCAL:") + c.name);
    }
}

// A load font that exists only as a resource named on LOCAL: (a member of a
// loaded archive, no file) is found under the device-less name's resolution.
TEST_F(LoadingScreenTest, LoadFontInAnArchiveIsFound) {
    fs::remove("common/fonts/loadfontsmall1024.fnt");
    ASSERT_NE(Resource_AddStatic("LOCAL:common/fonts/loadfontsmall1024.fnt", DebugFont_Data, DEBUGFONT_SIZE), nullptr);
    LoadingScreen* screen = LoadingScreen_New(10, 0, 0);
    EXPECT_NE(screen->smallFont, nullptr);
    EXPECT_NE(screen->statusText, nullptr);
    LoadingScreen_Delete(screen);
    Resource_FreeAny("LOCAL:common/fonts/loadfontsmall1024.fnt");
}

// What creation makes: mission 0 has no picture and no tips; a mission with
// a picture of its own or not, with tips or not; the title only in multiplayer.
TEST_F(LoadingScreenTest, CreationMakesPictureTipsAndTitleAsTheMissionHas) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    AddText("level7tips/heading", "Tips");
    AddText("level7tips/tip1", "Stay low.");
    struct Case {
        const char* name;
        int mission;
        int withHints;
        int mode;
        bool picture;
        int pictureWidth;  // the mission's own (loading01.jpg) and the common one are both 640 wide
        bool hints;
        bool title;
    } const cases[] = {
        {"mission 0", 0, 1, 0, false, 0, false, false},
        {"mission 1, its own picture, no tips", 1, 1, 0, true, 640, false, false},
        {"mission 7, the common picture and its tips", 7, 1, 0, true, 640, true, false},
        {"mission 7 without tips", 7, 0, 0, true, 640, false, false},
        {"mission 7 in multiplayer", 7, 0, 1, true, 640, false, true},
        {"mission 0 in multiplayer", 0, 0, 1, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_SetMode(c.mode);
        LoadingScreen* screen = LoadingScreen_New(10, c.mission, c.withHints);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->stepCount, 10);
        EXPECT_EQ(screen->currentStep, 0);
        EXPECT_EQ(screen->picture != nullptr, c.picture);
        if (screen->picture != nullptr) {
            EXPECT_EQ(TextObj_GetWidth(screen->picture), c.pictureWidth);
        }
        EXPECT_EQ(screen->hints != nullptr, c.hints);
        if (screen->hints != nullptr) {
            // Drawn centred across the screen at its own top, 0.75 H.
            float x = 0, y = 0, width = 0, height = 0;
            ASSERT_EQ(HintsScreen_GetPosition(&x, &y), 1);
            ASSERT_EQ(HintsScreen_GetSize(&width, &height), 1);
            EXPECT_GT(width, 0.0f);
            EXPECT_EQ(x, 0.5f * kLoadingWidth - 0.5f * width);
            EXPECT_EQ(y, 0.75f * kLoadingHeight);
        }
        EXPECT_EQ(screen->titleText != nullptr, c.title);
        EXPECT_EQ(screen->bigFont != nullptr, c.title);
        EXPECT_NE(screen->statusText, nullptr);
        // The picture archive is given back; the loading screen keeps nothing loaded.
        EXPECT_FALSE(Resource_Find("LOCAL:menusystem/loadingscreen.res", nullptr));
        LoadingScreen_Delete(screen);
        EXPECT_EQ(HintsScreen_GetCurrent(), nullptr);
    }
}

// Frames presented: three at creation, one an advance, three a message in
// multiplayer, none for a message in single player; none at all on a dedicated server.
TEST_F(LoadingScreenTest, FramesDrawnByCreationAdvanceAndMessage) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    struct Case {
        const char* name;
        int mode;
        int dedicated;
        uint32_t created, advanced, messaged;
    } const cases[] = {
        {"single player", 0, 0, 3, 1, 0},
        {"multiplayer", 1, 0, 3, 1, 3},
        {"dedicated server", 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game_SetMode(c.mode);
        App_SetDedicated(c.dedicated);
        uint32_t before = Display_GetFrameCount();
        LoadingScreen* screen = LoadingScreen_New(5, 1, 1);
        EXPECT_EQ(Display_GetFrameCount() - before, c.created);
        before = Display_GetFrameCount();
        LoadingScreen_Advance(screen, 2);
        EXPECT_EQ(screen->currentStep, 2);
        EXPECT_EQ(Display_GetFrameCount() - before, c.advanced);
        before = Display_GetFrameCount();
        LoadingScreen_SetMessage(screen, "Loading objects...");
        EXPECT_EQ(Display_GetFrameCount() - before, c.messaged);
        // The step text changes in multiplayer only.
        EXPECT_EQ(TextObj_GetWidth(screen->statusText) > 0, c.mode == 1);
        before = Display_GetFrameCount();
        LoadingScreen_Delete(screen);
        EXPECT_EQ(Display_GetFrameCount() - before, 0u);
    }
}

// The score table kept between two missions is drawn with every frame of
// the loading screen, and deleted with the kept reference.
int loadingscreen_scoreDraws;
void LoadingScreenScoreDraw(QTask*, void*) { loadingscreen_scoreDraws++; }

TEST_F(LoadingScreenTest, KeptScoreTableIsDrawnUntilDeleted) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    uint16_t type = TaskType_Create(0, sizeof(QTask), "LoadingScreenTestScore", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(type, Screen_GetDrawEvent(), LoadingScreenScoreDraw);
    const int tasksBefore = Task_GetCount();
    QTask* score = Task_Create(type, nullptr, nullptr);
    loadingscreen_scoreDraws = 0;
    Game_SetMissionScoreScreen(score);
    EXPECT_EQ(Game_GetMissionScoreScreen(), score);
    LoadingScreen* screen = LoadingScreen_New(1, 2, 0);
    LoadingScreen_Advance(screen, 1);
    EXPECT_EQ(loadingscreen_scoreDraws, 4);
    LoadingScreen_Delete(screen);
    Game_DeleteMissionScoreScreen();
    EXPECT_EQ(Game_GetMissionScoreScreen(), nullptr);
    EXPECT_EQ(Task_GetCount(), tasksBefore);
    TaskType_Delete(type);
}

// A missing picture archive is fatal for a mission, and not needed for mission 0.
TEST_F(LoadingScreenTest, MissingPictureArchiveIsFatalForAMission) {
    fs::remove("menusystem/loadingscreen.res");
    EXPECT_FATAL(LoadingScreen_New(10, 1, 0), "Failed to load resource: 'LOCAL:menusystem/loadingscreen.res'");
    LoadingScreen* screen = LoadingScreen_New(10, 0, 0);
    EXPECT_EQ(screen->picture, nullptr);
    LoadingScreen_Delete(screen);
}

// One frame read back: the picture centred, the bar 0.955 H down and 0.02 H
// high across the middle 0.8 W, its background (38.4, 12.8, 12.8) and the
// part done (128, 0, 0) on the 0..128 scale, and black elsewhere.
TEST_F(LoadingScreenTest, DrawnFrameShowsCentredPictureAndProgressBar) {
    if (!tv::MenuDisplayReady()) {
        GTEST_SKIP() << "no display";
    }
    // Mission 2 has no picture of its own: the common picture's night sky is
    // far darker than mission 1's morning sky.
    std::vector<uint8_t> bgr(static_cast<size_t>(kLoadingWidth) * kLoadingHeight * 3);
    for (int mission : {2, 1}) {
        LoadingScreen* screen = LoadingScreen_New(10, mission, 0);
        ASSERT_NE(screen->picture, nullptr);
        screen->currentStep = 5;
        LoadingScreen_Draw(screen);
        Display_Present();
        Display_Snapshot(bgr.data());
        LoadingScreen_Delete(screen);
        int skyBlue = bgr[3 * (150 * kLoadingWidth + 400)];
        if (mission == 1) {
            EXPECT_GT(skyBlue, 130);
        } else {
            EXPECT_LT(skyBlue, 70);
        }
    }
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &bgr[3 * (static_cast<size_t>(y) * kLoadingWidth + x)];
        return std::vector<int>{p[2], p[1], p[0]};
    };
    auto isBlack = [&](int x, int y) { return pixel(x, y) == std::vector<int>{0, 0, 0}; };
    auto near = [&](int x, int y, std::vector<int> want) {
        std::vector<int> got = pixel(x, y);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(got[i], want[i], 1) << "at " << x << "," << y << " channel " << i;
        }
    };
    // The 640 by 480 picture at ((1024 - 640) / 2, (768 - 480) / 2) = (192, 144).
    for (auto [x, y] : {std::pair{192, 144}, std::pair{831, 144}, std::pair{192, 623}, std::pair{831, 623},
                        std::pair{512, 384}}) {
        EXPECT_FALSE(isBlack(x, y)) << "picture at " << x << "," << y;
    }
    for (auto [x, y] : {std::pair{191, 300}, std::pair{832, 300}, std::pair{512, 143}, std::pair{512, 624}}) {
        EXPECT_TRUE(isBlack(x, y)) << "outside the picture at " << x << "," << y;
    }
    // The bar: top 0.955 x 768 = 733.44, height 15.36, from x 102.4 to 921.6;
    // done 5 of 10: the fill ends at x 512. 38.4 and 12.8 of 128 are 76 and 25 of 255.
    near(103, 740, {255, 0, 0});
    near(511, 740, {255, 0, 0});
    near(512, 740, {76, 25, 25});
    near(921, 740, {76, 25, 25});
    near(300, 733, {255, 0, 0});
    near(300, 748, {255, 0, 0});
    near(700, 733, {76, 25, 25});
    EXPECT_TRUE(isBlack(300, 732));
    EXPECT_TRUE(isBlack(300, 749));
    EXPECT_TRUE(isBlack(101, 740));
    EXPECT_TRUE(isBlack(922, 740));
}

}  // namespace
