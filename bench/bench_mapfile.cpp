// Loading the executable's map file, as the core start-up does: a map of
// 40,000 symbols (about what a full game build writes), public and static,
// in the order a linker lists them (not sorted by address). Loaded again and
// again in one process, and once per fresh process.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_start.h"
#include "core/crash.h"
#include "core/mem.h"

namespace {

constexpr int kSymbols = 40000;

// Writes the map file once per process and returns its path.
const std::string& MapPath() {
    static std::string path;
    if (!path.empty()) {
        return path;
    }
    path = "/tmp/tv_bench_map_" + std::to_string(getpid()) + ".MAP";
    std::atexit([] { std::remove(MapPath().c_str()); });
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        path.clear();
        return path;
    }
    std::fprintf(file, " tessavoor\n\n  Address         Publics by Value              Rva+Base       Lib:Object\n\n");
    for (int i = 0; i < kSymbols; i++) {
        if (i == kSymbols / 2) {
            std::fprintf(file, "\n entry point at        0001:00000000\n\n Static symbols\n\n");
        }
        // Interleaved objects: offsets are scattered rather than ascending.
        unsigned offset = static_cast<unsigned>((i * 7919) % kSymbols) * 16u;
        std::fprintf(file, " %04X:%08X       _ZN9Namespace%dSymbol%05dEv       %016X f   core/object%03d.cpp.o\n",
                     1 + i % 2, offset, i % 97, i, 0x1000 + offset, i % 211);
    }
    std::fclose(file);
    return path;
}

// Processor time used by this process so far.
double ProcessSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The load as the start-up sees it: once, in a fresh process whose heap has
// not yet been grown by an earlier load (so this one runs first). Each
// iteration forks a child that times its one load, wall clock and processor
// time, and hands both back through a pipe.
void BM_MapFileLoad40000FreshProcess(benchmark::State& state) {
    const std::string& path = MapPath();
    if (path.empty()) {
        state.SkipWithError("cannot write the map file in /tmp");
        return;
    }
    double cpuSeconds = 0.0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("pipe failed");
            break;
        }
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // A fresh process of its own: the memory manager only, never stopped.
            tv::Engine_Start(tv::ENGINE_MEM);
            double times[2];
            double cpuStart = ProcessSeconds();
            auto start = std::chrono::steady_clock::now();
            bool loaded = MapFile_Load(path.c_str());
            times[0] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            times[1] = ProcessSeconds() - cpuStart;
            if (!loaded || MapFile_GetCount() != kSymbols) {
                times[0] = -1.0;
            }
            ssize_t written = write(fds[1], times, sizeof(times));
            _exit(written == sizeof(times) ? 0 : 1);
        }
        close(fds[1]);
        double times[2] = {-1.0, 0.0};
        ssize_t got = pid > 0 ? read(fds[0], times, sizeof(times)) : 0;
        close(fds[0]);
        int status = 0;
        if (pid > 0) {
            waitpid(pid, &status, 0);
        }
        if (got != sizeof(times) || times[0] < 0.0) {
            state.SkipWithError("the child's load failed");
            break;
        }
        state.SetIterationTime(times[0]);
        cpuSeconds += times[1];
    }
    // The child's processor time per load: the wall time above also counts
    // waiting for a processor on a busy machine.
    state.counters["child_cpu_ms"] =
        benchmark::Counter(cpuSeconds * 1000.0 / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSymbols);
}
BENCHMARK(BM_MapFileLoad40000FreshProcess)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MapFileLoad40000(benchmark::State& state) {
    // The memory manager, whose stop at the end of the run frees the table.
    static const bool started = (tv::BenchStart_Engine(tv::ENGINE_MEM), true);
    (void)started;
    const std::string& path = MapPath();
    if (path.empty()) {
        state.SkipWithError("cannot write the map file in /tmp");
        return;
    }
    for (auto _ : state) {
        if (!MapFile_Load(path.c_str())) {
            state.SkipWithError("MapFile_Load failed");
            break;
        }
        benchmark::DoNotOptimize(MapFile_GetCount());
    }
    state.counters["symbols"] = MapFile_GetCount();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSymbols);
}
BENCHMARK(BM_MapFileLoad40000)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
