// Animated rigid objects: the AnimRigidDynCubeObj type and its answers to
// the keyframe channel events.
#include "world/animrigidobj.h"

#include <cfloat>
#include <cstring>

#include "core/levelid.h"
#include "script/script_symbols.h"
#include "world/animtask.h"
#include "world/cubeworld.h"

uint16_t AnimRigidDynCubeObj_Type = QTASK_TYPE_UNDEFINED;

namespace {

AnimRigidDynCubeObj* AsAnimRigid(QTask* task) { return reinterpret_cast<AnimRigidDynCubeObj*>(task); }

constexpr float ANY_MIN = -FLT_MAX;
constexpr float ANY_MAX = FLT_MAX;

const AnimChannelDescription animrigid_channels[ANIMRIGID_CHANNELS] = {
    {"Xw", 10.0f, ANY_MIN, ANY_MAX},        {"Yw", 10.0f, ANY_MIN, ANY_MAX},
    {"Zw", 10.0f, ANY_MIN, ANY_MAX},        {"dXw", 0.1f, ANY_MIN, ANY_MAX},
    {"dYw", 0.1f, ANY_MIN, ANY_MAX},        {"dZw", 0.1f, ANY_MIN, ANY_MAX},
    {"ddXw", 0.1f, ANY_MIN, ANY_MAX},       {"ddYw", 0.1f, ANY_MIN, ANY_MAX},
    {"ddZw", 0.1f, ANY_MIN, ANY_MAX},       {"dXo", 0.1f, ANY_MIN, ANY_MAX},
    {"dYo", 0.1f, ANY_MIN, ANY_MAX},        {"dZo", 0.1f, ANY_MIN, ANY_MAX},
    {"ddXo", 0.1f, ANY_MIN, ANY_MAX},       {"ddYo", 0.1f, ANY_MIN, ANY_MAX},
    {"ddZo", 0.1f, ANY_MIN, ANY_MAX},       {"dAlpha", 0.1f, ANY_MIN, ANY_MAX},
    {"dBeta", 0.1f, ANY_MIN, ANY_MAX},      {"dGamma", 0.1f, ANY_MIN, ANY_MAX},
    {"ddAlpha", 0.1f, ANY_MIN, ANY_MAX},    {"ddBeta", 0.1f, ANY_MIN, ANY_MAX},
    {"ddGamma", 0.1f, ANY_MIN, ANY_MAX},    {"Parent ID", 0.1f, ANY_MIN, ANY_MAX},
};

/*
AnimRigid_MoveTo: the object moves to a world position, refiled in its
world when it is filed, with the radius of its model and scale.
*/
void AnimRigid_MoveTo(AnimRigidDynCubeObj* object, const Vec3d& position) {
    DynCubeObj* base = &object->rigid.model.base;
    if (DynCubeObj_IsFiled(base) && object->rigid.model.world != nullptr) {
        CubeWorld_Move(&position, base, object->rigid.model.world, RigidObj_GetRadius(&object->rigid));
    } else {
        base->obj.position = position;
    }
}

// The parent a channel value names: a model object with a level task id in 1..4095.
ModelObj* AnimRigid_Parent(float channel) {
    int32_t id = Script_RealToInt(double(channel));
    if (id < 1 || id >= LEVELQTASKID_COUNT) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    if (task == nullptr || ModelObj_Type >= QTASK_MAX_TYPES || !TaskType_IsA(task->type, ModelObj_Type)) {
        return nullptr;
    }
    return reinterpret_cast<ModelObj*>(task);
}

/*
AnimRigid_UpdateAnimData: one integration step. The start pose is taken
from the placement at the first update, so that tick 0 has a pose to
restore. With a parent the position channels are an offset in the
parent's frame and advance by twice the offset per tick.
*/
void AnimRigid_UpdateAnimData(QTask* task, void* data) {
    AnimRigidDynCubeObj* object = AsAnimRigid(task);
    const auto* update = static_cast<const AnimUpdateData*>(data);
    float* c = update->channels;
    ModelObj& model = object->rigid.model;
    if (!object->startCaptured) {
        AnimRigidDynCubeObj_CaptureStart(object);
    }
    if (update->tick == 0) {
        model.orientation = object->startOrientation;
        object->relativeOrientation = object->startOrientation;
        AnimRigid_MoveTo(object, object->startPosition);
    }
    const float v[3] = {c[3], c[4], c[5]};
    for (int i = 0; i < 3; i++) {
        c[3 + i] += c[6 + i];
    }
    const Matrix33& m = model.orientation;
    float o[3];
    for (int i = 0; i < 3; i++) {
        o[i] = (v[i] + m.m[i * 3] * c[9] + m.m[i * 3 + 1] * c[10] + m.m[i * 3 + 2] * c[11]) / 1024.0f;
    }
    for (int i = 0; i < 3; i++) {
        c[i] += o[i];
        c[9 + i] += c[12 + i];
        c[15 + i] += c[18 + i];
    }
    const float k = float(ANIMRIGID_ANGLE_UNIT);
    Matrix33 r;
    Matrix_FromAngles(&r, c[15] * k, c[16] * k, c[17] * k);
    Vec3d position = model.base.obj.position;
    if (ModelObj* parent = AnimRigid_Parent(c[ANIMRIGID_PARENT_CHANNEL])) {
        Matrix_Multiply(object->relativeOrientation, r, &object->relativeOrientation);
        Matrix_Multiply(parent->orientation, object->relativeOrientation, &model.orientation);
        for (int i = 0; i < 3; i++) {
            c[i] += o[i];
        }
        const Matrix33& p = parent->orientation;
        const Vec3d& at = parent->base.obj.position;
        position = {at.x + p.m[0] * c[0] + p.m[1] * c[1] + p.m[2] * c[2],
                    at.y + p.m[3] * c[0] + p.m[4] * c[1] + p.m[5] * c[2],
                    at.z + p.m[6] * c[0] + p.m[7] * c[1] + p.m[8] * c[2]};
    } else {
        Matrix_Multiply(model.orientation, r, &model.orientation);
        position = {position.x + o[0], position.y + o[1], position.z + o[2]};
    }
    AnimRigid_MoveTo(object, position);
}

void AnimRigid_GetChannelDescription(QTask*, void* data) {
    auto* query = static_cast<AnimChannelQuery*>(data);
    query->description = AnimRigidDynCubeObj_GetChannelDescription(query->channel);
}

void AnimRigid_GetKeyframeSize(QTask*, void* data) {
    static_cast<AnimKeyframeSize*>(data)->size = int32_t(sizeof(AnimRigidKeyframe));
}

void AnimRigid_SaveKeyframe(QTask* task, void* data) {
    AnimRigidDynCubeObj* object = AsAnimRigid(task);
    auto* record = static_cast<AnimSaveKeyframe*>(data);
    AnimRigidKeyframe state{object->rigid.model.base.obj.position, object->rigid.model.orientation};
    std::memcpy(record->destination, &state, sizeof(state));
    if (record->positionCopy != nullptr) {
        *record->positionCopy = state.position;
    }
}

void AnimRigid_RestoreKeyframe(QTask* task, void* data) {
    AnimRigidDynCubeObj* object = AsAnimRigid(task);
    AnimRigidKeyframe state;
    std::memcpy(&state, static_cast<AnimRestoreKeyframe*>(data)->source, sizeof(state));
    object->rigid.model.orientation = state.orientation;
    AnimRigid_MoveTo(object, state.position);
}

}  // namespace

/*
AnimRigidDynCubeObj_Register: the type keeps the rigid object's Create
(which, like an empty one, does nothing without a create record, and
builds the object from one) and its Delete, so that a deleted object
leaves its world and releases its model.
*/
void AnimRigidDynCubeObj_Register() {
    AnimRigidDynCubeObj_Type =
        TaskType_Create(0, int32_t(sizeof(AnimRigidDynCubeObj)), "AnimRigidDynCubeObj", RigidDynCubeObj_Type);
    uint16_t type = AnimRigidDynCubeObj_Type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, QTask_Nothing);
    TaskType_SetHandler(type, AnimTask_GetUpdateAnimDataEvent(), AnimRigid_UpdateAnimData);
    TaskType_SetHandler(type, AnimTask_GetChannelDescriptionEvent(), AnimRigid_GetChannelDescription);
    TaskType_SetHandler(type, AnimTask_GetKeyframeSizeEvent(), AnimRigid_GetKeyframeSize);
    TaskType_SetHandler(type, AnimTask_GetSaveKeyframeEvent(), AnimRigid_SaveKeyframe);
    TaskType_SetHandler(type, AnimTask_GetRestoreKeyframeEvent(), AnimRigid_RestoreKeyframe);
}

void AnimRigidDynCubeObj_Unregister() { TaskType_DeleteAndClear(&AnimRigidDynCubeObj_Type); }

uint16_t AnimRigidDynCubeObj_GetTypeID() { return AnimRigidDynCubeObj_Type; }

const AnimChannelDescription* AnimRigidDynCubeObj_GetChannelDescription(int32_t channel) {
    return channel >= 0 && channel < ANIMRIGID_CHANNELS ? &animrigid_channels[channel] : nullptr;
}

void AnimRigidDynCubeObj_CaptureStart(AnimRigidDynCubeObj* object) {
    object->startPosition = object->rigid.model.base.obj.position;
    object->startOrientation = object->rigid.model.orientation;
    object->relativeOrientation = object->rigid.model.orientation;
    object->startCaptured = 1;
}
