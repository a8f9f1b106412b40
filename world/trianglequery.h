// The pieces the model queries share: the segment-triangle test with its
// query box, the tolerance-band choice between two hits, the trace tag
// check and the material of a surface id.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct CubeWorld;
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

// The tag check: an object whose type answers the tag event may decline the whole call.
bool TriangleQuery_TagAllows(QTask* task, uint16_t tag, void* data);
// A material id to the world's table: 65535 is entry `noneEntry`, ids past the table entry 0.
QMaterial* TriangleQuery_Material(const CubeWorld* world, uint16_t id, int noneEntry);
