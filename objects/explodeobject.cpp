// ExplodeObject: placed props that explode.
#include "objects/explodeobject.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "environment/lightmap.h"
#include "humans/human.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "weapons/ammotype.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

uint16_t ExplodeObject_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t EXPLODEOBJECT_PARAM_FLAGS = 7;
constexpr double EXPLODEOBJECT_UNITS_PER_METRE = 4096.0;
// The explosion-target list (every blast sends ExplosionHit to its members).
constexpr int EXPLODEOBJECT_TARGET_REGISTRY = 0;
// The longest countdown a delay gives (a level file may say anything).
constexpr float EXPLODEOBJECT_MAX_DELAY_STEPS = 2.0e9f;
// Lightmap states of the enumeration: the intact and the destroyed model.
constexpr int32_t EXPLODEOBJECT_LIGHTMAP_INTACT = 1;
constexpr int32_t EXPLODEOBJECT_LIGHTMAP_DESTROYED = 2;

ParamList* explodeobject_params;
ParamList* explodeobject_saved;

ExplodeObject* ExplodeObject_Of(QTask* task) { return reinterpret_cast<ExplodeObject*>(task); }
ModelObj* ExplodeObject_Model(ExplodeObject* e) { return &e->object.rigid.model; }

// The steps of a delay in seconds, truncated; a delay that is no finite positive number is none.
int32_t ExplodeObject_DelaySteps(float seconds) {
    const int32_t steps = Param_SecondsToSteps(seconds);
    if (steps <= 0) return 0;
    return steps > int32_t(EXPLODEOBJECT_MAX_DELAY_STEPS) ? int32_t(EXPLODEOBJECT_MAX_DELAY_STEPS) : steps;
}

// The radius the object is filed with: the largest scale times the model's radius, the scale alone without one.
float ExplodeObject_Radius(ExplodeObject* e) {
    const ModelObj* m = ExplodeObject_Model(e);
    const float scale = std::max(m->scale.x, std::max(m->scale.y, m->scale.z));
    return m->model != nullptr ? scale * VirModel_GetRadius(m->model) : scale;
}

// The current lightmap record becomes a copy of `record` (NULL: cleared).
void ExplodeObject_UseLightmap(ExplodeObject* e, void* const* record) {
    RigidDynCubeObj& rigid = e->object.rigid;
    for (int i = 0; i < EXPLODEOBJECT_LIGHTMAP_SLOTS; i++) rigid.lightmapSets[i] = record != nullptr ? record[i] : nullptr;
    rigid.lightmapSet = rigid.lightmapSets[0];
}

// Sets a model (clearing the current lightmap record when it changes).
void ExplodeObject_SetModel(ExplodeObject* e, VirModel* model) {
    ModelObj* m = ExplodeObject_Model(e);
    if (model == m->model) return;
    ModelObj_SetModel(model, m, 0);
    std::memset(e->object.rigid.lightmap, 0, sizeof(e->object.rigid.lightmap));
    ExplodeObject_UseLightmap(e, nullptr);
}

// The intact model by name (none when it is missing) with its lightmap record.
void ExplodeObject_ShowIntact(ExplodeObject* e) {
    e->object.modelName[sizeof(e->object.modelName) - 1] = '\0';
    ExplodeObject_SetModel(e, MTP_GetVirModel(e->object.modelName));
    ExplodeObject_UseLightmap(e, e->intactLightmap);
}

void ExplodeObject_SymbolName(QTask* task, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.isExploded", unique);
}

// WeaponHit: a shot that fills the capacity explodes the object in its next step.
void ExplodeObject_OnWeaponHit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    ExplodeObject* e = ExplodeObject_Of(task);
    if (hit == nullptr || e->isExploded || e->damageCapacity < 0.0f) return;
    // The shooter counts the hit when the shot counts for his accuracy.
    const uint16_t hitByYou = Human_GetHitByYouEvent();
    if (hit->shooter != nullptr && hit->ammo != nullptr && hit->ammo->accuracyScore && hitByYou < QTASK_MAX_EVENTS) {
        HumanVictimData victim{task};
        Task_SendEvent(hit->shooter, hitByYou, &victim);
    }
    if (ExplodeObject_TakeDamage(task, hit->damage)) e->nDelay = 0;
}

/*
ExplodeObject_OnExplosionHit: the blast's damage where the object stands
(for its filing radius), taken only while it is filed in the world; a
fatal one starts the explosion delay again from its full length.
*/
void ExplodeObject_OnExplosionHit(QTask* task, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    ExplodeObject* e = ExplodeObject_Of(task);
    ModelObj* m = ExplodeObject_Model(e);
    if (info == nullptr || info->record.centre == nullptr || !DynCubeObj_IsFiled(&m->base)) return;
    if (e->isExploded || e->damageCapacity < 0.0f) return;
    const Vec3d at = m->base.obj.position;
    const float damage = Explosion_DamageAtPoint(&info->record, &at, task, ExplodeObject_Radius(e));
    if (ExplodeObject_TakeDamage(task, damage)) e->nDelay = ExplodeObject_DelaySteps(e->explosionDelay);
}

/*
ExplodeObject_OnEnumerateLightmap: collects the lightmap file names of
both models, the intact one as state 1, the destroyed one as state 2 (a
copy of the intact record when both names are equal), then shows the
intact record. An object with a LightmapInfo of its own answers only to
that one.
*/
void ExplodeObject_OnEnumerateLightmap(QTask* task, void* data) {
    LightmapEnumRecord* incoming = static_cast<LightmapEnumRecord*>(data);
    if (incoming == nullptr) return;
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child->type == LightmapInfo_Type && child != incoming->task) return;
    }
    ExplodeObject* e = ExplodeObject_Of(task);
    LightmapEnumRecord own = *incoming;
    LightmapEnumRecord* record = incoming;
    const int id = LevelQTaskID_Find(task);
    if (id >= 0) {
        own.levelId = id;
        own.count = 0;
        own.letter = EXPLODEOBJECT_LIGHTMAP_INTACT;
        record = &own;
    }
    Lightmap_CollectFileNames(e->intactLightmap, task, MTP_GetVirModel(e->object.modelName), record);
    record->count++;
    if (std::strncmp(e->destroyedModel, e->object.modelName, EXPLODEOBJECT_NAME_SIZE) != 0) {
        VirModel* destroyed = MTP_GetVirModel(e->destroyedModel);
        if (id >= 0) own.letter = EXPLODEOBJECT_LIGHTMAP_DESTROYED;
        if (destroyed != nullptr) Lightmap_CollectFileNames(e->destroyedLightmap, task, destroyed, record);
    } else {
        std::memcpy(e->destroyedLightmap, e->intactLightmap, sizeof(e->destroyedLightmap));
    }
    ExplodeObject_UseLightmap(e, e->isExploded ? e->destroyedLightmap : e->intactLightmap);
}

// Saved states hold every exploding object, wherever it stands in the level.
void ExplodeObject_OnSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

void ExplodeObject_GetParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = explodeobject_params;
}
void ExplodeObject_GetSavedListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = explodeobject_saved; }

}  // namespace

// --- Handlers ---------------------------------------------------------------------------------

/*
ExplodeObject_OnCreate: the placed model (filed at the origin, registered
with its room, attached to its parent), a target of every blast, with the
default explosion and an empty expression.
*/
void ExplodeObject_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(ExplodeObject_Type, QTASK_EVENT_CREATE, task, data);
    ExplodeObject* e = ExplodeObject_Of(task);
    if (QTaskList* list = ObjMsg_GetRegistry(EXPLODEOBJECT_TARGET_REGISTRY)) {
        if (list->count < list->capacity) QTaskList_AddUnique(list, task);
    }
    e->destroyedModel[0] = '\0';
    std::memset(e->intactLightmap, 0, sizeof(e->intactLightmap));
    std::memset(e->destroyedLightmap, 0, sizeof(e->destroyedLightmap));
    ExplodeObject_UseLightmap(e, nullptr);
    e->isExploded = e->isExplode = 0;
    e->isSymbolRegistered = 0;
    LevelExpression_Init(&e->expression);
    e->vDamage = 0.0f;
    e->damageScale = e->damageCapacity = 1.0f;
    e->nDelay = EXPLODEOBJECT_NO_DELAY;
    e->explosionRadius = 2.0f;
    e->falloffRadius = 1.5f;
    e->explosionDamage = e->explosionDamageScale = 1.0f;
    e->explosionDelay = 1.0f;
    e->fragments = 3;
    e->fireballs = 3;
    e->sound[0] = '\0';
}

/*
ExplodeObject_OnUpdate: the placed model (intact model, place, room,
orientation, attachments), then the object is intact again with the
capacity and the blast damage of its parameters and its expression
compiled once.
*/
void ExplodeObject_OnUpdate(QTask* task, void* data) {
    ExplodeObject* e = ExplodeObject_Of(task);
    e->object.modelName[sizeof(e->object.modelName) - 1] = '\0';
    if (MTP_GetVirModel(e->object.modelName) != ExplodeObject_Model(e)->model) ExplodeObject_UseLightmap(e, nullptr);
    TaskType_CallBaseHandler(ExplodeObject_Type, Param_GetUpdateInternalDataEvent(), task, data);
    ExplodeObject_UseLightmap(e, e->intactLightmap);
    e->destroyedModel[sizeof(e->destroyedModel) - 1] = '\0';
    e->sound[sizeof(e->sound) - 1] = '\0';
    e->isExplode = e->isExploded = 0;
    e->vDamage = 0.0f;
    e->nDelay = EXPLODEOBJECT_NO_DELAY;
    e->damageCapacity = e->damageScale;
    e->explosionDamage = e->explosionDamageScale;
    LevelExpression_Compile(&e->expression, task);
}

/*
ExplodeObject_OnRun: the children run; an exploded object does nothing
more. The expression, when it compiled, decides isExplode (truncated);
asked to explode or at the end of its countdown the object explodes,
otherwise a running countdown goes down by one. So a countdown of N steps
set in one step explodes on the (N+1)-th Run after it.
*/
void ExplodeObject_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(ExplodeObject_Type, QTASK_EVENT_RUN, task, data);
    ExplodeObject* e = ExplodeObject_Of(task);
    if (e->isExploded) return;
    if (e->expression.source != nullptr && e->expression.source[0] != '\0' && LevelExpression_IsValid(&e->expression)) {
        const double value = LevelExpression_Evaluate(&e->expression, task);
        // Truncated toward zero and kept in 8 bits; a value no integer holds asks nothing.
        e->isExplode = std::isfinite(value) && std::fabs(value) < 2.0e9 ? uint8_t(int32_t(value)) : 0;
    }
    if (e->isExplode || e->nDelay == 0) {
        ExplodeObject_Explode(task);
        return;
    }
    if (e->nDelay > 0) e->nDelay--;
}

/*
ExplodeObject_OnDelete: drops the model, leaves the blast targets, removes
its script variable, frees the expression and leaves its room and the
world (the placed model's delete).
*/
void ExplodeObject_OnDelete(QTask* task, void* data) {
    ExplodeObject* e = ExplodeObject_Of(task);
    ExplodeObject_SetModel(e, nullptr);
    if (QTaskList* list = ObjMsg_GetRegistry(EXPLODEOBJECT_TARGET_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    ExplodeObject_OnRemoveSymbols(task, nullptr);
    LevelExpression_Free(&e->expression);
    TaskType_CallBaseHandler(ExplodeObject_Type, QTASK_EVENT_DELETE, task, data);
}

void ExplodeObject_OnRegisterSymbols(QTask* task, void*) {
    ExplodeObject* e = ExplodeObject_Of(task);
    if (e->isSymbolRegistered) return;
    ExplodeObject_SymbolName(task, e->symbolName, sizeof(e->symbolName));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(e->symbolName, &existing)) return;
    if (Script_RegisterBoolVariable(e->symbolName, reinterpret_cast<int8_t*>(&e->isExploded)) != nullptr) {
        e->isSymbolRegistered = 1;
    }
}

// Removes the variable under the name it was registered with (the object's
// unique name may have changed since).
void ExplodeObject_OnRemoveSymbols(QTask* task, void*) {
    ExplodeObject* e = ExplodeObject_Of(task);
    if (!e->isSymbolRegistered) return;
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(e->symbolName, &existing)) Script_RemoveSymbol(e->symbolName);
    e->isSymbolRegistered = 0;
}

/*
ExplodeObject_OnDeSerialize: the placed model's state, then the model of
the saved state: intact, or destroyed (without a blast).
*/
void ExplodeObject_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(ExplodeObject_Type, Serialize_GetDeSerializeEvent(), task, data);
    ExplodeObject* e = ExplodeObject_Of(task);
    if (e->isExploded) {
        ExplodeObject_SetDestroyed(task);
    } else {
        ExplodeObject_ShowIntact(e);
    }
}

// --- Operations -------------------------------------------------------------------------------

ExplodeObject* ExplodeObject_FromTask(QTask* task) {
    if (task == nullptr || ExplodeObject_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, ExplodeObject_Type)) {
        return nullptr;
    }
    return ExplodeObject_Of(task);
}

void ExplodeObject_SetExplosion(QTask* object, const char* sound, float damageScale, float radius, float falloff,
                                float damage, float delay, int32_t fragments, int32_t fireballs) {
    ExplodeObject* e = ExplodeObject_FromTask(object);
    if (e == nullptr) return;
    std::snprintf(e->sound, sizeof(e->sound), "%s", sound != nullptr ? sound : "");
    e->damageScale = e->damageCapacity = damageScale;
    e->explosionRadius = radius;
    e->falloffRadius = falloff;
    e->explosionDamage = e->explosionDamageScale = damage;
    e->explosionDelay = delay;
    e->fragments = fragments;
    e->fireballs = fireballs;
}

/*
ExplodeObject_SetDestroyed: the destroyed model when it exists (its
lightmap record made current, the children told of the new model);
isExploded in every case. Without a destroyed model the intact one stays.
*/
void ExplodeObject_SetDestroyed(QTask* object) {
    ExplodeObject* e = ExplodeObject_FromTask(object);
    if (e == nullptr) return;
    e->destroyedModel[sizeof(e->destroyedModel) - 1] = '\0';
    if (VirModel* destroyed = e->destroyedModel[0] != '\0' ? MTP_GetVirModel(e->destroyedModel) : nullptr) {
        ExplodeObject_SetModel(e, destroyed);
        ExplodeObject_UseLightmap(e, e->destroyedLightmap);
        const uint16_t changeModel = MeshRender_GetChangeModelEvent();
        if (changeModel < QTASK_MAX_EVENTS) {
            for (QTask* child = Task_GetFirstChild(object); child != nullptr;) {
                QTask* next = Task_GetNextSibling(child);
                Task_SendEvent(child, changeModel, nullptr);
                child = next;
            }
        }
    }
    e->isExploded = 1;
}

/*
ExplodeObject_Explode: the destroyed state, then the blast at magic vertex
0 (the object's position without one) with the object's damage, radii,
fragments, fireballs and sound, telling the AI within 75 m. With no
fireballs there is no blast: the object only changes its model.
*/
void ExplodeObject_Explode(QTask* object) {
    ExplodeObject* e = ExplodeObject_FromTask(object);
    if (e == nullptr) return;
    ExplodeObject_SetDestroyed(object);
    if (e->fireballs <= 0) return;
    ExplosionRequest r{};
    if (!Obj_GetMagicVertexWorld(&r.centre, object, 0)) r.centre = ExplodeObject_Model(e)->base.obj.position;
    r.detonations = 1;
    r.delay = 0;
    r.damage = e->explosionDamage;
    r.radius = float(double(e->explosionRadius) * EXPLODEOBJECT_UNITS_PER_METRE);
    r.falloff = float(double(e->falloffRadius) * EXPLODEOBJECT_UNITS_PER_METRE);
    r.scorchSize = EXPLODEOBJECT_SCORCH_SIZE;
    r.fragments = e->fragments;
    r.fireballs = e->fireballs;
    r.surface = nullptr;
    r.fragmentModel = EXPLODEOBJECT_DEBRIS;
    r.sound = e->sound;
    r.aiEvent = EXPLOSION_AIEVENT;
    r.aiFlags = EXPLODEOBJECT_AI_FLAGS;
    r.aiRange = EXPLODEOBJECT_AI_RANGE;
    r.extraWord = 0;
    r.owner = object;
    r.falloffKind = 0;
    Explosion_Spawn(&r);
}

/*
ExplodeObject_TakeDamage: damage adds up until it reaches the capacity; 1
when it has. Nothing is taken once exploded or while the capacity is
negative, nor damage that is no finite positive number.
*/
int ExplodeObject_TakeDamage(QTask* object, float damage) {
    ExplodeObject* e = ExplodeObject_FromTask(object);
    if (e == nullptr || e->isExploded || !(e->damageCapacity >= 0.0f)) return 0;
    if (!(damage > 0.0f) || !std::isfinite(damage)) return 0;
    e->vDamage += damage;
    return e->vDamage >= e->damageCapacity ? 1 : 0;
}

ParamList* ExplodeObject_GetParameterList() { return explodeobject_params; }
ParamList* ExplodeObject_GetSavedList() { return explodeobject_saved; }

/*
ExplodeObject_Register: the type on the placed model with its handlers,
its thirteen parameters and its saved state (the placed model's, then
isExploded, isExplode, vDamage and nDelay).
*/
void ExplodeObject_Register() {
    ExplodeObject_Type = TaskType_Create(0, int32_t(sizeof(ExplodeObject)), "ExplodeObject", EditRigidObj_Type);
    const uint16_t t = ExplodeObject_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, ExplodeObject_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, ExplodeObject_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, ExplodeObject_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), ExplodeObject_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), ExplodeObject_GetParameterListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), ExplodeObject_GetSavedListHandler);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), ExplodeObject_OnSerialize);
    TaskType_SetHandler(t, Serialize_GetDeSerializeEvent(), ExplodeObject_OnDeSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), ExplodeObject_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), ExplodeObject_OnRemoveSymbols);
    TaskType_SetHandler(t, QTASK_EVENT_SETPOSITION, QTask_Nothing);
    const uint16_t weaponHit = ObjMsg_GetWeaponHitEvent(), explosionHit = ObjMsg_GetExplosionHitEvent();
    if (weaponHit < QTASK_MAX_EVENTS) TaskType_SetHandler(t, weaponHit, ExplodeObject_OnWeaponHit);
    if (explosionHit < QTASK_MAX_EVENTS) TaskType_SetHandler(t, explosionHit, ExplodeObject_OnExplosionHit);
    const uint16_t weaponCollision = ObjMsg_GetWeaponCollisionEvaluateEvent();
    if (weaponCollision < QTASK_MAX_EVENTS) TaskType_SetHandler(t, weaponCollision, ObjMsg_CollideUnlessListed);
    if (EnumerateLightmapVirModels_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(t, EnumerateLightmapVirModels_Event, ExplodeObject_OnEnumerateLightmap);
    }
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = EXPLODEOBJECT_PARAM_FLAGS;
    ParamList* list = ParamList_Create(13);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)), f,
                  nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(EditRigidObj, modelName)), f, nullptr);
    ParamList_Add(list, "Destroyed model", ParamType_GetString16(), int(offsetof(ExplodeObject, destroyedModel)), f,
                  nullptr);
    const int r32 = ParamType_GetReal32(), i32 = ParamType_GetInt32();
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, damageScale)), r32, "Damage scale", f, 0.0, 100.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, explosionRadius)), r32, "Explosion radius", f, 0.0, 100.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, falloffRadius)), r32, "Explosion falloff radius", f, 0.0,
                        100.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, explosionDamageScale)), r32, "Explosion damage scale", f, 0.0,
                        100.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, explosionDelay)), r32, "Explosion delay", f, 0.0, 100.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, fragments)), i32, "Explosion fragments", f, 0.0, 1000.0);
    ParamList_AddRanged(list, int(offsetof(ExplodeObject, fireballs)), i32, "Explosion fireballs", f, 0.0, 1000.0);
    ParamList_Add(list, "Explosion expression", ParamType_GetVarString(), int(offsetof(ExplodeObject, expression.source)),
                  f, nullptr);
    ParamList_Add(list, "Explosion sound", ParamType_GetString16(), int(offsetof(ExplodeObject, sound)), f, nullptr);
    explodeobject_params = list;

    ParamList* inherited = Serialize_GetParameterList(EditRigidObj_Type);
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 4) : ParamList_Create(4);
    ParamList_Add(saved, "isExploded", ParamType_GetBool8(), int(offsetof(ExplodeObject, isExploded)), f, nullptr);
    ParamList_Add(saved, "isExplode", ParamType_GetBool8(), int(offsetof(ExplodeObject, isExplode)), f, nullptr);
    ParamList_Add(saved, "vDamage", ParamType_GetReal32(), int(offsetof(ExplodeObject, vDamage)), f, nullptr);
    ParamList_Add(saved, "nDelay", ParamType_GetInt32(), int(offsetof(ExplodeObject, nDelay)), f, nullptr);
    explodeobject_saved = saved;
}

void ExplodeObject_Unregister() {
    ParamList_Free(explodeobject_params);
    explodeobject_params = nullptr;
    ParamList_Free(explodeobject_saved);
    explodeobject_saved = nullptr;
    TaskType_DeleteAndClear(&ExplodeObject_Type);
}
