// Collision sets of a mesh: the CMSH records with their CFCE triangles, CVTX
// vertices, CMAT surfaces and CSPH sphere trees, decoded and checked once,
// the first time a query asks for them. A set whose indices point past their
// arrays, or whose sphere tree is deeper than the walk stack or not a tree,
// answers nothing; the model is named in one warning.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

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

// What the traces keep of a triangle, worked out once when its set is
// decoded: the box of its corners (an axis on which a corner is not a
// number is unbounded: no box test can refuse it there), its first corner,
// its edges e1 = p2 - p0 and e2 = p1 - p0 and its face normal e1 x e2, each
// computed as the segment test computes them from the corners.
struct CollisionTriangleShape {
    float lo[3], hi[3];
    Vec3 p0, e1, e2, normal;
    int16_t surfaceClass;  // the triangle's surface's
    uint16_t material;
};

// Per node of the sphere tree: the box of its sphere (centre - radius,
// centre + radius), the box of the triangles a walk through it can reach
// (its own for a leaf, its children's for an inner node; empty when none)
// and whether the sphere's box must be tested as well (it does not hold the
// triangles' box).
struct CollisionNodeBox {
    float sphereLo[3], sphereHi[3];
    float lo[3], hi[3];
    bool sphereTest;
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
    const CollisionTriangleShape* shapes;  // by triangle; they hold for `vertices` only
    const CollisionNodeBox* nodeBoxes;     // by node; they hold for `nodes` and `vertices` only
};

// The number of collision sets of the mesh (0 when it has none or they failed the check).
int MeshCollision_GetSetCount(Mesh* mesh);
// Set `index` of the mesh, or NULL when it has no such set or the sets failed the check.
const CollisionSet* MeshCollision_GetSet(Mesh* mesh, int index);
// Releases what MeshCollision_GetSet decoded (called when the mesh is freed).
void MeshCollision_Free(Mesh* mesh);
// Checks one decoded set; on a fault writes it into `error` and returns false.
bool MeshCollision_CheckSet(const CollisionSet* set, char* error, int errorSize);
// The shape of triangle `tri` over `vertices` and `surfaces`, as the segment test computes it.
CollisionTriangleShape MeshCollision_Shape(const CollisionTriangle& tri, const CollisionVertex* vertices,
                                           const CollisionSurface* surfaces);
// The node boxes of a checked set (one per node) over its own vertices.
void MeshCollision_NodeBoxes(const CollisionSet* set, const CollisionTriangleShape* shapes, CollisionNodeBox* boxes);
