// Building: placement, model and cube-world filing of a SectorObject.
#include "objects/building.h"

#include <cstddef>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

// Turns a building's edited parameters into a live model that is filed in the cube world and
// answers ground queries. Each building holds two placements, the edited one and the live one in
// its model: Building_Update copies edited to live, Building_UpdateAttachment copies live back to
// edited. Apart from the first insert at creation, filing goes through Building_File and
// Building_Leave. Building_Register must run before a building is created, because the handlers
// reach their inherited behaviour through Building_Type.
uint16_t Building_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t BUILDING_PARAM_FLAGS = 7;
constexpr uint8_t BUILDING_AMBIENT_FLAGS = 1;  // written to object files, not shown for editing
ParamList* building_params;

// The cast relies on the SectorObject staying the first member of Building.
Building* AsBuilding(QTask* task) { return reinterpret_cast<Building*>(task); }
ModelObj* ModelOf(Building* b) { return &b->object.sector.rigid.model; }

// Does nothing for a building that is not filed or has no world, so it can run after a base
// handler that may already have taken the building out, as in Building_Remove.
void Building_Leave(Building* b) {
    ModelObj* m = ModelOf(b);
    if (DynCubeObj_IsFiled(&m->base) && m->world != nullptr) {
        CubeWorld_Remove(m->world, &m->base);
    }
}

// The world filing at the placed position with the model's radius.
void Building_File(Building* b) {
    ModelObj* m = ModelOf(b);
    if (m->world == nullptr) {
        // Without a world only the position is kept; Building_Register_ files the building once a
        // world arrives.
        m->base.obj.position = b->placedPosition;
        return;
    }
    // The radius comes from the model in use, so a new model has to be set before this is called.
    const float radius = RigidObj_GetRadius(&b->object.sector.rigid);
    // A building already filed is moved, not inserted again, so repeated updates keep a single
    // filing.
    if (DynCubeObj_IsFiled(&m->base)) {
        CubeWorld_Move(&b->placedPosition, &m->base, m->world, radius);
    } else {
        CubeWorld_Insert(&m->base, &b->placedPosition, m->world, radius);
    }
}

void Building_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Building_Type, QTASK_EVENT_CREATE, task, data);
    Building* b = AsBuilding(task);
    ModelObj* m = ModelOf(b);
    const Vec3d origin{0.0, 0.0, 0.0};
    if (m->world != nullptr) {
        // Filed at the origin with a provisional radius of 1; Building_Update later moves it to
        // the edited position with its model's own radius.
        CubeWorld_Insert(&m->base, &origin, m->world, 1.0f);
    }
    // The record is reset before it goes up, since the receivers get a pointer to it, not a copy.
    m->attach.word0 = -1;
    m->attach.word1 = 0;
    Task_SendEventUp(task, Attach_Event, &m->attach);
    ModelObj_StoreRelativeTransform(m);
    b->modelName[0] = '\0';
    Matrix_SetIdentity(&b->placedOrientation);
    b->placedPosition = origin;
}

void Building_OnDelete(QTask* task, void* data) {
    // Taken out of the world before the base handler deletes the task, or the world would be left
    // with a pointer to a dead object.
    Building_Leave(AsBuilding(task));
    TaskType_CallBaseHandler(Building_Type, QTASK_EVENT_DELETE, task, data);
}

/*
Building_Update: the model's rooms and magic objects, the new place, the
live orientation; the rooms, magic objects and children follow.
*/
void Building_Update(QTask* task, void*) {
    Building* b = AsBuilding(task);
    ModelObj* m = ModelOf(b);
    // The name field has 16 bytes and a parameter may fill them all, so the last is forced to
    // zero: at most 15 characters count.
    b->modelName[sizeof(b->modelName) - 1] = '\0';
    // Comes before the filing, which reads the radius of the model set here.
    SectorObject_SetModel(MTP_GetVirModel(b->modelName), &b->object);
    Building_File(b);
    m->orientation = b->placedOrientation;
    ModelObj_StoreRelativeTransform(m);
    // Comes last because the attachments follow the live position and orientation set above.
    SectorObject_UpdateAttachments(&b->object);
}

void Building_AfterLoad(QTask* task, void*) {
    Building* b = AsBuilding(task);
    ModelObj* m = ModelOf(b);
    // The shadow is built from the live placement, so Building_Update must have placed the
    // building first.
    ShadowVolume_Build(m->model, &b->object.shadow, &m->base.obj.position, &m->orientation);
}

void Building_UpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(Building_Type, UpdateAttachment_Event, task, data);
    Building* b = AsBuilding(task);
    // Without this copy the next Building_Update would put the building back where its old
    // parameters say.
    b->placedOrientation = ModelOf(b)->orientation;
    b->placedPosition = ModelOf(b)->base.obj.position;
}

void Building_Register_(QTask* task, void* data) {
    Building* b = AsBuilding(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    // A record without a world leaves the building in the world it already has.
    if (record != nullptr && record->world != nullptr) {
        ModelOf(b)->world = record->world;
    }
    Building_File(b);
    TaskType_CallBaseHandler(Building_Type, DynCubeObjRegister_Event, task, data);
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void Building_Remove(QTask* task, void* data) {
    // The reverse of registering: the children leave first, the building itself last.
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    TaskType_CallBaseHandler(Building_Type, DynCubeObjRemove_Event, task, data);
    Building_Leave(AsBuilding(task));
}

// One list serves all buildings; Building_Unregister frees it, so callers only borrow the pointer.
void Building_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = building_params; }

/*
Building_GetNextZ: the rooms are the building's floors. A ground query the
building declines (its own) is declined for its rooms too, which would
otherwise answer it as objects of their own.
*/
void Building_GetNextZ(QTask* task, void* data) {
    SegmentQuery* query = static_cast<SegmentQuery*>(data);
    // A null query skips this test and goes straight to the base handler.
    if (query != nullptr && !TriangleQuery_TagAllows(task, query->tag, query->data)) return;
    TaskType_CallBaseHandler(Building_Type, QTASK_EVENT_GETNEXTZ, task, data);
}

}  // namespace

void Building_Register() {
    Building_Type = TaskType_Create(0, int32_t(sizeof(Building)), "Building", SectorObject_Type);
    uint16_t type = Building_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Building_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Building_OnDelete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Building_Update);
    TaskType_SetHandlerNoArg(type, QTask_GetUpdateInternalDataAfterLoadEvent(), Building_AfterLoad);
    // An event id that is not below QTASK_MAX_EVENTS gets no handler.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandlerNoArg(type, UpdateAttachment_Event, Building_UpdateAttachment);
    }
    TaskType_SetHandler(type, DynCubeObjRegister_Event, Building_Register_);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, Building_Remove);
    if (ObjMsg_GetGetNextZEvaluateEvent() < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, ObjMsg_GetGetNextZEvaluateEvent(), ObjMsg_GroundUnlessSelf);
    }
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Building_GetParameterList);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, Building_GetNextZ);
    TaskType_SetAllowSaveAll(type);
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(Building, placedPosition)),
                  BUILDING_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(Building, placedOrientation)),
                  BUILDING_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(Building, modelName)), BUILDING_PARAM_FLAGS,
                  nullptr);
    ParamList_Add(list, "Inside ambient", ParamType_GetRGB(), int(offsetof(Building, object.ambient)),
                  BUILDING_AMBIENT_FLAGS, nullptr);
    building_params = list;
    Script_RegisterIntConstant("TASKTYPE_BUILDING", type);
}

void Building_Unregister() {
    Script_RemoveSymbol("TASKTYPE_BUILDING");
    ParamList_Free(building_params);
    // Cleared so that Building_GetParameterList cannot hand out the freed list.
    building_params = nullptr;
    TaskType_DeleteAndClear(&Building_Type);
}

uint16_t Building_GetTypeID() { return Building_Type; }
