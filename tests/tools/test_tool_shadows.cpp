// The draw command's shadow scene (data/scenes/shadows.qsc) drawn from the
// sample game folder, against the same scene with the sun's shadow switch
// off: the cube's shadow darkens the slab by the strength, nothing else
// changes (the ground shadow and the fountain are drawn alike in both).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

constexpr int kSize = 128;

class ToolShadowScene : public TempDirTest {
protected:
    std::string lit, shadowed;

    // Draws a scene file (run from the sample game folder) and returns the image.
    std::string Draw(const std::string& scene, const std::string& name) {
        const std::string out = (dir / (name + ".tga")).string();
        const std::string command = "cd " + std::string(TV_SOURCE_DIR) + "/data && " + TV_TOOL_PATH + " draw " + scene +
                                    " " + out + " --size 128x128 > " + (dir / "err").string() + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << tv::ReadWholeFile("err");
        std::string image = tv::ReadWholeFile(name + ".tga");
        EXPECT_EQ(image.size(), 18u + kSize * kSize * 3);
        return image;
    }
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        const std::string source = std::string(TV_SOURCE_DIR) + "/data/scenes/shadows.qsc";
        shadowed = Draw("scenes/shadows.qsc", "shadowed");
        // The same scene with the sun's own shadow switch off.
        std::ifstream in(source);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string on = "Dirlight_Activate(0.6, -0.8, 0, 0.5, 1);";
        const size_t at = text.find(on);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, on.size(), "Dirlight_Activate(0.6, -0.8, 0, 0.5, 0);");
        const std::filesystem::path unlit = dir / "noshadow.qsc";
        std::ofstream(unlit) << text;
        lit = Draw(unlit.string(), "lit");
    }
    static int Channel(const std::string& image, int x, int y, int c) {
        return static_cast<uint8_t>(image[18 + (static_cast<size_t>(y) * kSize + x) * 3 + c]);
    }
};

TEST_F(ToolShadowScene, ShadowHalvesTheSlabAndLeavesTheRestAlone) {
    ASSERT_EQ(lit.size(), shadowed.size());
    int darkened = 0, leftOfCube = 0;
    for (int y = 0; y < kSize; y++) {
        for (int x = 0; x < kSize; x++) {
            bool same = true;
            for (int c = 0; c < 3; c++) {
                same = same && Channel(lit, x, y, c) == Channel(shadowed, x, y, c);
            }
            if (same) {
                continue;
            }
            // A shadowed pixel is the lit one multiplied by 0.5 (colour 64 of 128).
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(Channel(shadowed, x, y, c), Channel(lit, x, y, c) / 2, 1) << x << "," << y;
            }
            darkened++;
            leftOfCube += x < kSize / 2 ? 1 : 0;
        }
    }
    // The sun stands on the right: the shadow lies on the slab, left of the cube.
    EXPECT_GT(darkened, 50);
    EXPECT_GT(leftOfCube, darkened / 2);
    // The slab in the shadow and in the sun between it and the ground shadow, and the sky.
    const int shadowX = 30, shadowY = 120, sunX = 80, sunY = 120;
    EXPECT_NEAR(Channel(shadowed, shadowX, shadowY, 1), Channel(lit, shadowX, shadowY, 1) / 2, 1);
    EXPECT_EQ(Channel(shadowed, sunX, sunY, 1), Channel(lit, sunX, sunY, 1));
    EXPECT_GT(Channel(shadowed, sunX, sunY, 1), 40);
    EXPECT_EQ(Channel(shadowed, 2, 2, 0), 64);  // the clear colour's blue
}

}  // namespace
