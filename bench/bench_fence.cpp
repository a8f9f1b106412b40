// Electric fences: one game step of 16 live fence segments (the fences'
// package's 4 m "elfence_1", on a 4 by 4 grid 6 m apart, each humming
// through its area) among 64 humans on an 8 by 8 grid 3 m apart over the
// same ground. Each human tells every member of the notify list where it is
// (Human_NotifyObjects, as its own step does), so every fence tests every
// human against its zap zone; then every fence runs (its expression, its
// hum area). Some humans stand within 0.6 m of a line, most do not.
// Reference: the same fences switched off (no zone test, no hum) among the
// same humans, run beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "objects/fence.h"
#include "render/mtp.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHFENCE_FENCES = 16;
constexpr int BENCHFENCE_HUMANS = 64;
constexpr double BENCHFENCE_METRE = 4096.0;

std::filesystem::path benchfence_oldDir, benchfence_dir;
CubeWorld* benchfence_world;
MTPFile* benchfence_package;

void BenchFence_Start() {
    benchfence_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_fence_XXXXXX";
    benchfence_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    // The start-up keeps the weapons' archive resident.
    std::filesystem::copy(data / "weapons", benchfence_dir / "weapons", std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(benchfence_dir / "levels");
    std::filesystem::copy(data / "levels" / "fence", benchfence_dir / "levels" / "fence",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchfence_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:levels/fence/");
    benchfence_package = MTP_Load("fence");
    Game_SetMode(0);
    benchfence_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchfence_world);
}

void BenchFence_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchfence_world);
    if (benchfence_package != nullptr) MTP_Free(benchfence_package);
    benchfence_package = nullptr;
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchfence_oldDir);
    std::filesystem::remove_all(benchfence_dir);
}

struct BenchFenceField {
    QTask* level = nullptr;
    std::vector<Human*> humans;
    std::vector<QTask*> fences;

    explicit BenchFenceField(bool live) {
        level = Level_Create(nullptr);
        for (int i = 0; i < BENCHFENCE_HUMANS; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            h->bone.model.base.obj.position =
                Vec3d{3.0 * BENCHFENCE_METRE * (i % 8), 3.0 * BENCHFENCE_METRE * (i / 8) + 0.4 * BENCHFENCE_METRE, 0.0};
            humans.push_back(h);
        }
        for (int i = 0; i < BENCHFENCE_FENCES; i++) {
            Fence* f = Fence_FromTask(Task_Create(Fence_Type, level, nullptr));
            f->position = Vec3d{6.0 * BENCHFENCE_METRE * (i % 4), 6.0 * BENCHFENCE_METRE * (i / 4), 0.0};
            std::snprintf(f->modelName, sizeof(f->modelName), "%s", "elfence_1");
            f->electricExpression.source = ObjectFile_CopyText(live ? "1" : "0");
            QTask* task = &f->rigid.model.base.obj.task;
            Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
            fences.push_back(task);
        }
    }
    ~BenchFenceField() { Task_Delete(level); }
    // One step: every human notifies, then every fence runs.
    void Step() {
        for (Human* h : humans) Human_NotifyObjects(h);
        for (QTask* f : fences) Task_SendEventNoArg(f, QTASK_EVENT_RUN);
    }
    int Humming() const {
        int n = 0;
        for (QTask* f : fences) n += Fence_GetHumArea(f) != nullptr ? 1 : 0;
        return n;
    }
};

void BenchFence_Run(benchmark::State& state, bool live) {
    BenchFence_Start();
    {
        BenchFenceField field(live);
        field.Step();
        for (auto _ : state) field.Step();
        state.counters["humming"] = double(field.Humming());
    }
    BenchFence_Stop();
}

void BM_SixteenLiveFencesAmongSixtyFourHumans(benchmark::State& state) { BenchFence_Run(state, true); }
BENCHMARK(BM_SixteenLiveFencesAmongSixtyFourHumans)->Unit(benchmark::kMicrosecond);

// Reference: the same fences switched off among the same humans.
void BM_SixteenPlainFencesAmongSixtyFourHumans(benchmark::State& state) { BenchFence_Run(state, false); }
BENCHMARK(BM_SixteenPlainFencesAmongSixtyFourHumans)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
