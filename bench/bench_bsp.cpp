// BSP trees: generation from 10,000 triangles (the ordering pass is
// quadratic in each range), and 1,000 segment traces through the tree
// against the same segments tested against every triangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_start.h"
#include "core/mem.h"
#include "engine_start.h"
#include "environment/bsptree.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

// Times the building of a BSP tree from a synthetic level, and compares tracing segments through
// it with a brute-force search. Scene() builds one BspScene on first use, and the three benchmarks
// share its triangles, segments and tree. Generation leaves its tree behind for the tree traces,
// which build one themselves if none exists. The brute-force benchmark reads the triangle lists
// directly and needs no tree.
constexpr int kTriangles = 10000;
constexpr int kTraces = 1000;

// Triangles of a level-like scene: floors and walls of rooms on a grid,
// 40 x 25 rooms of ten triangles each, 8192 units apart.
struct BspScene {
    std::vector<Vec3d> vertices;
    std::vector<int32_t> indices;
    std::vector<uint8_t> flags;
    std::vector<float> normals;
    std::vector<Vec3d> starts, ends;
    BspTree tree{};

    // Corners are not shared between triangles, so 10,000 triangles give 30,000 vertices with
    // consecutive indices. The normal follows the order of the corners: floors face up and walls
    // face out of their room.
    void Add(Vec3d a, Vec3d b, Vec3d c) {
        for (const Vec3d& v : {a, b, c}) {
            indices.push_back(int32_t(vertices.size()));
            vertices.push_back(v);
        }
        Vec3d n = Vec3d_Cross({b.x - a.x, b.y - a.y, b.z - a.z}, {c.x - a.x, c.y - a.y, c.z - a.z});
        Vec3d_Normalize(&n);
        normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
        // There is one flag per triangle, and the brute-force loop takes its triangle count from
        // this list.
        flags.push_back(1);
    }
    BspScene() {
        tv::Engine_Start(tv::ENGINE_MEM);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> wobble(-300.0, 300.0);
        for (int room = 0; int(indices.size()) / 3 < kTriangles; room++) {
            // Room 41 stands in column 1 of row 1, at (8192, 8192). The half-width stays between
            // 3,200 and 3,800, so neighbours on the 8,192 pitch keep a gap of at least 592.
            double x = 8192.0 * (room % 40), y = 8192.0 * (room / 40), h = 3000.0 + wobble(rng);
            double w = 3500.0 + wobble(rng);
            // Floor (two triangles), and four walls of two triangles each.
            Add({x - w, y - w, 0}, {x + w, y - w, 0}, {x - w, y + w, 0});
            Add({x + w, y - w, 0}, {x + w, y + w, 0}, {x - w, y + w, 0});
            const double cx[4] = {-w, w, w, -w}, cy[4] = {-w, -w, w, w};
            for (int k = 0; k < 4 && int(indices.size()) / 3 < kTriangles; k++) {
                Vec3d p{x + cx[k], y + cy[k], 0}, q{x + cx[(k + 1) % 4], y + cy[(k + 1) % 4], 0};
                Add(p, q, {q.x, q.y, h});
                Add(p, {q.x, q.y, h}, {p.x, p.y, h});
            }
        }
        std::uniform_real_distribution<double> across(-4000.0, 8192.0 * 40), along(-4000.0, 8192.0 * 25),
            height(-1000.0, 5000.0);
        for (int i = 0; i < kTraces; i++) {
            Vec3d s{across(rng), along(rng), height(rng)};
            starts.push_back(s);
            // The end lies up to 6,000 units from the start along x and y, so a segment can leave
            // its room and cross the walls of another.
            ends.push_back({s.x + wobble(rng) * 20, s.y + wobble(rng) * 20, height(rng)});
        }
    }
    ~BspScene() {
        // The tree is cleared while the engine's memory part is still running.
        BspTree_Clear(&tree);
        tv::Engine_Stop(tv::ENGINE_MEM);
    }
    BspListRecord List() {
        // The record only borrows the vectors' storage, so it holds good as long as no triangle is
        // added.
        return {vertices.data(), indices.data(), flags.data(), normals.data(), int32_t(vertices.size()),
                int32_t(indices.size()), int32_t(vertices.size()), int32_t(indices.size())};
    }
};

BspScene& Scene() {
    static BspScene scene;
    return scene;
}

void BM_Generate10000(benchmark::State& state) {
    BspScene& scene = Scene();
    BspListRecord list = scene.List();
    for (auto _ : state) {
        // Each pass generates into the same tree from the same list, and the last result stays for
        // the trace benchmark.
        BspTree_GenerateFromList(&scene.tree, &list);
        benchmark::DoNotOptimize(scene.tree.nodeCount);
    }
    state.counters["nodes"] = scene.tree.nodeCount;
    state.counters["vertices"] = scene.tree.vertexCount;
}

void BM_TracesThroughTree(benchmark::State& state) {
    BspScene& scene = Scene();
    BspListRecord list = scene.List();
    // Covers a run in which the generation benchmark was filtered out; the build happens before
    // the timed loop.
    if (scene.tree.nodeCount == 0) BspTree_GenerateFromList(&scene.tree, &list);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kTraces; i++) {
            TraceResult r{};
            BspTree_TraceSegment(&scene.tree, &scene.starts[size_t(i)], &scene.ends[size_t(i)], &r);
            hits += r.hit;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

// The nearest crossing of each segment with any of the listed triangles.
void BM_TracesEveryTriangle(benchmark::State& state) {
    BspScene& scene = Scene();
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int i = 0; i < kTraces; i++) {
            const Vec3d& s = scene.starts[size_t(i)];
            const Vec3d& e = scene.ends[size_t(i)];
            // Differences are taken in double and only then narrowed, because positions run past
            // 300,000 and a float would lose fine detail there. From here on, all points are
            // relative to the segment's start.
            Vec3 d{float(e.x - s.x), float(e.y - s.y), float(e.z - s.z)};
            // Valid crossings lie between 0 and 1, so 2 means that nothing has been hit yet.
            float best = 2.0f;
            for (size_t t = 0; t < scene.flags.size(); t++) {
                const float* n = &scene.normals[3 * t];
                Vec3 c[3];
                for (int k = 0; k < 3; k++) {
                    const Vec3d& v = scene.vertices[size_t(scene.indices[3 * t + size_t(k)])];
                    c[k] = {float(v.x - s.x), float(v.y - s.y), float(v.z - s.z)};
                }
                float nd = n[0] * d.x + n[1] * d.y + n[2] * d.z;
                // The segment runs parallel to the plane, and the division below would have no
                // meaning.
                if (nd == 0.0f) continue;
                // Fraction of the segment at which it meets the plane. From 2,000 above a floor to
                // 1,000 below it, the corner gives -2000 and the direction -3000, so u is 2/3. The
                // sign of nd is not checked, so both faces count.
                float u = (n[0] * c[0].x + n[1] * c[0].y + n[2] * c[0].z) / nd;
                if (u < 0.0f || u > 1.0f || u >= best) continue;
                // The inside test runs only for a crossing nearer than the best so far.
                if (Triangle_PointInside(Vec3{u * d.x, u * d.y, u * d.z}, c)) best = u;
            }
            hits += best <= 1.0f ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

}  // namespace

// The count is fixed at three passes, so the library does not choose its own for this slow build.
// It is registered ahead of the traces, which can then reuse its tree.
BENCHMARK(BM_Generate10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TracesThroughTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TracesEveryTriangle)->Unit(benchmark::kMicrosecond);

TV_BENCHMARK_MAIN();
