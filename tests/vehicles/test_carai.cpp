// Car drivers and loose physics objects: the driver's speed controller and
// steering, its patrol commands over a navigation graph, its stop by the
// driving expression, its death by a shot, the drivers that do nothing, and
// the resting physics object that is not stepped until hit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/aigraph.h"
#include "car_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/serialize_load.h"
#include "game/patrolpath.h"
#include "script/script_expr.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"

namespace {

using vtest::CarTest;
using vtest::kMetre;

// Degrees to radians: the steering function takes its heading in radians, while the cases below
// are written in degrees.
constexpr float kDeg = 3.14159265f / 180.0f;

// The expected values follow thrust = real + (target - forward) / 100, held within 0 and 1. For a
// target of 30, a speed of 34 and a current thrust of 0.5 that gives 0.5 - 0.04 = 0.46. The brake
// is a separate decision: on when the excess is over 3 km/h or a stop is requested. A stop request
// therefore leaves the thrust at 0.6 in the fourth case.
TEST(CarAIControl, SpeedControllerBrakesOnlyWhenMoreThanThreeKmhTooFast) {
    struct Case {
        const char* name;
        float target, forward, real;
        uint8_t stop;
        float thrust, brake;
    };
    const Case cases[] = {
        {"4 km/h too fast brakes and lowers the thrust", 30.0f, 34.0f, 0.5f, 0, 0.46f, 1.0f},
        {"2 km/h too fast only lowers the thrust", 30.0f, 32.0f, 0.5f, 0, 0.48f, 0.0f},
        {"too slow raises the thrust", 30.0f, 20.0f, 0.5f, 0, 0.6f, 0.0f},
        {"a stop request brakes at any speed", 30.0f, 20.0f, 0.5f, 1, 0.6f, 1.0f},
        {"the thrust stays at most 1", 100.0f, 0.0f, 0.5f, 0, 1.0f, 0.0f},
        {"the thrust stays at least 0", 0.0f, 100.0f, 0.5f, 0, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // Both outputs start outside their valid range of 0 to 1, so a controller that left one of
        // them unwritten would fail the case.
        float thrust = -5.0f, brake = -5.0f;
        CarAI_SpeedControl(c.target, c.forward, c.real, c.stop, &thrust, &brake);
        EXPECT_NEAR(thrust, c.thrust, 1e-5f) << c.name;
        // The brake is either fully off or fully on, so it is compared exactly; the thrust is a
        // computed sum and needs a tolerance.
        EXPECT_EQ(brake, c.brake) << c.name;
    }
}

// A positive heading means the goal lies to the left and gives negative steering. Up to 10 degrees
// the steering grows by 1.9098593 per radian, so 9.99 degrees gives about a third of the lock;
// just past 10 degrees it jumps to the whole lock. The result is then scaled by 1 - 0.8 * thrust:
// 0.2 at full thrust, 0.6 at half.
TEST(CarAIControl, HeadingJustOverTenDegreesGivesFullLock) {
    struct Case {
        const char* name;
        float heading, thrust, steering;
    };
    const Case cases[] = {
        {"just over 10 degrees left: full lock", 10.01f * kDeg, 0.0f, -1.0f},
        {"just over 10 degrees right: full lock", -10.01f * kDeg, 0.0f, 1.0f},
        {"just under 10 degrees: proportional", 9.99f * kDeg, 0.0f, -9.99f * kDeg * 1.9098593f},
        {"straight ahead: none", 0.0f, 0.0f, 0.0f},
        {"full thrust keeps a fifth of the lock", 20.0f * kDeg, 1.0f, -0.2f},
        {"half thrust keeps six tenths", -20.0f * kDeg, 0.5f, 0.6f},
    };
    for (const Case& c : cases) EXPECT_NEAR(CarAI_Steer(c.heading, c.thrust), c.steering, 1e-5f) << c.name;
}

constexpr int kGraphId = 3831;
constexpr int kPathId = 3832;
constexpr int kDriverId = 3833;
// First id of the patrol commands, which count up from here. The gap above kDriverId leaves room
// for the tests that number several drivers from 3833 upwards.
constexpr int kCommandIds = 3840;

// A car on flat ground with a driver, a navigation graph of a straight road
// ahead (node 0 under the car, node 1 100 m ahead) and a patrol path.
class CarAITest : public CarTest {
protected:
    // The tasks made here must go before the base fixture tears down the level they hang from.
    // Clearing the defined flags frees the fixed ids, so the next test can define the same numbers
    // again.
    void TearDown() override {
        for (QTask* t : owned_) Task_Delete(t);
        owned_.clear();
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        CarTest::TearDown();
    }
    // Creates a task under the level, or under `parent`, and defines its level id unless `id` is
    // negative. A task with a given parent is not put in owned_, because its removal is left to
    // that parent.
    QTask* Own(uint16_t type, int id, QTask* parent = nullptr) {
        QTask* t = Task_Create(type, parent != nullptr ? parent : level_, nullptr);
        if (id >= 0) {
            LevelQTaskID_Define(t, id);
            ids_.push_back(id);
        }
        if (parent == nullptr) owned_.push_back(t);
        return t;
    }
    // Reads node1x_, so a test that wants the road to bend must set that field before calling this
    // or Standard.
    void MakeGraph() {
        // The cast holds only while the task is the first member of AIGraph.
        AIGraph* g = reinterpret_cast<AIGraph*>(Own(AIGraph_GetTypeID(), kGraphId));
        const Vec3d nodes[2] = {{0.0, 0.0, 0.0}, {node1x_, 100.0 * kMetre, 0.0}};
        for (int i = 0; i < 2; i++) Graph_CreateNode("", &g->graph, i, &nodes[i], 0.0f, 1.0f, nullptr, 0.0f, 0);
        Graph_CreateLink(&g->graph, 0, 1, 0);
    }
    // One patrol step in the order the tests write it. A node of -1 stands for commands that have
    // no destination; {WALKTO, 0, 1} drives to graph node 1.
    struct Command {
        int32_t command, parameter, node;
    };
    // Creates the commands as children of the path in list order, which is the order the driver
    // works through them. Ids run 3840, 3841 and so on, and each goes into ids_ so that TearDown
    // releases it.
    void MakePath(const std::vector<Command>& commands) {
        QTask* path = Own(PatrolPath_Type, kPathId);
        int id = kCommandIds;
        for (const Command& c : commands) {
            PatrolPathCommand* pc =
                reinterpret_cast<PatrolPathCommand*>(Task_Create(PatrolPathCommand_Type, path, nullptr));
            LevelQTaskID_Define(&pc->task, id);
            ids_.push_back(id++);
            pc->command = c.command;
            pc->parameter = c.parameter;
            pc->nodeId = c.node;
            // The command's fields must be filled before its update events go out; the path itself
            // is updated last, when its children are complete.
            Update(&pc->task);
        }
        Update(path);
    }
    // Sends the set-up events a task gets here in place of a level load, in this order. Callers
    // fill in the task's fields and define its id first.
    static void Update(QTask* task) {
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEventNoArg(task, QTask_GetUpdateInternalDataAfterLoadEvent());
        Task_SendEvent(task, QTask_GetRegisterLevelScriptSymbolsEvent(), nullptr);
    }
    // Replaces a string that the task owns: the old text goes back to the Mem heap and the new one
    // is allocated from it, since a literal could not be freed there later. A null field is
    // accepted. On a driver already set up, an update event must follow before the new text
    // counts.
    static void SetText(char** field, const char* text) {
        if (*field != nullptr) Mem_Free(*field);
        const size_t n = std::strlen(text);
        *field = static_cast<char*>(Mem_Alloc(1, n + 1));
        std::memcpy(*field, text, n + 1);
    }
    // The driver, a child of `parent` (the car when NULL).
    CarAI* MakeDriver(int graphId, int routeId, const char* expression = nullptr, QTask* parent = nullptr,
                      int id = kDriverId) {
        QTask* t = Task_Create(CarAI_Type, parent != nullptr ? parent : Task(car_), nullptr);
        // A driver under the car is left to the car's own deletion. One under another parent has
        // to be listed here, or it would outlive the test.
        if (parent != nullptr) owned_.push_back(t);
        LevelQTaskID_Define(t, id);
        ids_.push_back(id);
        CarAI* ai = CarAI_FromTask(t);
        // The ids and the expression are set before Update, so the driver's set-up events already
        // find them.
        ai->graphId = graphId;
        ai->routeId = routeId;
        if (expression != nullptr) SetText(&ai->driving.source, expression);
        Update(t);
        return ai;
    }
    static QTask* TaskOf(CarAI* ai) { return &ai->figure.bone.model.base.obj.task; }
    // Runs the driver by sending the run event straight to its task, so a test can count steps
    // exactly and check the state between two of them.
    static void Step(CarAI* ai, int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEventNoArg(TaskOf(ai), QTASK_EVENT_RUN);
    }
    // The order matters: the car must exist to be the driver's parent, and the graph and path ids
    // are defined before the driver that refers to them is set up.
    CarAI* Standard(const std::vector<Command>& commands, const char* expression = nullptr) {
        MakeCar(0.0);
        MakeGraph();
        MakePath(commands);
        return MakeDriver(kGraphId, kPathId, expression);
    }

    std::vector<QTask*> owned_;
    double node1x_ = 0.0;
    std::vector<int> ids_;
};

// Step 1 takes SETSPEED and moves on to DELAY, steps 2 and 3 are held, and step 4 starts the
// WALKTO. A delay of 0 thus still costs two steps.
TEST_F(CarAITest, DelayZeroHoldsTwoStepsAndSetSpeedWaitsForTheNextWalk) {
    CarAI* ai = Standard({{PATROLPATHCOMMAND_SETSPEED, 30, -1},
                          {PATROLPATHCOMMAND_DELAY, 0, -1},
                          {PATROLPATHCOMMAND_WALKTO, 0, 1}});
    Step(ai);
    // The commanded speed and the speed driven are two fields: the command fills commandSetSpeed,
    // and cruiseSpeed takes it over when the next WALKTO begins.
    EXPECT_EQ(ai->commandSetSpeed, 30.0f);
    EXPECT_EQ(ai->cruiseSpeed, 0.0f) << "SETSPEED does not change the speed driven now";
    ASSERT_NE(ai->cursor.current, nullptr);
    EXPECT_EQ(ai->cursor.current->command, PATROLPATHCOMMAND_DELAY) << "SETSPEED does not wait";
    for (int held = 0; held < 2; held++) {
        Step(ai);
        EXPECT_EQ(ai->brake, 1.0f) << "held step " << held;
        EXPECT_EQ(ai->stopRequest, 1) << "held step " << held;
    }
    ASSERT_NE(ai->cursor.current, nullptr);
    EXPECT_EQ(ai->cursor.current->command, PATROLPATHCOMMAND_WALKTO);
    Step(ai);
    EXPECT_EQ(ai->cruiseSpeed, 30.0f) << "the WALKTO drives at the set speed";
    EXPECT_EQ(ai->brake, 0.0f);
    EXPECT_GT(ai->thrust, 0.0f);
    EXPECT_EQ(ai->destNode, 1);
    // One step for SETSPEED, two held and one driving make 4; the counter also runs while the car
    // is held.
    EXPECT_EQ(ai->time, 4);
}

// The path alone would have the car driving by the third step, so the brake seen here comes from
// the expression. Unlike a DELAY, it also clears the driving flag.
TEST_F(CarAITest, DrivingExpressionZeroStopsTheCarAndNonZeroDrivesAgain) {
    CarAI* ai = Standard({{PATROLPATHCOMMAND_SETSPEED, 30, -1}, {PATROLPATHCOMMAND_WALKTO, 0, 1}}, "0");
    Step(ai, 3);
    EXPECT_EQ(ai->drivingFlag, 0) << "the idle animation plays";
    EXPECT_EQ(ai->brake, 1.0f);
    EXPECT_EQ(ai->speedTarget, 0.0f);
    EXPECT_EQ(ai->steering, 0.0f);
    EXPECT_EQ(ai->car->vehicle.brake, 1) << "the car got the brake";
    SetText(&ai->driving.source, "1");
    // Makes the driver take up the changed source text. The field was replaced behind its back,
    // and the first update event is enough for that.
    Task_SendEvent(TaskOf(ai), Param_GetUpdateInternalDataEvent(), nullptr);
    Step(ai, 2);
    EXPECT_EQ(ai->drivingFlag, 1) << "the driving animation plays again";
    EXPECT_EQ(ai->brake, 0.0f);
    EXPECT_GT(ai->thrust, 0.0f);
}

TEST_F(CarAITest, AHitOfOneWithFactorOneKillsTheDriverAndStopsTheCarButSparesIt) {
    CarAI* ai = Standard({{PATROLPATHCOMMAND_SETSPEED, 30, -1}, {PATROLPATHCOMMAND_WALKTO, 0, 1}});
    Step(ai, 3);
    // The car must be driving before the shot, otherwise the brake checked later would not prove
    // that the death caused it.
    ASSERT_EQ(ai->brake, 0.0f);
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(TaskOf(ai), unique, sizeof(unique));
    // The driver's state is also readable from level scripts under its unique name. Reading it
    // before and after the hit shows that the variable follows the field and is not a copy taken
    // at set-up.
    const std::string variable = std::string(unique) + ".isDead";
    EXPECT_EQ(Script_EvalRealTextValue(variable.c_str()), 0.0);
    WeaponHitInfo hit{};
    hit.damage = 1.0f;
    hit.direction = Vec3{0.0f, 1.0f, 0.0f};
    Task_SendEvent(TaskOf(ai), ObjMsg_GetWeaponHitEvent(), &hit);
    EXPECT_EQ(ai->isDead, 1);
    EXPECT_EQ(Script_EvalRealTextValue(variable.c_str()), 1.0);
    EXPECT_EQ(car_->destroyed, 0) << "the shot at the driver does not damage the car";
    EXPECT_EQ(car_->isExploded, 0);
    Step(ai, 2);
    EXPECT_EQ(ai->brake, 1.0f) << "a dead driver keeps sending the stop";
    EXPECT_EQ(ai->steering, 0.0f);
    EXPECT_EQ(car_->vehicle.brake, 1);
    // A second hit of 1.0 would bring the total to 2.0 if it still counted; it stays at 1.0.
    Task_SendEvent(TaskOf(ai), ObjMsg_GetWeaponHitEvent(), &hit);
    EXPECT_FLOAT_EQ(ai->damage.damage, 1.0f) << "a dead driver takes no more damage";
}

// A driver needs both a car among its ancestors and an id that leads to a real graph. Each case
// breaks one of these and expects the step to end before the counter or the controls are touched.
TEST_F(CarAITest, WithoutCarOrGraphNothingHappens) {
    struct Case {
        const char* name;
        bool underCar;
        int graph;  // 0: the graph, 1: none, 2: the patrol path's id
    };
    const Case cases[] = {
        {"no car among the ancestors", false, 0},
        {"no graph id", true, 1},
        {"a graph id naming another type", true, 2},
    };
    MakeCar(0.0);
    MakeGraph();
    MakePath({{PATROLPATHCOMMAND_SETSPEED, 30, -1}, {PATROLPATHCOMMAND_WALKTO, 0, 1}});
    int id = kDriverId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // kPathId is a defined id of a living task, so this case passes a plain lookup and is
        // caught only by the check of the task's type.
        const int graphId = c.graph == 0 ? kGraphId : c.graph == 1 ? -1 : kPathId;
        CarAI* ai = MakeDriver(graphId, kPathId, nullptr, c.underCar ? nullptr : level_, id++);
        // The car's controls are compared with their values before the steps, not with zero, so
        // the test does not depend on what MakeCar sets.
        const float steer = car_->vehicle.controlTargets[2];
        const float thrust = car_->vehicle.vIdealThrust;
        Step(ai, 3);
        EXPECT_EQ(ai->time, 0) << "no controls sent";
        EXPECT_EQ(ai->thrust, 0.0f);
        EXPECT_EQ(car_->vehicle.controlTargets[2], steer);
        EXPECT_EQ(car_->vehicle.vIdealThrust, thrust);
        // Removes the driver so that the next one has the car to itself. The driver under the
        // level is already in owned_; deleting it here would make TearDown delete it twice.
        if (c.underCar) Task_Delete(TaskOf(ai));
    }
}

// A loose crate of 20 kg lying still.
class GenericPhysicsObjTest : public CarTest {};

TEST_F(GenericPhysicsObjTest, ARestingObjectIsNotSteppedUntilHit) {
    QTask* t = Task_Create(GenericPhysicsObj_Type, level_, nullptr);
    PhysicsObj& p = reinterpret_cast<GenericPhysicsObj*>(t)->physics;
    // High above whatever the level holds, so that its contact point meets nothing.
    p.startPosition = Vec3d{0.0, 0.0, 409600.0};
    Task_SendEvent(t, Param_GetUpdateInternalDataEvent(), nullptr);
    PhysicsObjType crate{};
    crate.taskType = GenericPhysicsObj_Type;
    crate.mass = 20.0f;
    crate.dimensions[0] = crate.dimensions[1] = crate.dimensions[2] = 0.5f;
    // Limits for lying still: with zero velocity and no spin the crate is under both.
    crate.restSpeed = 1.0f;
    crate.restSpin = 0.001f;
    // One contact point (at the origin: the crate has no model): a body
    // without any is held where it is placed.
    crate.contactCount = 1;
    PhysicsObj_SetType(&p, &crate);
    // Set by hand, because the crate hangs in the air and would find no contact itself. With its
    // single contact touching and no velocity it passes for an object at rest.
    p.touchingCount = 1;
    p.body.velocity = Vec3{0.0f, 0.0f, 0.0f};
    // The velocity was written directly, so the values the body derives from it have to be brought
    // into line before the first step.
    PhysicsMotion_SplitVelocity(&p.body);
    const Vec3d before = p.rigid.model.base.obj.position;
    // If the object were stepped, gravity would give velocity.z a negative value, so an exact zero
    // after three runs shows that no step took place.
    for (int i = 0; i < 3; i++) Task_SendEventNoArg(t, QTASK_EVENT_RUN);
    EXPECT_EQ(p.body.velocity.z, 0.0f) << "gravity did not act: no step";
    EXPECT_EQ(p.rigid.model.base.obj.position.z, before.z);
    WeaponHitInfo hit{};
    hit.damage = 0.1f;
    hit.direction = Vec3{100.0f, 0.0f, 0.0f};
    Task_SendEvent(t, ObjMsg_GetWeaponHitEvent(), &hit);
    // One run is enough to show both effects: the shot's push along x and gravity along z, which
    // was held off while the crate rested.
    Task_SendEventNoArg(t, QTASK_EVENT_RUN);
    EXPECT_NE(p.body.velocity.x, 0.0f) << "the shot pushed it";
    EXPECT_LT(p.body.velocity.z, 0.0f) << "the hit woke it and gravity acts";
    // The type is a local of this test and not a registered definition, so the object lets go of
    // it before it is deleted.
    p.type = nullptr;
    Task_Delete(t);
}

}  // namespace

namespace {

// With the node 100 m ahead and 100 m to the side, the heading starts at 45 degrees, far past the
// 10 degrees that give full lock. At full thrust a fifth remains, so the steering is 0.2 to the
// right and -0.2 to the left; multiplying by `side` makes both cases 0.2.
TEST_F(CarAITest, TheDriverSteersTowardsItsRouteNode) {
    struct Case {
        const char* name;
        double nodeX;  // metres; the node lies 100 m ahead
        int side;      // sign of the steering and of the sideways travel
    };
    const Case cases[] = {{"a node ahead and to the right", 100.0, 1}, {"a node ahead and to the left", -100.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before Standard, which builds the graph from this value.
        node1x_ = c.nodeX * kMetre;
        CarAI* ai = Standard({{PATROLPATHCOMMAND_SETSPEED, 30, -1},
                              {PATROLPATHCOMMAND_WALKTO, 0, 1},
                              {PATROLPATHCOMMAND_QUIT, 0, -1}});
        Step(ai, 100);
        EXPECT_EQ(ai->steering * float(c.side), 0.2f) << "full lock, a fifth of it at full thrust";
        EXPECT_EQ(ai->thrust, 1.0f) << "far below the set speed";
        EXPECT_GT(Position(car_).y, 0.0) << "forwards";
        EXPECT_GT(Position(car_).x * c.side, 0.0) << "towards the node's side";
        // Each case needs a fresh level, because Standard defines the same ids again. The closing
        // SetUp also leaves a valid fixture for the TearDown that the framework runs after the
        // test.
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// The long DELAY keeps the patrol itself at a standstill, so driving in this test can only come
// from the chase. The steps then go through sighting, loss of sight, the target's death and the
// gun being switched off.
TEST_F(CarAITest, TheDriverChasesWhatTheGunSpotsUntilItIsDeadOrLost) {
    CarAI* ai = Standard({{PATROLPATHCOMMAND_DELAY, 1000, -1}});
    Human* target = MakeHuman("velko_1", 0.0, 80.0 * kMetre, 0.0);
    QTask* targetTask = HumanTest::TaskOf(target);
    car_->gunActive = 1;
    AIDetectionEntry* entry = AIDetection_GetEntry(&car_->detector, &car_->detector.enemies, targetTask);
    ASSERT_NE(entry, nullptr);
    // The sighting is written into the car's detector entry by hand, which lets the test switch it
    // on and off between steps without running the detection.
    entry->sight[1] = 1;
    Step(ai);
    ASSERT_NE(ai->chaseTarget, nullptr);
    EXPECT_EQ(QTaskRef_GetTask(ai->chaseTarget), targetTask);
    EXPECT_EQ(ai->chaseTimer, CARAI_CHASE_STEPS);
    // The target stands 80 m ahead: 20 m from node 1 and 80 m from node 0.
    EXPECT_EQ(ai->destNode, 1) << "the route goes to the node nearest the target";
    // The path has no SETSPEED, so this speed belongs to the chase.
    EXPECT_EQ(ai->cruiseSpeed, 15.0f);
    EXPECT_EQ(ai->stopRequest, 0) << "the chase overrides the DELAY";
    entry->sight[1] = 0;
    Step(ai, 2);
    EXPECT_EQ(QTaskRef_GetTask(ai->chaseTarget), targetTask) << "a lost target stays chased a while";
    // The timer is set to its full value on a step that sees the target and loses one on each step
    // that does not.
    EXPECT_EQ(ai->chaseTimer, CARAI_CHASE_STEPS - 2);
    // Well over a step of the timer is left here, so losing the target on the next step is due to
    // its death and not to the time running out.
    target->isDead = 1;
    Step(ai);
    EXPECT_EQ(ai->chaseTarget, nullptr) << "a dead target is dropped at once";
    EXPECT_EQ(ai->chaseTimer, 0);
    EXPECT_EQ(ai->stopRequest, 1) << "back on the DELAY";
    target->isDead = 0;
    entry->sight[1] = 1;
    Step(ai);
    ASSERT_NE(ai->chaseTarget, nullptr);
    // The target is alive and still marked as seen, which leaves the gun as the sole reason to
    // give up the chase.
    car_->gunActive = 0;
    Step(ai);
    EXPECT_EQ(ai->chaseTarget, nullptr) << "no chase while the gun is not active";
    Task_Delete(targetTask);
}

}  // namespace

namespace {

TEST_F(CarAITest, ASavedDriverResumesAtItsCommand) {
    CarAI* ai = Standard({{PATROLPATHCOMMAND_SETSPEED, 30, -1},
                          {PATROLPATHCOMMAND_WALKTO, 0, 1},
                          {PATROLPATHCOMMAND_END, 0, -1}});
    // Step 1 passes SETSPEED and step 2 begins the WALKTO, so the state is saved in the middle of
    // a command with time at 2.
    Step(ai, 2);
    PatrolPathCommand* walk = ai->cursor.current;
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->command, PATROLPATHCOMMAND_WALKTO);
    ASSERT_EQ(Serialize_Serialize("carai_state.qsc", level_), 1);
    // Every value checked below is first spoiled, with the cursor sent back to the start of the
    // path. A load that skipped one of them would leave the wrong value standing.
    ai->commandSetSpeed = 0.0f;
    ai->time = 0;
    ai->isDead = 1;
    PatrolPath_Start(&ai->cursor, kPathId, 0);
    Serialize_DeSerialize("carai_state.qsc", level_);
    std::remove("carai_state.qsc");
    EXPECT_EQ(ai->commandSetSpeed, 30.0f);
    EXPECT_EQ(ai->time, 2);
    EXPECT_EQ(ai->isDead, 0);
    // The state is loaded into the same living tasks, so the command can be compared by pointer.
    EXPECT_EQ(ai->cursor.current, walk) << "the cursor is back on the saved command";
    EXPECT_EQ(ai->chaseTarget, nullptr);
    Step(ai);
    EXPECT_EQ(ai->cruiseSpeed, 30.0f);
    EXPECT_EQ(ai->brake, 0.0f);
}

}  // namespace

namespace {

// A crate turned a quarter about z (its body x along world y): a shot adds a
// fifth of its direction vector, a blast mass x 200 away from the blast,
// both in body coordinates at the centre.
TEST_F(GenericPhysicsObjTest, ShotsAndBlastsPushAtTheCentreInBodyCoordinates) {
    struct Case {
        const char* name;
        bool blast;
        Vec3 shot;       // world frame
        Vec3d blastAt;   // world units, from the crate
        Vec3 expected;   // body frame
    };
    const Case cases[] = {
        {"a shot along world y pushes along body x", false, {0.0f, 50.0f, 0.0f}, {}, {10.0f, 0.0f, 0.0f}},
        {"a shot along world x pushes along body -y", false, {50.0f, 0.0f, 0.0f}, {}, {0.0f, -10.0f, 0.0f}},
        {"a blast below pushes up with mass x 200", true, {}, {0.0, 0.0, -4096.0}, {0.0f, 0.0f, 4000.0f}},
        {"a blast at -y pushes along body x", true, {}, {0.0, -8192.0, 0.0}, {4000.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTask* t = Task_Create(GenericPhysicsObj_Type, level_, nullptr);
        PhysicsObj& p = reinterpret_cast<GenericPhysicsObj*>(t)->physics;
        p.startPosition = Vec3d{8192.0, 8192.0, 8192.0};
        // Turned before the update event, which places the body from its start position and
        // orientation.
        Matrix_SetRotationZ(&p.startOrientation, 3.14159265f / 2.0f);
        Task_SendEvent(t, Param_GetUpdateInternalDataEvent(), nullptr);
        PhysicsObjType crate{};
        crate.taskType = GenericPhysicsObj_Type;
        crate.mass = 20.0f;
        crate.dimensions[0] = crate.dimensions[1] = crate.dimensions[2] = 0.5f;
        PhysicsObj_SetType(&p, &crate);
        ASSERT_EQ(p.body.mass, 20.0f);
        // Other forces may already be in the list, so the test looks for exactly one more and
        // takes the last entry as the one just added.
        const int before = p.body.forceCount;
        if (c.blast) {
            const Vec3d& at = p.rigid.model.base.obj.position;
            // The record holds a pointer to the centre, so this local has to live until the event
            // has been handled. The two blasts lie 4096 and 8192 units away and both expect 20 *
            // 200 = 4000: the distance does not weaken the push.
            const Vec3d centre{at.x + c.blastAt.x, at.y + c.blastAt.y, at.z + c.blastAt.z};
            ExplosionHitInfo info{};
            info.record.centre = &centre;
            Task_SendEvent(t, ObjMsg_GetExplosionHitEvent(), &info);
        } else {
            WeaponHitInfo hit{};
            hit.damage = 0.5f;
            // World y is body x after the quarter turn, so {0, 50, 0} becomes a force of 50 / 5 =
            // 10 along body x, and a shot along world x comes out along body -y.
            hit.direction = c.shot;
            Task_SendEvent(t, ObjMsg_GetWeaponHitEvent(), &hit);
        }
        ASSERT_EQ(p.body.forceCount, before + 1);
        // No run event has been sent, so the force is still in the list, where its frame and its
        // point can be read directly.
        const PhysicsForce& f = p.body.forces[p.body.forceCount - 1];
        // The tolerance is needed because a quarter turn in float leaves tiny remainders on the
        // other axes.
        EXPECT_NEAR(f.force.x, c.expected.x, 1e-2f);
        EXPECT_NEAR(f.force.y, c.expected.y, 1e-2f);
        EXPECT_NEAR(f.force.z, c.expected.z, 1e-2f);
        // A point at the origin of the body means the push acts at the centre and gives the crate
        // no spin.
        EXPECT_EQ(f.point.x, 0.0f);
        EXPECT_EQ(f.point.y, 0.0f);
        EXPECT_EQ(f.point.z, 0.0f);
        p.type = nullptr;
        Task_Delete(t);
    }
}

}  // namespace
