// Spline object segments: sampling, bending, collision copies, queries and drawing.
#include "world/splinesegment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/byteorder.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/bsptree.h"
#include "environment/hazinglayers.h"
#include "render/light.h"
#include "render/d3dmesh.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

uint16_t SplineObjSegment_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The environment-map enumeration flag that asks for spline objects.
constexpr int32_t SPLINESEGMENT_ENVMAP_FLAG = 0x10;
constexpr float SPLINESEGMENT_PI = 3.1415927f;
constexpr float SPLINESEGMENT_TWO_PI = 6.2831855f;

// The shared scratch of bent collision vertices (u and v carried along for the lightmap light).
std::array<CollisionVertex, SPLINESEGMENT_MAX_BENT_VERTICES> splinesegment_scratch;

SplineObjSegment* AsSegment(QTask* task) { return reinterpret_cast<SplineObjSegment*>(task); }
QTask* TaskOf(SplineObjSegment* segment) { return &segment->rigid.model.base.obj.task; }
const Vec3d& PositionOf(const SplineObjSegment* segment) { return segment->rigid.model.base.obj.position; }

float Length(const Vec3& v) { return std::sqrt(Vec3_Dot(v, v)); }
// M^T v.
Vec3 TransposeTransform(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// The slot of a straight segment's inverse stretched orientation.
Matrix33& InverseSlot(SplineObjSegment* segment) { return segment->frames[SPLINESEGMENT_MAX_SPANS]; }

void FreeBentNodes(SplineObjSegment* segment) {
    for (SplineSegmentNodes& bent : segment->bent) {
        if (bent.nodes != nullptr) {
            Mem_Free(bent.nodes);
        }
        bent = {nullptr, 0};
    }
}

// The render vertex array of a rigid or lightmapped mesh: its x coordinates are what the extent spans.
struct RenderVertices {
    const uint8_t* data;
    int32_t count;
    uint32_t stride;
};
RenderVertices RenderVerticesOf(const Mesh* mesh) {
    RenderVertices v{nullptr, 0, 0};
    if (mesh == nullptr || mesh->container == nullptr) {
        return v;
    }
    v.stride = mesh->header.kind == MESH_KIND_RIGID         ? MESH_VERTEX_SIZE_RIGID
               : mesh->header.kind == MESH_KIND_LIGHTMAPPED ? MESH_VERTEX_SIZE_LIGHTMAPPED
                                                            : 0;
    MeshChunk chunk = Mesh_FindChunk(mesh->container, MESHCHUNK_VRTX);
    if (v.stride == 0 || chunk.data == nullptr) {
        return v;
    }
    // Defends against a header that counts more vertices than the chunk holds.
    v.count = static_cast<int32_t>(std::min<int64_t>(std::max(mesh->header.vertexCount, 0), chunk.length / v.stride));
    v.data = chunk.data;
    return v;
}
Vec3 RenderVertex(const RenderVertices& v, int32_t i) {
    const uint8_t* p = v.data + static_cast<size_t>(i) * v.stride;
    return {Byte_ReadF32LE(p), Byte_ReadF32LE(p + 4), Byte_ReadF32LE(p + 8)};
}

// Step 9 of a build: min and max of x over every vertex of every level, both starting from 0.
void SplineSegment_MeasureExtent(SplineObjSegment* segment, const VirModel* model) {
    float lo = 0.0f, hi = 0.0f;
    for (int32_t level = 0; level < model->levelCount && level < MTP_MAX_LEVELS; level++) {
        RenderVertices v = RenderVerticesOf(VirModel_GetLevelMesh(model, level));
        for (int32_t i = 0; i < v.count; i++) {
            float x = Byte_ReadF32LE(v.data + static_cast<size_t>(i) * v.stride);
            lo = std::fmin(lo, x);
            hi = std::fmax(hi, x);
        }
    }
    segment->extentMin = lo;
    segment->extentMax = hi;
}

/*
SplineSegment_CheckDrawable: a level whose render vertices do not fit the
ring its bent copy is drawn from is never drawn; it is said once, when a
segment takes the model, naming the model and the level.
*/
void SplineSegment_CheckDrawable(const VirModel* model) {
    for (int32_t level = 0; level < model->levelCount && level < MTP_MAX_LEVELS; level++) {
        const Mesh* mesh = VirModel_GetLevelMesh(model, level);
        if (mesh == nullptr || (mesh->header.kind != MESH_KIND_RIGID && mesh->header.kind != MESH_KIND_LIGHTMAPPED)) {
            continue;
        }
        const int32_t limit = D3DMesh_GetSplineVertexLimit(mesh->header.kind);
        if (mesh->header.vertexCount > limit) {
            PC_Warning("SplineObjSegment: model \"%s\" level %d has %d vertices, at most %d are bent for drawing; "
                       "the level is not drawn",
                       model->name, level, mesh->header.vertexCount, limit);
        }
    }
}

/*
SplineSegment_CurvedRadius: the largest distance from the start waypoint of
a bent vertex of collision sets 0 and 1. Vertices are bent one at a time, so
a set too large for the scratch still counts. A model without collision sets
is measured by its level-0 render vertices instead, so that it is not filed
(and culled) as a point.
*/
float SplineSegment_CurvedRadius(const SplineObjSegment* segment, Mesh* mesh, const Vec3d& centre, const Vec3d& p0) {
    double largest = 0.0;
    auto measure = [&](const Vec3& local) {
        Vec3 bent = SplineObjSegment_TransformPoint(segment, local);
        Vec3d d{centre.x + bent.x - p0.x, centre.y + bent.y - p0.y, centre.z + bent.z - p0.z};
        largest = std::max(largest, Vec3d_Length(d));
    };
    bool anySet = false;
    for (int s = 0; s < MESH_COLLISION_SETS; s++) {
        const CollisionSet* set = MeshCollision_GetSet(mesh, s);
        if (set == nullptr) {
            continue;
        }
        anySet = true;
        for (int32_t i = 0; i < set->vertexCount; i++) {
            measure({set->vertices[i].x, set->vertices[i].y, set->vertices[i].z});
        }
    }
    if (!anySet) {
        RenderVertices v = RenderVerticesOf(mesh);
        for (int32_t i = 0; i < v.count; i++) {
            measure(RenderVertex(v, i));
        }
    }
    return largest <= 1.0 ? 1.0f : static_cast<float>(largest);
}

// The largest bounding radius among the model's level meshes.
float SplineSegment_LargestMeshRadius(const VirModel* model) {
    float r = 0.0f;
    for (int32_t level = 0; level < model->levelCount && level < MTP_MAX_LEVELS; level++) {
        const Mesh* mesh = VirModel_GetLevelMesh(model, level);
        if (mesh != nullptr) {
            r = std::fmax(r, mesh->header.sphereRadius);
        }
    }
    return r;
}

/*
SplineSegment_FitRadii: a depth-first walk keeps the chain from the root to
the current node; each triangle of a node's own range widens every sphere
on the chain to its three bent vertices, so each bent sphere covers every
bent triangle beneath it. A chain longer than the fit stack is refused.
*/
bool SplineSegment_FitNode(CollisionNode* nodes, int32_t index, const CollisionSet* set,
                           const CollisionVertex* vertices, std::array<int32_t, SPLINESEGMENT_FIT_DEPTH>& chain,
                           int32_t depth) {
    if (depth >= SPLINESEGMENT_FIT_DEPTH) {
        return false;
    }
    chain[static_cast<size_t>(depth)] = index;
    CollisionNode& node = nodes[index];
    node.radius = 0.0f;
    for (int32_t c = node.firstChild; c != 0; c = nodes[c].nextSibling) {
        if (!SplineSegment_FitNode(nodes, c, set, vertices, chain, depth + 1)) {
            return false;
        }
    }
    for (int32_t t = node.firstTriangle; t < node.firstTriangle + node.triangleCount; t++) {
        const CollisionTriangle& tri = set->triangles[t];
        for (int32_t k = 0; k <= depth; k++) {
            CollisionNode& up = nodes[chain[static_cast<size_t>(k)]];
            const Vec3 c{up.centre[0], up.centre[1], up.centre[2]};
            for (uint16_t v : tri.v) {
                const Vec3 p{vertices[v].x, vertices[v].y, vertices[v].z};
                up.radius = std::fmax(up.radius, Length(Vec3_Sub(p, c)));
            }
        }
    }
    return true;
}

/*
SplineSegment_BendSet: the bent copy of one collision set's sphere tree:
the nodes copied, their centres bent, their radii fitted to the bent
triangles. False (with a warning naming the model) when the set has more
vertices than the scratch holds or a tree deeper than the fit stack.
*/
bool SplineSegment_BendSet(SplineObjSegment* segment, int32_t level, int32_t s, const CollisionSet* set,
                           const VirModel* model) {
    int32_t count = 0;
    const CollisionVertex* vertices = SplineObjSegment_TransformVertices(segment, level, s, &count);
    if (vertices == nullptr) {
        PC_Warning("SplineObjSegment: model \"%s\" collision set %d has %d vertices, at most %d are bent; the "
                   "segment takes no hits\n",
                   model->name, s, set->vertexCount, SPLINESEGMENT_MAX_BENT_VERTICES);
        return false;
    }
    SplineSegmentNodes& bent = segment->bent[s];
    if (bent.nodes != nullptr && bent.count != set->nodeCount) {
        Mem_Free(bent.nodes);
        bent = {nullptr, 0};
    }
    if (bent.nodes == nullptr) {
        bent.nodes = static_cast<CollisionNode*>(
            Mem_Alloc(alignof(CollisionNode), static_cast<size_t>(set->nodeCount) * sizeof(CollisionNode)));
        bent.count = set->nodeCount;
    }
    std::memcpy(bent.nodes, set->nodes, static_cast<size_t>(set->nodeCount) * sizeof(CollisionNode));
    for (int32_t i = 0; i < set->nodeCount; i++) {
        CollisionNode& n = bent.nodes[i];
        Vec3 c = SplineObjSegment_TransformPoint(segment, {n.centre[0], n.centre[1], n.centre[2]});
        n.centre[0] = c.x, n.centre[1] = c.y, n.centre[2] = c.z;
    }
    std::array<int32_t, SPLINESEGMENT_FIT_DEPTH> chain{};
    if (!SplineSegment_FitNode(bent.nodes, 0, set, vertices, chain, 0)) {
        PC_Warning("SplineObjSegment: model \"%s\" collision set %d has a sphere tree deeper than %d; the segment "
                   "takes no hits\n",
                   model->name, s, SPLINESEGMENT_FIT_DEPTH);
        return false;
    }
    return true;
}

// Step 11 of a build for a curved segment: both sets bent, or neither kept.
void SplineSegment_BendCollision(SplineObjSegment* segment, const VirModel* model) {
    const int32_t level = segment->rigid.lodIndex;
    Mesh* mesh = VirModel_GetLevelMesh(model, level);
    for (int s = 0; s < MESH_COLLISION_SETS; s++) {
        const CollisionSet* set = MeshCollision_GetSet(mesh, s);
        if (set == nullptr || set->nodeCount == 0) {
            continue;
        }
        if (!SplineSegment_BendSet(segment, level, s, set, model)) {
            FreeBentNodes(segment);
            return;
        }
    }
}

// Moves (or, unfiled, places) the segment at its midpoint with a radius.
void SplineSegment_Place(SplineObjSegment* segment, const Vec3d& centre, float radius) {
    DynCubeObj* base = &segment->rigid.model.base;
    if (segment->world != nullptr) {
        CubeWorld_Move(&centre, base, segment->world, radius);
    } else {
        base->obj.position = centre;
        base->obj.radius = radius;
    }
}

// ---------------------------------------------------------------------------
// Queries

// What a trace works with: the set, its (bent) vertices and tree, and the transform.
struct SegmentFrame {
    SplineObjSegment* segment;
    Mesh* mesh;
    const CollisionSet* set;
    const CollisionVertex* vertices;  // NULL until first needed (curved)
    const CollisionNode* nodes;
    int32_t setIndex;
    double radius;
};

/*
SplineSegment_Prepare: the preconditions of the rigid queries (a model, a
level, a mesh with the asked collision set of some triangles); a curved
segment's traces also need the bent tree of that set.
*/
bool SplineSegment_Prepare(SplineObjSegment* segment, int32_t setIndex, bool needTree, SegmentFrame* f) {
    if (segment->rigid.model.model == nullptr || segment->rigid.lodIndex == -1) {
        return false;
    }
    Mesh* mesh = VirModel_GetLevelMesh(segment->rigid.model.model, segment->rigid.lodIndex);
    const CollisionSet* set = MeshCollision_GetSet(mesh, setIndex);
    if (set == nullptr || set->triangleCount <= 0) {
        return false;
    }
    f->segment = segment;
    f->mesh = mesh;
    f->set = set;
    f->setIndex = setIndex;
    f->radius = segment->filingRadius;
    if (segment->straight) {
        f->vertices = set->vertices;
        f->nodes = set->nodes;
        return true;
    }
    f->vertices = nullptr;
    f->nodes = nullptr;
    if (!needTree) {
        return true;
    }
    if (setIndex >= MESH_COLLISION_SETS || segment->bent[setIndex].nodes == nullptr ||
        segment->bent[setIndex].count != set->nodeCount) {
        return false;
    }
    f->nodes = segment->bent[setIndex].nodes;
    return true;
}

// The bent vertices of a curved segment, bent on first need within one call.
bool SplineSegment_NeedVertices(SegmentFrame* f) {
    if (f->vertices == nullptr) {
        int32_t count = 0;
        f->vertices = SplineObjSegment_TransformVertices(f->segment, f->segment->rigid.lodIndex, f->setIndex, &count);
    }
    return f->vertices != nullptr;
}

// The model's centre x, which a straight segment's stretched orientation turns about.
float SplineSegment_CentreX(const SplineObjSegment* segment) { return (segment->extentMin + segment->extentMax) / 2.0f; }

// A world point in the space the set's vertices live in.
Vec3 SplineSegment_ToLocal(const SegmentFrame& f, const Vec3d& w) {
    const Vec3d& p = PositionOf(f.segment);
    Vec3 d{static_cast<float>(w.x - p.x), static_cast<float>(w.y - p.y), static_cast<float>(w.z - p.z)};
    if (!f.segment->straight) {
        return d;
    }
    Vec3 m = Matrix_Transform(InverseSlot(f.segment), d);
    m.x += SplineSegment_CentreX(f.segment);
    return m;
}

void SplineSegment_TraceSegment(SegmentFrame& f, const SegmentQuery* q, int i) {
    TraceResult& r = q->results[i];
    SplineObjSegment* segment = f.segment;
    Vec3 start = SplineSegment_ToLocal(f, q->starts[i]);
    Vec3 end = SplineSegment_ToLocal(f, q->ends[i]);
    Vec3 prior{};
    if (r.hit) {
        prior = SplineSegment_ToLocal(f, r.point);
    }
    TraceBest best;
    TriangleQuery_FindNearest(f.set, f.vertices, f.nodes, start, end, r.hit ? &prior : nullptr,
                              r.backMaterial != nullptr, TRIANGLEQUERY_ANY_CLASS, -1, &best);
    if (!best.taken) {
        return;
    }
    const TriangleHit& h = best.hit;
    double distance = best.distance;
    if (segment->straight) {
        // The stretch of a straight segment reaches the distance as a scale does a rigid object's.
        distance = Length(Matrix_Transform(segment->rigid.model.orientation, Vec3_Sub(h.point, start)));
    }
    if (r.hit && !(distance < r.distance)) {
        return;
    }
    const Vec3d& p = PositionOf(segment);
    const CollisionTriangle& tri = f.set->triangles[best.triangle];
    Vec3 n = Vec3_Normalised(h.normal);
    Vec3 point = h.point;
    if (segment->straight) {
        // Points go back through S; normals through the inverse transpose of S, which keeps
        // the side of the hit (N.D) in world space and the normal at right angles to the surface.
        point = Matrix_Transform(segment->rigid.model.orientation,
                                 {h.point.x - SplineSegment_CentreX(segment), h.point.y, h.point.z});
        n = Vec3_Normalised(TransposeTransform(InverseSlot(segment), n));
        r.localNormal = Vec3_Normalised(h.normal);
    } else {
        if (segment->flip) {
            n = {-n.x, -n.y, -n.z};
        }
        r.localNormal = n;
    }
    r.object = TaskOf(segment);
    r.point = {p.x + point.x, p.y + point.y, p.z + point.z};
    r.localPoint = h.point;
    r.normal = n;
    r.triangle = best.triangle;
    QMaterial* material = TriangleQuery_Material(segment->world, f.set->surfaces[tri.surface].material, 1);
    r.backMaterial = best.against ? material : nullptr;
    r.frontMaterial = best.against ? nullptr : material;
    r.nearTie = 1;
    r.hit = 1;
    r.distance = distance;
    r.light = TriangleQuery_Light(f.mesh, f.vertices, segment->rigid.lightmapSet, tri, h.a, h.b, r.normal);
}

// The traces of a batch against this segment alone, after the tag check.
void SplineSegment_Trace(SplineObjSegment* segment, const SegmentQuery* q) {
    SegmentFrame f;
    if (!SplineSegment_Prepare(segment, q->variant, true, &f)) {
        return;
    }
    for (int i = 0; i < q->count; i++) {
        if (TriangleQuery_OutsideBox(PositionOf(segment), f.radius, q->starts[i], q->ends[i])) {
            continue;
        }
        if (!segment->straight && !SplineSegment_NeedVertices(&f)) {
            return;
        }
        SplineSegment_TraceSegment(f, q, i);
    }
}

// ---------------------------------------------------------------------------
// Handlers

void SplineSegment_OnDelete(QTask* task, void*) {
    SplineObjSegment* segment = AsSegment(task);
    DynCubeObj* base = &segment->rigid.model.base;
    if (DynCubeObj_IsFiled(base) && segment->world != nullptr) {
        CubeWorld_Remove(segment->world, base);
    }
    FreeBentNodes(segment);
}

void SplineSegment_CallDraw(QTask* task, int32_t pass, int32_t allowDeferred) {
    int32_t count = 0;
    const int32_t* codes = Light_TakeEntries(&count);
    int32_t hazeCount = 0;
    Hazinglayers** haze = Hazinglayers_TakeGathered(Hazinglayers_GetInUse(), &hazeCount);
    MeshDrawRecord record{task, codes, count, haze, hazeCount, pass, allowDeferred, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetDrawSplineMesh(), &record);
}

/*
SplineSegment_OnEnter: the bent model is drawn through DrawSplineMesh; the
children (the model's magic objects) are drawn in place, from the segment
position with the identity orientation.
*/
void SplineSegment_OnEnter(QTask* task, void* data) {
    SplineObjSegment* segment = AsSegment(task);
    SplineSegment_CallDraw(task, RIGIDOBJ_PASS_NORMAL, 1);
    if (MagicObjEnter_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    MagicObjEnterMessage enter{data, &segment->rigid.model.base.obj.position, &identity, 1};
    Task_SendEventToChildren(task, MagicObjEnter_Event, &enter);
}

void SplineSegment_OnDrawEnvmap(QTask* task, void*) { SplineSegment_CallDraw(task, RIGIDOBJ_PASS_ENVMAP, 0); }

// Collects the segment when the enumeration asks for spline objects; entries past the caller's list are dropped.
void SplineSegment_OnEnumerateEnvmap(QTask* task, void* data) {
    EnvmapEnumeration* record = static_cast<EnvmapEnumeration*>(data);
    if (record == nullptr || !(record->flags & SPLINESEGMENT_ENVMAP_FLAG)) {
        return;
    }
    SplineObjSegment* segment = AsSegment(task);
    MeshRenderObject view{PositionOf(segment), segment->rigid.model.base.obj.radius, nullptr,
                          segment->rigid.model.model};
    MeshTransparentArgs args{&view, 0, 0};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MeshRender_GetIsTransparent(), &args);
    EnvmapEntryList* list = record->entries;
    if (list != nullptr && list->items != nullptr && list->count < list->capacity) {
        list->items[list->count++] = {task, args.transparent ? 3 : 2};
    }
}

void SplineSegment_OnGetMaterial(QTask*, void*) {}

// A segment collides with every asker, itself included.
void SplineSegment_OnCollisionEval(QTask*, void* data) { static_cast<CollisionQuery*>(data)->collides = 1; }

// The bent vertices of set 0 at the query level, or NULL when the segment answers no BSP queries.
const CollisionVertex* SplineSegment_BspVertices(SplineObjSegment* segment, SegmentFrame* f, int32_t* count) {
    if (!SplineSegment_Prepare(segment, 0, false, f)) {
        return nullptr;
    }
    return SplineObjSegment_TransformVertices(segment, segment->rigid.lodIndex, 0, count);
}

void SplineSegment_OnBspSize(QTask* task, void* data) {
    BspSizeRecord* record = static_cast<BspSizeRecord*>(data);
    SegmentFrame f;
    int32_t count = 0;
    if (record == nullptr || SplineSegment_BspVertices(AsSegment(task), &f, &count) == nullptr) {
        return;
    }
    record->vertexCount += count;
    record->indexCount += 3 * f.set->triangleCount;
}

/*
SplineSegment_OnBspList: the triangles of set 0 over the bent vertices,
after what earlier objects wrote; a record too small for them gets nothing.
*/
void SplineSegment_OnBspList(QTask* task, void* data) {
    BspListRecord* record = static_cast<BspListRecord*>(data);
    SplineObjSegment* segment = AsSegment(task);
    SegmentFrame f;
    int32_t count = 0;
    const CollisionVertex* v = record != nullptr ? SplineSegment_BspVertices(segment, &f, &count) : nullptr;
    if (v == nullptr || record->vertexCounter + count > record->vertexTotal ||
        record->indexCounter + 3 * f.set->triangleCount > record->indexTotal) {
        return;
    }
    auto point = [&](uint16_t i) { return Vec3{v[i].x, v[i].y, v[i].z}; };
    for (int32_t t = 0; t < f.set->triangleCount; t++) {
        const CollisionTriangle& tri = f.set->triangles[t];
        Vec3 p0 = point(tri.v[0]);
        Vec3 n = Vec3_Normalised(Vec3_Cross(Vec3_Sub(point(tri.v[2]), p0), Vec3_Sub(point(tri.v[1]), p0)));
        float* normal = record->normals + 3 * (record->indexCounter / 3);
        normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
        uint16_t material = f.set->surfaces[tri.surface].material;
        record->flags[record->indexCounter / 3] = material == COLLISION_NO_MATERIAL ? 1 : uint8_t(material & 0xFF);
        for (uint16_t index : tri.v) {
            record->indices[record->indexCounter++] = index + record->vertexCounter;
        }
    }
    const Vec3d& p = PositionOf(segment);
    for (int32_t i = 0; i < count; i++) {
        record->vertices[record->vertexCounter++] = {p.x + v[i].x, p.y + v[i].y, p.z + v[i].z};
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

void SplineObjSegment_Register() {
    uint16_t type = TaskType_Create(0, int32_t(sizeof(SplineObjSegment)), "SplineObjSegment",
                                    RigidDynCubeObj_GetTypeID());
    SplineObjSegment_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, SplineSegment_OnDelete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, SplineSegment_OnEnter);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, SplineObjSegment_TraceLinesHandler);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, SplineObjSegment_TraceLinesHandler);
    TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, SplineObjSegment_LineOfSightHandler);
    TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, SplineSegment_OnGetMaterial);
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, SplineSegment_OnCollisionEval);
    if (BspGenerationSize_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, BspGenerationSize_Event, SplineSegment_OnBspSize);
        TaskType_SetHandler(type, BspGenerationList_Event, SplineSegment_OnBspList);
    }
    if (DrawEnvmap_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, DrawEnvmap_Event, SplineSegment_OnDrawEnvmap);
    }
    if (EnumerateEnvmap_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, EnumerateEnvmap_Event, SplineSegment_OnEnumerateEnvmap);
    }
    TaskType_ReserveFlag(SPLINESEGMENT_CLASS_FLAG);
    TaskType_SetFlags(type, SPLINESEGMENT_CLASS_FLAG);
}

void SplineObjSegment_Unregister() {
    TaskType_ReleaseFlag(SPLINESEGMENT_CLASS_FLAG);
    TaskType_DeleteAndClear(&SplineObjSegment_Type);
}

uint16_t SplineObjSegment_GetTypeID() { return SplineObjSegment_Type; }

void SplineObjSegment_Delete(SplineObjSegment* segment) {
    if (segment != nullptr) {
        Task_Delete(TaskOf(segment));
    }
}

// ---------------------------------------------------------------------------
// Creation and building

SplineObjSegment* SplineObjSegment_Create(QTask* endWaypoint, CubeWorld* world, const Vec3d& p0, const Matrix33& m0,
                                          const Vec3d& p1, const Matrix33& m1, int straight, int flip, int32_t spans,
                                          int32_t collisionLod, const char* modelName) {
    SplineObjSegment* segment = AsSegment(Task_Create(SplineObjSegment_Type, endWaypoint, nullptr));
    VirModel* model = MTP_GetVirModel(modelName != nullptr ? modelName : "");
    RigidObj_Reset(&segment->rigid, world);
    segment->rigid.model.model = model;
    segment->bent[0] = segment->bent[1] = {nullptr, 0};
    segment->world = world;
    segment->spanCount = straight ? 1 : std::clamp(spans, 1, SPLINESEGMENT_MAX_SPANS);
    segment->lastModel = nullptr;
    segment->straight = 0;
    segment->flip = 0;
    const Vec3d centre{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5, (p0.z + p1.z) * 0.5};
    const float radius = static_cast<float>(Vec3d_Distance(p0, p1));
    if (world != nullptr) {
        CubeWorld_Insert(&segment->rigid.model.base, &centre, world, radius);
    } else {
        SplineSegment_Place(segment, centre, radius);
    }
    SplineObjSegment_Build(segment, p0, m0, p1, m1, straight, flip, spans, collisionLod, modelName);
    return segment;
}

/*
SplineObjSegment_Build: the cubic Hermite curve from (P0, M0) to (P1, M1)
with tangents |P1 - P0| times each waypoint's direction of travel, sampled
at n + 1 points with frames that follow the tangent and blend the two
waypoints' roll; a straight segment is the line between them with one span
and one frame. Without a usable model the samples and length are still
made (movers use them) and the segment moves to the new midpoint.
*/
void SplineObjSegment_Build(SplineObjSegment* segment, const Vec3d& p0, const Matrix33& m0, const Vec3d& p1,
                            const Matrix33& m1, int straight, int flip, int32_t spans, int32_t, const char* modelName) {
    segment->straight = straight ? 1 : 0;
    segment->flip = flip ? 1 : 0;
    segment->rigid.lodIndex = 0;
    const int32_t n = segment->straight ? 1 : std::clamp(spans, 1, SPLINESEGMENT_MAX_SPANS);
    segment->spanCount = n;
    const Vec3d chord{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    const double L = Vec3d_Length(chord);
    const Vec3d centre{(p0.x + p1.x) * 0.5, (p0.y + p1.y) * 0.5, (p0.z + p1.z) * 0.5};
    segment->length = 0.0f;
    if (segment->straight) {
        float h = 0.0f;
        Vec3_ToYawPitch({static_cast<float>(chord.x), static_cast<float>(chord.y), static_cast<float>(chord.z)}, &h,
                        nullptr);
        const float c = std::cos(h), s = std::sin(h);
        for (int32_t i = 0; i <= n; i++) {
            const double u = double(i) / n;
            segment->points[i] = {static_cast<float>(p0.x + chord.x * u - centre.x),
                                  static_cast<float>(p0.y + chord.y * u - centre.y),
                                  static_cast<float>(p0.z + chord.z * u - centre.z)};
            segment->frames[i] = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}, 0};
        }
        segment->spanLengths[0] = static_cast<float>(L / n);
        segment->length += segment->spanLengths[0];
    } else {
        // The unit-interval Hermite polynomial a u^3 + b u^2 + c u + d per axis.
        const double t0[3] = {L * m0.m[0], L * m0.m[3], L * m0.m[6]};
        const double t1[3] = {L * m1.m[0], L * m1.m[3], L * m1.m[6]};
        const double q0[3] = {p0.x, p0.y, p0.z}, q1[3] = {p1.x, p1.y, p1.z}, cc[3] = {centre.x, centre.y, centre.z};
        double a[3], b[3];
        for (int k = 0; k < 3; k++) {
            a[k] = 2.0 * q0[k] - 2.0 * q1[k] + t0[k] + t1[k];
            b[k] = 3.0 * q1[k] - 3.0 * q0[k] - 2.0 * t0[k] - t1[k];
        }
        float r0 = 0.0f, r1 = 0.0f;
        Matrix_ToAngles(m0, &r0, nullptr, nullptr);
        Matrix_ToAngles(m1, &r1, nullptr, nullptr);
        while (r1 - r0 > SPLINESEGMENT_PI) r0 += SPLINESEGMENT_TWO_PI;
        while (r1 - r0 < -SPLINESEGMENT_PI) r1 += SPLINESEGMENT_TWO_PI;
        for (int32_t i = 0; i <= n; i++) {
            const double u = double(i) / n;
            float p[3], tangent[3];
            for (int k = 0; k < 3; k++) {
                p[k] = static_cast<float>(((a[k] * u + b[k]) * u + t0[k]) * u + q0[k] - cc[k]);
                tangent[k] = static_cast<float>(3.0 * a[k] * u * u + 2.0 * b[k] * u + t0[k]);
            }
            segment->points[i] = {p[0], p[1], p[2]};
            if (i == 0) {
                segment->frames[i] = m0;
            } else if (i == n) {
                segment->frames[i] = m1;
            } else {
                float yaw = 0.0f, pitch = 0.0f;
                Vec3_ToYawPitch({tangent[0], tangent[1], tangent[2]}, &yaw, &pitch);
                const float roll = r0 + (r1 - r0) * static_cast<float>(u);
                Matrix_FromAngles(&segment->frames[i], roll, pitch, yaw);
            }
            if (i >= 1) {
                segment->spanLengths[i - 1] = Length(Vec3_Sub(segment->points[i], segment->points[i - 1]));
                segment->length += segment->spanLengths[i - 1];
            }
        }
    }
    segment->spanLengths[n] = 0.0f;

    VirModel* model = MTP_GetVirModel(modelName != nullptr ? modelName : "");
    Mesh* mesh0 = VirModel_GetLevelMesh(model, 0);
    if (mesh0 == nullptr || (mesh0->header.kind != MESH_KIND_RIGID && mesh0->header.kind != MESH_KIND_LIGHTMAPPED)) {
        // No usable model: nothing to draw or hit, but the samples are relative to the new midpoint.
        segment->rigid.model.model = nullptr;
        SplineSegment_Place(segment, centre, segment->rigid.model.base.obj.radius);
        return;
    }
    segment->rigid.model.model = model;
    if (model != segment->lastModel) {
        SplineSegment_CheckDrawable(model);
    }
    SplineSegment_MeasureExtent(segment, model);
    float radius = 1.0f;
    if (!segment->straight) {
        // A curved segment's vertices carry the bend: its own orientation is the identity.
        Matrix_SetIdentity(&segment->rigid.model.orientation);
        radius = SplineSegment_CurvedRadius(segment, mesh0, centre, p0);
    } else {
        float s = 1.0f;
        Matrix33& S = segment->rigid.model.orientation;
        if (L != 0.0) {
            const float width = segment->extentMax - segment->extentMin;
            // A model without x extent is stretched by the chord alone.
            const double k = (width != 0.0f ? 1.0 / width : 1.0) * (segment->flip ? -1.0 : 1.0);
            S = segment->frames[0];
            S.m[0] = static_cast<float>(chord.x * k);
            S.m[3] = static_cast<float>(chord.y * k);
            S.m[6] = static_cast<float>(chord.z * k);
            s = 0.0f;
            for (int row = 0; row < 3; row++) {
                s = std::fmax(s, Length({S.m[3 * row], S.m[3 * row + 1], S.m[3 * row + 2]}));
            }
        }
        Matrix_Invert(S, &InverseSlot(segment));
        radius = 1.1f * s * SplineSegment_LargestMeshRadius(model);
    }
    SplineSegment_Place(segment, centre, radius);
    segment->filingRadius = radius;
    if (model != segment->lastModel || segment->straight) {
        FreeBentNodes(segment);
    }
    if (!segment->straight) {
        SplineSegment_BendCollision(segment, model);
    }
    segment->lastModel = model;
}

// ---------------------------------------------------------------------------
// The bending map

/*
SplineObjSegment_SpanAt: t = (x - min) n / (max - min), or from max
backwards when flipped; j = t truncated, x = max (t = n) stays on the last
span with f = 1. Points outside the extent are held to the end spans rather
than reading samples that do not exist, and a model without x extent counts
as t = 0.
*/
void SplineObjSegment_SpanAt(const SplineObjSegment* segment, float x, int32_t* span, float* fraction) {
    const int32_t n = std::clamp(segment->spanCount, 1, SPLINESEGMENT_MAX_SPANS);
    const float width = segment->extentMax - segment->extentMin;
    float t = 0.0f;
    if (width != 0.0f) {
        // Divided before it is multiplied, so that x = max gives t = n exactly.
        t = segment->flip ? (x - segment->extentMax) / width * -float(n) : (x - segment->extentMin) / width * float(n);
    }
    int32_t j = std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -1.0f, float(n))) : 0;
    if (j == n) {
        j = n - 1;
    }
    j = std::clamp(j, 0, n - 1);
    *span = j;
    *fraction = std::isfinite(t) ? std::clamp(t - float(j), 0.0f, 1.0f) : 0.0f;
}

Vec3 SplineObjSegment_TransformPoint(const SplineObjSegment* segment, const Vec3& point) {
    if (segment->straight) {
        return Matrix_Transform(segment->rigid.model.orientation,
                                {point.x - SplineSegment_CentreX(segment), point.y, point.z});
    }
    int32_t j = 0;
    float f = 0.0f;
    SplineObjSegment_SpanAt(segment, point.x, &j, &f);
    auto across = [&](int32_t k) {
        const Matrix33& m = segment->frames[k];
        const Vec3& o = segment->points[k];
        return Vec3{o.x + m.m[1] * point.y + m.m[2] * point.z, o.y + m.m[4] * point.y + m.m[5] * point.z,
                    o.z + m.m[7] * point.y + m.m[8] * point.z};
    };
    const Vec3 A = across(j), B = across(j + 1);
    return {A.x + (B.x - A.x) * f, A.y + (B.y - A.y) * f, A.z + (B.z - A.z) * f};
}

const CollisionVertex* SplineObjSegment_TransformVertices(const SplineObjSegment* segment, int32_t level,
                                                          int32_t setIndex, int32_t* count) {
    *count = 0;
    const CollisionSet* set = MeshCollision_GetSet(VirModel_GetLevelMesh(segment->rigid.model.model, level), setIndex);
    if (set == nullptr || set->vertexCount > SPLINESEGMENT_MAX_BENT_VERTICES) {
        return nullptr;
    }
    for (int32_t i = 0; i < set->vertexCount; i++) {
        const CollisionVertex& v = set->vertices[i];
        Vec3 bent = SplineObjSegment_TransformPoint(segment, {v.x, v.y, v.z});
        splinesegment_scratch[static_cast<size_t>(i)] = {bent.x, bent.y, bent.z, v.u, v.v};
    }
    *count = set->vertexCount;
    return splinesegment_scratch.data();
}

// ---------------------------------------------------------------------------
// Query handlers

void SplineObjSegment_TraceLinesHandler(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (q == nullptr || !TriangleQuery_TagAllows(task, q->tag, q->data)) {
        return;
    }
    SplineSegment_Trace(AsSegment(task), q);
}

/*
SplineObjSegment_LineOfSightHandler: repeated traces against this segment
alone, each starting 40.96 units past the previous hit. A hit whose surface
has a material and which the sight line runs against blocks and attenuates
the sight by the material's transparency. The walk stops once its start
passes the end of the sight line.
*/
void SplineObjSegment_LineOfSightHandler(QTask* task, void* data) {
    SightQuery* q = static_cast<SightQuery*>(data);
    if (q == nullptr) {
        return;
    }
    const Vec3d from = *q->from, to = *q->to;
    const Vec3d span{to.x - from.x, to.y - from.y, to.z - from.z};
    const double l = Vec3d_Length(span);
    if (l == 0.0 || !TriangleQuery_TagAllows(task, q->tag, q->data)) {
        return;
    }
    const Vec3d dir{span.x / l, span.y / l, span.z / l};
    double running = l;
    double startDistance = 0.0;
    if (q->blocked) {
        running = l * q->fraction;
        startDistance = l * q->fraction + RIGIDOBJ_TOLERANCE_D;
    }
    SplineObjSegment* segment = AsSegment(task);
    while (startDistance < l) {
        const Vec3d start{from.x + dir.x * startDistance, from.y + dir.y * startDistance,
                          from.z + dir.z * startDistance};
        TraceResult result{};
        result.point = to;
        SegmentQuery trace{&start, &to, 1, q->tag, q->data, 0, 0, -1, WORLDQUERY_SIGNATURE, &result};
        SplineSegment_Trace(segment, &trace);
        if (!result.hit) {
            return;
        }
        const double d = Vec3d_Distance(result.point, from);
        if (q->blocked && d >= running && q->visibility <= 0.0f) {
            return;
        }
        QMaterial* material = result.backMaterial != nullptr ? result.backMaterial : result.frontMaterial;
        const double facing = dir.x * result.normal.x + dir.y * result.normal.y + dir.z * result.normal.z;
        if (material != nullptr && facing < 0.0) {
            q->blocked = 1;
            q->fraction = static_cast<float>(d / l);
            q->material = material;
            q->visibility *= material->transparency;
            if (q->visibility == 0.0f) {
                return;
            }
        }
        running = d;
        startDistance = std::max(d, startDistance) + RIGIDOBJ_TOLERANCE_D;
    }
}
