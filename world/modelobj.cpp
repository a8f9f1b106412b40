// Model objects: model, level of detail, orientation, scale, magic objects
// and attachment to a parent.
#include "world/modelobj.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/byteorder.h"
#include "core/param.h"
#include "core/serialize.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "render/meshrender.h"
#include "render/renderobjects.h"
#include "render/shadowvolume.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/magicobjcontainer.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/rigidobj.h"

// Keeps the pose of a model object in step with its parent, makes the magic objects its model
// defines, picks its level of detail and tests it against the view. An Attach event sent up the
// task chain fills the attach record with pointers to a parent's pose; the relative transform is
// then stored once and multiplied back onto that pose at each UpdateAttachment. Setting a model
// reads the definitions in its level 0 mesh and creates a magic object for each name that is not
// excluded. ModelObj_Register has to run before ModelObj_RegisterWorldParams, which adds the
// serialize handlers to the same type. The exclusion list, the detail factor and the parameter
// list are shared by all model objects.
uint16_t ModelObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

char modelobj_excluded[MODELOBJ_MAX_EXCLUDED][MODELOBJ_MAGIC_DEF_SIZE];
int modelobj_excludedCount;
float modelobj_lodSetting = 1.0f;
float modelobj_lodFactor = 25.0f;  // (4 f + 1) squared

// For a pure rotation the transpose is the inverse, so this gives b as seen from the frame of a. A
// matrix that also scales would not be undone by it.
Matrix33 Matrix_TransposeTimes(const Matrix33& a, const Matrix33& b) {
    Matrix33 t{};
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.m[3 * r + c] = a.m[3 * c + r];
    }
    Matrix33 out{};
    Matrix_Multiply(t, b, &out);
    return out;
}

Vec3 Matrix_TransposeTransform(const Matrix33& m, const Vec3& v) {
    return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
            m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

float ModelObj_MaxScale(const ModelObj* object) {
    return std::fmax(object->scale.x, std::fmax(object->scale.y, object->scale.z));
}

// The largest of the three scales is used so that the sphere still covers a model stretched
// unevenly: radius 3 with scale (1, 2, 0.5) gives 6.
float ModelObj_FilingRadius(const ModelObj* object) { return VirModel_GetRadius(object->model) * ModelObj_MaxScale(object); }

// Parent changed: the attach record is asked again from the new parent chain.
void ModelObj_ParentChanged(QTask* task, void*) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    // Addresses are compared here, not coordinates: a different pointer means that another task
    // now supplies the pose. The relative transform is then taken anew from the current pose, so
    // the object stays where it is in the world instead of jumping when its parent changes.
    const Vec3d* before = object->attach.position;
    std::memset(&object->attach, 0, sizeof(object->attach));
    Task_SendEventUp(task, Attach_Event, &object->attach);
    if (object->attach.position != before) {
        object->attach.word0 = -1;
        object->attach.word1 = 0;
        ModelObj_StoreRelativeTransform(object);
    }
}

// Attach: the object as a parent hands out its own pose.
void ModelObj_Attach(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    AttachAnswer* answer = static_cast<AttachAnswer*>(data);
    // Pointers are handed out, not copies, so an attached child sees later moves of this object
    // without asking again; they hold only while this object exists. The null point fields make
    // ModelObj_UpdateFromParent take its direct path, without a frame in between.
    answer->position = &object->base.obj.position;
    answer->orientation = &object->orientation;
    answer->pointPosition = nullptr;
    answer->pointOrientation = nullptr;
}

void ModelObj_UpdateAttachment(QTask* task, void*) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    if (object->world == nullptr) {
        return;
    }
    // A record without a position has had no answer yet, so the parent is asked here, at the first
    // update that needs it. If nobody answers, both the storing and the update below return
    // without changing the pose.
    if (object->attach.position == nullptr) {
        object->attach.word0 = -1;
        Task_SendEventUp(task, Attach_Event, &object->attach);
        ModelObj_StoreRelativeTransform(object);
    }
    ModelObj_UpdateFromParent(object);
    // The object's own pose is brought up to date first, because its attachments compute theirs
    // through pointers into it.
    DynCubeObj_UpdateAttachments(task, object->magicContainer, UpdateAttachment_Event);
}

// DynCubeObjRegister: files an unfiled object, then its magic objects and children.
void ModelObj_RegisterHandler(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    const DynCubeObjRegisterData* record = static_cast<const DynCubeObjRegisterData*>(data);
    // An object that is already filed ends the event here, so a repeated event does not reach its
    // magic objects or children either.
    if (DynCubeObj_IsFiled(&object->base) || record == nullptr || record->world == nullptr) {
        return;
    }
    CubeWorld_Insert(&object->base, &object->base.obj.position, record->world, object->base.obj.radius);
    // The container is created without this object as its parent, so an event to the children does
    // not reach it and it needs a send of its own.
    if (object->magicContainer != nullptr) {
        Task_SendEventToChildren(object->magicContainer, DynCubeObjRegister_Event, data);
    }
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

void ModelObj_RemoveHandler(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    const DynCubeObjRemoveData* record = static_cast<const DynCubeObjRemoveData*>(data);
    if (!DynCubeObj_IsFiled(&object->base) || record == nullptr || record->world == nullptr) {
        return;
    }
    // The reverse of the registering order: children and magic objects leave the world before the
    // object that carries them.
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
    if (object->magicContainer != nullptr) {
        Task_SendEventToChildren(object->magicContainer, DynCubeObjRemove_Event, data);
    }
    CubeWorld_Remove(record->world, &object->base);
}

bool ModelObj_IsExcluded(const char* name) {
    for (int i = 0; i < modelobj_excludedCount; i++) {
        if (std::strcmp(modelobj_excluded[i], name) == 0) return true;
    }
    return false;
}

ParamList* modelobj_worldParams;

void ModelObj_GetSerializeList(QTask*, void* data) { *static_cast<ParamList**>(data) = modelobj_worldParams; }

// Model objects have their own Serialize and DeSerialize handlers, which call this to run the root
// type's handler for the same event. Sending the event again would only come back to the model
// object's handler.
void ModelObj_CallRootHandler(uint16_t event, QTask* task, void* data) {
    QTaskHandler handler = QTask_GetHandler(event, QTask_GetTypeID());
    if (handler != nullptr) handler(task, data);
}

// Serialize: the filed state is saved as 1 or 0, never as a cut pointer.
void ModelObj_Serialize(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    object->registeredFlag = DynCubeObj_IsFiled(&object->base) ? 1 : 0;
    ModelObj_CallRootHandler(Serialize_GetSerializeEvent(), task, data);
}

/*
ModelObj_DeSerialize: the object leaves its world, takes the saved pose and
is filed again where it had been filed; its attachments follow.
*/
void ModelObj_DeSerialize(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    // The object is taken out of the world while its old position still stands, before the root
    // handler overwrites the pose.
    if (DynCubeObj_IsFiled(&object->base) && object->world != nullptr) {
        DynCubeObjRemoveData remove{object->world};
        Task_SendEvent(task, DynCubeObjRemove_Event, &remove);
    }
    // Cleared beforehand, so that an object for which no flag is loaded counts as not filed.
    object->registeredFlag = 0;
    ModelObj_CallRootHandler(Serialize_GetDeSerializeEvent(), task, data);
    if (object->registeredFlag != 0) {
        // ModelObj_RegisterHandler turns away an object that counts as filed, so the cube pointer
        // is cleared before the event is sent.
        object->base.cube = nullptr;
        DynCubeObjRegisterData record{0, object->world, 2};
        Task_SendEvent(task, DynCubeObjRegister_Event, &record);
        // Comes after the filing, so that the object and its attachments are placed from the
        // loaded relative transform.
        if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
            Task_SendEventNoArg(task, UpdateAttachment_Event);
        }
    }
}

}  // namespace

void ModelObj_RegisterWorldParams() {
    constexpr uint8_t flags = 7;
    modelobj_worldParams = ParamList_Create(5);
    ParamList_Add(modelobj_worldParams, "tPos", ParamType_GetReal64x3(), int(offsetof(ModelObj, base.obj.position)),
                  flags, nullptr);
    ParamList_Add(modelobj_worldParams, "tOrientation", ParamType_GetReal32x9(), int(offsetof(ModelObj, orientation)),
                  flags, nullptr);
    ParamList_Add(modelobj_worldParams, "tRelativeOrientation", ParamType_GetReal32x9(),
                  int(offsetof(ModelObj, relativeOrientation)), flags, nullptr);
    ParamList_Add(modelobj_worldParams, "tRelativePos", ParamType_GetReal32x3(),
                  int(offsetof(ModelObj, relativePosition)), flags, nullptr);
    // This field is up to date only around a save or a load: ModelObj_Serialize sets it just
    // before the list is written, and ModelObj_DeSerialize reads it just after.
    ParamList_Add(modelobj_worldParams, "isRegisteredInWorldHack", ParamType_GetInt32(),
                  int(offsetof(ModelObj, registeredFlag)), flags, nullptr);
    TaskType_SetHandler(ModelObj_Type, Serialize_GetSerializeParameterListEvent(), ModelObj_GetSerializeList);
    TaskType_SetHandler(ModelObj_Type, Serialize_GetSerializeEvent(), ModelObj_Serialize);
    TaskType_SetHandler(ModelObj_Type, Serialize_GetDeSerializeEvent(), ModelObj_DeSerialize);
}

void ModelObj_FreeWorldParams() {
    ParamList_Free(modelobj_worldParams);
    // The serialize list handler hands out this pointer, so it must not keep the address of the
    // freed list.
    modelobj_worldParams = nullptr;
}

// GetShadowInfoEvent: the object casts; the length reaches past the ground by its radius.
static void ModelObj_ShadowInfo(QTask* task, void* data) {
    ModelObj* object = reinterpret_cast<ModelObj*>(task);
    ShadowVolume_AnswerInfo(static_cast<ShadowInfo*>(data), &object->base.obj.position, object->world,
                            VirModel_GetRadius(object->model), nullptr);
}

// The base type DynCubeObj must be registered first, since its id is passed here. Handlers for
// Attach and the shadow event are set only if those events already have valid ids, so the order of
// start-up decides whether they are present.
void ModelObj_Register() {
    ModelObj_Type = TaskType_Create(0, int32_t(sizeof(ModelObj)), "ModelObj", DynCubeObj_Type);
    TaskType_SetHandler(ModelObj_Type, QTASK_EVENT_PARENTCHANGED, ModelObj_ParentChanged);
    if (Attach_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(ModelObj_Type, Attach_Event, ModelObj_Attach);
        TaskType_SetHandlerNoArg(ModelObj_Type, UpdateAttachment_Event, ModelObj_UpdateAttachment);
    }
    TaskType_SetHandler(ModelObj_Type, DynCubeObjRegister_Event, ModelObj_RegisterHandler);
    TaskType_SetHandler(ModelObj_Type, DynCubeObjRemove_Event, ModelObj_RemoveHandler);
    if (GetShadowInfo_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(ModelObj_Type, GetShadowInfo_Event, ModelObj_ShadowInfo);
    }
}

void ModelObj_Unregister() { TaskType_DeleteAndClear(&ModelObj_Type); }

uint16_t ModelObj_GetTypeID() { return ModelObj_Type; }

// Meant for an object that holds nothing yet: the model and container pointers are overwritten
// without a delete. The zeroed attach record has no position, which makes the first
// ModelObj_UpdateAttachment look for a parent.
int ModelObj_Reset(ModelObj* object, CubeWorld* world) {
    DynCubeObj_Init(&object->base);
    object->world = world;
    object->model = nullptr;
    object->magicContainer = nullptr;
    Matrix_SetIdentity(&object->orientation);
    Matrix_SetIdentity(&object->relativeOrientation);
    object->relativePosition = {0.0f, 0.0f, 0.0f};
    object->scale = {1.0f, 1.0f, 1.0f};
    std::memset(&object->attach, 0, sizeof(object->attach));
    std::memset(object->cleared, 0, sizeof(object->cleared));
    object->trailing[0] = 1;
    object->trailing[1] = 0;
    object->trailing[2] = 1;
    return 0;
}

// Null stands for every kind of missing level: no model, an index out of range or an empty slot.
// Callers rely on this and test just the result.
Mesh* VirModel_GetLevelMesh(const VirModel* model, int32_t level) {
    if (model == nullptr || level < 0 || level >= model->levelCount || level >= MTP_MAX_LEVELS ||
        model->levels[level] == nullptr) {
        return nullptr;
    }
    return model->levels[level]->mesh;
}

// Without a level 0 mesh the radius is 1, so an object with no model still has a sphere of some
// size for filing and for the view test.
float VirModel_GetRadius(const VirModel* model) {
    const Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    return mesh != nullptr ? mesh->header.sphereRadius : 1.0f;
}

// Definitions come from level 0 whatever level is drawn. A header count without an attachment
// table counts as 0, which keeps ModelObj_GetMagicDef from reading through a null pointer.
int ModelObj_GetMagicDefCount(const VirModel* model) {
    const Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    return mesh != nullptr && mesh->slots.attachments != nullptr ? mesh->header.attachmentCount : 0;
}

/*
ModelObj_GetMagicDef: one 72-byte definition: name (16 bytes), position,
first and second axis (three floats each), the creation word, the attach
word and 12 free bytes.
*/
bool ModelObj_GetMagicDef(const VirModel* model, int index, ModelMagicDef* out) {
    if (index < 0 || index >= ModelObj_GetMagicDefCount(model)) return false;
    ModelObj_ReadMagicDef(VirModel_GetLevelMesh(model, 0)->slots.attachments + size_t(index) * MODELOBJ_MAGIC_DEF_SIZE,
                          out);
    return true;
}

void ModelObj_ReadMagicDef(const uint8_t* p, ModelMagicDef* out) {
    std::memset(out, 0, sizeof(*out));
    std::memcpy(out->name, p, 16);
    float* fields[3] = {&out->position.x, &out->axisA.x, &out->axisB.x};
    // The three vectors follow the name without gaps: position at byte 16, first axis at 28,
    // second axis at 40. The third ends at byte 52, where the creation word starts. Reading byte
    // by byte as little endian makes the result independent of the host's byte order.
    for (int v = 0; v < 3; v++) {
        Vec3* vec = reinterpret_cast<Vec3*>(fields[v]);
        *vec = {Byte_ReadF32LE(p + 16 + 12 * v), Byte_ReadF32LE(p + 20 + 12 * v), Byte_ReadF32LE(p + 24 + 12 * v)};
    }
    out->word = static_cast<int32_t>(Byte_ReadU32LE(p + 52));
    out->attachWord = static_cast<int32_t>(Byte_ReadU32LE(p + 56));
}

/*
ModelObj_SetModel: a new model replaces the magic objects: the old
container goes, and the new model's definitions are created under a new one
(or under the object itself when the caller keeps no container).
*/
VirModel* ModelObj_SetModel(VirModel* model, ModelObj* object, int keepContainer) {
    // Setting the same model again does nothing, so the existing magic objects are kept and not
    // created twice.
    if (object->model == model) {
        return model;
    }
    // The model has to be stored before the creation below, because ModelObj_CreateMagicObjs reads
    // the definitions from object->model.
    object->model = model;
    if (object->magicContainer != nullptr) {
        Task_Delete(object->magicContainer);
        object->magicContainer = nullptr;
    }
    if (ModelObj_GetMagicDefCount(model) > 0) {
        // A container is made only when keepContainer is 0 and the container type is registered;
        // otherwise the magic objects become direct children of the object. The creator passed on
        // is the object itself in both cases.
        if (!keepContainer && MagicObjContainer_Type != QTASK_TYPE_UNDEFINED) {
            object->magicContainer = MagicObjContainer_Create(nullptr, &object->base.obj.task);
        }
        QTask* self = &object->base.obj.task;
        // The flag is 1 for bone objects, and for rigid objects whose level index is -1. Each type
        // id is compared with the undefined value first, since either type may not be registered.
        int flag = (BoneDynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(self->type, BoneDynCubeObj_Type)) ||
                   (RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(self->type, RigidDynCubeObj_Type) &&
                    RigidObj_GetLodIndex(self) == -1);
        ModelObj_CreateMagicObjs(object, object->magicContainer != nullptr ? object->magicContainer : self, self, flag,
                                 DynCubeObj_IsFiled(&object->base) ? 1 : 0);
    }
    return model;
}

void ModelObj_CreateMagicObjs(ModelObj* object, QTask* parent, QTask* creator, int flag, int filed) {
    int count = ModelObj_GetMagicDefCount(object->model);
    for (int i = 0; i < count; i++) {
        ModelMagicDef definition;
        if (ModelObj_GetMagicDef(object->model, i, &definition)) {
            ModelObj_CreateMagicObj(object, parent, creator, &definition, flag, filed);
        }
    }
}

/*
ModelObj_CreateMagicObj: the definition's local frame (position, two axes
and their cross product) placed through the object's transform; the magic
object is made from its configuration, or from a default one built from the
definition when the configuration names none.
*/
QTask* ModelObj_CreateMagicObj(ModelObj* object, QTask* parent, QTask* creator, const ModelMagicDef* definition,
                               int flag, int filed) {
    if (ModelObj_IsExcluded(definition->name)) {
        return nullptr;
    }
    MagicObjInit init{};
    // The definition's position is relative to the object, so it is turned by the object's
    // orientation before the object's world position is added.
    Vec3 local = Matrix_Transform(object->orientation, definition->position);
    init.position = {object->base.obj.position.x + local.x, object->base.obj.position.y + local.y,
                     object->base.obj.position.z + local.z};
    const Vec3& a = definition->axisA;
    const Vec3& b = definition->axisB;
    // The third axis is the cross product of the two stored ones, and the axes become the columns
    // of the frame. Axes (1, 0, 0) and (0, 1, 0) give (0, 0, 1), thus the identity, and the magic
    // object then has the same orientation as its carrier.
    Vec3 c = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    Matrix33 frame{};
    frame.m[0] = a.x, frame.m[3] = a.y, frame.m[6] = a.z;
    frame.m[1] = b.x, frame.m[4] = b.y, frame.m[7] = b.z;
    frame.m[2] = c.x, frame.m[5] = c.y, frame.m[8] = c.z;
    Matrix_Multiply(object->orientation, frame, &init.orientation);
    init.world = object->world;
    init.creator = creator;
    init.word = definition->word;
    init.drawQueue = object->base.drawQueue;
    init.trailing = object->trailing[2];
    init.attachId = -1;
    init.flag = flag;
    init.filed = filed;
    init.definitionName = definition->name;
    QTask* task = MagicObj_CreateFromDefinition(parent, &init);
    // Only types derived from ModelObj have an attach record, so the type is checked before the
    // cast. The words are written after creation and replace whatever it left in them.
    if (task != nullptr && TaskType_IsA(task->type, ModelObj_Type)) {
        ModelObj* magic = reinterpret_cast<ModelObj*>(task);
        magic->attach.word0 = -1;
        magic->attach.word1 = definition->attachWord;
    }
    return task;
}

// Affects only magic objects created later; existing ones stay. Once the list is full further
// names are ignored without notice, and a name added twice takes two places. Longer names are cut,
// and the terminator is written by hand because strncpy leaves it out in that case.
void ModelObj_ExcludeMagicObj(const char* name) {
    if (modelobj_excludedCount >= MODELOBJ_MAX_EXCLUDED) {
        return;
    }
    std::strncpy(modelobj_excluded[modelobj_excludedCount], name, MODELOBJ_MAGIC_DEF_SIZE - 1);
    modelobj_excluded[modelobj_excludedCount][MODELOBJ_MAGIC_DEF_SIZE - 1] = '\0';
    modelobj_excludedCount++;
}

void ModelObj_ClearMagicObjExclusions() { modelobj_excludedCount = 0; }

// With a definition the relative transform is given and the object's pose follows from it at the
// next update. Without one it is the other way round: the present pose is kept and the relative
// transform is derived from it, which needs the parent's answer and so comes after the event.
void ModelObj_SetAttachment(ModelObj* object, const ModelObjCreateRecord* definition) {
    if (definition != nullptr) {
        object->attach.word0 = definition->attachId;
        object->attach.word1 = definition->attachWord;
        object->relativePosition = definition->relativePosition;
        object->relativeOrientation = definition->relativeOrientation;
    } else {
        object->attach.word0 = -1;
        object->attach.word1 = 0;
    }
    Task_SendEventUp(&object->base.obj.task, Attach_Event, &object->attach);
    if (definition == nullptr) {
        ModelObj_StoreRelativeTransform(object);
    }
}

// The inverse of the direct case in ModelObj_UpdateFromParent: storing and then updating with an
// unmoved parent gives the same pose back, apart from rounding. Without a parent pose the old
// relative transform is left as it is.
void ModelObj_StoreRelativeTransform(ModelObj* object) {
    if (object->attach.position == nullptr || object->attach.orientation == nullptr) {
        return;
    }
    const Matrix33& parent = *object->attach.orientation;
    object->relativeOrientation = Matrix_TransposeTimes(parent, object->orientation);
    object->relativeOrientation.counter = object->orientation.counter + parent.counter + 1;
    const Vec3d& p = *object->attach.position;
    const Vec3d& own = object->base.obj.position;
    // The subtraction is done in double and only the small difference is cut to float, which keeps
    // precision far from the world's origin. An unturned parent at x = 10 and an object at x = 13
    // give an offset of 3.
    Vec3 offset = {float(own.x - p.x), float(own.y - p.y), float(own.z - p.z)};
    object->relativePosition = Matrix_TransposeTransform(parent, offset);
}

/*
ModelObj_UpdateFromParent: the parent's pose times the stored relative
transform; through an attach point (a bone or magic vertex with its own
frame) the point's frame comes between them.
*/
void ModelObj_UpdateFromParent(ModelObj* object) {
    if (object->attach.position == nullptr || object->attach.orientation == nullptr) {
        return;
    }
    const Matrix33& P = *object->attach.orientation;
    const Matrix33& R = object->relativeOrientation;
    Matrix33 orientation{};
    Vec3 offset{};
    // With parent orientation P at p and relative transform R, r, the result is P R at p + P r.
    // For example, a parent at (10, 0, 0) turned so that x points along y, with r = (3, 0, 0),
    // puts the object at (10, 3, 0).
    if (object->attach.pointOrientation == nullptr) {
        Matrix_Multiply(P, R, &orientation);
        orientation.counter = R.counter + P.counter + 1;
        offset = Matrix_Transform(P, object->relativePosition);
    } else {
        const Matrix33& B = *object->attach.pointOrientation;
        // The relative position is in the point's frame, so it is turned by B and moved by the
        // point's position, all still in the parent's frame; the parent's orientation comes last.
        // The orientation is accordingly P B R, and the order of the factors matters.
        Vec3 inPoint = Matrix_Transform(B, object->relativePosition);
        if (object->attach.pointPosition != nullptr) {
            inPoint.x += object->attach.pointPosition->x;
            inPoint.y += object->attach.pointPosition->y;
            inPoint.z += object->attach.pointPosition->z;
        }
        Matrix33 pb{};
        Matrix_Multiply(P, B, &pb);
        Matrix_Multiply(pb, R, &orientation);
        orientation.counter = R.counter + B.counter + P.counter + 2;
        offset = Matrix_Transform(P, inPoint);
    }
    const Vec3d& p = *object->attach.position;
    Vec3d position = {p.x + offset.x, p.y + offset.y, p.z + offset.z};
    object->orientation = orientation;
    // An object with a world is moved through CubeWorld_Move, which gets the world and the radius
    // along with the new position. The position is written directly only when there is no world to
    // tell.
    if (object->world != nullptr) {
        CubeWorld_Move(&position, &object->base, object->world, object->base.obj.radius);
    } else {
        object->base.obj.position = position;
    }
}

// Stored squared because ModelObj_SelectLod compares squared distances. Setting 0 gives 1 and
// setting 1 gives 25, which makes an object count as five times farther away when its level is
// chosen, so a larger setting brings coarser levels nearer to the camera.
void ModelObj_SetLodFactor(float factor) {
    modelobj_lodSetting = factor;
    modelobj_lodFactor = (4.0f * factor + 1.0f) * (4.0f * factor + 1.0f);
}

float ModelObj_GetLodFactor() { return modelobj_lodSetting; }

/*
ModelObj_SelectLod: the level for the camera's distance to the model's
bounding centre, scaled by the zoom; -1 beyond the cut-off (not drawn).
*/
int32_t ModelObj_SelectLod(ModelObj* object) {
    const Mesh* mesh = VirModel_GetLevelMesh(object->model, 0);
    if (mesh == nullptr) {
        return 0;
    }
    const RenderCameraState* camera = Render_GetCamera();
    // A zoom below 1 shortens the measured distance and so keeps finer levels longer; a zoom above
    // 1 changes nothing.
    float zoom = std::fmin(camera->zoomX, 1.0f);
    float f = mesh->header.kind == MESH_KIND_LIGHTMAPPED ? 1.0f : modelobj_lodFactor;
    Vec3 toObject = {float(object->base.obj.position.x - camera->position.x),
                     float(object->base.obj.position.y - camera->position.y),
                     float(object->base.obj.position.z - camera->position.z)};
    // The vector from camera to object is turned into the model's own frame, where the sphere
    // centre can be added without turning it first.
    Vec3 local = Matrix_TransposeTransform(object->orientation, toObject);
    local.x += mesh->header.sphereCentre[0];
    local.y += mesh->header.sphereCentre[1];
    local.z += mesh->header.sphereCentre[2];
    float d2 = (local.x * local.x + local.y * local.y + local.z * local.z) * zoom * zoom;
    float s = ModelObj_MaxScale(object);
    int32_t n = object->model->levelCount;
    // Each stored distance ends one level, and whatever lies past them gets the last level. The
    // final slot of the table is the cut-off, which the loop bound keeps from being used as a
    // level's distance. The cut-off is compared without the detail factor, so that setting does
    // not change how far away the object is still drawn.
    if (object->model->explicitDistances) {
        for (int32_t i = 0; i + 2 <= n && i < MTP_MAX_LEVELS - 1; i++) {
            float sw = s * object->model->lodDistances[i];
            if (d2 * f < sw * sw) return i;
        }
        float cut = s * object->model->lodDistances[MTP_MAX_LEVELS - 1];
        return d2 < cut * cut ? n - 1 : -1;
    }
    // Without stored distances the cut-off is ten scaled radii, divided evenly among the levels.
    // Radius 2, scale 1 and four levels give D = 20 and a step of 5. With factor 1 the levels 3, 2
    // and 1 start beyond 15, 10 and 5; with factor 25 they start beyond 3, 2 and 1. The level
    // count is at least 1 here, because the level 0 mesh was found.
    float D = s * mesh->header.sphereRadius * 10.0f;
    if (d2 > D * D) {
        return -1;
    }
    float step = D / float(n);
    for (int32_t level = n - 1; level > 0; level--) {
        D -= step;
        if (d2 * f > D * D) return level;
    }
    return 0;
}

void RigidObj_GetMagicVertexLocal(int32_t index, Vec3* out, const ModelObj* object) {
    VirModelMagicVertex vertex;
    if (object->model == nullptr || !VirModel_GetMagicVertex(object->model, index, &vertex)) {
        *out = {0.0f, 0.0f, 0.0f};
        return;
    }
    *out = {vertex.x * object->scale.x, vertex.y * object->scale.y, vertex.z * object->scale.z};
}

// A missing model or vertex gives a local point of zero, so the result is then the object's own
// position.
void RigidObj_GetMagicVertexWorld(int32_t index, const ModelObj* object, Vec3d* out) {
    Vec3 local;
    RigidObj_GetMagicVertexLocal(index, &local, object);
    Vec3 w = Matrix_Transform(object->orientation, local);
    *out = {object->base.obj.position.x + w.x, object->base.obj.position.y + w.y, object->base.obj.position.z + w.z};
}

int RigidObj_ExcludeFromView(const ModelObj* object, int32_t* fullyInside) {
    const RenderCameraState* camera = Render_GetCamera();
    const Mesh* mesh = VirModel_GetLevelMesh(object->model, 0);
    Vec3 centre = {0.0f, 0.0f, 0.0f};
    if (mesh != nullptr) {
        // The centre is scaled on each axis in the model's frame before it is turned; the other
        // order would scale along the wrong axes.
        centre = {mesh->header.sphereCentre[0] * object->scale.x, mesh->header.sphereCentre[1] * object->scale.y,
                  mesh->header.sphereCentre[2] * object->scale.z};
    }
    Vec3 turned = Matrix_Transform(object->orientation, centre);
    Vec3 relative = {float(object->base.obj.position.x - camera->position.x) + turned.x,
                     float(object->base.obj.position.y - camera->position.y) + turned.y,
                     float(object->base.obj.position.z - camera->position.z) + turned.z};
    // The test takes the sphere's centre in camera space as three consecutive floats, which is why
    // the address of x is passed. The radius uses the largest scale, so an unevenly scaled object
    // is not dropped too early.
    Vec3 inCamera = Matrix_Transform(camera->matrix, relative);
    return MeshRender_ExcludeObject(&inCamera.x, ModelObj_FilingRadius(object), fullyInside);
}
