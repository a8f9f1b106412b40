// Switch: buttons and levers placed in a level.
#include "objects/switch.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aidetection.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/lightmap.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "menus/actionmenu.h"
#include "menus/statusscreen.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/bullethole.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

uint16_t Switch_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t SWITCH_PARAM_FLAGS = 7;
// The activation list (usable objects join it from Create to Delete).
constexpr int SWITCH_ACTIVATION_REGISTRY = 0;
// The asker is offered the switch within 0.75 m of its press point sideways.
constexpr double SWITCH_OFFER_SIDE = 3072.0;
constexpr double SWITCH_UNITS_PER_METRE = 4096.0;
// The models whose press is a lever's click rather than a button's.
constexpr const char* SWITCH_LEVER_MODELS[] = {"360_14_1", "360_15_1"};
constexpr const char* SWITCH_LEVER_SOUND = "switch_1";
constexpr const char* SWITCH_BUTTON_SOUND = "button_1";

// The per-instance variables: 8-bit flags, then the presser's id.
struct SwitchVariable {
    const char* suffix;
    size_t offset;
};
constexpr SwitchVariable SWITCH_FLAG_VARIABLES[] = {
    {"isActive", offsetof(Switch, isActive)},         {"isOn", offsetof(Switch, isOn)},
    {"isLastOn", offsetof(Switch, isLastOn)},         {"isPressed", offsetof(Switch, isPressed)},
    {"isLastPressed", offsetof(Switch, isLastPressed)}, {"isDestroyed", offsetof(Switch, isDestroyed)},
    {"isLastDestroyed", offsetof(Switch, isLastDestroyed)},
};
constexpr const char* SWITCH_CLIENT_VARIABLE = "nClientID";

// The choices of "Click to select sprite": a count and the names.
struct SwitchSpriteChoices {
    int32_t count;
    const char* const* names;
};
SwitchSpriteChoices switch_spriteChoices;

ParamList* switch_params;
ParamList* switch_saved;

Switch* Switch_Of(QTask* task) { return reinterpret_cast<Switch*>(task); }
ModelObj* Switch_Model(Switch* s) { return &s->object.rigid.model; }

// The current lightmap record becomes a copy of `record` (NULL: cleared).
void Switch_UseLightmap(Switch* s, void* const* record) {
    RigidDynCubeObj& rigid = s->object.rigid;
    for (int i = 0; i < SWITCH_LIGHTMAP_SLOTS; i++) rigid.lightmapSets[i] = record != nullptr ? record[i] : nullptr;
    rigid.lightmapSet = rigid.lightmapSets[0];
}

// Shows model `index` (a missing model shows none) with its lightmap record.
void Switch_ShowModel(Switch* s, int32_t index) {
    ModelObj* m = Switch_Model(s);
    char* name = s->models[index];
    name[SWITCH_NAME_SIZE - 1] = '\0';
    VirModel* model = MTP_GetVirModel(name);
    if (model != m->model) {
        ModelObj_SetModel(model, m, 0);
        std::memset(s->object.rigid.lightmap, 0, sizeof(s->object.rigid.lightmap));
    }
    std::snprintf(s->object.modelName, sizeof(s->object.modelName), "%s", name);
    Switch_UseLightmap(s, s->lightmaps[index]);
}

// The index of a "Click to select sprite" name among the HUD's action sprites (exact), -1 for another.
int32_t Switch_FindSprite(const char* name) {
    const char* const* names = StatusScreen_GetActionSpriteNames();
    if (name == nullptr || names == nullptr) return -1;
    for (int32_t i = 0; i < STATUSSCREEN_ACTION_SPRITES; i++) {
        if (names[i] != nullptr && std::strcmp(names[i], name) == 0) return i;
    }
    return -1;
}

char* Switch_CopyText(const char* text) {
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Mem_Alloc(1, size));
    std::memcpy(copy, text, size);
    return copy;
}

void Switch_VariableName(QTask* task, const char* suffix, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, suffix);
}

void Switch_RemoveVariable(QTask* task, const char* suffix) {
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    Switch_VariableName(task, suffix, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
}

// --- Handlers ---------------------------------------------------------------------------------

/*
Switch_OnCreate: the placed model (filed at the origin, in its room,
attached to its parent), a usable object, off and intact with no models,
the sound chosen later from its models, usable and destructable, and the
press-button sprite.
*/
void Switch_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Switch_Type, QTASK_EVENT_CREATE, task, data);
    Switch* s = Switch_Of(task);
    if (QTaskList* list = ObjMsg_GetRegistry(SWITCH_ACTIVATION_REGISTRY)) {
        if (list->count < list->capacity) QTaskList_AddUnique(list, task);
    }
    std::memset(s->models, 0, sizeof(s->models));
    std::memset(s->lightmaps, 0, sizeof(s->lightmaps));
    std::snprintf(s->sound, sizeof(s->sound), "%s", SWITCH_SOUND_UNDEFINED);
    s->isOn = s->isLastOn = s->isDestroyed = s->isLastDestroyed = s->isPressed = s->isLastPressed = 0;
    s->nLastPressedTick = 0;
    s->isSymbolRegistered = 0;
    LevelExpression_Init(&s->active);
    s->isDestructable = 1;
    s->isActive = 1;
    s->spriteName = Switch_CopyText(SWITCH_DEFAULT_SPRITE);
    s->spriteIndex = -1;
    s->nClientID = 0;
    s->pressCount = 0;
}

/*
Switch_OnUpdate: the state at the start is the previous one too; an
undefined sound becomes a lever's click for the lever models and a
button's otherwise; the sprite is looked up; the model of the state is
shown, the switch placed (position, room, orientation, attachments) and
"Active" compiled once.
*/
void Switch_OnUpdate(QTask* task, void* data) {
    Switch* s = Switch_Of(task);
    s->isLastOn = s->isOn;
    s->sound[sizeof(s->sound) - 1] = '\0';
    if (std::strcmp(s->sound, SWITCH_SOUND_UNDEFINED) == 0) {
        const char* chosen = SWITCH_BUTTON_SOUND;
        for (const char* lever : SWITCH_LEVER_MODELS) {
            if (std::strncmp(s->models[SWITCH_MODEL_ON], lever, SWITCH_NAME_SIZE) == 0) chosen = SWITCH_LEVER_SOUND;
        }
        std::snprintf(s->sound, sizeof(s->sound), "%s", chosen);
    }
    s->spriteIndex = Switch_FindSprite(s->spriteName);
    const int32_t index = s->isOn ? SWITCH_MODEL_ON : SWITCH_MODEL_OFF;
    s->models[index][SWITCH_NAME_SIZE - 1] = '\0';
    std::snprintf(s->object.modelName, sizeof(s->object.modelName), "%s", s->models[index]);
    TaskType_CallBaseHandler(Switch_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Switch_ShowModel(s, index);
    LevelExpression_Compile(&s->active, task);
}

/*
Switch_OnRun: the children run; "Active" (when it compiled) decides
isActive; a press older than three steps is let go; a new press toggles
the switch and starts its sound there; the model follows. A press always
toggles, active, destroyed or not.
*/
void Switch_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(Switch_Type, QTASK_EVENT_RUN, task, data);
    Switch* s = Switch_Of(task);
    if (LevelExpression_IsValid(&s->active)) {
        const double value = LevelExpression_Evaluate(&s->active, task);
        s->isActive = std::isfinite(value) && std::fabs(value) < 2.0e9 ? uint8_t(int32_t(value)) : 0;
    }
    // The state of the last step: a shot since then shows as a change.
    const uint8_t destroyedBefore = s->isLastDestroyed;
    s->isLastDestroyed = s->isDestroyed;
    s->isLastOn = s->isOn;
    if (s->nLastPressedTick + SWITCH_PRESS_HOLD < AIDetection_GetLevelTick()) s->isPressed = 0;
    if (s->isPressed && !s->isLastPressed) {
        s->isOn = s->isOn ? 0 : 1;
        if (QTask* sound = SoundDef_CreateInstance(s->sound, task)) {
            SoundDef_SetPosition(sound, &Switch_Model(s)->base.obj.position);
        }
    }
    Switch_UpdateModel(task, s->isOn, s->isDestroyed, s->isPressed, s->isLastOn, destroyedBefore, s->isLastPressed);
    s->isLastPressed = s->isPressed;
}

void Switch_OnDelete(QTask* task, void* data) {
    Switch* s = Switch_Of(task);
    if (QTaskList* list = ObjMsg_GetRegistry(SWITCH_ACTIVATION_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    LevelExpression_Free(&s->active);
    if (s->spriteName != nullptr) {
        Mem_Free(s->spriteName);
        s->spriteName = nullptr;
    }
    TaskType_CallBaseHandler(Switch_Type, QTASK_EVENT_DELETE, task, data);
}

/*
Switch_OnEvaluate: a usable, intact switch is offered to an asker in front
of its press point (magic vertex 0, along its y axis) within 0.75 m of it
sideways.
*/
void Switch_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    Switch* s = Switch_Of(task);
    if (q == nullptr || s->isDestroyed || !s->isActive) return;
    Vec3d point{};
    Obj_GetMagicVertexWorld(&point, task, 0);
    const Matrix33& m = Switch_Model(s)->orientation;
    const Vec3d asker = q->human != nullptr && Human_IsHuman(q->human)
                            ? *Human_GetPosition(reinterpret_cast<Human*>(q->human))
                            : q->eyePosition;
    const Vec3d d{asker.x - point.x, asker.y - point.y, asker.z - point.z};
    const double along = d.x * m.m[1] + d.y * m.m[4] + d.z * m.m[7];
    const double side = d.x * m.m[0] + d.y * m.m[3] + d.z * m.m[6];
    if (!(along > 0.0) || !(std::fabs(side) < SWITCH_OFFER_SIDE)) return;
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * SWITCH_UNITS_PER_METRE;
    if (ViewCone_ConsiderTarget(&point, &observer, 0)) q->answer = task;
}

void Switch_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = SWITCH_ACTIVATE_KIND;
}

void Switch_OnWeaponHit(QTask* task, void*) {
    if (Switch_Of(task)->isDestructable) Switch_Destroy(task);
}

void Switch_OnDrawActionItem(QTask* task, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    if (record == nullptr) return;
    const int32_t index = Switch_Of(task)->spriteIndex;
    ActionMenu_DrawActionItem(index >= 0 ? ActionMenu_GetActionSprite(index) : nullptr, record);
}

void Switch_OnRegisterSymbols(QTask* task, void*) {
    Switch* s = Switch_Of(task);
    if (s->isSymbolRegistered) return;
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    ScriptSymbol* existing = nullptr;
    for (const SwitchVariable& v : SWITCH_FLAG_VARIABLES) {
        Switch_VariableName(task, v.suffix, name, sizeof(name));
        if (!Script_FindSymbol(name, &existing)) {
            Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(reinterpret_cast<char*>(s) + v.offset));
        }
    }
    Switch_VariableName(task, SWITCH_CLIENT_VARIABLE, name, sizeof(name));
    if (!Script_FindSymbol(name, &existing)) Script_RegisterIntVariable(name, &s->nClientID);
    s->isSymbolRegistered = 1;
}

void Switch_OnRemoveSymbols(QTask* task, void*) {
    Switch* s = Switch_Of(task);
    if (!s->isSymbolRegistered) return;
    for (const SwitchVariable& v : SWITCH_FLAG_VARIABLES) Switch_RemoveVariable(task, v.suffix);
    Switch_RemoveVariable(task, SWITCH_CLIENT_VARIABLE);
    s->isSymbolRegistered = 0;
}

// DeSerialize: the saved state, then its model whatever was shown before.
void Switch_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(Switch_Type, Serialize_GetDeSerializeEvent(), task, data);
    Switch* s = Switch_Of(task);
    Switch_UpdateModel(task, s->isOn, s->isDestroyed, s->isPressed, s->isOn ? 0 : 1, s->isLastDestroyed,
                       s->isLastPressed);
}

// Saved states hold every switch, wherever it stands in the level.
void Switch_OnSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

/*
Switch_OnEnumerateLightmap: the lightmap file names of the five models,
each tagged with its index plus 1 (a model named like an earlier one
shares that one's record); then the model of the state shows again. An
object with a LightmapInfo of its own answers only to that one.
*/
void Switch_OnEnumerateLightmap(QTask* task, void* data) {
    LightmapEnumRecord* incoming = static_cast<LightmapEnumRecord*>(data);
    if (incoming == nullptr) return;
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child->type == LightmapInfo_Type && child != incoming->task) return;
    }
    Switch* s = Switch_Of(task);
    const int id = LevelQTaskID_Find(task);
    LightmapEnumRecord own = *incoming;
    LightmapEnumRecord* record = incoming;
    if (id >= 0) {
        own.levelId = id;
        own.count = 0;
        record = &own;
    }
    for (int32_t i = 0; i < SWITCH_MODEL_COUNT; i++) {
        s->models[i][SWITCH_NAME_SIZE - 1] = '\0';
        int32_t earlier = -1;
        for (int32_t j = 0; j < i && earlier < 0; j++) {
            if (std::strcmp(s->models[j], s->models[i]) == 0) earlier = j;
        }
        if (earlier >= 0) {
            std::memcpy(s->lightmaps[i], s->lightmaps[earlier], sizeof(s->lightmaps[i]));
            continue;
        }
        if (id >= 0) own.letter = i + 1;
        Lightmap_CollectFileNames(s->lightmaps[i], task, MTP_GetVirModel(s->models[i]), record);
        record->count++;
    }
    Switch_ShowModel(s, Switch_ModelIndex(s->isOn, s->isDestroyed, s->isPressed));
}

void Switch_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = switch_params; }
void Switch_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = switch_saved; }

}  // namespace

// --- Operations -------------------------------------------------------------------------------

Switch* Switch_FromTask(QTask* task) {
    if (task == nullptr || Switch_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Switch_Type)) return nullptr;
    return Switch_Of(task);
}

void Switch_Press(QTask* sw, int32_t id) {
    Switch* s = Switch_FromTask(sw);
    if (s == nullptr) return;
    s->isPressed = 1;
    s->nLastPressedTick = AIDetection_GetLevelTick();
    s->nClientID = id;
    s->pressCount++;
}

void Switch_Destroy(QTask* sw) {
    if (Switch* s = Switch_FromTask(sw)) s->isDestroyed = 1;
}

int32_t Switch_ModelIndex(int on, int destroyed, int pressed) {
    if (destroyed) return SWITCH_MODEL_DESTROYED;
    return (pressed ? 1 : 0) + (on ? 0 : 2);
}

void Switch_UpdateModel(QTask* sw, int on, int destroyed, int pressed, int lastOn, int lastDestroyed,
                        int lastPressed) {
    Switch* s = Switch_FromTask(sw);
    if (s == nullptr) return;
    if (!on == !lastOn && !destroyed == !lastDestroyed && !pressed == !lastPressed) return;
    Switch_ShowModel(s, Switch_ModelIndex(on, destroyed, pressed));
}

/*
Switch_Register: the type on the placed model with its handlers, its
twelve parameters, its saved state and no bullet holes.
*/
void Switch_Register() {
    Switch_Type = TaskType_Create(0, int32_t(sizeof(Switch)), "Switch", EditRigidObj_Type);
    const uint16_t t = Switch_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Switch_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Switch_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Switch_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Switch_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Switch_GetParameterListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), Switch_GetSavedListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), Switch_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), Switch_OnDeSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Switch_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Switch_OnRemoveSymbols);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {ObjMsg_GetEvaluateActivateEvent(), Switch_OnEvaluate}, {ObjMsg_GetGetActivateEvent(), Switch_OnGetActivate},
        {ObjMsg_GetActivateEvent(), QTask_Nothing},            {ObjMsg_GetWeaponHitEvent(), Switch_OnWeaponHit},
        {DrawActionItem_Event, Switch_OnDrawActionItem},        {EnumerateLightmapVirModels_Event, Switch_OnEnumerateLightmap},
        {CreateBulletHole_Event, nullptr},
    };
    for (const auto& h : handlers) {
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);

    switch_spriteChoices = SwitchSpriteChoices{STATUSSCREEN_ACTION_SPRITES, StatusScreen_GetActionSpriteNames()};
    const uint8_t f = SWITCH_PARAM_FLAGS;
    const int s16 = ParamType_GetString16();
    ParamList* list = ParamList_Create(12);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Active", ParamType_GetVarString(), int(offsetof(Switch, active.source)), f, nullptr);
    ParamList_Add(list, "Initial on", ParamType_GetBool8(), int(offsetof(Switch, isOn)), f, nullptr);
    ParamList_Add(list, "Sound", s16, int(offsetof(Switch, sound)), f, nullptr);
    const char* modelLabels[SWITCH_MODEL_COUNT] = {"On model", "On pressed model", "Off model", "Off pressed model",
                                                   "Destroyed model"};
    for (int i = 0; i < SWITCH_MODEL_COUNT; i++) {
        ParamList_Add(list, modelLabels[i], s16, int(offsetof(Switch, models) + size_t(i) * SWITCH_NAME_SIZE), f,
                      nullptr);
    }
    ParamList_Add(list, "Destructable", ParamType_GetBool8(), int(offsetof(Switch, isDestructable)), f, nullptr);
    ParamList_Add(list, "Click to select sprite", ParamType_GetDropDownCombo(), int(offsetof(Switch, spriteName)), f,
                  &switch_spriteChoices);
    switch_params = list;

    ParamList* inherited = Serialize_GetParameterList(EditRigidObj_Type);
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 8) : ParamList_Create(8);
    const struct {
        const char* name;
        size_t offset;
    } flags[] = {{"isOn", offsetof(Switch, isOn)},           {"isLastOn", offsetof(Switch, isLastOn)},
                 {"isDestroyed", offsetof(Switch, isDestroyed)}, {"isLastDestroyed", offsetof(Switch, isLastDestroyed)},
                 {"isPressed", offsetof(Switch, isPressed)},   {"isLastPressed", offsetof(Switch, isLastPressed)}};
    for (const auto& flag : flags) ParamList_Add(saved, flag.name, ParamType_GetBool8(), int(flag.offset), f, nullptr);
    ParamList_Add(saved, "nLastPressedTick", ParamType_GetInt32(), int(offsetof(Switch, nLastPressedTick)), f, nullptr);
    ParamList_Add(saved, "isActive", ParamType_GetBool8(), int(offsetof(Switch, isActive)), f, nullptr);
    switch_saved = saved;
}

void Switch_Unregister() {
    ParamList_Free(switch_params);
    switch_params = nullptr;
    ParamList_Free(switch_saved);
    switch_saved = nullptr;
    TaskType_DeleteAndClear(&Switch_Type);
}
