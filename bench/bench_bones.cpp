// Bone objects: the pose update of 100 skeletons of 60 bones (one
// simulation step's worth), and a 256-segment batch against a skin of
// 2,048 triangles carried by 60 bones.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_start.h"
#include "bone_scene.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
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

namespace {

// Builds a skinned model in memory and times two bone-object calls on it. SkinModel owns the mesh
// bytes and the model that points at them, Bench() starts the engine and a world on first use, and
// NewBone ties a new object to a model. One benchmark writes rotations into the objects and
// updates their poses, the other sends a batch of segments through one object. Both detach the
// model and delete their tasks before the SkinModel goes out of scope.
constexpr int kBones = 60;
constexpr int kObjects = 100;
constexpr int kGrid = 32;  // 32 x 32 squares of two triangles: 2,048 triangles
constexpr int kSegments = 256;
constexpr float kCell = 200.0f;

// Appends the n raw bytes of a value in native byte order. The vector may move its storage, so
// pointers into it are taken only after the last Put.
void Put(std::vector<uint8_t>* b, const void* v, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(v);
    b->insert(b->end(), p, p + n);
}

// A skinned model: a 60-bone tree (bone 0 with three chains of bones below
// it), and for the skin bench a wavy grid whose vertices hang on the bones.
struct SkinModel {
    // The mesh, level and model point at one another and into the vectors below, so a copied or
    // moved SkinModel would still refer to the old one.
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<uint8_t> tree;
    std::vector<Vec3> offsets;
    std::vector<uint8_t> table, faces, vertices, surfaces, nodes;

    explicit SkinModel(bool skin) {
        // Breadth first: bone 0 has 3 children, each chain bone one, the last three none.
        tree.assign(kBones, 1);
        tree[0] = 3;
        // The child counts must add up to 59, one for each bone but the root: 3 for bone 0 and 1
        // for each of bones 1 to 56. Counted breadth first, bone i has bone i + 3 as its child, so
        // bone 56 leads to 59.
        for (int i = kBones - 3; i < kBones; i++) tree[size_t(i)] = 0;
        offsets.push_back({0, 0, 4096});
        // The skin's lower bones get no offset of their own, which leaves bone 0's 4096 as the
        // only one; BuildSkin lowers the grid by the same 4096 to cancel it.
        for (int i = 1; i < kBones; i++) offsets.push_back(skin ? Vec3{0, 0, 0} : Vec3{10.0f * float(i % 3), 0, -60});
        mesh.header.kind = MESH_KIND_SKINNED;
        mesh.header.boneCount = kBones;
        mesh.slots.skeleton = tree.data();
        mesh.slots.boneOffsets = reinterpret_cast<const uint8_t*>(offsets.data());
        // This is 6,400. The farthest a grid vertex can lie from the origin of its own coordinates
        // is about 6,379, at a corner of (3200, 3200, -4496).
        mesh.header.sphereRadius = kGrid * kCell;
        std::strcpy(mesh.name, "bench");
        if (skin) BuildSkin();
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
        std::strcpy(model.name, "bench");
    }
    void BuildSkin() {
        int n = 0;
        for (int y = 0; y <= kGrid; y++) {
            for (int x = 0; x <= kGrid; x++, n++) {
                float p[3] = {(x - kGrid / 2) * kCell, (y - kGrid / 2) * kCell,
                              float(std::sin(x * 0.3) * 200.0 + std::cos(y * 0.2) * 200.0) - 4096.0f};
                Put(&vertices, p, sizeof(p));
                // Bones are dealt out in turn over the 33 x 33 vertices, so the corners of a
                // triangle hang on different bones.
                uint32_t bone = uint32_t(n % kBones), spare = 0;
                Put(&vertices, &bone, 4);
                Put(&vertices, &spare, 4);
            }
        }
        for (int y = 0; y < kGrid; y++) {
            for (int x = 0; x < kGrid; x++) {
                // Each row holds 33 vertices. The square at x = 0, y = 0 has corners 0, 1, 33 and
                // 34 and gives triangles (0, 1, 33) and (1, 34, 33), both wound the same way. The
                // highest index is 1,088, well within 16 bits.
                uint16_t v0 = uint16_t(y * (kGrid + 1) + x), v1 = uint16_t(v0 + 1), v2 = uint16_t(v0 + kGrid + 1),
                         v3 = uint16_t(v2 + 1);
                uint16_t tris[2][6] = {{v0, v1, v2, 0, 0xFFFF, 0}, {v1, v3, v2, 0, 0xFFFF, 0}};
                Put(&faces, tris, sizeof(tris));
            }
        }
        int triangles = 2 * kGrid * kGrid;
        int16_t surface[2] = {-1, 2};
        Put(&surfaces, surface, sizeof(surface));
        struct {
            float c[4];
            // The one node covers all 2,048 triangles from index 0, so there are no smaller nodes
            // by which a trace could narrow its search.
            uint16_t first, count, child, sibling;
        } root = {{0, 0, 0, 1e9f}, 0, uint16_t(triangles), 0, 0};
        Put(&nodes, &root, sizeof(root));
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            uint32_t record[8] = {uint32_t(triangles), uint32_t((kGrid + 1) * (kGrid + 1)), 0, 1, 0, 0, 0, 0};
            Put(&table, record, sizeof(record));
        }
        mesh.slots.collisionTable = table.data();
        const std::vector<uint8_t>* chunks[4] = {&faces, &vertices, &surfaces, &nodes};
        // Each collision set shares the same four buffers, so the geometry is the same whichever
        // set is traced. The pointers are stored here because the buffers no longer grow.
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            for (int c = 0; c < 4; c++) {
                mesh.slots.collisionChunks[s][c] = chunks[c]->data();
                mesh.slots.collisionLengths[s][c] = uint32_t(chunks[c]->size());
            }
        }
    }
    // Runs before the vectors are destroyed, so the buffers still exist while the collision data
    // is released.
    ~SkinModel() { MeshCollision_Free(&mesh); }
};

struct BoneBench {
    CubeWorld* world;
    BoneBench() {
        App_ResetState();
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    }
};

BoneBench& Bench() {
    static BoneBench bench;
    return bench;
}

BoneDynCubeObj* NewBone(VirModel* model) {
    BoneDynCubeObj* object = reinterpret_cast<BoneDynCubeObj*>(Task_Create(BoneDynCubeObj_Type, nullptr, nullptr));
    BoneObj_Reset(Bench().world, object);
    BoneObj_SetModel(object, model);
    return object;
}

// One step of 100 animated skeletons: each gets its bones' relative rotations
// (as its controllers would write them) and its pose computed.
void BM_UpdateBones100x60(benchmark::State& state) {
    // NewBone creates its task before it asks for the world, so the engine has to be started here
    // first.
    Bench();
    SkinModel model(false);
    std::vector<BoneDynCubeObj*> objects;
    for (int i = 0; i < kObjects; i++) objects.push_back(NewBone(&model.model));
    std::vector<Quat> pose(kBones);
    for (int b = 0; b < kBones; b++) {
        // Bone b turns by 0.05 * b radians about x, stored as the sine and cosine of half the
        // angle: bone 20 turns 1 radian and gets about (0.479, 0, 0, 0.878).
        float a = 0.05f * float(b);
        pose[size_t(b)] = {std::sin(a / 2), 0.0f, 0.0f, std::cos(a / 2), 0};
    }
    for (auto _ : state) {
        for (BoneDynCubeObj* object : objects) {
            // The copy of 60 rotations per object is timed together with the update.
            for (int b = 0; b < kBones; b++) object->bones[b].orientation = pose[size_t(b)];
            object->poseChanged = 1;
            BoneObj_UpdateBones(object);
        }
        benchmark::DoNotOptimize(objects.back()->bones[kBones - 1].position);
    }
    // The rate divides by the elapsed time and the inversion turns it over, which leaves the time
    // per iteration as a percentage of 0.033 s. An iteration of 330 microseconds reads as 1.
    state.counters["step_share_pct"] =
        benchmark::Counter(double(state.iterations()) * 0.033 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    for (BoneDynCubeObj* object : objects) {
        BoneObj_SetModel(object, nullptr);
        Task_Delete(&object->model.base.obj.task);
    }
}

// 256 bullets from above at random slants against the skin: the pose built once, every triangle tested.
void BM_SkinBatch256(benchmark::State& state) {
    Bench();
    SkinModel model(true);
    BoneDynCubeObj* object = NewBone(&model.model);
    // The fixed seed gives the same segments on each run. Starts and ends stay within 3,000 of the
    // centre, inside the grid's edge at 3,200.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(-3000.0, 3000.0);
    std::vector<Vec3d> starts, ends;
    for (int i = 0; i < kSegments; i++) {
        starts.push_back({xy(rng), xy(rng), 3000.0});
        ends.push_back({xy(rng), xy(rng), -3000.0});
    }
    std::vector<TraceResult> results(kSegments);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSegments; i++) {
            // Without this reset a pass would begin with the hits of the pass before. The point is
            // preset to the segment's far end.
            results[size_t(i)] = TraceResult{};
            results[size_t(i)].point = ends[size_t(i)];
        }
        SegmentQuery q{starts.data(), ends.data(), kSegments, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0,
                       WORLDQUERY_SIGNATURE, results.data()};
        BoneObj_TraceLines(&object->model.base.obj.task, &q);
        // Cleared on each pass, so the counter reports one batch and not a sum that grows with the
        // iterations.
        hits = 0;
        for (const TraceResult& r : results) hits += r.hit;
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits"] = double(hits);
    state.counters["step_share_pct"] =
        benchmark::Counter(double(state.iterations()) * 0.033 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    BoneObj_SetModel(object, nullptr);
    Task_Delete(&object->model.base.obj.task);
}

BENCHMARK(BM_UpdateBones100x60)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinBatch256)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
