// Spline segment build: a curved segment of 20 spans rebuilt with a
// 5,000-vertex model (a 100 x 50 vertex strip along x with both collision
// sets and a median-split sphere tree): sampling, the extent over the render
// vertices, the filing radius, both sets bent and their trees fitted.
#include <benchmark/benchmark.h>

#include "bench_start.h"
#include "core/app.h"
#include "spline_scene.h"
#include "world/cubeworld.h"

namespace {

struct SegmentBench {
    CubeWorld* world;
    tv::SplineSceneModel model;
    QTask* waypoint;
    SegmentBench() {
        App_ResetState();
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        model.Make("strip", 100, 50, 40960.0f, 2048.0f);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        waypoint = Task_Create(DynCubeObj_Type, nullptr, nullptr);
    }
};

void BM_SegmentBuild5000Vertices(benchmark::State& state) {
    static SegmentBench bench;
    Matrix33 m0, m1;
    Matrix_FromAngles(&m0, 0.0f, 0.0f, 0.6f);
    Matrix_FromAngles(&m1, 0.2f, 0.1f, -0.4f);
    const Vec3d p0{100000, 100000, 100000}, p1{140000, 120000, 104000};
    SplineObjSegment* segment =
        SplineObjSegment_Create(bench.waypoint, bench.world, p0, m0, p1, m1, 0, 0, 20, 0, "strip");
    int flip = 0;
    for (auto _ : state) {
        // Flipping between builds keeps every build a full one.
        flip ^= 1;
        SplineObjSegment_Build(segment, p0, m0, p1, m1, 0, flip, 20, 0, "strip");
        benchmark::DoNotOptimize(segment->bent[0].nodes);
    }
    state.counters["length"] = segment->length;
    state.counters["nodes"] = double(segment->bent[0].count);
    SplineObjSegment_Delete(segment);
}
BENCHMARK(BM_SegmentBuild5000Vertices)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
