// The segment-triangle test and the hit choice the model queries share.
#include "world/trianglequery.h"

#include <cmath>

#include "core/qtask.h"
#include "render/meshcollision.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Cross(const Vec3& a, const Vec3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

void QueryBox::Span(const Vec3& a, const Vec3& b, float margin) {
    for (int i = 0; i < 3; i++) {
        lo[i] = std::fmin(Axis(a, i), Axis(b, i)) - margin;
        hi[i] = std::fmax(Axis(a, i), Axis(b, i)) + margin;
    }
}

/*
SegmentTriangle_Test: the weights are found by projecting onto the plane of
the normal's largest component (ties go to the later axis).
*/
bool SegmentTriangle_Test(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& start, const Vec3& D,
                          const QueryBox& box, int sideMode, TriangleHit* hit) {
    for (int i = 0; i < 3; i++) {
        if ((Axis(p0, i) < box.lo[i] && Axis(p1, i) < box.lo[i] && Axis(p2, i) < box.lo[i]) ||
            (Axis(p0, i) > box.hi[i] && Axis(p1, i) > box.hi[i] && Axis(p2, i) > box.hi[i])) {
            return false;
        }
    }
    Vec3 e1 = Sub(p2, p0), e2 = Sub(p1, p0);
    Vec3 N = Cross(e1, e2);
    float q = Dot(N, D);
    if (q == 0.0f || (sideMode == 1 && q > 0.0f)) {
        return false;
    }
    float t = Dot(Sub(p0, start), N) / q;
    if (!(t >= 0.0f && t <= 1.0f)) {
        return false;
    }
    Vec3 H = {start.x + t * D.x, start.y + t * D.y, start.z + t * D.z};
    Vec3 d = Sub(H, p0);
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
    int k = std::fabs(Axis(e1, u)) > std::fabs(Axis(e1, v)) ? u : v;
    float e1k = Axis(e1, k);
    if (e1k == 0.0f) {
        return false;
    }
    a = (Axis(d, k) - b * Axis(e2, k)) / e1k;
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

bool TraceBest::Prefers(double d, bool hitAgainst) {
    if (!have || distance > d + RIGIDOBJ_TOLERANCE_D) {
        nearTie = 0;
        return true;
    }
    if (distance <= d - RIGIDOBJ_TOLERANCE_D) {
        return false;
    }
    nearTie = 1;
    return distance <= d ? (hitAgainst && !against) : !(against && !hitAgainst);
}

bool TriangleQuery_TagAllows(QTask* task, uint16_t tag, void* data) {
    if (tag == WORLDQUERY_NO_TAG || tag >= QTASK_MAX_EVENTS) {
        return true;
    }
    QTaskHandler handler = QTask_GetHandler(tag, task->type);
    if (handler == nullptr) {
        return true;
    }
    handler(task, data);
    return data == nullptr || *static_cast<const uint8_t*>(data) != 0;
}

QMaterial* TriangleQuery_Material(const CubeWorld* world, uint16_t id, int noneEntry) {
    if (world == nullptr) return nullptr;
    if (id == COLLISION_NO_MATERIAL) return CubeWorld_GetMaterial(world, noneEntry);
    return CubeWorld_GetMaterial(world, id < CUBEWORLD_MATERIALS ? id : 0);
}
