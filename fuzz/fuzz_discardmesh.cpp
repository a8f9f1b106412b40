// Fuzz entry: the terrain's discard mesh over random areas. Input: the
// rectangle's width and height (2 bytes each), then triangles of six
// 2-byte coordinates. The triangulation must keep every index inside the
// points, and a second run must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/pc_error.h"
#include "environment/discard.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

float Coordinate(const uint8_t* p) { return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * 4.0f; }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::FatalGuard_InstallQuiet();
        started = true;
    }
    if (size < 4) {
        return 0;
    }
    static TerrainDiscardMesh mesh;
    static TerrainDiscardMesh again;
    const float width = float(uint16_t(data[0] | (data[1] << 8))) * 4.0f;
    const float height = float(uint16_t(data[2] | (data[3] << 8))) * 4.0f;
    TerrainDiscardMesh_Init(&mesh, 0.0, 0.0, width, height);
    for (size_t at = 4; at + 12 <= size; at += 12) {
        const uint8_t* p = data + at;
        TerrainDiscardMesh_AddTriangle(&mesh, Coordinate(p), Coordinate(p + 2), Coordinate(p + 4), Coordinate(p + 6),
                                       Coordinate(p + 8), Coordinate(p + 10));
    }
    const int32_t n = TerrainDiscardMesh_Triangulate(&mesh);
    if (n < 0 || n > DISCARDMESH_MAX_TRIANGLES || mesh.edgeCount > DISCARDMESH_MAX_EDGES) {
        __builtin_trap();
    }
    for (int32_t t = 0; t < n; t++) {
        for (int k = 0; k < 3; k++) {
            if (mesh.triangles[t][k] < 0 || mesh.triangles[t][k] >= mesh.pointCount) {
                __builtin_trap();
            }
        }
    }
    std::memcpy(&again, &mesh, sizeof(mesh));
    if (TerrainDiscardMesh_Triangulate(&again) != n || std::memcmp(&again, &mesh, sizeof(mesh)) != 0) {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
