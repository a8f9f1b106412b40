// End to end: the laser rifle on the shooting range, its laser switched on
// by the secondary trigger, seen through the rifleman's own camera with
// tessavoor-tool world --hud: the red dot where his aim meets the concrete wall,
// and the wall and floor lit with the targets in view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// The shot read back (tga_shot.h), with this test's looks at its pixels.
struct LaserToolShot : tv::TgaShot {
    // The dot's laser red: red well above green and blue (the dot adds its
    // red to the lit grey wall it lies on).
    bool Red(int x, int y) const {
        const int r = Channel(x, y, 0), g = Channel(x, y, 1), b = Channel(x, y, 2);
        return r >= 24 && r - g >= 24 && r - b >= 24;
    }
};

TEST(LaserToolTest, LaserRifleDotShowsWhereTheAimMeetsTheWall) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_lasertool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "screens/game/status", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    // Two seconds standing put the rifleman's eye in place; the secondary
    // trigger's release switches the laser on. The status display of the first
    // shot places the dot, which the world of the second shot draws.
    const tv::ToolRun run = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --select 0,WEAPON_ID_LASERRIFLE --camera 0 "
        "--steps 60 --trigger 0,1,1 --steps 2 --view --hud --shot first.tga --shot laser.tga");
    LaserToolShot first, shot;
    const bool read = first.Read(folder / "first.tga") && shot.Read(folder / "laser.tga");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("trigger 0 1 1 rounds 0 clip 1"), std::string::npos) << run.out;
    ASSERT_TRUE(read);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The eye looks level along +y (heading 0); the view's field is 90 degrees across.
    std::istringstream view(run.out.substr(run.out.find("view ") + 5));
    double eyeX = 0, eyeY = 0, eyeZ = 0, tangent = 0;
    view >> eyeX >> eyeY >> eyeZ >> tangent;
    ASSERT_DOUBLE_EQ(eyeX, 100000.0) << run.out;
    ASSERT_DOUBLE_EQ(tangent, 1.0);
    // The aim line meets the concrete wall's face (1 m boxes about y 110000) at
    // y 107952, straight ahead: the screen's centre. The dot, 0.1 m across,
    // spans 320 x 204.8 / depth pixels either side of it.
    const double depth = (110000.0 - 2048.0) - eyeY;
    const double half = 320.0 * 204.8 / depth;
    ASSERT_GT(half, 2.0);
    ASSERT_LT(half, 3.0);
    for (int y : {239, 240}) {
        for (int x : {319, 320}) {
            EXPECT_TRUE(shot.Red(x, y)) << "dot at " << x << "," << y;
            EXPECT_FALSE(first.Red(x, y)) << "no dot before its first placing, " << x << "," << y;
        }
    }
    for (const int d : {-6, 6}) {
        EXPECT_FALSE(shot.Red(320 + d, 240)) << "beside the dot " << d;
        EXPECT_FALSE(shot.Red(320, 240 + d)) << "above or below the dot " << d;
    }
    // The targets stand in view; drawing them (each lit to its own level) must
    // leave the scene's lights as they were: the concrete wall below the dot
    // and the floor before it still take the shot's ambient light (0.3 of
    // their grey), in both shots.
    struct Probe {
        int x, y;
        const char* what;
    };
    for (const LaserToolShot* picture : {&first, &shot}) {
        for (const Probe& p : {Probe{320, 280, "concrete wall"}, Probe{160, 420, "floor left"},
                               Probe{320, 420, "floor ahead"}}) {
            for (int c = 0; c < 3; c++) {
                EXPECT_GE(picture->Channel(p.x, p.y, c), 16)
                    << p.what << " at " << p.x << "," << p.y << " channel " << c
                    << (picture == &first ? " (first)" : " (laser)");
            }
        }
    }
}

}  // namespace
