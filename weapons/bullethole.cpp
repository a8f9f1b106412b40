// BulletHole: the decal ring of an object (see bullethole.h).
#include "weapons/bullethole.h"

#include <cmath>
#include <cstring>

#include "core/indexedpool.h"
#include "core/objectfile.h"
#include "core/ptrarray.h"
#include "core/timer.h"
#include "game/game.h"
#include "menus/config.h"
#include "render/d3dskin.h"
#include "render/meshrender.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "world/boneobj.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/rigidobj.h"
#include "world/splinesegment.h"
#include "world/worldquery.h"

uint16_t BulletHole_Type = QTASK_TYPE_UNDEFINED;
uint16_t CreateBulletHole_Event = BULLETHOLE_NO_EVENT;
PtrArray* BulletHole_Array;
IndexedPool* BulletHole_Pool;

// Ties of the millisecond clock are broken by the order of use.
static uint32_t bullethole_useSequence;

/*
BulletHole_Touch: stamps the time of last use. The sequence number held
beside it orders uses within one millisecond, so the least recently used
task is the same whatever the clock's resolution.
*/
static void BulletHole_Touch(BulletHole* hole) {
    hole->lastUse = static_cast<int32_t>(Timer_GetTime());
    hole->useSequence = ++bullethole_useSequence;
}

BulletHole* BulletHole_Find(const QTask* object) {
    for (int i = 0; BulletHole_Array != nullptr && i < PtrArray_Count(BulletHole_Array); i++) {
        BulletHole* hole = static_cast<BulletHole*>(PtrArray_Get(BulletHole_Array, i));
        if (hole->object == object) {
            return hole;
        }
    }
    return nullptr;
}

int32_t BulletHole_GetCount() { return BulletHole_Array != nullptr ? PtrArray_Count(BulletHole_Array) : 0; }

// A world point into the object's frame: the transpose of its orientation.
static Vec3 BulletHole_ToObject(const Vec3d& p, const Vec3d* position, const Matrix33* o) {
    const double d[3] = {p.x - position->x, p.y - position->y, p.z - position->z};
    const float* m = o->m;
    return {static_cast<float>(m[0] * d[0] + m[3] * d[1] + m[6] * d[2]),
            static_cast<float>(m[1] * d[0] + m[4] * d[1] + m[7] * d[2]),
            static_cast<float>(m[2] * d[0] + m[5] * d[1] + m[8] * d[2])};
}

/*
BulletHole_Fill: one decal from the request. The quad lies 3 mm out along
the normal, ±size across the surface. Each corner is probed with a short
line through the surface below it (from 3 mm above the corner to 3 mm
into the surface, along the normal: the trace result carries no shot
direction); a corner over empty space (an edge, a hole) leaves the whole
decal unused, since half a quad in the air shows as a floating patch.
*/
static void BulletHole_Fill(BulletHole* hole, BulletHoleDecal* decal, const BulletHoleRequest* request,
                            const Vec3d* position, const Matrix33* orientation) {
    const TraceResult* r = request->result;
    decal->texture = request->texture;
    decal->size = request->size;
    decal->point = {static_cast<float>(r->point.x), static_cast<float>(r->point.y), static_cast<float>(r->point.z)};
    decal->normal = Vec3_Normalised(r->normal);
    const float shade = r->light * 0.5f;
    decal->shade[0] = decal->shade[1] = decal->shade[2] = shade;
    decal->inUse = BULLETHOLE_IN_USE;
    Matrix33 frame;
    Matrix_FromDirection3(decal->normal, &frame);
    const Vec3 u{frame.m[0], frame.m[3], frame.m[6]};
    const Vec3 v{frame.m[1], frame.m[4], frame.m[7]};
    const Vec3& n = decal->normal;
    const float s = request->size;
    static constexpr float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    CubeWorld* world = Game_GetCurrentWorld();
    for (int c = 0; c < 4; c++) {
        const float a = signs[c][0] * s, b = signs[c][1] * s;
        const Vec3d corner{r->point.x + u.x * a + v.x * b + n.x * BULLETHOLE_LIFT,
                           r->point.y + u.y * a + v.y * b + n.y * BULLETHOLE_LIFT,
                           r->point.z + u.z * a + v.z * b + n.z * BULLETHOLE_LIFT};
        decal->corners[c] = BulletHole_ToObject(corner, position, orientation);
        if (world == nullptr || decal->inUse != BULLETHOLE_IN_USE) {
            continue;
        }
        const Vec3d from{corner.x + n.x * BULLETHOLE_LIFT, corner.y + n.y * BULLETHOLE_LIFT,
                         corner.z + n.z * BULLETHOLE_LIFT};
        const Vec3d to{corner.x - n.x * BULLETHOLE_PROBE, corner.y - n.y * BULLETHOLE_PROBE,
                       corner.z - n.z * BULLETHOLE_PROBE};
        if (World_LineOfSight(world, &from, &to, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu, WORLDQUERY_LOS_OBJECTS,
                              nullptr)) {
            decal->inUse = BULLETHOLE_NOT_IN_USE;
        }
    }
    hole->dirty = 1;
}

// The decal list's GetObjectBoundingSphere answer: the decorated object's sphere.
static void BulletHole_BoundingSphere(QTask* task, void* data) {
    BulletHole* hole = reinterpret_cast<BulletHole*>(task);
    if (hole->object != nullptr) {
        Task_SendEvent(hole->object, GetObjectBoundingSphere_Event, data);
    }
}

/*
BulletHole_Evict: deletes the task used longest ago (signed time
difference, then the use order), making room for another object's decals.
*/
static void BulletHole_Evict() {
    BulletHole* oldest = nullptr;
    for (int i = 0; i < PtrArray_Count(BulletHole_Array); i++) {
        BulletHole* hole = static_cast<BulletHole*>(PtrArray_Get(BulletHole_Array, i));
        if (oldest == nullptr) {
            oldest = hole;
            continue;
        }
        const int32_t d = Timer_Diff(static_cast<uint32_t>(hole->lastUse), static_cast<uint32_t>(oldest->lastUse));
        if (d < 0 || (d == 0 && static_cast<int32_t>(hole->useSequence - oldest->useSequence) < 0)) {
            oldest = hole;
        }
    }
    if (oldest != nullptr) {
        Task_Delete(&oldest->task);
    }
}

/*
BulletHole_Add: the decal ring's one entry point. A hit close to an
existing decal facing the same way adds nothing (the hole is already
there); a full ring overwrites its oldest decal.
*/
BulletHole* BulletHole_Add(QTask* object, const BulletHoleRequest* request, const Vec3d* position,
                           const Matrix33* orientation) {
    if (object == nullptr || request == nullptr || request->result == nullptr || BulletHole_Array == nullptr ||
        BulletHole_Type == QTASK_TYPE_UNDEFINED) {
        return nullptr;
    }
    const TraceResult* r = request->result;
    BulletHole* hole = BulletHole_Find(object);
    int32_t index = 0;
    if (hole != nullptr) {
        const Vec3 n = Vec3_Normalised(r->normal);
        for (int k = 0; k < hole->count; k++) {
            int32_t i = hole->newest - k;
            i = i < 0 ? i + BULLETHOLE_DECALS : i;
            const BulletHoleDecal& d = hole->decals[i];
            if (d.inUse != BULLETHOLE_IN_USE) {
                continue;
            }
            const double dx = d.point.x - r->point.x, dy = d.point.y - r->point.y, dz = d.point.z - r->point.z;
            const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (distance < BULLETHOLE_NEAR_SIZES * d.size && Vec3_Dot(d.normal, n) > BULLETHOLE_NEAR_DOT) {
                return nullptr;
            }
        }
        if (hole->count < BULLETHOLE_DECALS) {
            index = hole->count++;
        } else {
            index = hole->ring;
            hole->ring = hole->ring == BULLETHOLE_DECALS - 1 ? 0 : hole->ring + 1;
        }
    } else {
        if (PtrArray_Count(BulletHole_Array) >= BULLETHOLE_MAX_TASKS) {
            BulletHole_Evict();
        }
        hole = reinterpret_cast<BulletHole*>(Task_Create(BulletHole_Type, object, nullptr));
        std::memset(reinterpret_cast<uint8_t*>(hole) + sizeof(QTask), 0, sizeof(BulletHole) - sizeof(QTask));
        for (BulletHoleDecal& d : hole->decals) {
            d.inUse = BULLETHOLE_NOT_IN_USE;
        }
        hole->object = object;
        PtrArray_Add(BulletHole_Array, hole);
        BulletHole** slot = static_cast<BulletHole**>(IndexedPool_Alloc(BulletHole_Pool));
        *slot = hole;
        hole->slot = slot;
        const PolyListCreateValues values{POLYLIST_DOUBLE_TEXTURE, {0, 0}};
        // Outside the task tree: the ring deletes it in its own Delete.
        hole->list = PolyListDynCubeObj_Create(nullptr, position, orientation, hole->polygons, 0, 0, 0, 1,
                                               Game_GetCurrentWorld(), &values);
        hole->list->creator = Task_NewRef(&hole->task);
        hole->count = 1;
        index = 0;
    }
    hole->newest = index;
    BulletHole_Fill(hole, &hole->decals[index], request, position, orientation);
    BulletHole_Touch(hole);
    return hole;
}

/*
BulletHole_Rebuild: two triangles for each decal in use, up to the
triangle cap, each corner with its texture coordinate.
*/
static void BulletHole_Rebuild(BulletHole* hole) {
    int32_t t = 0;
    static constexpr int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
    static constexpr float cornerUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < BULLETHOLE_DECALS; i++) {
        BulletHoleDecal& d = hole->decals[i];
        if (d.inUse != BULLETHOLE_IN_USE) {
            continue;
        }
        for (int k = 0; k < 2 && t < BULLETHOLE_MAX_TRIANGLES && t < BULLETHOLE_DECALS * 2; k++, t++) {
            PolyListPolygon& p = hole->polygons[t];
            std::memset(&p, 0, sizeof(p));
            for (int j = 0; j < 3; j++) {
                const int c = tri[k][j];
                p.positions[j] = &d.corners[c].x;
                p.colours[j] = d.shade;
                p.uv[j * 2] = cornerUv[c][0];
                p.uv[j * 2 + 1] = cornerUv[c][1];
                p.alpha[j] = 1.0f;
            }
            p.texture = d.texture;
        }
    }
    hole->triangles = t;
    hole->list->count = t;
    hole->dirty = 0;
}

// MagicObjEnter: the decorated object is being drawn; the decals follow its pose.
static void BulletHole_Enter(QTask* task, void* data) {
    BulletHole* hole = reinterpret_cast<BulletHole*>(task);
    const MagicObjEnterMessage* message = static_cast<const MagicObjEnterMessage*>(data);
    if (hole->list == nullptr) {
        return;
    }
    if (hole->dirty) {
        BulletHole_Rebuild(hole);
    }
    if (message != nullptr && message->position != nullptr && message->orientation != nullptr) {
        hole->list->base.obj.position = *message->position;
        hole->list->orientation = *message->orientation;
    }
    PolyListDynCubeObj_Enter(&hole->list->base.obj.task, nullptr);
}

// Delete: leaves the list and the pool and takes the render child along.
static void BulletHole_Delete(QTask* task, void*) {
    BulletHole* hole = reinterpret_cast<BulletHole*>(task);
    if (BulletHole_Array != nullptr) {
        PtrArray_Remove(BulletHole_Array, hole);
    }
    if (BulletHole_Pool != nullptr && hole->slot != nullptr) {
        IndexedPool_FreeElement(BulletHole_Pool, hole->slot);
        hole->slot = nullptr;
    }
    if (hole->list != nullptr) {
        Task_Delete(&hole->list->base.obj.task);
        hole->list = nullptr;
    }
}

// ChangeModel: the decals belong to the old surface; they go.
static void BulletHole_ChangeModel(QTask* task, void*) { Task_Delete(task); }

void BulletHole_DeleteAll() {
    while (BulletHole_Array != nullptr && PtrArray_Count(BulletHole_Array) > 0) {
        Task_Delete(static_cast<QTask*>(PtrArray_Get(BulletHole_Array, PtrArray_Count(BulletHole_Array) - 1)));
    }
}

// --- CreateBulletHole on the object types -------------------------------------------

static void BulletHole_RigidCreate(QTask* task, void* data) {
    RigidDynCubeObj* rigid = reinterpret_cast<RigidDynCubeObj*>(task);
    BulletHole_Add(task, static_cast<const BulletHoleRequest*>(data), &rigid->model.base.obj.position,
                   &rigid->model.orientation);
}

static void BulletHole_SplineCreate(QTask* task, void* data) {
    SplineObjSegment* segment = reinterpret_cast<SplineObjSegment*>(task);
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    BulletHole_Add(task, static_cast<const BulletHoleRequest*>(data), &segment->rigid.model.base.obj.position,
                   &identity);
}

/*
BulletHole_SkinCreate: a skinned body bends with its bones, so a flat quad
cannot stay on it; the render mode marks the hit on the skin itself
(MarkBoneHit), and only when the player allows blood.
*/
static void BulletHole_SkinCreate(QTask* task, void* data) {
    const BulletHoleRequest* request = static_cast<const BulletHoleRequest*>(data);
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    const int32_t method = MeshRender_GetMarkBoneHit();
    if (request == nullptr || request->result == nullptr || profile == nullptr || profile->blood == 0 || method < 0 ||
        RenderMode_GetCurrent() < 0) {
        return;
    }
    const TraceResult* r = request->result;
    D3DMeshBoneHit hit{task,
                       {static_cast<float>(r->point.x), static_cast<float>(r->point.y), static_cast<float>(r->point.z)},
                       r->reserved1};
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), method, &hit);
}

void BulletHole_Register() {
    const uint16_t root = QTask_GetTypeID();
    BulletHole_Type = TaskType_Create(0, sizeof(BulletHole), "BulletHole", root);
    // Short-lived (or rebuilt by the hits of a loaded game): never saved.
    TaskType_SetAllowSaveNone(BulletHole_Type);
    CreateBulletHole_Event = TaskEvent_Create(root, "CreateBulletHole");
    TaskType_SetHandlerNoArg(BulletHole_Type, QTASK_EVENT_DELETE, BulletHole_Delete);
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(BulletHole_Type, MagicObjEnter_Event, BulletHole_Enter);
    }
    const uint16_t changeModel = MeshRender_GetChangeModelEvent();
    if (changeModel < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(BulletHole_Type, changeModel, BulletHole_ChangeModel);
    }
    if (GetObjectBoundingSphere_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(BulletHole_Type, GetObjectBoundingSphere_Event, BulletHole_BoundingSphere);
    }
    TaskType_SetHandler(RigidDynCubeObj_GetTypeID(), CreateBulletHole_Event, BulletHole_RigidCreate);
    TaskType_SetHandler(SplineObjSegment_Type, CreateBulletHole_Event, BulletHole_SplineCreate);
    TaskType_SetHandler(BoneDynCubeObj_GetTypeID(), CreateBulletHole_Event, BulletHole_SkinCreate);
    BulletHole_Array = PtrArray_Create(BULLETHOLE_MAX_TASKS, BULLETHOLE_MAX_TASKS, 0);
    BulletHole_Pool = IndexedPool_Create(BULLETHOLE_POOL_GROWTH, sizeof(BulletHole*), alignof(BulletHole*),
                                         BULLETHOLE_POOL_GROWTH, 0);
}

void BulletHole_DeleteStoresTypeAndEvent() {
    BulletHole_DeleteAll();
    PtrArray_Destroy(BulletHole_Array);
    BulletHole_Array = nullptr;
    IndexedPool_Destroy(BulletHole_Pool);
    BulletHole_Pool = nullptr;
    TaskType_DeleteAndClear(&BulletHole_Type);
    TaskEvent_DeleteAndClear(&CreateBulletHole_Event);
    CreateBulletHole_Event = BULLETHOLE_NO_EVENT;
}

uint16_t BulletHole_GetCreateEvent() { return CreateBulletHole_Event; }
