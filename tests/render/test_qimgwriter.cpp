// The "QIMG" writers: single textures of both kinds and palette files
// written byte for byte as the file layouts say and read back by the
// loaders, fields that do not fit refused; the palette reader's checks.
#include <gtest/gtest.h>

#include "render/qimgwriter.h"
#include "texture_test.h"

namespace {

std::string QimgWriterText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A kind-11 texture as the loader reads it: format, flags, user value,
// sizes, row pixels and pixel bytes, then the pixels.
std::string QimgWriterKind11(uint32_t format, uint32_t flags, uint32_t user, uint32_t width, uint32_t height,
                             uint32_t rowPixels, uint32_t pixelBytes, const std::string& pixels) {
    std::string s = tv::QimgHeader(11, 32);
    tv::Put32(s, 8, format);
    tv::Put32(s, 12, flags);
    tv::Put16(s, 20, user);
    tv::Put16(s, 22, width);
    tv::Put16(s, 24, height);
    tv::Put16(s, 26, rowPixels);
    tv::Put16(s, 30, pixelBytes);
    return s + pixels;
}

TEST_F(TextureTest, QImgWriterTexturesAreTheLayoutsTheLoaderReads) {
    const std::string rows32(4 * 16, '\x7F');   // 4 x 4 pixels of format 3
    const std::string padded(2 * 12, '\x11');   // 4 x 2 pixels of format 2, rows padded to 12 bytes
    const std::string odd(2 * 18, '\x22');      // 4 x 2 pixels of format 3, rows of 18 bytes
    struct Case {
        const char* name;
        QImgTextureFields fields;
        const std::string* pixels;
        std::string expected;
    };
    std::string two = tv::Kind2(4, 4, 3, 16, rows32);
    tv::Put16(two, 8, 9);  // the user value
    const Case cases[] = {
        {"kind2_rgba.tex", {2, 3, 0, 9, 4, 4, 16}, &rows32, two},
        {"kind2_padded.tex", {2, 2, 0, 0, 4, 2, 12}, &padded, tv::Kind2(4, 2, 2, 12, padded)},
        {"kind11_rgba.tex", {11, 3, 5, 7, 4, 4, 16}, &rows32, QimgWriterKind11(3, 5, 7, 4, 4, 4, 4, rows32)},
        // Row bytes that are no whole number of pixels: row pixels = bytes, one byte each.
        {"kind11_odd.tex", {11, 3, 0, 0, 4, 2, 18}, &odd, QimgWriterKind11(3, 0, 0, 4, 2, 18, 1, odd)},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> written = QImgWriter_Texture(&c.fields, reinterpret_cast<const uint8_t*>(c.pixels->data()));
        EXPECT_EQ(QimgWriterText(written), c.expected) << c.name;
        tv::WriteWholeFile(c.name, QimgWriterText(written));
        Texture texture{};
        Texture_Load(c.name, nullptr, &texture);
        EXPECT_NE(texture.deviceTexture, nullptr) << c.name;
        EXPECT_EQ(texture.width, c.fields.width) << c.name;
        EXPECT_EQ(texture.height, c.fields.height) << c.name;
        Texture_DeAlloc(&texture);
    }
    EXPECT_TRUE(reports().warnings.empty());
}

TEST(QImgWriter, FieldsThatDoNotFitTheirPlaceAreRefused) {
    const uint8_t pixels[16] = {};
    const QImgTextureFields cases[] = {
        {2, 3, 0, 0, 65536, 1, 16},       // width past 16 bits
        {11, 3, 0, 0, 1, 65536, 4},       // height past 16 bits
        {2, 1, 0, 0, 1, 1, 65536},        // row bytes past 16 bits
        {11, 3, 0, 65536, 1, 1, 4},       // user value past 16 bits
        {2, 0x10003, 0, 0, 1, 1, 4},      // a kind-2 format is 16 bits
        {7, 3, 0, 0, 1, 1, 4},            // no single texture
    };
    for (const QImgTextureFields& c : cases) {
        EXPECT_TRUE(QImgWriter_Texture(&c, pixels).empty()) << c.kind << " " << c.width << " " << c.rowBytes;
    }
}

TEST(QImgWriter, PaletteFilesWriteAndReadBack) {
    std::vector<uint8_t> entries(1024);
    for (size_t i = 0; i < entries.size(); i++) {
        entries[i] = static_cast<uint8_t>(i * 7);
    }
    std::vector<uint8_t> written = QImgWriter_Palette(1, entries.data());
    std::string expected = tv::QimgHeader(3, 16);
    tv::Put32(expected, 12, 1);
    expected += std::string(entries.begin(), entries.end());
    EXPECT_EQ(QimgWriterText(written), expected);

    uint32_t format = 0;
    const uint8_t* read = nullptr;
    ASSERT_EQ(Palette_ReadFile(written.data(), written.size(), &format, &read), 1);
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(read, written.data() + 16);
    // Cut short of its last entry, or of another kind, it is no palette file.
    EXPECT_EQ(Palette_ReadFile(written.data(), written.size() - 1, &format, &read), 0);
    std::vector<uint8_t> texture = written;
    texture[4] = 2;
    EXPECT_EQ(Palette_ReadFile(texture.data(), texture.size(), &format, &read), 0);
    EXPECT_EQ(Palette_ReadFile(nullptr, 0, &format, &read), 0);
}

}  // namespace
