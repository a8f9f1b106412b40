// The OffscreenBuffer mode's texture and palette methods: a texture keeps a
// private copy of its source pixels; each palette keeps its own table of
// R5G6B5 colours.
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "render/offscreen.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

constexpr int OFFSCREEN_PALETTE_ENTRIES = 256;

static const uint16_t offscreentexture_black[OFFSCREEN_PALETTE_ENTRIES] = {};
static int offscreentexture_paletteTaken;  // palettes held

/*
OffscreenTexture_Alloc: the copy is row bytes x height, and the sprite
renderer reads width pixels a row at that stride: a request whose row
bytes cannot hold a row of width pixels, or whose sizes or format the
record cannot hold (a format cut to 16 bits may name another pixel size),
would be read past its copy, so it gets no copy (nothing is drawn)
and a warning. The file loaders refuse such files before they get here.
*/
static int OffscreenTexture_Alloc(void* argument) {
    const TextureRequest* request = static_cast<const TextureRequest*>(argument);
    Texture* texture = request->texture;
    uint64_t rowNeeds = static_cast<uint64_t>(request->width) * Texture_PixelBytes(request->format);
    if (request->width > 65535 || request->height > 65535 || request->rowBytes > 65535 || request->format > 65535 ||
        request->rowBytes < rowNeeds) {
        PC_Warning("OffscreenBuffer: texture of %u x %u pixels of format %u with row bytes %u refused",
                   request->width, request->height, request->format, request->rowBytes);
        texture->modeData = nullptr;
        texture->width = texture->height = texture->rowBytes = 0;
        texture->format = static_cast<uint16_t>(request->format);
        return 0;
    }
    size_t bytes = static_cast<size_t>(request->rowBytes) * request->height;
    uint8_t* copy = static_cast<uint8_t*>(Mem_Alloc(8, bytes > 0 ? bytes : 1));
    if (request->pixels != nullptr && bytes > 0) {
        std::memcpy(copy, request->pixels, bytes);
    } else {
        std::memset(copy, 0, bytes > 0 ? bytes : 1);
    }
    texture->modeData = copy;
    texture->width = static_cast<uint16_t>(request->width);
    texture->height = static_cast<uint16_t>(request->height);
    texture->rowBytes = static_cast<uint16_t>(request->rowBytes);
    texture->format = static_cast<uint16_t>(request->format);
    return 0;
}

static int OffscreenTexture_DeAlloc(void* argument) {
    Texture* texture = static_cast<Texture*>(argument);
    if (texture->modeData != nullptr) {
        Mem_Free(texture->modeData);
    }
    texture->modeData = nullptr;
    return 0;
}

static int OffscreenTexture_Nothing(void* argument) { return 0; }

/*
OffscreenTexture_AllocPalette: the palette's own table of 256 R5G6B5
colours (red top 5 bits, green top 6, blue top 5), black without entries.
One table shared by every palette would let the last palette made recolour
the textures of all the others.
*/
static int OffscreenTexture_AllocPalette(void* argument) {
    const PaletteRequest* request = static_cast<const PaletteRequest*>(argument);
    Palette* palette = request->palette;
    uint16_t* table = palette->modeData == 1 ? static_cast<uint16_t*>(palette->entries) : nullptr;
    if (table == nullptr) {
        table = static_cast<uint16_t*>(Mem_Alloc(alignof(uint16_t), sizeof(uint16_t) * OFFSCREEN_PALETTE_ENTRIES));
        offscreentexture_paletteTaken++;
    }
    palette->modeData = 1;
    palette->entries = table;
    for (int i = 0; i < OFFSCREEN_PALETTE_ENTRIES; i++) {
        const uint8_t* entry = request->entries != nullptr ? request->entries + i * 4 : nullptr;
        uint32_t blue = entry != nullptr ? entry[0] : 0;
        uint32_t green = entry != nullptr ? entry[1] : 0;
        uint32_t red = entry != nullptr ? entry[2] : 0;
        table[i] = static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
    }
    return 0;
}

static int OffscreenTexture_DeAllocPalette(void* argument) {
    Palette* palette = static_cast<Palette*>(argument);
    if (palette->modeData == 1 && palette->entries != nullptr) {
        Mem_Free(palette->entries);
        offscreentexture_paletteTaken--;
    }
    palette->modeData = 0;
    palette->entries = nullptr;
    return 0;
}

void OffscreenTexture_Init() {
    int32_t mode = OffscreenBuffer_GetMode();
    if (mode < 0) {
        return;
    }
    RenderMode_SetMethod(mode, Texture_Methods.allocTexture, OffscreenTexture_Alloc);
    RenderMode_SetMethod(mode, Texture_Methods.deAllocTexture, OffscreenTexture_DeAlloc);
    RenderMode_SetMethod(mode, Texture_Methods.downloadTexture, OffscreenTexture_Nothing);
    RenderMode_SetMethod(mode, Palette_Methods.allocPalette, OffscreenTexture_AllocPalette);
    RenderMode_SetMethod(mode, Palette_Methods.deAllocPalette, OffscreenTexture_DeAllocPalette);
    RenderMode_SetMethod(mode, Palette_Methods.downloadPalette, OffscreenTexture_Nothing);
    offscreentexture_paletteTaken = 0;
}

const uint16_t* OffscreenTexture_GetPaletteTable(const Palette* palette) {
    if (palette == nullptr || palette->renderMode != OffscreenBuffer_GetMode() || palette->modeData != 1 ||
        palette->entries == nullptr) {
        return offscreentexture_black;
    }
    return static_cast<const uint16_t*>(palette->entries);
}
int OffscreenTexture_PaletteTaken() { return offscreentexture_paletteTaken; }
