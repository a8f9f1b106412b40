// Knife: the melee fire type (knives, and blows with other weapons). A blow
// sweeps a fan of short traces in front of the user; the first thing one of
// them meets takes it: a sound for the surface or body and a WeaponHit with
// the knife's damage. It uses no ammunition.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct WeaponFireRequest;

// The reach of a blow: 3 m.
constexpr double KNIFE_REACH = 12288.0;
constexpr int KNIFE_ANIM_NAMES = 3;
constexpr int KNIFE_NAME_SIZE = 32;

struct Knife {
    QTask task;
    int32_t traces;                                   // "Traces"
    float traceFov;                                   // "Trace FOV", degrees
    float delay;                                      // "Delay (seconds)"
    float damageFactor;                               // "Damage Factor"
    char fireAnim1st[KNIFE_ANIM_NAMES][KNIFE_NAME_SIZE];  // "1st Fire Anim"
    char fireAnim3rd[KNIFE_NAME_SIZE];                // "3rd Fire Anim"
    char fireSound[KNIFE_NAME_SIZE];                  // "Fire Sound"
    int32_t animCount;                                // non-empty first-person names
};

extern uint16_t Knife_Type;

void Knife_Register();
void Knife_Unregister();
// One trace of a blow, turned `angle` radians about the vertical from the
// fire record's orientation; whether something was hit.
bool Knife_Trace(WeaponFireRequest* record, Knife* knife, float angle);
// The first-person animation counter every knife shares.
int32_t Knife_GetAnimCounter();

// What the blows did (for tests and the tool): traces made, the last trace's
// direction, the last hit sound, fire sounds asked for.
struct KnifeStats {
    int32_t traces;
    Vec3 lastDirection;
    char lastHitSound[KNIFE_NAME_SIZE + 1];
    int32_t fireSounds;
    int32_t hitsSent;
};
const KnifeStats* Knife_GetStats();
void Knife_ResetStats();
