// Event dispatch and broadcasts over large task trees.
#include <benchmark/benchmark.h>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/script_symbols.h"
#include "engine_start.h"

namespace {

struct Counter {
    QTask header;
    int64_t hits;
};

void CountHandler(QTask* task, void*) { reinterpret_cast<Counter*>(task)->hits++; }

struct Engine {
    uint16_t type;
    uint16_t event;
    Engine() {
        // The task system publishes a script constant: it needs the script symbols.
        tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_SCRIPT | tv::ENGINE_TASKS);
        type = TaskType_Create(0, sizeof(Counter), "Counter", QTask_GetTypeID());
        event = TaskEvent_CreateNoArg(type, "Count");
        TaskType_SetHandlerNoArg(type, event, CountHandler);
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

// 10^6 single sends to one task per iteration.
void BM_SendEvent(benchmark::State& state) {
    Engine& engine = TheEngine();
    QTask* task = Task_Create(engine.type, nullptr, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            Task_SendEventNoArg(task, engine.event);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_send"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Task_Delete(task);
}
BENCHMARK(BM_SendEvent)->Unit(benchmark::kMillisecond);

// A broadcast over a tree of 100,000 tasks: 100 parents with 999 children each.
void BM_BroadcastTree(benchmark::State& state) {
    Engine& engine = TheEngine();
    QTask* root = Task_Create(engine.type, nullptr, nullptr);
    for (int i = 0; i < 100; i++) {
        QTask* parent = Task_Create(engine.type, root, nullptr);
        for (int j = 0; j < 999; j++) {
            Task_Create(engine.type, parent, nullptr);
        }
    }
    int liveBefore = Mem_GetLiveCount();
    for (auto _ : state) {
        Task_BroadcastEventNoArg(root, engine.event);
    }
    state.counters["allocations_during_walks"] = Mem_GetLiveCount() - liveBefore;
    state.counters["ns_per_task"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100101,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Task_Delete(root);
}
BENCHMARK(BM_BroadcastTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
