// GunShotEffect: the effect type the game materials name for bullet
// impacts. It is never created as a task; its type parses a material's
// parameter block and, for each recorded impact of a shot, puts a hole on
// the object hit, throws sparks, splashes water or puffs dust.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct PoolNode;
struct QTask;
struct Texture;
struct TraceResult;

// Name fields of the parameter block, with their terminating zero.
constexpr int GUNSHOTEFFECT_TEXTURE_NAME = 24;
constexpr int GUNSHOTEFFECT_MODEL_NAME = 32;
// The arguments a parameter block takes in DefineGameMaterial.
constexpr int GUNSHOTEFFECT_ARGS = 6;
// Metres to world units.
constexpr float GUNSHOTEFFECT_UNITS_PER_METRE = 4096.0f;

// A material's bullet-impact parameters.
struct GunShotEffectParameters {
    uint8_t smoke;    // nonzero: impacts may puff dust
    uint8_t sparks;   // nonzero: impacts throw sparks
    char penetratedHoleTexture[GUNSHOTEFFECT_TEXTURE_NAME];  // a hole the bullet went through
    char holeTexture[GUNSHOTEFFECT_TEXTURE_NAME];
    char sparkModel[GUNSHOTEFFECT_MODEL_NAME];
    float holeSize;   // world units
    Texture* penetratedHoleTextureRecord;  // precached; NULL when the name is empty
    Texture* holeTextureRecord;
};

// The record of CreateEffect for one recorded impact of a shot.
struct ImpactEffectRequest {
    const TraceResult* result;
    const GunShotEffectParameters* parameters;
    Vec3 direction;           // the effect direction
    float smokeSize;          // world units
    float remainingPenetration;
    uint32_t penetrated;      // 1: the bullet went through
};

extern uint16_t GunShotEffect_Type;
// Historical name of the shared impact-smoke container's reference.
extern PoolNode* GunShotEffect_TaskRef;

// The type and its handlers, the script constant TASKTYPE_GUNSHOTEFFECT and the two dust sprites.
void GunShotEffect_Register();
// The shutdown step: releases the container reference and deletes the type.
void GunShotEffect_DeleteTaskAndType();
uint16_t GunShotEffect_GetTypeID();

// The handlers, callable directly (the type is never instantiated: task is NULL).
void GunShotEffect_ParametersSizeHandler(QTask* task, void* data);   // int32_t*: the block's size
void GunShotEffect_ParseParametersHandler(QTask* task, void* data);  // EffectParseRecord*
void GunShotEffect_CreateEffectHandler(QTask* task, void* data);     // ImpactEffectRequest*

// The shared impact-smoke container under the current level task, made on
// first use (NULL without a level); the gun's own smoke uses it too.
QTask* GunShotEffect_GetContainer();
void GunShotEffect_ReleaseContainer();

// What the last impacts did, for tests and the benchmark.
struct GunShotEffectStats {
    int32_t sparks;     // explosions asked for
    int32_t splashes;
    int32_t holes;      // CreateBulletHole requests sent
    int32_t dust;       // dust systems made
};
const GunShotEffectStats* GunShotEffect_GetStats();
void GunShotEffect_ResetStats();
