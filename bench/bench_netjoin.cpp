// Joining a server on 127.0.0.1, two figures.
//
// Search to local client: the client half of the join as the flow runs it
// (NetManager_FindSession, NetManager_StartClient, ClientConnect) until the
// connect response has created the local player's record, against a server
// played by a thread of this program that answers from the wire tables
// alone (the server info with a 204-byte record, the connection response
// with code 0 and id 1, acknowledgements). The search's own pauses (100 ms
// after each request, then 20 ms polls) are most of the figure. Reference
// from the same run: one request and its answer between two plain sockets.
//
// CRPL fan-out: a server holding 33 players when a 34th announces itself:
// the time of the server's network steps that handle its CRPL (the CRPL to
// the 33 others, one CRPL per player, INIT and SETT to the newcomer), and
// the bytes the 34 peers receive for it ("bytes" counter, datagrams as sent
// by the server, frames included).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "app/startup.h"
#include "bench_start.h"
#include "core/qtask.h"
#include "menu_setup.h"
#include "net/limiter.h"
#include "net_bench.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkconfig.h"
#include "net/session.h"

namespace {

// --- A server from the wire tables -------------------------------------------------------------

constexpr int NETJOIN_SERVERINFO_RECORD = 204;
constexpr int NETJOIN_MAP = 30;
constexpr int NETJOIN_PLAYERS = 34;

void NetJoinBench_Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

uint32_t NetJoinBench_Get32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

PlatUdpAddress NetJoinBench_Address(int socket) {
    PlatUdpAddress address{};
    Plat_UdpGetLocalAddress(socket, &address);
    return address;
}

// The server-info reply: u16 204, then the record (name, version "0.0", map
// 30, no password, no players, room for 16, no game scores).
std::vector<uint8_t> NetJoinBench_ServerInfo() {
    std::vector<uint8_t> payload(2 + NETJOIN_SERVERINFO_RECORD, 0);
    payload[0] = uint8_t(NETJOIN_SERVERINFO_RECORD);
    uint8_t* record = payload.data() + 2;
    std::memcpy(record, "Bench Yard", 10);
    std::memcpy(record + 64, "0.0", 3);
    record[76] = NETJOIN_MAP;
    record[82] = 16;
    record[83] = record[84] = record[85] = 255;
    return payload;
}

/*
NetJoinBench_Server: a thread answering server-info requests, connect
requests (code 0, id 1) and acknowledging guaranteed packets, until stopped.
*/
struct NetJoinBenchServer {
    int socket = -1;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Start() {
        socket = tv::NetBench_OpenLoopback();
        thread = std::thread([this] { Serve(); });
    }
    void Serve() {
        const std::vector<uint8_t> info = tv::NetBench_Frame(6, 0, 0, NetJoinBench_ServerInfo());
        uint8_t buffer[4096];
        while (!stop.load()) {
            if (Plat_UdpPollReadable(socket) != 1) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            PlatUdpAddress from{};
            const int size = Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &from);
            if (size < 24 || buffer[0] != 0xDE) {
                continue;
            }
            const int type = buffer[16];
            if (type == 5) {
                Plat_UdpSendTo(socket, info.data(), int(info.size()), &from);
            } else if (type == 0) {
                std::vector<uint8_t> response(12, 0);
                NetJoinBench_Put32(response, 4, 1000);
                NetJoinBench_Put32(response, 8, 1);
                const std::vector<uint8_t> frame = tv::NetBench_Frame(1, 0, 0, response);
                Plat_UdpSendTo(socket, frame.data(), int(frame.size()), &from);
            } else if (type == 3) {
                const std::vector<uint8_t> ack =
                    tv::NetBench_Frame(4, NetJoinBench_Get32(buffer + 4), NetJoinBench_Get32(buffer + 8),
                                       std::vector<uint8_t>(20, 0));
                Plat_UdpSendTo(socket, ack.data(), int(ack.size()), &from);
            }
        }
    }
    void Stop() {
        stop = true;
        thread.join();
        Plat_UdpClose(socket);
    }
};

QTask* NetJoinBench_Manager() {
    static QTask* manager = nullptr;
    if (manager == nullptr) {
        const std::filesystem::path folder = tv::MenuSetup_EnterScratchFolder("tv_bench_netjoin");
        tv::BenchStart_RemoveAtEnd(folder);
        if (folder.empty()) {
            std::abort();
        }
        tv::BenchStart_Profile(APP_PROFILE_TOOL);
        QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        manager = Task_Create(NetManager_GetTypeID(), root, nullptr);
        NetManager_PushInterruptState(manager, 0);
        NetManager_SetMultiplayer(1);
        tv::BenchStart_AtEnd([root] {
            NetManager_PopInterruptState(manager);
            Task_Delete(root);
        });
    }
    return manager;
}

void BM_NetJoinSearchToLocalClient(benchmark::State& state) {
    NetJoinBench_Manager();
    NetJoinBenchServer server;
    server.Start();
    const int port = Plat_UdpGetPort(&static_cast<const PlatUdpAddress&>(NetJoinBench_Address(server.socket)));
    NetworkConfig_Get()->clientPort = 0;
    int64_t joined = 0;
    for (auto _ : state) {
        if (NetManager_FindSession("127.0.0.1", port, 25000)) {
            NetManager_StartClient();
            ClientConnect(50, 4500);
            joined += NetManager_GetLocalClient() != nullptr;
        }
        state.PauseTiming();
        NetManager_CloseConnection();
        NetManager_RemoveAllClients();
        state.ResumeTiming();
    }
    server.Stop();
    if (joined != int64_t(state.iterations())) {
        state.SkipWithError("a join did not create the local client");
    }
}
BENCHMARK(BM_NetJoinSearchToLocalClient)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: one request and its answer between two plain sockets on loopback.
void BM_NetJoinLoopbackRoundTrip(benchmark::State& state) {
    const int a = tv::NetBench_OpenLoopback();
    const int b = tv::NetBench_OpenLoopback();
    const PlatUdpAddress to = NetJoinBench_Address(b);
    const PlatUdpAddress back = NetJoinBench_Address(a);
    const std::vector<uint8_t> request = tv::NetBench_Frame(5, 0, 0, {});
    uint8_t buffer[512];
    for (auto _ : state) {
        Plat_UdpSendTo(a, request.data(), int(request.size()), &to);
        PlatUdpAddress from{};
        while (Plat_UdpRecvFrom(b, buffer, sizeof(buffer), &from) <= 0) {
        }
        Plat_UdpSendTo(b, buffer, int(request.size()), &back);
        while (Plat_UdpRecvFrom(a, buffer, sizeof(buffer), &from) <= 0) {
        }
    }
    Plat_UdpClose(a);
    Plat_UdpClose(b);
}
BENCHMARK(BM_NetJoinLoopbackRoundTrip)->Unit(benchmark::kMicrosecond);

// --- CRPL fan-out ---------------------------------------------------------------------------

struct NetJoinBenchPeer {
    int socket = -1;
    int32_t id = -1;
    uint32_t next = 1;  // the next guaranteed number to the server
};

// A game message: sender, sequence -1 (guaranteed), the code as the wire holds it, the body.
std::vector<uint8_t> NetJoinBench_Message(int32_t sender, const char* code, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> message(12 + body.size(), 0);
    NetJoinBench_Put32(message, 0, uint32_t(sender));
    NetJoinBench_Put32(message, 4, 0xFFFFFFFFu);
    for (int i = 0; i < 4; i++) {
        message[size_t(8 + i)] = uint8_t(code[3 - i]);
    }
    std::memcpy(message.data() + 12, body.data(), body.size());
    return message;
}

// CRPL of a new player (220 body bytes): no weapons, tan(pi/4), dead, new.
std::vector<uint8_t> NetJoinBench_Crpl(int32_t id) {
    std::vector<uint8_t> body(220, 0);
    NetJoinBench_Put32(body, 4, uint32_t(id));
    NetJoinBench_Put32(body, 8, 0xFFFFFFFFu);  // team: the server chooses
    for (size_t at = 20; at < 76; at += 4) {   // current weapon and 13 weapon slots: none
        NetJoinBench_Put32(body, at, 0xFFFFFFFFu);
    }
    const float view = 1.0f;
    std::memcpy(body.data() + 128, &view, 4);
    body[132] = 1;
    body[133] = 1;
    const int length = std::snprintf(reinterpret_cast<char*>(body.data() + 140), 64, "player%d", id);
    (void)length;
    return NetJoinBench_Message(id, "CRPL", body);
}

void NetJoinBench_SendGuaranteed(NetJoinBenchPeer& peer, const std::vector<uint8_t>& message,
                                 const PlatUdpAddress& server) {
    const std::vector<uint8_t> frame = tv::NetBench_Frame(3, peer.next++, 0, message);
    Plat_UdpSendTo(peer.socket, frame.data(), int(frame.size()), &server);
}

// Reads what waits for the peer, acknowledging guaranteed packets; the bytes
// received; *sawInit is set when an INIT came.
int64_t NetJoinBench_Drain(NetJoinBenchPeer& peer, const PlatUdpAddress& server, bool* sawInit) {
    uint8_t buffer[9000];
    int64_t bytes = 0;
    PlatUdpAddress from{};
    while (Plat_UdpPollReadable(peer.socket) == 1) {
        const int size = Plat_UdpRecvFrom(peer.socket, buffer, sizeof(buffer), &from);
        if (size < 24) {
            continue;
        }
        bytes += size;
        if (buffer[16] == 3) {
            const std::vector<uint8_t> ack = tv::NetBench_Frame(
                4, NetJoinBench_Get32(buffer + 4), NetJoinBench_Get32(buffer + 8), std::vector<uint8_t>(20, 0));
            Plat_UdpSendTo(peer.socket, ack.data(), int(ack.size()), &server);
            if (sawInit != nullptr && size >= 36 && std::memcmp(buffer + 28, "TINI", 4) == 0) {
                *sawInit = true;
            }
        }
    }
    return bytes;
}

// Connects a new peer and announces its player; false when refused.
bool NetJoinBench_Join(QTask* manager, NetJoinBenchPeer& peer, const PlatUdpAddress& server, int32_t map) {
    peer.socket = tv::NetBench_OpenLoopback();
    std::vector<uint8_t> request(20, 0);
    NetJoinBench_Put32(request, 0, uint32_t(map));
    const std::vector<uint8_t> frame = tv::NetBench_Frame(0, 0, 0, request);
    Plat_UdpSendTo(peer.socket, frame.data(), int(frame.size()), &server);
    uint8_t buffer[512];
    PlatUdpAddress from{};
    // The manager steps the network at most once a millisecond.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (peer.id < 0 && std::chrono::steady_clock::now() < deadline) {
        Task_SendEvent(manager, QTASK_EVENT_RUN, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (Plat_UdpPollReadable(peer.socket) == 1) {
            const int size = Plat_UdpRecvFrom(peer.socket, buffer, sizeof(buffer), &from);
            if (size == 36 && buffer[16] == 1) {
                if (buffer[20] != 0) {
                    return false;
                }
                peer.id = int32_t(NetJoinBench_Get32(buffer + 28));
            }
        }
    }
    return peer.id >= 0;
}

void BM_NetJoinCrplFanOut(benchmark::State& state) {
    QTask* manager = NetJoinBench_Manager();
    // All 34 peers are 127.0.0.1: past the connect burst one address is
    // allowed, the limiter would hold the joins back to two a second. The
    // fan-out is measured, not the limiter (bench_limiter measures that).
    Limiter_SetRateLimits(0);
    struct RateLimitsBack {
        ~RateLimitsBack() { Limiter_SetRateLimits(1); }
    } rateLimitsBack;
    NetworkConfig_Get()->maxPlayers = NETJOIN_PLAYERS + 1;
    NetManager_StartServer(0);
    NetManager_SetGameStarted(1);
    const int port = Plat_UdpGetPort(Network_GetLocalAddress());
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatUdpAddress server{};
    Plat_UdpMakeAddress(&server, loopback, port);
    const int32_t map = NetManager_GetSessionInfo()->mapId;
    std::vector<NetJoinBenchPeer> peers(NETJOIN_PLAYERS - 1);
    for (NetJoinBenchPeer& peer : peers) {
        if (!NetJoinBench_Join(manager, peer, server, map)) {
            state.SkipWithError("a player was refused");
            return;
        }
        NetJoinBench_SendGuaranteed(peer, NetJoinBench_Crpl(peer.id), server);
        for (int round = 0; round < 20; round++) {
            Task_SendEvent(manager, QTASK_EVENT_RUN, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            for (NetJoinBenchPeer& other : peers) {
                if (other.socket >= 0) {
                    NetJoinBench_Drain(other, server, nullptr);
                }
            }
        }
    }
    if (NetManager_CountClients() != NETJOIN_PLAYERS - 1) {
        state.SkipWithError("the server did not create the 33 players");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NetJoinBenchPeer newcomer;
        if (!NetJoinBench_Join(manager, newcomer, server, map)) {
            state.SkipWithError("the 34th player was refused");
            break;
        }
        NetJoinBench_SendGuaranteed(newcomer, NetJoinBench_Crpl(newcomer.id), server);
        state.ResumeTiming();
        bool done = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            Task_SendEvent(manager, QTASK_EVENT_RUN, nullptr);
            done = NetManager_CountClients() == NETJOIN_PLAYERS;
        }
        state.PauseTiming();
        bool sawInit = false;
        bytes += NetJoinBench_Drain(newcomer, server, &sawInit);
        if (!sawInit) {
            state.SkipWithError("the 34th player got no INIT");
            break;
        }
        for (NetJoinBenchPeer& peer : peers) {
            bytes += NetJoinBench_Drain(peer, server, nullptr);
        }
        // The newcomer leaves again (DEPL, reason 1), so that every round meets 33 players.
        std::vector<uint8_t> depl(12, 0);
        NetJoinBench_Put32(depl, 4, uint32_t(newcomer.id));
        depl[8] = 1;
        NetJoinBench_SendGuaranteed(newcomer, NetJoinBench_Message(newcomer.id, "DEPL", depl), server);
        for (int round = 0; round < 20; round++) {
            Task_SendEvent(manager, QTASK_EVENT_RUN, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            NetJoinBench_Drain(newcomer, server, nullptr);
            for (NetJoinBenchPeer& peer : peers) {
                NetJoinBench_Drain(peer, server, nullptr);
            }
        }
        Plat_UdpClose(newcomer.socket);
        state.ResumeTiming();
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    for (NetJoinBenchPeer& peer : peers) {
        Plat_UdpClose(peer.socket);
    }
    NetManager_CloseConnection();
    NetManager_RemoveAllClients();
}
BENCHMARK(BM_NetJoinCrplFanOut)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

TV_BENCHMARK_MAIN();
