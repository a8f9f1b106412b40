// The terrain's lightmap calculation on the headless device: a step of the
// full calculation (20 hemicube gathers at resolution 64) with each set read
// back one gather later, and with each set read back at once (the read waits
// for its own rendering); and a whole preview of a 1024 x 1024 map.
// Counter: texels per second of wall time (the device renders on its own
// threads).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <vector>

#include "bench_start.h"
#include "core/param.h"
#include "environment/dirlight.h"
#include "environment/hemicube.h"
#include "environment/terrain.h"
#include "environment/terrainlightcalc.h"
#include "game/game.h"
#include "render/direct3d.h"
#include "render/light.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The display, engine, types and sun, made once for every benchmark.
bool LightScene_Open() {
    static int opened = -1;
    if (opened >= 0) {
        return opened == 1;
    }
    opened = 0;
    if (chdir(TV_SOURCE_DIR "/data") != 0 || !tv::BenchStart_Display(kWidth, kHeight, tv::BENCH_PARTS_ENGINE)) {
        return false;
    }
    Game_SetCurrentWorld(CubeWorld_Create(CUBEWORLD_LEVEL_NODES));
    // A sun from the south-east, 60 degrees up.
    Dirlight* light = reinterpret_cast<Dirlight*>(Task_Create(Dirlight_GetTypeID(), nullptr, nullptr));
    tv::BenchStart_AtEnd([light] { Task_Delete(&light->obj.obj.task); });
    DirlightKeyframe* k =
        reinterpret_cast<DirlightKeyframe*>(Task_Create(DirlightKeyframe_GetTypeID(), &light->obj.obj.task, nullptr));
    k->beta = 1.0f;
    k->gamma = 0.7f;
    k->frontColour[0] = k->frontColour[1] = k->frontColour[2] = 1.0f;
    Task_SendEvent(&k->task, Param_GetUpdateInternalDataEvent(), nullptr);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    Dirlight_ViewportRoutine(&camera);
    opened = Dirlight_GetCurrentRecord() != nullptr ? 1 : 0;
    return opened == 1;
}

// A terrain of one samples x samples map of rolling ground over 1 km, made current.
Terrain* LightScene_Terrain(int samples) {
    Terrain* terrain = reinterpret_cast<Terrain*>(Task_Create(Terrain_Type, nullptr, nullptr));
    tv::BenchStart_AtEnd([terrain] { Task_Delete(&terrain->base.obj.task); });
    terrain->worldWidth = terrain->worldHeight = 1000;
    TerrainMap* map = reinterpret_cast<TerrainMap*>(Task_Create(TerrainMap_Type, &terrain->base.obj.task, nullptr));
    map->mapWidth = map->mapHeight = samples;
    map->worldWidth = map->worldHeight = 1000;
    Task_SendEvent(&map->task, Param_GetUpdateInternalDataEvent(), nullptr);
    for (int j = 0; j < samples; j++)
        for (int i = 0; i < samples; i++)
            map->heights[j * samples + i] = 20000.0f * std::sin(i * 0.05f) * std::cos(j * 0.04f);
    Terrain_BuildPyramids(terrain);
    Terrain_SetCurrent(terrain);
    return terrain;
}

void FullStep(benchmark::State& state, int immediate) {
    if (!LightScene_Open()) {
        state.SkipWithError("no headless device or light");
        return;
    }
    static Terrain* terrain = LightScene_Terrain(64);
    Terrain_SetCurrent(terrain);
    HemicubeRenderer_SetImmediateReadback(immediate);
    int64_t texels = 0;
    for (auto _ : state) {
        if (!terrain->lightmapCalc.busy) {
            state.PauseTiming();
            Terrain_StartLightmaps(terrain, 0);
            state.ResumeTiming();
        }
        const int32_t before = terrain->lightmapCalc.samplesDone;
        Terrain_RunLightmaps(terrain);
        const int32_t after = terrain->lightmapCalc.busy ? terrain->lightmapCalc.samplesDone
                                                                : terrain->lightmapCalc.samplesTotal;
        texels += after - before;
    }
    HemicubeRenderer_SetImmediateReadback(0);
    state.counters["texels_per_s"] = benchmark::Counter(double(texels), benchmark::Counter::kIsRate);
}

void BM_FullStepDelayedReadback(benchmark::State& state) { FullStep(state, 0); }
void BM_FullStepImmediateReadback(benchmark::State& state) { FullStep(state, 1); }
BENCHMARK(BM_FullStepDelayedReadback)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_FullStepImmediateReadback)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_Preview1024(benchmark::State& state) {
    if (!LightScene_Open()) {
        state.SkipWithError("no headless device or light");
        return;
    }
    static Terrain* terrain = LightScene_Terrain(1024);
    Terrain_SetCurrent(terrain);
    for (auto _ : state) {
        Terrain_StartLightmaps(terrain, 1);
        while (terrain->lightmapCalc.busy) {
            Terrain_RunLightmaps(terrain);
        }
    }
    state.counters["texels_per_s"] =
        benchmark::Counter(double(state.iterations()) * 1024.0 * 1024.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Preview1024)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

TV_BENCHMARK_MAIN();
