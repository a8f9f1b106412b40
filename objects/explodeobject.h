// ExplodeObject: a placed prop that takes damage from shots and blasts and,
// once it has taken enough, explodes: it swaps its model for its destroyed
// model, spawns a blast that damages what is around it (and so may set off
// neighbouring exploding objects) and tells scripts through
// "%s.isExploded". A level expression may make it explode as well.
//
// A shot that fills the damage capacity explodes the object in its next
// step; a blast that fills it starts a countdown of "Explosion delay"
// seconds (30 steps a second, truncated), so a chain of props goes off one
// after the other. A negative capacity makes the object immune to both; the
// expression still sets it off. It is the base of the other destroyable
// props (timed actions, terminals) and of the placed bombs and mines, which
// run its handlers and keep its fields first.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "world/editrigidobj.h"

struct ParamList;

constexpr int EXPLODEOBJECT_NAME_SIZE = 16;
// A lightmap record: one set per level of detail, as the rigid object keeps them.
constexpr int EXPLODEOBJECT_LIGHTMAP_SLOTS = 5;
// nDelay while no explosion is pending.
constexpr int32_t EXPLODEOBJECT_NO_DELAY = -1;

struct ExplodeObject {
    EditRigidObj object;                                  // "Position", "Orientation", "Model" (intact)
    char destroyedModel[EXPLODEOBJECT_NAME_SIZE];         // "Destroyed model"
    void* intactLightmap[EXPLODEOBJECT_LIGHTMAP_SLOTS];   // the intact model's lightmap record
    void* destroyedLightmap[EXPLODEOBJECT_LIGHTMAP_SLOTS];
    uint8_t isExploded;                                   // "%s.isExploded": set once it has gone off
    uint8_t isSymbolRegistered;                           // "%s.isExploded" is registered
    char symbolName[QTASK_UNIQUE_NAME_SIZE + 16];         // under this name
    LevelExpression expression;                           // "Explosion expression"
    uint8_t isExplode;                                    // the expression's last value, truncated to 8 bits
    float vDamage;                                        // damage taken so far
    float damageCapacity;                                 // "Damage scale" as applied; negative: immune
    float damageScale;                                    // "Damage scale"
    int32_t nDelay;                                       // steps until it explodes; -1 none pending
    float explosionRadius;                                // "Explosion radius" (m)
    float falloffRadius;                                  // "Explosion falloff radius" (m)
    float explosionDamage;                                // the working copy passed to the blast
    float explosionDamageScale;                           // "Explosion damage scale"
    float explosionDelay;                                 // "Explosion delay" (s)
    int32_t fragments;                                    // "Explosion fragments"
    int32_t fireballs;                                    // "Explosion fireballs"; 0: no blast at all
    char sound[EXPLODEOBJECT_NAME_SIZE];                  // "Explosion sound"
};

// The blast of an exploding prop (what it passes to Explosion_Spawn).
constexpr float EXPLODEOBJECT_SCORCH_SIZE = 6144.0f;
constexpr const char* EXPLODEOBJECT_DEBRIS = "1009_01_1";
constexpr int32_t EXPLODEOBJECT_AI_FLAGS = 0x402;
constexpr float EXPLODEOBJECT_AI_RANGE = 307200.0f;   // 75 m

extern uint16_t ExplodeObject_Type;
// The type, its parameter and saved-state lists (a derived type copies them).
void ExplodeObject_Register();
void ExplodeObject_Unregister();

// The object a task is (also any derived type), NULL for any other task.
ExplodeObject* ExplodeObject_FromTask(QTask* task);
// Overwrites the defaults of a freshly created object: sound, damage
// capacity, radii (m), damage (both the parameter and the working copy),
// delay (s), fragments and fireballs. A derived type's Create calls it
// right after the base Create.
void ExplodeObject_SetExplosion(QTask* object, const char* sound, float damageScale, float radius, float falloff,
                                float damage, float delay, int32_t fragments, int32_t fireballs);
// The destroyed state without a blast: the destroyed model when it exists,
// and isExploded in every case.
void ExplodeObject_SetDestroyed(QTask* object);
// The destroyed state followed by the blast (none with 0 fireballs).
void ExplodeObject_Explode(QTask* object);
// Damage taken into vDamage: 1 when it has reached the capacity. An
// exploded or immune object, or damage that is not a finite positive
// number, takes nothing.
int ExplodeObject_TakeDamage(QTask* object, float damage);
// The parameter list and the saved-state list (isExploded, isExplode,
// vDamage, nDelay after the placed model's).
ParamList* ExplodeObject_GetParameterList();
ParamList* ExplodeObject_GetSavedList();

// The base handlers a derived type that replaces one calls first.
void ExplodeObject_OnCreate(QTask* task, void* data);
void ExplodeObject_OnRun(QTask* task, void* data);
void ExplodeObject_OnDelete(QTask* task, void* data);
void ExplodeObject_OnUpdate(QTask* task, void* data);
void ExplodeObject_OnRegisterSymbols(QTask* task, void* data);
void ExplodeObject_OnRemoveSymbols(QTask* task, void* data);
void ExplodeObject_OnDeSerialize(QTask* task, void* data);
