// The server's periodic vote counts with 34 connected players: every player
// has a kick vote and a map vote spread over several targets so that no
// count reaches its threshold (nothing is kicked, the map stays) and the
// whole gathering and choice is measured. Reference from the same run: a
// bare walk over the same 34 players reading one field each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/startup.h"
#include "bench_start.h"
#include "core/qtask.h"
#include "menu_setup.h"
#include "net/netadmin.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/session.h"

namespace {

constexpr int32_t NETADMINBENCH_PLAYERS = 34;

void NetAdminBench_World() {
    static bool made = false;
    if (made) return;
    made = true;
    const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_bench_netadmin");
    tv::BenchStart_RemoveAtEnd(folder);
    if (folder.empty()) std::abort();
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    NetManager_SetLogTap(nullptr);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    QTask* manager = Task_Create(NetManager_GetTypeID(), root, nullptr);
    tv::BenchStart_AtEnd([root] { Task_Delete(root); });
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    for (int32_t id = 1; id <= NETADMINBENCH_PLAYERS; id++) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        NetworkClient* c = NetworkClient_Create(manager, &data);
        if (c == nullptr) std::abort();
        c->kickVote = 1 + id % 12;   // at most 3 votes each, 14 needed
        c->mapVote = 100 + id % 5;   // the current map (100) and four others with 6 or 7 votes
    }
    NetManager_GetSessionInfo()->players = uint8_t(NETADMINBENCH_PLAYERS);
    NetManager_GetSessionInfo()->mapId = 100;
    // Mission 100 gets the most votes: 34 players, ids 5, 10, ... vote 100.
    for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
        if (c->id % 5 == 1) c->mapVote = 100;
    }
}

void BM_KickVoteCount34(benchmark::State& state) {
    NetAdminBench_World();
    for (auto _ : state) {
        NetManager_CountKickVotes();
        benchmark::ClobberMemory();
    }
    if (NetManager_CountKickVotesFor(2) == 0) state.SkipWithError("votes were cleared: a kick ran");
}

void BM_MapVoteCount34(benchmark::State& state) {
    NetAdminBench_World();
    for (auto _ : state) {
        NetManager_CountMapVotesCB();
        benchmark::ClobberMemory();
    }
}

void BM_ReferenceWalk34Players(benchmark::State& state) {
    NetAdminBench_World();
    for (auto _ : state) {
        int32_t sum = 0;
        for (NetworkClient* c = NetManager_NextClient(nullptr); c != nullptr; c = NetManager_NextClient(c)) {
            sum += c->kickVote;
        }
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_KickVoteCount34)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapVoteCount34)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReferenceWalk34Players)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN();
