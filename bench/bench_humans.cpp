// Humans: one simulation step of 64 standing humans (each human's run with
// its weapon handler and view children), and one explosion hit sent to 128
// humans in reach. Reference: the step of one human. The program starts
// through its own start-up lists in a private folder holding the sample
// weapons, the "common" package (its human body "velko_1") and the "world"
// package (its slab).
// The movement step: 64 "velko_1" walking in small circles on a slab and 8
// dead bodies that keep settling (their death animation never ends), one
// step of orientation and movement each, against the 33 ms of a step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

std::filesystem::path benchhumans_oldDir, benchhumans_dir;
MTPFile* benchhumans_common;
MTPFile* benchhumans_worldPackage;
CubeWorld* benchhumans_world;
int32_t benchhumans_step;
uint32_t benchhumans_offset;

void BenchHumans_Start() {
    benchhumans_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_humans_XXXXXX";
    benchhumans_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "levels/world"}) {
        std::filesystem::create_directories((benchhumans_dir / folder).parent_path());
        std::filesystem::copy(data / folder, benchhumans_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchhumans_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchhumans_common = MTP_Load("common");
    MTP_SetPathPrefix("LOCAL:levels/world/");
    benchhumans_worldPackage = MTP_Load("world");
    FlowClock_Attach(&benchhumans_step, &benchhumans_offset);
    benchhumans_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchhumans_world);
}

void BenchHumans_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchhumans_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchhumans_worldPackage != nullptr) MTP_Free(benchhumans_worldPackage);
    if (benchhumans_common != nullptr) MTP_Free(benchhumans_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchhumans_oldDir);
    std::filesystem::remove_all(benchhumans_dir);
}

// A level with `count` standing humans of "velko_1" on a 2 m grid.
QTask* BenchHumans_Level(int count) {
    QTask* level = Level_Create(nullptr);
    for (int i = 0; i < count; i++) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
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

// The movement step's level: a 10 x 10 m slab (its top at z 101024), 64
// walkers on a 1.25 m grid over it and 8 bodies dying 1 m above it.
constexpr double BENCHHUMANS_FLOOR_TOP = 101024.0;
constexpr int BENCHHUMANS_WALKERS = 64;
constexpr int BENCHHUMANS_BODIES = 8;

QTask* BenchHumans_MovementLevel(std::vector<Human*>* walkers, std::vector<Human*>* bodies) {
    QTask* level = Level_Create(nullptr);
    ModelObjCreateRecord slab{};
    slab.modelName = "slab";
    slab.world = benchhumans_world;
    slab.position = Vec3d{100000.0, 100000.0, 100000.0};
    Matrix_SetIdentity(&slab.orientation);
    Matrix_SetIdentity(&slab.relativeOrientation);
    slab.attachId = -1;
    Task_Create(RigidDynCubeObj_GetTypeID(), level, &slab);
    auto make = [&](double x, double y, double z) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{x, y, z};
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 1.0e30f;
        h->isObjectCollision = 1;
        h->isHumanCollision = 1;
        return h;
    };
    for (int i = 0; i < BENCHHUMANS_WALKERS; i++) {
        walkers->push_back(make(81000.0 + 5120.0 * (i % 8), 81000.0 + 5120.0 * (i / 8), BENCHHUMANS_FLOOR_TOP));
    }
    for (int i = 0; i < BENCHHUMANS_BODIES; i++) {
        Human* h = make(83560.0 + 5120.0 * i, 83560.0, BENCHHUMANS_FLOOR_TOP + 4096.0);
        h->isDead = 1;
        bodies->push_back(h);
    }
    return level;
}

void BM_HumanMovementStep(benchmark::State& state) {
    std::vector<Human*> walkers, bodies;
    QTask* level = BenchHumans_MovementLevel(&walkers, &bodies);
    for (auto _ : state) {
        for (Human* h : walkers) {
            h->avChannel[0] = 0.01f;  // about 1.8 degrees a step: circles of 0.8 m at 0.75 m/s
            Human_UpdateOrientation(h);
            Human_SetDeltaFromHeading(h, 102.4f, 0.0f);
            Human_UpdateMovement(h);
        }
        for (Human* h : bodies) {
            Human_UpdateOrientation(h);
            Human_UpdateMovement(h);
        }
        benchhumans_step++;
    }
    state.SetItemsProcessed(state.iterations() * (BENCHHUMANS_WALKERS + BENCHHUMANS_BODIES));
    BenchHumans_FreeLevel(level);
}
BENCHMARK(BM_HumanMovementStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchHumans_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchHumans_Stop();
    return passed ? 0 : 1;
}
