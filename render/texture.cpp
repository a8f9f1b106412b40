// Textures: requests to the current render mode's texture methods, the
// engine's texture files and texture chunks, statistics, the compression
// switch, the texture filter and the global render values.
#include "render/texture.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/direct3d.h"
#include "render/palette.h"
#include "render/qimglist.h"
#include "render/rendermode.h"
#include "render/tga.h"

// Turns texture work into request records and passes them to a render mode's methods, found
// through the slot numbers kept here, which are -1 before Texture_Init and after Texture_Quit. The
// loaders for texture files, Targa images, chunks and lists check what they read and end in
// Texture_Create, which allocates and then downloads; other image files go to the mode undecoded.
// Each texture remembers the mode it was made under, so that it is freed through that mode even
// when another is current by then. While the Direct3D device is lost, downloads and frees are
// skipped.
TextureMethods Texture_Methods = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

static TextureStats texture_stats;
static TextureFilter texture_filter;
// Starts at 0, so TEXFLAG_UNCOMPRESSED is added to requests until Texture_SetCompression stores
// something else.
static int32_t texture_compression;
static float texture_globalLight[3];
static float texture_fogDensity;
static int32_t texture_globalColour[3];

// Every method in the order they are claimed.
static int32_t* const texture_methodSlots[] = {
    &Texture_Methods.allocTexture,   &Texture_Methods.deAllocTexture, &Texture_Methods.downloadTexture,
    &Texture_Methods.beginTextureList, &Texture_Methods.endTextureList, &Texture_Methods.getTMUs,
    &Texture_Methods.setActiveTMU,   &Texture_Methods.getActiveTMU,   &Texture_Methods.refreshTexture,
    &Texture_Methods.reloadTexture,  &Texture_Methods.setLOD,
};
// Must keep the order and length of texture_methodSlots: Texture_Init pairs the two arrays by
// index and takes its loop bound from the slots alone.
static const char* const texture_methodNames[] = {
    "AllocTexture", "DeAllocTexture", "DownloadTexture", "BeginTextureList", "EndTextureList", "GetTMUs",
    "SetActiveTMU", "GetActiveTMU",   "RefreshTexture",  "ReloadTexture",    "SetLOD",
};

void Texture_Init() {
    TextureFilter_Init(&texture_filter);
    // The method numbers are claimed before the two modes set up their textures below, so the
    // slots already hold their numbers when those calls run.
    for (size_t i = 0; i < sizeof(texture_methodSlots) / sizeof(texture_methodSlots[0]); i++) {
        *texture_methodSlots[i] = RenderMode_CreateMethod(texture_methodNames[i]);
    }
    OffscreenTexture_Init();
    Direct3DTexture_Install();
}

void Texture_Quit() {
    // Runs while the slots still hold their numbers; the loop after it frees them and puts back
    // -1.
    Direct3DTexture_Quit();
    for (int32_t* slot : texture_methodSlots) {
        RenderMode_FreeMethod(*slot);
        *slot = -1;
    }
}

// What the record points to depends on the method: a TextureRequest for allocation and download,
// one int32_t for the TMU and LOD calls, two for beginTextureList, and null for the end, refresh
// and reload calls. The getters read their answer back from it.
static void Texture_CallCurrent(int32_t method, void* record) {
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, record);
}

// A request with the pixel fields filled; the rest zero.
static TextureRequest Texture_MakeRequest(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width,
                                          uint32_t height, uint32_t format, uint32_t flags, int32_t userValue,
                                          const void* pixels) {
    TextureRequest request{};
    request.texture = texture;
    request.palette = palette;
    request.userValue = userValue;
    request.rowBytes = rowBytes;
    request.width = width;
    request.height = height;
    request.format = format;
    request.flags = flags;
    request.pixels = pixels;
    return request;
}

static uint32_t Texture_CompressionFlags(uint32_t flags) {
    // The flag is only ever added, so a caller that passes TEXFLAG_UNCOMPRESSED itself keeps it
    // whatever the switch says.
    return texture_compression ? flags : (flags | TEXFLAG_UNCOMPRESSED);
}

/*
Texture_Alloc: while the device is lost only the sizes are recorded; the
caller downloads later.
*/
void Texture_Alloc(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                   uint32_t format, uint32_t flags, int32_t userValue) {
    // Recorded before the device check, so that Texture_DeAlloc later finds the right mode even
    // for a texture whose allocation was put off.
    texture->renderMode = RenderMode_GetCurrent();
    if (Direct3D_IsDeviceLost()) {
        texture->width = static_cast<uint16_t>(width);
        texture->height = static_cast<uint16_t>(height);
        texture->rowBytes = static_cast<uint16_t>(rowBytes);
        texture->format = static_cast<uint16_t>(format);
        texture->flags = flags;
        texture->scratch = 0.0f;
        return;
    }
    // No pixels go with this request, and the flags are passed as given, without the compression
    // switch that Texture_Create applies.
    TextureRequest request =
        Texture_MakeRequest(texture, palette, rowBytes, width, height, format, flags, userValue, nullptr);
    Texture_CallCurrent(Texture_Methods.allocTexture, &request);
}

void Texture_Create(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                    uint32_t format, int32_t userValue, uint32_t flags, const void* pixels) {
    texture->renderMode = RenderMode_GetCurrent();
    TextureRequest request = Texture_MakeRequest(texture, palette, rowBytes, width, height, format,
                                                 Texture_CompressionFlags(flags), userValue, pixels);
    // The allocation method is called even while the device is lost; only the download is held
    // back. Both calls share one request, so the allocation sees the pixel pointer as well.
    Texture_CallCurrent(Texture_Methods.allocTexture, &request);
    if (Direct3D_IsDeviceLost()) {
        return;
    }
    Texture_CallCurrent(Texture_Methods.downloadTexture, &request);
}

void Texture_Download(Texture* texture, Palette* palette, uint32_t rowBytes, uint32_t width, uint32_t height,
                      uint32_t format, const void* pixels) {
    if (Direct3D_IsDeviceLost()) {
        return;
    }
    // The flags come from the texture record, not from the caller, so the texture must have been
    // through an allocation first.
    TextureRequest request = Texture_MakeRequest(texture, palette, rowBytes, width, height, format,
                                                 Texture_CompressionFlags(texture->flags), 0, pixels);
    Texture_CallCurrent(Texture_Methods.downloadTexture, &request);
}

void Texture_DeAlloc(Texture* texture) {
    if (!Direct3D_IsDeviceLost()) {
        // Goes to the mode stored in the texture, not the current one. While the device is lost
        // the method is not called, but the record is zeroed all the same.
        RenderMode_CallMethodIfSet(texture->renderMode, Texture_Methods.deAllocTexture, texture);
    }
    std::memset(texture, 0, sizeof(*texture));
}

// ---------------------------------------------------------------------------
// File checks

uint32_t Texture_PixelBytes(uint32_t format) {
    // The mipmap and ignored bits do not change the pixel size, so they are masked off before the
    // comparison. An unknown format gives 0, which callers must read as "size not known".
    switch (format & ~(TEXFMT_MIPMAP_BIT | TEXFMT_IGNORED_BIT)) {
        case TEXFMT_PALETTE8: return 1;
        case TEXFMT_A1R5G5B5:
        case TEXFMT_A4R4G4B4:
        case TEXFMT_R5G6B5: return 2;
        case TEXFMT_A8R8G8B8: return 4;
        default: return 0;
    }
}

// A Texture record holds its sides and row bytes in 16 bits.
constexpr uint32_t TEXTURE_RECORD_LIMIT = 65535;

uint32_t Texture_MaxSide() {
    uint32_t side = TEXTURE_RECORD_LIMIT;
    // Without a device only the 16-bit record sets the limit. With one, the smaller of the two
    // caps bounds both sides: 4096 x 2048 gives 2048.
    if (Direct3D.device != nullptr) {
        const GfxCaps* caps = Direct3D_GetCaps();
        side = caps->maxTextureWidth < side ? caps->maxTextureWidth : side;
        side = caps->maxTextureHeight < side ? caps->maxTextureHeight : side;
    }
    return side;
}

/*
Texture_CheckSource: the sides are bounded first, so that no product of
file values can wrap; a format without a pixel size is refused at download
(or at drawing), so its rows are only checked by their row bytes.
*/
int Texture_CheckSource(const TextureSource* source, size_t size, char* reason, size_t room) {
    uint32_t side = Texture_MaxSide();
    if (source->width > side || source->height > side) {
        std::snprintf(reason, room, "%u x %u pixels, more than the largest texture (%u)", source->width,
                      source->height, side);
        return 0;
    }
    // The record stores the format in 16 bits too, so a larger value would be cut down to a
    // different format.
    if (source->format > TEXTURE_RECORD_LIMIT) {
        std::snprintf(reason, room, "format %u, more than a texture holds", source->format);
        return 0;
    }
    if (source->rowBytes > TEXTURE_RECORD_LIMIT) {
        std::snprintf(reason, room, "row bytes %u, more than a texture holds (%u)", source->rowBytes,
                      TEXTURE_RECORD_LIMIT);
        return 0;
    }
    // Cannot overflow, since the width is at most 65535 and a pixel at most 4 bytes. A row of 100
    // A8R8G8B8 pixels needs 400 bytes; for an unknown format the need is 0 and this test passes.
    uint32_t rowNeeds = source->width * Texture_PixelBytes(source->format);
    if (source->rowBytes < rowNeeds) {
        std::snprintf(reason, room, "row bytes %u, less than a row of %u pixels of format %u (%u)", source->rowBytes,
                      source->width, source->format, rowNeeds);
        return 0;
    }
    // Rows are counted at their full row bytes, padding included. A width or height of 0 is not
    // refused by these checks.
    if (!Texture_InFile(source->offset, static_cast<uint64_t>(source->rowBytes) * source->height, size)) {
        std::snprintf(reason, room, "%u rows of %u bytes at offset %llu, past the end of the file (%zu bytes)",
                      source->height, source->rowBytes, static_cast<unsigned long long>(source->offset), size);
        return 0;
    }
    return 1;
}

// Compares with the space left instead of adding offset and bytes, so huge values cannot wrap
// round. With size 100 and offset 40, 60 bytes fit and 61 do not; offset 100 only fits 0 bytes.
int Texture_InFile(uint64_t offset, uint64_t bytes, size_t size) {
    return offset <= size && bytes <= size - offset;
}

// Returns 0 for null data, for fewer than 8 bytes and for a wrong signature, so callers need only
// compare the kind with those they accept.
uint32_t QIMG_GetKind(const void* data, size_t size) {
    if (data == nullptr || size < 8 || std::memcmp(data, "QIMG", 4) != 0) {
        return 0;
    }
    return Byte_ReadU32LE(static_cast<const uint8_t*>(data) + 4);
}

// Nodes of kind RESOURCE_MEMBER and RESOURCE_STATIC are left in place; others are freed. Call it
// only after the last use of the data that Resource_Load returned for the name.
void Texture_ReleaseResource(const char* name) {
    ResourceNode* node = nullptr;
    if (Resource_Find(name, &node) && node->kind != RESOURCE_MEMBER && node->kind != RESOURCE_STATIC) {
        Resource_FreeNode(node);
    }
}

// Matches anywhere in the name and ignores case, so "wall.TGA.old" counts as a Targa name.
static bool Texture_NameHas(const char* name, const char* extension) { return strcasestr(name, extension) != nullptr; }

static bool Texture_IsImageName(const char* name) {
    return Texture_NameHas(name, ".tga") || Texture_NameHas(name, ".jpg") || Texture_NameHas(name, ".png") ||
           Texture_NameHas(name, ".bmp");
}

/*
Texture_LoadTex: a single texture of kind 2 or 11. A header whose pixels
lie outside the file is refused like a file of another kind, with a
warning, so that no download reads past the data.
*/
static void Texture_LoadTex(const char* name, const uint8_t* data, size_t size, Palette* palette, Texture* texture) {
    uint32_t kind = QIMG_GetKind(data, size);
    uint32_t rowBytes, width, height, format, flags, header;
    int32_t userValue;
    // The size test covers the whole 24-byte header before a field is read. This kind stores its
    // row bytes directly and has no flags of its own.
    if (kind == QIMG_TEXTURE && size >= 24) {
        userValue = Byte_ReadU16LE(data + 8);
        rowBytes = Byte_ReadU16LE(data + 16);
        width = Byte_ReadU16LE(data + 18);
        height = Byte_ReadU16LE(data + 20);
        format = Byte_ReadU16LE(data + 22);
        flags = TEXFLAG_MIPMAP;
        header = 24;
    } else if (kind == QIMG_TEXTURE_CHUNK && size >= 32) {
        format = Byte_ReadU32LE(data + 8);
        flags = Byte_ReadU32LE(data + 12) | TEXFLAG_MIPMAP;
        userValue = Byte_ReadU16LE(data + 20);
        width = Byte_ReadU16LE(data + 22);
        height = Byte_ReadU16LE(data + 24);
        // Here the row bytes are the product of two 16-bit fields: 256 and 4 give 1024. The
        // product fits 32 bits, and Texture_CheckSource refuses it above 65535.
        rowBytes = static_cast<uint32_t>(Byte_ReadU16LE(data + 26)) * Byte_ReadU16LE(data + 30);
        header = 32;
    } else {
        // Another kind or a header cut short ends here without a warning, and the texture is left
        // untouched.
        return;
    }
    TextureSource source{header, format, rowBytes, width, height};
    char reason[160];
    if (!Texture_CheckSource(&source, size, reason, sizeof(reason))) {
        PC_Warning("Invalid texture file: '%s': %s", name, reason);
        return;
    }
    Texture_Create(texture, palette, rowBytes, width, height, format, userValue, flags, data + header);
}

void Texture_Load(const char* name, Palette* palette, Texture* texture) {
    // Tested before the image extensions, so a name holding both ".tex" and ".tga" is read as a
    // texture file.
    if (Texture_NameHas(name, ".tex")) {
        if (palette != nullptr) {
            // Marks the palette as belonging to no mode; TextureList_Free tests for the same -1
            // before it calls a palette method.
            palette->renderMode = -1;
        }
        size_t size = 0;
        const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(name, &size));
        if (data != nullptr) {
            Texture_LoadTex(name, data, size, palette, texture);
        }
    } else if (Texture_IsImageName(name)) {
        size_t size = 0;
        void* data = Resource_Load(name, &size);
        if (data == nullptr) {
            return;
        }
        Texture_CreateFromImage(texture, name, palette, data, size, TEXFLAG_MIPMAP);
    } else {
        return;
    }
    // The requests point straight into the loaded file, so the resource may only be released once
    // the texture calls have returned.
    Texture_ReleaseResource(name);
}

void Texture_CreateFromImage(Texture* texture, const char* name, Palette* palette, const void* data, size_t size,
                             uint32_t flags) {
    if (Texture_NameHas(name, ".tga")) {
        // Decoded without the reader's fatal form: a Targa file that cannot
        // be read is a warning naming it and no texture, like other images.
        uint32_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        char reason[200];
        if (data == nullptr ||
            !TGA_Read(static_cast<const uint8_t*>(data), size, name, &pixels, &width, &height, reason, sizeof(reason))) {
            // TGA_Read fills the reason, so with null data the buffer holds nothing yet and a
            // fixed text is printed instead.
            PC_Warning("Couldn't read image file '%s': %s", name, data == nullptr ? "no data" : reason);
            return;
        }
        // The cast also catches a negative side, which becomes a huge unsigned number and is
        // refused. The pixels are already allocated here, hence the free before returning.
        if (static_cast<uint32_t>(width) > Texture_MaxSide() || static_cast<uint32_t>(height) > Texture_MaxSide()) {
            PC_Warning("Couldn't read image file '%s': %d x %d pixels, more than the largest texture (%u)", name, width,
                       height, Texture_MaxSide());
            Mem_Free(pixels);
            return;
        }
        // The decoded pixels are 4 bytes each with no padding between rows, so a width of 300
        // gives 1200 row bytes.
        Texture_Create(texture, palette, 4 * static_cast<uint32_t>(width), static_cast<uint32_t>(width),
                       static_cast<uint32_t>(height), TEXFMT_A8R8G8B8, 0, TEXFLAG_MIPMAP, pixels);
        // Freed as soon as Texture_Create returns, so a mode's methods must not hold on to the
        // pixel pointer.
        Mem_Free(pixels);
        return;
    }
    texture->renderMode = RenderMode_GetCurrent();
    if (Direct3D_IsDeviceLost()) {
        // The image has not been decoded, so its size is unknown and the fields are zeroed rather
        // than filled in as Texture_Alloc does.
        texture->width = texture->height = texture->rowBytes = texture->format = 0;
        texture->scratch = 0.0f;
        texture->flags = 0;
        texture->modeData = nullptr;
        return;
    }
    // The size, format and pixel fields stay zero: the mode gets the raw file bytes and has to
    // find the picture's size itself.
    TextureRequest request{};
    request.texture = texture;
    request.palette = palette;
    request.flags = Texture_CompressionFlags(flags);
    request.fileData = data;
    request.fileSize = size;
    request.fileName = name;
    Texture_CallCurrent(Texture_Methods.allocTexture, &request);
    Texture_CallCurrent(Texture_Methods.downloadTexture, &request);
}

// ---------------------------------------------------------------------------
// Texture chunks in KZFF images

constexpr uint32_t TEXTURE_TEXH = KZFF_FourCC("TEXH");
constexpr uint32_t TEXTURE_BODY = KZFF_FourCC("BODY");
// The last field that Texture_NextPair reads is the 16-bit one at offset 22, so a shorter header
// must be refused.
constexpr uint32_t TEXTURE_TEXH_SIZE = 24;

// One checked TEXH and BODY pair. The pixels point into the image and are not copied, so the image
// must outlive their use.
struct TextureChunk {
    uint32_t format, flags, width, height, rowBytes;
    int32_t userValue;
    const uint8_t* pixels;
};

/*
Texture_NextPair: from `chunk` on, the next TEXH chunk and the BODY chunk
after it; 0 at the end of the chain, -1 when a pair fails its checks.
*/
static int Texture_NextPair(const void* image, const uint8_t** chunk, TextureChunk* out) {
    while (*chunk != nullptr && KZFF_GetId(*chunk) != TEXTURE_TEXH) {
        *chunk = Chunk_Next(image, *chunk);
        if (KZFF_GetError()) {
            return -1;
        }
    }
    if (*chunk == nullptr) {
        return 0;
    }
    const uint8_t* head = *chunk;
    const uint8_t* body = Chunk_Next(image, head);
    // The BODY must come directly after its TEXH; another chunk in between makes the pair invalid,
    // whereas chunks before a TEXH are simply skipped.
    if (KZFF_GetError() || body == nullptr || KZFF_GetId(body) != TEXTURE_BODY) {
        return -1;
    }
    uint32_t headLength, bodyLength, alignment;
    KZFF_GetChunkInfo(head, &headLength, &alignment);
    KZFF_GetChunkInfo(body, &bodyLength, &alignment);
    const uint8_t* headData = Chunk_GetData(image, head);
    const uint8_t* bodyData = Chunk_GetData(image, body);
    if (KZFF_GetError() || headData == nullptr || bodyData == nullptr || headLength < TEXTURE_TEXH_SIZE ||
        bodyLength == 0) {
        return -1;
    }
    out->format = Byte_ReadU32LE(headData);
    // Chunk textures always carry TEXFLAG_UNCOMPRESSED, so the compression switch has no effect on
    // them.
    out->flags = Byte_ReadU32LE(headData + 4) | TEXFLAG_UNCOMPRESSED;
    out->userValue = Byte_ReadU16LE(headData + 12);
    out->width = Byte_ReadU16LE(headData + 14);
    out->height = Byte_ReadU16LE(headData + 16);
    // The product of the two fields counts bits, so it is divided by 8, rounding down: 256 and 16
    // give 512 bytes.
    out->rowBytes = static_cast<uint32_t>(Byte_ReadU16LE(headData + 18)) * Byte_ReadU16LE(headData + 22) / 8;
    out->pixels = bodyData;
    TextureSource source{0, out->format, out->rowBytes, out->width, out->height};
    char reason[160];
    // The offset in the source is 0 and the size is that of the BODY, so the rows must fit in
    // their own chunk, not merely in the image.
    if (!Texture_CheckSource(&source, bodyLength, reason, sizeof(reason))) {
        return -1;
    }
    *chunk = Chunk_Next(image, body);
    // The cursor now stands after the BODY, ready for the next call. An error while stepping on
    // fails this pair too, although its fields are already filled in.
    return KZFF_GetError() ? -1 : 1;
}

int Texture_CountChunks(const void* image) {
    const uint8_t* chunk = Chunk_FirstChild(image);
    int count = 0;
    TextureChunk pair;
    int result;
    while ((result = Texture_NextPair(image, &chunk, &pair)) > 0) {
        count++;
    }
    // One bad pair discards the whole count: three good pairs followed by a broken one give 0, not
    // 3.
    return result < 0 ? 0 : count;
}

int Texture_LoadChunks(const void* image, Texture* textures, int maximum, Palette* palette) {
    const uint8_t* chunk = Chunk_FirstChild(image);
    int count = 0;
    TextureChunk pair;
    // Pairs beyond the maximum are neither read nor checked, so a broken one there does not matter
    // here, while Texture_CountChunks would answer 0 for the same image.
    while (count < maximum) {
        int result = Texture_NextPair(image, &chunk, &pair);
        if (result < 0) {
            return 0;
        }
        if (result == 0) {
            break;
        }
        Texture_Create(&textures[count], palette, pair.rowBytes, pair.width, pair.height, pair.format, pair.userValue,
                       pair.flags, pair.pixels);
        count++;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Texture lists

/*
TextureList_Refuse: a list that lies about itself is refused as a file of
the wrong type, and the message goes on to say what is wrong with it.
*/
[[noreturn]] static void TextureList_Refuse(const char* name, const char* reason) {
    PC_Fatal("Texture file not of required type: '%s'.\n\n%s", name, reason);
}

/*
TextureList_Load: the header and every entry pass the list parser's
checks before anything is made, so that a refusal leaves nothing behind.
*/
TextureList* TextureList_Load(const char* name) {
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(name, &size));
    if (data == nullptr) {
        PC_Fatal("Couldn't load texture file '%s'.", name);
    }
    uint32_t kind = QIMG_GetKind(data, size);
    if (kind != QIMG_LIST && kind != QIMG_LIST_FORMATS) {
        PC_Fatal("Texture file not of required type: '%s'.", name);
    }
    QIMGList file;
    char reason[200];
    if (!QIMGList_Open(data, size, &file, reason, sizeof(reason))) {
        TextureList_Refuse(name, reason);
    }
    // The entries can only be checked once their format is known: it comes from the palette block
    // if there is one, and is A1R5G5B5 otherwise.
    uint32_t listFormat = file.paletteOffset != 0 ? QIMGList_PaletteFormat(&file) : TEXFMT_A1R5G5B5;
    if (!QIMGList_CheckEntries(&file, listFormat, reason, sizeof(reason))) {
        TextureList_Refuse(name, reason);
    }
    Palette* palette = nullptr;
    if (file.paletteOffset != 0) {
        palette = Palette_AllocFromBlock(data + file.paletteOffset, &listFormat);
    }
    // Header and textures share one block, so a single Mem_Free releases both. There is room for
    // one zeroed texture more than the count: a list of 3 has 4 records, and an empty list still
    // has 1.
    size_t bytes = sizeof(TextureList) + (static_cast<size_t>(file.count) + 1) * sizeof(Texture);
    TextureList* list = static_cast<TextureList*>(Mem_Alloc(8, bytes));
    std::memset(list, 0, bytes);
    list->format = listFormat;
    list->count = file.count;
    list->palette = palette;
    list->textures = reinterpret_cast<Texture*>(list + 1);
    for (uint32_t i = 0; i < file.count; i++) {
        QIMGListEntry entry;
        // No failure is tested for here, because QIMGList_CheckEntries has already been through
        // the entries.
        QIMGList_ReadEntry(&file, i, listFormat, &entry, reason, sizeof(reason));
        const TextureSource& source = entry.source;
        Texture_Create(&list->textures[i], palette, source.rowBytes, source.width, source.height, source.format,
                       file.userValue, TEXFLAG_MIPMAP, data + source.offset);
    }
    // Must stay after the loop, since each request's pixels point into the file data.
    Texture_ReleaseResource(name);
    return list;
}

void TextureList_Free(TextureList* list) {
    if (list == nullptr) {
        return;
    }
    if (list->palette != nullptr) {
        // A palette whose mode is -1 has nothing to free in a render mode; only its memory is
        // released.
        if (list->palette->renderMode != -1) {
            RenderMode_CallMethodIfSet(list->palette->renderMode, Palette_Methods.deAllocPalette, list->palette);
        }
        Mem_Free(list->palette);
    }
    for (uint32_t i = 0; i < list->count; i++) {
        if (!Direct3D_IsDeviceLost()) {
            // Each texture goes back to the mode it was made under. While the device is lost the
            // call is left out and the record is just cleared.
            RenderMode_CallMethodIfSet(list->textures[i].renderMode, Texture_Methods.deAllocTexture, &list->textures[i]);
        }
        std::memset(&list->textures[i], 0, sizeof(Texture));
    }
    Mem_Free(list);
}

// The index must lie between 0 and count - 1. The pointer leads into the list's own block and is
// dead after TextureList_Free.
Texture* TextureList_GetTexture(TextureList* list, int index) { return &list->textures[index]; }

// ---------------------------------------------------------------------------
// Methods of the current mode

void Texture_BeginList(int32_t first, int32_t second) {
    int32_t values[2] = {first, second};
    Texture_CallCurrent(Texture_Methods.beginTextureList, values);
}

void Texture_EndList() { Texture_CallCurrent(Texture_Methods.endTextureList, nullptr); }

void Texture_SetActiveTMU(int32_t unit) { Texture_CallCurrent(Texture_Methods.setActiveTMU, &unit); }

int32_t Texture_GetActiveTMU() {
    // This 0 is the answer when the method leaves the record unwritten.
    int32_t unit = 0;
    Texture_CallCurrent(Texture_Methods.getActiveTMU, &unit);
    return unit;
}

int32_t Texture_GetTMUs() {
    // Starts at 1, so a mode that writes no answer counts as having a single texture unit.
    int32_t units = 1;
    Texture_CallCurrent(Texture_Methods.getTMUs, &units);
    return units;
}

void Texture_Refresh() { Texture_CallCurrent(Texture_Methods.refreshTexture, nullptr); }
void Texture_Reload() { Texture_CallCurrent(Texture_Methods.reloadTexture, nullptr); }
void Texture_SetLOD(int32_t levels) { Texture_CallCurrent(Texture_Methods.setLOD, &levels); }

// ---------------------------------------------------------------------------
// Switches, statistics, filter, global values

void Texture_SetCompression(int32_t value) { texture_compression = value; }
int32_t Texture_GetCompression() { return texture_compression; }

// Only two categories exist: 1 selects the second, and other numbers, such as 2 or -1, fall back
// to 0.
void Texture_SetStatsCategory(int32_t index) { texture_stats.category = index == 1 ? 1 : 0; }
int32_t Texture_GetStatsCategory() { return texture_stats.category; }

// Negative arguments take a texture off the statistics again. The cast turns -4096 into a huge
// unsigned number, and the addition wraps back to the right sum: 10000 becomes 5904. The category
// argument picks the counters, not the one chosen with Texture_SetStatsCategory.
void Texture_AddStats(int32_t category, int32_t count, int64_t bytes) {
    int32_t c = category == 1 ? 1 : 0;
    texture_stats.count[c] += count;
    texture_stats.bytes[c] += static_cast<uint64_t>(bytes);
    texture_stats.totalCount += count;
    texture_stats.totalBytes += static_cast<uint64_t>(bytes);
}

void Texture_GetStats(int32_t category, int32_t* count, uint64_t* bytes) {
    int32_t c = category == 1 ? 1 : 0;
    *count = texture_stats.count[c];
    *bytes = texture_stats.bytes[c];
}

// Hands out the live record, not a copy: writes through the pointer change the statistics, and
// later Texture_AddStats calls show through it.
TextureStats* Texture_GetStatsRecord() { return &texture_stats; }

TextureFilter* Texture_GetFilter() { return &texture_filter; }

void Texture_SetFilter(float redOffset, float greenOffset, float blueOffset, float redScale, float greenScale,
                       float blueScale, float gamma) {
    // Replaces all seven values at once, without range checks.
    texture_filter = TextureFilter{redOffset, greenOffset, blueOffset, redScale, greenScale, blueScale, gamma};
}

// The neutral filter: nothing added, scales of 1 and a gamma of 1.
void TextureFilter_Init(TextureFilter* filter) { *filter = TextureFilter{0, 0, 0, 1, 1, 1, 1}; }

static float Texture_Clamp(float value, float low, float high) { return value < low ? low : (value > high ? high : value); }

// Out-of-range values are clamped, not refused: a light of 1.5 is stored as 1, -0.2 as 0, and a
// density of 20000 as 16384.
void Render_SetGlobalLight(float a, float b, float c, float density) {
    texture_globalLight[0] = Texture_Clamp(a, 0.0f, 1.0f);
    texture_globalLight[1] = Texture_Clamp(b, 0.0f, 1.0f);
    texture_globalLight[2] = Texture_Clamp(c, 0.0f, 1.0f);
    texture_fogDensity = Texture_Clamp(density, 0.0f, 16384.0f);
}

// Stored exactly as given, without the clamping that the global light gets.
void Render_SetGlobalColour(int32_t a, int32_t b, int32_t c) {
    texture_globalColour[0] = a;
    texture_globalColour[1] = b;
    texture_globalColour[2] = c;
}

// The first pointer must have room for three floats; the values come back as clamped by
// Render_SetGlobalLight, and are 0 before its first call.
void Render_GetGlobalLight(float* abc, float* density) {
    std::memcpy(abc, texture_globalLight, sizeof(texture_globalLight));
    *density = texture_fogDensity;
}

void Render_GetGlobalColour(int32_t* abc) { std::memcpy(abc, texture_globalColour, sizeof(texture_globalColour)); }
