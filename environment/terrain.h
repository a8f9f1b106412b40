// Height-field terrain: a Terrain task with up to ten TerrainMap children
// (rectangular grids of heights, material numbers and lightmap colours,
// later maps lying over earlier ones) and up to ten TerrainMaterial children
// (material number -> game material and textures). The grids come from the
// mission's ".thm", ".tmm" and ".tlm" files. This module holds the three task
// types, the module tables, the grid files, the ground queries (point query,
// GetNextZ, TraceLines) and the maps' min/max pyramids and coverage grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "render/texture.h"
#include "world/qobj.h"

struct CubeWorld;
struct QMaterial;
struct QTask;
struct QTaskList;
struct TerrainDiscardMesh;

// Ten map slots and ten material slots: an "ID" indexes these tables and is
// written with three digits into the grid file names.
constexpr int TERRAIN_MAX_MAPS = 10;
constexpr int TERRAIN_MAX_MATERIALS = 10;
constexpr int TERRAIN_MAX_TERRAINS = 10;     // capacity of the terrain list
constexpr int TERRAIN_MAX_LEVELS = 20;       // pyramid and coverage levels
constexpr int TERRAIN_MAX_SAMPLES = 1024;    // "Map width"/"Map height" limit
constexpr float TERRAIN_WORLD_METER = 4096.0f;
// "World width"/"World height" of terrains and maps, in metres: at least a
// metre, at most the cube world's edge (2^31 units); the grids, coverage
// offsets and the renderer's integer grid positions are only safe inside it.
constexpr float TERRAIN_MIN_WORLD_SIZE = 1.0f;
constexpr float TERRAIN_MAX_WORLD_SIZE = 524288.0f;
// The renderer's root square in finest-grid cells (the first map's larger
// sample count shifted by its level shift) and every map's offset stay
// within 2^29, so that sums of two grid positions and their differences
// fit a signed 32-bit integer. A map whose cell ratio to the first map, or
// whose place, would pass it is refused by the coverage build.
constexpr int64_t TERRAIN_MAX_GRID_SPAN = int64_t(1) << 29;
// A detail map that misses a base cell by less than this still covers it.
constexpr double TERRAIN_COVER_TOLERANCE = 4.096;

// Grid files: one format word, then a kind word at offset 32.
constexpr uint32_t TERRAIN_FILE_WORD = 0x3C23D70Au;    // the bits of the float 0.01
constexpr int32_t TERRAIN_KIND_MATERIALS = 0;
constexpr int32_t TERRAIN_KIND_HEIGHTS = 2;
constexpr int32_t TERRAIN_KIND_LIGHTMAP = 3;
constexpr int TERRAIN_HEIGHTS_HEADER = 52;    // width at 44, height at 48
constexpr int TERRAIN_GRID_HEADER = 44;       // .tmm/.tlm: width at 36, height at 40
constexpr uint32_t TERRAIN_WHITE = 0xFFFFFFFFu;

// The lightmap calculation's progress, kept in the terrain.
struct TerrainLightmapCalc {
    int32_t busy;
    int32_t preview;
    int32_t map;           // index in the collected maps
    int32_t column;
    int32_t row;
    int32_t samplesDone;
    int32_t samplesTotal;
};

struct Terrain {
    DynCubeObj base;
    // Parameters ("Position" z is the base height of all maps; sizes in metres).
    Vec3d position;
    float worldWidth;
    float worldHeight;
    float detail;
    float adaption;
    float brushSize;
    float brushPower;
    uint8_t syncMaps;               // "Syncronize maps"
    uint8_t updateSubmaps;          // "Update submaps"
    uint8_t calcLightmaps;          // "Calculate lightmaps"
    uint8_t calcPreviewLightmaps;   // "Calculate preview lightmaps"
    int32_t shadowSamples;
    float shadowSpread;
    uint8_t clear;                  // "Clear"
    uint8_t generate;               // "Generate"
    float minBrushSize;
    float maxBrushSize;
    float minBrushPower;
    float maxBrushPower;
    int32_t brushCount;             // "Number of brushes"
    // State.
    CubeWorld* world;
    uint8_t lightmapsInvalid;       // 1 at create and after "Generate"; 0 once a .tlm loads
    uint8_t pyramidsAwaitLoad;      // a rebuild an object file's statement left to its after-load event
    TerrainDiscardMesh* discardMesh;  // made at create, freed at delete
    TerrainLightmapCalc lightmapCalc;
};

struct TerrainMap {
    QTask task;
    // Parameters.
    int32_t id;                     // "ID": slot 0..9, number in the file names
    int32_t mapWidth;               // samples, a power of two 2..1024 after an update
    int32_t mapHeight;
    Vec3d position;                 // z follows the parent terrain's z
    float worldWidth;               // metres
    float worldHeight;
    uint8_t apply;                  // "Apply"
    uint8_t sample;                 // "Sample"
    uint8_t softenEdges;            // "Soften heightmap edges"
    float softenEdgeSize;           // fraction of the map, 0.05..0.5
    char demFileName[256];          // "DEM File name"
    uint8_t importDem;              // "Import DEM"
    // The parameters in force when the grids were last (re)built; every
    // sampler, query and drawer uses these, never the parameters.
    int32_t loadedWidth;
    int32_t loadedHeight;
    Vec3d loadedPosition;
    float loadedWorldWidth;
    float loadedWorldHeight;
    // Grids, row-major (row = y index), each loadedWidth x loadedHeight; all
    // three are blocks of this map's own (freed by TerrainMap_FreeGrids);
    // the from-file flags say which were read from a grid file.
    float* heights;                 // world units above the terrain's base height
    uint8_t* materials;             // TerrainMaterial "ID" per sample
    uint32_t* lightmap;             // 0xAARRGGBB
    Texture lightmapTexture;
    uint8_t textureExists;
    uint8_t heightsFromFile;
    uint8_t materialsFromFile;
    uint8_t lightmapFromFile;
    uint8_t reloadRequest;          // set at create: the next update (re)loads the files
    uint8_t idRegistered;
    uint8_t sampling;               // samplers and coverage skip the map while set
    uint8_t refused;                // its cells or place overflow the finest grid: left out (below)
    int32_t heightBytes;
    // Min/max pyramid: level pyramidLevels - 1 is the finest (loadedWidth x
    // loadedHeight cells); a cell is two floats, minimum then maximum.
    int32_t pyramidLevels;
    float* pyramid[TERRAIN_MAX_LEVELS];
    int32_t pyramidColumns[TERRAIN_MAX_LEVELS];
    int32_t pyramidRows[TERRAIN_MAX_LEVELS];
    float pyramidRange[TERRAIN_MAX_LEVELS];   // largest max - min of the level
    // Coverage grids: level 0 the finest; a byte is the index (among the
    // terrain's maps not being sampled) of the later map covering the cell, 0: none.
    int32_t coverageLevels;
    uint8_t* coverage[TERRAIN_MAX_LEVELS];
    int32_t coverageColumns[TERRAIN_MAX_LEVELS];
    int32_t coverageRows[TERRAIN_MAX_LEVELS];
    int32_t offsetX;                // first sample centre, in finest-grid cells from the first map's
    int32_t offsetY;
    int32_t levelShift;             // log2 of the cell size in finest-grid cells
};

struct TerrainMaterial {
    QTask task;
    // Parameters.
    int32_t id;                     // material number in the .tmm grids, 0..9
    int32_t gameMaterial;           // index into the world's 64 materials
    char texture[256];
    char detailTexture[256];
    float textureScale;             // metres per repeat, at least 1
    float detailTextureScale;
    int32_t mappingStyle;           // 0 x/y, 1 x/z, 2 y/z
    // State, per texture (0 colour, 1 detail).
    Texture textures[2];
    uint8_t textureLoaded[2];
    uint8_t textureMissing[2];      // the named file is not there (the name is kept)
    char loadedName[2][256];        // the normalised name last tried
    uint8_t idRegistered;
};

// Module-wide state.
struct TerrainModule {
    QTaskList* terrains;                      // live terrains: the world's always-tested list
    uint8_t mapSlots[TERRAIN_MAX_MAPS];       // used flags by map "ID"
    int32_t mapCount;                         // live maps
    uint8_t materialSlots[TERRAIN_MAX_MATERIALS];
    uint8_t materialsChanged;
    Terrain* current;                         // the terrain queries and drawing use
    TerrainMap* maps[TERRAIN_MAX_MAPS];       // its collected maps, in child order
    int32_t mapsCollected;
    uint8_t pyramidsUpToDate;
    uint8_t mapsChanged;
    float light;                              // light of the last point query, 0..2
};
extern TerrainModule Terrain_State;

extern uint16_t Terrain_Type;
extern uint16_t TerrainMap_Type;
extern uint16_t TerrainMaterial_Type;

// The three types and the terrain list; the unregister frees them again.
void Terrain_Register();
void Terrain_Unregister();
uint16_t Terrain_GetTypeID();
uint16_t TerrainMap_GetTypeID();
uint16_t TerrainMaterial_GetTypeID();

// --- Maps of a terrain -------------------------------------------------------------
// A map's geometry from its loaded copies, in world units.
struct TerrainMapGeometry {
    double x, y, z;        // centre
    double w, h;           // extents
    int32_t n, m;          // samples
    double cx, cy;         // cell sizes
};
TerrainMapGeometry TerrainMap_GetGeometry(const TerrainMap* map);
// Grid coordinates (sample (i, j) at (i, j)) of a world point. Map positions
// are world positions, so a point given relative to the terrain (as the
// queries and samplers take it) is moved by the terrain's position first.
inline void TerrainMap_GridCoords(const TerrainMapGeometry& g, double x, double y, double* u, double* v) {
    *u = g.cx != 0.0 ? (x - g.x + g.w / 2) / g.cx - 0.5 : 0.0;
    *v = g.cy != 0.0 ? (y - g.y + g.h / 2) / g.cy - 0.5 : 0.0;
}
// For a world point: 1 when 0 < u < n - 1 and 0 < v < m - 1 (strict), or with <= when inclusive.
int TerrainMap_InnerContains(const TerrainMap* map, double x, double y, int inclusive);
// The nearest Terrain ancestor of a task, or NULL.
Terrain* Terrain_FindAncestor(QTask* task);
// The TerrainMap children of a terrain in child order (at most `maximum`),
// leaving out maps being sampled when skipSampling is set, and always the
// maps the coverage build refused; returns the count.
int Terrain_GetMaps(const Terrain* terrain, TerrainMap** out, int maximum, int skipSampling);
// Fills the collected-map list with the terrain's first ten maps.
void Terrain_CollectMaps(Terrain* terrain);
// Makes a terrain current and collects its maps.
void Terrain_SetCurrent(Terrain* terrain);
// The game material of a material number: the first TerrainMaterial child
// with that "ID" and a "Game material" in 0..63; NULL otherwise.
QMaterial* Terrain_GetGameMaterial(const Terrain* terrain, int materialNumber);

// "World width"/"World height": a finite value clamped to the range above
// (a value that is not finite takes the default 1000); a warning names the
// owner ("Terrain"/"Heightmap N") and the parameter when it changes.
float Terrain_ClampWorldSize(float metres, const char* owner, int id, const char* parameter);
// "Map width"/"Map height": clamped to 1..1024, then rounded up to a power of two (1 becomes 2).
int32_t TerrainMap_ClampSize(int32_t samples);
// The first update's slot registration ("Duplicate heightmap IDs" when taken;
// "Heightmap ID %d out of range (0 to 9)" for an ID outside the table).
void TerrainMap_RegisterSlot(TerrainMap* map);
// Takes the loaded position and world sizes from the parameters.
void TerrainMap_TakeLoadedCopies(TerrainMap* map);
// Frees the three grids and the lightmap texture.
void TerrainMap_FreeGrids(TerrainMap* map);
// (Re)loads the three grids from the grid files (flat, zero, white when missing).
void TerrainMap_LoadFiles(TerrainMap* map);
// Checks one grid file image (format word, kind, width and height equal to
// the wanted ones, samples all there) and copies its samples into `out`
// (width x height floats, bytes or colours by kind); 1 when it matched, 0
// when it did not, -1 for heights holding a NaN or an infinity (nothing copied).
int TerrainGrid_Parse(const void* data, size_t size, int32_t kind, int32_t width, int32_t height, void* out);
// The file image of a grid as the writer stores it: the header (format word,
// kind, width, height; other header bytes 0), then the samples (width x
// height floats, bytes or colours by kind, as TerrainGrid_Parse copies them);
// empty for an unknown kind or a size that is not positive.
std::vector<uint8_t> TerrainGrid_Image(int32_t kind, int32_t width, int32_t height, const void* samples);
// (Re)creates the lightmap texture from the colours (after the colours changed).
void TerrainMap_UpdateLightmapTexture(TerrainMap* map);
// Writes the map's grids as "heightmap%03d.thm/.tmm/.tlm" into a folder: the
// lightmap only while its terrain's lightmaps are valid (while they are
// invalid, a ".tlm" of the map in the folder is removed, so that a reload
// draws the ground as it is drawn now); 1 on success, 0 (with a message on
// the console) when a file cannot be written or removed.
int TerrainMap_WriteFiles(const TerrainMap* map, const char* folder);

// --- Queries --------------------------------------------------------------------------
struct TerrainPoint {
    float height;          // relative to the base height
    Vec3 normal;           // unit
    uint8_t material;
    int32_t map;           // index in the collected maps
};
// The point query over the current terrain's collected maps (x, y relative to
// its position); 0 when there is no map to answer. Stores the light value.
int Terrain_QueryPoint(float x, float y, TerrainPoint* out);
// Segment against a triangle, edges included; 1 and the point on a hit.
int Terrain_IntersectTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& p0, const Vec3& p1,
                              Vec3* hit);
// Ground height (world) under a world point over the current terrain's maps;
// the base height when the terrain has no maps, 0 without a current terrain.
double Terrain_SampleHeight(double x, double y);
void Terrain_GetNextZHandler(QTask* task, void* data);
void Terrain_TraceLinesHandler(QTask* task, void* data);

// --- Pyramids and coverage ---------------------------------------------------------------
void TerrainMap_FreePyramid(TerrainMap* map);
void TerrainMap_FreeCoverage(TerrainMap* map);
// Rebuilds the pyramid of maps[index] (the first map reads the later maps' pyramids).
void TerrainMap_BuildPyramid(TerrainMap* const* maps, int count, int index);
// Collects the terrain's maps and builds their pyramids, last to first.
void Terrain_BuildPyramids(Terrain* terrain);
// Rebuilds every map's coverage grids, offsets and level shifts. A map whose
// cell ratio to the first map cannot be shifted within the finest grid's
// span, or whose offset passes it, is refused (a warning names it): it is
// flagged, left out of every map list, and neither drawn nor queried until
// a later build finds it in range.
void Terrain_BuildCoverage(Terrain* terrain);

// --- Update handlers (the map editing tools) ---------------------------------------------
// Registered by Terrain_Register, written with the editing tools.
void Terrain_UpdateInternalDataHandler(QTask* task, void* data);
void TerrainMap_UpdateInternalDataHandler(QTask* task, void* data);
// UpdateDiscardMesh: rebuilds the terrain's discard mesh from its rectangle
// and the discard areas among its children.
// (bound to the discard areas' UpdateDiscardMesh event when that exists).
void Terrain_UpdateDiscardMeshHandler(QTask* task, void* data);
