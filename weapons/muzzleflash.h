// MuzzleFlash: the flash at a weapon's muzzle. A polygon list that follows
// the weapon object (its magic vertex 2), draws an end-on and a side quad
// weighted by the view angle, and fades over four steps.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/polylist.h"

struct QTask;
struct Texture;

// Intensity lost each step; the flash shows at 1.0, 0.7, 0.4 and 0.1.
constexpr float MUZZLEFLASH_FADE = 0.3f;
// Steps a flash lives, drawn or not.
constexpr int32_t MUZZLEFLASH_LIFE_STEPS = 4;
// The magic vertex of the weapon object at the muzzle.
constexpr int32_t MUZZLEFLASH_MUZZLE_VERTEX = 2;

// The creation record.
struct MuzzleFlashCreate {
    Texture* endOn;     // may be NULL
    Texture* side;      // may be NULL
    float size;         // metres
    int32_t viewFlag;   // passed to GetWeaponObject
};

struct MuzzleFlash {
    PolyListDynCubeObj list;
    Texture* endOn;
    Texture* side;
    float size;
    int32_t viewFlag;
    float intensity;     // starts at 1.0
    float second;        // grows by 0.02 a step
    int32_t drawn;       // drawn at least once
    int32_t steps;       // steps run
    int32_t viewWord;    // the weapon object's view word
    float endOnWeight, sideWeight;  // of the last draw
    PolyListPolygon polygons[4];    // end-on quad, side quad: two triangles each
    Vec3 corners[8];
    float colours[2][3];
};

extern uint16_t MuzzleFlash_Type;
void MuzzleFlash_Register();
void MuzzleFlash_DeleteType();
uint16_t MuzzleFlash_GetTypeID();
// A flash under the parent; NULL when both textures are NULL.
MuzzleFlash* MuzzleFlash_Spawn(Texture* endOn, Texture* side, QTask* parent, float size, int32_t viewFlag);
// Follows the weapon object (GetWeaponObject sent upwards): orientation and
// magic vertex 2. 0 when no object answered.
int MuzzleFlash_AttachToWeapon(MuzzleFlash* flash);
// The end-on and side weights for c = view axis . barrel axis.
void MuzzleFlash_Weights(float c, int hasSide, float* endOn, float* side);
