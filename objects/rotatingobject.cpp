// The rotating object: three axes that spin up to their full speed and wind
// down for good when switched off or shot.
#include "objects/rotatingobject.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "game/game.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"

uint16_t RotatingObject_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t ROTATINGOBJECT_PARAM_FLAGS = 7;
constexpr float ROTATINGOBJECT_DEFAULT_SPEED = 10.0f;
constexpr float ROTATINGOBJECT_DEFAULT_ACCELERATION = 1.0f;
constexpr float ROTATINGOBJECT_DEGREES_TO_RADIANS = 0.017453292f;

ParamList* rotatingobject_params;
// The saved state: the inherited one, then the spin and the destroyed flag.
ParamList* rotatingobject_saved;
// Set when this type made the sound parameter event, which it then deletes.
bool rotatingobject_ownsSoundEvent;

ModelObj& RotatingObject_Model(RotatingObject* r) { return r->rigid.model; }
QTask* RotatingObject_Task(RotatingObject* r) { return reinterpret_cast<QTask*>(r); }

float RotatingObject_Radius(RotatingObject* r) {
    return r->rigid.model.model != nullptr ? RigidObj_GetRadius(&r->rigid) : 1.0f;
}

void RotatingObject_SetChannel(RotatingObject* r, float value) {
    if (r->soundChannel == nullptr) return;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    r->soundChannel->value = bits;
}

// The live orientation: the placed one turned by the spin in its own frame.
void RotatingObject_UpdateOrientation(RotatingObject* r) {
    ModelObj& m = RotatingObject_Model(r);
    Matrix_FromAngles(&r->spin, r->angles[0] * ROTATINGOBJECT_DEGREES_TO_RADIANS,
                      r->angles[1] * ROTATINGOBJECT_DEGREES_TO_RADIANS, r->angles[2] * ROTATINGOBJECT_DEGREES_TO_RADIANS);
    const int32_t counter = r->placedOrientation.counter + r->spin.counter + 1;
    Matrix_Multiply(r->placedOrientation, r->spin, &m.orientation);
    m.orientation.counter = counter;
}

void RotatingObject_UpdateAttachments(RotatingObject* r) {
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        DynCubeObj_UpdateAttachments(RotatingObject_Task(r), RotatingObject_Model(r).magicContainer,
                                     UpdateAttachment_Event);
    }
}

void RotatingObject_OnCreate(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    ModelObj& m = RotatingObject_Model(r);
    RigidObj_Reset(&r->rigid, Game_GetCurrentWorld());
    r->placedPosition = Vec3d{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &r->placedPosition, m.world, RotatingObject_Radius(r));
    Matrix_SetIdentity(&r->placedOrientation);
    Matrix_SetIdentity(&r->spin);
    Matrix_SetIdentity(&m.orientation);
    r->appliedOrientation = r->placedOrientation;
    r->rotateSound[0] = '\0';
    r->modelName[0] = '\0';
    for (int axis = 0; axis < 3; axis++) {
        r->fullSpeed[axis] = ROTATINGOBJECT_DEFAULT_SPEED;
        r->acceleration[axis] = ROTATINGOBJECT_DEFAULT_ACCELERATION;
        r->wantedSpin[axis] = r->currentSpin[axis] = r->angles[axis] = 0.0f;
    }
    r->isDestructable = 1;
    r->isDestroyed = 0;
    r->soundRef = nullptr;
    r->soundChannel = static_cast<RotatingObjectSoundChannel*>(std::calloc(1, sizeof(RotatingObjectSoundChannel)));
    if (r->soundChannel != nullptr) r->soundChannel->count = 1;
    RotatingObject_SetChannel(r, 0.0f);
    LevelExpression_Init(&r->onExpression);
}

/*
RotatingObject_OnUpdate: the parameters applied. The object stands at its
placed position at full spin with its angles at zero, and plays a new
rotate sound. Speeds and accelerations that are no numbers (a hand-made
file) read as 0: they would turn the orientation into no numbers.
*/
void RotatingObject_OnUpdate(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    ModelObj& m = RotatingObject_Model(r);
    // An "Orientation" given since the last time (an object file, the editor)
    // is the new base; otherwise the live one is, which may have been turned
    // by hand.
    if (std::memcmp(r->placedOrientation.m, r->appliedOrientation.m, sizeof(r->placedOrientation.m)) == 0) {
        r->placedOrientation = m.orientation;
    }
    r->appliedOrientation = r->placedOrientation;
    r->modelName[sizeof(r->modelName) - 1] = '\0';
    r->rotateSound[sizeof(r->rotateSound) - 1] = '\0';
    VirModel* model = r->modelName[0] != '\0' ? MTP_GetVirModel(r->modelName) : nullptr;
    if (model != m.model) RigidObj_SetModel(model, &r->rigid);
    if (m.world != nullptr) {
        CubeWorld_Move(&r->placedPosition, &m.base, m.world, RotatingObject_Radius(r));
    } else {
        m.base.obj.position = r->placedPosition;
    }
    m.orientation = r->placedOrientation;
    for (int axis = 0; axis < 3; axis++) {
        if (!std::isfinite(r->fullSpeed[axis])) r->fullSpeed[axis] = 0.0f;
        if (!std::isfinite(r->acceleration[axis])) r->acceleration[axis] = 0.0f;
        r->wantedSpin[axis] = r->currentSpin[axis] = r->fullSpeed[axis];
        r->angles[axis] = 0.0f;
    }
    Task_DeleteRef(&r->soundRef);
    if (r->rotateSound[0] != '\0') {
        QTask* sound = SoundDef_CreateInstance(r->rotateSound, task);
        if (sound != nullptr) r->soundRef = Task_NewRef(sound);
    }
    LevelExpression_Compile(&r->onExpression, task);
    RotatingObject_UpdateAttachments(r);
    m.attach.word0 = -1;
    m.attach.word1 = 0;
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(task, Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
}

/*
RotatingObject_OnRun: one step. Once switched off or destroyed the wanted
spin is 0 and stays so; each axis moves towards it by its acceleration,
turns and the sound channel follows the spin.
*/
void RotatingObject_OnRun(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    bool off = r->isDestroyed != 0;
    if (!off && LevelExpression_IsValid(&r->onExpression)) {
        const double value = LevelExpression_Evaluate(&r->onExpression, task);
        off = (uint32_t(Script_RealToInt(value)) & 0xFFu) == 0;
    }
    if (off) r->wantedSpin[0] = r->wantedSpin[1] = r->wantedSpin[2] = 0.0f;
    float channel = 0.0f;
    for (int axis = 0; axis < 3; axis++) {
        const float step = std::fabs(r->acceleration[axis]) / ROTATINGOBJECT_STEPS_PER_SECOND;
        float& spin = r->currentSpin[axis];
        const float wanted = r->wantedSpin[axis];
        spin = spin < wanted ? (spin + step < wanted ? spin + step : wanted)
                             : (spin - step > wanted ? spin - step : wanted);
        float& angle = r->angles[axis];
        angle += spin / ROTATINGOBJECT_STEPS_PER_SECOND;
        if (angle >= 360.0f) angle = std::fmod(angle, 360.0f);
        // An axis without a full speed adds nothing to the channel.
        if (r->fullSpeed[axis] != 0.0f) channel += spin / r->fullSpeed[axis];
    }
    RotatingObject_UpdateOrientation(r);
    channel = channel < 0.0f ? 0.0f : (channel > 1.0f ? 1.0f : channel);
    RotatingObject_SetChannel(r, channel);
    RotatingObject_UpdateAttachments(r);
}

void RotatingObject_OnDelete(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    ModelObj& m = RotatingObject_Model(r);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    if (r->soundRef != nullptr) Task_ReleaseRef(r->soundRef);
    r->soundRef = nullptr;
    std::free(r->soundChannel);
    r->soundChannel = nullptr;
    LevelExpression_Free(&r->onExpression);
    if (m.model != nullptr) RigidObj_SetModel(nullptr, &r->rigid);
}

void RotatingObject_OnWeaponHit(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    if (r->isDestructable) r->isDestroyed = 1;
}

void RotatingObject_OnSoundParameters(QTask* task, void* data) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    SoundParameterAnswer* answer = static_cast<SoundParameterAnswer*>(data);
    if (answer == nullptr) return;
    ModelObj& m = RotatingObject_Model(r);
    answer->position = &m.base.obj.position;
    answer->orientation = m.orientation.m;
    answer->channels = reinterpret_cast<uintptr_t*>(r->soundChannel);
}

void RotatingObject_OnUpdateAttachment(QTask* task, void*) {
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    ModelObj& m = RotatingObject_Model(r);
    // Without a parent to follow the live pose is the spun one: it is no new
    // placed pose, which the spin would turn again.
    if (m.attach.position == nullptr || m.attach.orientation == nullptr) {
        RotatingObject_UpdateAttachments(r);
        return;
    }
    ModelObj_UpdateFromParent(&m);
    // The followed pose is the new placed one; the spin turns it again.
    r->placedOrientation = m.orientation;
    r->placedPosition = m.base.obj.position;
    r->appliedOrientation = r->placedOrientation;
    RotatingObject_UpdateOrientation(r);
    RotatingObject_UpdateAttachments(r);  // the magic objects and the children
}

void RotatingObject_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = rotatingobject_params; }

void RotatingObject_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = rotatingobject_saved; }

/*
RotatingObject_OnDeSerialize: a save game brings back where each axis
stood, how fast it turned and where it tended, and whether a shot had
stopped it; the parameters applied at the level's load had set them all to
full spin again. The live orientation and the sound channel follow the
restored angles and spin at once, not only at the next step.
*/
void RotatingObject_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(RotatingObject_Type, Serialize_GetDeSerializeEvent(), task, data);
    RotatingObject* r = reinterpret_cast<RotatingObject*>(task);
    float channel = 0.0f;
    for (int axis = 0; axis < 3; axis++) {
        // A hand-edited save must not turn the orientation into no numbers.
        if (!std::isfinite(r->wantedSpin[axis])) r->wantedSpin[axis] = 0.0f;
        if (!std::isfinite(r->currentSpin[axis])) r->currentSpin[axis] = 0.0f;
        if (!std::isfinite(r->angles[axis])) r->angles[axis] = 0.0f;
        if (r->fullSpeed[axis] != 0.0f) channel += r->currentSpin[axis] / r->fullSpeed[axis];
    }
    r->isDestroyed = r->isDestroyed != 0 ? 1 : 0;
    RotatingObject_UpdateOrientation(r);
    RotatingObject_SetChannel(r, channel < 0.0f ? 0.0f : (channel > 1.0f ? 1.0f : channel));
    RotatingObject_UpdateAttachments(r);
}

void RotatingObject_SetHandlerIf(uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(RotatingObject_Type, event, handler);
}

void RotatingObject_BuildParameterList() {
    ParamList* list = ParamList_Create(12);
    const uint8_t f = ROTATINGOBJECT_PARAM_FLAGS;
    const int degrees = ParamType_GetDegrees();
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(RotatingObject, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(RotatingObject, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(RotatingObject, modelName)), f, nullptr);
    ParamList_Add(list, "Rotate sound", ParamType_GetString16(), int(offsetof(RotatingObject, rotateSound)), f, nullptr);
    const char* speeds[3] = {"Degrees per second X-axis", "Degrees per second Y-axis", "Degrees per second Z-axis"};
    const char* accelerations[3] = {"Acceleration, degrees per second X-axis", "Acceleration, degrees per second Y-axis",
                                    "Acceleration, degrees per second Z-axis"};
    for (int axis = 0; axis < 3; axis++) {
        ParamList_Add(list, speeds[axis], degrees, int(offsetof(RotatingObject, fullSpeed) + sizeof(float) * axis), f,
                      nullptr);
    }
    for (int axis = 0; axis < 3; axis++) {
        ParamList_Add(list, accelerations[axis], degrees,
                      int(offsetof(RotatingObject, acceleration) + sizeof(float) * axis), f, nullptr);
    }
    ParamList_Add(list, "Destructable", ParamType_GetBool8(), int(offsetof(RotatingObject, isDestructable)), f, nullptr);
    ParamList_Add(list, "On expression", ParamType_GetVarString(), int(offsetof(RotatingObject, onExpression.source)), f,
                  nullptr);
    rotatingobject_params = list;

    ParamList* inherited = nullptr;
    const uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    QTaskHandler parentList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, RigidDynCubeObj_Type) : nullptr;
    if (parentList != nullptr) parentList(nullptr, &inherited);
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 4) : ParamList_Create(4);
    const int real3 = ParamType_GetReal32x3();
    ParamList_Add(saved, "vWantedSpin", real3, int(offsetof(RotatingObject, wantedSpin)), f, nullptr);
    ParamList_Add(saved, "vCurrentSpin", real3, int(offsetof(RotatingObject, currentSpin)), f, nullptr);
    ParamList_Add(saved, "vAngles", real3, int(offsetof(RotatingObject, angles)), f, nullptr);
    ParamList_Add(saved, "isDestroyed", ParamType_GetBool8(), int(offsetof(RotatingObject, isDestroyed)), f, nullptr);
    rotatingobject_saved = saved;
}

}  // namespace

void RotatingObject_Register() {
    RotatingObject_Type = TaskType_Create(0, int32_t(sizeof(RotatingObject)), "RotatingObject", RigidDynCubeObj_Type);
    if (UpdateSoundParameterList_Event == QTASK_EVENT_UNDEFINED) {
        UpdateSoundParameterList_Event = TaskEvent_Create(QTask_GetTypeID(), "UpdateSoundParameterList");
        rotatingobject_ownsSoundEvent = true;
    }
    TaskType_SetHandler(RotatingObject_Type, QTASK_EVENT_CREATE, RotatingObject_OnCreate);
    TaskType_SetHandler(RotatingObject_Type, QTASK_EVENT_RUN, RotatingObject_OnRun);
    TaskType_SetHandler(RotatingObject_Type, QTASK_EVENT_DELETE, RotatingObject_OnDelete);
    TaskType_SetHandler(RotatingObject_Type, Param_GetParameterListEvent(), RotatingObject_GetParameterList);
    TaskType_SetHandler(RotatingObject_Type, Param_GetUpdateInternalDataEvent(), RotatingObject_OnUpdate);
    RotatingObject_SetHandlerIf(WeaponHit_Event, RotatingObject_OnWeaponHit);
    RotatingObject_SetHandlerIf(UpdateSoundParameterList_Event, RotatingObject_OnSoundParameters);
    RotatingObject_SetHandlerIf(UpdateAttachment_Event, RotatingObject_OnUpdateAttachment);
    TaskType_SetAllowSaveAll(RotatingObject_Type);
    RotatingObject_BuildParameterList();
    RotatingObject_SetHandlerIf(Serialize_GetSerializeParameterListEvent(), RotatingObject_GetSavedList);
    RotatingObject_SetHandlerIf(Serialize_GetDeSerializeEvent(), RotatingObject_OnDeSerialize);
}

void RotatingObject_Unregister() {
    ParamList_Free(rotatingobject_params);
    rotatingobject_params = nullptr;
    ParamList_Free(rotatingobject_saved);
    rotatingobject_saved = nullptr;
    TaskType_DeleteAndClear(&RotatingObject_Type);
    if (rotatingobject_ownsSoundEvent) TaskEvent_DeleteAndClear(&UpdateSoundParameterList_Event);
    rotatingobject_ownsSoundEvent = false;
}

RotatingObject* RotatingObject_FromTask(QTask* task) {
    if (task == nullptr || RotatingObject_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, RotatingObject_Type)) {
        return nullptr;
    }
    return reinterpret_cast<RotatingObject*>(task);
}

float RotatingObject_GetSoundChannel(QTask* task) {
    RotatingObject* r = RotatingObject_FromTask(task);
    if (r == nullptr || r->soundChannel == nullptr) return 0.0f;
    const uint32_t bits = uint32_t(r->soundChannel->value);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
