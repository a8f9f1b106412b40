// The level load of the sample mission: the whole load (the Game task's
// creation, after deleting the previous one) with the time of each of its
// named steps, and the level restart beside it (objects only), as a ratio
// to the full load. The program's own start-up runs once, headless, on the
// sample game folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/loadingscreen.h"
#include "game_start.h"

namespace {

using LoadClock = std::chrono::steady_clock;

uint32_t g_loadClock;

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

// The program's start-up with the Level switch; the first step loads mission 1.
bool LoadBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    ok = tv::BenchGame_Start("Level1", &g_loadClock);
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
        state.ResumeTiming();
        // The flow's game event: its loading screen of 10 steps, the game, the screen deleted.
        LoadingScreen* screen = LoadingScreen_New(GAME_LOAD_SCREEN_STEPS, Game_GetMissionID(), 1);
        Game_New(screen, &Flow_GetRoot()->header);
        LoadBench_Close();
        LoadingScreen_Delete(screen);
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

// A restart: the level's objects rebuilt in place behind its own loading
// screen of 5 steps, against a full load.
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

TV_BENCHMARK_MAIN();
