// Automatic gun emplacements: one emplacement (holder, detector and gun with
// the sample machine gun) switched on, with 32 enemy humans standing in its
// view cone 4 to 11 m ahead; one iteration is one step of the holder (its
// detection pass on its phase, the gun's aiming and firing, the handler's
// step). The figure to read is the time of a step against the 33 ms step.
// Reference from the same run: the same emplacement with nobody in sight.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "ai/aidetection.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "render/mtp.h"
#include "weapons/aistationarygun.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/qobj.h"

namespace {

std::filesystem::path benchaigun_oldDir, benchaigun_dir;
MTPFile* benchaigun_common;
CubeWorld* benchaigun_world;
QTask* benchaigun_definitions;
int32_t benchaigun_step;
uint32_t benchaigun_offset;

constexpr int BENCHAIGUN_HUMANS = 32;
constexpr double BENCHAIGUN_STEP_MS = 1000.0 / 30.0;

void BenchAIGun_Start() {
    benchaigun_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_aigun_XXXXXX";
    benchaigun_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material", "physicsobj"}) {
        std::filesystem::copy(data / folder, benchaigun_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchaigun_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    benchaigun_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(benchaigun_definitions);
    WeaponType_LoadDefinitions(benchaigun_definitions);
    MTP_SetPathPrefix("LOCAL:common/");
    benchaigun_common = MTP_Load("common");
    FlowClock_Attach(&benchaigun_step, &benchaigun_offset);
    benchaigun_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchaigun_world);
}

void BenchAIGun_Stop() {
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchaigun_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchaigun_common != nullptr) MTP_Free(benchaigun_common);
    Task_Delete(benchaigun_definitions);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchaigun_oldDir);
    std::filesystem::remove_all(benchaigun_dir);
}

// The emplacement at (100000, 100000, 100000) facing +y, team 0, on; the humans of
// team 1 on a 1 m grid of 8 columns and 4 rows from 4 m ahead, facing it.
struct BenchAIGun_Level {
    QTask* level = nullptr;
    AIStationaryGunHolder* holder = nullptr;

    explicit BenchAIGun_Level(int humans) {
        level = Level_Create(nullptr);
        QTask* task = Task_Create(AIStationaryGunHolder_Type, level, nullptr);
        holder = AIStationaryGunHolder_FromTask(task);
        holder->position = Vec3d{100000.0, 100000.0, 100000.0};
        std::snprintf(holder->holderModel, sizeof(holder->holderModel), "%s", "700_01_1");
        std::snprintf(holder->gun.weaponId, sizeof(holder->gun.weaponId), "%s", "WEAPON_ID_GPMG");
        holder->viewAlpha = 45.0f;
        holder->viewGamma = 45.0f;
        holder->viewLength = 20.0f;
        holder->gun.minAlpha = -30.0f;
        holder->gun.maxAlpha = 30.0f;
        holder->gun.maxGamma = 90.0f;
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        holder->isOn = 1;
        for (int i = 0; i < humans; i++) {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
            h->Position = Vec3d{100000.0 + 4096.0 * (i % 8 - 3.5), 100000.0 + 16384.0 + 4096.0 * (i / 8),
                                100000.0 - 4096.0};
            h->Team = 1;
            h->Gamma = 3.1415927f;
            Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            h->damage.maxDamage = 1.0e30f;
            h->isInWorld = 1;
        }
    }
    ~BenchAIGun_Level() {
        DynCubeObjRemoveData rem{benchaigun_world};
        Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
        Task_Delete(level);
    }
    void Step() {
        Game_AdvanceStep();
        Task_SendEventNoArg(&holder->rigid.model.base.obj.task, QTASK_EVENT_RUN);
        RunDelayed_Flush();
        benchaigun_step++;
    }
};

void BM_EmplacementStep(benchmark::State& state) {
    BenchAIGun_Level world(int(state.range(0)));
    // The first passes make the entries; the figure is of an emplacement that tracks and fires.
    for (int i = 0; i < 16; i++) world.Step();
    const AIStationaryGun* gun = AIStationaryGunHolder_GetGun(world.holder);
    for (auto _ : state) world.Step();
    int sighted = 0;
    LIST_FOREACH(node, &world.holder->detector->enemies) {
        if (AIDetection_EntryHasSight(AIDetection_EntryOf(node))) sighted++;
    }
    state.counters["enemies"] = double(List_Count(&world.holder->detector->enemies));
    state.counters["sighted"] = double(sighted);
    state.counters["rounds"] = gun != nullptr && gun->handler != nullptr ? double(gun->handler->roundsFired) : 0.0;
    state.counters["step_share"] = benchmark::Counter(BENCHAIGUN_STEP_MS / 1000.0,
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_EmplacementStep)->Arg(BENCHAIGUN_HUMANS)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchAIGun_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchAIGun_Stop();
    return passed ? 0 : 1;
}
