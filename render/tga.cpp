// Targa images: read through the resource manager, decoded with every read
// bounded by the file and every write by the image; written bottom-up.
#include "render/tga.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"

namespace {

// Decodes Targa bytes into 32-bit pixels with the top row first, and writes such pixels back out
// as raw 32-bit files. Loading runs from TGA_Load, which fetches the bytes, through TGA_Decode,
// which turns a refusal into a fatal error, to TGA_Read, which does the work. TGA_Read takes
// header, id, colour map and pixels strictly in file order through one shared reader, because each
// part starts where the one before it ended. The pixel helpers depend on the bit size and colour
// map stored beside that reader, so both must be set before the first pixel is read.
struct TgaReader {
    ByteReader in;
    const char* name;
    uint32_t* colourMap;  // TGA_MAX_COLOURS entries; unset entries are transparent black
    int mapped;
    int pixelBits;
};

// One pixel of `bits` bits as 32-bit colour; 16-bit words ignore bit 15.
uint32_t Tga_Colour(uint32_t value, int bits) {
    // Five-bit channels move to the top of their bytes and the low three bits stay zero, so 16-bit
    // 0x7FFF becomes 0xFFF8F8F8. Only 32-bit values keep the alpha they came with; the other sizes
    // are made opaque.
    switch (bits) {
        case 8: return 0xFF000000u | (value << 16) | (value << 8) | value;
        case 15:
        case 16: return 0xFF000000u | ((value & 31) << 3) | (((value >> 5) & 31) << 11) | (((value >> 10) & 31) << 19);
        case 24: return 0xFF000000u | value;
        default: return value;
    }
}

uint32_t Tga_ReadValue(TgaReader* reader, int bits) {
    uint32_t value = 0;
    switch (bits) {
        case 8: value = ByteReader_ReadU8(&reader->in); break;
        case 15:
        case 16: value = ByteReader_ReadU16LE(&reader->in); break;
        case 24: {
            uint32_t b = ByteReader_ReadU8(&reader->in);
            uint32_t g = ByteReader_ReadU8(&reader->in);
            uint32_t r = ByteReader_ReadU8(&reader->in);
            value = (r << 16) | (g << 8) | b;
            break;
        }
        default: value = ByteReader_ReadU32LE(&reader->in); break;
    }
    return value;  // a read past the end leaves the reader failed; the callers check the room first
}

// For a mapped image the value read is an index, not a colour. Wide pixel sizes can give an index
// past the table, which yields transparent black instead of a read outside it.
uint32_t Tga_ReadPixel(TgaReader* reader) {
    uint32_t value = Tga_ReadValue(reader, reader->pixelBits);
    if (reader->mapped) {
        return value < static_cast<uint32_t>(TGA_MAX_COLOURS) ? reader->colourMap[value] : 0;
    }
    return Tga_Colour(value, reader->pixelBits);
}

bool Tga_KnownBits(int bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

/*
TGA_Read: every refusal is the reason the fatal form would give, and
nothing is left allocated.
*/
int TGA_Read(const uint8_t* data, size_t size, const char* name, uint32_t** pixels, int32_t* outWidth,
             int32_t* outHeight, char* reason, size_t room) {
    TgaReader reader{ByteReader_Make(data, size), name, nullptr, 0, 0};
    uint32_t idLength = ByteReader_ReadU8(&reader.in);
    uint32_t mapType = ByteReader_ReadU8(&reader.in);
    uint32_t imageType = ByteReader_ReadU8(&reader.in);
    uint32_t mapFirst = ByteReader_ReadU16LE(&reader.in);
    uint32_t mapLength = ByteReader_ReadU16LE(&reader.in);
    int mapBits = ByteReader_ReadU8(&reader.in);
    ByteReader_Skip(&reader.in, 4);  // origins
    uint32_t width = ByteReader_ReadU16LE(&reader.in);
    uint32_t height = ByteReader_ReadU16LE(&reader.in);
    reader.pixelBits = ByteReader_ReadU8(&reader.in);
    uint32_t descriptor = ByteReader_ReadU8(&reader.in);
    // The id field sits between the 18 header bytes and the colour map, so it must be skipped even
    // though it is unused. The single check below covers the header reads and this skip together.
    ByteReader_Skip(&reader.in, idLength);
    if (reader.in.failed) {
        std::snprintf(reason, room, "TGA_Load(): Unexpected end of file '%s'", name);
        return 0;
    }
    if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 && imageType != 11) {
        std::snprintf(reason, room, "TGA_Load(): Unknown Targa image type %d", static_cast<int>(imageType));
        return 0;
    }
    reader.mapped = imageType == 1 || imageType == 9;
    if (reader.mapped && mapType != 1) {
        std::snprintf(reason, room, "TGA_Load(): Mapped image (type %d) with color map type != 1",
                      static_cast<int>(imageType));
        return 0;
    }
    if (!Tga_KnownBits(reader.pixelBits)) {
        std::snprintf(reason, room, "TGA_Load(): Unknown pixel size (#2) - %d", reader.pixelBits);
        return 0;
    }
    // The product is formed in 64 bits, since two 16-bit sides can nearly fill 32. 4096x4096 is
    // exactly the limit and passes; 4097x4096 is refused.
    if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > TGA_MAX_PIXELS) {
        std::snprintf(reason, room, "TGA_Load(): Bad image size %ux%u in '%s'", width, height, name);
        return 0;
    }
    // A map that comes with an unmapped image is read as well, because the pixels begin only after
    // it.
    if (reader.mapped || mapType != 0) {
        // The largest sum of first and length that passes is 16382, so the last entry written is
        // 16381, inside the table.
        if (mapFirst + mapLength + 1 >= static_cast<uint32_t>(TGA_MAX_COLOURS)) {
            std::snprintf(reason, room, "TGA_Load(): Too many colors - %d",
                          static_cast<int>(mapFirst + mapLength + 1));
            return 0;
        }
        if (!Tga_KnownBits(mapBits)) {
            std::snprintf(reason, room, "Unknown colormap pixel size (#2) - %d", mapBits);
            return 0;
        }
        // From here on the map is owned by this call, and each return below has to free it first.
        reader.colourMap = static_cast<uint32_t*>(Mem_Alloc(4, TGA_MAX_COLOURS * 4));
        std::memset(reader.colourMap, 0, TGA_MAX_COLOURS * 4);
        for (uint32_t i = 0; i < mapLength; i++) {
            if (ByteReader_Remaining(&reader.in) < static_cast<size_t>((mapBits + 7) / 8)) {
                Mem_Free(reader.colourMap);
                std::snprintf(reason, room, "TGA_Load(): Unexpected end of file '%s'", name);
                return 0;
            }
            // Entries are stored at their absolute position: first 16 and length 2 fill 16 and 17.
            // Pixel indices are therefore looked up without subtracting the first entry.
            reader.colourMap[mapFirst + i] = Tga_Colour(Tga_ReadValue(&reader, mapBits), mapBits);
        }
    }
    // A file too short for its image is refused before the image is made:
    // raw pixels take their size each, a packet of two or more bytes makes
    // at most 128 pixels.
    size_t count = static_cast<size_t>(width) * height;
    // Rounds up to whole bytes, so 15-bit pixels take two.
    size_t pixelBytes = static_cast<size_t>((reader.pixelBits + 7) / 8);
    size_t remaining = ByteReader_Remaining(&reader.in);
    // For 100x100 pixels at 24 bits, raw data needs 30000 bytes, while run-length data is refused
    // below 79 bytes, as 78 * 128 is only 9984. The second test is just a lower bound, so the loop
    // still checks the room as it reads.
    if ((imageType < 9 && count * pixelBytes > remaining) || (imageType >= 9 && count > remaining * 128)) {
        if (reader.colourMap != nullptr) {
            Mem_Free(reader.colourMap);
        }
        std::snprintf(reason, room, "TGA_Load(): Unexpected end of file '%s'", name);
        return 0;
    }
    uint32_t* out = static_cast<uint32_t*>(Mem_Alloc(16, count * 4));
    std::memset(out, 0, count * 4);
    bool rle = imageType >= 9;
    bool topFirst = (descriptor & 0x20) != 0;
    uint32_t interleave = (descriptor >> 6) & 3;
    // Interleave 1 stores the rows in two passes; 2 and 3 are both read as four passes.
    uint32_t step = interleave == 0 ? 1 : (interleave == 1 ? 2 : 4);
    // The packet state lives outside the row loop, so a packet that runs past the end of one row
    // continues in the next.
    uint32_t runLeft = 0;   // pixels of the current packet still to place
    bool runRepeat = false;
    uint32_t runPixel = 0;
    uint32_t row = 0;
    uint32_t start = 0;
    bool ok = true;
    for (uint32_t filled = 0; filled < height && ok; filled++) {
        uint32_t y = topFirst ? row : height - 1 - row;
        uint32_t* line = out + static_cast<size_t>(y) * width;
        for (uint32_t x = 0; x < width; x++) {
            if (!rle) {
                if (ByteReader_Remaining(&reader.in) < static_cast<size_t>((reader.pixelBits + 7) / 8)) {
                    ok = false;
                    break;
                }
                line[x] = Tga_ReadPixel(&reader);
                continue;
            }
            if (runLeft == 0) {
                // A packet of either kind holds at least one pixel after its count byte, so both
                // must be present.
                if (ByteReader_Remaining(&reader.in) < 1 + static_cast<size_t>((reader.pixelBits + 7) / 8)) {
                    ok = false;
                    break;
                }
                uint32_t packet = ByteReader_ReadU8(&reader.in);
                // The low seven bits hold the length less one: 0x83 repeats one pixel four times,
                // 0x03 is followed by four separate pixels.
                runLeft = (packet & 127) + 1;
                runRepeat = (packet & 128) != 0;
                if (runRepeat) {
                    runPixel = Tga_ReadPixel(&reader);
                }
            }
            // The room test at the packet's start covered one pixel only, so separate pixels are
            // tested one by one. In a repeated run the pixel read with the packet byte is reused.
            if (!runRepeat) {
                if (ByteReader_Remaining(&reader.in) < static_cast<size_t>((reader.pixelBits + 7) / 8)) {
                    ok = false;
                    break;
                }
                runPixel = Tga_ReadPixel(&reader);
            }
            line[x] = runPixel;
            runLeft--;
        }
        // The next row of this pass, or the first of the next pass.
        row += step;
        // With height 5 and step 2 the rows come as 0, 2, 4, 1, 3, so each row is filled once.
        if (row >= height) {
            start++;
            row = start;
        }
    }
    // Freed before the result is tested, so success and failure share this release.
    if (reader.colourMap != nullptr) {
        Mem_Free(reader.colourMap);
    }
    if (!ok) {
        Mem_Free(out);
        std::snprintf(reason, room, "TGA_Load(): Unexpected end of file '%s'", name);
        return 0;
    }
    *pixels = out;
    *outWidth = static_cast<int32_t>(width);
    *outHeight = static_cast<int32_t>(height);
    return 1;
}

int TGA_Decode(const uint8_t* data, size_t size, const char* name, uint32_t** pixels, int32_t* width,
               int32_t* height) {
    // A long file name cuts the message short, as snprintf stays within the buffer.
    char reason[200];
    if (!TGA_Read(data, size, name, pixels, width, height, reason, sizeof(reason))) {
        PC_Fatal("%s", reason);
    }
    return 1;
}

int TGA_Load(const char* name, uint32_t** pixels, int32_t* width, int32_t* height) {
    size_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(Resource_Load(name, &size));
    if (data == nullptr) {
        PC_Fatal("Failed to read file \"%s\"", name);
    }
    TGA_Decode(data, size, name, pixels, width, height);
    // The decoded pixels are a separate allocation, so they outlive the file data released here.
    Resource_FreeByData(data);
    return 1;
}

// Expects width * height pixels, top row first, and sides that fit the header's 16-bit fields.
void TGA_Write(const char* name, int32_t width, int32_t height, const uint32_t* pixels) {
    FileHandle* file = File_Open("w", name);
    if (file == nullptr) {
        // The message leaves out any prefix up to the first colon of the name.
        const char* colon = std::strchr(name, ':');
        PC_Fatal("TGA_Write(): Failed to open file '%s' for writing.", colon != nullptr ? colon + 1 : name);
    }
    // The fields left at zero mean no id, no colour map and a bottom row first, which is why the
    // loop below counts y down.
    uint8_t header[18] = {};
    header[2] = 2;
    Byte_WriteU16LE(header + 12, static_cast<uint16_t>(width));
    Byte_WriteU16LE(header + 14, static_cast<uint16_t>(height));
    header[16] = 32;
    File_Write(file, header, sizeof(header));
    for (int32_t y = height - 1; y >= 0; y--) {
        // Holds 1024 pixels, so a row of 2500 goes out in pieces of 1024, 1024 and 452. The inner
        // loop advances x, which is why the outer one has no step.
        uint8_t row[4096];
        for (int32_t x = 0; x < width;) {
            int32_t n = 0;
            for (; n < 1024 && x < width; n++, x++) {
                Byte_WriteU32LE(row + n * 4, pixels[static_cast<size_t>(y) * width + x]);
            }
            File_Write(file, row, static_cast<size_t>(n) * 4);
        }
    }
    File_Close(file);
}
