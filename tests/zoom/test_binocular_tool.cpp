// End to end: the binocular recording on the shooting range played by
// tessavoor-tool world from the firing lane, its shot taken with --hud: a
// dark red box around each of the three targets, placed by the eye, the
// binoculars' field and the targets' positions and sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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
struct BinocularToolShot : tv::TgaShot {
    // The team-1 box colour, (64, 0, 0) of 128 at half alpha, over the black
    // mask; where two boxes' edges overlap, the second blends over the first.
    bool Red(int x, int y) const {
        if (!Inside(x, y)) return false;
        const int r = Channel(x, y, 0), g = Channel(x, y, 1), b = Channel(x, y, 2);
        return r >= 40 && r <= 110 && g < 16 && b < 16;
    }
    bool RedNear(int x, int y) const {
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                if (Red(x + dx, y + dy)) return true;
            }
        }
        return false;
    }
};

// The numbers after `key` on the output line that starts with it.
std::vector<double> BinocularTool_Numbers(const std::string& out, const std::string& key, const std::string& after) {
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key, 0) != 0) continue;
        const size_t at = after.empty() ? key.size() : line.find(after);
        if (at == std::string::npos) continue;
        std::istringstream values(line.substr(at + after.size()));
        std::vector<double> n;
        double v = 0.0;
        while (values >> v) n.push_back(v);
        return n;
    }
    return {};
}

TEST(BinocularToolTest, BinocularRecordingBoxesTheThreeTargets) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_binotool_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "screens/game/status", "magicobjconfig.qsc", "magicobjconfig.qvm",
                             "recordings/binoculars_Human0_Mission0.bin"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    // The rifleman on the firing lane, 75 m south of the targets' line, facing
    // north. The first shot is the screen's first sight of the targets; nine
    // steps (0.3 s of the step clock) later their boxes have finished their
    // quarter-second spin and shrink.
    const tv::ToolRun run = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --step-clock --move 0,96336,-191200,101024,0 "
        "--select 0,WEAPON_ID_BINOCULARS --select 0,WEAPON_ID_RIFLE --playback recordings/binoculars --camera 0 "
        "--steps 62 --view --print 20 --print 21 --print 22 --hud --shot first.tga --steps 9 --shot binoculars.tga");
    BinocularToolShot shot;
    const bool read = shot.Read(folder / "binoculars.tga");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("shot binoculars.tga 640 480"), std::string::npos) << run.out;
    ASSERT_TRUE(read);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    // The eye and the zoomed field: the tangent of half the 7.3 degree field.
    const std::vector<double> view = BinocularTool_Numbers(run.out, "view ", "");
    ASSERT_GE(view.size(), 4u) << run.out;
    EXPECT_NEAR(view[3], std::tan(7.3 / 2.0 * M_PI / 180.0), 1e-4) << "binoculars' field";
    const double scale = 320.0 / view[3];  // pixels per unit of x / depth
    for (int id : {20, 21, 22}) {
        SCOPED_TRACE(id);
        const std::vector<double> object =
            BinocularTool_Numbers(run.out, "object " + std::to_string(id) + " ", "position ");
        ASSERT_GE(object.size(), 3u) << run.out;  // X Y Z; the word "radius" ends the numbers
        const std::vector<double> radius =
            BinocularTool_Numbers(run.out, "object " + std::to_string(id) + " ", "radius ");
        ASSERT_GE(radius.size(), 1u);
        // Looking north: right is +x, depth +y, down -z.
        const double depth = object[1] - view[1];
        const double cx = 320.0 + scale * (object[0] - view[0]) / depth;
        const double cy = 240.0 + scale * (view[2] - object[2]) / depth;
        const double half = scale * radius[0] / depth;
        ASSERT_GT(cx - half, 0.0);
        ASSERT_LT(cx + half, 640.0);
        ASSERT_GT(cy - half, 0.0);
        // The box is centred on the feet, its half size the body's outer radius
        // (the pelvis's height and the body's sphere, about 2 m): its top edge
        // lies over the mask above the eyepieces, its bottom below the picture.
        // The targets stand 2 m apart, so each box's sides cross its
        // neighbours' middles: the top edge is looked at a third of the way
        // from the middle to the left side.
        const int top = int(std::lround(cy - half));
        const int x = int(std::lround(cx - half / 3.0));
        EXPECT_TRUE(shot.RedNear(x, top)) << "top edge at " << x << "," << top;
        EXPECT_FALSE(shot.RedNear(x, top - 6)) << "above the box";
        EXPECT_FALSE(shot.RedNear(x, top + 6)) << "inside the box";
    }
    // The outer sides: the first target's left edge and the third's right edge, near their bottom corners.
    const std::vector<double> first = BinocularTool_Numbers(run.out, "object 20 ", "position ");
    const std::vector<double> third = BinocularTool_Numbers(run.out, "object 22 ", "position ");
    const std::vector<double> radius = BinocularTool_Numbers(run.out, "object 20 ", "radius ");
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(third.size(), 3u);
    ASSERT_GE(radius.size(), 1u);
    const double depth = first[1] - view[1];
    const double half = scale * radius[0] / depth;
    const double y = std::fmin(240.0 + scale * (view[2] - first[2]) / depth + half - 10.0, 470.0);
    const double left = 320.0 + scale * (first[0] - view[0]) / depth - half;
    const double right = 320.0 + scale * (third[0] - view[0]) / depth + half;
    EXPECT_TRUE(shot.RedNear(int(std::lround(left)), int(y))) << "left edge at " << left;
    EXPECT_FALSE(shot.RedNear(int(std::lround(left)) - 6, int(y))) << "left of the left edge";
    EXPECT_TRUE(shot.RedNear(int(std::lround(right)), int(y))) << "right edge at " << right;
    EXPECT_FALSE(shot.RedNear(int(std::lround(right)) + 6, int(y))) << "right of the right edge";
}

}  // namespace
