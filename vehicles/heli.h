// Heli: a helicopter placed in a level. An AnimTask plays the recorded
// channels (pitch, roll, yaw targets and the thrust) into a small flight
// model: its rotors lift it and hold its yaw, three control torques and a
// banking turn steer it, sprung wheels carry it on the ground. A level
// expression opens its door, another switches on the detector through
// which its rocket pod finds targets.
#pragma once

#include <cstdint>

#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "vehicles/vehicle.h"

constexpr int HELI_CHANNELS = 5;
constexpr int HELI_CHANNEL_ALPHA = 0;
constexpr int HELI_CHANNEL_BETA = 1;
constexpr int HELI_CHANNEL_GAMMA = 2;
constexpr int HELI_CHANNEL_THRUST = 3;
constexpr int HELI_CHANNEL_PILOT = 4;
constexpr int HELI_MAX_LIST_A = 3;
constexpr int HELI_MAX_LIST_B = 10;
constexpr int HELI_MAX_WHEELS = 4;
constexpr float HELI_GRAVITY = 44.600887f;
constexpr float HELI_ANGULAR_DAMPING = 0.92f;
constexpr float HELI_AIR_COEFFICIENT = 0.000327f;
// Above this speed (units per step) a helicopter on the ground still steers.
constexpr float HELI_STEER_SPEED = 2.0f;
// The wheel traces start this far above each wheel.
constexpr float HELI_TRACE_ABOVE = 8192.0f;
// A quarter of the gravity per step, per wheel.
constexpr float HELI_WHEEL_LOAD = 11.150222f;

// The physics-object type block.
struct HeliPhysicsBlock {
    VehiclePhysicsBlock vehicle;
    int32_t countA;
    int32_t listA[HELI_MAX_LIST_A];
    int32_t listB[HELI_MAX_LIST_B];
    int32_t countB;
};

// The engine sound's channel record: the count 2, the current thrust and the
// running flag (1.0 above 0.01), each a float's bits.
struct HeliSoundChannels {
    uintptr_t count;
    uintptr_t values[2];
};

struct Heli {
    Vehicle vehicle;
    float viewAlpha;               // "ViewCone Alpha (degrees)"
    float viewGamma;               // "ViewCone Gamma (degrees)"
    float viewLength;              // "ViewCone Length (meter)"
    LevelExpression openDoor;      // "Open door"
    LevelExpression canFire;       // "Can fire"
    LevelExpression playSound;     // "Play sound"
    HeliSoundChannels* soundChannels;
    QTaskRef* engineSound;
    uint8_t canFireState;
    int32_t groundContacts;        // wheels that touched in the last step
    int32_t detectorResets;        // times a falling "Can fire" cleared the detector
    AIDetector detector;
    AIViewCones detectorView;
};

extern uint16_t Heli_Type;
void Heli_Register();
void Heli_Unregister();

// The helicopter a task is, NULL for any other task.
Heli* Heli_FromTask(QTask* task);
// The helicopter block of its type, NULL without one.
const HeliPhysicsBlock* Heli_GetBlock(const Heli* heli);
const HeliPhysicsBlock* Heli_GetPhysicsBlock(const PhysicsObjType* type);
// The wheels that touched in the last step (0 for any task that is not a helicopter).
int32_t Heli_GetGroundContacts(QTask* task);
// Applies a physics-object type (NULL: none; the helicopter does not fly).
void Heli_ApplyType(Heli* heli, PhysicsObjType* type);
// UpdateAnimData: tick 0 resets to the start, later ticks fly a step.
void Heli_ApplyChannels(Heli* heli, int32_t tick, float* channels);
// One flight step (thrust, controls, torques, banking turn, wheels, air, physics).
void Heli_FlightStep(Heli* heli);
// The thrust step alone: current towards target by at most `rate`.
float Heli_ThrustStep(float current, float target, float rate);
// The banking turn of one step (the orientation turned about its x axis).
void Heli_BankingTurn(Matrix33* orientation, float b5);
// Runs the "Can fire" detector for one step.
void Heli_RunDetector(Heli* heli);
// The recorded channels of the held keys.
void Heli_KeysToChannels(const Heli* heli, const uint8_t* keys, const uint8_t* previous, float* channels);
