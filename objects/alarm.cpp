// Alarm controls and alarm lights (see alarm.h).
#include "objects/alarm.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/aievent.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/resource.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "humans/human.h"
#include "objects/generator.h"
#include "render/draw2d.h"
#include "render/mtp.h"
#include "render/transcontext.h"
#include "script/script_symbols.h"
#include "weapons/explosion.h"
#include "world/editorobj.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

uint16_t AlarmControl_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLight_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLightReflector_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t ALARM_PARAM_FLAGS = 7;
// The player: the task whose statistics count the raised alarms.
constexpr int ALARMCONTROL_PLAYER_ID = 0;

ParamList* alarmcontrol_params;
ParamList* alarmcontrol_saved;
// The level's current controller: the last one created; any deletion empties it.
QTask* alarmcontrol_current;

AlarmControl* AlarmControl_Of(QTask* task) { return reinterpret_cast<AlarmControl*>(task); }

// An expression's value truncated toward zero and sign-extended from its
// low 8 bits; `current` when the expression is empty or did not compile.
int32_t Alarm_Evaluate8(LevelExpression* expression, QTask* owner, int32_t current) {
    if (expression->source == nullptr || expression->source[0] == '\0' || !LevelExpression_IsValid(expression)) {
        return current;
    }
    return int32_t(int8_t(Device_Truncate8(LevelExpression_Evaluate(expression, owner))));
}

// ALARMON or ALARMOFF to every soldier: no team, no tests, no place, no source.
void AlarmControl_Announce(int32_t code) {
    AIEvent event{};
    event.type = code;
    event.team = -1;
    event.flags = 0;
    event.range = 0.0f;
    event.position = nullptr;
    event.object = nullptr;
    event.source = nullptr;
    HumanAI_SendEventToAll(&event);
}

void AlarmControl_CountForPlayer() {
    QTask* player = LevelQTaskID_GetTask(ALARMCONTROL_PLAYER_ID);
    if (player != nullptr && Human_IsHuman(player)) reinterpret_cast<Human*>(player)->nTimesAlarmTriggered++;
}

void AlarmControl_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmControl_Type, QTASK_EVENT_CREATE, task, data);
    AlarmControl* a = AlarmControl_Of(task);
    a->isTrigger = a->isAlarm = a->isLastAlarm = 0;
    a->nTriggerLastTick = ALARMCONTROL_NEVER_TRIGGERED;
    a->isSymbolsRegistered = 0;
    a->symbolPrefix[0] = '\0';
    LevelExpression_Init(&a->trigger);
    LevelExpression_Init(&a->alarm);
    alarmcontrol_current = task;
}

void AlarmControl_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmControl_Type, Param_GetUpdateInternalDataEvent(), task, data);
    AlarmControl* a = AlarmControl_Of(task);
    LevelExpression_Compile(&a->trigger, task);
    LevelExpression_Compile(&a->alarm, task);
}

/*
AlarmControl_OnRun: the terminal runs; an exploded or inactive controller
silences its alarm without a word; otherwise the trigger (stamping the
step it is seen set) and the alarm follow their expressions, and a change
of the alarm is told to every soldier once, a raised one also counting
for the player.
*/
void AlarmControl_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmControl_Type, QTASK_EVENT_RUN, task, data);
    AlarmControl* a = AlarmControl_Of(task);
    a->isLastAlarm = a->isAlarm;
    const int32_t before = a->isAlarm;
    if (a->terminal.explode.isExploded || !a->terminal.isActive) {
        a->isTrigger = a->isAlarm = 0;
        return;
    }
    a->isTrigger = Alarm_Evaluate8(&a->trigger, task, a->isTrigger);
    if (a->isTrigger != 0) a->nTriggerLastTick = TimedAction_CurrentStep();
    a->isAlarm = Alarm_Evaluate8(&a->alarm, task, a->isAlarm);
    if (before == 0 && a->isAlarm != 0) {
        AlarmControl_Announce(AIEVENT_ALARMON);
        AlarmControl_CountForPlayer();
    } else if (before != 0 && a->isAlarm == 0) {
        AlarmControl_Announce(AIEVENT_ALARMOFF);
    }
}

void AlarmControl_OnDelete(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmControl_Type, QTASK_EVENT_DELETE, task, data);
    AlarmControl* a = AlarmControl_Of(task);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    LevelExpression_Free(&a->trigger);
    LevelExpression_Free(&a->alarm);
    alarmcontrol_current = nullptr;
}

void AlarmControl_Symbols(QTask* task, bool publish) {
    AlarmControl* a = AlarmControl_Of(task);
    const TimedActionVariable variables[] = {
        {".isTrigger", &a->isTrigger, 4},
        {".isAlarm", &a->isAlarm, 4},
        {".nTriggerLastTick", &a->nTriggerLastTick, 4},
    };
    TimedAction_Symbols(task, AlarmControl_Type, &a->isSymbolsRegistered, a->symbolPrefix, variables,
                        int(sizeof(variables) / sizeof(variables[0])), publish);
}
void AlarmControl_OnRegisterSymbols(QTask* task, void*) { AlarmControl_Symbols(task, true); }
void AlarmControl_OnRemoveSymbols(QTask* task, void*) { AlarmControl_Symbols(task, false); }

void AlarmControl_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = alarmcontrol_params;
}
void AlarmControl_OnGetSavedList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = alarmcontrol_saved;
}

}  // namespace

AlarmControl* AlarmControl_FromTask(QTask* task) {
    if (task == nullptr || AlarmControl_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AlarmControl_Type)) {
        return nullptr;
    }
    return AlarmControl_Of(task);
}
int32_t AlarmControl_IsAlarm(QTask* control) {
    const AlarmControl* a = AlarmControl_FromTask(control);
    return a != nullptr ? a->isAlarm : 0;
}
int32_t AlarmControl_IsLastAlarm(QTask* control) {
    const AlarmControl* a = AlarmControl_FromTask(control);
    return a != nullptr ? a->isLastAlarm : 0;
}
bool AlarmControl_IsAlarmOn(QTask* control) { return AlarmControl_IsAlarm(control) != 0; }
bool AlarmControl_GetPosition(QTask* control, Vec3d* out) {
    if (AlarmControl_FromTask(control) == nullptr || out == nullptr) return false;
    *out = reinterpret_cast<ModelObj*>(control)->base.obj.position;
    return true;
}
QTask* AlarmControl_GetCurrent() { return alarmcontrol_current; }
bool AlarmControl_WasCurrentAlarmOn() { return AlarmControl_IsLastAlarm(alarmcontrol_current) != 0; }

/*
AlarmControl_Register: the type on the terminal, whose parameter and saved
lists it extends with the two expressions and the alarm's state.
*/
void AlarmControl_Register() {
    const uint16_t t = TaskType_Create(0, int32_t(sizeof(AlarmControl)), "AlarmControl", Terminal_Type);
    AlarmControl_Type = t;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AlarmControl_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, AlarmControl_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, AlarmControl_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AlarmControl_OnGetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AlarmControl_OnUpdate);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), AlarmControl_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), AlarmControl_OnRemoveSymbols);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), AlarmControl_OnGetSavedList);
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = ALARM_PARAM_FLAGS;
    // The terminal's list answers for any task.
    ParamList* terminalParams = nullptr;
    if (QTaskHandler terminalList = QTask_GetHandler(Param_GetParameterListEvent(), Terminal_Type)) {
        terminalList(nullptr, &terminalParams);
    }
    ParamList* list = ParamList_CopyExtend(terminalParams, 2);
    ParamList_Add(list, "Trigger Expression", ParamType_GetVarString(), int(offsetof(AlarmControl, trigger.source)), f,
                  nullptr);
    ParamList_Add(list, "Alarm Expression", ParamType_GetVarString(), int(offsetof(AlarmControl, alarm.source)), f,
                  nullptr);
    alarmcontrol_params = list;

    ParamList* saved = ParamList_CopyExtend(Terminal_GetSavedList(), 4);
    const struct {
        const char* name;
        size_t offset;
    } rows[] = {{"isTrigger", offsetof(AlarmControl, isTrigger)},
                {"isAlarm", offsetof(AlarmControl, isAlarm)},
                {"isLastAlarm", offsetof(AlarmControl, isLastAlarm)},
                {"nTriggerLastTick", offsetof(AlarmControl, nTriggerLastTick)}};
    for (const auto& row : rows) ParamList_Add(saved, row.name, ParamType_GetInt32(), int(row.offset), f, nullptr);
    alarmcontrol_saved = saved;
}

void AlarmControl_Unregister() {
    ParamList_Free(alarmcontrol_params);
    alarmcontrol_params = nullptr;
    ParamList_Free(alarmcontrol_saved);
    alarmcontrol_saved = nullptr;
    alarmcontrol_current = nullptr;
    TaskType_DeleteAndClear(&AlarmControl_Type);
}

// --- Alarm lights -----------------------------------------------------------------------------

namespace {

constexpr const char* ALARMLIGHT_CONSTANT = "TASKTYPE_ALARMLIGHT";
constexpr const char* ALARMLIGHTREFLECTOR_CONSTANT = "TASKTYPE_ALARMLIGHTREFLECTOR";
// The explosion-target list (every blast sends ExplosionHit to its members).
constexpr int ALARMLIGHT_TARGET_REGISTRY = 0;
// The small blast of a light shot out.
constexpr float ALARMLIGHT_BLAST_DAMAGE = 0.05f;
constexpr float ALARMLIGHT_BLAST_RADIUS = 4096.0f;     // 1 m
constexpr float ALARMLIGHT_BLAST_MARK = 2048.0f;
constexpr int32_t ALARMLIGHT_BLAST_FRAGMENTS = 5;
constexpr int32_t ALARMLIGHT_BLAST_FIREBALLS = 2;
constexpr const char* ALARMLIGHT_BLAST_DEBRIS = "1009_01_1";
constexpr int32_t ALARMLIGHT_BLAST_AI_FLAGS = 0x402;
constexpr float ALARMLIGHT_BLAST_AI_RANGE = 49152.0f;  // 12 m
// The glow: half a side of 1.5 m at 1 unit of depth, half transparent, red only.
constexpr float ALARMLIGHT_GLOW_HALF_SIDE = 6144.0f;
constexpr float ALARMLIGHT_GLOW_ALPHA = 0.5f;
constexpr float ALARMLIGHT_GLOW_PEAK = 128.0f;
constexpr float ALARMLIGHT_PI = 3.14159265f;

ParamList* alarmlight_params;
ParamList* alarmlight_saved;

AlarmLight* AlarmLight_Of(QTask* task) { return reinterpret_cast<AlarmLight*>(task); }
ModelObj* AlarmLight_Model(AlarmLight* l) { return &l->object.rigid.model; }

/*
AlarmLight_ShowModel: the named model when it exists; a missing or empty
name keeps the model the light shows.
*/
void AlarmLight_ShowModel(AlarmLight* l, char* name) {
    name[ALARMLIGHT_NAME_SIZE - 1] = '\0';
    VirModel* model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    if (model == nullptr) return;
    std::snprintf(l->object.modelName, sizeof(l->object.modelName), "%s", name);
    ModelObj* m = AlarmLight_Model(l);
    if (model == m->model) return;
    ModelObj_SetModel(model, m, 0);
    std::memset(l->object.rigid.lightmap, 0, sizeof(l->object.rigid.lightmap));
}

void AlarmLight_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmLight_Type, QTASK_EVENT_CREATE, task, data);
    AlarmLight* l = AlarmLight_Of(task);
    l->object.placedPosition = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&l->object.placedOrientation);
    Matrix_SetIdentity(&AlarmLight_Model(l)->orientation);
    l->onModel[0] = l->offModel[0] = l->destroyedModel[0] = '\0';
    l->onSound[0] = l->explodeSound[0] = '\0';
    l->isOn = l->isDestroyed = l->isSymbolsRegistered = 0;
    LevelExpression_Init(&l->onExpression);
    l->sound = nullptr;
    if (QTaskList* list = ObjMsg_GetRegistry(ALARMLIGHT_TARGET_REGISTRY)) {
        if (list->count < list->capacity) QTaskList_AddUnique(list, task);
    }
}

/*
AlarmLight_OnUpdate: the model of its state (the "Off model" for a fresh
light), its place, room and orientation, and the expression compiled.
*/
void AlarmLight_OnUpdate(QTask* task, void* data) {
    AlarmLight* l = AlarmLight_Of(task);
    char* name = l->isDestroyed ? l->destroyedModel : l->isOn ? l->onModel : l->offModel;
    name[ALARMLIGHT_NAME_SIZE - 1] = '\0';
    std::snprintf(l->object.modelName, sizeof(l->object.modelName), "%s", name);
    l->onSound[ALARMLIGHT_NAME_SIZE - 1] = '\0';
    l->explodeSound[ALARMLIGHT_NAME_SIZE - 1] = '\0';
    TaskType_CallBaseHandler(AlarmLight_Type, Param_GetUpdateInternalDataEvent(), task, data);
    LevelExpression_Compile(&l->onExpression, task);
}

/*
AlarmLight_OnRun: the sound follows last step's state (looping while lit,
gone while dark or destroyed); a destroyed light does nothing more.
Otherwise the expression (when it compiled) decides isOn and a change
shows the other model; then the children and the reflector run.
*/
void AlarmLight_OnRun(QTask* task, void* data) {
    AlarmLight* l = AlarmLight_Of(task);
    if (!l->isOn || l->isDestroyed) {
        Task_DeleteRef(&l->sound);
    } else if (QTaskRef_GetTask(l->sound) == nullptr) {
        Task_ReleaseRef(l->sound);
        l->sound = Task_NewRef(Device_PlaySound(l->onSound, task, &AlarmLight_Model(l)->base.obj.position));
    }
    if (l->isDestroyed) return;
    const uint8_t before = l->isOn;
    if (l->onExpression.source != nullptr && l->onExpression.source[0] != '\0' &&
        LevelExpression_IsValid(&l->onExpression)) {
        l->isOn = Device_Truncate8(LevelExpression_Evaluate(&l->onExpression, task));
    }
    if (!l->isOn != !before) AlarmLight_ShowModel(l, l->isOn ? l->onModel : l->offModel);
    TaskType_CallBaseHandler(AlarmLight_Type, QTASK_EVENT_RUN, task, data);
}

/*
AlarmLight_Destroy: once: the light is marked destroyed first (its own
small blast reaches it again), then the blast at the light with its
"Explode sound", then the "Destroyde model".
*/
void AlarmLight_Destroy(QTask* task) {
    AlarmLight* l = AlarmLight_Of(task);
    if (l->isDestroyed) return;
    l->isDestroyed = 1;
    ExplosionRequest r{};
    r.centre = AlarmLight_Model(l)->base.obj.position;
    r.detonations = 1;
    r.delay = 0;
    r.damage = ALARMLIGHT_BLAST_DAMAGE;
    r.radius = ALARMLIGHT_BLAST_RADIUS;
    r.falloff = 0.0f;
    r.scorchSize = ALARMLIGHT_BLAST_MARK;
    r.fragments = ALARMLIGHT_BLAST_FRAGMENTS;
    r.fireballs = ALARMLIGHT_BLAST_FIREBALLS;
    r.surface = nullptr;
    r.fragmentModel = ALARMLIGHT_BLAST_DEBRIS;
    r.sound = l->explodeSound;
    r.aiEvent = EXPLOSION_AIEVENT;
    r.aiFlags = ALARMLIGHT_BLAST_AI_FLAGS;
    r.aiRange = ALARMLIGHT_BLAST_AI_RANGE;
    r.extraWord = 0;
    r.owner = nullptr;
    r.falloffKind = 0;
    Explosion_Spawn(&r);
    AlarmLight_ShowModel(l, l->destroyedModel);
}

void AlarmLight_OnWeaponHit(QTask* task, void*) { AlarmLight_Destroy(task); }

void AlarmLight_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    AlarmLight* l = AlarmLight_Of(task);
    if (info == nullptr || info->record.centre == nullptr || l->isDestroyed) return;
    const Vec3d at = AlarmLight_Model(l)->base.obj.position;
    const float radius = RigidObj_GetRadius(&l->object.rigid);
    if (Explosion_DamageAtPoint(&info->record, &at, task, radius) != 0.0f) AlarmLight_Destroy(task);
}

void AlarmLight_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmLight_Type, UpdateAttachment_Event, task, data);
    AlarmLight* l = AlarmLight_Of(task);
    l->object.placedOrientation = AlarmLight_Model(l)->orientation;
    l->object.placedPosition = AlarmLight_Model(l)->base.obj.position;
}

void AlarmLight_OnDelete(QTask* task, void* data) {
    AlarmLight* l = AlarmLight_Of(task);
    Task_DeleteRef(&l->sound);
    if (QTaskList* list = ObjMsg_GetRegistry(ALARMLIGHT_TARGET_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    LevelExpression_Free(&l->onExpression);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    if (AlarmLight_Model(l)->model != nullptr) {
        ModelObj_SetModel(nullptr, AlarmLight_Model(l), 0);
        std::memset(l->object.rigid.lightmap, 0, sizeof(l->object.rigid.lightmap));
    }
    TaskType_CallBaseHandler(AlarmLight_Type, QTASK_EVENT_DELETE, task, data);
}

void AlarmLight_Symbols(QTask* task, bool publish) {
    AlarmLight* l = AlarmLight_Of(task);
    if ((l->isSymbolsRegistered != 0) == publish) return;
    if (publish) {
        QTask_GetUniqueName(task, l->symbolPrefix, sizeof(l->symbolPrefix));
        const bool on = EditorRigidObj_PublishIntAs(l->symbolPrefix, ".isOn", &l->isOn, 1);
        const bool destroyed = EditorRigidObj_PublishIntAs(l->symbolPrefix, ".isDestroyed", &l->isDestroyed, 1);
        l->isSymbolsRegistered = on || destroyed ? 1 : 0;
    } else {
        EditorRigidObj_RemoveIntAs(l->symbolPrefix, ".isOn");
        EditorRigidObj_RemoveIntAs(l->symbolPrefix, ".isDestroyed");
        l->isSymbolsRegistered = 0;
    }
}
void AlarmLight_OnRegisterSymbols(QTask* task, void*) { AlarmLight_Symbols(task, true); }
void AlarmLight_OnRemoveSymbols(QTask* task, void*) { AlarmLight_Symbols(task, false); }

void AlarmLight_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = alarmlight_params;
}
void AlarmLight_OnGetSavedList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = alarmlight_saved;
}

// Saved states hold every light, wherever it stands in the level.
void AlarmLight_OnSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

// DeSerialize: the saved state, then the model of that state (a light shot
// out before the save stays broken and dark).
void AlarmLight_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmLight_Type, Serialize_GetDeSerializeEvent(), task, data);
    AlarmLight* l = AlarmLight_Of(task);
    if (l->isDestroyed) Task_DeleteRef(&l->sound);
    AlarmLight_ShowModel(l, l->isDestroyed ? l->destroyedModel : l->isOn ? l->onModel : l->offModel);
}

// --- The reflector ---

AlarmLightReflector* Reflector_Of(QTask* task) { return reinterpret_cast<AlarmLightReflector*>(task); }

void Reflector_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmLightReflector_Type, QTASK_EVENT_CREATE, task, data);
    AlarmLightReflector* r = Reflector_Of(task);
    r->angle = 0.0f;
    r->rest = r->magic.rigid.model.relativeOrientation;
}

/*
Reflector_OnRun: while its light is lit and whole it turns 6 degrees a
step about its rest x axis, placed under the light's live orientation.
*/
void Reflector_OnRun(QTask* task, void* data) {
    AlarmLightReflector* r = Reflector_Of(task);
    AlarmLight* l = AlarmLightReflector_GetLight(task);
    if (l != nullptr && l->isOn && !l->isDestroyed) {
        r->angle += ALARMLIGHT_TURN_PER_STEP;
        Matrix33 turn{}, placed{};
        Matrix_SetRotationX(&turn, r->angle);
        Matrix_Multiply(AlarmLight_Model(l)->orientation, r->rest, &placed);
        ModelObj& m = r->magic.rigid.model;
        const int32_t counter = m.orientation.counter;
        Matrix_Multiply(placed, turn, &m.orientation);
        m.orientation.counter = counter + 1;
    }
    TaskType_CallBaseHandler(AlarmLightReflector_Type, QTASK_EVENT_RUN, task, data);
}

/*
Reflector_OnEnter: nothing for a destroyed light; while it is lit the glow
comes first, when the camera stands on the lit side of the light (its
placed y axis) and magic vertex 0 of the reflector lies before it: a red
square of the glow sprite, half a side of 1.5 m at its depth, whose
intensity pulses with the turn. Then the reflector's model.
*/
void Reflector_OnEnter(QTask* task, void* data) {
    AlarmLightReflector* r = Reflector_Of(task);
    AlarmLight* l = AlarmLightReflector_GetLight(task);
    if (l != nullptr && l->isDestroyed) return;
    const TransContext* context = TransContext_GetActive();
    if (l != nullptr && l->isOn && context != nullptr) {
        const Vec3d& light = AlarmLight_Model(l)->base.obj.position;
        const Matrix33& placed = l->object.placedOrientation;
        const double facing = double(placed.m[1]) * (context->position.x - light.x) +
                              double(placed.m[4]) * (context->position.y - light.y) +
                              double(placed.m[7]) * (context->position.z - light.z);
        Vec3d vertex{};
        float x = 0.0f, y = 0.0f, depth = 0.0f;
        if (facing > 0.0 && Obj_GetMagicVertexWorld(&vertex, task, 0) &&
            TransContext_Project(&vertex, context, &x, &y, &depth) && depth > 0.0f) {
            const float hw = context->scaleX * ALARMLIGHT_GLOW_HALF_SIDE / depth;
            const float hh = context->scaleY * ALARMLIGHT_GLOW_HALF_SIDE / depth;
            const float points[8] = {x - hw, y - hh, x + hw, y - hh, x - hw, y + hh, x + hw, y + hh};
            if (const Sprite* glow = Precache_FindSprite(ALARMLIGHT_GLOW_SPRITE)) {
                Draw2D_SpriteQuadAlphaDepth(glow, points, AlarmLight_GlowIntensity(r->angle), 0.0f, 0.0f,
                                            ALARMLIGHT_GLOW_ALPHA, depth, 0, 0, r->magic.rigid.model.base.drawQueue);
            }
        }
    }
    TaskType_CallBaseHandler(AlarmLightReflector_Type, MagicObjEnter_Event, task, data);
}

void Alarm_RemoveConstant(const char* name) {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(name, &symbol)) Script_RemoveSymbol(name);
}

}  // namespace

AlarmLight* AlarmLight_FromTask(QTask* task) {
    if (task == nullptr || AlarmLight_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AlarmLight_Type)) {
        return nullptr;
    }
    return AlarmLight_Of(task);
}

/*
AlarmLightReflector_GetLight: the owner a magic object keeps is the light
that carries it (its container stepped over); NULL for anything else.
*/
AlarmLight* AlarmLightReflector_GetLight(QTask* reflector) {
    if (reflector == nullptr || AlarmLightReflector_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(reflector->type, AlarmLightReflector_Type)) {
        return nullptr;
    }
    return AlarmLight_FromTask(Reflector_Of(reflector)->magic.owner);
}

float AlarmLight_GlowIntensity(float angle) {
    if (!std::isfinite(angle)) return 0.0f;
    return std::fabs(std::fmod(angle, ALARMLIGHT_PI) / ALARMLIGHT_PI - 0.5f) * 2.0f * ALARMLIGHT_GLOW_PEAK;
}

/*
AlarmLight_Register: the light on the placed model with its eight
parameters and TASKTYPE_ALARMLIGHT; the reflector on the magic object,
offered as a magic-object type; the glow sprite precached.
*/
void AlarmLight_Register() {
    const uint16_t t = TaskType_Create(0, int32_t(sizeof(AlarmLight)), "AlarmLight", EditRigidObj_Type);
    AlarmLight_Type = t;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, AlarmLight_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, AlarmLight_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, AlarmLight_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), AlarmLight_OnGetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), AlarmLight_OnUpdate);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), AlarmLight_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), AlarmLight_OnRemoveSymbols);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {{ObjMsg_GetWeaponHitEvent(), AlarmLight_OnWeaponHit},
                    {ObjMsg_GetExplosionHitEvent(), AlarmLight_OnExplosionHit},
                    {UpdateAttachment_Event, AlarmLight_OnUpdateAttachment}};
    for (const auto& h : handlers) {
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);
    Script_RegisterIntConstant(ALARMLIGHT_CONSTANT, t);

    const uint8_t f = ALARM_PARAM_FLAGS;
    const int s16 = ParamType_GetString16();
    ParamList* list = ParamList_Create(8);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "On expression", ParamType_GetVarString(), int(offsetof(AlarmLight, onExpression.source)), f,
                  nullptr);
    ParamList_Add(list, "On model", s16, int(offsetof(AlarmLight, onModel)), f, nullptr);
    ParamList_Add(list, "Off model", s16, int(offsetof(AlarmLight, offModel)), f, nullptr);
    ParamList_Add(list, "Destroyde model", s16, int(offsetof(AlarmLight, destroyedModel)), f, nullptr);
    ParamList_Add(list, "On sound", s16, int(offsetof(AlarmLight, onSound)), f, nullptr);
    ParamList_Add(list, "Explode sound", s16, int(offsetof(AlarmLight, explodeSound)), f, nullptr);
    alarmlight_params = list;
    // Lit and broken are kept in saved states too, after the placed model's state.
    ParamList* inherited = Serialize_GetParameterList(EditRigidObj_Type);
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 2) : ParamList_Create(2);
    ParamList_Add(saved, "isOn", ParamType_GetBool8(), int(offsetof(AlarmLight, isOn)), f, nullptr);
    ParamList_Add(saved, "isDestroyed", ParamType_GetBool8(), int(offsetof(AlarmLight, isDestroyed)), f, nullptr);
    alarmlight_saved = saved;
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), AlarmLight_OnGetSavedList);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), AlarmLight_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), AlarmLight_OnDeSerialize);

    if (TaskType_IsDefined(MagicObj_Type)) {
        const uint16_t r =
            TaskType_Create(0, int32_t(sizeof(AlarmLightReflector)), "AlarmLightReflector", MagicObj_Type);
        AlarmLightReflector_Type = r;
        TaskType_SetHandler(r, QTASK_EVENT_CREATE, Reflector_OnCreate);
        TaskType_SetHandler(r, QTASK_EVENT_RUN, Reflector_OnRun);
        if (MagicObjEnter_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(r, MagicObjEnter_Event, Reflector_OnEnter);
        Script_RegisterIntConstant(ALARMLIGHTREFLECTOR_CONSTANT, r);
        MagicObjConfig_AddTaskTypeChoice(ALARMLIGHTREFLECTOR_CONSTANT);
    }
    // The glow's sprite is loaded with the level's; a game whose data lacks
    // it draws its lights without a glow rather than failing to start.
    char path[64];
    std::snprintf(path, sizeof(path), "LOCAL:common/sprites/%s", ALARMLIGHT_GLOW_SPRITE);
    if (Resource_Exists(path)) Precache_AddSprite(ALARMLIGHT_GLOW_SPRITE);
}

void AlarmLight_Unregister() {
    ParamList_Free(alarmlight_params);
    alarmlight_params = nullptr;
    ParamList_Free(alarmlight_saved);
    alarmlight_saved = nullptr;
    Alarm_RemoveConstant(ALARMLIGHTREFLECTOR_CONSTANT);
    TaskType_DeleteAndClear(&AlarmLightReflector_Type);
    Alarm_RemoveConstant(ALARMLIGHT_CONSTANT);
    TaskType_DeleteAndClear(&AlarmLight_Type);
}
