// TerrainLightMap: a world object that attaches one square lightmap texture
// to one octree cell of the tile terrain. The texture comes from the slots of
// the terrain's ".lmp" block or from a lightmap file of the object's own; the
// object snaps to the cell of its "Level" under it, fills the column of cells
// between the lowest and highest ground with copies, and while the camera is
// near pushes its slot on the lightmap stack that the terrain draws with.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;
struct QTask;

// The lightmap object table: 2047 objects work, the 2048th is fatal.
constexpr int32_t TERRAINLIGHTMAP_TABLE_SIZE = 2048;
// The lightmap stack; a further push is refused with a warning.
constexpr int32_t TERRAINLIGHTMAP_STACK_SIZE = 64;
constexpr int32_t TERRAINLIGHTMAP_COLUMN_POINTS = 32;

// The record of one slot that the tile terrain reads.
struct TerrainLightMapRecord {
    int32_t shift;            // 23 - "Level"
    float unit;               // 1 / 2^(23 - "Level")
    float texelScale;         // 128 / "Size"
    double minX, minY;        // the cell's minimum corner
    Texture* texture;
};

struct TerrainLightMap {
    DynCubeObj base;          // "Position" is the object's position
    int32_t level;            // "Level"
    int32_t size;             // "Size"
    uint8_t recalculate, shadow, shading, showBox, generateAll, saveAll, renderAll;   // kept
    uint8_t generatedWhenCreated, fixupEdges, isTopTrace, isTraceAdvanced;          // kept
    int32_t textureIndex;     // "TextureIndex"
    CubeWorld* world;
    int32_t slot;             // -1 while none is taken
    int32_t slotTaken;
    int32_t registered;
    int32_t isCopy;
    int32_t pushed;
    int32_t placed;           // the box is in the cube world
    int32_t ownsTexture;      // `own` holds a texture made from the object's file
    QTask* copyHolder;
    Texture own;
    Texture* shown;           // NULL: no texture, never pushed
    Vec3d boxMin, boxMax;
};

void TerrainLightMap_Register();
void TerrainLightMap_Unregister();
uint16_t TerrainLightMap_GetTypeID();

// The table's count, an object by slot and a slot's record (NULL outside).
int32_t TerrainLightMap_GetCount();
TerrainLightMap* TerrainLightMap_GetObject(int32_t slot);
const TerrainLightMapRecord* TerrainLightMap_GetRecord(int32_t slot);
// The lightmap stack: its count and entry `index` (a slot).
int32_t TerrainLightMap_GetStackCount();
int32_t TerrainLightMap_GetStackEntry(int32_t index);
// The name of an object's own lightmap file for the terrain base name and
// index: drive + folder + "lightmap/" + file name + index + ".lmp".
void TerrainLightMap_FileName(const char* baseName, int32_t index, char* out, size_t size);
