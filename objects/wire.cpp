// Wire: placing and shaping, the offer of its nearest point, the useable
// expression, in-use flags, its saved state and per-instance variables.
#include "objects/wire.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "humans/humanquery.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "world/modelobj.h"
#include "weapons/bullethole.h"
#include "world/objmessages.h"

namespace {

constexpr uint8_t WIRE_PARAM_FLAGS = 7;
constexpr double WIRE_UNITS_PER_METRE = 4096.0;
// The farthest a wire's end may lie from the origin (100 km).
constexpr double WIRE_WORLD_REACH = 4.096e8;

// Both lists are built once in Wire_Register and freed in Wire_Unregister. They belong to the
// type, so one list serves every wire and no instance may free or extend it.
ParamList* wire_params;
ParamList* wire_saved;

// Registration and removal walk this same table, so a name published from it is also taken back.
// The calls below pass its length as a literal 2, which has to grow with any new row.
constexpr LevelObjectByteVariable wire_variables[] = {
    {"isInUse", offsetof(Wire, isInUse)},
    {"isLastInUse", offsetof(Wire, isLastInUse)},
};

// Gives null for a null task, before the type is created and for tasks of another type, so the
// public functions can take any task. The event handlers cast directly instead, because they are
// installed on the wire type alone.
Wire* Wire_Of(QTask* task) {
    return task != nullptr && Wire_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Wire_Type)
               ? reinterpret_cast<Wire*>(task)
               : nullptr;
}

Vec3d Wire_Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void Wire_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Wire_Type, QTASK_EVENT_CREATE, task, data);
    Wire* w = reinterpret_cast<Wire*>(task);
    w->startPosition = w->stopPosition = {0.0, 0.0, 0.0};
    w->isInUse = w->isLastInUse = 0;
    // Has to start at 0, or the first registration would be taken as already done and skipped.
    w->isSymbolsRegistered = 0;
    LevelExpression_Init(&w->useable);
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
}

void Wire_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(Wire_Type, QTASK_EVENT_RUN, task, data);
    Wire* w = reinterpret_cast<Wire*>(task);
    // Copies the flag without clearing it: a wire grabbed between two runs shows isInUse 1 and
    // isLastInUse 0 until the next run, and stays held until Wire_SetInUse is called with 0.
    w->isLastInUse = w->isInUse;
}

/*
Wire_OnUpdate: the wire's model (1 m along its y axis) is laid from the
start to the stop: placed at the start, turned along the wire, stretched
to its length; then the useable expression is compiled. A wire of no
length keeps the identity frame and its model's own length.
*/
void Wire_OnUpdate(QTask* task, void* data) {
    Wire* w = reinterpret_cast<Wire*>(task);
    Vec3d start{}, stop{};
    double length = 0.0;
    // Without valid ends, length stays 0 and the placement fields and scale are left as they were.
    if (Wire_GetEnds(task, &start, &stop)) {
        const Vec3d d = Wire_Sub(stop, start);
        length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        w->object.placedPosition = start;
        Wire_GetDirection(task, nullptr, &w->object.placedOrientation);
    }
    // The position and orientation are written before the inherited update runs, and the stretch
    // below is applied after it.
    TaskType_CallBaseHandler(Wire_Type, Param_GetUpdateInternalDataEvent(), task, data);
    // A wire of 20480 units gives 20480 / 4096 = 5, so the 1 m model is drawn 5 m long. The test
    // keeps a scale of 0 from being written.
    if (length > 0.0) w->object.rigid.model.scale.y = float(length / WIRE_UNITS_PER_METRE);
    LevelExpression_Compile(&w->useable, task);
}

/*
Wire_OnEvaluate: the point of the wire nearest the asker, between its ends,
while the wire is useable. A wire of no length is never offered.
*/
void Wire_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    Vec3d start{}, stop{};
    // The useable expression is tested last, so it is evaluated only when there is a query and the
    // ends are valid.
    if (q == nullptr || !Wire_GetEnds(task, &start, &stop) || !Wire_IsUseable(task)) return;
    const Vec3d d = Wire_Sub(stop, start);
    const double length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    // Also guards the division by length2 below.
    if (!(length2 > 0.0)) return;
    const Vec3d a = Wire_Sub(LevelObject_AskerPosition(q), start);
    // Projects the asker onto the wire as a fraction of its length, clamped to the ends. With the
    // start at x = 0, the stop at x = 4096 and the asker at x = 1024, t is 1024 * 4096 / 4096² =
    // 0.25, however far he stands to the side; an asker at x = -2000 gets t = 0, the start itself.
    const double t = std::fmin(1.0, std::fmax(0.0, (a.x * d.x + a.y * d.y + a.z * d.z) / length2));
    LevelObject_Offer(task, q, Vec3d{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t});
}

void Wire_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = WIRE_ACTIVATE_KIND;
}

void Wire_OnActivate(QTask* task, void*) { Wire_SetInUse(task, 1); }

void Wire_OnRegisterSymbols(QTask* task, void*) {
    Wire* w = reinterpret_cast<Wire*>(task);
    LevelObject_SetByteVariables(task, wire_variables, 2, 1, &w->isSymbolsRegistered);
}
void Wire_OnRemoveSymbols(QTask* task, void*) {
    Wire* w = reinterpret_cast<Wire*>(task);
    LevelObject_SetByteVariables(task, wire_variables, 2, 0, &w->isSymbolsRegistered);
}

void Wire_OnDelete(QTask* task, void* data) {
    Wire* w = reinterpret_cast<Wire*>(task);
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
    // The script variables point into this task's memory, so they have to go before the task does.
    // If they were removed earlier, the registered flag turns this into a no-op.
    Wire_OnRemoveSymbols(task, nullptr);
    LevelExpression_Free(&w->useable);
    TaskType_CallBaseHandler(Wire_Type, QTASK_EVENT_DELETE, task, data);
}

// Saved states hold every wire, wherever it stands in the level.
void Wire_OnSerialize(QTask* task, void* data) {
    // Passing EditRigidObj_Type rather than Wire_Type starts the search one level higher, so
    // EditRigidObj's own serialize handler is bypassed.
    TaskType_CallBaseHandler(EditRigidObj_Type, Serialize_GetSerializeEvent(), task, data);
}

void Wire_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = wire_params; }
void Wire_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = wire_saved; }

}  // namespace

void LevelObject_SetByteVariables(QTask* task, const LevelObjectByteVariable* variables, int count, int on,
                                  uint8_t* registered) {
    // Returns when the variables are already in the state asked for, which makes repeated calls
    // harmless.
    if (registered == nullptr || (*registered != 0) == (on != 0)) return;
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    for (int i = 0; i < count; i++) {
        char name[QTASK_UNIQUE_NAME_SIZE + 32];
        // The dot is added here, so table entries hold the bare field name: an object named
        // "Wire_3" publishes "Wire_3.isInUse".
        std::snprintf(name, sizeof(name), "%s.%s", unique, variables[i].field);
        ScriptSymbol* existing = nullptr;
        const bool found = Script_FindSymbol(name, &existing) != 0;
        // A name that already exists keeps its present binding, and one that is already gone is
        // not removed again.
        if (on && !found) {
            Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(reinterpret_cast<char*>(task) + variables[i].offset));
        } else if (!on && found) {
            Script_RemoveSymbol(name);
        }
    }
    *registered = on ? 1 : 0;
}

void Wire_Register() {
    // EditRigidObj_Type has to exist by now, since it is passed as the parent type.
    Wire_Type = TaskType_Create(0, int32_t(sizeof(Wire)), "Wire", EditRigidObj_Type);
    const uint16_t t = Wire_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Wire_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Wire_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Wire_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Wire_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Wire_GetParameterList);
    TaskType_SetHandler(t, Serialize_GetSerializeParameterListEvent(), Wire_GetSavedList);
    TaskType_SetHandler(t, Serialize_GetSerializeEvent(), Wire_OnSerialize);
    TaskType_SetHandler(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Wire_OnRegisterSymbols);
    TaskType_SetHandler(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Wire_OnRemoveSymbols);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {ObjMsg_GetEvaluateActivateEvent(), Wire_OnEvaluate},
        {ObjMsg_GetGetActivateEvent(), Wire_OnGetActivate},
        {ObjMsg_GetActivateEvent(), Wire_OnActivate},
        {ObjMsg_GetObjectCollisionEvaluateEvent(), ObjMsg_NeverCollideObject},
        {QTASK_EVENT_LINEOFSIGHT, nullptr},
        {CreateBulletHole_Event, nullptr},
    };
    // These event ids are fetched at run time, and an id outside the event table is skipped rather
    // than installed.
    for (const auto& h : handlers) {
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);

    const uint8_t f = WIRE_PARAM_FLAGS;
    ParamList* list = ParamList_Create(4);
    ParamList_Add(list, "Start position", ParamType_GetObjectPos(), int(offsetof(Wire, startPosition)), f, nullptr);
    ParamList_Add(list, "Stop position", ParamType_GetObjectPos(), int(offsetof(Wire, stopPosition)), f, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(EditRigidObj, modelName)), f, nullptr);
    // Only the source text is a parameter; Wire_OnUpdate compiles it after each change of the
    // internal data.
    ParamList_Add(list, "Useable expression", ParamType_GetVarString(), int(offsetof(Wire, useable.source)), f,
                  nullptr);
    wire_params = list;

    ParamList* inherited = Serialize_GetParameterList(EditRigidObj_Type);
    // Extends a copy of the inherited list by the two in-use flags, or starts a list of just those
    // two when nothing is inherited.
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 2) : ParamList_Create(2);
    ParamList_Add(saved, "isInUse", ParamType_GetBool8(), int(offsetof(Wire, isInUse)), f, nullptr);
    ParamList_Add(saved, "isLastInUse", ParamType_GetBool8(), int(offsetof(Wire, isLastInUse)), f, nullptr);
    wire_saved = saved;
}

void Wire_Unregister() {
    ParamList_Free(wire_params);
    wire_params = nullptr;
    ParamList_Free(wire_saved);
    wire_saved = nullptr;
    TaskType_DeleteAndClear(&Wire_Type);
}

uint16_t Wire_GetTypeID() { return Wire_Type; }

/*
Wire_GetEnds: the two ends as placed; a wire whose ends are no numbers or
lie beyond the world's reach (level files may say anything) has none.
*/
int Wire_GetEnds(QTask* wire, Vec3d* start, Vec3d* stop) {
    const Wire* w = Wire_Of(wire);
    if (w == nullptr || start == nullptr || stop == nullptr) return 0;
    for (const Vec3d* v : {&w->startPosition, &w->stopPosition}) {
        for (double c : {v->x, v->y, v->z}) {
            // Written as a negated comparison because NaN fails every comparison and is thereby
            // refused along with infinity. A coordinate exactly at the limit passes.
            if (!(std::fabs(c) <= WIRE_WORLD_REACH)) return 0;
        }
    }
    *start = w->startPosition;
    *stop = w->stopPosition;
    // Success says nothing about length: coinciding ends also return 1, so callers that divide by
    // the length check it themselves.
    return 1;
}

// Wire_GetDirection: from start to stop; a wire of no length points along y (the identity frame).
void Wire_GetDirection(QTask* wire, Vec3* direction, Matrix33* frame) {
    Vec3d start{}, stop{};
    // This default also stands for a task that is no wire or has invalid ends, so both outputs are
    // filled in every case.
    Vec3 dir{0.0f, 1.0f, 0.0f};
    if (Wire_GetEnds(wire, &start, &stop)) {
        const Vec3d d = Wire_Sub(stop, start);
        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0) dir = {float(d.x / length), float(d.y / length), float(d.z / length)};
    }
    if (direction != nullptr) *direction = dir;
    if (frame != nullptr) Matrix_FromDirection(dir, frame);
}

// Wire_IsInclined: the slope, taken from the two ends, above 2 degrees up or down.
bool Wire_IsInclined(QTask* wire) {
    Vec3d start{}, stop{};
    if (!Wire_GetEnds(wire, &start, &stop)) return false;
    const Vec3d d = Wire_Sub(stop, start);
    // The absolute height makes the order of the ends irrelevant, and atan2 copes with a vertical
    // wire, whose horizontal run is 0. Over a 10 m run, a rise of 0.5 m gives about 0.050 rad,
    // inclined, while 0.3 m gives about 0.030 rad, level.
    const double slope = std::atan2(std::fabs(d.z), std::sqrt(d.x * d.x + d.y * d.y));
    return float(slope) > WIRE_INCLINE_LIMIT;
}

void Wire_SetInUse(QTask* wire, int flag) {
    if (Wire* w = Wire_Of(wire)) w->isInUse = flag ? 1 : 0;
}

bool Wire_IsUseable(QTask* wire) {
    Wire* w = Wire_Of(wire);
    if (w == nullptr) return false;
    // A wire without a valid expression is usable; otherwise the expression is evaluated afresh on
    // every call, so the answer can change from one query to the next.
    if (!LevelExpression_IsValid(&w->useable)) return true;
    return LevelExpression_Evaluate(&w->useable, wire) != 0.0;
}
