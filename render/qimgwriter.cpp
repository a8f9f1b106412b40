// Writers of "QIMG" single textures, palette files, single-frame sprites
// and lists, byte for byte what the texture, palette and sprite loaders
// read.
#include "render/qimgwriter.h"

#include <cstring>

#include "core/byteorder.h"
#include "render/palette.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace {

// Each size ends just after the last field QImgWriter_Texture writes: the 16-bit format at 22 for
// kind 2, the pixel bytes at 30 for kind 11.
constexpr size_t QIMGWRITER_TEXTURE_HEADER = 24;
constexpr size_t QIMGWRITER_CHUNK_HEADER = 32;

// A zeroed header of `size` bytes with the magic and the kind.
std::vector<uint8_t> QImgWriter_Header(uint32_t kind, size_t size) {
    // The zero fill carries meaning: a field left unwritten reads as 0, which for a palette or map
    // offset means none. `size` must be at least 8 for the magic and the kind.
    std::vector<uint8_t> out(size, 0);
    std::memcpy(out.data(), "QIMG", 4);
    Byte_WriteU32LE(out.data() + 4, kind);
    return out;
}

// Asked before the casts to uint16_t, which would drop the high bits: a width of 65536 would be
// stored as 0.
bool QImgWriter_Fits16(uint32_t value) { return value <= 0xFFFF; }

// Appends rowBytes x height bytes of pixels.
void QImgWriter_AddPixels(std::vector<uint8_t>& out, const uint8_t* pixels, uint32_t rowBytes, uint32_t height) {
    size_t bytes = static_cast<size_t>(rowBytes) * height;
    // An image of no bytes leaves `pixels` untouched, so it may be null then. Otherwise it must
    // hold all the bytes and must not point into `out`, which can move as it grows.
    if (bytes > 0) {
        out.insert(out.end(), pixels, pixels + bytes);
    }
}

// Header offsets of a list.
constexpr size_t QIMGWRITER_LIST_USER_VALUE = 18;
// These offsets repeat the QIMGLIST_ constants of the list parser; a change on one side needs the
// same change on the other.
constexpr size_t QIMGWRITER_LIST_PALETTE = 24;
constexpr size_t QIMGWRITER_LIST_MAP = 28;
constexpr size_t QIMGWRITER_LIST_COUNT = 32;
constexpr size_t QIMGWRITER_LIST_WIDTH = 40;
constexpr size_t QIMGWRITER_LIST_HEIGHT = 44;
constexpr size_t QIMGWRITER_LIST_FORMAT = 48;

}  // namespace

/*
QImgWriter_Texture: kind 2 keeps user value, row bytes, width, height and
format in 16-bit words from 8; kind 11 keeps format and flags in 32-bit
words, then user value, width and height, and its row bytes as row pixels
(26) times pixel bytes (30): the format's pixel size where the row bytes
are whole pixels of it, else the row bytes times one.
*/
std::vector<uint8_t> QImgWriter_Texture(const QImgTextureFields* fields, const uint8_t* pixels) {
    // Failure is reported only by an empty vector, which cannot be mistaken for a file, since even
    // a texture without pixels has its header.
    if (!QImgWriter_Fits16(fields->width) || !QImgWriter_Fits16(fields->height) ||
        !QImgWriter_Fits16(fields->rowBytes) || !QImgWriter_Fits16(fields->userValue)) {
        return {};
    }
    std::vector<uint8_t> out;
    if (fields->kind == QIMG_TEXTURE) {
        // Kind 2 alone has a 16-bit format word, so the test is made here and not for kind 11.
        // Kind 2 also has no place for `flags`, which are dropped.
        if (!QImgWriter_Fits16(fields->format)) {
            return {};
        }
        out = QImgWriter_Header(QIMG_TEXTURE, QIMGWRITER_TEXTURE_HEADER);
        Byte_WriteU16LE(out.data() + 8, static_cast<uint16_t>(fields->userValue));
        Byte_WriteU16LE(out.data() + 16, static_cast<uint16_t>(fields->rowBytes));
        Byte_WriteU16LE(out.data() + 18, static_cast<uint16_t>(fields->width));
        Byte_WriteU16LE(out.data() + 20, static_cast<uint16_t>(fields->height));
        Byte_WriteU16LE(out.data() + 22, static_cast<uint16_t>(fields->format));
    } else if (fields->kind == QIMG_TEXTURE_CHUNK) {
        out = QImgWriter_Header(QIMG_TEXTURE_CHUNK, QIMGWRITER_CHUNK_HEADER);
        Byte_WriteU32LE(out.data() + 8, fields->format);
        Byte_WriteU32LE(out.data() + 12, fields->flags);
        Byte_WriteU16LE(out.data() + 20, static_cast<uint16_t>(fields->userValue));
        Byte_WriteU16LE(out.data() + 22, static_cast<uint16_t>(fields->width));
        Byte_WriteU16LE(out.data() + 24, static_cast<uint16_t>(fields->height));
        uint32_t pixelBytes = Texture_PixelBytes(fields->format);
        uint32_t rowPixels = fields->rowBytes;
        // The zero test must come first, as it guards the remainder. With 4-byte pixels, 256 row
        // bytes are stored as 64 times 4, while 255 are stored as 255 times 1, so the product
        // gives back the exact row bytes either way.
        if (pixelBytes != 0 && fields->rowBytes % pixelBytes == 0) {
            rowPixels = fields->rowBytes / pixelBytes;
        } else {
            pixelBytes = 1;
        }
        Byte_WriteU16LE(out.data() + 26, static_cast<uint16_t>(rowPixels));
        Byte_WriteU16LE(out.data() + 30, static_cast<uint16_t>(pixelBytes));
    } else {
        return {};
    }
    // The pixels follow the header directly, at byte 24 for kind 2 and 32 for kind 11; no offset
    // to them is stored.
    QImgWriter_AddPixels(out, pixels, fields->rowBytes, fields->height);
    return out;
}

std::vector<uint8_t> QImgWriter_Palette(uint32_t format, const uint8_t* entries) {
    std::vector<uint8_t> out = QImgWriter_Header(QIMG_PALETTE, PALETTE_BLOCK_SIZE);
    // QIMGList_PaletteFormat reads the format at this same offset within a list's palette block.
    Byte_WriteU32LE(out.data() + 12, format);
    // No length is passed in, so `entries` must hold all PALETTE_BLOCK_SIZE - 16 bytes.
    std::memcpy(out.data() + 16, entries, PALETTE_BLOCK_SIZE - 16);
    return out;
}

std::vector<uint8_t> QImgWriter_Sprite(uint32_t rowBytes, uint32_t width, uint32_t height, const uint8_t* pixels,
                                       const uint8_t* paletteBlock) {
    if (!QImgWriter_Fits16(rowBytes) || !QImgWriter_Fits16(width) || !QImgWriter_Fits16(height)) {
        return {};
    }
    std::vector<uint8_t> out = QImgWriter_Header(QIMG_SPRITE, SPRITE_SINGLE_HEADER);
    Byte_WriteU16LE(out.data() + 22, static_cast<uint16_t>(rowBytes));
    Byte_WriteU16LE(out.data() + 24, static_cast<uint16_t>(width));
    Byte_WriteU16LE(out.data() + 26, static_cast<uint16_t>(height));
    QImgWriter_AddPixels(out, pixels, rowBytes, height);
    if (paletteBlock != nullptr) {
        // The size is taken after the pixels and before the block is appended, so it is the
        // block's own offset. Without a palette the word stays 0.
        Byte_WriteU32LE(out.data() + 12, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), paletteBlock, paletteBlock + PALETTE_BLOCK_SIZE);
    }
    return out;
}

/*
QImgWriter_List: a kind-7 entry keeps offset, row bytes, width, height
and advance in 32-bit words from 0, its offsets at 32 and 36; a kind-9
entry keeps offset and format in 32-bit words, row bytes, width, height
and advance in 16-bit words from 8, its offsets at 22 and 24 and its flags
at 28.
*/
std::vector<uint8_t> QImgWriter_List(const QImgListFields* fields, const QImgListImage* images, uint32_t count,
                                     const uint8_t* paletteBlock, const uint8_t* map, size_t mapBytes) {
    if (fields->kind != QIMG_LIST && fields->kind != QIMG_LIST_FORMATS) {
        return {};
    }
    bool nine = fields->kind == QIMG_LIST_FORMATS;
    size_t entrySize = nine ? QIMG_LIST9_ENTRY : QIMG_LIST7_ENTRY;
    // The whole file is measured in 64 bits before anything is allocated, so that a sum past 32
    // bits is seen rather than wrapped. `mapBytes` counts only when there is a map.
    uint64_t total = QIMG_LIST_HEADER + static_cast<uint64_t>(count) * entrySize +
                     (paletteBlock != nullptr ? PALETTE_BLOCK_SIZE : 0) + (map != nullptr ? mapBytes : 0);
    for (uint32_t i = 0; i < count; i++) {
        const TextureSource& source = images[i].entry.source;
        // Kind 7 stores these three in 32-bit words, so only kind 9 can fail here.
        if (nine && (!QImgWriter_Fits16(source.rowBytes) || !QImgWriter_Fits16(source.width) ||
                     !QImgWriter_Fits16(source.height))) {
            return {};
        }
        total += static_cast<uint64_t>(source.rowBytes) * source.height;
    }
    // Pixel, palette and map offsets are 32-bit words and none exceeds the total, so this one test
    // makes the later casts of out.size() lossless. A kind-7 image of 65536 row bytes by 65536
    // rows is already refused.
    if (total > 0xFFFFFFFFu) {
        return {};
    }
    // The full entry table is laid down zeroed first, so the pixels appended later start behind it
    // and each record can be filled in place.
    std::vector<uint8_t> out = QImgWriter_Header(fields->kind, QIMG_LIST_HEADER + count * entrySize);
    out.reserve(static_cast<size_t>(total));
    Byte_WriteU16LE(out.data() + QIMGWRITER_LIST_USER_VALUE, static_cast<uint16_t>(fields->userValue));
    Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_COUNT, count);
    Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_WIDTH, fields->defaultWidth);
    Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_HEIGHT, fields->defaultHeight);
    Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_FORMAT, fields->headerFormat);
    for (uint32_t i = 0; i < count; i++) {
        const QIMGListEntry& entry = images[i].entry;
        // Worked out anew for each entry and used only before that entry's pixels are appended, so
        // growth of `out` cannot leave it dangling.
        uint8_t* at = out.data() + QIMG_LIST_HEADER + static_cast<size_t>(i) * entrySize;
        // The current end of the file is where this entry's pixels will land, so this must precede
        // the append. With two images of 64 row bytes by 4 rows, the second offset is the first
        // plus 256. The caller's source.offset is ignored.
        Byte_WriteU32LE(at, static_cast<uint32_t>(out.size()));
        if (nine) {
            Byte_WriteU32LE(at + 4, entry.source.format);
            Byte_WriteU16LE(at + 8, static_cast<uint16_t>(entry.source.rowBytes));
            Byte_WriteU16LE(at + 10, static_cast<uint16_t>(entry.source.width));
            Byte_WriteU16LE(at + 12, static_cast<uint16_t>(entry.source.height));
            Byte_WriteU16LE(at + 14, static_cast<uint16_t>(entry.advance));
            Byte_WriteU16LE(at + 22, static_cast<uint16_t>(entry.xOffset));
            Byte_WriteU16LE(at + 24, static_cast<uint16_t>(entry.yOffset));
            Byte_WriteU32LE(at + 28, entry.flags);
        } else {
            // The entry's format and flags are not written for kind 7; the format travels in the
            // header or the palette block.
            Byte_WriteU32LE(at + 4, entry.source.rowBytes);
            Byte_WriteU32LE(at + 8, entry.source.width);
            Byte_WriteU32LE(at + 12, entry.source.height);
            // Widening through int32_t fills the high half with the sign, so -3 is stored as
            // 0xFFFFFFFD, and the parser's cut to 16 bits returns -3.
            Byte_WriteU32LE(at + 16, static_cast<uint32_t>(static_cast<int32_t>(entry.advance)));
            Byte_WriteU32LE(at + 32, static_cast<uint32_t>(static_cast<int32_t>(entry.xOffset)));
            Byte_WriteU32LE(at + 36, static_cast<uint32_t>(static_cast<int32_t>(entry.yOffset)));
        }
        QImgWriter_AddPixels(out, images[i].pixels, entry.source.rowBytes, entry.source.height);
    }
    if (paletteBlock != nullptr) {
        // As with the pixels, the offset is recorded before the append; the map below then starts
        // after the palette block, if there is one.
        Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_PALETTE, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), paletteBlock, paletteBlock + PALETTE_BLOCK_SIZE);
    }
    if (map != nullptr) {
        // The map is copied as given, with no check of its header or cells, and ends the file.
        Byte_WriteU32LE(out.data() + QIMGWRITER_LIST_MAP, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), map, map + mapBytes);
    }
    return out;
}
