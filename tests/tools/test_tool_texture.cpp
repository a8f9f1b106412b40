// tessavoor-tool maketex, makesprite and texture, and MipMapControl in a
// level file, run as the separate program.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_run.h"

namespace {

class ToolTexture : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
    }
    // An uncompressed 32-bit Targa file, top row first.
    static std::string Targa(uint32_t width, uint32_t height, const std::vector<uint32_t>& pixels) {
        std::string s(18, '\0');
        s[2] = 2;
        s[12] = static_cast<char>(width), s[13] = static_cast<char>(width >> 8);
        s[14] = static_cast<char>(height), s[15] = static_cast<char>(height >> 8);
        s[16] = 32;
        s[17] = 0x20;
        for (uint32_t p : pixels) {
            for (int b = 0; b < 4; b++) {
                s.push_back(static_cast<char>(p >> (8 * b)));
            }
        }
        return s;
    }
    // The pixels of a Targa file the tool wrote (bottom row first), top row first.
    static std::vector<uint32_t> ReadTarga(const std::string& bytes, uint32_t* width, uint32_t* height) {
        *width = static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
        *height = static_cast<uint8_t>(bytes[14]) | static_cast<uint8_t>(bytes[15]) << 8;
        std::vector<uint32_t> out(static_cast<size_t>(*width) * *height);
        for (uint32_t y = 0; y < *height; y++) {
            for (uint32_t x = 0; x < *width; x++) {
                size_t at = 18 + ((static_cast<size_t>(*height) - 1 - y) * *width + x) * 4;
                uint32_t p = 0;
                for (int b = 0; b < 4; b++) {
                    p |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + b])) << (8 * b);
                }
                out[static_cast<size_t>(y) * *width + x] = p;
            }
        }
        return out;
    }
};

TEST_F(ToolTexture, MakeTexThenTextureGivesTheSourcePixelsBack) {
    std::vector<uint32_t> pixels(8 * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x070B0D);
    }
    tv::WriteWholeFile("source.tga", Targa(8, 4, pixels));
    for (const char* kind : {"2", "11"}) {
        tv::ToolRun run = tv::RunTool(std::string("maketex source.tga out.tex --format 3 --kind ") + kind);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, std::string("texture 8 4 3 ") + kind + "\n");
        run = tv::RunTool("texture out.tex back.tga");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "texture 8 4 3 3\nlevel 0 8 4\n");
        uint32_t width = 0, height = 0;
        EXPECT_EQ(ReadTarga(tv::ReadWholeFile("back.tga"), &width, &height), pixels) << kind;
        run = tv::RunTool("texture out.tex small.tga --level 2");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "texture 8 4 3 3\nlevel 2 2 1\n");
    }
}

TEST_F(ToolTexture, PalettisedTexturesComeWithTheirPalette) {
    std::vector<uint32_t> pixels = {0xFFFF0000u, 0x00000000u, 0xFF00FF00u, 0xFFFF0000u};
    tv::WriteWholeFile("source.tga", Targa(2, 2, pixels));
    tv::ToolRun run = tv::RunTool("maketex source.tga out.tex --format 1 --kind 11 --palette out.pal");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tv::ReadWholeFile("out.pal").size(), 16u + 1024u);
    run = tv::RunTool("texture out.tex back.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> back = ReadTarga(tv::ReadWholeFile("back.tga"), &width, &height);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0], 0xFFFF0000u);
    EXPECT_EQ(back[1] >> 24, 0u);
    EXPECT_EQ(back[2], 0xFF00FF00u);
    EXPECT_EQ(tv::RunTool("maketex source.tga out.tex --format 1").status, 2);
}

TEST_F(ToolTexture, MakeSpriteListsReloadWithTheirEntries) {
    tv::WriteWholeFile("a.tga", Targa(2, 2, std::vector<uint32_t>(4, 0xFF808080u)));
    tv::WriteWholeFile("b.tga", Targa(4, 2, std::vector<uint32_t>(8, 0x40FF0000u)));
    tv::WriteWholeFile("c.tga", Targa(2, 4, std::vector<uint32_t>(8, 0x00000000u)));
    tv::ToolRun run = tv::RunTool("makesprite list.spr a.tga b.tga c.tga --kind 9 --tilemap 2 2 1,2,3,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "sprite 9 3\n");
    struct Case {
        const char* entry;
        const char* expected;
    };
    const Case cases[] = {
        {"0", "texture 2 2 5 2\n"},  // opaque: 5-6-5
        {"1", "texture 4 2 3 2\n"},  // partial alpha: 32-bit
        {"2", "texture 2 4 2 2\n"},  // cut-out: 1-bit alpha
    };
    for (const Case& c : cases) {
        run = tv::RunTool(std::string("texture list.spr back.tga --entry ") + c.entry);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.expected) << c.entry;
    }
    run = tv::RunTool("texture list.spr back.tga --entry 3");
    EXPECT_EQ(run.status, 1);
    run = tv::RunTool("makesprite seven.spr a.tga b.tga --kind 7 --format 3");
    ASSERT_EQ(run.status, 0) << run.err;
    run = tv::RunTool("texture seven.spr back.tga --entry 1");
    ASSERT_EQ(run.status, 0) << run.err;
    // Lists without a palette are read in the 1-bit-alpha format, whatever the header says.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "texture 4 2 2 2\n");
}

TEST_F(ToolTexture, BadInputsEndInClearErrors) {
    tv::WriteWholeFile("junk.png", "\x89PNG not really");
    tv::ToolRun run = tv::RunTool("maketex junk.png out.tex");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("junk.png"), std::string::npos) << run.err;
    run = tv::RunTool("makesprite out.spr junk.png --kind 1 --tilemap 1 1 1");
    EXPECT_EQ(run.status, 2);
    tv::WriteWholeFile("lying.spr", std::string("QIMG\x07\0\0\0", 8) + std::string(44, '\xFF'));
    run = tv::RunTool("texture lying.spr out.tga");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Texture file not of required type: 'lying.spr'."), std::string::npos) << run.err;
}

TEST_F(ToolTexture, ScenesBindTextureFiles) {
    tv::WriteWholeFile("source.tga", Targa(4, 4, std::vector<uint32_t>(16, 0xFF808080u)));
    ASSERT_EQ(tv::RunTool("maketex source.tga bound.tex").status, 0);
    tv::WriteWholeFile("scene.qsc", "Device_SetTexture(0, \"bound.tex\");\nDevice_SetTexture(9, \"bound.tex\");\n");
    tv::ToolRun run = tv::RunTool("draw scene.qsc out.tga --size 64x64");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Device_SetTexture: stage out of range"), std::string::npos) << run.err;
    tv::WriteWholeFile("scene.qsc", "Device_SetTexture(1, \"bound.tex\");\n");
    run = tv::RunTool("draw scene.qsc out.tga --size 64x64");
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ToolTexture, AMipMapControlRoundTripsThroughALevelFile) {
    // The object-file writer's own form: the parameter names, then one
    // value each, in the list's order.
    const std::string level =
        "Task_DeclareParameters(\"MipMapControl\", \"LOD blend\", \"bool8\", \"MipMap mode\", \"Int32\", "
        "\"LOD bias (Standard MipMapping)\", \"Real32\", \"LOD bias (Trilinear MipMapping)\", \"Real32\");\n"
        "Task_New(5, \"MipMapControl\", \"\", FALSE, 2, -1.5, 0.75);\r\n";
    tv::WriteWholeFile("in.qsc", level);
    tv::ToolRun run = tv::RunTool("objects in.qsc out.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string written = tv::ReadWholeFile("out.qsc");
    EXPECT_EQ(written, level);
    tv::WriteWholeFile("again.qsc", written);
    run = tv::RunTool("objects again.qsc out2.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tv::ReadWholeFile("out2.qsc"), written);
}

}  // namespace
