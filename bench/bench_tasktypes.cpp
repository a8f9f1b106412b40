// The start-up lists: the world's task-type registration list with its
// shutdown (engine core included), the tool's whole start-up through the
// program's lists, and the engine core alone, which is what the tool brought
// up before each command added its own registrations.
#include <benchmark/benchmark.h>

#include "app/startup.h"
#include "app/tasktypes.h"
#include "core/app.h"
#include "core/pc_error.h"

namespace {

void BM_TaskTypesRegisterUnregister(benchmark::State& state) {
    App_ResetState();
    for (auto _ : state) {
        TaskTypes_RegisterAll();
        TaskTypes_UnregisterAll();
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_TaskTypesRegisterUnregister)->Unit(benchmark::kMicrosecond);

// The tool's profile: every list, as `tessavoor-tool world` starts and stops.
void BM_ToolProfileStartStop(benchmark::State& state) {
    App_ResetState();
    for (auto _ : state) {
        App_StartProfile(APP_PROFILE_TOOL);
        App_StopProfile(APP_PROFILE_TOOL);
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_ToolProfileStartStop)->Unit(benchmark::kMicrosecond);

// Reference: the engine core, script symbols and task system alone.
void BM_EngineCoreStartStop(benchmark::State& state) {
    App_ResetState();
    for (auto _ : state) {
        Engine_Init();
        Engine_Quit();
    }
    PC_ClearHandlers();
}
BENCHMARK(BM_EngineCoreStartStop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
