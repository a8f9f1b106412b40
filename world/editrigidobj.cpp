// EditRigidObj: placed rigid objects.
#include "world/editrigidobj.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/sector.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/tagitem.h"

// Puts designer-placed rigid models into the level and keeps two poses in step: the placed one
// that the parameters edit and the live one of the model. EditRigidObj_Update carries the placed
// pose into the world, the room and the offset to the parent; an attachment update goes the other
// way, moving the object with its parent and writing the result back to the placed pose. Creation
// files the object at the origin, so code that sets the fields has to run the update afterwards.
// Deletion takes it out of its room and world again and frees its shadow volume.
uint16_t EditRigidObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t EDITRIGIDOBJ_PARAM_FLAGS = 7;
ParamList* editrigidobj_params;
// Copied from the model objects' list at registration; null when they offer none, and then the
// base type answers instead.
ParamList* editrigidobj_serializeParams;

EditRigidObj* AsEdit(QTask* task) { return reinterpret_cast<EditRigidObj*>(task); }
QTask* AsTask(EditRigidObj* object) { return &object->rigid.model.base.obj.task; }

// Called when the model changes, since the lightmaps fit the model they were made for.
void EditRigidObj_ClearRenderData(EditRigidObj* object) {
    std::memset(object->rigid.lightmap, 0, sizeof(object->rigid.lightmap));
    object->rigid.lightmapSet = nullptr;
}

// Registered with the room that holds it, unless it is drawn outside portal clipping.
void EditRigidObj_RegisterInSector(EditRigidObj* object) {
    ModelObj& m = object->rigid.model;
    // An earlier registration is not removed here, so callers that register an object again call
    // Sector_RemoveObject first.
    if (!object->excludedFromPortals) {
        Sector_RegisterObject(AsTask(object), nullptr, m.world, &m.base.obj.position);
    } else {
        m.base.sector = nullptr;
    }
}

// Asks the ancestors for the pose to follow (the parent as a whole) and keeps the offset to it.
void EditRigidObj_AttachToParent(EditRigidObj* object) {
    ModelObj& m = object->rigid.model;
    // The request is reset before it travels up, and the offset is stored last because it is
    // measured against the pose the ancestors filled in.
    m.attach.word0 = -1;
    m.attach.word1 = 0;
    Task_SendEventUp(AsTask(object), Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
}

/*
EditRigidObj_OnCreate: an unplaced object in the level's world, filed at
the origin until its parameters are applied.
*/
void EditRigidObj_OnCreate(QTask* task, void*) {
    EditRigidObj* object = AsEdit(task);
    RigidObj_Reset(&object->rigid, Game_GetCurrentWorld());
    object->rigid.directDraw = 0;
    EditRigidObj_ClearRenderData(object);
    object->shadow = ShadowVolumeBuild{};
    object->protectFromShadows = 0;
    object->renderGroup = EDITRIGIDOBJ_MIN_GROUP;
    ModelObj& m = object->rigid.model;
    Vec3d origin{0.0, 0.0, 0.0};
    // An object made without a world is not filed, and EditRigidObj_OnDelete tests for that before
    // removing it.
    if (m.world != nullptr) {
        CubeWorld_Insert(&m.base, &origin, m.world, RigidObj_GetRadius(&object->rigid));
    }
    EditRigidObj_RegisterInSector(object);
    Matrix_SetIdentity(&object->placedOrientation);
    object->placedPosition = origin;
    EditRigidObj_AttachToParent(object);
}

void EditRigidObj_OnDelete(QTask* task, void*) {
    EditRigidObj* object = AsEdit(task);
    ModelObj& m = object->rigid.model;
    if (m.model != nullptr) {
        ModelObj_SetModel(nullptr, &m, 0);
        EditRigidObj_ClearRenderData(object);
    }
    ShadowVolume_FreeBuild(&object->shadow);
    Sector_RemoveObject(task);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) {
        CubeWorld_Remove(m.world, &m.base);
    }
}

void EditRigidObj_Run(QTask* task, void*) {
    QTask* container = AsEdit(task)->rigid.model.magicContainer;
    if (container != nullptr) {
        Task_SendEventNoArg(container, QTASK_EVENT_RUN);
    }
    Task_RunChildren(task);
}

/*
EditRigidObj_UpdateAttachment: follows its parent, passes the move on to its
magic objects and children, and shows the new pose in its parameters.
*/
void EditRigidObj_UpdateAttachment(QTask* task, void*) {
    EditRigidObj* object = AsEdit(task);
    ModelObj& m = object->rigid.model;
    if (m.world == nullptr) {
        return;
    }
    // No pose to follow is held yet, or no ancestor gave one earlier, so the request is sent
    // again.
    if (m.attach.position == nullptr) {
        EditRigidObj_AttachToParent(object);
    }
    ModelObj_UpdateFromParent(&m);
    DynCubeObj_UpdateAttachments(task, m.magicContainer, UpdateAttachment_Event);
    // Without this copy the next EditRigidObj_Update would put the object back where it was before
    // the parent moved.
    object->placedOrientation = m.orientation;
    object->placedPosition = m.base.obj.position;
}

void EditRigidObj_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = editrigidobj_params; }

void EditRigidObj_GetSerializeList(QTask* task, void* data) {
    if (editrigidobj_serializeParams != nullptr) {
        *static_cast<ParamList**>(data) = editrigidobj_serializeParams;
    } else {
        TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeParameterListEvent(), task, data);
    }
}

void EditRigidObj_UpdateInternalData(QTask* task, void*) { EditRigidObj_Update(AsEdit(task)); }

void EditRigidObj_AfterLoad(QTask* task, void*) {
    // Taken out first so that the object is not registered twice; the room is then found from its
    // present position.
    Sector_RemoveObject(task);
    EditRigidObj_RegisterInSector(AsEdit(task));
}

void EditRigidObj_RenderStart(QTask* task, void*) {
    EditRigidObj* object = AsEdit(task);
    // The volume queued is the one EditRigidObj_Update built under this flag, so a changed flag
    // needs an update before the next render.
    if (object->protectFromShadows) {
        ShadowVolume_Queue(task, &object->shadow, object->rigid.lodIndex);
    }
}

// GetShadowInfoEvent: the length reaches past the ground by the scaled model radius.
void EditRigidObj_ShadowInfo(QTask* task, void* data) {
    EditRigidObj* object = AsEdit(task);
    ModelObj* model = &object->rigid.model;
    // The largest of the three scales is used, so the length is not too short along a stretched
    // axis: scales 1, 2 and 0.5 with model radius 3 give 6.
    const float scale = std::max(model->scale.x, std::max(model->scale.y, model->scale.z));
    ShadowVolume_AnswerInfo(static_cast<ShadowInfo*>(data), &model->base.obj.position, model->world,
                            scale * VirModel_GetRadius(model->model), nullptr);
}

// Saved states hold it only while it belongs to the level's moving part.
void EditRigidObj_Serialize(QTask* task, void* data) {
    if (Task_FindAncestorDerived(task, Dynamic_GetTypeID()) != nullptr) {
        TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
    }
}

}  // namespace

/*
EditRigidObj_Update: the draw queue in its range, shadow protection for
walls, the model, the shadow volume, the new place (and room), then the
attached objects follow and the offset to the parent is kept.
*/
void EditRigidObj_Update(EditRigidObj* object) {
    ModelObj& m = object->rigid.model;
    QTask* task = AsTask(object);
    // Out-of-range groups are pulled to the nearer limit, and the stored parameter itself changes
    // with them.
    object->renderGroup = std::clamp(object->renderGroup, EDITRIGIDOBJ_MIN_GROUP, EDITRIGIDOBJ_MAX_GROUP);
    m.base.drawQueue = object->renderGroup;
    const char* note = QTaskNote_GetText(task);
    // The note is searched as plain text: "Wall" and "Wallpaper" match, "WALL" does not. The flag
    // is set here and not reset, so taking the word out of the note leaves the protection on.
    if (note != nullptr && (std::strstr(note, "Wall") != nullptr || std::strstr(note, "wall") != nullptr)) {
        object->protectFromShadows = 1;
    }
    m.orientation = object->placedOrientation;
    object->modelName[sizeof(object->modelName) - 1] = '\0';
    VirModel* model = MTP_GetVirModel(object->modelName);
    // The model is replaced only when it differs, so moving an object does not cost it its
    // lightmaps.
    if (model != m.model) {
        ModelObj_SetModel(model, &m, 0);
        EditRigidObj_ClearRenderData(object);
    }
    if (object->protectFromShadows) {
        ShadowVolume_Build(m.model, &object->shadow, &m.base.obj.position, &m.orientation);
    } else {
        ShadowVolume_FreeBuild(&object->shadow);
    }
    // This follows the model change because the radius passed on depends on the model. Without a
    // world there is nothing to refile, and the position is simply written.
    if (m.world != nullptr) {
        CubeWorld_Move(&object->placedPosition, &m.base, m.world, RigidObj_GetRadius(&object->rigid));
    } else {
        m.base.obj.position = object->placedPosition;
    }
    // The new place may lie in another room and the portal setting may have changed, so the
    // registration is made afresh.
    Sector_RemoveObject(task);
    EditRigidObj_RegisterInSector(object);
    DynCubeObj_UpdateAttachments(task, m.magicContainer, UpdateAttachment_Event);
    // The offset is taken anew from the final pose; with the old one the next attachment update
    // would pull the object back.
    EditRigidObj_AttachToParent(object);
}

EditRigidObj* EditRigidObj_Create(QTask* parent, const char* model, const Vec3d* position,
                                  const Matrix33* orientation) {
    // Task_Create runs the create handler, which files the object at the origin; the given pose
    // and name then overwrite the defaults before the update applies them. Position and
    // orientation must not be null, while a null model name is stored as empty text and a long one
    // is cut to fit.
    EditRigidObj* object = AsEdit(Task_Create(EditRigidObj_Type, parent, nullptr));
    object->placedPosition = *position;
    object->placedOrientation = *orientation;
    std::snprintf(object->modelName, sizeof(object->modelName), "%s", model != nullptr ? model : "");
    EditRigidObj_Update(object);
    return object;
}

void EditRigidObj_Register() {
    // The choice is made once, here, so the sector object type has to be registered earlier to
    // serve as the base.
    uint16_t parent = SectorInteriorObject_Type != QTASK_TYPE_UNDEFINED ? SectorInteriorObject_Type
                                                                          : RigidDynCubeObj_Type;
    EditRigidObj_Type = TaskType_Create(0, int32_t(sizeof(EditRigidObj)), "EditRigidObj", parent);
    uint16_t type = EditRigidObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, EditRigidObj_OnCreate);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, EditRigidObj_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, EditRigidObj_OnDelete);
    TaskType_SetHandler(type, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    TaskType_SetHandlerNoArg(type, UpdateAttachment_Event, EditRigidObj_UpdateAttachment);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), EditRigidObj_GetParameterList);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), EditRigidObj_GetSerializeList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), EditRigidObj_UpdateInternalData);
    TaskType_SetHandlerNoArg(type, QTask_GetUpdateInternalDataAfterLoadEvent(), EditRigidObj_AfterLoad);
    TaskType_SetHandler(type, RenderStartEvent_Event, EditRigidObj_RenderStart);
    if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, GetShadowInfo_Event, EditRigidObj_ShadowInfo);
    }
    TaskType_SetHandler(type, Serialize_GetSerializeEvent(), EditRigidObj_Serialize);
    TaskType_SetAllowSaveAll(type);
    ParamList* list = ParamList_Create(6);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)),
                  EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)),
                  EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(EditRigidObj, modelName)),
                  EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "RenderGroup", ParamType_GetInt32(), int(offsetof(EditRigidObj, renderGroup)),
                  EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Protect from shadows", ParamType_GetBool8(), int(offsetof(EditRigidObj, protectFromShadows)),
                  EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Excluded from clipping against portals", ParamType_GetBool8(),
                  int(offsetof(EditRigidObj, excludedFromPortals)), EDITRIGIDOBJ_PARAM_FLAGS, nullptr);
    editrigidobj_params = list;
    // The saved-state list is the model objects' one, extended by nothing of its own.
    ParamList* shared = nullptr;
    uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    // The list is asked for without a task, so the model objects' handler must not use its first
    // argument.
    QTaskHandler sharedList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, ModelObj_Type) : nullptr;
    if (sharedList != nullptr) {
        sharedList(nullptr, &shared);
    }
    // The copy belongs to this type and is freed on unregistering, which leaves the shared list
    // alone.
    editrigidobj_serializeParams = shared != nullptr ? ParamList_CopyExtend(shared, 0) : nullptr;
    Script_RegisterIntConstant("TASKTYPE_EDITRIGIDOBJ", type);
}

void EditRigidObj_Unregister() {
    Script_RemoveSymbol("TASKTYPE_EDITRIGIDOBJ");
    ParamList_Free(editrigidobj_serializeParams);
    editrigidobj_serializeParams = nullptr;
    ParamList_Free(editrigidobj_params);
    editrigidobj_params = nullptr;
    TaskType_DeleteAndClear(&EditRigidObj_Type);
}
