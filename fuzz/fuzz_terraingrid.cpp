// Fuzz entry: the height-field terrain's grid file check and copy (".thm",
// ".tmm", ".tlm"). Input: one byte choosing the kind, then the file image;
// the wanted width and height are the ones the image's header states (held
// to the map limit), so that matching images reach the sample copy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byteorder.h"
#include "environment/terrain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    // The copy into a buffer of exactly the grid's size, and the check alone.
    TerrainGrid_Parse(image, length, kind, width, height, out.data());
    TerrainGrid_Parse(image, length, kind, width, height, nullptr);
    return 0;
}
