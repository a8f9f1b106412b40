// tessavoor-tool draw with camera filters and lens flares: the sample
// filters.qsc (scan lines, a band filter's tint, letterbox bars) and
// lensflare.qsc (a flare under a directional light seen through the HandiCam
// filter) drawn end to end, and the refusals of bad filter calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolFilterDraw : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    // Draws a sample scene from the game folder into out.tga here.
    void DrawSample(const std::string& scene, const std::string& options) {
        const std::string out = std::filesystem::current_path().string() + "/out.tga";
        const std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH + " draw scenes/" +
                                    scene + " " + out + " " + options + " > " + out + ".log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(out + ".log");
        image = tv::ReadWholeFile(out);
        ASSERT_GE(image.size(), 18u);
        width = static_cast<uint8_t>(image[12]) | (static_cast<uint8_t>(image[13]) << 8);
        height = static_cast<uint8_t>(image[14]) | (static_cast<uint8_t>(image[15]) << 8);
        ASSERT_EQ(image.size(), 18u + 3u * width * height);
    }
    int Channel(int x, int y, int c) const {
        return static_cast<uint8_t>(image[18 + 3 * (static_cast<size_t>(y) * width + x) + c]);
    }
    int Red(int x, int y) const { return Channel(x, y, 2); }
    int Green(int x, int y) const { return Channel(x, y, 1); }
    int Blue(int x, int y) const { return Channel(x, y, 0); }
    void ExpectColour(int x, int y, int r, int g, int b, int tolerance, const std::string& what) const {
        SCOPED_TRACE(what + " at " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_NEAR(Red(x, y), r, tolerance);
        EXPECT_NEAR(Green(x, y), g, tolerance);
        EXPECT_NEAR(Blue(x, y), b, tolerance);
    }
    std::string image;
    int width = 0;
    int height = 0;
};

TEST_F(ToolFilterDraw, FiltersSampleScene) {
    DrawSample("filters.qsc", "--size 320x240");
    ASSERT_EQ(width, 320);
    // Letterbox bars: rows 0-29 and 210-239 are black.
    for (int y : {0, 15, 29, 210, 225, 239}) {
        for (int x : {0, 160, 319}) {
            ExpectColour(x, y, 0, 0, 0, 2, "bar");
        }
    }
    // Between the scan lines the grey 200 is tinted by (1, 0.5, 0.25).
    for (int y : {34, 42, 102, 207}) {
        for (int x : {5, 160, 315}) {
            ExpectColour(x, y, 200, 100, 50, 4, "band tint");
        }
    }
    // Scan lines on rows 0 and 1 of every four darken from alpha 25 at the
    // left to 127 at the right: about 0.9 of the picture at the left edge,
    // 0.7 in the middle, 0.5 at the right.
    for (int y : {40, 41, 100, 101, 204, 205}) {
        ExpectColour(2, y, 180, 90, 45, 8, "scan line left");
        ExpectColour(160, y, 140, 70, 35, 8, "scan line middle");
        ExpectColour(317, y, 101, 50, 25, 8, "scan line right");
    }
}

TEST_F(ToolFilterDraw, LensflareSampleSceneThroughTheHandiCam) {
    DrawSample("lensflare.qsc", "--size 320x240 --frames 30");
    // The sun's element at (208, 88): the bright core of lens06 and the glow of lens00.
    EXPECT_GT(Red(209, 89), 200);
    EXPECT_GT(Red(207, 87), 200);
    // The element at position 0.5 sits at the centre, green-tinted.
    EXPECT_GT(Green(161, 122), Red(161, 122) + 20);
    // Far from the flare line the clear colour shows between the scan lines.
    ExpectColour(30, 230, 10, 20, 50, 3, "clear");
    // The HandiCam's top-left corner mark at (32, 48), white.
    ExpectColour(33, 48, 255, 255, 255, 3, "corner mark");
    ExpectColour(32, 60, 255, 255, 255, 3, "corner mark");
}

TEST_F(ToolFilterDraw, BadFilterCallsAreErrors) {
    struct Case {
        const char* scene;
        const char* message;
    };
    const Case cases[] = {
        {"Lensflare_Create(\"glare\", \"none\");\n", "no directional light 'none'"},
        {"LensflareItem_Add(\"none\", 0, 8, 0, 1, 1, 1, 1);\n", "no lens flare 'none'"},
        {"Lensflare_Draw(\"none\");\n", "no lens flare 'none'"},
        {"LineFilter_Draw(\"a\", 1, 1, 1, 614.4);\n", "LineFilter_Draw takes 6 to 6 arguments, not 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        tv::WriteWholeFile("bad.qsc", std::string("TransContext_Setup(0, 0, 0, 1.0);\nTransContext_SetActive();\n") +
                                          c.scene);
        tv::ToolRun run = tv::RunTool("draw bad.qsc out.tga --size 32x32");
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // Missing fonts and symbols draw the filters without them.
    tv::WriteWholeFile("missing.qsc",
                       "TransContext_Setup(0, 0, 0, 1.0);\nTransContext_SetActive();\n"
                       "HandiCamFilter_SetTimeCodeFont(\"LOCAL:none.fnt\", 117, 20);\n"
                       "HandiCamFilter_SetSymbol(\"LOCAL:none.spr\", 4, 2);\n"
                       "CameraFilter_SetCaption(\"LOCAL:none.fnt\", 0.9, 0.2, -50, 0);\n"
                       "HandiCamFilter_Draw(\"cam\", 1, 1, 1, 614.4);\n"
                       "BandFilter_Draw(\"band\", 614.4, 1, 1, 1, 60, 90, 1);\n");
    tv::ToolRun run = tv::RunTool("draw missing.qsc out.tga --size 64x64 --frames 3");
    EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
