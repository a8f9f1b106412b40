// Fuzz entry: the engine's texture files. The first byte picks the loader
// (a single texture, a texture list, a sprite, a palette, texture chunks in
// a KZFF image); the rest is the file. The textures go to a render mode of
// this entry whose handlers read every source byte the real modes would
// read (the 32-bit conversion and the row-bytes copy), so a file that lies
// about its pixels is caught here.
#include <vector>

#include "fuzz_support.h"
#include "fuzz_texture_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "fuzz_live.h"

using fuzztex::Fuzz_StartTextures;
using fuzztex::g_sum;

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
    const char* names[] = {"RAM:FUZZ.TEX", "RAM:FUZZ.LST", "RAM:FUZZ.SPR", "RAM:FUZZ.PAL", "RAM:FUZZ.KZF"};
    int which = data[0] % 5;
    Resource_AddStatic(names[which], bytes, file.size());
    Texture texture{};
    Palette palette{};
    Sprite sprite{};
    Texture chunks[4] = {};
    try {
        switch (which) {
            case 0: Texture_Load(names[0], nullptr, &texture); break;
            case 1: TextureList_Free(TextureList_Load(names[1])); break;
            case 2:
                if (Sprite_Load(&sprite, names[2]) != nullptr) {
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
