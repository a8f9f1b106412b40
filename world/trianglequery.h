// The pieces the model queries share: the segment-triangle test with its
// query box, the tolerance-band choice between two hits, the trace tag
// check and the material of a surface id.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/mathlib.h"
#include "render/meshcollision.h"

struct CubeWorld;
struct Mesh;
struct QMaterial;
struct QTask;
struct VirModel;

// The smaller and the larger of two numbers as fmin and fmax take them (a
// number wins over NaN), inline: the query box is spanned on every hit.
inline float TriangleQuery_Min(float a, float b) { return a != a ? b : (b != b ? a : (b < a ? b : a)); }
inline float TriangleQuery_Max(float a, float b) { return a != a ? b : (b != b ? a : (b > a ? b : a)); }

struct QueryBox {
    float lo[3], hi[3];
    // The box of a..b grown by margin on every side.
    void Span(const Vec3& a, const Vec3& b, float margin) {
        lo[0] = TriangleQuery_Min(a.x, b.x) - margin;
        hi[0] = TriangleQuery_Max(a.x, b.x) + margin;
        lo[1] = TriangleQuery_Min(a.y, b.y) - margin;
        hi[1] = TriangleQuery_Max(a.y, b.y) + margin;
        lo[2] = TriangleQuery_Min(a.z, b.z) - margin;
        hi[2] = TriangleQuery_Max(a.z, b.z) + margin;
    }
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

// A coordinate of v by axis number.
inline float TriangleQuery_Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

/*
SegmentTriangle_Crossing: where the segment start + t D crosses the plane
through p0 with face normal N: false when it runs along the plane, faces
the wrong way for sideMode 1 or crosses outside 0 <= t <= 1.
*/
[[gnu::always_inline]] inline bool SegmentTriangle_Crossing(const Vec3& p0, const Vec3& N, const Vec3& start,
                                                            const Vec3& D, int sideMode, float* qOut, float* tOut) {
    float q = Vec3_Dot(N, D);
    if (q == 0.0f || (sideMode == 1 && q > 0.0f)) {
        return false;
    }
    float t = Vec3_Dot(Vec3_Sub(p0, start), N) / q;
    if (!(t >= 0.0f && t <= 1.0f)) {
        return false;
    }
    *qOut = q;
    *tOut = t;
    return true;
}

/*
SegmentTriangle_Weights: the weights of the crossing at t of the triangle
with first corner p0, edges e1 = p2 - p0, e2 = p1 - p0 and face normal
N = e1 x e2, found by projecting onto the plane of the normal's largest
component (ties go to the later axis); false when it lies outside.
*/
[[gnu::always_inline]] inline bool SegmentTriangle_Weights(const Vec3& p0, const Vec3& e1, const Vec3& e2,
                                                           const Vec3& N, const Vec3& start, const Vec3& D, float q,
                                                           float t, TriangleHit* hit) {
    Vec3 H = {start.x + t * D.x, start.y + t * D.y, start.z + t * D.z};
    Vec3 d = Vec3_Sub(H, p0);
    float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
    float b = 0.0f, a = 0.0f;
    int u = 0, v = 0;  // e1's two in-plane axes
    if (ax > ay && ax > az) {
        if (N.x == 0.0f) return false;
        b = (d.z * e1.y - d.y * e1.z) / N.x;
        u = 1, v = 2;
    } else if (ay > az) {
        if (N.y == 0.0f) return false;
        b = (d.z * e1.x - d.x * e1.z) / -N.y;
        u = 0, v = 2;
    } else {
        if (N.z == 0.0f) return false;
        b = (d.y * e1.x - d.x * e1.y) / N.z;
        u = 0, v = 1;
    }
    if (!(b >= 0.0f && b <= 1.0f)) {
        return false;
    }
    int k = std::fabs(TriangleQuery_Axis(e1, u)) > std::fabs(TriangleQuery_Axis(e1, v)) ? u : v;
    float e1k = TriangleQuery_Axis(e1, k);
    if (e1k == 0.0f) {
        return false;
    }
    a = (TriangleQuery_Axis(d, k) - b * TriangleQuery_Axis(e2, k)) / e1k;
    if (a < 0.0f || a + b > 1.0f) {
        return false;
    }
    hit->t = t;
    hit->a = a;
    hit->b = b;
    hit->q = q;
    hit->normal = N;
    hit->point = {p0.x + a * e1.x + b * e2.x, p0.y + a * e1.y + b * e2.y, p0.z + a * e1.z + b * e2.z};
    return true;
}

/*
SegmentTriangle_TestInline: SegmentTriangle_Test, for the walks that
test many triangles in a row.
*/
[[gnu::always_inline]] inline bool SegmentTriangle_TestInline(const Vec3& p0, const Vec3& p1, const Vec3& p2,
                                                              const Vec3& start, const Vec3& D, const QueryBox& box,
                                                              int sideMode, TriangleHit* hit) {
    for (int i = 0; i < 3; i++) {
        if ((TriangleQuery_Axis(p0, i) < box.lo[i] && TriangleQuery_Axis(p1, i) < box.lo[i] &&
             TriangleQuery_Axis(p2, i) < box.lo[i]) ||
            (TriangleQuery_Axis(p0, i) > box.hi[i] && TriangleQuery_Axis(p1, i) > box.hi[i] &&
             TriangleQuery_Axis(p2, i) > box.hi[i])) {
            return false;
        }
    }
    Vec3 e1 = Vec3_Sub(p2, p0), e2 = Vec3_Sub(p1, p0);
    Vec3 N = Vec3_Cross(e1, e2);
    float q = 0.0f, t = 0.0f;
    return SegmentTriangle_Crossing(p0, N, start, D, sideMode, &q, &t) &&
           SegmentTriangle_Weights(p0, e1, e2, N, start, D, q, t, hit);
}

// Whether the box (lo, hi) lies apart from the query box on some axis (both
// inclusive); a bound that is not a number sets nothing apart.
[[gnu::always_inline]] inline bool TriangleQuery_BoxesApart(const float* lo, const float* hi, const QueryBox& box) {
    return hi[0] < box.lo[0] || lo[0] > box.hi[0] || hi[1] < box.lo[1] || lo[1] > box.hi[1] || hi[2] < box.lo[2] ||
           lo[2] > box.hi[2];
}

/*
SegmentTriangle_TestShape: SegmentTriangle_TestInline over the triangle's
shape kept with its set: the same tests (all three corners below or above
the box on one axis is the corners' box apart from it; the crossing first,
since a long segment's box seldom leaves a triangle out), from the kept
edges and normal, so the answers are the same to the bit.
*/
[[gnu::always_inline]] inline bool SegmentTriangle_TestShape(const CollisionTriangleShape& shape, const Vec3& start,
                                                             const Vec3& D, const QueryBox& box, int sideMode,
                                                             TriangleHit* hit) {
    float q = 0.0f, t = 0.0f;
    return SegmentTriangle_Crossing(shape.p0, shape.normal, start, D, sideMode, &q, &t) &&
           !TriangleQuery_BoxesApart(shape.lo, shape.hi, box) &&
           SegmentTriangle_Weights(shape.p0, shape.e1, shape.e2, shape.normal, start, D, q, t, hit);
}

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

// How far a model's geometry reaches from its origin: the distance of its
// sphere's centre plus the sphere's radius (1 without a mesh). A model whose
// origin is off its sphere's centre (a tree stood on its foot) reaches past
// its radius on the far side.
float TriangleQuery_ModelReach(const VirModel* model);

// Both end points of the segment a..b beyond one face of the box centre ± radius: it cannot touch what is inside.
bool TriangleQuery_OutsideBox(const Vec3d& centre, double radius, const Vec3d& a, const Vec3d& b);

// The tag check: an object whose type answers the tag event may decline the whole call.
bool TriangleQuery_TagAllows(QTask* task, uint16_t tag, void* data);
// A material id to the world's table: 65535 is entry `noneEntry`, ids past the table entry 0.
QMaterial* TriangleQuery_Material(const CubeWorld* world, uint16_t id, int noneEntry);

// A node other than the root is entered when the segment's line passes its
// sphere and its box meets the query box.
inline bool TriangleQuery_NodeMeets(const CollisionNode& n, const Vec3& start, const Vec3& D, float dd,
                                    const QueryBox& box) {
    Vec3 c = {n.centre[0] - start.x, n.centre[1] - start.y, n.centre[2] - start.z};
    float along = Vec3_Dot(c, D);
    float lineDistance = Vec3_Dot(c, c) - (dd > 0.0f ? along * along / dd : 0.0f);
    if (lineDistance > n.radius * n.radius) {
        return false;
    }
    for (int i = 0; i < 3; i++) {
        if (n.centre[i] + n.radius < box.lo[i] || n.centre[i] - n.radius > box.hi[i]) return false;
    }
    return true;
}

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

/*
TriangleQuery_WalkBoxed: TriangleQuery_Walk over a set's own nodes and
vertices with the node boxes kept with the set: a node is entered when the
walk would enter it and the box of the triangles it reaches meets the query
box besides (the root too); a node whose triangles all lie apart from the query box holds
none the segment test would take, so the walk visits the same triangles that
can answer, in the same order. The sphere's box is tested only where it does
not hold the triangles' box (a sphere tree that does not bound its
triangles). The walk runs on a stack of the siblings still to be tried, one
per level entered (the check at load keeps the depth within it); a sibling
is tried only after the subtrees before it, with the box they left.
*/
template <typename Visit>
[[gnu::always_inline]] inline bool TriangleQuery_WalkBoxed(const CollisionNode* nodes, const CollisionNodeBox* boxes,
                                                           const Vec3& start, const Vec3& D, float dd,
                                                           const QueryBox& box, Visit& visit) {
    const CollisionNode& root = nodes[0];
    // The root as any node: a query box apart from all the set's triangles meets none of them.
    if (TriangleQuery_BoxesApart(boxes[0].lo, boxes[0].hi, box)) {
        return true;
    }
    if (root.firstChild == 0) {
        for (int32_t i = root.firstTriangle; i < root.firstTriangle + root.triangleCount; i++) {
            if (!visit(i)) return false;
        }
        return true;
    }
    int32_t resume[COLLISION_WALK_DEPTH + 1];
    int depth = 0;
    int32_t c = root.firstChild;
    for (;;) {
        if (c == 0) {
            if (depth == 0) return true;
            c = resume[--depth];
            continue;
        }
        const CollisionNode& child = nodes[c];
        const CollisionNodeBox& b = boxes[c];
        const int32_t next = child.nextSibling;
        if (TriangleQuery_BoxesApart(b.lo, b.hi, box) ||
            (b.sphereTest && TriangleQuery_BoxesApart(b.sphereLo, b.sphereHi, box))) {
            c = next;
            continue;
        }
        Vec3 v = {child.centre[0] - start.x, child.centre[1] - start.y, child.centre[2] - start.z};
        float along = Vec3_Dot(v, D);
        float lineDistance = Vec3_Dot(v, v) - (dd > 0.0f ? along * along / dd : 0.0f);
        if (lineDistance > child.radius * child.radius) {
            c = next;
            continue;
        }
        if (child.firstChild == 0) {
            for (int32_t i = child.firstTriangle; i < child.firstTriangle + child.triangleCount; i++) {
                if (!visit(i)) return false;
            }
            c = next;
            continue;
        }
        if (depth > COLLISION_WALK_DEPTH) {
            return true;
        }
        resume[depth++] = next;
        c = child.firstChild;
    }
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
