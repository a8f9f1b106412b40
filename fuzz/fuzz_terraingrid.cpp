// Fuzz entry: the height-field terrain's grid file check and copy (".thm",
// ".tmm", ".tlm"). Input: one byte choosing the kind, then the file image;
// the wanted width and height are the ones the image's header states (held
// to the map limit), so that matching images reach the sample copy. The
// check alone and the copy must agree. A grid that matches is written again
// by the program's writer (TerrainGrid_Image, what the map's save stores):
// the image holds the input's header fields and sample bytes, and reads back
// to the same samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "environment/terrain.h"
#include "fuzz_live.h"

static int TestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const int32_t kinds[] = {TERRAIN_KIND_MATERIALS, TERRAIN_KIND_HEIGHTS, TERRAIN_KIND_LIGHTMAP, 1};
    const int32_t kind = kinds[data[0] & 3];
    const uint8_t* image = data + 1;
    const size_t length = size - 1;
    const size_t at = kind == TERRAIN_KIND_HEIGHTS ? 44 : 36;
    int32_t width = 2, height = 2;
    if (length >= at + 8) {
        width = int32_t(Byte_ReadU32LE(image + at));
        height = int32_t(Byte_ReadU32LE(image + at + 4));
    }
    if (width < 1 || width > TERRAIN_MAX_SAMPLES || height < 1 || height > TERRAIN_MAX_SAMPLES) {
        width = height = 2;
    }
    // The check alone first; a grid that matches is held whole by the image,
    // so the copy's buffer (exactly the grid's size) is bounded by the input.
    // A refused image (0, or -1 for heights that are not finite) gets a
    // one-sample buffer, which a write would overrun.
    const int matches = TerrainGrid_Parse(image, length, kind, width, height, nullptr);
    std::vector<uint32_t> out(matches > 0 ? size_t(width) * size_t(height) : 1);
    if (TerrainGrid_Parse(image, length, kind, width, height, out.data()) != matches) {
        __builtin_trap();  // the check and the copy disagree
    }
    if (matches > 0) {
        const std::vector<uint8_t> written = TerrainGrid_Image(kind, width, height, out.data());
        const size_t header = kind == TERRAIN_KIND_HEIGHTS ? TERRAIN_HEIGHTS_HEADER : TERRAIN_GRID_HEADER;
        if (written.size() < header) {
            __builtin_trap();
        }
        const size_t samples = written.size() - header;
        if (written.size() > length ||
            std::memcmp(written.data() + header, image + header, samples) != 0 ||
            std::memcmp(written.data(), image, 4) != 0 || std::memcmp(written.data() + 32, image + 32, 4) != 0 ||
            std::memcmp(written.data() + at, image + at, 8) != 0) {
            __builtin_trap();  // the writer does not store what was read
        }
        std::vector<uint32_t> again(out.size());
        if (TerrainGrid_Parse(written.data(), written.size(), kind, width, height, again.data()) != 1 ||
            std::memcmp(again.data(), out.data(), samples) != 0) {
            __builtin_trap();  // the written grid does not read back the same
        }
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
