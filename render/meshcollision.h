// Collision sets of a mesh: the CMSH records with their CFCE triangles, CVTX
// vertices, CMAT surfaces and CSPH sphere trees, decoded and checked once,
// the first time a query asks for them. A set whose indices point past their
// arrays, or whose sphere tree is deeper than the walk stack or not a tree,
// answers nothing; the model is named in one warning.
#pragma once

#include <cstdint>

struct Mesh;

// The sphere-tree walk keeps this many node references; deeper trees are refused.
constexpr int COLLISION_WALK_DEPTH = 99;
constexpr uint32_t COLLISION_TRIANGLE_SIZE = 12;
constexpr uint32_t COLLISION_VERTEX_SIZE = 20;
constexpr uint32_t COLLISION_SURFACE_SIZE = 4;
constexpr uint32_t COLLISION_NODE_SIZE = 24;
constexpr uint16_t COLLISION_NO_MATERIAL = 65535;
constexpr uint16_t COLLISION_NO_LIGHTMAP = 65535;

struct CollisionTriangle {
    uint16_t v[3];
    uint16_t surface;
    uint16_t lightmap;  // 65535: none
    uint16_t word;
};
struct CollisionVertex {
    float x, y, z;
    float u, v;  // lightmap coordinates
};
struct CollisionSurface {
    int16_t surfaceClass;  // -1: ordinary surface
    uint16_t material;     // 65535: none
};
struct CollisionNode {
    float centre[3];
    float radius;
    uint16_t firstTriangle, triangleCount;
    uint16_t firstChild, nextSibling;  // 0: none (node 0 is the root)
};

struct CollisionSet {
    int32_t triangleCount;
    int32_t vertexCount;
    int32_t word;
    int32_t nodeCount;
    int32_t surfaceCount;
    const CollisionTriangle* triangles;
    const CollisionVertex* vertices;
    const CollisionSurface* surfaces;
    const CollisionNode* nodes;
};

// The number of collision sets of the mesh (0 when it has none or they failed the check).
int MeshCollision_GetSetCount(Mesh* mesh);
// Set `index` of the mesh, or NULL when it has no such set or the sets failed the check.
const CollisionSet* MeshCollision_GetSet(Mesh* mesh, int index);
// Releases what MeshCollision_GetSet decoded (called when the mesh is freed).
void MeshCollision_Free(Mesh* mesh);
// Checks one decoded set; on a fault writes it into `error` and returns false.
bool MeshCollision_CheckSet(const CollisionSet* set, char* error, int errorSize);
