// Vehicle parts: the gear's approach to its target and the state it reports,
// the wheel's spin on and off the ground, the car door's swing and the shot
// it passes on, the inert hit zone, the values read from definitions and
// from tag items, and the part whose type or model is missing.
#include <cmath>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "car_test_support.h"
#include "core/mem.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "vehicles/vehicleparts.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/objmessages.h"
#include "world/physicsbody.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

namespace {

constexpr float PARTSTEST_PI = 3.14159265358979f;
constexpr float PARTSTEST_DEG = PARTSTEST_PI / 180.0f;

// A vehicle of the test's own type: a rigid body without model whose part
// container the test fills, and which counts the shots it takes.
struct PartsTestVehicle {
    // Stays the first member: the handlers cast the same task pointer to PartsTestVehicle and to
    // Vehicle, which works only while both start at one address.
    Vehicle vehicle;
    int shots;
    // The event data of the last shot as it came in. Only the address is kept, so a test compares
    // it and does not read through it.
    void* lastShot;
};

// Handed out by reference so that the suite's set-up can store the new type and its tear-down can
// clear it through the same variable.
uint16_t& PartsTestVehicleType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

// The rigid object is reset in the current world before the vehicle's base is set up on it. The
// counters are set by hand, so each vehicle starts with no shots.
void PartsTestVehicle_Create(QTask* task, void*) {
    PartsTestVehicle* v = reinterpret_cast<PartsTestVehicle*>(task);
    RigidObj_Reset(&v->vehicle.physics.rigid, Game_GetCurrentWorld());
    Vehicle_InitBase(&v->vehicle);
    v->shots = 0;
    v->lastShot = nullptr;
}
// The parts, the body's forces, then the rigid object's own clean-up.
void PartsTestVehicle_Delete(QTask* task, void*) {
    // The type's own delete handler does the whole job itself. It fetches the handler of
    // RigidDynCubeObj_Type by type and calls it last, when the parts and forces that belong to the
    // body are gone.
    Vehicle* v = reinterpret_cast<Vehicle*>(task);
    Vehicle_DeleteParts(v);
    PhysicsBody_FreeForces(&v->physics.body);
    QTaskHandler rigidDelete = QTask_GetHandler(QTASK_EVENT_DELETE, RigidDynCubeObj_Type);
    if (rigidDelete != nullptr) rigidDelete(task, nullptr);
}
void PartsTestVehicle_Shot(QTask* task, void* data) {
    PartsTestVehicle* v = reinterpret_cast<PartsTestVehicle*>(task);
    v->shots++;
    v->lastShot = data;
}

class VehiclePartsTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() {
        // The size given is that of the whole test struct, so the task has room for the counters
        // behind the Vehicle. A derived fixture's suite runs this set-up again, after the
        // tear-down of the suite before it has cleared the type.
        PartsTestVehicleType() =
            TaskType_Create(0, int32_t(sizeof(PartsTestVehicle)), "PartsTestVehicle", Vehicle_GetTypeID());
        const uint16_t t = PartsTestVehicleType();
        TaskType_SetHandler(t, QTASK_EVENT_CREATE, PartsTestVehicle_Create);
        TaskType_SetHandler(t, QTASK_EVENT_DELETE, PartsTestVehicle_Delete);
        // Running the vehicle does nothing. The tests drive the parts themselves with
        // Task_RunChildren on the container, so the number of steps is exactly what a test asks
        // for.
        TaskType_SetHandler(t, QTASK_EVENT_RUN, QTask_Nothing);
        TaskType_SetHandler(t, ObjMsg_GetWeaponHitEvent(), PartsTestVehicle_Shot);
    }
    static void TearDownTestSuite() { TaskType_DeleteAndClear(&PartsTestVehicleType()); }
    void SetUp() override {
        htest::HumanTest::SetUp();
        errors_.clear();
        // The lambda captures nothing and reaches errors_ through the user pointer, appending each
        // text. A test that expects clean scripts compares the string with "".
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors_);
    }
    void TearDown() override {
        // A fatal report captured during the test becomes a failure here. The list is then
        // emptied, so that it does not count against the next test as well.
        for (const std::string& f : tv::CapturedReports().fatals) ADD_FAILURE() << "fatal: " << f;
        tv::CapturedReports().fatals.clear();
        // Definitions are looked up again by name and freed while the base fixture is still up.
        // The error handler goes next, because it points at errors_, which ends with this fixture.
        for (const std::string& name : defined_) MagicObjDef_Free(MagicObjDef_Find(name.c_str()));
        Script_SetErrorHandler(nullptr, nullptr);
        htest::HumanTest::TearDown();
    }
    static std::string Name(const char* stem) {
        // One counter serves all stems and tests, so a name is not used twice: "pdoor0" may be
        // followed by "pzone1", and a later "pdoor" gets yet another number.
        static int serial = 0;
        return std::string(stem) + std::to_string(serial++);
    }
    // Runs a DefineMagicObj of a fresh name; the rest of the call follows the task type.
    MagicObjDef* Define(const char* stem, const std::string& model, const std::string& rest) {
        return DefineNamed(Name(stem), model, rest);
    }
    MagicObjDef* DefineNamed(const std::string& name, const std::string& model, const std::string& rest) {
        // The name is noted before the script runs, so TearDown covers it whatever the test does
        // next. The text built reads like DefineMagicObj("pdoor0", "", TASKTYPE_CARDOOR,
        // CARDOOR_AXIS_Z, 30, -90).
        defined_.push_back(name);
        Script_EvalIntText(("DefineMagicObj(\"" + name + "\", \"" + model + "\", " + rest + ")").c_str());
        return MagicObjDef_Find(name.c_str());
    }
    PartsTestVehicle* MakeVehicle() {
        return reinterpret_cast<PartsTestVehicle*>(Task_Create(PartsTestVehicleType(), level_, nullptr));
    }
    static QTask* PartsOf(PartsTestVehicle* v) { return Vehicle_GetPartContainer(&v->vehicle); }
    // A part made from the definition under the vehicle's part container, as its model would make it.
    QTask* AddPart(PartsTestVehicle* v, MagicObjDef* config) {
        MagicObjInit init{};
        init.config = config;
        init.world = world_;
        init.creator = &v->vehicle.physics.rigid.model.base.obj.task;
        init.attachId = -1;
        init.position = v->vehicle.physics.rigid.model.base.obj.position;
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config->name;
        return Task_Create(config->taskType, PartsOf(v), &init);
    }
    // TearDown empties the fatals but not the warnings, so tests take this count first and compare
    // the growth, not the total.
    size_t Warnings() const { return tv::CapturedReports().warnings.size(); }

    std::string errors_;
    std::vector<std::string> defined_;
};

// --- Gear -----------------------------------------------------------------------------

TEST_F(VehiclePartsTest, GearFollowsItsTargetSnapsWithinAHundredthAndReportsItsState) {
    GearParameters block{90.0f, 0, 0.98f, 0.1f, 0.5f};
    // The parameter block holds the maximum in degrees while Gear::angle is in radians, hence the
    // conversion for the expected values.
    const float max = 90.0f * PARTSTEST_DEG;
    // A step keeps 0.98 of the distance to the target, so from 0.5 towards the maximum the result
    // is 0.49 + 0.02 * max, about 0.5214. The state is 1 for down, 0 for retracted and -1 in
    // between. It follows the angle and not the target: a gear that has just left 0 still reports
    // 1.
    const struct {
        float angle;
        uint8_t gearDown;
        int8_t hatch;
        float expected;
        int8_t state;
    } cases[] = {
        // Lowering with the hatch open: 2 % of the way to 0 per step.
        {1.0f, 1, 1, 0.98f, -1},
        {0.2f, 1, 1, 0.196f, -1},
        {0.101f, 1, 1, 0.09898f, 1},          // below 0.1: down
        {0.0102f, 1, 1, 0.0f, 1},             // 0.009996 from 0: snaps
        {0.0103f, 1, 1, 0.010094f, 1},        // 0.010094 from 0: not yet
        // The hatch not open (closed or moving): the gear goes up.
        {0.0f, 1, 0, 0.02f * max, 1},         // still within 0.1 of 0
        {0.0f, 1, -1, 0.02f * max, 1},
        {0.5f, 1, 0, 0.02f * max + 0.49f, -1},
        {1.0f, 0, 1, 0.02f * max + 0.98f, -1},
        {max - 0.0102f, 0, 0, max, 0},        // snaps to the retracted pose
        {max - 0.2f, 0, 0, max - 0.196f, -1},
        {max - 0.101f, 0, 0, max - 0.09898f, 0},  // within 0.1 of the maximum: retracted
        {max, 0, 0, max, 0},
    };
    for (const auto& c : cases) {
        // The gear is a bare zeroed struct without a task, since Gear_Step is called directly and
        // needs only the parameters, the angle and the controls. A new one per case keeps the
        // cases apart.
        Gear gear{};
        gear.magic.parameters = &block;
        gear.angle = c.angle;
        VehiclePartControls controls{};
        controls.gearDown = c.gearDown;
        controls.hatchState = c.hatch;
        const int8_t state = Gear_Step(&gear, &controls);
        EXPECT_NEAR(gear.angle, c.expected, 1e-5f) << "from " << c.angle;
        EXPECT_EQ(state, c.state) << "from " << c.angle;
    }
}

TEST_F(VehiclePartsTest, AGearWithANegativeMaximumIsRetractedNearIt) {
    GearParameters block{-80.0f, 0, 0.98f, 0.1f, 0.5f};
    Gear gear{};
    gear.magic.parameters = &block;
    // The maximum is about -1.396 rad and the gear starts 0.05 short of it. The state has to come
    // from the distance to the maximum: a plain "angle below 0.1" test would take this gear for
    // one that is down.
    gear.angle = -80.0f * PARTSTEST_DEG + 0.05f;
    VehiclePartControls controls{};
    EXPECT_EQ(Gear_Step(&gear, &controls), 0);
}

// --- Wheel ----------------------------------------------------------------------------

class WheelPartsTest : public VehiclePartsTest {
protected:
    void SetUp() override {
        VehiclePartsTest::SetUp();
        // A fresh name per test, because nothing here removes a physics type again. The last two
        // numbers of the definition are the wheel's radius, 0.3 m, and its travel, 0.2 m.
        typeName_ = Name("pwheel");
        const std::string def = "DefinePhysicsObjType(" + std::to_string(Wheel_Type) +
                                ", 0, 20.0, 0.6, 0.6, 0.2, \"wheel\", \"\", \"" + typeName_ +
                                "\", 0, 0.5, 0.01, \"" + typeName_ + "\", 0.3, 0.2)";
        Script_EvalIntText(def.c_str());
        // A failed assertion in SetUp keeps the test body from running, so the tests can rely on
        // wheel_.type.
        ASSERT_EQ(errors_, "");
        wheel_.type = PhysicsObjType_Find(typeName_.c_str());
        ASSERT_NE(wheel_.type, nullptr);
    }
    std::string typeName_;
    // Not a task, only the struct that Wheel_Step works on. The tests that need a wheel under a
    // vehicle make one through AddPart.
    Wheel wheel_{};
};

TEST_F(WheelPartsTest, AFreeWheelInTheAirKeepsSevenTenthsOfItsSpinPerStep) {
    CarWheelView view{};
    view.touching = 0;
    view.driven = 0;
    VehiclePartControls controls{};
    controls.realThrust = 1.0f;  // the thrust turns only driven wheels
    wheel_.spinRate = 0.5f;
    float angle = 0.0f;
    for (int step = 1; step <= 4; step++) {
        Wheel_Step(&wheel_, &controls, &view, nullptr);
        const float expected = 0.5f * std::pow(0.7f, float(step));
        EXPECT_NEAR(wheel_.spinRate, expected, 1e-6f) << "step " << step;
        // The angle falls by the rate already reduced in this step: the rates 0.35, 0.245, 0.1715
        // and 0.12005 take it to -0.35, -0.595, -0.7665 and -0.88655. Using the rate from before
        // the step would give -0.5 first.
        angle -= expected;
        EXPECT_NEAR(wheel_.spinAngle, angle, 1e-5f) << "step " << step;
    }
}

TEST_F(WheelPartsTest, ADrivenWheelInTheAirTurnsAtItsShareOfTheDrive) {
    CarWheelView view{};
    view.driven = 1;
    view.driveFactor = 1.5f;
    view.drivenCount = 2;
    VehiclePartControls controls{};
    controls.realThrust = 0.8f;
    Wheel_Step(&wheel_, &controls, &view, nullptr);
    // 0.8 x 9.8 m/s² in units per step² x 1.5 / 2 x 0.6, over a radius of 0.3 m, 30 % of it in one step.
    const float speed = 0.8f * 44.600887f * 1.5f / 2.0f * 0.6f;
    EXPECT_NEAR(wheel_.spinRate, 0.3f * speed / (0.3f * 4096.0f), 1e-7f);
    // The brake stops it at once.
    controls.brake = 1;
    Wheel_Step(&wheel_, &controls, &view, nullptr);
    EXPECT_EQ(wheel_.spinRate, 0.0f);
}

TEST_F(WheelPartsTest, OnOtherVehiclesTheWheelTurnsByTheThrustAndTheBrakeStopsIt) {
    VehiclePartControls controls{};
    controls.realThrust = 0.25f;
    // A null view stands for a vehicle that is not a car. The rate is then the thrust itself with
    // no easing in, so two steps of 0.25 turn the wheel by 0.5 in all.
    Wheel_Step(&wheel_, &controls, nullptr, nullptr);
    Wheel_Step(&wheel_, &controls, nullptr, nullptr);
    EXPECT_FLOAT_EQ(wheel_.spinRate, 0.25f);
    EXPECT_FLOAT_EQ(wheel_.spinAngle, -0.5f);
    controls.brake = 1;
    Wheel_Step(&wheel_, &controls, nullptr, nullptr);
    EXPECT_EQ(wheel_.spinRate, 0.0f);
    // The braked step adds nothing to the angle, so the rate is cleared before it is applied.
    EXPECT_FLOAT_EQ(wheel_.spinAngle, -0.5f);
}

TEST_F(WheelPartsTest, ASteeringWheelTurnsAgainstTheYawByItsRange) {
    CarWheelView view{};
    view.steering = 1;
    view.steeringRange = 30.0f;
    VehiclePartControls controls{};
    controls.yaw = 0.5f;
    Wheel_Step(&wheel_, &controls, &view, nullptr);
    // The range is in degrees and the result in radians: 30 * 0.5 = 15 degrees, with the sign
    // turned round. The full angle is reached in a single step.
    EXPECT_NEAR(wheel_.steeringAngle, -15.0f * PARTSTEST_DEG, 1e-6f);
}

TEST_F(WheelPartsTest, TheInnerWheelsOfATurnTurnSlower) {
    // Side 1 is slowed by a positive yaw and side 0 by a negative one, while side 2 keeps the full
    // rate. A yaw of 0.01 either way still gives 1, so slight steering slows neither side.
    const struct {
        int32_t side;
        float yaw;
        float factor;
    } cases[] = {
        {1, 0.3f, 0.4f},    {1, 0.01f, 1.0f}, {1, -0.3f, 1.0f}, {0, -0.3f, 0.4f},
        {0, -0.01f, 1.0f},  {0, 0.3f, 1.0f},  {2, 0.3f, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Wheel_DifferentialFactor(c.side, c.yaw), c.factor, 1e-6f) << c.side << " at " << c.yaw;
    }
}

TEST_F(WheelPartsTest, AWheelWithoutItsTypeWarnsOnceAndNeverTurns) {
    PartsTestVehicle* v = MakeVehicle();
    // Thrust is applied from the start, so a wheel that stays at 0 does so for want of its type
    // and not for want of drive.
    v->vehicle.vRealThrust = 1.0f;
    MagicObjDef* config = Define("nowheel", "", "TASKTYPE_WHEEL");
    ASSERT_NE(config, nullptr);
    // Counted before the part is made, so a warning is seen whether it comes at creation or at the
    // first run.
    const size_t before = Warnings();
    Wheel* wheel = reinterpret_cast<Wheel*>(AddPart(v, config));
    for (int i = 0; i < 3; i++) Task_RunChildren(PartsOf(v));
    EXPECT_EQ(Warnings(), before + 1);
    EXPECT_EQ(wheel->spinRate, 0.0f);
    EXPECT_EQ(wheel->spinAngle, 0.0f);
    // With its type the same wheel on the same vehicle turns by the thrust.
    MagicObjDef* named = DefineNamed(typeName_, "", "TASKTYPE_WHEEL");
    ASSERT_NE(named, nullptr);
    Wheel* turning = reinterpret_cast<Wheel*>(AddPart(v, named));
    // Runs both wheels. The one without a type is run for the fourth time here and still adds no
    // warning.
    Task_RunChildren(PartsOf(v));
    EXPECT_EQ(Warnings(), before + 1);
    EXPECT_FLOAT_EQ(turning->spinRate, 1.0f);
    // Deleting the vehicle also deletes its parts, through PartsTestVehicle_Delete.
    Task_Delete(&v->vehicle.physics.rigid.model.base.obj.task);
}

// --- CarDoor --------------------------------------------------------------------------

TEST_F(VehiclePartsTest, DoorsSwingByTheirSpeedUpToTheirMaximumAndBack) {
    // The speed carries no direction. Opening moves towards the maximum, whichever sign it has,
    // and closing moves towards 0. A last step that would overshoot is cut short, as from -117.5
    // to -118 or from 1.5 to 0.
    const struct {
        float speedDegPerSecond;
        float maxDeg;
        uint8_t open;
        float fromDeg;
        float toDeg;
    } cases[] = {
        {30.0f, -118.0f, 1, 0.0f, -1.0f},        // 30 degrees a second: one degree a step
        {30.0f, -118.0f, 1, -117.5f, -118.0f},   // does not pass the maximum
        {30.0f, -118.0f, 1, -118.0f, -118.0f},
        {30.0f, 70.0f, 1, 0.0f, 1.0f},            // a positive maximum opens the other way
        {30.0f, 70.0f, 1, 75.0f, 74.0f},          // beyond it: back to it
        {60.0f, -118.0f, 0, -10.0f, -8.0f},       // closing
        {60.0f, -118.0f, 0, -1.0f, 0.0f},         // stops at 0
        {60.0f, 70.0f, 0, 1.5f, 0.0f},
        {0.0f, -118.0f, 1, 0.0f, 0.0f},           // speed 0 never moves
        {0.0f, -118.0f, 0, -20.0f, -20.0f},
    };
    for (const auto& c : cases) {
        // The block wants radians per step: 30 degrees a second over 30 steps a second is 1
        // degree, or 0.01745 rad, a step.
        CarDoorParameters block{CARDOOR_AXIS_Z, c.speedDegPerSecond * PARTSTEST_DEG / 30.0f, c.maxDeg * PARTSTEST_DEG};
        CarDoor door{};
        door.magic.parameters = &block;
        door.open = c.open;
        door.angle = c.fromDeg * PARTSTEST_DEG;
        CarDoor_Step(&door);
        EXPECT_NEAR(door.angle, c.toDeg * PARTSTEST_DEG, 1e-5f) << c.fromDeg << " open " << int(c.open);
    }
}

TEST_F(VehiclePartsTest, OpenDoorMovesOnlyTheFirstDoorAndAShotAtADoorReachesTheCar) {
    MagicObjDef* config = Define("pdoor", "", "TASKTYPE_CARDOOR, CARDOOR_AXIS_Z, 30, -90");
    ASSERT_NE(config, nullptr);
    PartsTestVehicle* v = MakeVehicle();
    CarDoor* first = reinterpret_cast<CarDoor*>(AddPart(v, config));
    CarDoor* second = reinterpret_cast<CarDoor*>(AddPart(v, config));
    EXPECT_EQ(CarDoor_FindFirst(&v->vehicle.physics.rigid.model.base.obj.task), first);
    CarDoor_SetOpen(&v->vehicle.physics.rigid.model.base.obj.task, 1);
    // Both doors are run each time, so the second one stays at 0 because it was not opened and not
    // because it was left out. Five steps of 1 degree bring the first to -5.
    for (int i = 0; i < 5; i++) Task_RunChildren(PartsOf(v));
    EXPECT_NEAR(first->angle, -5.0f * PARTSTEST_DEG, 1e-5f);
    EXPECT_EQ(second->angle, 0.0f);
    EXPECT_EQ(second->open, 0);

    // Only the address matters: the door must hand the event data on unchanged. The shot goes to
    // the door that was left shut, which shows that passing it on does not depend on being open or
    // first.
    int shot = 7;
    Task_SendEvent(&second->magic.rigid.model.base.obj.task, ObjMsg_GetWeaponHitEvent(), &shot);
    EXPECT_EQ(v->shots, 1);
    EXPECT_EQ(v->lastShot, &shot);
    Task_Delete(&v->vehicle.physics.rigid.model.base.obj.task);
}

TEST_F(VehiclePartsTest, ADoorFollowsItsCarAndTurnsInThePlaneOfItsAxis) {
    const struct {
        const char* axis;
        int turned;  // the body axis the door's x axis turns towards (or -1: x stays)
        int fixed;   // the axis that stays
    } cases[] = {{"CARDOOR_AXIS_X", -1, 0}, {"CARDOOR_AXIS_Y", 2, 1}, {"CARDOOR_AXIS_Z", 1, 2}};
    for (const auto& c : cases) {
        MagicObjDef* config = Define("pswing", "", std::string("TASKTYPE_CARDOOR, ") + c.axis + ", 30, 90");
        ASSERT_NE(config, nullptr);
        PartsTestVehicle* v = MakeVehicle();
        CarDoor* door = reinterpret_cast<CarDoor*>(AddPart(v, config));
        ModelObj& m = door->magic.rigid.model;
        // One metre along the car's x axis. The car's quarter turn takes (4096, 0, 0) to (0, 4096,
        // 0), and its place at x = 100 is added. The door's own angle must not shift this point.
        m.relativePosition = {4096.0f, 0.0f, 0.0f};
        Matrix_SetIdentity(&m.relativeOrientation);
        // Set directly and not by stepping, so that only the handling of the update message is
        // tested.
        door->angle = PARTSTEST_PI / 2.0f;
        // The car stands at (100, 0, 0) turned by 90 degrees about its z axis.
        const Vec3d at{100.0, 0.0, 0.0};
        Matrix33 turned{};
        Matrix_SetRotationZ(&turned, PARTSTEST_PI / 2.0f);
        // The message points at the position and matrix declared above, which have to outlive the
        // send.
        MagicObjUpdateMessage message{&at, &turned, &v->vehicle.physics.rigid.model.base.obj.task};
        Task_SendEvent(&m.base.obj.task, UpdateMagicObj_Event, &message);
        EXPECT_NEAR(m.base.obj.position.x, 100.0, 1e-2) << c.axis;
        EXPECT_NEAR(m.base.obj.position.y, 4096.0, 1e-2) << c.axis;
        EXPECT_NEAR(m.base.obj.position.z, 0.0, 1e-2) << c.axis;
        // In the car's frame (undo the car's turn): the fixed axis stays, x turns by 90 degrees.
        Matrix33 back{};
        Matrix_SetRotationZ(&back, -PARTSTEST_PI / 2.0f);
        Matrix33 local{};
        Matrix_Multiply(back, m.orientation, &local);
        // An axis number times 4 picks the diagonal entry of the 3 x 3 matrix, at index 0, 4 or 8.
        // An entry of 1 means that the axis has not moved.
        EXPECT_NEAR(local.m[c.fixed * 4], 1.0f, 1e-5f) << c.axis;
        if (c.turned >= 0) {
            EXPECT_NEAR(local.m[0], 0.0f, 1e-5f) << c.axis;
            // The index is 3 for the z axis and 6 for the y axis. The absolute value leaves open
            // to which side the door turns.
            EXPECT_NEAR(std::fabs(local.m[c.turned * 3]), 1.0f, 1e-5f) << c.axis;
        } else {
            // About the x axis the x direction cannot show the turn, so the y axis's diagonal
            // entry is checked: the cosine of 90 degrees is 0.
            EXPECT_NEAR(local.m[4], 0.0f, 1e-5f) << c.axis;
        }
        Task_Delete(&v->vehicle.physics.rigid.model.base.obj.task);
    }
}

// --- HitZone --------------------------------------------------------------------------

TEST_F(VehiclePartsTest, AHitZoneIsNeverHitNeverCollidesAndIsNotFiled) {
    MagicObjDef* config = Define("pzone", "", "TASKTYPE_HITZONE, 40, 25");
    ASSERT_NE(config, nullptr);
    PartsTestVehicle* v = MakeVehicle();
    QTask* zone = AddPart(v, config);
    const HitZone* z = reinterpret_cast<const HitZone*>(zone);
    EXPECT_FALSE(DynCubeObj_IsFiled(&z->magic.rigid.model.base));
    // The queries start out as hits, here with collides at 1 and below with a fraction and a zone
    // filled in. The zone's handlers therefore have to clear them: an event that nobody answered
    // would leave the values and fail the test.
    CollisionQuery collision{1, nullptr};
    Task_SendEvent(zone, QTASK_EVENT_COLLISIONEVAL, &collision);
    EXPECT_EQ(collision.collides, 0);
    HitZoneTraceQuery trace{1, 0.5f, zone};
    Task_SendEvent(zone, Vehicle_GetTraceHitZoneEvent(), &trace);
    EXPECT_EQ(trace.hit, 0);
    EXPECT_EQ(trace.fraction, 0.0f);
    EXPECT_EQ(trace.zone, nullptr);
    // The cast gives the braced list a single element type, which the loop needs to deduce it.
    // With no handler for these events a shot ends at the zone, unlike at a door, which passes it
    // on.
    for (uint16_t event : {uint16_t(QTASK_EVENT_TRACELINES), ObjMsg_GetWeaponHitEvent(), ObjMsg_GetExplosionHitEvent()}) {
        EXPECT_EQ(QTask_GetHandler(event, HitZone_Type), nullptr) << "event " << event;
    }
    // A shot sent at it anyway does not reach the vehicle.
    int shot = 1;
    Task_SendEvent(zone, ObjMsg_GetWeaponHitEvent(), &shot);
    EXPECT_EQ(v->shots, 0);
    Task_Delete(&v->vehicle.physics.rigid.model.base.obj.task);
}

// --- Definitions and tag items --------------------------------------------------------

TEST_F(VehiclePartsTest, DefinitionsStoreTheirValuesInThePartsUnits) {
    // The gear's maximum stays in degrees as written, while the door's values below are converted
    // to radians and its speed to one step: 90 degrees a second becomes 3 degrees a step.
    const GearParameters* gear = static_cast<const GearParameters*>(
        Define("pgear", "", "TASKTYPE_GEAR, -75, 1, 0.9, 0.2, 0.3")->parameters);
    ASSERT_NE(gear, nullptr);
    EXPECT_FLOAT_EQ(gear->maxAngle, -75.0f);
    EXPECT_EQ(gear->steering, 1);
    EXPECT_FLOAT_EQ(gear->xFriction, 0.9f);
    EXPECT_FLOAT_EQ(gear->yFriction, 0.2f);
    EXPECT_FLOAT_EQ(gear->bounce, 0.3f);

    const CarDoorParameters* door = static_cast<const CarDoorParameters*>(
        Define("pdoor", "", "TASKTYPE_CARDOOR, CARDOOR_AXIS_Y, 90, -60")->parameters);
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->axis, 1);
    EXPECT_NEAR(door->speed, 3.0f * PARTSTEST_DEG, 1e-7f);
    EXPECT_NEAR(door->maxAngle, -60.0f * PARTSTEST_DEG, 1e-6f);

    const HitZoneParameters* zone = static_cast<const HitZoneParameters*>(
        Define("pzone", "", "TASKTYPE_HITZONE, 40, 25")->parameters);
    ASSERT_NE(zone, nullptr);
    EXPECT_FLOAT_EQ(zone->maxDamage, 40.0f);
    EXPECT_FLOAT_EQ(zone->smokeDamageLevel, 25.0f);
    EXPECT_EQ(errors_, "");
}

TEST_F(VehiclePartsTest, MissingTagItemsAreMadeWithTheirDefaults) {
    // The items are found by their full text, so these strings have to match the names the part
    // types give them character for character.
    const struct {
        uint16_t type;
        std::vector<std::string> names;
    } cases[] = {
        {Gear_Type,
         {"GEAR - Max angle", "GEAR - Steering gear", "GEAR - X friction", "GEAR - Y friction", "GEAR - Bounce factor"}},
        {CarDoor_Type,
         {"CARDOOR - Rotation axis", "CARDOOR - Rotation speed (deg/sec)", "CARDOOR - Max angle"}},
        {HitZone_Type, {"HITZONE - Max damage", "HITZONE - Smoke damage level"}},
    };
    // Filled in the order of the cases: 0 is the gear, 1 the door and 2 the hit zone. The checks
    // after the loop rely on this.
    std::vector<MagicObjConfig*> configs;
    for (const auto& c : cases) {
        // Made directly and not by a script definition, so it starts without tag items. Calling
        // the type's update handler has to create the items and build the parameter block from
        // them.
        MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Task_Create(MagicObjConfig_Type, level_, nullptr));
        config->taskType = c.type;
        MagicObjTagItemsMessage message{config, nullptr};
        TaskType_CallHandler(MagicObjUpdateTagItems_Event, c.type, &message);
        for (const std::string& name : c.names) {
            EXPECT_NE(TagItem_Find(&config->task, name.c_str()), nullptr) << name;
        }
        ASSERT_NE(config->parameters, nullptr);
        configs.push_back(config);
    }
    const GearParameters* gear = static_cast<const GearParameters*>(configs[0]->parameters);
    EXPECT_FLOAT_EQ(gear->maxAngle, 90.0f);
    EXPECT_EQ(gear->steering, 0);
    EXPECT_FLOAT_EQ(gear->xFriction, 0.98f);
    EXPECT_FLOAT_EQ(gear->yFriction, 0.1f);
    EXPECT_FLOAT_EQ(gear->bounce, 0.5f);
    const CarDoorParameters* door = static_cast<const CarDoorParameters*>(configs[1]->parameters);
    EXPECT_EQ(door->axis, CARDOOR_AXIS_X);
    EXPECT_NEAR(door->speed, 1.0f * PARTSTEST_DEG, 1e-7f);  // 30 degrees a second
    EXPECT_NEAR(door->maxAngle, -118.0f * PARTSTEST_DEG, 1e-6f);
    const HitZoneParameters* zone = static_cast<const HitZoneParameters*>(configs[2]->parameters);
    EXPECT_FLOAT_EQ(zone->maxDamage, 5.0f);
    EXPECT_FLOAT_EQ(zone->smokeDamageLevel, 0.0f);

    // An edited tag item gives the new value on the next rebuild.
    TagItemReal32* speed =
        reinterpret_cast<TagItemReal32*>(TagItem_Find(&configs[1]->task, "CARDOOR - Rotation speed (deg/sec)"));
    // The item holds degrees a second, as its name says. The block changes only when the handler
    // is called again.
    speed->value = 0.0f;
    MagicObjTagItemsMessage message{configs[1], nullptr};
    TaskType_CallHandler(MagicObjUpdateTagItems_Event, CarDoor_Type, &message);
    // Read from the config afresh and not through door, since the rebuild may have put a new block
    // in place of the old one.
    EXPECT_EQ(static_cast<const CarDoorParameters*>(configs[1]->parameters)->speed, 0.0f);
    for (MagicObjConfig* config : configs) {
        // The parameter block is taken off the config before its task is deleted.
        MagicObjConfig_ReplaceBlock(config, nullptr);
        Task_Delete(&config->task);
    }
}

TEST_F(VehiclePartsTest, AMissingModelIsMarkedOnce) {
    MagicObjDef* config = Define("pmark", "nosuchmodel", "TASKTYPE_CARDOOR, CARDOOR_AXIS_X, 30, -90");
    ASSERT_NE(config, nullptr);
    PartsTestVehicle* v = MakeVehicle();
    const size_t before = Warnings();
    AddPart(v, config);
    // "** nosuchmodel **" cut to the 16-character field.
    EXPECT_STREQ(config->modelName, "** nosuchmodel ");
    AddPart(v, config);
    // The mark sits in the definition, which both parts share. The second part must neither wrap
    // the name in stars again nor warn again.
    EXPECT_STREQ(config->modelName, "** nosuchmodel ");
    EXPECT_EQ(Warnings(), before + 1);
    Task_Delete(&v->vehicle.physics.rigid.model.base.obj.task);
}

}  // namespace

// --- Wheels on a car ------------------------------------------------------------------

namespace {

class WheelOnCarTest : public vtest::CarTest {
protected:
    void SetUp() override {
        vtest::CarTest::SetUp();
        // One name serves as physics type and as definition, which is how the wheel finds its
        // type. The serial keeps it unique from test to test.
        wheelName_ = "cwheel" + std::to_string(serial_++);
        // A wheel of 0.33 m radius and 0.2 m travel.
        const std::string def = "DefinePhysicsObjType(" + std::to_string(Wheel_Type) +
                                ", 0, 20.0, 0.66, 0.66, 0.2, \"wheel\", \"\", \"" + wheelName_ +
                                "\", 0, 0.5, 0.01, \"" + wheelName_ + "\", 0.33, 0.2)";
        Script_EvalIntText(def.c_str());
        ASSERT_NE(PhysicsObjType_Find(wheelName_.c_str()), nullptr);
        Script_EvalIntText(("DefineMagicObj(\"" + wheelName_ + "\", \"\", TASKTYPE_WHEEL)").c_str());
        config_ = MagicObjDef_Find(wheelName_.c_str());
        ASSERT_NE(config_, nullptr);
    }
    void TearDown() override {
        MagicObjDef_Free(MagicObjDef_Find(wheelName_.c_str()));
        vtest::CarTest::TearDown();
    }
    // Does the same as AddPart in the other fixture, but for a Car and with the wheel type fixed.
    Wheel* AddWheel(Car* car) {
        MagicObjInit init{};
        init.config = config_;
        init.world = world_;
        init.creator = Task(car);
        init.attachId = -1;
        init.position = Position(car);
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config_->name;
        return reinterpret_cast<Wheel*>(Task_Create(Wheel_Type, Vehicle_GetPartContainer(&car->vehicle), &init));
    }
    // Static, because the framework builds a new fixture object for each test and a plain member
    // would start at 0 every time.
    static int serial_;
    std::string wheelName_;
    MagicObjDef* config_ = nullptr;
};
int WheelOnCarTest::serial_ = 0;

TEST_F(WheelOnCarTest, EachWheelTakesTheNextSlotAndGivesItBackWhenDeleted) {
    // Set before the car is made, so the car starts with no wheels and each part adds one.
    // Deleting the last part then frees slot 3 only and leaves slot 2 as it was.
    block_.wheelsByParts = 1;
    Car* car = MakeCar(10.0 * vtest::kMetre);
    EXPECT_EQ(car->wheels.count, 0);
    Wheel* wheels[4];
    for (int i = 0; i < 4; i++) {
        wheels[i] = AddWheel(car);
        EXPECT_EQ(wheels[i]->slot, i);
    }
    EXPECT_EQ(car->wheels.count, 4);
    Task_Delete(&wheels[3]->magic.rigid.model.base.obj.task);
    EXPECT_EQ(car->wheels.count, 3);
    EXPECT_EQ(car->wheels.slots[3].present, 0);
    EXPECT_EQ(car->wheels.slots[2].present, 1);
}

TEST_F(WheelOnCarTest, OnACarWithAllItsWheelsPresentTheWheelsStandOnTheEntriesInTurn) {
    // Without wheelsByParts the car brings its four wheels with it. The parts only take up the
    // entries 0 to 3, so neither adding nor deleting one changes the count or the present flag.
    Car* car = MakeCar(10.0 * vtest::kMetre);
    ASSERT_EQ(car->wheels.count, 4);
    Wheel* wheels[4];
    for (int i = 0; i < 4; i++) {
        wheels[i] = AddWheel(car);
        EXPECT_EQ(wheels[i]->slot, i);
    }
    EXPECT_EQ(car->wheels.count, 4);
    Task_Delete(&wheels[3]->magic.rigid.model.base.obj.task);
    EXPECT_EQ(car->wheels.count, 4);
    EXPECT_EQ(car->wheels.slots[3].present, 1);
}

TEST_F(WheelOnCarTest, InTheAirDrivenWheelsTurnByTheThrustFreeOnesStayAndFrontOnesSteer) {
    Car* car = MakeCar(10.0 * vtest::kMetre);
    Wheel* wheels[4];
    for (int i = 0; i < 4; i++) wheels[i] = AddWheel(car);
    car->vehicle.vRealThrust = 0.5f;
    // This control is the yaw: 0.4 of the 30 degree range gives the front wheels -12 degrees.
    car->vehicle.controls[2] = 0.4f;
    // One step for all four wheels. The free front ones began at rate 0, and keeping a share of
    // nothing leaves them at 0.
    Task_RunChildren(Vehicle_GetPartContainer(&car->vehicle));
    for (int i = 0; i < 2; i++) {
        // Front: free and in the air; steered against the yaw by its 30 degree range.
        EXPECT_EQ(wheels[i]->spinRate, 0.0f) << i;
        EXPECT_NEAR(wheels[i]->steeringAngle, -(30.0f * 0.4f) * PARTSTEST_DEG, 1e-6f) << i;
    }
    // Rear: driven, turning forwards (the spin angle goes down) at the same rate.
    EXPECT_GT(wheels[2]->spinRate, 0.0f);
    EXPECT_FLOAT_EQ(wheels[2]->spinRate, wheels[3]->spinRate);
    EXPECT_LT(wheels[2]->spinAngle, 0.0f);
    EXPECT_EQ(wheels[2]->steeringAngle, 0.0f);
    // The brake stops every wheel.
    car->vehicle.brake = 1;
    Task_RunChildren(Vehicle_GetPartContainer(&car->vehicle));
    for (Wheel* w : wheels) EXPECT_EQ(w->spinRate, 0.0f);
}

TEST_F(WheelOnCarTest, AWheelSitsOnItsContactRaisedByItsRadiusAndSpring) {
    // Set before the car is made, like the other block values. The offset lowers the wheel, while
    // its radius and the spring raise it.
    block_.rideOffset = 0.1f * vtest::kMetre;
    Car* car = MakeCar(10.0 * vtest::kMetre);
    Wheel* wheel = AddWheel(car);
    // Slot 0 belongs to the wheel just added, the car's first. The attachment event is then sent
    // without data, so the wheel has to work out its place from the car's contact and this slot.
    car->wheels.suspensionOffset[0] = 0.05f * vtest::kMetre;
    Task_SendEvent(&wheel->magic.rigid.model.base.obj.task, UpdateAttachment_Event, nullptr);
    const Vec3d& at = wheel->magic.rigid.model.base.obj.position;
    const Vec3 contact = car->vehicle.physics.contacts[0].localPosition;
    // The contact's local position is added without turning it, which is right only for a car that
    // stands unrotated.
    EXPECT_NEAR(at.x, Position(car).x + contact.x, 0.5);
    EXPECT_NEAR(at.y, Position(car).y + contact.y, 0.5);
    // Raised by 0.33 + 0.05 - 0.1 m.
    EXPECT_NEAR(at.z, Position(car).z + contact.z + 0.28 * vtest::kMetre, 0.5);
}

}  // namespace
