// The draw command's model scene (data/scenes/models.qsc) drawn from the
// sample game folder: lighting, lightmaps, blended groups and the missing model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

struct SceneRgb {
    int r, g, b;
};

class ToolModels : public TempDirTest {
protected:
    std::string image;
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        // The scene loads its packages from the sample game folder.
        const std::string out = (dir / "models.tga").string();
        const std::string command = "cd " + std::string(TV_SOURCE_DIR) + "/data && " + TV_TOOL_PATH +
                                    " draw scenes/models.qsc " + out + " --size 128x128 > " + (dir / "err").string() +
                                    " 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_EQ(status, 0) << tv::ReadWholeFile("err");
        image = tv::ReadWholeFile("models.tga");
        ASSERT_EQ(image.size(), 18u + 128 * 128 * 3);
    }
    SceneRgb At(int x, int y) const {
        const size_t at = 18 + (static_cast<size_t>(y) * 128 + x) * 3;
        return SceneRgb{static_cast<uint8_t>(image[at + 2]), static_cast<uint8_t>(image[at + 1]),
                   static_cast<uint8_t>(image[at])};
    }
};

#define EXPECT_RGB_NEAR(got, wr, wg, wb)  \
    do {                                  \
        const SceneRgb tv_got = (got);         \
        EXPECT_NEAR(tv_got.r, (wr), 3);   \
        EXPECT_NEAR(tv_got.g, (wg), 3);   \
        EXPECT_NEAR(tv_got.b, (wb), 3);   \
    } while (0)

TEST_F(ToolModels, SunFacingFaceIsBrighterThanAmbientOnly) {
    // The grey texel (132) at cos 45 of the sun plus a quarter ambient on
    // the face turned to the sun (left), and at the ambient quarter alone on
    // the face turned away (right, and wider: the cube stands left of the view).
    const SceneRgb sun = At(25, 38), ambient = At(40, 38);
    EXPECT_RGB_NEAR(ambient, 33, 33, 33);
    EXPECT_RGB_NEAR(sun, 126, 126, 126);
    EXPECT_GT(sun.r, ambient.r + 60);
}

TEST_F(ToolModels, LightmappedTexelIsTwiceTextureTimesLightmap) {
    // Green texture (255) under the uniform lightmap texel 99: 2 x 255 x 99 / 255.
    EXPECT_RGB_NEAR(At(95, 38), 0, 198, 0);
}

TEST_F(ToolModels, BlendedGroupLiesOverTheOpaqueOneBehind) {
    // Both lit by the ambient quarter alone (their normals face the camera).
    const SceneRgb behind = At(40, 80), over = At(28, 90);
    EXPECT_RGB_NEAR(behind, 63, 16, 16);
    // The blue texel (64, 128, 255) at alpha 128 over what is behind.
    const double a = 128.0 / 255.0;
    EXPECT_RGB_NEAR(over, static_cast<int>(a * 16 + (1 - a) * behind.r), static_cast<int>(a * 32 + (1 - a) * behind.g),
                    static_cast<int>(a * 64 + (1 - a) * behind.b));
}

TEST_F(ToolModels, ObjectWithoutModelDrawsTheMissingModel) {
    // The red "missing" cube, its face turned from the sun (right) lit by
    // the ambient quarter.
    EXPECT_RGB_NEAR(At(100, 90), 63, 0, 0);
    EXPECT_RGB_NEAR(At(2, 2), 0, 0, 64);  // the clear colour around
}

}  // namespace
