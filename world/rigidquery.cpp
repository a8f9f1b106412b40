// Rigid object geometry queries: segment traces, line of sight, collision
// evaluation and the BSP generator's triangles, against the collision sets
// of the object's model.
#include <cmath>
#include <cstring>

#include "render/light.h"
#include "render/mesh.h"
#include "render/meshcollision.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/rigidobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

namespace {

Vec3 VertexOf(const CollisionSet* set, uint16_t index) {
    const CollisionVertex& v = set->vertices[index];
    return {v.x, v.y, v.z};
}

// What a query works with: the object's pose, scale and the selected set.
struct RigidFrame {
    RigidDynCubeObj* object;
    Mesh* mesh;
    const CollisionSet* set;
    Vec3d position;
    const Matrix33* orientation;
    Vec3 scale;
    bool scaled;
    double radius;
};

// The half-size of the early-out box about the object's origin: it holds the whole model, however far its
// origin is off its centre.
double RigidQuery_Reach(const RigidDynCubeObj* object) {
    const Vec3& s = object->model.scale;
    return double(TriangleQuery_ModelReach(object->model.model) * std::fmax(s.x, std::fmax(s.y, s.z)));
}

/*
RigidQuery_Prepare: the preconditions every query shares: a model, a level
of detail, a mesh with collision sets and the asked set.
*/
bool RigidQuery_Prepare(QTask* task, int setIndex, RigidFrame* frame, bool withReach = true) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    if (object->model.model == nullptr || object->lodIndex == -1) {
        return false;
    }
    Mesh* mesh = VirModel_GetLevelMesh(object->model.model, object->lodIndex);
    if (mesh == nullptr) {
        return false;
    }
    const CollisionSet* set = MeshCollision_GetSet(mesh, setIndex);
    if (set == nullptr || set->triangleCount <= 0) {
        return false;
    }
    frame->object = object;
    frame->mesh = mesh;
    frame->set = set;
    frame->position = object->model.base.obj.position;
    frame->orientation = &object->model.orientation;
    frame->scale = object->model.scale;
    frame->scaled = frame->scale.x != 1.0f || frame->scale.y != 1.0f || frame->scale.z != 1.0f;
    frame->radius = withReach ? RigidQuery_Reach(object) : 0.0;
    return true;
}

// Both end points beyond one face of the object's box: the segment cannot touch it.
bool RigidQuery_OutsideBox(const RigidFrame& f, const Vec3d& a, const Vec3d& b) {
    return TriangleQuery_OutsideBox(f.position, f.radius, a, b);
}

Vec3 RigidQuery_ToLocal(const RigidFrame& f, const Vec3d& w) {
    const float* m = f.orientation->m;
    Vec3 d = {float(w.x - f.position.x), float(w.y - f.position.y), float(w.z - f.position.z)};
    return {(m[0] * d.x + m[3] * d.y + m[6] * d.z) / f.scale.x, (m[1] * d.x + m[4] * d.y + m[7] * d.z) / f.scale.y,
            (m[2] * d.x + m[5] * d.y + m[8] * d.z) / f.scale.z};
}

// Relative and absolute slack, far beyond what the float rounding of RigidQuery_ToLocal and of the query box adds.
constexpr double RIGIDQUERY_SLACK = 1.0e-5;
constexpr double RIGIDQUERY_SLACK_ABS = 1.0e-30;
// Coordinates past this are not bounded (their float products could overflow).
constexpr double RIGIDQUERY_BOUND_LIMIT = 1.0e30;

// Grows the box lo..hi by the point (x, y, z); inlined, so that the box stays in registers.
[[gnu::always_inline]] inline void RigidQuery_Grow(double x, double y, double z, double& loX, double& loY,
                                                   double& loZ, double& hiX, double& hiY, double& hiZ) {
    loX = x < loX ? x : loX;
    loY = y < loY ? y : loY;
    loZ = z < loZ ? z : loZ;
    hiX = x > hiX ? x : hiX;
    hiY = y > hiY ? y : hiY;
    hiZ = z > hiZ ? z : hiZ;
}

// The culls below are inlined into RigidObj_TraceLines: they read its frame and cull from its locals.

/*
RigidQuery_RangeApart: the root-box test of RigidQuery_BatchApart for a
world box wlo..whi of finite points: true when every point of it lies, in
the object's frame and grown by the tolerance band, apart from the set's
root box on one axis.
*/
[[gnu::always_inline]] inline bool RigidQuery_RangeApart(const RigidFrame& f, const double wlo[3],
                                                         const double whi[3]) {
    const CollisionSet* set = f.set;
    const double position[3] = {f.position.x, f.position.y, f.position.z};
    double d0[3], d1[3], dmax[3];
    for (int j = 0; j < 3; j++) {
        d0[j] = wlo[j] - position[j];
        d1[j] = whi[j] - position[j];
        dmax[j] = std::fmax(std::fabs(d0[j]), std::fabs(d1[j]));
        if (!(dmax[j] < RIGIDQUERY_BOUND_LIMIT)) {
            return false;
        }
    }
    const float* m = f.orientation->m;
    const double scale[3] = {f.scale.x, f.scale.y, f.scale.z};
    const CollisionNodeBox& root = set->nodeBoxes[0];
    const double tolerance = double(RIGIDOBJ_TOLERANCE);
    for (int k = 0; k < 3; k++) {
        // The range of m[k] d.x + m[3 + k] d.y + m[6 + k] d.z over the box, and the size of its terms.
        double a = 0.0, b = 0.0, size = 0.0;
        for (int j = 0; j < 3; j++) {
            const double c = double(m[3 * j + k]);
            if (!std::isfinite(c)) {
                return false;
            }
            a += c >= 0.0 ? c * d0[j] : c * d1[j];
            b += c >= 0.0 ? c * d1[j] : c * d0[j];
            size += std::fabs(c) * dmax[j];
        }
        const double s = scale[k];
        if (!(size < RIGIDQUERY_BOUND_LIMIT) || !std::isfinite(s) || s == 0.0) {
            return false;
        }
        const double slack = RIGIDQUERY_SLACK * size + RIGIDQUERY_SLACK_ABS;
        a -= slack;
        b += slack;
        double low = s > 0.0 ? a / s : b / s;
        double high = s > 0.0 ? b / s : a / s;
        if (!(std::fabs(low) < RIGIDQUERY_BOUND_LIMIT && std::fabs(high) < RIGIDQUERY_BOUND_LIMIT)) {
            return false;
        }
        low -= RIGIDQUERY_SLACK * std::fabs(low) + RIGIDQUERY_SLACK_ABS;
        high += RIGIDQUERY_SLACK * std::fabs(high) + RIGIDQUERY_SLACK_ABS;
        // The query boxes' bounds on this axis, grown by the band as the query box is.
        double boxLo = low - tolerance;
        double boxHi = high + tolerance;
        boxLo -= RIGIDQUERY_SLACK * std::fabs(boxLo) + RIGIDQUERY_SLACK_ABS;
        boxHi += RIGIDQUERY_SLACK * std::fabs(boxHi) + RIGIDQUERY_SLACK_ABS;
        if (double(root.hi[k]) < boxLo || double(root.lo[k]) > boxHi) {
            return true;
        }
    }
    return false;
}

// The root-box test for single segments of a batch the batch test left: the
// object's frame as a linear map from world offsets (orientation over
// scale) and the root's box widened, axis by axis, by the band and a margin
// beyond every slack RigidQuery_BatchApart allows for any point of the
// batch's box.
struct RigidSegmentCull {
    bool ready = false;
    double position[3];
    double g[3][3];  // g[k][j]: object axis k per world axis j
    double lo[3], hi[3];
};

// Fills the cull for a batch of finite points within wlo..whi; false (and
// no cull) where the map could not be bounded.
[[gnu::always_inline]] inline bool RigidQuery_PrepareCull(const RigidFrame& f, const double wlo[3], const double whi[3],
                                                          RigidSegmentCull* cull) {
    const double position[3] = {f.position.x, f.position.y, f.position.z};
    double dmax[3];
    for (int j = 0; j < 3; j++) {
        dmax[j] = std::fmax(std::fabs(wlo[j] - position[j]), std::fabs(whi[j] - position[j]));
        if (!(dmax[j] < RIGIDQUERY_BOUND_LIMIT)) return false;
        cull->position[j] = position[j];
    }
    const float* m = f.orientation->m;
    const double scale[3] = {f.scale.x, f.scale.y, f.scale.z};
    const CollisionNodeBox& root = f.set->nodeBoxes[0];
    const double tolerance = double(RIGIDOBJ_TOLERANCE);
    for (int k = 0; k < 3; k++) {
        const double s = scale[k];
        if (!std::isfinite(s) || !(std::fabs(s) >= 1.0e-6)) return false;
        double reach = 0.0;  // the most any coordinate of the batch's box reaches on this axis
        for (int j = 0; j < 3; j++) {
            const double c = double(m[3 * j + k]);
            if (!std::isfinite(c)) return false;
            cull->g[k][j] = c / s;
            reach += std::fabs(cull->g[k][j]) * dmax[j];
        }
        if (!(reach < RIGIDQUERY_BOUND_LIMIT)) return false;
        const double margin = tolerance + 4.0 * RIGIDQUERY_SLACK * (reach + tolerance) + 1.0e-20;
        cull->lo[k] = double(root.lo[k]) - margin;
        cull->hi[k] = double(root.hi[k]) + margin;
    }
    cull->ready = true;
    return true;
}

// Segment i (its start, end and stored hit) lies apart from the set's root box;
// `box` (NULL: none) is the segment's box from its bounds, its coordinates finite.
[[gnu::always_inline]] inline bool RigidQuery_SegmentApart(const RigidSegmentCull& cull, const SegmentQuery* q,
                                                           const Vec3d* box, int i) {
    double lo[3], hi[3];
    double check = 0.0;
    if (box != nullptr) {
        lo[0] = box[0].x, lo[1] = box[0].y, lo[2] = box[0].z;
        hi[0] = box[1].x, hi[1] = box[1].y, hi[2] = box[1].z;
    } else {
        const Vec3d s = q->starts[i];
        const Vec3d e = q->ends[i];
        lo[0] = s.x < e.x ? s.x : e.x, lo[1] = s.y < e.y ? s.y : e.y, lo[2] = s.z < e.z ? s.z : e.z;
        hi[0] = s.x > e.x ? s.x : e.x, hi[1] = s.y > e.y ? s.y : e.y, hi[2] = s.z > e.z ? s.z : e.z;
        check = (s.x + s.y + s.z + e.x + e.y + e.z) * 0.0;
    }
    const TraceResult& r = q->results[i];
    if (r.hit) {
        const Vec3d p = r.point;
        check += (p.x + p.y + p.z) * 0.0;
        RigidQuery_Grow(p.x, p.y, p.z, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
    if (!(check == 0.0)) return false;
    double d0[3], d1[3];
    for (int j = 0; j < 3; j++) {
        d0[j] = lo[j] - cull.position[j];
        d1[j] = hi[j] - cull.position[j];
    }
    for (int k = 0; k < 3; k++) {
        double a = 0.0, b = 0.0;
        for (int j = 0; j < 3; j++) {
            const double g = cull.g[k][j];
            a += g >= 0.0 ? g * d0[j] : g * d1[j];
            b += g >= 0.0 ? g * d1[j] : g * d0[j];
        }
        if (b < cull.lo[k] || a > cull.hi[k]) return true;
    }
    return false;
}

/*
RigidQuery_BatchApart: the walk's test of the set's root box
(TriangleQuery_WalkBoxed) for the whole batch at once, before any point is
brought into the object's frame. The world box of every
start, end and stored hit gives, per axis of the object's frame, a range
that holds every coordinate RigidQuery_ToLocal can compute for them (the
exact range of the affine map, widened by a slack far beyond the rounding of
its float steps); when that range, grown by the tolerance band, lies apart
from the root's box on one axis, every segment's query box does. A point,
pose or scale that is not finite, or too large to bound, leaves the test to
each segment.
*/
[[gnu::always_inline]] inline bool RigidQuery_BatchApart(const RigidFrame& f, const SegmentQuery* q,
                                                         const SegmentBounds* bounds, RigidSegmentCull* cull) {
    const CollisionSet* set = f.set;
    if (q->count <= 0 || set->nodeCount <= 0 || set->nodeBoxes == nullptr || set->shapes == nullptr) {
        return false;
    }
    // The world box of the batch; `check` stays 0 while every coordinate is finite.
    const Vec3d* starts = q->starts;
    const Vec3d* ends = q->ends;
    const TraceResult* results = q->results;
    const int count = q->count;
    // The box is kept in locals (a stored hit adds its point; without one the
    // point is the end, already in the box). The bounds hold the box of the
    // starts and ends already: only the stored hits are added to it.
    double loX = starts[0].x, loY = starts[0].y, loZ = starts[0].z;
    double hiX = loX, hiY = loY, hiZ = loZ;
    double check = 0.0;
    if (bounds != nullptr) {
        loX = bounds->allLo.x, loY = bounds->allLo.y, loZ = bounds->allLo.z;
        hiX = bounds->allHi.x, hiY = bounds->allHi.y, hiZ = bounds->allHi.z;
        for (int i = 0; i < count; i++) {
            if (results[i].hit) {
                const Vec3d p = results[i].point;
                check += (p.x + p.y + p.z) * 0.0;
                RigidQuery_Grow(p.x, p.y, p.z, loX, loY, loZ, hiX, hiY, hiZ);
            }
        }
    }
    for (int i = 0; bounds == nullptr && i < count; i++) {
        const Vec3d s = starts[i];
        const Vec3d e = ends[i];
        check += (s.x + s.y + s.z + e.x + e.y + e.z) * 0.0;
        RigidQuery_Grow(s.x, s.y, s.z, loX, loY, loZ, hiX, hiY, hiZ);
        RigidQuery_Grow(e.x, e.y, e.z, loX, loY, loZ, hiX, hiY, hiZ);
        if (results[i].hit) {
            const Vec3d p = results[i].point;
            check += (p.x + p.y + p.z) * 0.0;
            RigidQuery_Grow(p.x, p.y, p.z, loX, loY, loZ, hiX, hiY, hiZ);
        }
    }
    if (!(check == 0.0)) {
        return false;
    }
    const double wlo[3] = {loX, loY, loZ}, whi[3] = {hiX, hiY, hiZ};
    if (RigidQuery_RangeApart(f, wlo, whi)) {
        return true;
    }
    // Not apart as a whole: each segment of a larger batch is tested alone.
    if (count > 1) {
        RigidQuery_PrepareCull(f, wlo, whi, cull);
    }
    return false;
}

/*
RigidQuery_TestTriangle: the segment-triangle test in object space, over
the triangle's shape kept with the set where there is one. The weights are
found by projecting onto the plane of the normal's largest component (ties
go to the later axis).
*/
bool RigidQuery_TestTriangle(const CollisionSet* set, int32_t index, const Vec3& start, const Vec3& D,
                             const QueryBox& box, int sideMode, TriangleHit* hit) {
    if (set->shapes != nullptr) {
        return SegmentTriangle_TestShape(set->shapes[index], start, D, box, sideMode, hit);
    }
    const CollisionTriangle& tri = set->triangles[index];
    return SegmentTriangle_Test(VertexOf(set, tri.v[0]), VertexOf(set, tri.v[1]), VertexOf(set, tri.v[2]), start, D,
                                box, sideMode, hit);
}

void RigidQuery_TraceSegment(const RigidFrame& f, const SegmentQuery* q, int i) {
    TraceResult& r = q->results[i];
    Vec3 start = RigidQuery_ToLocal(f, q->starts[i]);
    Vec3 end = RigidQuery_ToLocal(f, q->ends[i]);
    TraceBest best;
    Vec3 prior{};
    if (r.hit) {
        prior = RigidQuery_ToLocal(f, r.point);
    }
    const int sides = q->oneSided != 0 ? TRIANGLEQUERY_ONE_SIDED : TRIANGLEQUERY_TWO_SIDED;
    TriangleQuery_FindNearest(f.set, f.set->vertices, f.set->nodes, start, end, r.hit ? &prior : nullptr,
                              r.backMaterial != nullptr, sides, q->ignoredMaterial, &best);
    if (!best.taken) {
        return;
    }
    const TriangleHit& h = best.hit;
    double distance = best.distance;
    if (f.scaled) {
        Vec3 d = Vec3_Sub(start, h.point);
        double x = double(d.x * f.scale.x), y = double(d.y * f.scale.y), z = double(d.z * f.scale.z);
        distance = std::sqrt(x * x + y * y + z * z);
    }
    if (r.hit && !(distance < r.distance)) {
        return;
    }
    const CollisionSet* set = f.set;
    const CollisionTriangle& tri = set->triangles[best.triangle];
    const CollisionSurface& surface = set->surfaces[tri.surface];
    Vec3 scaled = {h.point.x * f.scale.x, h.point.y * f.scale.y, h.point.z * f.scale.z};
    Vec3 w = Matrix_Transform(*f.orientation, scaled);
    r.object = &f.object->model.base.obj.task;
    r.point = {f.position.x + w.x, f.position.y + w.y, f.position.z + w.z};
    r.localPoint = h.point;
    Vec3 n = h.normal;
    float len = std::sqrt(Vec3_Dot(n, n));
    if (len != 0.0f) n = {n.x / len, n.y / len, n.z / len};
    r.localNormal = n;
    r.normal = Matrix_Transform(*f.orientation, n);
    r.triangle = best.triangle;
    r.surfaceClass = surface.surfaceClass;
    QMaterial* material = TriangleQuery_Material(f.object->model.world, surface.material, 1);
    r.backMaterial = best.against ? material : nullptr;
    r.frontMaterial = best.against ? nullptr : material;
    r.nearTie = best.nearTie;
    r.hit = 1;
    r.distance = distance;
    r.bary[0] = h.a;
    r.bary[1] = h.b;
    r.light = TriangleQuery_Light(f.mesh, set->vertices, f.object->lightmapSet, tri, h.a, h.b, r.normal);
}

}  // namespace

/*
RigidObj_TraceLines: every segment of the batch against the selected
collision set; a hit is written only when strictly nearer than the stored one.
A batch apart from the set's box is refused at once, a segment outside the
early-out box or apart from the set's box before it is brought into the
object's frame.
*/
void RigidObj_TraceLines(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    RigidFrame f;
    RigidSegmentCull cull;
    if (q == nullptr || !RigidQuery_Prepare(task, q->variant, &f, false) ||
        !TriangleQuery_TagAllows(task, q->tag, q->data)) {
        return;
    }
    const SegmentBounds* bounds = WorldQuery_BoundsOf(q);
    if (RigidQuery_BatchApart(f, q, bounds, &cull)) {
        return;
    }
    f.radius = RigidQuery_Reach(f.object);
    if (bounds == nullptr) {
        for (int i = 0; i < q->count; i++) {
            if (!RigidQuery_OutsideBox(f, q->starts[i], q->ends[i]) &&
                !(cull.ready && RigidQuery_SegmentApart(cull, q, nullptr, i))) {
                RigidQuery_TraceSegment(f, q, i);
            }
        }
        return;
    }
    // Over finite segments the early-out box test reads their boxes: both end points below (above) a face
    // is the larger (smaller) of them below (above) it.
    const double c[3] = {f.position.x, f.position.y, f.position.z};
    const double outLo[3] = {c[0] - f.radius, c[1] - f.radius, c[2] - f.radius};
    const double outHi[3] = {c[0] + f.radius, c[1] + f.radius, c[2] + f.radius};
    const int count = q->count;
    for (int i = 0; i < count; i++) {
        const Vec3d box[2] = {bounds->lo[i], bounds->hi[i]};
        const Vec3d& l = box[0];
        const Vec3d& h = box[1];
        const bool outside = h.x < outLo[0] || l.x > outHi[0] || h.y < outLo[1] || l.y > outHi[1] ||
                             h.z < outLo[2] || l.z > outHi[2];
        if (!outside && !(cull.ready && RigidQuery_SegmentApart(cull, q, box, i))) {
            RigidQuery_TraceSegment(f, q, i);
        }
    }
}

bool RigidObj_TraceSet(QTask* task, int variant, RigidTraceSet* out) {
    RigidFrame f;
    if (!RigidQuery_Prepare(task, variant, &f)) {
        return false;
    }
    out->mesh = f.mesh;
    out->set = f.set;
    return true;
}

void RigidObj_TracePosed(QTask* task, const RigidTraceSet& set, const SegmentQuery* q, int i) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    RigidFrame f;
    f.object = object;
    f.mesh = set.mesh;
    f.set = set.set;
    f.position = object->model.base.obj.position;
    f.orientation = &object->model.orientation;
    f.scale = object->model.scale;
    f.scaled = f.scale.x != 1.0f || f.scale.y != 1.0f || f.scale.z != 1.0f;
    f.radius = 0.0;  // the caller made the early-out box test
    RigidQuery_TraceSegment(f, q, i);
}

/*
RigidObj_LineOfSight: every ordinary surface the segment cuts blocks it;
a surface without material stops the sight at once, another attenuates it
by its transparency at the faces the segment runs against.
*/
void RigidObj_LineOfSight(QTask* task, void* data) {
    SightQuery* q = static_cast<SightQuery*>(data);
    RigidFrame f;
    if (q == nullptr || (q->blocked && q->visibility == 0.0f) || !RigidQuery_Prepare(task, 0, &f) ||
        !TriangleQuery_TagAllows(task, q->tag, q->data) || RigidQuery_OutsideBox(f, *q->from, *q->to)) {
        return;
    }
    Vec3 start = RigidQuery_ToLocal(f, *q->from);
    Vec3 end = RigidQuery_ToLocal(f, *q->to);
    Vec3 D = Vec3_Sub(end, start);
    float dd = Vec3_Dot(D, D);
    QueryBox box;
    box.Span(start, end, 0.0f);
    const CollisionSet* set = f.set;
    CubeWorld* world = q->world != nullptr ? q->world : f.object->model.world;
    auto visit = [&](int32_t index) {
        const CollisionTriangle& tri = set->triangles[index];
        const CollisionSurface& surface = set->surfaces[tri.surface];
        TriangleHit hit;
        if (surface.surfaceClass != -1 || !RigidQuery_TestTriangle(set, index, start, D, box, 0, &hit)) {
            return true;
        }
        q->blocked = 1;
        if (surface.material == COLLISION_NO_MATERIAL) {
            q->visibility = 0.0f;
            return false;
        }
        QMaterial* m = TriangleQuery_Material(world, surface.material, 1);
        float transparency = m != nullptr ? m->transparency : 0.0f;
        if (hit.q < 0.0f) {
            q->visibility *= transparency;
        }
        if (q->material == nullptr || hit.t < q->fraction) {
            q->material = m;
            q->fraction = hit.t;
        }
        if (transparency == 0.0f) {
            q->visibility = 0.0f;
            return false;
        }
        return true;
    };
    if (set->nodeCount > 0 && set->nodeBoxes != nullptr) {
        TriangleQuery_WalkBoxed(set->nodes, set->nodeBoxes, start, D, dd, box, visit);
    } else if (set->nodeCount > 0) {
        TriangleQuery_Walk(set->nodes, 0, start, D, dd, box, visit);
    }
}

void RigidObj_CollisionEval(QTask* task, void* data) {
    CollisionQuery* q = static_cast<CollisionQuery*>(data);
    q->collides = q->asking != task ? 1 : 0;
}

// Rigid objects never answer material queries; the empty handler keeps an ancestor's answer away.
void RigidObj_GetMaterial(QTask*, void*) {}

void RigidObj_BspGenerationSize(QTask* task, void* data) {
    BspSizeRecord* record = static_cast<BspSizeRecord*>(data);
    RigidFrame f;
    if (record == nullptr || !RigidQuery_Prepare(task, 0, &f)) {
        return;
    }
    record->vertexCount += f.set->vertexCount;
    record->indexCount += 3 * f.set->triangleCount;
}

/*
RigidObj_BspGenerationList: the set's triangles in world space (no scale),
after what earlier objects wrote. A record too small for them gets nothing.
*/
void RigidObj_BspGenerationList(QTask* task, void* data) {
    BspListRecord* record = static_cast<BspListRecord*>(data);
    RigidFrame f;
    if (record == nullptr || !RigidQuery_Prepare(task, 0, &f)) {
        return;
    }
    const CollisionSet* set = f.set;
    if (record->vertexCounter + set->vertexCount > record->vertexTotal ||
        record->indexCounter + 3 * set->triangleCount > record->indexTotal) {
        return;
    }
    auto world = [&](uint16_t index) {
        Vec3 w = Matrix_Transform(*f.orientation, VertexOf(set, index));
        return Vec3d{f.position.x + w.x, f.position.y + w.y, f.position.z + w.z};
    };
    for (int32_t i = 0; i < set->triangleCount; i++) {
        const CollisionTriangle& tri = set->triangles[i];
        Vec3d p0 = world(tri.v[0]), p1 = world(tri.v[1]), p2 = world(tri.v[2]);
        Vec3d e1 = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z}, e2 = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        Vec3d n = Vec3d_Cross(e1, e2);
        double len = Vec3d_Length(n);
        if (len != 0.0) n = {n.x / len, n.y / len, n.z / len};
        float* normal = record->normals + 3 * (record->indexCounter / 3);
        normal[0] = float(n.x), normal[1] = float(n.y), normal[2] = float(n.z);
        uint16_t material = set->surfaces[tri.surface].material;
        record->flags[record->indexCounter / 3] = material == COLLISION_NO_MATERIAL ? 1 : uint8_t(material & 0xFF);
        for (int k = 0; k < 3; k++) {
            record->indices[record->indexCounter++] = tri.v[k] + record->vertexCounter;
        }
    }
    for (int32_t v = 0; v < set->vertexCount; v++) {
        record->vertices[record->vertexCounter++] = world(uint16_t(v));
    }
}
