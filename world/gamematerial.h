// Game materials: the 64 surface materials of the world, filled at start-up
// by the script "LOCAL:material/material.qsc" through SetActiveMaterial,
// DefineQMaterial and DefineGameMaterial. Every surface names its material
// by index; the cube world's material table points entry i at the
// QMaterial that begins game material i.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct CubeWorld;
struct ScriptCallContext;

// The part of a material the world queries and contacts read.
struct QMaterial {
    float transparency;    // value 1: a sight line through the surface is multiplied by it
    int32_t runtime1;
    float value3;
    float value2;          // non-zero: a contact surface; 0: the tile terrain answers material queries
    int32_t runtime2;
    float fractions[3];    // integer arguments / 2^20
};

constexpr int GAMEMATERIAL_COUNT = 64;
constexpr int GAMEMATERIAL_NAME = 32;
// DefineGameMaterial: arguments 0 to 36 are fixed; the effects' parameters follow.
constexpr int GAMEMATERIAL_FIXED_ARGS = 37;
constexpr int QMATERIAL_ARGS = 6;

struct GameMaterial {
    QMaterial q;
    char name[GAMEMATERIAL_NAME];
    float penetration;
    float maxRicochetAngle;
    float minThickness;
    uint8_t walkThrough;
    float aiEventRange;
    char walkSounds[8][GAMEMATERIAL_NAME];
    char runSounds[8][GAMEMATERIAL_NAME];
    char landSound[GAMEMATERIAL_NAME];
    char deadBodyLandSounds[3][GAMEMATERIAL_NAME];
    char rainSound[GAMEMATERIAL_NAME];
    char bulletHitSounds[6][GAMEMATERIAL_NAME];
    char grenadeHitSounds[2][GAMEMATERIAL_NAME];
    uint16_t effect1Type;
    void* effect1Params;
    uint16_t effect2Type;
    void* effect2Params;
    uint8_t inUse;
    char text[GAMEMATERIAL_NAME];
};

// ParseEffectParameters data: the handler reads its arguments from `first`
// on and reports how many it read.
struct EffectParseRecord {
    void* block;
    ScriptCallContext* args;
    int32_t first;
    int32_t count;
};

// CreateEffect data.
struct EffectCreateRecord {
    int32_t word1, word2;
    float x, y, z;
    int32_t word5, word4, word3;
};

extern uint16_t GetEffectParametersSize_Event;
extern uint16_t ParseEffectParameters_Event;
extern uint16_t CreateEffect_Event;

void GameMaterial_Init();
void GameMaterial_Quit();
// The shutdown list's step: deletes the three effect events.
void GameMaterial_DeleteEvents();
void GameMaterial_FreeAll();
void GameMaterial_LoadParameters();
void GameMaterial_FillWorldTable(CubeWorld* world);
GameMaterial* GameMaterial_Get(int index);
void GameMaterial_Print(const GameMaterial* material);
void GameMaterial_CreateEffect(int32_t word1, int32_t word2, const Vec3* position, uint16_t effectType, int32_t word3,
                               int32_t word4, int32_t word5);
uint16_t GameMaterial_GetEffectParametersSizeEvent();
uint16_t GameMaterial_GetParseEffectParametersEvent();
uint16_t GameMaterial_GetCreateEffectEvent();
