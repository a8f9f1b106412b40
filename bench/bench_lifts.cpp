// Lifts and sub-levels.
//
// - BM_LiftsStep100: one step of 100 lifts, each between two stops 10 m
//   apart at 5 m/s, sent up and down in turn every 90 steps (a trip takes
//   about 60), so that most steps move them; in microseconds. Reference:
//   BM_LiftsStandStep100, the same lifts with no command (standing).
// - BM_ElevatorsStep100: one step of 100 elevator cars on one path of four
//   waypoints 3 m apart up a shaft, at 2 m/s, sent up and down in turn every
//   90 steps; in microseconds. Reference: BM_ElevatorsStandStep100, the same
//   cars with no command.
// A level part of 1,000 trigger boxes in an object file of its own, applied
// twice (the editor's apply after a change: the first subtree is deleted and
// the file runs again), in ms:
// - BM_SubLevelApplyTwice1000: both applies of one SubLevel naming the file.
// - BM_ObjectFileLoadTwice1000Reference: the same file loaded twice straight
//   under the level with Task_LoadObjectFile, deleting the first copy between
//   (what the sub-level does, without it).
// The program starts through its own start-up lists in a private folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_start.h"
#include "app/startup.h"
#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "game/game.h"
#include "objects/elevator.h"
#include "objects/lift.h"
#include "objects/sublevel.h"
#include "world/editorobj.h"
#include "world/splineobj.h"
#include "player_world.h"
#include "script/objectfile_load.h"
#include "world/cubeworld.h"

namespace {

constexpr int BENCHSUB_OBJECTS = 1000;
constexpr double BENCHSUB_METRE = 4096.0;
constexpr int BENCHSUB_WORLD_NODES = 3500;

struct BenchSub {
    std::filesystem::path oldDir, dir;
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    int32_t step = 0;
    uint32_t offset = 0;
    bool ok = false;
    BenchSub() {
        oldDir = std::filesystem::current_path();
        dir = tv::BenchPlayerWorld_EnterFolder("tv_bench_sublevel", {"weapons", "common", "material"});
        if (dir.empty()) return;
        tv::Engine_StartProfile(APP_PROFILE_TOOL);
        FlowClock_Attach(&step, &offset);
        world = CubeWorld_Create(BENCHSUB_WORLD_NODES);
        Game_SetCurrentWorld(world);
        // 1,000 boxes of 2 m on a 40 x 25 grid 3 m apart, each asking for humans.
        std::ofstream out("part.qsc", std::ios::binary);
        out << "Task_DeclareParameters(\"AreaActivate\", \"Position\", \"ObjectPos\", \"Orientation\", \"Real32x9\", "
               "\"Dimensions\", \"Real32x3\", \"Criteria\", \"VarString\");\n";
        for (int i = 0; i < BENCHSUB_OBJECTS; i++) {
            char line[256];
            std::snprintf(line, sizeof(line),
                          "Task_New(-1, \"AreaActivate\", \"\", %.1f, %.1f, 4096, 0, 0, 0, 8192, 8192, 8192, "
                          "\"CRITERIA_HUMAN\");\n",
                          3.0 * BENCHSUB_METRE * (i % 40), 3.0 * BENCHSUB_METRE * (i / 40));
            out << line;
        }
        out.close();
        level = Level_Create(nullptr);
        ok = level != nullptr;
    }
    ~BenchSub() {
        if (level != nullptr) Task_Delete(level);
        LevelQTaskID_ClearAllDefined();
        Game_SetCurrentWorld(nullptr);
        if (world != nullptr) CubeWorld_Free(world);
        FlowClock_Attach(nullptr, nullptr);
        tv::Engine_StopProfile(APP_PROFILE_TOOL);
        std::filesystem::current_path(oldDir);
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
};

BenchSub& BenchSub_Get() {
    static BenchSub bench;
    return bench;
}

int BenchSub_Children(QTask* task) {
    int n = 0;
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) n++;
    return n;
}

constexpr int BENCHSUB_LIFTS = 100;
constexpr int BENCHSUB_TURN_EVERY = 90;
int32_t benchsub_up = 0;

// A lift with its two stops 10 m apart, 5 m/s at most, answering the
// published "BenchLifts.up" (or nothing when `commanded` is false).
QTask* BenchSub_Lift(QTask* level, int i, bool commanded) {
    QTask* task = Task_Create(Lift_Type, level, nullptr);
    Lift* lift = Lift_FromTask(task);
    for (int k = 0; k < 2; k++) {
        QTask* stop = Task_Create(Floor_Type, task, nullptr);
        Floor* f = Floor_FromTask(stop);
        f->position = Vec3d{3.0 * BENCHSUB_METRE * (i % 10), 3.0 * BENCHSUB_METRE * (i / 10), 10.0 * BENCHSUB_METRE * k};
        Matrix_SetIdentity(&f->orientation);
        Task_SendEvent(stop, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    lift->maxSpeed = 5.0f;
    lift->speedInertia = 0.05f;
    const char* up = commanded ? "BenchLifts.up" : "0";
    const char* down = commanded ? "BenchLifts.up == 0" : "0";
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &lift->floorUp.source, &up);
    ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &lift->floorDown.source, &down);
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    return task;
}

void BenchSub_LiftsStep(benchmark::State& state, bool commanded) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok || Lift_Type == QTASK_TYPE_UNDEFINED) {
        state.SkipWithError("the program did not start");
        return;
    }
    EditorRigidObj_PublishIntAs("BenchLifts", ".up", &benchsub_up, int32_t(sizeof(benchsub_up)));
    QTask* holder = Task_Create(QTask_GetTypeID(), bench.level, nullptr);
    for (int i = 0; i < BENCHSUB_LIFTS; i++) BenchSub_Lift(holder, i, commanded);
    int moving = 0;
    for (auto _ : state) {
        bench.step++;
        if (bench.step % BENCHSUB_TURN_EVERY == 0) benchsub_up = !benchsub_up;
        Task_RunChildren(holder);
    }
    for (QTask* t = Task_GetFirstChild(holder); t != nullptr; t = Task_GetNextSibling(t)) {
        moving += Lift_FromTask(t)->nCurrentFloor != 0 || Lift_FromTask(t)->isMoving;
    }
    if (commanded && state.iterations() > BENCHSUB_TURN_EVERY && moving == 0) {
        state.SkipWithError("no lift ever left its first stop");
    }
    Task_Delete(holder);
    EditorRigidObj_RemoveIntAs("BenchLifts", ".up");
    state.SetItemsProcessed(state.iterations() * BENCHSUB_LIFTS);
}

void BM_LiftsStep100(benchmark::State& state) { BenchSub_LiftsStep(state, true); }
void BM_LiftsStandStep100(benchmark::State& state) { BenchSub_LiftsStep(state, false); }

constexpr int BENCHSUB_ELEVATORS = 100;
constexpr int BENCHSUB_PATH_ID = 900;

// The shaft: four waypoints 3 m apart straight up, published under its level id.
QTask* BenchSub_Shaft(QTask* parent) {
    QTask* path = Task_Create(SplineObj_Type, parent, nullptr);
    LevelQTaskID_Define(path, BENCHSUB_PATH_ID);
    for (int k = 0; k < 4; k++) {
        auto* w = reinterpret_cast<SplineObjWaypoint*>(Task_Create(SplineObjWaypoint_Type, path, nullptr));
        w->position = Vec3d{100000.0, 100000.0, 100000.0 + 3.0 * BENCHSUB_METRE * k};
        Matrix_FromAngles(&w->orientation, 0.0f, 0.0f, 0.0f);
        Task_SendEvent(SplineObjWaypoint_AsTask(w), Param_GetUpdateInternalDataEvent(), nullptr);
    }
    Task_SendEvent(path, Param_GetUpdateInternalDataEvent(), nullptr);
    return path;
}

void BenchSub_ElevatorsStep(benchmark::State& state, bool commanded) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok || Elevator_Type == QTASK_TYPE_UNDEFINED) {
        state.SkipWithError("the program did not start");
        return;
    }
    EditorRigidObj_PublishIntAs("BenchLifts", ".up", &benchsub_up, int32_t(sizeof(benchsub_up)));
    QTask* holder = Task_Create(QTask_GetTypeID(), bench.level, nullptr);
    QTask* shaft = BenchSub_Shaft(holder);
    const char* up = commanded ? "BenchLifts.up" : "0";
    const char* down = commanded ? "BenchLifts.up == 0" : "0";
    for (int i = 0; i < BENCHSUB_ELEVATORS; i++) {
        Elevator* e = Elevator_FromTask(Task_Create(Elevator_Type, holder, nullptr));
        e->splineId = BENCHSUB_PATH_ID;
        e->startDistance = 0.0f;
        e->maxSpeed = 2.0f;
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &e->floorUp.source, &up);
        ParamType_CallHandler(ParamType_GetVarString(), Param_GetSetEvent(), &e->floorDown.source, &down);
        Task_SendEvent(reinterpret_cast<QTask*>(e), Param_GetUpdateInternalDataEvent(), nullptr);
    }
    for (auto _ : state) {
        bench.step++;
        if (bench.step % BENCHSUB_TURN_EVERY == 0) benchsub_up = !benchsub_up;
        Task_RunChildren(holder);
    }
    double highest = 0.0;
    for (QTask* t = Task_GetFirstChild(holder); t != nullptr; t = Task_GetNextSibling(t)) {
        if (Elevator* e = Elevator_FromTask(t)) highest = e->vFloor > highest ? e->vFloor : highest;
    }
    if (commanded && state.iterations() > BENCHSUB_TURN_EVERY && highest <= 0.0) {
        state.SkipWithError("no car ever left the first floor");
    }
    LevelQTaskID_ClearDefined(shaft);
    Task_Delete(holder);
    EditorRigidObj_RemoveIntAs("BenchLifts", ".up");
    state.SetItemsProcessed(state.iterations() * BENCHSUB_ELEVATORS);
}

void BM_ElevatorsStep100(benchmark::State& state) { BenchSub_ElevatorsStep(state, true); }
void BM_ElevatorsStandStep100(benchmark::State& state) { BenchSub_ElevatorsStep(state, false); }

void BM_SubLevelApplyTwice1000(benchmark::State& state) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    QTask* sub = Task_Create(SubLevel_GetTypeID(), bench.level, nullptr);
    std::snprintf(SubLevel_FromTask(sub)->fileName, SUBLEVEL_FILENAME_SIZE, "%s", "part.qsc");
    for (auto _ : state) {
        Task_SendEvent(sub, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEvent(sub, Param_GetUpdateInternalDataEvent(), nullptr);
    }
    if (BenchSub_Children(sub) != BENCHSUB_OBJECTS) state.SkipWithError("the sub-level did not hold one copy");
    Task_Delete(sub);
    state.SetItemsProcessed(state.iterations() * 2 * BENCHSUB_OBJECTS);
}

void BM_ObjectFileLoadTwice1000Reference(benchmark::State& state) {
    BenchSub& bench = BenchSub_Get();
    if (!bench.ok) {
        state.SkipWithError("the program did not start");
        return;
    }
    QTask* holder = Task_Create(QTask_GetTypeID(), bench.level, nullptr);
    for (auto _ : state) {
        Task_DeleteChildren(holder);
        Task_LoadObjectFile("part.qsc", holder, 0);
        Task_DeleteChildren(holder);
        Task_LoadObjectFile("part.qsc", holder, 0);
    }
    if (BenchSub_Children(holder) != BENCHSUB_OBJECTS) state.SkipWithError("the file did not load");
    Task_Delete(holder);
    state.SetItemsProcessed(state.iterations() * 2 * BENCHSUB_OBJECTS);
}

}  // namespace

BENCHMARK(BM_LiftsStep100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiftsStandStep100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ElevatorsStep100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ElevatorsStandStep100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubLevelApplyTwice1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectFileLoadTwice1000Reference)->Unit(benchmark::kMillisecond);
TV_BENCHMARK_MAIN();
