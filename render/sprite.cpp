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
#include "render/qimglist.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "script/textbuffer.h"

// Allocates the frames and textures as one zeroed block: frameCount + 1 frames first, then
// textureCount texture records. With 3 frames and 2 textures, frames[0] to frames[2] are the real
// ones, frames[3] is the default frame, and the textures start right behind it. An earlier block
// is overwritten without being released, so the sprite must hold nothing when this is called. The
// table field is left untouched.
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
    // The default frame sits at index frameCount. It gets no texture and keeps the zeroed texture
    // coordinates; it only carries fallback measures and flags.
    SpriteFrame* fallback = &sprite->frames[frameCount];
    fallback->xOffset = xOffset;
    fallback->yOffset = yOffset;
    fallback->width = width;
    fallback->height = height;
    fallback->advance = advance;
    fallback->flags = flags;
}

// Needs Sprite_Setup first, because both the texture record and the palette it passes on are put
// in place there. TEXFLAG_UNCOMPRESSED is added to whatever flags the caller gives.
void Sprite_CreateTexture(Sprite* sprite, int32_t index, uint32_t rowBytes, uint32_t width, uint32_t height,
                          uint32_t format, int32_t userValue, uint32_t flags, const void* pixels) {
    Texture_Create(&sprite->textures[index], sprite->palette, rowBytes, width, height, format, userValue,
                   flags | TEXFLAG_UNCOMPRESSED, pixels);
}

// Stores a pointer to the texture record inside the sprite's own block, so frames stay valid only
// as long as that block, and several frames may share one texture with different coordinates.
// Neither index is checked against the counts.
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

// The getters below all read this extra frame, so they need a sprite that has been set up and not
// yet freed.
static const SpriteFrame* Sprite_Default(const Sprite* sprite) { return &sprite->frames[sprite->frameCount]; }
int32_t Sprite_GetDefaultWidth(const Sprite* sprite) { return Sprite_Default(sprite)->width; }
int32_t Sprite_GetDefaultHeight(const Sprite* sprite) { return Sprite_Default(sprite)->height; }
int32_t Sprite_GetDefaultAdvance(const Sprite* sprite) { return Sprite_Default(sprite)->advance; }
int Sprite_IsFixedWidth(const Sprite* sprite) { return (Sprite_Default(sprite)->flags & SPRITE_FIXED_WIDTH) != 0; }

// Changes only the SPRITE_FIXED_WIDTH bit of the default frame; its other flags and the flags of
// the real frames stay as they are.
void Sprite_SetFixedWidth(Sprite* sprite, int on) {
    SpriteFrame* fallback = &sprite->frames[sprite->frameCount];
    fallback->flags = on ? (fallback->flags | SPRITE_FIXED_WIDTH) : (fallback->flags & ~SPRITE_FIXED_WIDTH);
}

// Releases the palette, the table, the textures and then the shared block. Palette, table and
// frames are set to null on the way, so a second call finds nothing left to do.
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
    // Tests frames rather than textures, because the texture records live in the frame block and
    // the textures pointer isn't cleared here.
    for (int32_t i = 0; sprite->frames != nullptr && i < sprite->textureCount; i++) {
        Texture* texture = &sprite->textures[i];
        // With the device lost the release method is skipped, but the record is cleared all the
        // same.
        if (!Direct3D_IsDeviceLost()) {
            RenderMode_CallMethodIfSet(texture->renderMode, Texture_Methods.deAllocTexture, texture);
        }
        std::memset(texture, 0, sizeof(*texture));
    }
    // This one call frees the texture records too, so it has to come after the loop.
    if (sprite->frames != nullptr) {
        Mem_Free(sprite->frames);
    }
    sprite->frames = nullptr;
}

// Matches the extension anywhere in the name and in either case, so "a.PNG" and "a.png.old" both
// count as ".png".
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
    // The texture record has to exist before the image can be read into it, so the block is made
    // with zero sizes and the unread type; the real values are filled in below.
    Sprite_Setup(sprite, 1, SPRITE_TYPE_UNREAD, 0, 0, 0, 0, 0, 0, nullptr, 1);
    Texture_CreateFromImage(&sprite->textures[0], name, nullptr, data, size, TEXFLAG_UNCOMPRESSED);
    Texture_ReleaseResource(name);
    Texture* texture = &sprite->textures[0];
    // A texture with neither a device texture nor mode data means the file could not be read.
    // While the device is lost, their absence proves nothing, so the sprite is kept.
    if (texture->deviceTexture == nullptr && texture->modeData == nullptr && !Direct3D_IsDeviceLost()) {
        Sprite_Free(sprite);
        return nullptr;
    }
    Sprite_SetFrame(sprite, 0, 0, texture->width, texture->height, 0, 0, static_cast<int16_t>(texture->width), 0, 0.0f,
                    0.0f, 1.0f, 1.0f);
    // With one real frame, index 1 is the default frame; it now gets the size that wasn't known at
    // setup.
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

// Declared as not returning, so the loaders can treat each check as passed on the line after it.
[[noreturn]] static void Sprite_Invalid(const char* name) { PC_Fatal("Invalid sprite file: %s", name); }

// The same, going on to say what is wrong with the file.
[[noreturn]] static void Sprite_InvalidBecause(const char* name, const char* reason) {
    PC_Fatal("Invalid sprite file: %s\n\n%s", name, reason);
}

// Runs every check before Sprite_Setup allocates anything. The 28-byte header check also covers
// the fixed reads below, the last of which takes bytes 26 and 27.
static void Sprite_LoadSingle(Sprite* sprite, const char* name, const uint8_t* data, size_t size) {
    if (size < SPRITE_SINGLE_HEADER) {
        Sprite_InvalidBecause(name, "header cut short");
    }
    // An offset of 0 means the file has no palette, and the pixels are then taken as A1R5G5B5.
    // Otherwise the format comes from the palette block, which must lie within the file before it
    // is read.
    uint32_t paletteOffset = Byte_ReadU32LE(data + 12);
    uint32_t format = TEXFMT_A1R5G5B5;
    if (paletteOffset != 0) {
        if (!Texture_InFile(paletteOffset, PALETTE_BLOCK_SIZE, size)) {
            Sprite_InvalidBecause(name, "palette block past the end of the file");
        }
        format = Byte_ReadU32LE(data + paletteOffset + 12);
    }
    TextureSource source{SPRITE_SINGLE_HEADER, format, Byte_ReadU16LE(data + 22), Byte_ReadU16LE(data + 24),
                         Byte_ReadU16LE(data + 26)};
    char reason[200];
    if (!Texture_CheckSource(&source, size, reason, sizeof(reason))) {
        Sprite_InvalidBecause(name, reason);
    }
    // The format is passed by address, so the calls below use whatever value it holds after this
    // one.
    Palette* palette = paletteOffset != 0 ? Palette_AllocFromBlock(data + paletteOffset, &format) : nullptr;
    uint16_t width = static_cast<uint16_t>(source.width);
    uint16_t height = static_cast<uint16_t>(source.height);
    Sprite_Setup(sprite, 1, static_cast<uint8_t>(format), 0, 0, width, height, 0, SPRITE_FIXED_WIDTH, palette, 1);
    Sprite_CreateTexture(sprite, 0, source.rowBytes, source.width, source.height, format, 0, 0,
                         data + SPRITE_SINGLE_HEADER);
    Sprite_SetFrame(sprite, 0, 0, width, height, 0, 0, 0, 0, 0.0f, 0.0f, 1.0f, 1.0f);
}

/*
Sprite_LoadList: kinds 7 and 9. The header, every entry with its pixels
(through the list parser the texture lists share), the palette block and
the tile map are checked before anything is made.
*/
static void Sprite_LoadList(Sprite* sprite, const char* name, const uint8_t* data, size_t size) {
    QIMGList list;
    char reason[200];
    if (!QIMGList_Open(data, size, &list, reason, sizeof(reason))) {
        Sprite_InvalidBecause(name, reason);
    }
    // frameCount is stored in 16 bits: 65536 frames would be kept as 0.
    if (list.count > 65535) {
        Sprite_InvalidBecause(name, "more than 65535 frames");
    }
    uint32_t format = list.paletteOffset != 0 ? QIMGList_PaletteFormat(&list) : list.headerFormat;
    if (!QIMGList_CheckEntries(&list, format, reason, sizeof(reason))) {
        Sprite_InvalidBecause(name, reason);
    }
    if (list.mapOffset != 0) {
        if (!Texture_InFile(list.mapOffset, SPRITE_TILEMAP_HEADER, size)) {
            Sprite_InvalidBecause(name, "tile map past the end of the file");
        }
        uint32_t columns = Byte_ReadU32LE(data + list.mapOffset + 16);
        uint32_t rows = Byte_ReadU32LE(data + list.mapOffset + 20);
        // The cell size is worked out in 64 bits, since 32767 x 32767 cells of 16 bytes exceed 32
        // bits. A map of 10 columns and 5 rows at offset 100 needs 800 bytes from 136 on, so the
        // file must reach 936.
        if (columns > 32767 || rows > 32767 ||
            !Texture_InFile(static_cast<uint64_t>(list.mapOffset) + SPRITE_TILEMAP_HEADER,
                            static_cast<uint64_t>(columns) * rows * SPRITE_TILEMAP_CELL, size)) {
            Sprite_InvalidBecause(name, "tile map cells past the end of the file");
        }
    }
    Palette* palette = list.paletteOffset != 0 ? Palette_AllocFromBlock(data + list.paletteOffset, &format) : nullptr;
    int32_t count = static_cast<int32_t>(list.count);
    Sprite_Setup(sprite, count, static_cast<uint8_t>(format), 0, 0, static_cast<uint16_t>(list.defaultWidth),
                 static_cast<uint16_t>(list.defaultHeight), 0, count == 1 ? SPRITE_FIXED_WIDTH : 0, palette, count);
    for (int32_t i = 0; i < count; i++) {
        QIMGListEntry e;
        // No failure is handled here, as the list gets this far only once QIMGList_CheckEntries
        // has accepted it.
        QIMGList_ReadEntry(&list, static_cast<uint32_t>(i), format, &e, reason, sizeof(reason));
        Sprite_CreateTexture(sprite, i, e.source.rowBytes, e.source.width, e.source.height, e.source.format,
                             list.userValue, e.flags, data + e.source.offset);
        // Frames and textures pair up one to one, each frame covering its whole texture.
        Sprite_SetFrame(sprite, i, i, static_cast<uint16_t>(e.source.width), static_cast<uint16_t>(e.source.height),
                        e.xOffset, e.yOffset, e.advance, e.flags, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    if (list.mapOffset != 0) {
        sprite->table = TextBuffer_FromSpriteMap(sprite, data + list.mapOffset);
    }
}

// Picks the loader by name for image files and by content for the rest. Returns null when the
// resource can't be loaded or an image can't be read; a bad sprite file ends in a fatal error
// instead.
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
    // Fonts return from here, so the Resource_Free at the end isn't reached for them.
    if (KZFF_CheckImage(data, size) && KZFF_GetForm(data) == KZFF_FourCC("FONT")) {
        return Sprite_LoadFont(sprite, data, size, name);
    }
    uint32_t kind = QIMG_GetKind(data, size);
    switch (kind) {
        case QIMG_SPRITE: Sprite_LoadSingle(sprite, name, data, size); break;
        case QIMG_LIST:
        case QIMG_LIST_FORMATS: Sprite_LoadList(sprite, name, data, size); break;
        case 5:
        case 10: PC_Fatal("The font '%s' must be packed. Ask Halde.", name);
        default: Sprite_Invalid(name);
    }
    // Freed only now, because the loaders above read headers and pixels straight from this data.
    Resource_Free(name);
    return sprite;
}
