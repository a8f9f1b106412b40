// The font writer: a font of two pages and three glyphs written and loaded
// back by the sprite loader with the same frames, table and pages; pages
// too large for a file refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resource.h"
#include "render/fontwriter.h"
#include "render/sprite.h"
#include "script/textbuffer.h"
#include "texture_test.h"

namespace {

TEST_F(TextureTest, FontWriterFontsLoadBackFrameForFrame) {
    // Page 0: 4 x 4 pixels of format 2 (two bytes each, rows of 8 bytes);
    // page 1: 2 x 2 of format 3 with rows padded to 10 bytes (no whole
    // number of pixels: the texture header then says 10 pixels of 8 bits).
    const std::vector<uint8_t> first(4 * 8, 0xFF);
    const std::vector<uint8_t> second(2 * 10, 0x80);
    const FontWriterPage pages[2] = {{2, 4, 4, 8, first.data()}, {3, 2, 2, 10, second.data()}};
    const FontWriterGlyph glyphs[3] = {
        {0, 0, 2, 4, 3, 0, -1, 0.0f, 0.0f, 0.5f, 1.0f},
        {0, 0, 2, 4, 2, 1, 0, 0.5f, 0.0f, 1.0f, 1.0f},
        {7, 1, 2, 2, -2, -3, 4, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    FontWriterFont font{};
    font.fixed = 0;
    font.advance = 5;
    font.width = 6;
    font.height = 7;
    font.glyphs = glyphs;
    font.glyphCount = 3;
    font.table['A'] = 1;
    font.table['B'] = 2;
    font.table[200] = 3;
    font.pages = pages;
    font.pageCount = 2;
    ASSERT_EQ(FontWriter_Write(&font, "written.fnt"), 1);

    Sprite sprite{};
    ASSERT_NE(Sprite_Load(&sprite, "written.fnt"), nullptr);
    ASSERT_EQ(sprite.frameCount, 3);
    ASSERT_EQ(sprite.textureCount, 2);
    for (int i = 0; i < 3; i++) {
        const SpriteFrame& f = sprite.frames[i];
        const FontWriterGlyph& g = glyphs[i];
        EXPECT_EQ(f.texture, &sprite.textures[g.page]) << i;
        EXPECT_EQ(f.flags, g.flags) << i;
        EXPECT_EQ(f.width, g.width) << i;
        EXPECT_EQ(f.height, g.height) << i;
        EXPECT_EQ(f.advance, g.advance) << i;
        EXPECT_EQ(f.xOffset, g.xOffset) << i;
        EXPECT_EQ(f.yOffset, g.yOffset) << i;
        EXPECT_EQ(f.u1, g.u1) << i;
        EXPECT_EQ(f.v1, g.v1) << i;
    }
    // The default frame: proportional, its advance and size.
    const SpriteFrame& fallback = sprite.frames[3];
    EXPECT_EQ(fallback.flags & SPRITE_FIXED_WIDTH, 0u);
    EXPECT_EQ(fallback.advance, 5);
    EXPECT_EQ(fallback.width, 6);
    EXPECT_EQ(fallback.height, 7);
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(TextBuffer_GetCell(sprite.table, c, 0), font.table[c]) << c;
    }
    EXPECT_EQ(sprite.textures[0].width, 4);
    EXPECT_EQ(sprite.textures[1].width, 2);
    EXPECT_NE(sprite.textures[1].deviceTexture, nullptr);
    Sprite_Free(&sprite);
    Resource_Free("written.fnt");
    EXPECT_TRUE(reports().fatals.empty());
}

// A font may hold no glyphs at all (every character drawn with the default
// frame); the loader takes no empty frame chunk, so such a font must still
// come back from its file.
TEST_F(TextureTest, AFontWithoutGlyphsLoadsBack) {
    const std::vector<uint8_t> pixels(4 * 8, 0x40);
    const FontWriterPage page{2, 4, 4, 8, pixels.data()};
    FontWriterFont font{};
    font.fixed = 1;
    font.advance = 8;
    font.width = 8;
    font.height = 9;
    font.pages = &page;
    font.pageCount = 1;
    ASSERT_EQ(FontWriter_Write(&font, "empty.fnt"), 1);
    Sprite sprite{};
    ASSERT_NE(Sprite_Load(&sprite, "empty.fnt"), nullptr);
    EXPECT_EQ(sprite.frameCount, 0);
    ASSERT_EQ(sprite.textureCount, 1);
    EXPECT_EQ(sprite.textures[0].width, 4);
    const SpriteFrame& fallback = sprite.frames[0];
    EXPECT_NE(fallback.flags & SPRITE_FIXED_WIDTH, 0u);
    EXPECT_EQ(fallback.advance, 8);
    EXPECT_EQ(fallback.width, 8);
    EXPECT_EQ(fallback.height, 9);
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(TextBuffer_GetCell(sprite.table, c, 0), 0) << c;
    }
    Sprite_Free(&sprite);
    Resource_Free("empty.fnt");
    EXPECT_TRUE(reports().fatals.empty());
}

TEST(FontWriter, PagesPastSixteenBitsAreRefused) {
    const uint8_t pixels[4] = {};
    const FontWriterPage cases[] = {
        {2, 65536, 1, 2, pixels},  // width
        {2, 1, 65536, 2, pixels},  // height
        {2, 1, 1, 65536, pixels},  // row bytes
    };
    for (const FontWriterPage& page : cases) {
        FontWriterFont font{};
        font.pages = &page;
        font.pageCount = 1;
        EXPECT_EQ(FontWriter_Write(&font, "refused.fnt"), 0) << page.width << " " << page.height << " " << page.rowBytes;
    }
}

}  // namespace
