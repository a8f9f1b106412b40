// Fuzz entry: the engine's texture files. The first byte picks the loader
// (a single texture, a texture list, a sprite, a palette, texture chunks in
// a KZFF image); the rest is the file. The textures go to a render mode of
// this entry whose handlers read every source byte the real modes would
// read (the 32-bit conversion and the row-bytes copy), so a file that lies
// about its pixels is caught here.
#include <vector>

#include "fuzz_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/sprite.h"
#include "render/texture.h"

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
