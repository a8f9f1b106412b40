// Tile terrain: a 128-point material query that descends once to the cell
// common to all points, against descending from the root for each point;
// and loading the sample terrain (data/levels/tile) with its textures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "engine_start.h"
#include "environment/tileterrain.h"
#include "environment/tileterraincollision.h"
#include "game/game.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/worldquery.h"

namespace {

constexpr unsigned kParts = (tv::ENGINE_CORE & ~tv::ENGINE_WARNING_LOG) | tv::ENGINE_OBJECT_LAYER;
constexpr const char* kBase = "levels/tile/tile";

struct TileBench {
    CubeWorld* world = nullptr;
    QMaterial below{}, above{};
    std::filesystem::path oldDir;
    TileBench() {
        oldDir = std::filesystem::current_path();
        std::filesystem::current_path(std::filesystem::path(TV_SOURCE_DIR) / "data");
        tv::Engine_Start(kParts);
        App_SetCompileScripts(0);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        world->materials[0] = &below;
        world->materials[1] = &above;
        Game_SetCurrentWorld(world);
    }
    bool Load() {
        TileTerrain_LoadTextures(kBase, world);
        return TileTerrain_Load(world, kBase) != 0;
    }
    ~TileBench() {
        TileTerrain_Free(world);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
        tv::Engine_Stop(kParts);
        std::filesystem::current_path(oldDir);
    }
};

// 128 points within a 2 km square on both sides of the surface.
std::vector<Vec3d> Bench_Points() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> xy(100000.0, 100000.0 + 8192000.0);   // 2 km
    std::uniform_real_distribution<double> z(-20000.0, 20000.0);
    std::vector<Vec3d> points(WORLDQUERY_MAX_POINTS);
    for (Vec3d& p : points) p = {xy(rng), xy(rng), z(rng)};
    return points;
}

// batch: one descent to the common cell, then each point from there; else
// each point from the root.
void Bench_Material128(benchmark::State& state, bool batch) {
    TileBench b;
    if (!b.Load()) {
        state.SkipWithError("sample tile terrain not loaded");
        return;
    }
    const std::vector<Vec3d> points = Bench_Points();
    std::vector<QMaterial*> results(points.size());
    std::vector<uint8_t> flags(points.size(), 1);
    for (auto _ : state) {
        if (batch) {
            std::fill(results.begin(), results.end(), nullptr);
            TileTerrain_GetMaterials(b.world, results.data(), points.data(), int32_t(points.size()), flags.data());
        } else {
            for (size_t i = 0; i < points.size(); i++) results[i] = TileTerrain_GetMaterial(b.world, &points[i]);
        }
        benchmark::DoNotOptimize(results.data());
    }
}
void BM_Material128CommonCell(benchmark::State& state) { Bench_Material128(state, true); }
void BM_Material128FromRoot(benchmark::State& state) { Bench_Material128(state, false); }
BENCHMARK(BM_Material128CommonCell);
BENCHMARK(BM_Material128FromRoot);

void BM_LoadSampleTerrain(benchmark::State& state) {
    TileBench b;
    for (auto _ : state) {
        if (!b.Load()) {
            state.SkipWithError("sample tile terrain not loaded");
            return;
        }
        TileTerrain_Free(b.world);
    }
}
BENCHMARK(BM_LoadSampleTerrain);

}  // namespace

TV_BENCHMARK_MAIN();
