// Trains: one simulation step of a locomotive with six wagons (20 m each)
// on a winding 1.2 km rail, driven at half thrust as its AnimTask steps it
// and then run (thrust, speed, distance, placing all seven cars on the rail,
// refiling them, the sound switch and channels).
//
// - BM_TrainStep: one step of the seven-car train, in microseconds.
// - BM_TrainPlaceReference: the rail query alone for the same seven cars
//   (SplineObj_PlaceAtDistance with the train's spacings), in microseconds:
//   what the train adds is the difference.
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "engine_start.h"
#include "game/game.h"
#include "player_world.h"
#include "vehicles/train.h"
#include "world/animtask.h"
#include "world/cubeworld.h"
#include "world/physicsobjtype.h"
#include "world/splineobj.h"

namespace {

constexpr double BENCHTRAIN_METRE = 4096.0;
constexpr int BENCHTRAIN_WAGONS = 6;
constexpr int BENCHTRAIN_WAYPOINTS = 13;
constexpr int32_t BENCHTRAIN_RAIL_ID = 1;
// The train goes back to its start this often, so that it never reaches the rail's end.
constexpr int BENCHTRAIN_RESET_STEPS = 300;

struct BenchTrain {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    SplineObj* rail = nullptr;
    PhysicsObjType type{};
    Train* head = nullptr;
    std::vector<float> spacings;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;

    BenchTrain() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_train", {"common", "material"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(256);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        rail = reinterpret_cast<SplineObj*>(Task_Create(SplineObj_GetTypeID(), level, nullptr));
        LevelQTaskID_Define(&rail->task, BENCHTRAIN_RAIL_ID);
        // 100 m between waypoints, swinging 15 m sideways.
        for (int i = 0; i < BENCHTRAIN_WAYPOINTS; i++) {
            QTask* task = Task_Create(SplineObjWaypoint_GetTypeID(), &rail->task, nullptr);
            SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(task);
            w->position = {100000.0 + 100.0 * BENCHTRAIN_METRE * i,
                           100000.0 + 15.0 * BENCHTRAIN_METRE * std::sin(i * 0.7), 100000.0};
            Matrix_SetIdentity(&w->orientation);
        }
        Task_SendEventToChildren(&rail->task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEventToChildren(&rail->task, Param_GetUpdateInternalDataEvent(), nullptr);
        // An 80-tonne locomotive body, 3 x 20 x 4.2 m.
        type.mass = 80000.0f;
        type.dimensions[0] = 3.0f;
        type.dimensions[1] = 20.0f;
        type.dimensions[2] = 4.2f;
        head = Train_FromTask(Task_Create(Train_Type, level, nullptr));
        if (head == nullptr) return;
        Setup(head);
        for (int i = 0; i < BENCHTRAIN_WAGONS; i++) Setup(Train_FromTask(Task_Create(Train_Type, &Task(head), nullptr)));
        spacings.assign(BENCHTRAIN_WAGONS + 1, float(-20.0 * BENCHTRAIN_METRE));
        Reset();
        ok = true;
    }
    ~BenchTrain() {
        if (level != nullptr) Task_Delete(level);
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    static QTask& Task(Train* t) { return t->vehicle.physics.rigid.model.base.obj.task; }
    void Setup(Train* car) {
        car->vehicle.physics.type = &type;
        car->railId = BENCHTRAIN_RAIL_ID;
        car->carLength = float(20.0 * BENCHTRAIN_METRE);
        car->startPos = float(200.0 * BENCHTRAIN_METRE);
        car->vehicle.originalThrust = 0.5f;
    }
    void Reset() {
        float channels[ANIMTASK_CHANNELS] = {-1.0f, -1.0f};
        Train_ApplyChannels(head, 0, channels);
        // The first placing applies the wagons' parameters again, which take
        // their lengths from their models (these have none): set them back.
        for (QTask* c = Task_GetFirstChild(&Task(head)); c != nullptr; c = Task_GetNextSibling(c)) {
            reinterpret_cast<Train*>(c)->carLength = float(20.0 * BENCHTRAIN_METRE);
        }
        head->carLength = float(20.0 * BENCHTRAIN_METRE);
    }
    void Drive() {
        if (step % BENCHTRAIN_RESET_STEPS == 0) Reset();
        float channels[ANIMTASK_CHANNELS] = {0.5f, -1.0f};
        Train_ApplyChannels(head, 1, channels);
        Task_SendEvent(&Task(head), QTASK_EVENT_RUN, nullptr);
        step++;
    }
};

BenchTrain& Bench() {
    static BenchTrain bench;
    return bench;
}

void BM_TrainStep(benchmark::State& state) {
    BenchTrain& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the train benchmark could not start");
        return;
    }
    for (auto _ : state) b.Drive();
    state.counters["speed_kmh"] = b.head->vSpeed / TRAIN_KMH_TO_UNITS;
    // How far the farthest wagon stands from the head (m): the train was placed.
    const Vec3d& p = b.head->vehicle.physics.rigid.model.base.obj.position;
    double farthest = 0.0;
    for (QTask* c = Task_GetFirstChild(&BenchTrain::Task(b.head)); c != nullptr; c = Task_GetNextSibling(c)) {
        const Vec3d& q = reinterpret_cast<Train*>(c)->vehicle.physics.rigid.model.base.obj.position;
        farthest = std::fmax(farthest, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y)));
    }
    state.counters["train_m"] = farthest / BENCHTRAIN_METRE;
}
BENCHMARK(BM_TrainStep)->Unit(benchmark::kMicrosecond);

void BM_TrainPlaceReference(benchmark::State& state) {
    BenchTrain& b = Bench();
    if (!b.ok) {
        state.SkipWithError("the train benchmark could not start");
        return;
    }
    Vec3d points[BENCHTRAIN_WAGONS + 2];
    uint8_t success = 0;
    float d = float(200.0 * BENCHTRAIN_METRE);
    for (auto _ : state) {
        d += 1896.3f;
        if (d > float(900.0 * BENCHTRAIN_METRE)) d = float(200.0 * BENCHTRAIN_METRE);
        SplineObj_PlaceAtDistance(BENCHTRAIN_RAIL_ID, nullptr, points, &success, d, BENCHTRAIN_WAGONS + 1,
                                  b.spacings.data(), nullptr);
        benchmark::DoNotOptimize(points);
    }
}
BENCHMARK(BM_TrainPlaceReference)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_BENCHMARK_MAIN();
