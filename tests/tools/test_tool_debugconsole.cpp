// tessavoor-tool debugconsole end to end: a command typed into the console
// prints its channel table and leaves a frame with the console's background
// and text; Escape closes it; a foreign state file does not stop the tool.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolDebugConsole : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    // Runs the tool with the keys as standard input and loads the frame.
    tv::ToolRun Run(const std::string& keys) {
        tv::WriteWholeFile("keys.txt", keys);
        tv::ToolRun run = tv::RunTool("debugconsole out.tga < keys.txt");
        image = tv::ReadWholeFile("out.tga");
        width = image.size() >= 18 ? (static_cast<uint8_t>(image[12]) | (static_cast<uint8_t>(image[13]) << 8)) : 0;
        return run;
    }
    // Red, green and blue of a pixel of the top-down 24-bit frame.
    void At(int x, int y, int* rgb) const {
        size_t i = 18 + 3 * (static_cast<size_t>(y) * width + x);
        ASSERT_LT(i + 2, image.size());
        rgb[0] = static_cast<uint8_t>(image[i + 2]);
        rgb[1] = static_cast<uint8_t>(image[i + 1]);
        rgb[2] = static_cast<uint8_t>(image[i]);
    }
    // Pixels of an 8-pixel cell row (first `columns` cells) unlike the colour.
    int Differing(int row, int columns, int r, int g, int b) const {
        int count = 0;
        for (int y = row * 8; y < row * 8 + 8; y++) {
            for (int x = 0; x < columns * 8; x++) {
                int rgb[3];
                At(x, y, rgb);
                count += std::abs(rgb[0] - r) + std::abs(rgb[1] - g) + std::abs(rgb[2] - b) > 24 ? 1 : 0;
            }
        }
        return count;
    }
    std::string image;
    int width = 0;
};

TEST_F(ToolDebugConsole, ListPrintsTheChannelsOverTheConsoleBackground) {
    // "split" is left on the command line, unsent.
    tv::ToolRun run = Run("list\nsplit");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nID   Channel\n1    Default\n"), std::string::npos) << run.out;
    ASSERT_EQ(width, 640);
    // White at alpha 0.5 over the black clear colour.
    int rgb[3];
    At(600, 400, rgb);
    EXPECT_NEAR(rgb[0], 128, 2);
    EXPECT_NEAR(rgb[1], 128, 2);
    EXPECT_NEAR(rgb[2], 128, 2);
    // The channel's lines below the title; the command line stands on the
    // row of the last (empty) line.
    int lines = 0;
    for (char c : run.out) {
        lines += c == '\n' ? 1 : 0;
    }
    int commandRow = lines;  // title row 0, then lines - 1 full lines
    EXPECT_GT(Differing(commandRow, 5, 128, 128, 128), 10) << "no glyphs of \"split\" in row " << commandRow;
    EXPECT_EQ(Differing(commandRow + 1, 5, 128, 128, 128), 0);
}

TEST_F(ToolDebugConsole, EscapeClosesTheConsole) {
    tv::ToolRun run = Run("\\e\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(width, 640);
    int rgb[3];
    At(600, 400, rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    EXPECT_EQ(Differing(0, 80, 0, 0, 0), 0);
}

TEST_F(ToolDebugConsole, TheSavedStateIsUsedAndAForeignOneIsNot) {
    tv::WriteWholeFile("debugconsole.qsc",
                       "Task_DeclareParameters(\"DebugConsoleWindow\", \"isVerticalSplit\", \"bool8\");\n"
                       "Task_New(-1, \"DebugConsoleTask\", \"\",\n"
                       "  Task_New(-1, \"DebugConsoleWindow\", \"\", TRUE,\n"
                       "    Task_New(-1, \"DebugConsoleWindow\", \"\", FALSE),\n"
                       "    Task_New(-1, \"DebugConsoleWindow\", \"\", FALSE)));\n");
    tv::ToolRun run = Run("kill\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("Can't kill root window."), std::string::npos) << run.out;

    tv::WriteWholeFile("debugconsole.qsc", "Task_New(-1, \"NoSuchConsole\", \"\");\n");
    run = Run("kill\n");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Can't kill root window."), std::string::npos) << run.out;
}

// Console input that once ended the program: 64 typed splits, a state file
// nesting 70 windows, and grow with a number past 32 bits. Each is refused
// with a line and the tool finishes its frame.
TEST_F(ToolDebugConsole, DeepSplitsAndWildNumbersAreRefused) {
    std::string keys;
    for (int i = 0; i < 64; i++) keys += "split\n";
    keys += "grow 2147483648\n";
    tv::ToolRun run = Run(keys);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Can't split: windows nest at most 16 deep."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("grow: the number of rows/columns must be from -8192 to 8192."), std::string::npos)
        << run.out;

    std::string nested = "Task_New(-1, \"DebugConsoleTask\", \"\"";
    for (int i = 0; i < 70; i++) nested += ",\n Task_New(-1, \"DebugConsoleWindow\", \"\"";
    nested += std::string(71, ')') + ";\n";
    tv::WriteWholeFile("debugconsole.qsc", nested);
    run = Run("list\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // A fresh console (its own channel the second one made) takes the keys.
    EXPECT_NE(run.out.find("ID   Channel"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Debug console 1\n"), std::string::npos) << run.out;
}

}  // namespace
