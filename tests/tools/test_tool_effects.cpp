// tessavoor-tool draw with effects: the sample polylist.qsc (a flat list in
// the global light colour, a list in its own colour, a textured list under
// an added band) and particles.qsc (a fountain ticked between frames) drawn
// end to end, and the refusals of bad effect calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolEffectsDraw : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    // Draws a sample scene from the game folder into out.tga here.
    void DrawSample(const std::string& scene, const std::string& options) {
        out = std::filesystem::current_path().string() + "/out.tga";
        const std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " draw scenes/" +
                                    scene + " " + out + " " + options + " > " + out + ".log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(out + ".log");
        image = tv::ReadWholeFile(out);
        ASSERT_GE(image.size(), 18u);
        width = static_cast<uint8_t>(image[12]) | (static_cast<uint8_t>(image[13]) << 8);
        height = static_cast<uint8_t>(image[14]) | (static_cast<uint8_t>(image[15]) << 8);
    }
    uint32_t At(int x, int y) const {
        size_t i = 18 + 3 * (static_cast<size_t>(y) * width + x);
        return (uint32_t(uint8_t(image[i + 2])) << 16) | (uint32_t(uint8_t(image[i + 1])) << 8) | uint8_t(image[i]);
    }
    std::string out;
    std::string image;
    int width = 0;
    int height = 0;
};

void ExpectColour(uint32_t got, int r, int g, int b, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(int((got >> 16) & 0xFF), r, 3);
    EXPECT_NEAR(int((got >> 8) & 0xFF), g, 3);
    EXPECT_NEAR(int(got & 0xFF), b, 3);
}

TEST_F(ToolEffectsDraw, PolygonListSampleScene) {
    DrawSample("polylist.qsc", "--size 320x240");
    // The blue square with the flat-colour flag shows the global light's orange.
    ExpectColour(At(80, 120), 255, 127, 0, "flat list");
    ExpectColour(At(80, 150), 0, 0, 64, "past the flat list");
    ExpectColour(At(160, 118), 0, 255, 0, "list in its own colour");
    // The checker square, and below it the half-transparent white band added
    // to the clear colour.
    EXPECT_NE(At(240, 110), 0x000040u);
    ExpectColour(At(240, 160), 127, 127, 191, "added band over the clear colour");
    ExpectColour(At(300, 20), 0, 0, 64, "clear corner");
}

TEST_F(ToolEffectsDraw, ParticleFountainSampleScene) {
    DrawSample("particles.qsc", "--size 320x240 --frames 30");
    // The fountain rises from the nozzle below the centre (y 152): its
    // particles cover part of the middle third; the top rows and the outer
    // thirds stay clear.
    int covered = 0, stray = 0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const bool clear = At(x, y) == 0x000020u;
            const bool middle = x >= 107 && x < 213 && y >= 60;
            if (!clear) {
                (middle ? covered : stray)++;
            }
        }
    }
    EXPECT_GT(covered, 200);
    EXPECT_EQ(stray, 0);
}

TEST_F(ToolEffectsDraw, EffectObjectsSampleScene) {
    DrawSample("effects.qsc", "--size 320x240 --frames 6");
    // Five ticks: key 0 starts, then four of its ten steps toward black.
    ExpectColour(At(160, 230), 153, 153, 153, "flash colour band");
    // The light set to radius 1000 draws a band 100 pixels wide.
    ExpectColour(At(225, 5), 255, 127, 0, "light radius band");
    // The 3D sprite glows at the view's centre; the dust lights up the view.
    const uint32_t centre = At(160, 120);
    EXPECT_GT(int((centre >> 16) & 0xFF) + int((centre >> 8) & 0xFF), 64);
    int lit = 0;
    for (int y = 20; y < 200; y++) {
        for (int x = 0; x < width; x++) {
            lit += At(x, y) != 0x000020u ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 500);
    // The extended quad sprite at the top left.
    int icon = 0;
    for (int y = 10; y < 26; y++) {
        for (int x = 10; x < 26; x++) {
            icon += At(x, y) != 0x000020u ? 1 : 0;
        }
    }
    EXPECT_GT(icon, 0);
}

TEST_F(ToolEffectsDraw, BadEffectCallsAreErrors) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"Particle2D_Emit(\"none\", 0, -1, 0, 0, 0, 5000, 1, 2, 0.5, 1, 0, 0, 1, 0, 10);\n",
         "no particle system 'none'"},
        {"Particle2D_Create(\"a\", \"LOCAL:common/textures/src/tile0.png\", 0, 0, 0, 1, 1, 1, 5, 5, 100, 0, 1, 0, 0, 0);\n",
         "pool size 0 is not 1 to"},
        {"Particle2D_Create(\"a\", \"LOCAL:nothing.png\", 0, 0, 0, 1, 1, 1, 5, 5, 100, 0, 1, 0, 0, 8);\n",
         "Failed to load resource: 'LOCAL:nothing.png'"},
        {"PolyList_Triangle(0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1);\n", "PolyList_Triangle takes 13 to 14 arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        tv::WriteWholeFile("bad.qsc", std::string("TransContext_Setup(0, 0, 0, 1.0);\nTransContext_SetActive();\n") +
                                          c.scene);
        tv::ToolRun run = tv::RunTool("draw bad.qsc out.tga --size 32x32");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
