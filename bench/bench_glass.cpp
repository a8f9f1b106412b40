// Glass: cutting a 2 m x 2 m pane hit in its centre into shards (the shard
// count is reported), beside the reference, the same pane hit at a corner
// 1.25 m and more from most of it, which cuts coarse shards only near it.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_start.h"
#include "core/random.h"
#include "objects/glass.h"

namespace {

constexpr float kGlassBenchMetre = 4096.0f;

void GlassBench_Cut(benchmark::State& state, Vec3 hit) {
    auto set = std::make_unique<GlassShardSet>();
    RandomState random;
    Random_Seed(&random);
    GlassBurstSettings s{};
    s.refineCentre = s.velocityCentre = hit;
    s.impactNormal = {0.0f, 0.0f, 1.0f};
    s.strength = 10.0f;
    const float h = kGlassBenchMetre;
    const Vec3 a{-h, -h, 0.0f}, b{h, -h, 0.0f}, c{h, h, 0.0f}, d{-h, h, 0.0f};
    for (auto _ : state) {
        set->count = 0;
        GlassShatter_Subdivide(set.get(), &s, a, b, c, &random);
        GlassShatter_Subdivide(set.get(), &s, a, c, d, &random);
        benchmark::DoNotOptimize(set->count);
    }
    state.counters["shards"] = double(set->count);
}

void BM_GlassShatterCentre(benchmark::State& state) { GlassBench_Cut(state, {0.0f, 0.0f, 0.0f}); }
void BM_GlassShatterCorner(benchmark::State& state) {
    GlassBench_Cut(state, {-kGlassBenchMetre, -kGlassBenchMetre, 0.0f});
}

}  // namespace

BENCHMARK(BM_GlassShatterCentre)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlassShatterCorner)->Unit(benchmark::kMicrosecond);
TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
