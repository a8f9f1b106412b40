// Lift: platforms travelling between Floor stops.
#include "objects/lift.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "world/cubeworld.h"
#include "world/magicobj.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// Moves platforms between Floor stops under the control of level expressions. The update event
// picks the start stop and places the lift there; after that each run event evaluates the
// expressions, turns an up or down command into a trip to the neighbouring stop, and lets
// Lift_Step advance it. A trip is held as a start pose, a stop pose and vPos, the fraction covered
// from 0 to 1, from which Lift_UpdatePose derives the place in the world. ptActiveFloor refers to
// the stop the trip leads to, not the one it left. Lift_Register needs the base types and the
// events to exist already, since it copies their lists and reads their ids.
uint16_t Lift_Type = QTASK_TYPE_UNDEFINED;
uint16_t Floor_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t LIFT_FLAGS_EDIT = 7;
constexpr uint8_t LIFT_FLAGS_FILE = 1;
constexpr double LIFT_UNITS_PER_METRE = 4096.0;
constexpr double LIFT_STEP_SECONDS = 0.033333335;
// The remaining fraction below which Lift_Step slows down. Its factor 10 is the inverse of this
// value, so that the speed is still the full cap where the slowing begins; change the two
// together.
constexpr float LIFT_LAST_PART = 0.1f;
// The least fraction of the trip covered a step while slowing down. Without it the speed would
// shrink with the remaining distance and the lift would creep towards its stop without reaching
// it.
constexpr float LIFT_MIN_SPEED = 0.001f;
// A start floor ID above this is not looked up, which leaves the lift without an active stop.
constexpr int32_t LIFT_MAX_TASK_ID = 4095;

const ParamRange lift_speedRange{0.0, 10000.0};
// Lift_OnUpdate itself checks only for negative and non-finite values, so the upper bounds here
// and in the speed range are not enforced by it.
const ParamRange lift_inertiaRange{0.0, 1.0};

// Built by Lift_BuildLists, freed by Lift_Unregister. The list handlers hand out these pointers
// themselves, so whoever asks must not free them.
ParamList* lift_params;
ParamList* lift_saved;
ParamList* floor_params;

// The per-instance variables: 32-bit integers, then 8-bit flags.
struct LiftVariable {
    const char* suffix;
    size_t offset;
    // Picks the width the script writes and reads: true for an 8-bit field, false for a 32-bit
    // one. A wrong value would make a script access spill into the neighbouring fields.
    bool isFlag;
};
constexpr LiftVariable LIFT_VARIABLES[] = {
    {"nInactive", offsetof(Lift, nInactive), false}, {"nCurrentFloor", offsetof(Lift, nCurrentFloor), false},
    {"isMoving", offsetof(Lift, isMoving), true},    {"isStart", offsetof(Lift, isStart), true},
    {"isStop", offsetof(Lift, isStop), true},
};

// The cast, like its reverse in the handlers, needs the task header to stay at the very start of
// Lift.
QTask* Lift_Task(Lift* l) { return reinterpret_cast<QTask*>(l); }
ModelObj& Lift_Model(Lift* l) { return l->rigid.model; }
// A lift without a model still gets a positive radius, as the cube world is given one whenever the
// lift is inserted or moved.
float Lift_Radius(Lift* l) { return Lift_Model(l).model != nullptr ? RigidObj_GetRadius(&l->rigid) : 1.0f; }

bool Floor_Is(QTask* task) {
    return task != nullptr && Floor_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Floor_Type);
}

// The next (+1) or previous (-1) Floor sibling of a stop.
QTask* Lift_NeighbourFloor(QTask* stop, int direction) {
    if (stop == nullptr) return nullptr;
    QTask* t = direction > 0 ? Task_GetNextSibling(stop) : Task_GetPrevSibling(stop);
    while (t != nullptr && !Floor_Is(t)) t = direction > 0 ? Task_GetNextSibling(t) : Task_GetPrevSibling(t);
    return t;
}

// A stop's position and orientation (a task of another type gives the origin and the identity).
void Lift_StopPose(QTask* stop, Vec3d* position, Matrix33* orientation) {
    if (Floor* f = Floor_FromTask(stop)) {
        *position = f->position;
        *orientation = f->orientation;
        return;
    }
    *position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(orientation);
}

// Holds the stop by a task reference that the lift owns: the old one is released before a new one
// is taken, and NULL leaves the lift without a stop.
void Lift_SetActiveFloor(Lift* l, QTask* stop) {
    if (l->ptActiveFloor != nullptr) {
        Task_ReleaseRef(l->ptActiveFloor);
        l->ptActiveFloor = nullptr;
    }
    if (stop != nullptr) l->ptActiveFloor = Task_NewRef(stop);
}

// NULL means there is no stop to travel to; Lift_Step, Lift_UpdatePose and the waiting count each
// test for it.
QTask* Lift_ActiveFloor(const Lift* l) { return QTaskRef_GetTask(l->ptActiveFloor); }

// The attach words are reset before the event goes up, so nothing from an earlier attachment
// lingers. The relative transform is stored last, which is why Lift_OnUpdate places the lift
// before it calls this.
void Lift_AttachToParent(Lift* l) {
    ModelObj& m = Lift_Model(l);
    m.attach.word0 = -1;
    m.attach.word1 = 0;
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(Lift_Task(l), Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
}

void Lift_FollowAttachments(Lift* l) {
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        DynCubeObj_UpdateAttachments(Lift_Task(l), Lift_Model(l).magicContainer, UpdateAttachment_Event);
    }
}

// Deletes the playing instance; starts `name` under the lift (an empty or unknown name plays nothing).
void Lift_PlaySound(Lift* l, const char* name) {
    Task_DeleteRef(&l->soundRef);
    if (name == nullptr || name[0] == '\0') return;
    if (QTask* sound = SoundDef_CreateInstance(name, Lift_Task(l))) l->soundRef = Task_NewRef(sound);
}

void Lift_VariableName(QTask* task, const char* suffix, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, suffix);
}

// --- Handlers ---------------------------------------------------------------------------------

void Lift_OnCreate(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    ModelObj& m = Lift_Model(l);
    RigidObj_Reset(&l->rigid, Game_GetCurrentWorld());
    l->ptActiveFloor = nullptr;
    l->tStartPos = l->tStopPos = l->tLastPosition = Vec3d{0.0, 0.0, 0.0};
    // The start position is passed by address, so it must be zeroed before this. Without a world
    // the lift stays unfiled, and Lift_UpdatePose then writes its position directly.
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &l->tStartPos, m.world, Lift_Radius(l));
    for (Matrix33* o : {&l->tOriginalOrientation, &l->tStartOrientation, &l->tStopOrientation, &l->tLastOrientation,
                        &m.orientation}) {
        Matrix_SetIdentity(o);
    }
    l->vSpeed = l->vPos = 0.0f;
    l->nInactive = 0;
    l->isMovingLastFrame = l->isMoving = l->isStart = l->isStop = 0;
    l->nCurrentFloor = l->nFloorCache = 0;
    l->isLastCanStart = 1;
    l->maxSpeed = 5.0f;
    l->speedInertia = 0.99f;
    l->modelName[0] = '\0';
    l->isSymbolsRegistered = 0;
    LevelExpression_Init(&l->floorUp);
    LevelExpression_Init(&l->floorDown);
    LevelExpression_Init(&l->canStart);
    l->startSound[0] = l->stopSound[0] = l->moveSound[0] = '\0';
    l->soundRef = nullptr;
    // No step has run yet; Lift_OnRun compares this with the step count to refuse a second run in
    // the same step.
    l->lastRunStep = -1;
    l->startFloorId = 0;
    Lift_AttachToParent(l);
}

/*
Lift_OnUpdate: the model by name, the expressions compiled, the stops set
up (the start stop from "Start floor task ID" or the first Floor child) and
the lift placed at its start stop.
*/
void Lift_OnUpdate(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    ModelObj& m = Lift_Model(l);
    // The name is terminated by force before it is read as a string, in case the loaded text fills
    // the whole array.
    l->modelName[sizeof(l->modelName) - 1] = '\0';
    VirModel* model = l->modelName[0] != '\0' ? MTP_GetVirModel(l->modelName) : nullptr;
    if (model != m.model) ModelObj_SetModel(model, &m, 0);
    l->nInactive = 0;
    l->vSpeed = 0.0f;
    LevelExpression_Compile(&l->floorUp, task);
    LevelExpression_Compile(&l->floorDown, task);
    LevelExpression_Compile(&l->canStart, task);
    // Speeds that are no numbers would carry the lift out of the world.
    if (!std::isfinite(l->maxSpeed) || l->maxSpeed < 0.0f) l->maxSpeed = 0.0f;
    if (!std::isfinite(l->speedInertia) || l->speedInertia < 0.0f) l->speedInertia = 0.0f;

    l->nCurrentFloor = 0;
    // Dropped before the search, so that a start stop that is not found leaves no stop from an
    // earlier update behind.
    Lift_SetActiveFloor(l, nullptr);
    QTask* start = nullptr;
    if (l->startFloorId <= 0) {
        // The first Floor child has index 0, which nCurrentFloor already holds.
        for (QTask* c = Task_GetFirstChild(task); c != nullptr && start == nullptr; c = Task_GetNextSibling(c)) {
            if (Floor_Is(c)) start = c;
        }
    } else if (l->startFloorId <= LIFT_MAX_TASK_ID) {
        start = LevelQTaskID_GetTask(l->startFloorId);
        // The index is the number of Floor siblings before the start stop: starting at the third
        // Floor gives 2.
        for (QTask* t = start != nullptr ? Task_GetPrevSibling(start) : nullptr; t != nullptr;
             t = Task_GetPrevSibling(t)) {
            if (Floor_Is(t)) l->nCurrentFloor++;
        }
    }
    l->nFloorCache = l->nCurrentFloor;
    Lift_SetActiveFloor(l, start);
    if (start != nullptr) {
        Lift_StopPose(start, &l->tStartPos, &l->tStartOrientation);
        l->tStopPos = l->tStartPos;
        l->tStopOrientation = l->tStartOrientation;
        // A full fraction marks the trip as finished. At 0 the lift would count as waiting for a
        // trip, and nInactive would rise.
        l->vPos = 1.0f;
    }
    Lift_UpdatePose(l);
    // Taken after the lift is placed, so the jump to the start stop does not show up as movement.
    l->tLastPosition = m.base.obj.position;
    l->tLastOrientation = m.orientation;
    l->isStart = l->isStop = 0;
    l->isMoving = l->isMovingLastFrame = 0;
    l->isLastCanStart = 1;
    Lift_AttachToParent(l);
    Lift_FollowAttachments(l);
}

/*
Lift_OnRun: at most once a simulation step; the children run, the commands
are read, a lift at rest sets up a trip to the next or previous stop, and
moves while it may. isStart and isStop mark the step it set off and the
step it arrived; nInactive counts the steps a pending trip waits.
*/
void Lift_OnRun(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    ModelObj& m = Lift_Model(l);
    const int32_t step = Flow_GetStepCount();
    // A second run event in the same step would otherwise advance the trip twice and hide the
    // isStart or isStop mark of the first.
    if (step == l->lastRunStep) return;
    l->lastRunStep = step;
    RigidObj_RunChildren(task);
    // A missing or unusable expression lets the lift start, while missing commands count as not
    // given.
    const int32_t canStart = LevelExpression_ValueOr(&l->canStart, task, 1);
    const int32_t up = LevelExpression_ValueOr(&l->floorUp, task, 0);
    const int32_t down = LevelExpression_ValueOr(&l->floorDown, task, 0);

    if (!l->isMoving) {
        // The index catches up only at rest, so while the lift moves nCurrentFloor still names the
        // stop it left. Going up from stop 0 sets nFloorCache to 1 at once; nCurrentFloor turns 1
        // in the first run after the one that sets isStop.
        l->nCurrentFloor = l->nFloorCache;
        QTask* active = Lift_ActiveFloor(l);
        QTask* candidate = nullptr;
        int direction = 0;
        // Down wins when both commands are given.
        if (down) {
            candidate = Lift_NeighbourFloor(active, -1);
            direction = -1;
        } else if (up) {
            candidate = Lift_NeighbourFloor(active, 1);
            direction = 1;
        }
        // Without a neighbour in that direction the index, the poses and vPos stay as they are, so
        // a command at the last stop does nothing.
        if (candidate != nullptr) {
            l->nFloorCache += direction;
            // The new trip begins at the pose of the stop held so far, so that is read before the
            // candidate becomes the active stop. Setting vPos to 0 then makes the trip pending,
            // and Lift_Step may begin it in this same run.
            Lift_StopPose(active, &l->tStartPos, &l->tStartOrientation);
            Lift_SetActiveFloor(l, candidate);
            Lift_StopPose(candidate, &l->tStopPos, &l->tStopOrientation);
            l->vPos = 0.0f;
        }
    }
    l->isMovingLastFrame = l->isMoving;
    // Copied before Lift_Step, so that the difference from the current pose is the movement of
    // this step.
    l->tLastPosition = m.base.obj.position;
    l->tLastOrientation = m.orientation;
    // When canStart is 0 Lift_Step is not called at all and vPos keeps its value, so a lift halted
    // halfway goes on from there unless a new command sets up another trip. Such a halt also
    // raises isStop, and setting off again raises isStart.
    l->isMoving = canStart != 0 && Lift_Step(l) ? 1 : 0;
    l->isStop = l->isMovingLastFrame && !l->isMoving ? 1 : 0;
    l->isStart = !l->isMovingLastFrame && l->isMoving ? 1 : 0;

    // The start sound plays first. In the later steps of the trip the move sound follows as soon
    // as no instance is left, and is started again each time it has ended. The stop sound replaces
    // whatever still plays.
    if (l->isStart) {
        Lift_PlaySound(l, l->startSound);
    } else if (l->isMoving && QTaskRef_GetTask(l->soundRef) == nullptr) {
        Lift_PlaySound(l, l->moveSound);
    }
    if (l->isStop) Lift_PlaySound(l, l->stopSound);

    // Waiting is counted only for a trip that is pending: a lift without
    // stops has none, and never waits.
    if (l->vPos == 0.0f && !l->isMoving && canStart == int32_t(l->isLastCanStart) && Lift_ActiveFloor(l) != nullptr) {
        l->nInactive++;
    } else {
        l->nInactive = 0;
    }
    l->isLastCanStart = uint8_t(canStart);
}

// Gives back what the lift holds: the stop reference, model, sound, script symbols, compiled
// expressions and its place in the cube world.
void Lift_OnDelete(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    ModelObj& m = Lift_Model(l);
    Lift_SetActiveFloor(l, nullptr);
    if (m.model != nullptr) ModelObj_SetModel(nullptr, &m, 0);
    Task_DeleteRef(&l->soundRef);
    // The script symbols point straight into this lift's fields, so they have to go before its
    // memory does. Lift_OnRemoveSymbols answers the event and does nothing if none were
    // registered.
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    LevelExpression_Free(&l->floorUp);
    LevelExpression_Free(&l->floorDown);
    LevelExpression_Free(&l->canStart);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
}

// The sound instance is not part of the saved state. For a lift saved while moving, isMoving is
// restored, and the next Lift_OnRun starts the move sound because no instance is left.
void Lift_OnDeSerialize(QTask* task, void* data) {
    TaskType_CallBaseHandler(Lift_Type, Serialize_GetDeSerializeEvent(), task, data);
    Task_DeleteRef(&reinterpret_cast<Lift*>(task)->soundRef);
}

// Children are told first, then the lift's own pose is worked out again from the stored trip. The
// stops are not read here, so a moved Floor takes effect through Floor_OnUpdate instead.
void Lift_OnUpdateAttachment(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
            Task_SendEvent(c, UpdateAttachment_Event, nullptr);
        }
    }
    Lift_UpdatePose(l);
}

void Lift_OnRegisterSymbols(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    if (l->isSymbolsRegistered) return;
    // The 24 extra bytes hold the dot, the suffix and the end mark: the longest suffix,
    // nCurrentFloor, needs 1 + 13 + 1 = 15. Lift_OnRemoveSymbols uses the same size; a longer
    // suffix must still fit both.
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    ScriptSymbol* existing = nullptr;
    for (const LiftVariable& v : LIFT_VARIABLES) {
        Lift_VariableName(task, v.suffix, name, sizeof(name));
        // A name already taken keeps its existing symbol, and the field is then not reachable
        // under it.
        if (Script_FindSymbol(name, &existing)) continue;
        // The address of the live field is registered, so scripts see each change at once without
        // a copy step.
        char* at = reinterpret_cast<char*>(l) + v.offset;
        if (v.isFlag) {
            Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(at));
        } else {
            Script_RegisterIntVariable(name, reinterpret_cast<int32_t*>(at));
        }
    }
    l->isSymbolsRegistered = 1;
}

void Lift_OnRemoveSymbols(QTask* task, void*) {
    Lift* l = reinterpret_cast<Lift*>(task);
    if (!l->isSymbolsRegistered) return;
    char name[QTASK_UNIQUE_NAME_SIZE + 24];
    ScriptSymbol* existing = nullptr;
    for (const LiftVariable& v : LIFT_VARIABLES) {
        // The names are built anew rather than stored, so the task's unique name must still be the
        // one it was registered under.
        Lift_VariableName(task, v.suffix, name, sizeof(name));
        if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    }
    l->isSymbolsRegistered = 0;
}

void Lift_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = lift_params; }
void Lift_GetSavedList(QTask*, void* data) { *static_cast<ParamList**>(data) = lift_saved; }

void Floor_OnCreate(QTask* task, void*) {
    Floor* f = reinterpret_cast<Floor*>(task);
    f->position = Vec3d{0.0, 0.0, 0.0};
    Matrix_SetIdentity(&f->orientation);
}

// Moving a stop puts its lift back to the start stop.
void Floor_OnUpdate(QTask* task, void* data) {
    // The search stops at the nearest lift above the stop; a lift further up is not told. The
    // lift's update then reads the pose of its start stop again.
    for (QTask* t = task->parent; t != nullptr; t = t->parent) {
        if (Lift_FromTask(t) != nullptr) {
            Task_SendEvent(t, Param_GetUpdateInternalDataEvent(), data);
            return;
        }
    }
}

void Floor_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = floor_params; }

// An event that has not been created has an id outside the table; its handler is left out without
// any report.
void Lift_SetHandlerIf(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
}

// Builds the editable parameters, the saved running state and the Floor parameters. The first two
// extend the lists of the base type, so its own lists must exist by now.
void Lift_BuildLists() {
    const ParamList* parent = ParamList_GetForType(RigidDynCubeObj_Type);
    // 12 is the number of rows in the table below; a new row needs a larger number here.
    ParamList* list = parent != nullptr ? ParamList_CopyExtend(parent, 12) : ParamList_Create(12);
    const uint8_t e = LIFT_FLAGS_EDIT;
    const struct {
        const char* label;
        int type;
        size_t offset;
        const ParamRange* range;
        uint8_t flags;
    } params[] = {
        {"Model", ParamType_GetString16(), offsetof(Lift, modelName), nullptr, e},
        {"Start floor task ID", ParamType_GetInt32(), offsetof(Lift, startFloorId), nullptr, e},
        {"Max speed", ParamType_GetReal32(), offsetof(Lift, maxSpeed), &lift_speedRange, e},
        {"Speed inertia", ParamType_GetReal32(), offsetof(Lift, speedInertia), &lift_inertiaRange, e},
        {"Floor down", ParamType_GetVarString(), offsetof(Lift, floorDown.source), nullptr, e},
        {"Floor up", ParamType_GetVarString(), offsetof(Lift, floorUp.source), nullptr, e},
        {"Can start", ParamType_GetVarString(), offsetof(Lift, canStart.source), nullptr, e},
        {"Start sound", ParamType_GetString32(), offsetof(Lift, startSound), nullptr, e},
        {"Stop sound", ParamType_GetString32(), offsetof(Lift, stopSound), nullptr, e},
        {"Move sound", ParamType_GetString32(), offsetof(Lift, moveSound), nullptr, e},
        {"Start Position", ParamType_GetObjectPos(), offsetof(Lift, tStartPos), nullptr, LIFT_FLAGS_FILE},
        {"Start Orientation", ParamType_GetReal32x9(), offsetof(Lift, tStartOrientation), nullptr, LIFT_FLAGS_FILE},
    };
    for (const auto& p : params) {
        ParamList_Add(list, p.label, p.type, int(p.offset), p.flags, const_cast<ParamRange*>(p.range));
    }
    lift_params = list;

    ParamList* inherited = nullptr;
    const uint16_t listEvent = Serialize_GetSerializeParameterListEvent();
    QTaskHandler parentList = listEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(listEvent, RigidDynCubeObj_Type) : nullptr;
    // The base type's handler is called directly, without a task, to obtain its list. This works
    // only while that handler does not look at the task it is given.
    if (parentList != nullptr) parentList(nullptr, &inherited);
    // 18 matches the rows of the state table below and has to grow with it.
    ParamList* saved = inherited != nullptr ? ParamList_CopyExtend(inherited, 18) : ParamList_Create(18);
    const int pos = ParamType_GetObjectPos(), orient = ParamType_GetReal32x9(), real = ParamType_GetReal32();
    const int i32 = ParamType_GetInt32(), flag = ParamType_GetBool8();
    const struct {
        const char* name;
        int type;
        size_t offset;
    } state[] = {
        {"ptActiveFloor", SerializeQTaskRef_GetType(), offsetof(Lift, ptActiveFloor)},
        {"tStartPos", pos, offsetof(Lift, tStartPos)},
        {"tStopPos", pos, offsetof(Lift, tStopPos)},
        {"tLastPosition", pos, offsetof(Lift, tLastPosition)},
        {"tOriginalOrientation", orient, offsetof(Lift, tOriginalOrientation)},
        {"tStartOrientation", orient, offsetof(Lift, tStartOrientation)},
        {"tStopOrientation", orient, offsetof(Lift, tStopOrientation)},
        {"tLastOrientation", orient, offsetof(Lift, tLastOrientation)},
        {"vSpeed", real, offsetof(Lift, vSpeed)},
        {"vPos", real, offsetof(Lift, vPos)},
        {"nInactive", i32, offsetof(Lift, nInactive)},
        {"isMovingLastFrame", flag, offsetof(Lift, isMovingLastFrame)},
        {"isMoving", flag, offsetof(Lift, isMoving)},
        {"isStart", flag, offsetof(Lift, isStart)},
        {"isStop", flag, offsetof(Lift, isStop)},
        {"nCurrentFloor", i32, offsetof(Lift, nCurrentFloor)},
        {"nFloorCache", i32, offsetof(Lift, nFloorCache)},
        {"isLastCanStart", flag, offsetof(Lift, isLastCanStart)},
    };
    for (const auto& s : state) ParamList_Add(saved, s.name, s.type, int(s.offset), e, nullptr);
    lift_saved = saved;

    ParamList* floors = ParamList_Create(2);
    ParamList_Add(floors, "Position", pos, int(offsetof(Floor, position)), e, nullptr);
    ParamList_Add(floors, "Orientation", orient, int(offsetof(Floor, orientation)), e, nullptr);
    floor_params = floors;
}

}  // namespace

// Evaluates an expression to a whole number; the fraction is cut off, so 0.9 becomes 0 and a "Can
// start" of 0.9 holds the lift.
int32_t LevelExpression_ValueOr(LevelExpression* e, QTask* task, int32_t absent) {
    if (!LevelExpression_IsValid(e)) return absent;
    const double v = LevelExpression_Evaluate(e, task);
    // The limit lies below the largest 32-bit value, 2147483647, because converting a double
    // beyond that range is undefined in C++.
    if (!std::isfinite(v) || std::fabs(v) >= 2.0e9) return absent;
    return int32_t(v);
}

Lift* Lift_FromTask(QTask* task) {
    if (task == nullptr || Lift_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Lift_Type)) return nullptr;
    return reinterpret_cast<Lift*>(task);
}

Floor* Floor_FromTask(QTask* task) { return Floor_Is(task) ? reinterpret_cast<Floor*>(task) : nullptr; }

// Mixes the start and stop pose by vPos: between heights 0 and 8192, a vPos of 0.25 gives 2048.
// Without an active stop the start pose is used unchanged.
void Lift_UpdatePose(Lift* l) {
    ModelObj& m = Lift_Model(l);
    Vec3d at = l->tStartPos;
    if (Lift_ActiveFloor(l) != nullptr) {
        const double t = l->vPos;
        at = Vec3d{l->tStartPos.x + (l->tStopPos.x - l->tStartPos.x) * t,
                   l->tStartPos.y + (l->tStopPos.y - l->tStartPos.y) * t,
                   l->tStartPos.z + (l->tStopPos.z - l->tStartPos.z) * t};
        Quat from{}, to{}, q{};
        Quat_FromMatrix(l->tStartOrientation, &from);
        Quat_FromMatrix(l->tStopOrientation, &to);
        Quat_Slerp(to, from, l->vPos, &q);
        MagicObj_QuatToMatrix(q, &m.orientation);
    } else {
        m.orientation = l->tStartOrientation;
    }
    // A filed lift has to be moved through the cube world, which keeps its filing in line with the
    // position; only an unfiled one is written directly.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&at, &m.base, m.world, Lift_Radius(l));
    } else {
        m.base.obj.position = at;
    }
}

/*
Lift_Step: the cap is the fraction of the trip covered a step at the top
speed. A trip between stops at the same place (no length) arrives at once
instead of dividing by zero. A lift with no stop to travel to (no Floor at
all) has no trip: it stands where it was made and reports no movement.
*/
bool Lift_Step(Lift* l) {
    if (Lift_ActiveFloor(l) == nullptr) return false;
    const double dx = l->tStopPos.x - l->tStartPos.x, dy = l->tStopPos.y - l->tStartPos.y;
    const double dz = l->tStopPos.z - l->tStartPos.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Movement is reported by comparing with this value. The step that reaches 1 still counts as
    // moving; the next one changes nothing, returns false and makes Lift_OnRun set isStop.
    const float before = l->vPos;
    // Written as a negation so that a distance that is no number also lands here rather than in
    // the division. Such a trip goes from 0 to 1 in one step, so isStart and isStop still each
    // appear once.
    if (!(d > 0.0)) {
        l->vPos = 1.0f;
    } else {
        // Metres a second become a fraction of the trip a step. At speed 5 over 10 m (40960 units)
        // this is 5 * 4096 * 0.0333 / 40960, about 0.0167, or some 60 steps before slowing is
        // counted.
        const float cap = float(double(l->maxSpeed) * LIFT_UNITS_PER_METRE * LIFT_STEP_SECONDS / d);
        const float r = std::fabs(1.0f - l->vPos);
        if (r < LIFT_LAST_PART) {
            // With a cap of 0.0167 and 0.05 of the trip left, the speed is 0.0167 * 0.05 * 10,
            // about 0.0083, half the cap.
            l->vSpeed = cap * r * 10.0f;
            if (l->vSpeed < LIFT_MIN_SPEED) l->vSpeed = LIFT_MIN_SPEED;
        } else if (cap > l->vSpeed) {
            // speedInertia is added to a fraction per step, not to metres a second. With the
            // default 0.99 and a cap of 0.0167 the full speed is reached in the first step; a
            // gradual start needs a value well below the cap.
            l->vSpeed = l->vSpeed + l->speedInertia > cap ? cap : l->vSpeed + l->speedInertia;
        } else if (cap < l->vSpeed) {
            l->vSpeed = l->vSpeed - l->speedInertia < cap ? cap : l->vSpeed - l->speedInertia;
        }
        l->vPos += l->vSpeed;
        if (l->vPos > 1.0f) l->vPos = 1.0f;
    }
    Lift_UpdatePose(l);
    // Called after the pose is set, so that what is attached follows the new position and not that
    // of the step before.
    Lift_FollowAttachments(l);
    return l->vPos != before;
}

// The event ids are read once, here. An event created later gets no handler from
// Lift_SetHandlerIf.
void Lift_Register() {
    Lift_Type = TaskType_Create(0, int32_t(sizeof(Lift)), "Lift", RigidDynCubeObj_Type);
    const uint16_t t = Lift_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Lift_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Lift_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Lift_OnDelete);
    Lift_SetHandlerIf(t, Param_GetUpdateInternalDataEvent(), Lift_OnUpdate);
    Lift_SetHandlerIf(t, Param_GetParameterListEvent(), Lift_GetParameterList);
    Lift_SetHandlerIf(t, Serialize_GetSerializeParameterListEvent(), Lift_GetSavedList);
    Lift_SetHandlerIf(t, Serialize_GetDeSerializeEvent(), Lift_OnDeSerialize);
    Lift_SetHandlerIf(t, UpdateAttachment_Event, Lift_OnUpdateAttachment);
    Lift_SetHandlerIf(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Lift_OnRegisterSymbols);
    Lift_SetHandlerIf(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Lift_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(t);

    Floor_Type = TaskType_Create(0, int32_t(sizeof(Floor)), "Floor", EditorRigidObj_Type);
    TaskType_SetHandler(Floor_Type, QTASK_EVENT_CREATE, Floor_OnCreate);
    // Floor_OnCreate sets only a position and an orientation, so deleting a stop has nothing to
    // give back.
    TaskType_SetHandler(Floor_Type, QTASK_EVENT_DELETE, QTask_Nothing);
    Lift_SetHandlerIf(Floor_Type, Param_GetUpdateInternalDataEvent(), Floor_OnUpdate);
    Lift_SetHandlerIf(Floor_Type, Param_GetParameterListEvent(), Floor_GetParameterList);
    TaskType_SetAllowSaveAll(Floor_Type);
    Lift_BuildLists();
}

// The pointers are cleared along with the lists, so a later Lift_Register starts afresh.
void Lift_Unregister() {
    for (ParamList** list : {&lift_params, &lift_saved, &floor_params}) {
        ParamList_Free(*list);
        *list = nullptr;
    }
    // Clearing the type ids makes Floor_Is and Lift_FromTask refuse every task from here on.
    TaskType_DeleteAndClear(&Floor_Type);
    TaskType_DeleteAndClear(&Lift_Type);
}
