// Simple shadows: a textured square lying under an object (the humans), drawn
// as a two-triangle polygon list whose grey level fades with the object's
// height above the ground.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "render/polylist.h"

struct CubeWorld;
struct Texture;

// The grey level fades from 0.8 at the ground to its floor at the maximum height.
constexpr float SHADOW_ALPHA_SCALE = 0.8f;
constexpr float SHADOW_ALPHA_MIN = 0.3f;
constexpr float SHADOW_ALPHA_MAX = 1.0f;
constexpr float SHADOW_DEFAULT_GREY = 0.9f;
// The square lies this far along the direction source from the position.
constexpr float SHADOW_LIFT = 10.0f;
constexpr int32_t SHADOW_LIST_VALUE = 0x200000;

struct Shadow {
    QTask task;
    CubeWorld* world;
    const Vec3d* position;        // position source
    const int32_t* enabled[2];    // nothing is drawn while either reads 0
    const float* height;          // the object's height above the ground
    const float* direction;       // 3 floats: the direction that sets the square's frame
    float maximumHeight;
    float size, targetSize;
    float growthStep;
    float grey;
    float corners[4][3];
    Texture* texture;
    PolyListDynCubeObj* list;
    PolyListPolygon polygons[2];
    float colour[3];
    int32_t ownColour;
};

extern uint16_t Shadow_Type;
void Shadow_Register();
void Shadow_Unregister();
Shadow* Shadow_Create(const Vec3d* position, QTask* parent, const int32_t* enabled1, const int32_t* enabled2,
                      const float* height, const float* direction, float maximumHeight, float size, Texture* texture);
void Shadow_SetTexture(Texture* texture, Shadow* shadow);
// The size the shadow grows toward on each run, and by how much per run.
void Shadow_SetGrowth(Shadow* shadow, float targetSize, float step);
// The grey level used instead of 0.9 (own colour).
void Shadow_SetGrey(Shadow* shadow, float grey);
// The alpha for a height: (1 - height / maximum) x 0.8 within 0.3..1.
float Shadow_Alpha(float height, float maximumHeight);
