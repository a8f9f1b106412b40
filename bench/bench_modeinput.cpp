// The local player's mode input: one step of the multiplayer mode handling
// with a local player and 8 other players with humans. Cases: in play with
// nothing pressed (the common step), dead and spectating (the spectator view
// walks the players and follows one), and a spawn selection with its view.
// Reference: an empty step of the same network manager's children (the
// manager's own Run with multiplayer off). allocs_per_step counts the heap
// allocations a step makes (0 wanted).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/param.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game/gamestate.h"
#include "game/game.h"
#include "humans/humanplayer.h"
#include "net/humanremote.h"
#include "net/localmode.h"
#include "net_players.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/session.h"
#include "render/mtp.h"
#include "world/cubeworld.h"

std::atomic<uint64_t> g_modeHeapAllocations{0};

// The sanitizer build's heap is the sanitizer's own, which calls the C
// library's allocator before anything here is set up: there the counts stay 0.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* malloc(size_t size) {
    g_modeHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_modeHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    g_modeHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}
#endif

namespace {

std::filesystem::path benchmode_oldDir, benchmode_dir;
MTPFile* benchmode_common;
CubeWorld* benchmode_world;
QTask* benchmode_level;
QTask* benchmode_manager;
HumanPlayer* benchmode_player;
int32_t benchmode_step;
uint32_t benchmode_offset;
constexpr int BENCHMODE_OTHERS = 8;

NetworkClient* BenchMode_Client(int32_t id, int32_t team, int local) {
    return tv::NetPlayers_Make(benchmode_manager, id, team, local);
}

void BenchMode_Start() {
    benchmode_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_modeinput_XXXXXX";
    benchmode_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchmode_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchmode_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchmode_common = MTP_Load("common");
    FlowClock_Attach(&benchmode_step, &benchmode_offset);
    benchmode_world = CubeWorld_Create(64);
    Game_SetCurrentWorld(benchmode_world);
    benchmode_level = Level_Create(nullptr);
    Game_SetMode(1);
    benchmode_manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    NetManager_SetLocalClientID(1);
    BenchMode_Client(1, 0, 1);
    QTask* task = Task_Create(HumanPlayer_GetTypeID(), benchmode_level, nullptr);
    benchmode_player = reinterpret_cast<HumanPlayer*>(task);
    std::snprintf(benchmode_player->human.Model, sizeof(benchmode_player->human.Model), "velko_1");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    NetManager_SetClientHuman(1, task);
    for (int32_t id = 2; id < 2 + BENCHMODE_OTHERS; id++) {
        NetworkClient* c = BenchMode_Client(id, id & 1, 0);
        const Vec3d at{1000.0 * id, 0.0, 0.0};
        NetManager_SetClientHuman(id, HumanRemote_New(benchmode_level, &at, 0.0f, "velko_1", c->team, &c->id));
    }
    NetManager_GetSessionInfo()->specMode = 2;
}

void BenchMode_Stop() {
    Task_Delete(benchmode_manager);
    Task_Delete(benchmode_level);
    Game_SetMode(0);
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchmode_world);
    FlowClock_Attach(nullptr, nullptr);
    if (benchmode_common != nullptr) MTP_Free(benchmode_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchmode_oldDir);
    std::filesystem::remove_all(benchmode_dir);
}

void BenchMode_Run(benchmark::State& state, int32_t mode, bool dead, uint32_t pressed) {
    benchmode_player->human.isDead = dead ? 1 : 0;
    LocalMode_Reset();
    NetManager_SetLocalMode(mode);
    const uint64_t before = g_modeHeapAllocations.load();
    uint64_t steps = 0;
    for (auto _ : state) {
        // Spectating: the next target on every other step, so that the view follows someone new.
        NetManager_HandleModeInput((steps & 1) ? pressed : 0, 0);
        steps++;
    }
    state.counters["allocs_per_step"] = steps > 0 ? double(g_modeHeapAllocations.load() - before) / double(steps) : 0.0;
}

void BM_ModeInputPlay(benchmark::State& state) { BenchMode_Run(state, NETMANAGER_MODE_PLAY, false, 0); }
void BM_ModeInputSpectate(benchmark::State& state) {
    BenchMode_Run(state, NETMANAGER_MODE_SPECTATE, true, LOCALMODE_FLAG_NEXT);
}
void BM_ModeInputDead(benchmark::State& state) { BenchMode_Run(state, NETMANAGER_MODE_DEAD, true, 0); }

// Reference: the children's Run of the network manager (the team manager and the other children).
void BM_NetManagerChildrenRun(benchmark::State& state) {
    for (auto _ : state) Task_SendEventToChildren(benchmode_manager, QTASK_EVENT_RUN, nullptr);
}

BENCHMARK(BM_ModeInputPlay);
BENCHMARK(BM_ModeInputSpectate);
BENCHMARK(BM_ModeInputDead);
BENCHMARK(BM_NetManagerChildrenRun);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchMode_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchMode_Stop();
    return passed ? 0 : 1;
}
