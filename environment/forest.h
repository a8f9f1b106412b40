// Forests: a Forest task plants many copies of one tree model over a square
// area. The trees are plain records (position, orientation, scale, light
// colour) in one array, indexed by a two-dimensional k-d tree; they are not
// tasks and are not filed in the cube world one by one. The forest answers
// the world queries for all its trees, lights each tree once with the
// hemicube renderer and hands the visible trees, nearest first, to the render
// method DrawForest. The trees are kept per forest in "MISSION:forest_%d.dat".
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/mathlib.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"

struct CubeWorld;
struct ForestGrid;
struct QTask;
struct TransContext;

// World units per metre.
constexpr float FOREST_WORLD_METER = 4096.0f;
// The data file: a header length, the header text, then one record per tree.
constexpr char FOREST_HEADER_V3[] = "\nVer. 3.0\n";
constexpr uint32_t FOREST_HEADER_V3_LENGTH = 10;
constexpr uint32_t FOREST_OLD_HEADER_LENGTH = 209;
constexpr int FOREST_RECORD_V3 = 40;   // with the light colour
constexpr int FOREST_RECORD_OLD = 36;  // without it
// A tree count from an object file above this is refused: it would ask for
// gigabytes of tree records before the data file is even looked at.
constexpr int32_t FOREST_MAX_TREES = 1000000;
// New trees of "Randomize area" stand this high until something lowers them.
constexpr float FOREST_RANDOM_Z = 2048000.0f;
// The seven view-volume planes: four screen sides, near, and the two planes
// of the far wedge.
constexpr int FOREST_PLANES = 7;
constexpr int FOREST_LIGHTMAP_PLANES = 5;  // mode 1 uses planes 0 .. 4
// The forest's type-class flag.
constexpr uint32_t FOREST_CLASS_FLAG = 2u;
// The most levels of detail the wind may reach ("Number of LODs affected by the wind").
constexpr int32_t FOREST_MAX_WIND_LODS = 5;

// Draw modes of DrawForest.
enum ForestDrawMode : int32_t {
    FOREST_MODE_NORMAL = 0,    // Enter: the active transform context
    FOREST_MODE_LIGHTMAP = 1,  // DrawLightmap: the event's view, planes 0 .. 4
    FOREST_MODE_ENVMAP = 2,    // DrawEnvmap: the view last handed to DrawForest
};

// Commands of DrawForest.
enum ForestCommandKind : int32_t {
    FOREST_COMMAND_BEGIN = 0,
    FOREST_COMMAND_TREE = 1,
    FOREST_COMMAND_END = 2,
};

// One tree (positions in world units, relative to the forest's Position).
struct ForestTree {
    Vec3 position;
    Matrix33 orientation;
    Vec3 scale;
    uint32_t light;  // 0x00RRGGBB
};

// A node of the k-d tree over the trees' x (even depths) and y (odd depths).
struct ForestKdNode {
    ForestTree* tree;
    float minZ;            // lowest tree z of the subtree
    float maxZ;            // highest tree z + scale z x model height of the subtree
    uint32_t planeMask;    // low 8 bits: the plane that last rejected the node (0xFF: none)
    ForestKdNode* lower;
    ForestKdNode* upper;
};

// One level of the near-first walk: the node, the x/y bounds of its
// half-spaces within the area, the planes its parent's box lay fully inside
// (bits 8 .. 14), and how far the node has been walked.
struct ForestWalkEntry {
    ForestKdNode* node;
    float minX, maxX, minY, maxY;
    uint16_t insideMask;
    uint8_t depth;
    uint8_t stage;  // 0: near child next, 1: own tree and far child next
};

// A view-volume plane: a point on it and its outward normal (world space).
struct ForestPlane {
    Vec3d point;
    Vec3 normal;
};

// The record handed to DrawForest with each command.
struct ForestCommand {
    RigidDynCubeObj* tree;     // the forest's tree object, posed as the tree
    const TransContext* view;  // the view to draw with
    int32_t treeCount;         // of the forest (begin only)
    int32_t levelId;           // the forest's LevelQTaskID
    int32_t windLods;          // levels of detail the wind bends (0 .. 5)
    int32_t command;           // ForestCommandKind
    int32_t mode;              // ForestDrawMode
    uint32_t light;            // the tree's light colour, 0x00RRGGBB
};

struct Forest {
    ModelObj model;            // reset with ModelObj_Reset; the forest itself draws no model
    RigidDynCubeObj tree;      // takes one tree's pose before each query or draw
    ForestKdNode* kdRoot;      // the node block (kdRoot[0] is the root); NULL before a build
    ForestWalkEntry* walkStack;  // kdDepth + 1 entries
    ForestTree* trees;         // treeCount records
    ForestGrid* grid;          // the trace grid over the trees; NULL until a trace asks (freed with the k-d tree)
    CubeWorld* world;          // the current world at creation
    // Parameters.
    Vec3d position;            // "Position": centre of the area
    char modelName[16];        // "Model"
    char oldFileName[64];      // "MISSION:forest%d.dat" (the older form)
    char fileName[64];         // "MISSION:forest_%d.dat"
    float areaSize;            // "Area size", metres
    uint8_t randomize;         // "Randomize area"
    uint8_t update;            // "Update"
    uint8_t calculateLight;    // "Calculate light"
    float density;             // "Density of trees [1/m^2]"
    float rotationRange;       // "Random rotation range"
    float scaleRangeX;         // "Random X-scale range"
    float scaleRangeY;         // "Random Y-scale range "
    float scaleRangeZ;         // "Random Z-scale range"
    uint8_t isotropic;         // "Isotropic scaling"
    int32_t treeCount;         // "Number of trees"
    float brushSize;           // "Brush size (m)"
    uint8_t brushDraw;         // "Brush draw/delete"
    float viewCutoff;          // "View cutoff (m) (limited by object lod settings)"
    uint8_t normalizeToGround; // "Normalize objects to ground"
    int32_t windLods;          // "Number of LODs affected by the wind"
    // State.
    float builtAreaSize;       // "Area size" at the last k-d build
    float viewCutoffUnits;     // the view cutoff in world units
    float modelRadius;         // largest vertex distance from the model's centre
    float modelHeight;         // highest minus lowest vertex z
    int32_t levelId;           // the forest's LevelQTaskID
    int32_t kdDepth;           // deepest level of the k-d tree (0: one node)
    uint32_t skipSave;         // the next Delete writes nothing
    uint8_t loadPending;       // set at creation: the first update loads the trees
    uint8_t oldFilePresent;    // the older file of this forest's number exists
};

extern uint16_t Forest_Type;
void Forest_Register();
void Forest_Unregister();
uint16_t Forest_GetTypeID();
uint32_t Forest_GetClassFlag();

// Reads a data file (either form) into the forest's tree array, which holds
// treeCount records; the count drops to the records the file holds. Returns 1
// when trees were read. An unknown header is fatal.
int Forest_ReadFile(Forest* forest, const char* path);
// Reads a data file image already in memory; `name` is for the messages.
int Forest_ReadImage(Forest* forest, const uint8_t* data, size_t size, const char* name);
// The data file image of the forest's trees (version 3 header and records).
std::vector<uint8_t> Forest_Image(const Forest* forest);
// Writes the data file "MISSION:forest_%d.dat" of the forest's current
// LevelQTaskID; 1 when written.
int Forest_WriteFile(Forest* forest);

// Replaces the tree array with `count` trees (identity orientation, scale 1,
// white light) and frees the k-d tree.
void Forest_AllocTrees(Forest* forest, int32_t count);
// "Randomize area": count = area x density x area new trees over the square.
void Forest_RandomizeArea(Forest* forest);
// Builds the k-d tree (dropping trees outside the square) and computes the z ranges.
void Forest_BuildKdTree(Forest* forest);
// Files the forest over its area and all its trees (after they change).
void Forest_File(Forest* forest);
void Forest_ComputeZRanges(Forest* forest);
// "Calculate light": each tree's light colour from a hemicube at its middle.
void Forest_CalculateLight(Forest* forest);
// Poses the tree object as tree `tree` (absolute position, orientation, scale).
void Forest_PoseTreeObject(Forest* forest, const ForestTree* tree);
// Draws the visible trees through DrawForest in `mode` with `view`.
void Forest_Draw(Forest* forest, const TransContext* view, int32_t mode);
// The trees the last Forest_Draw handed out (after the planes and the walk).
int32_t Forest_GetLastDrawCount();
// The seven planes of the last draw.
const ForestPlane* Forest_GetPlanes();
