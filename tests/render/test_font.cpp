// Fonts: the shared cache (case-insensitive names, counts, reloading after
// a mode change), string widths, the built-in debug font's metrics and
// glyph pixels, and the refusal of corrupt font files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/resource.h"
#include "render/debugfont.h"
#include "render/font.h"
#include "render/qvertex.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "render/transcontext.h"
#include "render/dyngeom.h"
#include "render/viewport.h"
#include "script/textbuffer.h"
#include "texture_test.h"

namespace {

class Fonts : public TextureTest {
protected:
    void SetUp() override {
        TextureTest::SetUp();
        // The debug font's bytes as a static resource of its name.
        Resource_AddStatic(DEBUGFONT_NAME, DebugFont_Data, DEBUGFONT_SIZE);
        RenderMode_Select(Direct3D_GetModeIndex());
    }
    void TearDown() override {
        while (Font_ForEach(nullptr, nullptr) > 0) {
            FontEntry* entry = Font_Find(first);
            if (entry == nullptr) {
                break;
            }
            Font_ReleaseByName(first);
        }
        Resource_FreeAny(DEBUGFONT_NAME);
        TextureTest::TearDown();
    }
    const char* first = DEBUGFONT_NAME;
};

TEST_F(Fonts, DebugFontMetrics) {
    Sprite* font = Font_Get(DEBUGFONT_NAME);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->frameCount, 89);
    EXPECT_EQ(font->textureCount, 1);
    EXPECT_EQ(font->textures[0].width, 128);
    EXPECT_EQ(font->textures[0].height, 64);
    EXPECT_EQ(Font_GetHeight(font), 8);
    EXPECT_TRUE(Sprite_IsFixedWidth(font));
    // 640 x 480 holds 80 x 60 cells.
    EXPECT_EQ(640 / Sprite_GetDefaultWidth(font), 80);
    EXPECT_EQ(480 / Font_GetHeight(font), 60);
    for (int code = 0; code < 256; code++) {
        bool mapped = (code >= 33 && code <= 122 && code != 94 && code != 96) || code == 124;
        EXPECT_EQ(TextBuffer_GetCell(font->table, code, 0) != 0, mapped) << code;
    }
    for (int i = 0; i < font->frameCount; i++) {
        const SpriteFrame& f = font->frames[i];
        EXPECT_EQ(f.advance, 8);
        EXPECT_TRUE(f.width >= 4 && f.width <= 9 && f.height >= 3 && f.height <= 9) << i;
        EXPECT_TRUE(f.xOffset >= 0 && f.xOffset <= 2 && f.yOffset >= 0 && f.yOffset <= 6) << i;
    }
    // The blank and '^' have no glyph and advance by the default 8.
    EXPECT_EQ(Font_GetStringWidth(font, "A B^"), 32);
}

TEST_F(Fonts, NamesDifferingInCaseShareOneHandle) {
    Sprite* a = Font_Get("LOCAL:debug.fnt");
    Sprite* b = Font_Get("local:DEBUG.FNT");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    ASSERT_NE(Font_Find("LOCAL:DEBUG.fnt"), nullptr);
    EXPECT_EQ(Font_Find("LOCAL:DEBUG.fnt")->count, 2);
    EXPECT_EQ(Font_ForEach(nullptr, nullptr), 1);
    // Released twice with one reference left: freed, then nothing is found.
    EXPECT_EQ(Font_Release(a), 1);
    EXPECT_EQ(Font_Release(a), 0);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME), nullptr);
    EXPECT_EQ(Font_Release(a), 0);
}

// A mode change empties the font and the next Font_Get loads it again into
// the same record: a handle from before the change still names its own
// entry, and a font loaded meanwhile never takes its address.
TEST_F(Fonts, ModeChangeReloadsIntoTheSameHandle) {
    Sprite* before = Font_Get(DEBUGFONT_NAME);
    ASSERT_NE(before, nullptr);
    SetDirect3DMode(80, 60);
    ASSERT_NE(Font_Find(DEBUGFONT_NAME), nullptr);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME)->loaded, 0);
    EXPECT_EQ(before->frameCount, 0);  // emptied, not freed: drawing with it draws nothing
    Resource_AddStatic("RAM:other.fnt", DebugFont_Data, DEBUGFONT_SIZE);
    Sprite* other = Font_Get("RAM:other.fnt");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, before);
    Sprite* after = Font_Get(DEBUGFONT_NAME);
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->frameCount, 89);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME)->count, 2);
    // The old handle drops its own entry's reference, never the other font's.
    EXPECT_EQ(Font_Release(before), 1);
    EXPECT_EQ(Font_Find("RAM:other.fnt")->count, 1);
    EXPECT_EQ(Font_Release(other), 0);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME)->count, 1);
    Resource_FreeAny("RAM:other.fnt");
}

TEST_F(Fonts, NoRenderModeCountsTheReferenceOnly) {
    RenderMode_Deselect();
    EXPECT_EQ(Font_Get(DEBUGFONT_NAME), nullptr);
    ASSERT_NE(Font_Find(DEBUGFONT_NAME), nullptr);
    EXPECT_EQ(Font_Find(DEBUGFONT_NAME)->count, 1);
    RenderMode_Select(Direct3D_GetModeIndex());
    EXPECT_NE(Font_Get(DEBUGFONT_NAME), nullptr);
}

// Offsets in the debug font image: chunk headers and data.
constexpr size_t FNTH_AT = 20, ANMF_AT = 60, TRAN_AT = 3636, TEXH_AT = 4164;

TEST_F(Fonts, CorruptFontsAreRefused) {
    struct Case {
        const char* name;
        size_t at;
        std::string bytes;
    };
    const Case cases[] = {
        {"no FNTH", FNTH_AT, "XXXX"},
        {"no ANMF", ANMF_AT, "XXXX"},
        {"no TRAN", TRAN_AT, "XXXX"},
        {"no pages", TEXH_AT, "XXXX"},
        {"a page outside the font", ANMF_AT + 16 + 20, std::string("\x01\x00", 2)},
        {"a glyph outside the font", TRAN_AT + 16 + 2 * 'A', std::string("\x5A\x00", 2)},
        {"a negative page", ANMF_AT + 16 + 40 + 20, std::string("\xFF\xFF", 2)},
        {"more glyphs than frames", FNTH_AT + 16 + 4, std::string("\x5A\x00", 2)},
    };
    EXPECT_TRUE(Font_CheckImage(DebugFont_Data, DEBUGFONT_SIZE));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image(reinterpret_cast<const char*>(DebugFont_Data), DEBUGFONT_SIZE);
        image.replace(c.at, c.bytes.size(), c.bytes);
        tv::WriteWholeFile("bad.fnt", image);
        // The check callers make first says the same without ending anything.
        EXPECT_FALSE(Font_CheckImage(image.data(), image.size()));
        EXPECT_FATAL(Font_Get("bad.fnt"), "KZF file corrupt: bad.fnt");
        Resource_FreeAny("bad.fnt");
        Font_ReleaseByName("bad.fnt");
    }
}

// A glyph of the debug font drawn through a text object.
TEST_F(Fonts, TextObjectDrawsDebugFontGlyphs) {
    SetDirect3DMode(80, 60);
    Sprite* font = Font_Get(DEBUGFONT_NAME);
    ASSERT_NE(font, nullptr);
    Viewport viewport{};
    Viewport_Setup(&viewport, 1);
    ViewportRect rect{0, 0, 80, 60};
    Viewport_SetRect(&viewport, &rect);
    Display_SetClearColour(0, 0, 0);
    Display_SwapBuffers();
    Display_Clear();
    Viewport_Submit(&viewport, 1);
    TextObj* text = TextObj_Create(font, 8.9f, 8.0f, "AI");
    TextObj_SetColour(text, 1.0f, 1.0f, 0.0f, 0.0f);
    TextObj_Draw(text);
    Display_FlushFrame();
    Display_Present();
    std::vector<uint8_t> bgr(80 * 60 * 3);
    Display_Snapshot(bgr.data());
    auto red = [&](int x, int y) { return bgr[3 * (y * 80 + x) + 2]; };
    // 'A' row 0 is .###. from x 9 (the glyph's column 0 is x 8 + 1).
    EXPECT_LT(red(9, 8), 40);
    EXPECT_GT(red(10, 8), 200);
    EXPECT_GT(red(12, 8), 200);
    EXPECT_LT(red(13, 8), 40);
    // 'A' row 3 is #####; 'I' one cell on: row 1 ..#.. at x 16 + 3.
    EXPECT_GT(red(9, 11), 200);
    EXPECT_GT(red(19, 9), 200);
    EXPECT_LT(red(18, 9), 40);
    EXPECT_EQ(bgr[3 * (8 * 80 + 10) + 1], 0);
    TextObj_Free(text);
    Viewport_ResetFrameList();
    Viewport_Free(&viewport);
}

}  // namespace
