// Spline object segments: the span of a path between two consecutive
// waypoints. A segment is a rigid object whose model is bent along a curve
// through its two waypoints: the curve is sampled once into at most 20
// spans, each sample with a point and a frame, and every model vertex is
// mapped by its x coordinate onto that chain of frames. The sampling serves
// drawing (through the renderer's DrawSplineMesh, which bends the model's
// points with SplineObjSegment_TransformPoint), collision (bent copies of
// the model's collision sets 0 and 1 and their sphere trees), the segment's
// length and the placement of movers along the path.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct QTask;
struct VirModel;

// The most spans of a segment; points, frames and span lengths have one more slot.
constexpr int SPLINESEGMENT_MAX_SPANS = 20;
constexpr int SPLINESEGMENT_SAMPLES = SPLINESEGMENT_MAX_SPANS + 1;
// The class-flag bit of spline segments; world queries include or leave them out by it.
constexpr uint32_t SPLINESEGMENT_CLASS_FLAG = 0x10000000u;
// The shared scratch that bent collision vertices are written into: a set
// with more vertices is not bent, and the segment answers no queries on it.
constexpr int32_t SPLINESEGMENT_MAX_BENT_VERTICES = 20000;
// The radius fit of a bent sphere tree keeps the chain from the root on a
// stack of this many nodes; a deeper tree is not bent.
constexpr int32_t SPLINESEGMENT_FIT_DEPTH = 30;

// A bent copy of one collision set's sphere tree (NULL until built).
struct SplineSegmentNodes {
    CollisionNode* nodes;
    int32_t count;
};

struct SplineObjSegment {
    RigidDynCubeObj rigid;
    CubeWorld* world;     // the world it is filed in (its waypoint's)
    float filingRadius;
    float length;         // the sum of the span lengths
    float extentMin;      // the segment model's x extent over every level, both starting from 0
    float extentMax;
    Vec3 points[SPLINESEGMENT_SAMPLES];      // relative to the segment position
    Matrix33 frames[SPLINESEGMENT_SAMPLES];  // straight: the last slot holds the inverse of the stretched orientation
    float spanLengths[SPLINESEGMENT_SAMPLES];  // entry i from point i to point i + 1; 0 at the span count
    int32_t spanCount;    // 1 to 20
    SplineSegmentNodes bent[MESH_COLLISION_SETS];
    VirModel* lastModel;  // the model the previous build used
    uint8_t straight;
    uint8_t flip;
};

extern uint16_t SplineObjSegment_Type;
void SplineObjSegment_Register();
void SplineObjSegment_Unregister();
uint16_t SplineObjSegment_GetTypeID();
// Deletes a segment task.
void SplineObjSegment_Delete(SplineObjSegment* segment);

// Creates a segment as the last child of the end waypoint, files it at the
// midpoint of the two waypoints and builds it.
SplineObjSegment* SplineObjSegment_Create(QTask* endWaypoint, CubeWorld* world, const Vec3d& p0, const Matrix33& m0,
                                          const Vec3d& p1, const Matrix33& m1, int straight, int flip, int32_t spans,
                                          int32_t collisionLod, const char* modelName);
// Samples the curve from (p0, m0) to (p1, m1), bends the model's collision
// sets and refiles the segment. The collision LOD is accepted and not used.
void SplineObjSegment_Build(SplineObjSegment* segment, const Vec3d& p0, const Matrix33& m0, const Vec3d& p1,
                            const Matrix33& m1, int straight, int flip, int32_t spans, int32_t collisionLod,
                            const char* modelName);

// The span that holds model x and the fraction along it (0 to 1).
void SplineObjSegment_SpanAt(const SplineObjSegment* segment, float x, int32_t* span, float* fraction);
// The bending map: a model-space point to a point relative to the segment position.
Vec3 SplineObjSegment_TransformPoint(const SplineObjSegment* segment, const Vec3& point);
// Collision set `setIndex` of the model's level `level`, every vertex bent,
// in the shared scratch (valid until the next bending call); NULL (count 0)
// when the segment has no such set or it is too large for the scratch.
const CollisionVertex* SplineObjSegment_TransformVertices(const SplineObjSegment* segment, int32_t level,
                                                          int32_t setIndex, int32_t* count);

// The handlers (bound by the registration).
void SplineObjSegment_TraceLinesHandler(QTask* task, void* data);
void SplineObjSegment_LineOfSightHandler(QTask* task, void* data);
