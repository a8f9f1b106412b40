// The terrain renderer: the render method "DrawTerrain" of the Direct3D mode.
// Each frame it builds a view-dependent mesh over a terrain's maps (a
// quadtree of square patches culled with the maps' min/max pyramids and
// switched to finer maps where the coverage grids say so; edges split by a
// screen-space error with geomorphing, shared edge records keeping the
// patches free of cracks) and draws it in three kinds of passes: the first
// material layer, further layers added on top, and each map's lightmap
// multiplied over them.
#pragma once

#include <cstdint>

struct Terrain;
struct TerrainMap;
struct TerrainMaterial;
struct TerrainPoint;
struct TerrainDiscardMesh;
struct Texture;

constexpr int32_t TERRAINRENDER_MAX_VERTICES = 30000;
constexpr int32_t TERRAINRENDER_MAX_EDGES = 70000;
constexpr int32_t TERRAINRENDER_MAX_PATCHES = 5000;
constexpr int32_t TERRAINRENDER_MAX_BATCHES = 50;
constexpr int32_t TERRAINRENDER_BATCH_INDICES = 10000;   // index-buffer room per batch slot
constexpr int32_t TERRAINRENDER_BATCH_FULL = 9999;       // a batch takes triangles up to this many indices
constexpr int32_t TERRAINRENDER_MATERIALS = 16;          // material numbers 0..15 can have a layer
constexpr int32_t TERRAINRENDER_MAX_MAPS = 10;
constexpr uint32_t TERRAINRENDER_VERTEX_BYTES = 16;      // x, y, drawn z, fog
constexpr uint32_t TERRAINRENDER_WEIGHT_BYTES = 120000;  // one float per vertex
constexpr uint32_t TERRAINRENDER_INDEX_BYTES = 1000000;
// Edges this short (squared length in world units: 2048 units, half a metre) are never split.
constexpr float TERRAINRENDER_MIN_SPLIT_LENGTH2 = 4194304.0f;

// Batch kinds: the first material layer, a further layer, a map's lightmap.
constexpr int32_t TERRAINRENDER_KIND_FIRST = 1;
constexpr int32_t TERRAINRENDER_KIND_LAYER = 2;
constexpr int32_t TERRAINRENDER_KIND_LIGHTMAP = 3;

// One collected map as the method reads it.
struct TerrainDrawMap {
    const TerrainMap* map;
    Texture* lightmap;            // NULL: no lightmap texture
    float corner[2];              // lower-left corner relative to the terrain
    float inverseExtent[2];       // 1 / extents
    float extent[2];              // world units
    float cell[2];                // cell sizes
    float position[3];            // centre relative to the terrain
};

// The draw request that a visible terrain's Enter builds.
struct TerrainDrawRequest {
    int (*query)(float x, float y, TerrainPoint* out);
    float position[3];            // the terrain relative to the camera
    float adaption;
    float lodFactor;
    float worldWidth;             // world units
    float worldHeight;
    TerrainDrawMap maps[TERRAINRENDER_MAX_MAPS];
    int32_t mapCount;
    TerrainMaterial* materials[TERRAINRENDER_MATERIALS];   // by "ID"
    int32_t layers[TERRAINRENDER_MATERIALS];               // "ID"s in child order
    int32_t layerOf[TERRAINRENDER_MATERIALS];              // layer index of an "ID", -1: none
    int32_t layerCount;
    uint8_t lightmapsInvalid;
    const Terrain* terrain;                                // its discard areas
    const TerrainDiscardMesh* discardMesh;
};

// The LOD factor of a terrain "Detail" D under the terrain-detail option g
// and camera zoom z: g((1.3 - 4D)g + 4D - 1.65) + 0.5, times z^0.4 when z is not 1.
float TerrainRender_LodFactor(float detail, float option, float zoom);

// Fills the request from the camera and the terrain (its first ten maps
// only when the first one has heights, its materials); 0 when there is
// nothing to draw.
int TerrainRender_FillRequest(Terrain* terrain, TerrainDrawRequest* request);
// A terrain's Enter (also for DrawEnvmap): the request and the method call.
void TerrainRender_DrawTerrain(Terrain* terrain);

// The render-object start-up step and its undoing.
void TerrainRender_Init();
void TerrainRender_Quit();
// The method (request).
int TerrainRender_Draw(void* request);
int32_t TerrainRender_GetMethod();

// --- Figures of the last frame, for tests and benchmarks -----------------------------------
struct TerrainRenderDrawnBatch {
    int32_t kind;
    int32_t key;                  // material number (kinds 1 and 2) or map index (kind 3)
    int32_t indices;
};
constexpr int32_t TERRAINRENDER_TRACKED_DRAWS = 256;
struct TerrainRenderStats {
    int32_t vertices;
    int32_t edges;
    int32_t patches;
    int32_t triangles;            // distinct triangles added (before the per-layer copies)
    int32_t batches;              // batches drawn
    int32_t batchesByKind[4];
    int32_t splitsRefused;        // splits left out because the vertex or edge table was full
    int32_t discardSplits;        // patches divided only because a discard area's border crosses them
    float shortestSplitLength2;   // the shortest squared length of an edge that was split (0: none)
    int32_t drawnCount;           // entries in `drawn` (the first TERRAINRENDER_TRACKED_DRAWS)
    TerrainRenderDrawnBatch drawn[TERRAINRENDER_TRACKED_DRAWS];
};
const TerrainRenderStats* TerrainRender_GetStats();
// The transform from terrain space (world units) to clip space, row
// vectors: the terrain's model matrix (scaled to device units, moved to the
// camera-relative position) times the view and projection matrices.
struct GfxMatrix;
void TerrainRender_MakeTransform(const float* position, const GfxMatrix* view, const GfxMatrix* projection,
                                 float out[4][4]);
// The mesh only, without a device: the patches, edges, vertices and
// batches of one request, as the method builds them (batches are counted
// as drawn). For tests and the CPU benchmark.
void TerrainRender_BuildMesh(const TerrainDrawRequest* request, const float* transform);
// 1 once the over-full warning was given (reset by TerrainRender_Init).
int TerrainRender_WarnedFull();
