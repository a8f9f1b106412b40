// Server-list answers: a padded "\status\" query from a server holding 34
// players answered into datagrams (µs per query, the answer's bytes and
// datagrams, engine allocations per query after warm-up), the "\basic\"
// answer and the eye answer; beside them, as the reference from the same
// run, one 1,400-byte datagram sent over the loopback socket (what every
// answer costs on top to leave the machine).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "bench_start.h"
#include "core/mem.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/serverlist.h"
#include "platform/net.h"

namespace {

// Ids run from 0 to 33, so the id & 1 in BenchList_Start puts 17 players on each team.
constexpr int32_t SERVERLIST_BENCH_PLAYERS = 34;

std::filesystem::path benchlist_dir;
// BenchList_Answer clears both totals before each query, so after its loop they describe the last
// answer and not the sum of the run.
int32_t benchlist_bytes;
int32_t benchlist_datagrams;

// The answer function calls this with what it would send. It only counts, so no socket time enters
// the query figures.
void BenchList_Sink(const uint8_t*, int32_t length, const NetAddress*, void*) {
    benchlist_bytes += length;
    benchlist_datagrams++;
}

// Sets up the shared game state once per process; later calls return at the flag. Teardown is
// handed to the end-of-run hooks, because the next benchmark needs the same players.
void BenchList_Start() {
    static bool started = false;
    if (started) return;
    started = true;
    // A writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/tv_bench_serverlist_XXXXXX";
    benchlist_dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(benchlist_dir);
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "weapons", benchlist_dir / "weapons",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path(benchlist_dir);
    // The last argument 0 keeps a driver that the environment already names.
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
    QTask* manager = Task_Create(NetManager_GetTypeID(), nullptr, nullptr);
    // The pointer is captured by value because the local is gone when the hook runs.
    tv::BenchStart_AtEnd([manager] { Task_Delete(manager); });
    NetManager_SetLocalClientID(0);
    NetManager_SetServer(1);
    for (int32_t id = 0; id < SERVERLIST_BENCH_PLAYERS; id++) {
        NetworkClientCreateData data;
        NetworkClientCreateData_Init(&data, id, id == 0);
        data.newPlayer = 0;
        data.team = id & 1;
        std::snprintf(data.name, sizeof(data.name), "Player of the harbour %d", id);
        NetworkClient_Create(manager, &data);
    }
}

// Fills the query with 'x' up to exactly `size` bytes: "\status\" has 8 characters and the pad key
// 5, so 1,187 follow for 1,200. `size` must be at least the query length plus 5; below that the
// unsigned subtraction wraps and append throws.
std::string BenchList_Padded(const char* query, size_t size) {
    std::string text = std::string(query) + "\\pad\\";
    text.append(size - text.size(), 'x');
    return text;
}

void BenchList_Answer(benchmark::State& state, const std::string& query) {
    BenchList_Start();
    NetAddress from{};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(query.data());
    ServerList_AnswerQuery(bytes, int32_t(query.size()), &from, BenchList_Sink, nullptr);  // warm-up
    // Read after the warm-up query, so that allocations made once on first use are not charged to
    // the measured ones.
    const uint64_t before = Mem_GetAllocCount();
    for (auto _ : state) {
        benchlist_bytes = 0;
        benchlist_datagrams = 0;
        benchmark::DoNotOptimize(ServerList_AnswerQuery(bytes, int32_t(query.size()), &from, BenchList_Sink, nullptr));
    }
    state.counters["answer_bytes"] = benchlist_bytes;
    state.counters["datagrams"] = benchlist_datagrams;
    // The division is by the iterations run, at least 1 to rule out a zero divisor. With 10,000
    // iterations, 10,000 new allocations read as 1.0.
    state.counters["allocs_per_query"] =
        double(Mem_GetAllocCount() - before) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_ServerListStatus34(benchmark::State& state) { BenchList_Answer(state, BenchList_Padded("\\status\\", 1200)); }
// A fixed iteration count keeps the library from making trial runs to find one.
BENCHMARK(BM_ServerListStatus34)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_ServerListBasic(benchmark::State& state) { BenchList_Answer(state, BenchList_Padded("\\basic\\", 200)); }
BENCHMARK(BM_ServerListBasic)->Iterations(10000)->Unit(benchmark::kMicrosecond);

void BM_ServerListEye34(benchmark::State& state) {
    BenchList_Start();
    static uint8_t answer[SERVERLIST_DATAGRAM_MAX];
    // The zeros are appended by count, because a literal converted from a C string would end at
    // the first one. The query is 500 bytes long.
    const std::string query = "s" + std::string(499, '\0');
    int32_t size = 0;
    for (auto _ : state) {
        size = ServerList_AnswerEye(reinterpret_cast<const uint8_t*>(query.data()), int32_t(query.size()), 26001,
                                    answer, int32_t(sizeof(answer)));
        benchmark::DoNotOptimize(size);
    }
    state.counters["answer_bytes"] = size;
}
BENCHMARK(BM_ServerListEye34)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// The reference: one datagram of 1,400 bytes through the loopback socket, read back.
void BM_ReferenceLoopbackDatagram(benchmark::State& state) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const int socket = Plat_UdpOpen();
    // Port 0 lets the system pick a free port at the bind. The address is then read back into
    // `local`, so that it holds the real port before the first send.
    PlatUdpAddress local{};
    Plat_UdpMakeAddress(&local, loopback, 0);
    Plat_UdpBind(socket, &local);
    Plat_UdpGetLocalAddress(socket, &local);
    static uint8_t bytes[SERVERLIST_DATAGRAM_MAX];
    PlatUdpAddress from{};
    for (auto _ : state) {
        // The socket sends to its own address and reads the datagram back, so the time covers both
        // the send and the receive.
        Plat_UdpSendTo(socket, bytes, int(sizeof(bytes)), &local);
        benchmark::DoNotOptimize(Plat_UdpRecvFrom(socket, bytes, int(sizeof(bytes)), &from));
    }
    Plat_UdpClose(socket);
}
BENCHMARK(BM_ReferenceLoopbackDatagram)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
