// Benchmarks of the computation library: the pattern matcher on a long run,
// random draws and LZ throughput.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/lz.h"
#include "core/mem.h"
#include "core/pattern.h"
#include "core/random.h"
#include "bench_start.h"

// ".*x" over 1 MB of 'a': the star's bytes share one merged backtrack entry,
// so the match completes (and fails) without reaching the stack limit.
static void BM_PatternStarOverMegabyte(benchmark::State& state) {
    std::string text(1 << 20, 'a');
    // Compiled once before the loop, so the timing covers matching alone.
    PatternProgram* program = new PatternProgram;
    Pattern_Compile(".*x", program);
    int result = 0;
    for (auto _ : state) {
        int length = 0;
        result = Pattern_Match(&length, nullptr, text.c_str(), program->states, program->classes, 0);
        benchmark::DoNotOptimize(length);
    }
    // Holds what the last iteration returned. The text has no 'x', so a change in this counter
    // means the matcher's answer changed, not just its speed.
    state.counters["matched"] = result;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    delete program;
}
BENCHMARK(BM_PatternStarOverMegabyte)->Unit(benchmark::kMillisecond);

static void BM_RandomNext(benchmark::State& state) {
    RandomState random;
    Random_Seed(&random);
    for (auto _ : state) {
        // The state carries over from one iteration to the next, and DoNotOptimize keeps the
        // otherwise unused draw from being removed.
        benchmark::DoNotOptimize(Random_Next(&random));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomNext);

static void BM_RandomFraction(benchmark::State& state) {
    RandomState random;
    Random_Seed(&random);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Random_Fraction(&random));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_RandomFraction);

// 10 MB of game-like data: runs of text with repeats and some noise.
static std::vector<uint8_t> BenchData() {
    std::vector<uint8_t> data(10 << 20);
    RandomState random;
    Random_Seed(&random);
    const std::string words[] = {"Object ", "Position ", "0.000000, ", "Rotation ", "TaskType ", "{\n", "}\n"};
    size_t i = 0;
    while (i < data.size()) {
        // With even draws one turn in eight adds a single noise byte. The words average about 7
        // bytes, so noise is only about one byte in 49 of the data.
        if (Random_Range(&random, 8) == 0) {
            data[i++] = static_cast<uint8_t>(Random_Next(&random));
            continue;
        }
        // The 7 must match the number of entries in words; change both together.
        const std::string& w = words[Random_Range(&random, 7)];
        for (char c : w) {
            // The check for each character cuts the last word off at the end of the buffer, so
            // exactly 10 << 20 = 10,485,760 bytes are filled.
            if (i < data.size()) data[i++] = static_cast<uint8_t>(c);
        }
    }
    return data;
}

static void BM_LZCompress10MB(benchmark::State& state) {
    // Set here as well as in the decompression benchmark, so either can run alone under a filter.
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    std::vector<uint8_t> data = BenchData();
    std::vector<uint8_t> stream(Codec_CompressBound(data.size()));
    size_t packed = 0;
    for (auto _ : state) {
        packed = Codec_Compress(CODEC_LZ, stream.data(), stream.size(), data.data(), data.size());
        benchmark::DoNotOptimize(packed);
    }
    // Packed size over raw size, so lower is better: 0.25 would mean a quarter of the input.
    state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(data.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LZCompress10MB)->Unit(benchmark::kMillisecond);

static void BM_LZDecompress10MB(benchmark::State& state) {
    Codec_SetSlot(CODEC_LZ, &LZ_Codec);
    std::vector<uint8_t> data = BenchData();
    std::vector<uint8_t> stream(Codec_CompressBound(data.size()));
    size_t packed = Codec_Compress(CODEC_LZ, stream.data(), stream.size(), data.data(), data.size());
    std::vector<uint8_t> output(data.size());
    for (auto _ : state) {
        // Takes packed, the length of the compressed data, since stream was sized by the bound and
        // may be longer.
        benchmark::DoNotOptimize(Codec_Decompress(stream.data(), packed, output.data(), output.size()));
    }
    // Counts the unpacked bytes, as the compression benchmark does, so the two rates compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LZDecompress10MB)->Unit(benchmark::kMillisecond);

TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
