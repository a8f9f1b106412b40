// Forests: the k-d build over 10,000 trees (the drop pass, the balanced
// build with a sort per range, and the z ranges), as "Randomize area" and a
// change of "Area size" run it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "bench_start.h"
#include "engine_start.h"
#include "environment/forest.h"

namespace {

constexpr int kTrees = 10000;

void BM_ForestKdBuild(benchmark::State& state) {
    tv::Engine_Start(tv::ENGINE_MEM);
    Forest forest;
    std::memset(static_cast<void*>(&forest), 0, sizeof(forest));
    forest.areaSize = 1000.0f;
    forest.modelRadius = 8192.0f;
    forest.modelHeight = 40960.0f;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> across(-1000.0f * 2048.0f, 1000.0f * 2048.0f);
    std::uniform_real_distribution<float> height(0.0f, 40960.0f);
    for (auto _ : state) {
        state.PauseTiming();
        forest.treeCount = kTrees;
        Forest_AllocTrees(&forest, kTrees);
        for (int i = 0; i < kTrees; i++) {
            forest.trees[i].position = {across(rng), across(rng), height(rng)};
        }
        state.ResumeTiming();
        Forest_BuildKdTree(&forest);
        benchmark::DoNotOptimize(forest.kdRoot);
    }
    state.counters["depth"] = forest.kdDepth;
    Forest_AllocTrees(&forest, 0);
    tv::Engine_Stop(tv::ENGINE_MEM);
}
BENCHMARK(BM_ForestKdBuild)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN();
