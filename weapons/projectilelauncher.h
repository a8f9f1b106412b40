// ProjectileLauncher: the fire type of weapons that throw or launch an
// object. On the trigger (or, when configured, on its release)
// the launcher builds a ProjectileRequest (weapons/gun.h) and hands it to
// its projectile task type's Weapon_CreateProjectile handler: a Grenade, an
// ImpactGrenade or a Missile makes the flying object. A hand grenade's throw
// carries what is left of the fuse its pin pull (weapons/pullpin.h) started.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "weapons/gun.h"

struct AmmoType;
struct WeaponHandler;
struct WeaponType;

constexpr int32_t PROJECTILELAUNCHER_NAME = 32;
constexpr int32_t PROJECTILELAUNCHER_STEPS_PER_SECOND = 30;
// The three trailing results every launcher and pin pull answer in the fire record.
constexpr float PROJECTILELAUNCHER_KICK_DAMPING = 0.1f;
constexpr float PROJECTILELAUNCHER_CROSSHAIR_DAMPING = 0.01f;
constexpr float PROJECTILELAUNCHER_KICK = 0.01f;

struct ProjectileLauncher {
    QTask header;
    // --- parameters, in list order ---
    uint8_t createOnRelease;                         // "Create On Release"
    int32_t ammoTypeId;                              // "Ammo Type" (-1 none)
    int32_t roundsPerMinute;                         // "Rounds Per Minute"
    float speed;                                     // "Speed (m/s)"
    float effectiveRange;                            // "Effective Range (meters)"
    float maxHoldTime;                               // "Max Hold Time (seconds)"
    float explodeTime;                               // "Explode Time (seconds)"
    char firstFireAnim[PROJECTILELAUNCHER_NAME];     // "1st Fire Anim"
    char firstFireLastAnim[PROJECTILELAUNCHER_NAME]; // "1st Fire Last Anim"
    char thirdFireAnim[PROJECTILELAUNCHER_NAME];     // "3rd Fire Anim"
    char thirdFireLastAnim[PROJECTILELAUNCHER_NAME]; // "3rd Fire Last Anim"
    char fireSound[PROJECTILELAUNCHER_NAME];         // "Fire Sound"
    char fireHoldSound[PROJECTILELAUNCHER_NAME];     // "Fire Hold Sound"
    char fireReleaseSound[PROJECTILELAUNCHER_NAME];  // "Fire Release Sound"
    int32_t projectileType;                          // "Projectile QTaskType" (512 none)
    // --- internal ---
    AmmoType* ammo;                                  // from "Ammo Type"
    int32_t projectileMadeFor;                       // the type the parameters were made for (512 none)
    QTaskRef* projectile;                            // the projectile parameter object
};

extern uint16_t ProjectileLauncher_Type;

void ProjectileLauncher_Register();
void ProjectileLauncher_Unregister();

// Refire delay: trunc(60 / RPM x 30) steps; a rate of 0 or less counts as 1.
int32_t ProjectileLauncher_RefireSteps(int32_t roundsPerMinute);
// A fuse in steps: trunc(seconds x 30), never below 0.
int32_t ProjectileLauncher_FuseSteps(float seconds);
// The fuse a throw carries: the handler's remaining fuse while the pin is
// pulled, else the launcher's "Explode Time (seconds)".
int32_t ProjectileLauncher_ThrowFuse(const ProjectileLauncher* launcher, const WeaponHandler* handler);
// The name of the fire animation of kind 4 (first person) or 17 (third) for
// a holder with `pool` rounds left (-1 unknown): the "Last" one when the pool
// is empty and one is named. NULL for every other kind: they go unanswered.
const char* ProjectileLauncher_FireAnimName(const ProjectileLauncher* launcher, int32_t kind, int32_t pool);
// The weapon's slot-0 launcher, NULL when slot 0 holds another fire type.
ProjectileLauncher* ProjectileLauncher_OfWeapon(const WeaponType* weapon);
// The launcher's projectile parameter object (a GrenadeParameters, ...), or NULL.
QTask* ProjectileLauncher_GetParameters(const ProjectileLauncher* launcher);
