// Sectors: the room, building and interior-object types, the registration of
// objects with rooms, the GetSector answer, the interior sphere and the
// building's queries over its rooms.
#include "environment/sector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/indexedpool.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "environment/portal.h"
#include "game/game.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

// Ties objects to the rooms they stand in and passes events from a building on to its rooms. A
// building keeps its rooms in an interior container of its own; a vertical trace against each room
// decides which one encloses a point. Registering an object stores it twice: in a slot of the
// room's pool, from which the room's objects are listed, and in one global pool that leads from
// the object back to that slot. Both entries must come and go together. The types, the events and
// the global pool are made by the register call, which has to run before a room is created or an
// object registered.
uint16_t Sector_Type = QTASK_TYPE_UNDEFINED;
uint16_t SectorObject_Type = QTASK_TYPE_UNDEFINED;
uint16_t SectorInteriorObject_Type = QTASK_TYPE_UNDEFINED;
uint16_t RegisterInterior_Event = QTASK_EVENT_UNDEFINED;
uint16_t RemoveInterior_Event = QTASK_EVENT_UNDEFINED;
int32_t Sector_InteriorDrawing = 1;

namespace {

// One registration: the object's slot in its room's pool, the room and the
// building that answered with it.
struct SectorRegistration {
    // The address of the element inside the room's pool, not a copy of the object pointer. It
    // serves as the key when a room is emptied, so it must stay valid for as long as the
    // registration exists, and the room's pool may only be destroyed once its registrations are
    // gone.
    QTask** slot;
    Sector* room;
    SectorObject* building;
};

// Every registration of every room.
IndexedPool* sector_registrations;

// Pool growth: rooms hold a handful of objects and rectangles; the global pool many.
constexpr int SECTOR_POOL_STEP = 8;
constexpr int SECTOR_REGISTRATION_STEP = 64;

QTask* AsTask(Sector* room) { return &room->rigid.model.base.obj.task; }
QTask* AsTask(SectorObject* building) { return AsTask(&building->sector); }
// These casts, and the ones from a task back to a room or building, hold only while the base
// object is the first member at each level of the structures. A field placed before it would shift
// every pointer made this way.
DynCubeObj* AsDyn(QTask* task) { return reinterpret_cast<DynCubeObj*>(task); }
ModelObj* AsModel(QTask* task) { return reinterpret_cast<ModelObj*>(task); }

// An undefined type matches nothing, so the room and building tests answer false before the types
// are registered and after they are deleted, and a null task needs no check by the caller.
bool Sector_IsA(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}

float Sector_MaxScale(const ModelObj* object) {
    return std::max(object->scale.x, std::max(object->scale.y, object->scale.z));
}

// The largest per-axis scale times the level-0 bounding radius (1.0 without a model).
float Sector_QueryRadius(const ModelObj* object) {
    // With scales 1, 2 and 1.5 and a bounding radius of 100 the answer is 200: the largest axis is
    // applied to the whole sphere, so it still covers the model when the scale is uneven.
    const Mesh* mesh = VirModel_GetLevelMesh(object->model, 0);
    return object->model != nullptr && mesh != nullptr ? Sector_MaxScale(object) * mesh->header.sphereRadius : 1.0f;
}

// The rooms of a building's interior container, in child order.
template <typename Visit>
void Sector_ForEachRoom(SectorObject* building, Visit visit) {
    if (building->interior == nullptr) {
        return;
    }
    // The sibling is read before the visit, so a visitor may move the child to another parent or
    // delete it without breaking the walk. A return inside a visitor ends only that room's turn;
    // the walk itself can't be stopped early.
    for (QTask* child = Task_GetFirstChild(building->interior); child != nullptr;) {
        QTask* next = Task_GetNextSibling(child);
        if (Sector_IsA(child, Sector_Type)) {
            visit(reinterpret_cast<Sector*>(child));
        }
        child = next;
    }
}

void Sector_CreatePools(Sector* room) {
    room->registered = IndexedPool_Create(SECTOR_POOL_STEP, sizeof(QTask*), alignof(QTask*), SECTOR_POOL_STEP, 0);
    room->seen = IndexedPool_Create(SECTOR_POOL_STEP, sizeof(SectorRect), alignof(float), SECTOR_POOL_STEP, 0);
    // Filling by bytes works because each counter is one byte wide; a wider counter would start at
    // a wrong value. Portals thus begin with a count of 1, and a single close brings an untouched
    // portal to 0.
    std::memset(room->portalOpen, 1, sizeof(room->portalOpen));
    room->drawn = 0;
    room->frameStamp = 0;
    room->view = SectorView{0, 0, nullptr};
    room->viewRects = nullptr;
    room->viewCapacity = 0;
}

// Deletion of a room's own parts: rectangles, registrations, model.
void Sector_FreeParts(Sector* room) {
    if (room->seen != nullptr) {
        IndexedPool_Destroy(room->seen);
        room->seen = nullptr;
    }
    // The objects are released while the pool still exists, because the global registrations point
    // at slots inside it. The pointer is cleared afterwards, so that a later count of the room's
    // objects finds no pool and answers 0.
    if (room->registered != nullptr) {
        Sector_UnregisterAll(room);
        IndexedPool_Destroy(room->registered);
        room->registered = nullptr;
    }
    if (room->rigid.model.model != nullptr) {
        ModelObj_SetModel(nullptr, &room->rigid.model, 0);
        std::memset(room->rigid.lightmap, 0, sizeof(room->rigid.lightmap));
    }
    // The view's rectangle pointer refers to this same block, so the view is reset together with
    // it. Left alone, it would go on offering freed memory to whoever asks for the room's view.
    Mem_Free(room->viewRects);
    room->viewRects = nullptr;
    room->viewCapacity = 0;
    room->view = SectorView{0, 0, nullptr};
}

// The flag and the room pointer are cleared as a pair, since the interior events test only the
// room pointer while the removal tests the flag. The room's slot is not touched here: a caller
// that still has one must free it first.
void Sector_ClearObjectRegistration(QTask* object) {
    DynCubeObj* dyn = AsDyn(object);
    dyn->excluded = 0;
    dyn->sector = nullptr;
}

// The registration that holds the object (linear search), or -1.
int Sector_FindRegistration(const QTask* object) {
    // The pool is missing before registration of the types and after their removal; both cases
    // read as not registered. The search compares what each slot holds, not the object's own flag,
    // and its cost grows with the number of registrations in all rooms together.
    if (sector_registrations == nullptr) {
        return -1;
    }
    int count = IndexedPool_Count(sector_registrations);
    for (int i = 0; i < count; i++) {
        const auto* r = static_cast<const SectorRegistration*>(IndexedPool_Get(sector_registrations, i));
        if (*r->slot == object) {
            return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Creation and deletion

/*
Sector_OnCreate: a room is made from its building's magic-object definition
(the magic objects' init record); it is not filed in the cube world, only
reached through its building.
*/
void Sector_OnCreate(QTask* task, void* data) {
    Sector* room = reinterpret_cast<Sector*>(task);
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    RigidObj_Reset(&room->rigid, init != nullptr ? init->world : Game_GetCurrentWorld());
    room->rigid.directDraw = 0;
    room->rigid.lightmapSet = nullptr;
    std::memset(room->rigid.lightmapSets, 0, sizeof(room->rigid.lightmapSets));
    room->rigid.model.base.drawQueue = SECTOR_DRAW_QUEUE_ROOM;
    // The pools are made before the early return below, so a room created without a definition
    // record still has working pools and counters, only no pose and no model.
    Sector_CreatePools(room);
    if (init == nullptr) {
        return;
    }
    room->rigid.model.base.obj.position = init->position;
    room->rigid.model.orientation = init->orientation;
    // The model name in the config comes before the name of the definition. The pose is already
    // set by now, and the attachment is cleared last, once the model is in place.
    const char* name = init->config != nullptr ? init->config->modelName : init->definitionName;
    Sector_SetModel(MTP_GetVirModel(name != nullptr ? name : ""), room);
    ModelObj_SetAttachment(&room->rigid.model, nullptr);
}

void Sector_OnDelete(QTask* task, void*) { Sector_FreeParts(reinterpret_cast<Sector*>(task)); }

void SectorObject_OnCreate(QTask* task, void*) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    Sector* room = &building->sector;
    RigidObj_Reset(&room->rigid, Game_GetCurrentWorld());
    room->rigid.directDraw = 0;
    room->rigid.lightmapSet = nullptr;
    std::memset(room->rigid.lightmapSets, 0, sizeof(room->rigid.lightmapSets));
    building->interior = nullptr;
    Sector_CreatePools(room);
    // The ambient colour is copied once, at creation: a later change to the scene's lights does
    // not reach the building through this code. Without scene lights the three parts start at 0.
    const SceneLights* scene = Scene_GetLights();
    for (int i = 0; i < 3; i++) {
        building->ambient[i] = scene != nullptr ? scene->ambient[i] : 0.0f;
    }
    room->rigid.model.base.drawQueue = SECTOR_DRAW_QUEUE_BUILDING;
    building->shadow = ShadowVolumeBuild{};
    building->interiorRadius = 0.0f;
}

// A building still filed leaves the cube world too: a deleted task must not stay linked in a cube.
void SectorObject_OnDelete(QTask* task, void*) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    ModelObj* m = &building->sector.rigid.model;
    if (DynCubeObj_IsFiled(&m->base) && m->world != nullptr) {
        CubeWorld_Remove(m->world, &m->base);
    }
    // A building is itself a room, so its own registered objects, rectangles and model go first;
    // deleting the interior container comes after that. Both the container pointer and the shadow
    // build are reset so that nothing later follows them.
    Sector_FreeParts(&building->sector);
    if (building->interior != nullptr) {
        Task_Delete(building->interior);
        building->interior = nullptr;
    }
    ShadowVolume_FreeBuild(&building->shadow);
    building->shadow = ShadowVolumeBuild{};
}

// ---------------------------------------------------------------------------
// Registration events

void Sector_RoomRegister(QTask* task, void* data) {
    // The room only passes the event on to its magic objects and does not file itself. Room
    // objects are therefore reached through the building's handler, which sends this event to each
    // of its rooms.
    QTask* container = AsModel(task)->magicContainer;
    if (container != nullptr) {
        Task_SendEventToChildren(container, DynCubeObjRegister_Event, data);
    }
}

void Sector_RoomRemove(QTask* task, void* data) {
    Sector* room = reinterpret_cast<Sector*>(task);
    if (!DynCubeObj_IsFiled(&room->rigid.model.base)) {
        return;
    }
    Sector_UnregisterAll(room);
    if (room->rigid.model.magicContainer != nullptr) {
        Task_SendEventToChildren(room->rigid.model.magicContainer, DynCubeObjRemove_Event, data);
    }
}

void SectorObject_RegisterHandler(QTask* task, void* data) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    ModelObj* m = &building->sector.rigid.model;
    if (m->magicContainer != nullptr) {
        Task_SendEventToChildren(m->magicContainer, DynCubeObjRegister_Event, data);
    }
    Sector_ForEachRoom(building, [&](Sector* room) { Task_SendEvent(AsTask(room), DynCubeObjRegister_Event, data); });
    // The interior objects are asked last, after the rooms have had the event. One that was filed
    // before its building found no room at that time and gets a second chance here; one that
    // already has a room keeps it.
    if (m->world != nullptr) {
        CubeWorld_QuerySphere(m->world, &m->base.obj.position, RegisterInterior_Event, data, Sector_QueryRadius(m),
                              SECTOR_INTERIOR_MASK);
    }
}

/*
SectorObject_RemoveHandler: the interior objects are asked around the
interior sphere's centre in world space (the building's pose applied), so
that a building away from the origin reaches them.
*/
void SectorObject_RemoveHandler(QTask* task, void* data) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    ModelObj* m = &building->sector.rigid.model;
    if (!DynCubeObj_IsFiled(&m->base)) {
        return;
    }
    // The world is asked first so that interior objects near the building drop their registration
    // themselves and get their plain draw queue back. The unregistering that follows empties the
    // pools of whatever the sphere did not reach.
    if (m->world != nullptr) {
        Vec3 local{building->interiorCentre[0], building->interiorCentre[1], building->interiorCentre[2]};
        // The stored centre is in the building's own frame, so it is turned before the position is
        // added. A centre of (10, 0, 0) in a building at (500, 0, 0), turned by half a circle
        // about the vertical, lies at (490, 0, 0).
        Vec3 turned = Matrix_Transform(m->orientation, local);
        Vec3d centre{m->base.obj.position.x + turned.x, m->base.obj.position.y + turned.y,
                     m->base.obj.position.z + turned.z};
        CubeWorld_QuerySphere(m->world, &centre, RemoveInterior_Event, data, building->interiorRadius,
                              SECTOR_INTERIOR_MASK);
    }
    Sector_UnregisterAll(&building->sector);
    Sector_ForEachRoom(building, [&](Sector* room) { Task_SendEvent(AsTask(room), DynCubeObjRemove_Event, data); });
    if (m->magicContainer != nullptr) {
        Task_SendEventToChildren(m->magicContainer, DynCubeObjRemove_Event, data);
    }
}

// Registered with the room it stands in, or drawn like any object with the direct-draw flag.
void Interior_Register(QTask* task, CubeWorld* world) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    if (!object->directDraw) {
        Sector_RegisterObject(task, nullptr, world, &object->model.base.obj.position);
    } else {
        Sector_ClearObjectRegistration(task);
    }
}

void Interior_RegisterHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    // A second register event for an object that is already filed ends here, so it is neither
    // inserted twice nor sent on to the children again. A record without a world is refused for
    // the same reason: there is nothing to file the object in.
    if (DynCubeObj_IsFiled(&object->model.base) || record == nullptr || record->world == nullptr) {
        return;
    }
    object->model.world = record->world;
    // Filed by the model's reach from its origin (see RigidObj_GetRadius), not its sphere's radius.
    const float radius = object->model.model != nullptr ? RigidObj_GetRadius(object) : 1.0f;
    // The insertion has to precede the room registration, because inserting into the world resets
    // the registered flag. In the other order the object would hold a slot in its room while its
    // flag says it has none.
    CubeWorld_Insert(&object->model.base, &object->model.base.obj.position, record->world, radius);
    Interior_Register(task, record->world);
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, DynCubeObjRegister_Event, data);
    }
}

void Interior_RemoveHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (!DynCubeObj_IsFiled(&object->model.base) || record == nullptr || record->world == nullptr) {
        return;
    }
    // Leaving the room comes before leaving the world, the reverse of registration. The children
    // and magic objects hear of it last, when the object itself is already out of both.
    Sector_RemoveObject(task);
    CubeWorld_Remove(record->world, &object->model.base);
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, DynCubeObjRemove_Event, data);
    }
}

// An interior object going away leaves no slot behind, then is deleted as a rigid object.
void Interior_Delete(QTask* task, void*) {
    // The slot is given up while the object is still whole, since the search compares its address
    // and the removal writes its fields. The base handler is then called by hand, because this
    // type's own delete handler replaced the inherited one.
    Sector_RemoveObject(task);
    TaskType_CallBaseHandler(SectorInteriorObject_Type, QTASK_EVENT_DELETE, task, nullptr);
}

void Interior_RegisterInterior(QTask* task, void*) {
    // Answers the call of a building being registered. The world comes from the object's own model
    // and not from the event's record, which is ignored. Direct-draw objects also have no room
    // pointer, so they pass this test and are merely cleared again.
    if (AsDyn(task)->sector == nullptr) {
        Interior_Register(task, AsModel(task)->world);
    }
}

void Interior_RemoveInterior(QTask* task, void*) {
    // The removal clears the room pointer, which makes the object eligible again the next time a
    // building around it announces itself. The object stays filed in the world throughout.
    if (AsDyn(task)->sector != nullptr) {
        Sector_RemoveObject(task);
    }
}

// ---------------------------------------------------------------------------
// Attachment and stepping

// A room follows its building (the parent of its attachment); it is not moved in the cube world.
void Sector_UpdateAttachment(QTask* task, void*) {
    ModelObj* m = AsModel(task);
    // The room's own pose is brought up to date before its magic objects are told, because they
    // take theirs from it. Reversed, they would trail one update behind.
    ModelObj_UpdateFromParent(m);
    DynCubeObj_UpdateAttachments(task, m->magicContainer, UpdateAttachment_Event);
}

void SectorObject_UpdateAttachment(QTask* task, void*) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    ModelObj* m = &building->sector.rigid.model;
    if (m->world == nullptr) {
        return;
    }
    ModelObj_UpdateFromParent(m);
    SectorObject_UpdateAttachments(building);
}

// The interior container lies outside the task tree: the building steps it.
void SectorObject_Run(QTask* task, void*) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    Task_RunChildren(task);
    ModelObj* m = &building->sector.rigid.model;
    if (m->magicContainer != nullptr) {
        Task_RunChildren(m->magicContainer);
    }
    // Rooms are stepped only while the building has a model; its own children and magic objects
    // run regardless. For a room just the children and magic objects are run here, not the room's
    // own run event.
    if (m->model == nullptr) {
        return;
    }
    Sector_ForEachRoom(building, [](Sector* room) {
        Task_RunChildren(AsTask(room));
        if (room->rigid.model.magicContainer != nullptr) {
            Task_RunChildren(room->rigid.model.magicContainer);
        }
    });
}

// ---------------------------------------------------------------------------
// Queries over the rooms

// The building's own geometry, then each room with the same record: the nearest hit wins.
void SectorObject_ForwardQuery(uint16_t event, QTask* task, void* data) {
    // The handler is looked up under the room type on purpose. Under the building's own type the
    // lookup would return the function that called this one, and the query would recurse without
    // end. Each room is asked through the handler of its own type.
    QTaskHandler own = QTask_GetHandler(event, Sector_Type);
    if (own != nullptr) {
        own(task, data);
    }
    Sector_ForEachRoom(reinterpret_cast<SectorObject*>(task), [&](Sector* room) {
        QTaskHandler handler = QTask_GetHandler(event, AsTask(room)->type);
        if (handler != nullptr) {
            handler(AsTask(room), data);
        }
    });
}

void SectorObject_LineOfSight(QTask* task, void* data) { SectorObject_ForwardQuery(QTASK_EVENT_LINEOFSIGHT, task, data); }
void SectorObject_TraceLines(QTask* task, void* data) { SectorObject_ForwardQuery(QTASK_EVENT_TRACELINES, task, data); }
void SectorObject_GetNextZ(QTask* task, void* data) { SectorObject_ForwardQuery(QTASK_EVENT_GETNEXTZ, task, data); }

/*
SectorObject_GetMaterial: the building answers first; each room answers
into a copy of the record with cleared results, and a result the caller
holds is cleared where the room left its copy unset.
*/
void SectorObject_GetMaterial(QTask* task, void* data) {
    MaterialQuery* query = static_cast<MaterialQuery*>(data);
    // Taken from the room type for the same reason as in the forwarded queries: the building's own
    // entry is this very function. It runs before the checks below, so it sees the record as the
    // caller passed it, with the count not yet limited.
    QTaskHandler own = QTask_GetHandler(QTASK_EVENT_GETMATERIAL, Sector_Type);
    if (own != nullptr) {
        own(task, data);
    }
    if (query == nullptr || query->count <= 0) {
        return;
    }
    const int32_t count = std::min(query->count, WORLDQUERY_MAX_POINTS);
    Sector_ForEachRoom(reinterpret_cast<SectorObject*>(task), [&](Sector* room) {
        QTaskHandler handler = QTask_GetHandler(QTASK_EVENT_GETMATERIAL, AsTask(room)->type);
        if (handler == nullptr) {
            return;
        }
        // Every room starts with an empty result list, so one room's answer can't be mistaken for
        // another's. If the caller holds results for points 0 and 1 and the room fills only point
        // 0, the caller's result for point 1 is cleared and the one for point 0 is kept as it was.
        std::vector<QMaterial*> results(size_t(count), nullptr);
        MaterialQuery copy = *query;
        copy.count = count;
        copy.results = results.data();
        copy.zero = 1;
        handler(AsTask(room), &copy);
        for (int32_t i = 0; i < count; i++) {
            if (query->results[i] != nullptr && results[size_t(i)] == nullptr) {
                query->results[i] = nullptr;
            }
        }
    });
}

// The building's own answer and its registered objects, then each room and its objects.
void SectorObject_GetClosestVertex(QTask* task, void* data) {
    // The rigid object's handler is called directly for the building and its rooms. Sending the
    // event to the building instead would lead straight back into this function. The registered
    // objects do get the event, each through its own type.
    QTaskHandler rigid = QTask_GetHandler(GetClosestVertex_Event, RigidDynCubeObj_Type);
    auto visit = [&](Sector* room) {
        if (rigid != nullptr) {
            rigid(AsTask(room), data);
        }
        for (int32_t i = 0; i < Sector_GetObjectCount(room); i++) {
            Task_SendEvent(Sector_GetObject(room, i), GetClosestVertex_Event, data);
        }
    };
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    visit(&building->sector);
    Sector_ForEachRoom(building, visit);
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration of the types

void Sector_Register() {
    uint16_t rigid = RigidDynCubeObj_GetTypeID();
    Sector_Type = TaskType_Create(0, int32_t(sizeof(Sector)), "Sector", rigid);
    TaskType_SetHandler(Sector_Type, QTASK_EVENT_CREATE, Sector_OnCreate);
    TaskType_SetHandlerNoArg(Sector_Type, QTASK_EVENT_DELETE, Sector_OnDelete);
    TaskType_SetHandler(Sector_Type, QTASK_EVENT_ENTER, Sector_EnterHandler);
    TaskType_SetHandler(Sector_Type, DynCubeObjRegister_Event, Sector_RoomRegister);
    TaskType_SetHandler(Sector_Type, DynCubeObjRemove_Event, Sector_RoomRemove);
    // The event ids come from other modules, and an id outside the handler table means that the
    // event does not exist. The same test guards the other optional handlers below.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(Sector_Type, UpdateAttachment_Event, Sector_UpdateAttachment);
    }

    // Derived from the room type, so a building passes as a room wherever a room is asked for, and
    // its own handlers replace the ones it must forward.
    SectorObject_Type = TaskType_Create(0, int32_t(sizeof(SectorObject)), "SectorObject", Sector_Type);
    uint16_t b = SectorObject_Type;
    TaskType_SetHandler(b, QTASK_EVENT_CREATE, SectorObject_OnCreate);
    TaskType_SetHandlerNoArg(b, QTASK_EVENT_RUN, SectorObject_Run);
    TaskType_SetHandlerNoArg(b, QTASK_EVENT_DELETE, SectorObject_OnDelete);
    TaskType_SetHandler(b, QTASK_EVENT_ENTER, SectorObject_EnterHandler);
    TaskType_SetHandler(b, QTASK_EVENT_LINEOFSIGHT, SectorObject_LineOfSight);
    TaskType_SetHandler(b, QTASK_EVENT_TRACELINES, SectorObject_TraceLines);
    TaskType_SetHandler(b, QTASK_EVENT_GETNEXTZ, SectorObject_GetNextZ);
    TaskType_SetHandler(b, QTASK_EVENT_GETMATERIAL, SectorObject_GetMaterial);
    TaskType_SetHandler(b, DynCubeObjRegister_Event, SectorObject_RegisterHandler);
    TaskType_SetHandler(b, DynCubeObjRemove_Event, SectorObject_RemoveHandler);
    if (GetSector_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(b, GetSector_Event, SectorObject_GetSectorHandler);
    }
    if (GetClosestVertex_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(b, GetClosestVertex_Event, SectorObject_GetClosestVertex);
    }
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(b, UpdateAttachment_Event, SectorObject_UpdateAttachment);
    }
    // A room ignores magic-object parameters.
    if (SetMagicObjParameters_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(Sector_Type, SetMagicObjParameters_Event, QTask_Nothing);
    }

    // The two events need their ids before the interior type's handlers are set, since those ids
    // are the places in the table. The global pool follows at the end, and only from then on can
    // an object be given a room.
    RegisterInterior_Event = TaskEvent_Create(QTask_GetTypeID(), "Register Interior");
    RemoveInterior_Event = TaskEvent_Create(QTask_GetTypeID(), "Remove Interior");
    SectorInteriorObject_Type =
        TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "SectorInteriorObject", rigid);
    uint16_t i = SectorInteriorObject_Type;
    TaskType_SetFlags(i, RIGIDOBJ_CLASS_FLAG);
    TaskType_SetHandlerNoArg(i, QTASK_EVENT_DELETE, Interior_Delete);
    TaskType_SetHandler(i, DynCubeObjRegister_Event, Interior_RegisterHandler);
    TaskType_SetHandler(i, DynCubeObjRemove_Event, Interior_RemoveHandler);
    TaskType_SetHandler(i, RegisterInterior_Event, Interior_RegisterInterior);
    TaskType_SetHandler(i, RemoveInterior_Event, Interior_RemoveInterior);

    sector_registrations = IndexedPool_Create(SECTOR_REGISTRATION_STEP, sizeof(SectorRegistration),
                                              alignof(SectorRegistration), SECTOR_REGISTRATION_STEP, 0);
    MagicObj_SetRoomType(Sector_Type, Portal_GetCount);
}

void Sector_Unregister() {
    // The magic objects forget the room type first, so they can't create a room of a type that is
    // about to vanish. The types then go in reverse order of creation, the building before the
    // room it derives from.
    MagicObj_SetRoomType(QTASK_TYPE_UNDEFINED, nullptr);
    if (sector_registrations != nullptr) {
        IndexedPool_Destroy(sector_registrations);
        sector_registrations = nullptr;
    }
    TaskType_DeleteAndClear(&SectorInteriorObject_Type);
    TaskEvent_DeleteAndClear(&RemoveInterior_Event);
    TaskEvent_DeleteAndClear(&RegisterInterior_Event);
    TaskType_DeleteAndClear(&SectorObject_Type);
    TaskType_DeleteAndClear(&Sector_Type);
}

// Accepts a building too, since its type derives from the room type. Code that must tell the two
// apart has to use the building test.
Sector* Sector_From(QTask* task) { return Sector_IsRoom(task) ? reinterpret_cast<Sector*>(task) : nullptr; }
SectorObject* SectorObject_From(QTask* task) {
    return Sector_IsBuilding(task) ? reinterpret_cast<SectorObject*>(task) : nullptr;
}
bool Sector_IsRoom(const QTask* task) { return Sector_IsA(task, Sector_Type); }
bool Sector_IsBuilding(const QTask* task) { return Sector_IsA(task, SectorObject_Type); }

// ---------------------------------------------------------------------------
// Registration of objects

/*
Sector_RegisterObject: the object's level-0 mesh centre (or the point) is
located among the rooms; an object already registered is removed first, so
that one object never holds two slots (a second slot would outlive the
object and be drawn after its deletion).
*/
int Sector_RegisterObject(QTask* object, QTask* candidate, CubeWorld* world, const Vec3d* point) {
    if (object == nullptr || !TaskType_IsA(object->type, ModelObj_Type)) {
        return 0;
    }
    Sector_RemoveObject(object);
    ModelObj* m = AsModel(object);
    // The given point, or else the object's position, counts only when the object has no level-0
    // mesh. With a mesh the turned sphere centre is used, so an object whose origin lies on a
    // doorstep goes to the room that holds its bulk.
    Vec3d located = point != nullptr ? *point : m->base.obj.position;
    const Mesh* mesh = VirModel_GetLevelMesh(m->model, 0);
    if (m->model != nullptr && mesh != nullptr) {
        Vec3 c{mesh->header.sphereCentre[0], mesh->header.sphereCentre[1], mesh->header.sphereCentre[2]};
        Vec3 turned = Matrix_Transform(m->orientation, c);
        located = {m->base.obj.position.x + turned.x, m->base.obj.position.y + turned.y,
                   m->base.obj.position.z + turned.z};
    }
    GetSectorRecord record{};
    record.cameraPosition = &located;
    record.word = 1;
    // A given candidate limits the search to that one building. If it is not a building nothing is
    // asked at all: the world is not searched in its place and the object ends up without a room.
    if (candidate != nullptr) {
        if (Sector_IsBuilding(candidate)) {
            SectorObject_GetSectorHandler(candidate, &record);
        }
    } else if (world != nullptr && GetSector_Event < QTASK_MAX_EVENTS) {
        CubeWorld_EventAtPoint(world, GetSector_Event, &record, &located, 0xFFFFFFFFu);
    }
    DynCubeObj* dyn = AsDyn(object);
    // A room has to be found that is not the building itself. The sector field alone shows whether
    // there was an answer, because the record starts zeroed and the handler fills it only for an
    // enclosing room.
    if (record.sector != nullptr && record.sector != record.interior && sector_registrations != nullptr) {
        Sector* room = reinterpret_cast<Sector*>(record.sector);
        auto* registration = static_cast<SectorRegistration*>(IndexedPool_Alloc(sector_registrations));
        // The registration keeps the address of this slot, so the room's pool must leave its
        // elements in place when it grows. Flag, room pointer and draw queue are set only after
        // both entries exist.
        registration->slot = static_cast<QTask**>(IndexedPool_Alloc(room->registered));
        *registration->slot = object;
        registration->room = room;
        registration->building = reinterpret_cast<SectorObject*>(record.interior);
        dyn->excluded = 1;
        dyn->sector = record.sector;
        dyn->drawQueue = SECTOR_DRAW_QUEUE_ROOM;
        return 1;
    }
    Sector_ClearObjectRegistration(object);
    return 0;
}

/*
Sector_RemoveObject: the registration is looked for whatever the registered
flag says: a world insertion clears the flag while the slot stays, and a
slot left behind would be drawn after the object is gone.
*/
void Sector_RemoveObject(QTask* object) {
    // A null object is accepted and ignored. Without a registration only a flag left behind is
    // cleared, and the draw queue is not touched, so calling this for an object that was never in
    // a room changes nothing on it.
    int at = object != nullptr ? Sector_FindRegistration(object) : -1;
    if (at < 0) {
        if (object != nullptr && AsDyn(object)->excluded) {
            Sector_ClearObjectRegistration(object);
        }
        return;
    }
    auto* registration = static_cast<SectorRegistration*>(IndexedPool_Get(sector_registrations, at));
    // The room's slot is freed first, because its address and the room are read from the
    // registration, which must not be used any more once its own item has been freed.
    IndexedPool_FreeElement(registration->room->registered, registration->slot);
    IndexedPool_FreeItem(sector_registrations, at);
    Sector_ClearObjectRegistration(object);
    AsDyn(object)->drawQueue = SECTOR_DRAW_QUEUE_PLAIN;
}

void Sector_ReRegisterObject(QTask* object, CubeWorld* world, const Vec3d* point) {
    Sector_RemoveObject(object);
    // The object must be a rigid one and not null: the flag is read without a type check. A
    // direct-draw object leaves its room and gets no new one, since it is drawn like any other
    // object.
    if (!reinterpret_cast<RigidDynCubeObj*>(object)->directDraw) {
        Sector_RegisterObject(object, nullptr, world, point);
    } else {
        Sector_ClearObjectRegistration(object);
    }
}

void Sector_UnregisterAll(Sector* room) {
    if (room->registered == nullptr) {
        return;
    }
    // Takes the first element until the pool is empty instead of counting up, because freeing an
    // element changes the indexes of the rest. The object pointer is copied out beforehand, as it
    // is needed after its slot is gone.
    while (IndexedPool_Count(room->registered) > 0) {
        QTask** slot = static_cast<QTask**>(IndexedPool_Get(room->registered, 0));
        QTask* object = *slot;
        if (sector_registrations != nullptr) {
            int count = IndexedPool_Count(sector_registrations);
            for (int i = 0; i < count; i++) {
                if (static_cast<SectorRegistration*>(IndexedPool_Get(sector_registrations, i))->slot == slot) {
                    IndexedPool_FreeItem(sector_registrations, i);
                    break;
                }
            }
        }
        IndexedPool_FreeItem(room->registered, 0);
        Sector_ClearObjectRegistration(object);
    }
    if (sector_registrations != nullptr) {
        // A second pass drops registrations that name this room but had no matching slot above;
        // one left over would point into a pool that may soon be destroyed. It runs from the last
        // index down, so with 3 entries it visits 2, 1, 0, and freeing one can't hide another that
        // is still unchecked.
        for (int i = IndexedPool_Count(sector_registrations); i-- > 0;) {
            if (static_cast<SectorRegistration*>(IndexedPool_Get(sector_registrations, i))->room == room) {
                IndexedPool_FreeItem(sector_registrations, i);
            }
        }
    }
}

int32_t Sector_GetObjectCount(const Sector* room) {
    return room != nullptr && room->registered != nullptr ? IndexedPool_Count(room->registered) : 0;
}

QTask* Sector_GetObject(const Sector* room, int32_t index) {
    // The count is 0 for a null room or one without a pool, so this single range test covers those
    // cases as well and the pool is not touched.
    if (index < 0 || index >= Sector_GetObjectCount(room)) {
        return nullptr;
    }
    return *static_cast<QTask**>(IndexedPool_Get(room->registered, index));
}

int32_t SectorObject_GetObjectCount(QTask* object) { return Sector_GetObjectCount(Sector_From(object)); }
QTask* SectorObject_GetObject(QTask* object, int32_t index) { return Sector_GetObject(Sector_From(object), index); }

// ---------------------------------------------------------------------------
// GetSector

/*
SectorObject_GetSectorHandler: a room encloses the point when both vertical
segments (down and up by twice the building's scaled radius) hit that room;
the nearer of the two hits is its distance, and the nearest enclosing room
over every building asked wins (the first on equal distances).
*/
void SectorObject_GetSectorHandler(QTask* task, void* data) {
    SectorObject* building = reinterpret_cast<SectorObject*>(task);
    GetSectorRecord* record = static_cast<GetSectorRecord*>(data);
    if (record == nullptr || record->cameraPosition == nullptr || building->interior == nullptr) {
        return;
    }
    ModelObj* m = &building->sector.rigid.model;
    // Twice the scaled radius is enough to leave the building from any point in it. With a radius
    // of 500 the segments end 1000 below and 1000 above the point, while a raised start moves only
    // their common beginning.
    const double s = m->model != nullptr ? double(Sector_QueryRadius(m)) : 1.0;
    const Vec3d& p = *record->cameraPosition;
    Vec3d start{p.x, p.y, record->word != 0 ? p.z + SECTOR_RAISE : p.z};
    const Vec3d starts[2] = {start, start};
    const Vec3d ends[2] = {{p.x, p.y, p.z - 2.0 * s}, {p.x, p.y, p.z + 2.0 * s}};
    Sector_ForEachRoom(building, [&](Sector* room) {
        TraceResult results[2]{};
        for (int i = 0; i < 2; i++) {
            // The end points are put in as the default answer, so a segment that hits nothing
            // reports its full length's end instead of a zero point.
            results[i].point = ends[i];
        }
        SegmentQuery query{starts, ends, 2, WORLDQUERY_NO_TAG, nullptr, 0, 1, -1, WORLDQUERY_SIGNATURE, results};
        Task_SendEvent(AsTask(room), QTASK_EVENT_TRACELINES, &query);
        // Both hits must belong to this very room. A hit on only one side means that the point is
        // above, below or beside it, and a hit on something else that answered for the room does
        // not count either.
        if (!results[0].hit || !results[1].hit || results[0].object != AsTask(room) ||
            results[1].object != AsTask(room)) {
            return;
        }
        // With hits 300 below and 100 above, the room's distance is 100. The interior field
        // doubles as the mark that an answer exists, so the first room is taken whatever the
        // zeroed distance says. A later room also at 100 is refused, as only a smaller distance
        // replaces the answer.
        double distance = std::min(results[0].distance, results[1].distance);
        if (record->interior != nullptr && !(distance < record->distance)) {
            return;
        }
        Vec3 local{building->interiorCentre[0], building->interiorCentre[1], building->interiorCentre[2]};
        Vec3 turned = Matrix_Transform(m->orientation, local);
        const Vec3d& at = room->rigid.model.base.obj.position;
        record->sector = AsTask(room);
        record->interior = task;
        record->centre[0] = at.x + turned.x;
        record->centre[1] = at.y + turned.y;
        record->centre[2] = at.z + turned.z;
        record->radius = building->interiorRadius;
        record->distance = distance;
    });
}

// ---------------------------------------------------------------------------
// Models

void Sector_SetModel(VirModel* model, Sector* room) {
    // Setting the same model again is a cheap no-op. For a new one the portal check comes after
    // the change, when the room already refers to the model.
    if (room->rigid.model.model == model) {
        return;
    }
    ModelObj_SetModel(model, &room->rigid.model, 0);
    Portal_CheckModel(model);
}

/*
SectorObject_SetModel: the model's definitions are made into the magic-object
container; those that are rooms move to the interior container. Then the
interior sphere, the lightmap slots and the shadow volume.
*/
void SectorObject_SetModel(VirModel* model, SectorObject* building) {
    ModelObj* m = &building->sector.rigid.model;
    if (m->model == model) {
        return;
    }
    QTask* self = AsTask(building);
    // The old containers go before the new model is stored, so magic objects and rooms made for
    // the old model don't mix with the new ones. Setting the same model returns earlier and keeps
    // them all.
    if (m->magicContainer != nullptr) {
        Task_Delete(m->magicContainer);
        m->magicContainer = nullptr;
    }
    if (building->interior != nullptr) {
        Task_Delete(building->interior);
        building->interior = nullptr;
    }
    m->model = model;
    Portal_CheckModel(model);
    m->magicContainer = MagicObjContainer_Create(nullptr, self);
    building->interior = MagicObjContainer_Create(nullptr, self);
    int count = ModelObj_GetMagicDefCount(model);
    // The loop counts definitions, not children of the container, so moving a room to the other
    // container in the middle of it skips nothing. A definition that can't be read is passed over
    // and the rest are still made.
    for (int i = 0; i < count; i++) {
        ModelMagicDef definition;
        if (!ModelObj_GetMagicDef(model, i, &definition)) {
            continue;
        }
        QTask* made = ModelObj_CreateMagicObj(m, m->magicContainer, self, &definition, 0,
                                              DynCubeObj_IsFiled(&m->base) ? 1 : 0);
        if (made != nullptr && Sector_IsRoom(made)) {
            Task_SetParent(made, building->interior);
        }
    }
    // Has to follow the loop, because the sphere is gathered from the rooms that are in the
    // interior container by now. Computed earlier it would fall back to the building's own sphere.
    SectorObject_ComputeInteriorSphere(building);
    std::memset(building->sector.rigid.lightmap, 0, sizeof(building->sector.rigid.lightmap));
    ShadowVolume_Build(model, &building->shadow, &m->base.obj.position, &m->orientation);
}

void SectorObject_UpdateAttachments(SectorObject* building) {
    if (UpdateAttachment_Event >= QTASK_MAX_EVENTS) {
        return;
    }
    ModelObj* m = &building->sector.rigid.model;
    // Three separate sends are needed because the magic objects and the rooms hang in containers
    // of their own and are not children of the building. A room that gets the event updates its
    // pose and passes it on.
    if (m->magicContainer != nullptr) {
        Task_SendEventToChildren(m->magicContainer, UpdateAttachment_Event, nullptr);
    }
    if (building->interior != nullptr) {
        Task_SendEventToChildren(building->interior, UpdateAttachment_Event, nullptr);
    }
    Task_SendEventToChildren(AsTask(building), UpdateAttachment_Event, nullptr);
}

/*
Sector_MergeSpheres: the closest pair (strictly smaller distances replace
the best pair, every ordered pair in list order) merges until one sphere is
left: equal centres keep the larger radius, a contained sphere goes, and two
overlapping ones become the sphere that spans both.
*/
void Sector_MergeSpheres(float (*spheres)[4], int32_t count, float out[4]) {
    std::vector<std::array<float, 4>> list;
    for (int32_t i = 0; i < count; i++) {
        list.push_back({spheres[i][0], spheres[i][1], spheres[i][2], spheres[i][3]});
    }
    while (list.size() >= 2) {
        size_t bi = 0, bj = 1;
        // A negative value means that no pair has been measured yet, which no real distance can
        // equal. Equal distances keep the earlier pair, so the kept index is the lower one and
        // removing the other does not move it.
        float best = -1.0f;
        for (size_t i = 0; i < list.size(); i++) {
            for (size_t j = 0; j < list.size(); j++) {
                if (i == j) {
                    continue;
                }
                float dx = list[j][0] - list[i][0], dy = list[j][1] - list[i][1], dz = list[j][2] - list[i][2];
                float c = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (best < 0.0f || c < best) {
                    best = c;
                    bi = i;
                    bj = j;
                }
            }
        }
        std::array<float, 4>& a = list[bi];
        const std::array<float, 4> b = list[bj];
        const float c = best;
        // Equal centres are handled before anything else, since the last case divides by the
        // distance between them.
        if (c == 0.0f) {
            a[3] = std::max(a[3], b[3]);
        } else if (c + b[3] < a[3]) {
            // b lies inside a
        } else if (c + a[3] < b[3]) {
            a = b;
        } else {
            // The far points of both spheres on the line through their centres are found, and the
            // new sphere spans them. Radius 2 at x = 0 and radius 4 at x = 10 give the ends -2 and
            // 14, so the centre is 6 and the radius 8. Spheres that don't touch take this path
            // too.
            float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            float A[3], B[3], mid[3];
            for (int k = 0; k < 3; k++) {
                A[k] = b[k] + d[k] * b[3] / c;
                B[k] = a[k] - d[k] * a[3] / c;
                mid[k] = (A[k] + B[k]) * 0.5f;
            }
            float r = std::sqrt((A[0] - mid[0]) * (A[0] - mid[0]) + (A[1] - mid[1]) * (A[1] - mid[1]) +
                                (A[2] - mid[2]) * (A[2] - mid[2]));
            a = {mid[0], mid[1], mid[2], r};
        }
        // Each round removes exactly one sphere, so the loop ends after one round fewer than there
        // were spheres. An empty list skips it and yields four zeros.
        list.erase(list.begin() + std::ptrdiff_t(bj));
    }
    for (int k = 0; k < 4; k++) {
        out[k] = list.empty() ? 0.0f : list[0][size_t(k)];
    }
}

namespace {

// The level-0 sphere of a rigid object's model, then those of its rigid magic objects.
void Sector_CollectSpheres(QTask* task, std::vector<std::array<float, 4>>* spheres) {
    ModelObj* m = AsModel(task);
    const Mesh* mesh = VirModel_GetLevelMesh(m->model, 0);
    // An object without a level-0 mesh adds nothing and also ends the descent, so the magic
    // objects below it are not counted.
    if (mesh == nullptr) {
        return;
    }
    spheres->push_back({mesh->header.sphereCentre[0], mesh->header.sphereCentre[1], mesh->header.sphereCentre[2],
                        mesh->header.sphereRadius});
    if (m->magicContainer == nullptr) {
        return;
    }
    for (QTask* child = Task_GetFirstChild(m->magicContainer); child != nullptr; child = Task_GetNextSibling(child)) {
        if (TaskType_IsA(child->type, RigidDynCubeObj_Type)) {
            Sector_CollectSpheres(child, spheres);
        }
    }
}

}  // namespace

void SectorObject_ComputeInteriorSphere(SectorObject* building) {
    const Mesh* own = VirModel_GetLevelMesh(building->sector.rigid.model.model, 0);
    std::vector<std::array<float, 4>> spheres;
    if (building->interior != nullptr) {
        Sector_ForEachRoom(building, [&](Sector* room) { Sector_CollectSpheres(AsTask(room), &spheres); });
    }
    if (spheres.empty()) {
        // No room with a model: the building's own sphere.
        for (int k = 0; k < 3; k++) {
            building->interiorCentre[k] = own != nullptr ? own->header.sphereCentre[k] : 0.0f;
        }
        building->interiorRadius = own != nullptr ? own->header.sphereRadius : 0.0f;
        return;
    }
    float out[4];
    // The cast relies on each array being four floats in a row with nothing between them. The
    // merge copies its input, so the vector is left unchanged and may be dropped afterwards.
    Sector_MergeSpheres(reinterpret_cast<float(*)[4]>(spheres.data()), int32_t(spheres.size()), out);
    for (int k = 0; k < 3; k++) {
        building->interiorCentre[k] = out[k];
    }
    building->interiorRadius = out[3];
}

// ---------------------------------------------------------------------------
// Portal counters and centres

void Sector_ChangePortalCount(int open, Sector* room, int32_t portalId) {
    if (room == nullptr || portalId < 0 || portalId >= SECTOR_MAX_PORTAL_ID) {
        return;
    }
    int8_t& counter = room->portalOpen[portalId];
    if (open) {
        // The counter stops at 127 and at 0 instead of wrapping round. From its start of 1, two
        // opens give 3 and three closes bring it back to 0; a further close changes nothing.
        counter = counter < INT8_MAX ? int8_t(counter + 1) : counter;
    } else {
        counter = counter > 0 ? int8_t(counter - 1) : int8_t(0);
    }
}

void Sector_SetPortalOpen(int open, Sector* room, int32_t portalId) {
    if (room == nullptr || portalId < 0 || portalId >= SECTOR_MAX_PORTAL_ID) {
        return;
    }
    // Replaces the count instead of adjusting it, so opens counted earlier are forgotten and one
    // close is enough afterwards.
    room->portalOpen[portalId] = open ? 1 : 0;
}

/*
Sector_GetPortalCentre: the running mean of the vertices of the portals with
the id in the level-0 meshes of the building being drawn and of its rooms,
plus the object's position.
*/
void Sector_GetPortalCentre(QTask* object, int32_t portalId, Vec3d* out) {
    double mean[3] = {0.0, 0.0, 0.0};
    int64_t n = 0;
    auto visit = [&](Sector* room) {
        const Mesh* mesh = VirModel_GetLevelMesh(room->rigid.model.model, 0);
        for (int32_t i = 0; mesh != nullptr && i < Portal_GetCount(mesh); i++) {
            PortalRecord record;
            if (!Portal_Get(mesh, i, &record) || record.id != portalId) {
                continue;
            }
            for (int32_t v = 0; v < record.vertexCount; v++) {
                Vec3 p = Portal_GetVertex(mesh, record.firstVertex + v);
                n++;
                // The mean is corrected with each vertex, so no second pass is needed. For x
                // values 2, 4 and 9 it goes 2, 3, 5. If no portal has the id, or no building is
                // being drawn, it stays 0 and the object's position is returned.
                mean[0] += (double(p.x) - mean[0]) / double(n);
                mean[1] += (double(p.y) - mean[1]) / double(n);
                mean[2] += (double(p.z) - mean[2]) / double(n);
            }
        }
    };
    SectorObject* building = Portal_GetCurrentBuilding();
    if (building != nullptr) {
        visit(&building->sector);
        Sector_ForEachRoom(building, visit);
    }
    const Vec3d& at = AsDyn(object)->obj.position;
    *out = {at.x + mean[0], at.y + mean[1], at.z + mean[2]};
}

// ---------------------------------------------------------------------------
// Seen rectangles and the drawing's view

void Sector_ClearSeen(Sector* room) {
    room->drawn = 0;
    // The view is hidden, but the rectangle block stays with the room to be used again. The frame
    // stamp is left alone, as a view that is not visible needs none.
    room->view = SectorView{0, 0, room->viewRects};
    if (room->seen != nullptr) {
        IndexedPool_Clear(room->seen);
    }
}

void Sector_AddSeenRect(Sector* room, const SectorRect* rect) {
    if (room->seen == nullptr) {
        return;
    }
    *static_cast<SectorRect*>(IndexedPool_Alloc(room->seen)) = *rect;
}

// The room is drawn this frame through its seen rectangles: they are copied for the drawing.
void Sector_MarkDrawn(Sector* room) {
    room->drawn = 1;
    room->frameStamp = Portal_GetFrame();
    int32_t count = room->seen != nullptr ? IndexedPool_Count(room->seen) : 0;
    // The block only grows: after 8 rectangles a frame with 3 reuses it. Nothing is carried over
    // when it is replaced, because the loop below rewrites all the entries in use, and the view is
    // set last so that it gets the new address.
    if (count > room->viewCapacity) {
        Mem_Free(room->viewRects);
        room->viewRects = static_cast<SectorRect*>(Mem_Alloc(4, sizeof(SectorRect) * size_t(count)));
        room->viewCapacity = count;
    }
    for (int32_t i = 0; i < count; i++) {
        room->viewRects[i] = *static_cast<const SectorRect*>(IndexedPool_Get(room->seen, i));
    }
    room->view = SectorView{1, count, room->viewRects};
}

/*
Sector_GetView: a room is visible only in the frame in which its building's
walk reached it; a building whose cube was not visited since keeps stale
rectangles, which must not show its objects.
*/
const SectorView* Sector_GetView(QTask* sector) {
    static const SectorView hidden{0, 0, nullptr};
    Sector* room = Sector_From(sector);
    if (room == nullptr) {
        return nullptr;
    }
    // A room marked in frame 41 shows its rectangles when asked in frame 41 and counts as hidden
    // in frame 42 unless it was marked again. Null is kept for tasks that are not rooms, so
    // callers can tell no room from a room that is out of sight.
    return room->view.visible && room->frameStamp != Portal_GetFrame() ? &hidden : &room->view;
}
