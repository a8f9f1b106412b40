// Textures in the Direct3D mode, read back from the device: pixel
// conversion, mip chains and the level-of-detail drop, the device format,
// texture files, lists and chunks, statistics and the lost device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/resource.h"
#include "platform/image.h"
#include "render/offscreen.h"
#include "render/sprite.h"
#include "texture_test.h"

namespace {

// Packs the words low byte first by shifting, so the bytes do not depend on the host: 0x8421
// becomes 0x21, 0x84. A std::string holds them because zero bytes are kept and the parts can be
// joined with + into whole file images.
std::string Words16(std::initializer_list<uint16_t> words) {
    std::string s;
    for (uint16_t w : words) {
        s.push_back(static_cast<char>(w & 0xFF));
        s.push_back(static_cast<char>(w >> 8));
    }
    return s;
}

// Repeats one 32-bit value `count` times, low byte first: 0x80123456 is stored as 56 34 12 80. In
// an A8R8G8B8 pixel the alpha is therefore the fourth byte, which later tests rely on when they
// patch a single alpha.
std::string Words32(size_t count, uint32_t value) {
    std::string s;
    for (size_t i = 0; i < count; i++) {
        for (int b = 0; b < 4; b++) {
            s.push_back(static_cast<char>(value >> (8 * b)));
        }
    }
    return s;
}

// Widened components keep their low bits 0 in the work buffer; on the
// device a 16-bit level keeps the top bits and reads back as the device
// widens them.
TEST_F(TextureTest, ConversionsReadBackPixelExact) {
    struct Case {
        const char* name;
        uint32_t format;
        std::string pixels;
        uint32_t converted;
        uint32_t readBack;
    };
    // 0x8421 is alpha 1 and three 5-bit ones; 1 << 3 gives 0x08 in each colour. In 0x0841 green is
    // a 6-bit 2, and 2 << 2 is again 0x08. Full components show the difference between the two
    // columns: 31 << 3 is 0xF8 and 63 << 2 is 0xFC in the converted pixel, while the device widens
    // both to 0xFF.
    const Case cases[] = {
        {"A1R5G5B5 with alpha", 2, Words16({0x8421}), 0xFF080808u, 0xFF080808u},
        {"A1R5G5B5 without alpha", 2, Words16({0x7FFF}), 0x00F8F8F8u, 0x00FFFFFFu},
        {"R5G6B5", 5, Words16({0x0841}), 0xFF080808u, 0xFF080808u},
        {"R5G6B5 white", 5, Words16({0xFFFF}), 0xFFF8FCF8u, 0xFFFFFFFFu},
        {"A8R8G8B8", 3, Words32(1, 0x80123456u), 0x80123456u, 0x80123456u},
    };
    for (const Case& c : cases) {
        uint32_t converted = 0;
        // The conversion is called by itself first, so a wrong pixel can be told apart from a
        // wrong upload or readback in the steps below.
        ASSERT_TRUE(Direct3DTexture_Convert(&converted, c.pixels.data(), 1, 1, c.format, nullptr)) << c.name;
        EXPECT_EQ(converted, c.converted) << c.name << std::hex << " got " << converted;
        Texture texture{};
        Texture_Create(&texture, nullptr, 2, 1, 1, c.format, 0, 0, c.pixels.data());
        std::vector<uint32_t> level = ReadLevel(texture, 0);
        ASSERT_EQ(level.size(), 1u) << c.name;
        EXPECT_EQ(level[0], c.readBack) << c.name << std::hex << " got " << level[0];
        Texture_DeAlloc(&texture);
    }
}

// An 8-bit texture takes its alpha from the index and not from the palette: index 0 reads back
// with alpha 0 and index 1 with alpha 0xFF, although the fourth bytes of their entries say the
// opposite.
TEST_F(TextureTest, IndexZeroIsTransparentWhateverItsEntryHolds) {
    // 256 entries of four bytes, stored blue, green, red and a fourth byte. Entry 1 holds 40 50 60
    // 00 and so has to come back as 0xFF605040.
    std::vector<uint8_t> entries(1024, 0);
    entries[0] = 0x10, entries[1] = 0x20, entries[2] = 0xF0, entries[3] = 0xFF;  // index 0: opaque-looking red
    entries[4] = 0x40, entries[5] = 0x50, entries[6] = 0x60, entries[7] = 0x00;  // index 1, fourth byte unused
    Palette palette{};
    Palette_Alloc(&palette, 1, entries.data());
    const uint8_t pixels[2] = {0, 1};
    Texture texture{};
    Texture_Create(&texture, &palette, 2, 2, 1, TEXFMT_PALETTE8, 0, 0, pixels);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    ASSERT_EQ(level.size(), 2u);
    // Just the alpha is compared here; the colour left under a transparent texel is not part of
    // what the test demands.
    EXPECT_EQ(level[0] >> 24, 0u);
    EXPECT_EQ(level[1], 0xFF605040u);
    // Creation with the 8-bit format enters the texture in the palettised list and its release
    // takes it out again, so the count must be back at 0 below.
    EXPECT_EQ(Direct3DTexture_PalettisedCount(), 1);
    Texture_DeAlloc(&texture);
    EXPECT_EQ(Direct3DTexture_PalettisedCount(), 0);
    Palette_DeAlloc(&palette);
}

// A 16-bit BMP with 4-4-4-4 masks: 56-byte header, masks inside it.
std::string Bmp4444() {
    // The 56-byte header follows the 14-byte file header and ends at offset 70. The four masks at
    // 54, 58, 62 and 66 (red, green, blue, alpha) are its last 16 bytes, and the pixel words
    // follow directly.
    std::string s = tv::BmpHeader(56, 2, 2, 16, 3, 8);
    tv::Put32(s, 54, 0x0F00);
    tv::Put32(s, 58, 0x00F0);
    tv::Put32(s, 62, 0x000F);
    tv::Put32(s, 66, 0xF000);
    return s + Words16({0xF00F, 0xFF00, 0x80F0, 0x0FFF});
}

// The same 4-4-4-4 format takes two routes: raw pixels handed to Texture_Create end in a fatal
// error, while an image file keeps the format and reaches the device as D3DFMT_A4R4G4B4.
TEST_F(TextureTest, Format4IsRefusedFromPixelsButTakenFromAnImageFile) {
    Texture texture{};
    std::string pixels = Words16({0xF00F});
    EXPECT_FATAL(Texture_Create(&texture, nullptr, 2, 1, 1, TEXFMT_A4R4G4B4, 0, 0, pixels.data()),
                 "Unsupported texture format");
    // The record is used again for the image file, so whatever the refused creation left in it is
    // released first.
    Texture_DeAlloc(&texture);
    std::string bmp = Bmp4444();
    Texture_CreateFromImage(&texture, "LOCAL:a4r4g4b4.bmp", nullptr, bmp.data(), bmp.size(), 0);
    EXPECT_NE(texture.deviceTexture, nullptr);
    EXPECT_EQ(texture.format, TEXFMT_A4R4G4B4);
    EXPECT_EQ(texture.deviceFormat, static_cast<uint32_t>(D3DFMT_A4R4G4B4));
    EXPECT_EQ(texture.width, 2);
    // A scale of 1 means that the 2 x 2 image fills its texture; it drops below 1 when the sides
    // are rounded up.
    EXPECT_EQ(texture.uScale, 1.0f);
    Texture_DeAlloc(&texture);
}

TEST_F(TextureTest, AnUnreadableImageFileIsAWarningAndNoTexture) {
    // The first eight bytes are the genuine PNG signature, so a look at the signature alone would
    // accept the data. The failure has to come from what follows it.
    std::string junk = "\x89PNG\r\n\x1a\n this is not a PNG";
    Texture texture{};
    Texture_CreateFromImage(&texture, "LOCAL:broken.png", nullptr, junk.data(), junk.size(), 0);
    EXPECT_EQ(texture.deviceTexture, nullptr);
    ASSERT_FALSE(reports().warnings.empty());
    // The warning must carry the file's name, since the empty texture record gives no hint of
    // which image failed.
    EXPECT_NE(reports().warnings.back().find("broken.png"), std::string::npos) << reports().warnings.back();
    EXPECT_TRUE(reports().fatals.empty());
}

// The chain halves both sides and stops when the shorter one reaches 1. 256 x 64 runs 256x64,
// 128x32, 64x16, 32x8, 16x4, 8x2, 4x1: seven levels, not the nine that would lead to 1x1. A
// level-of-detail drop of 2 starts two steps down, at 64 x 16, and leaves five.
TEST_F(TextureTest, MipChainsAndTheLevelOfDetailDrop) {
    struct Case {
        uint32_t width, height;
        int32_t lod;
        uint32_t textureWidth, textureHeight, levels;
    };
    // The 1 x 1 rows hold the lower bound: a drop of 2 may not shift a side down to 0, so the
    // texture stays 1 x 1 with one level.
    const Case cases[] = {
        {256, 64, 0, 256, 64, 7},
        {256, 64, 2, 64, 16, 5},
        {1, 1, 0, 1, 1, 1},
        {1, 1, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Texture_SetLOD(c.lod);
        std::string pixels = Words32(static_cast<size_t>(c.width) * c.height, 0xFF336699u);
        Texture texture{};
        Texture_Create(&texture, nullptr, 4 * c.width, c.width, c.height, 3, 0, TEXFLAG_MIPMAP, pixels.data());
        EXPECT_EQ(texture.width, c.textureWidth) << c.width << " lod " << c.lod;
        EXPECT_EQ(texture.height, c.textureHeight) << c.width << " lod " << c.lod;
        EXPECT_EQ(Levels(texture), c.levels) << c.width << " lod " << c.lod;
        // The image has a single colour, so however many reductions lead to the last level the
        // colour must arrive there unchanged. Any drift from rounding, or a level that was never
        // filled, shows up here.
        std::vector<uint32_t> last = ReadLevel(texture, c.levels - 1);
        ASSERT_FALSE(last.empty());
        EXPECT_EQ(last[0], 0xFF336699u);
        Texture_DeAlloc(&texture);
    }
}

TEST_F(TextureTest, ReductionWeighsColourByAlpha) {
    // One opaque texel and three white ones of alpha 0. The alpha is averaged, 255 / 4 = 63.75,
    // rounded to 0x40, but the colour comes from the opaque texel alone. A plain average would mix
    // in the invisible white and give a red of (0x20 + 3 x 0xFF) / 4 = 0xC7.
    uint32_t block[4] = {0xFF204060u, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    // The reduction works in place: the 2 x 2 block shrinks to one texel, left in block[0].
    Direct3DTexture_Reduce(block, 2, 2);
    EXPECT_EQ(block[0], 0x40204060u);
    // With alpha 0 throughout, the weights add up to 0 and there is nothing to divide by. The
    // result must be a plain 0, with the white dropped.
    uint32_t clear[4] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    Direct3DTexture_Reduce(clear, 2, 2);
    EXPECT_EQ(clear[0], 0u);
    // The same through a download: level 1 of the 2 x 2 texture.
    Texture texture{};
    // The array and the string are temporaries that live until the end of this full expression, so
    // the pixel pointer is good during Texture_Create and must not be kept beyond it.
    Texture_Create(&texture, nullptr, 8, 2, 2, 3, 0, TEXFLAG_MIPMAP, std::string(reinterpret_cast<char*>(
                                                                           std::array<uint32_t, 4>{0xFF204060u, 0, 0, 0}.data()), 16).data());
    std::vector<uint32_t> level = ReadLevel(texture, 1);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0], 0x40204060u);
    Texture_DeAlloc(&texture);
}

// Sides that are not powers of two are accepted as they are without a mip chain, and the same
// image with TEXFLAG_MIPMAP is a fatal error. The two calls differ in that flag alone.
TEST_F(TextureTest, MipmapTexturesMustBePowersOfTwo) {
    std::string pixels = Words32(100 * 64, 0xFF000000u);
    Texture texture{};
    Texture_Create(&texture, nullptr, 400, 100, 64, 3, 0, 0, pixels.data());
    EXPECT_NE(texture.deviceTexture, nullptr);
    EXPECT_EQ(texture.width, 100);
    Texture_DeAlloc(&texture);
    EXPECT_FATAL(Texture_Create(&texture, nullptr, 400, 100, 64, 3, 0, TEXFLAG_MIPMAP, pixels.data()),
                 "Trying to download mipmap texture that is not power of 2 in width or height");
    Texture_DeAlloc(&texture);
}

// DXT1 is chosen when three things hold together: compression is switched on, the device offers
// the format and every alpha is 255. The last three cases each take away one of them and must fall
// back to A8R8G8B8.
TEST_F(TextureTest, OnlyFullyOpaqueTexturesAreCompressed) {
    std::string opaque = Words32(16, 0xFF808080u);
    std::string almost = opaque;
    // Byte 3 is the alpha of the first pixel. 254 is the smallest possible step away from opaque,
    // and one such texel of sixteen must be enough to rule compression out.
    almost[3] = static_cast<char>(254);
    struct Case {
        const char* name;
        int32_t compression;
        int32_t hideS3tc;
        const std::string* pixels;
        int32_t format;
    };
    const Case cases[] = {
        {"opaque", 1, 0, &opaque, D3DFMT_DXT1},
        {"alpha 254", 1, 0, &almost, D3DFMT_A8R8G8B8},
        {"compression off", 0, 0, &opaque, D3DFMT_A8R8G8B8},
        {"no block compression", 1, 1, &opaque, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        Texture_SetCompression(c.compression);
        Plat_GfxGetTestHooks()->hideS3tc = c.hideS3tc;
        Texture texture{};
        Texture_Create(&texture, nullptr, 16, 4, 4, 3, 0, TEXFLAG_MIPMAP, c.pixels->data());
        EXPECT_EQ(texture.deviceFormat, static_cast<uint32_t>(c.format)) << c.name;
        std::vector<uint32_t> level = ReadLevel(texture, 0);
        ASSERT_EQ(level.size(), 16u) << c.name;
        // Block compression keeps each component within a step of its 5 or 6 bits.
        for (int shift = 0; shift < 24; shift += 8) {
            // In 5 bits 0x80 is kept as 16 of 31, which widens to about 132, and in 6 bits as 32
            // of 63, about 130. Both lie well inside the tolerance of 8; the uncompressed cases
            // come back closer still.
            EXPECT_NEAR(static_cast<int>((level[5] >> shift) & 0xFF), 0x80, 8) << c.name;
        }
        Texture_DeAlloc(&texture);
    }
}

TEST_F(TextureTest, PowerOfTwoDevicesRoundUpAndKeepTheImageTopLeft) {
    GfxTestHooks* hooks = Plat_GfxGetTestHooks();
    // The real capabilities are copied first and the power-of-two bit is added to them. An
    // override filled with nothing but that bit would take every other capability away from the
    // device.
    Plat_GfxGetDeviceCaps(Direct3D.d3d, 0, D3DDEVTYPE_HAL, &hooks->caps);
    hooks->caps.textureCaps |= D3DPTEXTURECAPS_POW2;
    hooks->overrideCaps = 1;
    std::string pixels = Words32(100 * 50, 0xFF112233u);
    Texture texture{};
    Texture_Create(&texture, nullptr, 400, 100, 50, 3, 0, 0, pixels.data());
    // 100 x 50 is rounded up to 128 x 64. The scales tell a caller where the image ends inside the
    // texture: u runs to 100 / 128 = 0.78125 and v to 50 / 64, the same number here.
    EXPECT_EQ(texture.width, 128);
    EXPECT_EQ(texture.height, 64);
    EXPECT_FLOAT_EQ(texture.uScale, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(texture.vScale, 50.0f / 64.0f);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    ASSERT_EQ(level.size(), 128u * 64u);
    EXPECT_EQ(level[0], 0xFF112233u);
    // The last texel of the image, row 49 and column 99. Rows in the texture are 128 texels apart,
    // so an upload that kept the source stride of 100 would put it elsewhere.
    EXPECT_EQ(level[49 * 128 + 99], 0xFF112233u);
    Texture_DeAlloc(&texture);
}

// Textures are counted under the category that is set when they are created, and releasing them
// brings count and bytes back to 0. Category 1 must stay empty while `plain` is counted under 0.
TEST_F(TextureTest, StatisticsFollowTheCategoryAndReleasesUndoCreations) {
    std::string pixels = Words32(16, 0xFFFFFFFFu);
    int32_t count = 0;
    uint64_t bytes = 0;
    Texture plain{};
    Texture_Create(&plain, nullptr, 16, 4, 4, 3, 0, 0, pixels.data());
    Texture_GetStats(0, &count, &bytes);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bytes, 64u);
    Texture_GetStats(1, &count, &bytes);
    EXPECT_EQ(count, 0);

    Texture_SetStatsCategory(1);
    Texture lightmap{};
    Texture_Create(&lightmap, nullptr, 16, 4, 4, 3, 0, TEXFLAG_MIPMAP, pixels.data());
    Texture_GetStats(1, &count, &bytes);
    EXPECT_EQ(count, 1);
    // A mip chain is counted level by level: 4 x 4, 2 x 2 and 1 x 1 texels of four bytes are 64 +
    // 16 + 4 = 84 bytes.
    EXPECT_EQ(bytes, 64u + 16u + 4u);
    Texture_DeAlloc(&lightmap);
    Texture_GetStats(1, &count, &bytes);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0u);
    // The category goes back to 0 before `plain` is released, so both textures are released under
    // the category they were created in.
    Texture_SetStatsCategory(0);

    Texture_DeAlloc(&plain);
    Texture_GetStats(0, &count, &bytes);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(Texture_GetStatsRecord()->totalCount, 0);
    EXPECT_EQ(Texture_GetStatsRecord()->totalBytes, 0u);
}

TEST_F(TextureTest, ALostDeviceOnlyRecordsSizesAndStillClearsOnFree) {
    // The hooks make one present lose the device and one reset fail, so the device is still lost
    // after the first swap. Both are used up by then, and the second swap at the end of the test
    // brings it back.
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    Texture texture{};
    // A value that is not 0 is put in beforehand, so that the later check proves the allocation
    // clears the field rather than finding it clear already.
    texture.scratch = 0.5f;
    // Without a device the sizes, row bytes, format and flags are still recorded, but no device
    // texture is made. The release that follows must therefore cope with a null deviceTexture.
    Texture_Alloc(&texture, nullptr, 8, 4, 2, 3, TEXFLAG_MIPMAP, 7);
    EXPECT_EQ(texture.width, 4);
    EXPECT_EQ(texture.height, 2);
    EXPECT_EQ(texture.rowBytes, 8);
    EXPECT_EQ(texture.format, 3);
    EXPECT_EQ(texture.flags, TEXFLAG_MIPMAP);
    EXPECT_EQ(texture.scratch, 0.0f);
    EXPECT_EQ(texture.deviceTexture, nullptr);
    Texture_DeAlloc(&texture);
    Texture zero{};
    // The record is compared byte for byte with an empty one, so a field that the release forgets
    // to clear fails here without being named in the test.
    EXPECT_EQ(std::memcmp(&texture, &zero, sizeof(zero)), 0);
    Display_SwapBuffers();
    EXPECT_EQ(Direct3D_IsDeviceLost(), 0);
}

// --- Files ----------------------------------------------------------------------------------

TEST_F(TextureTest, TexFilesOfBothKindsGetMipChains) {
    std::string pixels = Words32(16, 0xFF0000FFu);
    tv::WriteWholeFile("two.tex", tv::Kind2(4, 4, 3, 16, pixels));
    std::string eleven = tv::QimgHeader(11, 32);
    tv::Put32(eleven, 8, 3);
    tv::Put32(eleven, 12, 0);  // flags 0: the chain is still added
    tv::Put16(eleven, 22, 4);
    tv::Put16(eleven, 24, 4);
    tv::Put16(eleven, 26, 4);
    tv::Put16(eleven, 30, 4);
    tv::WriteWholeFile("eleven.tex", eleven + pixels);
    // ".tex" is looked for first, so this is no Targa file.
    tv::WriteWholeFile("both.tga.tex", tv::Kind2(4, 4, 3, 16, pixels));
    for (const char* name : {"two.tex", "eleven.tex", "both.tga.tex"}) {
        Texture texture{};
        Texture_Load(name, nullptr, &texture);
        ASSERT_NE(texture.deviceTexture, nullptr) << name;
        // A 4 x 4 image gives the levels 4 x 4, 2 x 2 and 1 x 1. The readback of level 2 below is
        // that last single texel.
        EXPECT_EQ(Levels(texture), 3u) << name;
        EXPECT_TRUE(texture.flags & TEXFLAG_MIPMAP) << name;
        EXPECT_EQ(ReadLevel(texture, 2)[0], 0xFF0000FFu) << name;
        Texture_DeAlloc(&texture);
    }
}

TEST_F(TextureTest, TexFilesThatLieAreRefusedWithAWarning) {
    std::string pixels = Words32(16, 0xFF0000FFu);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In short.tex the header promises 8 rows of 16 bytes, 128 in all, with 64 stored. In wide.tex
    // a row of 8 pixels needs 32 bytes while the rows are 16 bytes long, although rows times
    // height does fit the file.
    const Case cases[] = {
        {"short.tex", tv::Kind2(4, 8, 3, 16, pixels)},   // eight rows, four stored
        {"wide.tex", tv::Kind2(8, 4, 3, 16, pixels)},    // width x 4 passes the rows
        {"cut.tex", tv::QimgHeader(2, 20)},              // header cut short
        {"kind.tex", tv::QimgHeader(7, 64)},             // not a single texture
    };
    for (const Case& c : cases) {
        tv::WriteWholeFile(c.name, c.bytes);
        Texture texture{};
        Texture_Load(c.name, nullptr, &texture);
        EXPECT_EQ(texture.deviceTexture, nullptr) << c.name;
    }
    // Two warnings are expected over the four files, so at least two of them are refused without
    // one. What holds for all four is that no device texture is made and nothing is fatal.
    EXPECT_EQ(reports().warnings.size(), 2u);
    EXPECT_TRUE(reports().fatals.empty());
}

TEST_F(TextureTest, ListFormatsComeFromThePaletteOrTheEntries) {
    // 0x8000 is the alpha bit with no colour, so each texel reads back as opaque black,
    // 0xFF000000, and can be told from a texture that was never filled.
    std::string a1 = Words16({0x8000, 0x8000, 0x8000, 0x8000});
    tv::WriteWholeFile("seven.lst", tv::List(7, 5, {{2, a1}, {2, a1}}));
    TextureList* seven = TextureList_Load("seven.lst");
    ASSERT_EQ(seven->count, 2u);
    // A kind 7 list has one format for all its textures, kept in the list itself and repeated in
    // each of them. The kind 9 list below lets each entry name its own.
    EXPECT_EQ(seven->format, TEXFMT_A1R5G5B5);
    EXPECT_EQ(seven->palette, nullptr);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(TextureList_GetTexture(seven, static_cast<int>(i))->format, TEXFMT_A1R5G5B5);
        EXPECT_EQ(ReadLevel(*TextureList_GetTexture(seven, static_cast<int>(i)), 0)[0], 0xFF000000u);
    }
    TextureList_Free(seven);

    // The two entries differ in format and so in size: four 16-bit texels and four 32-bit ones.
    // The second texture comes out right when the loader uses that entry's own format and pixel
    // offset.
    tv::WriteWholeFile("nine.lst", tv::List(9, 2, {{5, Words16({0xFFFF, 0, 0, 0})}, {3, Words32(4, 0x80FF0000u)}}));
    TextureList* nine = TextureList_Load("nine.lst");
    ASSERT_EQ(nine->count, 2u);
    EXPECT_EQ(TextureList_GetTexture(nine, 0)->format, TEXFMT_R5G6B5);
    EXPECT_EQ(TextureList_GetTexture(nine, 1)->format, TEXFMT_A8R8G8B8);
    EXPECT_EQ(ReadLevel(*TextureList_GetTexture(nine, 1), 0)[0], 0x80FF0000u);
    TextureList_Free(nine);
}

TEST_F(TextureTest, WrongFilesAreFatalWithTheirNames) {
    // A well-formed file of the wrong kind: a single texture where a list is wanted.
    tv::WriteWholeFile("single.tex", tv::Kind2(1, 1, 3, 4, Words32(1, 0)));
    EXPECT_FATAL(TextureList_Load("single.tex"), "Texture file not of required type: 'single.tex'.");
    std::string lying = tv::List(9, 2, {{3, Words32(4, 0)}});
    tv::Put32(lying, 52, 1000000);  // the entry's pixels far past the end
    tv::WriteWholeFile("lying.lst", lying);
    EXPECT_FATAL(TextureList_Load("lying.lst"), "Texture file not of required type: 'lying.lst'.");
    std::string many = tv::List(7, 2, {{2, Words16({0, 0, 0, 0})}});
    // The count is set to 2^30. At the 40 bytes that OneEntryList below gives an entry, the table
    // would take 10 x 2^32 bytes, a product that 32-bit arithmetic turns into 0 and that would
    // then seem to fit.
    tv::Put32(many, 32, 0x40000000);  // more entries than the file holds
    tv::WriteWholeFile("many.lst", many);
    EXPECT_FATAL(TextureList_Load("many.lst"), "Texture file not of required type: 'many.lst'.");
    Palette palette{};
    // The first palette file has the full size but the wrong kind, the second the right kind but
    // 200 bytes instead of 16 + 1024. Kind and size are thus tested apart.
    tv::WriteWholeFile("wrong.pal", tv::QimgHeader(2, 16 + 1024));
    EXPECT_FATAL(Palette_Load("wrong.pal", &palette), "'wrong.pal' is not a valid palette file.");
    tv::WriteWholeFile("short.pal", tv::QimgHeader(3, 200));
    EXPECT_FATAL(Palette_Load("short.pal", &palette), "'short.pal' is not a valid palette file.");
}

TEST_F(TextureTest, PaletteFilesAndListPalettes) {
    std::string pal = tv::QimgHeader(3, 16 + 1024);
    tv::Put32(pal, 12, 1);
    // Entry 7 starts at 16 + 4 x 7 = 44, past the 16-byte header. Written low byte first it is
    // stored as blue 0x30, green 0x20, red 0x10 and a 0, and it must read back opaque despite that
    // last byte.
    tv::Put32(pal, 16 + 4 * 7, 0x00102030u);
    tv::WriteWholeFile("seven.pal", pal);
    Palette palette{};
    Palette_Load("seven.pal", &palette);
    EXPECT_EQ(palette.renderMode, Direct3D_GetModeIndex());
    ASSERT_NE(palette.entries, nullptr);
    const uint8_t pixels[4] = {7, 7, 0, 7};
    Texture texture{};
    Texture_Create(&texture, &palette, 2, 2, 2, 1, 0, 0, pixels);
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    EXPECT_EQ(level[0], 0xFF102030u);
    // The third pixel has index 0 and stays transparent with a palette from a file too, as it does
    // with one built in memory.
    EXPECT_EQ(level[2] >> 24, 0u);
    Texture_DeAlloc(&texture);
    Palette_DeAlloc(&palette);
    EXPECT_EQ(palette.entries, nullptr);
    // A palette never allocated calls nothing.
    Palette none{-1, 0, nullptr};
    Palette_DeAlloc(&none);
}

// A KZFF image of form TEST with the given chunks, written and read back.
std::vector<uint8_t> KzffImage(const std::vector<std::pair<const char*, std::string>>& chunks) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
    for (const auto& [id, data] : chunks) {
        KZFFNode* chunk = KZFF_CreateChunk(Byte_Load<uint32_t>(id, true));
        KZFF_SetChunkData(chunk, data.data(), static_cast<uint32_t>(data.size()), 4);
        KZFF_AddChild(root, chunk);
    }
    // Each call writes over the same file. The bytes returned are a copy, so an image built
    // earlier stays good after the next call.
    KZFF_WriteFile(root, "chunks.kzf");
    KZFF_Free(root);
    std::string bytes = tv::ReadWholeFile("chunks.kzf");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Builds the 24-byte header chunk that goes before a BODY. The word at offset 4 comes back in the
// texture's flags, and the sides at 14 and 16 are stored in 16 bits.
std::string Texh(uint32_t width, uint32_t height) {
    std::string s(24, '\0');
    tv::Put32(s, 0, 3);
    tv::Put32(s, 4, 0x20000000);
    tv::Put16(s, 12, 9);
    tv::Put16(s, 14, width);
    tv::Put16(s, 16, height);
    tv::Put16(s, 18, width);
    tv::Put16(s, 22, 32);
    return s;
}

// A texture is a TEXH chunk followed by its BODY. The NAME chunk in front belongs to no pair and
// must be passed over, and counting and loading must agree on the number, since a caller can size
// its array from the count.
TEST_F(TextureTest, TextureChunksComeInPairs) {
    std::vector<uint8_t> good = KzffImage({{"NAME", "x"},
                                           {"TEXH", Texh(2, 2)},
                                           {"BODY", Words32(4, 0xFF00FF00u)},
                                           {"TEXH", Texh(4, 1)},
                                           {"BODY", Words32(4, 0xFFFF0000u)}});
    EXPECT_EQ(Texture_CountChunks(good.data()), 2);
    Texture textures[2] = {};
    EXPECT_EQ(Texture_LoadChunks(good.data(), textures, 2, nullptr), 2);
    EXPECT_EQ(textures[0].flags, 0x20000000u | TEXFLAG_UNCOMPRESSED);
    EXPECT_EQ(textures[1].width, 4);
    EXPECT_EQ(ReadLevel(textures[1], 0)[3], 0xFFFF0000u);
    Texture_DeAlloc(&textures[0]);
    Texture_DeAlloc(&textures[1]);
    Texture one{};
    // The image holds two pairs but the array has room for one: loading stops at the given
    // capacity and returns what it stored.
    EXPECT_EQ(Texture_LoadChunks(good.data(), &one, 1, nullptr), 1);
    Texture_DeAlloc(&one);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> chunks;
    };
    // A 2 x 2 image of 32-bit pixels needs 16 bytes of BODY and the second case has 12; the third
    // has 10 bytes of a 24-byte header. A bad pair is not counted, loads nothing and raises no
    // fatal error.
    const Case bad[] = {
        {"TEXH without BODY", {{"TEXH", Texh(2, 2)}, {"NAME", "x"}}},
        {"BODY too short", {{"TEXH", Texh(2, 2)}, {"BODY", Words32(3, 0)}}},
        {"TEXH too short", {{"TEXH", std::string(10, '\0')}, {"BODY", Words32(4, 0)}}},
    };
    for (const Case& c : bad) {
        std::vector<uint8_t> image = KzffImage(c.chunks);
        EXPECT_EQ(Texture_CountChunks(image.data()), 0) << c.name;
        Texture texture{};
        EXPECT_EQ(Texture_LoadChunks(image.data(), &texture, 1, nullptr), 0) << c.name;
        EXPECT_EQ(texture.deviceTexture, nullptr) << c.name;
    }
}

TEST_F(TextureTest, MethodsWithoutHandlersAnswerTheirDefaults) {
    EXPECT_EQ(Texture_GetTMUs(), 8);
    Texture_SetActiveTMU(3);
    EXPECT_EQ(Texture_GetActiveTMU(), 3);
    // The active unit goes back to 0 before the mode changes, so the change of mode is not made
    // with unit 3 active.
    Texture_SetActiveTMU(0);
    RenderMode_Select(OffscreenBuffer_GetMode());
    // The offscreen mode answers one texture unit, and unit 0 as the active one, where the
    // Direct3D mode has just answered 8.
    EXPECT_EQ(Texture_GetTMUs(), 1);
    EXPECT_EQ(Texture_GetActiveTMU(), 0);
    RenderMode_Select(Direct3D_GetModeIndex());
    // Values outside their range are clamped, not refused: the three components to 0 to 1, so 1.5
    // becomes 1 and -1 becomes 0, and the density to 0 to 16384, so -5 becomes 0 and 20000 becomes
    // 16384.
    Render_SetGlobalLight(1.5f, -1.0f, 0.5f, -5.0f);
    float abc[3], density;
    Render_GetGlobalLight(abc, &density);
    EXPECT_EQ(abc[0], 1.0f);
    EXPECT_EQ(abc[1], 0.0f);
    EXPECT_EQ(abc[2], 0.5f);
    EXPECT_EQ(density, 0.0f);
    Render_SetGlobalLight(0, 0, 0, 20000.0f);
    Render_GetGlobalLight(abc, &density);
    EXPECT_EQ(density, 16384.0f);
}

// A released texture leaves no cached binding on any stage: a new texture
// the device makes at the same address must be bound, not taken for it.
TEST_F(TextureTest, ReleasingATextureForgetsItOnEveryStage) {
    std::string pixels = Words32(64, 0xFF00FF00u);
    Texture texture{};
    Texture_Create(&texture, nullptr, 32, 8, 8, 3, 0, 0, pixels.data());
    auto* device = static_cast<PlatGfxTexture*>(texture.deviceTexture);
    ASSERT_NE(device, nullptr);
    for (uint32_t stage : {0u, 2u, 7u}) {
        Direct3D_SetTexture(stage, device);
    }
    Texture_DeAlloc(&texture);
    for (uint32_t stage = 0; stage < DIRECT3D_STAGES; stage++) {
        // After the release `device` serves as a number to compare with and is not followed, as
        // the texture behind it is gone.
        EXPECT_NE(Direct3D_Cache.texture[stage], reinterpret_cast<intptr_t>(device)) << stage;
    }
    Texture again{};
    // Same size, format and flags as before, which gives the device the best chance of handing out
    // the old address again.
    Texture_Create(&again, nullptr, 32, 8, 8, 3, 0, 0, pixels.data());
    // The counter is cleared right before the call, so the 1 expected below is this one bind
    // reaching the device. A stale cache entry for stage 2 would swallow it and leave 0.
    Plat_GfxGetTestHooks()->textureBinds = 0;
    Direct3D_SetTexture(2, static_cast<PlatGfxTexture*>(again.deviceTexture));
    EXPECT_EQ(Plat_GfxGetTestHooks()->textureBinds, 1u);
    Direct3D_SetTexture(2, nullptr);
    Texture_DeAlloc(&again);
}

TEST_F(TextureTest, TheOffscreenModeKeepsPixelsAndEachPalettesColours) {
    RenderMode_Select(OffscreenBuffer_GetMode());
    std::string pixels = Words16({0x8001, 0x8002, 0x8003, 0x8004});
    Texture texture{};
    Texture_Create(&texture, nullptr, 4, 2, 2, 2, 0, 0, pixels.data());
    ASSERT_NE(texture.modeData, nullptr);
    // The offscreen mode keeps the 16-bit pixels as they were given, without widening them: 4 row
    // bytes x 2 rows make the 8 bytes compared.
    EXPECT_EQ(std::memcmp(texture.modeData, pixels.data(), 8), 0);
    EXPECT_EQ(texture.renderMode, OffscreenBuffer_GetMode());
    Texture_DeAlloc(&texture);

    // Each palette keeps its own colours: a second one leaves the first's alone.
    std::vector<uint8_t> white(1024, 0xFF);
    Palette first{}, second{};
    Palette_Alloc(&first, 1, white.data());
    EXPECT_EQ(OffscreenTexture_GetPaletteTable(&first)[5], 0xFFFF);
    // A palette allocated without entries gets a table of black. Looking at the first table again
    // afterwards shows that the two do not share storage.
    Palette_Alloc(&second, 1, nullptr);
    EXPECT_EQ(OffscreenTexture_GetPaletteTable(&second)[5], 0);
    EXPECT_EQ(OffscreenTexture_GetPaletteTable(&first)[5], 0xFFFF);
    // Two tables are in use now. Both must be given back by the releases below, which bring the
    // number to 0.
    EXPECT_EQ(OffscreenTexture_PaletteTaken(), 2);
    EXPECT_TRUE(reports().warnings.empty());
    Palette_DeAlloc(&second);
    Palette_DeAlloc(&first);
    EXPECT_EQ(OffscreenTexture_PaletteTaken(), 0);
    EXPECT_EQ(OffscreenTexture_GetPaletteTable(&first)[5], 0);  // gone: reads as black
    RenderMode_Select(Direct3D_GetModeIndex());
}

}  // namespace

namespace {

TEST_F(TextureTest, ThePalettisedListGrowsPastAThousand) {
    // The vector gets its full size at once and never grows, so the address passed for each
    // texture stays the same from its allocation to its release.
    std::vector<Texture> textures(1001);
    for (Texture& texture : textures) {
        // No pixels and no palette are needed: allocating with the 8-bit format is enough to enter
        // the list. The textures are released oldest first, so each removal is made while later
        // entries are still there.
        Texture_Alloc(&texture, nullptr, 1, 1, 1, TEXFMT_PALETTE8, 0, 0);
    }
    EXPECT_EQ(Direct3DTexture_PalettisedCount(), 1001);
    for (Texture& texture : textures) {
        Texture_DeAlloc(&texture);
    }
    EXPECT_EQ(Direct3DTexture_PalettisedCount(), 0);
}

}  // namespace

namespace {

// A loaded texture bound on stage 0 and drawn over the whole frame with
// point sampling: each texel covers its quarter of the frame.
TEST_F(TextureTest, LoadedTextureDrawsItsTexels) {
    const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    tv::WriteWholeFile("quad.tex", tv::Kind2(2, 2, 3, 8, tv::Bytes(texels, sizeof(texels))));
    Texture texture{};
    Texture_Load("quad.tex", nullptr, &texture);
    ASSERT_NE(texture.bindTexture, nullptr);
    Display_SetClearColour(0, 0, 0);
    Display_SwapBuffers();
    Display_Clear();
    PlatGfxDevice* device = Direct3D.device;
    // Depth test, lighting, culling and blending are switched off so that nothing but the texture
    // decides the colour of a pixel. The winding of the quad does not matter either.
    Plat_GfxDeviceSetRenderState(device, D3DRS_ZENABLE, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_LIGHTING, 0);
    Plat_GfxDeviceSetRenderState(device, D3DRS_CULLMODE, D3DCULL_NONE);
    Plat_GfxDeviceSetRenderState(device, D3DRS_ALPHABLENDENABLE, 0);
    // SELECTARG1 with the texture as argument passes the texel through unchanged, whatever the
    // vertex colour or an earlier stage would add.
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    Plat_GfxDeviceSetTextureStageState(device, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    Direct3D_SetTexture(0, static_cast<PlatGfxTexture*>(texture.bindTexture));
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    // Positions are already in screen space, and Direct3D of this generation puts pixel centres on
    // whole coordinates. The half-pixel shift makes the quad cover pixels 0 to 63 exactly, so
    // pixel 10 samples u = 10.5 / 64, in the first texel, and pixel 50 samples 50.5 / 64, in the
    // second. The scales keep the far edge on the image when the sides were rounded up.
    const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                            {63.5f, -0.5f, 0.5f, 1, texture.uScale, 0},
                            {-0.5f, 63.5f, 0.5f, 1, 0, texture.vScale},
                            {63.5f, 63.5f, 0.5f, 1, texture.uScale, texture.vScale}};
    Direct3D_SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    // The count is of triangles, not vertices: a strip of four vertices makes two.
    Direct3D_DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    Display_Present();
    std::vector<uint8_t> bgr(64 * 64 * 3);
    Display_Snapshot(bgr.data());
    auto rgb = [&](int x, int y) {
        // The snapshot has three bytes a pixel in the order blue, green, red, with rows of 64
        // pixels from the top down. The lambda turns them into 0xRRGGBB.
        const uint8_t* p = &bgr[3 * (y * 64 + x)];
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    EXPECT_EQ(rgb(10, 10), 0xFF0000u);
    EXPECT_EQ(rgb(50, 10), 0x00FF00u);
    EXPECT_EQ(rgb(10, 50), 0x0000FFu);
    EXPECT_EQ(rgb(50, 50), 0xFFFFFFu);
    // The stage is unbound before the texture it holds is released.
    Direct3D_SetTexture(0, nullptr);
    Texture_DeAlloc(&texture);
}

}  // namespace

namespace {

// The text of the fatal error `run` ends in ("" when it returns).
std::string FatalText(const std::function<void()>& run) {
    try {
        run();
    } catch (const tv::FatalCaught& fatal) {
        return fatal.text;
    }
    return "";
}

// A kind-7 list of one entry (row bytes, width, height as given) followed
// by `stored` pixel bytes; with a palette block of format `paletteFormat`
// (0: none, the header's format word says 3).
std::string OneEntryList(uint32_t rowBytes, uint32_t width, uint32_t height, uint32_t paletteFormat, size_t stored) {
    std::string s = tv::QimgHeader(7, 52 + 40);
    tv::Put32(s, 32, 1);
    tv::Put32(s, 48, 3);
    if (paletteFormat != 0) {
        size_t block = s.size();
        s.resize(block + PALETTE_BLOCK_SIZE, '\0');
        // The word at 24 is the file offset of the palette block, which is appended after the 92
        // bytes of header and entry. Left at 0 it means that there is no block.
        tv::Put32(s, 24, static_cast<uint32_t>(block));
        tv::Put32(s, block + 12, paletteFormat);
    }
    // The pixel offset is taken from the size reached so far, so it has to be set after the
    // palette block is added and before the pixels are.
    tv::Put32(s, 52, static_cast<uint32_t>(s.size()));
    tv::Put32(s, 56, rowBytes);
    tv::Put32(s, 60, width);
    tv::Put32(s, 64, height);
    return s + std::string(stored, '\x7F');
}

// Every entry is held to what both render modes copy and read: sides no
// larger than the device's largest texture (checked before any product, so
// 2^31 x 2^31 x 4 cannot wrap to 0), row bytes a record holds and that hold a
// row of width pixels, and row bytes x height inside the file. The texture
// list and the sprite loader refuse such a file with their own message,
// which goes on to say why.
TEST_F(TextureTest, ListEntriesAreHeldToWhatTheModesCopyAndRead) {
    uint32_t side = Texture_MaxSide();
    // The limit is the smaller of the device's largest width and 65535, so a device that allows
    // more is still held to sides that fit in 16 bits.
    ASSERT_EQ(side, std::min<uint32_t>(Direct3D_GetCaps()->maxTextureWidth, 65535));
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // Each file breaks one rule while the others hold as far as possible. In wide.lst the row
    // bytes and stored pixels fit the width, so the side alone is at fault; rowshort.lst has 3
    // bytes for two 16-bit pixels that need 4; cut.lst needs 8 x 2 = 16 bytes and has 12.
    const Case cases[] = {
        {"wrap.lst", OneEntryList(0, 0x80000000u, 0x80000000u, 3, 16), "more than the largest texture"},
        {"wrapheader.lst", OneEntryList(0, 0x80000000u, 0x80000000u, 0, 64), "more than the largest texture"},
        {"wide.lst", OneEntryList(4 * (side + 1), side + 1, 1, 3, 4 * (side + 1)), "more than the largest texture"},
        {"rowzero.lst", OneEntryList(0, 2, 2, 3, 16), "less than a row of 2 pixels"},
        {"rowshort.lst", OneEntryList(3, 2, 2, 2, 16), "less than a row of 2 pixels"},
        {"rowhuge.lst", OneEntryList(70000, 1, 1, 3, 70000), "more than a texture holds"},
        {"cut.lst", OneEntryList(8, 2, 2, 3, 12), "past the end of the file"},
        // A record keeps 16 bits of the format: 0x10002 would be read as 2.
        {"format.lst", tv::List(9, 2, {{0x10002, Words16({0x8000, 0x8000, 0x8000, 0x8000})}}), "format 65538"},
    };
    for (const Case& c : cases) {
        tv::WriteWholeFile(c.name, c.bytes);
        // Both loaders get the same file, and the same reason must appear after each one's own
        // opening words.
        std::string list = FatalText([&] { TextureList_Load(c.name); });
        EXPECT_NE(list.find(std::string("Texture file not of required type: '") + c.name + "'."), std::string::npos)
            << list;
        EXPECT_NE(list.find(c.reason), std::string::npos) << list;
        Sprite sprite{};
        std::string invalid = FatalText([&] { Sprite_Load(&sprite, c.name); });
        EXPECT_NE(invalid.find(std::string("Invalid sprite file: ") + c.name), std::string::npos) << invalid;
        EXPECT_NE(invalid.find(c.reason), std::string::npos) << invalid;
        Resource_FreeAll();
    }
    // Rows longer than their pixels are what the offscreen mode steps over.
    tv::WriteWholeFile("padded.lst", OneEntryList(12, 2, 2, 3, 24));
    TextureList* list = TextureList_Load("padded.lst");
    EXPECT_NE(TextureList_GetTexture(list, 0)->deviceTexture, nullptr);
    TextureList_Free(list);
}

// The sizes a single texture, a sprite frame and a texture chunk give meet
// the same check as list entries.
TEST_F(TextureTest, SingleTexturesAndSpritesMeetTheSameCheck) {
    std::string tex = tv::Kind2(2, 2, 3, 0, Words32(4, 0xFF0000FFu));  // row bytes 0
    tv::WriteWholeFile("rowzero.tex", tex);
    Texture texture{};
    // A single texture fails softly, with a warning that names the file and no device texture,
    // while the sprite below fails with a fatal error for the same zero row bytes.
    Texture_Load("rowzero.tex", nullptr, &texture);
    EXPECT_EQ(texture.deviceTexture, nullptr);
    ASSERT_FALSE(reports().warnings.empty());
    EXPECT_NE(reports().warnings.back().find("rowzero.tex"), std::string::npos) << reports().warnings.back();
    std::string single = tv::QimgHeader(1, 28);
    // The row bytes are 0 and the sides 2 x 2, with all four 16-bit pixels present, so the row
    // bytes are the sole reason to refuse the sprite.
    tv::Put16(single, 22, 0);
    tv::Put16(single, 24, 2);
    tv::Put16(single, 26, 2);
    tv::WriteWholeFile("rowzero.spr", single + Words16({0x8000, 0x8000, 0x8000, 0x8000}));
    Sprite sprite{};
    EXPECT_FATAL(Sprite_Load(&sprite, "rowzero.spr"), "Invalid sprite file: rowzero.spr");
}

// One pixel of alpha 254 among 512 x 512 leaves the sum of alphas short of
// opaque by 1: an integer comparison sees it, a single-precision fraction
// rounds it away.
TEST_F(TextureTest, OneAlphaOf254InALargeTextureKeepsItOutOfDxt1) {
    Texture_SetCompression(1);
    // Full opacity sums to 512 x 512 x 255 = 66846720. Near that size a single-precision number
    // moves in steps of 4, so the sum one lower, 66846719, would be rounded back up to it.
    std::vector<uint32_t> pixels(512 * 512, 0xFF808080u);
    Texture opaque{};
    Texture_Create(&opaque, nullptr, 512 * 4, 512, 512, TEXFMT_A8R8G8B8, 0, 0, pixels.data());
    EXPECT_EQ(opaque.deviceFormat, static_cast<uint32_t>(D3DFMT_DXT1));
    Texture_DeAlloc(&opaque);
    // Texel 1000 lies in row 1, column 488, away from the edges and corners. It has to read back
    // exactly below, which the uncompressed format allows.
    pixels[1000] = 0xFE808080u;
    Texture almost{};
    Texture_Create(&almost, nullptr, 512 * 4, 512, 512, TEXFMT_A8R8G8B8, 0, 0, pixels.data());
    EXPECT_EQ(almost.deviceFormat, static_cast<uint32_t>(D3DFMT_A8R8G8B8));
    EXPECT_EQ(ReadLevel(almost, 0)[1000], 0xFE808080u);
    Texture_DeAlloc(&almost);
}

// The offscreen mode copies row bytes x height and its sprite renderer reads
// width pixels a row: a request whose rows are shorter gets no copy and a
// warning rather than a copy read past its end.
TEST_F(TextureTest, TheOffscreenModeRefusesRowsShorterThanTheirPixels) {
    RenderMode_Select(OffscreenBuffer_GetMode());
    std::string pixels = Words32(4, 0xFF00FF00u);
    struct Case {
        const char* name;
        uint32_t rowBytes, width, height, format;
        bool copied;
    };
    // Two A8R8G8B8 pixels need 8 bytes a row, two 16-bit ones 4 and two palette indices 2. The
    // last case would become format 3 if cut to 16 bits; with row bytes of 0 it must be refused
    // and not slip past the check as an unknown format.
    const Case cases[] = {
        {"row bytes 0", 0, 2, 2, TEXFMT_A8R8G8B8, false},
        {"half a row", 4, 2, 2, TEXFMT_A8R8G8B8, false},
        {"16-bit row", 3, 2, 2, TEXFMT_A1R5G5B5, false},
        {"whole rows", 8, 2, 2, TEXFMT_A8R8G8B8, true},
        {"8-bit rows", 2, 2, 2, TEXFMT_PALETTE8, true},
        {"format cut to 16 bits", 0, 2, 2, 0x10003, false},
    };
    for (const Case& c : cases) {
        // The number of warnings is taken before each case, so a refused request must add exactly
        // one and an accepted request none.
        size_t before = reports().warnings.size();
        Texture texture{};
        Texture_Create(&texture, nullptr, c.rowBytes, c.width, c.height, c.format, 0, 0, pixels.data());
        EXPECT_EQ(texture.modeData != nullptr, c.copied) << c.name;
        EXPECT_EQ(reports().warnings.size(), before + (c.copied ? 0 : 1)) << c.name;
        Texture_DeAlloc(&texture);
    }
    RenderMode_Select(Direct3D_GetModeIndex());
}

}  // namespace
