// End to end: the zoom recording on the shooting range played by
// tessavoor-tool world, its shot taken with --hud: the scope's mask, ring,
// post and readout over the concrete wall ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// The shot read back (tga_shot.h), with this test's looks at its pixels.
struct ZoomToolShot : tv::TgaShot {
    bool Dark(int x, int y) const { return Channel(x, y, 0) < 40 && Channel(x, y, 1) < 40 && Channel(x, y, 2) < 40; }
    bool DarkNear(int x, int y) const {
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                if (Dark(x + dx, y + dy)) return true;
            }
        }
        return false;
    }
};

TEST(ZoomToolTest, ZoomRecordingShowsTheScope) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_zoomtool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "screens/game/status", "magicobjconfig.qsc", "magicobjconfig.qvm",
                             "recordings/zoom_Human0_Mission0.bin"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    // The rifleman's eye at 1.69 m over the step, looking north at the wall 6.3 m ahead.
    const tv::ToolRun run = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --select 0,WEAPON_ID_SNIPERRIFLE "
        "--playback recordings/zoom --steps 90 --hud --shot scope.tga,100000,82000,108560.64,-1.5708,0,0");
    ZoomToolShot shot;
    const bool read = shot.Read(folder / "scope.tga");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("shot scope.tga 640 480"), std::string::npos) << run.out;
    ASSERT_TRUE(read);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The wall fills the right of the picture. Inside the ring (radius 0.4 H
    // = 192 about (320, 240)) it shows; beyond the mask's opening it is dark.
    EXPECT_FALSE(shot.Dark(470, 200)) << "wall inside the opening";
    EXPECT_TRUE(shot.Dark(600, 240)) << "wall under the mask";
    EXPECT_TRUE(shot.Dark(560, 200)) << "wall under the mask";
    // The ring at -20 degrees: (320 + 192 cos 20, 240 - 192 sin 20) = (500.4, 174.3).
    EXPECT_TRUE(shot.DarkNear(500, 174)) << "ring";
    // The right post (x 412.5 to 508.5, 7 wide about y 240) over the wall.
    EXPECT_TRUE(shot.Dark(480, 240)) << "right post";
    EXPECT_FALSE(shot.Dark(480, 225)) << "wall above the post";
    // The readout from (int(0.365 W), int(0.52 H)) = (233, 249) reaches onto the wall.
    bool ink = false;
    for (int y = 249; y < 266 && !ink; y++) {
        for (int x = 420; x < 500 && !ink; x++) ink = shot.Dark(x, y);
    }
    EXPECT_TRUE(ink) << "range readout";
}

// The scope in the game's own frame: the player's camera offers the zoomed
// view, the viewport draws the world and the status screen draws the scope
// after it. The rifleman stands on the firing lane 20 m south of the middle
// target, looking at it through the scope stepped in once (5.7 degrees):
// the target's body runs from inside the scope's opening down under its mask.
TEST(ScopeFrameToolTest, ScopeMaskLiesOverTheWorldInTheGamesFrame) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_scopeframe_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "screens/game/status", "magicobjconfig.qsc", "magicobjconfig.qvm",
                             "recordings/zoom_Human0_Mission0.bin"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --move 0,94288,34080,101024,0 "
        "--select 0,WEAPON_ID_SNIPERRIFLE --playback recordings/zoom --camera 0 --steps 90 --view --hud "
        "--shot frame.tga");
    ZoomToolShot shot;
    const bool read = shot.Read(folder / "frame.tga");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(read);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The view: the eye 20 m south of the middle target (94288, 116000, feet at
    // 101024), level, the field 11.4 degrees halved once.
    const size_t at = run.out.find("view ");
    ASSERT_NE(at, std::string::npos) << run.out;
    double eye[3] = {}, tangent = 0.0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "view %lf %lf %lf %lf", &eye[0], &eye[1], &eye[2], &tangent), 4);
    EXPECT_NEAR(tangent, std::tan(5.7 / 2.0 * M_PI / 180.0), 2e-4);
    const double depth = 116000.0 - eye[1];
    const double scale = 320.0 / tangent;
    // The screen row of a point of the target's body at a height above its feet.
    auto row = [&](double metres) { return 240.0 + scale * (eye[2] - (101024.0 + metres * 4096.0)) / depth; };
    // Two rows through its trunk, 1.2 m and 1.0 m up, a tenth of a metre either
    // side of its middle: the first within the opening (radius 0.4 x 480 = 192
    // about the centre), the second beyond it, under the mask.
    const double inside = row(1.2), outside = row(1.0);
    const double side = scale * 0.1 * 4096.0 / depth;
    ASSERT_LT(std::hypot(side, inside - 240.0), 180.0);
    ASSERT_GT(std::hypot(side, outside - 240.0), 200.0);
    ASSERT_LT(outside, 478.0);
    for (const double dx : {-side, side}) {
        const int x = int(std::lround(320.0 + dx));
        EXPECT_FALSE(shot.Dark(x, int(std::lround(inside)))) << "the body within the opening at " << x;
        EXPECT_TRUE(shot.Dark(x, int(std::lround(outside)))) << "the body under the mask at " << x;
    }
}

}  // namespace
