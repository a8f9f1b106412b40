// Height-field terrain: 10,000 ground queries (GetNextZ), a 256-segment
// TraceLines batch over a 1024 x 1024 map against testing every cell in each
// segment's box, and rebuilding the pyramids and coverage of ten such maps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "bench_start.h"
#include "environment/terrain.h"
#include "game/game.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// Times ground queries, line traces and index rebuilds on maps filled from fixed random seeds, so
// a repeated run meets the same ground. A benchmark builds its own TerrainBench before its timed
// loop and drops it on return, which keeps engine start-up and map filling out of the figures. The
// queries go straight to the terrain's handlers, in a SegmentQuery that points into local vectors.
// Both trace benchmarks take their segments from MakeShots, so their hit counters can be set side
// by side.
constexpr int kPoints = 10000;
constexpr int kSegments = 256;
constexpr unsigned kParts = tv::BENCH_PARTS_ENGINE;

// Holds a running engine, a world and a terrain for the length of one benchmark. The pointers are
// good until the destructor runs; maps[0] is the largest map.
struct TerrainBench {
    CubeWorld* world = nullptr;
    Terrain* terrain = nullptr;
    std::vector<TerrainMap*> maps;

    // `count` maps of 1024 x 1024 samples over 2 km, each later one half the size of the one before.
    explicit TerrainBench(int count) {
        tv::Engine_Start(kParts);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Game_SetCurrentWorld(world);
        terrain = reinterpret_cast<Terrain*>(Task_Create(Terrain_Type, nullptr, nullptr));
        terrain->worldWidth = terrain->worldHeight = 2000;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> bump(-2000.0f, 2000.0f);
        float size = 2000;
        // Halving the size at an equal sample count packs the samples closer: map 0 spans 2000,
        // map 1 spans 1000 and, with ten maps, map 9 spans 2000 / 512, about 3.9.
        for (int k = 0; k < count; k++, size /= 2) {
            TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_Type, &terrain->base.obj.task, nullptr));
            map->mapWidth = map->mapHeight = 1024;
            map->worldWidth = map->worldHeight = size;
            // The sizes are set before this event announces them, and the heights are written
            // after it, so whatever it leaves in them is overwritten.
            Task_SendEvent(&map->task, Param_GetUpdateInternalDataEvent(), nullptr);
            // Rolling ground: long waves plus noise.
            for (int j = 0; j < 1024; j++)
                for (int i = 0; i < 1024; i++)
                    map->heights[j * 1024 + i] = 40000.0f * std::sin(i * 0.02f) * std::cos(j * 0.015f) + bump(rng);
            maps.push_back(map);
        }
        Terrain_BuildPyramids(terrain);
        Terrain_SetCurrent(terrain);
    }
    ~TerrainBench() {
        // The terrain goes while its world and the engine are still up, and the world stops being
        // current before it is freed.
        Task_Delete(&terrain->base.obj.task);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
        tv::Engine_Stop(kParts);
    }
};

void BM_GetNextZ10000(benchmark::State& state) {
    TerrainBench b(1);
    std::mt19937 rng(5);
    // At 4096 units a metre 4.0e6 is about 977 m, inside the 1000 m from the middle of a 2 km map
    // to its edge. The segments drop from 2.0e5 to -2.0e5, past heights that stay within 42000
    // either way.
    std::uniform_real_distribution<double> xy(-4.0e6, 4.0e6);
    std::vector<Vec3d> starts, ends;
    for (int i = 0; i < kPoints; i++) {
        Vec3d s{xy(rng), xy(rng), 2.0e5};
        starts.push_back(s);
        ends.push_back({s.x, s.y, -2.0e5});
    }
    std::vector<TraceResult> results(kPoints);
    SegmentQuery q{starts.data(), ends.data(), kPoints, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0, WORLDQUERY_SIGNATURE,
                   results.data()};
    for (auto _ : state) {
        // One results array serves all iterations, so the hits of the pass before are cleared
        // first. The clearing is part of the timed work.
        for (TraceResult& r : results) r.hit = 0;
        Terrain_GetNextZHandler(&b.terrain->base.obj.task, &q);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GetNextZ10000)->Unit(benchmark::kMicrosecond);

// A burst of shots of up to 300 m, from 2 m above the ground, across one spot of the map.
void MakeShots(std::vector<Vec3d>* starts, std::vector<Vec3d>* ends) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> len(-1.2e6, 1.2e6), jitter(-4.0e4, 4.0e4);
    for (int i = 0; i < kSegments; i++) {
        Vec3d s{1.0e6 + jitter(rng), -5.0e5 + jitter(rng), 5.0e4 + jitter(rng)};
        starts->push_back(s);
        // A braced list is evaluated left to right, so the random draws keep their order. The end
        // is never above the start: it drops by up to 1.2e5, a tenth of the longest reach along
        // one axis.
        ends->push_back({s.x + len(rng), s.y + len(rng), s.z - std::fabs(len(rng)) * 0.1});
    }
}

void BM_TraceLines256(benchmark::State& state) {
    TerrainBench b(1);
    std::vector<Vec3d> starts, ends;
    MakeShots(&starts, &ends);
    std::vector<TraceResult> results(kSegments);
    SegmentQuery q{starts.data(), ends.data(), kSegments, WORLDQUERY_NO_TAG, nullptr, 0, 0, 0,
                   WORLDQUERY_SIGNATURE, results.data()};
    int hits = 0;
    for (auto _ : state) {
        for (TraceResult& r : results) r.hit = 0;
        Terrain_TraceLinesHandler(&b.terrain->base.obj.task, &q);
        // Reset in the loop, so that the counter gives the hits of one pass and does not grow with
        // the number of iterations.
        hits = 0;
        for (const TraceResult& r : results) hits += r.hit;
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_TraceLines256)->Unit(benchmark::kMicrosecond);

// The same batch testing both triangles of every cell in each segment's box.
void BM_TraceEveryCellInTheBox256(benchmark::State& state) {
    TerrainBench b(1);
    std::vector<Vec3d> starts, ends;
    MakeShots(&starts, &ends);
    const TerrainMap* m = b.maps[0];
    const TerrainMapGeometry g = TerrainMap_GetGeometry(m);
    // The cell loops reach the last column and row and then ask for one more; the clamp answers
    // with the edge sample. On 1024 columns h(1024, r) reads column 1023.
    auto h = [&](int i, int j) { return m->heights[std::min(j, g.m - 1) * g.n + std::min(i, g.n - 1)]; };
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int k = 0; k < kSegments; k++) {
            double u0, v0, u1, v1;
            TerrainMap_GridCoords(g, starts[k].x, starts[k].y, &u0, &v0);
            TerrainMap_GridCoords(g, ends[k].x, ends[k].y, &u1, &v1);
            Vec3 a{float(u0), float(v0), float(starts[k].z)}, e{float(u1), float(v1), float(ends[k].z)};
            // The box takes whole cells: u from 10.7 to 14.2 gives columns 10 to 14. A segment off
            // the map is clamped to the border cells, so the index stays in range.
            int c0 = std::clamp(int(std::min(u0, u1)), 0, g.n - 1), c1 = std::clamp(int(std::max(u0, u1)), 0, g.n - 1);
            int r0 = std::clamp(int(std::min(v0, v1)), 0, g.m - 1), r1 = std::clamp(int(std::max(v0, v1)), 0, g.m - 1);
            bool found = false;
            float best = 0;
            for (int r = r0; r <= r1; r++) {
                for (int c = c0; c <= c1; c++) {
                    Vec3 v00{float(c), float(r), h(c, r)}, v10{float(c + 1), float(r), h(c + 1, r)};
                    Vec3 v01{float(c), float(r + 1), h(c, r + 1)}, v11{float(c + 1), float(r + 1), h(c + 1, r + 1)};
                    Vec3 p;
                    for (int t = 0; t < 2; t++) {
                        // Both triangles share the diagonal from v00 to v11.
                        bool hit = t == 0 ? Terrain_IntersectTriangle(v00, v10, v11, a, e, &p)
                                          : Terrain_IntersectTriangle(v00, v11, v01, a, e, &p);
                        if (!hit) continue;
                        // x and y are in grid steps and z in world units, so this is no true
                        // distance. Along one straight segment it still grows from the start point
                        // on, which is enough to pick the nearest hit.
                        float d = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y) + (p.z - a.z) * (p.z - a.z);
                        if (!found || d < best) best = d, found = true;
                    }
                }
            }
            // Adds one for a segment that hit, however many triangles it crossed.
            hits += found;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_TraceEveryCellInTheBox256)->Unit(benchmark::kMicrosecond);

void BM_RebuildPyramidsAndCoverage10(benchmark::State& state) {
    TerrainBench b(10);
    for (auto _ : state) {
        // Nothing changes the maps between iterations, so each pass rebuilds from the same
        // heights.
        Terrain_BuildCoverage(b.terrain);
        Terrain_BuildPyramids(b.terrain);
    }
}
BENCHMARK(BM_RebuildPyramidsAndCoverage10)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
