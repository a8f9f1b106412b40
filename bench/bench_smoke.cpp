// Smoke emitters: one game step of 25 fire smokes (5 by 5, 4 m apart, 30
// particles a second each, hurting 0.5 a second within 1.5 m) among 64
// players standing on an 8 by 8 grid 2.5 m apart over the same ground. Each
// smoke runs its particle system, emits and, once a second, tells every
// human of the list its damage round (the players test their distance).
// The damage rounds of all smokes fall on the same step, so the per-step
// figure is the average over 30 steps.
// Reference: the same 25 smokes with damage off among the same players.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "objects/smoke.h"
#include "render/particle2d.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHSMOKE_SMOKES = 25;
constexpr int BENCHSMOKE_HUMANS = 64;
constexpr double BENCHSMOKE_METRE = 4096.0;

std::filesystem::path benchsmoke_oldDir, benchsmoke_dir;
CubeWorld* benchsmoke_world;
QTask* benchsmoke_definitions;

void BenchSmoke_Start() {
    benchsmoke_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_smoke_XXXXXX";
    benchsmoke_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    std::filesystem::copy(data / "weapons", benchsmoke_dir / "weapons", std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchsmoke_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchsmoke_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchsmoke_definitions);
    WeaponType_LoadDefinitions(benchsmoke_definitions);
    Game_SetMode(0);
    benchsmoke_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchsmoke_world);
}

void BenchSmoke_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchsmoke_world);
    Task_Delete(benchsmoke_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchsmoke_oldDir);
    std::filesystem::remove_all(benchsmoke_dir);
}

struct BenchSmokeField {
    QTask* level = nullptr;
    std::vector<HumanPlayer*> players;
    std::vector<QTask*> smokes;

    explicit BenchSmokeField(bool damage) {
        level = Level_Create(nullptr);
        for (int i = 0; i < BENCHSMOKE_HUMANS; i++) {
            HumanPlayer* p = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), level, nullptr));
            Human* h = &p->human;
            h->bone.model.base.obj.position =
                Vec3d{2.5 * BENCHSMOKE_METRE * (i % 8), 2.5 * BENCHSMOKE_METRE * (i / 8), 0.0};
            // Nobody dies while the benchmark runs.
            h->damage.maxDamage = 1.0e30f;
            h->isInWorld = 1;
            for (HumanBodyPartDamage& part : h->damage.parts) part.multiplier = 1.0f;
            players.push_back(p);
        }
        for (int i = 0; i < BENCHSMOKE_SMOKES; i++) {
            Smoke* s = Smoke_FromTask(Task_Create(Smoke_Type, level, nullptr));
            s->position = Vec3d{4.0 * BENCHSMOKE_METRE * (i % 5), 4.0 * BENCHSMOKE_METRE * (i / 5), 0.0};
            s->sprite = 3;
            s->particleCount = 60;
            s->minVelocity = 0.5f;
            s->maxVelocity = 1.0f;
            s->lifeTime = 1.0f;
            s->fadeTime = 0.8f;
            s->doDamage = damage ? 1 : 0;
            s->damagePerSecond = 0.5f;
            s->damageRadius = 1.5f;
            Task_SendEvent(&s->base.task, Param_GetUpdateInternalDataEvent(), nullptr);
            smokes.push_back(&s->base.task);
        }
    }
    ~BenchSmokeField() { Task_Delete(level); }
    // One step of every smoke.
    void Step() {
        for (QTask* s : smokes) Task_SendEventNoArg(s, QTASK_EVENT_RUN);
    }
    int32_t Particles() const {
        int32_t n = 0;
        for (QTask* s : smokes) {
            const Particle2DSystem* system = Smoke_GetSystem(Smoke_FromTask(s));
            n += system != nullptr ? system->liveCount : 0;
        }
        return n;
    }
    int Hurt() const {
        int n = 0;
        for (HumanPlayer* p : players) n += p->human.damage.damage > 0.0f ? 1 : 0;
        return n;
    }
};

void BenchSmoke_Run(benchmark::State& state, bool damage) {
    BenchSmoke_Start();
    {
        BenchSmokeField field(damage);
        // Past the particles' first life, so that the pools are as full as they stay.
        for (int i = 0; i < 90; i++) field.Step();
        for (auto _ : state) field.Step();
        state.counters["particles"] = double(field.Particles());
        state.counters["players_hurt"] = double(field.Hurt());
    }
    BenchSmoke_Stop();
}

void BM_TwentyFiveSmokesWithDamageAmongSixtyFourHumans(benchmark::State& state) { BenchSmoke_Run(state, true); }
BENCHMARK(BM_TwentyFiveSmokesWithDamageAmongSixtyFourHumans)->Unit(benchmark::kMicrosecond);

// Reference: the same smokes without damage among the same players.
void BM_TwentyFiveSmokesWithoutDamage(benchmark::State& state) { BenchSmoke_Run(state, false); }
BENCHMARK(BM_TwentyFiveSmokesWithoutDamage)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
