// The guaranteed send queues and a relaying server step on 127.0.0.1.
// BM_SendQueueWalk: one step of the send walk with one peer that never
// acknowledges and DEPTH packets waiting for it: the walk's cost must not
// grow with the depth. BM_ServerRelayStep: a server
// step with PLAYERS peers at 30 steps a second: every peer sends its 48-byte
// pose, the server relays every pose to every other peer and every third
// step one peer's 272-byte guaranteed chat line to every other, which they
// acknowledge; counters give the bytes per client per second down and up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_start.h"
#include "net/limiter.h"
#include "net/netconnect.h"
#include "net/network.h"
#include "net/server.h"
#include "net/session.h"
#include "net_bench.h"
#include "platform/net.h"

namespace {

constexpr int NETQUEUE_STEPS_PER_SECOND = 30;

int NetQueueBench_Handler(void*, int event, NetworkPacketInfo*) {
    return event == NETWORKMESSAGE_SERVER_SERVERINFOREQUEST ? 1 : 0;
}

void NetQueueBench_Start() {
    static bool started = false;
    if (!started) {
        // The memory manager and the peripherals, the network among them.
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_PERIPHERALS);
        // Every peer here is 127.0.0.1, and each run of a benchmark connects
        // its peers again: the connect limiter would refuse them past its
        // burst. The queues are measured, not the limiter (bench_limiter).
        Limiter_SetRateLimits(0);
        started = true;
    }
}

struct NetQueueBenchPeer {
    int socket;
    int32_t id;
    int64_t down;
    int64_t up;
};

// Reads what waits on a peer's socket; with `ack`, every guaranteed packet is acknowledged.
void NetQueueBench_Take(NetQueueBenchPeer& peer, const PlatUdpAddress& to, bool ack) {
    uint8_t buffer[16384];
    PlatUdpAddress from{};
    while (Plat_UdpPollReadable(peer.socket) == 1) {
        const int n = Plat_UdpRecvFrom(peer.socket, buffer, sizeof(buffer), &from);
        if (n <= 0) break;
        peer.down += n;
        if (ack && n >= 24 && buffer[16] == NETWORKPACKET_TYPE_GUARANTEED) {
            const uint32_t number = uint32_t(buffer[4] | buffer[5] << 8 | buffer[6] << 16 | uint32_t(buffer[7]) << 24);
            const std::vector<uint8_t> frame = tv::NetBench_Frame(4, number, uint32_t(peer.id), std::vector<uint8_t>(20));
            Plat_UdpSendTo(peer.socket, frame.data(), int(frame.size()), &to);
            peer.up += int64_t(frame.size());
        }
    }
}

// A server with the peers connected (each got its id); NULL when no socket could be had.
NetworkContext* NetQueueBench_Server(std::vector<NetQueueBenchPeer>& peers, PlatUdpAddress* to) {
    Server_InitIDPool();
    NetManager_SetGameStarted(1);
    NetworkServerStart start{1, 0, nullptr, 0};
    NetworkContext* server = Network_StartServer(&start, NetQueueBench_Handler, nullptr);
    if (server == nullptr) return nullptr;
    *to = *Network_GetLocalAddress();
    for (NetQueueBenchPeer& peer : peers) {
        peer.socket = tv::NetBench_OpenLoopback();
        const std::vector<uint8_t> connect = tv::NetBench_Frame(0, 0, 0, std::vector<uint8_t>(20));
        Plat_UdpSendTo(peer.socket, connect.data(), int(connect.size()), to);
        Network_RunServer(server);
        uint8_t buffer[256];
        PlatUdpAddress from{};
        peer.id = -1;
        while (Plat_UdpPollReadable(peer.socket) == 1) {
            const int n = Plat_UdpRecvFrom(peer.socket, buffer, sizeof(buffer), &from);
            if (n >= 32 && buffer[16] == NETWORKPACKET_TYPE_CONNECTIONRESPONSE) {
                peer.id = int32_t(buffer[28] | buffer[29] << 8 | buffer[30] << 16 | uint32_t(buffer[31]) << 24);
            }
        }
    }
    return server;
}

void NetQueueBench_Stop(NetworkContext* server, std::vector<NetQueueBenchPeer>& peers) {
    for (NetQueueBenchPeer& peer : peers) Plat_UdpClose(peer.socket);
    Network_StopServer(server);
    NetManager_SetGameStarted(0);
}

void BM_SendQueueWalk(benchmark::State& state) {
    NetQueueBench_Start();
    std::vector<NetQueueBenchPeer> peers(1);
    PlatUdpAddress to{};
    NetworkContext* server = NetQueueBench_Server(peers, &to);
    if (server == nullptr || peers[0].id < 1) {
        state.SkipWithError("no server socket or no id");
        if (server != nullptr) {
            NetQueueBench_Stop(server, peers);
        }
        return;
    }
    const std::vector<uint8_t> chat(272, 7);
    const int64_t depth = state.range(0);
    for (int64_t i = 0; i < depth; i++) Network_AddPacketToQueue(int32_t(chat.size()), peers[0].id, 0, chat.data());
    Network_HandleSendQueues();
    for (auto _ : state) {
        state.PauseTiming();
        // The peer stays silent: the queue keeps its depth.
        NetQueueBench_Take(peers[0], to, false);
        state.ResumeTiming();
        Network_HandleSendQueues();
    }
    state.counters["waiting"] = double(Network_CountQueued(peers[0].id));
    NetQueueBench_Stop(server, peers);
}
BENCHMARK(BM_SendQueueWalk)->Arg(64)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

void BM_ServerRelayStep(benchmark::State& state) {
    NetQueueBench_Start();
    std::vector<NetQueueBenchPeer> peers(size_t(state.range(0)));
    PlatUdpAddress to{};
    NetworkContext* server = NetQueueBench_Server(peers, &to);
    if (server == nullptr) {
        state.SkipWithError("no server socket");
        return;
    }
    for (const NetQueueBenchPeer& peer : peers) {
        if (peer.id < 1) {
            state.SkipWithError("a peer got no id");
            NetQueueBench_Stop(server, peers);
            return;
        }
    }
    const std::vector<uint8_t> pose(56, 3);
    const std::vector<uint8_t> chat(280, 9);
    int64_t step = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (NetQueueBenchPeer& peer : peers) {
            const std::vector<uint8_t> frame = tv::NetBench_Frame(2, uint32_t(step), 0, pose);
            Plat_UdpSendTo(peer.socket, frame.data(), int(frame.size()), &to);
            peer.up += int64_t(frame.size());
        }
        state.ResumeTiming();
        Network_RunServer(server);
        for (const NetQueueBenchPeer& from : peers) {
            for (const NetQueueBenchPeer& peer : peers) {
                if (peer.id == from.id) continue;
                Network_AddPacketToQueue(int32_t(pose.size()), peer.id, 1, pose.data());
                if (step % 3 == 0 && &from == &peers[size_t(step / 3) % peers.size()]) {
                    Network_AddPacketToQueue(int32_t(chat.size()), peer.id, 0, chat.data());
                }
            }
        }
        Network_HandleSendQueues();
        state.PauseTiming();
        for (NetQueueBenchPeer& peer : peers) NetQueueBench_Take(peer, to, true);
        step++;
        state.ResumeTiming();
    }
    int64_t down = 0, up = 0;
    for (const NetQueueBenchPeer& peer : peers) {
        down += peer.down;
        up += peer.up;
    }
    const double clientSeconds = double(step) * double(peers.size()) / NETQUEUE_STEPS_PER_SECOND;
    state.counters["down_Bps_per_client"] = clientSeconds > 0 ? double(down) / clientSeconds : 0.0;
    state.counters["up_Bps_per_client"] = clientSeconds > 0 ? double(up) / clientSeconds : 0.0;
    NetQueueBench_Stop(server, peers);
}
BENCHMARK(BM_ServerRelayStep)->Arg(4)->Arg(16)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
