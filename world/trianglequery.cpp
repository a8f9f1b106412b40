// The segment-triangle test and the hit choice the model queries share.
#include "world/trianglequery.h"

#include <cmath>

#include "core/qtask.h"
#include "environment/lightmap.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/renderobjects.h"
#include "world/cubeworld.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

float Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
Vec3 PointOf(const CollisionVertex* vertices, uint16_t index) {
    const CollisionVertex& v = vertices[index];
    return {v.x, v.y, v.z};
}

constexpr float TRIANGLEQUERY_LIGHTMAP_LIGHT = 0.0026143792f;
constexpr float TRIANGLEQUERY_SCENE_LIGHT = 0.33333334f;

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
    Vec3 e1 = Vec3_Sub(p2, p0), e2 = Vec3_Sub(p1, p0);
    Vec3 N = Vec3_Cross(e1, e2);
    float q = Vec3_Dot(N, D);
    if (q == 0.0f || (sideMode == 1 && q > 0.0f)) {
        return false;
    }
    float t = Vec3_Dot(Vec3_Sub(p0, start), N) / q;
    if (!(t >= 0.0f && t <= 1.0f)) {
        return false;
    }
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

bool TriangleQuery_OutsideBox(const Vec3d& centre, double radius, const Vec3d& a, const Vec3d& b) {
    const double c[3] = {centre.x, centre.y, centre.z};
    const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
    for (int i = 0; i < 3; i++) {
        if ((pa[i] < c[i] - radius && pb[i] < c[i] - radius) || (pa[i] > c[i] + radius && pb[i] > c[i] + radius)) {
            return true;
        }
    }
    return false;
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

bool TriangleQuery_NodeMeets(const CollisionNode& n, const Vec3& start, const Vec3& D, float dd, const QueryBox& box) {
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

/*
TriangleQuery_FindNearest: each taken hit shrinks the query box to the
segment's start and that hit (with the tolerance band), so the rest of the
walk only looks near the current best.
*/
void TriangleQuery_FindNearest(const CollisionSet* set, const CollisionVertex* vertices, const CollisionNode* nodes,
                               const Vec3& start, const Vec3& end, const Vec3* prior, bool priorAgainst, int sides,
                               int32_t ignoredMaterial, TraceBest* best) {
    Vec3 D = Vec3_Sub(end, start);
    float dd = Vec3_Dot(D, D);
    float length = std::sqrt(dd);
    Vec3 candidateEnd = end;
    if (prior != nullptr) {
        Vec3 d = Vec3_Sub(*prior, start);
        best->have = true;
        best->distance = std::sqrt(double(Vec3_Dot(d, d)));
        best->against = priorAgainst;
        candidateEnd = *prior;
    }
    QueryBox box;
    box.Span(start, candidateEnd, RIGIDOBJ_TOLERANCE);
    auto visit = [&](int32_t index) {
        const CollisionTriangle& tri = set->triangles[index];
        const CollisionSurface& surface = set->surfaces[tri.surface];
        int sideMode = 0;
        if (sides != TRIANGLEQUERY_ANY_CLASS && surface.surfaceClass != -1) {
            if (sides == TRIANGLEQUERY_TWO_SIDED) {
                return true;
            }
            sideMode = 1;
        }
        TriangleHit hit;
        if (!SegmentTriangle_Test(PointOf(vertices, tri.v[0]), PointOf(vertices, tri.v[1]),
                                  PointOf(vertices, tri.v[2]), start, D, box, sideMode, &hit)) {
            return true;
        }
        double d = double(hit.t) * double(length);
        bool against = hit.q < 0.0f;
        bool take = best->Prefers(d, against);
        if (take && int32_t(surface.material) == ignoredMaterial) {
            take = false;
        }
        if (take) {
            best->have = best->taken = true;
            best->distance = d;
            best->against = against;
            best->triangle = index;
            best->hit = hit;
            box.Span(start, hit.point, RIGIDOBJ_TOLERANCE);
        }
        return true;
    };
    if (set->nodeCount > 0 && nodes != nullptr) {
        TriangleQuery_Walk(nodes, 0, start, D, dd, box, visit);
    }
}

float TriangleQuery_Light(const Mesh* mesh, const CollisionVertex* vertices, const void* lightmapSet,
                          const CollisionTriangle& tri, float a, float b, const Vec3& normal) {
    if (mesh->header.kind == MESH_KIND_LIGHTMAPPED && tri.lightmap != COLLISION_NO_LIGHTMAP && lightmapSet != nullptr &&
        static_cast<const LightmapSet*>(lightmapSet)->count > 0) {
        const CollisionVertex& v0 = vertices[tri.v[0]];
        const CollisionVertex& v1 = vertices[tri.v[1]];
        const CollisionVertex& v2 = vertices[tri.v[2]];
        float u = v0.u + (v1.u - v0.u) * b + (v2.u - v0.u) * a;
        float w = v0.v + (v1.v - v0.v) * b + (v2.v - v0.v) * a;
        uint32_t texel = Lightmap_SampleTexel(const_cast<void*>(lightmapSet), tri.lightmap, u, w);
        float sum = float((texel >> 16) & 0xFF) + float((texel >> 8) & 0xFF) + float(texel & 0xFF);
        return sum * TRIANGLEQUERY_LIGHTMAP_LIGHT;
    }
    const SceneLights* scene = Scene_GetLights();
    float colour[3] = {scene->ambient[0], scene->ambient[1], scene->ambient[2]};
    if (scene->sun != nullptr) {
        const float* dir = scene->sun->direction;
        float dot = normal.x * dir[0] + normal.y * dir[1] + normal.z * dir[2];
        if (dot > 0.0f) {
            for (int i = 0; i < 3; i++) colour[i] += dot * scene->sun->colour[i];
        }
    }
    return (colour[0] + colour[1] + colour[2]) * TRIANGLEQUERY_SCENE_LIGHT;
}
