// Fuzz entry: fonts (KZFF images of form FONT) through the sprite loader,
// then every character measured and every glyph's frame, page and texture
// coordinates read, as the text drawing would. The pages go to a render
// mode whose handlers read every source byte, so a page that lies about
// its pixels is caught here.
#include <vector>

#include "fuzz_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/font.h"
#include "script/textbuffer.h"

namespace {

uint32_t g_sum;

int Fuzz_AllocTexture(void* argument) {
    const TextureRequest* request = static_cast<const TextureRequest*>(argument);
    if (request->pixels != nullptr) {
        g_sum += fuzz::Touch(request->pixels, static_cast<size_t>(request->rowBytes) * request->height);
    }
    request->texture->width = static_cast<uint16_t>(request->width);
    request->texture->height = static_cast<uint16_t>(request->height);
    request->texture->format = static_cast<uint16_t>(request->format);
    return 0;
}

int Fuzz_DownloadTexture(void* argument) {
    const TextureRequest* request = static_cast<const TextureRequest*>(argument);
    uint64_t count = static_cast<uint64_t>(request->width) * request->height;
    if (request->pixels == nullptr || count > (1u << 22)) {
        return 0;
    }
    std::vector<uint32_t> work(count > 0 ? count : 1);
    Direct3DTexture_Convert(work.data(), request->pixels, request->width, request->height,
                            request->format & ~TEXFMT_MIPMAP_BIT, request->palette);
    g_sum += work[0];
    return 0;
}

int Fuzz_AllocPalette(void* argument) {
    const PaletteRequest* request = static_cast<const PaletteRequest*>(argument);
    uint8_t* entries = static_cast<uint8_t*>(Mem_Alloc(4, 1024));
    std::memset(entries, 0, 1024);
    if (request->entries != nullptr) {
        std::memcpy(entries, request->entries, 1024);
    }
    request->palette->entries = entries;
    return 0;
}

int Fuzz_DeAllocPalette(void* argument) {
    Palette* palette = static_cast<Palette*>(argument);
    if (palette->entries != nullptr) {
        Mem_Free(palette->entries);
    }
    palette->entries = nullptr;
    return 0;
}

int Fuzz_Nothing(void* argument) { return 0; }

void Fuzz_StartTextures() {
    RenderMode_Reset();
    Palette_Init();
    Texture_Init();
    int32_t mode = RenderMode_Create("Fuzz");
    RenderMode_SetMethod(mode, Texture_Methods.allocTexture, Fuzz_AllocTexture);
    RenderMode_SetMethod(mode, Texture_Methods.downloadTexture, Fuzz_DownloadTexture);
    RenderMode_SetMethod(mode, Texture_Methods.deAllocTexture, Fuzz_Nothing);
    RenderMode_SetMethod(mode, Palette_Methods.allocPalette, Fuzz_AllocPalette);
    RenderMode_SetMethod(mode, Palette_Methods.deAllocPalette, Fuzz_DeAllocPalette);
    RenderMode_Select(mode);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
            for (int c = 0; c < 256 && sprite.table != nullptr; c++) {
                int cell = TextBuffer_GetCell(sprite.table, c, 0);
                if (cell > sprite.frameCount) {
                    __builtin_trap();
                }
                if (cell > 0) {
                    const SpriteFrame& f = sprite.frames[cell - 1];
                    g_sum += f.texture->width + static_cast<uint32_t>(f.u1 * 8.0f);
                }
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
