// One simulation step of 100 spline path guides, each moving its own model
// object along a ten-node path filed in a level-sized world.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_start.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "environment/bsptree.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/splinepath.h"
#include "world/splinepathguide.h"
#include "world/tagitem.h"

namespace {

struct GuideBench {
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    // The array's size sets the number of guides created and stepped, so the load follows
    // SPLINEPATHGUIDE_MAX_GUIDES.
    SplinePathGuideQTask* guides[SPLINEPATHGUIDE_MAX_GUIDES] = {};
    GuideBench() {
        tv::BenchStart_Engine(tv::BENCH_PARTS_ENGINE);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        level = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        QTask* path = Task_Create(SplinePathDynCubeObj_GetTypeID(), level, nullptr);
        // Each guide below names its path by this number, so it must match their pathId.
        LevelQTaskID_Define(path, 1);
        // A winding path of ten nodes 40 m apart, at 50 km/h.
        for (int i = 0; i < 10; i++) {
            auto* node = reinterpret_cast<SplinePathNodeQTask*>(
                Task_Create(SplinePathNodeQTask_GetTypeID(), path, nullptr));
            // 163,840 units are 40 m at 4,096 units to the metre, which puts the tenth node at x =
            // 1,474,560. The sine swings y by up to 80,000 units, about 19.5 m.
            node->position = {i * 163840.0, std::sin(i * 0.7) * 80000.0, 0.0};
            node->speed = 50.0f;
            // Sent after the node's position and speed are set, so its handler sees the final
            // values.
            Task_SendEvent(&node->task, Param_GetUpdateInternalDataEvent(), nullptr);
        }
        for (int i = 0; i < SPLINEPATHGUIDE_MAX_GUIDES; i++) {
            auto* object = reinterpret_cast<ModelObj*>(Task_Create(ModelObj_GetTypeID(), level, nullptr));
            ModelObj_Reset(object, world);
            object->base.obj.radius = 2048.0f;
            // The same radius is stored in the object and passed to the insert, so the two agree.
            // It is half a metre.
            CubeWorld_Insert(&object->base, &object->base.obj.position, world, 2048.0f);
            // Numbers from 100 up keep clear of the path's 1. Guide 5 finds its own object under
            // 105, so no two guides move the same one.
            LevelQTaskID_Define(&object->base.obj.task, 100 + i);
            guides[i] = reinterpret_cast<SplinePathGuideQTask*>(
                Task_Create(SplinePathGuideQTask_GetTypeID(), level, nullptr));
            guides[i]->pathId = 1;
            guides[i]->objectId = 100 + i;
            guides[i]->looping = 1;
            guides[i]->runFromStart = 1;
            // Spreads the starts along the path: guide 0 begins at 0.0, guide 25 at 0.25 and guide
            // 99 at 0.99.
            guides[i]->startPosition = i / 100.0f;
            // Comes last, when the path, the object and the guide's own fields are all in place.
            Task_SendEvent(&guides[i]->task, Param_GetUpdateInternalDataEvent(), nullptr);
        }
    }
};

void BM_SplinePathGuides100(benchmark::State& state) {
    // Built on the first call and kept, so set-up is never timed. If the library calls again, the
    // guides carry on from where they were.
    static GuideBench bench;
    for (auto _ : state) {
        // The event goes straight to the guides and not through the level, which leaves running
        // the model objects out of the time.
        for (SplinePathGuideQTask* guide : bench.guides) Task_SendEventNoArg(&guide->task, QTASK_EVENT_RUN);
        benchmark::DoNotOptimize(bench.guides[0]->vPosition);
    }
}
BENCHMARK(BM_SplinePathGuides100);

}  // namespace

TV_BENCHMARK_MAIN();
