// Human services called by name from the rest of the program: the script
// natives that equip or move a human, the pickup handlers, the model
// variants and the model load, and the body sounds (foot steps on ground
// and in shallow water, body falls, ladder, swimming, coughing in smoke).
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Human;
struct QTask;
struct ScriptCallContext;
struct WeaponHandler;
struct WeaponType;
struct ScriptValue;

constexpr int32_t HUMAN_MODEL_NAME_SIZE = 16;
// Foot steps: the variant sequence and the wading volume per unit of depth (full at 1.4 m).
constexpr int32_t HUMANSOUND_FEET_SEQUENCE = 31;
constexpr float HUMANSOUND_WADE_VOLUME_PER_UNIT = 0.00017438616f;
constexpr int32_t HUMANSOUND_LADDER_SEQUENCE = 12;
constexpr int32_t HUMANSOUND_SWIM_SEQUENCE = 12;
constexpr int32_t HUMANSOUND_BODYFALL_COUNT = 3;

// --- Model variants -------------------------------------------------------------------
// Rewrites a generic soldier model name (a buffer of HUMAN_MODEL_NAME_SIZE
// bytes at least) in place to its next variant; other names stay. The shared
// counter grows on every call.
void Human_PickModelVariant(char* modelName);
int32_t Human_GetModelVariantCounter();
void Human_SetModelVariantCounter(int32_t counter);

// --- Pickups ------------------------------------------------------------------------------
// AmmoPickup data; the human answers the pickup sound (NULL: nothing taken).
struct HumanAmmoPickupData {
    int32_t ammoId;
    int32_t amount;
    int32_t forced;
    QTask* answer;
};
// GunPickup data, in the order the pickup sends it.
struct HumanGunPickupData {
    int32_t clip;
    int32_t ammo0;  // fire type 0's ammunition
    int32_t weaponId;
    int32_t ammo1;  // fire type 1's ammunition
    int32_t forced;
    QTask* answer;
};
// Gives the weapon of a gun pickup: 1 when it was new to the handler, 0 when
// only its ammunition was added.
int Human_PickUpWeapon(Human* human, WeaponType* weapon, HumanGunPickupData* query);

// SmokeArea data: a smoke cloud's centre and radius (world units).
struct HumanSmokeAreaData {
    Vec3d centre;
    float radius;
};

// --- Natives (script signature) -----------------------------------------------------------
ScriptValue* Human_AddWeapon(ScriptValue* result, uintptr_t context, ScriptCallContext* call);
ScriptValue* Human_AddAmmo(ScriptValue* result, uintptr_t context, ScriptCallContext* call);
ScriptValue* Human_AddAmmoForWeapon(ScriptValue* result, uintptr_t context, ScriptCallContext* call);
ScriptValue* Human_PopPosition(ScriptValue* result, uintptr_t context, ScriptCallContext* call);
ScriptValue* Human_GetCutSceneDeltaTime(ScriptValue* result, uintptr_t context, ScriptCallContext* call);

// --- Body sounds --------------------------------------------------------------------------
// Every body sound the module starts, told before the definition is looked
// up (a name the mission lacks plays nothing but is still told): its name,
// where it plays (NULL: under its owner) and the volume factor B set on it
// (negative: left unchanged). For the tool and tests.
struct HumanSoundEvent {
    const char* name;
    const Vec3d* position;
    float volumeB;
};
using HumanSoundListener = void (*)(const HumanSoundEvent* sound, void* user);
void HumanSound_SetListener(HumanSoundListener listener, void* user);
// An animation trigger of a human's animation: 1010 a foot step, 13 the dead
// body's fall; any other number is the fatal "Unknown animtrigger for human: %d".
void HumanSound_OnTrigger(Human* human, int32_t key);
// The shared swim and body-fall counters back to 0 (a new level).
void HumanSound_ResetCounters();
