// Sixteen vehicles in one simulation step: eight hatchbacks and four
// shunting trains (a locomotive and its goods van each), with the sample
// game's own physics types (physicsobj/car.qsc and train.qsc, read by the
// program's start-up). Each step does what the game does to them: a car is
// stepped by its controls (steering a little, half thrust) and run; a train's
// head takes its thrust, advances along its rail, places both its cars and is
// run with its wagon.
//
// - BM_Vehicles16Step: one step of all sixteen, in microseconds; the counter
//   step_share_pct is that time as a share of the 33.3 ms simulation step.
// - BM_Vehicles16OneCarReference: one step of one of the same cars, in
//   microseconds, measured in the same run.
// - BM_Vehicles16OneTrainReference: one step of one of the same trains.
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <vector>

#include "bench_floor.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/pending.h"
#include "player_world.h"
#include "vehicles/car.h"
#include "vehicles/train.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/splineobj.h"

namespace {

constexpr double BENCHV16_METRE = 4096.0;
constexpr int BENCHV16_CARS = 8;
constexpr int BENCHV16_TRAINS = 4;
constexpr double BENCHV16_STEP_US = 1.0e6 / 30.0;
constexpr int32_t BENCHV16_RAIL_ID = 1;
// The cars and trains go back to their start this often, so that they stay on the floor and the rail.
constexpr int BENCHV16_RESET_STEPS = 600;

struct BenchVehicles16 {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    tv::BenchFloor floor;
    PhysicsObjType* carType = nullptr;
    std::vector<Car*> cars;
    std::vector<Train*> trains;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;

    BenchVehicles16() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_vehicles16", {"weapons", "common", "material", "physicsobj"});
        if (dir.empty()) return;
        App_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        // The game loads the physics types when a level starts; the benchmark has no level flow.
        PhysicsObjType_ParseConfigFiles("LOCAL:physicsobj");
        carType = PhysicsObjType_Find("car_1");
        if (carType == nullptr || PhysicsObjType_Find("loco_1") == nullptr || PhysicsObjType_Find("wagon_1") == nullptr) {
            return;
        }
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        floor.Make("BenchVehicles16Floor", level, world);
        MakeRail();
        for (int i = 0; i < BENCHV16_CARS; i++) {
            Car* car = Car_FromTask(Task_Create(Car_Type, level, nullptr));
            if (car == nullptr) return;
            cars.push_back(car);
            ResetCar(i);
        }
        for (int i = 0; i < BENCHV16_TRAINS; i++) {
            Train* head = MakeTrainCar(level, "loco_1", 200.0 + 100.0 * i);
            if (head == nullptr || MakeTrainCar(&Task(head), "wagon_1", 0.0) == nullptr) return;
            trains.push_back(head);
            ResetTrain(head);
        }
        ok = true;
    }
    ~BenchVehicles16() {
        if (level != nullptr) Task_Delete(level);
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        floor.Free();
        PhysicsObjType_DeleteAll();
        App_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    static QTask& Task(Train* t) { return t->vehicle.physics.rigid.model.base.obj.task; }
    static QTask& Task(Car* c) { return c->vehicle.physics.rigid.model.base.obj.task; }

    // A rail 1.2 km long, 100 m between waypoints, swinging 10 m sideways, 100 m north of the cars.
    void MakeRail() {
        SplineObj* rail = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_GetTypeID(), level, nullptr));
        LevelQTaskID_Define(&rail->task, BENCHV16_RAIL_ID);
        for (int i = 0; i < 13; i++) {
            SplineObjWaypoint* w =
                reinterpret_cast<SplineObjWaypoint*>(Task_Create(SplineObjWaypoint_GetTypeID(), &rail->task, nullptr));
            w->position = {100.0 * BENCHV16_METRE * i, (100.0 + 10.0 * std::sin(i * 0.7)) * BENCHV16_METRE, 0.0};
            Matrix_SetIdentity(&w->orientation);
        }
        Task_SendEventToChildren(&rail->task, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    // A car of the train on the rail; its model is named so that it takes its type, and it has
    // none loaded, so its coupling length is set as the sample model's (12 m or 10 m).
    Train* MakeTrainCar(QTask* parent, const char* model, double startMetres) {
        Train* t = Train_FromTask(Task_Create(Train_Type, parent, nullptr));
        if (t == nullptr) return nullptr;
        std::snprintf(t->modelName, sizeof(t->modelName), "%s", model);
        t->railId = BENCHV16_RAIL_ID;
        t->startPos = float(startMetres * BENCHV16_METRE);
        t->maxSpeed = 60.0f;
        t->vehicle.originalThrust = 0.3f;
        Task_SendEvent(&Task(t), Param_GetUpdateInternalDataEvent(), nullptr);
        return t;
    }
    static void SetLengths(Train* head) {
        head->carLength = float(12.0 * BENCHV16_METRE);
        for (QTask* c = Task_GetFirstChild(&Task(head)); c != nullptr; c = Task_GetNextSibling(c)) {
            if (Train* wagon = Train_FromTask(c)) wagon->carLength = float(10.0 * BENCHV16_METRE);
        }
    }
    void ResetTrain(Train* head) {
        SetLengths(head);
        float channels[ANIMTASK_CHANNELS] = {-1.0f, -1.0f};
        Train_ApplyChannels(head, 0, channels);
        // The track's start applies the cars' parameters again, which take their lengths from their models.
        SetLengths(head);
    }
    // Car i at its start, 10 m from the next, standing on its springs: its contacts on the sample
    // car's tyres, bumpers and roof (the model's magic vertices 0 to 11).
    void ResetCar(int i) {
        Car* car = cars[size_t(i)];
        Car_ApplyType(car, carType);
        PhysicsObj& body = car->vehicle.physics;
        const float m = float(BENCHV16_METRE);
        const Vec3 points[12] = {{-0.75f * m, 1.3f * m, -0.55f * m},   {0.75f * m, 1.3f * m, -0.55f * m},
                                 {-0.75f * m, -1.3f * m, -0.55f * m},  {0.75f * m, -1.3f * m, -0.55f * m},
                                 {-0.875f * m, 2.15f * m, -0.35f * m}, {0.875f * m, 2.15f * m, -0.35f * m},
                                 {-0.875f * m, -2.15f * m, -0.35f * m}, {0.875f * m, -2.15f * m, -0.35f * m},
                                 {-0.7f * m, 0.8f * m, 0.9f * m},      {0.7f * m, 0.8f * m, 0.9f * m},
                                 {-0.7f * m, -1.2f * m, 0.9f * m},     {0.7f * m, -1.2f * m, 0.9f * m}};
        for (int c = 0; c < body.contactCount && c < 12; c++) body.contacts[c].localPosition = points[c];
        PhysicsBody_ClearMotion(&body.body);
        Matrix_SetIdentity(&body.rigid.model.orientation);
        Vec3d& at = body.rigid.model.base.obj.position;
        at = Vec3d{10.0 * BENCHV16_METRE * i, 0.0, 0.45 * BENCHV16_METRE};
        CubeWorld_Move(&at, &body.rigid.model.base, world, Car_GetRadius(car));
    }
    void StepCar(int i) {
        float channels[ANIMTASK_CHANNELS] = {0.2f, 0.5f, -1.0f, -1.0f, -1.0f};
        Car* car = cars[size_t(i)];
        Car_ApplyChannels(car, 1, channels);
        Task_SendEvent(&Task(car), QTASK_EVENT_RUN, nullptr);
    }
    void StepTrain(Train* head) {
        float channels[ANIMTASK_CHANNELS] = {0.3f, -1.0f};
        Train_ApplyChannels(head, 1, channels);
        Task_SendEvent(&Task(head), QTASK_EVENT_RUN, nullptr);
    }
    void Reset() {
        for (int i = 0; i < BENCHV16_CARS; i++) ResetCar(i);
        for (Train* head : trains) ResetTrain(head);
    }
    void StepAll() {
        if (step % BENCHV16_RESET_STEPS == 0) Reset();
        for (int i = 0; i < BENCHV16_CARS; i++) StepCar(i);
        for (Train* head : trains) StepTrain(head);
        step++;
    }
    void StepOneCar() {
        if (step % BENCHV16_RESET_STEPS == 0) Reset();
        StepCar(0);
        step++;
    }
    void StepOneTrain() {
        if (step % BENCHV16_RESET_STEPS == 0) Reset();
        StepTrain(trains[0]);
        step++;
    }
};

BenchVehicles16& Bench() {
    static BenchVehicles16 bench;
    return bench;
}

void BM_Vehicles16Step(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) b.StepAll();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["step_share_pct"] = 100.0 * us / double(state.iterations()) / BENCHV16_STEP_US;
    state.counters["car_speed_m_per_s"] = b.cars[0]->vehicle.physics.body.speed * 30.0 / BENCHV16_METRE;
    state.counters["train_speed_kmh"] = b.trains[0]->vSpeed / TRAIN_KMH_TO_UNITS;
    // How far the van stands from its locomotive (m): the train was placed on its rail.
    const Vec3d& p = b.trains[0]->vehicle.physics.rigid.model.base.obj.position;
    if (Train* van = Train_FromTask(Task_GetFirstChild(&BenchVehicles16::Task(b.trains[0])))) {
        const Vec3d& q = van->vehicle.physics.rigid.model.base.obj.position;
        state.counters["coupling_m"] = std::hypot(p.x - q.x, p.y - q.y) / BENCHV16_METRE;
    }
}
BENCHMARK(BM_Vehicles16Step)->Unit(benchmark::kMicrosecond);

void BM_Vehicles16OneCarReference(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    for (auto _ : state) b.StepOneCar();
}
BENCHMARK(BM_Vehicles16OneCarReference)->Unit(benchmark::kMicrosecond);

void BM_Vehicles16OneTrainReference(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    for (auto _ : state) b.StepOneTrain();
}
BENCHMARK(BM_Vehicles16OneTrainReference)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
