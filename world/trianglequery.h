// The pieces the model queries share: the segment-triangle test with its
// query box, the tolerance-band choice between two hits, the trace tag
// check and the material of a surface id.
#pragma once

#include <cstdint>

#include "core/mathlib.h"
#include "render/meshcollision.h"

struct CubeWorld;
struct Mesh;
struct QMaterial;
struct QTask;

struct QueryBox {
    float lo[3], hi[3];
    void Span(const Vec3& a, const Vec3& b, float margin);
};

// One segment against one triangle: the hit's parameter, weights, the dot
// product of the face normal with the segment and the point.
struct TriangleHit {
    float t, a, b;
    float q;
    Vec3 point, normal;
};

/*
The segment start + t D against the triangle (p0, p1, p2) with face normal
(p2 - p0) x (p1 - p0), after a test of the triangle's box against `box`.
sideMode 1 hits only against the normal.
*/
bool SegmentTriangle_Test(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& start, const Vec3& D,
                          const QueryBox& box, int sideMode, TriangleHit* hit);

// The running best of one segment and the tolerance-band rule: a hit more
// than the band nearer wins, one more than the band farther loses, and
// between the two the side decides (a hit against the face wins).
struct TraceBest {
    bool have = false;
    bool taken = false;
    double distance = 0.0;
    bool against = false;
    int32_t triangle = 0;
    TriangleHit hit{};
    uint8_t nearTie = 0;
    bool Prefers(double d, bool hitAgainst);
};

// Both end points of the segment a..b beyond one face of the box centre ± radius: it cannot touch what is inside.
bool TriangleQuery_OutsideBox(const Vec3d& centre, double radius, const Vec3d& a, const Vec3d& b);

// The tag check: an object whose type answers the tag event may decline the whole call.
bool TriangleQuery_TagAllows(QTask* task, uint16_t tag, void* data);
// A material id to the world's table: 65535 is entry `noneEntry`, ids past the table entry 0.
QMaterial* TriangleQuery_Material(const CubeWorld* world, uint16_t id, int noneEntry);

// A node other than the root is entered when the segment's line passes its
// sphere and its box meets the query box.
bool TriangleQuery_NodeMeets(const CollisionNode& n, const Vec3& start, const Vec3& D, float dd, const QueryBox& box);

// The sphere-tree walk over `nodes` (the set's own, or a bent copy): calls
// visit(triangle index) for every triangle of every entered leaf; a visit
// that returns false ends the walk. The check at load keeps the depth within
// the walk stack.
template <typename Visit>
bool TriangleQuery_Walk(const CollisionNode* nodes, int32_t node, const Vec3& start, const Vec3& D, float dd,
                        const QueryBox& box, Visit& visit) {
    const CollisionNode& n = nodes[node];
    if (n.firstChild == 0) {
        for (int32_t i = n.firstTriangle; i < n.firstTriangle + n.triangleCount; i++) {
            if (!visit(i)) return false;
        }
        return true;
    }
    for (int32_t c = n.firstChild; c != 0; c = nodes[c].nextSibling) {
        if (TriangleQuery_NodeMeets(nodes[c], start, D, dd, box) &&
            !TriangleQuery_Walk(nodes, c, start, D, dd, box, visit)) {
            return false;
        }
    }
    return true;
}

// How a trace treats surface classes: the model rule (a class other than -1
// only in one-sided traces, and then only against the face), or not at all
// (every triangle from either side).
constexpr int TRIANGLEQUERY_TWO_SIDED = 0;
constexpr int TRIANGLEQUERY_ONE_SIDED = 1;
constexpr int TRIANGLEQUERY_ANY_CLASS = -1;

/*
The nearest hit of the segment start..end (object space) among the set's
triangles, whose vertices are `vertices` (the set's own or a moved copy) and
whose tree is `nodes`. A prior hit at `prior` (NULL: none) starts the running
best; a surface of material `ignoredMaterial` is never taken. best->taken
tells whether a triangle was.
*/
void TriangleQuery_FindNearest(const CollisionSet* set, const CollisionVertex* vertices, const CollisionNode* nodes,
                               const Vec3& start, const Vec3& end, const Vec3* prior, bool priorAgainst, int sides,
                               int32_t ignoredMaterial, TraceBest* best);

// The light value at a hit with weights a (of p2) and b (of p1): from the
// object's lightmap set when the mesh is lightmapped and the triangle has a
// lightmap, else from the scene lights with the world normal.
float TriangleQuery_Light(const Mesh* mesh, const CollisionVertex* vertices, const void* lightmapSet,
                          const CollisionTriangle& tri, float a, float b, const Vec3& normal);
