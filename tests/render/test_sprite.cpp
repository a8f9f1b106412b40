// Sprites, tile maps and Targa images; the image readers; MipMapControl.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "platform/image.h"
#include "render/mipmaptask.h"
#include "render/offscreen.h"
#include "render/sprite.h"
#include "render/tga.h"
#include "script/textbuffer.h"
#include "texture_test.h"

namespace {

// Four 16-bit texels, enough for one 2 x 2 frame. The length is passed because the literal begins
// with a zero byte and would otherwise make an empty string. The same bytes serve formats 4 and 5,
// as both take two bytes a texel.
std::string Cutout() { return std::string("\0\x80\0\x80\0\x80\0\x80", 8); }

// Both files are of kind 7 and differ only in their number of entries: one entry makes a
// fixed-width sprite, two do not.
TEST_F(TextureTest, ListSpritesAreFixedWidthOnlyWithOneEntry) {
    tv::WriteWholeFile("one.spr", tv::List(7, 2, {{2, Cutout()}}));
    tv::WriteWholeFile("two.spr", tv::List(7, 2, {{2, Cutout()}, {2, Cutout()}}));
    Sprite one{}, two{};
    ASSERT_EQ(Sprite_Load(&one, "one.spr"), &one);
    ASSERT_EQ(Sprite_Load(&two, "two.spr"), &two);
    EXPECT_TRUE(Sprite_IsFixedWidth(&one));
    EXPECT_FALSE(Sprite_IsFixedWidth(&two));
    EXPECT_EQ(two.frameCount, 2);
    EXPECT_EQ(two.textureCount, 2);
    EXPECT_EQ(two.type, 2);
    EXPECT_EQ(Sprite_GetDefaultWidth(&two), 2);
    EXPECT_EQ(two.frames[1].advance, 4);
    // Frames and textures pair up by index, and the frame points into the sprite's own texture
    // array rather than at a copy.
    EXPECT_EQ(two.frames[1].texture, &two.textures[1]);
    EXPECT_TRUE(two.textures[1].flags & TEXFLAG_UNCOMPRESSED);
    EXPECT_NE(two.textures[1].deviceTexture, nullptr);
    Sprite_Free(&one);
    Sprite_Free(&two);
    EXPECT_EQ(two.frames, nullptr);
}

TEST_F(TextureTest, ATileMapFillsTheTableCells) {
    // Three cells to a row: 1 2 0, then 2 1 1. The length is needed because the third cell is a
    // zero byte, where a plain C string would end.
    const std::string cells("\x01\x02\x00\x02\x01\x01", 6);
    tv::WriteWholeFile("tiles.spr", tv::List(9, 2, {{2, Cutout()}, {5, Cutout()}}, 3, 2, cells));
    Sprite sprite{};
    ASSERT_NE(Sprite_Load(&sprite, "tiles.spr"), nullptr);
    ASSERT_NE(sprite.table, nullptr);
    EXPECT_EQ(sprite.table->width, 3);
    EXPECT_EQ(sprite.table->height, 2);
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(TextBuffer_GetCell(sprite.table, c, r), static_cast<uint8_t>(cells[r * 3 + c])) << r << "," << c;
        }
    }
    // Two entries make a kind 7 file variable in width (see the list test above), but a kind 9
    // file with a tile map stays fixed.
    EXPECT_TRUE(Sprite_IsFixedWidth(&sprite));
    EXPECT_EQ(sprite.textures[1].format, TEXFMT_R5G6B5);
    Sprite_Free(&sprite);
}

// Each case is a built file with a number patched, or a bare header. The loader must end in the
// fatal message with the file's name.
TEST_F(TextureTest, SpriteFilesThatLieAreInvalid) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string pastEnd = tv::List(7, 2, {{2, Cutout()}});
    tv::Put32(pastEnd, 52, 4000);
    std::string bigMap = tv::List(9, 2, {{2, Cutout()}}, 1, 1, std::string(1, '\1'));
    tv::Put32(bigMap, 32 + 4 + 20 + 32 + 8, 0);  // keep the entry
    // The same list built without cells ends where the map block of bigMap begins, so its length
    // serves as the offset to patch.
    size_t mapAt = tv::List(9, 2, {{2, Cutout()}}).size();
    tv::Put32(bigMap, mapAt + 16, 100000);
    std::string palette = tv::List(7, 2, {{2, Cutout()}});
    tv::Put32(palette, 24, 60);  // a palette block that runs off the end
    // A kind 1 file holds its format at byte 22, its width at 24 and its height at 26, and the
    // pixels follow at byte 28.
    std::string single = tv::QimgHeader(1, 28);
    tv::Put16(single, 22, 8);
    tv::Put16(single, 24, 4);
    tv::Put16(single, 26, 4);  // sixteen pixels promised, none stored
    const Case cases[] = {
        {"pastend.spr", pastEnd},
        {"bigmap.spr", bigMap},
        {"palette.spr", palette},
        {"single.spr", single},
        {"short.spr", tv::QimgHeader(9, 40)},
        {"kind.spr", tv::QimgHeader(4, 64)},
    };
    for (const Case& c : cases) {
        tv::WriteWholeFile(c.name, c.bytes);
        Sprite sprite{};
        EXPECT_FATAL(Sprite_Load(&sprite, c.name), std::string("Invalid sprite file: ") + c.name);
    }
    // Kind 5 is refused with a message of its own, so it can't share the table above.
    tv::WriteWholeFile("font.spr", tv::QimgHeader(5, 64));
    Sprite sprite{};
    EXPECT_FATAL(Sprite_Load(&sprite, "font.spr"), "The font 'font.spr' must be packed. Ask Halde.");
}

// Sprites with no entry list: a kind 1 file with one frame, then plain image files, which become a
// sprite of one frame covering the whole picture.
TEST_F(TextureTest, SingleFrameSpritesAndImageSprites) {
    std::string single = tv::QimgHeader(1, 28);
    tv::Put16(single, 22, 4);
    tv::Put16(single, 24, 2);
    tv::Put16(single, 26, 2);
    tv::WriteWholeFile("single.spr", single + Cutout());
    Sprite sprite{};
    ASSERT_NE(Sprite_Load(&sprite, "single.spr"), nullptr);
    EXPECT_EQ(sprite.frameCount, 1);
    EXPECT_EQ(sprite.frames[0].width, 2);
    EXPECT_TRUE(Sprite_IsFixedWidth(&sprite));
    // In format 4 the texel 0x8000 reads back as opaque black: the top bit is the alpha and the
    // colour bits are all zero.
    EXPECT_EQ(ReadLevel(sprite.textures[0], 0)[0], 0xFF000000u);
    Sprite_Free(&sprite);

    // A non-square PNG keeps its own size as the frame size.
    std::vector<uint32_t> pixels(5 * 3, 0xFF224466u);
    size_t size = 0;
    uint8_t* png = Plat_PngEncode(pixels.data(), 5, 3, &size);
    ASSERT_NE(png, nullptr);
    tv::WriteWholeFile("picture.png", std::string(reinterpret_cast<char*>(png), size));
    // The encoder's buffer belongs to the caller and goes back through Plat_ImageFreeBytes;
    // decoded pixels go through Plat_ImageFree instead.
    Plat_ImageFreeBytes(png);
    ASSERT_NE(Sprite_Load(&sprite, "picture.png"), nullptr);
    EXPECT_EQ(sprite.frames[0].width, 5);
    EXPECT_EQ(sprite.frames[0].height, 3);
    EXPECT_EQ(Sprite_GetDefaultAdvance(&sprite), 5);
    EXPECT_EQ(sprite.frames[0].u1, 1.0f);
    EXPECT_EQ(sprite.type, TEXFMT_A8R8G8B8);
    ASSERT_NE(sprite.table, nullptr);
    EXPECT_EQ(TextBuffer_GetCell(sprite.table, 0, 0), 1);
    // Index 14 is 2 * 5 + 4, the bottom-right pixel, so this also shows that the texture is 5 wide
    // with no padding columns.
    EXPECT_EQ(ReadLevel(sprite.textures[0], 0)[14], 0xFF224466u);
    Sprite_Free(&sprite);

    // The JPEG start marker with no image behind it. A broken picture gives a null result, not a
    // fatal error, and leaves no frames to free.
    tv::WriteWholeFile("broken.jpg", "\xFF\xD8\xFF garbage");
    EXPECT_EQ(Sprite_Load(&sprite, "broken.jpg"), nullptr);
    EXPECT_EQ(sprite.frames, nullptr);
}

// --- Targa ------------------------------------------------------------------------------------

std::string TgaHeader(int type, int width, int height, int bits, int descriptor, int mapType = 0, int mapFirst = 0,
                      int mapLength = 0, int mapBits = 0) {
    // The bytes that stay zero matter too: byte 0 is the length of the optional ID text, so the
    // colour map or the pixels follow straight after these 18 bytes.
    std::string s(18, '\0');
    s[1] = static_cast<char>(mapType);
    s[2] = static_cast<char>(type);
    tv::Put16(s, 3, static_cast<uint32_t>(mapFirst));
    tv::Put16(s, 5, static_cast<uint32_t>(mapLength));
    s[7] = static_cast<char>(mapBits);
    tv::Put16(s, 12, static_cast<uint32_t>(width));
    tv::Put16(s, 14, static_cast<uint32_t>(height));
    s[16] = static_cast<char>(bits);
    s[17] = static_cast<char>(descriptor);
    return s;
}

// Decodes bytes in memory through the form of the reader that treats bad input as fatal.
// TGA_Decode allocates the pixels and the caller must release them with Mem_Free, so they are
// copied into a vector first.
std::vector<uint32_t> Decode(const std::string& bytes) {
    uint32_t* pixels = nullptr;
    int32_t width = 0, height = 0;
    TGA_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "t.tga", &pixels, &width, &height);
    std::vector<uint32_t> out(pixels, pixels + static_cast<size_t>(width) * height);
    Mem_Free(pixels);
    return out;
}

// The multiplication copies the byte into red, green and blue: 0x0A gives 0xFF0A0A0A.
uint32_t Grey(uint8_t v) { return 0xFF000000u | v * 0x010101u; }

// Images one pixel wide make the row order visible. With two-way interleave the five stored rows
// land on rows 0, 2, 4, 1, 3, so reading down gives 0, 3, 1, 4, 2. With four-way they land on 0,
// 4, 1, 2, 3, which reads 0, 2, 3, 4, 1.
TEST_F(TextureTest, TargaRowsRunsAndColours) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<uint32_t> expected;
    };
    // A packet byte with the top bit set is a run of its low seven bits plus one. 0x82 repeats 7
    // three times, filling the first row and one pixel of the second, and 0x00 then gives one raw
    // pixel, 9. 0xFF asks for 128 pixels where the image has two. In the 16-bit case blue 31
    // becomes 0xF8, shifted without filling the low bits. The colour map starts at index 2, so
    // stored pixels 2 and 3 pick its two entries and 7 falls outside.
    const Case cases[] = {
        {"two-way interleave, top origin", TgaHeader(3, 1, 5, 8, 0x20 | 0x40) + std::string("\x00\x01\x02\x03\x04", 5),
         {Grey(0), Grey(3), Grey(1), Grey(4), Grey(2)}},
        {"four-way interleave", TgaHeader(3, 1, 5, 8, 0x20 | 0x80) + std::string("\x00\x01\x02\x03\x04", 5),
         {Grey(0), Grey(2), Grey(3), Grey(4), Grey(1)}},
        {"bottom-left origin", TgaHeader(3, 1, 2, 8, 0) + std::string("\x0A\x0B", 2), {Grey(0x0B), Grey(0x0A)}},
        {"a run crosses the row end", TgaHeader(11, 2, 2, 8, 0x20) + std::string("\x82\x07\x00\x09", 4),
         {Grey(7), Grey(7), Grey(7), Grey(9)}},
        {"a run that passes the image stops at its end", TgaHeader(11, 2, 1, 8, 0x20) + std::string("\xFF\x05", 2),
         {Grey(5), Grey(5)}},
        {"16-bit pixel with bit 15 clear", TgaHeader(2, 1, 1, 16, 0x20) + std::string("\x1F\x00", 2), {0xFF0000F8u}},
        {"32-bit keeps alpha", TgaHeader(2, 1, 1, 32, 0x20) + std::string("\x01\x02\x03\x40", 4), {0x40030201u}},
        {"colour map, outside entries transparent black",
         TgaHeader(1, 3, 1, 8, 0x20, 1, 2, 2, 24) + std::string("\x10\x20\x30\x40\x50\x60", 6) + std::string("\x02\x03\x07", 3),
         {0xFF302010u, 0xFF605040u, 0u}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
    }
}

// Several of these files have no pixel data at all, yet the message names the header field, so the
// header has to be checked before the pixels are read. The colour count reported is 16380 + 10 + 1
// = 16391. In the run-length case 0x85 fills 6 of the 16 pixels before the data ends.
TEST_F(TextureTest, BadTargaFilesAreFatal) {
    struct Case {
        std::string bytes;
        const char* needle;
    };
    const Case cases[] = {
        {TgaHeader(4, 1, 1, 8, 0), "Unknown Targa image type 4"},
        {TgaHeader(1, 1, 1, 8, 0, 0), "Mapped image (type 1) with color map type != 1"},
        {TgaHeader(2, 1, 1, 12, 0), "Unknown pixel size (#2) - 12"},
        {TgaHeader(1, 1, 1, 8, 0, 1, 16380, 10, 24), "Too many colors - 16391"},
        {TgaHeader(1, 1, 1, 8, 0, 1, 0, 1, 7) + "x", "Unknown colormap pixel size (#2) - 7"},
        {TgaHeader(2, 4, 4, 32, 0) + "abc", "Unexpected end of file"},
        {TgaHeader(10, 4, 4, 32, 0) + std::string("\x85\x01\x02\x03\x04", 5), "Unexpected end of file"},
        {TgaHeader(2, 0, 4, 32, 0), "Bad image size"},
        {std::string("\x00\x00", 2), "Unexpected end of file"},
    };
    for (const Case& c : cases) {
        EXPECT_FATAL(Decode(c.bytes), c.needle);
    }
}

TEST_F(TextureTest, TargaWriteThenLoadGivesThePixelsBack) {
    // Alpha differs from pixel to pixel and the image isn't square, so lost alpha, flipped rows or
    // swapped sides would all show.
    std::vector<uint32_t> pixels = {0x80112233u, 0xFF445566u, 0x00778899u, 0x12ABCDEFu, 0xFFFFFFFFu, 0u};
    TGA_Write("LOCAL:round.tga", 3, 2, pixels.data());
    uint32_t* loaded = nullptr;
    int32_t width = 0, height = 0;
    ASSERT_EQ(TGA_Load("round.tga", &loaded, &width, &height), 1);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(std::vector<uint32_t>(loaded, loaded + 6), pixels);
    Mem_Free(loaded);
    std::string file = tv::ReadWholeFile("round.tga");
    // An 18-byte header and 6 pixels of 4 bytes, which means no compression.
    EXPECT_EQ(file.size(), 18u + 24u);
    EXPECT_EQ(file[17], 0);  // bottom-left origin
    // A folder under a file cannot be made.
    EXPECT_FATAL(TGA_Write("LOCAL:round.tga/x.tga", 1, 1, pixels.data()),
                 "TGA_Write(): Failed to open file 'round.tga/x.tga' for writing.");
}

// A 4 x 4 image gives levels of 4, 2 and 1 pixels. Sides that are not powers of two are fatal
// here, while the PNG sprite above loads at 5 x 3.
TEST_F(TextureTest, TargaTexturesAlwaysAskForAMipChain) {
    std::vector<uint32_t> pixels(16, 0xFF00FF00u);
    TGA_Write("LOCAL:square.tga", 4, 4, pixels.data());
    Texture texture{};
    Texture_Load("square.tga", nullptr, &texture);
    EXPECT_EQ(Levels(texture), 3u);
    EXPECT_EQ(ReadLevel(texture, 2)[0], 0xFF00FF00u);
    Texture_DeAlloc(&texture);
    TGA_Write("LOCAL:wide.tga", 3, 4, pixels.data());
    EXPECT_FATAL(Texture_Load("wide.tga", nullptr, &texture), "not power of 2");
}

// A JPEG of 16 x 16 flat pixels cut `extra` bytes after its scan header.
std::string JpegCutAfterScanHeader(size_t extra) {
    std::vector<uint32_t> flat(16 * 16, 0xFF4080C0u);
    size_t size = 0;
    uint8_t* jpeg = Plat_JpegEncode(flat.data(), 16, 16, 95, &size);
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    Plat_ImageFreeBytes(jpeg);
    size_t scan = bytes.find("\xFF\xDA");
    if (scan == std::string::npos) {
        return {};
    }
    // The two bytes after the marker hold the segment length, high byte first, and that length
    // counts the two bytes themselves. The casts keep a byte of 0x80 or more from being
    // sign-extended where char is signed.
    size_t length = (static_cast<uint8_t>(bytes[scan + 2]) << 8) | static_cast<uint8_t>(bytes[scan + 3]);
    return bytes.substr(0, scan + 2 + length + extra);
}

// Targa and JPEG files cut short, on the texture and the sprite path: a
// warning naming the file and no texture, never the end of the game.
TEST_F(TextureTest, CutImageFilesAreAWarningAndNoTexture) {
    std::vector<uint32_t> pixels(16, 0xFF00FF00u);
    TGA_Write("LOCAL:whole.tga", 4, 4, pixels.data());
    std::string whole = tv::ReadWholeFile("whole.tga");
    tv::WriteWholeFile("cut.tga", whole.substr(0, whole.size() - 5));
    tv::WriteWholeFile("badtype.tga", TgaHeader(4, 1, 1, 8, 0));
    // With no extra bytes the file ends before any scan data; the six extra bytes below end it
    // just inside. An empty string means no scan header was found, hence the assertion.
    std::string scanHeader = JpegCutAfterScanHeader(0);
    ASSERT_FALSE(scanHeader.empty());
    tv::WriteWholeFile("cut.jpg", scanHeader);
    tv::WriteWholeFile("cutscan.jpg", JpegCutAfterScanHeader(6));
    for (const char* name : {"cut.tga", "badtype.tga", "cut.jpg", "cutscan.jpg"}) {
        size_t before = reports().warnings.size();
        Texture texture{};
        Texture_Load(name, nullptr, &texture);
        EXPECT_EQ(texture.deviceTexture, nullptr) << name;
        // An ASSERT, because back() on an empty list would be undefined. Counting from before pins
        // one warning for the texture and one more for the sprite.
        ASSERT_EQ(reports().warnings.size(), before + 1) << name;
        EXPECT_NE(reports().warnings.back().find(name), std::string::npos) << reports().warnings.back();
        Sprite sprite{};
        EXPECT_EQ(Sprite_Load(&sprite, name), nullptr) << name;
        ASSERT_EQ(reports().warnings.size(), before + 2) << name;
        EXPECT_NE(reports().warnings.back().find(name), std::string::npos) << reports().warnings.back();
    }
    EXPECT_TRUE(reports().fatals.empty());
    // The reader itself says why.
    PlatImageInfo info{};
    char error[160] = {};
    EXPECT_EQ(Plat_ImageDecode(scanHeader.data(), scanHeader.size(), &info, error, sizeof(error)), nullptr);
    EXPECT_NE(std::string(error).find("Premature end of JPEG file"), std::string::npos) << error;
    // The fatal form stays for the callers that want it.
    std::string cut = whole.substr(0, whole.size() - 5);
    // The same cut file that only warned through Texture_Load and Sprite_Load is fatal through
    // TGA_Decode.
    EXPECT_FATAL(Decode(cut), "Unexpected end of file");
}

// --- Image readers --------------------------------------------------------------------------------

TEST(ImageReaders, PngAndJpegRoundTripsAndRefusals) {
    std::vector<uint32_t> pixels(8 * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        // The largest i is 31, giving alpha 248 and colour bytes 93, 155 and 217. None passes 255,
        // so no channel carries into the next and all 32 pixels differ.
        pixels[i] = (static_cast<uint32_t>(i * 8) << 24) | static_cast<uint32_t>(i * 0x030507);
    }
    size_t size = 0;
    uint8_t* png = Plat_PngEncode(pixels.data(), 8, 4, &size);
    ASSERT_NE(png, nullptr);
    PlatImageInfo info{};
    ASSERT_EQ(Plat_ImageGetInfo(png, size, &info), 1);
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.format, D3DFMT_A8R8G8B8);
    char error[160];
    uint32_t* decoded = Plat_ImageDecode(png, size, &info, error, sizeof(error));
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_EQ(std::vector<uint32_t>(decoded, decoded + pixels.size()), pixels);
    Plat_ImageFree(decoded);
    // Every cut of the file before its closing chunk (12 bytes, not read)
    // is refused with a reason, never read past.
    for (size_t cut = 0; cut < size - 12; cut += 7) {
        uint32_t* partial = Plat_ImageDecode(png, cut, &info, error, sizeof(error));
        EXPECT_EQ(partial, nullptr) << cut;
        Plat_ImageFree(partial);
    }
    Plat_ImageFreeBytes(png);

    std::vector<uint32_t> flat(16 * 16, 0xFF4080C0u);
    uint8_t* jpeg = Plat_JpegEncode(flat.data(), 16, 16, 95, &size);
    ASSERT_NE(jpeg, nullptr);
    ASSERT_EQ(Plat_ImageGetInfo(jpeg, size, &info), 1);
    EXPECT_EQ(info.format, D3DFMT_R8G8B8);
    decoded = Plat_ImageDecode(jpeg, size, &info, error, sizeof(error));
    ASSERT_NE(decoded, nullptr) << error;
    for (int shift = 0; shift < 24; shift += 8) {
        // JPEG is lossy, so each channel may be off by 3. Pixel 17 is column 1 of row 1. The file
        // carries no alpha, and the decoder fills in 0xFF.
        EXPECT_NEAR(static_cast<int>((decoded[17] >> shift) & 0xFF), static_cast<int>((0x4080C0u >> shift) & 0xFF), 3);
    }
    EXPECT_EQ(decoded[17] >> 24, 0xFFu);
    Plat_ImageFree(decoded);
    EXPECT_EQ(Plat_ImageDecode(jpeg, size / 3, &info, error, sizeof(error)), nullptr);
    EXPECT_NE(std::string(error).find("JPEG"), std::string::npos) << error;
    Plat_ImageFreeBytes(jpeg);
}

TEST(ImageReaders, BmpLayouts) {
    // 24-bit, bottom-up, rows padded to 4 bytes: 1 x 2.
    std::string bmp = tv::BmpHeader(40, 1, 2, 24, 0, 8);
    bmp += std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8);
    PlatImageInfo info{};
    char error[160];
    uint32_t* pixels = Plat_BmpDecode(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), &info, error, sizeof(error));
    ASSERT_NE(pixels, nullptr) << error;
    EXPECT_EQ(info.format, D3DFMT_R8G8B8);
    EXPECT_EQ(pixels[0], 0xFF060504u);  // the top row is the last in the file
    EXPECT_EQ(pixels[1], 0xFF030201u);
    Plat_ImageFree(pixels);
    // Rows that pass the end of the file are refused.
    std::string cut = bmp.substr(0, bmp.size() - 1);
    EXPECT_EQ(Plat_BmpDecode(reinterpret_cast<const uint8_t*>(cut.data()), cut.size(), &info, error, sizeof(error)), nullptr);
    std::string huge = bmp;
    // Byte 18 holds the width. At three bytes a pixel this one passes 32 bits when multiplied, and
    // must be refused rather than wrap to a small row size.
    tv::Put32(huge, 18, 0x7FFFFFFF);
    EXPECT_EQ(Plat_BmpDecode(reinterpret_cast<const uint8_t*>(huge.data()), huge.size(), &info, error, sizeof(error)), nullptr);
}

// --- MipMapControl -------------------------------------------------------------------------------

TEST_F(TextureTest, MipMapControlSetsTheBiasOnlyInTheDirect3DMode) {
    // The mip-map control comes with the engine's types.
    tv::Engine_Start(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
    QTask* task = Task_Create(MipMapControl_GetTypeID(), nullptr, nullptr);
    ASSERT_NE(task, nullptr);
    // This cast relies on the control beginning with its QTask part.
    auto* control = reinterpret_cast<MipMapControl*>(task);
    EXPECT_EQ(control->trilinearBias, 0.2f);
    EXPECT_EQ(control->lodBlend, 1);
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    uint32_t value = 0;
    Plat_GfxDeviceGetTextureStageState(Direct3D.device, 0, D3DTSS_MIPMAPLODBIAS, &value);
    // The device takes the bias as the raw bits of a float in a 32-bit state value, so it is
    // turned back before comparing.
    EXPECT_EQ(std::bit_cast<float>(value), 0.9f);
    ParamList* list = ParamList_GetForType(MipMapControl_GetTypeID());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 4);
    EXPECT_STREQ(list->entries[0].name, "LOD blend");
    EXPECT_STREQ(list->entries[3].name, "LOD bias (Trilinear MipMapping)");
    EXPECT_EQ(ParamListEntry_GetRange(&list->entries[2])->minimum, -8.0);

    // Outside the Direct3D mode the same event must leave the device alone, so the stage state
    // still reads 0.9 after the field has changed.
    RenderMode_Select(OffscreenBuffer_GetMode());
    control->standardBias = 3.0f;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    Plat_GfxDeviceGetTextureStageState(Direct3D.device, 0, D3DTSS_MIPMAPLODBIAS, &value);
    EXPECT_EQ(std::bit_cast<float>(value), 0.9f);

    // The Direct3D mode has to be back before the hook is armed; in the offscreen mode the event
    // sets no stage state and nothing could fail.
    RenderMode_Select(Direct3D_GetModeIndex());
    Plat_GfxGetTestHooks()->failStageStates = 1;
    EXPECT_FATAL(Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr),
                 "Couldn't set texturestagestate\n\nDirectX error message: D3DERR_INVALIDCALL\nFile: mipmaptask Line: 98");
    Task_Delete(task);
    tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
}

}  // namespace
