// "QIMG" lists of kinds 7 and 9: the header and entry parser. Every field
// is read through the bounded little-endian readers after the record it
// belongs to was found inside the file.
#include "render/qimglist.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "render/palette.h"

// Header offsets of the list layout.
constexpr uint32_t QIMGLIST_USER_VALUE = 18;
// The palette and map words are byte offsets from the start of the file, and zero stands for an
// absent block.
constexpr uint32_t QIMGLIST_PALETTE = 24;
constexpr uint32_t QIMGLIST_MAP = 28;
constexpr uint32_t QIMGLIST_COUNT = 32;
constexpr uint32_t QIMGLIST_WIDTH = 40;
constexpr uint32_t QIMGLIST_HEIGHT = 44;
constexpr uint32_t QIMGLIST_FORMAT = 48;

// `reason` is written only on failure. A failure after the header check leaves `list` filled with
// values from the file, so its fields count only when the result is 1.
int QIMGList_Open(const uint8_t* data, size_t size, QIMGList* list, char* reason, size_t room) {
    std::memset(list, 0, sizeof(*list));
    uint32_t kind = QIMG_GetKind(data, size);
    if (kind != QIMG_LIST && kind != QIMG_LIST_FORMATS) {
        std::snprintf(reason, room, "not a list of kind 7 or 9");
        return 0;
    }
    // The fixed-offset reads below reach byte 51 (the format word at 48), so the size must be
    // settled before them.
    if (size < QIMG_LIST_HEADER) {
        std::snprintf(reason, room, "header cut short (%zu bytes of %u)", size, QIMG_LIST_HEADER);
        return 0;
    }
    // The list borrows the caller's buffer, which must outlive every later QIMGList_ReadEntry and
    // QIMGList_PaletteFormat call.
    list->data = data;
    list->size = size;
    list->kind = kind;
    list->count = Byte_ReadU32LE(data + QIMGLIST_COUNT);
    list->paletteOffset = Byte_ReadU32LE(data + QIMGLIST_PALETTE);
    list->mapOffset = Byte_ReadU32LE(data + QIMGLIST_MAP);
    list->headerFormat = Byte_ReadU32LE(data + QIMGLIST_FORMAT);
    list->defaultWidth = Byte_ReadU32LE(data + QIMGLIST_WIDTH);
    list->defaultHeight = Byte_ReadU32LE(data + QIMGLIST_HEIGHT);
    // Going through int16_t keeps the sign: 0xFFFE in the file becomes -2, not 65534.
    list->userValue = static_cast<int16_t>(Byte_ReadU16LE(data + QIMGLIST_USER_VALUE));
    uint32_t entrySize = kind == QIMG_LIST ? QIMG_LIST7_ENTRY : QIMG_LIST9_ENTRY;
    // The product is taken in 64 bits, since a large count from the file could wrap in 32 bits and
    // pass as a small table. QIMGList_ReadEntry relies on this check and tests only the index.
    if (!Texture_InFile(QIMG_LIST_HEADER, static_cast<uint64_t>(list->count) * entrySize, size)) {
        std::snprintf(reason, room, "%u entries of %u bytes, past the end of the file (%zu bytes)", list->count,
                      entrySize, size);
        return 0;
    }
    if (list->paletteOffset != 0 && !Texture_InFile(list->paletteOffset, PALETTE_BLOCK_SIZE, size)) {
        std::snprintf(reason, room, "palette block at offset %u, past the end of the file (%zu bytes)",
                      list->paletteOffset, size);
        return 0;
    }
    return 1;
}

// Reads without a check of its own: QIMGList_Open has placed the block inside the file. With a
// palette offset of 0 it would return the word at 12 of the list's header instead.
uint32_t QIMGList_PaletteFormat(const QIMGList* list) {
    return Byte_ReadU32LE(list->data + list->paletteOffset + 12);
}

int QIMGList_ReadEntry(const QIMGList* list, uint32_t index, uint32_t listFormat, QIMGListEntry* entry, char* reason,
                       size_t room) {
    std::memset(entry, 0, sizeof(*entry));
    if (index >= list->count) {
        std::snprintf(reason, room, "entry %u of %u", index, list->count);
        return 0;
    }
    if (list->kind == QIMG_LIST) {
        const uint8_t* at = list->data + QIMG_LIST_HEADER + static_cast<size_t>(index) * QIMG_LIST7_ENTRY;
        entry->source.offset = Byte_ReadU32LE(at);
        // A kind-7 record yields no format here, so the caller's choice applies to each of them;
        // kind 9 ignores `listFormat`.
        entry->source.format = listFormat;
        entry->source.rowBytes = Byte_ReadU32LE(at + 4);
        entry->source.width = Byte_ReadU32LE(at + 8);
        entry->source.height = Byte_ReadU32LE(at + 12);
        // Only the low 16 bits of the word survive: 0xFFFFFFFD gives -3.
        entry->advance = static_cast<int16_t>(Byte_ReadU32LE(at + 16));
        entry->xOffset = static_cast<int16_t>(Byte_ReadU32LE(at + 32));
        entry->yOffset = static_cast<int16_t>(Byte_ReadU32LE(at + 36));
    } else {
        const uint8_t* at = list->data + QIMG_LIST_HEADER + static_cast<size_t>(index) * QIMG_LIST9_ENTRY;
        entry->source.offset = Byte_ReadU32LE(at);
        entry->source.format = Byte_ReadU32LE(at + 4);
        entry->source.rowBytes = Byte_ReadU16LE(at + 8);
        entry->source.width = Byte_ReadU16LE(at + 10);
        entry->source.height = Byte_ReadU16LE(at + 12);
        entry->advance = static_cast<int16_t>(Byte_ReadU16LE(at + 14));
        entry->xOffset = static_cast<int16_t>(Byte_ReadU16LE(at + 22));
        entry->yOffset = static_cast<int16_t>(Byte_ReadU16LE(at + 24));
        entry->flags = Byte_ReadU32LE(at + 28);
    }
    // The inner reason needs its own buffer, because snprintf may not read from the buffer it
    // writes.
    char why[160];
    if (!Texture_CheckSource(&entry->source, list->size, why, sizeof(why))) {
        std::snprintf(reason, room, "entry %u: %s", index, why);
        return 0;
    }
    return 1;
}

// An empty list passes with `reason` untouched. The entries read here are dropped, so a caller
// reads each one again when it needs it.
int QIMGList_CheckEntries(const QIMGList* list, uint32_t listFormat, char* reason, size_t room) {
    QIMGListEntry entry;
    for (uint32_t i = 0; i < list->count; i++) {
        if (!QIMGList_ReadEntry(list, i, listFormat, &entry, reason, room)) {
            return 0;
        }
    }
    return 1;
}
