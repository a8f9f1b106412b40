// The Flow schedule under a simulated clock: how many steps 60 s of play
// run with a trivial task tree, whether a step allocates, and how long one
// turn of the main cycle takes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/resource.h"
#include "app/flow.h"
#include "core/inputport.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/qtask.h"
#include "render/renderobjects.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/qobj.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "game_folder.h"
#include "working_folder.h"

// Every allocation of the process goes through these: the C heap's entries
// counted, then handed to the C library's own (operator new calls malloc).
std::atomic<uint64_t> g_heapAllocations{0};

// The sanitizer build's heap is the sanitizer's own, which calls the C
// library's allocator before anything here is set up: there the counts stay 0.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* memalign(size_t alignment, size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    g_heapAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif

namespace {

uint32_t g_now;
uint32_t FakeClock() { return g_now; }
void FakeSleep(uint32_t) {}
void TrivialRun(QTask*, void*) {}

// The smallest script image (no names, one BRK): the game materials, which
// the root task requires, registered from memory.
const unsigned char kEmptyScriptImage[65] = {'Q', 'I', 'M', 'G', 8, 0, 0, 0, 7, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0,
                                             0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 0,
                                             0, 0, 0, 0, 64, 0, 0, 0, 1, 0, 0, 0};

void PrintReport(const char* text) { std::fprintf(stderr, "%s\n", text); }

// The runs' game folder: a scratch folder (gone with the program) holding
// the empty weapons archive the weapon definitions keep resident, so that
// the root task's definitions are the same wherever the benchmark starts.
struct GameFolder {
    GameFolder() { tv::ProvideWeaponsArchive("."); }
    tv::PrivateWorkingFolder folder;
};

// The engine with the game's registrations, which the root task needs, with
// the devices but no window or mode, and without the peripherals: the
// root's turns draw nothing and run no sound or input. The materials' script
// is there before the game's registrations load it.
constexpr unsigned kFirstParts = (tv::ENGINE_CORE & ~(tv::ENGINE_SCRIPT | tv::ENGINE_TASKS)) | tv::ENGINE_DEVICES;
constexpr unsigned kGameParts =
    tv::ENGINE_SCRIPT | tv::ENGINE_TASKS | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES | tv::ENGINE_GAME;

// The start-up the root task needs, the root and one trivial child.
FlowTask* StartFlow() {
    static GameFolder folder;
    PC_SetAllHandlers(PrintReport, nullptr);
    App_ResetState();
    App_SetFullscreen(0);
    tv::Engine_Start(kFirstParts);
    Resource_AddStatic("LOCAL:material/material.qvm", kEmptyScriptImage, sizeof(kEmptyScriptImage));
    tv::Engine_Start(kGameParts);
    Flow_SetTimeSource(FakeClock);
    Flow_SetSleepFunction(FakeSleep);
    // One render device, so that the root task's Config_Load finds a device
    // to fit the profile to.
    Config_AddRenderDevice("{FLOW-BENCH-DEVICE}", "Flow bench device");
    Config_AddDisplayMode(1024, 768, 32, "{FLOW-BENCH-DEVICE}");
    uint16_t trivial = TaskType_Create(0, sizeof(QTask), "Trivial", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(trivial, QTASK_EVENT_RUN, TrivialRun);
    FlowTask* flow = reinterpret_cast<FlowTask*>(Task_Create(Flow_GetTypeID(), nullptr, nullptr));
    Task_Create(trivial, &flow->header, nullptr);
    return flow;
}

void StopFlow(FlowTask* flow) {
    Task_Delete(&flow->header);
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    while (Flow_GetPauseNesting() > 0) {
        Flow_ResumeTiming();
    }
    GfxOptions_ClearDevices();
    tv::Engine_Stop(kGameParts);
    tv::Engine_Stop(kFirstParts);
}

// 60 simulated seconds, one turn per simulated millisecond.
void BM_FlowSixtySeconds(benchmark::State& state) {
    int steps = 0;
    int frames = 0;
    for (auto _ : state) {
        g_now = 5000;
        FlowTask* flow = StartFlow();
        uint32_t end = g_now + 60000;
        while (static_cast<int32_t>(g_now - end) < 0) {
            Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
            g_now += 1;
        }
        steps = flow->stepCount;
        frames = flow->frameCount;
        StopFlow(flow);
    }
    state.counters["steps_in_60s"] = steps;
    state.counters["frames_in_60s"] = frames;
    std::printf("Flow schedule over 60 simulated seconds: %d steps, %d frames\n", steps, frames);
}
BENCHMARK(BM_FlowSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every allocation made over 1000 steps (drawing turns among them), freed
// again or not: the engine's tracked blocks and every heap allocation of the
// process (the C and C++ heaps, counted below).
void BM_FlowStepAllocations(benchmark::State& state) {
    uint64_t tracked = 0, heap = 0;
    int steps = 0, frames = 0;
    uint64_t atStart = 0;
    for (auto _ : state) {
        g_now = 5000;
        // The same counters over the start-up, which allocates: they see allocations.
        const uint64_t startBefore = g_heapAllocations.load(std::memory_order_relaxed);
        FlowTask* flow = StartFlow();
        atStart = g_heapAllocations.load(std::memory_order_relaxed) - startBefore;
        // Settle the first steps, then measure.
        for (int i = 0; i < 200; i++) {
            Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
            g_now += 1;
        }
        uint64_t trackedBefore = Mem_GetAllocCount();
        uint64_t heapBefore = g_heapAllocations.load(std::memory_order_relaxed);
        int first = flow->stepCount;
        int firstFrame = flow->frameCount;
        int target = first + 1000;
        while (flow->stepCount < target) {
            Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
            g_now += 1;
        }
        heap = g_heapAllocations.load(std::memory_order_relaxed) - heapBefore;
        tracked = Mem_GetAllocCount() - trackedBefore;
        steps = flow->stepCount - first;
        frames = flow->frameCount - firstFrame;
        StopFlow(flow);
    }
    state.counters["engine_allocations_1000_steps"] = double(tracked);
    state.counters["heap_allocations_1000_steps"] = double(heap);
    state.counters["frames"] = frames;
    state.counters["heap_allocations_at_start"] = double(atStart);
    state.counters["heap_allocations_per_frame"] = frames > 0 ? double(heap) / frames : 0.0;
    std::printf("Allocations over %d steps and %d frames: %llu tracked blocks, %llu heap allocations "
                "(%llu heap allocations at start-up)\n",
                steps, frames, static_cast<unsigned long long>(tracked), static_cast<unsigned long long>(heap),
                static_cast<unsigned long long>(atStart));
}
BENCHMARK(BM_FlowStepAllocations)->Unit(benchmark::kMillisecond)->Iterations(3);

// One turn of the main cycle, steps and drawing turns mixed.
void BM_FlowTurn(benchmark::State& state) {
    g_now = 5000;
    FlowTask* flow = StartFlow();
    for (auto _ : state) {
        Task_SendEventNoArg(&flow->header, QTASK_EVENT_RUN);
        g_now += 1;
    }
    StopFlow(flow);
}
BENCHMARK(BM_FlowTurn);

}  // namespace

TV_BENCHMARK_MAIN();
