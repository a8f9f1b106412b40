// LaserDot: the red dot of a weapon's laser sight. Every weapon handler
// owns one, made without a parent task; each frame the handler traces
// from its holder's eye and places the dot on the surface hit, facing out
// along the surface normal, or hides it. The dot is filed in the level's
// cube world at its place and draws itself as a small textured square
// (0.1 m, 1 unit in front of the surface) when the world's drawing reaches
// it, unless it lies behind the camera.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/polylist.h"
#include "world/qobj.h"

struct CubeWorld;

// The square: corners at +-204.8 units, 1 unit out from the surface.
constexpr float LASERDOT_HALF_SIZE = 204.8f;
constexpr float LASERDOT_LIFT = 1.0f;
constexpr int LASERDOT_CORNERS = 4;
constexpr int LASERDOT_POLYGONS = 2;
// Full colour on the 0..128 scale.
constexpr float LASERDOT_FULL_COLOUR = 128.0f;
// The weapon handler's trace: 100 m.
constexpr double LASERDOT_TRACE_LENGTH = 409600.0;
constexpr const char* LASERDOT_TEXTURE = "laserdot.tga";

struct LaserDot {
    DynCubeObj base;
    LaserDot* next;                 // the world's list of laser dots
    LaserDot* prev;
    int32_t enabled;                // 1 at creation; the player clears it when the dot may not show
    int32_t visible;                // set by the weapon handler every frame
    PolyListDynCubeObj* list;       // the render child
    Vec3d position;                 // the dot's centre, world units
    Matrix33 orientation;           // column 2 along the surface normal
    float colour[3];                // 0..128
    float corners[LASERDOT_CORNERS][3];   // in the dot's own frame
    float normals[LASERDOT_POLYGONS][3];  // the surface normal, copied into each polygon record
    PolyListPolygon polygons[LASERDOT_POLYGONS];
    float vertexColour[3];          // the colour on the polygon list's 0..1 scale
    CubeWorld* world;               // the world the dot is filed in; NULL: not filed
    int32_t drawnFrames;            // frames the square was passed on to be drawn
};

extern uint16_t LaserDot_Type;

// The type (parent DynCubeObj) and its handlers; "laserdot.tga" joins the
// texture precache list.
void LaserDot_Register();
void LaserDot_DeleteType();

// A new dot without parent (the weapon handler's), at the head of the list.
LaserDot* LaserDot_Create();
// Puts the dot on a surface: frame from the normal, centre at the point.
void LaserDot_Place(LaserDot* dot, const Vec3d* position, const Vec3* normal);
// The newest dot of the world's list, NULL when none.
LaserDot* LaserDot_GetFirst();
int32_t LaserDot_GetCount();
