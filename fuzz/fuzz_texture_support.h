// Shared by the texture and font fuzz entries: a render mode whose texture
// and palette handlers read every source byte the real modes would read
// (the 32-bit conversion and the row-bytes copy), so that a file that lies
// about its pixels is caught.
#pragma once

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

namespace fuzztex {

inline uint32_t g_sum;

inline int Fuzz_AllocTexture(void* argument) {
    const TextureRequest* request = static_cast<const TextureRequest*>(argument);
    if (request->pixels != nullptr) {
        g_sum += fuzz::Touch(request->pixels, static_cast<size_t>(request->rowBytes) * request->height);
    }
    request->texture->width = static_cast<uint16_t>(request->width);
    request->texture->height = static_cast<uint16_t>(request->height);
    request->texture->format = static_cast<uint16_t>(request->format);
    return 0;
}

inline int Fuzz_DownloadTexture(void* argument) {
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

inline int Fuzz_AllocPalette(void* argument) {
    const PaletteRequest* request = static_cast<const PaletteRequest*>(argument);
    uint8_t* entries = static_cast<uint8_t*>(Mem_Alloc(4, 1024));
    std::memset(entries, 0, 1024);
    if (request->entries != nullptr) {
        std::memcpy(entries, request->entries, 1024);
    }
    request->palette->entries = entries;
    return 0;
}

inline int Fuzz_DeAllocPalette(void* argument) {
    Palette* palette = static_cast<Palette*>(argument);
    if (palette->entries != nullptr) {
        Mem_Free(palette->entries);
    }
    palette->entries = nullptr;
    return 0;
}

inline int Fuzz_Nothing(void* argument) { return 0; }

inline void Fuzz_StartTextures() {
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

}  // namespace fuzztex
