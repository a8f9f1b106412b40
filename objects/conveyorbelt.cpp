// The conveyor belt: a placed model that answers the humans standing on its
// belt material with its velocity.
#include "objects/conveyorbelt.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "world/gamematerial.h"

uint16_t ConveyorBelt_Type = QTASK_TYPE_UNDEFINED;
uint16_t PushObject_Event = QTASK_EVENT_UNDEFINED;

namespace {

constexpr uint8_t CONVEYORBELT_PARAM_FLAGS = 7;
constexpr const char* CONVEYORBELT_NATIVE = "ConveyorBelt_SetSpeed";

ParamList* conveyorbelt_params;
ParamList* conveyorbelt_saved;

// Speeds outside the belt's range are held to it; one that is no number stands still.
float ConveyorBelt_Clamp(float speed) {
    if (!std::isfinite(speed)) return std::isinf(speed) ? std::copysign(CONVEYORBELT_MAX_SPEED, speed) : 0.0f;
    return speed < -CONVEYORBELT_MAX_SPEED ? -CONVEYORBELT_MAX_SPEED
                                           : (speed > CONVEYORBELT_MAX_SPEED ? CONVEYORBELT_MAX_SPEED : speed);
}

// The game material a ground material record begins, NULL when it begins none.
const GameMaterial* ConveyorBelt_GameMaterial(const void* material) {
    if (material == nullptr) return nullptr;
    for (int i = 0; i < GAMEMATERIAL_COUNT; i++) {
        const GameMaterial* game = GameMaterial_Get(i);
        if (game != nullptr && static_cast<const void*>(&game->q) == material) return game;
    }
    return nullptr;
}

bool ConveyorBelt_IsBeltMaterial(const void* material) {
    const GameMaterial* game = ConveyorBelt_GameMaterial(material);
    if (game == nullptr) return false;
    return std::strncmp(game->name, CONVEYORBELT_MATERIAL, sizeof(game->name)) == 0;
}

void ConveyorBelt_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ConveyorBelt_Type, QTASK_EVENT_CREATE, task, data);
    ConveyorBelt* belt = reinterpret_cast<ConveyorBelt*>(task);
    belt->xSpeed = belt->ySpeed = 0.0f;
}

/*
ConveyorBelt_OnUpdate: the placed model's parameters, then the speeds
held to the belt's range (a hand-made file may give anything).
*/
void ConveyorBelt_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ConveyorBelt_Type, Param_GetUpdateInternalDataEvent(), task, data);
    ConveyorBelt* belt = reinterpret_cast<ConveyorBelt*>(task);
    belt->xSpeed = ConveyorBelt_Clamp(belt->xSpeed);
    belt->ySpeed = ConveyorBelt_Clamp(belt->ySpeed);
}

/*
ConveyorBelt_OnPushObject: zero, or on the belt material the belt's
velocity turned by its live orientation, in world units a step.
*/
void ConveyorBelt_OnPushObject(QTask* task, void* data) {
    PushObjectRecord* record = static_cast<PushObjectRecord*>(data);
    if (record == nullptr) return;
    record->push = Vec3{0.0f, 0.0f, 0.0f};
    if (!ConveyorBelt_IsBeltMaterial(record->groundMaterial)) return;
    const ConveyorBelt* belt = reinterpret_cast<const ConveyorBelt*>(task);
    const Vec3 local{belt->xSpeed * CONVEYORBELT_UNITS_PER_STEP, belt->ySpeed * CONVEYORBELT_UNITS_PER_STEP, 0.0f};
    record->push = Matrix_Transform(belt->object.rigid.model.orientation, local);
}

/*
ConveyorBelt_SetSpeedNative: ConveyorBelt_SetSpeed(belt id, x speed, y
speed) sets a belt's speeds held to -20..20; anything else changes
nothing. Answers 0.
*/
ScriptValue* ConveyorBelt_SetSpeedNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 3) {
        QTask* task = LevelQTaskID_GetTask(Script_GetIntArg(0, ctx));
        ConveyorBelt_SetSpeed(task, float(Script_GetRealArg(1, ctx)), float(Script_GetRealArg(2, ctx)));
    }
    return Script_SetIntValue(result, 0);
}

// Saved states hold every belt wherever it stands in the level: a speed a
// script set would otherwise be lost with a save of a static belt.
void ConveyorBelt_OnSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

void ConveyorBelt_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = conveyorbelt_params; }
void ConveyorBelt_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = conveyorbelt_saved; }

void ConveyorBelt_BuildLists() {
    const uint8_t f = CONVEYORBELT_PARAM_FLAGS;
    const int real = ParamType_GetReal32();
    const ParamList* inherited = ParamList_GetForType(EditRigidObj_Type);
    ParamList* list = inherited != nullptr ? ParamList_CopyExtend(inherited, 2) : ParamList_Create(2);
    ParamList_AddRanged(list, int(offsetof(ConveyorBelt, xSpeed)), real, "X Speed", f, -CONVEYORBELT_MAX_SPEED,
                        CONVEYORBELT_MAX_SPEED);
    ParamList_AddRanged(list, int(offsetof(ConveyorBelt, ySpeed)), real, "Y Speed", f, -CONVEYORBELT_MAX_SPEED,
                        CONVEYORBELT_MAX_SPEED);
    conveyorbelt_params = list;
    ParamList* saved = ParamList_Create(2);
    ParamList_Add(saved, "XSpeed", real, int(offsetof(ConveyorBelt, xSpeed)), f, nullptr);
    ParamList_Add(saved, "YSpeed", real, int(offsetof(ConveyorBelt, ySpeed)), f, nullptr);
    conveyorbelt_saved = saved;
}

}  // namespace

void ConveyorBelt_Register() {
    ConveyorBelt_Type = TaskType_Create(0, int32_t(sizeof(ConveyorBelt)), "ConveyorBelt", EditRigidObj_Type);
    PushObject_Event = TaskEvent_Create(QTask_GetTypeID(), "PushObject");
    const uint16_t t = ConveyorBelt_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ConveyorBelt_OnCreate);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ConveyorBelt_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ConveyorBelt_GetParameterList);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), ConveyorBelt_GetSavedList);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), ConveyorBelt_OnSerialize);
    if (PushObject_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, PushObject_Event, ConveyorBelt_OnPushObject);
    TaskType_SetAllowSaveAll(t);
    ConveyorBelt_BuildLists();
    Script_RegisterIntFunction(CONVEYORBELT_NATIVE, ConveyorBelt_SetSpeedNative, -1);
}

void ConveyorBelt_Unregister() {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(CONVEYORBELT_NATIVE, &symbol)) Script_RemoveSymbol(CONVEYORBELT_NATIVE);
    ParamList_Free(conveyorbelt_params);
    conveyorbelt_params = nullptr;
    ParamList_Free(conveyorbelt_saved);
    conveyorbelt_saved = nullptr;
    TaskType_DeleteAndClear(&ConveyorBelt_Type);
    TaskEvent_DeleteAndClear(&PushObject_Event);
}

uint16_t ConveyorBelt_GetTypeID() { return ConveyorBelt_Type; }
uint16_t ConveyorBelt_GetPushObjectEvent() { return PushObject_Event; }

ConveyorBelt* ConveyorBelt_FromTask(QTask* task) {
    if (task == nullptr || ConveyorBelt_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, ConveyorBelt_Type)) {
        return nullptr;
    }
    return reinterpret_cast<ConveyorBelt*>(task);
}

void ConveyorBelt_SetSpeed(QTask* task, float xSpeed, float ySpeed) {
    ConveyorBelt* belt = ConveyorBelt_FromTask(task);
    if (belt == nullptr) return;
    belt->xSpeed = ConveyorBelt_Clamp(xSpeed);
    belt->ySpeed = ConveyorBelt_Clamp(ySpeed);
}
