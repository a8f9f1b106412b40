// "QIMG" lists of kinds 7 and 9 (texture lists and sprite lists): the one
// checked parser of their header and entries, shared by the texture-list
// and the sprite loaders, so that every entry meets the same checks
// whichever loader and render mode take it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/texture.h"

// A list header as read from the file.
struct QIMGList {
    const uint8_t* data;
    size_t size;
    uint32_t kind;           // QIMG_LIST or QIMG_LIST_FORMATS
    uint32_t count;
    uint32_t paletteOffset;  // 0 = none; else its block lies inside the file
    uint32_t mapOffset;      // 0 = none; the sprite loader checks the tile map
    uint32_t headerFormat;   // the format word at offset 48
    uint32_t defaultWidth;
    uint32_t defaultHeight;
    int32_t userValue;       // the s16 at offset 18, sign-extended
};

// One entry as its kind lays it out.
struct QIMGListEntry {
    TextureSource source;  // kind 7: the list's format; kind 9: the entry's own
    uint32_t flags;        // kind 9 only
    int16_t advance;
    int16_t xOffset;
    int16_t yOffset;
};

// Reads a header: kind 7 or 9, the whole header and every entry record
// inside the file, and the palette block (when there is one) inside it.
// 1 when it holds; else 0 with the reason in `reason` (room bytes).
int QIMGList_Open(const uint8_t* data, size_t size, QIMGList* list, char* reason, size_t room);
// The format word of the list's palette block (the list has one).
uint32_t QIMGList_PaletteFormat(const QIMGList* list);
// Reads entry `index` (below the count) and checks its pixels with
// Texture_CheckSource; `listFormat` is the format of every kind-7 entry.
// 1 when it holds; else 0 with the reason, which names the entry.
int QIMGList_ReadEntry(const QIMGList* list, uint32_t index, uint32_t listFormat, QIMGListEntry* entry, char* reason,
                       size_t room);
// Every entry read and checked; 0 with the first failing entry's reason.
int QIMGList_CheckEntries(const QIMGList* list, uint32_t listFormat, char* reason, size_t room);
