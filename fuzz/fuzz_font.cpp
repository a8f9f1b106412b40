// Fuzz entry: fonts (KZFF images of form FONT) through the sprite loader,
// then every character measured and every glyph's frame, page and texture
// coordinates read, as the text drawing would. The pages go to the real
// offscreen-buffer mode and are read as its renderer and the Direct3D mode
// read source pixels (fuzz_texture_support.h), so a page that lies about
// its pixels is caught here.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_texture_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/font.h"
#include "script/textbuffer.h"
#include "fuzz_live.h"

using fuzztex::Fuzz_StartTextures;
using fuzztex::g_sum;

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
