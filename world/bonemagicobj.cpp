// Bone magic objects, attached rigid editor objects and simulated bone objects.
#include "world/bonemagicobj.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/trianglequery.h"
#include "world/worldquery.h"

// Gives three task types their storage, handlers and type ids. A BoneMagicObj takes its model,
// carrier and pose from a creation record; each update message then re-derives its pose from the
// carrier's and passes the result on to its own children, while the enter message draws it. An
// EditRigidObjAttachedToBone is set up through a parameter list whose byte offsets point into the
// object, and its model name is resolved when the parameters change. SimBoneDynCubeObj adds room
// for a body and no handlers. The bone and rigid base types must be registered first, because
// their ids are passed as the parent types here.
uint16_t BoneMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t EditRigidObjAttachedToBone_Type = QTASK_TYPE_UNDEFINED;
uint16_t SimBoneDynCubeObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t ATTACHEDTOBONE_PARAM_FLAGS = 7;
// One list serves all objects of the type. Register builds it, the parameter-list handler hands
// out this same pointer, and Unregister frees it, so a receiver must not free it.
ParamList* attachedtobone_params;

// Both casts rely on the task record lying at offset 0 of the object.
BoneMagicObj* AsBoneMagic(QTask* task) { return reinterpret_cast<BoneMagicObj*>(task); }
EditRigidObjAttachedToBone* AsAttached(QTask* task) { return reinterpret_cast<EditRigidObjAttachedToBone*>(task); }

/*
BoneMagicObj_Create: from the carrier's creation record: the model the
definition names (fatal when there is none), the pose, the carrier, its
trailing word and draw queue; attached to the carrier as a whole. The
object is not filed in the cube world: it is drawn with its carrier.
*/
void BoneMagicObj_Create(QTask* task, void* data) {
    BoneMagicObj* object = AsBoneMagic(task);
    const MagicObjInit* init = static_cast<const MagicObjInit*>(data);
    // The reset comes before the test for a missing record, so that an object created without one
    // still has null pointers, which BoneMagicObj_Delete can handle.
    BoneObj_Reset(init != nullptr ? init->world : nullptr, &object->bone);
    object->parentObject = nullptr;
    object->word = 0;
    if (init == nullptr) {
        return;
    }
    // A config record takes precedence over the definition's own name.
    const char* name = init->config != nullptr ? init->config->modelName
                                               : (init->definitionName != nullptr ? init->definitionName : "");
    VirModel* model = MTP_GetVirModel(name);
    if (model == nullptr) {
        PC_Fatal("VirModel \"%s\" not available", name);
    }
    ModelObj& m = object->bone.model;
    m.base.obj.position = init->position;
    m.orientation = init->orientation;
    object->parentObject = init->creator;
    object->word = init->word;
    // BoneObj_OnGetClosestVertex tests this same word and answers when it is 1.
    m.trailing[2] = init->trailing;
    m.base.drawQueue = init->drawQueue;
    m.base.obj.radius = BoneObj_GetOuterRadius(&object->bone);
    BoneObj_SetModel(&object->bone, model);
    ModelObj_SetAttachment(&m, nullptr);
}

// Drawn when its carrier's container enters the frame, with the carrier's draw record.
void BoneMagicObj_Enter(QTask* task, void* data) {
    const MagicObjEnterMessage* message = static_cast<const MagicObjEnterMessage*>(data);
    // BoneObj_OnEnter puts this record into the message it sends on, so magic objects hung on this
    // one are handed the same draw record.
    BoneObj_OnEnter(task, message != nullptr ? message->record : nullptr);
}

// Needs a message. The attachment keeps the message's pointers rather than copies of the pose, so
// the carrier's position and orientation must stay in place while they are in use.
void BoneMagicObj_Update(QTask* task, void* data) {
    BoneMagicObj* object = AsBoneMagic(task);
    const MagicObjUpdateMessage* message = static_cast<const MagicObjUpdateMessage*>(data);
    ModelObj& m = object->bone.model;
    m.attach.position = message->position;
    m.attach.orientation = message->orientation;
    // Null point pointers mean the carrier as a whole, the same answer BoneObj_OnAttach gives for
    // a bone index out of range.
    m.attach.pointPosition = nullptr;
    m.attach.pointOrientation = nullptr;
    ModelObj_UpdateFromParent(&m);
    // Built after the object's own pose is updated: the children are given pointers to that pose
    // and would otherwise follow the previous one.
    MagicObjUpdateMessage next{&m.base.obj.position, &m.orientation, task};
    Task_SendEventToChildren(task, UpdateMagicObj_Event, &next);
}

// No collision with itself or with the object that carries it.
void BoneMagicObj_CollisionEval(QTask* task, void* data) {
    CollisionQuery* query = static_cast<CollisionQuery*>(data);
    query->collides = query->asking != task && query->asking != AsBoneMagic(task)->parentObject ? 1 : 0;
}

// Dropping the model frees the bone records, vertex colours and bone data. There is no removal
// from a cube world because creation does not insert the object in one.
void BoneMagicObj_Delete(QTask* task, void*) { BoneObj_SetModel(&AsBoneMagic(task)->bone, nullptr); }

void Attached_Create(QTask* task, void*) {
    EditRigidObjAttachedToBone* object = AsAttached(task);
    object->relativePosition = {0.0f, 0.0f, 0.0f};
    Matrix_SetIdentity(&object->relativeOrientation);
    object->magicVertex = 0;
    std::memset(object->modelName, 0, sizeof(object->modelName));
    // The leading '*' makes Attached_UpdateInternalData return at once until a real name is
    // written over it.
    object->modelName[0] = '*';
    CubeWorld* world = Game_GetCurrentWorld();
    RigidObj_Reset(&object->rigid, world);
    Vec3d origin = {0.0, 0.0, 0.0};
    // Without a current world the object stays unfiled, a case that Attached_Delete tests for
    // before removing it.
    if (world != nullptr) {
        CubeWorld_Insert(&object->rigid.model.base, &origin, world, TriangleQuery_ModelReach(object->rigid.model.model));
    }
}

/*
Attached_UpdateInternalData: a model name is looked up once; a name that
finds no model is kept as "*" and the name, cut to the field, so that it is
not looked up again.
*/
void Attached_UpdateInternalData(QTask* task, void*) {
    EditRigidObjAttachedToBone* object = AsAttached(task);
    char* name = object->modelName;
    // The field is edited from outside and may be full to its last byte, so it is terminated
    // before being read as a string.
    name[BONEMAGICOBJ_NAME_SIZE - 1] = '\0';
    if (name[0] == '\0' || name[0] == '*') {
        return;
    }
    VirModel* model = MTP_GetVirModel(name);
    if (model != nullptr) {
        object->rigid.model.model = model;
        return;
    }
    // Formatted in a separate buffer because snprintf must not read from the array it writes to.
    // The precision of 14 leaves room for the '*' and the terminator in 16 bytes:
    // "ABCDEFGHIJKLMNO" (15 letters) becomes "*ABCDEFGHIJKLMN".
    char marked[BONEMAGICOBJ_NAME_SIZE];
    std::snprintf(marked, sizeof(marked), "*%.*s", BONEMAGICOBJ_NAME_SIZE - 2, name);
    std::memcpy(name, marked, sizeof(marked));
}

void Attached_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = attachedtobone_params; }

void Attached_Delete(QTask* task, void*) {
    EditRigidObjAttachedToBone* object = AsAttached(task);
    // The object leaves the world it was filed in, which need not be the current one by now.
    if (DynCubeObj_IsFiled(&object->rigid.model.base) && object->rigid.model.world != nullptr) {
        CubeWorld_Remove(object->rigid.model.world, &object->rigid.model.base);
    }
}

}  // namespace

void BoneMagicObj_Register() {
    BoneMagicObj_Type = TaskType_Create(0, int32_t(sizeof(BoneMagicObj)), "BoneMagicObj", BoneDynCubeObj_Type);
    uint16_t type = BoneMagicObj_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, BoneMagicObj_Create);
    // The ordinary enter event is silenced because drawing happens on MagicObjEnter, through the
    // carrier; answering both could draw the object twice.
    TaskType_SetHandler(type, QTASK_EVENT_ENTER, QTask_Nothing);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, QTask_Nothing);
    // An event that has not been created has an id outside the table, so these two handlers are
    // bound only when their events exist at this point.
    if (MagicObjEnter_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, MagicObjEnter_Event, BoneMagicObj_Enter);
    }
    if (UpdateMagicObj_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, UpdateMagicObj_Event, BoneMagicObj_Update);
    }
    TaskType_SetHandler(type, QTASK_EVENT_COLLISIONEVAL, BoneMagicObj_CollisionEval);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, BoneMagicObj_Delete);
    Script_RegisterIntConstant("TASKTYPE_BONEMAGICOBJ", type);
}

void BoneMagicObj_Unregister() {
    // The script constant goes first, while the type it names still exists.
    Script_RemoveSymbol("TASKTYPE_BONEMAGICOBJ");
    TaskType_DeleteAndClear(&BoneMagicObj_Type);
}

uint16_t BoneMagicObj_GetTypeID() { return BoneMagicObj_Type; }

void EditRigidObjAttachedToBone_Register() {
    EditRigidObjAttachedToBone_Type = TaskType_Create(0, int32_t(sizeof(EditRigidObjAttachedToBone)),
                                                      "EditRigidObjAttachedToBone", RigidDynCubeObj_Type);
    uint16_t type = EditRigidObjAttachedToBone_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Attached_Create);
    // The two parameter events are bound without a range test, so the parameter module must have
    // created them by now.
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Attached_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Attached_GetParameterList);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, Attached_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, QTask_Nothing);
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Relative Position", ParamType_GetReal32x3(),
                  int(offsetof(EditRigidObjAttachedToBone, relativePosition)), ATTACHEDTOBONE_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Relative Orientation", ParamType_GetReal32x9(),
                  int(offsetof(EditRigidObjAttachedToBone, relativeOrientation)), ATTACHEDTOBONE_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Magic Vertex", ParamType_GetInt32(), int(offsetof(EditRigidObjAttachedToBone, magicVertex)),
                  ATTACHEDTOBONE_PARAM_FLAGS, nullptr);
    // The 16 in the parameter type has to agree with BONEMAGICOBJ_NAME_SIZE, the size of the field
    // at this offset.
    ParamList_Add(list, "Model Name", ParamType_GetString16(), int(offsetof(EditRigidObjAttachedToBone, modelName)),
                  ATTACHEDTOBONE_PARAM_FLAGS, nullptr);
    attachedtobone_params = list;
}

void EditRigidObjAttachedToBone_Unregister() {
    ParamList_Free(attachedtobone_params);
    // Cleared so that the parameter-list handler cannot hand out the freed list and a second call
    // frees nothing twice.
    attachedtobone_params = nullptr;
    TaskType_DeleteAndClear(&EditRigidObjAttachedToBone_Type);
}

uint16_t EditRigidObjAttachedToBone_GetTypeID() { return EditRigidObjAttachedToBone_Type; }

void SimBoneDynCubeObj_Register() {
    SimBoneDynCubeObj_Type =
        TaskType_Create(0, int32_t(sizeof(SimBoneDynCubeObj)), "SimBoneDynCubeObj", BoneDynCubeObj_Type);
}

void SimBoneDynCubeObj_Unregister() { TaskType_DeleteAndClear(&SimBoneDynCubeObj_Type); }

uint16_t SimBoneDynCubeObj_GetTypeID() { return SimBoneDynCubeObj_Type; }
