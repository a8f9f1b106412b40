// The network stream scanner's throughput (MB/s of received datagrams), beside
// two references over the same bytes: copying them (what any receive costs at
// least) and summing them (the checksum's own loop, which every frame needs).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_start.h"
#include "net/network.h"

namespace {

// Datagrams of one frame each (payload bytes as given), the traffic of a game
// step: frames built as the transport sends them.
std::vector<std::vector<uint8_t>> NetScanBench_Datagrams(int payload, int count) {
    // The benchmark library can enter a benchmark more than once while it settles the iteration
    // count, and every entry builds its datagrams here, so the static flag keeps the engine start
    // to one per process.
    static bool started = false;
    if (!started) {
        tv::BenchStart_Engine(tv::ENGINE_MEM);
        started = true;
    }
    std::vector<std::vector<uint8_t>> datagrams;
    for (int i = 0; i < count; i++) {
        NetPacket* packet = Network_NewPacket(payload, NETWORKPACKET_TYPE_GUARANTEED);
        uint8_t* body = Network_PacketPayload(packet);
        for (int j = 0; j < payload; j++) {
            // Only the low byte of the sum is kept: frame 1, byte 2 is 31 + 14 = 45, and frame 10,
            // byte 0 is 310 - 256 = 54, so neighbouring frames differ.
            body[j] = static_cast<uint8_t>(i * 31 + j * 7);
        }
        Network_SetPacketNumber(packet, static_cast<uint32_t>(i + 1));
        // Stamped last, because a checksum taken before the payload was written would not match
        // the bytes that the datagram carries.
        Network_StampChecksum(packet);
        datagrams.emplace_back(packet->bytes, packet->bytes + packet->size);
        Network_FreePacket(packet);
    }
    return datagrams;
}

int64_t NetScanBench_Bytes(const std::vector<std::vector<uint8_t>>& datagrams) {
    int64_t total = 0;
    for (const auto& d : datagrams) {
        total += static_cast<int64_t>(d.size());
    }
    return total;
}

void BM_NetScan(benchmark::State& state) {
    auto datagrams = NetScanBench_Datagrams(static_cast<int>(state.range(0)), 256);
    auto scanner = std::make_unique<NetworkScanner>();
    Network_ScanReset(scanner.get());
    int64_t found = 0;
    for (auto _ : state) {
        for (const auto& d : datagrams) {
            Network_ScanDatagram(scanner.get(), d.data(), static_cast<int>(d.size()));
            // The scanner is emptied before it gets the next datagram; with one frame in each, the
            // body should run once per datagram.
            while (Network_ScanPacket(scanner.get())) {
                found++;
            }
        }
    }
    // Equality catches frames reported twice as well as lost ones: 10 iterations must give exactly
    // 2560.
    if (found != static_cast<int64_t>(state.iterations()) * 256) {
        state.SkipWithError("the scanner lost frames");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * NetScanBench_Bytes(datagrams));
}
BENCHMARK(BM_NetScan)->Arg(16)->Arg(120)->Arg(1400);

void BM_NetScanReferenceCopy(benchmark::State& state) {
    auto datagrams = NetScanBench_Datagrams(static_cast<int>(state.range(0)), 256);
    // Every datagram is copied to the start of this one buffer, which must therefore hold the
    // largest frame, 1400 payload bytes plus the header.
    static uint8_t buffer[NETWORK_BUFFER_SIZE];
    for (auto _ : state) {
        for (const auto& d : datagrams) {
            std::memcpy(buffer, d.data(), d.size());
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * NetScanBench_Bytes(datagrams));
}
BENCHMARK(BM_NetScanReferenceCopy)->Arg(16)->Arg(120)->Arg(1400);

void BM_NetScanReferenceSum(benchmark::State& state) {
    auto datagrams = NetScanBench_Datagrams(static_cast<int>(state.range(0)), 256);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& d : datagrams) {
            // The checksums are added into one value, whose wrap-around does no harm, so that
            // DoNotOptimize on it keeps every call's result in use.
            sum += Network_Checksum(d.data(), static_cast<int>(d.size()));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * NetScanBench_Bytes(datagrams));
}
BENCHMARK(BM_NetScanReferenceSum)->Arg(16)->Arg(120)->Arg(1400);

}  // namespace

TV_BENCHMARK_MAIN();
