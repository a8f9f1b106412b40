// Fuzz entry: collision sets of a mesh through their check and the rigid
// traces and sight lines. Input: four 16-bit counts (triangles, vertices,
// nodes, surfaces), then the CFCE, CVTX, CMAT and CSPH bytes cut from the
// rest in that order (each chunk whatever is left when the input runs
// short), then segments of 12 bytes (six 16-bit coordinates).
// The program starts once through its own start-up lists in a private folder.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/qtask.h"
#include "environment/bsptree.h"
#include "fuzz_gamefolder.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "fuzz_live.h"

namespace {

RigidDynCubeObj* g_object;
CubeWorld* g_world;

// A fatal error is a find: the guard's exception is left uncaught.
void Start() {
    fuzzfolder::StartQuietTool("tv_fuzz_collision");
    g_world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    g_object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, nullptr, nullptr));
    RigidObj_Reset(g_object, g_world);
}

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
double Coord(const uint8_t* p) { return double(int16_t(U16(p))) * 8.0; }

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 8) {
        return 0;
    }
    const uint8_t* p = data + 8;
    const uint8_t* end = data + size;
    uint32_t counts[4] = {U16(data), U16(data + 2), U16(data + 4), U16(data + 6)};
    // The CMSH table: the same counts for both sets.
    std::vector<uint8_t> table(MESH_COLLISION_RECORD_SIZE * MESH_COLLISION_SETS, 0);
    for (int s = 0; s < MESH_COLLISION_SETS; s++) {
        uint32_t words[4] = {counts[0], counts[1], 0, counts[2]};
        std::memcpy(table.data() + s * MESH_COLLISION_RECORD_SIZE, words, sizeof(words));
    }
    Mesh mesh{};
    mesh.header.sphereRadius = 100000.0f;
    std::strcpy(mesh.name, "fuzz");
    mesh.slots.collisionTable = table.data();
    // The chunks in slot order CFCE, CVTX, CMAT, CSPH, with the counts that size them.
    const uint32_t want[4] = {counts[0] * COLLISION_TRIANGLE_SIZE, counts[1] * COLLISION_VERTEX_SIZE,
                              counts[3] * COLLISION_SURFACE_SIZE, counts[2] * COLLISION_NODE_SIZE};
    for (int slot = 0; slot < 4; slot++) {
        size_t have = std::min(size_t(want[slot]), size_t(end - p));
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            mesh.slots.collisionChunks[s][slot] = have > 0 ? p : nullptr;
            mesh.slots.collisionLengths[s][slot] = uint32_t(have);
        }
        p += have;
    }
    MTPModel level{};
    level.mesh = &mesh;
    VirModel model{};
    model.levels[0] = &level;
    model.levelCount = 1;
    RigidObj_SetModel(&model, g_object);
    QTask* task = &g_object->model.base.obj.task;
    for (; end - p >= 12; p += 12) {
        Vec3d from{Coord(p), Coord(p + 2), Coord(p + 4)};
        Vec3d to{Coord(p + 6), Coord(p + 8), Coord(p + 10)};
        TraceResult result{};
        result.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, int32_t(p[0] & 1), int32_t(p[1] & 1), 0,
                       WORLDQUERY_SIGNATURE, &result};
        RigidObj_TraceLines(task, &q);
        SightQuery sight{&from, &to, WORLDQUERY_NO_TAG, nullptr, g_world, 0, nullptr, 1.0f, 1.0f};
        RigidObj_LineOfSight(task, &sight);
    }
    BspSizeRecord bsp{0, 0};
    RigidObj_BspGenerationSize(task, &bsp);
    RigidObj_SetModel(nullptr, g_object);
    MeshCollision_Free(&mesh);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
