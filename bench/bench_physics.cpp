// Rigid-body stepping: 200 boxes dropped 1 m onto a floor, stepped as
// their run handlers do (a step only while not at rest) until they settle.
// The figure is the time of one simulation step of all 200 bodies, and its
// share of the 33 ms step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_start.h"
#include "core/app.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/physicsobj.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// Steps rigid bodies against a minimal floor and reports how many of them still needed a step.
// PhysicsBench owns the engine start, the world, the two task types and their tasks; the
// benchmarks call Reset to put the boxes back at their drop height, then Step to advance those not
// at rest. Each benchmark call builds its own PhysicsBench and takes it down at the end, outside
// the timed loop.
constexpr int kBodies = 200;
constexpr int kSteps = 60;  // two seconds: every box lands and settles
constexpr float kCorner = 2048.0f;

// The floor: the plane z = 0 over the whole field, answering traces and probes.
void Floor_Trace(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // Skips level segments, which would divide by zero below, those that stay on one side of
        // the plane and those that start under it. From (0, 0, 3) to (3, 0, -1) passes: t = 3 / 4
        // = 0.75, the length is 5, the distance 3.75 and the point (2.25, 0, 0).
        if (s.z == e.z || (s.z > 0.0) == (e.z > 0.0) || s.z < 0.0) {
            continue;
        }
        double t = s.z / (s.z - e.z);
        double dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        double distance = t * std::sqrt(dx * dx + dy * dy + dz * dz);
        TraceResult& r = q->results[i];
        // A hit already in the result gives way only to a strictly nearer one; its distance is not
        // read until hit is set.
        if (r.hit && !(distance < r.distance)) {
            continue;
        }
        r.hit = 1;
        r.object = task;
        r.distance = distance;
        r.point = {s.x + dx * t, s.y + dy * t, 0.0};
        r.normal = {0.0f, 0.0f, 1.0f};
    }
}
// Creation and deletion need no work here: the PhysicsBench constructor sets each body up and the
// destructor frees its forces.
void Body_Create(QTask*, void*) {}
void Body_Delete(QTask*, void*) {}

struct PhysicsBench {
    CubeWorld* world = nullptr;
    uint16_t floorType = QTASK_TYPE_UNDEFINED;
    uint16_t bodyType = QTASK_TYPE_UNDEFINED;
    DynCubeObj* floor = nullptr;
    std::vector<PhysicsObj*> bodies;
    PhysicsObjType type{};

    PhysicsBench() {
        App_ResetState();
        tv::Engine_Start(tv::BENCH_PARTS_ENGINE);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        floorType = TaskType_Create(0, sizeof(DynCubeObj), "BenchFloor", DynCubeObj_Type);
        TaskType_SetHandler(floorType, QTASK_EVENT_TRACELINES, Floor_Trace);
        TaskType_SetHandler(floorType, QTASK_EVENT_GETNEXTZ, Floor_Trace);
        floor = reinterpret_cast<DynCubeObj*>(Task_Create(floorType, nullptr, nullptr));
        Vec3d centre{0, 0, -4096};
        CubeWorld_Insert(floor, &centre, world, 200000.0f);
        bodyType = TaskType_Create(0, sizeof(PhysicsObj), "BenchBody", PhysicsObj_GetTypeID());
        TaskType_SetHandler(bodyType, QTASK_EVENT_CREATE, Body_Create);
        TaskType_SetHandlerNoArg(bodyType, QTASK_EVENT_DELETE, Body_Delete);
        type.mass = 100.0f;
        type.dimensions[0] = type.dimensions[1] = type.dimensions[2] = 32.0f;
        type.contactCount = 8;
        for (int i = 0; i < 8; i++) {
            type.contacts[i] = {i, 0, 0, 0.15f, 0.0f, 0.5f};
        }
        type.restSpeed = 10.0f;
        type.restSpin = 1.0e-4f;
        for (int i = 0; i < kBodies; i++) {
            PhysicsObj* body = reinterpret_cast<PhysicsObj*>(Task_Create(bodyType, nullptr, nullptr));
            ModelObj_Reset(&body->rigid.model, world);
            PhysicsObj_InitBody(body);
            bodies.push_back(body);
        }
        Reset();
    }
    // Every box 1 m above the floor, on a 3 m grid of 20 x 10.
    void Reset() {
        for (int i = 0; i < kBodies; i++) {
            PhysicsObj* body = bodies[i];
            // Remove comes before the move and Insert after it, so the world files the body by its
            // new position. The first call comes from the constructor, which has not inserted the
            // bodies itself.
            CubeWorld_Remove(world, &body->rigid.model.base);
            Matrix_SetIdentity(&body->rigid.model.orientation);
            // Body 27 stands in column 7, row 1: x = 86,016 - 122,880 = -36,864 and y = 12,288 -
            // 61,440 = -49,152. Adding kCorner to the height puts the lowest corners, not the
            // centre, 4,096 above the floor.
            body->rigid.model.base.obj.position = {(i % 20) * 12288.0 - 122880.0, (i / 20) * 12288.0 - 61440.0,
                                                  kCorner + 4096.0};
            PhysicsBody_ClearMotion(&body->body);
            PhysicsObj_SetType(body, &type);
            for (int c = 0; c < 8; c++) {
                // The bits of c choose the signs: c = 5 gives (2048, -2048, 2048). Written after
                // PhysicsObj_SetType so that these positions stand.
                body->contacts[c].localPosition = {(c & 1) ? kCorner : -kCorner, (c & 2) ? kCorner : -kCorner,
                                                   (c & 4) ? kCorner : -kCorner};
            }
            // A corner lies 2,048 x 1.732, about 3,547, from the centre; the factor 1.8 gives
            // 3,686, which covers the box however it turns.
            CubeWorld_Insert(&body->rigid.model.base, &body->rigid.model.base.obj.position, world, kCorner * 1.8f);
        }
    }
    // One simulation step of every body; returns the bodies stepped.
    int Step() {
        int stepped = 0;
        for (PhysicsObj* body : bodies) {
            if (PhysicsObj_IsAtRest(body)) {
                continue;
            }
            CollisionQuery filter{1, &body->rigid.model.base.obj.task};
            PhysicsObj_Step(body, PHYSICSOBJ_GRAVITY, 0.98f, 0.92f, world, QTASK_EVENT_COLLISIONEVAL, &filter);
            stepped++;
        }
        return stepped;
    }
    // Tasks leave the world before they are deleted; the world and the task types go after the
    // tasks that use them, and the engine stops last.
    ~PhysicsBench() {
        for (PhysicsObj* body : bodies) {
            CubeWorld_Remove(world, &body->rigid.model.base);
            PhysicsBody_FreeForces(&body->body);
            Task_Delete(&body->rigid.model.base.obj.task);
        }
        CubeWorld_Remove(world, floor);
        Task_Delete(&floor->obj.task);
        CubeWorld_Free(world);
        TaskType_Delete(bodyType);
        TaskType_Delete(floorType);
        tv::Engine_Stop(tv::BENCH_PARTS_ENGINE);
    }
};

// One iteration: 60 steps of the 200 boxes from the drop to rest.
void BM_Settle200Bodies(benchmark::State& state) {
    PhysicsBench b;
    int64_t stepped = 0;
    int resting = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; s++) {
            stepped += b.Step();
        }
        state.PauseTiming();
        resting = 0;
        for (PhysicsObj* body : b.bodies) {
            resting += PhysicsObj_IsAtRest(body);
        }
        state.ResumeTiming();
    }
    state.counters["steps_per_iteration"] = kSteps;
    // 200 would mean that no box was skipped as resting; if all came to rest after 45 of the 60
    // steps, this would read 200 x 45 / 60 = 150.
    state.counters["body_steps_per_sim_step"] =
        static_cast<double>(stepped) / static_cast<double>(state.iterations() * kSteps);
    state.counters["resting_at_end"] = resting;
}
BENCHMARK(BM_Settle200Bodies)->Unit(benchmark::kMillisecond);

// The worst step: all 200 bodies falling, none at rest.
void BM_Step200Falling(benchmark::State& state) {
    PhysicsBench b;
    for (auto _ : state) {
        state.PauseTiming();
        // Dropping the boxes again each time keeps the timed step the first one of the fall.
        b.Reset();
        state.ResumeTiming();
        b.Step();
    }
}
BENCHMARK(BM_Step200Falling)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
