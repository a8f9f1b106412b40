// ImpactGrenade: the launched grenade. It is the projectile of a
// ProjectileLauncher ("Projectile TaskType" TASKTYPE_IMPACTGRENADE): not a
// rigid body, it moves itself each step along a ballistic path (drag and
// 7.84 m/s^2 of gravity), traces the step's segment against the world,
// leaves a smoke trail and bursts on the first thing the segment meets.
// Its parameter object (ImpactGrenadeParameters) holds the launcher's
// "Model Name", "Explosion Damage" and "Explosion Radius" tag items.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

struct CubeWorld;

// Gravity a step: 7.84 m/s^2 at 30 steps a second (thrown grenades fall with 9.8).
constexpr float IMPACTGRENADE_GRAVITY = 35.68071f;
// The share of its speed a grenade keeps each step.
constexpr float IMPACTGRENADE_DRAG = 0.995f;
// "Speed (m/s)" to world units a step: 4096 units a metre, 30 steps a second.
constexpr float IMPACTGRENADE_SPEED_SCALE = 136.53334f;
// "Explosion Radius" is in metres of the whole blast: full damage to half of
// it, linear falloff over the other half; 2048 units are half a metre.
constexpr float IMPACTGRENADE_RADIUS_SCALE = 2048.0f;
constexpr int IMPACTGRENADE_MODEL_NAME_SIZE = 32;   // 31 characters and the end
constexpr const char* IMPACTGRENADE_TRAIL_SPRITE = "smoke1.spr";
constexpr const char* IMPACTGRENADE_FRAGMENT_MODEL = "1009_01_1";
constexpr const char* IMPACTGRENADE_SOUND = "explo_proxy";

struct ImpactGrenade {
    RigidDynCubeObj rigid;
    Vec3 velocity;          // world units a step
    QTaskRef* handler;      // the launching weapon handler
    QTaskRef* user;         // the human who fired; owner of the blast
    QTaskRef* holder;       // the request's fourth task
    QTaskRef* trail;        // the smoke trail's particle system
    float radius;           // "Explosion Radius", metres
    float damage;           // "Explosion Damage"
    CubeWorld* world;       // the world it is filed in, NULL when none
    int32_t steps;          // steps flown
    uint8_t listed;         // in the live-explosives list
};

// The launcher's projectile parameters: tag items under the launcher,
// made with their defaults where missing.
struct ImpactGrenadeParameters {
    QTask header;
    char modelName[IMPACTGRENADE_MODEL_NAME_SIZE];  // "Model Name", default empty
    float damage;                                   // "Explosion Damage", default 1.0
    float radius;                                   // "Explosion Radius", default 1.0
};

extern uint16_t ImpactGrenade_Type;
extern uint16_t ImpactGrenadeParameters_Type;

// Both types, the script constant TASKTYPE_IMPACTGRENADE and the trail's sprite.
void ImpactGrenade_Register();
void ImpactGrenade_DeleteType();
void ImpactGrenadeParameters_DeleteType();

// A grenade under `parent` at the position, flying with the velocity (world
// units a step). Any of the three tasks may be NULL; a NULL parent is the
// current level. NULL when none was made (no type, the live-explosives list
// full, a position or velocity that is not a number).
QTask* ImpactGrenade_Create(QTask* handler, QTask* parent, QTask* holder, QTask* user, const Vec3d* position,
                            const Matrix33* orientation, const Vec3* velocity, const char* modelName, float radius,
                            float damage);

// Weapon_CreateProjectile of the type (a ProjectileRequest, weapons/gun.h):
// launched along the second column of the request's orientation at "Speed
// (m/s)", under the current level task.
void ImpactGrenade_LaunchHandler(QTask* task, void* data);
// WeaponType-CreateParameters of the type (a WeaponParamCreateRequest).
void ImpactGrenadeParameters_Create(QTask* task, void* data);

// One step of flight (the Run handler): drag and gravity, the move, the
// segment trace; a hit bursts the grenade and deletes it.
void ImpactGrenade_Run(QTask* task, void* data);

// What the grenades did (for tests and the tool).
struct ImpactGrenadeStats {
    int32_t launched;
    int32_t refused;        // launches refused (list full, not a number)
    int32_t bursts;
    Vec3d lastBurst;        // where the last one went off
    QTask* lastHit;         // what it met (compare only; may be gone)
};
const ImpactGrenadeStats* ImpactGrenade_GetStats();
void ImpactGrenade_ResetStats();
