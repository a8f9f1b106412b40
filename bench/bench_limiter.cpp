// The limiter's cost per datagram: what a stranger's datagram pays before the
// server handles it (the connect check with its per-IP record, the log gate
// of a line it causes, the lock-out check of a password path), with the
// limiter's table full of 256 addresses so that every look-up walks it whole;
// beside them, as the reference from the same run, one small datagram sent
// over the loopback socket and read back (what the datagram cost to arrive).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "app/startup.h"
#include "bench_start.h"
#include "core/timer.h"
#include "net/limiter.h"
#include "platform/net.h"

namespace {

void BenchLimiter_Start() {
    static bool started = false;
    if (started) return;
    started = true;
    // The tool profile loads the weapon resources from the game folder.
    char pattern[] = "/tmp/tv_bench_limiter_XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    tv::BenchStart_RemoveAtEnd(dir);
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / "weapons", dir / "weapons",
                          std::filesystem::copy_options::recursive);
    std::filesystem::current_path(dir);
    setenv("ALSOFT_DRIVERS", "null", 0);
    tv::BenchStart_Profile(APP_PROFILE_TOOL);
}

// 256 addresses 10.0.x.y, the table's size: each look-up of a new one walks every record.
NetAddress BenchLimiter_Address(uint32_t i) {
    NetAddress a{};
    const uint8_t ip[4] = {10, 0, uint8_t(i >> 8), uint8_t(i)};
    Plat_UdpMakeAddress(&a, ip, 4000 + int(i % 1000));
    return a;
}

void BM_LimiterConnectCheck(benchmark::State& state) {
    BenchLimiter_Start();
    Limiter_Reset();
    uint32_t i = 0;
    for (auto _ : state) {
        const NetAddress a = BenchLimiter_Address(i++ % uint32_t(LIMITER_ADDRESSES));
        benchmark::DoNotOptimize(Limiter_AllowConnect(&a, 0, Timer_GetTime()));
    }
    state.counters["refused"] = Limiter_GetCounts().connectsRefused;
}
BENCHMARK(BM_LimiterConnectCheck)->Iterations(100000)->Unit(benchmark::kNanosecond);

// A stranger's datagram that causes one log line (held back: the flood case).
void BM_LimiterStrangerLine(benchmark::State& state) {
    BenchLimiter_Start();
    Limiter_Reset();
    uint32_t i = 0;
    for (auto _ : state) {
        const NetAddress a = BenchLimiter_Address(i++ % uint32_t(LIMITER_ADDRESSES));
        Limiter_BeginStranger(&a);
        benchmark::DoNotOptimize(Limiter_AllowStrangerLine(Timer_GetTime()));
        Limiter_EndStranger();
    }
    state.counters["held_back"] = Limiter_GetCounts().linesSuppressed;
}
BENCHMARK(BM_LimiterStrangerLine)->Iterations(100000)->Unit(benchmark::kNanosecond);

// The lock-out check of a password path for an IP with no record (a miss walks the table).
void BM_LimiterLockOutCheck(benchmark::State& state) {
    BenchLimiter_Start();
    Limiter_Reset();
    for (uint32_t i = 0; i < uint32_t(LIMITER_ADDRESSES); i++) {
        const NetAddress a = BenchLimiter_Address(i);
        Limiter_AllowConnect(&a, 0, Timer_GetTime());
    }
    const uint8_t stranger[4] = {192, 0, 2, 7};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Limiter_IsLockedOut(stranger, Timer_GetTime()));
    }
}
BENCHMARK(BM_LimiterLockOutCheck)->Iterations(100000)->Unit(benchmark::kNanosecond);

// The reference: one 64-byte datagram through the loopback socket, read back.
void BM_ReferenceLoopbackSmallDatagram(benchmark::State& state) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    const int socket = Plat_UdpOpen();
    PlatUdpAddress local{};
    Plat_UdpMakeAddress(&local, loopback, 0);
    Plat_UdpBind(socket, &local);
    Plat_UdpGetLocalAddress(socket, &local);
    static uint8_t bytes[64];
    PlatUdpAddress from{};
    for (auto _ : state) {
        Plat_UdpSendTo(socket, bytes, int(sizeof(bytes)), &local);
        benchmark::DoNotOptimize(Plat_UdpRecvFrom(socket, bytes, int(sizeof(bytes)), &from));
    }
    Plat_UdpClose(socket);
}
BENCHMARK(BM_ReferenceLoopbackSmallDatagram)->Iterations(100000)->Unit(benchmark::kNanosecond);

}  // namespace

TV_BENCHMARK_MAIN();
