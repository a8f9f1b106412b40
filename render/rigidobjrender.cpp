// Rigid objects' drawing and nearest visible depth.
#include "render/rigidobjrender.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "environment/hazinglayers.h"
#include "core/indexedpool.h"
#include "core/qtask.h"
#include "environment/sector.h"
#include "objects/levelobjects.h"
#include "render/frustum.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "weapons/bomb.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "render/renderobjects.h"
#include "world/rigidobj.h"

uint16_t DrawEnvmap_Event = QTASK_EVENT_UNDEFINED;
static void Clip_Continue(ClipVertex* t, const ClipSink* sink, float nearDistance, int32_t from);
uint16_t EnumerateEnvmap_Event = QTASK_EVENT_UNDEFINED;

namespace {

// Without a model draw of the world's own, every rigid object is drawn as its mesh.
int RigidRender_MeshOnly(QTask*) { return 0; }

RigidObjModelDraw rigidrender_modelDraw = RigidRender_MeshOnly;
bool rigidrender_ownEnvmapEvents;
int32_t rigidrender_clipDepth;
int32_t rigidrender_clipMaxDepth;

RigidDynCubeObj* AsRigid(QTask* task) { return reinterpret_cast<RigidDynCubeObj*>(task); }

// The mesh the object's drawing and depth query read: its model's first level.
const Mesh* RigidRender_MeshOf(const RigidDynCubeObj* object) {
    return object->model.model != nullptr ? VirModel_GetLevelMesh(object->model.model, 0) : nullptr;
}

/*
RigidRender_CallDrawRigidMesh: the frame's light entries are taken (copied
to the frame's per-object storage) for this one call of the current mode's
DrawRigidMesh, and so are the haze layers staged now.
*/
void RigidRender_CallDrawRigidMesh(QTask* task, int32_t pass, int32_t allowDeferred) {
    int32_t count = 0;
    const int32_t* codes = Light_TakeEntries(&count);
    int32_t hazeCount = 0;
    Hazinglayers** haze = Hazinglayers_TakeGathered(Hazinglayers_GetInUse(), &hazeCount);
    MeshDrawRecord record{task, codes, count, haze, hazeCount, pass, allowDeferred, 1};
    RenderMode_CallMethod(RenderMode_GetCurrent(), MeshRender_GetDrawRigidMesh(), &record);
}

// Sends the event to every attached magic object, then to every child.
void RigidRender_SendToAttached(QTask* task, uint16_t event, void* data) {
    if (event >= QTASK_MAX_EVENTS) {
        return;
    }
    QTask* container = AsRigid(task)->model.magicContainer;
    if (container != nullptr) {
        Task_SendEventToChildren(container, event, data);
    }
    Task_SendEventToChildren(task, event, data);
}

/*
RigidRender_DrawThroughRects: one model draw per rectangle (each beginning
with {x0, y0, x1, y1}), the current viewport clipped to it; the clip
rectangle is put back afterwards. Returns non-zero when every draw took the
object over.
*/
int RigidRender_DrawThroughRects(QTask* task, const FrustumRect* const* rects, int32_t count) {
    Viewport* viewport = Viewport_GetCurrent();
    const float savedTopLeft[2] = {viewport->clip.left, viewport->clip.top};
    const float savedBottomRight[2] = {viewport->clip.right, viewport->clip.bottom};
    int all = 1;
    for (int32_t i = 0; i < count; i++) {
        const FrustumRect* rect = rects[i];
        if (rect == nullptr) {
            continue;
        }
        const float topLeft[2] = {rect->x0, rect->y0};
        const float bottomRight[2] = {rect->x1, rect->y1};
        Viewport_SetCorners(viewport, topLeft, bottomRight);
        if (rigidrender_modelDraw(task) == 0) {
            all = 0;
        }
    }
    Viewport_SetCorners(viewport, savedTopLeft, savedBottomRight);
    return all;
}

int RigidRender_DrawThroughSector(QTask* task, const SectorView* view) {
    std::vector<const FrustumRect*> rects;
    for (int32_t i = 0; view->rects != nullptr && i < view->rectCount; i++) {
        static_assert(sizeof(SectorRect) == sizeof(FrustumRect), "both rectangles are {x0, y0, x1, y1}");
        rects.push_back(reinterpret_cast<const FrustumRect*>(&view->rects[i]));
    }
    return RigidRender_DrawThroughRects(task, rects.data(), static_cast<int32_t>(rects.size()));
}

int RigidRender_DrawThroughPool(QTask* task, IndexedPool* pool) {
    std::vector<const FrustumRect*> rects;
    int count = IndexedPool_Count(pool);
    for (int i = 0; i < count; i++) {
        rects.push_back(static_cast<const FrustumRect*>(IndexedPool_Get(pool, i)));
    }
    return RigidRender_DrawThroughRects(task, rects.data(), static_cast<int32_t>(rects.size()));
}

bool RigidRender_IsType(const QTask* task, uint16_t type) {
    return type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

}  // namespace

void RigidObj_SetModelDraw(RigidObjModelDraw draw) { rigidrender_modelDraw = draw != nullptr ? draw : RigidRender_MeshOnly; }

/*
RigidObj_RenderInit: the type's own registration, then the drawing
handlers. The environment-map events belong to the render objects'
start-up; until it makes them they are made here and freed with the type.
*/
void RigidObj_RenderInit() {
    RigidDynCubeObj_Register();
    uint16_t type = RigidDynCubeObj_GetTypeID();
    uint16_t root = QTask_GetTypeID();
    if (DrawEnvmap_Event == QTASK_EVENT_UNDEFINED) {
        DrawEnvmap_Event = TaskEvent_Create(root, "DrawEnvmap");
        EnumerateEnvmap_Event = TaskEvent_Create(root, "EnumerateEnvmap");
        rigidrender_ownEnvmapEvents = true;
    }
    if (GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, GetClosestVertex_Event, RigidObj_GetClosestVertexHandler);
    }
    if (QObj_GetBoundingSphereEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, QObj_GetBoundingSphereEvent(), RigidObj_BoundingSphereHandler);
    }
    TaskType_SetHandler(type, DrawEnvmap_Event, RigidObj_DrawEnvmapHandler);
    TaskType_SetHandler(type, EnumerateEnvmap_Event, RigidObj_EnumerateEnvmapHandler);
}

void RigidObj_RenderQuit() {
    RigidDynCubeObj_Unregister();
    if (rigidrender_ownEnvmapEvents) {
        TaskEvent_DeleteAndClear(&EnumerateEnvmap_Event);
        TaskEvent_DeleteAndClear(&DrawEnvmap_Event);
        rigidrender_ownEnvmapEvents = false;
    }
}

/*
RigidObj_EnterHandler: an interior object is drawn once per opening of its
sector that is visible (or per clip rectangle of the frame), each time with
the viewport clipped to the opening; the rigid mesh itself follows once
when some model draw left it to the renderer. Attached magic objects and
children are drawn only when the object was.
*/
void RigidObj_EnterHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    int drawn = 1;  // every model draw took the object over
    bool skipModelDraws = !object->directDraw && data != nullptr && *static_cast<const int32_t*>(data) != 0;
    if (object->directDraw) {
        drawn = rigidrender_modelDraw(task) != 0;
    } else if (skipModelDraws) {
        drawn = 0;
    } else if (RigidRender_IsType(task, ConveyorBelt_Type) || RigidRender_IsType(task, Mine_Type) ||
               !RigidRender_IsType(task, SectorInteriorObject_Type)) {
        drawn = rigidrender_modelDraw(task) != 0;
    } else {
        const SectorView* sector = Sector_GetView(object->model.base.sector);
        IndexedPool* clipRects = Frustum_GetClipRects();
        if (sector != nullptr) {
            if (!sector->visible) {
                return;
            }
            drawn = RigidRender_DrawThroughSector(task, sector);
        } else if (clipRects != nullptr) {
            drawn = RigidRender_DrawThroughPool(task, clipRects);
        } else if (Sector_InteriorDrawing) {
            drawn = rigidrender_modelDraw(task) != 0;
        } else {
            return;
        }
    }
    if (!drawn) {
        RigidRender_CallDrawRigidMesh(task, RIGIDOBJ_PASS_NORMAL, 1);
    }
    MagicObjEnterMessage enter{data, &object->model.base.obj.position, &object->model.orientation, 1};
    RigidRender_SendToAttached(task, MagicObjEnter_Event, &enter);
}

void RigidObj_DrawEnvmapHandler(QTask* task, void*) { RigidRender_CallDrawRigidMesh(task, RIGIDOBJ_PASS_ENVMAP, 0); }

/*
RigidObj_EnumerateEnvmapHandler: collects the object (when asked) with its
kind, then passes the record on to what it carries: magic objects, the
objects of its sector and its children.
*/
void RigidObj_EnumerateEnvmapHandler(QTask* task, void* data) {
    EnvmapEnumeration* record = static_cast<EnvmapEnumeration*>(data);
    if (record == nullptr || !(record->flags & ENVMAP_ENUM_COLLECT)) {
        return;
    }
    RigidDynCubeObj* object = AsRigid(task);
    MeshRenderObject view{object->model.base.obj.position, object->model.base.obj.radius, nullptr,
                          object->model.model};
    MeshTransparentArgs args{&view, 0, 0};
    RenderMode_CallMethod(RenderMode_GetCurrent(), MeshRender_GetIsTransparent(), &args);
    EnvmapEntryList_Append(record->entries, task, args.transparent ? 3 : 2);
    QTask* container = object->model.magicContainer;
    if (container != nullptr) {
        Task_SendEventToChildren(container, EnumerateEnvmap_Event, record);
    }
    if (RigidRender_IsType(task, SectorObject_Type)) {
        int32_t count = SectorObject_GetObjectCount(task);
        for (int32_t i = 0; i < count; i++) {
            QTask* registered = SectorObject_GetObject(task, i);
            if (registered != nullptr) {
                Task_SendEvent(registered, EnumerateEnvmap_Event, record);
            }
        }
    }
    Task_SendEventToChildren(task, EnumerateEnvmap_Event, record);
}

/*
EnvmapEntryList_Append: defends the caller's array: a list without a grow
step keeps its capacity and drops what does not fit.
*/
int EnvmapEntryList_Append(EnvmapEntryList* list, QTask* object, int32_t kind) {
    if (list == nullptr || (list->items == nullptr && list->growStep <= 0)) {
        return 0;
    }
    if (list->count >= list->capacity) {
        if (list->growStep <= 0) {
            return 0;
        }
        int32_t capacity = list->capacity + list->growStep;
        void* grown = std::realloc(list->items, sizeof(EnvmapEntry) * static_cast<size_t>(capacity));
        if (grown == nullptr) {
            return 0;
        }
        list->items = static_cast<EnvmapEntry*>(grown);
        list->capacity = capacity;
    }
    list->items[list->count++] = {object, kind};
    return 1;
}

void RigidObj_BoundingSphereHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    const Mesh* mesh = RigidRender_MeshOf(object);
    BoundingSphereAnswer* answer = static_cast<BoundingSphereAnswer*>(data);
    if (mesh == nullptr || answer == nullptr) {
        return;
    }
    Vec3 c{mesh->header.sphereCentre[0], mesh->header.sphereCentre[1], mesh->header.sphereCentre[2]};
    Vec3 turned = Matrix_Transform(object->model.orientation, c);
    const Vec3d& p = object->model.base.obj.position;
    answer->centre[0] = p.x + turned.x;
    answer->centre[1] = p.y + turned.y;
    answer->centre[2] = p.z + turned.z;
    answer->radius = mesh->header.sphereRadius;
}

// ---------------------------------------------------------------------------
// Nearest visible depth
// ---------------------------------------------------------------------------

void Clip_ProjectVertex(ClipVertex* v, float nearDistance) {
    if (v->z < nearDistance) {
        v->outcode = CLIP_NEAR;
        v->invZ = v->z > 0.0f ? 1.0f / v->z : 0.0f;
        return;
    }
    const TransContext* context = TransContext_GetActive();
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    v->invZ = 1.0f / v->z;
    v->sx = v->x * context->scaleX * v->invZ + context->centreX;
    v->sy = v->y * context->scaleY * v->invZ + context->centreY;
    v->outcode = (v->sx < clip.left ? CLIP_LEFT : 0) | (v->sy < clip.top ? CLIP_TOP : 0) |
                 (v->sx > clip.right ? CLIP_RIGHT : 0) | (v->sy > clip.bottom ? CLIP_BOTTOM : 0);
}

namespace {

// The screen bits of a point lying on the edge `edge` (that bit stays clear).
int32_t Clip_ScreenBits(float sx, float sy, int32_t edge) {
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    int32_t bits = (sx < clip.left ? CLIP_LEFT : 0) | (sy < clip.top ? CLIP_TOP : 0) |
                   (sx > clip.right ? CLIP_RIGHT : 0) | (sy > clip.bottom ? CLIP_BOTTOM : 0);
    return bits & ~edge;
}

// The point of edge a-b on the near plane.
ClipVertex Clip_NearPoint(const ClipVertex& a, const ClipVertex& b, float nearDistance) {
    float t = (nearDistance - a.z) / (b.z - a.z);
    ClipVertex p{};
    p.x = a.x + (b.x - a.x) * t;
    p.y = a.y + (b.y - a.y) * t;
    p.z = nearDistance;
    // On the plane itself the vertex is not nearer than the near distance.
    Clip_ProjectVertex(&p, nearDistance);
    return p;
}

// The point of edge a-b on the screen edge `edge`; 1 / z runs linearly in screen space.
ClipVertex Clip_EdgePoint(const ClipVertex& a, const ClipVertex& b, int32_t edge) {
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    bool vertical = edge == CLIP_LEFT || edge == CLIP_RIGHT;
    float line = edge == CLIP_LEFT ? clip.left : edge == CLIP_TOP ? clip.top : edge == CLIP_RIGHT ? clip.right : clip.bottom;
    float from = vertical ? a.sx : a.sy;
    float to = vertical ? b.sx : b.sy;
    float t = (line - from) / (to - from);
    ClipVertex p{};
    p.sx = vertical ? line : a.sx + (b.sx - a.sx) * t;
    p.sy = vertical ? a.sy + (b.sy - a.sy) * t : line;
    p.invZ = a.invZ + (b.invZ - a.invZ) * t;
    p.z = p.invZ > 0.0f ? 1.0f / p.invZ : a.z;
    p.outcode = Clip_ScreenBits(p.sx, p.sy, edge);
    return p;
}

struct ClipDepthGuard {
    ClipDepthGuard() {
        rigidrender_clipDepth++;
        rigidrender_clipMaxDepth = std::max(rigidrender_clipMaxDepth, rigidrender_clipDepth);
    }
    ~ClipDepthGuard() { rigidrender_clipDepth--; }
};

/*
Clip_Plane: cuts the triangle t at one plane (bit `bit`): with two vertices
outside they move along their edges to the inside one; with one outside the
quadrilateral that is left splits into two triangles, one handed to a new
clip from the next plane on (`next`), the other kept in t. Returns false when
nothing of t is left.
*/
template <typename Cut>
bool Clip_Plane(ClipVertex* t, int32_t bit, Cut cut, const ClipSink* sink, float nearDistance, int32_t next) {
    int outside = 0;
    for (int i = 0; i < 3; i++) {
        outside += (t[i].outcode & bit) ? 1 : 0;
    }
    if (outside == 3) {
        return false;
    }
    if (outside == 2) {
        int in = !(t[0].outcode & bit) ? 0 : !(t[1].outcode & bit) ? 1 : 2;
        for (int i = 0; i < 3; i++) {
            if (i != in) {
                t[i] = cut(t[i], t[in]);
            }
        }
    } else if (outside == 1) {
        int out = (t[0].outcode & bit) ? 0 : (t[1].outcode & bit) ? 1 : 2;
        const ClipVertex p = t[(out + 1) % 3];
        const ClipVertex q = t[(out + 2) % 3];
        ClipVertex e1 = cut(t[out], p);
        ClipVertex e2 = cut(t[out], q);
        // Quadrilateral e1, p, q, e2: (e1, p, q) goes on by itself, (e1, q, e2) stays.
        ClipVertex first[3] = {e1, p, q};
        Clip_Continue(first, sink, nearDistance, next);
        t[0] = e1;
        t[1] = q;
        t[2] = e2;
    }
    return !(t[0].outcode & t[1].outcode & t[2].outcode);
}

constexpr int32_t CLIP_ORDER[5] = {CLIP_NEAR, CLIP_LEFT, CLIP_TOP, CLIP_RIGHT, CLIP_BOTTOM};

}  // namespace

// Clips t against the planes from CLIP_ORDER[from] on and hands what is left to the sink.
static void Clip_Continue(ClipVertex* t, const ClipSink* sink, float nearDistance, int32_t from) {
    ClipDepthGuard guard;
    if (t[0].outcode & t[1].outcode & t[2].outcode) {
        return;
    }
    for (int32_t step = from; step < 5; step++) {
        int32_t bit = CLIP_ORDER[step];
        bool left;
        if (bit == CLIP_NEAR) {
            left = Clip_Plane(
                t, bit, [nearDistance](const ClipVertex& a, const ClipVertex& b) { return Clip_NearPoint(a, b, nearDistance); },
                sink, nearDistance, step + 1);
        } else {
            left = Clip_Plane(
                t, bit, [bit](const ClipVertex& a, const ClipVertex& b) { return Clip_EdgePoint(a, b, bit); }, sink,
                nearDistance, step + 1);
        }
        if (!left) {
            return;
        }
    }
    sink->emit(t, sink->user);
}

void Clip_Triangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, float nearDistance,
                   const ClipSink* sink) {
    ClipVertex t[3] = {*a, *b, *c};
    Clip_Continue(t, sink, nearDistance, 0);
}

// Lowers the best depth with a surviving triangle's vertices.
static void Clip_LowerDepth(const ClipVertex* t, void* user) {
    float* best = static_cast<float*>(user);
    for (int i = 0; i < 3; i++) {
        if (t[i].invZ > 0.0f) {
            *best = std::min(*best, 1.0f / t[i].invZ);
        }
    }
}

void Clip_NearestDepth(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, float* best,
                       float nearDistance) {
    const ClipSink sink{Clip_LowerDepth, best};
    Clip_Triangle(a, b, c, nearDistance, &sink);
}

int32_t Clip_GetMaxDepth() { return rigidrender_clipMaxDepth; }
void Clip_ResetMaxDepth() { rigidrender_clipMaxDepth = 0; }

int32_t Clip_MeshVertices(ClipVertex* vertices, int32_t count, float* best, float nearDistance) {
    int32_t outside = 0;
    for (int32_t i = 0; i < count; i++) {
        Clip_ProjectVertex(&vertices[i], nearDistance);
        if (vertices[i].outcode == 0) {
            *best = std::min(*best, vertices[i].z);
        } else {
            outside++;
        }
    }
    return outside;
}

/*
Clip_MeshFaces: triangles wholly inside were covered by their vertices and
triangles wholly outside one edge show nothing; the rest are clipped when
one of their vertices is nearer than the best depth.
*/
void Clip_MeshFaces(const Mesh* mesh, const ClipVertex* vertices, int32_t count, float* best, float nearDistance) {
    MeshChunk faces = Mesh_FindChunk(mesh->container, MESHCHUNK_FACE);
    MeshChunk groups = Mesh_FindChunk(mesh->container, MESHCHUNK_REND);
    if (faces.data == nullptr || groups.data == nullptr) {
        return;
    }
    uint32_t size = mesh->header.kind == MESH_KIND_LIGHTMAPPED ? MESH_GROUP_SIZE_LIGHTMAPPED : MESH_GROUP_SIZE;
    int32_t groupCount = Mesh_GetGroupCount(mesh);
    for (int32_t g = 0; g < groupCount; g++) {
        uint64_t at = static_cast<uint64_t>(g) * size + 16;
        if (at + 4 > groups.length) {
            break;
        }
        uint32_t start = Byte_ReadU16LE(groups.data + at);
        uint32_t triangles = Byte_ReadU16LE(groups.data + at + 2);
        for (uint32_t k = 0; k < triangles; k++) {
            uint64_t f = (static_cast<uint64_t>(start) + 3ull * k) * 2;
            // Defends against a group that names faces past the FACE chunk or past the vertices.
            if (f + 6 > faces.length) {
                break;
            }
            uint32_t i0 = Byte_ReadU16LE(faces.data + f);
            uint32_t i1 = Byte_ReadU16LE(faces.data + f + 2);
            uint32_t i2 = Byte_ReadU16LE(faces.data + f + 4);
            if (i0 >= uint32_t(count) || i1 >= uint32_t(count) || i2 >= uint32_t(count)) {
                continue;
            }
            const ClipVertex& a = vertices[i0];
            const ClipVertex& b = vertices[i1];
            const ClipVertex& c = vertices[i2];
            if ((a.outcode | b.outcode | c.outcode) == 0 || (a.outcode & b.outcode & c.outcode) != 0) {
                continue;
            }
            if (a.z < *best || b.z < *best || c.z < *best) {
                Clip_NearestDepth(&a, &b, &c, best, nearDistance);
            }
        }
    }
}

/*
RigidObj_GetClosestVertexHandler: the sphere first (outside the view or
wholly behind the best depth: nothing to look at), then the vertices and
the triangles that reach out of the view.
*/
void RigidObj_GetClosestVertexHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    ClosestVertexQuery* query = static_cast<ClosestVertexQuery*>(data);
    const Mesh* mesh = RigidRender_MeshOf(object);
    if (query == nullptr || object->word2 != 1 || mesh == nullptr) {
        return;
    }
    const TransContext* context = TransContext_GetActive();
    const float* r = context->rotation;
    const Matrix33& o = object->model.orientation;
    const Vec3& s = object->model.scale;
    const Vec3d& p = object->model.base.obj.position;
    float relative[3] = {float(p.x - context->position.x), float(p.y - context->position.y),
                         float(p.z - context->position.z)};
    Vec3 c = Matrix_Transform(o, Vec3{mesh->header.sphereCentre[0], mesh->header.sphereCentre[1],
                                      mesh->header.sphereCentre[2]});
    float world[3] = {relative[0] + c.x, relative[1] + c.y, relative[2] + c.z};
    float centre[3];
    for (int row = 0; row < 3; row++) {
        centre[row] = r[row * 3] * world[0] + r[row * 3 + 1] * world[1] + r[row * 3 + 2] * world[2];
    }
    float radius = mesh->header.sphereRadius * std::max({s.x, s.y, s.z});
    if (MeshRender_ExcludeObject(centre, radius, nullptr) || centre[2] - radius > query->depth) {
        return;
    }
    float best = query->depth;
    MeshChunk vrtx = Mesh_FindChunk(mesh->container, MESHCHUNK_VRTX);
    uint32_t stride = mesh->header.kind == MESH_KIND_RIGID         ? MESH_VERTEX_SIZE_RIGID
                      : mesh->header.kind == MESH_KIND_LIGHTMAPPED ? MESH_VERTEX_SIZE_LIGHTMAPPED
                                                                   : 0;
    if (stride != 0 && vrtx.data != nullptr) {
        int32_t count = std::min<int64_t>(mesh->header.vertexCount, vrtx.length / stride);
        // The camera-space transform of a model point: R (O (s v) + position - camera).
        float m[9];
        for (int row = 0; row < 3; row++) {
            for (int col = 0; col < 3; col++) {
                float sum = 0.0f;
                for (int k = 0; k < 3; k++) {
                    sum += r[row * 3 + k] * o.m[k * 3 + col];
                }
                m[row * 3 + col] = sum * (col == 0 ? s.x : col == 1 ? s.y : s.z);
            }
        }
        float t[3];
        for (int row = 0; row < 3; row++) {
            t[row] = r[row * 3] * relative[0] + r[row * 3 + 1] * relative[1] + r[row * 3 + 2] * relative[2];
        }
        std::vector<ClipVertex> vertices(std::max(count, 0));
        for (int32_t i = 0; i < count; i++) {
            const uint8_t* at = vrtx.data + static_cast<size_t>(i) * stride;
            float v[3];
            std::memcpy(v, at, sizeof(v));
            ClipVertex& out = vertices[i];
            out.x = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + t[0];
            out.y = m[3] * v[0] + m[4] * v[1] + m[5] * v[2] + t[1];
            out.z = m[6] * v[0] + m[7] * v[1] + m[8] * v[2] + t[2];
        }
        float nearDistance = TransContext_GetNearDistance();
        Clip_MeshVertices(vertices.data(), count, &best, nearDistance);
        if (centre[2] - radius < best) {
            Clip_MeshFaces(mesh, vertices.data(), count, &best, nearDistance);
        }
    }
    query->depth = best;
    QTask* container = object->model.magicContainer;
    if (container != nullptr && GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        Task_SendEventToChildren(container, GetClosestVertex_Event, query);
    }
}
