// Fuzz entry: the terrain editor's DEM elevation importer on any bytes, into
// a map of 16 x 16 samples whose cell size the first input byte picks. Every
// write must land inside the map; a refused file leaves the map unchanged.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/pc_error.h"
#include "environment/terrain.h"
#include "environment/terrainedit.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

constexpr int kSide = 16;

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::FatalGuard_InstallQuiet();
        started = true;
    }
    if (size < 1) {
        return 0;
    }
    // Guards on both sides of the heights catch a write past the map.
    std::vector<float> block(kSide * kSide + 2 * kSide, 7.0f);
    static TerrainMap map;
    std::memset(&map, 0, sizeof(map));
    map.loadedWidth = map.loadedHeight = kSide;
    map.loadedWorldWidth = map.loadedWorldHeight = float(1 + data[0]) * 30.0f;
    map.heights = block.data() + kSide;
    std::vector<uint8_t> file(data + 1, data + size);
    const int changed = TerrainMap_ImportDemData(&map, file.data(), file.size());
    for (int i = 0; i < kSide; i++) {
        if (block[i] != 7.0f || block[kSide + kSide * kSide + i] != 7.0f) {
            __builtin_trap();
        }
    }
    if (!changed) {
        for (int i = 0; i < kSide * kSide; i++) {
            if (map.heights[i] != 7.0f) {
                __builtin_trap();
            }
        }
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
