// Fuzz entry: fonts (KZFF images of form FONT) through the sprite loader,
// then every character measured and every glyph's frame, page and texture
// coordinates read, as the text drawing would. The pages go to the real
// offscreen-buffer mode and are read as its renderer and the Direct3D mode
// read source pixels (fuzz_texture_support.h), so a page that lies about
// its pixels is caught here. A font that loads is written again through
// the font writer from what the loader made of it (header, frames, table,
// pages) and loaded again: the same sprite, frame for frame and bit for bit;
// written again from the second load, the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_texture_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/font.h"
#include "render/fontwriter.h"
#include "core/file.h"
#include "script/textbuffer.h"
#include "fuzz_live.h"

using fuzztex::Fuzz_StartTextures;
using fuzztex::g_sum;

// What the font writer needs of a loaded font; false when a page has no source copy.
struct FuzzFontRead {
    FontWriterFont font;
    std::vector<FontWriterGlyph> glyphs;
    std::vector<FontWriterPage> pages;
};
static bool Fuzz_FontOf(const Sprite* sprite, FuzzFontRead* out) {
    const SpriteFrame& fallback = sprite->frames[sprite->frameCount];
    out->font = FontWriterFont{};
    out->font.fixed = (fallback.flags & SPRITE_FIXED_WIDTH) != 0;
    out->font.advance = fallback.advance;
    out->font.width = fallback.width;
    out->font.height = fallback.height;
    out->glyphs.clear();
    for (int32_t i = 0; i < sprite->frameCount; i++) {
        const SpriteFrame& f = sprite->frames[i];
        out->glyphs.push_back(FontWriterGlyph{f.flags, static_cast<int16_t>(f.texture - sprite->textures), f.width,
                                              f.height, f.advance, f.xOffset, f.yOffset, f.u0, f.v0, f.u1, f.v1});
    }
    out->pages.clear();
    for (int32_t i = 0; i < sprite->textureCount; i++) {
        const Texture& t = sprite->textures[i];
        if (t.modeData == nullptr) {
            return false;
        }
        out->pages.push_back(FontWriterPage{t.format, t.width, t.height, t.rowBytes,
                                            static_cast<const uint8_t*>(t.modeData)});
    }
    for (int c = 0; c < 256; c++) {
        out->font.table[c] = static_cast<uint8_t>(TextBuffer_GetCell(sprite->table, c, 0));
    }
    out->font.glyphs = out->glyphs.data();
    out->font.glyphCount = static_cast<uint32_t>(out->glyphs.size());
    out->font.pages = out->pages.data();
    out->font.pageCount = static_cast<uint32_t>(out->pages.size());
    return true;
}

// The same header values, frames (texture coordinates bit for bit), table and page pixels.
static bool Fuzz_SameFont(const FuzzFontRead& a, const FuzzFontRead& b) {
    if (a.font.fixed != b.font.fixed || a.font.advance != b.font.advance || a.font.width != b.font.width ||
        a.font.height != b.font.height || a.glyphs.size() != b.glyphs.size() || a.pages.size() != b.pages.size() ||
        std::memcmp(a.font.table, b.font.table, sizeof(a.font.table)) != 0) {
        return false;
    }
    for (size_t i = 0; i < a.glyphs.size(); i++) {
        const FontWriterGlyph& x = a.glyphs[i];
        const FontWriterGlyph& y = b.glyphs[i];
        if (x.flags != y.flags || x.page != y.page || x.width != y.width || x.height != y.height ||
            x.advance != y.advance || x.xOffset != y.xOffset || x.yOffset != y.yOffset ||
            std::memcmp(&x.u0, &y.u0, sizeof(float)) != 0 || std::memcmp(&x.v0, &y.v0, sizeof(float)) != 0 ||
            std::memcmp(&x.u1, &y.u1, sizeof(float)) != 0 || std::memcmp(&x.v1, &y.v1, sizeof(float)) != 0) {
            return false;
        }
    }
    for (size_t i = 0; i < a.pages.size(); i++) {
        const FontWriterPage& x = a.pages[i];
        const FontWriterPage& y = b.pages[i];
        size_t bytes = static_cast<size_t>(x.rowBytes) * x.height;
        if (x.format != y.format || x.width != y.width || x.height != y.height || x.rowBytes != y.rowBytes ||
            (bytes > 0 && std::memcmp(x.pixels, y.pixels, bytes) != 0)) {
            return false;
        }
    }
    return true;
}

/*
Fuzz_FontRoundTrip: the loaded font written to a RAM: file and loaded
again to the same font; written again, the same bytes. Whatever the loader
made of a font fits a font file, and the writer's file always loads.
*/
static void Fuzz_FontRoundTrip(const Sprite* first) {
    const char* again = "RAM:FUZZ_AGAIN.FNT";
    const char* twice = "RAM:FUZZ_TWICE.FNT";
    FuzzFontRead read;
    if (!Fuzz_FontOf(first, &read)) {
        return;
    }
    if (!FontWriter_Write(&read.font, again)) {
        __builtin_trap();
    }
    Sprite second{};
    try {
        if (Sprite_Load(&second, again) == nullptr) {
            __builtin_trap();
        }
    } catch (const fuzz::Fatal&) {
        __builtin_trap();
    }
    FuzzFontRead reread;
    if (!Fuzz_FontOf(&second, &reread) || !Fuzz_SameFont(read, reread) || !FontWriter_Write(&reread.font, twice)) {
        __builtin_trap();
    }
    size_t onceSize = 0, twiceSize = 0;
    void* once = File_Load(again, &onceSize);
    void* other = File_Load(twice, &twiceSize);
    if (once == nullptr || other == nullptr || onceSize != twiceSize || std::memcmp(once, other, onceSize) != 0) {
        __builtin_trap();
    }
    File_Free(once);
    File_Free(other);
    Sprite_Free(&second);
    Resource_Free(again);
    File_Delete(again);
    File_Delete(twice);
}

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        fuzz::Begin();
        Fuzz_StartTextures();
        started = true;
    }
    fuzz::Begin();
    uint8_t* bytes = static_cast<uint8_t*>(Mem_Alloc(8, size > 0 ? size : 1));
    if (size > 0) {
        std::memcpy(bytes, data, size);
    }
    const char* name = "RAM:FUZZ.FNT";
    Resource_AddStatic(name, bytes, size);
    Sprite sprite{};
    try {
        if (Sprite_Load(&sprite, name) != nullptr) {
            char text[256];
            for (int c = 1; c < 256; c++) {
                text[c - 1] = static_cast<char>(c);
            }
            text[255] = 0;
            g_sum += static_cast<uint32_t>(Font_GetStringWidth(&sprite, text));
            // Other sprite files have tables of their own shape; a font's is 256 x 1.
            bool font = KZFF_CheckImage(bytes, size) && KZFF_GetForm(bytes) == KZFF_FourCC("FONT");
            for (int c = 0; font && c < 256 && sprite.table != nullptr; c++) {
                int cell = TextBuffer_GetCell(sprite.table, c, 0);
                if (cell > sprite.frameCount) {
                    __builtin_trap();
                }
                if (cell > 0) {
                    const SpriteFrame& f = sprite.frames[cell - 1];
                    g_sum += f.texture->width + f.width + static_cast<uint32_t>(f.advance);
                }
            }
            for (int32_t i = 0; i < sprite.textureCount; i++) {
                fuzztex::Fuzz_ReadTexture(&sprite.textures[i], sprite.palette);
            }
            if (font && sprite.table != nullptr) {
                Fuzz_FontRoundTrip(&sprite);
            }
            Sprite_Free(&sprite);
        }
        Resource_FreeAll();
        Mem_Free(bytes);
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
