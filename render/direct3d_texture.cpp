// The Direct3D mode's texture and palette methods: engine pixels turned
// into 32-bit pixels, the mip chain built with an alpha-weighted box
// filter, the device format chosen (DXT1 when allowed and offered), every
// level filled; image files decoded and scaled to their texture; the
// texture statistics; the texture-unit queries and the level-of-detail drop.
#include <chrono>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"
#include "platform/image.h"
#include "render/direct3d.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"

// The palettised-texture list starts with room for this many and grows.
constexpr int DIRECT3DTEXTURE_PALETTISED = 1000;

// Mip halvings applied to each mipmapped pixel download before its device texture is sized.
// Textures already downloaded keep their size, since only the download method reads this value.
static int32_t direct3dtexture_lod;
// Kept and handed back by the two TMU methods; no stage is switched in this file when it changes.
static int32_t direct3dtexture_activeTMU;
// Borrowed pointers to the records allocated as 8-bit palettised. The list is null before
// installation and after quitting, so each user tests it first. A record must leave the list
// before its memory is reused.
static PtrArray* direct3dtexture_palettised;

// A macro rather than a function, so that __LINE__ gives the line of the failing call.
#define DIRECT3DTEXTURE_FATAL(text, result) Direct3D_FatalResultIn((text), (result), "pc_direct3dtexture", __LINE__)

// Engine format to device format; bits 0x40 and 0x80 are ignored.
static int32_t Direct3DTexture_DeviceFormat(uint32_t format) {
    switch (format & ~(TEXFMT_MIPMAP_BIT | TEXFMT_IGNORED_BIT)) {
        case TEXFMT_A1R5G5B5: return D3DFMT_A1R5G5B5;
        case TEXFMT_A4R4G4B4: return D3DFMT_A4R4G4B4;
        case TEXFMT_R5G6B5: return D3DFMT_R5G6B5;
        // Palettised pixels land here too: conversion has already expanded them to 32 bits, so the
        // device needs no palette.
        default: return D3DFMT_A8R8G8B8;
    }
}

static uint32_t Direct3DTexture_BytesPerPixel(int32_t deviceFormat) {
    // DXT1 stores 4 bits per pixel in 4 x 4 blocks, so no whole byte count exists. It yields 0,
    // and the rowBytes of a DXT1 record is 0 as well.
    return deviceFormat == D3DFMT_DXT1 ? 0 : static_cast<uint32_t>(Direct3D_FormatBits(deviceFormat) / 8);
}

// An image file's own format to engine format and bytes per pixel; 0 when refused.
static int Direct3DTexture_ImageFormat(int32_t imageFormat, uint32_t* code, uint32_t* bytes) {
    // The byte counts describe the engine format, not the file: a 24-bit image is reported as 4
    // bytes per pixel because it is treated as 32-bit.
    switch (imageFormat) {
        case D3DFMT_R8G8B8:
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8: *code = TEXFMT_A8R8G8B8; *bytes = 4; return 1;
        case D3DFMT_R5G6B5: *code = TEXFMT_R5G6B5; *bytes = 2; return 1;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5: *code = TEXFMT_A1R5G5B5; *bytes = 2; return 1;
        case D3DFMT_A4R4G4B4: *code = TEXFMT_A4R4G4B4; *bytes = 2; return 1;
        default: return 0;
    }
}

// v & -v isolates the lowest set bit, which equals v only when no other bit is set: 12 gives 4 and
// fails, 64 gives 64 and passes. Zero passes too, so a file request whose size is still 0 is not
// refused.
static bool Direct3DTexture_IsPow2(uint32_t v) { return (v & (0u - v)) == v; }

// 1 + floor(log2(min(width, height))).
static uint32_t Direct3DTexture_ChainLength(uint32_t width, uint32_t height) {
    // The chain stops as soon as the shorter side reaches 1 and does not go on to 1 x 1. For 256 x
    // 64 the sizes run 256 x 64, 128 x 32, down to 4 x 1, which is 7 levels.
    uint32_t levels = 1;
    while (width / 2 > 0 && height / 2 > 0) {
        width /= 2;
        height /= 2;
        levels++;
    }
    return levels;
}

// Called before a device texture is released or replaced, so that stages 0 and 1 no longer refer
// to it.
static void Direct3DTexture_UnbindStages() {
    for (uint32_t stage = 0; stage < 2; stage++) {
        if (Direct3D.device != nullptr) {
            Plat_GfxDeviceSetTexture(Direct3D.device, stage, nullptr);
        }
        // The cached binding is cleared even without a device; otherwise the cache would go on
        // naming a texture that the stage no longer has.
        Direct3D_Cache.texture[stage] = 0;
    }
}

// The sum of every level's size.
static uint32_t Direct3DTexture_Size(PlatGfxTexture* texture) {
    uint32_t total = 0;
    // The count is asked of the texture itself, because the device may have made another number of
    // levels than was requested.
    for (uint32_t level = 0; level < Plat_GfxTextureGetLevelCount(texture); level++) {
        GfxSurfaceDesc desc;
        GfxResult result = Plat_GfxTextureGetLevelDesc(texture, level, &desc);
        if (result != GFX_OK) {
            DIRECT3DTEXTURE_FATAL("Couldn't get surface description", result);
        }
        total += desc.size;
    }
    return total;
}

// Does nothing for a record without a device texture, so it can be called on a freshly allocated
// or already released one. Both downloads call it before clearing the record, since clearing first
// would lose the only pointer to the old texture.
static void Direct3DTexture_ReleaseDevice(Texture* texture) {
    PlatGfxTexture* device = static_cast<PlatGfxTexture*>(texture->deviceTexture);
    if (device == nullptr) {
        return;
    }
    // The size is read from the level descriptions, so this must come before the release. Widening
    // to 64 bits before negating matters: 4096 negated as an unsigned 32-bit number would be
    // 4294963200 instead of -4096.
    Texture_AddStats(Texture_GetStatsCategory(), -1, -static_cast<int64_t>(Direct3DTexture_Size(device)));
    Direct3D_ForgetTexture(device);  // stages past 0 and 1 may hold it too
    auto start = std::chrono::steady_clock::now();
    Plat_GfxTextureRelease(device);
    auto elapsed = std::chrono::steady_clock::now() - start;
    Texture_GetStatsRecord()->releaseTicks +=
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    // bindTexture is the same pointer and not a second reference, so one release covers both and
    // both are cleared together.
    texture->deviceTexture = nullptr;
    texture->bindTexture = nullptr;
}

/*
Direct3DTexture_Check: the requirement check of a format; DXT1 is tried
first unless the texture must stay uncompressed.
*/
static int32_t Direct3DTexture_ChooseFormat(bool tryDxt1, uint32_t engineFormat, uint32_t* width, uint32_t* height,
                                            uint32_t* levels) {
    // The DXT1 trial works on copies, because the check may adjust the size and level count. They
    // are written back only if the device kept DXT1; otherwise the second check starts from the
    // caller's own numbers.
    if (tryDxt1) {
        uint32_t w = *width, h = *height, n = *levels;
        int32_t format = D3DFMT_DXT1;
        Plat_GfxCheckTextureRequirements(Direct3D.device, &w, &h, &n, 0, &format, D3DPOOL_MANAGED);
        // The check reports a refusal by replacing the format with one it can offer, so an
        // unchanged value is the sign that DXT1 is available.
        if (format == D3DFMT_DXT1) {
            *width = w;
            *height = h;
            *levels = n;
            return format;
        }
    }
    int32_t format = Direct3DTexture_DeviceFormat(engineFormat);
    Plat_GfxCheckTextureRequirements(Direct3D.device, width, height, levels, 0, &format, D3DPOOL_MANAGED);
    return format;
}

// Fills in the record only; the device texture is made by the download. The size and format
// settled here are provisional, since the download chooses again once it knows the pixels and
// clears the record first.
static int Direct3DTexture_Alloc(void* argument) {
    TextureRequest* request = static_cast<TextureRequest*>(argument);
    Texture* texture = request->texture;
    if (request->fileData != nullptr) {
        PlatImageInfo info;
        uint32_t code, bytes;
        // Only the header information is needed at this point. A refused file leaves a zeroed
        // record, and the return value is still 0, so the caller can tell only from the record.
        if (!Plat_ImageGetInfo(request->fileData, request->fileSize, &info) ||
            !Direct3DTexture_ImageFormat(info.format, &code, &bytes)) {
            std::memset(texture, 0, sizeof(*texture));
            return 0;
        }
        // The image's size, format and row length are written back into the request, where the
        // file download later reads its width, height and format.
        request->width = request->sourceWidth = info.width;
        request->height = request->sourceHeight = info.height;
        request->format = code;
        request->rowBytes = bytes * info.width;
    }
    uint32_t width = request->width;
    uint32_t height = request->height;
    uint32_t levels = 1;
    // A texture one pixel wide has nothing to halve and stays at one level.
    if (((request->flags & TEXFLAG_MIPMAP) || (request->format & TEXFMT_MIPMAP_BIT)) && width > 1) {
        levels = Direct3DTexture_ChainLength(width, height);
    }
    int32_t deviceFormat = Direct3DTexture_ChooseFormat((request->flags & TEXFLAG_UNCOMPRESSED) == 0, request->format,
                                                        &width, &height, &levels);
    std::memset(texture, 0, sizeof(*texture));
    texture->renderMode = Direct3D_GetModeIndex();
    texture->width = static_cast<uint16_t>(width);
    texture->height = static_cast<uint16_t>(height);
    texture->rowBytes = static_cast<uint16_t>(Direct3DTexture_BytesPerPixel(deviceFormat) * width);
    texture->format = static_cast<uint16_t>(request->format);
    // The share of the texture that the image covers, for scaling texture coordinates. An image
    // 100 wide on a texture the device widened to 128 gives 0.78125; an equal size gives 1.
    texture->uScale = static_cast<float>(request->width) / static_cast<float>(width);
    texture->vScale = static_cast<float>(request->height) / static_cast<float>(height);
    texture->flags = request->flags;
    if (request->format == TEXFMT_PALETTE8 && direct3dtexture_palettised != nullptr) {
        PtrArray_Add(direct3dtexture_palettised, texture);
    }
    return 0;
}

/*
Direct3DTexture_Convert: rows top to bottom, the source row as long as
the width. Widened components keep their low bits 0; an 8-bit index 0 is
transparent whatever its palette entry holds.
*/
int Direct3DTexture_Convert(uint32_t* out, const void* pixels, uint32_t width, uint32_t height, uint32_t format,
                            const Palette* palette) {
    // Produces 0xAARRGGBB pixels, count of them, into a buffer the caller owns. An unknown format
    // returns 0 with nothing written. The format must come without its mipmap bit, as the cases
    // match exact codes.
    size_t count = static_cast<size_t>(width) * height;
    const uint8_t* bytes = static_cast<const uint8_t*>(pixels);
    switch (format) {
        case TEXFMT_PALETTE8: {
            const uint8_t* entries = palette != nullptr ? static_cast<const uint8_t*>(palette->entries) : nullptr;
            // Palette entries are 4 bytes apart with blue first, and the fourth byte is not used.
            // Without a palette the colours are black, but index 0 is still the transparent one.
            for (size_t i = 0; i < count; i++) {
                uint32_t index = bytes[i];
                uint32_t colour = 0;
                if (entries != nullptr) {
                    colour = static_cast<uint32_t>(entries[index * 4]) | (static_cast<uint32_t>(entries[index * 4 + 1]) << 8) |
                             (static_cast<uint32_t>(entries[index * 4 + 2]) << 16);
                }
                out[i] = colour | (index == 0 ? 0u : 0xFF000000u);
            }
            return 1;
        }
        case TEXFMT_A1R5G5B5:
            for (size_t i = 0; i < count; i++) {
                // Built from single bytes, low byte first, so the source needs no 2-byte
                // alignment.
                uint32_t w = static_cast<uint32_t>(bytes[i * 2]) | (static_cast<uint32_t>(bytes[i * 2 + 1]) << 8);
                // Each 5-bit component moves to the top of its byte. 0x8001 becomes 0xFF000008:
                // blue 1 shifted to 8, and the top bit spread to a full alpha of 255.
                out[i] = ((w & 31) << 3) | (((w >> 5) & 31) << 11) | (((w >> 10) & 31) << 19) |
                         ((w & 0x8000) ? 0xFF000000u : 0u);
            }
            return 1;
        case TEXFMT_A8R8G8B8:
            std::memcpy(out, pixels, count * 4);
            return 1;
        case TEXFMT_R5G6B5:
            for (size_t i = 0; i < count; i++) {
                uint32_t w = static_cast<uint32_t>(bytes[i * 2]) | (static_cast<uint32_t>(bytes[i * 2 + 1]) << 8);
                // Green has 6 bits, hence the mask of 63 and the shift of 10 where the others keep
                // 5 bits. White, 0xFFFF, becomes 0xFFF8FCF8; the format has no alpha, so every
                // pixel is opaque.
                out[i] = ((w & 31) << 3) | (((w >> 5) & 63) << 10) | (((w >> 11) & 31) << 19) | 0xFF000000u;
            }
            return 1;
        default:
            return 0;
    }
}

// The 2 x 2 block of output pixel (x, y); a side of 1 repeats its pixel.
static void Direct3DTexture_Block(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                                  uint32_t* block) {
    // Output sides are halved rounding down, so with an odd side above 1 the last row or column is
    // never read: width 5 gives two pixels from columns 0 to 3. With a side of 1 both samples fall
    // on index 0.
    uint32_t y0 = 2 * y < height ? 2 * y : height - 1;
    uint32_t y1 = 2 * y + 1 < height ? 2 * y + 1 : y0;
    uint32_t x0 = 2 * x < width ? 2 * x : width - 1;
    uint32_t x1 = 2 * x + 1 < width ? 2 * x + 1 : x0;
    block[0] = pixels[static_cast<size_t>(y0) * width + x0];
    block[1] = pixels[static_cast<size_t>(y0) * width + x1];
    block[2] = pixels[static_cast<size_t>(y1) * width + x0];
    block[3] = pixels[static_cast<size_t>(y1) * width + x1];
}

/*
Direct3DTexture_Reduce: each output pixel from its 2 x 2 block, colours
weighted by alpha (single precision) so that transparent neighbours do
not darken them; alpha is the mean. A side of 1 stays 1.
*/
void Direct3DTexture_Reduce(uint32_t* pixels, uint32_t width, uint32_t height) {
    // Works in place. The result is packed at the new width from the start of the buffer, and a
    // written position never passes the blocks still to be read. The block is copied out before
    // its pixel is stored, so even the first pixel may overwrite its own source.
    uint32_t outWidth = width / 2 > 0 ? width / 2 : 1;
    uint32_t outHeight = height / 2 > 0 ? height / 2 : 1;
    const float unit = 1.0f / 255.0f;
    for (uint32_t y = 0; y < outHeight; y++) {
        for (uint32_t x = 0; x < outWidth; x++) {
            uint32_t block[4];
            Direct3DTexture_Block(pixels, width, height, x, y, block);
            float total = 0.0f;
            float colour[3] = {0.0f, 0.0f, 0.0f};
            for (uint32_t p : block) {
                float weight = static_cast<float>(p >> 24) * unit;
                total += weight;
                colour[0] += weight * static_cast<float>((p >> 16) & 0xFF);
                colour[1] += weight * static_cast<float>((p >> 8) & 0xFF);
                colour[2] += weight * static_cast<float>(p & 0xFF);
            }
            uint32_t r = 0, g = 0, b = 0;
            // A wholly transparent block has no weight to divide by and becomes 0 in all
            // components.
            if (total > 0.0f) {
                r = static_cast<uint32_t>(colour[0] / total + 0.5f);
                g = static_cast<uint32_t>(colour[1] / total + 0.5f);
                b = static_cast<uint32_t>(colour[2] / total + 0.5f);
            }
            // total runs from 0 to 4, and 63.75 is 255 / 4. One opaque red pixel among three
            // transparent ones gives total 1: red stays 255 while alpha becomes 64.
            uint32_t a = static_cast<uint32_t>(total * 63.75f + 0.5f);
            // Clamped because float rounding could otherwise carry a component past 255 and into
            // the neighbouring byte.
            r = r > 255 ? 255 : r;
            g = g > 255 ? 255 : g;
            b = b > 255 ? 255 : b;
            a = a > 255 ? 255 : a;
            pixels[static_cast<size_t>(y) * outWidth + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
}

// Takes 32-bit pixels, hence the row pitch of width * 4, whatever the device format is. Levels the
// device did not create are skipped silently, so callers may offer more than exist.
static void Direct3DTexture_LoadSurfaceLevel(PlatGfxTexture* texture, uint32_t level, const uint32_t* pixels,
                                             uint32_t width, uint32_t height) {
    if (level >= Plat_GfxTextureGetLevelCount(texture)) {
        return;
    }
    if (Plat_GfxTextureLoadLevel(texture, level, pixels, width * 4, width, height) != GFX_OK) {
        PC_Fatal("Error occurred in texture module");
    }
}

static PlatGfxTexture* Direct3DTexture_CreateDevice(uint32_t width, uint32_t height, uint32_t levels, int32_t format) {
    PlatGfxTexture* device = nullptr;
    GfxResult result =
        Plat_GfxDeviceCreateTexture(Direct3D.device, width, height, levels, 0, format, D3DPOOL_MANAGED, &device);
    if (result != GFX_OK) {
        DIRECT3DTEXTURE_FATAL("Couldn't create texture", result);
    }
    return device;
}

static void Direct3DTexture_Created(Texture* texture, PlatGfxTexture* device) {
    texture->deviceTexture = device;
    texture->bindTexture = device;
}

static void Direct3DTexture_CheckPow2(const TextureRequest* request) {
    // Only mipmapped requests are held to powers of two; a single-level texture may have any size
    // here.
    if ((request->flags & TEXFLAG_MIPMAP) &&
        (!Direct3DTexture_IsPow2(request->width) || !Direct3DTexture_IsPow2(request->height))) {
        PC_Fatal("Trying to download mipmap texture that is not power of 2 in width or height");
    }
}

static void Direct3DTexture_DownloadFile(TextureRequest* request);

static int Direct3DTexture_Download(void* argument) {
    TextureRequest* request = static_cast<TextureRequest*>(argument);
    // Image files take their own path, with decoding, resampling and a plain box filter; what
    // follows handles raw engine pixels.
    if (request->fileData != nullptr) {
        Direct3DTexture_DownloadFile(request);
        return 0;
    }
    Texture* texture = request->texture;
    Direct3DTexture_CheckPow2(request);
    Direct3DTexture_UnbindStages();
    // Conversion and the record both want the bare format code, without the mipmap bit.
    uint32_t format = request->format & ~TEXFMT_MIPMAP_BIT;
    uint32_t imageWidth = request->width;
    uint32_t imageHeight = request->height;
    // Sides are bounded before their product is taken, so that no size wraps.
    if (imageWidth > Texture_MaxSide() || imageHeight > Texture_MaxSide()) {
        PC_Fatal("Texture of %u x %u pixels is larger than the largest texture (%u)", imageWidth, imageHeight,
                 Texture_MaxSide());
    }
    size_t count = static_cast<size_t>(imageWidth) * imageHeight;
    // The one working buffer for all levels: each reduction shrinks it in place, so the top
    // level's size is enough. An empty image still asks for 4 bytes rather than 0.
    uint32_t* work = static_cast<uint32_t*>(Mem_Alloc(16, count > 0 ? count * 4 : 4));
    if (!Direct3DTexture_Convert(work, request->pixels, imageWidth, imageHeight, format, request->palette)) {
        Mem_Free(work);
        PC_Fatal("Unsupported texture format");
    }
    uint64_t alphaSum = 0;
    for (size_t i = 0; i < count; i++) {
        alphaSum += work[i] >> 24;
    }
    // Opaque is decided on the integer sum: in single precision one pixel
    // of alpha 254 among a quarter of a million rounds to a fraction of 0.
    bool opaque = alphaSum == static_cast<uint64_t>(count) * 255;
    float transparency =
        count > 0 ? 1.0f - static_cast<float>(alphaSum) / (static_cast<float>(count) * 255.0f) : 0.0f;
    texture->scratch = transparency;
    Direct3DTexture_ReleaseDevice(texture);
    bool mipmap = (request->flags & TEXFLAG_MIPMAP) != 0;
    if (mipmap) {
        // Drops up to the set number of top levels, stopping before a side would fall below 1.
        // With a value of 2, a 256 x 64 image continues as 64 x 16, and everything below sees only
        // that size.
        for (int32_t i = 0; i < direct3dtexture_lod && imageWidth / 2 >= 1 && imageHeight / 2 >= 1; i++) {
            Direct3DTexture_Reduce(work, imageWidth, imageHeight);
            imageWidth /= 2;
            imageHeight /= 2;
        }
    }
    // Counted after the drop, so that the chain fits the reduced image.
    uint32_t levels = mipmap ? Direct3DTexture_ChainLength(imageWidth, imageHeight) : 1;
    uint32_t textureWidth = imageWidth;
    uint32_t textureHeight = imageHeight;
    // DXT1 can hold at most one bit of alpha, so an image with any pixel below 255 is kept out of
    // it.
    bool tryDxt1 = (request->flags & TEXFLAG_UNCOMPRESSED) == 0 && opaque;
    int32_t deviceFormat = Direct3DTexture_ChooseFormat(tryDxt1, format, &textureWidth, &textureHeight, &levels);
    // The old device texture is already released, so the record can be rebuilt from zero.
    std::memset(texture, 0, sizeof(*texture));
    texture->renderMode = Direct3D_GetModeIndex();
    texture->width = static_cast<uint16_t>(textureWidth);
    texture->height = static_cast<uint16_t>(textureHeight);
    texture->uScale = static_cast<float>(imageWidth) / static_cast<float>(textureWidth);
    texture->vScale = static_cast<float>(imageHeight) / static_cast<float>(textureHeight);
    texture->rowBytes = static_cast<uint16_t>(Direct3DTexture_BytesPerPixel(deviceFormat) * imageWidth);
    texture->format = static_cast<uint16_t>(format);
    texture->flags = request->flags;
    texture->deviceFormat = static_cast<uint32_t>(deviceFormat);
    PlatGfxTexture* device = Direct3DTexture_CreateDevice(textureWidth, textureHeight, levels, deviceFormat);
    Direct3DTexture_Created(texture, device);
    for (uint32_t level = 0; level < levels; level++) {
        Direct3DTexture_LoadSurfaceLevel(device, level, work, imageWidth, imageHeight);
        // The reduction is skipped after the last level, where its result would go unused. The
        // sizes are halved afterwards because the reduction expects the size of its source.
        if (level + 1 < levels) {
            Direct3DTexture_Reduce(work, imageWidth, imageHeight);
        }
        imageWidth = imageWidth / 2 > 0 ? imageWidth / 2 : 1;
        imageHeight = imageHeight / 2 > 0 ? imageHeight / 2 : 1;
    }
    Mem_Free(work);
    // Adds the same measure that the release subtracts, so the two cancel over a texture's life.
    Texture_AddStats(Texture_GetStatsCategory(), 1, Direct3DTexture_Size(device));
    return 0;
}

/*
Direct3DTexture_Resample: the decoded image stretched over the texture
(each texel takes the image pixel under its centre).
*/
static void Direct3DTexture_Resample(const uint32_t* image, uint32_t imageWidth, uint32_t imageHeight, uint32_t* out,
                                     uint32_t width, uint32_t height) {
    for (uint32_t y = 0; y < height; y++) {
        // (2y + 1) / 2h is the texel's centre as a fraction of the height. Four image rows onto
        // two texels pick rows 1 and 3; two rows onto four pick 0, 0, 1, 1. The result stays below
        // imageHeight, and 64-bit arithmetic keeps the product from wrapping.
        uint32_t sy = static_cast<uint32_t>((static_cast<uint64_t>(y) * 2 + 1) * imageHeight / (2ull * height));
        for (uint32_t x = 0; x < width; x++) {
            uint32_t sx = static_cast<uint32_t>((static_cast<uint64_t>(x) * 2 + 1) * imageWidth / (2ull * width));
            out[static_cast<size_t>(y) * width + x] = image[static_cast<size_t>(sy) * imageWidth + sx];
        }
    }
}

// A plain 2 x 2 box average for the levels of image files.
static void Direct3DTexture_BoxReduce(uint32_t* pixels, uint32_t width, uint32_t height) {
    // In place like the weighted reduction, but alpha is averaged as just another byte, so the
    // colour of transparent pixels does count here.
    uint32_t outWidth = width / 2 > 0 ? width / 2 : 1;
    uint32_t outHeight = height / 2 > 0 ? height / 2 : 1;
    for (uint32_t y = 0; y < outHeight; y++) {
        for (uint32_t x = 0; x < outWidth; x++) {
            uint32_t block[4];
            Direct3DTexture_Block(pixels, width, height, x, y, block);
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Starting from 2 rounds the division by 4 to nearest: 0, 0, 0 and 255 give 257 /
                // 4 = 64 instead of 63.
                uint32_t sum = 2;
                for (uint32_t p : block) {
                    sum += (p >> shift) & 0xFF;
                }
                result |= (sum / 4) << shift;
            }
            pixels[static_cast<size_t>(y) * outWidth + x] = result;
        }
    }
}

/*
Direct3DTexture_DownloadFile: the image fills the whole texture, so the
record keeps the image's own size and scales of 1. A file no reader takes
is a warning naming it, and no texture.
*/
static void Direct3DTexture_DownloadFile(TextureRequest* request) {
    Texture* texture = request->texture;
    Direct3DTexture_CheckPow2(request);
    Direct3DTexture_UnbindStages();
    texture->scratch = 0.0f;
    // The old texture goes before decoding is tried, so a file that fails to decode leaves the
    // record empty and not showing its former image.
    Direct3DTexture_ReleaseDevice(texture);
    char error[160];
    PlatImageInfo info;
    uint32_t* image = Plat_ImageDecode(request->fileData, request->fileSize, &info, error, sizeof(error));
    if (image == nullptr) {
        PC_Warning("Couldn't read image file '%s': %s", request->fileName != nullptr ? request->fileName : "", error);
        std::memset(texture, 0, sizeof(*texture));
        return;
    }
    // A request without a size takes that of the decoded image. The checks below may still change
    // both sides to suit the device.
    uint32_t width = request->width != 0 ? request->width : info.width;
    uint32_t height = request->height != 0 ? request->height : info.height;
    uint32_t levels = 1;
    int32_t deviceFormat = Direct3DTexture_ChooseFormat((request->flags & TEXFLAG_UNCOMPRESSED) == 0, request->format,
                                                        &width, &height, &levels);
    // The first check settled the format with a single level; this one settles size and levels,
    // passing no format. A level count of 0 is Direct3D's way of asking for the full chain down to
    // 1 x 1.
    levels = (request->flags & TEXFLAG_MIPMAP) ? 0 : 1;
    Plat_GfxCheckTextureRequirements(Direct3D.device, &width, &height, &levels, 0, nullptr, D3DPOOL_MANAGED);
    std::memset(texture, 0, sizeof(*texture));
    texture->renderMode = Direct3D_GetModeIndex();
    texture->width = static_cast<uint16_t>(request->width);
    texture->height = static_cast<uint16_t>(request->height);
    texture->uScale = 1.0f;
    texture->vScale = 1.0f;
    texture->rowBytes = static_cast<uint16_t>(Direct3DTexture_BytesPerPixel(deviceFormat) * request->width);
    texture->format = static_cast<uint16_t>(request->format & ~TEXFMT_MIPMAP_BIT);
    texture->flags = request->flags;
    texture->deviceFormat = static_cast<uint32_t>(deviceFormat);
    PlatGfxTexture* device = Direct3DTexture_CreateDevice(width, height, levels, deviceFormat);
    Direct3DTexture_Created(texture, device);
    // Sized by the device texture and not by the image, since the image is stretched to fill it.
    uint32_t* work = static_cast<uint32_t*>(Mem_Alloc(16, static_cast<size_t>(width) * height * 4));
    if (width == info.width && height == info.height) {
        std::memcpy(work, image, static_cast<size_t>(width) * height * 4);
    } else {
        Direct3DTexture_Resample(image, info.width, info.height, work, width, height);
    }
    // The pixels have been copied or resampled into work by now, so the decoded image can go.
    Plat_ImageFree(image);
    // Runs over the levels the device really made, because levels may be 0 for a full chain. The
    // reduction after the last level is harmless: it stays within the buffer.
    for (uint32_t level = 0; level < Plat_GfxTextureGetLevelCount(device); level++) {
        Direct3DTexture_LoadSurfaceLevel(device, level, work, width, height);
        Direct3DTexture_BoxReduce(work, width, height);
        width = width / 2 > 0 ? width / 2 : 1;
        height = height / 2 > 0 ? height / 2 : 1;
    }
    Mem_Free(work);
    Texture_AddStats(Texture_GetStatsCategory(), 1, Direct3DTexture_Size(device));
}

// Takes the record out of the palettised list while its pointer is still valid, then releases the
// device texture. The record's own memory is left to the caller.
static int Direct3DTexture_DeAlloc(void* argument) {
    Texture* texture = static_cast<Texture*>(argument);
    Direct3DTexture_UnbindStages();
    if (direct3dtexture_palettised != nullptr) {
        PtrArray_Remove(direct3dtexture_palettised, texture);
    }
    Direct3DTexture_ReleaseDevice(texture);
    return 0;
}

static int Direct3DTexture_AllocPalette(void* argument) {
    PaletteRequest* request = static_cast<PaletteRequest*>(argument);
    // The palette owns this copy of 256 entries of 4 bytes, so the caller's table need not outlive
    // the call.
    request->palette->entries = Mem_Alloc(4, 256 * 4);
    if (request->entries != nullptr) {
        std::memcpy(request->palette->entries, request->entries, 256 * 4);
    }
    return 0;
}

static int Direct3DTexture_DeAllocPalette(void* argument) {
    Palette* palette = static_cast<Palette*>(argument);
    if (palette->entries != nullptr) {
        Mem_Free(palette->entries);
    }
    // Clearing the pointer makes a second call harmless, and a conversion with this palette then
    // yields black instead of reading freed memory.
    palette->entries = nullptr;
    return 0;
}

// Stands in for the palette download, among others: palettes are applied when pixels are
// converted, so a changed palette shows only after its textures are downloaded again.
static int Direct3DTexture_Nothing(void* argument) { return 0; }

static int Direct3DTexture_GetActiveTMU(void* argument) {
    *static_cast<int32_t*>(argument) = direct3dtexture_activeTMU;
    return 0;
}

static int Direct3DTexture_SetActiveTMU(void* argument) {
    direct3dtexture_activeTMU = *static_cast<int32_t*>(argument);
    return 0;
}

static int Direct3DTexture_GetTMUs(void* argument) {
    const GfxCaps* caps = Direct3D_GetCaps();
    // Both limits apply to multitexturing, so the smaller counts: 8 textures at once but 4 blend
    // stages gives 4 units.
    uint32_t units = caps->maxSimultaneousTextures < caps->maxTextureBlendStages ? caps->maxSimultaneousTextures
                                                                                 : caps->maxTextureBlendStages;
    *static_cast<int32_t*>(argument) = static_cast<int32_t>(units);
    return 0;
}

static int Direct3DTexture_SetLOD(void* argument) {
    direct3dtexture_lod = *static_cast<int32_t*>(argument);
    return 0;
}

// The method ids must have been registered and the mode index set before this runs, as the table
// copies the ids when it is built.
void Direct3DTexture_Install() {
    int32_t mode = Direct3D_GetModeIndex();
    const struct {
        int32_t id;
        RenderMethodFn handler;
    } table[] = {
        {Texture_Methods.allocTexture, Direct3DTexture_Alloc},
        {Texture_Methods.deAllocTexture, Direct3DTexture_DeAlloc},
        {Texture_Methods.downloadTexture, Direct3DTexture_Download},
        {Palette_Methods.allocPalette, Direct3DTexture_AllocPalette},
        {Palette_Methods.deAllocPalette, Direct3DTexture_DeAllocPalette},
        {Palette_Methods.downloadPalette, Direct3DTexture_Nothing},
        {Texture_Methods.refreshTexture, Direct3DTexture_Nothing},
        {Texture_Methods.reloadTexture, Direct3DTexture_Nothing},
        {Texture_Methods.getActiveTMU, Direct3DTexture_GetActiveTMU},
        {Texture_Methods.setActiveTMU, Direct3DTexture_SetActiveTMU},
        {Texture_Methods.getTMUs, Direct3DTexture_GetTMUs},
        {Texture_Methods.setLOD, Direct3DTexture_SetLOD},
    };
    for (const auto& row : table) {
        // A negative id is no method of the render mode, so its handler is left out.
        if (row.id >= 0) {
            RenderMode_SetMethod(mode, row.id, row.handler);
        }
    }
    direct3dtexture_lod = 0;
    direct3dtexture_activeTMU = 0;
    direct3dtexture_palettised = PtrArray_Create(DIRECT3DTEXTURE_PALETTISED, DIRECT3DTEXTURE_PALETTISED, 0);
}

// Destroys the list only; the texture records in it belong to others. Later allocations and
// releases find the null pointer and skip the list.
void Direct3DTexture_Quit() {
    if (direct3dtexture_palettised != nullptr) {
        PtrArray_Destroy(direct3dtexture_palettised);
        direct3dtexture_palettised = nullptr;
    }
}

int32_t Direct3DTexture_GetLOD() { return direct3dtexture_lod; }

int Direct3DTexture_PalettisedCount() {
    // Reads 0 both for an empty list and before installation or after quitting.
    return direct3dtexture_palettised != nullptr ? direct3dtexture_palettised->count : 0;
}
