// Rigid objects: creation, filing, moving and the camera target.
#include "world/rigidobj.h"

#include <cmath>
#include <cstring>

#include "core/pc_error.h"
#include "environment/bsptree.h"
#include "render/mtp.h"
#include "render/renderobjects.h"
#include "render/rigidobjrender.h"
#include "world/cubeworld.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/trianglequery.h"

uint16_t RigidDynCubeObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t RenderStartEvent_Event = QTASK_EVENT_UNDEFINED;

namespace {

RigidDynCubeObj* AsRigid(QTask* task) { return reinterpret_cast<RigidDynCubeObj*>(task); }

void RigidObj_ClearLightmap(RigidDynCubeObj* object) {
    std::memset(object->lightmap, 0, sizeof(object->lightmap));
    object->lightmapSet = nullptr;
    std::memset(object->lightmapSets, 0, sizeof(object->lightmapSets));
}

/*
RigidObj_OnCreate: without a create record the object stays unfiled and
without a model for a derived type's Create to fill; with one it takes the
named model, files itself and attaches to the parent the record names.
*/
void RigidObj_OnCreate(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    object->directDraw = 0;
    const ModelObjCreateRecord* record = static_cast<const ModelObjCreateRecord*>(data);
    if (record == nullptr) {
        object->model.base.cube = nullptr;
        return;
    }
    VirModel* model = MTP_GetVirModel(record->modelName != nullptr ? record->modelName : "");
    if (model == nullptr) {
        PC_Fatal("VirModel \"%s\" not available", record->modelName != nullptr ? record->modelName : "");
    }
    RigidObj_Reset(object, record->world);
    object->model.world = record->world;
    // The radius is the model's reach from the origin: the model is known before the object is filed.
    object->model.base.obj.radius = TriangleQuery_ModelReach(model);
    CubeWorld_Insert(&object->model.base, &record->position, record->world, object->model.base.obj.radius);
    object->model.orientation = record->orientation;
    ModelObj_SetAttachment(&object->model, record);
    RigidObj_SetModel(model, object);
}

void RigidObj_OnDelete(QTask* task, void*) {
    RigidDynCubeObj* object = AsRigid(task);
    if (object->model.model != nullptr) {
        ModelObj_SetModel(nullptr, &object->model, 0);
        RigidObj_ClearLightmap(object);
    }
    if (DynCubeObj_IsFiled(&object->model.base) && object->model.world != nullptr) {
        CubeWorld_Remove(object->model.world, &object->model.base);
    }
}

/*
RigidObj_SetPosition: moves the object in its own world (the world it is
filed in, not whichever world is current), then the attached objects and
magic objects follow.
*/
void RigidObj_SetPosition(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    const SetPositionRecord* record = static_cast<const SetPositionRecord*>(data);
    if (object->model.world != nullptr) {
        CubeWorld_Move(&record->position, &object->model.base, object->model.world, RigidObj_GetRadius(object));
    } else {
        object->model.base.obj.position = record->position;
    }
    object->model.orientation = record->orientation;
    object->model.attach.word0 = -1;
    object->model.attach.word1 = 0;
    Task_SendEventUp(task, Attach_Event, &object->model.attach);
    ModelObj_StoreRelativeTransform(&object->model);
    DynCubeObj_UpdateAttachments(task, object->model.magicContainer, UpdateAttachment_Event);
}

void RigidObj_GetCameraTarget(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    CameraTargetRecord* record = static_cast<CameraTargetRecord*>(data);
    record->position = object->model.base.obj.position;
    std::memset(record->words, 0, sizeof(record->words));
    record->orientation = object->model.orientation;
    record->radius = RigidObj_GetRadius(object);
    if (record->name != nullptr) {
        std::memcpy(record->name, "Rigid Object", sizeof("Rigid Object"));
    }
}

void RigidObj_RegisterHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    if (DynCubeObj_IsFiled(&object->model.base) || record == nullptr || record->world == nullptr) {
        return;
    }
    object->model.world = record->world;
    CubeWorld_Insert(&object->model.base, &object->model.base.obj.position, record->world, RigidObj_GetRadius(object));
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, DynCubeObjRegister_Event, data);
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void RigidObj_RemoveHandler(QTask* task, void* data) {
    RigidDynCubeObj* object = AsRigid(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (!DynCubeObj_IsFiled(&object->model.base) || record == nullptr || record->world == nullptr) {
        return;
    }
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    if (object->model.magicContainer != nullptr) {
        Task_SendEventToChildren(object->model.magicContainer, DynCubeObjRemove_Event, data);
    }
    CubeWorld_Remove(record->world, &object->model.base);
}

}  // namespace

void RigidDynCubeObj_Register() {
    RigidDynCubeObj_Type = TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "RigidDynCubeObj", ModelObj_Type);
    RenderStartEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "RenderStartEvent");
    uint16_t type = RigidDynCubeObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, RigidObj_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, RigidObj_OnDelete);
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, RigidObj_EnterHandler);
    TaskType_SetHandler(type, QTASK_EVENT_SETPOSITION, RigidObj_SetPosition);
    TaskType_SetHandler(type, QTASK_EVENT_GETCAMERATARGET, RigidObj_GetCameraTarget);
    TaskType_SetHandler(type, QTASK_EVENT_LINEOFSIGHT, RigidObj_LineOfSight);
    TaskType_SetHandler(type, QTASK_EVENT_TRACELINES, RigidObj_TraceLines);
    TaskType_SetHandler(type, QTASK_EVENT_GETNEXTZ, RigidObj_TraceLines);
    TaskType_SetHandler(type, QTASK_EVENT_GETMATERIAL, RigidObj_GetMaterial);
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, RigidObj_CollisionEval);
    TaskType_SetHandler(type, DynCubeObjRegister_Event, RigidObj_RegisterHandler);
    TaskType_SetHandler(type, DynCubeObjRemove_Event, RigidObj_RemoveHandler);
    if (BspGenerationSize_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, BspGenerationSize_Event, RigidObj_BspGenerationSize);
        TaskType_SetHandler(type, BspGenerationList_Event, RigidObj_BspGenerationList);
    }
    TaskType_ReserveFlag(RIGIDOBJ_CLASS_FLAG);
    TaskType_SetFlags(type, RIGIDOBJ_CLASS_FLAG);
}

void RigidDynCubeObj_Unregister() {
    TaskType_ReleaseFlag(RIGIDOBJ_CLASS_FLAG);
    TaskType_DeleteAndClear(&RigidDynCubeObj_Type);
    TaskEvent_DeleteAndClear(&RenderStartEvent_Event);
}

uint16_t RigidDynCubeObj_GetTypeID() { return RigidDynCubeObj_Type; }
uint16_t RigidDynCubeObj_GetRenderStartEvent() { return RenderStartEvent_Event; }
Vec3d* RigidDynCubeObj_GetPosition(QTask* task) { return &AsRigid(task)->model.base.obj.position; }

const char* RigidDynCubeObj_GetModelName(QTask* task) {
    if (task == nullptr || RigidDynCubeObj_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, ModelObj_Type)) {
        return nullptr;
    }
    const VirModel* model = reinterpret_cast<ModelObj*>(task)->model;
    return model != nullptr ? model->name : nullptr;
}

int32_t RigidObj_GetLodIndex(QTask* task) { return AsRigid(task)->lodIndex; }

void RigidObj_Reset(RigidDynCubeObj* object, CubeWorld* world) {
    ModelObj_Reset(&object->model, world);
    object->lodIndex = 0;
    object->word2 = 2;
    RigidObj_ClearLightmap(object);
}

void RigidObj_RunChildren(QTask* task) { Task_RunChildren(task); }

VirModel* RigidObj_SetModel(VirModel* model, RigidDynCubeObj* object) {
    if (object->model.model == model) {
        return model;
    }
    ModelObj_SetModel(model, &object->model, 0);
    RigidObj_ClearLightmap(object);
    return nullptr;
}

/*
RigidObj_GetRadius: how far the model reaches from the object's position (its
sphere centre's distance plus its radius) times the largest scale. The cube
world files the object by this radius about its position: a model whose
sphere is off its origin (a sign on a tall post) would otherwise poke out of
its cube and out of the box the world's queries test it by, and a trace
through that part would miss it.
*/
float RigidObj_GetRadius(const RigidDynCubeObj* object) {
    const Vec3& s = object->model.scale;
    return TriangleQuery_ModelReach(object->model.model) * std::fmax(s.x, std::fmax(s.y, s.z));
}
