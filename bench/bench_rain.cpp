// Rain per frame: one simulation step of a full pattern (rain and snow), and
// the vertex fill of the whole pattern at full density (80 drops x 32 quads
// x 6 vertices) for a turned camera.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_start.h"
#include "environment/rain.h"
#include "render/direct3d.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "world/qobj.h"

namespace {

// The engine with its devices (no window, no mode), the rain type among its types.
constexpr unsigned kParts = tv::BENCH_PARTS_ENGINE;

struct RainBench {
    Rain* rain = nullptr;
    RainBench(int rainFlag) {
        tv::Engine_Start(kParts);
        rain = Rain_Create(nullptr, nullptr, rainFlag, 40960.0, 204800.0);
        Rain_SetOn(rain, 1);
        for (int i = 0; i < 200; i++) {
            Rain_Update(rain);
        }
    }
    ~RainBench() {
        Rain_Destroy(rain, nullptr);
        tv::Engine_Stop(kParts);
    }
};

void BM_RainUpdate(benchmark::State& state) {
    RainBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Rain_Update(bench.rain);
        benchmark::DoNotOptimize(bench.rain->drops[0].height);
    }
    state.SetLabel(state.range(0) ? "rain" : "snow");
}
BENCHMARK(BM_RainUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kNanosecond);

void BM_RainFill(benchmark::State& state) {
    RainBench bench(1);
    TransContext view{};
    const float rows[9] = {0.8f, 0.6f, 0.0f, 0.0f, 0.0f, -1.0f, -0.6f, 0.8f, 0.0f};
    for (int i = 0; i < 9; i++) {
        view.rotation[i] = rows[i];
    }
    TransContext_SetActive(&view);
    std::vector<RainVertex> vertices(RAIN_VERTICES);
    for (auto _ : state) {
        Rain_FillVertices(bench.rain, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * RAIN_MAX_DROPS * RAIN_MAX_DENSITY);
}
BENCHMARK(BM_RainFill)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
