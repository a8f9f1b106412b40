// BSP trees of static geometry: one triangle per node, each node splitting
// space by its triangle's plane. A tree is generated from the triangles of
// the objects in a box of the level, written to and read from a "BSPC"
// chunk file, and answers segment traces. One tree is current at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "world/qobj.h"

struct CubeWorld;
struct TraceResult;
struct BspListRecord;

// Node and vertex numbers are stored in three bytes.
constexpr uint32_t BSPTREE_MAX_INDEX = 0xFFFFFFu;
// Plane sides, degenerate triangles and vertex snapping use 1 cm.
constexpr double BSPTREE_TOLERANCE = 40.96;
constexpr int BSPTREE_NODE_SIZE = 28;
constexpr int BSPTREE_VERTEX_SIZE = 12;
constexpr int BSPTREE_HEADER_SIZE = 32;
// Child sides of a node.
constexpr int BSPTREE_FRONT = 0;
constexpr int BSPTREE_BACK = 1;

// A node: front and back child (0 = none), the triangle's three vertex
// indices (all 24-bit, most significant byte first), its surface flag byte
// and its unit plane normal. Node 0 holds zeros and is never a child.
struct BspNode {
    uint8_t child[2][3];
    uint8_t corner[3][3];
    uint8_t flags;
    float normal[3];
};
static_assert(sizeof(BspNode) == BSPTREE_NODE_SIZE, "the node record is the file's");

// A vertex relative to the tree's origin.
struct BspVertex {
    float x, y, z;
};

struct BspTree {
    DynCubeObj base;
    int32_t nodeCount;
    int32_t nodeCapacity;
    int32_t vertexCapacity;
    int32_t vertexCount;
    Vec3d origin;
    BspNode* nodes;
    BspVertex* vertices;
    uint32_t* path;        // the trace's path stack, one entry per node
    int32_t pathCapacity;
};

struct BspTreeEdit {
    BspTree tree;
    Vec3d pos;             // corner of the generation box
    float size[3];         // extent of the generation box
    int8_t generate;       // stored and written; nothing reacts to it
    char fileName[32];     // below LOCAL:
};

inline uint32_t Bsp_Get24(const uint8_t* at) { return (uint32_t(at[0]) << 16) | (uint32_t(at[1]) << 8) | at[2]; }
inline void Bsp_Put24(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 16);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value);
}
inline uint32_t BspNode_Child(const BspNode& node, int side) { return Bsp_Get24(node.child[side]); }
inline void BspNode_SetChild(BspNode* node, int side, uint32_t child) { Bsp_Put24(node->child[side], child); }
inline uint32_t BspNode_Corner(const BspNode& node, int k) { return Bsp_Get24(node.corner[k]); }
inline void BspNode_SetCorner(BspNode* node, int k, uint32_t vertex) { Bsp_Put24(node->corner[k], vertex); }

// The generator's events; the objects in the box answer them.
extern uint16_t BspGenerationSize_Event;
extern uint16_t BspGenerationList_Event;

void BspTree_Register();
void BspTree_Unregister();
void BspTreeEdit_Register();
void BspTreeEdit_Unregister();
uint16_t BspTree_GetTypeID();
uint16_t BspTreeEdit_GetTypeID();
uint16_t BspTree_GetSizeEvent();
uint16_t BspTree_GetListEvent();
// The tree created or loaded last (NULL: none).
BspTree* BspTree_GetCurrent();
void BspTree_SetCurrent(BspTree* tree);
// Frees the arrays; the tree is empty.
void BspTree_Clear(BspTree* tree);
// Takes over arrays (allocated with Mem_Alloc) as the tree's content, freeing
// what it held, and sizes the trace's path stack for them.
void BspTree_Adopt(BspTree* tree, BspNode* nodes, int32_t nodeCount, int32_t nodeCapacity, BspVertex* vertices,
                   int32_t vertexCount, int32_t vertexCapacity, const Vec3d& origin);

// The BSP file. Reading: 1 when loaded; 0 when the name is no file or its
// content is no "BSPC" container (the tree is unchanged, nothing said); -1
// when the container's content is refused (unchanged, a warning names the file).
// With `reason`, a read that returns 0 or -1 tells why there (a constant text).
int BspTree_ReadFile(BspTree* tree, const char* name, const char** reason = nullptr);
int BspTree_ReadImage(BspTree* tree, const void* image, size_t size, const char* name,
                      const char** reason = nullptr);
// 1 when the three chunks were written.
int BspTree_WriteFile(const BspTree* tree, const char* fileName);

// The first crossing of the segment with a triangle of the tree.
void BspTree_TraceSegment(BspTree* tree, const Vec3d* start, const Vec3d* end, TraceResult* result);

// Generation from the objects whose cube meets the box: 1 when a tree was
// built; 0 when fewer than three vertices or indices were listed or the
// tree outgrew the 24-bit numbers (then with a warning); the tree is
// unchanged unless a tree was built.
int BspTree_Generate(BspTree* tree, CubeWorld* world, const Vec3d* boxMin, const Vec3d* boxMax);
// Steps from the ordering pass on, over a filled list record.
int BspTree_GenerateFromList(BspTree* tree, const BspListRecord* list);
// The largest node or vertex number generation may reach (BSPTREE_MAX_INDEX;
// tests lower it to reach the limit with small trees).
void BspTree_SetIndexLimit(uint32_t limit);
