// A keyframe task's rewind: replaying a full list of 16,384 entries from
// zeroed channels, with and without a target that hears every tick.
#include <benchmark/benchmark.h>

#include "core/app.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "bench_start.h"
#include "world/animtask.h"
#include "world/editorobj.h"

namespace {

int64_t g_heard;
void Hear(QTask*, void*) { g_heard++; }

AnimTask* g_anim;

// Alternating waits of one tick and channel sets: 8,192 ticks over 16,384 entries.
void Start() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    App_ResetState();
    tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
    uint16_t listener = TaskType_Create(0, sizeof(QTask), "BenchListener", QTask_GetTypeID());
    TaskType_SetHandler(listener, AnimTask_GetUpdateAnimDataEvent(), Hear);
    LevelQTaskID_Define(Task_Create(listener, nullptr, nullptr), 1);
    g_anim = reinterpret_cast<AnimTask*>(Task_Create(AnimTask_Type, nullptr, nullptr));
    g_anim->keys.count = ANIMTASK_MAX_ENTRIES;
    for (int i = 0; i < ANIMTASK_MAX_ENTRIES; i += 2) {
        g_anim->keys.entries[i] = {int8_t(i / 2 % ANIMTASK_SENT_CHANNELS), float(i)};
        g_anim->keys.entries[i + 1] = {int8_t(ANIMTASK_WAIT), 1.0f};
    }
}

void BM_RewindReplay(benchmark::State& state) {
    Start();
    g_anim->target = state.range(0) ? 1 : -1;
    const int32_t last = AnimTask_SumWaits(g_anim, ANIMTASK_MAX_ENTRIES);
    g_heard = 0;
    for (auto _ : state) {
        AnimTask_SetTick(g_anim, last + 1);
        AnimTask_SetTick(g_anim, last);  // a rewind: ticks 0 .. last replayed
        benchmark::DoNotOptimize(g_anim->keys.channels[0]);
    }
    state.counters["ticks_replayed"] = double(last + 1);
    state.counters["updates_heard"] = benchmark::Counter(double(g_heard), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_RewindReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

TV_BENCHMARK_MAIN();
