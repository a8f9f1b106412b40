// Car driving physics: one simulation step of a car's motion. The thrust
// and the steering follow their targets, every wheel finds the ground by one
// batched vertical trace per car, carries the car on a spring, drives it and
// grips the road; the forces go into the body's force list and the rigid
// body is advanced once. Units: world units (4096 to the metre) and
// simulation steps (1/30 s).
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "vehicles/carblocks.h"
#include "world/physicsobj.h"

struct Car;
struct CubeWorld;

// Gravity in world units per step squared (9.8 m/s^2).
constexpr float CARDRIVE_GRAVITY = 44.600887f;
// A car's meanings of the vehicle block's ten coefficients, counted from 1 as
// the block lists them: the 7th is the steering smoothing, the 8th the drive
// factor and the 9th the thrust smoothing (indices into the array).
constexpr int CARDRIVE_COEF_STEERING_SMOOTHING = 6;
constexpr int CARDRIVE_COEF_DRIVE_FACTOR = 7;
constexpr int CARDRIVE_COEF_THRUST_SMOOTHING = 8;
constexpr float CARDRIVE_LINEAR_DAMPING = 0.97f;
constexpr float CARDRIVE_ANGULAR_DAMPING = 0.9f;
// Scale of the air forces of the surface records.
constexpr float CARDRIVE_AIR_SCALE = 0.000327f;
// A wheel's trace starts this far above the top of its suspension (1 m) and
// ends this far below its ground point (0.5 m).
constexpr float CARDRIVE_TRACE_ABOVE = 4096.0f;
constexpr float CARDRIVE_TRACE_BELOW = 2048.0f;
// The wheel's contact point for the drive and tyre forces: 0.4 m above its ground point.
constexpr float CARDRIVE_CONTACT_RAISE = 1638.4f;
// A thrust below this with a target of 0 stops.
constexpr float CARDRIVE_THRUST_SNAP = 0.01f;
// A braking wheel in contact keeps this share of the thrust per step.
constexpr float CARDRIVE_BRAKE_KEEP = 0.95f;
// Tyre force: slow sliding grips by this share of mass times sliding speed,
// fast sliding by this share of the load.
constexpr float CARDRIVE_SLOW_GRIP = 0.1f;
constexpr float CARDRIVE_FAST_GRIP = 0.24f;

// One wheel slot of a car.
struct CarWheelSlot {
    uint8_t present;      // a wheel stands on this entry's contact
    uint8_t touching;     // touched the ground in the last step
    Vec3 groundNormal;    // unit, world space
    Vec3 contactPoint;    // body space: the contact raised by 0.4 m
};

// The wheel state of a car: counts, one slot per wheel entry, and per
// contact point of the body the smoothed compression of its spring.
struct CarWheelState {
    int32_t count;
    int32_t steeringCount;
    int32_t drivenCount;
    CarWheelSlot slots[CAR_MAX_WHEELS];
    float suspensionOffset[PHYSICSOBJ_MAX_CONTACTS];
};

// What one step did, for tests and benchmarks.
struct CarDriveStats {
    int32_t traceCalls;    // batched traces made (0 or 1)
    int32_t segments;      // segments in it
    int32_t touching;      // wheels that touched
    float lift;            // the car was raised by this (world units)
};

// Counts the wheels of a freshly applied type: every entry present, unless
// the type's wheels-by-parts flag is set (then none until parts take slots).
void CarDrive_CountWheels(CarWheelState* state, const CarPhysicsBlock* block);
// Lowers the body's wheel contact points by the type's ride offset.
void CarDrive_ApplyRideOffset(PhysicsObj* body, const CarPhysicsBlock* block);
// The body-space spring force of one wheel whose trace hit at distance d from
// its start (d < 0: no hit); *compression gets x, *penetration gets the
// depth above the suspension top (0 when none). 0 when the wheel does not touch.
float CarDrive_SpringForce(float d, float suspensionLength, float springFactor, float mass, float* compression,
                           float* penetration);
// One step of the car (nothing without a physics type); `world` NULL steps
// without the world (no traces, no collision).
void CarDrive_Step(Car* car, CubeWorld* world, CarDriveStats* stats);
// The thrust and steering smoothing and the stop snap (steps 1 to 3).
void CarDrive_Smooth(Car* car, const CarPhysicsBlock* block);
