// Fuzz entry: the tile terrain's file images on any bytes. The input is three
// u16 lengths (".bit", ".hmp", ".cmd"), those images, then the ".ctr" image;
// the whole input is also read as a ".lmp". A built terrain is then walked
// from the root through every node and leaf cell the way the descent reads
// them: every read must stay inside the copied images. Then it answers
// material queries at points taken from the input, in one batch and point by
// point from the root: the two must agree.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "environment/tileterrain.h"
#include "environment/tileterraincollision.h"
#include "fatal_guard.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "fuzz_live.h"

namespace {

void WalkCell(const void* cell) {
    const int32_t vertices = TileTerrainCell_VertexCount(cell);
    int16_t triangles;
    std::memcpy(&triangles, cell, sizeof triangles);
    for (int32_t t = 0; t < triangles; t++) {
        const uint32_t tri = TileTerrainCell_Triangle(cell, t);
        for (int k = 0; k < 3; k++) {
            double x, y, z;
            const int32_t v = int32_t((tri >> (8 * k)) & 0xFF);
            if (v >= vertices) {
                __builtin_trap();
            }
            TileTerrain_DecodeVertex(TileTerrainCell_Vertex(cell, v), 1024.0, &x, &y, &z);
        }
    }
}

// Shared sub-trees make the full tree exponential: the walk stops after a budget of nodes.
int walk_budget;

void Walk(const TileTerrain* t, int32_t index, uint32_t code, int depth) {
    if (--walk_budget < 0) {
        return;
    }
    if (index < 0 || index >= t->nodeCount) {
        __builtin_trap();
    }
    const TileTerrainNode& node = t->nodes[index];
    if (node.leaf != nullptr) {
        WalkCell(node.leaf);
    }
    if (depth == 16) {
        return;
    }
    for (int k = 0; k < 8; k++) {
        const int32_t stored = TileTerrain_StoredChild(code, k & 1, (k >> 1) & 1, k >> 2);
        if (node.childMask & (1 << stored)) {
            Walk(t, node.children[stored], TileTerrain_ComposeOrientation(code, node.orientation[stored]), depth + 1);
        }
    }
}

void CountRecord(int32_t, int32_t side, const uint8_t* texels, void* user) {
    if (side > 0) {
        *static_cast<uint32_t*>(user) += texels[size_t(side) * side - 1];
    }
}

/*
RoundTripDirectory: the directory written, parsed back and written again:
every entry keeps its flags (less the byte the parser clears), an entry
with a tile keeps its side and bytes, one without stays empty, and the
second image is the first byte for byte.
*/
void RoundTripDirectory(const TileDirectory* d, int32_t kind) {
    if (d == nullptr) {
        return;
    }
    const std::vector<uint8_t> image = TileDirectory_Image(d, kind);
    TileDirectory* back = TileDirectory_Parse(image.data(), image.size(), kind, "fuzz out");
    if (back == nullptr) {
        __builtin_trap();  // the writer's image does not parse
    }
    for (int32_t i = 0; i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
        const TileDirectoryEntry& a = d->entries[i];
        const TileDirectoryEntry& b = back->entries[i];
        const size_t n = d->tiles[i] != nullptr ? TileDirectory_TileBytes(kind, a.side) : 0;
        if ((a.flags & ~0xFFu) != b.flags || (n != 0) != (back->tiles[i] != nullptr) ||
            (n != 0 && (b.side != a.side || std::memcmp(d->tiles[i], back->tiles[i], n) != 0)) ||
            (n == 0 && b.side != 0)) {
            __builtin_trap();
        }
    }
    if (TileDirectory_Image(back, kind) != image) {
        __builtin_trap();
    }
    TileDirectory_Free(back);
}

QMaterial fuzz_below, fuzz_above;

// Points from the input's bytes, around a corner the input also chooses.
void QueryMaterials(CubeWorld* world, const uint8_t* data, size_t size) {
    constexpr int32_t count = 64;
    Vec3d points[count];
    int32_t corner[3];
    for (int a = 0; a < 3; a++) {
        uint32_t v = 0;
        for (int b = 0; b < 4; b++) v = v << 8 | data[(a * 4 + b) % size];
        corner[a] = int32_t(v);
    }
    for (int32_t i = 0; i < count; i++) {
        const int shift = data[size_t(i) % size] % 24;
        double offset[3];
        for (int a = 0; a < 3; a++) {
            offset[a] = double(int8_t(data[(size_t(i) * 3 + size_t(a)) % size]) * (int32_t(1) << shift));
        }
        points[i] = {double(corner[0]) + offset[0], double(corner[1]) + offset[1], double(corner[2]) + offset[2]};
    }
    QMaterial* batch[count] = {};
    uint8_t flags[count];
    std::memset(flags, 1, sizeof flags);
    TileTerrain_GetMaterials(world, batch, points, count, flags);
    for (int32_t i = 0; i < count; i++) {
        if (batch[i] != TileTerrain_GetMaterial(world, &points[i])) {
            __builtin_trap();
        }
    }
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        tv::FatalGuard_InstallQuiet();
        started = true;
    }
    std::vector<uint8_t> whole(data, data + size);
    uint32_t sum = 0;
    TileTerrain_ParseLightmaps(whole.data(), whole.size(), "fuzz.lmp", CountRecord, &sum);
    if (size < 6) {
        return 0;
    }
    size_t lengths[3];
    size_t at = 6;
    std::vector<uint8_t> parts[4];
    for (int i = 0; i < 3; i++) {
        lengths[i] = size_t(data[2 * i]) | size_t(data[2 * i + 1]) << 8;
        const size_t n = lengths[i] < size - at ? lengths[i] : size - at;
        parts[i].assign(data + at, data + at + n);
        at += n;
    }
    parts[3].assign(data + at, data + size);
    // Short directories stand for their images padded to the directory size.
    for (int i = 0; i < 2; i++) {
        if (parts[i].size() < TILETERRAIN_DIRECTORY_BYTES && !parts[i].empty()) {
            parts[i].resize(TILETERRAIN_DIRECTORY_BYTES, 0);
        }
    }
    TileTerrain* t = TileTerrain_Build(parts[0].data(), parts[0].size(), parts[1].data(), parts[1].size(),
                                       parts[2].data(), parts[2].size(), parts[3].data(), parts[3].size(), "fuzz");
    if (t != nullptr) {
        walk_budget = 4096;
        Walk(t, TILETERRAIN_ROOT_NODE, 0, 0);
        static CubeWorld* world = nullptr;
        if (world == nullptr) {
            world = CubeWorld_Create(16);
            world->materials[0] = &fuzz_below;
            world->materials[1] = &fuzz_above;
        }
        world->tileTerrain = t;
        QueryMaterials(world, data, size);
        world->tileTerrain = nullptr;
        RoundTripDirectory(t->bits, TILEDIRECTORY_BITS);
        RoundTripDirectory(t->heights, TILEDIRECTORY_HEIGHTS);
        for (TileDirectory* d : {t->bits, t->heights}) {
            for (int i = 0; d != nullptr && i < TILETERRAIN_DIRECTORY_ENTRIES; i++) {
                if (d->tiles[i] != nullptr) {
                    sum += d->tiles[i][0];
                }
            }
        }
    }
    TileTerrain_Destroy(t);
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
