// The map computer end to end: tessavoor-tool play on mission 4 opens the
// map with the map key and writes a frame; the frame shows the casing of the
// computer, the compass in its corner, and the zoom level is watched.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class ComputerPlayTest : public SampleGameFolderTest {};

struct ComputerPlayRgb {
    double r, g, b;
};

// One pixel of the shot as red, green, blue.
ComputerPlayRgb ComputerPlay_Pixel(const tv::TgaShot& shot, int x, int y) {
    return ComputerPlayRgb{double(shot.Channel(x, y, 0)), double(shot.Channel(x, y, 1)), double(shot.Channel(x, y, 2))};
}

// Within the display's 16-bit steps and the casing's own shading.
bool ComputerPlay_Near(const ComputerPlayRgb& a, const ComputerPlayRgb& b) {
    return std::fabs(a.r - b.r) <= 12.0 && std::fabs(a.g - b.g) <= 12.0 && std::fabs(a.b - b.b) <= 12.0;
}

std::string ComputerPlay_Show(const ComputerPlayRgb& c) {
    return "(" + std::to_string(int(c.r)) + "," + std::to_string(int(c.g)) + "," + std::to_string(int(c.b)) + ")";
}

TEST_F(ComputerPlayTest, TheMapKeyOpensTheMapBehindTheCasingWithTheCompass) {
    // A tap of the map key at step 30 (pressed and let go before the step reads it).
    tv::ToolRun run = tv::RunTool("play Level4 --steps 46 --key 30:M --shot 45:map.tga "
                                  "--every 5 --watch Computer_nZoomLevel");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::istringstream lines(run.out);
    int width = 0;
    int height = 0;
    bool watched = false;
    for (std::string line; std::getline(lines, line);) {
        long step = 0;
        char name[64] = {0};
        if (std::sscanf(line.c_str(), "shot %ld %63s %d %d", &step, name, &width, &height) == 4) {
            EXPECT_EQ(step, 45);
        }
        if (line == "45: watch Computer_nZoomLevel = 0.000000") {
            watched = true;
        }
    }
    ASSERT_GT(width, 0) << run.out;
    EXPECT_TRUE(watched) << run.out;
    tv::TgaShot image;
    ASSERT_TRUE(image.Read("map.tga"));
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    // The casing (60, 66, 58) covers the screen's left edge and its foot.
    const ComputerPlayRgb casing{60.0, 66.0, 58.0};
    for (const auto& [fx, fy] : {std::pair{0.04, 0.5}, std::pair{0.5, 0.97}, std::pair{0.97, 0.3}}) {
        const ComputerPlayRgb at = ComputerPlay_Pixel(image, int(fx * width), int(fy * height));
        EXPECT_TRUE(ComputerPlay_Near(at, casing)) << fx << "," << fy << ": " << ComputerPlay_Show(at);
    }
    // The compass stands at (520/640 W, 50/480 H), its 64 x 64 frame scaled to the
    // screen; its north needle is red, its south needle light grey.
    const double sx = width / 640.0;
    const double sy = height / 480.0;
    const int cx = int((520.0 + 32.0) * sx);
    const ComputerPlayRgb north = ComputerPlay_Pixel(image, cx, int((50.0 + 32.0 - 14.0) * sy));
    EXPECT_TRUE(ComputerPlay_Near(north, ComputerPlayRgb{255.0, 40.0, 40.0})) << ComputerPlay_Show(north);
    const ComputerPlayRgb south = ComputerPlay_Pixel(image, cx, int((50.0 + 32.0 + 14.0) * sy));
    EXPECT_TRUE(ComputerPlay_Near(south, ComputerPlayRgb{230.0, 230.0, 230.0})) << ComputerPlay_Show(south);
}

/*
The map's camera hangs 225 m (921600 units) straight above the player, who
stands on the yard's floor at z 0, at zoom level 0 (view factor tan 45 = 1),
north up. A world point goes to the screen as the markers' projection does:
k = (W / 2) / depth, x = W / 2 + k dx, y = H / 2 - (4 H / 3 W) k dy, dx and dy
its offset from the player, depth the camera's height above it.
*/
struct ComputerPlayPoint {
    int x, y;
};
ComputerPlayPoint ComputerPlay_Project(int width, int height, double dx, double dy, double z) {
    const double k = (width / 2.0) / (921600.0 - z);
    return ComputerPlayPoint{int(std::lround(width / 2.0 + k * dx)),
                             int(std::lround(height / 2.0 - (4.0 * height / (3.0 * width)) * k * dy))};
}

// How far a pixel's channel c (0 red, 1 green, 2 blue) stands above the other two.
double ComputerPlay_Lead(const ComputerPlayRgb& p, int c) {
    const double v[3] = {p.r, p.g, p.b};
    return v[c] - std::fmax(v[(c + 1) % 3], v[(c + 2) % 3]);
}

/*
The map page draws the yard itself and, over it, the markers: the player's
triangle in the marker colour 2 (0, 200, 0) and each guard's diamond in
colour 4 (0, 0, 255), a human of a team other than 0 and 2, both pulsing at
half alpha or more over the floor. The player stands in the yard's south
east (184320, 102400); the guards stand 22 m north of him (y 192512) at
x 131072 and 155648, their markers 1 m above their body's centre (about 2 m
above the floor; a metre either way moves the point by less than a pixel).
The floor (the stone slabs under the noon sun, seen through the computer's
line filter) is neutral grey where no marker lies; beyond the yard's east
edge the map shows no world, the clear colour's pink.
*/
TEST_F(ComputerPlayTest, TheMapShowsTheYardWithThePlayersAndTheGuardsMarkers) {
    tv::ToolRun run = tv::RunTool("play Level4 --steps 46 --key 30:M --shot 45:map.tga");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    tv::TgaShot image;
    ASSERT_TRUE(image.Read("map.tga"));
    const int w = image.width;
    const int h = image.height;
    ASSERT_GT(w, 0);
    struct Probe {
        const char* what;
        double dx, dy, z;
        int channel;  // the marker colour's own channel, or -1 for the floor, -2 for no world
    } probes[] = {
        {"the player's triangle", 0.0, 0.0, 0.0, 1},
        {"the west guard's diamond", 131072.0 - 184320.0, 192512.0 - 102400.0, 8192.0, 2},
        {"the east guard's diamond", 155648.0 - 184320.0, 192512.0 - 102400.0, 8192.0, 2},
        {"the floor by the yard's south east corner", 30720.0, -30720.0, 0.0, -1},
        {"the floor in the yard's north east", 30720.0, 102400.0, 0.0, -1},
        {"beyond the yard's east edge", 102400.0, 0.0, 0.0, -2},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.what);
        const ComputerPlayPoint at = ComputerPlay_Project(w, h, probe.dx, probe.dy, probe.z);
        ASSERT_TRUE(image.Inside(at.x, at.y)) << at.x << "," << at.y;
        // The line filter darkens every other pair of rows: the brighter of two neighbouring rows.
        ComputerPlayRgb p = ComputerPlay_Pixel(image, at.x, at.y);
        const ComputerPlayRgb below = ComputerPlay_Pixel(image, at.x, at.y + 2);
        if (below.r + below.g + below.b > p.r + p.g + p.b) {
            p = below;
        }
        if (probe.channel >= 0) {
            EXPECT_GE(ComputerPlay_Lead(p, probe.channel), 60.0) << at.x << "," << at.y << ": " << ComputerPlay_Show(p);
        } else if (probe.channel == -1) {
            EXPECT_LE(std::fabs(p.r - p.g), 12.0) << at.x << "," << at.y << ": " << ComputerPlay_Show(p);
            EXPECT_LE(p.b, p.g + 4.0) << at.x << "," << at.y << ": " << ComputerPlay_Show(p);
        } else {
            EXPECT_GE(p.r - p.g, 20.0) << at.x << "," << at.y << ": " << ComputerPlay_Show(p);
        }
    }
}

}  // namespace
