// A car on flat ground for the vehicle suites: a four-wheeled car type of a
// real car's figures built in the test (front wheels steer, rear wheels
// drive), its wheel contacts at the corners, and the steps that drive it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "../humans/human_test_support.h"
#include "vehicles/car.h"
#include "vehicles/cardrive.h"
#include "world/animtask.h"
#include "world/objmessages.h"

namespace vtest {

// A mid-sized car: 1,300 kg, 1.8 x 4.4 x 1.4 m, wheels 0.75 m left and right
// of the centre line and 1.3 m before and behind the centre, 0.25 m of
// suspension each.
constexpr float kMass = 1300.0f;
constexpr float kMetre = 4096.0f;
constexpr float kSuspension = 0.25f * kMetre;
constexpr float kSpring = 0.5f;
constexpr float kHalfTrack = 0.75f * 4096.0f;
constexpr float kHalfBase = 1.3f * 4096.0f;

class CarTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The ground: the plane z = 0, facing up.
        surfaces_.push_back(htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0});
        type_ = PhysicsObjType{};
        block_ = CarPhysicsBlock{};
        type_.taskType = Car_Type;
        type_.mass = kMass;
        type_.dimensions[0] = 1.8f;
        type_.dimensions[1] = 4.4f;
        type_.dimensions[2] = 1.4f;
        std::snprintf(type_.modelName, sizeof(type_.modelName), "%s", "testcar");
        type_.contactCount = 4;
        for (int i = 0; i < 4; i++) {
            PhysicsContactDef& c = type_.contacts[i];
            c.magicVertex = -1;
            c.a = i % 2;         // side: 0 left, 1 right
            c.c = 1.0f;          // across the wheel
            c.friction = 0.05f;  // along it
        }
        type_.parameters = &block_;
        block_.vehicle.coefficients[CARDRIVE_COEF_STEERING_SMOOTHING] = 0.8f;
        block_.vehicle.coefficients[CARDRIVE_COEF_DRIVE_FACTOR] = 40.0f;
        block_.vehicle.coefficients[CARDRIVE_COEF_THRUST_SMOOTHING] = 0.9f;
        block_.wheelCount = 4;
        for (int i = 0; i < 4; i++) {
            CarWheelEntry& w = block_.wheels[i];
            const bool front = i < 2;
            w.steering = front ? 1 : 0;
            w.driven = front ? 0 : 1;
            w.steeringRange = front ? 30.0f : 0.0f;
            w.contactIndex = i;
            w.suspensionLength = kSuspension;
            w.springFactor = kSpring;
        }
    }
    void TearDown() override {
        if (car_ != nullptr) Task_Delete(Task(car_));
        car_ = nullptr;
        HumanTest::TearDown();
    }

    static QTask* Task(Car* car) { return &car->vehicle.physics.rigid.model.base.obj.task; }
    static Vec3d& Position(Car* car) { return car->vehicle.physics.rigid.model.base.obj.position; }

    // The car with the type applied, its origin at height z (world units),
    // its wheel contacts at the corners at the origin's height.
    Car* MakeCar(double z) {
        car_ = Car_FromTask(Task_Create(Car_Type, level_, nullptr));
        EXPECT_NE(car_, nullptr);
        Car_ApplyType(car_, &type_);
        PhysicsObj& body = car_->vehicle.physics;
        const float xs[4] = {-kHalfTrack, kHalfTrack, -kHalfTrack, kHalfTrack};
        const float ys[4] = {kHalfBase, kHalfBase, -kHalfBase, -kHalfBase};
        for (int i = 0; i < 4; i++) body.contacts[i].localPosition = Vec3{xs[i], ys[i], 0.0f};
        MoveTo(Vec3d{0.0, 0.0, z});
        return car_;
    }
    void MoveTo(const Vec3d& at) {
        Position(car_) = at;
        CubeWorld_Move(&Position(car_), &car_->vehicle.physics.rigid.model.base, world_, Car_GetRadius(car_));
    }
    // One AnimTask step with these channel values (tick 1).
    void Drive(float steer, float thrust, float brake, int steps = 1) {
        for (int i = 0; i < steps; i++) {
            float channels[ANIMTASK_CHANNELS] = {steer, thrust, -1.0f, brake, -1.0f};
            Car_ApplyChannels(car_, 1, channels);
            step_++;
        }
    }

    PhysicsObjType type_{};
    CarPhysicsBlock block_{};
    Car* car_ = nullptr;
};

}  // namespace vtest
