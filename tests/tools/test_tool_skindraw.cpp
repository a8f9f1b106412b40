// The models scene's skinned strip in the infrared view and its spline-bent
// box, drawn by tessavoor-tool draw from the sample packages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolSkinDraw : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        // The game folder's packages, seen from the test's folder.
        for (const char* folder : {"common", "levels"}) {
            std::filesystem::create_directory_symlink(std::string(TV_SOURCE_DIR) + "/data/" + folder, folder);
        }
    }
    // The red, green and blue of a pixel of a drawn 128 x 128 image.
    static uint32_t Pixel(const std::string& image, int x, int y) {
        size_t at = 18 + (static_cast<size_t>(y) * 128 + x) * 3;
        return static_cast<uint32_t>(static_cast<uint8_t>(image[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(image[at + 1])) << 8 | static_cast<uint8_t>(image[at]);
    }
};

void ExpectNear(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 24; shift += 8) {
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
            << std::hex << "got " << got << " want " << want;
    }
}

TEST_F(ToolSkinDraw, InfraredStripShowsThroughTheBoxAndTheSplineBendsTheBox) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/models.qsc", "models.qsc");
    tv::ToolRun run = tv::RunTool("draw models.qsc out.tga --size 128x128");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string image = tv::ReadWholeFile("out.tga");
    ASSERT_EQ(image.size(), 18u + 128 * 128 * 3);
    // The strip's first copy, where nothing stands before it: the ramp's
    // orange (the half-transparent second copy over it changes nothing).
    ExpectNear(Pixel(image, 64, 30), 0xFF7F00);
    // Behind the box the first copy is hidden; the pulled second copy is
    // blended half over the box's ambient grey (32).
    ExpectNear(Pixel(image, 64, 44), 0x8F4F10);
    ExpectNear(Pixel(image, 64, 49), 0x212121);
    // The bent box reaches where the straight box would not (bottom right of
    // its place) and leaves the straight box's top right corner empty.
    ExpectNear(Pixel(image, 74, 93), 0x212121);
    ExpectNear(Pixel(image, 72, 76), 0x000040);
}

TEST_F(ToolSkinDraw, BadCallsNameTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"BoneObj_Draw(\"skin0\", 0, 0, 0);\n", "BoneObj_Draw takes 9 to 9 arguments, not 4, in line 2"},
        {"SplineObj_Draw(\"nothing\", 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);\n", "SplineObj_Draw in line 2: no model 'nothing'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tv::WriteWholeFile("bad.qsc", std::string("MTP_Load(\"common\");\n") + c.text);
        tv::ToolRun run = tv::RunTool("draw bad.qsc out.tga --size 16x16");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
