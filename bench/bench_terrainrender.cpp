// The terrain renderer on a 1024 x 1024 map (4 km, rolling hills with noise)
// at 640 x 480, seen from 250 m above its middle looking out level: a whole
// DrawTerrain frame (mesh, batches and draws on the device) and the mesh
// build alone on the CPU, at "Detail" 0.2 (the default) and 0.05 (the
// argument is the detail in hundredths; the option stays at 0.5). Counters: vertices, edges,
// batches, triangles, and the drawn triangles as a fraction of the
// full-resolution grid's (2 x 1023 x 1023).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench_start.h"
#include "environment/terrain.h"
#include "environment/terrainrender.h"
#include "game/game.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "world/cubeworld.h"
#include "core/param.h"

namespace {

// Draws and meshes one generated terrain, which is built on first use and then shared by both
// benchmarks and their arguments. The scene's constructor starts the display, fills the map and
// prepares a draw request, the two matrices and their combined transform. A benchmark then sets
// the request's level-of-detail factor and either draws whole frames or builds the mesh alone.
// Afterwards it reports the renderer's statistics. If the scene could not be set up, the
// benchmarks are skipped with an error.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSamples = 1024;
constexpr double kGrid = 2.0 * (kSamples - 1) * (kSamples - 1);

struct TerrainScene {
    // Stays false on an early return from the constructor; the benchmarks check it before they use
    // the rest of the scene.
    bool ok = false;
    CubeWorld* world = nullptr;
    Terrain* terrain = nullptr;
    TerrainDrawRequest request{};
    float transform[4][4]{};
    GfxMatrix view{}, projection{};

    TerrainScene() {
        // Leaves the run folder for the source tree's data folder before the engine starts. When
        // that fails, the display is not started at all.
        if (chdir(TV_SOURCE_DIR "/data") != 0 || !tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE)) {
            return;
        }
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Game_SetCurrentWorld(world);
        terrain = reinterpret_cast<Terrain*>(Task_Create(Terrain_Type, nullptr, nullptr));
        // Registered after BenchStart_Display registered its own stop, so it runs before that one
        // and the terrain is deleted with the engine still up. Capturing `this` holds because the
        // scene is a static that outlives BenchStart_Stop.
        tv::BenchStart_AtEnd([this] { Task_Delete(&terrain->base.obj.task); });
        terrain->worldWidth = terrain->worldHeight = 4000;
        terrain->detail = 0.2f;
        terrain->adaption = 20.0f;
        TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_Type, &terrain->base.obj.task, nullptr));
        map->mapWidth = map->mapHeight = kSamples;
        map->worldWidth = map->worldHeight = 4000;
        Task_SendEvent(&map->task, Param_GetUpdateInternalDataEvent(), nullptr);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> bump(-3000.0f, 3000.0f);
        for (int j = 0; j < kSamples; j++)
            for (int i = 0; i < kSamples; i++)
                map->heights[j * kSamples + i] = 200000.0f * std::sin(i * 0.02f) * std::cos(j * 0.015f) + bump(rng);
        for (int id = 0; id < 2; id++) {
            TerrainMaterial* m =
                reinterpret_cast<TerrainMaterial*>(Task_Create(TerrainMaterial_Type, &terrain->base.obj.task, nullptr));
            m->id = id;
            Task_SendEvent(&m->task, Param_GetUpdateInternalDataEvent(), nullptr);
        }
        // Material runs of 37 samples: k 0 to 36 gives 0, 37 to 73 gives 1. The count carries over
        // row ends, so the stripes shift from row to row: row 1 begins with 12 samples of material
        // 1.
        for (int k = 0; k < kSamples * kSamples; k++) map->materials[k] = uint8_t((k / 37) % 2);
        Terrain_BuildCoverage(terrain);
        Terrain_BuildPyramids(terrain);
        if (!TerrainRender_FillRequest(terrain, &request)) return;
        // A walker's view: 250 m above the middle, looking out level along +y.
        request.position[0] = 0.0f;
        request.position[1] = 0.0f;
        request.position[2] = -float(250.0 * TERRAIN_WORLD_METER);
        // With row vectors this swaps two axes: world y becomes depth and world z the screen's
        // vertical.
        view.m[0][0] = 1.0f;
        view.m[2][1] = 1.0f;
        view.m[1][2] = 1.0f;
        view.m[3][3] = 1.0f;
        // Maps depth to 0 at the near plane and 1 at the far plane: (q * z - q * near) / z. The x
        // scale of 1 gives a 90 degree horizontal view, and 640 / 480 on y keeps pixels square.
        const float nearPlane = 0.4096f, farPlane = 100000.0f, q = farPlane / (farPlane - nearPlane);
        projection.m[0][0] = 1.0f;
        projection.m[1][1] = float(kWidth) / kHeight;
        projection.m[2][2] = q;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -q * nearPlane;
        // Computed once, so a change to the position or either matrix needs this call again before
        // the mesh is built.
        TerrainRender_MakeTransform(request.position, &view, &projection, transform);
        ok = true;
    }
};

TerrainScene& TheTerrainScene() {
    // Built on the first call, inside a benchmark but ahead of its timed loop. A failed set-up is
    // kept too and not tried again.
    static TerrainScene scene;
    return scene;
}

void TerrainRenderBench_Counters(benchmark::State& state) {
    const TerrainRenderStats* s = TerrainRender_GetStats();
    state.counters["vertices"] = s->vertices;
    state.counters["edges"] = s->edges;
    state.counters["batches"] = s->batches;
    state.counters["triangles"] = s->triangles;
    // The divisor is a double, 2093058, so the quotient keeps its fraction: 20930 triangles give
    // about 0.01.
    state.counters["grid_fraction"] = s->triangles / kGrid;
}

void BM_TerrainFrame1024(benchmark::State& state) {
    TerrainScene& scene = TheTerrainScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    // The request is shared, so the factor is set on entry; otherwise the argument run before
    // would still apply. 20 becomes 0.2 and 5 becomes 0.05.
    scene.request.lodFactor = TerrainRender_LodFactor(float(state.range(0)) / 100.0f, 0.5f, 1.0f);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        Display_SwapBuffers();
        Display_Clear();
        GfxViewport viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
        // The device gets the same two matrices that the scene's transform was made from.
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_VIEW, &scene.view);
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_PROJECTION, &scene.projection);
        TerrainRender_Draw(&scene.request);
        Display_FlushFrame();
        // Wait for the frame: llvmpipe draws behind the calls.
        Display_Snapshot(pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    TerrainRenderBench_Counters(state);
}
BENCHMARK(BM_TerrainFrame1024)->Arg(20)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_TerrainMeshBuild1024(benchmark::State& state) {
    TerrainScene& scene = TheTerrainScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    scene.request.lodFactor = TerrainRender_LodFactor(float(state.range(0)) / 100.0f, 0.5f, 1.0f);
    for (auto _ : state) {
        // Nothing is drawn here, yet the scene behind the request still needs the display to have
        // opened.
        TerrainRender_BuildMesh(&scene.request, &scene.transform[0][0]);
    }
    TerrainRenderBench_Counters(state);
}
BENCHMARK(BM_TerrainMeshBuild1024)->Arg(20)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
