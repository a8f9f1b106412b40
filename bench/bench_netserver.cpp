// One server network step with 34 connected peers on 127.0.0.1, each sending
// one packet per 30-to-the-second step (30 packets a second each): 48-byte
// pose updates, every third step a guaranteed 272-byte message, which the
// server acknowledges. Beside it, the reference from the same run: a bare
// loop of readiness test and recvfrom over the same datagrams on a plain socket.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_start.h"
#include "net_bench.h"
#include "net/netconnect.h"
#include "net/network.h"
#include "net/server.h"
#include "net/session.h"
#include "platform/net.h"

namespace {

constexpr int NETSERVER_BENCH_PEERS = 34;

struct NetServerBenchPeer {
    int socket;
    uint32_t next = 1;
};

int NetServerBench_Handler(void*, int event, NetworkPacketInfo*) {
    return event == NETWORKMESSAGE_SERVER_SERVERINFOREQUEST ? 1 : 0;
}

void NetServerBench_Drain(int socket) {
    uint8_t buffer[2048];
    PlatUdpAddress from{};
    while (Plat_UdpPollReadable(socket) == 1) {
        Plat_UdpRecvFrom(socket, buffer, sizeof(buffer), &from);
    }
}

// A frame of the type with a payload of the size (bytes i x 13).
std::vector<uint8_t> NetServerBench_Frame(int type, uint32_t number, uint32_t index, int payloadSize) {
    std::vector<uint8_t> payload(static_cast<size_t>(payloadSize));
    for (int i = 0; i < payloadSize; i++) {
        payload[size_t(i)] = uint8_t(i * 13);
    }
    return tv::NetBench_Frame(type, number, index, payload);
}

// Every peer sends its packet of the step; the guaranteed ones are numbered per peer.
void NetServerBench_SendStep(std::vector<NetServerBenchPeer>& peers, const PlatUdpAddress& to, int64_t step) {
    for (NetServerBenchPeer& peer : peers) {
        const bool guaranteed = step % 3 == 0;
        const std::vector<uint8_t> frame = guaranteed ? NetServerBench_Frame(3, peer.next++, 0, 280)
                                                      : NetServerBench_Frame(2, uint32_t(step), 0, 56);
        Plat_UdpSendTo(peer.socket, frame.data(), int(frame.size()), &to);
    }
}

void BM_NetServerStep(benchmark::State& state) {
    static bool started = false;
    if (!started) {
        // The memory manager and the peripherals, the network among them.
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_PERIPHERALS);
        started = true;
    }
    Server_InitIDPool();
    NetManager_SetGameStarted(1);
    NetworkServerStart start{1, 0, nullptr, 0};
    NetworkContext* server = Network_StartServer(&start, NetServerBench_Handler, nullptr);
    if (server == nullptr) {
        state.SkipWithError("no server socket");
        return;
    }
    const PlatUdpAddress to = *Network_GetLocalAddress();
    std::vector<NetServerBenchPeer> peers(NETSERVER_BENCH_PEERS);
    for (NetServerBenchPeer& peer : peers) {
        peer.socket = tv::NetBench_OpenLoopback();
        const std::vector<uint8_t> connect = NetServerBench_Frame(0, 0, 0, 20);
        Plat_UdpSendTo(peer.socket, connect.data(), int(connect.size()), &to);
        Network_RunServer(server);
        NetServerBench_Drain(peer.socket);
    }
    int64_t step = 0;
    int64_t datagrams = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NetServerBench_SendStep(peers, to, step++);
        state.ResumeTiming();
        datagrams += Network_RunServer(server);
        state.PauseTiming();
        for (NetServerBenchPeer& peer : peers) {
            NetServerBench_Drain(peer.socket);
        }
        state.ResumeTiming();
    }
    if (datagrams != int64_t(state.iterations()) * NETSERVER_BENCH_PEERS) {
        state.SkipWithError("the server step lost datagrams");
    }
    state.counters["datagrams"] = double(datagrams);
    for (NetServerBenchPeer& peer : peers) {
        Plat_UdpClose(peer.socket);
    }
    Network_StopServer(server);
    NetManager_SetGameStarted(0);
}
BENCHMARK(BM_NetServerStep)->Unit(benchmark::kMicrosecond);

// The reference: the same datagrams drained by readiness test and recvfrom alone.
void BM_NetServerStepReferenceRecvfrom(benchmark::State& state) {
    const int socket = tv::NetBench_OpenLoopback();
    PlatUdpAddress to{};
    Plat_UdpGetLocalAddress(socket, &to);
    std::vector<NetServerBenchPeer> peers(NETSERVER_BENCH_PEERS);
    for (NetServerBenchPeer& peer : peers) {
        peer.socket = tv::NetBench_OpenLoopback();
    }
    int64_t step = 0;
    int64_t datagrams = 0;
    uint8_t buffer[16384];
    for (auto _ : state) {
        state.PauseTiming();
        NetServerBench_SendStep(peers, to, step++);
        state.ResumeTiming();
        PlatUdpAddress from{};
        while (Plat_UdpPollReadable(socket) == 1) {
            if (Plat_UdpRecvFrom(socket, buffer, sizeof(buffer) - 1, &from) > 0) {
                datagrams++;
            }
        }
    }
    if (datagrams != int64_t(state.iterations()) * NETSERVER_BENCH_PEERS) {
        state.SkipWithError("the loop lost datagrams");
    }
    for (NetServerBenchPeer& peer : peers) {
        Plat_UdpClose(peer.socket);
    }
    Plat_UdpClose(socket);
}
BENCHMARK(BM_NetServerStepReferenceRecvfrom)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
