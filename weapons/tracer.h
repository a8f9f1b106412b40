// Tracerbullet: the beam that flies along a traced shot. A world object
// under the level task that moves its head along the shot each step, draws
// a 15 m beam behind it once it is 10 m out, and deletes itself when the
// head has covered the shot's length. It never collides.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/polylist.h"
#include "world/qobj.h"

struct Texture;

// The beam: four polygons, 15 m long and 122.88 units wide.
constexpr int TRACER_POLYGONS = 4;
constexpr int TRACER_VERTICES = 8;
constexpr float TRACER_LENGTH = 61440.0f;
constexpr float TRACER_WIDTH = 122.88f;
// Not drawn before the head has travelled this far (10 m).
constexpr float TRACER_HIDDEN_DISTANCE = 40960.0f;
// m/s to world units a step (4096 / 30).
constexpr float TRACER_SPEED_FACTOR = 136.53334f;
// The filing radius set every step.
constexpr float TRACER_RADIUS = 4096.0f;

struct Tracerbullet {
    DynCubeObj base;
    Matrix33 orientation;   // column 1 along the shot
    Vec3d head;
    Vec3 step;              // per step
    float speed;            // units per step
    float length;
    float travelled;
    PolyListPolygon polygons[TRACER_POLYGONS];
    PolyListDynCubeObj* list;
    int32_t drawnFrames;    // frames the beam was drawn (tests)
};

extern uint16_t Tracerbullet_Type;
void Tracerbullet_Register();
void Tracerbullet_DeleteType();
uint16_t Tracerbullet_GetTypeID();
// Fills the shared beam template (registration does it).
void Tracerbullet_InitTemplate();
// A tracer from start to end under the parent; NULL when they coincide.
Tracerbullet* Tracerbullet_Spawn(const Vec3d* end, const Vec3d* start, QTask* parent, Texture* texture, int32_t zero,
                                 float velocity);
