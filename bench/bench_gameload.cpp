// The level load of the sample mission: the whole load (the Game task's
// creation, after deleting the previous one) with the time of each of its
// named steps, and the level restart beside it (objects only), as a ratio
// to the full load. The program's own start-up runs once, headless, on the
// sample game folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/commandline.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/pending.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "sound/sound.h"

namespace {

using LoadClock = std::chrono::steady_clock;

uint32_t g_loadClock;
uint32_t LoadBench_Time() { return g_loadClock; }
void LoadBench_Sleep(uint32_t milliseconds) { g_loadClock += milliseconds; }

// The time of each labelled step: from its label to the next label (or the
// end of the load), summed over the runs.
struct LoadSteps {
    std::vector<std::string> order;
    std::map<std::string, double> seconds;
    std::string current;
    LoadClock::time_point since;
};
LoadSteps g_loadSteps;

void LoadBench_Close() {
    if (!g_loadSteps.current.empty()) {
        g_loadSteps.seconds[g_loadSteps.current] +=
            std::chrono::duration<double>(LoadClock::now() - g_loadSteps.since).count();
        g_loadSteps.current.clear();
    }
}

void LoadBench_Trace(const char* label) {
    LoadBench_Close();
    std::string name = label;
    if (g_loadSteps.seconds.find(name) == g_loadSteps.seconds.end()) {
        g_loadSteps.order.push_back(name);
        g_loadSteps.seconds[name] = 0.0;
    }
    g_loadSteps.current = name;
    g_loadSteps.since = LoadClock::now();
}

uint32_t LoadBench_DueTime(const FlowTask* flow) {
    int frequency = flow->frequency > 0 ? flow->frequency : 1;
    double offset = (1000.0 / frequency) * flow->stepCount;
    return flow->startTime + flow->timeOffset + static_cast<uint32_t>(static_cast<int64_t>(offset));
}

// The program's start-up with the Level switch; the first step loads mission 1.
bool LoadBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    char pattern[] = "/tmp/tv_loadbench_XXXXXX";
    std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::current_path(dir);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
        std::filesystem::create_symlink(entry.path(), entry.path().filename());
    }
    App_ResetState();
    App_SetCommandLine("quiet Window WinInput Level1");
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
    g_loadClock = 1000;
    Flow_SetTimeSource(LoadBench_Time);
    Flow_SetSleepFunction(LoadBench_Sleep);
    if (!App_Init()) {
        return false;
    }
    App_SetRunning(1);
    for (int frame = 0; frame < 32 && Game_GetCurrent() == nullptr; frame++) {
        g_loadClock = LoadBench_DueTime(Flow_GetRoot()) + 1;
        App_RunFrame();
    }
    ok = Game_GetCurrent() != nullptr;
    return ok;
}

// A full load: the previous game goes, a new one loads the mission.
void BM_GameLoad(benchmark::State& state) {
    if (!LoadBench_Start()) {
        state.SkipWithError("the program did not load mission 1");
        return;
    }
    g_loadSteps = LoadSteps{};
    Game_SetLoadTrace(LoadBench_Trace);
    for (auto _ : state) {
        state.PauseTiming();
        Task_Delete(Game_GetCurrent());
        LoadingScreen* screen = LoadingScreen_New(GAME_LOAD_SCREEN_STEPS, Game_GetMissionID(), 1);
        state.ResumeTiming();
        Game_New(screen, &Flow_GetRoot()->header);
        LoadBench_Close();
        state.PauseTiming();
        LoadingScreen_Delete(screen);
        state.ResumeTiming();
    }
    Game_SetLoadTrace(nullptr);
    double runs = static_cast<double>(state.iterations());
    double total = 0.0;
    for (const std::string& label : g_loadSteps.order) {
        double ms = g_loadSteps.seconds[label] * 1000.0 / runs;
        total += ms;
        state.counters[label] = ms;
    }
    state.counters["total_ms"] = total;
    state.counters["goal_ms"] = 500.0;
}
BENCHMARK(BM_GameLoad)->Unit(benchmark::kMillisecond)->Iterations(10);

// A restart: the level's objects rebuilt in place, against a full load.
void BM_GameRestart(benchmark::State& state) {
    if (!LoadBench_Start()) {
        state.SkipWithError("the program did not load mission 1");
        return;
    }
    for (auto _ : state) {
        Game_RestartLevel();
    }
}
BENCHMARK(BM_GameRestart)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
