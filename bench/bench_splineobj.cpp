// Placement along spline objects: a 20-car train (19 spacings of -300
// units) placed by SplineObj_PlaceAtDistance on a winding path of 50
// waypoints, at distances spread over the whole path.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_start.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "splineobj_scene.h"
#include "world/splineobj.h"

namespace {

constexpr int kWaypoints = 50;
constexpr int kCars = 20;
// The link between set-up and measurement: the path is defined under this number, and
// SplineObj_PlaceAtDistance is given the number rather than a pointer.
constexpr int32_t kPathId = 1;

struct SplineBench {
    SplineObj* path;
    // One entry per gap, not per car: 20 cars have 19 gaps, 5,700 units in all. Positions and
    // orientations need one entry per car.
    std::vector<float> spacings = std::vector<float>(kCars - 1, -300.0f);
    std::vector<Vec3d> positions = std::vector<Vec3d>(kCars);
    std::vector<Matrix33> orientations = std::vector<Matrix33>(kCars);
    SplineBench() {
        // Has to come before any task or world is created. The vectors above are already built by
        // then, but they need nothing from the engine.
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        Game_SetCurrentWorld(CubeWorld_Create(CUBEWORLD_LEVEL_NODES));
        path = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_Type, nullptr, nullptr));
        path->automaticOrientation = 1;
        LevelQTaskID_Define(&path->task, kPathId);
        // A winding path: 2,000 units per waypoint along x, swinging 3,000 units in y.
        for (int i = 0; i < kWaypoints; i++) {
            QTask* task = Task_Create(SplineObjWaypoint_Type, &path->task, nullptr);
            SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(task);
            w->position = {100000.0 + 2000.0 * i, 100000.0 + 3000.0 * std::sin(i * 0.7), 100000.0};
        }
        // Sent only once all 50 waypoints have their positions. BM_PlaceTrain reads totalLength
        // after this.
        Task_SendEventToChildren(&path->task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEventToChildren(&path->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
};

// The library may call a benchmark function several times while it settles on an iteration count.
// The static keeps one engine and one path for all those calls.
SplineBench& Bench() {
    static SplineBench bench;
    return bench;
}

void BM_PlaceTrain(benchmark::State& state) {
    SplineBench& b = Bench();
    const float length = b.path->totalLength;
    float d = 0.0f;
    uint8_t success = 0;
    for (auto _ : state) {
        // Each pass moves on by 1.37% of the path, so 73 passes cover it once. The distance isn't
        // wrapped here and goes on growing past the path's length.
        d += length * 0.0137f;
        SplineObj_PlaceAtDistance(kPathId, b.orientations.data(), b.positions.data(), &success, d, kCars - 1,
                                  b.spacings.data(), nullptr);
        benchmark::DoNotOptimize(b.positions.data());
    }
    state.counters["path_length"] = length;
    // Items are cars, so the time per item is the cost of placing one car, a twentieth of a call.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCars);
}
BENCHMARK(BM_PlaceTrain);

}  // namespace

TV_BENCHMARK_MAIN();
