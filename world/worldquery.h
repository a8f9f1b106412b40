// World queries: segment traces, line of sight, ground height, materials
// and sphere, box and point walks over the cube world. The world knows no
// geometry: each walk queues one event per candidate object and dispatches
// the queue afterwards; the objects write their answers into the caller's
// record, and the nearest answer wins.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct CubeWorld;
struct QMaterial;
struct QTask;

constexpr int WORLDQUERY_MAX_SEGMENTS = 256;
constexpr int WORLDQUERY_MAX_VERTICAL = 20;
constexpr int WORLDQUERY_MAX_POINTS = 128;
constexpr uint32_t WORLDQUERY_MASK_ALWAYS_TESTED = 0x80000000u;
constexpr uint32_t WORLDQUERY_MASK_OBJECTS = 0x7FFFFFFFu;
constexpr uint32_t WORLDQUERY_CLASS_FLAG = 0x4000000u;
constexpr uint32_t WORLDQUERY_SIGNATURE = 0x41424344u;
constexpr uint16_t WORLDQUERY_NO_TAG = 512;
// World_LineOfSight option: walk the cubes for objects that cut the segment.
constexpr uint32_t WORLDQUERY_LOS_OBJECTS = 2;

// One segment's answer. An answer replaces a stored one only when it is
// strictly nearer (or none is stored).
struct TraceResult {
    QTask* object;             // NULL before the walk
    int32_t reserved0;
    Vec3d point;               // the segment's end before the walk
    Vec3 localPoint;           // in the answering object's space
    Vec3 localNormal;
    Vec3 normal;               // world space
    int32_t reserved1;
    int32_t triangle;
    int16_t surfaceClass;      // -1: ordinary surface
    QMaterial* backMaterial;   // set when the segment runs against the normal
    QMaterial* frontMaterial;  // set when it runs along it
    uint8_t nearTie;
    int32_t hit;               // 1 once an object answered with a hit
    double distance;
    float bary[2];
    float light;
    int32_t reserved2;
};

// The boxes of a batch's segments (world space), worked out once by the
// world trace for all the objects it asks. They hold for the batch they were
// made for only: a record copied and pointed at other segments no longer
// matches them (WorldQuery_BoundsOf).
constexpr int WORLDQUERY_BOUNDS_MAX = 32;
struct SegmentBounds {
    const Vec3d* starts;
    const Vec3d* ends;
    int32_t count;
    Vec3d allLo, allHi;                 // the box of every start and end
    Vec3d lo[WORLDQUERY_BOUNDS_MAX];    // each segment's, lo = s < e ? s : e, hi = s > e ? s : e per axis
    Vec3d hi[WORLDQUERY_BOUNDS_MAX];
};

// The data of TraceLines (10) and GetNextZ (11).
struct SegmentQuery {
    const Vec3d* starts;
    const Vec3d* ends;
    int32_t count;
    uint16_t tag;
    void* data;
    int32_t variant;
    int32_t oneSided;
    int32_t ignoredMaterial;
    uint32_t signature;
    TraceResult* results;
    const SegmentBounds* bounds;  // NULL: none worked out
};

// Fills `out` with the segments' boxes for a batch of at most WORLDQUERY_BOUNDS_MAX
// finite segments and returns it; NULL (nothing worked out) for an empty or
// larger batch, or one with a coordinate that is not finite.
const SegmentBounds* WorldQuery_MakeBounds(const Vec3d* starts, const Vec3d* ends, int count, SegmentBounds* out);

// The record's bounds when they were made for its segments, every coordinate finite; else NULL.
inline const SegmentBounds* WorldQuery_BoundsOf(const SegmentQuery* q) {
    const SegmentBounds* b = q->bounds;
    return b != nullptr && b->starts == q->starts && b->ends == q->ends && b->count == q->count ? b : nullptr;
}

// The data of LineOfSight (9).
struct SightQuery {
    const Vec3d* from;
    const Vec3d* to;
    uint16_t tag;
    void* data;
    CubeWorld* world;
    uint8_t blocked;
    QMaterial* material;       // of the nearest cutting surface
    float fraction;            // of that surface along the segment
    float visibility;
};

struct SightResult {
    float visibility;
    QMaterial* material;
};

// The data of GetMaterial (12).
struct MaterialQuery {
    const Vec3d* points;
    int32_t count;
    QMaterial** results;
    uint8_t final[WORLDQUERY_MAX_POINTS];  // cleared by an answer the tile terrain must not replace
    uint16_t tag;
    void* data;
    int32_t zero;
};

// The data of CollisionEval (13).
struct CollisionQuery {
    uint8_t collides;
    QTask* asking;
};

struct WorldQueryStats {
    int32_t traceCalls;
    int32_t segments;
    int32_t sightCalls;
};

// The built-in query events 9 to 14, the class-flag bit of queried types
// and the statistics.
void WorldQuery_Init();
void WorldQuery_Quit();
const WorldQueryStats* WorldQuery_GetStats();
void CubeWorld_ClearQueryCounters();

// Exhaustive traces: while set, the answerers that skip work (the terrain's
// cell walk and culling, the forest's per-segment candidates) test every
// cell and tree in the segment's box instead. The answers must not change;
// the check of a level's traces compares the two.
void World_SetExhaustiveTraces(int on);
int World_GetExhaustiveTraces();
void World_TraceLines(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results, int count,
                      uint16_t tag, void* data, uint32_t mask);
void World_TraceLinesEx(CubeWorld* world, const Vec3d* starts, const Vec3d* ends, TraceResult* results, int count,
                        uint16_t tag, void* data, uint32_t mask, int32_t variant);
void World_TraceVertical(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                         const double* offsets, uint16_t tag, void* data, uint32_t mask);
void World_TraceVertical2(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                          const double* offsets, uint16_t tag, void* data, uint32_t mask);
void World_TraceVerticalEx(CubeWorld* world, TraceResult* results, const Vec3d* starts, int count,
                           const double* offsets, uint16_t tag, void* data, uint32_t mask, int32_t variant);
bool World_LineOfSight(CubeWorld* world, const Vec3d* from, const Vec3d* to, uint16_t tag, void* data,
                       uint32_t mask, uint32_t options, SightResult* out);
void World_GetMaterials(CubeWorld* world, QMaterial** results, const Vec3d* points, int count, uint16_t tag,
                        void* data, uint32_t mask);
QMaterial* World_FindMaterialChange(const Vec3d* from, const Vec3d* to, double step, CubeWorld* world, Vec3d* out,
                                    int maxSteps, uint32_t mask);
int World_HasMaterialChange(const Vec3* from, const Vec3* to, float step, CubeWorld* world, int maxSteps,
                            uint32_t mask);

// The walks: each queues the event to the objects it finds, then dispatches.
void CubeWorld_TraceSegments(CubeWorld* world, uint16_t event, void* record, const Vec3d* starts,
                             const Vec3d* ends, int count, uint32_t mask);
void CubeWorld_QueryBox(CubeWorld* world, const Vec3d* boxMin, uint16_t event, void* record, const Vec3d* boxMax,
                        uint32_t mask);
void CubeWorld_QuerySphere(CubeWorld* world, const Vec3d* centre, uint16_t event, void* data, double radius,
                           uint32_t mask);
void CubeWorld_EventAtPoint(CubeWorld* world, uint16_t event, void* data, const Vec3d* point, uint32_t mask);
