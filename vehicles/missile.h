// Missile: a flying rocket, guided missile or dropped bomb. A vehicle whose
// thrust burns for a limited time, whose control surfaces turn it by its
// guidance, with a smoke trail, a flight sound and an explosion on contact.
// Weapons fire missiles through their MissileParameters; a missile may also
// be placed in a level. A missile never stops a weapon shot and never hits
// its launcher.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "vehicles/vehicle.h"

struct PhysicsObjType;

// Guidance kinds of the missile block.
constexpr int32_t MISSILE_TYPE_MISSILE_DIRECT = 0;     // straight, no steering
constexpr int32_t MISSILE_TYPE_HIND_HELICOPTER = 1;    // steers by the launch line
constexpr int32_t MISSILE_TYPE_MISSILE_BALLISTIC = 2;  // aims above the target by an eighth of the distance
constexpr int32_t MISSILE_TYPE_MISSILE_ANTITANK = 3;   // climbs 25 m above the target while farther than 30 m
constexpr int32_t MISSILE_TYPE_MISSILE_KEYBOARD = 4;   // arrow keys
constexpr int32_t MISSILE_TYPE_BOMB = 5;               // no steering
constexpr int32_t MISSILE_SMOKE_NONE = 0;
constexpr int32_t MISSILE_SMOKE_NORMAL = 1;

// The missile block of a physics-object type, after the vehicle block.
struct MissilePhysicsBlock {
    VehiclePhysicsBlock vehicle;
    int32_t smokeKind;        // MISSILE_SMOKE_*
    int32_t missileType;      // MISSILE_TYPE_*
    float burnTime;           // fuel at launch
    float burnRate;           // fuel used a step (the definition gives it per second)
    float unused;
    float smokeStartSize;     // world units (definition: metres)
    float smokeEndSize;       // world units
    float smokeInterval;      // steps between two emissions
    float smokeLifetime;      // seconds
    char smokeSprite[256];
    char flightSound[16];
};

struct Missile {
    Vehicle vehicle;
    Vec3d target;             // the point it steers towards
    Vec3d launchOffset;       // target - launch position (launch-line guidance)
    QTaskRef* launcher;
    QTaskRef* second;
    QTaskRef* targetTask;
    QTaskRef* smoke;          // the trail's 2D particle system
    QTaskRef* sound;          // the flight sound
    float fuel;               // remaining burn time
    float smokeCounter;       // steps since the last emission
    float puffSize[3];
    int32_t owner;            // handed on to the explosion
    Vec3d lastPosition;       // position before the last flight step
    VehicleSurface surfaces[VEHICLE_MAX_SURFACES];  // the type's records, fins mirrored
    int32_t surfaceCount;
    uint8_t touched;          // the body touched something in the last step
};

// The weapon-type parameter object of a weapon that fires missiles.
struct MissileParameters {
    QTask task;               // the WeaponTypeParameters part
    char model[16];           // "Missile - Model", "110_02_1" by default
    int32_t words[2];         // 0
};

extern uint16_t MissileParameters_Type;

// Missile_Register / Missile_Unregister / Missile_DeleteAll: objects/levelobjects.h.
uint16_t Missile_GetTypeID();
Missile* Missile_FromTask(QTask* task);
// The missile block of a physics-object type, NULL when the type is not a missile's.
const MissilePhysicsBlock* Missile_GetBlock(const PhysicsObjType* type);
// Reads the missile block (the vehicle block first). 0 when refused.
int Missile_ReadPhysicsParameters(VehicleValueSource* source, MissilePhysicsBlock* block);

// A flying missile under `parent`. `speed` in metres a second along the
// orientation's forward (second) column; `targetPoint` and `targetTask` may
// be NULL. NULL (with a warning) when the model or its physics type is missing.
QTask* Missile_Create(const char* modelName, QTask* parent, QTask* launcher, QTask* second, const Vec3d* position,
                      const Matrix33* orientation, float speed, const Vec3d* targetPoint, QTask* targetTask,
                      int32_t owner);

// The number of smoke trails still listed.
int32_t Missile_SmokeListCount();

// What the missiles did (for tests and the tool).
struct MissileStats {
    int32_t created;
    int32_t refused;          // Missile_Create without model or type
    int32_t explosions;
    int32_t leftWorld;
    Vec3d lastExplosion;
    float lastDamage;
    float lastRadius;
    float lastFalloff;
};
const MissileStats* Missile_GetStats();
void Missile_ResetStats();
