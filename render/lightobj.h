// Light objects: dynamic point and spot lights that effect code creates,
// moves and deletes. Each is filed in the cube world and adds itself to the
// frame's light list when the drawing visits its cube; every live light is
// also kept in its kind's indexed list.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;

struct PointlightDynCubeObj {
    DynCubeObj base;      // position in the DynCubeObj part
    float colour[3];
    float radius;
    struct PointlightDynCubeObj** slot;  // its entry in the point-light list
};

struct SpotlightDynCubeObj {
    DynCubeObj base;
    float colour[3];
    float radius;
    float direction[3];
    float cone;
    struct SpotlightDynCubeObj** slot;
};

// Both list kinds start with room for this many lights and grow by as many.
constexpr int LIGHTOBJ_LIST_STEP = 32;

// The two types with their lists; freed again in reverse.
void LightObj_Register();
void LightObj_Unregister();
uint16_t Pointlight_GetTypeID();
uint16_t Spotlight_GetTypeID();

PointlightDynCubeObj* Pointlight_Create(CubeWorld* owner, const Vec3d* position, const float colour[3], float radius);
SpotlightDynCubeObj* Spotlight_Create(CubeWorld* owner, const Vec3d* position, const float colour[3], float radius,
                                      const float direction[3], float cone);
void Pointlight_SetRadius(PointlightDynCubeObj* light, CubeWorld* owner, float radius);
void Spotlight_SetRadius(SpotlightDynCubeObj* light, CubeWorld* owner, float radius);
void Pointlight_Free(PointlightDynCubeObj* light, CubeWorld* owner);
void Spotlight_Free(SpotlightDynCubeObj* light, CubeWorld* owner);

int32_t Pointlight_GetCount();
int32_t Spotlight_GetCount();
// The light at a position of its list (NULL outside the list).
PointlightDynCubeObj* Pointlight_Get(int32_t index);
SpotlightDynCubeObj* Spotlight_Get(int32_t index);
