// The start-up lists: the world's task-type registration list with its
// shutdown (engine core included), the tool's whole start-up through the
// program's lists, and the engine core alone, which is what the tool brought
// up before each command added its own registrations.
#include <benchmark/benchmark.h>

#include "app/startup.h"
#include "app/tasktypes.h"
#include "bench_start.h"
#include "core/app.h"
#include "core/pc_error.h"
#include "engine_start.h"
#include "menu_setup.h"

namespace {

// A game folder of its own, entered before the first start: the peripherals
// write the network log into the player folder, the game's registrations
// open its (empty) weapon archive, and neither belongs in the folder the
// benchmark was started from. False when it could not be made.
bool TaskTypes_InScratchFolder() {
    static const bool inFolder = [] {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_bench_tasktypes");
        tv::BenchStart_RemoveAtEnd(folder);
        return !folder.empty();
    }();
    return inFolder;
}

// The task-type list and every list it runs: the whole engine without the
// game's registrations.
void BM_TaskTypesRegisterUnregister(benchmark::State& state) {
    if (!TaskTypes_InScratchFolder()) {
        state.SkipWithError("no game folder");
        return;
    }
    App_ResetState();
    for (auto _ : state) {
        tv::Engine_Start(tv::ENGINE_ALL & ~tv::ENGINE_GAME);
        tv::Engine_Stop(tv::ENGINE_ALL & ~tv::ENGINE_GAME);
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_TaskTypesRegisterUnregister)->Unit(benchmark::kMicrosecond);

// The tool's profile: every list, as `tessavoor-tool world` starts and stops.
void BM_ToolProfileStartStop(benchmark::State& state) {
    if (!TaskTypes_InScratchFolder()) {
        state.SkipWithError("no game folder");
        return;
    }
    App_ResetState();
    for (auto _ : state) {
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_ToolProfileStartStop)->Unit(benchmark::kMicrosecond);

// Reference: the engine core, script symbols and task system alone.
void BM_EngineCoreStartStop(benchmark::State& state) {
    if (!TaskTypes_InScratchFolder()) {
        state.SkipWithError("no game folder");
        return;
    }
    constexpr unsigned kCore =
        tv::ENGINE_ALL & ~(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_PARAMS | tv::ENGINE_TYPES | tv::ENGINE_GAME);
    App_ResetState();
    for (auto _ : state) {
        tv::Engine_Start(kCore);
        tv::Engine_Stop(kCore);
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_EngineCoreStartStop)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
