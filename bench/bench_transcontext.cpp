// The camera projection on the CPU: 100,000 world points through one
// transform context per iteration; the figure is the time per point.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_start.h"
#include "render/transcontext.h"

namespace {

void BM_TransContextProject(benchmark::State& state) {
    TransContext context{};
    const float rotation[9] = {0.8f, 0, -0.6f, 0, 1, 0, 0.6f, 0, 0.8f};
    for (int i = 0; i < 9; i++) {
        context.rotation[i] = rotation[i];
    }
    context.position = Vec3d{1000, -200, 5000};
    context.scaleX = context.scaleY = 320;
    context.centreX = 320;
    context.centreY = 240;
    constexpr int kPoints = 100000;
    std::vector<Vec3d> points(kPoints);
    for (int i = 0; i < kPoints; i++) {
        // A spread in front of and behind the camera.
        points[i] = Vec3d{(i % 317) * 40.0 - 6000, (i % 101) * 20.0 - 1000, (i % 211) * 90.0 - 4000};
    }
    for (auto _ : state) {
        float sum = 0;
        for (const Vec3d& point : points) {
            float x, y, depth;
            if (TransContext_Project(&point, &context, &x, &y, &depth)) {
                sum += x + y;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPoints), benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransContextProject)->Unit(benchmark::kMillisecond);

}  // namespace

TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
