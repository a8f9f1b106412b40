// Sprites: the frame block, the loaders of image files and "QIMG" sprite
// files, and the release of everything a sprite holds. Every offset, count
// and size of a sprite file is checked against the file before use.
#include "render/sprite.h"

#include <strings.h>

#include <cstring>

#include "core/byteorder.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "render/direct3d.h"
#include "render/palette.h"
#include "render/font.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "script/textbuffer.h"

constexpr uint32_t SPRITE_SINGLE_HEADER = 28;
constexpr uint32_t SPRITE_TILEMAP_HEADER = 36;
constexpr uint32_t SPRITE_TILEMAP_CELL = 16;

void Sprite_Setup(Sprite* sprite, int32_t frameCount, uint8_t type, int16_t xOffset, int16_t yOffset, uint16_t width,
                  uint16_t height, int16_t advance, uint32_t flags, Palette* palette, int32_t textureCount) {
    size_t frameBytes = (static_cast<size_t>(frameCount) + 1) * sizeof(SpriteFrame);
    size_t bytes = frameBytes + static_cast<size_t>(textureCount) * sizeof(Texture);
    uint8_t* block = static_cast<uint8_t*>(Mem_Alloc(8, bytes));
    std::memset(block, 0, bytes);
    sprite->palette = palette;
    sprite->frames = reinterpret_cast<SpriteFrame*>(block);
    sprite->textures = reinterpret_cast<Texture*>(block + frameBytes);
    sprite->textureCount = textureCount;
    sprite->frameCount = static_cast<uint16_t>(frameCount);
    sprite->type = type;
    SpriteFrame* fallback = &sprite->frames[frameCount];
    fallback->xOffset = xOffset;
    fallback->yOffset = yOffset;
    fallback->width = width;
    fallback->height = height;
    fallback->advance = advance;
    fallback->flags = flags;
}

void Sprite_CreateTexture(Sprite* sprite, int32_t index, uint32_t rowBytes, uint32_t width, uint32_t height,
                          uint32_t format, int32_t userValue, uint32_t flags, const void* pixels) {
    Texture_Create(&sprite->textures[index], sprite->palette, rowBytes, width, height, format, userValue,
                   flags | TEXFLAG_UNCOMPRESSED, pixels);
}

void Sprite_SetFrame(Sprite* sprite, int32_t frame, int32_t texture, uint16_t width, uint16_t height, int16_t xOffset,
                     int16_t yOffset, int16_t advance, uint32_t flags, float u0, float v0, float u1, float v1) {
    SpriteFrame* f = &sprite->frames[frame];
    f->texture = &sprite->textures[texture];
    f->width = width;
    f->height = height;
    f->xOffset = xOffset;
    f->yOffset = yOffset;
    f->advance = advance;
    f->flags = flags;
    f->u0 = u0;
    f->v0 = v0;
    f->u1 = u1;
    f->v1 = v1;
}

static const SpriteFrame* Sprite_Default(const Sprite* sprite) { return &sprite->frames[sprite->frameCount]; }
int32_t Sprite_GetDefaultWidth(const Sprite* sprite) { return Sprite_Default(sprite)->width; }
int32_t Sprite_GetDefaultHeight(const Sprite* sprite) { return Sprite_Default(sprite)->height; }
int32_t Sprite_GetDefaultAdvance(const Sprite* sprite) { return Sprite_Default(sprite)->advance; }
int Sprite_IsFixedWidth(const Sprite* sprite) { return (Sprite_Default(sprite)->flags & SPRITE_FIXED_WIDTH) != 0; }

void Sprite_SetFixedWidth(Sprite* sprite, int on) {
    SpriteFrame* fallback = &sprite->frames[sprite->frameCount];
    fallback->flags = on ? (fallback->flags | SPRITE_FIXED_WIDTH) : (fallback->flags & ~SPRITE_FIXED_WIDTH);
}

void Sprite_Free(Sprite* sprite) {
    if (sprite->palette != nullptr) {
        Palette_DeAlloc(sprite->palette);
        Mem_Free(sprite->palette);
        sprite->palette = nullptr;
    }
    if (sprite->table != nullptr) {
        TextBuffer_Delete(sprite->table);
        sprite->table = nullptr;
    }
    for (int32_t i = 0; sprite->frames != nullptr && i < sprite->textureCount; i++) {
        Texture* texture = &sprite->textures[i];
        if (!Direct3D_IsDeviceLost()) {
            RenderMode_CallMethodIfSet(texture->renderMode, Texture_Methods.deAllocTexture, texture);
        }
        std::memset(texture, 0, sizeof(*texture));
    }
    if (sprite->frames != nullptr) {
        Mem_Free(sprite->frames);
    }
    sprite->frames = nullptr;
}

static bool Sprite_HasName(const char* name, const char* extension) { return strcasestr(name, extension) != nullptr; }

/*
Sprite_LoadImage: one frame over the whole image. A file that no reader
takes leaves no texture and the load returns NULL.
*/
static Sprite* Sprite_LoadImage(Sprite* sprite, const char* name) {
    size_t size = 0;
    void* data = Resource_Load(name, &size);
    if (data == nullptr) {
        return nullptr;
    }
    Sprite_Setup(sprite, 1, SPRITE_TYPE_UNREAD, 0, 0, 0, 0, 0, 0, nullptr, 1);
    Texture_CreateFromImage(&sprite->textures[0], name, nullptr, data, size, TEXFLAG_UNCOMPRESSED);
    Texture_ReleaseResource(name);
    Texture* texture = &sprite->textures[0];
    if (texture->deviceTexture == nullptr && texture->modeData == nullptr && !Direct3D_IsDeviceLost()) {
        Sprite_Free(sprite);
        return nullptr;
    }
    Sprite_SetFrame(sprite, 0, 0, texture->width, texture->height, 0, 0, static_cast<int16_t>(texture->width), 0, 0.0f,
                    0.0f, 1.0f, 1.0f);
    SpriteFrame* fallback = &sprite->frames[1];
    fallback->width = texture->width;
    fallback->height = texture->height;
    fallback->advance = static_cast<int16_t>(texture->width);
    sprite->type = static_cast<uint8_t>(texture->format);
    sprite->table = TextBuffer_New(1, 1, sprite);
    TextBuffer_SetCell(sprite->table, 1, 0, 0);
    TextBuffer_UpdateRowWidth(sprite->table, 0);
    return sprite;
}

[[noreturn]] static void Sprite_Invalid(const char* name) { PC_Fatal("Invalid sprite file: %s", name); }

static void Sprite_LoadSingle(Sprite* sprite, const char* name, const uint8_t* data, size_t size) {
    if (size < SPRITE_SINGLE_HEADER) {
        Sprite_Invalid(name);
    }
    uint32_t paletteOffset = Byte_ReadU32LE(data + 12);
    uint32_t rowBytes = Byte_ReadU16LE(data + 22);
    uint32_t width = Byte_ReadU16LE(data + 24);
    uint32_t height = Byte_ReadU16LE(data + 26);
    uint32_t format = TEXFMT_A1R5G5B5;
    if (paletteOffset != 0) {
        if (!Texture_InFile(paletteOffset, PALETTE_BLOCK_SIZE, size)) {
            Sprite_Invalid(name);
        }
        format = Byte_ReadU32LE(data + paletteOffset + 12);
    }
    if (!Texture_InFile(SPRITE_SINGLE_HEADER, Texture_SourceBytes(format, rowBytes, width, height), size)) {
        Sprite_Invalid(name);
    }
    Palette* palette = paletteOffset != 0 ? Palette_AllocFromBlock(data + paletteOffset, &format) : nullptr;
    Sprite_Setup(sprite, 1, static_cast<uint8_t>(format), 0, 0, static_cast<uint16_t>(width),
                 static_cast<uint16_t>(height), 0, SPRITE_FIXED_WIDTH, palette, 1);
    Sprite_CreateTexture(sprite, 0, rowBytes, width, height, format, 0, 0, data + SPRITE_SINGLE_HEADER);
    Sprite_SetFrame(sprite, 0, 0, static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, 0, 0, 0.0f, 0.0f,
                    1.0f, 1.0f);
}

// The facts of one list entry, read from its kind's layout.
struct SpriteEntry {
    uint32_t offset, format, rowBytes, width, height, flags;
    int16_t advance, xOffset, yOffset;
};

static SpriteEntry Sprite_ReadEntry(const uint8_t* data, uint32_t kind, uint32_t index, uint32_t listFormat) {
    SpriteEntry e{};
    if (kind == QIMG_LIST) {
        const uint8_t* at = data + QIMG_LIST_HEADER + static_cast<size_t>(index) * QIMG_LIST7_ENTRY;
        e.offset = Byte_ReadU32LE(at);
        e.format = listFormat;
        e.rowBytes = Byte_ReadU32LE(at + 4);
        e.width = Byte_ReadU32LE(at + 8);
        e.height = Byte_ReadU32LE(at + 12);
        e.advance = static_cast<int16_t>(Byte_ReadU32LE(at + 16));
        e.xOffset = static_cast<int16_t>(Byte_ReadU32LE(at + 32));
        e.yOffset = static_cast<int16_t>(Byte_ReadU32LE(at + 36));
    } else {
        const uint8_t* at = data + QIMG_LIST_HEADER + static_cast<size_t>(index) * QIMG_LIST9_ENTRY;
        e.offset = Byte_ReadU32LE(at);
        e.format = Byte_ReadU32LE(at + 4);
        e.rowBytes = Byte_ReadU16LE(at + 8);
        e.width = Byte_ReadU16LE(at + 10);
        e.height = Byte_ReadU16LE(at + 12);
        e.advance = static_cast<int16_t>(Byte_ReadU16LE(at + 14));
        e.xOffset = static_cast<int16_t>(Byte_ReadU16LE(at + 22));
        e.yOffset = static_cast<int16_t>(Byte_ReadU16LE(at + 24));
        e.flags = Byte_ReadU32LE(at + 28);
    }
    return e;
}

/*
Sprite_LoadList: kinds 7 and 9. The header, every entry with its pixels,
the palette block and the tile map are checked before anything is made.
*/
static void Sprite_LoadList(Sprite* sprite, const char* name, const uint8_t* data, size_t size, uint32_t kind) {
    if (size < QIMG_LIST_HEADER) {
        Sprite_Invalid(name);
    }
    uint32_t paletteOffset = Byte_ReadU32LE(data + 24);
    uint32_t mapOffset = Byte_ReadU32LE(data + 28);
    uint32_t count = Byte_ReadU32LE(data + 32);
    uint32_t format = Byte_ReadU32LE(data + 48);
    int32_t userValue = static_cast<int16_t>(Byte_ReadU16LE(data + 18));
    uint32_t entrySize = kind == QIMG_LIST ? QIMG_LIST7_ENTRY : QIMG_LIST9_ENTRY;
    if (count > 65535 || !Texture_InFile(QIMG_LIST_HEADER, static_cast<uint64_t>(count) * entrySize, size)) {
        Sprite_Invalid(name);
    }
    if (paletteOffset != 0) {
        if (!Texture_InFile(paletteOffset, PALETTE_BLOCK_SIZE, size)) {
            Sprite_Invalid(name);
        }
        format = Byte_ReadU32LE(data + paletteOffset + 12);
    }
    for (uint32_t i = 0; i < count; i++) {
        SpriteEntry e = Sprite_ReadEntry(data, kind, i, format);
        if (!Texture_InFile(e.offset, Texture_SourceBytes(e.format, e.rowBytes, e.width, e.height), size)) {
            Sprite_Invalid(name);
        }
    }
    if (mapOffset != 0) {
        if (!Texture_InFile(mapOffset, SPRITE_TILEMAP_HEADER, size)) {
            Sprite_Invalid(name);
        }
        uint32_t columns = Byte_ReadU32LE(data + mapOffset + 16);
        uint32_t rows = Byte_ReadU32LE(data + mapOffset + 20);
        if (columns > 32767 || rows > 32767 ||
            !Texture_InFile(static_cast<uint64_t>(mapOffset) + SPRITE_TILEMAP_HEADER,
                            static_cast<uint64_t>(columns) * rows * SPRITE_TILEMAP_CELL, size)) {
            Sprite_Invalid(name);
        }
    }
    Palette* palette = paletteOffset != 0 ? Palette_AllocFromBlock(data + paletteOffset, &format) : nullptr;
    Sprite_Setup(sprite, static_cast<int32_t>(count), static_cast<uint8_t>(format), 0, 0,
                 static_cast<uint16_t>(Byte_ReadU32LE(data + 40)), static_cast<uint16_t>(Byte_ReadU32LE(data + 44)), 0,
                 count == 1 ? SPRITE_FIXED_WIDTH : 0, palette, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; i++) {
        SpriteEntry e = Sprite_ReadEntry(data, kind, i, format);
        Sprite_CreateTexture(sprite, static_cast<int32_t>(i), e.rowBytes, e.width, e.height, e.format, userValue, e.flags,
                             data + e.offset);
        Sprite_SetFrame(sprite, static_cast<int32_t>(i), static_cast<int32_t>(i), static_cast<uint16_t>(e.width),
                        static_cast<uint16_t>(e.height), e.xOffset, e.yOffset, e.advance, e.flags, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    if (mapOffset != 0) {
        sprite->table = TextBuffer_FromSpriteMap(sprite, data + mapOffset);
    }
}

Sprite* Sprite_Load(Sprite* sprite, const char* name) {
    if (Sprite_HasName(name, ".tga") || Sprite_HasName(name, ".jpg") || Sprite_HasName(name, ".png") ||
        Sprite_HasName(name, ".bmp")) {
        return Sprite_LoadImage(sprite, name);
    }
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(name, &size));
    if (data == nullptr) {
        return nullptr;
    }
    if (KZFF_CheckImage(data, size) && KZFF_GetForm(data) == KZFF_FourCC("FONT")) {
        return Sprite_LoadFont(sprite, data, size, name);
    }
    uint32_t kind = QIMG_GetKind(data, size);
    switch (kind) {
        case QIMG_SPRITE: Sprite_LoadSingle(sprite, name, data, size); break;
        case QIMG_LIST:
        case QIMG_LIST_FORMATS: Sprite_LoadList(sprite, name, data, size, kind); break;
        case 5:
        case 10: PC_Fatal("The font '%s' must be packed. Ask Halde.", name);
        default: Sprite_Invalid(name);
    }
    Resource_Free(name);
    return sprite;
}
