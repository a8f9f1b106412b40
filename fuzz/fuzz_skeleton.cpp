// Fuzz entry: skinned models through the bone object's skeleton check, the
// pose update and the traces and sight lines against the posed skin.
// Input: a 16-bit bone count, then that many child-count bytes, then a
// 16-bit triangle count and vertex count, then the triangles (12 bytes
// each) and the vertices (20 bytes: three 16-bit coordinates, a bone byte,
// the rest ignored), each cut short when the input runs out, then records
// of 16 bytes: a bone to turn, an angle byte, and a segment of six 16-bit
// coordinates.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "bone_scene.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"
#include "fuzz_live.h"

namespace {

// One object and one world serve every input of the process, so a run must detach its model from
// the object before its own buffers go away.
BoneDynCubeObj* g_object;
CubeWorld* g_world;

void Quiet(const char*) {}
// Trapping ends the process at once, so an input that gets here counts as a find.
void AfterFatal(const char*, va_list) { __builtin_trap(); }

void Start() {
    PC_SetAllHandlers(nullptr, AfterFatal);  // no one reads warnings: they go unformatted
    PC_SetFatalHandler(Quiet);
    tv::BoneScene_Start();
    g_world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    g_object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
    BoneObj_Reset(g_world, g_object);
}

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// The sign is taken before the scale: bytes FF FF give -1 and so -4.0. The range is -131072 to
// 131068.
float Coord(const uint8_t* p) { return float(int16_t(U16(p))) * 4.0f; }

}  // namespace

// Builds a skinned mesh in local buffers, hangs it on the shared object and replays the records
// against it. Counts and face indices are brought into range, but child counts and bone bytes pass
// as they come, so inconsistent skeletons reach the code under test.
static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    if (size < 2) {
        return 0;
    }
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    // Gives 0 to 299: bytes 2C 01 read as 300 and leave no bones.
    int32_t bones = U16(p) % 300;
    p += 2;
    // Child counts the input does not supply stay 0, and the extra element keeps the vector from
    // being empty when there are no bones.
    std::vector<uint8_t> tree(size_t(bones) + 1, 0);
    size_t have = std::min(size_t(bones), size_t(end - p));
    if (have != 0) std::memcpy(tree.data(), p, have);
    p += have;
    std::vector<Vec3> offsets(size_t(bones) + 1, Vec3{0, 0, 0});
    for (int32_t i = 0; i < bones; i++) offsets[size_t(i)] = {0, 0, float(tree[size_t(i)]) * 8.0f};
    // Both counts are read before p moves. With fewer than four bytes left they are 0 and p stays
    // put.
    uint32_t triangles = end - p >= 4 ? U16(p) % 512 : 0, vertices = end - p >= 4 ? U16(p + 2) % 5000 : 0;
    p += end - p >= 4 ? 4 : 0;
    std::vector<uint8_t> faces(size_t(triangles) * COLLISION_TRIANGLE_SIZE, 0);
    have = std::min(faces.size(), size_t(end - p));
    // An empty vector's data() may be null, which memcpy does not accept even for zero bytes.
    if (have != 0) std::memcpy(faces.data(), p, have);
    p += have;
    for (uint32_t t = 0; t < triangles; t++) {
        for (int k = 0; k < 3; k++) {
            // Keeps each index below the vertex count: 700 with 500 vertices becomes 200.
            uint16_t v = vertices > 0 ? uint16_t(U16(&faces[t * COLLISION_TRIANGLE_SIZE + 2 * k]) % vertices) : 0;
            std::memcpy(&faces[t * COLLISION_TRIANGLE_SIZE + 2 * k], &v, 2);
        }
        std::memset(&faces[t * COLLISION_TRIANGLE_SIZE + 6], 0, 2);  // surface 0
    }
    std::vector<uint8_t> cvtx(size_t(vertices) * COLLISION_VERTEX_SIZE, 0);
    for (uint32_t v = 0; v < vertices && end - p >= 20; v++, p += 20) {
        float xyz[3] = {Coord(p), Coord(p + 2), Coord(p + 4)};
        // FF widens to the 32-bit all-ones value; other bytes stay as they are, even at or above
        // the bone count.
        uint32_t bone = p[6] == 0xFF ? 0xFFFFFFFFu : p[6];
        std::memcpy(&cvtx[v * COLLISION_VERTEX_SIZE], xyz, 12);
        std::memcpy(&cvtx[v * COLLISION_VERTEX_SIZE + 12], &bone, 4);
    }
    uint8_t surface[4] = {0xFF, 0xFF, 0, 0};
    uint8_t node[24] = {};
    // The 1e9 lies far beyond the largest coordinate, 131072, so this single node takes in every
    // triangle.
    float root[4] = {0, 0, 0, 1e9f};
    std::memcpy(node, root, sizeof(root));
    uint16_t leaf[4] = {0, uint16_t(triangles), 0, 0};
    std::memcpy(node + 16, leaf, sizeof(leaf));
    std::vector<uint8_t> table(MESH_COLLISION_RECORD_SIZE * MESH_COLLISION_SETS, 0);
    for (int s = 0; s < MESH_COLLISION_SETS; s++) {
        uint32_t words[4] = {triangles, vertices, 0, 1};
        std::memcpy(table.data() + s * MESH_COLLISION_RECORD_SIZE, words, sizeof(words));
    }
    Mesh mesh{};
    mesh.header.kind = MESH_KIND_SKINNED;
    mesh.header.boneCount = int16_t(bones);
    mesh.header.sphereRadius = 100000.0f;
    std::strcpy(mesh.name, "fuzz");
    mesh.slots.skeleton = bones > 0 ? tree.data() : nullptr;
    mesh.slots.boneOffsets = bones > 0 ? reinterpret_cast<const uint8_t*>(offsets.data()) : nullptr;
    mesh.slots.collisionTable = table.data();
    const uint8_t* chunks[4] = {faces.empty() ? nullptr : faces.data(), cvtx.empty() ? nullptr : cvtx.data(), surface,
                                node};
    const uint32_t lengths[4] = {uint32_t(faces.size()), uint32_t(cvtx.size()), 4, 24};
    // Every set shares the same four chunks, so the geometry is the same whichever set a query
    // reads.
    for (int s = 0; s < MESH_COLLISION_SETS; s++) {
        for (int c = 0; c < 4; c++) {
            mesh.slots.collisionChunks[s][c] = chunks[c];
            mesh.slots.collisionLengths[s][c] = lengths[c];
        }
    }
    MTPModel level{};
    level.mesh = &mesh;
    VirModel model{};
    model.levels[0] = &level;
    model.levelCount = 1;
    BoneObj_SetModel(g_object, &model);
    QTask* task = &g_object->model.base.obj.task;
    for (; end - p >= 16; p += 16) {
        // The count is also the divisor below, so it must not be 0.
        if (g_object->bones != nullptr && g_object->boneCount > 0) {
            float angle = float(p[1]) * 0.05f;
            // A half-angle quaternion about x; the byte spans 0 to 12.75 radians. Turns of other
            // bones stay from earlier records.
            g_object->bones[p[0] % g_object->boneCount].orientation = {std::sin(angle / 2), 0, 0, std::cos(angle / 2), 0};
            g_object->poseChanged = 1;
        }
        Vec3d from{Coord(p + 2), Coord(p + 4), Coord(p + 6)};
        Vec3d to{Coord(p + 8), Coord(p + 10), Coord(p + 12)};
        TraceResult result{};
        result.point = to;
        SegmentQuery q{&from, &to, 1, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE, &result};
        BoneObj_TraceLines(task, &q);
        SightQuery sight{&from, &to, WORLDQUERY_NO_TAG, nullptr, g_world, 0, nullptr, 1.0f, 1.0f};
        BoneObj_LineOfSight(task, &sight);
        Vec3 local;
        BoneObj_GetMagicVertexLocal(p[14], g_object, &local);
    }
    // The mesh, model and buffers are locals while the object lives on, so it must let go of them
    // before the return.
    BoneObj_SetModel(g_object, nullptr);
    MeshCollision_Free(&mesh);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
