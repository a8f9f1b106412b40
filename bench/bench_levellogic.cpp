// Event sends with the breakpoint switch off and on (no breakpoints, eight on
// other events, eight on the sent event that never match) beside their
// floor, the same handler called through a plain function pointer, and a frame of a level's world through the
// viewport task on the headless display: the world walk alone against the
// whole frame (walk, viewport set-up, queue flush and present).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

#include "app/startup.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "bench_start.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/renderobjects.h"
#include "render/screen.h"
#include "script/script_symbols.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/levellogic.h"
#include "world/qobj.h"
#include "world/viewportqtask.h"

namespace {

struct Counter {
    QTask header;
    int64_t hits;
};
void CountHandler(QTask* task, void*) { reinterpret_cast<Counter*>(task)->hits++; }

struct Bench {
    bool ok = false;
    uint16_t type = QTASK_TYPE_UNDEFINED;
    uint16_t event = QTASK_EVENT_UNDEFINED;
    CubeWorld* world = nullptr;
    Bench() {
        ok = tv::BenchStart_Display(640, 480, tv::BENCH_PARTS_ENGINE);
        Plat_SetMessageBoxQuiet(1);
        type = TaskType_Create(0, sizeof(Counter), "Counter", QTask_GetTypeID());
        event = TaskEvent_CreateNoArg(type, "Count");
        TaskType_SetHandlerNoArg(type, event, CountHandler);
        // A level's worth of objects around the camera: 400 within 40 m.
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> at(-160000.0, 160000.0);
        for (int i = 0; i < 400; i++) {
            DynCubeObj* o = reinterpret_cast<DynCubeObj*>(Task_Create(DynCubeObj_Type, nullptr, nullptr));
            Vec3d p{at(rng), at(rng) + 200000.0, at(rng) * 0.1};
            CubeWorld_Insert(o, &p, world, 2048.0f);
        }
    }
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

// The timed loops, kept out of line so that a profiler can count their
// instructions alone (callgrind --toggle-collect='*SendMany*' or '*CallMany*').
__attribute__((noinline)) void SendMany(QTask* task, uint16_t event) {
    for (int i = 0; i < 1000000; i++) {
        Task_SendEventNoArg(task, event);
    }
}

// 10^6 sends to one task per iteration: 0 switch off, 1 on with no
// breakpoints, 2 on with eight breakpoints on other events (the game running
// with a few set), 3 on with eight on the sent event that never match.
void BM_SendEventBreakPoints(benchmark::State& state) {
    Bench& b = TheBench();
    QTask* task = Task_Create(b.type, nullptr, nullptr);
    QTask* holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    if (state.range(0) >= 2) {
        static const char* const others[] = {"Run", "Delete", "Create", "ParentChanged"};
        for (int i = 0; i < 8; i++) {
            BreakPoint* point = reinterpret_cast<BreakPoint*>(Task_Create(BreakPoint_GetTypeID(), holder, nullptr));
            std::snprintf(point->eventName, sizeof(point->eventName), "%s", state.range(0) == 2 ? others[i % 4] : "Count");
            Task_SendEvent(&point->task, Param_GetUpdateInternalDataEvent(), nullptr);
            point->taskId = 100 + i;  // names no task
        }
    }
    BreakPoint_SetEnabled(state.range(0) != 0 ? 1 : 0);
    for (auto _ : state) {
        SendMany(task, b.event);
        benchmark::ClobberMemory();
    }
    BreakPoint_SetEnabled(0);
    state.counters["ns_per_send"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Task_Delete(holder);
    Task_Delete(task);
}
BENCHMARK(BM_SendEventBreakPoints)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The floor of any send: 10^6 calls of the same handler through one function
// pointer read from memory each time, with no table and no breakpoint test.
QTaskHandler volatile g_plainHandler = CountHandler;
__attribute__((noinline)) void CallMany(QTask* task) {
    for (int i = 0; i < 1000000; i++) {
        g_plainHandler(task, nullptr);
    }
}
void BM_HandlerCallReference(benchmark::State& state) {
    Bench& b = TheBench();
    QTask* task = Task_Create(b.type, nullptr, nullptr);
    for (auto _ : state) {
        CallMany(task);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e6,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    Task_Delete(task);
}
BENCHMARK(BM_HandlerCallReference)->Unit(benchmark::kMillisecond);

FirstPersonView& Camera() {
    static FirstPersonView view;
    FirstPerson_ResetView(&view);
    Matrix33 look{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
    view.orientation = look;
    view.position = {0.0, 0.0, 2000.0};
    view.fieldOfView = 1.0f;
    view.aspect = 1.0f;
    return view;
}

// The viewport's frame: the world walk and passes, the viewport and context set-up, flush and present.
void BM_ViewportFrame(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no display");
        return;
    }
    QTask* screen = Screen_Create(nullptr);
    ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, b.world, &Camera(), 0, 0, 0, 1.0f);
    BreakPoint_SetEnabled(0);
    for (auto _ : state) {
        Task_SendEventNoArg(screen, Screen_GetDrawEvent());
    }
    state.counters["objects_queued"] = CameraCube_GetQueuedCount();
    // The frame's end drops its viewports, the screen's among them.
    Display_FlushFrame();
    Task_Delete(screen);
}
BENCHMARK(BM_ViewportFrame)->Unit(benchmark::kMicrosecond);

// The world walk alone, from the camera the viewport set up.
void BM_ViewportWorldWalk(benchmark::State& state) {
    Bench& b = TheBench();
    if (!b.ok) {
        state.SkipWithError("no display");
        return;
    }
    QTask* screen = Screen_Create(nullptr);
    ViewportQTask_Create(screen, 0.0f, 0.0f, 1.0f, 1.0f, b.world, &Camera(), 0, 0, 0, 1.0f);
    Task_SendEventNoArg(screen, Screen_GetDrawEvent());  // leaves the camera state set
    for (auto _ : state) {
        Viewport_DrawWorld(b.world, 1, nullptr);
    }
    state.counters["objects_queued"] = CameraCube_GetQueuedCount();
    // The frame's end drops its viewports, the screen's among them.
    Display_FlushFrame();
    Task_Delete(screen);
}
BENCHMARK(BM_ViewportWorldWalk)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
