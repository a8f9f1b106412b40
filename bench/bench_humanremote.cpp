// Remote humans: one simulation step of the 33 other players a full server
// shows each machine, every one walking in a circle by a pose update every
// third step (about 90 ms apart, as the pose codec sends them), against the
// reference step of 33 plain standing humans of the same body. The counter
// allocs_per_step is the memory manager's allocations per step (the step must
// make none). The program starts through its own start-up lists in a
// private folder with the sample weapons and the "common" package (the body
// "velko_1"); the clock is a counter the benchmark moves 33 ms a step.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/rundelayed.h"
#include "core/timer.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "net/humanremote.h"
#include "net/netclock.h"
#include "net/netmanager.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

constexpr int BENCHREMOTE_PLAYERS = 33;
constexpr uint32_t BENCHREMOTE_STEP_MS = 33;

std::filesystem::path benchremote_oldDir, benchremote_dir;
MTPFile* benchremote_common;
CubeWorld* benchremote_world;
int32_t benchremote_step;
uint32_t benchremote_offset;
uint64_t benchremote_clock = 1000000;

int BenchRemote_ReadClock(uint64_t* count) {
    *count = benchremote_clock;
    return 1;
}

void BenchRemote_Start() {
    benchremote_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_remote_XXXXXX";
    benchremote_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchremote_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchremote_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The timer's start reads the benchmark's clock.
    Timer_SetCounterSource(BenchRemote_ReadClock, 1000);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchremote_common = MTP_Load("common");
    FlowClock_Attach(&benchremote_step, &benchremote_offset);
    benchremote_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchremote_world);
    Game_SetMode(1);
    NetManager_SetNetTime(100000);
}

void BenchRemote_Stop() {
    Game_SetMode(0);
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchremote_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchremote_common != nullptr) MTP_Free(benchremote_common);
    Timer_SetCounterSource(nullptr, 0);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchremote_oldDir);
    std::filesystem::remove_all(benchremote_dir);
}

Vec3d BenchRemote_Place(int i) { return Vec3d{100000.0 + 8192.0 * (i % 8), 100000.0 + 8192.0 * (i / 8), 100000.0}; }

QTask* BenchRemote_Level(bool remote) {
    QTask* level = Level_Create(nullptr);
    for (int32_t i = 0; i < BENCHREMOTE_PLAYERS; i++) {
        const Vec3d at = BenchRemote_Place(i);
        if (remote) {
            int32_t id = i + 1;
            QTask* task = HumanRemote_New(level, &at, 0.0f, "velko_1", i & 1, &id);
            HumanRemote* r = HumanRemote_FromTask(task);
            r->human.isDead = 0;
            r->human.damage.maxDamage = 1.0e30f;
        } else {
            Human* h = reinterpret_cast<Human*>(Task_Create(Human_GetTypeID(), level, nullptr));
            std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
            h->Position = at;
            Task_SendEvent(&h->bone.model.base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
            h->damage.maxDamage = 1.0e30f;
        }
    }
    return level;
}

void BenchRemote_FreeLevel(QTask* level) {
    DynCubeObjRemoveData rem{benchremote_world};
    Task_SendEventToChildren(level, DynCubeObjRemove_Event, &rem);
    Task_Delete(level);
}

// Every remote human of the level gets the pose of a walk at 1.5 m/s round a 2 m circle.
void BenchRemote_Poses(QTask* level, int64_t tick) {
    int i = 0;
    for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c), i++) {
        const double a = double(tick) * 0.075 + i;
        const Vec3d centre = BenchRemote_Place(i);
        NetworkClientPose pose{};
        pose.position = Vec3d{centre.x + 8192.0 * std::cos(a), centre.y + 8192.0 * std::sin(a), centre.z};
        pose.velocity = Vec3{float(-6144.0 * std::sin(a)), float(6144.0 * std::cos(a)), 0.0f};
        pose.heading = float(std::remainder(a, 2.0 * 3.14159265358979323846));
        pose.headingRate = 0.75f;
        pose.moveState = 5;
        pose.actionState = 6;
        pose.inPlay = 1;
        HumanRemote_ApplyPose(c, &pose, 90, NetManager_GetNetTime() - 40);
    }
}

void BenchRemote_Run(benchmark::State& state, bool remote) {
    // A plain human of a network game's level removes itself at its first
    // run: the reference humans stand in a single-player level.
    Game_SetMode(remote ? 1 : 0);
    QTask* level = BenchRemote_Level(remote);
    int64_t tick = 0;
    uint64_t allocs = 0;
    for (auto _ : state) {
        benchremote_clock += BENCHREMOTE_STEP_MS;
        NetManager_SetNetTime(NetManager_GetNetTime() + int32_t(BENCHREMOTE_STEP_MS));
        const uint64_t before = Mem_GetAllocCount();
        if (remote && tick % 3 == 0) BenchRemote_Poses(level, tick);
        Task_RunChildren(level);
        RunDelayed_Flush();
        allocs += Mem_GetAllocCount() - before;
        benchremote_step++;
        tick++;
    }
    int32_t alive = 0;
    for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) alive++;
    if (alive != BENCHREMOTE_PLAYERS) state.SkipWithError("a human left the level");
    state.counters["allocs_per_step"] = tick > 0 ? double(allocs) / double(tick) : 0.0;
    state.SetItemsProcessed(state.iterations() * BENCHREMOTE_PLAYERS);
    BenchRemote_FreeLevel(level);
}

void BM_RemoteHumansStep(benchmark::State& state) { BenchRemote_Run(state, true); }
BENCHMARK(BM_RemoteHumansStep)->Unit(benchmark::kMicrosecond);

void BM_StandingHumansStep(benchmark::State& state) { BenchRemote_Run(state, false); }
BENCHMARK(BM_StandingHumansStep)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchRemote_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchRemote_Stop();
    return passed ? 0 : 1;
}
