// Thrown grenades: one grenade's simulation step in flight (its run handler:
// fuse, AI warning, bounce test and rigid-body step), and ten grenades thrown
// at once bouncing on a floor for two seconds. The grenades are the sample
// hand grenade (0.4 kg, its model "grenade" and its physics type from
// physicsobj/grenade.qsc) with a fuse that does not run out. The program
// starts through its own start-up lists in a private folder holding the
// sample weapons, the "common" package and the physics types. Reference: the
// rigid-body benchmark (bench_physics) run beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "bench_floor.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/grenade.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/physicsobjtype.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

constexpr int BENCHGRENADE_COUNT = 10;
constexpr int BENCHGRENADE_STEPS = 60;  // two seconds: thrown, bouncing, coming to rest

std::filesystem::path benchgrenade_oldDir, benchgrenade_dir;
MTPFile* benchgrenade_common;
CubeWorld* benchgrenade_world;
QTask* benchgrenade_definitions;
uint16_t benchgrenade_floorType = QTASK_TYPE_UNDEFINED;
int32_t benchgrenade_step;
uint32_t benchgrenade_offset;

void BenchGrenade_Start() {
    benchgrenade_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_grenade_XXXXXX";
    benchgrenade_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "physicsobj"}) {
        std::filesystem::copy(data / folder, benchgrenade_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchgrenade_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchgrenade_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchgrenade_definitions);
    WeaponType_LoadDefinitions(benchgrenade_definitions);
    MTP_SetPathPrefix("LOCAL:common/");
    benchgrenade_common = MTP_Load("common");
    if (PhysicsObjType_Find("grenade") == nullptr) PhysicsObjType_ParseConfigFile("LOCAL:physicsobj/grenade.qsc");
    FlowClock_Attach(&benchgrenade_step, &benchgrenade_offset);
    benchgrenade_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchgrenade_world);
    benchgrenade_floorType = TaskType_Create(0, sizeof(DynCubeObj), "BenchGrenadeFloor", DynCubeObj_Type);
    TaskType_SetHandler(benchgrenade_floorType, QTASK_EVENT_TRACELINES, tv::BenchFloor_Trace);
    TaskType_SetHandler(benchgrenade_floorType, QTASK_EVENT_GETNEXTZ, tv::BenchFloor_Trace);
    // Of the rigid objects' class, as level geometry objects are: the grenades' traces ask them.
    TaskType_SetFlags(benchgrenade_floorType, RIGIDOBJ_CLASS_FLAG);
}

void BenchGrenade_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchgrenade_world);
    TaskType_DeleteAndClear(&benchgrenade_floorType);
    FlowClock_Attach(nullptr, nullptr);
    if (benchgrenade_common != nullptr) MTP_Free(benchgrenade_common);
    // The physics types this start defined go with it, as a level's do: the
    // next start finds none left over.
    PhysicsObjType_DeleteAll();
    Task_Delete(benchgrenade_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchgrenade_oldDir);
    std::filesystem::remove_all(benchgrenade_dir);
}

struct BenchGrenadeLevel {
    QTask* level = nullptr;
    DynCubeObj* floor = nullptr;
    std::vector<QTask*> grenades;

    explicit BenchGrenadeLevel(int count) {
        level = Level_Create(nullptr);
        floor = reinterpret_cast<DynCubeObj*>(Task_Create(benchgrenade_floorType, level, nullptr));
        const Vec3d centre{0.0, 0.0, -4096.0};
        CubeWorld_Insert(floor, &centre, benchgrenade_world, 400000.0f);
        WeaponType* weapon = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
        for (int i = 0; i < count; i++) {
            const Vec3d at{8192.0 * i, 0.0, 6144.0};
            Matrix33 frame{};
            Matrix_SetIdentity(&frame);
            const Vec3 velocity{0.0f, 1536.0f, 200.0f};
            grenades.push_back(Grenade_Create(level, uint8_t(i), nullptr, &at, &frame, &velocity, weapon, 1000000));
        }
    }
    // Every grenade back in the hand 1.5 m up, thrown level at 11 m/s and a little up.
    void Rethrow() {
        for (size_t i = 0; i < grenades.size(); i++) {
            Grenade* g = reinterpret_cast<Grenade*>(grenades[i]);
            Vec3d at{8192.0 * double(i), 0.0, 6144.0};
            CubeWorld_Move(&at, &g->physics.rigid.model.base, benchgrenade_world, 256.0f);
            Matrix_SetIdentity(&g->physics.rigid.model.orientation);
            PhysicsBody_ClearMotion(&g->physics.body);
            g->physics.body.velocity = Vec3{0.0f, 1536.0f, 200.0f};
            g->physics.disturbed = 1;
            g->fuse = 1000000;
            g->bounceFlag = 0;
        }
    }
    ~BenchGrenadeLevel() {
        CubeWorld_Remove(benchgrenade_world, floor);
        DynCubeObjRemoveData rem{benchgrenade_world};
        Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
        Task_Delete(level);
    }
};

void BenchGrenade_StepAll(const BenchGrenadeLevel& l) {
    for (QTask* g : l.grenades) Task_SendEventNoArg(g, QTASK_EVENT_RUN);
    RunDelayed_Flush();
    benchgrenade_step++;
}

// One grenade's step in flight: thrown again before each.
void BM_GrenadeStepInFlight(benchmark::State& state) {
    BenchGrenade_Start();
    {
        BenchGrenadeLevel l(1);
        for (auto _ : state) {
            state.PauseTiming();
            l.Rethrow();
            state.ResumeTiming();
            BenchGrenade_StepAll(l);
        }
    }
    BenchGrenade_Stop();
}
BENCHMARK(BM_GrenadeStepInFlight)->Unit(benchmark::kMicrosecond);

// Ten grenades thrown together, two seconds of flight, bounces and rest.
void BM_TenGrenadesBouncing(benchmark::State& state) {
    BenchGrenade_Start();
    int bounces = 0;
    double restingZ = 0.0;
    {
        BenchGrenadeLevel l(BENCHGRENADE_COUNT);
        for (auto _ : state) {
            state.PauseTiming();
            l.Rethrow();
            Grenade_ResetStats();
            state.ResumeTiming();
            for (int s = 0; s < BENCHGRENADE_STEPS; s++) BenchGrenade_StepAll(l);
            state.PauseTiming();
            bounces = Grenade_GetStats()->bounces;
            restingZ = reinterpret_cast<Grenade*>(l.grenades[0])->physics.rigid.model.base.obj.position.z;
            state.ResumeTiming();
        }
    }
    BenchGrenade_Stop();
    state.counters["steps_per_iteration"] = BENCHGRENADE_STEPS;
    state.counters["bounce_sounds"] = bounces;
    state.counters["first_grenade_z"] = restingZ;
}
BENCHMARK(BM_TenGrenadesBouncing)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
