// Spline paths: a SplinePathDynCubeObj holds up to 100 SplinePathNodeQTask
// children, each with a position, orientation, tangent and speed in km/h.
// Between consecutive nodes the path is a cubic Hermite curve; the path
// keeps per segment its length, a ten-entry arc-length table for travel at
// constant speed, and the time each node is reached when the speed changes
// linearly between nodes. Neither type is filed in the cube world.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

constexpr int SPLINEPATH_MAX_NODES = 100;
constexpr int SPLINEPATH_ARC_ENTRIES = 10;

struct SplinePathNodeQTask {
    QTask task;
    Vec3d position;
    Matrix33 orientation;       // columns: right, forward (direction of travel), up
    Quat quat;                  // derived from orientation
    Vec3d tangent;              // world units per unit of the curve parameter
    float speed;                // km/h, never below 0
    float timeFromStart;        // seconds
    float segmentLength;        // to the next node; 0 on the last one
    float arcTable[SPLINEPATH_ARC_ENTRIES];  // curve length of each tenth of the segment
    int8_t freeOrientation;     // off: orientation derived from the tangent
    int8_t computedTangent;     // on: tangent derived from the neighbours
};

struct SplinePathDynCubeObj {
    QTask task;
    SplinePathNodeQTask* nodes[SPLINEPATH_MAX_NODES];  // its node children, in child order
    int32_t nodeCount;
    int32_t unused;
    int8_t showInEditor;
};

// Registers SplinePathDynCubeObj and SplinePathNodeQTask.
void SplinePathDynCubeObj_Register();
void SplinePathDynCubeObj_Unregister();
uint16_t SplinePathDynCubeObj_GetTypeID();
uint16_t SplinePathNodeQTask_GetTypeID();

// Segment k runs from node k to node k + 1; s is the curve parameter in [0, 1].
Vec3d SplinePath_EvalPosition(const SplinePathDynCubeObj* path, int k, float s);
Vec3 SplinePath_EvalDerivative(const SplinePathDynCubeObj* path, int k, float s);
Matrix33 SplinePath_EvalOrientation(const SplinePathDynCubeObj* path, int k, float s);
// The change of s per world unit of curve length near s (0 on a segment without length).
float SplinePath_ParameterRate(const SplinePathNodeQTask* node, float s);

int SplinePath_GetNodeCount(const SplinePathDynCubeObj* path);
SplinePathNodeQTask* SplinePath_GetNode(const SplinePathDynCubeObj* path, int index);
float SplinePath_GetNodeSpeed(const SplinePathNodeQTask* node);
float SplinePath_GetSegmentLength(const SplinePathNodeQTask* node);

// Rebuilds the node list from the children and recomputes tangents, lengths,
// times and tables (with at least three nodes), then every node's orientation.
void SplinePath_Update(SplinePathDynCubeObj* path);
