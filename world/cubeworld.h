// The cube world: the level's octree of cubes over integer world
// coordinates. Every filed world object sits in exactly one cube, the
// smallest aligned cube that holds the box of its bounding sphere (never
// below half size 8192). The world also carries the level's material table,
// the always-drawn and always-tested lists and the world origin offset.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/list.h"
#include "core/mathlib.h"

struct DynCubeObj;
struct QMaterial;
struct QTaskList;
struct TileTerrain;

constexpr uint32_t CUBEWORLD_ROOT_SIZE = 1u << 30;
// The finest cube that holds objects (half edge; edge 16384 units, 4 m).
constexpr uint32_t CUBEWORLD_MIN_SIZE = 8192;
constexpr int CUBEWORLD_ROOT_DEPTH = 30;
constexpr int CUBEWORLD_MATERIALS = 64;
// The level's world and the menus' model-view world.
constexpr int CUBEWORLD_LEVEL_NODES = 3500;

// One cube, taken from its world's node pool.
struct CubeNode {
    uint32_t size;               // half edge, a power of two
    uint32_t octant;             // index 0..7 in the parent
    CubeNode* parent;            // NULL for the root
    CubeNode* children[8];       // by octant index
    DynCubeObj* objects;         // head of the objects filed here (links in the objects)
    uint8_t childMask;           // bit k while children[k] exists
    uint32_t worldIndex;         // start-cube cache the cube's changes invalidate (always 0)
};

// Where walks begin: the first cube below the root's empty single-child chain.
struct CubeStartCache {
    CubeNode* cube;
    Vec3d centre;                // world coordinates (origin offset taken off)
    int32_t depth;               // 30 for the root
    int32_t valid;
};

struct CubeWorld {
    TileTerrain* tileTerrain;                 // NULL when the level has none
    CubeNode* root;
    CubeStartCache start;
    BlockPool nodePool;
    DynCubeObj* alwaysDrawn;                  // objects that get Enter every frame, unfiled
    QMaterial* materials[CUBEWORLD_MATERIALS];  // entry 0: the default material
    void* tileTerrainBlocks[2];
    int32_t tileTerrainActive;
    int32_t originOffset[3];                  // added after truncation on every conversion
    const double* floorHeight;                // cubes wholly below are not drawn; NULL: none
    QTaskList* alwaysTested;                  // asked when a query mask has bit 31; NULL: none
    int32_t lightingUpdate;                   // cleared when the time-of-day lights are evaluated
    int32_t lightingWatched;                  // while set, the lights' viewport routines raise lightingUpdate
};

// An integer point in cube space: a world position truncated and shifted by
// the origin offset, held within the root cube.
struct CubePoint {
    int32_t x, y, z;
};

CubeWorld* CubeWorld_Create(int initialNodes);
void CubeWorld_Free(CubeWorld* world);

void CubeWorld_Insert(DynCubeObj* object, const Vec3d* position, CubeWorld* world, float radius);
void CubeWorld_InsertBox(DynCubeObj* object, const Vec3d* position, CubeWorld* world, const Vec3d* boxMin,
                         const Vec3d* boxMax);
void CubeWorld_Move(const Vec3d* position, DynCubeObj* object, CubeWorld* world, float radius);
void CubeWorld_MoveBox(const Vec3d* position, DynCubeObj* object, CubeWorld* world, const Vec3d* boxMin,
                       const Vec3d* boxMax);
// Takes a filed object out of the tree; returns the object, or NULL when it was not filed.
DynCubeObj* CubeWorld_Remove(CubeWorld* world, DynCubeObj* object);

// Sets the origin offset and files every filed object again under it (and
// drops the walks' start cube); the only writer of originOffset.
void CubeWorld_SetOriginOffset(CubeWorld* world, const int32_t offset[3]);

// The always-drawn list: linked through the objects' cube-list links, newest first.
void CubeWorld_AddAlwaysDrawn(CubeWorld* world, DynCubeObj* object);
void CubeWorld_RemoveAlwaysDrawn(CubeWorld* world, DynCubeObj* object);

// The material table.
void CubeWorld_SetMaterial(CubeWorld* world, int index, QMaterial* material);
QMaterial* CubeWorld_GetMaterial(const CubeWorld* world, int index);
int CubeWorld_FindMaterial(const CubeWorld* world, const QMaterial* material);

// Internal steps, shared with the world queries and the camera cubes.
void CubeWorld_DescendToCube(CubeNode* start, CubeWorld* world, DynCubeObj* object, uint32_t targetSize, int32_t x,
                             int32_t y, int32_t z);
CubeNode* CubeWorld_PruneUp(CubeWorld* world, uint32_t climbSize, uint32_t currentSize, CubeNode** cube);
void CubeWorld_PruneCube(CubeNode* cube, CubeWorld* world);
void CubeWorld_UpdateStartCube(CubeWorld* world, int index);

// Conversions and sizes.
int32_t CubeWorld_ToCubeAxis(double value, int32_t offset);
CubePoint CubeWorld_ToCube(const CubeWorld* world, const Vec3d* position);
int32_t CubeWorld_RadiusToInt(float radius);
uint32_t CubeWorld_TargetSize(CubePoint centre, int32_t radius);
uint32_t CubeWorld_BoxSize(CubePoint boxMin, CubePoint boxMax);
uint32_t CubeWorld_CommonSize(CubePoint a, CubePoint b);
// The octant of an integer point in a cube of the given size.
inline uint32_t CubeWorld_Octant(CubePoint p, uint32_t size) {
    return ((static_cast<uint32_t>(p.x) & size) ? 1u : 0u) | ((static_cast<uint32_t>(p.y) & size) ? 2u : 0u) |
           ((static_cast<uint32_t>(p.z) & size) ? 4u : 0u);
}
// The child index a geometric walk sees: the root's children are mirrored.
inline uint32_t CubeWorld_ViewedIndex(const CubeNode* parent, uint32_t index) {
    return parent->parent == nullptr ? 7u - index : index;
}
// A child's geometric centre from its parent's and its viewed index.
Vec3d CubeWorld_ChildCentre(const Vec3d* parentCentre, uint32_t viewedIndex, uint32_t childSize);

// Counts of pool nodes (the root included) and of free nodes.
int CubeWorld_NodesUsed(const CubeWorld* world);
int CubeWorld_NodesFree(const CubeWorld* world);
// Writes the objects filed in a cube and its children, one line each with
// the sample or model name where there is one, and adds the count to *total.
void CubeWorld_PrintTree(CubeNode* cube, int level, FILE* file, uint32_t* total);
