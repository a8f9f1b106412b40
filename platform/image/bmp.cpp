// BMP by our own reader: the Windows bitmap header (40 bytes or longer),
// 1, 4 and 8 bits through a colour table, 16 and 32 bits with or without
// bit-field masks, 24 bits, uncompressed, bottom-up or top-down rows. And the
// format dispatch of image files held in memory.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/byteorder.h"
#include "platform/gfx.h"
#include "platform/image.h"

namespace {

// Turns BMP bytes into 32-bit pixels and back, and hands image files in memory to the PNG, JPEG or
// BMP reader by their first two bytes. The BMP query and decoder both begin with Bmp_ReadHeader,
// which fills a BmpHeader and refuses the file unless its colour table and pixel rows lie inside
// the given bytes. The decoder then indexes rows and table without checking sizes again, so those
// checks must stay ahead of it. The encoder shares no state with them and writes 24-bit files
// only.
struct BmpHeader {
    uint32_t pixelOffset;
    uint32_t headerSize;
    int32_t width;
    int32_t height;  // negative: top row first
    uint32_t bits;
    uint32_t compression;
    uint32_t colours;
    uint32_t masks[4];  // red, green, blue, alpha
    int32_t format;
};

constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_BITFIELDS = 3;

bool Bmp_Masks(const BmpHeader* h, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return h->masks[0] == r && h->masks[1] == g && h->masks[2] == b && h->masks[3] == a;
}

// Reads and checks the header; the reason of a refusal in `error`.
bool Bmp_ReadHeader(const uint8_t* data, size_t size, BmpHeader* h, char* error, size_t room) {
    // 54 is the 14-byte file header plus the shortest bitmap header, 40. It covers the fixed
    // fields read below and keeps size - 14 from wrapping.
    if (data == nullptr || size < 54 || data[0] != 'B' || data[1] != 'M') {
        std::snprintf(error, room, "BMP: not a BMP file");
        return false;
    }
    h->pixelOffset = Byte_ReadU32LE(data + 10);
    h->headerSize = Byte_ReadU32LE(data + 14);
    h->width = static_cast<int32_t>(Byte_ReadU32LE(data + 18));
    h->height = static_cast<int32_t>(Byte_ReadU32LE(data + 22));
    h->bits = Byte_ReadU16LE(data + 28);
    h->compression = Byte_ReadU32LE(data + 30);
    h->colours = Byte_ReadU32LE(data + 46);
    if (h->headerSize < 40 || h->headerSize > size - 14) {
        std::snprintf(error, room, "BMP: bad header size %u", h->headerSize);
        return false;
    }
    // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart; it becomes
    // 2147483648 and is refused as too high.
    int64_t height = h->height < 0 ? -static_cast<int64_t>(h->height) : h->height;
    // Width is known to be positive before it is cast to unsigned. 4096x4096 is exactly the pixel
    // cap and passes; 16384x1025 fits both sides but not the cap.
    if (h->width <= 0 || height == 0 || h->width > static_cast<int32_t>(PLAT_IMAGE_MAX_SIDE) ||
        height > PLAT_IMAGE_MAX_SIDE || static_cast<uint64_t>(h->width) * static_cast<uint64_t>(height) > PLAT_IMAGE_MAX_PIXELS) {
        std::snprintf(error, room, "BMP: image size %dx%lld out of range", h->width, static_cast<long long>(height));
        return false;
    }
    // Default masks: 5-5-5 for 16 bits, 8-8-8 for 32.
    std::memset(h->masks, 0, sizeof(h->masks));
    if (h->bits == 16) {
        h->masks[0] = 0x7C00;
        h->masks[1] = 0x03E0;
        h->masks[2] = 0x001F;
    } else if (h->bits == 32) {
        h->masks[0] = 0xFF0000;
        h->masks[1] = 0xFF00;
        h->masks[2] = 0xFF;
    }
    if (h->compression == BMP_BITFIELDS && (h->bits == 16 || h->bits == 32)) {
        // The masks follow a 40-byte header, or sit inside a longer one.
        if (14 + 40 + 12 > size) {
            std::snprintf(error, room, "BMP: bit-field masks missing");
            return false;
        }
        for (int i = 0; i < 3; i++) {
            h->masks[i] = Byte_ReadU32LE(data + 54 + 4 * i);
        }
        // The alpha mask is the fourth, at 54 + 12 = 66, and belongs to the header only when that
        // is at least 56 bytes long. Otherwise it is 0, which makes the image opaque.
        h->masks[3] = h->headerSize >= 56 && 14 + 56 <= size ? Byte_ReadU32LE(data + 66) : 0;
    } else if (h->compression != BMP_RGB) {
        std::snprintf(error, room, "BMP: compression %u not supported", h->compression);
        return false;
    }
    switch (h->bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            h->format = D3DFMT_R8G8B8;
            break;
        case 16:
            // Picks only the reported format. Masks that match none of the three are reported as
            // X1R5G5B5, yet the decoder still goes by the masks themselves.
            h->format = Bmp_Masks(h, 0xF800, 0x07E0, 0x001F, 0)        ? D3DFMT_R5G6B5
                        : Bmp_Masks(h, 0x0F00, 0x00F0, 0x000F, 0xF000) ? D3DFMT_A4R4G4B4
                        : Bmp_Masks(h, 0x7C00, 0x03E0, 0x001F, 0x8000) ? D3DFMT_A1R5G5B5
                                                                       : D3DFMT_X1R5G5B5;
            break;
        case 32:
            h->format = h->masks[3] != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            break;
        default:
            std::snprintf(error, room, "BMP: %u bits per pixel not supported", h->bits);
            return false;
    }
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    uint64_t rowBytes = ((static_cast<uint64_t>(h->width) * h->bits + 31) / 32) * 4;
    // The offset is tested first so that the subtraction cannot wrap.
    if (h->pixelOffset > size || rowBytes * static_cast<uint64_t>(height) > size - h->pixelOffset) {
        std::snprintf(error, room, "BMP: pixel data outside the file");
        return false;
    }
    if (h->bits <= 8) {
        // A count of 0 stands for the full table, 16 entries at 4 bits. The count in use is stored
        // back, since the decoder checks indices against it.
        uint32_t entries = h->colours != 0 ? h->colours : (1u << h->bits);
        if (entries > 256 || 14 + static_cast<uint64_t>(h->headerSize) + 4ull * entries > size) {
            std::snprintf(error, room, "BMP: colour table outside the file");
            return false;
        }
        h->colours = entries;
    }
    return true;
}

// A component under `mask`, widened to 8 bits by shifting (low bits 0).
uint32_t Bmp_Component(uint32_t value, uint32_t mask, uint32_t absent) {
    // Leaving here also guarantees that the loop below finds a set bit and ends.
    if (mask == 0) {
        return absent;
    }
    int shift = 0;
    while (((mask >> shift) & 1) == 0) {
        shift++;
    }
    uint32_t bits = 0;
    // The limit of 32 stops a mask that reaches the top bit, such as 0xFF000000, before the shift
    // becomes undefined.
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1) != 0) {
        bits++;
    }
    uint32_t v = (value & mask) >> shift;
    // Under mask 0x7C00 a full red of 31 becomes 31 << 3 = 0xF8, not 0xFF. Components wider than 8
    // bits keep their top eight.
    return bits >= 8 ? (v >> (bits - 8)) & 0xFF : (v << (8 - bits)) & 0xFF;
}

}  // namespace

int Plat_BmpGetInfo(const uint8_t* data, size_t size, PlatImageInfo* out) {
    BmpHeader h;
    // The reason is not passed on here, so snprintf may cut it to fit.
    char error[8];
    if (!Bmp_ReadHeader(data, size, &h, error, sizeof(error))) {
        return 0;
    }
    *out = PlatImageInfo{static_cast<uint32_t>(h.width), static_cast<uint32_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height),
                         h.format};
    return 1;
}

uint32_t* Plat_BmpDecode(const uint8_t* data, size_t size, PlatImageInfo* info, char* error, size_t room) {
    BmpHeader h;
    if (!Bmp_ReadHeader(data, size, &h, error, room)) {
        return nullptr;
    }
    uint32_t width = static_cast<uint32_t>(h.width);
    uint32_t height = static_cast<uint32_t>(h.height < 0 ? -static_cast<int64_t>(h.height) : h.height);
    size_t rowBytes = ((static_cast<size_t>(width) * h.bits + 31) / 32) * 4;
    // At most 64 MB, by the pixel cap. The header is already accepted, so no later step fails and
    // the buffer goes to the caller.
    uint32_t* pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
    if (pixels == nullptr) {
        std::snprintf(error, room, "BMP: out of memory");
        return nullptr;
    }
    const uint8_t* table = data + 14 + h.headerSize;
    for (uint32_t fileRow = 0; fileRow < height; fileRow++) {
        const uint8_t* row = data + h.pixelOffset + fileRow * rowBytes;
        // Bottom-up files are flipped here: with height 3, file row 0 lands in output row 2.
        uint32_t y = h.height < 0 ? fileRow : height - 1 - fileRow;
        uint32_t* out = pixels + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; x++) {
            uint32_t pixel;
            if (h.bits <= 8) {
                size_t bit = static_cast<size_t>(x) * h.bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and a
                // shift of 8 - 4 - 4 = 0, the low half of byte 0.
                uint32_t index = (row[bit / 8] >> (8 - h.bits - bit % 8)) & ((1u << h.bits) - 1);
                // An index past a short table gives opaque black instead of a read beyond it. The
                // fourth byte of an entry is dropped and alpha set to full.
                pixel = index < h.colours ? (0xFF000000u | (Byte_ReadU32LE(table + 4 * index) & 0xFFFFFF)) : 0xFF000000u;
            } else if (h.bits == 24) {
                pixel = 0xFF000000u | (static_cast<uint32_t>(row[x * 3 + 2]) << 16) |
                        (static_cast<uint32_t>(row[x * 3 + 1]) << 8) | row[x * 3];
            } else {
                uint32_t value = h.bits == 16 ? Byte_ReadU16LE(row + x * 2) : Byte_ReadU32LE(row + x * 4);
                // Only alpha defaults to 0xFF when its mask is 0; a missing colour counts as 0.
                pixel = (Bmp_Component(value, h.masks[3], 0xFF) << 24) | (Bmp_Component(value, h.masks[0], 0) << 16) |
                        (Bmp_Component(value, h.masks[1], 0) << 8) | Bmp_Component(value, h.masks[2], 0);
            }
            out[x] = pixel;
        }
    }
    *info = PlatImageInfo{width, height, h.format};
    return pixels;
}

/*
Plat_BmpEncode: the 14-byte file header and the 40-byte bitmap header, then
the rows bottom-up, blue, green, red per pixel.
*/
uint8_t* Plat_BmpEncode(const uint32_t* pixels, uint32_t width, uint32_t height, size_t* outSize) {
    // These are the reader's limits too, and they keep the file size within its 32-bit header
    // field.
    if (pixels == nullptr || outSize == nullptr || width == 0 || height == 0 || width > PLAT_IMAGE_MAX_SIDE ||
        height > PLAT_IMAGE_MAX_SIDE || static_cast<uint64_t>(width) * height > PLAT_IMAGE_MAX_PIXELS) {
        return nullptr;
    }
    const size_t rowBytes = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t imageBytes = rowBytes * height;
    const size_t size = 54 + imageBytes;
    // Zeroed memory supplies the row padding and the header fields not written below, among them
    // compression 0 (BMP_RGB).
    uint8_t* bytes = static_cast<uint8_t*>(std::calloc(size, 1));
    if (bytes == nullptr) {
        return nullptr;
    }
    bytes[0] = 'B';
    bytes[1] = 'M';
    Byte_WriteU32LE(bytes + 2, static_cast<uint32_t>(size));
    Byte_WriteU32LE(bytes + 10, 54);
    Byte_WriteU32LE(bytes + 14, 40);
    Byte_WriteU32LE(bytes + 18, width);
    Byte_WriteU32LE(bytes + 22, height);
    Byte_WriteU16LE(bytes + 26, 1);   // planes
    Byte_WriteU16LE(bytes + 28, 24);  // bits per pixel
    Byte_WriteU32LE(bytes + 34, static_cast<uint32_t>(imageBytes));
    Byte_WriteU32LE(bytes + 38, 2835);  // 72 dots per inch
    Byte_WriteU32LE(bytes + 42, 2835);
    for (uint32_t y = 0; y < height; y++) {
        // The positive height in the header means bottom-up, so the last source row is written
        // first.
        const uint32_t* in = pixels + static_cast<size_t>(height - 1 - y) * width;
        uint8_t* out = bytes + 54 + y * rowBytes;
        for (uint32_t x = 0; x < width; x++) {
            out[3 * x] = static_cast<uint8_t>(in[x]);
            out[3 * x + 1] = static_cast<uint8_t>(in[x] >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(in[x] >> 16);
        }
    }
    *outSize = size;
    return bytes;
}

// ---------------------------------------------------------------------------
// Dispatch by the leading bytes

int Plat_ImageGetInfo(const void* data, size_t size, PlatImageInfo* out) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Four bytes are asked for although two decide; the chosen reader does its own fuller checks.
    if (bytes == nullptr || size < 4) {
        return 0;
    }
    if (bytes[0] == 0x89 && bytes[1] == 'P') {
        return Plat_PngGetInfo(bytes, size, out);
    }
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
        return Plat_JpegGetInfo(bytes, size, out);
    }
    if (bytes[0] == 'B' && bytes[1] == 'M') {
        return Plat_BmpGetInfo(bytes, size, out);
    }
    return 0;
}

// The chosen reader's result is final: if it refuses the file, no other reader is tried and its
// reason stands.
uint32_t* Plat_ImageDecode(const void* data, size_t size, PlatImageInfo* info, char* error, size_t room) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr && size >= 4) {
        if (bytes[0] == 0x89 && bytes[1] == 'P') {
            return Plat_PngDecode(bytes, size, info, error, room);
        }
        if (bytes[0] == 0xFF && bytes[1] == 0xD8) {
            return Plat_JpegDecode(bytes, size, info, error, room);
        }
        if (bytes[0] == 'B' && bytes[1] == 'M') {
            return Plat_BmpDecode(bytes, size, info, error, room);
        }
    }
    // Null data and data under four bytes end here as well, with the same reason.
    std::snprintf(error, room, "unknown image file format");
    return nullptr;
}
