// Shared by the texture and font fuzz entries: the engine's own render
// modes with their real texture and palette handlers. The offscreen-buffer
// mode needs no device: a texture made there keeps its private copy of the
// source pixels, and each one is then drawn by the offscreen sprite renderer
// into a target of the texture's own size, so that every pixel the renderer
// reads is read; the copy is also converted as the Direct3D mode converts
// source pixels (width x height of the format), so that a file whose rows
// are shorter than that mode reads is caught too. No size is capped.
#pragma once

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "render/offscreen.h"
#include "render/palette.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/texture.h"

namespace fuzztex {

inline uint32_t g_sum;

// The render modes, the palette, texture and strip methods, the offscreen
// mode current. Once, before the first input.
inline void Fuzz_StartTextures() {
    RenderMode_Reset();
    OffscreenBuffer_Init();
    Palette_Init();
    Texture_Init();
    QVertex_Init();
    RenderMode_Select(OffscreenBuffer_GetMode());
}

/*
Fuzz_ReadTexture: a texture the offscreen mode made, drawn whole through
its strip handler (colour modulated, so that every pixel takes the
blending path) and converted as the Direct3D mode would. Formats the
sprite renderer refuses with its fatal error are only converted.
*/
inline void Fuzz_ReadTexture(const Texture* texture, Palette* palette) {
    if (texture->renderMode != OffscreenBuffer_GetMode() || texture->modeData == nullptr) {
        return;
    }
    uint32_t width = texture->width;
    uint32_t height = texture->height;
    uint32_t format = texture->format;
    bool drawable = format == TEXFMT_A1R5G5B5 || format == TEXFMT_A8R8G8B8 ||
                    (format == TEXFMT_PALETTE8 && palette != nullptr);
    if (drawable) {
        OffscreenImage image{};
        OffscreenBuffer_AllocImage(&image, static_cast<int32_t>(width), static_cast<int32_t>(height));
        OffscreenBuffer_SetTarget(&image);
        float w = static_cast<float>(width);
        float h = static_cast<float>(height);
        QVertex vertices[2] = {{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.75f, 0.25f},
                               {w, h, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.75f, 0.25f}};
        QVertex_CurrentTexture = const_cast<Texture*>(texture);
        QVertex_CurrentPalette = palette;
        QVertexStrip strip{QVERTEX_STRIP_QUADS, 0, -1, 2, vertices};
        QVertex_RegisterStrip(&strip);
        QVertex_CurrentTexture = nullptr;
        QVertex_CurrentPalette = nullptr;
        g_sum += fuzz::Touch(image.pixels, static_cast<size_t>(width) * height * 4);
        OffscreenBuffer_FreeImage(&image);
    }
    uint32_t base = format & ~TEXFMT_MIPMAP_BIT;
    if (Texture_PixelBytes(base) != 0 && base != TEXFMT_A4R4G4B4) {
        // Without a palette: the offscreen palette is a table of its own
        // layout, not the Direct3D mode's entries.
        std::vector<uint32_t> work(static_cast<size_t>(width) * height + 1);
        Direct3DTexture_Convert(work.data(), texture->modeData, width, height, base, nullptr);
        g_sum += work[0];
    }
}

}  // namespace fuzztex
