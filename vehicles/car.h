// Car: a car or truck placed in a level. It drives by its own rigid-body
// physics on sprung wheels (vehicles/cardrive); an AnimTask replays the
// recorded channels (steering, thrust, brake, lights) into it every step,
// and the editor records them from the keyboard. Around that: doors on its
// model opened by a level expression, a mounted gun's detector, an engine
// sound, destruction by a rocket only with a sequence of explosions, and the
// wreck that replaces it.
#pragma once

#include <cstdint>

#include "ai/aidetection.h"
#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "vehicles/cardrive.h"
#include "vehicles/vehicle.h"
#include "weapons/aistationarygun.h"

constexpr int CAR_CHANNELS = 5;
constexpr int CAR_CHANNEL_STEER = 0;
constexpr int CAR_CHANNEL_THRUST = 1;
constexpr int CAR_CHANNEL_PILOT = 2;
constexpr int CAR_CHANNEL_BRAKE = 3;
constexpr int CAR_CHANNEL_LIGHTS = 4;
// A channel holding no value.
constexpr float CAR_CHANNEL_NONE = -1.0f;
// Steps from destruction to the wreck without and with explosion vertices.
constexpr int32_t CAR_WRECK_STEPS_PLAIN = 10;
constexpr int32_t CAR_WRECK_STEPS_VERTICES = 30;

// The engine sound's channel record: the count, then current thrust, moving
// (0 or 1) and the speed fraction, each a float's bits.
struct CarSoundChannels {
    uintptr_t count;
    uintptr_t values[3];
};

// The car part of an animation keyframe, after the vehicle record.
struct CarKeyframe {
    VehicleKeyframe vehicle;
    int32_t zero;
    uint8_t brake;
    uint8_t zeroByte;
};

struct WeaponType;

struct Car {
    Vehicle vehicle;
    // Parameters ("Position", "Orientation", "Speed", "Model", "Collision
    // detection", "Force Z" and "Original Thrust" live in the rigid body and
    // the vehicle).
    float viewAlpha;               // "ViewCone Alpha (degrees)"
    float viewGamma;               // "ViewCone Gamma (degrees)"
    float viewLength;              // "ViewCone Length (meter)"
    AIStationaryGunParams gun;     // "Barrel model" to "WeaponID"
    // State.
    uint8_t destroyed;
    uint8_t isExploded;
    int32_t explosionCountdown;    // -1: none runs
    int32_t lastRunStep;
    uint8_t stepped;               // the AnimTask stepped the car this step
    QTaskRef* engineSound;
    QTaskRef* wreck;
    CarSoundChannels* soundChannels;
    uint8_t gunActive;             // last value of "Can fire"
    LevelExpression openDoor;      // "Open door"
    LevelExpression canFire;       // "Can fire"
    LevelExpression playSound;     // "Play sound"
    AIViewCones detectorView;
    AIDetector detector;
    CarWheelState wheels;
    uint8_t symbolsRegistered;     // "%s.isExploded" is registered
};

extern uint16_t Car_Type;
void Car_Register();
void Car_Unregister();
void Car_SetPhysicsObjTypeHandlers();

// The car a task is, NULL for any other task.
Car* Car_FromTask(QTask* task);
// The car block of the car's physics type, NULL without one.
const CarPhysicsBlock* Car_GetBlock(const Car* car);
// The car's radius in the cube world.
float Car_GetRadius(const Car* car);
// The channel values of the held keys (keys: the current DIK key array;
// previous: the one of the last poll). Channel 2 is left as it is.
void Car_KeysToChannels(const Car* car, const uint8_t* keys, const uint8_t* previous, float* channels);
// Applies a physics-object type: the rigid body's mass and contacts, the
// control state cleared, the wheel contacts lowered by the ride offset, the
// wheels counted (NULL: the car has none and does not drive).
void Car_ApplyType(Car* car, PhysicsObjType* type);
// Does the work of UpdateAnimData for tick and channel values.
void Car_ApplyChannels(Car* car, int32_t tick, float* channels);
// 1 when an explosion of this weapon may destroy a car: a gun whose "Weapon
// ID" names one of the two rocket launchers (NULL: no weapon, never).
int Car_WeaponDestroys(const WeaponType* weapon);
