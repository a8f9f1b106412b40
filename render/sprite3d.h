// World-positioned billboard sprites: a sprite frame drawn screen-aligned at
// a point of the world, sized in world units, filed in the cube world and
// drawn when the drawing visits its cube. Instances come from a pool.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;
struct Sprite;

// Instances are pooled in blocks of this many.
constexpr int SPRITE3D_POOL_STEP = 100;
// The colour the frame is drawn with, on the 2D primitives' 0..128 scale.
constexpr float SPRITE3D_COLOUR = 255.0f;

struct Sprite3D {
    DynCubeObj base;
    Vec3d position;
    float width, height;   // world units
    float colour[3];
    uint32_t flags;        // strip flags of the draw
    const Sprite* sprite;  // not owned
    int32_t frame;
};

void Sprite3D_Register();
void Sprite3D_Unregister();
uint16_t Sprite3D_GetTypeID();
Sprite3D* Sprite3D_Create(CubeWorld* owner, const Vec3d* position, float width, float height, const float colour[3],
                          const Sprite* sprite, int32_t frame);
void Sprite3D_Free(Sprite3D* sprite, CubeWorld* owner);
// The Enter handler: the frame on its screen quad.
void Sprite3D_Enter(QTask* task, void* data);
