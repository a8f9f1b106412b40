// One tick of a cut-scene with 100 camera keys (the most it uses): the Run
// step with the key path built afresh, the angles unwrapped, the Hermite
// values and the view offered, at times spread over the whole path; beside
// two references from the same run: the same tick of a cut-scene with a
// single key (the floor of a tick), and the key path's collection alone.
#include <benchmark/benchmark.h>

#include "app/startup.h"
#include "bench_start.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/cutscene.h"
#include "menu_setup.h"
#include "world/editorobj.h"
#include "world/qobj.h"

namespace {

constexpr int CUTSCENEBENCH_KEYS = CUTSCENE_MAX_KEYS;

struct CutSceneBench {
    bool ok = false;
    FirstPersonView view{};
    CutScene* full = nullptr;    // 100 keys
    CutScene* single = nullptr;  // one key

    static CutScene* Make(int keys) {
        CutScene* scene = reinterpret_cast<CutScene*>(Task_Create(CutScene_Type, nullptr, nullptr));
        for (int i = 0; i < keys; i++) {
            EditCamera* key = reinterpret_cast<EditCamera*>(Task_Create(EditCamera_Type, &scene->base.task, nullptr));
            // A path that winds and turns: every key a metre on and a quarter turn further.
            key->position = {100000.0 + 4096.0 * i, 100000.0 + 2048.0 * (i % 7), 101024.0 + 512.0 * (i % 3)};
            key->duration = 1.0f + 0.25f * static_cast<float>(i % 4);
            key->alpha = 0.1f * static_cast<float>(i % 5);
            key->beta = 0.2f;
            key->gamma = 1.5707964f * static_cast<float>(i);
            key->fov = 1.0f;
            key->smoothToNext = 1;
            key->cameraShake = i % 10 == 0 ? 0.1f : 0.0f;
            key->noise = 0.0f;
            key->linkId = -1;
            key->targetId = -1;
        }
        Task_SendEvent(&scene->base.task, Param_GetUpdateInternalDataEvent(), nullptr);
        return scene;
    }

    CutSceneBench() {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_benchcutscene");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) return;
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        FirstPerson_ResetView(&view);
        CutScene_SetViewRecord(&view);
        CutScene_SetViewport(nullptr);
        CutScene_SetTickRate(30);
        full = Make(CUTSCENEBENCH_KEYS);
        single = Make(1);
        ok = true;
    }
};

CutSceneBench& TheCutSceneBench() {
    static CutSceneBench bench;
    return bench;
}

// The path of the full cut-scene lasts about 160 s (4,800 ticks): each
// iteration runs one tick, starting 37 ticks further on.
void CutSceneBench_Tick(benchmark::State& state, CutScene* scene) {
    int32_t tick = 0;
    for (auto _ : state) {
        scene->tick = tick;
        Task_SendEventNoArg(&scene->base.task, QTASK_EVENT_RUN);
        tick = (tick + 37) % 4800;
    }
    benchmark::DoNotOptimize(TheCutSceneBench().view.position);
}

void BM_CutSceneTick100Keys(benchmark::State& state) {
    CutSceneBench& b = TheCutSceneBench();
    if (!b.ok) {
        state.SkipWithError("no engine");
        return;
    }
    CutSceneBench_Tick(state, b.full);
}
BENCHMARK(BM_CutSceneTick100Keys)->Unit(benchmark::kMicrosecond);

// Reference: the same tick with a single key.
void BM_CutSceneTickOneKey(benchmark::State& state) {
    CutSceneBench& b = TheCutSceneBench();
    if (!b.ok) {
        state.SkipWithError("no engine");
        return;
    }
    CutSceneBench_Tick(state, b.single);
}
BENCHMARK(BM_CutSceneTickOneKey)->Unit(benchmark::kMicrosecond);

// Reference: collecting the 100 keys alone, the walk every tick repeats.
void BM_CutSceneCollect100Keys(benchmark::State& state) {
    CutSceneBench& b = TheCutSceneBench();
    if (!b.ok) {
        state.SkipWithError("no engine");
        return;
    }
    CutSceneKeyList list;
    QTask* first = Task_GetFirstChild(&b.full->base.task);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CutScene_CollectKeys(&list, first, 1.0f));
    }
}
BENCHMARK(BM_CutSceneCollect100Keys)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
