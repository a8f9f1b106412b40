// Save and load of a save slot on a level of about 2000 tasks: the sample
// mission 1 with 2000 level timers added (each a task with a level id and
// saved state), saved into a slot (state text, compile, rename) and loaded
// back (check, clear, run). Counters: the slot file's size and load ÷ save.
// The program's own start-up runs once, headless, on the sample game folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/savegame.h"
#include "game_start.h"
#include "script/objectfile_load.h"

namespace {

constexpr int SAVEBENCH_TASKS = 2000;

uint32_t g_saveBenchClock;
double g_saveBenchSaveMs;
double g_saveBenchLoadMs;

// The program's start-up with the Level switch, then the timers placed in the level.
bool SaveBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) {
        return ok;
    }
    started = true;
    if (!tv::BenchGame_Start("Level1", &g_saveBenchClock) || Level_GetCurrent() == nullptr) {
        return false;
    }
    {
        std::ofstream out("timers.qsc");
        out << "Task_DeclareParameters(\"LevelTimer\", \"Position\", \"ObjectPos\", \"Initial run\", \"bool8\", "
               "\"On\", \"VarString\");\n";
        for (int i = 0; i < SAVEBENCH_TASKS; i++) {
            out << "Task_New(" << 100 + i << ", \"LevelTimer\", \"T\", " << 90000 + i << ", 90000, 101024, 1, \"\");\n";
        }
    }
    Task_LoadObjectFile("timers.qsc", Level_GetCurrent(), 0);
    ok = true;
    return ok;
}

void BM_SaveSlot(benchmark::State& state) {
    if (!SaveBench_Start()) {
        state.SkipWithError("the program did not load mission 1");
        return;
    }
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!Game_SaveToSlot(0)) {
            state.SkipWithError("the slot was not saved");
            return;
        }
    }
    g_saveBenchSaveMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() /
                        static_cast<double>(state.iterations());
    char name[SAVEGAME_NAME_MAX];
    SaveGame_ActiveSlotName(name, sizeof(name), Game_GetMissionID(), 0);
    state.counters["tasks"] = Task_GetCount();
    // The slot's name is the engine's (in the player folder): its size through the file layer.
    FileHandle* file = File_Open("r", name);
    state.counters["file_bytes"] = file != nullptr ? static_cast<double>(File_GetSize(file)) : 0.0;
    if (file != nullptr) {
        File_Close(file);
    }
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadSlot(benchmark::State& state) {
    if (!SaveBench_Start() || !Game_SaveToSlot(0)) {
        state.SkipWithError("no slot to load");
        return;
    }
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!Game_LoadFromSlot(0)) {
            state.SkipWithError("the slot did not load");
            return;
        }
    }
    g_saveBenchLoadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() /
                        static_cast<double>(state.iterations());
    if (g_saveBenchSaveMs > 0.0) {
        state.counters["load_per_save"] = g_saveBenchLoadMs / g_saveBenchSaveMs;
    }
}
BENCHMARK(BM_LoadSlot)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: the state text of the same tree alone (no header, no compile,
// no rename), the part of a save that the records themselves cost.
void BM_StateTextReference(benchmark::State& state) {
    if (!SaveBench_Start()) {
        state.SkipWithError("the program did not load mission 1");
        return;
    }
    for (auto _ : state) {
        if (!Serialize_Serialize("reference.qsc", Game_GetCurrent())) {
            state.SkipWithError("the state text was not written");
            return;
        }
    }
    state.counters["text_bytes"] = static_cast<double>(std::filesystem::file_size("reference.qsc"));
}
BENCHMARK(BM_StateTextReference)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

TV_BENCHMARK_MAIN();
