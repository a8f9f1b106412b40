// tessavoor-tool maketex, makesprite and texture, and MipMapControl in a
// level file, run as the separate program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image.h"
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
        {"0", "texture 2 2 5 1\n"},  // opaque: 5-6-5
        {"1", "texture 4 2 3 1\n"},  // partial alpha: 32-bit
        {"2", "texture 2 4 2 1\n"},  // cut-out: 1-bit alpha
    };
    for (const Case& c : cases) {
        run = tv::RunTool(std::string("texture list.spr back.tga --entry ") + c.entry);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), c.expected) << c.entry;
    }
    run = tv::RunTool("texture list.spr back.tga --entry 3");
    EXPECT_EQ(run.status, 1);
}

// A kind-7 sprite takes its entries' format from the header's format word;
// frames need not be powers of two. Read back through `texture`, each entry
// gives the colours it was made from. A kind-7 list named as a texture list (.tex) is read
// as one: without a palette its entries are 1-bit-alpha pixels.
TEST_F(ToolTexture, KindSevenSpritesReadBackInTheirOwnFormat) {
    // Components of 0 and 255, which every format holds exactly.
    const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
    std::vector<uint32_t> a(3 * 5), b(6 * 2);
    for (size_t i = 0; i < a.size(); i++) {
        a[i] = colours[i % 3];
    }
    for (size_t i = 0; i < b.size(); i++) {
        b[i] = colours[(i + 1) % 3];
    }
    tv::WriteWholeFile("a.tga", Targa(3, 5, a));
    tv::WriteWholeFile("b.tga", Targa(6, 2, b));
    for (const char* format : {"2", "3", "5"}) {
        SCOPED_TRACE(format);
        tv::ToolRun run = tv::RunTool(std::string("makesprite seven.spr a.tga b.tga --kind 7 --format ") + format);
        ASSERT_EQ(run.status, 0) << run.err;
        const struct {
            const char* entry;
            const std::vector<uint32_t>* pixels;
            uint32_t width, height;
        } entries[] = {{"0", &a, 3, 5}, {"1", &b, 6, 2}};
        for (const auto& e : entries) {
            run = tv::RunTool(std::string("texture seven.spr back.tga --entry ") + e.entry);
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1), "texture " + std::to_string(e.width) + " " +
                                                                       std::to_string(e.height) + " " + format +
                                                                       " 1\n");
            uint32_t width = 0, height = 0;
            std::vector<uint32_t> back = ReadTarga(tv::ReadWholeFile("back.tga"), &width, &height);
            ASSERT_GE(width, e.width);
            ASSERT_GE(height, e.height);
            for (uint32_t y = 0; y < e.height; y++) {
                for (uint32_t x = 0; x < e.width; x++) {
                    EXPECT_EQ(back[y * width + x], (*e.pixels)[y * e.width + x]) << e.entry << " " << x << "," << y;
                }
            }
        }
    }
    tv::WriteWholeFile("square.tga", Targa(4, 2, std::vector<uint32_t>(8, 0xFF00FF00u)));
    ASSERT_EQ(tv::RunTool("makesprite list.tex square.tga --kind 7 --format 3").status, 0);
    tv::ToolRun run = tv::RunTool("texture list.tex back.tga");
    ASSERT_EQ(run.status, 0) << run.err;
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
    EXPECT_NE(run.err.find("Invalid sprite file: lying.spr"), std::string::npos) << run.err;
    tv::WriteWholeFile("lying.tex", std::string("QIMG\x07\0\0\0", 8) + std::string(44, '\xFF'));
    run = tv::RunTool("texture lying.tex out.tga");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Texture file not of required type: 'lying.tex'."), std::string::npos) << run.err;
}

// A sprite entry of 2^31 x 2^31 pixels of 4 bytes (156 bytes in all): the
// sides are refused before their product is taken, with the file's name.
TEST_F(ToolTexture, HugeEntriesAndCutImagesEndInAClearError) {
    std::string sprite("QIMG\x07\0\0\0", 8);
    sprite.resize(156, '\0');
    auto put32 = [&sprite](size_t at, uint32_t v) {
        for (int b = 0; b < 4; b++) {
            sprite[at + b] = static_cast<char>(v >> (8 * b));
        }
    };
    put32(32, 1);            // one entry
    put32(48, 3);            // 32-bit pixels
    put32(52, 92);           // pixels after the entry
    put32(60, 0x80000000u);  // width
    put32(64, 0x80000000u);  // height
    tv::WriteWholeFile("ovf.spr", sprite);
    tv::ToolRun run = tv::RunTool("texture ovf.spr out.tga");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Invalid sprite file: ovf.spr"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("more than the largest texture"), std::string::npos) << run.err;
    tv::WriteWholeFile("scene.qsc", "Draw2D_Sprite(\"LOCAL:ovf.spr\", 0, 4, 4, 128, 128, 128, 0, -1);\n");
    run = tv::RunTool("draw scene.qsc out.tga --size 32x32");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Invalid sprite file: LOCAL:ovf.spr"), std::string::npos) << run.err;
    // Row bytes 0 in the offscreen mode, whose copy is row bytes x height.
    put32(56, 0);
    put32(60, 2);
    put32(64, 2);
    tv::WriteWholeFile("rows.spr", sprite);
    tv::WriteWholeFile("scene.qsc", "Draw2D_Sprite(\"LOCAL:rows.spr\", 0, 4, 4, 128, 128, 128, 0, -1);\n");
    run = tv::RunTool("draw scene.qsc out.tga --size 32x32 --offscreen");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Invalid sprite file: LOCAL:rows.spr"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("less than a row"), std::string::npos) << run.err;

    // A JPEG cut after its scan header: no texture, and no grey one; the
    // engine's warning names the file and the decoder's reason.
    std::vector<uint32_t> flat(16 * 16, 0xFF808080u);
    size_t size = 0;
    uint8_t* jpeg = Plat_JpegEncode(flat.data(), 16, 16, 90, &size);
    ASSERT_NE(jpeg, nullptr);
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    Plat_ImageFreeBytes(jpeg);
    size_t scan = bytes.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    size_t length = (static_cast<uint8_t>(bytes[scan + 2]) << 8) | static_cast<uint8_t>(bytes[scan + 3]);
    tv::WriteWholeFile("bad.jpg", bytes.substr(0, scan + 2 + length));
    run = tv::RunTool("texture bad.jpg out.tga");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no texture 0 in bad.jpg"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Warning: Couldn't read image file 'bad.jpg': JPEG: "), std::string::npos) << run.err;
    // A cut Targa sprite: the same, where it used to end the program.
    std::string targa = Targa(4, 4, std::vector<uint32_t>(16, 0xFF00FF00u));
    tv::WriteWholeFile("cut.tga", targa.substr(0, targa.size() - 6));
    run = tv::RunTool("texture cut.tga out.tga");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("no texture 0 in cut.tga"), std::string::npos) << run.err;  // the tool went on
    EXPECT_NE(run.err.find("Warning: Couldn't read image file 'cut.tga': TGA_Load(): Unexpected end of file"),
              std::string::npos)
        << run.err;
}

// Every refused texture says why on standard error, naming its file, though
// the tool runs quietly (no message boxes): single textures whose pixels
// the header misstates are a warning and no texture, in a scene too;
// sprites and texture lists end with the fatal error and its reason.
TEST_F(ToolTexture, RefusalsNameTheFileAndTheReason) {
    // A kind 2 texture of 8 x 8 A1R5G5B5 pixels: row bytes, then the pixel bytes after the header.
    auto tex = [](uint16_t rowBytes, size_t pixelBytes) {
        std::string s = std::string("QIMG\x02\0\0\0", 8) + std::string(16, '\0') + std::string(pixelBytes, '\0');
        s[16] = static_cast<char>(rowBytes);
        s[18] = s[20] = 8;
        s[22] = 2;
        return s;
    };
    // A kind 7 list of one 2 x 2 A8R8G8B8 entry with row bytes 0.
    std::string list("QIMG\x07\0\0\0", 8);
    list.resize(108, '\0');
    for (auto [at, value] : {std::pair<size_t, uint32_t>{32, 1}, {48, 3}, {52, 92}, {60, 2}, {64, 2}}) {
        for (int b = 0; b < 4; b++) {
            list[at + b] = static_cast<char>(value >> (8 * b));
        }
    }
    const struct Case {
        const char* file;
        std::string bytes;
        const char* command;  // %s: the file
        std::vector<const char*> lines;
    } cases[] = {
        {"narrow.tex", tex(4, 128), "texture %s out.tga",
         {"Warning: Invalid texture file: 'narrow.tex': row bytes 4, less than a row of 8 pixels of format 2 (16)"}},
        {"short.tex", tex(16, 20), "texture %s out.tga",
         {"Warning: Invalid texture file: 'short.tex': 8 rows of 16 bytes at offset 24, past the end of the file "
          "(44 bytes)"}},
        {"rows.spr", list, "texture %s out.tga",
         {"Invalid sprite file: rows.spr", "entry 0: row bytes 0, less than a row of 2 pixels of format 3 (8)"}},
        {"rows.tex", list, "texture %s out.tga",
         {"Texture file not of required type: 'rows.tex'.", "entry 0: row bytes 0, less than a row"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        tv::WriteWholeFile(c.file, c.bytes);
        char command[128];
        std::snprintf(command, sizeof(command), c.command, c.file);
        tv::ToolRun run = tv::RunTool(command);
        EXPECT_EQ(run.status, 1);
        for (const char* line : c.lines) {
            EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        }
    }
    // A texture bound in a scene: the warning, and the scene draws on.
    tv::WriteWholeFile("scene.qsc", "Device_SetTexture(0, \"narrow.tex\");\n");
    tv::ToolRun run = tv::RunTool("draw scene.qsc out.tga --size 32x32");
    EXPECT_NE(run.err.find("Warning: Invalid texture file: 'narrow.tex': row bytes 4"), std::string::npos) << run.err;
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
