// Discard areas: pieces of ground taken away from the terrains.
//
// A DiscardTask is a rectangle placed under a height-field Terrain: inside it
// the terrain is neither hit by queries nor drawn, and its two triangles are
// cut out of the terrain's discard mesh (a planar triangulation of the
// terrain's rectangle, TerrainDiscardMesh). A DiscardTerrain is one cube of
// the world grid in which the tile terrain's materials are suppressed; a
// DiscardTerrainArea fills its grid cube with DiscardTerrain children wherever
// vertical probes find ground of a discarding material.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"
#include "world/modelobj.h"

// The mesh's fixed arrays (no allocation; a full array refuses what does not fit).
constexpr int DISCARDMESH_MAX_EDGES = 500;
constexpr int DISCARDMESH_MAX_POINTS = 1500;
constexpr int DISCARDMESH_MAX_TRIANGLES = 1000;
constexpr int DISCARDMESH_MAX_INPUT = 100;
// The global list of DiscardTask tasks.
constexpr int DISCARDTASK_LIST_CAPACITY = 256;

struct DiscardMeshPoint {
    float x, y;
    int32_t id;   // its index when it was added; the sort makes indices and ids differ
};

struct TerrainDiscardMesh {
    int32_t edges[DISCARDMESH_MAX_EDGES][2];          // point indices, lower first
    DiscardMeshPoint points[DISCARDMESH_MAX_POINTS];
    int32_t triangles[DISCARDMESH_MAX_TRIANGLES][3];  // point indices after sorting, counter-clockwise
    int32_t input[DISCARDMESH_MAX_INPUT][3];          // point ids
    int32_t pointCount;
    int32_t edgeCount;
    int32_t inputCount;
    int32_t triangleCount;
    float minX, maxX, minY, maxY;
    int32_t triangulated;
};

// A mesh of its own for a terrain (cleared, for an empty rectangle at the
// origin), and its release.
TerrainDiscardMesh* TerrainDiscardMesh_New();
void TerrainDiscardMesh_Free(TerrainDiscardMesh* mesh);
// Clears the mesh for the rectangle about (cx, cy) of the given extents
// (world units) and adds its corners as points 0 to 3: (min x, min y),
// (min x, max y), (max x, min y), (max x, max y).
void TerrainDiscardMesh_Init(TerrainDiscardMesh* mesh, double cx, double cy, float width, float height);
// Adds an input triangle; a vertex whose x and y equal an existing point's
// exactly reuses it. Returns false (and adds nothing) when the triangle's
// new points or the triangle itself do not fit.
bool TerrainDiscardMesh_AddTriangle(TerrainDiscardMesh* mesh, float x0, float y0, float x1, float y1, float x2,
                                    float y2);
// Room for `points` more points and `triangles` more input triangles.
bool TerrainDiscardMesh_HasRoom(const TerrainDiscardMesh* mesh, int points, int triangles);
// Triangulates the points and edges once (a second call changes nothing) and
// removes the input triangles from the result; returns the output triangle count.
int32_t TerrainDiscardMesh_Triangulate(TerrainDiscardMesh* mesh);
// True when segment (p, q) crosses segment (r, s) by the mesh's rule: a
// first point on the other segment crosses, a second point does not.
bool TerrainDiscardMesh_Crosses(const DiscardMeshPoint& s1, const DiscardMeshPoint& e1, const DiscardMeshPoint& s2,
                                const DiscardMeshPoint& e2);

// --- DiscardTask ---------------------------------------------------------------------
struct DiscardTask {
    QTask task;
    DiscardTask* prev;           // links of a world's task list; this type never joins it
    DiscardTask* next;
    Vec3d corners[8];            // (+x,+y,+z), (-x,+y,+z), (+x,-y,+z), (-x,-y,+z), then the same at -z
    Vec3d position;              // Position
    float rectMinX, rectMaxX;    // relative to the parent's position, unrotated
    float rectMaxY, rectMinY;
    float angle;                 // about the vertical axis; nothing sets it
    float relative[3];           // position - the parent's position
    float width, height;         // Width, Height (metres)
    int32_t membership;
    uint8_t update;              // Update (push button)
    uint8_t updated;             // set by every update, cleared once the parent was told
    uint32_t updateTime;         // milliseconds since start-up
};

extern uint16_t DiscardTask_Type;
extern uint16_t DiscardMesh_Event;        // data: the TerrainDiscardMesh
extern uint16_t UpdateDiscardMesh_Event;  // no data
void DiscardTask_Register();
void DiscardTask_Unregister();
uint16_t DiscardTask_GetTypeID();
uint16_t DiscardTask_GetDiscardMeshEvent();
uint16_t DiscardTask_GetUpdateDiscardMeshEvent();
// The level's DiscardTask tasks in creation order (NULL before registration).
QTaskList* DiscardTask_GetList();

// True when a point (x, y, relative to the terrain's position) lies in the
// rectangle of a DiscardTask placed under that terrain (edges inclusive).
// Areas under other terrains are not consulted.
bool DiscardArea_ContainsPoint(const QTask* terrain, float x, float y);

// --- DiscardTerrain ------------------------------------------------------------------
// Laid out as a model object: its world is the model's world and its
// position the object's position.
struct DiscardTerrain {
    ModelObj model;
    Vec3d boxMin, boxMax, boxCentre;
    int32_t level;               // Level
};

constexpr float DISCARDTERRAIN_RADIUS = 4096.0f;
constexpr int32_t DISCARDTERRAIN_DEFAULT_LEVEL = 10;

extern uint16_t DiscardTerrain_Type;
void DiscardTerrain_Register();
void DiscardTerrain_Unregister();
uint16_t DiscardTerrain_GetTypeID();
// Set when the camera's neighbourhood reaches a DiscardTerrain.
extern int32_t DiscardTerrain_Changed;
// The grid cube of a level that holds a position: size = 2^30 >> level, the
// cube of edge 2 x size aligned to it (origin offset applied, then taken off).
struct CubeWorld;
void DiscardTerrain_ComputeBox(const CubeWorld* world, const Vec3d* position, int32_t level, Vec3d* boxMin,
                               Vec3d* boxMax, Vec3d* boxCentre);
// A point inside the box: above the minimum and not above the maximum on every axis.
bool DiscardTerrain_Contains(const DiscardTerrain* terrain, const Vec3d* point);
// A DiscardTerrain as the parent's last child at the position and level,
// updated at once so that it takes its box.
QTask* DiscardTerrain_Create(QTask* parent, const Vec3d* position, int32_t level);

// --- DiscardTerrainArea --------------------------------------------------------------
struct DiscardTerrainArea {
    QTask task;
    Vec3d position;              // Position: where every world object keeps it
    Vec3d cellMin, cellMax;      // the grid cube that holds the position
    int32_t level;               // Level, default 12
    int32_t maxLevel;            // Max Level, default 16
    uint8_t createCubes;         // Create cubes: acts once
};

// The fill visits at most this many cubes, so that a level far above its
// maximum cannot keep the editor busy for ever.
constexpr int32_t DISCARDAREA_MAX_CELLS = 1 << 20;

extern uint16_t DiscardTerrainArea_Type;
void DiscardTerrainArea_Register();
void DiscardTerrainArea_Unregister();
uint16_t DiscardTerrainArea_GetTypeID();
// The cube test: every probe of the cube (edge s, centre c) finds ground
// within s below its top whose material's second value is non-zero.
bool DiscardTerrainArea_TestCell(CubeWorld* world, int64_t edge, const Vec3d* centre);
// Fills the cube (level, edge, centre) with DiscardTerrain children of the area.
void DiscardTerrainArea_Fill(DiscardTerrainArea* area, int32_t level, int64_t edge, const Vec3d* centre);
