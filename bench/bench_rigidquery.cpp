// Rigid traces: a 256-segment batch against a model of 5,000 triangles,
// walked through a median-split sphere tree against the same triangles under
// one root leaf (every triangle tested).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "environment/bsptree.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

namespace {

// Triangle numbers are stored in 16 bits, which caps kGrid at 181 (2 x 181 x 181 = 65,522); the
// 16-bit vertex numbers and the 8-bit cell keys allow more.
constexpr int kGrid = 50;  // 50 x 50 squares of two triangles: 5,000 triangles
constexpr int kSegments = 256;
constexpr float kCell = 400.0f;

void Put(std::vector<uint8_t>* b, const void* v, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(v);
    b->insert(b->end(), p, p + n);
}

// Copied byte for byte into the tree chunk, so field order and sizes are the format: 24 bytes, no
// padding. c holds the sphere's centre and then its radius. A child or sibling of 0 means none,
// which works because node 0 is the root and so is neither.
struct Node {
    float c[4];
    uint16_t first, count, child, sibling;
};

struct Grid {
    // Entry t belongs to triangle t of the face list, so both must be filled in the same order.
    std::vector<float> centres;  // per triangle, x and y
    std::vector<Node> nodes;
    // A node over triangles [first, first + count): a leaf of at most four, else two halves.
    uint16_t Build(int first, int count) {
        // The slot is reserved before recursing so that a parent precedes its children and the
        // root is node 0. The node is built in a local and stored last, since the recursive calls
        // can reallocate the vector.
        uint16_t index = uint16_t(nodes.size());
        nodes.push_back({});
        float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
        for (int t = first; t < first + count; t++) {
            for (int k = 0; k < 2; k++) {
                // Both triangles of a square carry the square's centre, 200 from its edges, so a
                // margin of 400 leaves slack. The sphere needs it, as it is centred at height 0
                // and sized from x and y alone: for one square the radius is 566, while a corner
                // at the greatest height of 400 lies 490 away.
                lo[k] = std::min(lo[k], centres[2 * t + k] - kCell);
                hi[k] = std::max(hi[k], centres[2 * t + k] + kCell);
            }
        }
        Node n{{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, 0,
                std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1])) / 2},
               uint16_t(first), uint16_t(count), 0, 0};
        if (count > 4) {
            // An inner node lists no triangles itself; they are reached through child and then the
            // sibling chain. For 5 triangles the halves are 2 and 3.
            n.count = 0;
            uint16_t left = Build(first, count / 2);
            uint16_t right = Build(first + count / 2, count - count / 2);
            nodes[left].sibling = right;
            n.child = left;
        }
        nodes[index] = n;
        return index;
    }
};

// The mesh points into this object's own vectors and the model into its mesh, so a Model must stay
// in place and outlive its use by the object.
struct Model {
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<uint8_t> table, faces, vertices, surfaces, tree;

    explicit Model(bool withTree) {
        Grid grid;
        for (int y = 0; y <= kGrid; y++) {
            for (int x = 0; x <= kGrid; x++) {
                // Rows of kGrid + 1 = 51 vertices, x running fastest, span -10,000 to 10,000 both
                // ways.
                float p[5] = {(x - kGrid / 2) * kCell, (y - kGrid / 2) * kCell,
                              float(std::sin(x * 0.3) * 200.0 + std::cos(y * 0.2) * 200.0), 0, 0};
                Put(&vertices, p, sizeof(p));
            }
        }
        // Triangles in quadrant order of their cells, so that halving the range halves the area.
        std::vector<std::pair<int, int>> cells;
        for (int y = 0; y < kGrid; y++) {
            for (int x = 0; x < kGrid; x++) cells.push_back({x, y});
        }
        auto morton = [](std::pair<int, int> c) {
            uint32_t m = 0;
            // Interleaves the bits, x in the even places and y in the odd ones: cell (3, 1) gives
            // 1 + 2 + 4 = 7.
            for (int b = 0; b < 8; b++) m |= ((uint32_t(c.first) >> b & 1) << (2 * b)) | ((uint32_t(c.second) >> b & 1) << (2 * b + 1));
            return m;
        };
        std::sort(cells.begin(), cells.end(), [&](auto a, auto b) { return morton(a) < morton(b); });
        for (auto [x, y] : cells) {
            // Cell (0, 0) takes vertices 0, 1, 51 and 52. Both triangles wind the same way seen
            // from above.
            uint16_t v0 = uint16_t(y * (kGrid + 1) + x), v1 = uint16_t(v0 + 1), v2 = uint16_t(v0 + kGrid + 1),
                     v3 = uint16_t(v2 + 1);
            uint16_t tris[2][6] = {{v0, v1, v2, 0, 0xFFFF, 0}, {v1, v3, v2, 0, 0xFFFF, 0}};
            Put(&faces, tris, sizeof(tris));
            for (int k = 0; k < 2; k++) {
                grid.centres.push_back((x - kGrid / 2 + 0.5f) * kCell);
                grid.centres.push_back((y - kGrid / 2 + 0.5f) * kCell);
            }
        }
        int triangles = 2 * kGrid * kGrid;
        if (withTree) {
            grid.Build(0, triangles);
        } else {
            // The radius of 1e9 encloses the whole model, so the sphere rejects no segment that
            // could hit, and the one leaf lists all 5,000 triangles.
            grid.nodes.push_back({{0, 0, 0, 1e9f}, 0, uint16_t(triangles), 0, 0});
        }
        for (const Node& n : grid.nodes) Put(&tree, &n, sizeof(n));
        int16_t surface[2] = {-1, 2};
        Put(&surfaces, surface, sizeof(surface));
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            uint32_t record[8] = {uint32_t(triangles), uint32_t((kGrid + 1) * (kGrid + 1)), 0,
                                  uint32_t(grid.nodes.size()), 0, 0, 0, 0};
            Put(&table, record, sizeof(record));
        }
        mesh.header.sphereRadius = kGrid * kCell;
        std::strcpy(mesh.name, "bench");
        // Taken only once the buffers are complete, since a further Put could move them. Every
        // collision set shares the same four chunks.
        mesh.slots.collisionTable = table.data();
        const std::vector<uint8_t>* chunks[4] = {&faces, &vertices, &surfaces, &tree};
        for (int s = 0; s < MESH_COLLISION_SETS; s++) {
            for (int c = 0; c < 4; c++) {
                mesh.slots.collisionChunks[s][c] = chunks[c]->data();
                mesh.slots.collisionLengths[s][c] = uint32_t(chunks[c]->size());
            }
        }
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
    }
};

struct RigidBench {
    CubeWorld* world;
    std::vector<Vec3d> starts, ends;
    RigidBench() {
        App_ResetState();
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        // Bullets from above at random slants, all across the model.
        std::mt19937 rng(7);
        // The ends stay within 9,000 of the middle and the surface within 400 of height 0, so each
        // segment passes through the sheet, away from its border. The fixed seed gives both cases
        // the same segments.
        std::uniform_real_distribution<double> xy(-9000.0, 9000.0);
        for (int i = 0; i < kSegments; i++) {
            starts.push_back({xy(rng), xy(rng), 3000.0});
            ends.push_back({xy(rng), xy(rng), -3000.0});
        }
    }
};

RigidBench& Bench() {
    static RigidBench bench;
    return bench;
}

void Batch(benchmark::State& state, bool withTree) {
    RigidBench& b = Bench();
    Model model(withTree);
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_Type, nullptr, nullptr));
    RigidObj_Reset(object, b.world);
    RigidObj_SetModel(&model.model, object);
    std::vector<TraceResult> results(kSegments);
    int64_t hits = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSegments; i++) {
            // Clears the hits of the previous pass and starts each point at the segment's far end.
            // This runs inside the timed loop, as does the count of hits below, equally for both
            // cases.
            results[size_t(i)] = TraceResult{};
            results[size_t(i)].point = b.ends[size_t(i)];
        }
        SegmentQuery q{b.starts.data(), b.ends.data(), kSegments, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0,
                       WORLDQUERY_SIGNATURE, results.data()};
        RigidObj_TraceLines(&object->model.base.obj.task, &q);
        // Restarted on each pass, so the counter shows the hits of one batch, not a sum that grows
        // with the iterations.
        hits = 0;
        for (const TraceResult& r : results) hits += r.hit;
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["hits"] = double(hits);
    // The model is a local of this function, so it is taken off the object before either goes
    // away.
    RigidObj_SetModel(nullptr, object);
    Task_Delete(&object->model.base.obj.task);
    MeshCollision_Free(&model.mesh);
}

// Times are per batch of 256 segments. As both cases trace the same segments and triangles,
// differing hit counts would mean that the tree changes the result, not just the speed.
void BM_BatchSphereTree(benchmark::State& state) { Batch(state, true); }
void BM_BatchEveryTriangle(benchmark::State& state) { Batch(state, false); }
BENCHMARK(BM_BatchSphereTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BatchEveryTriangle)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
