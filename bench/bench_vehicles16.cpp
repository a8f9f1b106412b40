// Sixteen vehicles in one simulation step: eight hatchbacks and four
// shunting trains (a locomotive and its goods van each), and then sixteen of
// the four kinds, four of each: hatchbacks, trains, jet trainers and
// helicopters. They have the sample game's own physics types
// (physicsobj/car.qsc, train.qsc, plane.qsc and heli.qsc, read by the
// program's start-up). Each step does what the game does to them: a car is
// stepped by its controls (steering a little, half thrust) and run; a train's
// head takes its thrust, advances along its rail, places both its cars and is
// run with its wagon; a plane flies its recorded channels (a gentle pull with
// the afterburner lit) and runs its eight parts (four gears, two tailplane
// halves, the canopy, the flame); a helicopter hovers at full thrust with a
// slight forward cyclic, its two rotors and two wheels with it.
//
// - BM_Vehicles16Step: one step of the eight cars and four trains, in
//   microseconds; the counter step_share_pct is that time as a share of the
//   33.3 ms simulation step.
// - BM_Vehicles16FourKindsStep: one step of four of each kind, the same way.
// - BM_Vehicles16OneCarReference: one step of one of the same cars, in
//   microseconds, measured in the same run.
// - BM_Vehicles16OneTrainReference, BM_Vehicles16OnePlaneReference,
//   BM_Vehicles16OneHeliReference: one step of one train, plane, helicopter.
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "bench_floor.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game/game.h"
#include "player_world.h"
#include "vehicles/car.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/plane.h"
#include "vehicles/train.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/physicsobjtype.h"
#include "world/rigidobj.h"
#include "world/splineobj.h"

namespace {

constexpr double BENCHV16_METRE = 4096.0;
constexpr int BENCHV16_CARS = 8;
constexpr int BENCHV16_TRAINS = 4;
// Of each kind in the four-kind step.
constexpr int BENCHV16_EACH = 4;
constexpr double BENCHV16_STEP_US = 1.0e6 / 30.0;
constexpr int32_t BENCHV16_RAIL_ID = 1;
// The cars and trains go back to their start this often, so that they stay on the floor and the rail.
constexpr int BENCHV16_RESET_STEPS = 600;
// The planes and helicopters go back to theirs twice as often, so that they stay in the air.
constexpr int BENCHV16_AIR_RESET_STEPS = 300;

// A part as the model's magic object would make it: its configured name
// (data/magicobjconfig.qsc) and where it sits on the airframe (metres, body
// frame, as in the sample models).
struct BenchV16Part {
    const char* name;
    float x, y, z;
};
const BenchV16Part BENCHV16_PLANE_PARTS[] = {
    {"planegear_n", 0.0f, 3.8f, -0.7f},       {"planegear_l", -1.3f, -0.4f, -0.7f},
    {"planegear_r", 1.3f, -0.4f, -0.7f},      {"planegear_t", 0.0f, -4.5f, -0.7f},
    {"planerudder_l", -1.2f, -4.8f, 0.45f},   {"planerudder_r", 1.2f, -4.8f, 0.45f},
    {"planecanopy", 0.0f, 1.0f, 0.8f},        {"planeflame", 0.0f, -5.5f, 0.0f},
};
const BenchV16Part BENCHV16_HELI_PARTS[] = {
    {"heli_rotor", 0.0f, 0.2f, 1.3f},   {"heli_tailrotor", -0.12f, -6.0f, 1.0f},
    {"heli_wheel", -1.0f, -0.3f, -1.3f}, {"heli_wheel", 1.0f, -0.3f, -1.3f},
};

struct BenchVehicles16 {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    tv::BenchFloor floor;
    PhysicsObjType* carType = nullptr;
    std::vector<Car*> cars;
    std::vector<Train*> trains;
    std::vector<Plane*> planes;
    std::vector<Heli*> helis;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;

    BenchVehicles16() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_vehicles16", {"weapons", "common", "material", "physicsobj",
                                                                                 "magicobjconfig.qsc", "magicobjconfig.qvm"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        // The game loads the physics types when a level starts; the benchmark has no level flow.
        PhysicsObjType_ParseConfigFiles("LOCAL:physicsobj");
        carType = PhysicsObjType_Find("car_1");
        if (carType == nullptr || PhysicsObjType_Find("loco_1") == nullptr || PhysicsObjType_Find("wagon_1") == nullptr ||
            PhysicsObjType_Find("plane_1") == nullptr || PhysicsObjType_Find("heli_1") == nullptr ||
            PhysicsObjType_Find("heli_rotor") == nullptr || PhysicsObjType_Find("heli_tailrotor") == nullptr) {
            return;
        }
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        // The parts' configurations, as the game loads them at its start.
        MagicObjConfigContainer_Load("magicobjconfig.qsc", level);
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
        for (int i = 0; i < BENCHV16_EACH; i++) {
            if (!MakePlane(i) || !MakeHeli(i)) return;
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
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    static QTask& Task(Train* t) { return t->vehicle.physics.rigid.model.base.obj.task; }
    static QTask& Task(Car* c) { return c->vehicle.physics.rigid.model.base.obj.task; }
    static QTask& Task(Vehicle* v) { return v->physics.rigid.model.base.obj.task; }

    // One part of a vehicle by its configured name, `at` in metres.
    QTask* AddPart(Vehicle* v, const BenchV16Part& row) {
        MagicObjInit init{};
        init.config = MagicObjDef_Find(row.name);
        if (init.config == nullptr) return nullptr;
        init.definitionName = init.config->name;
        init.world = world;
        init.creator = &Task(v);
        init.attachId = -1;
        init.position = v->physics.rigid.model.base.obj.position;
        Matrix_SetIdentity(&init.orientation);
        QTask* part = Task_Create(init.config->taskType, Vehicle_GetPartContainer(v), &init);
        if (part == nullptr) return nullptr;
        const float m = float(BENCHV16_METRE);
        reinterpret_cast<ModelObj*>(part)->relativePosition = Vec3{row.x * m, row.y * m, row.z * m};
        return part;
    }
    // Plane i 300 m up, 60 m from the next, 1 km south of the cars, at 450 km/h northwards.
    bool MakePlane(int i) {
        Plane* plane = Plane_FromTask(Task_Create(Plane_Type, level, nullptr));
        if (plane == nullptr) return false;
        PhysicsObj_SetType(&plane->vehicle.physics, PhysicsObjType_Find("plane_1"));
        plane->vehicle.originalThrust = 0.45f;
        plane->vehicle.physics.startPosition =
            Vec3d{60.0 * BENCHV16_METRE * i, -1000.0 * BENCHV16_METRE, 300.0 * BENCHV16_METRE};
        plane->vehicle.physics.startSpeed = Vec3{0.0f, 450.0f * PLANE_KMH_TO_UNITS, 0.0f};
        planes.push_back(plane);
        ResetPlane(plane);
        for (const BenchV16Part& part : BENCHV16_PLANE_PARTS) {
            if (AddPart(&plane->vehicle, part) == nullptr) return false;
        }
        return true;
    }
    // Helicopter i 20 m up, 30 m from the next, 100 m south of the cars, with its main and tail
    // rotors (their types by their names) and its two wheels.
    bool MakeHeli(int i) {
        Heli* heli = Heli_FromTask(Task_Create(Heli_Type, level, nullptr));
        if (heli == nullptr) return false;
        Heli_ApplyType(heli, PhysicsObjType_Find("heli_1"));
        helis.push_back(heli);
        ResetHeli(i);
        for (const BenchV16Part& part : BENCHV16_HELI_PARTS) {
            if (AddPart(&heli->vehicle, part) == nullptr) return false;
        }
        return true;
    }
    static void ResetPlane(Plane* plane) {
        float channels[PLANE_CHANNELS];
        for (float& c : channels) c = PLANE_CHANNEL_NONE;
        Plane_ApplyChannels(plane, 0, channels);
    }
    void ResetHeli(int i) {
        Heli* heli = helis[size_t(i)];
        PhysicsObj& body = heli->vehicle.physics;
        PhysicsBody_ClearMotion(&body.body);
        Matrix_SetIdentity(&body.rigid.model.orientation);
        Vec3d& at = body.rigid.model.base.obj.position;
        at = Vec3d{30.0 * BENCHV16_METRE * i, -100.0 * BENCHV16_METRE, 20.0 * BENCHV16_METRE};
        CubeWorld_Move(&at, &body.rigid.model.base, world, 40960.0f);
        heli->vehicle.vRealThrust = heli->vehicle.vIdealThrust = 1.0f;
    }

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
    static void StepPlane(Plane* plane) {
        float channels[PLANE_CHANNELS] = {-0.2f, 0.1f, 0.0f, 0.95f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
        Plane_ApplyChannels(plane, 1, channels);
    }
    static void StepHeli(Heli* heli) {
        float channels[ANIMTASK_CHANNELS] = {0.05f, 0.0f, 0.0f, 1.0f, -2.0f};
        Heli_ApplyChannels(heli, 1, channels);
    }
    void Reset() {
        for (int i = 0; i < BENCHV16_CARS; i++) ResetCar(i);
        for (Train* head : trains) ResetTrain(head);
    }
    void ResetAll() {
        if (step % BENCHV16_RESET_STEPS == 0) Reset();
        if (step % BENCHV16_AIR_RESET_STEPS == 0) {
            for (Plane* plane : planes) ResetPlane(plane);
            for (int i = 0; i < BENCHV16_EACH; i++) ResetHeli(i);
        }
    }
    void StepFourKinds() {
        ResetAll();
        for (int i = 0; i < BENCHV16_EACH; i++) {
            StepCar(i);
            StepTrain(trains[size_t(i)]);
            StepPlane(planes[size_t(i)]);
            StepHeli(helis[size_t(i)]);
        }
        step++;
    }
    void StepOnePlane() {
        ResetAll();
        StepPlane(planes[0]);
        step++;
    }
    void StepOneHeli() {
        ResetAll();
        StepHeli(helis[0]);
        step++;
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

void BM_Vehicles16FourKindsStep(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) b.StepFourKinds();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.counters["step_share_pct"] = 100.0 * us / double(state.iterations()) / BENCHV16_STEP_US;
    state.counters["plane_speed_kmh"] = b.planes[0]->vehicle.physics.body.speed / PLANE_KMH_TO_UNITS;
    // The hovering helicopter's height (m): it was flown, not left to fall.
    state.counters["heli_height_m"] = b.helis[0]->vehicle.physics.rigid.model.base.obj.position.z / BENCHV16_METRE;
}
BENCHMARK(BM_Vehicles16FourKindsStep)->Unit(benchmark::kMicrosecond);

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

void BM_Vehicles16OnePlaneReference(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    for (auto _ : state) b.StepOnePlane();
}
BENCHMARK(BM_Vehicles16OnePlaneReference)->Unit(benchmark::kMicrosecond);

void BM_Vehicles16OneHeliReference(benchmark::State& state) {
    BenchVehicles16& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the sixteen-vehicle benchmark could not start");
        return;
    }
    for (auto _ : state) b.StepOneHeli();
}
BENCHMARK(BM_Vehicles16OneHeliReference)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
