// The helicopter's parts: the rotors (lift, counter-torque and their blade
// copies drawn by the render method "RotorPrimitive"), the sliding door a
// level expression opens, the sprung wheels and the rocket pod that fires
// at what the helicopter's detector sees. Each is a magic object of the
// helicopter's model, made under its part container.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/magicobj.h"

struct ParamList;
struct PhysicsObjType;

// --- Rotor ------------------------------------------------------------------------
// The rotor's physics-object type block (read from a DefinePhysicsObjType
// whose model name is the rotor's magic-object name).
struct RotorPhysicsBlock {
    uint8_t lift;          // lifts its vehicle
    uint8_t tail;          // a tail rotor: its counter-torque turns the other way
    float maxTilt;         // radians
    float speedFactor;
    int32_t bladeCount;
    char name[16];
};
struct Rotor {
    MagicObj magic;
    PhysicsObjType* type;  // NULL: no rotor type of its name (it neither steps nor draws)
    float angle;
    uint8_t warned;
};
// The record the rotor hands its render method.
struct RotorDrawRecord {
    QTask* rotor;
    const int32_t* lightCodes;
    int32_t lightCount;
    const void* hazeLayers;
    int32_t hazeCount;
};
// Gravity per step of the lift and the counter-torque's strength and lever.
constexpr float ROTOR_GRAVITY = 44.600887f;
constexpr float ROTOR_TORQUE = 2.5f;
constexpr float ROTOR_TORQUE_LEVER = 8192.0f;
// Blade copies: the rotor angle to azimuth factor and the tilt from the climb.
constexpr float ROTOR_AZIMUTH_FACTOR = 21.362831f;
constexpr float ROTOR_CLIMB_TILT = 0.0263671875f;
// A blade copy's orientation is rebuilt square past this change count.
constexpr int32_t ROTOR_REBUILD_COUNTER = 1000;

// --- HeliDoor ---------------------------------------------------------------------
constexpr int32_t HELIDOOR_AXIS_X = 0;
constexpr int32_t HELIDOOR_AXIS_Y = 1;
constexpr int32_t HELIDOOR_AXIS_Z = 2;
// Stored: the axis, world units per step and world units.
struct HeliDoorParameters {
    int32_t axis;
    float speed;
    float travel;
};
struct HeliDoor {
    MagicObj magic;
    uint8_t open;          // written by the helicopter
    float offset;          // world units along the axis
};

// --- HeliWheel --------------------------------------------------------------------
// Stored in world units; a definition gives the spring radius first.
struct HeliWheelParameters {
    float wheelRadius;
    float springRadius;
};
struct HeliWheel {
    MagicObj magic;
    uint8_t warned;
};

// --- RocketPod --------------------------------------------------------------------
struct RocketPodParameters {
    int32_t fireDelay;     // steps
};
struct RocketPod {
    MagicObj magic;
    int32_t countdown;     // fires while below 0
};
constexpr const char* ROCKETPOD_MISSILE = "700_10_1";
constexpr float ROCKETPOD_CONE = 1.3f;           // radians either side of forward
constexpr double ROCKETPOD_MUZZLE = 2048.0;      // 0.5 m ahead of the pod
constexpr float ROCKETPOD_SPEED_TO_MS = 0.0073242188f;
constexpr float ROCKETPOD_LAUNCH_SPEED = 5.0f;   // m/s on top of the carrier's

// --- Module -----------------------------------------------------------------------
extern uint16_t Rotor_Type;
extern uint16_t HeliDoor_Type;
extern uint16_t HeliWheel_Type;
extern uint16_t RocketPod_Type;
extern ParamList* HeliDoor_ParamList;
extern int32_t Rotor_RenderMethod;

void Rotor_Register();
void HeliDoor_Register();
void HeliWheel_Register();
void RocketPod_Register();
void Rotor_DeleteTypeAndRenderMethod();
void HeliDoor_DeleteTypeAndParamList();
void HeliWheel_DeleteType();
void RocketPod_DeleteType();

// The rotor block of a physics-object type (NULL when it is not a rotor's).
const RotorPhysicsBlock* Rotor_GetPhysicsBlock(const PhysicsObjType* type);
// One step of a rotor on its vehicle: lift, counter-torque, angle. Returns 0
// when it did not step (no rotor type, or a carrier without a type).
int Rotor_Step(Rotor* rotor);
// The blade tilt of the drawing for a rotor block and its vehicle's thrust,
// climb (velocity along the vehicle's up axis) and first coefficient.
float Rotor_BladeTilt(const RotorPhysicsBlock* block, float thrust, float climb, float b0);
// The RotorPrimitive handler: the blade copies (returns the number drawn).
int Rotor_DrawPrimitive(void* record);
// One step of a door.
void HeliDoor_Step(HeliDoor* door);
// The first HeliDoor among the vehicle's parts (NULL: none).
HeliDoor* HeliDoor_FindFirst(QTask* vehicle);
// One step of a pod (a missile per clear target while its countdown is below 0).
// Returns the number of missiles fired.
int32_t RocketPod_Step(RocketPod* pod);
// The wheel's radii (0 when it has no block).
float HeliWheel_WheelRadius(const HeliWheel* wheel);
float HeliWheel_SpringRadius(const HeliWheel* wheel);
