// Tests of elevators: the fractional floor along the path (with waypoints at
// the same distance), the floor commands' edges and the wanted-floor flags,
// the speed cap and the slow-down over the last four metres, the linear ride
// keeping the car's orientation and a path of no length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "objects/elevator.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/cubeworld.h"
#include "world/splineobj.h"

namespace {

// World units in one metre. Waypoint helpers take metres and multiply by this, while distances
// along the path stay in units: 10 m is 40960, and the 16384 used for the slow-down is 4 m.
constexpr double kElevatorMetre = 4096.0;
constexpr int32_t kElevatorPathId = 410;
constexpr int32_t kElevatorCarId = 411;

// Calls the floor function directly with plain arrays, so no world, path or car is needed here.
TEST(ElevatorFloor, TheFractionalFloorOfADistance) {
    struct Case {
        const char* name;
        // Distances from the start to each waypoint, not the lengths of single spans. With {0,
        // 100, 200, 300}, distance 150 lies 50 into the 100 between waypoints 1 and 2, giving 1.5.
        std::vector<float> lengths;
        float distance;
        double floor;
    };
    // Where waypoints share a distance, the highest index among them wins: 100 in {0, 100, 100,
    // 200} is floor 2, and three zeros also give 2. Distances past the end clamp to the last
    // index, and an empty list gives 0.
    const Case cases[] = {
        {"half-way between 1 and 2", {0, 100, 200, 300}, 150, 1.5},
        {"at the first", {0, 100, 200, 300}, 0, 0.0},
        {"a quarter into the first span", {0, 100, 200, 300}, 25, 0.25},
        {"at the last", {0, 100, 200, 300}, 300, 3.0},
        {"beyond the last", {0, 100, 200, 300}, 400, 3.0},
        {"at two waypoints in one place", {0, 100, 100, 200}, 100, 2.0},
        {"before two waypoints in one place", {0, 100, 100, 200}, 50, 0.5},
        {"all waypoints in one place", {0, 0, 0}, 0, 2.0},
        {"one waypoint", {0}, 0, 0.0},
        {"no waypoint", {}, 10, 0.0},
    };
    for (const Case& c : cases) {
        const double f = Elevator_FloorAt(c.lengths.data(), int32_t(c.lengths.size()), c.distance);
        EXPECT_TRUE(std::isfinite(f)) << c.name;
        EXPECT_DOUBLE_EQ(f, c.floor) << c.name;
    }
}

// The labels object files use, in order, at the end of each type's list.
TEST(ElevatorFloor, TheParameterListsEndWithTheirLabelsInOrder) {
    std::vector<std::string> car = {"Position", "Orientation", "Model", "SplineObj taskid", "Linear",
                                    "Force orientation", "Pos", "Max speed", "Speed inertia", "Floor down",
                                    "Floor up", "Can start"};
    for (int i = 0; i < 10; i++) car.push_back("Wanted floor " + std::to_string(i));
    for (const char* s : {"Start sound", "Stop sound", "Move sound"}) car.push_back(s);
    const std::vector<std::string> indicator = {"Position", "Orientation", "On model", "Off model",
                                                "Sound", "On", "SoundOnExpression"};
    const struct {
        uint16_t type;
        const std::vector<std::string>* labels;
    } lists[] = {{Elevator_Type, &car}, {ElevatorFloorIndicator_Type, &indicator}};
    for (const auto& l : lists) {
        const ParamList* list = ParamList_GetForType(l.type);
        ASSERT_NE(list, nullptr);
        // Must hold before the tail index below is computed, since a shorter list would make it
        // negative.
        ASSERT_GE(list->count, int32_t(l.labels->size()));
        // Compares the tail alone, so entries ahead of these labels may change freely. The car has
        // 12 + 10 + 3 = 25 labels, so in a list of 30 the comparison would start at entry 5.
        const int32_t first = list->count - int32_t(l.labels->size());
        for (size_t i = 0; i < l.labels->size(); i++) {
            EXPECT_EQ(std::string(list->entries[first + int32_t(i)].name), (*l.labels)[i]) << i;
        }
    }
}

// Gives each test a world, a level, an empty path with a known id, a clock and three script
// variables. Tests add waypoints, make a car, fill in its fields, apply them and then step it.
// Cars and the path hang under the level, so deleting the level in TearDown removes whatever a
// test left there.
class ElevatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Game_SetMode(0);
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        level_ = Level_Create(nullptr);
        // The clock is attached to the fixture's own counters, so adding to step_ is what moves
        // time on.
        FlowClock_Attach(&step_, &offset_);
        // The variables are registered by address: a test assigns up_, down_ or pin_ and
        // expressions naming them see the new value on the next step.
        Script_RegisterIntVariable("elevatortest_up", &up_);
        Script_RegisterIntVariable("elevatortest_down", &down_);
        Script_RegisterIntVariable("elevatortest_pin", &pin_);
        path_ = Task_Create(SplineObj_Type, level_, nullptr);
        Define(path_, kElevatorPathId);
    }
    // Order matters: ids are cleared while their tasks still exist, and the level goes before the
    // world it lives in. The clock is detached because the counters it points to end with the
    // fixture.
    void TearDown() override {
        for (QTask* t : defined_) LevelQTaskID_ClearDefined(t);
        Task_Delete(level_);
        for (const char* name : {"elevatortest_up", "elevatortest_down", "elevatortest_pin"}) Script_RemoveSymbol(name);
        FlowClock_Attach(nullptr, nullptr);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
    }

    // Records the task so that TearDown can clear its id. A task given an id here must therefore
    // still be alive at TearDown.
    void Define(QTask* task, int id) {
        LevelQTaskID_Define(task, id);
        defined_.push_back(task);
    }
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    // A waypoint appended to the path at p (metres), travelling along x turned by yaw.
    void Waypoint(Vec3d p, float yaw = 0.0f) {
        // Created as a child of the path, so the order of calls gives the floor numbers, starting
        // from 0.
        SplineObjWaypoint* w = reinterpret_cast<SplineObjWaypoint*>(Task_Create(SplineObjWaypoint_Type, path_, nullptr));
        // Offset from the world origin: x = 10 m becomes 100000 + 40960 = 140960. Position checks
        // in the tests add the same 100000.
        w->position = Vec3d{100000.0 + p.x * kElevatorMetre, 100000.0 + p.y * kElevatorMetre,
                            100000.0 + p.z * kElevatorMetre};
        Matrix_FromAngles(&w->orientation, 0.0f, 0.0f, yaw);
        Update(SplineObjWaypoint_AsTask(w));
    }
    // Replaces the expression's text with a heap copy, freeing the old one first. The copy must
    // come from Mem_Alloc because the next call releases it with Mem_Free. An empty text still
    // gets one byte for its terminator.
    static void SetText(LevelExpression* e, const char* text) {
        if (e->source != nullptr) Mem_Free(e->source);
        const size_t n = std::strlen(text);
        e->source = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(e->source, text, n + 1);
    }
    // Returns a car whose fields are set but not yet applied, so a test can change more of them
    // before Apply. The start position is in units along the path, not metres. A canStart of "0"
    // holds the car in place.
    Elevator* Car(float pos, const char* canStart = "") {
        Elevator* e = Elevator_FromTask(Task_Create(Elevator_Type, level_, nullptr));
        e->splineId = kElevatorPathId;
        e->startDistance = pos;
        SetText(&e->canStart, canStart);
        return e;
    }
    static QTask* Task(Elevator* e) { return reinterpret_cast<QTask*>(e); }
    static void Apply(Elevator* e) { Update(Task(e)); }
    void Step(Elevator* e, int steps = 1) {
        for (int i = 0; i < steps; i++) {
            // The clock advances before the run event, so successive runs fall on different steps.
            step_++;
            Task_SendEventNoArg(Task(e), QTASK_EVENT_RUN);
        }
    }
    void Straight(int count, double spacing) {
        for (int i = 0; i < count; i++) Waypoint({double(i) * spacing, 0.0, 0.0});
    }

    CubeWorld* world_ = nullptr;
    QTask* level_ = nullptr;
    QTask* path_ = nullptr;
    int32_t step_ = 0;
    uint32_t offset_ = 0;
    int32_t up_ = 0, down_ = 0, pin_ = 0;
    std::vector<QTask*> defined_;
};

TEST_F(ElevatorTest, HalfWayBetweenTheSecondAndThirdOfFourWaypointsIsFloorOneAndAHalf) {
    Straight(4, 10.0);
    // Averages the two waypoint distances, about 40960 and 81920 on this straight path, to get a
    // start near 61440 units.
    const float half = 0.5f * (SplineObj_GetLengthToWaypoint(kElevatorPathId, 1) +
                               SplineObj_GetLengthToWaypoint(kElevatorPathId, 2));
    Elevator* e = Car(half, "0");
    Apply(e);
    // The id and the symbol registration come before the script lookup below, which reads vFloor
    // through the car's unique name.
    Define(Task(e), kElevatorCarId);
    Task_SendEventNoArg(Task(e), QTask_GetRegisterLevelScriptSymbolsEvent());
    Step(e);
    EXPECT_NEAR(e->vFloor, 1.5, 1e-6);
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(Task(e), unique, sizeof(unique));
    EXPECT_NEAR(Script_EvalRealTextValue((std::string(unique) + ".vFloor").c_str()), 1.5, 1e-6);
    // isMoving reports that the car is away from its wanted floor, even though can-start stops it
    // from covering any distance.
    EXPECT_EQ(e->isMoving, 1) << "held away from its wanted floor 0";
    EXPECT_EQ(e->distance, half) << "held by can-start";
}

// A car read from a level file before its path takes its place once the level has loaded.
TEST_F(ElevatorTest, ACarMadeBeforeItsPathIsPlacedAtItsStartAfterTheLoad) {
    Elevator* e = Car(float(15.0 * kElevatorMetre), "0");
    // The path task exists but has no waypoints yet, so the car cannot be placed here. Its start
    // distance has to survive until the after-load event, which puts it 15 m along, at floor 1.5.
    Apply(e);
    Straight(3, 10.0);
    Task_SendEventNoArg(Task(e), QTask_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(e->distance, float(15.0 * kElevatorMetre));
    EXPECT_NEAR(e->rigid.model.base.obj.position.x, 100000.0 + 15.0 * kElevatorMetre, 1.0);
    Step(e);
    EXPECT_NEAR(e->vFloor, 1.5, 1e-3);
}

TEST_F(ElevatorTest, AHeldCommandMovesTheWantedFloorByOneAndAWantedFlagPinsIt) {
    Straight(4, 5.0);
    // Can-start is held at 0, so the car stays put and the steps change the wanted floor alone.
    Elevator* e = Car(0.0f, "0");
    SetText(&e->floorUp, "elevatortest_up");
    SetText(&e->floorDown, "elevatortest_down");
    SetText(&e->wantedFloor[3], "elevatortest_pin");
    Apply(e);
    up_ = 1;
    // Six steps with the command held count as one rise: the wanted floor goes from 0 to 1, not to
    // 6.
    Step(e, 6);
    EXPECT_EQ(e->nWantedFloor, 1);
    up_ = 0;
    // A step with the command low is needed for the car to see the release; without it the next
    // up_ = 1 would not be a new rise.
    Step(e);
    up_ = 1;
    Step(e, 3);
    EXPECT_EQ(e->nWantedFloor, 2);
    up_ = 0;
    pin_ = 1;
    Step(e);
    EXPECT_EQ(e->nWantedFloor, 3);
    EXPECT_EQ(e->isWantedFloor[3], 1);
    // Down rises while the flag for floor 3 is still set: this step gives 3 - 1 = 2. On the next
    // step down is merely held, so the flag takes the wanted floor back to 3.
    down_ = 1;
    Step(e);
    EXPECT_EQ(e->nWantedFloor, 2) << "the down edge wins its step";
    Step(e);
    EXPECT_EQ(e->nWantedFloor, 3) << "the held flag pins it again";
    // Up at the last floor stays there.
    pin_ = 0;
    down_ = 0;
    up_ = 0;
    Step(e);
    up_ = 1;
    Step(e);
    EXPECT_EQ(e->nWantedFloor, 3);
}

// 10 m away at 5 m/s: at most 5 x 136.53334 units a step; inside 4 m slower
// with the distance left, never below 0.1 m/s.
TEST_F(ElevatorTest, TheCarIsCappedAtItsTopSpeedAndSlowsOverTheLastFourMetres) {
    // From floor 0, its wanted floor, to floor 1 10 m along.
    Straight(2, 10.0);
    const float target = SplineObj_GetLengthToWaypoint(kElevatorPathId, 1);
    ASSERT_NEAR(target, 10.0 * kElevatorMetre, 1.0);
    Elevator* e = Car(0.0f);
    // A constant expression keeps floor 1 wanted on every step, so no command is needed to start
    // the ride.
    SetText(&e->wantedFloor[1], "1");
    Apply(e);
    float fastest = 0.0f, last = 1.0e9f;
    int stops = 0, starts = 0;
    // The step limit only keeps a car that never arrives from looping for ever; the distance check
    // after the loop then fails.
    for (int i = 0; i < 300 && e->distance != target; i++) {
        const float before = e->distance;
        Step(e);
        const float covered = e->distance - before;
        // Summing the flags over the ride shows that each is raised for a single step: one that
        // stayed set would count more than 1.
        starts += e->isStart;
        stops += e->isStop;
        fastest = std::max(fastest, covered);
        EXPECT_LE(covered, 682.67f) << "step " << i;
        // Uses the distance left before the step. From there on no step may cover more than the
        // one before it, apart from a small rounding margin.
        if (target - before < 16384.0f) {
            EXPECT_LE(covered, last + 0.01f) << "step " << i;
            // The arriving step is exempt from the lower bound of about 13.65 units, because it
            // covers just what is left.
            if (e->distance != target) {
                EXPECT_GE(covered, 0.1f * 136.53334f - 0.01f) << "step " << i;
            }
        }
        last = covered;
    }
    EXPECT_NEAR(fastest, 682.6667f, 0.01f);
    EXPECT_EQ(e->distance, target);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(e->isMoving, 0);
    EXPECT_NEAR(e->vFloor, 1.0, 1e-6);
    // Standing at the wanted floor counts from the arrival step on.
    Step(e, 3);
    // The arrival step counts as 1 and the three steps after it bring the count to 4.
    EXPECT_EQ(e->nInactive, 4);
}

TEST_F(ElevatorTest, ALinearRideKeepsTheCarsOrientationOnTheStraightLine) {
    Waypoint({0.0, 0.0, 0.0});
    // The middle waypoint lies 5 m off the straight line between the ends and is turned, so
    // following the curve or its orientation would show up in the checks below.
    Waypoint({10.0, 5.0, 0.0}, 0.8f);
    Waypoint({20.0, 0.0, 3.0}, -0.5f);
    Elevator* e = Car(0.0f);
    e->isLinear = 1;
    Matrix_SetRotationZ(&e->orientation, 0.5f);
    SetText(&e->wantedFloor[2], "1");
    Apply(e);
    const Matrix33 placed = e->rigid.model.orientation;
    const float length = SplineObj_GetLength(kElevatorPathId);
    for (int i = 0; i < 400 && !e->isStop; i++) {
        Step(e);
        for (int k = 0; k < 9; k++) ASSERT_EQ(e->rigid.model.orientation.m[k], placed.m[k]) << "step " << i;
        // The share of the curved path's length covered is also the share of the straight line
        // from first to last waypoint. At t = 0.5 the car is 10 m along x and 1.5 m along z, with
        // y unchanged.
        const double t = double(e->distance) / double(length);
        const Vec3d& p = e->rigid.model.base.obj.position;
        EXPECT_NEAR(p.x, 100000.0 + t * 20.0 * kElevatorMetre, 1.0) << "step " << i;
        EXPECT_NEAR(p.z, 100000.0 + t * 3.0 * kElevatorMetre, 1.0) << "step " << i;
        EXPECT_NEAR(p.y, 100000.0, 1e-6) << "step " << i;
    }
    // Tells an arrival apart from running out of the 400 steps.
    EXPECT_EQ(e->isStop, 1);
}

// Both waypoints lie at distance 0, so a share of the length would be 0 / 0. The curved and the
// linear ride must both stay finite and count as arrived at floor 1 without moving.
TEST_F(ElevatorTest, APathOfNoLengthIsArrivalNotADivisionByZero) {
    Waypoint({1.0, 1.0, 1.0});
    Waypoint({1.0, 1.0, 1.0});
    for (uint8_t linear : {uint8_t(0), uint8_t(1)}) {
        Elevator* e = Car(0.0f);
        e->isLinear = linear;
        SetText(&e->wantedFloor[1], "1");
        Apply(e);
        Step(e, 5);
        const Vec3d& p = e->rigid.model.base.obj.position;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << int(linear);
        EXPECT_TRUE(std::isfinite(e->vFloor)) << int(linear);
        EXPECT_EQ(e->isMoving, 0) << int(linear);
        EXPECT_EQ(e->distance, 0.0f) << int(linear);
        Task_Delete(Task(e));
    }
}

// The indicator shows its "On model" while "On" holds and starts its sound
// when the sound expression rises: one instance for a held (or absent)
// expression, not one a step.
TEST_F(ElevatorTest, AnIndicatorShowsItsModelsAndStartsItsSoundOnceForAHeldExpression) {
    // The definition file has to be written before the sound system is created, which reads it
    // from this folder.
    std::filesystem::create_directories("elevatorsounds");
    std::FILE* file = std::fopen("elevatorsounds/sounds.qsc", "w");
    ASSERT_NE(file, nullptr);
    // Looped: an instance lives until it is stopped.
    std::fprintf(file, "DefineSound(\"ind_chime\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, TRUE);\r\n");
    std::fclose(file);
    QTask* sounds = SoundSys_Create(nullptr, "LOCAL:elevatorsounds");
    ASSERT_NE(sounds, nullptr);
    ASSERT_NE(SoundDef_Find("ind_chime"), nullptr);
    QTask* dynamic = Task_Create(Dynamic_GetTypeID(), level_, nullptr);
    // Playing instances appear as children of the Dynamic task, so counting its children counts
    // the sounds started.
    const auto instances = [dynamic] {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(dynamic); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    };
    struct Case {
        const char* name;
        const char* soundOn;
        int expected;
    };
    const Case cases[] = {
        {"no sound expression", "", 1},
        {"a held expression", "elevatortest_pin", 1},
    };
    pin_ = 1;
    for (const Case& c : cases) {
        // Looped instances outlive the indicator that started them, so they are removed here to
        // keep one case out of the next one's count.
        Task_DeleteChildren(dynamic);
        QTask* task = Task_Create(ElevatorFloorIndicator_Type, level_, nullptr);
        ElevatorFloorIndicator* f = ElevatorFloorIndicator_FromTask(task);
        ASSERT_NE(f, nullptr);
        std::snprintf(f->onModel, sizeof(f->onModel), "700_01_1");
        std::snprintf(f->sound, sizeof(f->sound), "ind_chime");
        SetText(&f->on, "elevatortest_up");
        SetText(&f->soundOn, c.soundOn);
        Update(task);
        up_ = 0;
        // Ten steps must leave one instance. "On" is 0 throughout, so the sound starts
        // independently of the model shown.
        for (int i = 0; i < 10; i++) {
            step_++;
            Task_SendEventNoArg(task, QTASK_EVENT_RUN);
        }
        EXPECT_EQ(instances(), c.expected) << c.name;
        EXPECT_EQ(f->rigid.model.model, nullptr) << c.name << ": off shows the empty off model";
        up_ = 1;
        Task_SendEventNoArg(task, QTASK_EVENT_RUN);
        EXPECT_NE(f->rigid.model.model, nullptr) << c.name << ": on shows the on model";
        Task_Delete(task);
    }
    // A new rise after the instance has ended starts the sound again.
    pin_ = 0;
    Task_DeleteChildren(dynamic);
    QTask* task = Task_Create(ElevatorFloorIndicator_Type, level_, nullptr);
    ElevatorFloorIndicator* f = ElevatorFloorIndicator_FromTask(task);
    std::snprintf(f->sound, sizeof(f->sound), "ind_chime");
    SetText(&f->soundOn, "elevatortest_pin");
    Update(task);
    // The expression rises at index 1 and again at index 4. The instance is deleted at index 3
    // while it is low, so the count goes 0, 1, 1, 0, 1, 1, 1, and the held steps add none.
    const int pattern[] = {0, 1, 1, 0, 1, 1, 1};
    const int expected[] = {0, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < sizeof(pattern) / sizeof(pattern[0]); i++) {
        pin_ = pattern[i];
        if (i == 3) Task_DeleteChildren(dynamic);  // the instance ends
        step_++;
        Task_SendEventNoArg(task, QTASK_EVENT_RUN);
        EXPECT_EQ(instances(), i == 3 ? 0 : expected[i]) << "step " << i;
    }
    Task_Delete(task);
    Task_Delete(dynamic);
    // Created without a parent, so deleting the level would not reach it. It goes last, after the
    // indicator and the instances that use its sounds.
    Task_Delete(sounds);
}

}  // namespace
