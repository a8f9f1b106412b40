// Polygon lists: a world object that draws a caller-built list of coloured,
// textured triangles at a position and orientation, depth-sorted through a
// render method of its own. Muzzle flashes, decals and simple shadows are
// built on it: the creator owns the polygon array and rewrites it as it likes.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;
struct Texture;

// Draw flags.
constexpr int32_t POLYLIST_ADDITIVE = 0x8;          // blend (source alpha, one)
constexpr int32_t POLYLIST_DARKEN = 0x10;           // blend (zero, inverse source colour)
constexpr int32_t POLYLIST_DOUBLE_TEXTURE = 0x200000;  // colour = 2 x texture x diffuse
// A batch ends after this many triangles (or at a texture change).
constexpr int32_t POLYLIST_BATCH_TRIANGLES = 63;
// The fog sphere's radius around the first vertex.
constexpr float POLYLIST_FOG_RADIUS = 4096.0f;
constexpr const char* POLYLIST_METHOD_NAME = "PolyListDynCubeObjPrimitive";

// One triangle as the creator supplies it. Positions are relative to the
// list's position in the list's own axes; colours are r, g, b in 0..1.
struct PolyListPolygon {
    const float* positions[3];  // each x, y, z
    const float* colours[3];    // each r, g, b
    float uv[6];                // u, v of the three vertices
    float alpha[3];             // 0..1
    int32_t reserved[3];
    Texture* texture;           // NULL: untextured
    int32_t reserved2;
};

struct PolyListDynCubeObj {
    DynCubeObj base;            // the position is base.obj.position
    CubeWorld* owner;           // its always-drawn list is the effect list the link flag joins
    PolyListPolygon* polygons;  // not owned
    Matrix33 orientation;
    int32_t value;              // PolyListDynCubeObj_SetValue; for derived types
    int32_t count;
    int32_t drawFlags;
    int32_t flatColour;         // 1: every vertex takes the global light colour
    int32_t linked;             // 1: in the owner's effect list
    int32_t cull;               // 1: counter-clockwise faces are culled
    int32_t words[2];           // given at creation; for derived types
    int32_t drawWorld;          // 1 at creation; 0: a first-person effect
    QTaskRef* creator;          // weak
};

// The values of PolyListDynCubeObj_Create after the owner.
struct PolyListCreateValues {
    int32_t drawFlags;
    int32_t words[2];
};

extern uint16_t PolyListDynCubeObj_Type;

// The type, its render method, the Direct3D draw handler, its state-switch
// entries and device callbacks; the counterpart undoes all of it.
void PolyListDynCubeObj_Register();
void PolyListDynCubeObj_Unregister();
uint16_t PolyListDynCubeObj_GetTypeID();
int32_t PolyListDynCubeObj_GetMethod();

// Creates the list under the creator (NULL: no parent) with a weak
// reference to it. With `link` the list joins the owner's effect list.
// `values` may be NULL (draw flags and words 0).
PolyListDynCubeObj* PolyListDynCubeObj_Create(QTask* creator, const Vec3d* position, const Matrix33* orientation,
                                              PolyListPolygon* polygons, int32_t count, int32_t flatColour,
                                              int32_t link, int32_t cull, CubeWorld* owner,
                                              const PolyListCreateValues* values);
void PolyListDynCubeObj_SetValue(PolyListDynCubeObj* list, int32_t value);

// The position-update handler (the type's SetPosition): after the owner
// changed the list's position, files it into the owner's world (the first
// time) or moves it there. Called with (object, NULL).
void PolyListDynCubeObj_UpdatePosition(QTask* object, void* data);

// The Enter handler: queues the list in the frame's sorted list at the depth
// of its position along the view direction (nothing without polygons).
void PolyListDynCubeObj_Enter(QTask* object, void* data);

// The Direct3D draw handler of the render method (the record is the list).
int PolyListDynCubeObj_DrawD3D(void* record);

// What the last draw did, for tests and benchmarks.
struct PolyListDrawStats {
    int32_t batches;                      // draws of the last list
    int32_t batchTriangles[8];            // triangles of its first eight batches
    float colourScale[3], colourOffset[3];
    int32_t firstPerson;                  // drawn with the first-person projection
    float horizontalTangent;              // of the context active during the draw
    int32_t totalBatches;                 // since the last reset
};
const PolyListDrawStats* PolyListDynCubeObj_GetStats();
void PolyListDynCubeObj_ResetStats();
