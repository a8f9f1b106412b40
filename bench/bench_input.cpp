// The cost of one game step's input work: polling the keyboard, the mouse
// and the joysticks and updating a port with a full profile of bindings.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/script_symbols.h"

namespace {

struct Engine {
    QTask* port;
    std::vector<InputBinding> bindings;
    Engine() {
        App_ResetState();
        // The engine with the input port type, and the keyboard, mouse and joysticks.
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE | tv::ENGINE_PERIPHERALS);
        App_SetRunning(1);
        port = InputPort_CreateTask(nullptr);
        // A profile's worth of bindings: 48 keys, 8 mouse buttons, 8 joystick buttons.
        for (int i = 0; i < 48; i++) {
            bindings.push_back({1u << (i % 32), 0, 1, 0x10 + i});
        }
        for (int i = 0; i < 8; i++) {
            bindings.push_back({0, 1u << i, 3, 1 << i});
            bindings.push_back({0, 1u << (8 + i), 2, 0x10 << i});
        }
        InputPort_DefinePort(0, static_cast<int>(bindings.size()), bindings.data(), 3, 0.03f, 0.001f, 0.001f, 0.03f,
                             0.001f, 0.001f, 0.03f, 0.001f, 0.001f, 0.03f, 0.001f, 0.001f);
        InputPort_SetDefined(0, 1);
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// One step: the InputPort task's Run handler.
void BM_InputPortStep(benchmark::State& state) {
    Engine& engine = TheEngine();
    for (auto _ : state) {
        Task_SendEvent(engine.port, QTASK_EVENT_RUN, nullptr);
    }
    benchmark::DoNotOptimize(InputPort_GetState(0)->flags);
}
BENCHMARK(BM_InputPortStep);

// The refresh before an interpolated frame: mouse poll and port update.
void BM_InputPortInterpolatedRefresh(benchmark::State& state) {
    Engine& engine = TheEngine();
    for (auto _ : state) {
        Mouse_Poll();
        InputPort_UpdateAllButtons(engine.port);
    }
}
BENCHMARK(BM_InputPortInterpolatedRefresh);

}  // namespace

TV_BENCHMARK_MAIN();
