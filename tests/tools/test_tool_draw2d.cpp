// tessavoor-tool draw with 2D scenes: the sample 2d.qsc drawn end to end
// (a rectangle of each blend flag, a debug-font glyph, the clipped
// rectangle's edge), and scenes in the OffscreenBuffer mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolDraw2D : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    // Loads a 24-bit top-down Targa the tool wrote.
    void Load(const std::string& path) {
        image = tv::ReadWholeFile(path);
        ASSERT_GE(image.size(), 18u);
        width = static_cast<uint8_t>(image[12]) | (static_cast<uint8_t>(image[13]) << 8);
    }
    uint32_t At(int x, int y) const {
        size_t i = 18 + 3 * (static_cast<size_t>(y) * width + x);
        return (uint32_t(uint8_t(image[i + 2])) << 16) | (uint32_t(uint8_t(image[i + 1])) << 8) | uint8_t(image[i]);
    }
    std::string image;
    int width = 0;
};

void ExpectNear(uint32_t got, int r, int g, int b, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(int((got >> 16) & 0xFF), r, 2);
    EXPECT_NEAR(int((got >> 8) & 0xFF), g, 2);
    EXPECT_NEAR(int(got & 0xFF), b, 2);
}

TEST_F(ToolDraw2D, SampleSceneEndToEnd) {
    std::string out = std::filesystem::current_path().string() + "/out.tga";
    std::string command = std::string("cd ") + TV_SOURCE_DIR + "/data && " + TV_TOOL_PATH +
                          " draw scenes/2d.qsc " + out + " --size 320x240 > " + out + ".log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tv::ReadWholeFile(out + ".log");
    Load(out);
    // Over (40, 40, 60), colour (255, 127, 0) at alpha 0.5 or 1.
    const int expected[8][3] = {{255, 127, 0}, {147, 83, 30},  {255, 167, 60}, {20, 20, 60},
                                {40, 20, 0},   {255, 167, 60}, {147, 83, 30},  {93, 61, 45}};
    const char* names[8] = {"0", "0x80000", "0x8", "0x10", "0x80000000", "0x18", "0x4", "0x20"};
    for (int i = 0; i < 8; i++) {
        ExpectNear(At(25 + 36 * i, 25), expected[i][0], expected[i][1], expected[i][2], names[i]);
    }
    // 'H' of "HELLO 2D" at (10, 100): its top row is #...# from x 11.
    ExpectNear(At(11, 100), 255, 255, 255, "H left stroke");
    ExpectNear(At(12, 100), 40, 40, 60, "inside H");
    ExpectNear(At(15, 100), 255, 255, 255, "H right stroke");
    // The rectangle from x -20 to 40 shows from the left edge to x 39.
    ExpectNear(At(0, 210), 0, 255, 0, "left edge");
    ExpectNear(At(39, 210), 0, 255, 0, "right end");
    ExpectNear(At(40, 210), 40, 40, 60, "past the rectangle");
}

TEST_F(ToolDraw2D, OffscreenModeDrawsRectanglesIntoMemory) {
    tv::WriteWholeFile("off.qsc",
                       "Display_SetClearColour(0, 0, 64);\n"
                       "Draw2D_Rect(4, 4, 8, 6, 128, 0, 0, 0, 0);\n"
                       "Draw2D_RectAlphaDepth(20, 4, 8, 8, 0, 128, 0, 0.5, 1, 524288, -1);\n"
                       "Draw2D_Line(2, 20, 1, 30, 24, 1, 128, 128, 128, 128, 128, 128, 1, 1, 0, 0);\n"
                       "TextObj_Draw(\"LOCAL:debug.fnt\", 0, 30, \"H\", 1, 1, 1, 1, 0, 0);\n");
    tv::ToolRun run = tv::RunTool("draw off.qsc out.tga --size 40x40 --offscreen");
    ASSERT_EQ(run.status, 0) << run.err;
    Load("out.tga");
    ExpectNear(At(4, 4), 255, 0, 0, "rectangle");
    ExpectNear(At(11, 9), 255, 0, 0, "rectangle corner");
    ExpectNear(At(12, 10), 0, 0, 64, "past the rectangle");
    ExpectNear(At(22, 6), 0, 127, 32, "half alpha");
    ExpectNear(At(10, 22), 255, 255, 255, "a line as its rectangle");
    // A1R5G5B5 texels: each 5-bit component shifted left by 3.
    ExpectNear(At(1, 30), 248, 248, 248, "glyph");
    ExpectNear(At(2, 30), 0, 0, 64, "inside the glyph");
}

TEST_F(ToolDraw2D, OffscreenModeRefusesLongStrips) {
    tv::WriteWholeFile("quad.qsc", "Draw2D_Line(2, 20, 1, 30, 24, 1, 128, 128, 128, 128, 128, 128, 1, 3, 0, 0);\n");
    tv::ToolRun run = tv::RunTool("draw quad.qsc out.tga --size 40x40 --offscreen");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Strip length not supported."), std::string::npos) << run.err;
}

}  // namespace
