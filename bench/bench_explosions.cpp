// Explosions: a barrage of 10 grenade blasts (3 fireballs, 16 fragments and
// a smoke cloud each) set off at once among 16 humans and run until all they
// made has ended, which fills the explosion pools (32 controllers, 96
// fireballs, 160 fragments, 64 smokes) to a third to a half. Reference: one
// step of the same 16 humans standing without a blast. The program starts
// through its own start-up lists in a private folder holding the sample
// weapons and the "common" package (the fireball "1006_01_1", the fragment
// "1009_01_1" and the human body "velko_1").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
#include "render/mtp.h"
#include "weapons/explosion.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

constexpr int BENCHBLAST_BLASTS = 10;
constexpr int BENCHBLAST_HUMANS = 16;
// Long enough for the longest-lived part of a blast (a smoke of up to 119 steps).
constexpr int BENCHBLAST_STEPS = 125;

std::filesystem::path benchblast_oldDir, benchblast_dir;
MTPFile* benchblast_common;
CubeWorld* benchblast_world;
int32_t benchblast_step;
uint32_t benchblast_offset;

void BenchBlast_Start() {
    benchblast_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_blast_XXXXXX";
    benchblast_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchblast_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchblast_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchblast_common = MTP_Load("common");
    FlowClock_Attach(&benchblast_step, &benchblast_offset);
    benchblast_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchblast_world);
}

void BenchBlast_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchblast_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchblast_common != nullptr) MTP_Free(benchblast_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchblast_oldDir);
    std::filesystem::remove_all(benchblast_dir);
}

// 16 humans on a 2 m grid that no blast kills.
QTask* BenchBlast_Level() {
    QTask* level = Level_Create(nullptr);
    for (int i = 0; i < BENCHBLAST_HUMANS; i++) {
        Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{100000.0 + 8192.0 * (i % 4), 100000.0 + 8192.0 * (i / 4), 100000.0};
        Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 1.0e30f;
        h->isInWorld = 1;
    }
    return level;
}

void BenchBlast_FreeLevel(QTask* level) {
    DynCubeObjRemoveData rem{benchblast_world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
}

void BenchBlast_Step(QTask* level) {
    Task_RunChildren(level);
    RunDelayed_Flush();
    benchblast_step++;
}

// Ten grenade blasts (a 1 m radius of full damage, 4 m of falloff) and every step until they are gone.
void BM_TenBlastsInThePools(benchmark::State& state) {
    QTask* level = BenchBlast_Level();
    for (auto _ : state) {
        for (int k = 0; k < BENCHBLAST_BLASTS; k++) {
            ExplosionRequest r{};
            r.centre = {100000.0 + 3000.0 * k, 100000.0 + 1500.0 * k, 100400.0};
            r.detonations = 1;
            r.damage = 80.0f;
            r.radius = 4096.0f;
            r.falloff = 16384.0f;
            r.scorchSize = 4096.0f;
            r.fragments = 16;
            r.fireballs = 3;
            r.fragmentModel = "1009_01_1";
            r.sound = "";
            r.aiEvent = 20;
            r.aiRange = 204800.0f;
            Explosion_Spawn(&r);
        }
        for (int s = 0; s < BENCHBLAST_STEPS; s++) BenchBlast_Step(level);
    }
    state.SetItemsProcessed(state.iterations() * BENCHBLAST_BLASTS);
    BenchBlast_FreeLevel(level);
}
BENCHMARK(BM_TenBlastsInThePools)->Unit(benchmark::kMillisecond);

// Reference: the same humans' steps without blasts.
void BM_StepsWithoutBlasts(benchmark::State& state) {
    QTask* level = BenchBlast_Level();
    for (auto _ : state) {
        for (int s = 0; s < BENCHBLAST_STEPS; s++) BenchBlast_Step(level);
    }
    BenchBlast_FreeLevel(level);
}
BENCHMARK(BM_StepsWithoutBlasts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchBlast_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchBlast_Stop();
    return passed ? 0 : 1;
}
