// The world's task-type registration list: the whole start-up list and its
// shutdown, once per iteration (engine core included).
#include <benchmark/benchmark.h>

#include "core/app.h"
#include "core/pc_error.h"
#include "app/tasktypes.h"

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

}  // namespace

BENCHMARK_MAIN();
