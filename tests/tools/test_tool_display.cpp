// tessavoor-tool display and draw, run as the separate program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolDisplay : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The tool's software rasteriser draws in the calling thread: no
        // driver thread is left for the leak checker to stop at exit.
        setenv("LP_NUM_THREADS", "0", 0);
    }
};

TEST_F(ToolDisplay, ListsTheAdapterAndItsModes) {
    tv::ToolRun run = tv::RunTool("display");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("adapter 0 {"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("OpenGL 3.3 core device\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mode 640 480 32\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mode 640 480 16\n"), std::string::npos) << run.out;
}

TEST_F(ToolDisplay, DrawsTheClearSceneInEveryPixel) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/clear.qsc", "clear.qsc");
    tv::ToolRun run = tv::RunTool("draw clear.qsc out.tga --size 320x240");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string image = tv::ReadWholeFile("out.tga");
    ASSERT_EQ(image.size(), 18u + 320 * 240 * 3);
    EXPECT_EQ(static_cast<uint8_t>(image[2]), 2);
    EXPECT_EQ(static_cast<uint8_t>(image[12]) | static_cast<uint8_t>(image[13]) << 8, 320);
    EXPECT_EQ(static_cast<uint8_t>(image[14]) | static_cast<uint8_t>(image[15]) << 8, 240);
    EXPECT_EQ(static_cast<uint8_t>(image[16]), 24);
    EXPECT_EQ(static_cast<uint8_t>(image[17]), 0x20);
    for (size_t i = 18; i < image.size(); i += 3) {
        // Blue, green, red.
        ASSERT_EQ(static_cast<uint8_t>(image[i]), 132) << i;
        ASSERT_EQ(static_cast<uint8_t>(image[i + 1]), 132) << i;
        ASSERT_EQ(static_cast<uint8_t>(image[i + 2]), 170) << i;
    }
}

TEST_F(ToolDisplay, ScenesCallTheDebugLines) {
    tv::WriteWholeFile("lines.qsc",
                       "Draw2D_Segment(10, 10, 1, 100, 50, 1, 1, 0.5, 0, 1);\n"
                       "Draw3D_Line(0, 0, 1000, 1, 0, 0, 500, 0, 2000, 0, 0, 1, 1, 0.5);\n"
                       "Draw3D_Line2(0, 0, 100, 1, 1, 1, 0, 0, 200, 1, 1, 1, 0, 0);\n");
    tv::ToolRun run = tv::RunTool("draw lines.qsc out.tga --size 64x48");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(ToolDisplay, BadScenesAndArguments) {
    tv::WriteWholeFile("broken.qsc", "Display_SetClearColour(1, 2, 3);\nDisplay_SetClearColour(1, 2;\n");
    tv::ToolRun run = tv::RunTool("draw broken.qsc out.tga");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("broken.qsc"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.tga"));
    EXPECT_EQ(tv::RunTool("draw missing.qsc out.tga").status, 1);
    EXPECT_EQ(tv::RunTool("draw clear.qsc out.tga --size 0x10").status, 2);
    EXPECT_EQ(tv::RunTool("draw clear.qsc").status, 2);
}

}  // namespace
