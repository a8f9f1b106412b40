// Water surface: evaluations of the surface function as the renderer asks
// them, a frame's mesh of 15000 vertices over a body of four layers, still
// and with a full set of five ripples under the vertices; one evaluation
// yields three heights (the point and its two finite-difference neighbours).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "bench_start.h"
#include "environment/water.h"
#include "game/game.h"
#include "world/cubeworld.h"

namespace {

constexpr int kVertices = 15000;
constexpr unsigned kParts = tv::BENCH_PARTS_ENGINE;

// The constructor does all the set-up and the destructor undoes it in reverse, so an instance must
// outlive each use of its water or world.
struct WaterBench {
    CubeWorld* world = nullptr;
    Water* water = nullptr;
    std::vector<float> points;  // x, y, view depth per vertex

    explicit WaterBench(bool ripples) {
        tv::Engine_Start(kParts);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        Game_SetCurrentWorld(world);
        water = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), nullptr, nullptr));
        water->size = 100.0f;
        const uint16_t update = Param_GetUpdateInternalDataEvent();
        // Sent after the field is written, so the water's handler for this event sees the new
        // size; the layers below follow the same order.
        Task_SendEvent(&water->obj.obj.task, update, nullptr);
        // Columns are frequency, amplitude in metres, speed and angle, in the order the loop
        // copies them.
        const float layers[4][4] = {{20, 0.1f, 1, 30}, {7, 0.04f, 2.5f, 120}, {3, 0.02f, 4, 200}, {45, 0.2f, 0.5f, 80}};
        for (const auto& l : layers) {
            WaterLayer* layer =
                reinterpret_cast<WaterLayer*>(Task_Create(WaterLayer_GetTypeID(), &water->obj.obj.task, nullptr));
            layer->frequency = l[0];
            layer->amplitudeMetres = l[1];
            layer->speed = l[2];
            layer->angle = l[3];
            Task_SendEvent(&layer->task, update, nullptr);
        }
        // The mesh's vertices: denser near the camera at the square's centre.
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const float half = water->size * 4096.0f;
        for (int i = 0; i < kVertices; i++) {
            // Multiplying two uniform draws pulls the radius inward: its mean is a quarter of
            // half, 102400 of 409600 units, and about 60% of the vertices fall within that
            // quarter.
            const float r = half * unit(rng) * unit(rng), a = 6.2831855f * unit(rng);
            points.push_back(r * std::cos(a));
            points.push_back(r * std::sin(a));
            points.push_back(r);
        }
        if (ripples) {
            for (int i = 0; i < WATER_MAX_RIPPLES; i++) {
                // For i = 0 to 4, x runs from -16384 to 16384 in steps of 8192 while y alternates
                // between 0 and 8192.
                const Vec3d p{(i - 2) * 8192.0, (i % 2) * 8192.0, 0.0};
                Water_AddRipple(water, &p, 409.6f, 81920.0f, 0.0f);
            }
            // These run events all come before timing; the measured loop sends none.
            for (int i = 0; i < 60; i++) Task_SendEvent(&water->obj.obj.task, QTASK_EVENT_RUN, nullptr);
        }
    }
    ~WaterBench() {
        Task_Delete(&water->obj.obj.task);
        // Cleared before the free, so the game is not left pointing at a dead world.
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
        tv::Engine_Stop(kParts);
    }
};

void RunFrame(benchmark::State& state, bool ripples) {
    WaterBench bench(ripples);
    for (auto _ : state) {
        // Water_EvalSurface is given no water, so the body has to be set up here first; being
        // inside the loop, this cost counts towards the frame.
        Water_PrepareLayers(bench.water);
        float sum = 0.0f;
        for (int i = 0; i < kVertices; i++) {
            WaterSurfaceSample s;
            Water_EvalSurface(bench.points[3 * i], bench.points[3 * i + 1], 0.0f, bench.points[3 * i + 2], &s);
            // Using both outputs keeps the evaluations from being optimised away once sum reaches
            // DoNotOptimize.
            sum += s.depth + s.normal[2];
        }
        Water_ClearCurrent();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
    // kIsRate divides by the measured time: 200 iterations in 0.5 s show as 400.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WaterSurfaceFrame(benchmark::State& state) { RunFrame(state, false); }
void BM_WaterSurfaceFrameWithRipples(benchmark::State& state) { RunFrame(state, true); }

}  // namespace

BENCHMARK(BM_WaterSurfaceFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterSurfaceFrameWithRipples)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
