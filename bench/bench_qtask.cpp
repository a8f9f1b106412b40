// Event dispatch and broadcasts over large task trees.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "script/script_symbols.h"
#include "bench_start.h"

namespace {

struct Counter {
    QTask header;
    int64_t hits;
};

void CountHandler(QTask* task, void*) { reinterpret_cast<Counter*>(task)->hits++; }
// A handler that does nothing: a send to it costs the send alone. The
// counting handler's increments depend one on the next through memory, which
// bounds a loop of them whoever calls it.
void EmptyHandler(QTask*, void*) {}

struct Engine {
    uint16_t type;
    uint16_t event;
    uint16_t emptyEvent;
    Engine() {
        // The task system publishes a script constant: it needs the script symbols.
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_SCRIPT | tv::ENGINE_TASKS);
        type = TaskType_Create(0, sizeof(Counter), "Counter", QTask_GetTypeID());
        event = TaskEvent_CreateNoArg(type, "Count");
        TaskType_SetHandlerNoArg(type, event, CountHandler);
        emptyEvent = TaskEvent_CreateNoArg(type, "Nothing");
        TaskType_SetHandlerNoArg(type, emptyEvent, EmptyHandler);
    }
};

Engine& TheEngine() {
    static Engine engine;
    return engine;
}

void PerPass(benchmark::State& state, const char* name) {
    state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e6,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 10^6 single sends to one task per iteration, to the counting handler
// (empty_handler:0) or to the empty one (1).
void BM_SendEvent(benchmark::State& state) {
    Engine& engine = TheEngine();
    const uint16_t event = state.range(0) != 0 ? engine.emptyEvent : engine.event;
    QTask* task = Task_Create(engine.type, nullptr, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            Task_SendEventNoArg(task, event);
        }
        benchmark::ClobberMemory();
    }
    PerPass(state, "ns_per_send");
    Task_Delete(task);
}
BENCHMARK(BM_SendEvent)->ArgName("empty_handler")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference for the sends: the same handler called straight through a
// pointer the compiler cannot see through, with nothing else around it.
void BM_HandlerCallReference(benchmark::State& state) {
    Engine& engine = TheEngine();
    QTaskHandler handler = state.range(0) != 0 ? EmptyHandler : CountHandler;
    QTask* task = Task_Create(engine.type, nullptr, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            benchmark::DoNotOptimize(handler);
            handler(task, nullptr);
        }
        benchmark::ClobberMemory();
    }
    PerPass(state, "ns_per_call");
    Task_Delete(task);
}
BENCHMARK(BM_HandlerCallReference)->ArgName("empty_handler")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The check a breakpoint module hands the send; counts the calls.
int64_t g_breakPointChecks = 0;
void CountBreakPointCheck(QTask*, uint16_t) { g_breakPointChecks++; }

// The same sends while breakpoints are armed, as a level being debugged has
// them: 8 breakpoints on other events, then one on the sent event (which
// reaches the check on every send). The 8 must cost the sends nothing.
void BM_SendEventBreakPointsArmed(benchmark::State& state) {
    Engine& engine = TheEngine();
    void (*savedCheck)(QTask*, uint16_t) = QTask_BreakPointCheck;
    QTask_BreakPointCheck = CountBreakPointCheck;
    static uint16_t others[8];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 8; i++) {
            char name[16];
            std::snprintf(name, sizeof(name), "Other%d", i);
            others[i] = TaskEvent_CreateNoArg(engine.type, name);
        }
        made = true;
    }
    for (uint16_t other : others) {
        QTask_SetBreakPointEvent(other, true);
    }
    if (state.range(0) != 0) {
        QTask_SetBreakPointEvent(engine.event, true);
    }
    QTask* task = Task_Create(engine.type, nullptr, nullptr);
    g_breakPointChecks = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000000; i++) {
            Task_SendEventNoArg(task, engine.event);
        }
        benchmark::ClobberMemory();
    }
    PerPass(state, "ns_per_send");
    state.counters["checks_per_send"] =
        static_cast<double>(g_breakPointChecks) / (static_cast<double>(state.iterations()) * 1e6);
    Task_Delete(task);
    QTask_ClearBreakPointEvents();
    QTask_BreakPointCheck = savedCheck;
}
BENCHMARK(BM_SendEventBreakPointsArmed)->ArgName("on_sent_event")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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

TV_BENCHMARK_MAIN();
