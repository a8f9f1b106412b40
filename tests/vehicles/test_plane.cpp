// The plane: thrust on the ground and in the air, control surfaces, channel
// values that hold no event, the catapult, the landing gear carrying the
// plane, the gear and hatch interlock, the surface records kept per plane,
// the type definition's surface count, keyframes and start resets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"
#include "vehicles/plane.h"
#include "vehicles/vehicleparts.h"
#include "world/animtask.h"
#include "world/magicobj.h"
#include "world/physicsobjtype.h"

namespace {

// World units in one metre. Places, offsets and surface points below are given in metres times
// this factor, while type_.dimensions takes bare metres.
constexpr float kMetre = 4096.0f;
constexpr float kMass = 3200.0f;          // a two-seat jet trainer, fuelled
constexpr float kPi = 3.14159265358979f;

// Fixture for one plane built from a type written by hand instead of loaded from a script. SetUp
// fills type_ and block_, MakePlane creates the plane and starts it with tick 0, and Fly or
// FlyPlain then runs single steps by handing channel arrays to Plane_ApplyChannels. Parts are
// added with AddGear and must be put in place with PlaceParts before the next step. plane_ holds
// one plane at a time, so a test that wants a second one deletes the first and clears the pointer.
class PlaneTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        type_ = PhysicsObjType{};
        block_ = VehiclePhysicsBlock{};
        type_.taskType = Plane_Type;
        type_.mass = kMass;
        type_.dimensions[0] = 9.4f;
        type_.dimensions[1] = 11.0f;
        type_.dimensions[2] = 4.3f;
        std::snprintf(type_.modelName, sizeof(type_.modelName), "%s", "testplane");
        // The type points at the member block_ instead of owning a copy, so both have to stay
        // alive as long as a plane uses them. TearDown deletes the plane before the fixture's
        // members go.
        type_.parameters = &block_;
        // Expected values in the tests are worked out from these numbers: 700 is the cruise speed
        // in km/h behind the zero speed start, 25 and the 0.9 after it are the pitch angle in
        // degrees and the share of the old control kept per step, and 900 is the speed in km/h
        // that the pitch ratio divides by. A change here has to be carried into those tests.
        const float b[VEHICLE_COEFFICIENTS] = {700.0f, 25.0f, 0.9f, 30.0f, 0.9f, 20.0f, 0.9f, 900.0f, 0.1f, 0.1f};
        std::memcpy(block_.coefficients, b, sizeof(b));
        block_.surfaceCount = 5;
        // A record is a coefficient, a point and a direction. The plane replaces the last two in
        // its own copy with halves of the tailplane, so their values here are placeholders; they
        // must still be present, as a plane type needs five records.
        const VehicleSurface records[5] = {
            {0.5f, Vec3{0.0f, 0.0f, 0.0f}, Vec3{1.0f, 0.0f, 0.0f}},               // fuselage, sideways
            {17.0f, Vec3{0.0f, 0.2f * kMetre, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}},     // wing
            {3.0f, Vec3{0.0f, -5.0f * kMetre, 0.5f * kMetre}, Vec3{0.0f, 0.0f, 1.0f}},  // tailplane
            {1.0f, Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}},
            {1.0f, Vec3{0.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}},
        };
        for (int i = 0; i < 5; i++) block_.surfaces[i] = records[i];
    }
    void TearDown() override {
        // The plane goes first because its gears were created from the definitions freed below. A
        // test that has already deleted its plane must leave plane_ null, or it would be deleted
        // twice.
        if (plane_ != nullptr) Task_Delete(T(plane_));
        plane_ = nullptr;
        for (const std::string& name : defined_) MagicObjDef_Free(MagicObjDef_Find(name.c_str()));
        HumanTest::TearDown();
    }
    static QTask* T(Plane* p) { return &p->vehicle.physics.rigid.model.base.obj.task; }
    static Vec3d& Pos(Plane* p) { return p->vehicle.physics.rigid.model.base.obj.position; }

    // A plane with the test type at height z, flying forward at 400 km/h.
    Plane* MakePlane(double z, uint8_t gear = 1) {
        plane_ = Plane_FromTask(Task_Create(Plane_Type, level_, nullptr));
        EXPECT_NE(plane_, nullptr);
        // Gear setting, type, start position and start speed all have to be in place before tick 0
        // is applied below, since that tick starts the plane from them.
        plane_->gearParam = gear;
        PhysicsObj& body = plane_->vehicle.physics;
        PhysicsObj_SetType(&body, &type_);
        body.startPosition = Vec3d{0.0, 0.0, z};
        body.startSpeed = Vec3{0.0f, 400.0f * PLANE_KMH_TO_UNITS, 0.0f};
        float channels[PLANE_CHANNELS];
        None(channels);
        Plane_ApplyChannels(plane_, 0, channels);
        return plane_;
    }
    static void None(float* channels) {
        for (int i = 0; i < PLANE_CHANNELS; i++) channels[i] = PLANE_CHANNEL_NONE;
        // The three stick channels get 0 instead of the no-event value, because -1 is a real
        // deflection for them: full nose down on alpha, for example.
        channels[PLANE_CHANNEL_ALPHA] = channels[PLANE_CHANNEL_BETA] = channels[PLANE_CHANNEL_GAMMA] = 0.0f;
    }
    // Runs one step. Tick 0 puts the plane back to its start, a negative tick applies the channels
    // without flying, and the default of 1 flies.
    void Fly(const float* channels, int32_t tick = 1) {
        float copy[PLANE_CHANNELS];
        // Passing a copy lets a test reuse its array over many steps, whatever the call does to
        // its argument.
        std::memcpy(copy, channels, sizeof(copy));
        Plane_ApplyChannels(plane_, tick, copy);
        step_++;
    }
    void FlyPlain(int steps = 1) {
        float channels[PLANE_CHANNELS];
        None(channels);
        for (int i = 0; i < steps; i++) Fly(channels);
    }
    // A gear part on the plane at `relative` (plane frame).
    QTask* AddGear(const Vec3& relative) {
        // The number of names so far makes the name unique within a test (tgear0, tgear1 and so
        // on). Recording it lets TearDown free the definition.
        const std::string name = "tgear" + std::to_string(defined_.size());
        defined_.push_back(name);
        // The 90 is the gear's angle in degrees, which the test with the gear up expects back in
        // radians.
        Script_EvalIntText(("DefineMagicObj(\"" + name + "\", \"\", TASKTYPE_GEAR, 90, 0, 0.98, 0.1, 0.5)").c_str());
        MagicObjDef* config = MagicObjDef_Find(name.c_str());
        EXPECT_NE(config, nullptr);
        MagicObjInit init{};
        init.config = config;
        init.world = world_;
        init.creator = T(plane_);
        init.attachId = -1;
        init.position = Pos(plane_);
        Matrix_SetIdentity(&init.orientation);
        init.definitionName = config->name;
        // The part container is the parent, not the plane itself, because PlaceParts sends its
        // event to that container's children.
        QTask* gear = Task_Create(Gear_Type, Vehicle_GetPartContainer(&plane_->vehicle), &init);
        // The cast relies on the gear's structure beginning with its ModelObj.
        reinterpret_cast<ModelObj*>(gear)->relativePosition = relative;
        Matrix_SetIdentity(&reinterpret_cast<ModelObj*>(gear)->relativeOrientation);
        return gear;
    }
    // Sends the plane's present position and orientation to its parts, so that they follow their
    // relative places. Call it after the last AddGear and before the step that tests ground
    // contact.
    void PlaceParts() {
        ModelObj& m = plane_->vehicle.physics.rigid.model;
        MagicObjUpdateMessage message{&m.base.obj.position, &m.orientation, T(plane_)};
        Task_SendEventToChildren(Vehicle_GetPartContainer(&plane_->vehicle), UpdateMagicObj_Event, &message);
    }

    PhysicsObjType type_{};
    VehiclePhysicsBlock block_{};
    Plane* plane_ = nullptr;
    std::vector<std::string> defined_;
};

// Tick 0 leaves the real thrust at 1.0, so both cases come down from above the target of 0.5. In
// the air the thrust has to stop at exactly 0.5; on the ground the same target lets it run down to
// exactly 0.
TEST_F(PlaneTest, ThrustTargetHalfEndsAtZeroOnTheGroundAndAtHalfInTheAir) {
    const struct {
        bool ground;
        float end;
    } cases[] = {{true, 0.0f}, {false, 0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ground ? "ground" : "air");
        MakePlane(2000.0 * kMetre);
        float channels[PLANE_CHANNELS];
        None(channels);
        channels[PLANE_CHANNEL_THRUST] = 0.5f;
        // Begins above the highest thrust expected. Comparing the lowest value with the end value
        // catches a thrust that dips under its target and climbs back, which the final value alone
        // would not show.
        float lowest = 2.0f;
        for (int i = 0; i < 30; i++) {
            // Written ahead of every step, so that the step finds the plane touching something
            // although it is 2000 m up.
            if (c.ground) plane_->vehicle.physics.touchingCount = 1;
            Fly(channels);
            lowest = std::fmin(lowest, plane_->vehicle.vRealThrust);
            EXPECT_GE(plane_->vehicle.vRealThrust, 0.0f);
        }
        EXPECT_EQ(plane_->vehicle.vRealThrust, c.end);
        EXPECT_EQ(lowest, c.end);
        // MakePlane overwrites plane_ on the next pass, and TearDown deletes just the plane it
        // finds there, so this one has to go now.
        Task_Delete(T(plane_));
        plane_ = nullptr;
    }
}

TEST_F(PlaneTest, ControlSurfacesTurnWithPitchAndKeepTheirNormalsWhileAllControlsAreZero) {
    MakePlane(2000.0 * kMetre);
    // A unit vector that differs from the records' (0, 0, 1), so normals left alone can be told
    // from normals rebuilt to their base value.
    const Vec3 kept{0.0f, 0.6f, 0.8f};
    plane_->surfaces[3].direction = kept;
    plane_->surfaces[4].direction = kept;
    FlyPlain(3);
    for (int side = 3; side <= 4; side++) {
        EXPECT_EQ(plane_->surfaces[side].direction.y, kept.y);
        EXPECT_EQ(plane_->surfaces[side].direction.z, kept.z);
    }
    // Full pitch up: both surfaces turn by -a about x (a = pitch x 25 degrees / 2).
    float channels[PLANE_CHANNELS];
    None(channels);
    channels[PLANE_CHANNEL_ALPHA] = 1.0f;
    // Taken before the step, because the step changes the speed. 37.925926 is one km/h in units
    // per step at 30 steps a second: 4096 / 3.6 / 30.
    const float ratio = plane_->vehicle.physics.body.speed / (900.0f * 37.925926f);
    Fly(channels);
    // The control starts from 0 and moves a tenth of the way (1 - 0.9) in one step, slightly less
    // with speed. Near 400 km/h the ratio is about 0.444, giving 0.1 x (0.995 - 0.00037) = 0.0995,
    // and so an angle of 0.0995 x 12.5 = 1.24 degrees.
    const float pitch = (1.0f - 0.9f) * (0.995f - ratio * 0.00083f);
    EXPECT_NEAR(plane_->vehicle.controls[0], pitch, 1e-6f);
    const float a = pitch * 25.0f * kPi / 360.0f;
    // The expected normal is the base direction (0, 0, 1) turned by the angle, with nothing left
    // of `kept`: a deflection is computed afresh from the base, not added to the last normal.
    for (int side = 3; side <= 4; side++) {
        EXPECT_NEAR(plane_->surfaces[side].direction.x, 0.0f, 1e-6f);
        EXPECT_NEAR(plane_->surfaces[side].direction.y, std::sin(a), 1e-5f);
        EXPECT_NEAR(plane_->surfaces[side].direction.z, std::cos(a), 1e-5f);
    }
}

TEST_F(PlaneTest, ChannelsOfMinusOneChangeNothingAndEvenTogglesKeepTheState) {
    // Cockpit and gear values count toggles: the value is cut to a whole number and an odd count
    // flips the state, so 0.5 and 2 change nothing while 1 and 3 do. Thrust is taken over as the
    // new target.
    const struct {
        int channel;
        float value;
        uint8_t canopy, gear, brake, catapult, forceZ;
        float thrustTarget;
    } cases[] = {
        {-1, 0.0f, 0, 1, 0, 0, 0, 0.7f},                     // every channel -1
        {PLANE_CHANNEL_COCKPIT, 0.5f, 0, 1, 0, 0, 0, 0.7f},  // truncates to 0
        {PLANE_CHANNEL_COCKPIT, 2.0f, 0, 1, 0, 0, 0, 0.7f},  // even
        {PLANE_CHANNEL_COCKPIT, 1.0f, 1, 1, 0, 0, 0, 0.7f},
        {PLANE_CHANNEL_COCKPIT, 3.0f, 1, 1, 0, 0, 0, 0.7f},
        {PLANE_CHANNEL_GEAR, 0.5f, 0, 1, 0, 0, 0, 0.7f},
        {PLANE_CHANNEL_GEAR, 2.0f, 0, 1, 0, 0, 0, 0.7f},
        {PLANE_CHANNEL_GEAR, 1.0f, 0, 0, 0, 0, 0, 0.7f},
        {PLANE_CHANNEL_BRAKE, 0.0f, 0, 1, 1, 0, 0, 0.7f},    // any value but -1 brakes
        {PLANE_CHANNEL_CATAPULT, 0.0f, 0, 1, 0, 1, 0, 0.7f},
        {PLANE_CHANNEL_FORCEZ, 1.0f, 0, 1, 0, 0, 1, 0.7f},
        {PLANE_CHANNEL_THRUST, 0.9f, 0, 1, 0, 0, 0, 0.9f},
    };
    MakePlane(2000.0 * kMetre);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "channel " << c.channel << " value " << c.value);
        // One plane serves all rows, so the states are put back by hand before each.
        plane_->canopyOpen = 0;
        plane_->gearDown = 1;
        plane_->vehicle.brake = 0;
        plane_->catapult = 0;
        plane_->forceZChannel = 0;
        plane_->vehicle.vIdealThrust = 0.7f;
        float channels[PLANE_CHANNELS];
        None(channels);
        if (c.channel >= 0) channels[c.channel] = c.value;
        // The negative tick applies the channels without moving the plane, which keeps the rows
        // independent of flight.
        Fly(channels, -1);
        EXPECT_EQ(plane_->canopyOpen, c.canopy);
        EXPECT_EQ(plane_->gearDown, c.gear);
        EXPECT_EQ(plane_->vehicle.brake, c.brake);
        EXPECT_EQ(plane_->catapult, c.catapult);
        EXPECT_EQ(plane_->forceZChannel, c.forceZ);
        EXPECT_EQ(plane_->vehicle.vIdealThrust, c.thrustTarget);
    }
}

TEST_F(PlaneTest, CatapultPushesForwardWithMassTimes6489) {
    MakePlane(2000.0 * kMetre);
    FlyPlain();
    const Vec3 plain = plane_->vehicle.physics.body.forceSum;
    float channels[PLANE_CHANNELS];
    None(channels);
    // Back to the start, so that the pushed step begins from the same state as the plain one and
    // the two force sums differ by the catapult alone.
    Fly(channels, 0);
    channels[PLANE_CHANNEL_CATAPULT] = 1.0f;
    Fly(channels);
    const Vec3 pushed = plane_->vehicle.physics.body.forceSum;
    // 3200 x 6489.429 is about 20.77 million, and the tolerance of one part in ten thousand allows
    // about 2077 either way.
    EXPECT_NEAR(pushed.y - plain.y, kMass * 6489.429f, kMass * 6489.429f * 1e-4f);
    EXPECT_NEAR(pushed.x - plain.x, 0.0f, 1.0f);
    EXPECT_NEAR(pushed.z - plain.z, 0.0f, 1.0f);
}

TEST_F(PlaneTest, OfFiveGearsOnlyTheFirstFourCarryThePlane) {
    surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0});
    // With the plane 1 m up, gears 1.1 m below its origin reach 0.1 m under the ground. All five
    // are placed to touch, so a count of 4 shows the limit and not a gear that missed.
    MakePlane(1.0 * kMetre);
    // Each gear's contact 0.1 m into the ground: 1.9 m below its probe's start.
    for (int i = 0; i < 5; i++) AddGear(Vec3{float(i - 2) * kMetre, 0.0f, -1.1f * kMetre});
    PlaceParts();
    FlyPlain();
    EXPECT_EQ(plane_->gearTouching, 4);
}

TEST_F(PlaneTest, WithoutHatchesAPlaneStartingWithGearUpNeverLowersIt) {
    MakePlane(2000.0 * kMetre, 0);
    QTask* gear = AddGear(Vec3{0.0f, 0.0f, -1.0f * kMetre});
    EXPECT_EQ(plane_->hatchState, 0);
    float channels[PLANE_CHANNELS];
    None(channels);
    channels[PLANE_CHANNEL_GEAR] = 1.0f;
    Fly(channels);
    EXPECT_EQ(plane_->gearDown, 1);
    // The run event goes straight to the gear, many times over, to give it ample time to move if
    // it were going to.
    for (int i = 0; i < 200; i++) Task_SendEvent(gear, QTASK_EVENT_RUN, nullptr);
    // gearDown holds what was asked for, while the angle and gearState show what happened: the
    // gear is still folded at its full 90 degrees.
    EXPECT_NEAR(reinterpret_cast<Gear*>(gear)->angle, 90.0f * kPi / 180.0f, 1e-5f);
    EXPECT_EQ(plane_->gearState, 0);
    EXPECT_EQ(plane_->hatchState, 0);
}

TEST_F(PlaneTest, ControlSurfacesAreRebuiltPerPlaneAndNeverWrittenIntoTheType) {
    // Compared byte for byte after the start and again after flying, since other planes may share
    // the same type block.
    const VehiclePhysicsBlock before = block_;
    MakePlane(2000.0 * kMetre);
    EXPECT_EQ(std::memcmp(&before, &block_, sizeof(before)), 0);
    const VehicleSurface& tail = block_.surfaces[2];
    // 4 m to either side, in world units.
    const float xs[2] = {16384.0f, -16384.0f};
    for (int side = 0; side < 2; side++) {
        const VehicleSurface& s = plane_->baseSurfaces[3 + side];
        EXPECT_EQ(s.coefficient, tail.coefficient * 0.5f);
        EXPECT_EQ(s.point.x, xs[side]);
        // The sign of y is turned: the tail's -5 m gives +5 m for both halves, while z keeps its
        // 0.5 m.
        EXPECT_EQ(s.point.y, -tail.point.y);
        EXPECT_EQ(s.point.z, tail.point.z);
        EXPECT_EQ(s.direction.z, tail.direction.z);
    }
    // The brake triples the first record and cuts the tail to three quarters, its halves to 3/8.
    float channels[PLANE_CHANNELS];
    None(channels);
    channels[PLANE_CHANNEL_BRAKE] = 1.0f;
    Fly(channels);
    // In numbers: 3 x 17 = 51 for the first, 0.75 x 3 = 2.25 for the tail, and half of that,
    // 1.125, for its two halves.
    EXPECT_EQ(plane_->surfaces[1].coefficient, 3.0f * 17.0f);
    EXPECT_EQ(plane_->surfaces[2].coefficient, 0.75f * 3.0f);
    EXPECT_EQ(plane_->surfaces[3].coefficient, 0.375f * 3.0f);
    EXPECT_EQ(plane_->surfaces[4].coefficient, 0.375f * 3.0f);
    // One step without the brake restores the plain values, so the factors apply to the base
    // records and do not build up from step to step.
    FlyPlain();
    EXPECT_EQ(plane_->surfaces[1].coefficient, 17.0f);
    EXPECT_EQ(plane_->surfaces[3].coefficient, 1.5f);
    EXPECT_EQ(std::memcmp(&before, &block_, sizeof(before)), 0);
}

// The definition of a plane type: five values of which the vehicle block has
// `surfaces` surface records.
std::string PlaneDefinition(const char* model, int surfaces) {
    std::string text = std::string("DefinePhysicsObjType(TASKTYPE_PLANE, 0, 3200.0, 9.4, 11.0, 4.3, \"Trainer\", ") +
                       "\"A jet trainer\", \"" + model + "\", 0, 1.0, 0.01, " +
                       "700.0, 25.0, 0.9, 30.0, 0.9, 20.0, 0.9, 900.0, 0.002, 0.004, " + std::to_string(surfaces);
    // Seven numbers per record, in the order of VehicleSurface: coefficient, point, direction.
    // They must match the count written just before, or the values after them would be read from
    // the wrong places.
    for (int i = 0; i < surfaces; i++) text += ", 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0";
    return text + ", 11.0, 0.0, 0.0)";
}

TEST_F(PlaneTest, APlaneTypeWithFewerThanFiveSurfaceRecordsIsRefused) {
    std::string errors;
    // The handler writes into a local string, so it has to be removed before the test returns. The
    // checks in between are EXPECTs for that reason to hold: an ASSERT would return early and
    // leave the handler with a dangling pointer.
    Script_SetErrorHandler([](const char* t, void* user) { *static_cast<std::string*>(user) += t; }, &errors);
    // 4 and 5 lie on either side of the limit, 0 is the empty list and 8 has records to spare.
    // Every row has its own model name, so a type stored by one row cannot be found by another.
    const struct {
        const char* model;
        int surfaces;
        bool stored;
    } cases[] = {{"ptype4", 4, false}, {"ptype0", 0, false}, {"ptype5", 5, true}, {"ptype8", 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        errors.clear();
        Script_EvalIntText(PlaneDefinition(c.model, c.surfaces).c_str());
        PhysicsObjType* type = PhysicsObjType_Find(c.model);
        EXPECT_EQ(type != nullptr, c.stored);
        EXPECT_EQ(errors.find("surface records") != std::string::npos, !c.stored) << errors;
    }
    Script_SetErrorHandler(nullptr, nullptr);
}

TEST_F(PlaneTest, KeyframesKeepTheFiveStatesAndPutThePlaneBack) {
    MakePlane(2000.0 * kMetre);
    // All five states are set to the opposite of what MakePlane leaves, so a restore that skipped
    // one would show.
    plane_->canopyOpen = 1;
    plane_->gearDown = 0;
    plane_->vehicle.brake = 1;
    plane_->catapult = 1;
    plane_->forceZChannel = 1;
    AnimKeyframeSize size{0};
    // The size is asked for first, as the caller provides the buffer that the save event writes
    // into.
    Task_SendEvent(T(plane_), AnimTask_GetKeyframeSizeEvent(), &size);
    ASSERT_EQ(size.size, int32_t(sizeof(PlaneKeyframe)));
    std::vector<uint8_t> buffer(size_t(size.size) + 8, 0xEE);
    AnimSaveKeyframe save{buffer.data(), 0, nullptr, 0, 0};
    Task_SendEvent(T(plane_), AnimTask_GetSaveKeyframeEvent(), &save);
    // Saving moves the destination past the bytes it wrote, and restoring moves the source
    // likewise, so each must advance by exactly the size reported.
    EXPECT_EQ(save.destination, buffer.data() + size.size);
    const Vec3d saved = Pos(plane_);
    FlyPlain(5);
    plane_->canopyOpen = plane_->gearDown = plane_->catapult = plane_->forceZChannel = 0;
    // Set again after the chain above because the saved value is 0; the state has to differ from
    // the saved one for the restore to prove anything.
    plane_->gearDown = 1;
    plane_->vehicle.brake = 0;
    AnimRestoreKeyframe restore{buffer.data(), 0};
    Task_SendEvent(T(plane_), AnimTask_GetRestoreKeyframeEvent(), &restore);
    EXPECT_EQ(restore.source, buffer.data() + size.size);
    EXPECT_EQ(plane_->canopyOpen, 1);
    EXPECT_EQ(plane_->gearDown, 0);
    EXPECT_EQ(plane_->vehicle.brake, 1);
    EXPECT_EQ(plane_->catapult, 1);
    EXPECT_EQ(plane_->forceZChannel, 1);
    EXPECT_EQ(Pos(plane_).z, saved.z);
    EXPECT_EQ(Pos(plane_).y, saved.y);
}

TEST_F(PlaneTest, TickZeroResetsEachTimeAndNegativeTicksNeitherResetNorFly) {
    MakePlane(2000.0 * kMetre);
    const Vec3d start = Pos(plane_);
    FlyPlain(10);
    ASSERT_NE(Pos(plane_).y, start.y);
    float channels[PLANE_CHANNELS];
    None(channels);
    const Vec3d before = Pos(plane_);
    Fly(channels, -3);
    EXPECT_EQ(Pos(plane_).y, before.y);
    // Twice, to show that tick 0 resets whenever it comes and not just the first time. The thrust
    // is spoiled before each pass and has to come back as 1.0.
    for (int i = 0; i < 2; i++) {
        plane_->vehicle.vRealThrust = 0.3f;
        Fly(channels, 0);
        EXPECT_EQ(Pos(plane_).y, start.y);
        EXPECT_EQ(Pos(plane_).z, start.z);
        EXPECT_EQ(plane_->vehicle.vRealThrust, 1.0f);
        EXPECT_NEAR(plane_->vehicle.physics.body.velocity.y, 400.0f * PLANE_KMH_TO_UNITS, 0.01f);
    }
    Fly(channels, -1);
    EXPECT_EQ(Pos(plane_).y, start.y);
}

TEST_F(PlaneTest, ZeroSpeedStartsAlongTheNoseFromThrustAndCruiseSpeed) {
    // Built without MakePlane, which would set a start speed; here the speed stays zero so that
    // the start derives one from the thrust set below.
    plane_ = Plane_FromTask(Task_Create(Plane_Type, level_, nullptr));
    PhysicsObj& body = plane_->vehicle.physics;
    PhysicsObj_SetType(&body, &type_);
    plane_->vehicle.originalThrust = 0.9f;
    float channels[PLANE_CHANNELS];
    None(channels);
    Plane_ApplyChannels(plane_, 0, channels);
    // 0.9 x 700 km/h x 0.8 = 504 km/h along the forward (y) axis.
    EXPECT_NEAR(body.body.velocity.y, 504.0f * 37.925926f, 0.5f);
    EXPECT_EQ(body.body.velocity.x, 0.0f);
}

TEST_F(PlaneTest, KeysRecordTheChannels) {
    // `held` lists the keys down now and `before` those down one step earlier. C has an effect
    // when newly pressed, while B brakes for as long as it is down. The digit keys run in steps of
    // 0.05, from 0.80 on 1 through 1.0 on 5 to 1.25 on 0.
    const struct {
        std::vector<int> held;
        std::vector<int> before;
        int channel;
        float value;
    } cases[] = {
        {{0xCD}, {}, PLANE_CHANNEL_BETA, 1.0f},            // right arrow
        {{0xC8}, {}, PLANE_CHANNEL_ALPHA, -1.0f},          // up arrow: nose down
        {{0x1D, 0xC8}, {}, PLANE_CHANNEL_ALPHA, -7.0f},    // Ctrl: the arrows are left as they were
        {{0x2D}, {}, PLANE_CHANNEL_GAMMA, 1.0f},           // X
        {{0x2C}, {}, PLANE_CHANNEL_GAMMA, -1.0f},          // Z
        {{0x29}, {}, PLANE_CHANNEL_THRUST, 0.0f},          // grave
        {{0x02}, {}, PLANE_CHANNEL_THRUST, 0.80f},         // 1
        {{0x0B}, {}, PLANE_CHANNEL_THRUST, 1.25f},         // 0
        {{0x02, 0x06}, {}, PLANE_CHANNEL_THRUST, 1.0f},    // 1 and 5: the later key wins
        {{0x31}, {}, PLANE_CHANNEL_THRUST, 0.8f},          // N from 0.805 stops at 0.8
        {{0x32}, {}, PLANE_CHANNEL_THRUST, 0.815f},        // M
        {{0x2E}, {}, PLANE_CHANNEL_COCKPIT, 1.0f},         // C new
        {{0x2E}, {0x2E}, PLANE_CHANNEL_COCKPIT, -1.0f},    // C held
        {{0x22}, {}, PLANE_CHANNEL_GEAR, 1.0f},
        {{0x25}, {}, PLANE_CHANNEL_CATAPULT, 1.0f},
        {{0x10}, {}, PLANE_CHANNEL_FORCEZ, 1.0f},
        {{0x30}, {0x30}, PLANE_CHANNEL_BRAKE, 1.0f},       // B while held
        {{}, {}, PLANE_CHANNEL_BRAKE, -1.0f},
        {{}, {}, PLANE_CHANNEL_FIRE, -7.0f},               // never written
    };
    Plane plane{};
    // Chosen so that a step of 0.01 down would pass the floor: 0.795 is held at 0.8, while a step
    // up gives 0.815. The rows share this plane, so M after N also needs the call to leave the
    // target unchanged.
    plane.vehicle.vIdealThrust = 0.805f;
    for (const auto& c : cases) {
        uint8_t keys[256] = {}, previous[256] = {};
        for (int k : c.held) keys[k] = 0x80;
        for (int k : c.before) previous[k] = 0x80;
        float channels[PLANE_CHANNELS];
        // No key yields -7, so a row expecting it checks that the channel was not written at all.
        for (float& v : channels) v = -7.0f;
        Plane_KeysToChannels(&plane, keys, previous, channels);
        EXPECT_NEAR(channels[c.channel], c.value, 1e-6f) << "case channel " << c.channel << " value " << c.value;
    }
}

}  // namespace

namespace {

TEST_F(PlaneTest, AMissingModelIsMarkedOnceAndLeavesThePlaneWithoutType) {
    plane_ = Plane_FromTask(Task_Create(Plane_Type, level_, nullptr));
    PhysicsObj& body = plane_->vehicle.physics;
    std::snprintf(body.modelName, sizeof(body.modelName), "%s", "nojet");
    // The second pass meets a name that is already marked and must leave it as it is, without a
    // second pair of asterisks.
    for (int i = 0; i < 2; i++) {
        Task_SendEvent(T(plane_), Param_GetUpdateInternalDataEvent(), nullptr);
        EXPECT_STREQ(body.modelName, "** nojet **");
        EXPECT_EQ(body.type, nullptr);
        EXPECT_EQ(body.rigid.model.model, nullptr);
    }
    // Without a type the plane neither flies nor rebuilds surfaces.
    const Vec3d at = Pos(plane_);
    FlyPlain(3);
    EXPECT_EQ(Pos(plane_).y, at.y);
    EXPECT_EQ(plane_->surfaceCount, 0);
}

}  // namespace
