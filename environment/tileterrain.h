// The tile terrain: a compressed octree whose sub-trees are stored once and
// reused under eight orientations, with leaf cells holding small packed
// triangle meshes, plus bit tiles, height tiles, lightmaps, a texture list
// and terrain materials. It is loaded from a set of files that share one base
// name (".tex", ".lmp", ".bit", ".hmp", ".cmd", ".ctr", ".qsc") and hangs on
// the level's CubeWorld.
//
// The files are kept exactly as read: every address the run time needs (a
// node's leaf cell, a directory entry's tile) lives in a side array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct CubeWorld;
struct Texture;
struct TextureList;
struct Palette;

// --- Orientations ------------------------------------------------------------------
// Codes 0 to 3 turn by quarter turns about z; 4 to 7 add a mirror (x negated first).
constexpr int32_t TILETERRAIN_ORIENTATIONS = 8;
// The code of a child stored with code c under a node seen with code r.
uint32_t TileTerrain_ComposeOrientation(uint32_t r, uint32_t c);
// The stored child index of geometric octant (x bit, y bit, z bit) under code r.
int32_t TileTerrain_StoredChild(uint32_t r, int32_t xBit, int32_t yBit, int32_t zBit);
// Turns a decoded vertex offset (x, y) by code r; z is unchanged.
void TileTerrain_OrientVertex(uint32_t r, float* x, float* y);
void TileTerrain_OrientVertexD(uint32_t r, double* x, double* y);

// --- Nodes and leaf cells -------------------------------------------------------------
// A node as the run time reads it, decoded from its 32-byte ".ctr" record.
struct TileTerrainNode {
    uint16_t children[8];
    uint8_t orientation[8];   // each child's code relative to this node
    uint8_t childMask;        // bit k while stored child k exists
    const void* leaf;         // its leaf cell in the ".cmd" data (NULL: none)
};
constexpr int32_t TILETERRAIN_ROOT_NODE = 1;   // node 0 is never visited
constexpr size_t TILETERRAIN_NODE_BYTES = 32;
constexpr size_t TILETERRAIN_CELL_HEADER = 8;

// A leaf cell's header as stored (s16 fields).
struct TileTerrainCell {
    int16_t triangleCount;
    int16_t vertexOffset;     // from byte 8 of the cell
    int16_t vertexCounts[2];  // their sum is the number of vertices
};
int32_t TileTerrainCell_VertexCount(const void* cell);
int32_t TileTerrainCell_TriangleCount(const void* cell);
uint32_t TileTerrainCell_Triangle(const void* cell, int32_t index);
uint32_t TileTerrainCell_Vertex(const void* cell, int32_t index);
// Decodes vertex word `word` to an offset from the cell centre for a cell of `cellSize`.
void TileTerrain_DecodeVertex(uint32_t word, double cellSize, double* x, double* y, double* z);

// --- Tile directories (".bit", ".hmp") ------------------------------------------------
constexpr int32_t TILETERRAIN_DIRECTORY_ENTRIES = 256;
constexpr size_t TILETERRAIN_DIRECTORY_BYTES = 3072;
struct TileDirectoryEntry {   // 12 bytes, as in the file
    uint32_t dataSlot;        // nonzero while the entry has a tile (its value has no meaning)
    uint32_t flags;           // first byte cleared when loaded
    uint32_t side;            // 0: no tile
};
static_assert(sizeof(TileDirectoryEntry) == 12, "directory entry layout");
enum TileDirectoryKind : int32_t {
    TILEDIRECTORY_BITS = 0,     // side x side bits
    TILEDIRECTORY_HEIGHTS = 1,  // (side + 1)^2 signed bytes
};
struct TileDirectory {
    TileDirectoryEntry entries[TILETERRAIN_DIRECTORY_ENTRIES];
    uint8_t* tiles[TILETERRAIN_DIRECTORY_ENTRIES];   // owned copies (NULL: none)
    uint8_t shared[TILETERRAIN_DIRECTORY_ENTRIES];   // 1: not owned here, never freed
    uint8_t loaded[TILETERRAIN_DIRECTORY_ENTRIES];   // 1: the tile came with the level's file
};
// The byte size of one tile of the kind and side (0 when the side is not a
// power of two from 8 to 256).
size_t TileDirectory_TileBytes(int32_t kind, uint32_t side);
// Parses a ".bit" or ".hmp" image into a new directory. A file shorter than
// the directory gives an empty directory. NULL (with an error naming the
// file) when a side is invalid or a tile runs past the end.
TileDirectory* TileDirectory_Parse(const void* data, size_t size, int32_t kind, const char* name);
void TileDirectory_Free(TileDirectory* directory);
// The file image of a directory as its writer stores it: the 256 entries
// (an entry without a tile, or with a side no tile can have, gets side 0 and
// data slot 0; one with a tile gets data slot 1), then each tile in entry order.
std::vector<uint8_t> TileDirectory_Image(const TileDirectory* directory, int32_t kind);

// --- Lightmap slots (".lmp") -------------------------------------------------------
constexpr int32_t TILETERRAIN_LIGHTMAP_SLOTS = 2048;
struct TileLightmapSlot {
    int32_t side;             // 0: empty
    const uint8_t* texels;    // valid while the file image is held (NULL after)
    Texture* texture;
};
// Walks the ".lmp" records, calling back for each (slot, side, texels). 1 when
// the whole file is well-formed, else 0 with an error naming the file; nothing
// is called back for a malformed file.
using TileLightmapRecordFn = void (*)(int32_t slot, int32_t side, const uint8_t* texels, void* user);
int TileTerrain_ParseLightmaps(const void* data, size_t size, const char* name, TileLightmapRecordFn fn, void* user);
TileLightmapSlot* TileTerrain_GetLightmapSlot(int32_t slot);
// 1 while the slots come from a loaded ".lmp" block.
int TileTerrain_HasLightmapBlock();

// --- Terrain materials and tile maps (".qsc") --------------------------------------
constexpr int32_t TILETERRAIN_MATERIAL_LAYERS = 32;
constexpr int32_t TILETERRAIN_MATERIAL_COUNT = 256;
constexpr int32_t TILETERRAIN_TILEMAP_COUNT = 256;
constexpr int32_t TILETERRAIN_MATERIAL_ARGS = 2 + TILETERRAIN_MATERIAL_LAYERS * 7;   // 226
constexpr int32_t TILETERRAIN_TILEMAP_ARGS = 65;
struct TileTerrainMaterialLayer {
    int32_t value0;
    float value1;
    float value2;
    float value3Half;         // stored multiplied by 0.5
    int32_t value4;
    float value5Half;         // stored multiplied by 0.5
    int32_t value6;
};
struct TileTerrainMaterial {
    int32_t value;
    TileTerrainMaterialLayer layers[TILETERRAIN_MATERIAL_LAYERS];
};
static_assert(sizeof(TileTerrainMaterialLayer) == 28 && sizeof(TileTerrainMaterial) == 900, "terrain material layout");
const TileTerrainMaterial* TileTerrainMaterial_Get(int32_t index);
const uint8_t* TileTerrainTileMap_Get(int32_t index);

// --- The terrain -----------------------------------------------------------------------
struct TileTerrain {
    const TileTerrainNode* nodes;
    int32_t nodeCount;
    const uint8_t* cellData;  // ".cmd" as read
    size_t cellSize;
    const uint8_t* nodeData;  // ".ctr" as read
    size_t nodeSize;
    TileDirectory* bits;      // never NULL once loaded
    TileDirectory* heights;   // NULL without a ".hmp"
};
// The terrain's working table of 256 records of four words and its 65536-byte grid.
constexpr int32_t TILETERRAIN_WORK_RECORDS = 256;
constexpr size_t TILETERRAIN_WORK_GRID_BYTES = 65536;

// Builds a terrain from its file images (copied). NULL, with "Error in tile
// terrain file '%s'" naming the faulty file, when an index or offset is out of
// range. `bitName`, `cellName`, `nodeName` name the images in messages.
TileTerrain* TileTerrain_Build(const void* bits, size_t bitsSize, const void* heights, size_t heightsSize,
                               const void* cells, size_t cellsSize, const void* nodes, size_t nodesSize,
                               const char* baseName);
void TileTerrain_Destroy(TileTerrain* terrain);

// The current terrain base name ("" when none was loaded).
const char* TileTerrain_GetBaseName();
// Loads base + ".tex" as the world's terrain texture list, creates the terrain
// palette and, when terrain lightmaps are enabled, the lightmap slots from base + ".lmp".
void TileTerrain_LoadTextures(const char* baseName, CubeWorld* world);
// Reads the stored lightmap file again into the existing slot textures.
void TileTerrain_ReloadLightmaps(CubeWorld* world);
// Loads ".bit", ".hmp", ".cmd", ".ctr" and runs ".qsc"; 1 when the world holds
// the terrain. A missing ".bit", ".cmd" or ".ctr" is fatal.
int TileTerrain_Load(CubeWorld* world, const char* baseName);
// Frees everything the world holds of the tile terrain.
void TileTerrain_Free(CubeWorld* world);
// The world's terrain texture list and palette (NULL: none).
TextureList* TileTerrain_GetTextureList(CubeWorld* world);
Palette* TileTerrain_GetPalette();
