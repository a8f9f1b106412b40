// Game items: a full table of 256 items (one door, as many placed bombs and
// proximity mines as their lists take, glass panes for the rest) in the
// program's tool start-up. BuildSnapshot: one snapshot of the whole table
// (every item asked for its record, split into messages of whole records);
// ApplySnapshot: a client's reconciliation of that snapshot against the same
// table (every record found and its object updated, nothing deleted).
// Reference: copying the snapshot's bytes once. The program starts through
// its own start-up lists in a private folder holding the sample weapons. Counters: the bytes on the
// wire (messages with their 8-byte prefix) and the messages of one snapshot.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "objects/door.h"
#include "objects/levelobjects.h"
#include "weapons/bomb.h"
#include "weapons/explosive.h"
#include "world/cubeworld.h"

namespace {

std::filesystem::path benchitems_oldDir, benchitems_dir;
CubeWorld* benchitems_world;
QTask* benchitems_level;

struct BenchItems_Snapshot {
    std::vector<std::vector<uint8_t>> messages;
    size_t bytes = 0;
};
void BenchItems_Collect(const uint8_t* message, int32_t size, void* user) {
    auto* s = static_cast<BenchItems_Snapshot*>(user);
    s->messages.emplace_back(message, message + size);
    s->bytes += size_t(size) + NETMESSAGE_PREFIX_BYTES;
}
// Building without keeping: only the bytes are counted.
void BenchItems_Count(const uint8_t* message, int32_t size, void* user) {
    benchmark::DoNotOptimize(message);
    *static_cast<size_t*>(user) += size_t(size);
}

void BenchItems_Start() {
    benchitems_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_gameitems_XXXXXX";
    benchitems_dir = mkdtemp(pattern);
    // The tool's start-up loads the weapons archive of the game folder.
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "weapons", benchitems_dir / "weapons",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchitems_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    Game_SetMode(1);
    NetManager_SetServer(1);
    benchitems_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchitems_world);
    benchitems_level = Level_Create(nullptr);
    Task_Create(Door_Type, benchitems_level, nullptr);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    for (int i = 0; NetworkGameItem_Get()->nCount < NETWORKGAMEITEM_MAX; i++) {
        const Vec3d at{4096.0 * i, 0.0, 0.0};
        QTask* made = nullptr;
        if (i % 2 == 0) made = Bomb_Create(benchitems_level, &at, &identity, nullptr, 5.0f, 45.0f, 2.0f, 0.0f, -1.0f, 0);
        if (i % 2 == 1) made = Mine_Create(benchitems_level, &at, &identity, nullptr, 30, 1.0f, 2.0f, 3.0f, 0);
        if (made == nullptr) Task_Create(Glass_Type, benchitems_level, nullptr);
    }
}

void BenchItems_Stop() {
    Task_Delete(benchitems_level);
    Explosive_DeleteAll();
    NetworkGameItem_ResetStandIns();
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchitems_world);
    NetManager_SetServer(0);
    Game_SetMode(0);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchitems_oldDir);
    std::filesystem::remove_all(benchitems_dir);
}

void BenchItems_Counters(benchmark::State& state, const BenchItems_Snapshot& s) {
    state.counters["items"] = double(NetworkGameItem_Get()->nCount);
    state.counters["wire_bytes"] = double(s.bytes);
    state.counters["messages"] = double(s.messages.size());
}

void BM_GameItems_BuildSnapshot(benchmark::State& state) {
    BenchItems_Start();
    BenchItems_Snapshot s;
    NetworkGameItem_BuildSnapshot(1, BenchItems_Collect, &s);
    for (auto _ : state) {
        size_t bytes = 0;
        NetworkGameItem_BuildSnapshot(1, BenchItems_Count, &bytes);
        benchmark::DoNotOptimize(bytes);
    }
    BenchItems_Counters(state, s);
    BenchItems_Stop();
}

void BM_GameItems_ApplySnapshot(benchmark::State& state) {
    BenchItems_Start();
    BenchItems_Snapshot s;
    NetworkGameItem_BuildSnapshot(1, BenchItems_Collect, &s);
    for (auto _ : state) {
        int32_t taken = 0;
        for (const std::vector<uint8_t>& m : s.messages) {
            taken += NetworkGameItem_ApplySnapshot(m.data(), int32_t(m.size()));
        }
        benchmark::DoNotOptimize(taken);
    }
    BenchItems_Counters(state, s);
    BenchItems_Stop();
}

void BM_GameItems_Reference_CopyBytes(benchmark::State& state) {
    BenchItems_Start();
    BenchItems_Snapshot s;
    NetworkGameItem_BuildSnapshot(1, BenchItems_Collect, &s);
    std::vector<uint8_t> out(NETMESSAGE_MAX_BYTES);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& m : s.messages) {
            std::memcpy(out.data(), m.data(), m.size());
            benchmark::ClobberMemory();
        }
    }
    BenchItems_Counters(state, s);
    BenchItems_Stop();
}

}  // namespace

BENCHMARK(BM_GameItems_BuildSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameItems_ApplySnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameItems_Reference_CopyBytes)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
