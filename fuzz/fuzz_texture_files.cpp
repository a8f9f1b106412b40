// Fuzz entry: the engine's texture files. The first byte picks the loader
// (a single texture, a texture list, a sprite, a palette, texture chunks in
// a KZFF image, a Targa image through the sprite loader); the rest is the
// file. The textures go to the real offscreen-buffer mode, and every one
// made is read as its renderer and the Direct3D mode read source pixels
// (fuzz_texture_support.h), so a file that lies about its pixels is caught
// here; every texture and palette is released again, so that an input
// leaves no block behind.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_texture_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "fuzz_live.h"

using fuzztex::Fuzz_ReadTexture;
using fuzztex::Fuzz_StartTextures;

static void Fuzz_ReadSprite(Sprite* sprite) {
    for (int32_t i = 0; i < sprite->textureCount; i++) {
        Fuzz_ReadTexture(&sprite->textures[i], sprite->palette);
    }
}

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (size < 1) {
        return 0;
    }
    if (!started) {
        // Before the first input begins, so that what the texture layer
        // keeps for good is not taken for the input's blocks.
        fuzz::Begin();
        Fuzz_StartTextures();
        started = true;
    }
    fuzz::Begin();
    // An exact-size copy, so that any read past the file is seen.
    std::vector<uint8_t> file(data + 1, data + size);
    uint8_t* bytes = static_cast<uint8_t*>(Mem_Alloc(8, file.size() > 0 ? file.size() : 1));
    if (!file.empty()) {
        std::memcpy(bytes, file.data(), file.size());
    }
    const char* names[] = {"RAM:FUZZ.TEX", "RAM:FUZZ.LST", "RAM:FUZZ.SPR", "RAM:FUZZ.PAL", "RAM:FUZZ.KZF",
                           "RAM:FUZZ.TGA"};
    int which = data[0] % 6;
    Resource_AddStatic(names[which], bytes, file.size());
    Texture texture{};
    Palette palette{};
    Sprite sprite{};
    Texture chunks[4] = {};
    try {
        switch (which) {
            case 0:
                Texture_Load(names[0], nullptr, &texture);
                Fuzz_ReadTexture(&texture, nullptr);
                Texture_DeAlloc(&texture);
                break;
            case 1: {
                TextureList* list = TextureList_Load(names[1]);
                for (uint32_t i = 0; i < list->count; i++) {
                    Fuzz_ReadTexture(TextureList_GetTexture(list, static_cast<int>(i)), list->palette);
                }
                TextureList_Free(list);
                break;
            }
            case 2:
            case 5:
                if (Sprite_Load(&sprite, names[which]) != nullptr) {
                    Fuzz_ReadSprite(&sprite);
                    Sprite_Free(&sprite);
                }
                break;
            case 3:
                Palette_Load(names[3], &palette);
                Palette_DeAlloc(&palette);
                break;
            default:
                if (KZFF_CheckImage(bytes, file.size())) {
                    int count = Texture_CountChunks(bytes);
                    int made = Texture_LoadChunks(bytes, chunks, 4, nullptr);
                    if (made > 4 || (count > 0 && made != (count < 4 ? count : 4))) {
                        __builtin_trap();
                    }
                    for (Texture& chunk : chunks) {
                        Fuzz_ReadTexture(&chunk, nullptr);
                        Texture_DeAlloc(&chunk);
                    }
                }
                break;
        }
        Resource_FreeAll();
        Mem_Free(bytes);
    } catch (const fuzz::Fatal&) {
        fuzz::Recover();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
