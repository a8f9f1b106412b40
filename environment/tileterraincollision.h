// Tile terrain collision: locating points in the shared, oriented octree,
// the material at a point (the fallback of the world's material query), and
// the small edit state the terrain-editing objects share with these lookups.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct CubeWorld;
struct QMaterial;
struct TileTerrainNode;

// A lookup never goes deeper than this many levels below the root; the bound
// also ends any cycle a node file could hold.
constexpr int32_t TILETERRAIN_MAX_LEVELS = 16;
constexpr int32_t TILETERRAIN_ROOT_DEPTH = 30;
// The deepest depth a lookup reaches (half size 2^14).
constexpr int32_t TILETERRAIN_DEEPEST = TILETERRAIN_ROOT_DEPTH - TILETERRAIN_MAX_LEVELS;

// The cursor of one lookup.
struct TileTerrainCursor {
    int32_t halfSize;          // half edge of the current cell (2^30 at the root)
    int32_t depth;             // log2 of the half size
    uint32_t orientation;      // code 0..7 of the current cell
    int32_t x, y, z;           // integer corner of the current cell (origin offset applied, bit 30 flipped)
    const TileTerrainNode* node;
    CubeWorld* world;
};

// The edit state: the active height-tile record (a HeightMap table index +
// 1; 0: none) and four cached words, with a saved set; and the further
// status word that only some vertical traces reset.
struct TileTerrainEditState {
    int32_t activeHeight;
    int32_t cached[4];
};
void TileTerrain_ResetEditState();
void TileTerrain_SaveEditState();
void TileTerrain_RestoreEditState();
TileTerrainEditState* TileTerrain_GetEditState();
// What the world calls: the edit state of a new world and of every query,
// and the status word of vertical traces.
void TileTerrain_ClearEditState(CubeWorld* world);
void TileTerrain_ClearStatus(CubeWorld* world);
int32_t TileTerrain_GetStatus();

// The integer point of a world point: floored, origin offset added, bit 30
// flipped so that negative coordinates take the root's lower half.
void TileTerrain_IntegerPoint(const CubeWorld* world, const Vec3d* point, int32_t out[3]);
// A cursor at the root (NULL node when the world has no tile terrain).
void TileTerrain_StartCursor(CubeWorld* world, TileTerrainCursor* cursor);
// Descends from the cursor towards the integer point (already flipped) by at
// most `limit` levels and never below the deepest depth; the levels descended.
int32_t TileTerrain_DescendInteger(const int32_t point[3], TileTerrainCursor* cursor, int32_t limit);
int32_t TileTerrain_Descend(CubeWorld* world, const Vec3d* point, TileTerrainCursor* cursor, int32_t limit);
// Finishes the descent for one point from the cursor (`levels` already taken)
// and decides the side of the nearest triangle: 1 or 0.
int32_t TileTerrain_SideAtPoint(const TileTerrainCursor* cursor, const Vec3d* point, int32_t levels);
// The same, as the world's material table entry of that side.
QMaterial* TileTerrain_MaterialAtPoint(const TileTerrainCursor* cursor, const Vec3d* point, int32_t levels);
// The material of one point from the root (NULL without a tile terrain).
QMaterial* TileTerrain_GetMaterial(CubeWorld* world, const Vec3d* point);
// The material fallback of a query: points whose flag is set and whose answer
// is null or has a zero second value take the terrain's material; points
// whose flag was cleared and that have no answer take the default material.
// The batch descends once to the cell common to all points.
void TileTerrain_GetMaterials(CubeWorld* world, QMaterial** results, const Vec3d* points, int32_t count,
                              const uint8_t* finalFlags);
// The depth limit of a batch: the levels whose bits all points share.
int32_t TileTerrain_CommonLevels(const int32_t lo[3], const int32_t hi[3]);
