// The water renderer's mesh on the CPU: a 400 m square body of four
// travelling waves seen by a walker 3 m above it looking out level, at
// "Detail" 0.2 (the default) and 0.05 (the argument is the detail in
// hundredths). Counters: vertices, triangles, the finest drawn edge (m),
// and the vertices as a fraction of a uniform grid over the square whose
// edge is that finest edge (the saving of the view-dependent refinement).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench_start.h"
#include "environment/water.h"
#include "environment/waterrender.h"

namespace {

constexpr float kUnits = 4096.0f;
constexpr float kHalfMetres = 200.0f;

// Four waves summed at three points for the finite-difference normal, as
// the body's surface function does.
void WaterBench_Surface(float x, float y, float z, float viewDepth, WaterSurfaceSample* out) {
    static const float waves[4][4] = {{0.0008f, 300.0f, 0.6f, 0.8f},
                                      {0.0013f, 200.0f, -0.3f, 0.95f},
                                      {0.0021f, 120.0f, 0.9f, 0.44f},
                                      {0.0005f, 500.0f, 0.1f, -0.99f}};
    const float step = 40.96f * 30.0f;
    const float fade = 1.0f / std::max(1.0f, viewDepth * 0.005f / kUnits);
    float h[3] = {0.0f, 0.0f, 0.0f};
    const float px[3] = {x, x + step, x}, py[3] = {y, y, y + step};
    for (const auto& w : waves) {
        for (int k = 0; k < 3; k++) h[k] += fade * w[1] * std::sin((px[k] * w[2] + py[k] * w[3]) * w[0]);
    }
    out->depth = h[0] - z;
    out->seeThrough = 0.0f;
    const float n[3] = {-step * (h[1] - h[0]), -step * (h[2] - h[0]), step * step};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++) out->normal[k] = n[k] / length;
}

void BM_WaterMeshBuild(benchmark::State& state) {
    WaterDrawRequest q{};
    q.surface = WaterBench_Surface;
    q.relativePosition[0] = 0.0f;
    q.relativePosition[1] = 0.0f;
    q.relativePosition[2] = -3.0f * kUnits;
    q.halfSide = kHalfMetres * kUnits;
    q.detail = float(state.range(0)) / 100.0f;
    // Looking out level along +y: right +x, down -z, forward +y; a 90-degree view.
    WaterRenderView view{};
    const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    std::copy(rows, rows + 9, view.rotation);
    view.tangentX = 1.0f;
    view.tangentY = 0.75f;
    view.nearDistance = 409.6f;
    std::vector<uint16_t> indices(WATERRENDER_MAX_INDICES);
    for (auto _ : state) {
        WaterRender_BuildMesh(&q, &view, indices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    const WaterRenderStats* s = WaterRender_GetStats();
    const float* v = WaterRender_GetVertices();
    float finest = 1e30f;
    for (int t = 0; t < s->indices; t += 3) {
        for (int e = 0; e < 3; e++) {
            const float* a = v + WATERRENDER_VERTEX_FLOATS * indices[t + e];
            const float* b = v + WATERRENDER_VERTEX_FLOATS * indices[t + (e + 1) % 3];
            const float dx = b[0] - a[0], dy = b[1] - a[1];
            finest = std::min(finest, std::sqrt(dx * dx + dy * dy));
        }
    }
    const double cells = std::ceil(2.0 * kHalfMetres * kUnits / finest);
    state.counters["vertices"] = s->vertices;
    state.counters["triangles"] = s->indices / 3;
    state.counters["stopped"] = s->stoppedSplits;
    state.counters["finest_m"] = finest / kUnits;
    state.counters["grid_ratio"] = s->vertices / ((cells + 1.0) * (cells + 1.0));
}
BENCHMARK(BM_WaterMeshBuild)->Arg(20)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN_STARTING(tv::ENGINE_MEM)
