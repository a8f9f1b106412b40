// GunShot: the shot emitter every weapon handler owns. Bullets are not
// flown: a gun's projectile request becomes a pending shot, and on the
// emitter's next run the humans are told which shots pass them, then each
// shot is traced as one straight segment that pierces what its penetration
// allows, hits what it reaches (WeaponHit), sounds and tells the AI, draws
// every sixth tracer and asks each surface's effect type for its effect.
// GunShotParameters: the projectile parameter object of a bullet gun.
#pragma once

#include <cstdint>

#include "ai/aievent.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/worldquery.h"

struct AmmoType;
struct WeaponType;

// Shots one emitter holds between two runs; a 16th request of a step is dropped.
constexpr int GUNSHOT_MAX_PENDING = 15;
// Impacts recorded per shot after creation, and the most a setter allows.
constexpr int32_t GUNSHOT_DEFAULT_IMPACTS = 10;
constexpr int32_t GUNSHOT_MAX_IMPACTS = 50;
// Shots without a tracer between two tracers.
constexpr int32_t GUNSHOT_TRACER_INTERVAL = 5;
constexpr double GUNSHOT_UNITS_PER_METRE = 4096.0;
// The next segment starts this far beyond a surface (1 cm).
constexpr double GUNSHOT_STEP_PAST = 40.96;
// Bits the shot trace adds to the world's base mask; bit 31 also asks the
// always-tested objects.
constexpr uint32_t GUNSHOT_TRACE_BITS = 0x58000001u | 0x80000000u;
// Damage falls by this fraction over the whole range.
constexpr double GUNSHOT_RANGE_FALLOFF = 0.3;
// A human this near a shot's path hears it pass (2 m).
constexpr double GUNSHOT_NEAR_MISS_RADIUS = 8192.0;
// The impact's AI event: 10 m, range check masked by ambient noise.
constexpr int32_t GUNSHOT_IMPACT_AI_FLAGS = 0x402;
constexpr float GUNSHOT_IMPACT_AI_RANGE = 40960.0f;
// Bullet hit sound names a material holds.
constexpr int GUNSHOT_HIT_SOUNDS = 6;

// One pending shot.
struct GunShotPendingShot {
    uint32_t inUse;
    WeaponType* weapon;   // tracer texture, tracer velocity, smoke size
    AmmoType* ammo;
    Vec3d start;          // the muzzle, world units
    Vec3 direction;       // unit
    float range;          // world units
    float damageFactor;
    float penetration;    // left; consumed by the trace
    int32_t netTime;      // network time the shot was fired at, -1 none
    uint8_t flags[2];
};

struct GunShot {
    QTask header;
    QTaskRef* owner;           // the WeaponHandler that owns this emitter
    QTaskRef* second;          // a fourth task involved in the shots; NULL in this game
    int32_t deleteWhenDone;
    int32_t requested;         // every request, also the dropped ones
    int32_t maxImpacts;
    float rangeCap;            // metres; unused by this game
    uint32_t options;          // unused by this game
    int32_t pendingCount;
    GunShotPendingShot* pending[GUNSHOT_MAX_PENDING];  // request order
    int32_t tracerCountdown;
    GunShotPendingShot slots[GUNSHOT_MAX_PENDING];
};

// The projectile parameter object of a bullet gun; the values are tag items
// under the gun (default 1.0).
struct GunShotParameters {
    QTask header;
    float damageFactor;        // "Damage Factor"
    float penetration;         // "Penetration Power"
};

// One surface a shot met.
struct ShotImpact {
    uint16_t effectType;       // 0: no effect
    void* effectParameters;
    TraceResult trace;
    Vec3 effectDirection;      // reflected at a stopping surface, unchanged through a pass-through one
    float penetrationLeft;
    uint32_t penetrated;
};

// HumanEvaluateGunShot: the emitter and its two references.
struct GunShotEvaluation {
    QTask* gunShot;
    QTaskRef* owner;
    QTaskRef* shooter;         // the second reference
};

// WeaponHit: what reached an object.
struct WeaponHitInfo {
    const TraceResult* trace;
    float damage;
    Vec3 direction;            // segment start to the shot's end, not normalised
    QTask* shooter;
    WeaponType* weapon;
    AmmoType* ammo;
};

// A shot that passes near a point, and the point of it that is near.
struct GunShotNearMiss {
    const GunShotPendingShot* shot;
    Vec3d nearPoint;
};

// What one emitter's trace did; kept for the tool and the tests.
struct GunShotImpactLog {
    QTask* shooter;
    QTask* object;             // NULL: level geometry
    Vec3d point;
    int32_t material;          // game material index, -1 when not one of the table
    float penetrationLeft;
    float damage;              // -1 for a pass-through surface (no WeaponHit)
    uint32_t penetrated;
};
// Called with each surface a shot meets (NULL: none).
using GunShotImpactObserver = void (*)(const GunShotImpactLog* impact, void* user);
void GunShot_SetImpactObserver(GunShotImpactObserver observer, void* user);

extern uint16_t GunShot_Type;
extern uint16_t GunShotParameters_Type;

// The two types, their handlers and TASKTYPE_GUNSHOT.
void GunShot_Register();
void GunShot_DeleteType();
void GunShotParameters_DeleteType();
uint16_t GunShot_GetTypeID();

// WeaponType-CreateParameters of GunShotParameters (WeaponParamCreateRequest).
void GunShotParameters_Create(QTask* task, void* data);
// Weapon_CreateProjectile of GunShot (ProjectileRequest, weapons/gun.h).
void GunShot_CreateProjectileHandler(QTask* task, void* data);
// Queues a shot when fewer than 15 are pending; counts every request.
void GunShot_AddShot(GunShot* shot, const Vec3d* start, const Vec3* direction, float rangeMetres, float damageFactor,
                     float penetration, WeaponType* weapon, AmmoType* ammo);
// The run: tell the humans, trace, free the slots.
void GunShot_Run(QTask* task, void* data);
void GunShot_Trace(GunShot* shot);
// Pending shots passing within `radius` of the point (start, end or the
// nearest point of the segment), at most `max`; the count written.
int GunShot_FindNearMisses(QTask* gunShot, const Vec3d* point, double radius, GunShotNearMiss* out, int max);
// Damage at a surface: factor × (1 − 0.3 × travelled / range) × (left / initial).
float GunShot_Damage(float factor, double travelled, double range, float penetration, float initial);

// Small operations nothing in this game calls.
GunShot* GunShot_Create(QTask* parent, QTask* owner);
void GunShot_Release(GunShot* shot);
uint32_t GunShot_GetOptions(const GunShot* shot);
void GunShot_SetOptions(GunShot* shot, uint32_t options);
void GunShot_SetRangeCap(GunShot* shot, float metres);
void GunShot_SetSecond(GunShot* shot, QTask* task);
void GunShot_ClearShots(GunShot* shot);
void GunShot_SetMaxImpacts(GunShot* shot, int32_t count);
int GunShot_GetImpactEffects();
void GunShot_SetImpactEffects(int on);
