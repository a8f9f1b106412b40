// Humans: one simulation step of 32 AI soldiers with rifles on a slab, each
// driven through its brain by a patrol-like cycle of channels (walking,
// standing with the rifle raised and aimed, firing bursts, kneeling): the
// body machine, the weapon layer, movement, and a pose update that runs the
// four aim bone callbacks, to be read as a share of the 33 ms step.
// Reference: the step of 32 plain Humans in the same level set-up. The
// program starts through its own start-up lists in a private folder holding
// the sample weapons, the "common" package (its bodies) and the "world"
// package (its slab).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "ai/humanai.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "humans/humansoldier.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

namespace {

constexpr int BENCHSOLDIERS_COUNT = 32;
constexpr double BENCHSOLDIERS_FLOOR_TOP = 101024.0;
// Steps a second of simulation.
constexpr double BENCHSOLDIERS_STEPS_PER_SECOND = 30.0;

std::filesystem::path benchsoldiers_oldDir, benchsoldiers_dir;
MTPFile* benchsoldiers_common;
MTPFile* benchsoldiers_worldPackage;
CubeWorld* benchsoldiers_world;
QTask* benchsoldiers_definitions;
int32_t benchsoldiers_step;
uint32_t benchsoldiers_offset;

void BenchSoldiers_Start() {
    benchsoldiers_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_soldiers_XXXXXX";
    benchsoldiers_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "levels/world"}) {
        std::filesystem::create_directories((benchsoldiers_dir / folder).parent_path());
        std::filesystem::copy(data / folder, benchsoldiers_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchsoldiers_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchsoldiers_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchsoldiers_definitions);
    WeaponType_LoadDefinitions(benchsoldiers_definitions);
    MTP_SetPathPrefix("LOCAL:common/");
    benchsoldiers_common = MTP_Load("common");
    MTP_SetPathPrefix("LOCAL:levels/world/");
    benchsoldiers_worldPackage = MTP_Load("world");
    FlowClock_Attach(&benchsoldiers_step, &benchsoldiers_offset);
    benchsoldiers_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchsoldiers_world);
}

void BenchSoldiers_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchsoldiers_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchsoldiers_worldPackage != nullptr) MTP_Free(benchsoldiers_worldPackage);
    if (benchsoldiers_common != nullptr) MTP_Free(benchsoldiers_common);
    Task_Delete(benchsoldiers_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchsoldiers_oldDir);
    std::filesystem::remove_all(benchsoldiers_dir);
}

// A level: the 10 x 10 m slab and `count` bodies of the type on a 1.5 m grid
// over it; soldiers get a brain and a rifle in hand.
QTask* BenchSoldiers_Level(uint16_t type, int count, std::vector<Human*>* bodies) {
    QTask* level = Level_Create(nullptr);
    ModelObjCreateRecord slab{};
    slab.modelName = "slab";
    slab.world = benchsoldiers_world;
    slab.position = Vec3d{100000.0, 100000.0, 100000.0};
    Matrix_SetIdentity(&slab.orientation);
    Matrix_SetIdentity(&slab.relativeOrientation);
    slab.attachId = -1;
    Task_Create(RigidDynCubeObj_GetTypeID(), level, &slab);
    for (int i = 0; i < count; i++) {
        QTask* task = Task_Create(type, level, nullptr);
        Human* h = reinterpret_cast<Human*>(task);
        std::snprintf(h->Model, sizeof(h->Model), "%s", type == Human_GetTypeID() ? "velko_1" : "rsg_1");
        h->Position = Vec3d{84000.0 + 6144.0 * (i % 6), 84000.0 + 6144.0 * (i / 6), BENCHSOLDIERS_FLOOR_TOP};
        h->Gamma = 0.3f * float(i);
        h->Team = HUMAN_TEAM_BAD;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        h->damage.maxDamage = 1.0e30f;
        h->isInWorld = 1;
        if (type != Human_GetTypeID()) {
            QTask* brain = Task_Create(HumanAI_Type, task, nullptr);
            Task_SendEvent(brain, Param_GetUpdateInternalDataEvent(), nullptr);
            HumanAI* ai = HumanAI_FromTask(brain);
            ai->isTargetLive = 1;
            ai->tTargetPosition = Vec3d{100000.0, 100000.0, BENCHSOLDIERS_FLOOR_TOP + 6758.4};
            ai->tAimTarget = ai->tTargetPosition;
            WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
            WeaponHandler_Activate(h->pWeaponHandler, "WEAPON_ID_RIFLE", 1);
        }
        bodies->push_back(h);
    }
    return level;
}

void BenchSoldiers_FreeLevel(QTask* level) {
    DynCubeObjRemoveData rem{benchsoldiers_world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
}

// The channels of soldier `index` at step `step`: a 6 s cycle, each soldier
// a second further on: walk 1 s, stand with the rifle ready and aimed 1 s,
// fire 1 s (aimed), kneel 1 s, stand 1 s, turn on the spot 1 s.
void BenchSoldiers_Channels(int index, int32_t step, float* channels) {
    for (int c = 0; c < HUMANAI_CHANNELS; c++) channels[c] = 0.0f;
    const int phase = ((step / 30) + index) % 6;
    switch (phase) {
        case 0: channels[4] = 1.0f; break;
        case 1: channels[29] = channels[30] = 1.0f; break;
        case 2: channels[29] = channels[30] = channels[6] = 1.0f; break;
        case 3: channels[24] = 1.0f; break;
        case 5: channels[34] = 1.0f; channels[0] = 0.05f; break;
        default: break;
    }
}

// One step of the level, then a pose update of every body (the draw would do
// it once a frame; it runs the bone callbacks).
void BenchSoldiers_Step(QTask* level, std::vector<Human*>& bodies) {
    float channels[HUMANAI_CHANNELS];
    for (size_t i = 0; i < bodies.size(); i++) {
        if (HumanAI* brain = HumanAI_FromTask(bodies[i]->pHumanAI)) {
            BenchSoldiers_Channels(int(i), benchsoldiers_step, channels);
            HumanAI_SetChannels(brain, channels);
        }
    }
    Task_RunChildren(level);
    RunDelayed_Flush();
    for (Human* h : bodies) {
        h->bone.poseChanged = 1;
        BoneObj_UpdateBones(&h->bone);
    }
    benchsoldiers_step++;
}

void BenchSoldiers_Run(benchmark::State& state, uint16_t type) {
    std::vector<Human*> bodies;
    QTask* level = BenchSoldiers_Level(type, BENCHSOLDIERS_COUNT, &bodies);
    for (int i = 0; i < 30; i++) BenchSoldiers_Step(level, bodies);  // settle onto the slab
    for (auto _ : state) BenchSoldiers_Step(level, bodies);
    state.SetItemsProcessed(state.iterations() * BENCHSOLDIERS_COUNT);
    // The share of the 33 ms step one step of the 32 takes, in per cent:
    // seconds / iterations x 30 x 100 (the counter divides the seconds by
    // value x iterations).
    state.counters["step_share_pct"] =
        benchmark::Counter(1.0 / (BENCHSOLDIERS_STEPS_PER_SECOND * 100.0),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    BenchSoldiers_FreeLevel(level);
}

// 32 soldiers: brain, body machine, weapon layer, movement, four bone callbacks each.
void BM_SoldiersStep(benchmark::State& state) { BenchSoldiers_Run(state, HumanSoldier_GetTypeID()); }
BENCHMARK(BM_SoldiersStep)->Unit(benchmark::kMicrosecond);

// Reference: 32 plain Humans standing on the same slab, with the same pose update.
void BM_PlainHumansStep(benchmark::State& state) { BenchSoldiers_Run(state, Human_GetTypeID()); }
BENCHMARK(BM_PlainHumansStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchSoldiers_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchSoldiers_Stop();
    return passed ? 0 : 1;
}
