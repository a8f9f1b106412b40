// tessavoor-tool world --shot over the spline path sample level: the rail
// model is drawn bent along the path's segments, through the points the
// path places movers at and away from the straight chords between its
// waypoints.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

class ToolSplineSegmentShotTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/paths", "levels/paths",
                              std::filesystem::copy_options::recursive);
    }
    // The sum of the three colour bytes of a pixel of a shot (rows from the top).
    static int Lit(const std::string& image, int width, int x, int y) {
        size_t at = 18 + (static_cast<size_t>(y) * width + x) * 3;
        return static_cast<uint8_t>(image[at]) + static_cast<uint8_t>(image[at + 1]) +
               static_cast<uint8_t>(image[at + 2]);
    }
};

// Looking straight down from 5 m above the rail: the point the path places
// at 60000 units (on the bent segment between the second and third
// waypoints) is covered by the rail, the midpoint of those two waypoints'
// chord, where an unbent model would lie, is not, and neither is the ground
// beside the rail.
TEST_F(ToolSplineSegmentShotTest, TheRailIsBentThroughItsWaypoints) {
    tv::ToolRun place = tv::RunTool("world levels/paths/objects.qsc --package paths --place 30,60000");
    ASSERT_EQ(place.status, 0) << place.err;
    std::istringstream line(place.out.substr(place.out.find("place ")));
    std::string word;
    int index = -1;
    double x = 0, y = 0, z = 0;
    line >> word >> index >> x >> y >> z;
    ASSERT_EQ(index, 0) << place.out;
    char options[512];
    std::snprintf(options, sizeof(options),
                  "world levels/paths/objects.qsc --package paths --display 160,120 "
                  "--shot on.tga,%.3f,%.3f,%.3f,3.14159,0,0 --shot chord.tga,136000,135000,%.3f,3.14159,0,0 "
                  "--shot aside.tga,%.3f,%.3f,%.3f,3.14159,0,0",
                  x, y, z + 20000.0, z + 20000.0, x + 5000.0, y - 5000.0, z + 20000.0);
    tv::ToolRun run = tv::RunTool(options);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string on = tv::ReadWholeFile("on.tga"), chord = tv::ReadWholeFile("chord.tga"),
                aside = tv::ReadWholeFile("aside.tga");
    ASSERT_EQ(on.size(), 18u + 160 * 120 * 3);
    ASSERT_EQ(chord.size(), on.size());
    ASSERT_EQ(aside.size(), on.size());
    EXPECT_GT(Lit(on, 160, 80, 60), 0) << "the rail under the placed point";
    EXPECT_EQ(Lit(chord, 160, 80, 60), 0) << "no rail on the chord between the waypoints";
    EXPECT_EQ(Lit(aside, 160, 80, 60), 0) << "nothing beside the rail";
    // The chord's shot still sees the rail bending away from it.
    int litPixels = 0;
    for (int py = 0; py < 120; py++) {
        for (int px = 0; px < 160; px++) litPixels += Lit(chord, 160, px, py) > 0 ? 1 : 0;
    }
    EXPECT_GT(litPixels, 100);
}

}  // namespace
