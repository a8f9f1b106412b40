// Fuzz entry: the engine's texture files. The first byte picks the loader
// (a single texture, a texture list, a sprite, a palette, texture chunks in
// a KZFF image, a Targa image through the sprite loader); the rest is the
// file. The textures go to the real offscreen-buffer mode, and every one
// made is read as its renderer and the Direct3D mode read source pixels
// (fuzz_texture_support.h), so a file that lies about its pixels is caught
// here; every texture and palette is released again, so that an input
// leaves no block behind. A single texture, a palette or a "QIMG" sprite
// that loads is written again through the file writers and read back: the
// second read must give the same texture (sizes, format and the pixels the
// render mode keeps), the same palette, or the same sprite (frames,
// textures, palette colours) from the same list fields, entries, palette
// block and tile map; and writing what was read again gives the same bytes.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_texture_support.h"
#include "render/palette.h"
#include "core/byteorder.h"
#include "render/offscreen.h"
#include "render/qimglist.h"
#include "render/qimgwriter.h"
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

// The bytes of a written file as a static resource of that name, loaded by `load`, then removed.
template <typename Load>
static void Fuzz_WithResource(const char* name, const std::vector<uint8_t>& bytes, Load load) {
    ResourceNode* node = Resource_AddStatic(name, bytes.data(), bytes.size());
    load();
    Resource_FreeNode(node);
}

/*
Fuzz_TextureRoundTrip: the texture a single-texture file of `kind` gave,
written as a file of that kind and loaded again: the same sizes, row
bytes, format and pixel bytes; written again, the same bytes.
*/
static void Fuzz_TextureRoundTrip(uint32_t kind, const Texture* first) {
    if (first->modeData == nullptr || (kind != QIMG_TEXTURE && kind != QIMG_TEXTURE_CHUNK)) {
        return;
    }
    QImgTextureFields fields{kind, first->format, 0, 0, first->width, first->height, first->rowBytes};
    std::vector<uint8_t> written = QImgWriter_Texture(&fields, static_cast<const uint8_t*>(first->modeData));
    if (written.empty()) {
        __builtin_trap();  // what a file gave fits a file
    }
    Texture second{};
    Fuzz_WithResource("RAM:FUZZ_AGAIN.TEX", written, [&] { Texture_Load("RAM:FUZZ_AGAIN.TEX", nullptr, &second); });
    size_t bytes = static_cast<size_t>(first->rowBytes) * first->height;
    if (second.modeData == nullptr || second.width != first->width || second.height != first->height ||
        second.rowBytes != first->rowBytes || second.format != first->format ||
        (bytes > 0 && std::memcmp(second.modeData, first->modeData, bytes) != 0)) {
        __builtin_trap();
    }
    QImgTextureFields again{kind, second.format, 0, 0, second.width, second.height, second.rowBytes};
    if (QImgWriter_Texture(&again, static_cast<const uint8_t*>(second.modeData)) != written) {
        __builtin_trap();
    }
    Texture_DeAlloc(&second);
}

/*
Fuzz_PaletteRoundTrip: a palette file's format and entries, written and
read again: the same format and entries, and the same bytes when written
again; the written file loads as a palette.
*/
static void Fuzz_PaletteRoundTrip(const uint8_t* data, size_t size) {
    uint32_t format = 0;
    const uint8_t* entries = nullptr;
    if (!Palette_ReadFile(data, size, &format, &entries)) {
        return;
    }
    std::vector<uint8_t> written = QImgWriter_Palette(format, entries);
    uint32_t formatAgain = 0;
    const uint8_t* entriesAgain = nullptr;
    if (!Palette_ReadFile(written.data(), written.size(), &formatAgain, &entriesAgain) || formatAgain != format ||
        std::memcmp(entriesAgain, entries, PALETTE_BLOCK_SIZE - 16) != 0 ||
        QImgWriter_Palette(formatAgain, entriesAgain) != written) {
        __builtin_trap();
    }
    Palette palette{};
    Fuzz_WithResource("RAM:FUZZ_AGAIN.PAL", written, [&] { Palette_Load("RAM:FUZZ_AGAIN.PAL", &palette); });
    Palette_DeAlloc(&palette);
}

// The same texture record and source pixels.
static bool Fuzz_SameTexture(const Texture* a, const Texture* b) {
    if (a->width != b->width || a->height != b->height || a->rowBytes != b->rowBytes || a->format != b->format ||
        (a->modeData == nullptr) != (b->modeData == nullptr)) {
        return false;
    }
    size_t bytes = static_cast<size_t>(a->rowBytes) * a->height;
    return a->modeData == nullptr || bytes == 0 || std::memcmp(a->modeData, b->modeData, bytes) == 0;
}

// The same frames, textures, type and palette colours.
static bool Fuzz_SameSprite(const Sprite* a, const Sprite* b) {
    if (a->textureCount != b->textureCount || a->frameCount != b->frameCount || a->type != b->type ||
        (a->palette == nullptr) != (b->palette == nullptr) || (a->table == nullptr) != (b->table == nullptr)) {
        return false;
    }
    for (int32_t i = 0; i < a->textureCount; i++) {
        if (!Fuzz_SameTexture(&a->textures[i], &b->textures[i])) {
            return false;
        }
    }
    for (int32_t i = 0; i <= a->frameCount; i++) {
        const SpriteFrame& x = a->frames[i];
        const SpriteFrame& y = b->frames[i];
        if ((x.texture == nullptr ? -1 : x.texture - a->textures) != (y.texture == nullptr ? -1 : y.texture - b->textures) ||
            x.flags != y.flags || x.xOffset != y.xOffset || x.yOffset != y.yOffset || x.width != y.width ||
            x.height != y.height || x.advance != y.advance) {
            return false;
        }
    }
    return a->palette == nullptr || std::memcmp(OffscreenTexture_GetPaletteTable(a->palette),
                                                OffscreenTexture_GetPaletteTable(b->palette),
                                                256 * sizeof(uint16_t)) == 0;
}

// The sprite a written file loads as; a written file that does not load is a find.
static void Fuzz_LoadWrittenSprite(const std::vector<uint8_t>& written, Sprite* second) {
    Fuzz_WithResource("RAM:FUZZ_AGAIN.SPR", written, [&] {
        try {
            if (Sprite_Load(second, "RAM:FUZZ_AGAIN.SPR") == nullptr) {
                __builtin_trap();
            }
        } catch (const fuzz::Fatal&) {
            __builtin_trap();
        }
    });
}

/*
Fuzz_ListImages: what the list parser reads of a list whose sprite
loaded: its header fields, every entry with its pixels, the palette block
and the tile map (SPRITE_TILEMAP_HEADER bytes and its cells).
*/
struct FuzzListRead {
    QImgListFields fields;
    std::vector<QImgListImage> images;
    const uint8_t* palette;
    const uint8_t* map;
    size_t mapBytes;
};
static bool Fuzz_ReadList(const uint8_t* data, size_t size, FuzzListRead* out) {
    QIMGList list;
    char reason[200];
    if (!QIMGList_Open(data, size, &list, reason, sizeof(reason))) {
        return false;
    }
    uint32_t format = list.paletteOffset != 0 ? QIMGList_PaletteFormat(&list) : list.headerFormat;
    out->fields = QImgListFields{list.kind, list.headerFormat, list.defaultWidth, list.defaultHeight, list.userValue};
    out->images.assign(list.count, QImgListImage{});
    for (uint32_t i = 0; i < list.count; i++) {
        if (!QIMGList_ReadEntry(&list, i, format, &out->images[i].entry, reason, sizeof(reason))) {
            return false;
        }
        out->images[i].pixels = data + out->images[i].entry.source.offset;
    }
    out->palette = list.paletteOffset != 0 ? data + list.paletteOffset : nullptr;
    out->map = list.mapOffset != 0 ? data + list.mapOffset : nullptr;
    out->mapBytes = 0;
    if (out->map != nullptr) {
        uint64_t cells = static_cast<uint64_t>(Byte_ReadU32LE(out->map + 16)) * Byte_ReadU32LE(out->map + 20);
        out->mapBytes = SPRITE_TILEMAP_HEADER + static_cast<size_t>(cells) * SPRITE_TILEMAP_CELL;
    }
    return true;
}

static bool Fuzz_SameEntry(const QIMGListEntry& a, const QIMGListEntry& b) {
    return a.source.format == b.source.format && a.source.rowBytes == b.source.rowBytes &&
           a.source.width == b.source.width && a.source.height == b.source.height && a.flags == b.flags &&
           a.advance == b.advance && a.xOffset == b.xOffset && a.yOffset == b.yOffset;
}

/*
Fuzz_SpriteRoundTrip: a "QIMG" sprite that loaded (kind 1, 7 or 9),
written from what was read of it and loaded again. A list is read back
through the list parser to the same fields, entries, pixels, palette block
and tile map; a single frame is written from its texture and the palette
block its header names. Both load to the same sprite, and writing the
second read gives the same bytes.
*/
static void Fuzz_SpriteRoundTrip(const uint8_t* data, size_t size, const Sprite* first) {
    uint32_t kind = QIMG_GetKind(data, size);
    std::vector<uint8_t> written;
    if (kind == QIMG_SPRITE) {
        const Texture& t = first->textures[0];
        uint32_t paletteOffset = Byte_ReadU32LE(data + 12);
        const uint8_t* block = paletteOffset != 0 ? data + paletteOffset : nullptr;
        written = QImgWriter_Sprite(t.rowBytes, t.width, t.height, static_cast<const uint8_t*>(t.modeData), block);
        if (written.empty() || t.modeData == nullptr) {
            __builtin_trap();
        }
        Sprite second{};
        Fuzz_LoadWrittenSprite(written, &second);
        const Texture& u = second.textures[0];
        if (!Fuzz_SameSprite(first, &second) ||
            QImgWriter_Sprite(u.rowBytes, u.width, u.height, static_cast<const uint8_t*>(u.modeData),
                              paletteOffset != 0 ? written.data() + Byte_ReadU32LE(written.data() + 12) : nullptr) !=
                written) {
            __builtin_trap();
        }
        Sprite_Free(&second);
        return;
    }
    if (kind != QIMG_LIST && kind != QIMG_LIST_FORMATS) {
        return;
    }
    FuzzListRead read;
    if (!Fuzz_ReadList(data, size, &read)) {
        __builtin_trap();  // the sprite loader took it
    }
    written = QImgWriter_List(&read.fields, read.images.data(), static_cast<uint32_t>(read.images.size()), read.palette,
                              read.map, read.mapBytes);
    FuzzListRead again;
    if (written.empty() || !Fuzz_ReadList(written.data(), written.size(), &again) ||
        std::memcmp(&again.fields, &read.fields, sizeof(read.fields)) != 0 ||
        again.images.size() != read.images.size() || (again.palette == nullptr) != (read.palette == nullptr) ||
        (again.palette != nullptr && std::memcmp(again.palette, read.palette, PALETTE_BLOCK_SIZE) != 0) ||
        again.mapBytes != read.mapBytes || (again.map == nullptr) != (read.map == nullptr) ||
        (again.map != nullptr && std::memcmp(again.map, read.map, read.mapBytes) != 0)) {
        __builtin_trap();
    }
    for (size_t i = 0; i < read.images.size(); i++) {
        const TextureSource& source = read.images[i].entry.source;
        size_t bytes = static_cast<size_t>(source.rowBytes) * source.height;
        if (!Fuzz_SameEntry(again.images[i].entry, read.images[i].entry) ||
            (bytes > 0 && std::memcmp(again.images[i].pixels, read.images[i].pixels, bytes) != 0)) {
            __builtin_trap();
        }
    }
    if (QImgWriter_List(&again.fields, again.images.data(), static_cast<uint32_t>(again.images.size()), again.palette,
                        again.map, again.mapBytes) != written) {
        __builtin_trap();
    }
    Sprite second{};
    Fuzz_LoadWrittenSprite(written, &second);
    if (!Fuzz_SameSprite(first, &second)) {
        __builtin_trap();
    }
    Sprite_Free(&second);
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
                Fuzz_TextureRoundTrip(QIMG_GetKind(bytes, file.size()), &texture);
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
                    if (which == 2) {
                        Fuzz_SpriteRoundTrip(bytes, file.size(), &sprite);
                    }
                    Sprite_Free(&sprite);
                }
                break;
            case 3:
                Palette_Load(names[3], &palette);
                Palette_DeAlloc(&palette);
                Fuzz_PaletteRoundTrip(bytes, file.size());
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
