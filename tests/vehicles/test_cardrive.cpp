// Car driving: smoothing of thrust and steering, the wheel springs, the drive
// along the car's forward axis, braking, the push of an airborne driven
// wheel, and the single batched wheel trace per step.
#include <gtest/gtest.h>

#include <cmath>

#include "car_test_support.h"
#include "vehicles/cardrive.h"
#include "world/worldquery.h"

namespace {

using vtest::CarTest;
using vtest::kMetre;
using vtest::kMass;
using vtest::kSpring;
using vtest::kSuspension;

// Places a car at a chosen height over flat ground, runs the drive code on it and compares the
// results with values worked out by hand. Drive feeds steering, thrust and brake channels, while
// CarDrive_Step is called directly where the CarDriveStats counters matter. A car set at minus
// half the suspension length stands on half-compressed wheels, and one at 10 m touches nothing.
// The car reads its tuning from the fixture's block_, so a test adjusts that block before
// stepping. Loops that make a car per case delete it and clear car_ before the next one.
constexpr float kGravity = 44.600887f;  // 9.8 m/s^2 in world units per step squared

TEST(CarDriveSpringTest, ForceCompressionAndLiftFollowTheHitDistance) {
    const float full = kSpring * kMass * kGravity;
    const float L = kSuspension;
    struct Case {
        const char* what;
        float d;            // from the segment's start (1 m above the suspension top)
        float force;
        float compression;
        float lift;
    };
    const Case cases[] = {
        {"no hit", -1.0f, 0.0f, 0.0f, 0.0f},
        {"at the end of the suspension", L + kMetre, 0.0f, 0.0f, 0.0f},
        {"half way", kMetre + L / 2.0f, full / 2.0f, L / 2.0f, 0.0f},
        {"exactly 1 m below the start", kMetre, full, L, 0.0f},
        {"half a metre above the suspension top", kMetre / 2.0f, full * 1.5f, L, kMetre / 2.0f},
        {"at the start", 0.0f, full * 2.0f, L, kMetre},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outputs start at -1, which no case expects, so a path that returns without writing
        // them fails.
        float x = -1.0f, lift = -1.0f;
        const float f = CarDrive_SpringForce(c.d, L, kSpring, kMass, &x, &lift);
        EXPECT_NEAR(f, c.force, full * 1e-5f);
        EXPECT_NEAR(x, c.compression, 1e-3f);
        EXPECT_NEAR(lift, c.lift, 1e-3f);
    }
}

TEST_F(CarTest, ThrustAndSteeringFollowTheirTargetsAndAStoppedThrustSnapsToZero) {
    Car* car = MakeCar(10.0 * kMetre);
    struct Case {
        float ideal, real;
        float expected;  // (1 - c9) ideal + c9 real, 0 when the target is 0 and it falls below 0.01
    };
    const Case cases[] = {
        {0.0f, 0.011f, 0.0f},
        {0.0f, 0.02f, 0.018f},
        {0.005f, 0.001f, 0.0014f},
        {1.0f, 0.0f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        car->vehicle.vIdealThrust = c.ideal;
        car->vehicle.vRealThrust = c.real;
        // The steering is seeded again for each case because smoothing writes its result back: 0.2
        // * 1.0 + 0.8 * 0.5 = 0.6.
        car->vehicle.controls[2] = 0.5f;
        car->vehicle.controlTargets[2] = 1.0f;
        CarDrive_Smooth(car, &block_);
        EXPECT_NEAR(car->vehicle.vRealThrust, c.expected, 1e-6f);
        EXPECT_NEAR(car->vehicle.controls[2], 0.2f * 1.0f + 0.8f * 0.5f, 1e-6f);
    }
}

TEST_F(CarTest, ChannelsSetTheTargetsAndAnyBrakeValueButMinusOneBrakes) {
    Car* car = MakeCar(10.0 * kMetre);
    car->vehicle.vIdealThrust = 0.7f;
    struct Case {
        float thrust, brake;
        float ideal;
        uint8_t braking;
    };
    // The cases share one car and depend on their order. A thrust of -1 means no new target, so
    // the first keeps the seeded 0.7 and the third keeps the 0.25 set by the second. A thrust of 0
    // is a real target, and a brake value of 0 still brakes.
    const Case cases[] = {
        {-1.0f, -1.0f, 0.7f, 0},
        {0.25f, 0.0f, 0.25f, 1},
        {-1.0f, 1.0f, 0.25f, 1},
        {0.0f, 0.5f, 0.0f, 1},
        {1.0f, -1.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        Drive(0.5f, c.thrust, c.brake);
        EXPECT_EQ(car->vehicle.vIdealThrust, c.ideal);
        EXPECT_EQ(car->vehicle.brake, c.braking);
        EXPECT_EQ(car->vehicle.controlTargets[2], 0.5f);
    }
}

TEST_F(CarTest, OneStepTracesAllWheelsInOneBatchAndAWheelOnAStepLiftsTheCar) {
    struct Case {
        const char* what;
        double z;          // the car's origin (and its contacts) against the ground
        int touching;
        float lift;
    };
    // Each trace starts 1 m above the suspension top, which is L above the contact. At -L - 2048
    // the start is 2048 units above the ground, so the hit comes half a metre early and the lift
    // is 4096 - 2048 = 2048.
    const float L = kSuspension;
    const Case cases[] = {
        {"contacts fully compressed (hit exactly 1 m below the start)", -double(L), 4, 0.0f},
        {"contacts half a metre above the suspension top", -double(L) - 2048.0, 4, 2048.0f},
        {"contacts a metre above the ground", 1.0 * kMetre, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Car* car = MakeCar(c.z);
        CarDriveStats stats{};
        CarDrive_Step(car, world_, &stats);
        EXPECT_EQ(stats.traceCalls, 1);
        EXPECT_EQ(stats.segments, 4);
        EXPECT_EQ(stats.touching, c.touching);
        EXPECT_NEAR(stats.lift, c.lift, 0.01f);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(car->wheels.slots[i].touching, c.touching > 0 ? 1 : 0);
            // The contact is disabled even when its wheel hangs in the air, so the ordinary
            // contact handling never takes over from the wheel.
            EXPECT_EQ(car->vehicle.physics.contacts[i].enabled, 0) << "a wheel's contact is left to the wheel";
        }
        Task_Delete(Task(car));
        car_ = nullptr;
    }
}

TEST_F(CarTest, FullThrustAcceleratesAlongTheForwardAxis) {
    struct Case {
        float yaw;  // radians about the vertical
    };
    for (const Case c : {Case{0.0f}, Case{1.5707964f}, Case{3.1415927f}}) {
        SCOPED_TRACE(c.yaw);
        Car* car = MakeCar(-double(kSuspension) / 2.0);
        Matrix33& m = car->vehicle.physics.rigid.model.orientation;
        Matrix_SetRotationZ(&m, c.yaw);
        // Forward is the matrix's second column, the car's own y axis in world coordinates, so the
        // expected direction turns with the yaw.
        const Vec3 forward{m.m[1], m.m[4], m.m[7]};
        Drive(0.0f, 1.0f, -1.0f, 20);
        const Vec3& v = car->vehicle.physics.body.velocity;
        // Along is the velocity's projection on the forward axis and across its sideways part in
        // the ground plane. Sideways drift has to stay under 5% of the forward speed.
        const float along = v.x * forward.x + v.y * forward.y;
        const float across = std::fabs(-v.x * forward.y + v.y * forward.x);
        EXPECT_GT(along, 1.0f);
        EXPECT_LT(across, along * 0.05f);
        Task_Delete(Task(car));
        car_ = nullptr;
    }
}

TEST_F(CarTest, BrakingLosesFivePercentOfTheThrustPerWheelInContact) {
    struct Case {
        int lowered;  // wheels standing on the ground; the others hang above it
    };
    for (const Case c : {Case{0}, Case{2}, Case{4}}) {
        SCOPED_TRACE(c.lowered);
        Car* car = MakeCar(-double(kSuspension) / 2.0);
        // Raising a contact by 2 m lifts its whole trace off the ground, so that wheel finds no
        // hit while the lowered ones keep theirs.
        for (int i = c.lowered; i < 4; i++) car->vehicle.physics.contacts[i].localPosition.z = 2.0f * kMetre;
        block_.vehicle.coefficients[CARDRIVE_COEF_THRUST_SMOOTHING] = 1.0f;  // the thrust keeps its value apart from the brake
        car->vehicle.vIdealThrust = car->vehicle.vRealThrust = 0.5f;
        Drive(0.0f, -1.0f, 1.0f);
        // The loss compounds per touching wheel: 0.5 stays 0.5 with none, becomes 0.45125 with two
        // and about 0.40725 with four.
        EXPECT_NEAR(car->vehicle.vRealThrust, 0.5f * std::pow(0.95f, float(c.lowered)), 1e-6f);
        Task_Delete(Task(car));
        car_ = nullptr;
    }
}

TEST_F(CarTest, ADrivenWheelInTheAirPushesOnlyWithForceZ) {
    for (const uint8_t forceZ : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(forceZ));
        Car* car = MakeCar(10.0 * kMetre);
        car->vehicle.physics.forceZ = forceZ;
        block_.vehicle.coefficients[CARDRIVE_COEF_THRUST_SMOOTHING] = 1.0f;
        car->vehicle.vIdealThrust = car->vehicle.vRealThrust = 1.0f;
        Drive(0.0f, -1.0f, -1.0f);
        // The car is not yawed, so its forward axis is the world's y. Gravity acts along z and
        // cannot disturb the exact comparison with 0.
        const float forward = car->vehicle.physics.body.velocity.y;
        if (forceZ) {
            EXPECT_GT(forward, 0.0f);
        } else {
            EXPECT_EQ(forward, 0.0f);
        }
        Task_Delete(Task(car));
        car_ = nullptr;
    }
}

// At 10 m a typed car would start to fall, so an unchanged height and a vertical speed of 0 show
// that the step also leaves out gravity.
TEST_F(CarTest, ACarWithoutPhysicsTypeDoesNotMove) {
    Car* car = MakeCar(10.0 * kMetre);
    Car_ApplyType(car, nullptr);
    const Vec3d before = Position(car);
    CarDriveStats stats{};
    CarDrive_Step(car, world_, &stats);
    EXPECT_EQ(stats.traceCalls, 0);
    EXPECT_EQ(Position(car).z, before.z);
    EXPECT_EQ(car->vehicle.physics.body.velocity.z, 0.0f);
}

TEST_F(CarTest, TheWheelsByPartsFlagLeavesEverySlotEmptyAndEveryContactOrdinary) {
    // The flag has to be set before MakeCar, because the slot count is expected to be 0 as soon as
    // it returns. The driven and steering counts still come from the wheel entries.
    block_.wheelsByParts = 1;
    Car* car = MakeCar(-double(kSuspension) / 2.0);
    EXPECT_EQ(car->wheels.count, 0);
    EXPECT_EQ(car->wheels.drivenCount, 2);
    EXPECT_EQ(car->wheels.steeringCount, 2);
    CarDriveStats stats{};
    CarDrive_Step(car, world_, &stats);
    EXPECT_EQ(stats.traceCalls, 0);
    for (int i = 0; i < 4; i++) EXPECT_EQ(car->vehicle.physics.contacts[i].enabled, 1);
}

}  // namespace
