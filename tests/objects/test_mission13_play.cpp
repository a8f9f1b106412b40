// Mission 13 driven from outside: the world command and the program itself
// on the sample game folder (scripts/make_mission13_level.py). The house
// front stands 15 m north of the rifleman (level id 0, facing north at the
// middle window); its three panes are glass magic objects of the model
// "glasspane_1".
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objects_play_support.h"
#include "tool_run.h"

namespace {

class Mission13PlayTest : public objplay::DataFolderTest {};

const char* const M13_WORLD =
    "world missions/m13/objects.qsc --mission missions/m13 --common --package car --package house";

// The middle window's opening from 3 m in front of the wall at eye height,
// looking north: the opening fills the middle of the 640 x 480 frame.
const char* const M13_CAMERA = "655360,172032,7000,-1.5708,0,0";

// The house front's street face (world y) and the rifleman's feet.
constexpr double M13_HOUSE_Y = 122880.0 + 15.0 * 4096.0;
constexpr double M13_WINDOW_X = 655360.0;

struct M13_Impact {
    double x, y, z;
    int material;
};

std::vector<M13_Impact> M13_Impacts(const std::vector<std::string>& lines) {
    std::vector<M13_Impact> out;
    for (const std::string& line : lines) {
        M13_Impact i{};
        int shooter = 0, object = 0;
        if (std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d", &shooter, &object, &i.x, &i.y, &i.z,
                        &i.material) == 6) {
            out.push_back(i);
        }
    }
    return out;
}

int M13_Brightness(const objplay::Pixel& p) { return p.r + p.g + p.b; }

// Thin bright streaks: pixels lighter in red and blue than both pixels two
// to their left and right (a falling drop over the green ground); the
// smooth ground alone has none.
int M13_Streaks(const std::string& file) {
    const std::string image = tv::ReadWholeFile(file);
    if (image.size() < 18) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const size_t first = 18 + bytes[0];
    if (bytes[16] != 24 || image.size() < first + size_t(width) * size_t(height) * 3) return -1;
    // Red and blue of a pixel (the file holds blue, green, red).
    auto at = [&](int x, int y, int channel) { return int(bytes[first + (size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]); };
    int count = 0;
    for (int y = height * 5 / 8; y < height - 10; y++) {
        for (int x = 3; x < width - 3; x++) {
            bool streak = true;
            for (int channel : {0, 2}) {
                const int c = at(x, y, channel);
                streak = streak && c >= at(x - 2, y, channel) + 8 && c >= at(x + 2, y, channel) + 8;
            }
            if (streak) count++;
        }
    }
    return count;
}

TEST_F(Mission13PlayTest, ARifleShotBreaksTheMiddlePaneAndClearsItsWindow) {
    const std::string camera = M13_CAMERA;
    const tv::ToolRun run = tv::RunTool(std::string(M13_WORLD) + " --shot whole.tga," + camera +
                                        " --select 0,WEAPON_ID_RIFLE --shots --trigger 0,0,5 --steps 10 --shot glass.tga," +
                                        camera + " --track GlassShatter");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = objplay::Lines(run.out);
    // The round meets glass (material 4) in the middle window's plane, between
    // its sill (1.0 m) and its top (2.4 m).
    const std::vector<M13_Impact> impacts = M13_Impacts(lines);
    ASSERT_FALSE(impacts.empty()) << run.out;
    EXPECT_EQ(impacts[0].material, 4);
    EXPECT_NEAR(impacts[0].x, M13_WINDOW_X, 0.6 * 4096.0);
    EXPECT_GE(impacts[0].y, M13_HOUSE_Y);
    EXPECT_LE(impacts[0].y, M13_HOUSE_Y + 0.3 * 4096.0);
    EXPECT_GT(impacts[0].z, 1.0 * 4096.0);
    EXPECT_LT(impacts[0].z, 2.4 * 4096.0);
    // One burst of shards lives on (30 steps from the hit).
    int bursts = 0;
    for (const std::string& line : lines) {
        if (line.rfind("track ", 0) == 0 && line.find(" GlassShatter ") != std::string::npos) bursts++;
    }
    EXPECT_EQ(bursts, 1) << run.out;
    // The whole pane tints the sky behind it; once broken the window shows the sky as it is.
    objplay::Pixel whole{}, broken{};
    ASSERT_TRUE(objplay::ReadPixel("whole.tga", 320, 200, &whole));
    ASSERT_TRUE(objplay::ReadPixel("glass.tga", 320, 200, &broken));
    EXPECT_GT(M13_Brightness(broken), M13_Brightness(whole) + 60);
}

TEST_F(Mission13PlayTest, TheLevelRains) {
    // The level's first frame, before any step, has no drops over the ground;
    // the program's own frame a second into the level shows many falling.
    const tv::ToolRun before = tv::RunTool(std::string(M13_WORLD) + " --shot dry.tga");
    ASSERT_EQ(before.status, 0) << before.err;
    const tv::ToolRun play = tv::RunTool("play Level13 --steps 30 --shot 30:rain.tga");
    ASSERT_EQ(play.status, 0) << play.err;
    // Edges of the house and the car give a few such pixels in both frames.
    const int dry = M13_Streaks("dry.tga");
    const int rain = M13_Streaks("rain.tga");
    ASSERT_GE(dry, 0);
    EXPECT_GT(rain, 4 * dry + 200) << "dry " << dry;
}

}  // namespace
