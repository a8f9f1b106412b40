// The map computer's map frame: mission 4's yard drawn from the map camera
// 225 m above at zoom 0 (the world, the casing, the compass and the page),
// against a normal frame of the same level from the player's eye. Each
// iteration is one frame of the program's own frame loop, headless at
// 640 x 480; the flow's clock stands still, so no simulation step runs.
// The counter ratio is the map frame's time over the normal frame's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "game/computer.h"
#include "game/computermap.h"
#include "game/game.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"

namespace {

uint32_t g_mapBenchClock;
uint32_t MapBench_Time() { return g_mapBenchClock; }
void MapBench_Sleep(uint32_t milliseconds) { g_mapBenchClock += milliseconds; }
double g_normalFrameNs = 0.0;

uint32_t MapBench_DueTime(const FlowTask* flow) {
    const int frequency = flow->frequency > 0 ? flow->frequency : 1;
    const double offset = (1000.0 / frequency) * flow->stepCount;
    return flow->startTime + flow->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

// The program's start-up with the Level4 switch; a few steps load mission 4.
bool MapBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    char pattern[] = "/tmp/tv_mapbench_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
        std::filesystem::create_symlink(entry.path(), entry.path().filename());
    }
    App_ResetState();
    App_SetCommandLine("quiet Window WinInput Level4");
    App_SetDedicated(0);
    CommandLine_ScanDedicatedSwitch();
    Plat_SetMessageBoxQuiet(1);
    Sound_SetOutput(PLAT_AUDIO_LOOPBACK);
    App_SetInstance(nullptr);
    App_SetFileSystemConfig("filesys.cfg");
    App_SetTitle("Tessavoor");
    App_SetActive(1);
    CommandLine_ScanStartSwitches();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    PlatWindow* window = Plat_InitVideo() ? Plat_CreateWindow("Tessavoor", 0, 0, 640, 480, 0, App_WindowProc) : nullptr;
    if (window == nullptr) {
        return false;
    }
    App_SetWindow(window);
    g_mapBenchClock = 1000;
    Flow_SetTimeSource(MapBench_Time);
    Flow_SetSleepFunction(MapBench_Sleep);
    if (!App_Init()) {
        return false;
    }
    App_SetRunning(1);
    for (int frame = 0; frame < 64 && (Game_GetCurrent() == nullptr || frame < 40); frame++) {
        g_mapBenchClock = MapBench_DueTime(Flow_GetRoot()) + 1;
        App_RunFrame();
    }
    ok = Game_GetCurrent() != nullptr && LevelQTaskID_GetTask(0) != nullptr;
    return ok;
}

// One step with the clock moved on, so that the pages and views settle.
void MapBench_Step() {
    g_mapBenchClock = MapBench_DueTime(Flow_GetRoot()) + 1;
    App_RunFrame();
}

void BM_NormalFrame(benchmark::State& state) {
    if (!MapBench_Start()) {
        state.SkipWithError("the program did not load mission 4");
        return;
    }
    Computer_Close();
    MapBench_Step();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        App_RunFrame();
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
        MapBench_Step();
    }
    if (ComputerMap_GetCurrent() == nullptr) {
        state.SkipWithError("the map did not open");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        App_RunFrame();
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

BENCHMARK_MAIN();
