// HeightMap and TextureModifier: world objects that attach one tile of the
// tile terrain (a height tile of the ".hmp" directory, a bit tile of the
// ".bit" directory) to one cell of its octree. Each snaps to the cell of its
// "Level" that holds the ground under it, registers in its type's table,
// fills the column between the lowest and highest ground with copies of
// itself, and while the camera is near pushes itself on its type's stack,
// which the tile terrain's lookups and drawing consult. The two writers of the
// tile directories live here too.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;
struct QTask;

// The registered objects of one type (the 256th is fatal).
constexpr int32_t TILEMODIFIER_TABLE_SIZE = 255;
// A TextureModifier stack deeper than this aborts.
constexpr int32_t TEXTUREMODIFIER_STACK_SIZE = 20;
// The HeightMap stack holds one entry per pushed object; a push beyond is refused.
constexpr int32_t HEIGHTMAP_STACK_SIZE = 256;
// Copies of one column in each direction; a deeper column is cut with a warning.
constexpr int32_t TILEMODIFIER_MAX_COPIES = 256;

// The record of one table index that the tile terrain reads.
struct TileRenderRecord {
    int32_t materialIndex;    // "Material Index" (TextureModifier), 0 for HeightMap
    int32_t levelShift;       // 30 - "Level" - side code
    int32_t sideCode;         // 0 for side 8 up to 5 for side 256
    float scale;              // samples per world unit
    double minX, minY;        // the cell's minimum corner
    const uint8_t* tile;      // NULL while the object has no tile
};

// One object of either type (a TextureModifier leaves the HeightMap-only
// parameters unused and the other way round).
struct TileModifierObj {
    DynCubeObj base;          // "Position" is the object's position
    int32_t level;            // "Level"
    int32_t size;             // "Size"
    uint8_t isEdit;           // "isEdit"
    uint8_t isSave;           // kept
    uint8_t fixupAll;         // kept
    uint8_t autoSmooth;       // kept
    uint8_t multipleHeight;   // "MULTIPLE HEIGHT"
    uint8_t autoSmoothAll;    // kept
    uint8_t isTraceTop;       // kept
    uint8_t save;             // kept
    int32_t bitmapId;         // "Bitmap ID"
    int32_t normalSmooth, blurSmooth, heightSmooth;   // kept
    int32_t materialIndex;    // "Material Index"
    CubeWorld* world;
    int32_t previousBitmapId;
    int32_t tableIndex;       // -1 until registered
    int32_t isCopy;
    QTask* copyHolder;
    int32_t placed;           // the box is in the cube world
    int32_t pushed;
    int32_t sideShift;        // side code + 2
    int32_t levelShift;
    Vec3d boxMin, boxMax;
};

void HeightMap_Register();
void HeightMap_Unregister();
uint16_t HeightMap_GetTypeID();
void TextureModifier_Register();
void TextureModifier_Unregister();
uint16_t TextureModifier_GetTypeID();

// "Size" made a tile side: the largest of 256, 128, 64, 32, 16 it reaches, else 8.
int32_t TileModifier_SnapSize(int32_t size);
// The cell edge of a level: 2^(31 - level).
int64_t TileModifier_CellSize(int32_t level);

// Shared by the objects that bind something to a tile-terrain cell:
// one vertical trace down by 2^29 against the live terrains (true on a hit);
// the cell of `level` holding a point (rounded into tile-terrain coordinates,
// masked down to the grid), as a box and its centre; the lowest and highest
// ground under `points` random points of the cell's square (every ground
// layer when `everyLayer`); and the heights of the copies that fill the
// column between them (at most TILEMODIFIER_MAX_COPIES each way).
struct RandomState;
bool TileCell_TraceDown(CubeWorld* world, const Vec3d* start, bool keepStatus, double* z);
void TileCell_Snap(const CubeWorld* world, int32_t level, const Vec3d* point, Vec3d* boxMin, Vec3d* boxMax,
                   Vec3d* centre);
void TileCell_GroundRange(CubeWorld* world, RandomState* random, const Vec3d* centre, double cell, int points,
                          bool everyLayer, double* lowest, double* highest);
int TileCell_ColumnHeights(const char* owner, double z, double cell, double lowest, double highest, double* out,
                           int capacity);
// Removes the drawing and world-query handlers such an object inherits and
// keeps its column copies out of object files.
void TileCell_SetObjectHandlers(uint16_t type);
constexpr double TILECELL_TRACE_DOWN = 536870912.0;   // 2^29
constexpr double TILECELL_TRACE_ABOVE = 268435456.0;  // 2^28

// The records the tile terrain reads (NULL outside the table).
const TileRenderRecord* HeightMap_GetRenderRecord(int32_t index);
const TileRenderRecord* TextureModifier_GetRenderRecord(int32_t index);
// Registered objects, by table index.
int32_t HeightMap_GetCount();
int32_t TextureModifier_GetCount();
TileModifierObj* HeightMap_GetObject(int32_t index);
TileModifierObj* TextureModifier_GetObject(int32_t index);
// The HeightMap stack's current top (table index + 1, 0: none) and the
// TextureModifier stack: its count and the last four pushes packed in a word
// (table index + 1 each, newest in the low byte).
int32_t HeightMap_GetTop();
int32_t TextureModifier_GetStackCount();
uint32_t TextureModifier_GetPacked();

// The stack of a ground query that ModifyGroundMaterial appends to.
constexpr int32_t TILEMODIFIER_QUERY_STACK = 64;
struct TileModifierQuery {
    int32_t count;
    int32_t items[TILEMODIFIER_QUERY_STACK];
};

// The writers of the bit and height tile directories (base name + ".bit",
// ".hmp"); 1 when the file was written.
int HeightMap_WriteBitFile(CubeWorld* world);
int HeightMap_WriteHeightFile(CubeWorld* world);
