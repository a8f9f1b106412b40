// Portal visibility: the portal records of meshes, the building's walk over
// its rooms each frame, the projection and clipping of portals to screen
// rectangles, and the drawing of the rooms reached.
#include "environment/portal.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/indexedpool.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "render/frustum.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cameracube.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"

namespace {

// One room reached by the running walk: the union of its rectangles, and the
// rectangles it was walked on from (a later one inside any of these is skipped).
struct PortalVisible {
    SectorRect unionRect;
    Sector* room;
    int32_t lod;
    std::vector<SectorRect> walked;
};

SectorObject* portal_building;            // the building whose walk runs (or ran last)
std::vector<PortalVisible> portal_visible;
std::vector<Sector*> portal_stack;
std::vector<PortalReached> portal_reached;
std::vector<ClipVertex> portal_vertices;  // the projected vertices of one portal (kept between calls)
int32_t portal_frame = 1;
int32_t portal_visitCount;               // Sector_VisitWithRect calls this frame (a walk's cost)

// The exterior rectangles of the building that holds the camera, for this frame.
int32_t portal_cameraInside;  // the camera's building walked this frame
int32_t portal_exteriorStored;
std::vector<SectorRect> portal_exteriorRects;
SectorRect portal_exteriorUnion;
SectorView portal_outdoorView;

// Clip-plane sets saved by the walks of this frame (the rooms draw with their building's).
std::vector<FrustumPlaneSet> portal_savedPlanes;

uint16_t portal_filter[2] = {QTASK_TYPE_UNDEFINED, QTASK_TYPE_UNDEFINED};
int32_t portal_filterActive;

QTask* AsTask(Sector* room) { return &room->rigid.model.base.obj.task; }

// Mesh portal tables: record, triangle and vertex counts as the chunks hold them.
int32_t Portal_RecordRoom(const Mesh* mesh) {
    return mesh->slots.portals != nullptr ? int32_t(mesh->slots.portalLength / PORTAL_RECORD_SIZE) : 0;
}
int32_t Portal_TriangleRoom(const Mesh* mesh) {
    return mesh->slots.portalFaces != nullptr ? int32_t(mesh->slots.portalFaceLength / PORTAL_TRIANGLE_SIZE) : 0;
}
int32_t Portal_VertexRoom(const Mesh* mesh) {
    return mesh->slots.portalVertices != nullptr ? int32_t(mesh->slots.portalVertexLength / PORTAL_VERTEX_SIZE)
                                                 : 0;
}

// Why a record cannot be used (NULL: it can).
const char* Portal_Fault(const Mesh* mesh, int32_t index, PortalRecord* out) {
    if (index < 0 || index >= Portal_RecordRoom(mesh)) {
        return "record outside the portal table";
    }
    const uint8_t* r = mesh->slots.portals + size_t(index) * PORTAL_RECORD_SIZE;
    out->firstVertex = int32_t(Byte_ReadU32LE(r));
    out->vertexCount = int32_t(Byte_ReadU32LE(r + 4));
    out->firstTriangle = int32_t(Byte_ReadU32LE(r + 8));
    out->triangleCount = int32_t(Byte_ReadU32LE(r + 12));
    out->id = int32_t(Byte_ReadU32LE(r + 16));
    if (out->id < 0 || out->id >= SECTOR_MAX_PORTAL_ID) {
        return "id outside 0 to 63";
    }
    const int64_t vertices = Portal_VertexRoom(mesh), triangles = Portal_TriangleRoom(mesh);
    if (out->firstVertex < 0 || out->vertexCount <= 0 || int64_t(out->firstVertex) + out->vertexCount > vertices) {
        return "vertex range outside the mesh";
    }
    if (out->firstTriangle < 0 || out->triangleCount <= 0 ||
        int64_t(out->firstTriangle) + out->triangleCount > triangles) {
        return "triangle range outside the mesh";
    }
    for (int32_t t = 0; t < out->triangleCount; t++) {
        int32_t v[3];
        Portal_GetTriangle(mesh, out->firstTriangle + t, v);
        for (int32_t k : v) {
            if (k < out->firstVertex || k >= out->firstVertex + out->vertexCount) {
                return "triangle vertex outside the portal's vertices";
            }
        }
    }
    return nullptr;
}

bool Portal_OnStack(const Sector* room) {
    return std::find(portal_stack.begin(), portal_stack.end(), room) != portal_stack.end();
}

// The building whose interior holds a room (the room itself when it is one).
SectorObject* Portal_BuildingOf(Sector* room) {
    QTask* task = AsTask(room);
    if (Sector_IsBuilding(task)) {
        return reinterpret_cast<SectorObject*>(task);
    }
    QTask* parent = task->parent;
    if (parent != nullptr && MagicObjContainer_Type != QTASK_TYPE_UNDEFINED &&
        TaskType_IsA(parent->type, MagicObjContainer_Type)) {
        return SectorObject_From(reinterpret_cast<MagicObjContainer*>(parent)->owner);
    }
    return nullptr;
}

void Portal_Widen(SectorRect* into, const SectorRect& by) {
    into->x0 = std::min(into->x0, by.x0);
    into->y0 = std::min(into->y0, by.y0);
    into->x1 = std::max(into->x1, by.x1);
    into->y1 = std::max(into->y1, by.y1);
}

void Portal_WidenByTriangle(const ClipVertex* t, void* user) {
    SectorRect* accumulator = static_cast<SectorRect*>(user);
    for (int i = 0; i < 3; i++) {
        Portal_Widen(accumulator, SectorRect{t[i].sx, t[i].sy, t[i].sx, t[i].sy});
    }
}

/*
Sector_QueueDraw: the building that holds the camera keeps the rectangles of
its own (exterior) portals for everything outside and hands them to the
frustum; the room is marked drawn, and drawn at once when it is the building
itself, else queued on its draw queue.
*/
void Sector_QueueDraw(const PortalVisible& entry) {
    Sector* room = entry.room;
    QTask* task = AsTask(room);
    const bool isBuilding = portal_building != nullptr && room == &portal_building->sector;
    if (isBuilding && CameraCube_GetCameraInterior() == task) {
        portal_exteriorRects.clear();
        for (int32_t i = 0; room->seen != nullptr && i < IndexedPool_Count(room->seen); i++) {
            portal_exteriorRects.push_back(*static_cast<const SectorRect*>(IndexedPool_Get(room->seen, i)));
        }
        portal_exteriorUnion = entry.unionRect;
        portal_exteriorStored = 1;
        const ViewportClip& clip = Viewport_GetCurrent()->clip;
        const float first[2] = {clip.left, clip.top}, second[2] = {clip.right, clip.bottom};
        Frustum_SetClipRects(first, second, room->seen);
    }
    Sector_MarkDrawn(room);
    room->rigid.model.base.sector = task;
    portal_reached.push_back({room, entry.lod});
    if (isBuilding) {
        Sector_EnterHandler(task, nullptr);
    } else {
        DynCubeObj_QueueEnter(&room->rigid.model.base);
    }
}

// The record SetMagicObjParameters takes: the room's pose.
struct PortalMagicParameters {
    Vec3d position;
    Matrix33 orientation;
};

}  // namespace

// ---------------------------------------------------------------------------
// Portal records

int32_t Portal_GetCount(const Mesh* mesh) { return mesh != nullptr ? int32_t(mesh->header.portalCount) : 0; }

bool Portal_Get(const Mesh* mesh, int32_t index, PortalRecord* out) {
    return mesh != nullptr && index < Portal_GetCount(mesh) && Portal_Fault(mesh, index, out) == nullptr;
}

Vec3 Portal_GetVertex(const Mesh* mesh, int32_t index) {
    const uint8_t* v = mesh->slots.portalVertices + size_t(index) * PORTAL_VERTEX_SIZE;
    return {Byte_ReadF32LE(v), Byte_ReadF32LE(v + 4), Byte_ReadF32LE(v + 8)};
}

void Portal_GetTriangle(const Mesh* mesh, int32_t index, int32_t out[3]) {
    const uint8_t* t = mesh->slots.portalFaces + size_t(index) * PORTAL_TRIANGLE_SIZE;
    for (int k = 0; k < 3; k++) {
        out[k] = int32_t(Byte_ReadU32LE(t + 4 * k));
    }
}

/*
Portal_CheckModel: a record with an id of 64 or more, or with vertex or
triangle ranges outside the mesh's tables, is told once when the model is
given to a room or building; the walk then passes over it.
*/
int32_t Portal_CheckModel(const VirModel* model) {
    int32_t faults = 0;
    for (int32_t level = 0; model != nullptr && level < model->levelCount; level++) {
        const Mesh* mesh = VirModel_GetLevelMesh(model, level);
        for (int32_t i = 0; mesh != nullptr && i < Portal_GetCount(mesh); i++) {
            PortalRecord record;
            const char* fault = Portal_Fault(mesh, i, &record);
            if (fault != nullptr) {
                PC_Warning("Model \"%s\": portal %d of level %d ignored: %s\n", model->name, i, level, fault);
                faults++;
            }
        }
    }
    return faults;
}

// ---------------------------------------------------------------------------
// The walk

/*
SectorObject_EnterHandler: once per frame per building whose cube is
visited. The walk starts in the camera's room when the camera is inside,
else at the building's own portals; when the camera is inside another
building, only through that building's exterior rectangles.
*/
void SectorObject_EnterHandler(QTask* task, void*) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    Sector* self = &building->sector;
    portal_building = building;
    self->rigid.model.base.drawQueue = SECTOR_DRAW_QUEUE_BUILDING;
    ModelObj* m = &self->rigid.model;
    if (m->model == nullptr) {
        return;
    }
    Sector_ClearSeen(self);
    if (building->interior != nullptr) {
        for (QTask* c = Task_GetFirstChild(building->interior); c != nullptr; c = Task_GetNextSibling(c)) {
            if (Sector_IsRoom(c)) {
                Sector_ClearSeen(reinterpret_cast<Sector*>(c));
            }
        }
    }
    QTask* cameraBuilding = CameraCube_GetCameraInterior();
    Sector* start = self;
    if (cameraBuilding == task) {
        Sector* cameraRoom = Sector_From(CameraCube_GetCameraSector());
        start = cameraRoom != nullptr ? cameraRoom : self;
        portal_cameraInside = 1;
        portal_exteriorStored = 0;
        portal_exteriorRects.clear();
    }
    building->savedLights = Light_TakeEntries(&building->savedLightCount);
    building->savedPlaneStart = int32_t(portal_savedPlanes.size());
    building->savedPlaneCount = Frustum_GetSetCount();
    const FrustumPlaneSet* sets = Frustum_GetPlaneSets();
    for (int32_t i = 0; sets != nullptr && i < building->savedPlaneCount; i++) {
        portal_savedPlanes.push_back(sets[i]);
    }
    if (cameraBuilding != nullptr && cameraBuilding != task) {
        const std::vector<SectorRect> exterior = portal_exteriorStored ? portal_exteriorRects : std::vector<SectorRect>{};
        for (const SectorRect& rect : exterior) {
            int32_t level = ModelObj_SelectLod(m);
            if (level >= 0 && level < m->model->levelCount) {
                Sector_VisitWithRect(self, &rect, level);
            }
        }
    } else {
        int32_t level = ModelObj_SelectLod(m);
        const VirModel* startModel = start->rigid.model.model;
        if (startModel != nullptr && level >= 0 && level < startModel->levelCount) {
            const ViewportClip& clip = Viewport_GetCurrent()->clip;
            const SectorRect view{clip.left, clip.top, clip.right, clip.bottom};
            Sector_VisitWithRect(start, &view, level);
            ShadowVolume_Queue(task, &building->shadow, level);
        }
    }
    // Queueing may draw the building at once and so start further walks: work on a copy.
    const std::vector<PortalVisible> visible = portal_visible;
    portal_visible.clear();
    for (const PortalVisible& entry : visible) {
        Sector* room = entry.room;
        if (room->seen != nullptr && IndexedPool_Count(room->seen) > PORTAL_MAX_RECTS) {
            IndexedPool_Clear(room->seen);
            Sector_AddSeenRect(room, &entry.unionRect);
        }
        Sector_QueueDraw(entry);
    }
}

/*
Sector_VisitWithRect: a room reached again through a rectangle that lies
inside one it was already walked on from this walk adds nothing a second walk
from it could see: it is skipped. Without this, rooms joined in loops were
walked once per path, and the paths grow exponentially. The test is against
each earlier rectangle, not their bounding box: a rectangle in the gap
between two earlier ones shows what neither of them did.
*/
void Sector_VisitWithRect(Sector* room, const SectorRect* rect, int32_t lod) {
    auto found = std::find_if(portal_visible.begin(), portal_visible.end(),
                              [room](const PortalVisible& entry) { return entry.room == room; });
    portal_visitCount++;
    if (found != portal_visible.end()) {
        const bool covered = std::any_of(found->walked.begin(), found->walked.end(), [rect](const SectorRect& w) {
            return rect->x0 >= w.x0 && rect->y0 >= w.y0 && rect->x1 <= w.x1 && rect->y1 <= w.y1;
        });
        if (covered) {
            return;
        }
        Portal_Widen(&found->unionRect, *rect);
        found->walked.push_back(*rect);
    } else {
        portal_visible.push_back({*rect, room, lod, {*rect}});
    }
    Sector_AddSeenRect(room, rect);
    Sector_WalkPortals(room, rect, lod);
}

/*
Sector_WalkPortals: each visible portal of the room, cut to the rectangle
the room is seen through, leads into every room (and the building itself)
with a portal of the same id that is not on the current path.
*/
void Sector_WalkPortals(Sector* room, const SectorRect* rect, int32_t lod) {
    portal_stack.push_back(room);
    const Mesh* mesh = VirModel_GetLevelMesh(room->rigid.model.model, lod);
    for (int32_t i = 0; mesh != nullptr && i < Portal_GetCount(mesh); i++) {
        PortalRecord record;
        SectorRect seen;
        if (!Portal_Get(mesh, i, &record) || !Portal_ProjectToScreen(i, lod, room, rect, &seen)) {
            continue;
        }
        const SectorRect clamped{std::max(seen.x0, rect->x0), std::max(seen.y0, rect->y0),
                                 std::min(seen.x1, rect->x1), std::min(seen.y1, rect->y1)};
        auto visit = [&](Sector* candidate) {
            if (Portal_OnStack(candidate)) {
                return;
            }
            int32_t level = ModelObj_SelectLod(&candidate->rigid.model);
            if (level == -1) {
                return;
            }
            const Mesh* other = VirModel_GetLevelMesh(candidate->rigid.model.model, level);
            for (int32_t j = 0; other != nullptr && j < Portal_GetCount(other); j++) {
                PortalRecord match;
                if (Portal_Get(other, j, &match) && match.id == record.id) {
                    Sector_VisitWithRect(candidate, &clamped, level);
                }
            }
        };
        if (portal_building == nullptr) {
            continue;
        }
        visit(&portal_building->sector);
        if (portal_building->interior != nullptr) {
            for (QTask* c = Task_GetFirstChild(portal_building->interior); c != nullptr; c = Task_GetNextSibling(c)) {
                if (Sector_IsRoom(c)) {
                    visit(reinterpret_cast<Sector*>(c));
                }
            }
        }
    }
    portal_stack.pop_back();
}

/*
Portal_ProjectToScreen: a closed portal, one facing the camera from farther
than 409.6 units of its plane, or one wholly behind the near distance is not
visible; otherwise its triangles are clipped to the view and the bounding
rectangle of what is left must meet the rectangle the room is seen through.
*/
bool Portal_ProjectToScreen(int32_t portal, int32_t lod, Sector* room, const SectorRect* rect, SectorRect* out) {
    const Mesh* mesh = VirModel_GetLevelMesh(room->rigid.model.model, lod);
    PortalRecord record;
    if (!Portal_Get(mesh, portal, &record) || room->portalOpen[record.id] == 0) {
        return false;
    }
    const Matrix33& orientation = room->rigid.model.orientation;
    const Vec3d& position = room->rigid.model.base.obj.position;
    const TransContext* context = TransContext_GetActive();
    const Vec3d& camera = context->position;
    int32_t corners[3];
    Portal_GetTriangle(mesh, record.firstTriangle, corners);
    const Vec3 a = Portal_GetVertex(mesh, corners[0]);
    const Vec3 b = Portal_GetVertex(mesh, corners[1]);
    const Vec3 c = Portal_GetVertex(mesh, corners[2]);
    const Vec3 u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    Vec3 n = Matrix_Transform(orientation, Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length != 0.0f) {
        n = {n.x / length, n.y / length, n.z / length};
    }
    const Vec3 aw = Matrix_Transform(orientation, a);
    const double d[3] = {position.x + aw.x - camera.x, position.y + aw.y - camera.y, position.z + aw.z - camera.z};
    const double dn = d[0] * n.x + d[1] * n.y + d[2] * n.z;
    if (dn < 0.0) {
        // The camera's distance from the portal's plane: d less its projection on the plane.
        const double p[3] = {d[0] - dn * n.x, d[1] - dn * n.y, d[2] - dn * n.z};
        const double e[3] = {d[0] - p[0], d[1] - p[1], d[2] - p[2]};
        if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] > double(PORTAL_BEHIND_TOLERANCE_SQ)) {
            return false;
        }
    }
    portal_vertices.resize(size_t(record.vertexCount));
    bool inFront = false;
    for (int32_t k = 0; k < record.vertexCount; k++) {
        const Vec3 w = Matrix_Transform(orientation, Portal_GetVertex(mesh, record.firstVertex + k));
        const double o[3] = {position.x + w.x - camera.x, position.y + w.y - camera.y, position.z + w.z - camera.z};
        ClipVertex& cv = portal_vertices[size_t(k)];
        cv = ClipVertex{};
        const float* r = context->rotation;
        cv.x = float(r[0] * o[0] + r[1] * o[1] + r[2] * o[2]);
        cv.y = float(r[3] * o[0] + r[4] * o[1] + r[5] * o[2]);
        cv.z = float(r[6] * o[0] + r[7] * o[1] + r[8] * o[2]);
        Clip_ProjectVertex(&cv, PORTAL_NEAR);
        inFront = inFront || cv.z >= PORTAL_NEAR;
    }
    if (!inFront) {
        return false;
    }
    SectorRect accumulator{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int32_t t = 0; t < record.triangleCount; t++) {
        int32_t idx[3];
        Portal_GetTriangle(mesh, record.firstTriangle + t, idx);
        Portal_ClipTriangle(&portal_vertices[size_t(idx[0] - record.firstVertex)],
                            &portal_vertices[size_t(idx[1] - record.firstVertex)],
                            &portal_vertices[size_t(idx[2] - record.firstVertex)], &accumulator, PORTAL_NEAR);
    }
    *out = accumulator;
    return accumulator.x0 <= rect->x1 && accumulator.y0 <= rect->y1 && accumulator.x1 >= rect->x0 &&
           accumulator.y1 >= rect->y0;
}

void Portal_ClipTriangle(const ClipVertex* a, const ClipVertex* b, const ClipVertex* c, SectorRect* accumulator,
                         float nearDistance) {
    const ClipSink sink{Portal_WidenByTriangle, accumulator};
    Clip_Triangle(a, b, c, nearDistance, &sink);
}

/*
Sector_EnterHandler: the room's mesh with the lights and clip-plane sets its building saved,
then its magic objects and children take the room's pose, and its registered
objects are drawn with the room as their sector.
*/
void Sector_EnterHandler(QTask* task, void*) {
    Sector* room = reinterpret_cast<Sector*>(task);
    SectorObject* building = Portal_BuildingOf(room);
    MeshDrawRecord record{task, building != nullptr ? building->savedLights : nullptr,
                          building != nullptr ? building->savedLightCount : 0, nullptr, 0, RIGIDOBJ_PASS_NORMAL, 1, 0};
    // The clip-plane sets its building saved at its walk, which later walks may have replaced since.
    if (building != nullptr && building->savedPlaneCount > 0 && building->savedPlaneStart >= 0 &&
        size_t(building->savedPlaneStart) + size_t(building->savedPlaneCount) <= portal_savedPlanes.size()) {
        record.clipPlanes = &portal_savedPlanes[size_t(building->savedPlaneStart)];
        record.clipPlaneCount = building->savedPlaneCount;
    }
    RenderMode_CallMethod(RenderMode_GetCurrent(), MeshRender_GetDrawRigidMesh(), &record);
    PortalMagicParameters pose{room->rigid.model.base.obj.position, room->rigid.model.orientation};
    auto setParameters = [&](QTask* child) {
        if (SetMagicObjParameters_Event < QTASK_MAX_EVENTS &&
            QTask_GetHandler(SetMagicObjParameters_Event, child->type) != nullptr) {
            Task_SendEvent(child, SetMagicObjParameters_Event, &pose);
        }
    };
    if (room->rigid.model.magicContainer != nullptr) {
        for (QTask* c = Task_GetFirstChild(room->rigid.model.magicContainer); c != nullptr; c = Task_GetNextSibling(c)) {
            if (TaskType_IsA(c->type, DynCubeObj_Type)) {
                reinterpret_cast<DynCubeObj*>(c)->sector = task;
            }
            setParameters(c);
        }
    }
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
        setParameters(c);
    }
    for (int32_t i = 0; i < Sector_GetObjectCount(room); i++) {
        QTask* object = Sector_GetObject(room, i);
        reinterpret_cast<DynCubeObj*>(object)->sector = task;
        QTaskHandler enter = QTask_GetHandler(QTASK_EVENT_ENTER, object->type);
        if (enter != nullptr) {
            enter(object, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// The frame

void Portal_BeginFrame() {
    portal_frame = portal_frame + 1 > 0 ? portal_frame + 1 : 1;
    portal_reached.clear();
    portal_savedPlanes.clear();
    portal_visitCount = 0;
    Portal_EndFrame();
}

void Portal_EndFrame() {
    portal_building = nullptr;
    portal_cameraInside = 0;
    portal_exteriorStored = 0;
    portal_exteriorRects.clear();
    portal_visible.clear();
    portal_stack.clear();
}

int32_t Portal_GetFrame() { return portal_frame; }

SectorObject* Portal_GetCurrentBuilding() { return portal_building; }

const SectorView* Sector_GetOutdoorView() {
    if (!portal_cameraInside) {
        return nullptr;
    }
    portal_outdoorView = SectorView{1, int32_t(portal_exteriorRects.size()), portal_exteriorRects.data()};
    return &portal_outdoorView;
}

void Sector_SetFilter(uint16_t first, uint16_t second) {
    portal_filter[0] = first;
    portal_filter[1] = second;
    portal_filterActive = 1;
}

void Sector_ClearFilter() { portal_filterActive = 0; }

int Sector_FilterPasses(uint16_t type) {
    if (!portal_filterActive) {
        return 1;
    }
    for (uint16_t allowed : portal_filter) {
        if (allowed != QTASK_TYPE_UNDEFINED && TaskType_IsDefined(allowed) && TaskType_IsA(type, allowed)) {
            return 1;
        }
    }
    return 0;
}

int32_t Portal_GetVisitCount() { return portal_visitCount; }

int32_t Portal_GetReachedCount() { return int32_t(portal_reached.size()); }
const PortalReached* Portal_GetReached(int32_t index) {
    return index >= 0 && index < Portal_GetReachedCount() ? &portal_reached[size_t(index)] : nullptr;
}
