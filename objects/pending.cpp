// Neutral stand-ins for the services of level objects, until the level-objects subsystem is built.
#include "objects/pending.h"

#include "core/qtask.h"
#include "core/pc_error.h"
#include <cstdio>
#include <cstring>
#include "script/script_symbols.h"
#include "world/rigidobj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/serialize.h"
#include "core/timer.h"
#include "core/flowclock.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "weapons/explosion.h"
#include "weapons/gunshot.h"

uint16_t Medipack_Type = QTASK_TYPE_UNDEFINED;
uint16_t Cabinet_Type = QTASK_TYPE_UNDEFINED;
uint16_t Ladder_Type = QTASK_TYPE_UNDEFINED;
uint16_t Fence_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wire_Type = QTASK_TYPE_UNDEFINED;
uint16_t MineField_Type = QTASK_TYPE_UNDEFINED;
uint16_t Smoke_Type = QTASK_TYPE_UNDEFINED;
uint16_t Missile_Type = QTASK_TYPE_UNDEFINED;

void Medipack_Register() {
    Medipack_Type = TaskType_Create(0, sizeof(QTask), "Medipack", QTask_GetTypeID());
}

void MineField_Register() {
    MineField_Type = TaskType_Create(0, sizeof(QTask), "MineField", QTask_GetTypeID());
}

void Smoke_Register() {
    Smoke_Type = TaskType_Create(0, int32_t(sizeof(Smoke)), "Smoke", QTask_GetTypeID());
}

QTask* Smoke_Create(QTask* parent, const Vec3d* centre, const SmokeSettings* settings) {
    if (Smoke_Type == QTASK_TYPE_UNDEFINED || centre == nullptr || settings == nullptr) {
        return nullptr;
    }
    QTask* task = Task_Create(Smoke_Type, parent, nullptr);
    if (task == nullptr) {
        return nullptr;
    }
    Smoke* smoke = reinterpret_cast<Smoke*>(task);
    smoke->centre = *centre;
    smoke->radius = settings->radius;
    smoke->amount = settings->damage;
    smoke->settings = *settings;
    return task;
}

void Smoke_SetPosition(QTask* task, const Vec3d* centre) {
    if (task == nullptr || centre == nullptr || Smoke_Type == QTASK_TYPE_UNDEFINED || task->type != Smoke_Type) {
        return;
    }
    reinterpret_cast<Smoke*>(task)->centre = *centre;
}

void Smoke_StopEmission(QTask* task) {
    if (task == nullptr || Smoke_Type == QTASK_TYPE_UNDEFINED || task->type != Smoke_Type) {
        return;
    }
    Smoke* smoke = reinterpret_cast<Smoke*>(task);
    smoke->settings.emission[0] = 0.0f;
    smoke->settings.emission[1] = 0.0f;
}








int32_t VirModel_GetSmokeEmissionSetting(const VirModel*) { return 0; }

void Medipack_Unregister() {
    TaskType_DeleteAndClear(&Medipack_Type);
}

void MineField_Unregister() {
    TaskType_DeleteAndClear(&MineField_Type);
}



void Smoke_Unregister() {
    TaskType_DeleteAndClear(&Smoke_Type);
}




// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.




// --- Usable level objects -----------------------------------------------------------------------
namespace {

constexpr uint8_t LEVELOBJ_PARAM_FLAGS = 7;
// A fence is offered to an asker facing it within 60 degrees.
constexpr float LEVELOBJ_FENCE_FACING = 1.0471976f;
constexpr double LEVELOBJ_UNITS_PER_METRE = 4096.0;
ParamList* levelobj_fenceParams;

ModelObj* LevelObj_Model(QTask* task) { return reinterpret_cast<ModelObj*>(task); }
bool LevelObj_Is(const QTask* task, uint16_t type) {
    return task != nullptr && type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, type);
}
Vec3 LevelObj_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
double LevelObj_Dot(const Vec3d& d, const Vec3& axis) { return d.x * axis.x + d.y * axis.y + d.z * axis.z; }
Vec3d LevelObj_Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The asker's feet: the human's position, else the eye point of the query.
Vec3d LevelObj_AskerPosition(const HumanActivateQuery* q) {
    if (q->human != nullptr && Human_IsHuman(q->human)) return *Human_GetPosition(reinterpret_cast<Human*>(q->human));
    return q->eyePosition;
}

// Offers a point to the asker's view cone; the object answers when it is taken.
void LevelObj_Offer(QTask* task, HumanActivateQuery* q, const Vec3d& point) {
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * LEVELOBJ_UNITS_PER_METRE;
    if (ViewCone_ConsiderTarget(&point, &observer, 0)) q->answer = task;
}

// Create: the placed model's creation, then the object joins the activation list.
void LevelObj_JoinActivationList(QTask* task) {
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
}
// Delete: the object leaves the activation list, then the placed model's
// delete runs. A type derived from a usable type inherits this handler, so
// the placed model is found by walking up to the usable type made on it
// (calling the base of the task's own type would come back here for ever).
void LevelObj_OnDelete(QTask* task, void* data) {
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
    uint16_t usable = task->type;
    while (usable < QTASK_MAX_TYPES && QTaskTypes[usable].parent != EditRigidObj_Type &&
           QTaskTypes[usable].parent < QTASK_MAX_TYPES) {
        usable = QTaskTypes[usable].parent;
    }
    TaskType_CallBaseHandler(usable, QTASK_EVENT_DELETE, task, data);
}

// --- Fence ---
void Fence_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Fence_Type, QTASK_EVENT_CREATE, task, data);
    Fence* f = reinterpret_cast<Fence*>(task);
    f->isClimbable = 1;
    f->isElectric = 0;
    LevelObj_JoinActivationList(task);
}
/*
Fence_OnEvaluate: a climbable fence that is not electric is taken at once
by an asker within reach of its line, between its two ends, facing it
within 60 degrees.
*/
void Fence_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    const Fence* f = reinterpret_cast<Fence*>(task);
    if (q == nullptr || f->isElectric || !f->isClimbable) return;
    const ModelObj* model = LevelObj_Model(task);
    const Vec3 xAxis = LevelObj_Column(model->orientation, 0), yAxis = LevelObj_Column(model->orientation, 1);
    const Vec3d d = LevelObj_Sub(LevelObj_AskerPosition(q), model->base.obj.position);
    const double x = LevelObj_Dot(d, xAxis), y = LevelObj_Dot(d, yAxis);
    Vec3 end0{}, end1{};
    Obj_GetMagicVertexLocal(0, &end0, task);
    Obj_GetMagicVertexLocal(1, &end1, task);
    const double x0 = std::fmin(end0.x, end1.x), x1 = std::fmax(end0.x, end1.x);
    if (!(double(q->range) * LEVELOBJ_UNITS_PER_METRE > std::fabs(y)) || !(x > x0 && x < x1)) return;
    const Vec3 toward = y > 0.0 ? Vec3{-yAxis.x, -yAxis.y, -yAxis.z} : yAxis;
    if (Vec3_AngleBetween(LevelObj_Column(q->bodyOrientation, 1), toward) < LEVELOBJ_FENCE_FACING) q->answer = task;
}

// GetActivate answers: each type its own activation type.
void LevelObj_AnswerType(QTask* task, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = LevelObject_GetActivateType(task);
}
void LevelObj_DoNothing(QTask*, void*) {}

#define LEVELOBJ_PARAMS(name, store) \
    void name##_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = store; }
LEVELOBJ_PARAMS(Fence, levelobj_fenceParams)
#undef LEVELOBJ_PARAMS

/*
LevelObj_CreateType: a usable type placed like a rigid model, with its
create handler, its offer and its answer, the delete handler that leaves
the activation list and the parameter list it hands out.
*/
uint16_t LevelObj_CreateType(const char* name, int32_t size, QTaskHandler create, QTaskHandler evaluate,
                             QTaskHandler list) {
    const uint16_t type = TaskType_Create(0, size, name, EditRigidObj_Type);
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, create);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, LevelObj_OnDelete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), list);
    if (EvaluateActivate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, EvaluateActivate_Event, evaluate);
    if (GetActivate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, GetActivate_Event, LevelObj_AnswerType);
    if (Activate_Event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, Activate_Event, LevelObj_DoNothing);
    TaskType_SetAllowSaveAll(type);
    return type;
}

ParamList* LevelObj_BaseList(int extra) { return ParamList_CreateFromType(EditRigidObj_Type, extra); }
void LevelObj_AddBool(ParamList* list, const char* name, int offset) {
    ParamList_Add(list, name, ParamType_GetBool8(), offset, LEVELOBJ_PARAM_FLAGS, nullptr);
}

}  // namespace

void Fence_Register() {
    Fence_Type = LevelObj_CreateType("Fence", int32_t(sizeof(Fence)), Fence_OnCreate, Fence_OnEvaluate,
                                     Fence_GetParameterList);
    ParamList* list = LevelObj_BaseList(2);
    LevelObj_AddBool(list, "Climbable", int(offsetof(Fence, isClimbable)));
    LevelObj_AddBool(list, "Electric", int(offsetof(Fence, isElectric)));
    levelobj_fenceParams = list;
}

// --- What the player asks of them ---

void HumanAIFindActivate(HumanAIFindActivateQuery* query) {
    QTaskList* list = query != nullptr ? ObjMsg_GetRegistry(0) : nullptr;
    if (list == nullptr) return;
    for (int32_t i = 0; i < list->count; i++) {
        QTask* object = list->items[i];
        if (object == nullptr || !LevelObject_IsUsable(object)) continue;
        const Vec3d& at = reinterpret_cast<const QObj*>(object)->position;
        const double d = std::sqrt((at.x - query->position.x) * (at.x - query->position.x) +
                                   (at.y - query->position.y) * (at.y - query->position.y) +
                                   (at.z - query->position.z) * (at.z - query->position.z));
        if (d > HUMANAI_FIND_ACTIVATE_REACH || (query->bestDistance >= 0.0 && d >= query->bestDistance)) continue;
        query->bestDistance = d;
        query->result = object;
    }
}

int32_t LevelObject_GetActivateType(QTask* object) {
    if (object == nullptr) return 0;
    const struct {
        uint16_t* type;
        int32_t answer;
    } answers[] = {{&Switch_Type, 1}, {&Door_Type, 2},  {&Cabinet_Type, 3}, {&Terminal_Type, 4},
                   {&Wire_Type, 7},   {&Ladder_Type, 8}, {&Fence_Type, 9},   {&GenericTBA_Type, 10}};
    for (const auto& a : answers) {
        if (LevelObj_Is(object, *a.type)) return a.answer;
    }
    return 0;
}

bool LevelObject_IsUsable(QTask* object) { return LevelObject_GetActivateType(object) != 0; }

Vec3d LevelObject_AskerPosition(const HumanActivateQuery* query) { return LevelObj_AskerPosition(query); }
void LevelObject_Offer(QTask* object, HumanActivateQuery* query, const Vec3d& point) {
    LevelObj_Offer(object, query, point);
}

// What an AI body writes into the object it activates: a switch is pressed
// by it, a door toggled.
void ActivatedObject_MarkUsed(QTask* object, int32_t) {
    if (LevelObj_Is(object, Switch_Type)) Switch_Press(object, -1);
}
void ActivatedObject_Toggle(QTask* object) { Door_Toggle(object, nullptr); }

void Fence_Unregister() {
    ParamList_Free(levelobj_fenceParams);
    levelobj_fenceParams = nullptr;
    TaskType_DeleteAndClear(&Fence_Type);
}

