// Plane: a fixed-wing aircraft placed in a level. It is not flown by the
// player: the editor records its control channels from the keyboard into an
// AnimTask, and each game step the channels are played back into a small
// flight model. The plane is a rigid body pushed by its engine, lifted and
// steered by its surface records, held up on the ground by sprung landing
// gear, and carries its parts (gears, gear-bay hatches, rudders, canopy,
// afterburner) as magic objects.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "vehicles/vehicle.h"

constexpr int PLANE_CHANNELS = 10;
constexpr int PLANE_CHANNEL_ALPHA = 0;     // pitch target
constexpr int PLANE_CHANNEL_BETA = 1;      // roll target
constexpr int PLANE_CHANNEL_GAMMA = 2;     // yaw target
constexpr int PLANE_CHANNEL_THRUST = 3;
constexpr int PLANE_CHANNEL_FIRE = 4;
constexpr int PLANE_CHANNEL_COCKPIT = 5;
constexpr int PLANE_CHANNEL_GEAR = 6;
constexpr int PLANE_CHANNEL_BRAKE = 7;
constexpr int PLANE_CHANNEL_CATAPULT = 8;
constexpr int PLANE_CHANNEL_FORCEZ = 9;
constexpr float PLANE_CHANNEL_NONE = -1.0f;
// A plane type needs the fuselage, two wing records and the two control surfaces.
constexpr int PLANE_MIN_SURFACES = 5;
constexpr int PLANE_MAX_GEARS = 4;

// Units: 4096 world units a metre, 30 steps a second.
constexpr float PLANE_KMH_TO_UNITS = 37.925926f;        // 1 km/h in units per step
constexpr float PLANE_START_SPEED_FACTOR = 30.34074f;   // 0.8 km/h in units per step
constexpr float PLANE_GRAVITY = 44.600887f;             // 9.8 m/s^2 in units per step^2
constexpr float PLANE_GEAR_SPRING_G = 17.840355f;       // 0.4 g
constexpr float PLANE_CATAPULT_FACTOR = 6489.429f;
constexpr float PLANE_GEAR_REACH = 8192.0f;             // 2 m
constexpr float PLANE_GEAR_REST = 7577.6f;              // 1.85 m
constexpr float PLANE_SURFACE_SPAN = 16384.0f;          // 4 m to either side
constexpr float PLANE_ENGINE_ARM = 40960.0f;            // 10 m ahead
constexpr float PLANE_AIR_COEFFICIENT = 0.000327f;
constexpr float PLANE_SURFACE_SPEED = 1137.7778f;       // 30 km/h

// The sound's channel record: the count (2), then the current thrust and the
// running flag, each a float's bits.
struct PlaneSoundChannels {
    uintptr_t count;
    uintptr_t values[2];
};

// The plane's keyframe record: the vehicle's, then the five state bytes.
struct PlaneKeyframe {
    VehicleKeyframe vehicle;
    uint8_t canopyOpen;
    uint8_t gearDown;
    uint8_t brake;
    uint8_t catapult;
    uint8_t forceZChannel;
};

struct Plane {
    Vehicle vehicle;
    // Parameters ("Position", "Orientation", "Speed", "Model", "Collision
    // detection", "Force Z" and "Original Thrust" live in the rigid body and
    // the vehicle).
    uint8_t gearParam;          // "Gear": the gear is down at the start
    uint8_t canopyParam;        // "Canopy": the canopy is open at the start
    LevelExpression playSound;  // "Play sound"
    // State.
    uint8_t canopyOpen;
    uint8_t gearDown;
    int8_t gearState;           // written by the Gear parts: 1 down, 0 retracted, -1 moving
    int8_t hatchState;          // written by the hatch parts: 1 open, 0 closed, -1 moving
    uint8_t catapult;
    uint8_t forceZChannel;
    int32_t gearTouching;       // gears that stood on something in the last step
    // The plane's own surface records: `baseSurfaces` is the type's copy with
    // the two control surfaces rebuilt; `surfaces` the ones flown this step.
    int32_t surfaceCount;
    VehicleSurface baseSurfaces[VEHICLE_MAX_SURFACES];
    VehicleSurface surfaces[VEHICLE_MAX_SURFACES];
    PlaneSoundChannels* soundChannels;
    QTaskRef* engineSound;
};

extern uint16_t Plane_Type;
void Plane_Register();
void Plane_Unregister();
uint16_t Plane_GetTypeID();

// The plane a task is, NULL for any other task.
Plane* Plane_FromTask(QTask* task);
// The plane block of the plane's type (NULL: no type, the plane does not fly).
const VehiclePhysicsBlock* Plane_GetBlock(const Plane* plane);
float Plane_GetRadius(const Plane* plane);
// Copies the type's surface records and rebuilds records 3 and 4 from record 2 (own copy only).
void Plane_CopySurfaces(Plane* plane);
// Resets the canopy, gear, brake, catapult and force-Z states and the surfaces.
void Plane_ResetStates(Plane* plane);
// Does the work of UpdateAnimData for tick and channel values.
void Plane_ApplyChannels(Plane* plane, int32_t tick, const float* channels);
// One flight step.
void Plane_FlightStep(Plane* plane);
// The channel values of the held keys (keys: the current key array; previous: the last poll's).
void Plane_KeysToChannels(const Plane* plane, const uint8_t* keys, const uint8_t* previous, float* channels);
// The hatch parts report their state (1 open, 0 closed, -1 moving) and read
// the gear-down flag and the gears' state; 0 for a carrier that is no plane.
void Plane_SetHatchState(QTask* plane, int8_t state);
int Plane_GetHatchFlags(QTask* plane, uint8_t* gearDown, int8_t* gearState);
