// Writers of the "QIMG" files the texture and sprite loaders read: single
// textures (kinds 2 and 11), palette files, single-frame sprites (kind 1)
// and lists (kinds 7 and 9, with a palette block and a tile map). The tools
// write their textures, palettes and sprites through them, and the texture
// fuzz entry writes what the loaders read and reads it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/qimglist.h"

// The fields of a single texture file, as the texture loader reads them.
struct QImgTextureFields {
    uint32_t kind;       // QIMG_TEXTURE or QIMG_TEXTURE_CHUNK
    uint32_t format;     // the engine pixel format
    uint32_t flags;      // kind 11 only: the request flags the file keeps
    uint32_t userValue;  // the render mode's word (16 bits)
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;   // bytes from one row of pixels to the next
};

/*
QImgWriter_Texture: the header of the fields' kind, then rowBytes x height
bytes of `pixels`. Empty when a field does not fit its place in the header
(sizes, row bytes and the user value 16 bits, a kind-2 format 16 bits) or
the kind is neither 2 nor 11.
*/
std::vector<uint8_t> QImgWriter_Texture(const QImgTextureFields* fields, const uint8_t* pixels);

// A palette file: the header (format at 12), then 256 entries of 4 bytes
// (blue, green, red, unused) copied from `entries`.
std::vector<uint8_t> QImgWriter_Palette(uint32_t format, const uint8_t* entries);

/*
QImgWriter_Sprite: a single-frame sprite: the header (row bytes, width and
height 16 bits each), rowBytes x height bytes of `pixels`, then the palette
block of PALETTE_BLOCK_SIZE bytes when `paletteBlock` is given (its offset
in the header). Empty when a size does not fit.
*/
std::vector<uint8_t> QImgWriter_Sprite(uint32_t rowBytes, uint32_t width, uint32_t height, const uint8_t* pixels,
                                       const uint8_t* paletteBlock);

// A list's header fields as the list parser reads them.
struct QImgListFields {
    uint32_t kind;          // QIMG_LIST or QIMG_LIST_FORMATS
    uint32_t headerFormat;  // the format of a kind-7 list without a palette
    uint32_t defaultWidth;
    uint32_t defaultHeight;
    int32_t userValue;      // 16 bits, signed
};

// One entry of a list: what the parser reads of it (the writer places the
// pixels, so the source's offset is not used; a kind-7 entry's format is the
// list's) and its rowBytes x height pixel bytes.
struct QImgListImage {
    QIMGListEntry entry;
    const uint8_t* pixels;
};

/*
QImgWriter_List: the header, `count` entries, every entry's pixels in
order, the palette block when `paletteBlock` is given, and the tile map of
`mapBytes` bytes (SPRITE_TILEMAP_HEADER bytes, then the cells) when `map`
is given. Empty when a field does not fit its place (a kind-9 entry keeps
row bytes and sizes in 16 bits) or the file would pass 4 GB.
*/
std::vector<uint8_t> QImgWriter_List(const QImgListFields* fields, const QImgListImage* images, uint32_t count,
                                     const uint8_t* paletteBlock, const uint8_t* map, size_t mapBytes);
