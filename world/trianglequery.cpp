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
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

// Finds the nearest triangle a segment hits in a collision set and works out the light and
// material at such a hit. TriangleQuery_FindNearest walks the sphere tree, tests triangles with
// the inline segment tests, and lets TraceBest::Prefers choose between hits; each taken hit
// narrows the query box the walk is still using. The remaining functions serve the callers around
// that search: cheap rejection by reach and box, the tag check, and the material and light
// lookups.
Vec3 PointOf(const CollisionVertex* vertices, uint16_t index) {
    const CollisionVertex& v = vertices[index];
    return {v.x, v.y, v.z};
}

constexpr float TRIANGLEQUERY_LIGHTMAP_LIGHT = 0.0026143792f;
constexpr float TRIANGLEQUERY_SCENE_LIGHT = 0.33333334f;

}  // namespace

// An ordinary callable form of the inline test, for callers that do not need it expanded in a
// loop.
bool SegmentTriangle_Test(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& start, const Vec3& D,
                          const QueryBox& box, int sideMode, TriangleHit* hit) {
    return SegmentTriangle_TestInline(p0, p1, p2, start, D, box, sideMode, hit);
}

// Only nearTie changes here; storing the hit is left to the caller. Within the band nearTie
// becomes 1 even when the answer is no, while a hit clearly farther leaves it as it was.
bool TraceBest::Prefers(double d, bool hitAgainst) {
    if (!have || distance > d + RIGIDOBJ_TOLERANCE_D) {
        nearTie = 0;
        return true;
    }
    if (distance <= d - RIGIDOBJ_TOLERANCE_D) {
        return false;
    }
    nearTie = 1;
    // An equal or slightly farther hit wins only by being against the face when the best is not. A
    // slightly nearer one wins unless the best is against the face and it is not.
    return distance <= d ? (hitAgainst && !against) : !(against && !hitAgainst);
}

float TriangleQuery_ModelReach(const VirModel* model) {
    const Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    if (mesh == nullptr) {
        return 1.0f;
    }
    const float* c = mesh->header.sphereCentre;
    // A sphere centred at (0, 3, 4) with radius 2 reaches 5 + 2 = 7 from the origin.
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) + mesh->header.sphereRadius;
}

// False does not promise a touch. With centre 0 and radius 1, a segment from (3, 0, 0) to (0, 3,
// 0) misses the box, yet no single face has both ends beyond it. An end exactly on a face is not
// beyond it.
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
    // The verdict is the first byte of data after the handler has run; if the handler leaves it
    // alone, the caller's own value decides. Without data the object cannot decline.
    return data == nullptr || *static_cast<const uint8_t*>(data) != 0;
}

QMaterial* TriangleQuery_Material(const CubeWorld* world, uint16_t id, int noneEntry) {
    if (world == nullptr) return nullptr;
    if (id == COLLISION_NO_MATERIAL) return CubeWorld_GetMaterial(world, noneEntry);
    return CubeWorld_GetMaterial(world, id < CUBEWORLD_MATERIALS ? id : 0);
}

/*
TriangleQuery_FindNearest: each taken hit shrinks the query box to the
segment's start and that hit (with the tolerance band), so the rest of the
walk only looks near the current best. Over the set's own vertices and
nodes the walk reads the shapes and node boxes kept with the set; a moved
copy of either is tested from its corners.
*/
void TriangleQuery_FindNearest(const CollisionSet* set, const CollisionVertex* vertices, const CollisionNode* nodes,
                               const Vec3& startRef, const Vec3& end, const Vec3* prior, bool priorAgainst, int sides,
                               int32_t ignoredMaterial, TraceBest* best) {
    // The walk (inlined here with its visit) reads the start, the direction and the query box from locals.
    const Vec3 start = startRef;
    // D is not normalised, so a hit's t is a fraction of the segment. With length 8, t = 0.25
    // becomes distance 2.
    Vec3 D = Vec3_Sub(end, start);
    float dd = Vec3_Dot(D, D);
    float length = std::sqrt(dd);
    Vec3 candidateEnd = end;
    // The prior hit sets have but not taken, so the caller can tell it from a triangle found here.
    // It also limits the box from the start, leaving out triangles clearly beyond it.
    if (prior != nullptr) {
        Vec3 d = Vec3_Sub(*prior, start);
        best->have = true;
        best->distance = std::sqrt(double(Vec3_Dot(d, d)));
        best->against = priorAgainst;
        candidateEnd = *prior;
    }
    QueryBox box;
    box.Span(start, candidateEnd, RIGIDOBJ_TOLERANCE);
    if (set->nodeCount <= 0 || nodes == nullptr) {
        return;
    }
    // The walk's visit reads the set through copies of its pointers, not through the caller's references.
    const CollisionTriangle* const triangles = set->triangles;
    const CollisionSurface* const surfaces = set->surfaces;
    const CollisionTriangleShape* const shapes = set->shapes;
    // A hit the segment test found: taken when the tolerance-band rule prefers it, the box shrinks to it.
    // Both lambdas are inlined into the walk, so that their captures stay in registers.
    auto consider = [&](int32_t index, const TriangleHit& hit, uint16_t material) __attribute__((always_inline)) {
        double d = double(hit.t) * double(length);
        bool against = hit.q < 0.0f;
        bool take = best->Prefers(d, against);
        // Tested after Prefers, so an ignored surface neither becomes the best nor shrinks the box
        // and what lies behind it can still be found, though it may have changed nearTie.
        if (take && int32_t(material) == ignoredMaterial) {
            take = false;
        }
        if (take) {
            best->have = best->taken = true;
            best->distance = d;
            best->against = against;
            best->triangle = index;
            best->hit = hit;
            // The walk holds this same box by reference, so the smaller box applies to the next
            // node at once. The margin keeps hits within the tolerance band reachable for the side
            // rule.
            box.Span(start, hit.point, RIGIDOBJ_TOLERANCE);
        }
    };
    // The kept shapes and node boxes describe the set's own vertices and nodes, so both pointers
    // must be the set's own; with a moved copy they would answer for the old positions.
    if (vertices == set->vertices && nodes == set->nodes && shapes != nullptr && set->nodeBoxes != nullptr) {
        auto visit = [&, shapes](int32_t index) __attribute__((always_inline)) {
            const CollisionTriangleShape& shape = shapes[index];
            int sideMode = 0;
            // Class -1 is hit from both sides. Any other class is skipped in a two-sided trace and
            // hit only against its face in a one-sided one; returning true skips the triangle and
            // lets the walk go on.
            if (sides != TRIANGLEQUERY_ANY_CLASS && shape.surfaceClass != -1) {
                if (sides == TRIANGLEQUERY_TWO_SIDED) {
                    return true;
                }
                sideMode = 1;
            }
            TriangleHit hit;
            if (SegmentTriangle_TestShape(shape, start, D, box, sideMode, &hit)) {
                consider(index, hit, shape.material);
            }
            return true;
        };
        TriangleQuery_WalkBoxed(nodes, set->nodeBoxes, start, D, dd, box, visit);
        return;
    }
    // Follows the same class rule as the visit above, but takes class and material from the
    // surface table and the corners from the vertices passed in.
    auto visit = [&, triangles, surfaces](int32_t index) {
        const CollisionTriangle& tri = triangles[index];
        const CollisionSurface& surface = surfaces[tri.surface];
        int sideMode = 0;
        if (sides != TRIANGLEQUERY_ANY_CLASS && surface.surfaceClass != -1) {
            if (sides == TRIANGLEQUERY_TWO_SIDED) {
                return true;
            }
            sideMode = 1;
        }
        TriangleHit hit;
        if (SegmentTriangle_TestInline(PointOf(vertices, tri.v[0]), PointOf(vertices, tri.v[1]),
                                       PointOf(vertices, tri.v[2]), start, D, box, sideMode, &hit)) {
            consider(index, hit, surface.material);
        }
        return true;
    };
    // Starts at the root, node 0, which this walk enters without a sphere or box test.
    TriangleQuery_Walk(nodes, 0, start, D, dd, box, visit);
}

float TriangleQuery_Light(const Mesh* mesh, const CollisionVertex* vertices, const void* lightmapSet,
                          const CollisionTriangle& tri, float a, float b, const Vec3& normal) {
    if (mesh->header.kind == MESH_KIND_LIGHTMAPPED && tri.lightmap != COLLISION_NO_LIGHTMAP && lightmapSet != nullptr &&
        static_cast<const LightmapSet*>(lightmapSet)->count > 0) {
        const CollisionVertex& v0 = vertices[tri.v[0]];
        const CollisionVertex& v1 = vertices[tri.v[1]];
        const CollisionVertex& v2 = vertices[tri.v[2]];
        // Weight b belongs to the second corner and a to the third. With u of 0, 1 and 1 at the
        // corners, b = 0.25 and a = 0.5 give 0.75.
        float u = v0.u + (v1.u - v0.u) * b + (v2.u - v0.u) * a;
        float w = v0.v + (v1.v - v0.v) * b + (v2.v - v0.v) * a;
        uint32_t texel = Lightmap_SampleTexel(const_cast<void*>(lightmapSet), tri.lightmap, u, w);
        float sum = float((texel >> 16) & 0xFF) + float((texel >> 8) & 0xFF) + float(texel & 0xFF);
        // The sum of three 8-bit channels is at most 765, which scales to about 2.0, so a
        // lightmapped result can exceed 1.
        return sum * TRIANGLEQUERY_LIGHTMAP_LIGHT;
    }
    const SceneLights* scene = Scene_GetLights();
    float colour[3] = {scene->ambient[0], scene->ambient[1], scene->ambient[2]};
    if (scene->sun != nullptr) {
        const float* dir = scene->sun->direction;
        float dot = normal.x * dir[0] + normal.y * dir[1] + normal.z * dir[2];
        // A surface turned away from the sun keeps the ambient light alone instead of losing some.
        // The sun's share grows with the normal's length, so the normal should be of unit length.
        if (dot > 0.0f) {
            for (int i = 0; i < 3; i++) colour[i] += dot * scene->sun->colour[i];
        }
    }
    // The mean of the three channels, with no upper limit: ambient 0.2 and sun 0.6 in each channel
    // with a dot product of 0.5 give 0.5.
    return (colour[0] + colour[1] + colour[2]) * TRIANGLEQUERY_SCENE_LIGHT;
}
