// The map computer's map frame: mission 4's yard drawn from the map camera
// 225 m above at zoom 0 (the world, the casing, the compass and the page),
// against a normal frame of the same level from the player's eye. Each
// iteration is one drawn frame of the program (the screen's draw, as the
// frame loop's draw turn makes it), headless; the flow's clock stands
// still, so no simulation step runs.
// The counter ratio is the map frame's time over the normal frame's.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/levelid.h"
#include "core/qtask.h"
#include "game/computer.h"
#include "game/computermap.h"
#include "game/game.h"
#include "game_start.h"

namespace {

uint32_t g_mapBenchClock;
double g_normalFrameNs = 0.0;

// The program's start-up with the Level4 switch; a few steps load mission 4.
bool MapBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    ok = tv::BenchGame_Start("Level4", &g_mapBenchClock, 40) && LevelQTaskID_GetTask(0) != nullptr;
    return ok;
}

void BM_NormalFrame(benchmark::State& state) {
    if (!MapBench_Start()) {
        state.SkipWithError("the program did not load mission 4");
        return;
    }
    Computer_Close();
    tv::BenchGame_Step();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tv::BenchGame_DrawFrame();
    }
    g_normalFrameNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
}
BENCHMARK(BM_NormalFrame)->Unit(benchmark::kMicrosecond);

void BM_MapFrame(benchmark::State& state) {
    if (!MapBench_Start()) {
        state.SkipWithError("the program did not load mission 4");
        return;
    }
    Computer_SetStartPage(COMPUTER_PAGE_MAP);
    Computer_New(LevelQTaskID_GetTask(0));
    ComputerMap_ResetZoom();
    for (int step = 0; step < 20; step++) {
        tv::BenchGame_Step();
    }
    if (ComputerMap_GetCurrent() == nullptr) {
        state.SkipWithError("the map did not open");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        tv::BenchGame_DrawFrame();
    }
    const double mapNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                         double(state.iterations());
    if (g_normalFrameNs > 0.0) {
        state.counters["ratio_to_normal_frame"] = mapNs / g_normalFrameNs;
    }
    Computer_Close();
}
BENCHMARK(BM_MapFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
