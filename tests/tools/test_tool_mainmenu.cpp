// The sample main menu end to end, through the real program: tessavoor-tool
// play walks by keys from the main page to every page of
// data/menusystem/mainmenu.qsc and back, and a frame of each page is probed
// for its own frame band; the game options page changes a toggle and a slide
// bar and is left with apply, and the options file keeps both; tessavoor-tool
// menu runs the same script to rebind a key on the controls page, and to
// show that an option page left with apply has saved before a kill. Each
// test works in a game folder of its own.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

using tv::ReadWholeFile;

// Every entry of the sample data/ linked into the test's own folder, so
// that what the program writes (config.qsc, the frames) stays there.
class MainMenuToolTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        tv::LinkSampleData(".");
    }
};

bool MainMenuHasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Colours on 0..255 as the 640 by 480 frames hold them, top row first.
struct MainMenuRgb {
    double r, g, b;
};

MainMenuRgb MainMenuPixel(const std::string& image, int x, int y) {
    size_t at = 18u + (static_cast<size_t>(y) * 640u + static_cast<size_t>(x)) * 3u;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image.data()) + at;
    return MainMenuRgb{static_cast<double>(p[2]), static_cast<double>(p[1]), static_cast<double>(p[0])};
}

// `over` blended onto `under` with alpha a.
MainMenuRgb MainMenuBlend(const MainMenuRgb& under, const MainMenuRgb& over, double a) {
    return MainMenuRgb{under.r * (1.0 - a) + over.r * a, under.g * (1.0 - a) + over.g * a,
                       under.b * (1.0 - a) + over.b * a};
}

// Within the 16-bit display's steps and the backdrop's grain between rows.
bool MainMenuNear(const MainMenuRgb& a, const MainMenuRgb& b) {
    return std::abs(a.r - b.r) <= 10.0 && std::abs(a.g - b.g) <= 10.0 && std::abs(a.b - b.b) <= 10.0;
}

std::string MainMenuShow(const MainMenuRgb& c) {
    char text[64];
    std::snprintf(text, sizeof(text), "(%d,%d,%d)", static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b));
    return text;
}

// The mean colour of a rectangle, right and bottom edges excluded.
MainMenuRgb MainMenuMean(const std::string& image, int x0, int y0, int x1, int y1) {
    MainMenuRgb sum{0.0, 0.0, 0.0};
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            MainMenuRgb p = MainMenuPixel(image, x, y);
            sum.r += p.r;
            sum.g += p.g;
            sum.b += p.b;
            n++;
        }
    }
    return MainMenuRgb{sum.r / n, sum.g / n, sum.b / n};
}

// Pixels of a rectangle whose three channels all reach `least`.
int MainMenuBrightPixels(const std::string& image, int x0, int y0, int x1, int y1, double least) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            MainMenuRgb p = MainMenuPixel(image, x, y);
            n += p.r >= least && p.g >= least && p.b >= least ? 1 : 0;
        }
    }
    return n;
}

// A page's frame band: the panel between the top edge and the band line,
// (0.2, 0.5, 1.0) at alpha 0.2 over what lies beneath; a page without a
// background picture first darkens its whole frame with black at alpha
// 0.66. The frame's corners (moved one pixel right and down) are where the
// script puts them: the band is inside, the pixels left of the frame are
// not (on pages whose backdrop is plain there: not under the line art of the
// main page, which a popup shows beneath it).
const MainMenuRgb kMainMenuPanel{0.2 * 255.0, 0.5 * 255.0, 255.0};
const MainMenuRgb kMainMenuBlack{0.0, 0.0, 0.0};

void MainMenuExpectBand(const std::string& image, int x0, int y0, int probeLeft, int probeRight, bool background,
                        bool plainOutside) {
    ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
    for (int x : {probeLeft, probeRight}) {
        SCOPED_TRACE(x);
        MainMenuRgb above = MainMenuPixel(image, x, y0 - 10);
        MainMenuRgb under = background ? above : MainMenuBlend(above, kMainMenuBlack, 0.66);
        MainMenuRgb want = MainMenuBlend(under, kMainMenuPanel, 0.2);
        MainMenuRgb band = MainMenuPixel(image, x, y0 + 10);
        EXPECT_TRUE(MainMenuNear(band, want)) << MainMenuShow(band) << " want " << MainMenuShow(want);
    }
    if (!plainOutside) {
        return;
    }
    MainMenuRgb outside = MainMenuPixel(image, x0 - 10, y0 + 10);
    MainMenuRgb outsideAbove = MainMenuPixel(image, x0 - 10, y0 - 10);
    EXPECT_TRUE(MainMenuNear(outside, outsideAbove)) << MainMenuShow(outside) << " " << MainMenuShow(outsideAbove);
}

/*
The dialog's band: four panels over what lies beneath U, the first drawn
topmost: (0.2, 0.5, 1.0) at 0.2 over the same at 0.01 over grey 0.1 at 0.9
over black at 0.6 (fully open, fade 8 and above).
*/
MainMenuRgb MainMenuDialogBand(const MainMenuRgb& u) {
    const MainMenuRgb grey{0.1 * 255.0, 0.1 * 255.0, 0.1 * 255.0};
    MainMenuRgb c = MainMenuBlend(u, kMainMenuBlack, 0.6);
    c = MainMenuBlend(c, grey, 0.9);
    c = MainMenuBlend(c, kMainMenuPanel, 0.01);
    return MainMenuBlend(c, kMainMenuPanel, 0.2);
}

// Each page is reached 40 steps after the key that asks for it (a fade out
// and a fade in), and the next key comes 45 steps after the last.
TEST_F(MainMenuToolTest, KeysWalkFromTheMainPageToEveryPageAndBack) {
    const char* const walk =
        "--key 40:Enter --shot 80:profiles.tga "
        "--key 85:Down,Down,Enter --shot 120:delete.tga --key 125:Escape --key 165:Escape "
        "--key 210:Down,Enter --shot 250:single.tga --key 255:Down,Enter --shot 295:missions.tga "
        "--key 300:Escape --key 345:Escape "
        "--key 390:Down,Down,Down,Enter --shot 430:options.tga --key 435:Enter --shot 475:game.tga "
        "--key 480:Escape --key 525:Down,Enter --shot 565:graphics.tga --key 570:Escape "
        "--key 615:Down,Down,Enter --shot 655:controls.tga --key 660:Escape --key 705:Escape "
        "--key 750:Down,Down,Down,Down,Enter --shot 790:extras.tga --key 795:Enter --shot 835:readme.tga "
        "--key 840:Escape --key 885:Down,Enter --shot 925:credits.tga --key 930:Escape "
        "--key 975:Down,Down,Enter --shot 1015:model.tga --key 1020:Escape --key 1065:Escape "
        "--shot 1105:main.tga --key 1110:Up,Enter --shot 1140:quit.tga --key 1145:Up,Enter";
    // Escape held from the start skips the logos.
    tv::ToolRun run = tv::RunTool(std::string("play --steps 1200 --hold 1:Escape ") + walk);
    ASSERT_EQ(run.status, 0) << run.err;
    // The quit popup's Yes ends the program: flow event 1 in that step.
    EXPECT_TRUE(MainMenuHasLine(run.out, "flow 3 2")) << run.out;
    EXPECT_NE(run.out.find("\nflow 1 "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nend "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" quit\n"), std::string::npos) << run.out;

    // Each page's frame band where its script puts the frame (x0, y0, x1).
    struct Page {
        const char* shot;
        int x0, y0, probeLeft, probeRight;
        bool background;
    } pages[] = {
        {"profiles.tga", 60, 40, 75, 565, true},  {"single.tga", 60, 40, 75, 565, true},
        {"missions.tga", 40, 40, 55, 585, true},  {"options.tga", 60, 40, 75, 565, true},
        {"game.tga", 40, 40, 55, 585, true},      {"graphics.tga", 40, 40, 55, 585, true},
        {"controls.tga", 40, 40, 55, 585, true},  {"extras.tga", 60, 40, 75, 565, true},
        {"readme.tga", 40, 40, 55, 585, true},    {"credits.tga", 40, 40, 55, 585, true},
        {"model.tga", 40, 40, 55, 585, false},    {"main.tga", 40, 40, 100, 540, true},
        {"quit.tga", 180, 170, 195, 445, false},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.shot);
        std::string image = ReadWholeFile(page.shot);
        MainMenuExpectBand(image, page.x0, page.y0, page.probeLeft, page.probeRight, page.background,
                           std::string(page.shot) != "quit.tga");
    }

    // The delete question: a dialog (170, 180)-(470, 300) drawn without the
    // one-pixel move of a page's frame, over the profile page.
    std::string dialog = ReadWholeFile("delete.tga");
    ASSERT_EQ(dialog.size(), 18u + 640u * 480u * 3u);
    for (int x : {185, 455}) {
        SCOPED_TRACE(x);
        MainMenuRgb want = MainMenuDialogBand(MainMenuPixel(dialog, x, 170));
        MainMenuRgb band = MainMenuPixel(dialog, x, 190);
        EXPECT_TRUE(MainMenuNear(band, want)) << MainMenuShow(band) << " want " << MainMenuShow(want);
    }

    // The profile list's chosen entry (the new player's profile) shows in
    // the highlight colour over its bar: the list box at (230, 158), its
    // first line from 2 units below the top, one line 23 high.
    std::string profiles = ReadWholeFile("profiles.tga");
    EXPECT_GE(MainMenuBrightPixels(profiles, 234, 160, 400, 183, 180.0), 20);
    // The mission page: the first mission chosen, its picture (green hills
    // under a sky) stretched into the picture box at (374, 86) inset by 2,
    // and its description in the text box below it at (310, 192); the page
    // around them has no green.
    std::string missions = ReadWholeFile("missions.tga");
    auto green = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++) {
            for (int x = x0; x < x1; x++) {
                MainMenuRgb p = MainMenuPixel(missions, x, y);
                n += p.g > p.b + 30.0 && p.g >= p.r ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_GE(green(376, 88, 504, 184), 1000);
    EXPECT_EQ(green(110, 88, 238, 184), 0);
    EXPECT_GE(MainMenuBrightPixels(missions, 314, 196, 560, 240, 180.0), 100);
    // The read-me page shows the menu archive's text in white from 4 units
    // inside its box at (100, 95).
    std::string readme = ReadWholeFile("readme.tga");
    EXPECT_GE(MainMenuBrightPixels(readme, 104, 99, 400, 200, 200.0), 100);
    // Its slide bar stands on the box's right edge, x + width - 19 = 521,
    // as high as the box: the up arrow (16 x 16) 2 units in at (523, 97),
    // the knob (16 x 10) at the top of the track from 1 unit below it (the
    // first line shown), the down arrow after the track of 320 - 16 - 16 - 6
    // = 282 units at y 97 + 16 + 1 + 282 + 1 = 397, nothing lit between the
    // knob and the down arrow, and the bar's box (the track's frame) lit
    // along both its sides.
    EXPECT_GE(MainMenuBrightPixels(readme, 523, 97, 539, 113, 140.0), 20);
    EXPECT_GE(MainMenuBrightPixels(readme, 524, 115, 538, 123, 140.0), 80);
    EXPECT_EQ(MainMenuBrightPixels(readme, 523, 126, 539, 396, 140.0), 0);
    EXPECT_GE(MainMenuBrightPixels(readme, 523, 397, 539, 413, 140.0), 20);
    for (int y = 150; y < 380; y += 23) {
        SCOPED_TRACE(y);
        MainMenuRgb inside = MainMenuPixel(readme, 530, y);
        for (int x : {520, 540}) {
            MainMenuRgb side = MainMenuPixel(readme, x, y);
            EXPECT_GE(side.b, inside.b + 20.0) << x << " " << MainMenuShow(side) << " " << MainMenuShow(inside);
        }
    }
}

/*
The model page: the box (400 x 300, centred in its holder at (40, 80) of
560 x 350) is at (120, 105) and its view covers that rectangle only. The
common package's minefield shows inside it: its four anti-tank mines are
the only green of the page; the page's plain panel, whose colour changes
only from row to row, is left as the menu drew it around the box and in
the box's corners, where the model does not reach, while the ground covers
the box's middle.
*/
TEST_F(MainMenuToolTest, TheModelPageShowsTheMinefieldInsideItsBoxOnly) {
    tv::ToolRun run = tv::RunTool("play --steps 130 --hold 1:Escape --key 40:Down,Down,Down,Down,Enter --key 85:Down,Down,Enter "
                                  "--shot 125:model.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string image = ReadWholeFile("model.tga");
    ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
    const int x0 = 120, y0 = 105, x1 = 520, y1 = 405;
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; y++) {
        for (int x = 0; x < 640; x++) {
            MainMenuRgb p = MainMenuPixel(image, x, y);
            if (p.g > p.r + 20.0 && p.g > p.b + 20.0) {
                (x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside)++;
            }
        }
    }
    EXPECT_GE(inside, 40);
    EXPECT_EQ(outside, 0);
    // The panel's own colour of a row, left of the box.
    auto panel = [&](int y) { return MainMenuPixel(image, 60, y); };
    for (int y = y0 + 5; y < y1; y += 10) {
        SCOPED_TRACE(y);
        for (int x : {x0 - 8, x1 + 8}) {
            MainMenuRgb p = MainMenuPixel(image, x, y);
            EXPECT_TRUE(MainMenuNear(p, panel(y))) << x << " " << MainMenuShow(p) << " " << MainMenuShow(panel(y));
        }
    }
    for (int x : {x0 + 5, x1 - 6}) {
        MainMenuRgb p = MainMenuPixel(image, x, y0 + 10);
        EXPECT_TRUE(MainMenuNear(p, panel(y0 + 10))) << x << " " << MainMenuShow(p);
    }
    MainMenuRgb ground = MainMenuPixel(image, 320, 300);
    EXPECT_FALSE(MainMenuNear(ground, panel(300))) << MainMenuShow(ground) << " " << MainMenuShow(panel(300));
}

/*
The game options page: rows from (50, 84), 34 apart, each a label cell 200
wide and its widget 8 units further, centred in the 30-unit row. The invert
mouse toggle (50 x 15) is at (266, 91); the active profile's mouse is not
inverted, so its right half ("No") holds the value. The sensitivity slide
bar's knob (10 wide) runs from x 285 over 130 units from the profile's 0.4.
*/
TEST_F(MainMenuToolTest, GameOptionsChangedByKeysAreStoredWhenThePageIsLeftWithApply) {
    tv::ToolRun run = tv::RunTool(
        "play --steps 330 --hold 1:Escape --key 40:Down,Down,Down,Enter --key 85:Enter --shot 125:before.tga "
        "--key 130:Left --key 132:Down --key 134:Right --key 136:Right --shot 140:after.tga "
        "--key 145:Escape --key 190:Escape --key 235:Up,Enter --key 280:Up,Enter");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nflow 1 "), std::string::npos) << run.out;

    struct Case {
        const char* shot;
        bool on;       // the toggle's left half holds the value
        bool rowActive;  // the toggle's row is the active item: highlighted colours
        int knobX;     // 285 + int(value x 130)
    } cases[] = {
        {"before.tga", false, true, 285 + 52},
        {"after.tga", true, false, 285 + 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        std::string image = ReadWholeFile(c.shot);
        ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
        // The filled half in (0.9, 0.9, 1.0) highlighted, else (0.4, 0.6, 1.0),
        // under the black "Yes"/"No" text: its mean keeps the fill's
        // proportions; the other half is the dark page.
        MainMenuRgb left = MainMenuMean(image, 268, 93, 290, 105);
        MainMenuRgb right = MainMenuMean(image, 293, 93, 314, 105);
        MainMenuRgb filled = c.on ? left : right;
        MainMenuRgb empty = c.on ? right : left;
        EXPECT_GE(filled.b, 80.0) << MainMenuShow(filled);
        EXPECT_NEAR(filled.r / filled.b, c.rowActive ? 0.9 : 0.4, 0.08) << MainMenuShow(filled);
        EXPECT_NEAR(filled.g / filled.b, c.rowActive ? 0.9 : 0.6, 0.08) << MainMenuShow(filled);
        EXPECT_LE(empty.b, 40.0) << MainMenuShow(empty);
        // The filled half's label ("Yes" centred on x 278, "No" on 303) in
        // black: whole inside its half's fill (rows 93 to 105), clear of the
        // three columns at the half's inner edge and of the fill's first and
        // last rows, where a label too wide or too tall for its quarter
        // would reach.
        int halfLeft = c.on ? 266 : 291, halfRight = c.on ? 291 : 316;
        int innerLeft = c.on ? 288 : 291;
        int dark = 0, edge = 0;
        for (int y = 93; y < 106; y++) {
            for (int x = halfLeft + 1; x < halfRight - 1; x++) {
                MainMenuRgb p = MainMenuPixel(image, x, y);
                if (p.r + p.g + p.b >= 150.0) {
                    continue;
                }
                dark++;
                edge += (x >= innerLeft && x < innerLeft + 3) || y == 93 || y == 105 ? 1 : 0;
            }
        }
        EXPECT_GE(dark, 10);
        EXPECT_EQ(edge, 0);
        // The knob: its middle column lit, the track beside it dark.
        MainMenuRgb knob = MainMenuPixel(image, c.knobX + 5, 133);
        MainMenuRgb track = MainMenuPixel(image, 310, 133);
        EXPECT_GE(knob.r + knob.g + knob.b, track.r + track.g + track.b + 300.0)
            << MainMenuShow(knob) << " " << MainMenuShow(track);
        int otherKnob = c.knobX == 285 + 52 ? 285 + 65 : 285 + 52;
        MainMenuRgb other = MainMenuPixel(image, otherKnob + 5, 133);
        EXPECT_TRUE(MainMenuNear(other, track)) << MainMenuShow(other) << " " << MainMenuShow(track);
    }

    // Escape applied the page and saved: inverted (not-inverted 0), 0.4 and
    // two steps of 0.05.
    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    EXPECT_TRUE(MainMenuHasLine(config.out, "mouse 0 0 0.500000")) << config.out;
}

/*
The controls page through `menu` on the sample script (its --hold keeps a
key down during a step, as the controls menu reads it): the main page's
Options, then Controls; a click on MoveForwards' first key cell, K held,
and Escape leaves with apply and saves. Without the Escape nothing is kept.
*/
TEST_F(MainMenuToolTest, TheControlsPageRebindsAKeyAndEscapeSavesIt) {
    const std::string walk =
        "menu LOCAL:menusystem/mainmenu.qsc --steps 160 --key 25:Down,Down,Down,Enter --key 70:Down,Down,Enter "
        "--mouse 110:300,170 --mouse 111:300,170,1 --mouse 112:300,170,0 --hold 114:K";
    struct Case {
        const char* what;
        std::string arguments;
        bool saved;
    } cases[] = {
        {"Escape applies and saves", walk + " --key 120:Escape", true},
        {"no Escape: nothing is kept", walk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("config.qsc");
        std::filesystem::remove("config.qvm");
        tv::ToolRun run = tv::RunTool(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        tv::ToolRun config = tv::RunTool("config");
        ASSERT_EQ(config.status, 0) << config.err;
        EXPECT_EQ(MainMenuHasLine(config.out, "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_K"), c.saved)
            << run.out << config.out;
        EXPECT_EQ(MainMenuHasLine(config.out, "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_W"), !c.saved)
            << config.out;
        EXPECT_TRUE(MainMenuHasLine(config.out, "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_UP"))
            << config.out;
        EXPECT_EQ(MainMenuHasLine(config.out, "binding 0 ChangeTeams INPUTPORT_DEVICE_KEYBOARD KEY_K"), !c.saved)
            << config.out;
    }
}

/*
The options file right after a page is left with apply, before anything
else runs: `menu` walks to the game options (Options, then Game Options),
turns Invert Mouse with Left and leaves with Escape, then the program is
killed a few steps later, so no shut-down saves on the way out. The page's
Escape applies the page and then saves, so the file already holds the
change; killed before the Escape, the file holds nothing of it.
*/
TEST_F(MainMenuToolTest, AnOptionLeftWithApplyIsInTheFileBeforeAKill) {
    const std::string walk =
        "menu LOCAL:menusystem/mainmenu.qsc --steps 200 --key 25:Down,Down,Down,Enter --key 70:Enter "
        "--key 120:Left";
    struct Case {
        const char* what;
        std::string arguments;
        bool saved;
    } cases[] = {
        {"Escape, then killed", walk + " --key 125:Escape --kill 127", true},
        {"killed before the Escape", walk + " --kill 127", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("config.qsc");
        std::filesystem::remove("config.qvm");
        tv::ToolRun run = tv::RunTool(c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_NE(run.out.find("\nstep 127 killed\n"), std::string::npos) << run.out;
        ASSERT_NE(run.out.find("\nstep 70 screen 906\n"), std::string::npos) << run.out;
        EXPECT_EQ(std::filesystem::exists("config.qsc"), c.saved) << run.out;
        tv::ToolRun config = tv::RunTool("config");
        ASSERT_EQ(config.status, 0) << config.err;
        // "mouse PLAYER NOT-INVERTED SENSITIVITY": Left turned the toggle to inverted.
        EXPECT_EQ(MainMenuHasLine(config.out, "mouse 0 0 0.400000"), c.saved) << run.out << config.out;
    }
}

}  // namespace
