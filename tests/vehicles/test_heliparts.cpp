// The helicopter's parts: the door's travel and its turn back, the wheel's
// values in their order and units, the rocket pod's firing rhythm, cone,
// sight and missing detector, the rotor's lift and counter-torque, a rotor
// with no blades or no type, its render method, and the tag items'
// defaults.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/mem.h"
#include "render/rendermode.h"
#include "vehicles/heli.h"
#include "vehicles/heliparts.h"
#include "objects/levelobjects.h"
#include "vehicles/missile.h"
#include "vehicles/vehicle.h"
#include "vehicles/carblocks.h"
#include "vehicles/car.h"
#include "vehicles/vehicleparts.h"
#include "vehicles/carai.h"
#include "vehicles/genericphysicsobj.h"
#include "vehicles/train.h"
#include "vehicles/plane.h"
#include "vehicles/planeparts.h"
#include "world/magicobjconfig.h"
#include "world/magicobjcontainer.h"
#include "world/objmessages.h"
#include "world/physicsobjtype.h"
#include "world/tagitem.h"

namespace {

// Checks helicopter parts against hand-computed values in world units, 4096 to the metre and 30
// steps to the second. A fixture builds one helicopter from test-owned type blocks, hangs parts
// under its part container through script definitions, and steps those parts directly, so a test
// reads offsets, listed forces or missile counts straight after a step. Parts get their world
// placement from an update event the tests send themselves. Rotors share one block, so a change to
// it reaches all of them at once. Tests that loop over cases call TearDown and SetUp by hand
// between rounds.
constexpr float HPTEST_METRE = 4096.0f;
constexpr float HPTEST_MASS = 1450.0f;

// The helicopter and rotors point into the blocks held here, so the blocks must outlive them;
// TearDown deletes the helicopter before the members go.
class HeliPartsTest : public htest::HumanTest {
protected:
    // Puts every block back to known values, because tests alter them and the case loops run SetUp
    // again on the same fixture object.
    void SetUp() override {
        htest::HumanTest::SetUp();
        errors_.clear();
        // The handler gets errors_ by address and appends to it, so script errors pile up until a
        // test clears them. TearDown takes the handler off before the string is destroyed.
        Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors_);
        Missile_ResetStats();
        type_ = PhysicsObjType{};
        block_ = HeliPhysicsBlock{};
        type_.taskType = Heli_Type;
        type_.mass = HPTEST_MASS;
        type_.dimensions[0] = 2.0f;
        type_.dimensions[1] = 9.5f;
        type_.dimensions[2] = 3.0f;
        // Assigning a fresh value to block_ keeps its address, so this pointer stays good when a
        // test edits the block later.
        type_.parameters = &block_;
        block_.vehicle.coefficients[0] = 1.0f;
        rotorType_ = PhysicsObjType{};
        rotorBlock_ = RotorPhysicsBlock{};
        rotorType_.taskType = Rotor_Type;
        rotorType_.parameters = &rotorBlock_;
        rotorBlock_.lift = 1;
        rotorBlock_.bladeCount = 2;
        // 8 degrees in radians, about 0.1396.
        rotorBlock_.maxTilt = 8.0f * 0.017453293f;
        rotorBlock_.speedFactor = 0.05f;
    }
    void TearDown() override {
        // The helicopter goes first, while the definitions its parts were made from still exist.
        // Clearing heli_ afterwards keeps a second TearDown, which follows a hand-made one, from
        // deleting it twice.
        if (heli_ != nullptr) Task_Delete(&heli_->vehicle.physics.rigid.model.base.obj.task);
        heli_ = nullptr;
        for (const std::string& name : defined_) MagicObjDef_Free(MagicObjDef_Find(name.c_str()));
        Missile_DeleteAll();
        Script_SetErrorHandler(nullptr, nullptr);
        htest::HumanTest::TearDown();
    }
    // The counter is shared by all stems and tests in the process, so a name never comes back: a
    // stem "hppod" may give "hppod7" and the next stem "hprotor8".
    static std::string Name(const char* stem) {
        static int serial = 0;
        return std::string(stem) + std::to_string(serial++);
    }
    // Builds and runs a script line: "hppod" with "TASKTYPE_ROCKETPOD, 4" becomes
    // DefineMagicObj("hppod7", "", TASKTYPE_ROCKETPOD, 4). The result is looked up by name, and a
    // script complaint lands in errors_, which is why some asserts print it.
    MagicObjDef* Define(const char* stem, const std::string& rest) {
        const std::string name = Name(stem);
        defined_.push_back(name);
        Script_EvalIntText(("DefineMagicObj(\"" + name + "\", \"\", " + rest + ")").c_str());
        return MagicObjDef_Find(name.c_str());
    }
    // z is in metres. Call it once per SetUp: TearDown deletes just the helicopter heli_ holds.
    // The check is an EXPECT because gtest's ASSERT cannot be used in a function that returns a
    // value.
    Heli* MakeHeli(double z) {
        heli_ = Heli_FromTask(Task_Create(Heli_Type, level_, nullptr));
        EXPECT_NE(heli_, nullptr);
        Heli_ApplyType(heli_, &type_);
        heli_->vehicle.physics.rigid.model.base.obj.position = Vec3d{0.0, 0.0, z * HPTEST_METRE};
        return heli_;
    }
    QTask* HeliTask() { return &heli_->vehicle.physics.rigid.model.base.obj.task; }
    // A part made from the definition under the carrier's part container, at `local` (world units).
    QTask* AddPart(QTask* carrier, MagicObjDef* config, const Vec3& local = Vec3{0.0f, 0.0f, 0.0f}) {
        MagicObjInit init{};
        init.config = config;
        init.world = world_;
        init.creator = carrier;
        init.attachId = -1;
        // The casts from the task pointer rely on the task being the first thing in the carrier's
        // object.
        init.position = reinterpret_cast<ModelObj*>(carrier)->base.obj.position;
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config->name;
        // The parent is the carrier's part container, not the carrier itself, while init.creator
        // names the carrier. The task type comes from the definition, so one helper serves doors,
        // wheels, pods and rotors.
        QTask* part = Task_Create(config->taskType, Vehicle_GetPartContainer(reinterpret_cast<Vehicle*>(carrier)), &init);
        // Sets the relative position alone; tests that need the part's world position send
        // UpdateMagicObj_Event afterwards.
        reinterpret_cast<MagicObj*>(part)->rigid.model.relativePosition = local;
        return part;
    }
    // Writes lift and tail into the shared rotorBlock_, so adding a second rotor also changes what
    // the first one does on its next step.
    Rotor* AddRotor(int lift, int tail) {
        rotorBlock_.lift = uint8_t(lift);
        rotorBlock_.tail = uint8_t(tail);
        Rotor* rotor = reinterpret_cast<Rotor*>(AddPart(HeliTask(), Define("hprotor", "TASKTYPE_ROTOR")));
        // No rotor type bears the generated definition name, so creation leaves the type null and
        // gives a warning; the test's own type is put in by hand.
        rotor->type = &rotorType_;
        return rotor;
    }
    // Counts refused missiles too, so a shot shows up whether or not the missile's model can be
    // found.
    int32_t MissilesTried() const { return Missile_GetStats()->created + Missile_GetStats()->refused; }

    std::string errors_;
    std::vector<std::string> defined_;
    PhysicsObjType type_{};
    HeliPhysicsBlock block_{};
    PhysicsObjType rotorType_{};
    RotorPhysicsBlock rotorBlock_{};
    Heli* heli_ = nullptr;
};

TEST_F(HeliPartsTest, ADoorMovesByItsSpeedAndTurnsBackFromWhereItIs) {
    MakeHeli(0.0);
    // 0.6 m/s is 81.92 units a step; 2.65 m of travel is 10854.4 units.
    HeliDoor* door = reinterpret_cast<HeliDoor*>(
        AddPart(HeliTask(), Define("hpdoor", "TASKTYPE_HELIDOOR, HELIDOOR_AXIS_Y, 0.6, 2.65")));
    const HeliDoorParameters* p = static_cast<const HeliDoorParameters*>(door->magic.parameters);
    ASSERT_NE(p, nullptr) << errors_;
    EXPECT_EQ(p->axis, HELIDOOR_AXIS_Y);
    EXPECT_NEAR(p->speed, 81.92f, 1e-3f);
    EXPECT_NEAR(p->travel, 10854.4f, 1e-2f);
    EXPECT_EQ(HeliDoor_FindFirst(HeliTask()), door);
    // An open door gains one speed a step: 81.92, 163.84, 245.76.
    door->open = 1;
    for (int i = 0; i < 3; i++) HeliDoor_Step(door);
    EXPECT_NEAR(door->offset, 3 * 81.92f, 1e-2f);
    door->open = 0;
    HeliDoor_Step(door);
    EXPECT_NEAR(door->offset, 2 * 81.92f, 1e-2f) << "it turns back from where it is";
    // 163.84 units are left, which two steps use up; the other three show that the offset is held
    // at 0 and does not go negative.
    for (int i = 0; i < 5; i++) HeliDoor_Step(door);
    EXPECT_EQ(door->offset, 0.0f) << "and stops exactly on 0";
    door->open = 1;
    // The travel takes 132.5 steps, so step 133 would reach 10895.36 and has to be cut to 10854.4.
    // The remaining steps show that it stays there.
    for (int i = 0; i < 200; i++) HeliDoor_Step(door);
    EXPECT_EQ(door->offset, p->travel) << "and exactly on its travel";

    // The offset slides the door along its axis in the placement.
    MagicObjUpdateMessage update{&heli_->vehicle.physics.rigid.model.base.obj.position,
                                 &heli_->vehicle.physics.rigid.model.orientation, HeliTask()};
    // The helicopter stands at the origin and the door has no local offset, so the world y equals
    // the door's offset.
    Task_SendEvent(&door->magic.rigid.model.base.obj.task, UpdateMagicObj_Event, &update);
    EXPECT_NEAR(door->magic.rigid.model.base.obj.position.y, p->travel, 1e-2);
}

TEST_F(HeliPartsTest, DefinitionsAndTagItemsStoreThePartsUnits) {
    // 0.12 m is 491.52 units and 0.35 m is 1433.6, far enough apart to expose swapped values.
    const HeliWheelParameters* wheel =
        static_cast<const HeliWheelParameters*>(Define("hpwheel", "TASKTYPE_HELIWHEEL, 0.12, 0.35")->parameters);
    ASSERT_NE(wheel, nullptr);
    EXPECT_NEAR(wheel->springRadius, 0.12f * HPTEST_METRE, 1e-2f) << "the spring radius is given first";
    EXPECT_NEAR(wheel->wheelRadius, 0.35f * HPTEST_METRE, 1e-2f);
    const RocketPodParameters* pod =
        static_cast<const RocketPodParameters*>(Define("hppod", "TASKTYPE_ROCKETPOD, 4")->parameters);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->fireDelay, 120) << "seconds times 30";

    // The order matters: configs is filled in it, and the checks below read door, wheel and pod as
    // entries 0, 1 and 2.
    const struct {
        uint16_t type;
        std::vector<std::string> names;
    } cases[] = {
        {HeliDoor_Type,
         {"HELIDOOR - Movement axis", "HELIDOOR - Movement speed (m/s)", "HELIDOOR - Movement distance (m)"}},
        {HeliWheel_Type, {"HELIWHEEL - Spring radius (m)", "HELIWHEEL - Wheel radius (m)"}},
        {RocketPod_Type, {"ROCKETPOD - Fire delay (seconds)"}},
    };
    std::vector<MagicObjConfig*> configs;
    for (const auto& c : cases) {
        MagicObjConfig* config = reinterpret_cast<MagicObjConfig*>(Task_Create(MagicObjConfig_Type, level_, nullptr));
        config->taskType = c.type;
        MagicObjTagItemsMessage message{config, nullptr};
        // The handler is called by task type with a config object, so no part has to exist. It
        // must leave both the named tag items and a parameter block filled with defaults.
        TaskType_CallHandler(MagicObjUpdateTagItems_Event, c.type, &message);
        for (const std::string& name : c.names) EXPECT_NE(TagItem_Find(&config->task, name.c_str()), nullptr) << name;
        ASSERT_NE(config->parameters, nullptr);
        configs.push_back(config);
    }
    const HeliDoorParameters* door = static_cast<const HeliDoorParameters*>(configs[0]->parameters);
    EXPECT_EQ(door->axis, HELIDOOR_AXIS_X);
    // 136.53334 is 4096 / 30, which turns metres a second into units a step.
    EXPECT_NEAR(door->speed, 0.6f * 136.53334f, 1e-3f);
    EXPECT_NEAR(door->travel, 2.65f * HPTEST_METRE, 1e-2f);
    const HeliWheelParameters* w = static_cast<const HeliWheelParameters*>(configs[1]->parameters);
    EXPECT_NEAR(w->springRadius, 0.15f * HPTEST_METRE, 1e-2f);
    EXPECT_NEAR(w->wheelRadius, 0.3f * HPTEST_METRE, 1e-2f);
    EXPECT_EQ(static_cast<const RocketPodParameters*>(configs[2]->parameters)->fireDelay, 15 * 30);
    for (MagicObjConfig* config : configs) {
        // The block is dropped while its config still exists; the next call deletes the config.
        MagicObjConfig_ReplaceBlock(config, nullptr);
        Task_Delete(&config->task);
    }
}

TEST_F(HeliPartsTest, WheelsOnTheGroundCarryTheHelicopterOnTheirSpringsAndLiftItOutOfTheGround) {
    // Wheels of 0.25 m with 0.15 m springs, 1 m either side of the centre and 1 m below it.
    const float w = 0.25f * HPTEST_METRE, sp = 0.15f * HPTEST_METRE, quarter = HPTEST_MASS * 11.150222f;
    // Worked through: at 0.2 m the load is (1024 - 819.2) / 1024 = 0.2 of `quarter`, about 3234.
    // At 0.1 m the spring is pressed in by 614.4 - 409.6 = 204.8, giving 204.8 / 8806.4 + 1 =
    // 1.0233 of `quarter`, about 16544, and a lift of 204.8 units.
    struct Case {
        const char* what;
        double above;        // the wheels' centres above the ground, metres
        bool touches;
        float force;         // per wheel
        double lift;         // how far the helicopter is raised
    } cases[] = {
        // d = 8192 + h: at or beyond 8192 + S the load falls off over the wheel radius.
        {"0.2 m up: on the tyre", 0.2, true, (w - 0.2f * HPTEST_METRE) / w * quarter, 0.0},
        // Below 8192 + S the spring is pressed in by 8192 + S - d and pushes harder.
        {"0.1 m up: on the spring", 0.1, true, ((8192.0f + sp - (8192.0f + 0.1f * HPTEST_METRE)) / (8192.0f + sp) + 1.0f) *
                                                   quarter,
         sp - 0.1 * HPTEST_METRE},
        {"0.3 m up: beyond the wheel", 0.3, false, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0});
        // The wheels hang 1 m below the centre, so this height puts their centres `above` metres
        // over the plane at z = 0.
        MakeHeli(1.0 + c.above);
        // MakeHeli writes the position directly, so the cube world is told here where the
        // helicopter now is.
        CubeWorld_Move(&heli_->vehicle.physics.rigid.model.base.obj.position, &heli_->vehicle.physics.rigid.model.base,
                       world_, 20000.0f);
        MagicObjDef* config = Define("hpwheel", "TASKTYPE_HELIWHEEL, 0.15, 0.25");
        // The wheel at -x is added first, and the checks below expect its force at index 0.
        for (float x : {-1.0f, 1.0f}) {
            QTask* part = AddPart(HeliTask(), config, Vec3{x * HPTEST_METRE, 0.0f, -1.0f * HPTEST_METRE});
            MagicObjUpdateMessage update{&heli_->vehicle.physics.rigid.model.base.obj.position,
                                         &heli_->vehicle.physics.rigid.model.orientation, HeliTask()};
            // Places the wheel in the world; the ground check depends on where its centre is.
            Task_SendEvent(part, UpdateMagicObj_Event, &update);
        }
        const double z0 = heli_->vehicle.physics.rigid.model.base.obj.position.z;
        // The body integrates its forces, which stay listed (lastForceCount).
        PhysicsBody& body = heli_->vehicle.physics.body;
        // Starting from an empty list puts the wheels' forces at indices 0 and 1.
        body.forceCount = 0;
        heli_->vehicle.physics.collisionDetection = 0;
        Heli_FlightStep(heli_);
        EXPECT_EQ(heli_->groundContacts, c.touches ? 2 : 0);
        if (c.touches) {
            // An ASSERT, since the lines below index the list. More than two entries are allowed
            // because the step may add other forces.
            ASSERT_GE(body.lastForceCount, 2);
            EXPECT_NEAR(body.forces[0].force.z, c.force, c.force * 1e-4f);
            EXPECT_FLOAT_EQ(body.forces[0].point.x, -HPTEST_METRE);
            EXPECT_NEAR(body.forces[1].force.z, c.force, c.force * 1e-4f);
        }
        // The step's own motion (gravity against the wheels' push) is small beside the lift.
        const double moved = heli_->vehicle.physics.rigid.model.base.obj.position.z - z0;
        // One step of gravity moves the body by about 44.6 units, so 60 is the slack either way:
        // the spring case must rise at least 144.8 of its 204.8 units.
        if (c.lift > 0.0) {
            EXPECT_GE(moved, c.lift - 60.0) << "lifted out by the spring's compression";
        } else {
            EXPECT_LT(moved, 60.0);
        }
        // Gives the next case a new helicopter, fresh blocks and zeroed missile statistics. The
        // closing SetUp leaves a valid state for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// Adds a ready firing scene and a step counter. Setup may be called again only after a TearDown
// and SetUp pair, since it makes a new helicopter and ground plane.
class RocketPodTest : public HeliPartsTest {
protected:
    // A helicopter 30 m up with a pod under it facing +y, and a standing target `ahead` m
    // along y and `side` m along x on the ground, seen by the helicopter's detector.
    RocketPod* Setup(const std::string& delay, double ahead, double side) {
        surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0});
        MakeHeli(30.0);
        RocketPod* pod = reinterpret_cast<RocketPod*>(AddPart(HeliTask(), Define("hppod", "TASKTYPE_ROCKETPOD, " + delay)));
        MagicObjUpdateMessage update{&heli_->vehicle.physics.rigid.model.base.obj.position,
                                     &heli_->vehicle.physics.rigid.model.orientation, HeliTask()};
        // Gives the pod its world position and heading before the first step, which aims from
        // them.
        Task_SendEvent(&pod->magic.rigid.model.base.obj.task, UpdateMagicObj_Event, &update);
        // x takes `side` and y takes `ahead`, the reverse of this function's parameter order.
        Human* target = MakeHuman("velko_1", side * HPTEST_METRE, ahead * HPTEST_METRE, 0.0);
        AIDetectionEntry* entry =
            AIDetection_GetEntry(&heli_->detector, &heli_->detector.enemies, HumanTest::TaskOf(target));
        EXPECT_NE(entry, nullptr);
        if (entry != nullptr) {
            // The sighting is written by hand, with the last seen point 1 m above the ground, so
            // the pod tests do not depend on the detector finding the target.
            entry->sight[2] = 1;
            entry->lastSeen = Vec3d{side * HPTEST_METRE, ahead * HPTEST_METRE, 1.0 * HPTEST_METRE};
        }
        return pod;
    }
    // The steps (counted from 1) in which the pod fired, over `steps` steps.
    std::vector<int> Shots(RocketPod* pod, int steps) {
        std::vector<int> shots;
        for (int i = 1; i <= steps; i++) {
            const int32_t before = MissilesTried();
            if (RocketPod_Step(pod) > 0) shots.push_back(i);
            // Cross-checks the return value against the statistics: a firing step must try exactly
            // one missile, any other step none.
            EXPECT_EQ(MissilesTried() - before, int32_t(shots.empty() || shots.back() != i ? 0 : 1));
        }
        return shots;
    }
};

TEST_F(RocketPodTest, APodFiresAgainDPlusOneTo2DStepsAfterAShot) {
    // With d = 30 the gap between shots runs from 31 to 60 steps. With d = 1 both bounds are 2, so
    // the pod fires every second step.
    struct Case {
        const char* what;
        const char* delay;
        int32_t d;  // steps
    } cases[] = {
        {"one second", "1", 30},
        {"two seconds", "2", 60},
        {"a delay of 0 counts as one step", "0", 1},
        {"a negative delay counts as one step", "-3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RocketPod* pod = Setup(c.delay, 40.0, 5.0);
        EXPECT_GE(pod->countdown, 0);
        EXPECT_LT(pod->countdown, c.d) << "a random start below the delay";
        // The first shot comes within about d steps and later ones at most 2 d apart, so three
        // shots need about 5 d. 12 d + 4 leaves ample room, even for d = 1.
        const std::vector<int> shots = Shots(pod, 12 * c.d + 4);
        ASSERT_GE(shots.size(), 3u);
        for (size_t i = 1; i < shots.size(); i++) {
            EXPECT_GE(shots[i] - shots[i - 1], c.d + 1);
            EXPECT_LE(shots[i] - shots[i - 1], 2 * c.d);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RocketPodTest, APodFiresOnlyAtTargetsAheadWithinItsConeAndInItsSight) {
    // The two angled cases bracket the edge of the cone. At 1.2 rad the target stands about 14.5 m
    // ahead and 37.3 m aside.
    struct Case {
        const char* what;
        double ahead, side;
        bool fires;
    } cases[] = {
        {"straight ahead", 40.0, 0.0, true},
        {"1.2 rad to the side", 40.0 * std::cos(1.2), 40.0 * std::sin(1.2), true},
        {"1.35 rad to the side", 40.0 * std::cos(1.35), 40.0 * std::sin(1.35), false},
        {"behind", -40.0, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RocketPod* pod = Setup("1", c.ahead, c.side);
        // The starting countdown is below 30, so 40 steps are enough for a pod that may fire to do
        // so; an empty list therefore means it was held back by the target.
        EXPECT_EQ(Shots(pod, 40).empty(), !c.fires);
        TearDown();
        SetUp();
    }
    // A target the detector does not see is not fired at.
    RocketPod* pod = Setup("1", 40.0, 0.0);
    // The entries stay in the detector and just their sight marks are cleared, so it is the sight
    // that decides, not being listed.
    for (AIDetectionEntry& e : heli_->detector.entries) std::memset(e.sight, 0, sizeof(e.sight));
    EXPECT_TRUE(Shots(pod, 40).empty());
}

TEST_F(RocketPodTest, APodOnAVehicleWithoutDetectorNeverFires) {
    RocketPod* pod = Setup("1", 40.0, 0.0);
    // Carried by the Level, which answers no detector.
    pod->magic.owner = level_;
    EXPECT_TRUE(Shots(pod, 40).empty());
    EXPECT_EQ(MissilesTried(), 0);
}

TEST_F(HeliPartsTest, ARotorLiftsByMassThrustAndGravityAndHoldsTheYawInTheAir) {
    MakeHeli(50.0);
    heli_->vehicle.vRealThrust = 0.9f;
    Rotor* main = AddRotor(1, 0);
    PhysicsBody& body = heli_->vehicle.physics.body;
    body.forceCount = 0;
    ASSERT_EQ(Rotor_Step(main), 1);
    ASSERT_EQ(body.forceCount, 2) << "lift and counter-torque";
    // 1450 x 0.9 x 44.600887 is about 58204. At thrust 1 the lift would equal the weight.
    const float f = HPTEST_MASS * 0.9f * 44.600887f;
    EXPECT_FLOAT_EQ(body.forces[0].force.z, f);
    EXPECT_NEAR(body.forces[0].force.y, 0.0f, f * 1e-6f) << "level: the second column is at right angles to the third";
    // The counter-torque is a sideways push of 3262.5, applied 8192 units (2 m) along y from the
    // centre so that it turns the body.
    EXPECT_FLOAT_EQ(body.forces[1].force.x, HPTEST_MASS * 0.9f * 2.5f);
    EXPECT_FLOAT_EQ(body.forces[1].point.y, 8192.0f);
    // The angle grows by blades x speed factor x thrust, here 0.09 for one step.
    EXPECT_FLOAT_EQ(main->angle, 2 * 0.05f * 0.9f);

    // This turns the shared block into a tail rotor's, so `main` must not be stepped again until
    // the block is set back below.
    Rotor* tail = AddRotor(0, 1);
    body.forceCount = 0;
    ASSERT_EQ(Rotor_Step(tail), 1);
    ASSERT_EQ(body.forceCount, 1) << "a tail rotor does not lift";
    EXPECT_FLOAT_EQ(body.forces[0].force.x, -HPTEST_MASS * 0.9f * 2.5f) << "and pushes the other way";
    rotorBlock_.lift = 1;  // the two rotors share the test's block: the main one again
    rotorBlock_.tail = 0;

    // Nose down by 10 degrees: the lift leans forward by the cosine of the angle between
    // the level part of the forward axis and the up axis (80 degrees).
    Matrix_SetRotationX(&heli_->vehicle.physics.rigid.model.orientation, -10.0f * 0.017453293f);
    body.forceCount = 0;
    Rotor_Step(main);
    // cos 80 degrees is 0.1736, so about 10107 of the 58204 points forward.
    EXPECT_NEAR(body.forces[0].force.y, std::cos(80.0f * 0.017453293f) * f, f * 1e-4f);
    // On the ground (a wheel touched): no counter-torque.
    heli_->groundContacts = 1;
    body.forceCount = 0;
    Rotor_Step(main);
    EXPECT_EQ(body.forceCount, 1);
}

TEST_F(HeliPartsTest, ARotorWithoutBladesNeitherTurnsNorDrawsAndOneWithoutTypeDoesNotStep) {
    MakeHeli(50.0);
    heli_->vehicle.vRealThrust = 1.0f;
    rotorBlock_.bladeCount = 0;
    Rotor* rotor = AddRotor(1, 0);
    // A model is set so that the refusal to draw below comes from the blade count and not from a
    // missing model.
    RigidObj_SetModel(MTP_GetVirModel("box0"), &rotor->magic.rigid);
    ASSERT_NE(rotor->magic.rigid.model.model, nullptr);
    Rotor_Step(rotor);
    EXPECT_EQ(rotor->angle, 0.0f);
    RotorDrawRecord record{&rotor->magic.rigid.model.base.obj.task, nullptr, 0, nullptr, 0};
    EXPECT_EQ(Rotor_DrawPrimitive(&record), 0);
    // The rotor reads the block through its type pointer, so the same record now draws four blades
    // without a new rotor.
    rotorBlock_.bladeCount = 4;
    EXPECT_EQ(Rotor_DrawPrimitive(&record), 4) << "one copy per blade";
    const Matrix33 own = rotor->magic.rigid.model.orientation;
    EXPECT_EQ(std::memcmp(own.m, rotor->magic.rigid.model.orientation.m, sizeof(own.m)), 0)
        << "the rotor's own orientation is put back";

    // No rotor type of its name: one warning at create, none more, no step, no drawing.
    const size_t warnings = tv::CapturedReports().warnings.size();
    Rotor* lost = reinterpret_cast<Rotor*>(AddPart(HeliTask(), Define("hpnotype", "TASKTYPE_ROTOR")));
    EXPECT_EQ(lost->type, nullptr);
    EXPECT_EQ(tv::CapturedReports().warnings.size(), warnings + 1);
    EXPECT_EQ(Rotor_Step(lost), 0);
    EXPECT_EQ(Rotor_Step(lost), 0);
    EXPECT_EQ(tv::CapturedReports().warnings.size(), warnings + 1);
    RotorDrawRecord none{&lost->magic.rigid.model.base.obj.task, nullptr, 0, nullptr, 0};
    EXPECT_EQ(Rotor_DrawPrimitive(&none), 0);
    // A rotor on a vehicle without a type does not step either.
    Heli_ApplyType(heli_, nullptr);
    EXPECT_EQ(Rotor_Step(rotor), 0);
}

TEST_F(HeliPartsTest, TheBladeTiltFollowsThrustAndClimbWithinTheLargestTilt) {
    RotorPhysicsBlock b{};
    b.maxTilt = 0.1f;
    // The thrust part is (thrust - 1) x maxTilt, capped at a tenth of maxTilt: 0.5 gives -0.05,
    // and 1.5 gives 0.01 instead of 0.05. The climb part is subtracted and the sum held at
    // -maxTilt, so a climb of 1000, worth about -6.6, ends at -0.1.
    struct Case {
        const char* what;
        float thrust, climb, b0, expected;
    } cases[] = {
        {"no thrust: the full tilt down", 0.0f, 0.0f, 1.0f, -0.1f},
        {"full thrust: flat", 1.0f, 0.0f, 1.0f, 0.0f},
        {"above full thrust: up to a tenth up", 1.5f, 0.0f, 1.0f, 0.01f},
        {"half thrust", 0.5f, 0.0f, 1.0f, -0.05f},
        // -(v . u) 0.0263671875 P / (b0 0.4): a climb of 10 units a step at b0 1 tilts by -0.0659.
        {"climbing", 1.0f, 10.0f, 1.0f, -10.0f * 0.0263671875f * 0.1f / 0.4f},
        {"a fast climb is held at the largest tilt", 1.0f, 1000.0f, 1.0f, -0.1f},
        {"a first coefficient of 0 leaves the climb out", 1.0f, 10.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Rotor_BladeTilt(&b, c.thrust, c.climb, c.b0), c.expected, 1e-6f) << c.what;
}

TEST_F(HeliPartsTest, RotorPrimitiveIsClaimedByNameInEveryRenderMode) {
    ASSERT_GE(Rotor_RenderMethod, 0);
    EXPECT_STREQ(RenderMode_GetMethodName(Rotor_RenderMethod), "RotorPrimitive");
    struct Seen {
        int modes = 0;
        int set = 0;
    } seen;
    // The callback cannot capture, as it is passed as a plain function with a user pointer, so the
    // counts travel through `seen`.
    RenderMode_ForEach(
        [](const RenderModeInfo* mode, void* user) {
            Seen* s = static_cast<Seen*>(user);
            s->modes++;
            if (RenderMode_GetHandler(mode->index, Rotor_RenderMethod) != nullptr) s->set++;
        },
        &seen);
    EXPECT_EQ(seen.set, seen.modes);
}

TEST_F(HeliPartsTest, RotorTypesAreReadInTheirOrderAndABadBladeCountIsRefused) {
    const std::string model = Name("hprotortype");
    // The closing values are lift, tail, blade count, largest tilt in degrees, speed factor and
    // name. 6 degrees is stored as about 0.1047 radians.
    Script_EvalIntText(("DefinePhysicsObjType(TASKTYPE_ROTOR, 0, 20.0, 10.7, 10.7, 0.3, \"rotor\", \"\", \"" + model +
                        "\", 0, 0.5, 0.01, 1, 0, 2, 6.0, 0.35, \"main rotor\")")
                           .c_str());
    const RotorPhysicsBlock* b = Rotor_GetPhysicsBlock(PhysicsObjType_Find(model.c_str()));
    ASSERT_NE(b, nullptr) << errors_;
    EXPECT_EQ(b->lift, 1);
    EXPECT_EQ(b->tail, 0);
    EXPECT_EQ(b->bladeCount, 2);
    EXPECT_NEAR(b->maxTilt, 6.0f * 0.017453293f, 1e-7f);
    EXPECT_FLOAT_EQ(b->speedFactor, 0.35f);
    EXPECT_STREQ(b->name, "main rotor");
    const std::string bad = Name("hprotorbad");
    // Cleared so that the message found below can come from the bad definition alone.
    errors_.clear();
    Script_EvalIntText(("DefinePhysicsObjType(TASKTYPE_ROTOR, 0, 20.0, 10.7, 10.7, 0.3, \"rotor\", \"\", \"" + bad +
                        "\", 0, 0.5, 0.01, 1, 0, -2, 6.0, 0.35, \"main rotor\")")
                           .c_str());
    EXPECT_NE(errors_.find("blade count -2"), std::string::npos) << errors_;
    // A refused definition must leave no half-made type to be found under its name.
    EXPECT_EQ(PhysicsObjType_Find(bad.c_str()), nullptr);
}

}  // namespace
