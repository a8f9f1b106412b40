// The server's pose pass with 34 players in play (the network ids 1 to 34 of
// a dedicated server), standing on a 6 x 6 grid 20 m apart (100 m across) so that each
// receiver has near, far and unseen players: each iteration moves the clock
// on by the receivers' update interval plus 1 ms, so that every receiver is
// due a near update (33 relevance tests each) and every idle interval a full
// one, and the lists go out as ZNUP (HNUP for one entry). Measured at
// bandwidth 0 (no limit) and 400: microseconds per pass, and the pose bytes
// each client receives per second of game time. Reference from the same run:
// the packing alone, 34 ZNUP of the 33 others' entries each.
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
#include "engine_start.h"
#include "game/game.h"
#include "humans/human.h"
#include "net/humanremote.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/serverposes.h"
#include "render/mtp.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"

namespace {

constexpr int32_t BENCHPOSES_PLAYERS = 34;

std::filesystem::path benchposes_oldDir, benchposes_dir;
MTPFile* benchposes_common;
CubeWorld* benchposes_world;
uint32_t benchposes_clock = 1000000;
int64_t benchposes_bytes;
int64_t benchposes_messages;

uint32_t BenchPoses_Clock() { return benchposes_clock; }
void BenchPoses_Sink(int32_t, const uint8_t*, int32_t size) {
    benchposes_bytes += size;
    benchposes_messages++;
}

void BenchPoses_Start() {
    benchposes_oldDir = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_bench_netposes_XXXXXX";
    benchposes_dir = mkdtemp(pattern);
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "common", "material"}) {
        std::filesystem::copy(data / folder, benchposes_dir / folder, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(benchposes_dir);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::Engine_StartProfile(APP_PROFILE_TOOL);
    MTP_SetPathPrefix("LOCAL:common/");
    benchposes_common = MTP_Load("common");
    benchposes_world = CubeWorld_Create(256);
    Game_SetCurrentWorld(benchposes_world);
    Flow_SetTimeSource(BenchPoses_Clock);
}

void BenchPoses_Stop() {
    Flow_SetTimeSource(nullptr);
    Game_SetCurrentWorld(nullptr);
    CubeWorld_Free(benchposes_world);
    if (benchposes_common != nullptr) MTP_Free(benchposes_common);
    tv::Engine_StopProfile(APP_PROFILE_TOOL);
    std::filesystem::current_path(benchposes_oldDir);
    std::filesystem::remove_all(benchposes_dir);
}

// A dedicated server's manager with 34 players in play at the bandwidth, each with its remote human.
struct BenchPosesServer {
    QTask* root;
    QTask* level;
    NetManager* manager;
};

BenchPosesServer BenchPoses_MakeServer(int32_t bandwidth) {
    BenchPosesServer s{};
    s.root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    s.level = Level_Create(nullptr);
    s.manager = reinterpret_cast<NetManager*>(Task_Create(NetManager_GetTypeID(), s.root, nullptr));
    NetManager_PushInterruptState(&s.manager->header, 0);
    NetManager_SetMultiplayer(1);
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    s.manager->sendRate = 0.0f;
    for (int32_t id = 1; id <= BENCHPOSES_PLAYERS; id++) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, 0);
        data.team = id % 2;
        data.bandwidth = bandwidth;
        data.newPlayer = 0;
        std::snprintf(data.name, sizeof(data.name), "player%d", id);
        std::snprintf(data.model, sizeof(data.model), "velko_1");
        NetworkClient* client = NetworkClient_Create(&s.manager->header, &data);
        const int32_t cell = id - 1;
        const Vec3d at{100000.0 + 20.0 * 4096.0 * (cell % 6), 100000.0 + 20.0 * 4096.0 * (cell / 6), 100000.0};
        QTask* human = HumanRemote_New(s.level, &at, float(cell) * 0.7f, "velko_1", client->team, &client->id);
        NetManager_SetClientHuman(id, human);
        Human* h = reinterpret_cast<Human*>(human);
        h->isInWorld = 1;
        h->isDead = 0;
        HumanRemote_FromTask(human)->isInPlay = 1;
    }
    return s;
}

void BenchPoses_FreeServer(BenchPosesServer* s) {
    Task_Delete(s->root);
    DynCubeObjRemoveData rem{benchposes_world};
    Task_SendEventToChildren(s->level, DynCubeObjRemove_Event, &rem);
    Task_Delete(s->level);
    NetManager_SetServer(0);
}

void BM_PosePass(benchmark::State& state) {
    const NetworkConfig config = *NetworkConfig_Get();
    NetworkConfig_Get()->nearDistance = 20;
    NetworkConfig_Get()->farDistance = 100;
    BenchPosesServer server = BenchPoses_MakeServer(int32_t(state.range(0)));
    const int32_t step = NetworkClient_GetUpdateInterval(NetManager_GetClient(1)) + 1;
    // How many of the 34 x 33 pairs see each other (near, or in view within the far distance).
    int32_t relevant = 0;
    for (int32_t v = 1; v <= BENCHPOSES_PLAYERS; v++) {
        for (int32_t o = 1; o <= BENCHPOSES_PLAYERS; o++) {
            if (o == v) continue;
            relevant += NetworkClient_IsRelevant(NetManager_GetClient(o), NetManager_GetClient(v), 20.0f * 4096.0f,
                                                 100.0f * 4096.0f);
        }
    }
    state.counters["relevant_pairs"] = double(relevant);
    Server_SetPoseSink(BenchPoses_Sink);
    Server_PosePass(benchposes_clock);  // the first pass lists everybody
    benchposes_bytes = benchposes_messages = 0;
    int64_t gameMs = 0;
    for (auto _ : state) {
        benchposes_clock += uint32_t(step);
        gameMs += step;
        Server_PosePass(benchposes_clock);
        NetManager_ClearSent();
    }
    Server_SetPoseSink(nullptr);
    state.counters["bytes_per_s_per_client"] =
        gameMs > 0 ? double(benchposes_bytes) / (double(gameMs) * 0.001) / BENCHPOSES_PLAYERS : 0.0;
    state.counters["messages_per_pass"] = double(benchposes_messages) / double(state.iterations());
    state.counters["step_ms"] = double(step);
    BenchPoses_FreeServer(&server);
    *NetworkConfig_Get() = config;
}
BENCHMARK(BM_PosePass)->Arg(0)->Arg(400)->Unit(benchmark::kMicrosecond);

// The reference: the packing alone, a ZNUP of 33 entries for each of 34 receivers.
void BM_PosePassReferencePacking(benchmark::State& state) {
    std::vector<NetPoseEntry> entries(BENCHPOSES_PLAYERS);
    for (int32_t i = 0; i < BENCHPOSES_PLAYERS; i++) {
        NetPoseEntry& e = entries[size_t(i)];
        e = NetPoseEntry{};
        e.clientId = uint8_t(i + 1);
        e.position[0] = 2441 + 2000 * (i % 6);
        e.position[1] = 2441 + 2000 * (i / 6);
        e.position[2] = 2441;
    }
    uint8_t out[8192];
    int64_t bytes = 0;
    for (auto _ : state) {
        for (int32_t r = 0; r < BENCHPOSES_PLAYERS; r++) {
            bytes += NetPackedPoseUpdate_Write(0, entries.data() + (r == 0 ? 1 : 0), BENCHPOSES_PLAYERS - 1, out,
                                               int32_t(sizeof(out)));
        }
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_per_pass"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_PosePassReferencePacking)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    tv::BenchStart_EnterRunFolder();
    BenchPoses_Start();
    benchmark::Initialize(&argc, argv);
    const bool passed = tv::BenchStart_RunSpecified();
    benchmark::Shutdown();
    BenchPoses_Stop();
    return passed ? 0 : 1;
}
