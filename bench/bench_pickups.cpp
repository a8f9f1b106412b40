// Pickups: 20 rifles dropped 2 m above a floor of the "common" package's
// box "box0", one under each, falling and landing: every step each traces its
// six segments (the four side probes, the ground and the upward probe). A
// benchmark iteration is one step of the 20 falling weapons, thrown again
// from the top every 30 steps. Reference: one step of the same 20 rifles
// lying still (no traces). The program starts through its own start-up
// lists in a private folder holding the sample weapons and "common".
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/gunpickup.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/editrigidobj.h"

namespace {

constexpr int BENCHPICKUP_WEAPONS = 20;
constexpr int BENCHPICKUP_FALL_STEPS = 30;
constexpr double BENCHPICKUP_SPACING = 8192.0;
constexpr double BENCHPICKUP_HEIGHT = 8192.0;

std::filesystem::path benchpickup_oldDir, benchpickup_dir;
MTPFile* benchpickup_common;
CubeWorld* benchpickup_world;
QTask* benchpickup_definitions;
int32_t benchpickup_step;
uint32_t benchpickup_offset;

void BenchPickup_Start() {
    benchpickup_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_pickup_XXXXXX";
    benchpickup_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchpickup_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchpickup_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchpickup_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchpickup_definitions);
    WeaponType_LoadDefinitions(benchpickup_definitions);
    MTP_SetPathPrefix("LOCAL:common/");
    benchpickup_common = MTP_Load("common");
    FlowClock_Attach(&benchpickup_step, &benchpickup_offset);
    benchpickup_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchpickup_world);
}

void BenchPickup_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchpickup_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchpickup_common != nullptr) MTP_Free(benchpickup_common);
    Task_Delete(benchpickup_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchpickup_oldDir);
    std::filesystem::remove_all(benchpickup_dir);
}

// The level with a box under each place; the rifles, thrown gently or lying still.
QTask* BenchPickup_Level(std::vector<QTask*>* rifles, int falling) {
    QTask* level = Level_Create(nullptr);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    for (int i = 0; i < BENCHPICKUP_WEAPONS; i++) {
        const Vec3d at{BENCHPICKUP_SPACING * (i % 5), BENCHPICKUP_SPACING * (i / 5), 0.0};
        EditRigidObj_Create(level, "box0", &at, &identity);
    }
    for (int i = 0; i < BENCHPICKUP_WEAPONS; i++) {
        GunPickupRequest r{};
        r.weaponType = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
        r.position = Vec3d{BENCHPICKUP_SPACING * (i % 5), BENCHPICKUP_SPACING * (i / 5), BENCHPICKUP_HEIGHT};
        r.orientation = identity;
        r.falling = falling;
        r.gentle = 1;
        r.clip = 30;
        rifles->push_back(GunPickup_Create(&r));
    }
    return level;
}

void BenchPickup_Run(benchmark::State& state, int falling) {
    BenchPickup_Start();
    std::vector<QTask*> rifles;
    QTask* level = BenchPickup_Level(&rifles, falling);
    int step = 0;
    for (auto _ : state) {
        if (falling && ++step == BENCHPICKUP_FALL_STEPS) {
            state.PauseTiming();
            step = 0;
            for (int i = 0; i < BENCHPICKUP_WEAPONS; i++) {
                GunPickup* p = reinterpret_cast<GunPickup*>(rifles[size_t(i)]);
                p->tFallPos = Vec3d{BENCHPICKUP_SPACING * (i % 5), BENCHPICKUP_SPACING * (i / 5), BENCHPICKUP_HEIGHT};
                p->tVelocity = Vec3{0.0f, 153.6f, 68.26667f};
                p->isMoving = 1;
                p->isLanded = 0;
            }
            state.ResumeTiming();
        }
        Task_RunChildren(level);
        RunDelayed_Flush();
        benchpickup_step++;
    }
    state.SetItemsProcessed(state.iterations() * BENCHPICKUP_WEAPONS);
    Task_Delete(level);
    BenchPickup_Stop();
}

void BM_PickupsFalling(benchmark::State& state) { BenchPickup_Run(state, 1); }
void BM_PickupsLyingReference(benchmark::State& state) { BenchPickup_Run(state, 0); }

}  // namespace

BENCHMARK(BM_PickupsFalling)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PickupsLyingReference)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
