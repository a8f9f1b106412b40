// The map computer end to end: tessavoor-tool play on mission 4 opens the
// map with the map key and writes a frame; the frame shows the casing of the
// computer, the compass in its corner, and the zoom level is watched.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// A game folder of links to the sample data, so that the frame and the
// configuration the program writes stay in the temporary folder.
class ComputerPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
    }
};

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

}  // namespace
