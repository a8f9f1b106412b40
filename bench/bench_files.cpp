// Resource name lookups and whole-file loads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "bench_start.h"

namespace {

// Measures name lookups in a large resource table and the loading of one big file from disk. Both
// share an engine start that happens once, and the name table is filled once, before the lookup
// timing begins.
constexpr int kNames = 10000;
constexpr int kLookups = 100000;

void Start() {
    static bool started = false;
    if (!started) {
        tv::BenchStart_Engine(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES);
        started = true;
    }
}

std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    if (names.empty()) {
        Start();
        // One static buffer backs all the names, so it outlives every lookup.
        static char data[4];
        char name[64];
        for (int i = 0; i < kNames; i++) {
            std::snprintf(name, sizeof(name), "LOCAL:data/textures/file%05d.tga", i);
            names.emplace_back(name);
            Resource_AddStatic(name, data, sizeof(data));
        }
    }
    return names;
}

// 10^5 look-ups spread over 10,000 registered names (each resolved and upper-cased first).
void BM_ResourceFind(benchmark::State& state) {
    std::vector<std::string>& names = Names();
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < kLookups; i++) {
            // 7919 shares no factor with 10,000, so each run of 10,000 steps visits every name
            // once, in scattered order: 0, 7919, 5838. The largest product, about 792 million,
            // still fits an int.
            ResourceNode* node;
            found += Resource_Find(names[static_cast<size_t>(i * 7919) % names.size()].c_str(), &node);
        }
        if (found != kLookups) {
            state.SkipWithError("a registered name was not found");
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ResourceFind)->Unit(benchmark::kMillisecond);

// File_Load of a 100 MB file: one allocation, one read.
void BM_FileLoad100MB(benchmark::State& state) {
    Start();
    char pattern[] = "/tmp/tv_bench_XXXXXX";
    // mkdtemp writes the final name into the pattern, which therefore has to be a writable array.
    std::filesystem::path dir = mkdtemp(pattern);
    std::filesystem::path path = dir / "big.bin";
    const size_t size = 100u * 1024u * 1024u;
    {
        std::vector<char> block(1 << 20, 'x');
        FILE* out = std::fopen(path.c_str(), "wb");
        // The size is an exact multiple of the 1 MiB block, so 100 writes give the length checked
        // after loading.
        for (size_t written = 0; written < size; written += block.size()) {
            std::fwrite(block.data(), 1, block.size(), out);
        }
        std::fclose(out);
    }
    std::string name = "LOCAL:" + path.string();
    for (auto _ : state) {
        size_t loaded = 0;
        void* data = File_Load(name.c_str(), &loaded);
        if (data == nullptr || loaded != size) {
            state.SkipWithError("File_Load failed");
            break;
        }
        // Freed inside the loop, so the time covers the release too and only one copy is held at
        // once.
        File_Free(data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    // Also reached after a failed load, since that only breaks out of the loop.
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FileLoad100MB)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
