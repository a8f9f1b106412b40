// Swarms and flocks per frame: mission 13's midges (MosquitoSwarm_35) and
// crows (BirdFlock_36) in the running program, each raised to 100
// individuals and seen from 20 m, within their cut-off depth; a frame is the
// draw (the enter event: two strokes an insect, or the flock's 400
// triangles) and the step (the run event: every individual's sine-sum path);
// the step alone is timed too (argument 0).
// The reference from the same run is one whole step of the level (every
// object of mission 13, the swarm and the flock among them, at their own 60
// midges and 12 crows).
#include <benchmark/benchmark.h>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "game_start.h"
#include "objects/swarm.h"
#include "render/transcontext.h"
#include "core/param.h"

namespace {

uint32_t g_swarmBenchClock;

bool SwarmBench_Start() {
    static bool started = false;
    static bool ok = false;
    if (started) return ok;
    started = true;
    ok = tv::BenchGame_Start("Level13", &g_swarmBenchClock, 10) && LevelQTaskID_GetTask(35) != nullptr &&
         LevelQTaskID_GetTask(36) != nullptr;
    return ok;
}

// A camera 20 m from the point, looking at it along whichever axis the view
// looks down, made the active one for the draw.
struct SwarmBenchView {
    TransContext view{};
    TransContext saved{};
    explicit SwarmBenchView(const Vec3d& at) {
        saved = *TransContext_GetActive();
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0.0, 0.0, 0.0};
        TransContext_Setup(&view, &identity, &origin, 1.0f);
        TransContext_SetActive(&view);
        Vec3d ahead{};
        float best = 0.0f;
        for (const Vec3d& p : {Vec3d{81920.0, 0.0, 0.0}, Vec3d{0.0, 81920.0, 0.0}, Vec3d{0.0, 0.0, 81920.0}}) {
            float x = 0.0f, y = 0.0f, depth = 0.0f;
            TransContext_ProjectActive(&p, &x, &y, &depth);
            if (depth > best) {
                best = depth;
                ahead = p;
            }
        }
        const Vec3d eye{at.x - ahead.x, at.y - ahead.y, at.z - ahead.z};
        TransContext_Setup(&view, &identity, &eye, 1.0f);
        TransContext_SetActive(&view);
    }
    ~SwarmBenchView() { TransContext_SetActive(&saved); }
};

template <typename T>
void SwarmBench_Frame(benchmark::State& state, int32_t levelId, T* (*from)(QTask*), int32_t* visibleOut) {
    if (!SwarmBench_Start()) {
        state.SkipWithError("the program did not load mission 13");
        return;
    }
    QTask* task = LevelQTaskID_GetTask(levelId);
    T* object = from(task);
    if (object == nullptr) {
        state.SkipWithError("mission 13 has no such swarm or flock");
        return;
    }
    const int32_t count = object->count;
    object->count = SWARM_MAX_INDIVIDUALS;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    SwarmBenchView view(object->base.obj.position);
    const bool draw = state.range(0) != 0;
    for (auto _ : state) {
        if (draw) Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
        benchmark::DoNotOptimize(object->visible);
    }
    state.SetLabel(draw ? "draw and step" : "step only");
    *visibleOut = object->visible;
    state.counters["individuals"] = double(object->count);
    state.counters["drawn"] = double(object->visible);
    object->count = count;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
}

void BM_SwarmOf100PerFrame(benchmark::State& state) {
    int32_t visible = 0;
    SwarmBench_Frame<MosquitoSwarm>(state, 35, MosquitoSwarm_FromTask, &visible);
    state.counters["strokes"] = double(MosquitoSwarm_GetLastStrokes());
}
BENCHMARK(BM_SwarmOf100PerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_FlockOf100PerFrame(benchmark::State& state) {
    int32_t visible = 0;
    SwarmBench_Frame<BirdFlock>(state, 36, BirdFlock_FromTask, &visible);
}
BENCHMARK(BM_FlockOf100PerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Mission13Step(benchmark::State& state) {
    if (!SwarmBench_Start()) {
        state.SkipWithError("the program did not load mission 13");
        return;
    }
    for (auto _ : state) tv::BenchGame_Step();
}
BENCHMARK(BM_Mission13Step)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
