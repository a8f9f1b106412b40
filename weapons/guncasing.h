// GunCasing: an ejected cartridge case. A rigid object (pool of 50) that
// falls and spins for 19 steps and then deletes itself; it never collides.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/rigidobj.h"

struct QTask;

constexpr int GUNCASING_POOL = 50;
constexpr int32_t GUNCASING_LIFE = 19;
// Gravity a step: 9.8 m/s^2 at 30 steps a second.
constexpr float GUNCASING_GRAVITY = 44.600887f;
// The magic vertex of the weapon object a case leaves from.
constexpr int32_t GUNCASING_EJECT_VERTEX = 3;

struct GunCasing {
    RigidDynCubeObj rigid;
    Vec3 velocity;      // units per step
    int32_t life;       // steps left
    Matrix33 spin;      // applied every step
};

extern uint16_t GunCasing_Type;
void GunCasing_Register();
void GunCasing_DeleteType();
uint16_t GunCasing_GetTypeID();
// A case under the parent with the named model; with `flag` the model
// object's view word is cleared. NULL when the pool is exhausted.
GunCasing* GunCasing_Spawn(QTask* parent, const Vec3d* position, const Vec3* velocity, const Matrix33* orientation,
                           const char* model, int32_t flag);
