// Tests of lifts: a lift without stops, a trip's speed cap, slow-down and
// one-step start and stop flags, the turn between the stops' orientations,
// the wait while "Can start" holds it, one move a simulation step, and
// commands that lead past the first or last stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
#include "objects/lift.h"
#include "core/serialize.h"
#include "script/script_expr.h"
#include "script/serialize_load.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"

namespace {

constexpr double kLiftMetre = 4096.0;
constexpr double kLiftPi = 3.14159265358979323846;

class LiftTest : public ::testing::Test {
protected:
    void SetUp() override {
        Game_SetMode(0);
        world_ = CubeWorld_Create(64);
        Game_SetCurrentWorld(world_);
        level_ = Level_Create(nullptr);
        FlowClock_Attach(&step_, &offset_);
        Script_RegisterIntVariable("lifttest_gate", &gate_);
    }
    void TearDown() override {
        for (QTask* t : defined_) LevelQTaskID_ClearDefined(t);
        Task_Delete(level_);
        Script_RemoveSymbol("lifttest_gate");
        FlowClock_Attach(nullptr, nullptr);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world_);
    }

    static QTask* Task(Lift* l) { return reinterpret_cast<QTask*>(l); }
    static void SetText(LevelExpression* e, const char* text) {
        if (e->source != nullptr) Mem_Free(e->source);
        const size_t n = std::strlen(text);
        e->source = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(e->source, text, n + 1);
    }
    // A lift with stops at the given heights (metres), the stop i turned by
    // i quarter turns about z.
    Lift* Make(const std::vector<double>& heights, const char* up = "", const char* down = "",
               const char* canStart = "") {
        Lift* l = Lift_FromTask(Task_Create(Lift_Type, level_, nullptr));
        for (size_t i = 0; i < heights.size(); i++) {
            Floor* f = Floor_FromTask(Task_Create(Floor_Type, Task(l), nullptr));
            f->position = Vec3d{1000.0, 2000.0, heights[i] * kLiftMetre};
            Matrix_SetRotationZ(&f->orientation, float(double(i) * kLiftPi / 2.0));
            floors_.push_back(reinterpret_cast<QTask*>(f));
        }
        SetText(&l->floorUp, up);
        SetText(&l->floorDown, down);
        SetText(&l->canStart, canStart);
        Apply(l);
        return l;
    }
    static void Apply(Lift* l) { Task_SendEvent(Task(l), Param_GetUpdateInternalDataEvent(), nullptr); }
    void Step(Lift* l, int steps = 1) {
        for (int i = 0; i < steps; i++) {
            step_++;
            Task_SendEventNoArg(Task(l), QTASK_EVENT_RUN);
        }
    }
    int Define(QTask* task, int id) {
        LevelQTaskID_Define(task, id);
        defined_.push_back(task);
        return id;
    }
    static const Vec3d& Position(Lift* l) { return l->rigid.model.base.obj.position; }

    CubeWorld* world_ = nullptr;
    QTask* level_ = nullptr;
    int32_t step_ = 0;
    uint32_t offset_ = 0;
    int32_t gate_ = 0;
    std::vector<QTask*> floors_;
    std::vector<QTask*> defined_;
};

TEST_F(LiftTest, WithoutStopsStaysAtTheOriginWithTheIdentityAndNeverMoves) {
    Lift* l = Make({}, "1", "0", "1");
    Step(l, 60);
    EXPECT_EQ(Position(l).x, 0.0);
    EXPECT_EQ(Position(l).y, 0.0);
    EXPECT_EQ(Position(l).z, 0.0);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; i++) EXPECT_EQ(l->rigid.model.orientation.m[i], identity[i]) << i;
    EXPECT_EQ(l->isMoving, 0);
    EXPECT_EQ(l->nCurrentFloor, 0);
}

// 10 m at 5 m/s: a trip takes at least 2 s (60 steps) at the cap of 1/60 of
// the trip a step, slows in its last tenth and never creeps below 0.001.
TEST_F(LiftTest, ATenMetreTripIsCappedSlowsInItsLastTenthAndFlagsStartAndStopOnce) {
    Lift* l = Make({0.0, 10.0}, "1");
    ASSERT_EQ(l->vPos, 1.0f);
    const float cap = float(5.0 * 4096.0 * 0.033333335 / (10.0 * kLiftMetre));
    EXPECT_NEAR(cap, 0.0167f, 0.0001f);
    int starts = 0, stops = 0, steps = 0;
    float fastest = 0.0f;
    for (int i = 0; i < 400; i++) {
        float before = l->vPos;
        Step(l);
        // A trip begins from 0: the step that sets it up covers its first part.
        if (l->isStart) before = 0.0f;
        starts += l->isStart;
        stops += l->isStop;
        if (l->isMoving) steps++;
        const float covered = l->isMoving ? l->vPos - before : 0.0f;
        fastest = std::max(fastest, covered);
        if (l->isMoving && before >= 0.9f && l->vPos < 1.0f) {
            EXPECT_GE(covered, 0.001f - 1e-6f) << "step " << i;
        }
        EXPECT_LE(covered, cap + 1e-6f) << "step " << i;
        // The position follows the progress on the straight line.
        EXPECT_NEAR(Position(l).z, double(l->vPos) * 10.0 * kLiftMetre, 0.5) << "step " << i;
    }
    EXPECT_NEAR(fastest, cap, 1e-5f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    EXPECT_GE(steps, 60);
    EXPECT_LT(steps, 120);
    EXPECT_EQ(l->vPos, 1.0f);
    EXPECT_EQ(l->nCurrentFloor, 1) << "up at the last stop starts no trip";
    EXPECT_EQ(Position(l).z, 10.0 * kLiftMetre);
}

TEST_F(LiftTest, TurnsBetweenTheStopsOrientationsWithTheProgress) {
    Lift* l = Make({0.0, 4.0}, "1");
    for (int i = 0; i < 200 && !(l->isStop); i++) {
        Step(l);
        // The second stop is a quarter turn about z: the x axis turns by progress x 90 degrees.
        const double angle = double(l->vPos) * kLiftPi / 2.0;
        EXPECT_NEAR(l->rigid.model.orientation.m[0], std::cos(angle), 1e-3) << "progress " << l->vPos;
        EXPECT_NEAR(std::fabs(l->rigid.model.orientation.m[3]), std::sin(angle), 1e-3) << "progress " << l->vPos;
    }
    EXPECT_EQ(l->isStop, 1);
}

TEST_F(LiftTest, WhileCanStartHoldsATripTheWaitIsCountedAndAChangeResetsIt) {
    gate_ = 0;
    Lift* l = Make({0.0, 5.0}, "1", "", "lifttest_gate");
    std::vector<int32_t> counts;
    for (int i = 0; i < 5; i++) {
        Step(l);
        counts.push_back(l->nInactive);
        EXPECT_EQ(l->isMoving, 0);
    }
    // The first step changes can-start from the level's 1 to 0.
    EXPECT_EQ(counts, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(l->vPos, 0.0f);
    gate_ = 1;
    Step(l);
    EXPECT_EQ(l->nInactive, 0);
    EXPECT_EQ(l->isMoving, 1);
    EXPECT_EQ(l->isStart, 1);
}

TEST_F(LiftTest, RunTwiceInOneSimulationStepMovesOnce) {
    Lift* l = Make({0.0, 10.0}, "1");
    Step(l, 3);
    const float once = l->vPos;
    Task_SendEventNoArg(Task(l), QTASK_EVENT_RUN);  // the same step again, as an attachment would
    EXPECT_EQ(l->vPos, once);
    Step(l);
    EXPECT_GT(l->vPos, once);
}

// Commands that lead past the ends of the stops start no trip.
TEST_F(LiftTest, CommandsPastTheFirstOrLastStopChangeNothing) {
    struct Case {
        const char* name;
        int startStop;
        const char* up;
        const char* down;
    };
    const Case cases[] = {
        {"up at the last", 2, "1", "0"},
        {"down at the first", 0, "0", "1"},
        {"down at the first with up too", 0, "1", "1"},
    };
    int id = 200;
    for (const Case& c : cases) {
        floors_.clear();
        Lift* l = Make({0.0, 3.0, 6.0});
        l->startFloorId = Define(floors_[size_t(c.startStop)], id++);
        SetText(&l->floorUp, c.up);
        SetText(&l->floorDown, c.down);
        Apply(l);
        ASSERT_EQ(l->nCurrentFloor, c.startStop) << c.name;
        const double z = Position(l).z;
        int starts = 0;
        for (int i = 0; i < 30; i++) {
            Step(l);
            starts += l->isStart;
        }
        EXPECT_EQ(starts, 0) << c.name;
        EXPECT_EQ(l->vPos, 1.0f) << c.name;
        EXPECT_EQ(Position(l).z, z) << c.name;
        EXPECT_EQ(l->nCurrentFloor, c.startStop) << c.name;
        Task_Delete(Task(l));
    }
}

TEST_F(LiftTest, ScriptsSeeTheCurrentStopAndTheMotionFlags) {
    Lift* l = Make({0.0, 1.0}, "1");
    Define(Task(l), 300);
    Task_SendEventNoArg(Task(l), QTask_GetRegisterLevelScriptSymbolsEvent());
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(Task(l), unique, sizeof(unique));
    const std::string prefix = std::string(unique) + ".";
    Step(l);
    EXPECT_EQ(Script_EvalRealTextValue((prefix + "isStart").c_str()), 1.0);
    EXPECT_EQ(Script_EvalRealTextValue((prefix + "isMoving").c_str()), 1.0);
    for (int i = 0; i < 200 && !l->isStop; i++) Step(l);
    EXPECT_EQ(Script_EvalRealTextValue((prefix + "isStop").c_str()), 1.0);
    Step(l);
    EXPECT_EQ(Script_EvalRealTextValue((prefix + "nCurrentFloor").c_str()), 1.0);
    EXPECT_EQ(Script_EvalRealTextValue((prefix + "nInactive").c_str()), 0.0);
}

TEST_F(LiftTest, ASavedTripResumesToTheSameStop) {
    Lift* l = Make({0.0, 10.0, 20.0}, "1");
    Define(Task(l), 310);
    for (size_t i = 0; i < floors_.size(); i++) Define(floors_[i], 311 + int(i));
    Step(l, 20);
    const float saved = l->vPos;
    ASSERT_GT(saved, 0.0f);
    ASSERT_LT(saved, 1.0f);
    ASSERT_EQ(Serialize_Serialize("lift_state.qsc", level_), 1);
    // As a fresh load leaves it: at its start stop.
    Apply(l);
    ASSERT_EQ(l->vPos, 1.0f);
    Serialize_DeSerialize("lift_state.qsc", level_);
    EXPECT_EQ(l->vPos, saved);
    EXPECT_EQ(l->nFloorCache, 1);
    EXPECT_EQ(l->isMoving, 1);
    SetText(&l->floorUp, "0");
    Apply(l);  // compiles the changed command; a real load keeps its state through the restore only
    Serialize_DeSerialize("lift_state.qsc", level_);
    int stops = 0;
    for (int i = 0; i < 200; i++) {
        Step(l);
        stops += l->isStop;
    }
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(l->nCurrentFloor, 1);
    EXPECT_EQ(Position(l).z, 10.0 * kLiftMetre) << "the trip the save was on ends at its stop";
}

}  // namespace
