// Humans: one simulation step of 64 standing humans (each human's run with
// its weapon handler and view children), and one explosion hit sent to 128
// humans in reach. Reference: the step of one human. The program starts
// through its own start-up lists in a private folder holding the sample
// weapons and the "common" package (its skinned strip "skin0").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "game/pending.h"
#include "humans/human.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

std::filesystem::path benchhumans_oldDir, benchhumans_dir;
MTPFile* benchhumans_common;
CubeWorld* benchhumans_world;
int32_t benchhumans_step;
uint32_t benchhumans_offset;

void BenchHumans_Start() {
    benchhumans_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_humans_XXXXXX";
    benchhumans_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchhumans_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchhumans_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    App_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchhumans_common = MTP_Load("common");
    FlowClock_Attach(&benchhumans_step, &benchhumans_offset);
    benchhumans_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchhumans_world);
}

void BenchHumans_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchhumans_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchhumans_common != nullptr) MTP_Free(benchhumans_common);
    App_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchhumans_oldDir);
    std::filesystem::remove_all(benchhumans_dir);
}

// A level with `count` standing humans of "skin0" on a 2 m grid.
QTask* BenchHumans_Level(int count) {
    QTask* level = Level_Create(nullptr);
    for (int i = 0; i < count; i++) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "skin0");
        h->Position = Vec3d{100000.0 + 8192.0 * (i % 16), 100000.0 + 8192.0 * (i / 16), 100000.0};
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 1.0e30f;
    }
    return level;
}

void BenchHumans_FreeLevel(QTask* level) {
    DynCubeObjRemoveData rem{benchhumans_world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
}

void BM_HumanStep(benchmark::State& state) {
    QTask* level = BenchHumans_Level(int(state.range(0)));
    for (auto _ : state) {
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchhumans_step++;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    BenchHumans_FreeLevel(level);
}
BENCHMARK(BM_HumanStep)->Arg(1)->Arg(64);

void BM_HumanExplosionHit(benchmark::State& state) {
    QTask* level = BenchHumans_Level(128);
    Vec3d centre{100000.0 + 8192.0 * 8, 100000.0 + 8192.0 * 4, 100000.0};
    ExplosionRecord e{&centre, 1.0f, 200000.0f, 4096.0f, 0, {1, {nullptr, nullptr, nullptr}}};
    for (auto _ : state) {
        CubeWorld_QuerySphere(benchhumans_world, &centre, ObjMsg_GetExplosionHitEvent(), &e, 204096.0, 0xFFFFFFFFu);
    }
    state.SetItemsProcessed(state.iterations() * 128);
    BenchHumans_FreeLevel(level);
}
BENCHMARK(BM_HumanExplosionHit);

}  // namespace

int main(int argc, char** argv) {
    BenchHumans_Start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchHumans_Stop();
    return 0;
}
