// The forest renderer: the Direct3D handler of the render method
// "DrawForest". A forest sends one begin command, one command per visible
// tree and one end command per draw. Each tree gets a level of detail by
// distance (with a cross-fade between neighbouring levels), its level's mesh
// is transformed on the CPU by the tree's orientation, scale and position,
// wind-affected vertices are bent, the vertices take the tree's stored light,
// and everything goes into three shared dynamic-geometry batches (lit parts,
// leaf parts drawn directly, sorted leaf parts). Leaf parts can be drawn
// back to front through the frame's sorted render list; the per-model data
// that needs (triangle sort points, wind lists per part and group) is built
// the first time a model is drawn.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct Mesh;
struct VirModel;

// Tree models with stored data at once; one more is fatal.
constexpr int32_t FORESTRENDER_MAX_MODELS = 20;
// Levels of detail of a model (the model table's limit).
constexpr int32_t FORESTRENDER_MAX_LEVELS = 5;
// Wind groups of a model's wind data; the wind itself has channels 0 and 1.
constexpr int32_t FORESTRENDER_WIND_GROUPS = 16;
constexpr int32_t FORESTRENDER_WIND_CHANNELS = 2;
// Mesh parts with wind lists: parts 0 and 1 of a level.
constexpr int32_t FORESTRENDER_WIND_PARTS = 2;
// A part's flag bit that marks the leaf part.
constexpr uint8_t FORESTRENDER_LEAF_FLAG = 0x02;

// One leaf triangle of a level's leaf part: its vertex numbers, its sort
// point p/4 + q/4 + r/2 (model space) and the view depth of the tree being drawn.
struct ForestLeafTriangle {
    uint32_t vertices[3];
    float sortPoint[3];
    float depth;
};

// One wind entry: a vertex of a part and its three weights.
struct ForestWindEntry {
    uint32_t offset;  // vertex number within the part
    float w1, w2, w3;
};

// The wind list of one part: entries in group order with each group's count.
struct ForestWindList {
    int32_t counts[FORESTRENDER_WIND_GROUPS];
    int32_t total;
    ForestWindEntry* entries;  // total entries; NULL when empty
};

// The stored data of one level of detail.
struct ForestLevelStorage {
    int32_t leafPart;                  // the first part with the leaf flag; -1: none
    int32_t leafTriangleCount;
    ForestLeafTriangle* leafTriangles;
    ForestLeafTriangle** leafOrder;    // the triangles, sorted per tree
    ForestWindList wind[FORESTRENDER_WIND_PARTS];
};

// The stored data of one tree model.
struct ForestModelStorage {
    const VirModel* model;
    int32_t levelCount;
    ForestLevelStorage levels[FORESTRENDER_MAX_LEVELS];
};

// A level choice: the level drawn, the next level faded in (-1: none) and
// its blend weight.
struct ForestLevelChoice {
    int32_t level;
    int32_t next;
    float blend;
};

// The forest settings of the graphics options: sorted leaves with level
// cross-fade (high-quality forests) and wind on forests. Both on at start.
struct ForestSettings {
    int32_t sortedLeaves;
    int32_t wind;
};

// What the renderer did since the counters were last cleared; read by the
// tools, tests and benchmarks.
struct ForestRenderStats {
    int32_t trees;              // tree commands that drew a level
    int32_t litVertices;        // vertices written into the lit batch
    int32_t leafVertices;       // vertices written into the direct leaf batch
    int32_t sortedVertices;     // vertices written into the sorted leaf batch
    int32_t sortedItems;        // leaf parts queued in the sorted render list
    int32_t flushes;            // batches drawn
    int32_t swayedVertices;     // vertices bent by the wind
    ForestLevelChoice lastChoice;   // the last tree's levels
    uint32_t lastLeafColour;    // the last tree's leaf colour
    uint32_t lastPartColour;    // the last tree's colour of the other parts
};

// The render-object start-up step (from the environment renderer's set-up)
// and its undoing.
void ForestRender_Init();
void ForestRender_Quit();
// The "DrawForest" handler (argument: the forest's ForestCommand).
int ForestRender_Draw(void* argument);
// Drops a model's stored data; the last stored model moves into its place.
void ForestRender_FreeModel(const VirModel* model);
// Drops the stored data of every model with a level drawn with the mesh (a mesh going away).
void Forest_DropMesh(const Mesh* mesh);
// The stored data of a model, built when absent ("Forest renderer: BSP
// storage full" when all slots are taken); windLevels and the wind switch
// decide which levels get wind lists.
ForestModelStorage* ForestRender_BuildModelStorage(const VirModel* model, int32_t windLevels);
// The stored data of a model, or NULL; the number of stored models.
ForestModelStorage* ForestRender_FindModel(const VirModel* model);
int32_t ForestRender_GetModelCount();

// The level choice with sorted leaves: distance D (already times the zoom
// and the detail bias) and largest scale A of the tree.
ForestLevelChoice ForestRender_ChooseLevel(const VirModel* model, float distance, float largestScale);

// The switches (the options' ForestSettings) and their setters.
const ForestSettings* ForestRender_GetSettings();
void ForestRender_SetSortedLeaves(int32_t on);
void ForestRender_SetWind(int32_t on);

const ForestRenderStats* ForestRender_GetStats();
void ForestRender_ClearStats();
