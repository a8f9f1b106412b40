// Spline objects: a SplineObj is a path that a level designer lays out of
// SplineObjWaypoint children. Each waypoint has a position and an
// orientation whose first column is the direction of travel; between each
// waypoint and the one before it a SplineObjSegment child of the later
// waypoint carries the sampled curve (and a model bent along it). The path
// draws nothing itself; its waypoints are filed, drawn and hit by traces
// only while its "Display waypoints" switch is on. Movers such as elevators
// and trains place themselves on a path by distance (SplineObj_PlaceAtDistance).
//
// Waypoint order is the order of the path's SplineObjWaypoint children;
// children of other types are ignored by every walk.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct SplineObjSegment;

// Spans per segment: the path's "Number of Matrices / Segment" and a
// waypoint's NumAreas lie in this range.
constexpr int32_t SPLINEOBJ_MIN_SPANS = 2;
constexpr int32_t SPLINEOBJ_MAX_SPANS = 20;
// Model-name fields hold 15 characters and the terminator.
constexpr int SPLINEOBJ_NAME = 16;
// A waypoint added after one without a segment lies this far beyond it.
constexpr double SPLINEOBJ_DEFAULT_SPACING = 141314.90625;
// The camera-target radius of a path without waypoints.
constexpr float SPLINEOBJ_EMPTY_TARGET_RADIUS = 4096.0f;
// An orientation turned this many times is made orthonormal again.
constexpr int32_t SPLINEOBJ_RENORMALIZE_COUNT = 1000;

struct SplineObj {
    QTask task;
    int32_t collisionLod;          // Collision LOD: never below 0; segments do not use it
    int32_t matricesPerSegment;    // Number of Matrices / Segment: the most spans a segment may have
    float totalLength;             // world units, the sum of all segment lengths
    Vec3 position;                 // Position: the handle that moves the whole path
    Vec3 previousPosition;         // the Position the waypoints reflect now
    float gamma;                   // Gamma Orientation: the handle that turns the path about z
    float previousGamma;
    uint8_t snapLength;            // Snap Length
    uint8_t displayWaypoints;      // Display waypoints
    uint8_t linearSegments;        // Linear Segments
    uint8_t automaticOrientation;  // Automatic Orientation
};

struct SplineObjWaypoint {
    RigidDynCubeObj rigid;         // the model that shows the waypoint in the editor
    SplineObjSegment* segment;     // the segment from the previous waypoint to this one; NULL for the first
    Vec3d position;                // Position
    Matrix33 orientation;          // Orientation: first column the direction of travel, then sideways, up
    Vec3d relativePosition;        // in the frame of the path's nearest rigid ancestor (zero without one)
    Matrix33 relativeOrientation;  // in that frame (identity without one)
    char waypointModel[SPLINEOBJ_NAME];  // Waypoint Model; a name beginning with "*" is not looked up again
    char segmentModel[SPLINEOBJ_NAME];   // Segment Model: bent along the segment that ends here
    int32_t numAreas;              // NumAreas: the spans of this waypoint's segment
    CubeWorld* world;              // the world the waypoint was created in; it files and moves there
    uint8_t filed;                 // filed in its world
    uint8_t align;                 // Align: part of a straight, evenly spaced run
    uint8_t linear;                // the path's Linear Segments or Align
    uint8_t flip;                  // Flip: the segment model runs backwards
    uint8_t automaticOrientation;  // Automatic Orientation
};

extern uint16_t SplineObj_Type;
extern uint16_t SplineObjWaypoint_Type;
// Both types, their handlers and their parameter lists (after RigidDynCubeObj).
void SplineObj_Register();
void SplineObj_Unregister();
uint16_t SplineObj_GetTypeID();
uint16_t SplineObjWaypoint_GetTypeID();

// --- Walks over a path's waypoints --------------------------------------------------------
SplineObjWaypoint* SplineObj_GetFirstWaypoint(SplineObj* path);
SplineObjWaypoint* SplineObjWaypoint_GetNext(SplineObjWaypoint* waypoint);
SplineObjWaypoint* SplineObjWaypoint_GetPrev(SplineObjWaypoint* waypoint);
// The path a waypoint belongs to (its parent), or NULL.
SplineObj* SplineObjWaypoint_GetPath(SplineObjWaypoint* waypoint);
inline QTask* SplineObjWaypoint_AsTask(SplineObjWaypoint* waypoint) { return &waypoint->rigid.model.base.obj.task; }

// --- Editing ------------------------------------------------------------------------------
// The path's UpdateInternalData: moves and turns the waypoints by the
// handles (nothing moves when `reload` is set) and, unless reloading, lets
// every waypoint rebuild.
void SplineObj_Update(SplineObj* path, int32_t reload);
// The waypoint's UpdateInternalData: orientation, spans, snapping, filing,
// model, its own and the next waypoint's segments, aligned runs, the path
// length and the relative transform.
void SplineObjWaypoint_Update(SplineObjWaypoint* waypoint);
// The sum of the segment lengths of all waypoints (stored as the path's total length).
float SplineObj_UpdateLength(SplineObj* path);

// --- Queries by LevelQTaskID ----------------------------------------------------------------
// The sum of the segment lengths; 0 when the id names no path.
float SplineObj_GetLength(int32_t pathId);
// The number of waypoints; 0 when the id names no path.
int32_t SplineObj_GetWaypointCount(int32_t pathId);
// The path distance from the first waypoint to waypoint n (the whole length
// from n = count on); 0 when the id names no path.
float SplineObj_GetLengthToWaypoint(int32_t pathId, int32_t n);
// The Position of waypoint n (from 0); false when the id names no path or
// the path has no waypoint n (*out is then left as it was).
bool SplineObj_GetWaypointPos(int32_t pathId, int32_t n, Vec3d* out);
// Places extraCount + 1 points along the path: the first at the distance
// (wrapped into the path's length), each further one at the straight-line
// spacing from the previous one (positive: farther along; negative: back),
// clamped at the path's ends. orientations (may be NULL) receives one
// matrix per point; localOffset (in the mover's frame, only together with
// orientations) is added to every point after turning it by that point's
// orientation. *success is 1 when placed, 0 when the id names no path or
// the path has no waypoint.
void SplineObj_PlaceAtDistance(int32_t pathId, Matrix33* orientations, Vec3d* positions, uint8_t* success,
                               float distance, int32_t extraCount, const float* spacings, const Vec3* localOffset);
