// Gun: the fire type of every bullet weapon. On a shot it asks its
// projectile type for one projectile per pellet, reports the rounds used,
// the busy steps and the kick, tells the AI, flashes the muzzle, ejects a
// case and starts the fire sound; the clip, the pool and the burst stay
// with the weapon handler.
#pragma once

#include <cstdint>

#include "ai/aievent.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct AmmoType;
struct WeaponHandler;
struct WeaponType;

constexpr int32_t GUN_ANIM_COUNT = 6;     // fire, fire hold, fire release, reload start, hold, end
constexpr int32_t GUN_FIRE_MODES = 3;
// Steps a second.
constexpr int32_t GUN_STEPS_PER_SECOND = 30;
constexpr double GUN_DEGREE = 0.017453292;
// A detection range at or below this is a silenced gun (5 m): no visual event, no flash light.
constexpr float GUN_SILENCED_RANGE = 20480.0f;
constexpr float GUN_VISUAL_RANGE = 614400.0f;  // 150 m
constexpr int32_t GUN_VISUAL_FLAGS = 0x2C2;
constexpr int32_t GUN_GUNSHOT_FLAGS = 0x442;
constexpr int32_t GUN_FRIENDLY_FLAGS = 0x522;
constexpr int32_t GUN_FLASH_LIGHT_STEPS = 15;
// A case's speed: 2 m/s in units a step.
constexpr float GUN_CASE_SPEED = 273.06668f;

struct Gun {
    QTask header;
    // --- parameters, in list order ---
    int32_t ammoTypeId;                 // "AmmoType ID"
    int32_t ammoDisplayType;            // "Ammo Display Type"
    int32_t bulletsPerRound;            // "Bullets Per Round"
    int32_t roundsPerClip;              // "Rounds Per Clip"
    int32_t roundsPerMinute;            // "Rounds Per Minute"
    float effectiveRange;               // "Effective Range (Meters)"
    float reloadTime;                   // "Reload Time (In Seconds)"
    float muzzleVelocity;               // "Muzzle Velocity (m/s)"
    char flashFront[32];                // "Muzzle flash front sprite"
    char flashSide[32];                 // "Muzzle flash side sprite"
    float flashSize;                    // "Muzzle flash size"
    float minAlpha, maxAlpha;           // "Min/Max Alpha Kickback (In Degress)"
    float minGamma, maxGamma;           // "Min/Max Gamma Kickback (In Degress)"
    float kickFloor;                    // "Kickback factor floor"
    float kickAttack;                   // "Kickback factor attack time"
    float kickAcceleration;             // "Kickback factor acceleration"
    float kickDamping;                  // "Kickback damping factor"
    float crosshairDamping;             // "Crosshair damping factor"
    int32_t projectileType;             // "Projectile TaskType"
    char casingModel[32];               // "Bullet casing model"
    char firstPersonAnim[GUN_ANIM_COUNT][32];
    char thirdPersonAnim[GUN_ANIM_COUNT][32];
    char fireSound[GUN_FIRE_MODES][32]; // "Fire Sound 1", "Fire Sound 11", "Fire Sound 12"
    uint8_t fireSoundLooped[GUN_FIRE_MODES];  // "Play Fire Sound Looped", "...1", "...2"
    char tailSound[32];                 // "Fire Sound 2"
    float aiDetectionRange;             // "AI Detection Range"
    uint8_t countBulletsAsRounds;       // "Count bullets per round as rounds"
    float spreadDegrees;                // "Bullets per round Spread (In Degrees)"
    // --- internal ---
    int32_t projectileMadeFor;          // the type the projectile object was made for (512: none)
    QTaskRef* projectile;               // the projectile parameter object
    const char* flashTexture[2];        // precached names (front, side), NULL when none
};

// The record of Weapon_CreateProjectile (sent to the projectile type, not a task).
struct ProjectileRequest {
    QTask* target;
    QTask* user;
    WeaponHandler* handler;
    QTask* holder;
    const double* position;     // 3 doubles, world units
    Vec3 throwerVelocity;       // not filled by the gun
    const Matrix33* orientation;  // travel along the second column
    const Matrix33* orientation2;
    float speed;                // m/s
    float range;                // metres
    int32_t callerWord;         // steps since the pull
    int32_t fuse;
    uint8_t netId;
    WeaponType* weapon;
    AmmoType* ammo;
    QTask* parameters;          // the projectile parameter object
};

extern uint16_t Gun_Type;
void Gun_Register();
void Gun_Unregister();
uint16_t Gun_GetTypeID();
// How far a shot of the fire type is heard (its "AI Detection Range", world
// units); -1 when the fire type is no gun.
float Gun_GetAudibleRange(const QTask* fireType);

// A received shot's origin farther than this from the firing human's eye (2 m) is not believed.
constexpr double GUN_MAX_ORIGIN_OFFSET = 8192.0;
// On the server: a shot whose origin lies more than 2 m from the eye fires
// from the eye (1, position replaced); else 0 and the origin stays.
int Gun_CheckShotOrigin(double position[3], const double eye[3]);
// Busy steps of a rate of fire: 1800 / RPM rounded; a rate of 0 or less counts as 1.
int32_t Gun_BusySteps(int32_t roundsPerMinute);
// The kick factor of the n-th round of a pull (0 for the first).
float Gun_KickFactor(const Gun* gun, int32_t roundsThisPull);
// Turns a travel frame by a pellet offset: phi = u1 * 2 pi, s = u2 * tan(spread).
void Gun_PelletFrame(const Matrix33* in, float u1, float u2, float spreadDegrees, Matrix33* out);
