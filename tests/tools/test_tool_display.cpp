// tessavoor-tool display and draw, run as the separate program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/window.h"

#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Each test runs the tool as its own process inside the temporary folder and judges it from
// outside: exit status, captured output, error text and the Targa file it writes. SetUp puts the
// rasteriser setting into the environment before the first run, and setenv's last 0 keeps a value
// the caller had already set. The pixel tests index out.tga as raw bytes, an 18-byte header and
// then three bytes a pixel, so they check the file size first. The refusal tests tell status 2, a
// bad command line, from status 1, a scene that fails.
class ToolDisplay : public TempDirTest {
protected:
    void SetUp() override {
        // This override hides the base version, so it must be called by hand. The tests below
        // write and copy files by relative name and depend on the folder it prepares.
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
    // The newline in the pattern ends the match at the bit depth, so a longer number starting with
    // 32 would not satisfy it.
    EXPECT_NE(run.out.find("mode 640 480 32\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mode 640 480 16\n"), std::string::npos) << run.out;
}

// The list stops at the desktop of the window system the tool brings up
// (headless: the offscreen driver's screen), and holds the desktop itself.
TEST_F(ToolDisplay, ModesStopAtTheDesktop) {
    // Set before Plat_InitVideo so that this process and the tool started later pick the same
    // video driver. With different drivers the two could see different desktops and the limits
    // below would mean nothing.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    ASSERT_TRUE(Plat_InitVideo());
    int desktopWidth = 0, desktopHeight = 0;
    Plat_GetScreenSize(&desktopWidth, &desktopHeight);
    Plat_QuitVideo();
    tv::ToolRun run = tv::RunTool("display");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int modes = 0;
    bool desktop = false;
    while (std::getline(lines, line)) {
        int width = 0, height = 0, bits = 0;
        // Lines that are not modes yield fewer than three conversions and are skipped, so the
        // adapter text around the list needs no parsing.
        if (std::sscanf(line.c_str(), "mode %d %d %d", &width, &height, &bits) == 3) {
            modes++;
            EXPECT_LE(width, desktopWidth) << line;
            EXPECT_LE(height, desktopHeight) << line;
            // Once true it stays true. The desktop counts only in its 32-bit entry: the same size
            // at 16 bits does not set it.
            desktop = desktop || (width == desktopWidth && height == desktopHeight && bits == 32);
        }
    }
    // With an empty list the loop would check nothing, so this tells "no modes at all" from "the
    // desktop is missing".
    EXPECT_GT(modes, 0);
    EXPECT_TRUE(desktop) << desktopWidth << "x" << desktopHeight << "\n" << run.out;
}

TEST_F(ToolDisplay, DrawsTheClearSceneInEveryPixel) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/clear.qsc", "clear.qsc");
    tv::ToolRun run = tv::RunTool("draw clear.qsc out.tga --size 320x240");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string image = tv::ReadWholeFile("out.tga");
    // 18 + 320 * 240 * 3 is 230418 bytes. The assertion stops the test here on a short file,
    // before the header and pixel indexes below could run past its end.
    ASSERT_EQ(image.size(), 18u + 320 * 240 * 3);
    EXPECT_EQ(static_cast<uint8_t>(image[2]), 2);
    // The sizes are little-endian pairs: 320 is stored as 64 then 1, and 64 | 1 << 8 gives 320,
    // since the shift binds tighter than the or.
    EXPECT_EQ(static_cast<uint8_t>(image[12]) | static_cast<uint8_t>(image[13]) << 8, 320);
    EXPECT_EQ(static_cast<uint8_t>(image[14]) | static_cast<uint8_t>(image[15]) << 8, 240);
    EXPECT_EQ(static_cast<uint8_t>(image[16]), 24);
    // Bit 5 of the descriptor byte marks the top row as stored first; the low four bits, the alpha
    // depth, are zero.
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
    // An empty error stream is required besides status 0, so a complaint that does not change the
    // exit status fails the test too.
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
    // clear.qsc is not copied in this test. Status 2, not the 1 of a missing scene, shows that the
    // size is judged before the scene is opened.
    EXPECT_EQ(tv::RunTool("draw clear.qsc out.tga --size 0x10").status, 2);
    EXPECT_EQ(tv::RunTool("draw clear.qsc").status, 2);
}

// The frame count is a whole number from 1 to 100000: anything else is
// refused by name before the scene is read, never taken as the number it
// starts with or wrapped round.
TEST_F(ToolDisplay, FrameCountsOutsideTheirRangeOrNotNumbersAreRefused) {
    std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/clear.qsc", "clear.qsc");
    // Several values would pass under careless parsing: "3x" would read as 3, "1.5" as 1, and
    // 4294967297, which is 2^32 + 1, would wrap to 1 in 32 bits. 0 and 100001 lie just outside the
    // two ends of the range.
    for (const char* frames : {"abc", "3x", "1.5", "''", "0", "-1", "100001", "99999999999", "4294967297"}) {
        SCOPED_TRACE(frames);
        tv::ToolRun run = tv::RunTool(std::string("draw clear.qsc out.tga --size 16x16 --frames ") + frames);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("bad frame count"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists("out.tga"));
    }
    for (const char* frames : {"1", "3"}) {
        SCOPED_TRACE(frames);
        tv::ToolRun run = tv::RunTool(std::string("draw clear.qsc out.tga --size 16x16 --frames ") + frames);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists("out.tga"));
        // Removed so that the next count has to write its own image; a file left from the run
        // before would satisfy the check above.
        std::filesystem::remove("out.tga");
    }
}

// The fixed-function samples and the pixels data/README.txt names for them.
TEST_F(ToolDisplay, FixedFunctionSamplesShowTheirPixels) {
    struct Probe {
        const char* scene;
        int x, y;
        uint32_t rgb;
    };
    // Probes of one scene stand together because the loop draws again whenever the scene name
    // changes. A scene split into two groups would still work, at the cost of a second run.
    const Probe probes[] = {
        {"ff_blend.qsc", 10, 32, 0xA05090u},   {"ff_blend.qsc", 32, 32, 0xFF4000u},
        {"ff_blend.qsc", 53, 16, 0xFFFFFFu},   {"ff_blend.qsc", 53, 48, 0x8040C0u},
        {"ff_light.qsc", 16, 32, 0xFFBF80u},   {"ff_light.qsc", 48, 32, 0xFF7F00u},
        {"lights.qsc", 16, 32, 0xFF3F3Fu},     {"lights.qsc", 48, 32, 0x3FFF3Fu},
        {"ff_fog.qsc", 16, 32, 0x404040u},     {"ff_fog.qsc", 48, 32, 0xBFBFBFu},
        {"ff_stencil.qsc", 16, 48, 0xFF0000u}, {"ff_stencil.qsc", 16, 16, 0x808080u},
        {"ff_stencil.qsc", 48, 16, 0x000000u}, {"ff_stencil.qsc", 48, 48, 0x000000u},
    };
    std::string drawn;
    std::string image;
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.scene << " (" << p.x << ", " << p.y << ")");
        if (drawn != p.scene) {
            // Recorded before the run, which is harmless: a failed assertion below leaves the
            // whole test, so a stale image is never probed under the new name.
            drawn = p.scene;
            std::filesystem::copy_file(std::string(TV_SOURCE_DIR) + "/data/scenes/" + p.scene, p.scene,
                                       std::filesystem::copy_options::overwrite_existing);
            tv::ToolRun run = tv::RunTool(std::string("draw ") + p.scene + " out.tga --size 64x64");
            ASSERT_EQ(run.status, 0) << run.err;
            image = tv::ReadWholeFile("out.tga");
            ASSERT_EQ(image.size(), 18u + 64 * 64 * 3);
        }
        // For the probe at (10, 32) this is 18 + (32 * 64 + 10) * 3 = 6192, the blue byte of that
        // pixel.
        size_t at = 18 + (static_cast<size_t>(p.y) * 64 + p.x) * 3;
        for (int channel = 0; channel < 3; channel++) {
            // Blue, green, red in the file.
            int got = static_cast<uint8_t>(image[at + channel]);
            // Channel 0 takes the low byte, blue, to match the file order. For 0xFF4000 the three
            // wanted values are 0, 64 and 255.
            int want = static_cast<int>((p.rgb >> (8 * channel)) & 0xFF);
            EXPECT_NEAR(got, want, 2) << "channel " << channel;
        }
    }
}

TEST_F(ToolDisplay, DeviceNativesRefuseBadCalls) {
    struct Case {
        const char* text;
        const char* message;
    };
    // One triangle of plain positions needs 3 * 3 = 9 numbers and the first case gives 6. The
    // fourth passes the full 17 arguments, so it gets past the count check and is refused for its
    // transform number.
    const Case cases[] = {
        {"Device_DrawPrimitiveUP(D3DPT_TRIANGLELIST, D3DFVF_XYZ, 1, 0, 0, 0, 1, 1, 1);\n", "need 9 numbers, not 6"},
        {"Device_DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0x1000, 1, 0, 0, 0);\n", "vertex format"},
        {"Device_SetTransform(D3DTS_WORLD, 1, 0, 0);\n", "takes 17 arguments"},
        {"Device_SetTransform(5, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);\n", "D3DERR_INVALIDCALL"},
        {"Light_Remove(1);\n", "Light_Remove in line 2: no light 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tv::WriteWholeFile("bad.qsc", std::string("\n") + c.text);
        tv::ToolRun run = tv::RunTool("draw bad.qsc out.tga --size 16x16");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists("out.tga"));
    }
}

}  // namespace
