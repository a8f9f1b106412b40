// MineField: the countdown, the expression and the blast next to the target.
#include "objects/minefield.h"

#include <cstddef>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "humans/human.h"
#include "script/script_symbols.h"
#include "weapons/explosion.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

uint16_t MineField_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t MINEFIELD_PARAM_FLAGS = 7;
constexpr float MINEFIELD_UNITS_PER_METRE = 4096.0f;
// The blast: its scorch mark, its debris, and no AI stimulus (a range is
// still given, as every blast carries one).
constexpr float MINEFIELD_SCORCH_SIZE = 6144.0f;
constexpr const char* MINEFIELD_DEBRIS = "1009_01_1";
constexpr int32_t MINEFIELD_NO_AI_EVENT = -1;
constexpr float MINEFIELD_AI_RANGE = 307200.0f;
// The countdown's value that means "never again".
constexpr int32_t MINEFIELD_FINISHED = -1;

const ParamRange minefield_metres{0.0, 100.0};
const ParamRange minefield_damage{0.0, 10.0};
const ParamRange minefield_delay{0.0, 60.0};
const ParamRange minefield_fragments{0.0, 1000.0};
const ParamRange minefield_fireballs{0.0, 100.0};
const ParamRange minefield_target{-1.0, 4096.0};
const ParamRange minefield_pause{-1.0, 10000.0};

ParamList* minefield_params;
ParamList* minefield_saved;

MineField* MineField_Of(QTask* task) { return reinterpret_cast<MineField*>(task); }

void MineField_OnCreate(QTask* task, void*) {
    MineField* f = MineField_Of(task);
    f->position = Vec3d{0.0, 0.0, 0.0};
    LevelExpression_Init(&f->explode);
    f->explosionRadius = 3.0f;
    f->falloffRadius = 1.5f;
    f->damage = 3.0f;
    f->delay = 0.0f;
    f->fragments = 3;
    f->fireballs = 3;
    std::memset(f->sound, 0, sizeof(f->sound));
    f->targetId = 0;
    f->pause = 5.0f;
    f->snapToGround = 1;
    f->nDelayBetweenExplosions = 0;
}

void MineField_OnUpdate(QTask* task, void*) {
    MineField* f = MineField_Of(task);
    f->sound[sizeof(f->sound) - 1] = '\0';
    LevelExpression_Compile(&f->explode, task);
}

void MineField_OnDelete(QTask* task, void*) { LevelExpression_Free(&MineField_Of(task)->explode); }

/*
MineField_Target: the task with the target level id, when it may have a
blast next to it: an id in the table, a task that answers GetCameraTarget,
and no dead human.
*/
QTask* MineField_Target(const MineField* f) {
    if (f->targetId < 0 || f->targetId >= LEVELQTASKID_COUNT) return nullptr;
    QTask* target = LevelQTaskID_GetTask(f->targetId);
    if (target == nullptr) return nullptr;
    if (Human_IsHuman(target) && Human_IsDead(reinterpret_cast<Human*>(target))) return nullptr;
    if (QTask_GetHandler(QTASK_EVENT_GETCAMERATARGET, target->type) == nullptr) return nullptr;
    return target;
}

/*
MineField_Explode: one blast where the target's camera target stands,
put onto the ground below (or above) it when the field snaps. The blast
belongs to the mine field and tells the AI nothing.
*/
void MineField_Explode(QTask* task) {
    MineField* f = MineField_Of(task);
    QTask* target = MineField_Target(f);
    if (target == nullptr) return;
    CameraTargetRecord where{};
    Task_SendEvent(target, QTASK_EVENT_GETCAMERATARGET, &where);
    ExplosionRequest r{};
    r.centre = where.position;
    // The target is no ground for its own blast (a body standing on the point).
    if (f->snapToGround) Obj_TraceGroundZ(target, &r.centre);
    r.detonations = 1;
    r.delay = Param_SecondsToSteps(f->delay);
    r.damage = f->damage;
    r.radius = f->explosionRadius * MINEFIELD_UNITS_PER_METRE;
    r.falloff = f->falloffRadius * MINEFIELD_UNITS_PER_METRE;
    r.scorchSize = MINEFIELD_SCORCH_SIZE;
    r.fragments = f->fragments;
    r.fireballs = f->fireballs;
    r.surface = nullptr;
    r.fragmentModel = MINEFIELD_DEBRIS;
    r.sound = f->sound;
    r.aiEvent = MINEFIELD_NO_AI_EVENT;
    r.aiFlags = 0;
    r.aiRange = MINEFIELD_AI_RANGE;
    r.extraWord = 0;
    r.owner = task;
    r.falloffKind = 0;
    Explosion_Spawn(&r);
}

/*
MineField_OnRun: a countdown of -1 has finished for good; any other
non-zero count goes down one (a negative one past -1 keeps going down and
never comes back to 0, so a negative pause gives one blast). At 0 the
expression is asked; while it holds there is a blast and the countdown
starts again from the pause.
*/
void MineField_OnRun(QTask* task, void*) {
    MineField* f = MineField_Of(task);
    if (f->nDelayBetweenExplosions == MINEFIELD_FINISHED) return;
    if (f->nDelayBetweenExplosions != 0) {
        // Wraps at the bottom instead of overflowing: it never reaches 0 in any game's life.
        f->nDelayBetweenExplosions = int32_t(uint32_t(f->nDelayBetweenExplosions) - 1u);
        return;
    }
    if (!LevelExpression_IsValid(&f->explode) || LevelExpression_Evaluate(&f->explode, task) == 0.0) return;
    MineField_Explode(task);
    f->nDelayBetweenExplosions = Param_SecondsToSteps(f->pause);
}

void MineField_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = minefield_params; }
void MineField_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = minefield_saved; }

}  // namespace

void MineField_Register() {
    MineField_Type = TaskType_Create(0, int32_t(sizeof(MineField)), "MineField", EditorRigidObj_GetTypeID());
    const uint16_t t = MineField_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, MineField_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, MineField_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, MineField_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), MineField_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), MineField_OnUpdate);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), MineField_GetSavedList);
    TaskType_SetAllowSaveAll(t);
    const uint8_t fl = MINEFIELD_PARAM_FLAGS;
    const struct {
        const char* label;
        int type;
        size_t offset;
        const ParamRange* range;
    } params[] = {
        {"Position", ParamType_GetObjectPos(), offsetof(MineField, position), nullptr},
        {"Explode", ParamType_GetVarString(), offsetof(MineField, explode.source), nullptr},
        {"Explosion radius (meter)", ParamType_GetReal32(), offsetof(MineField, explosionRadius), &minefield_metres},
        {"Explosion falloff radius (meter)", ParamType_GetReal32(), offsetof(MineField, falloffRadius),
         &minefield_metres},
        {"Explosion damage scale", ParamType_GetReal32(), offsetof(MineField, damage), &minefield_damage},
        {"Explosion delay (seconds)", ParamType_GetReal32(), offsetof(MineField, delay), &minefield_delay},
        {"Explosion fragments", ParamType_GetInt32(), offsetof(MineField, fragments), &minefield_fragments},
        {"Explosion fireballs", ParamType_GetInt32(), offsetof(MineField, fireballs), &minefield_fireballs},
        {"Explosion sound", ParamType_GetString16(), offsetof(MineField, sound), nullptr},
        {"Explode close to task ID", ParamType_GetInt32(), offsetof(MineField, targetId), &minefield_target},
        {"Explosion delay between explosions (seconds) -1: explode once", ParamType_GetReal32(),
         offsetof(MineField, pause), &minefield_pause},
        {"Snap explosion to ground", ParamType_GetBool8(), offsetof(MineField, snapToGround), nullptr},
    };
    minefield_params = ParamList_Create(int(sizeof(params) / sizeof(params[0])));
    for (const auto& p : params) {
        ParamList_Add(minefield_params, p.label, p.type, int(p.offset), fl, const_cast<ParamRange*>(p.range));
    }
    minefield_saved = ParamList_Create(1);
    ParamList_Add(minefield_saved, "nDelayBetweenExplosions", ParamType_GetInt32(),
                  int(offsetof(MineField, nDelayBetweenExplosions)), fl, nullptr);
}

void MineField_Unregister() {
    ParamList_Free(minefield_params);
    minefield_params = nullptr;
    ParamList_Free(minefield_saved);
    minefield_saved = nullptr;
    TaskType_DeleteAndClear(&MineField_Type);
}

MineField* MineField_FromTask(QTask* task) {
    if (task == nullptr || MineField_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, MineField_Type)) {
        return nullptr;
    }
    return MineField_Of(task);
}
