// Elevator: cars riding spline paths, and the floor indicators beside their doors.
#include "objects/elevator.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/flowclock.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "objects/lift.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/bullethole.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/splineobj.h"
#include "world/tagitem.h"

// Undefined until Elevator_Register stores the created type here; while it is undefined
// Elevator_IsElevator answers false for any task, so Elevator_FromTask gives nullptr.
uint16_t Elevator_Type = QTASK_TYPE_UNDEFINED;
uint16_t ElevatorFloorIndicator_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t ELEVATOR_FLAGS = 7;
// Set on creation. With this id Elevator_UpdatePose and Elevator_Step return at once, so the car
// keeps the position it has.
constexpr int32_t ELEVATOR_NO_PATH = -1;
// The "Pos" bound until a car has read its path's length.
constexpr double ELEVATOR_POS_BOUND = 1.0e7;
// A path is evaluated this far before its end.
constexpr float ELEVATOR_END_MARGIN = 0.1f;
// Inside the slowing zone the speed shrinks with the distance left; without this floor the car
// would creep ever slower and take far too many steps to arrive.
constexpr float ELEVATOR_MIN_SPEED = 0.1f;
// Closer than this the car stands at its target.
constexpr float ELEVATOR_ARRIVED = 0.001f;

const ParamRange elevator_speedRange{0.0, 10000.0};
const ParamRange elevator_inertiaRange{0.0, 1.0};
// Not const, unlike the two ranges above: Elevator_OnUpdate writes the path's length into the
// maximum. There is one object for all elevators, so it holds the bound of the car updated last.
ParamRange elevator_posRange{0.0, ELEVATOR_POS_BOUND};

// Both lists are built by the register functions, handed out by the GetParameterList handlers and
// freed by the unregister functions.
ParamList* elevator_params;
ParamList* indicator_params;

// The casts between QTask and Elevator, here and in the handlers, need the task to lie at the very
// start of the struct.
QTask* Elevator_Task(Elevator* e) { return reinterpret_cast<QTask*>(e); }
ModelObj& Elevator_Model(Elevator* e) { return e->rigid.model; }
// The radius is asked of the rigid object only when it has a model; until then 1 stands in, so an
// object without a model can still be filed and moved.
float Elevator_Radius(RigidDynCubeObj* r) { return r->model.model != nullptr ? RigidObj_GetRadius(r) : 1.0f; }

// Shows the model `name` when it is not shown already (an empty name shows none).
void Elevator_ShowModel(RigidDynCubeObj* r, char* name, int size) {
    // The name is a fixed-size parameter field, so its last byte is forced to zero before it is
    // read as a string. A name that fills the whole field loses its last character.
    name[size - 1] = '\0';
    VirModel* model = name[0] != '\0' ? MTP_GetVirModel(name) : nullptr;
    // Indicator_OnRun comes here each step; comparing the pointers first keeps an unchanged model
    // from being set again.
    if (model != r->model.model) ModelObj_SetModel(model, &r->model, 0);
}

// Moves a rigid object to `at` in its world (placed directly when it is not filed).
void Elevator_MoveTo(RigidDynCubeObj* r, const Vec3d& at) {
    ModelObj& m = r->model;
    // A filed object has to move through the world, which is given the new position together with
    // the radius. Callers that change the model do so before this call, because the radius comes
    // from the model.
    if (m.world != nullptr && DynCubeObj_IsFiled(&m.base)) {
        CubeWorld_Move(&at, &m.base, m.world, Elevator_Radius(r));
    } else {
        m.base.obj.position = at;
    }
}

// Shared by both create handlers. `position` is the owner's own position field, and it is also the
// point at which the object is filed; the update handlers move it to its real place later.
void Elevator_FileAtOrigin(RigidDynCubeObj* r, Vec3d* position) {
    RigidObj_Reset(r, Game_GetCurrentWorld());
    *position = Vec3d{0.0, 0.0, 0.0};
    if (r->model.world != nullptr) CubeWorld_Insert(&r->model.base, position, r->model.world, Elevator_Radius(r));
}

void Elevator_LeaveWorld(RigidDynCubeObj* r) {
    ModelObj& m = r->model;
    if (m.model != nullptr) ModelObj_SetModel(nullptr, &m, 0);
    // The filed test lets this run for an object that was never inserted, as when there was no
    // current world at creation.
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
}

// Starts a sound definition under the level's dynamic task (under `owner`
// while there is none) at `at`.
QTask* Elevator_PlaySound(const char* name, QTask* owner, const Vec3d& at) {
    // An empty name means no sound. Callers must expect nullptr, both from here and from a
    // definition that gives no instance.
    if (name == nullptr || name[0] == '\0') return nullptr;
    QTask* dynamic = Dynamic_GetCurrent();
    QTask* sound = SoundDef_CreateInstance(name, dynamic != nullptr ? dynamic : owner);
    if (sound != nullptr) SoundDef_SetPosition(sound, &at);
    return sound;
}

float Elevator_WaypointDistance(const Elevator* e, int32_t n) { return SplineObj_GetLengthToWaypoint(e->splineId, n); }

// --- Per-instance variables ------------------------------------------------------------------

enum class ElevatorVarKind { Real, Int, Flag };
// `kind` decides the type `storage` is cast to on registration: Real a double, Int a 32-bit
// integer, Flag a single byte. It must match the field, or scripts would read and write the wrong
// width.
struct ElevatorVariable {
    char suffix[24];
    void* storage;
    ElevatorVarKind kind;
};

// Fills `out`, which must have room for ELEVATOR_VARIABLE_COUNT entries, and returns the number
// used. The storage pointers lead into the elevator itself, so the symbols must be taken back
// before the task goes.
int Elevator_Variables(Elevator* e, ElevatorVariable* out) {
    int n = 0;
    out[n++] = {"vFloor", &e->vFloor, ElevatorVarKind::Real};
    out[n++] = {"vLastFloor", &e->vLastFloor, ElevatorVarKind::Real};
    for (int i = 0; i < ELEVATOR_WANTED_FLOORS; i++) {
        out[n] = {"", &e->isWantedFloor[i], ElevatorVarKind::Flag};
        // The suffix is written in place in the slot just filled. "isWantedFloor" has 13
        // characters, which leaves room for ten digits and the terminator in the 24 bytes.
        std::snprintf(out[n].suffix, sizeof(out[n].suffix), "isWantedFloor%d", i);
        n++;
    }
    out[n++] = {"nInactive", &e->nInactive, ElevatorVarKind::Int};
    out[n++] = {"nWantedFloor", &e->nWantedFloor, ElevatorVarKind::Int};
    out[n++] = {"isMoving", &e->isMoving, ElevatorVarKind::Flag};
    out[n++] = {"isStart", &e->isStart, ElevatorVarKind::Flag};
    out[n++] = {"isStop", &e->isStop, ElevatorVarKind::Flag};
    return n;
}
// The two reals, the wanted-floor flags, then two integers and three motion flags. A variable
// added to Elevator_Variables must be counted here too, as this sizes the array it fills.
constexpr int ELEVATOR_VARIABLE_COUNT = 2 + ELEVATOR_WANTED_FLOORS + 5;

// Builds "<unique name>.<suffix>", for example "Lift.vFloor" for a task named Lift. Publishing and
// removal both use it, so they arrive at the same name.
void Elevator_VariableName(QTask* task, const char* suffix, char* out, size_t size) {
    char unique[QTASK_UNIQUE_NAME_SIZE];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.%s", unique, suffix);
}

// Publishes (or takes back) the per-instance variables, once.
void Elevator_Symbols(QTask* task, bool publish) {
    Elevator* e = Elevator_FromTask(task);
    // Nothing to do when the flag already agrees with the request, so repeated register or remove
    // events have no further effect.
    if (e == nullptr || (e->isSymbolsRegistered != 0) == publish) return;
    ElevatorVariable vars[ELEVATOR_VARIABLE_COUNT];
    const int count = Elevator_Variables(e, vars);
    // The extra 32 bytes hold the dot and a suffix of at most 23 characters with its terminator.
    char name[QTASK_UNIQUE_NAME_SIZE + 32];
    ScriptSymbol* existing = nullptr;
    for (int i = 0; i < count; i++) {
        Elevator_VariableName(task, vars[i].suffix, name, sizeof(name));
        const bool known = Script_FindSymbol(name, &existing);
        if (!publish) {
            if (known) Script_RemoveSymbol(name);
            continue;
        }
        // A name already in the symbol table is not registered a second time and keeps the storage
        // it has.
        if (known) continue;
        switch (vars[i].kind) {
            case ElevatorVarKind::Real: Script_RegisterRealVariable(name, static_cast<double*>(vars[i].storage)); break;
            case ElevatorVarKind::Int: Script_RegisterIntVariable(name, static_cast<int32_t*>(vars[i].storage)); break;
            case ElevatorVarKind::Flag: Script_RegisterBoolVariable(name, static_cast<int8_t*>(vars[i].storage)); break;
        }
    }
    e->isSymbolsRegistered = publish ? 1 : 0;
}
void Elevator_OnRegisterSymbols(QTask* task, void*) { Elevator_Symbols(task, true); }
void Elevator_OnRemoveSymbols(QTask* task, void*) { Elevator_Symbols(task, false); }

// The thirteen expressions.
template <typename F>
void Elevator_EachExpression(Elevator* e, F f) {
    // Initialising, compiling and freeing all go through this walk, so an expression added here
    // gets all three.
    for (LevelExpression& w : e->wantedFloor) f(&w);
    f(&e->floorUp);
    f(&e->floorDown);
    f(&e->canStart);
}

// --- Elevator handlers ------------------------------------------------------------------------

void Elevator_OnCreate(QTask* task, void*) {
    Elevator* e = reinterpret_cast<Elevator*>(task);
    Elevator_FileAtOrigin(&e->rigid, &e->position);
    e->lastPosition = e->position;
    Matrix_SetIdentity(&e->orientation);
    Matrix_SetIdentity(&e->rigid.model.orientation);
    e->lastOrientation = e->orientation;
    e->modelName[0] = '\0';
    e->splineId = ELEVATOR_NO_PATH;
    e->distance = e->startDistance = 0.0f;
    e->isLinear = e->isForceOrientation = 0;
    e->speed = 0.0f;
    e->maxSpeed = 5.0f;
    // The inertia is a change of speed per step: from rest, with these defaults, the speed goes
    // 0.99, 1.98, 2.97, 3.96, 4.95 and is then cut to 5 on the sixth step.
    e->speedInertia = 0.99f;
    e->nWantedFloor = 0;
    e->vFloor = e->vLastFloor = 0.0;
    std::memset(e->isWantedFloor, 0, sizeof(e->isWantedFloor));
    e->nInactive = 0;
    e->isSymbolsRegistered = 0;
    // Must come before the update handler compiles the expressions and the delete handler frees
    // them.
    Elevator_EachExpression(e, [](LevelExpression* x) { LevelExpression_Init(x); });
    e->lastUp = e->lastDown = 0;
    e->isMoving = e->isStart = e->isStop = 0;
    e->startSound[0] = e->stopSound[0] = e->moveSound[0] = '\0';
    e->moveSoundRef = nullptr;
    // The same value Elevator_OnRun takes for an absent "Can start", so the first step of such a
    // car does not count as a change and does not reset nInactive.
    e->lastCanStart = 1;
    // No step has run yet: a step count of 0 or more differs from it, so the first run event is
    // not dropped.
    e->lastRunStep = -1;
}

/*
Elevator_OnUpdate: the model, the expressions, the car placed at "Pos" on
its path (held to the path's length, which becomes the bound of "Pos").
*/
void Elevator_OnUpdate(QTask* task, void*) {
    Elevator* e = reinterpret_cast<Elevator*>(task);
    ModelObj& m = Elevator_Model(e);
    // The model comes before the pose, since moving the car in the world uses the model's radius.
    Elevator_ShowModel(&e->rigid, e->modelName, ELEVATOR_NAME_SIZE);
    e->nInactive = 0;
    e->speed = 0.0f;
    // A linear car or one with a forced orientation keeps this; for any other, Elevator_UpdatePose
    // replaces it with the path's frame combined with the placed orientation.
    m.orientation = e->orientation;
    e->vLastFloor = e->vFloor;
    Elevator_EachExpression(e, [task](LevelExpression* x) { LevelExpression_Compile(x, task); });
    // Speeds that are no numbers would carry the car off its path.
    if (!std::isfinite(e->maxSpeed) || e->maxSpeed < 0.0f) e->maxSpeed = 0.0f;
    if (!std::isfinite(e->speedInertia) || e->speedInertia < 0.0f) e->speedInertia = 0.0f;
    const float length = SplineObj_GetLength(e->splineId);
    // A start that is no number becomes 0. The upper bound is applied before the lower, so the
    // result is never negative: on a path of 12, a "Pos" of 20 gives 12 and one of -3 gives 0.
    float at = std::isfinite(e->startDistance) ? e->startDistance : 0.0f;
    if (at > length) at = length;
    if (at < 0.0f) at = 0.0f;
    e->distance = at;
    Elevator_UpdatePose(e);
    // Taken after the car is placed, so that the jump to the start does not look like movement.
    e->lastPosition = m.base.obj.position;
    e->lastOrientation = m.orientation;
    elevator_posRange.maximum = length;
    e->isStart = e->isStop = 0;
    e->lastCanStart = 1;
}

/*
Elevator_OnRun: once a simulation step. The commands move the wanted floor
(an up or down edge by one, else the highest set wanted-floor flag), the
car moves while it may, and the floor, motion flags, sounds and waiting
count follow.
*/
void Elevator_OnRun(QTask* task, void*) {
    Elevator* e = reinterpret_cast<Elevator*>(task);
    ModelObj& m = Elevator_Model(e);
    const int32_t n = SplineObj_GetWaypointCount(e->splineId);
    const int32_t step = Flow_GetStepCount();
    // A second run event within the same step ends here, before the children run or the car moves
    // again.
    if (step == e->lastRunStep) return;
    e->lastRunStep = step;
    RigidObj_RunChildren(task);
    // Distance and wanted waypoint as they stand before this step's commands. The start test below
    // needs the old target to know that the car was at rest.
    const float d0 = e->distance;
    const float w0 = Elevator_WaypointDistance(e, e->nWantedFloor);
    for (int i = 0; i < ELEVATOR_WANTED_FLOORS; i++) {
        // An absent expression leaves its flag alone, so a value a script wrote through the
        // isWantedFloor variable stays. Only the low 8 bits of a result are kept.
        if (LevelExpression_IsValid(&e->wantedFloor[i])) {
            e->isWantedFloor[i] = uint8_t(LevelExpression_ValueOr(&e->wantedFloor[i], task, 0));
        }
    }
    const int32_t up = LevelExpression_ValueOr(&e->floorUp, task, 0);
    const int32_t down = LevelExpression_ValueOr(&e->floorDown, task, 0);
    // Without an expression the car may always move.
    const int32_t canStart = LevelExpression_ValueOr(&e->canStart, task, 1);

    // Only a change from zero to non-zero counts, so a held command moves the target by one
    // waypoint. Up wins when both rise together, and an edge at the end waypoint changes nothing.
    if (up != 0 && e->lastUp == 0) {
        if (e->nWantedFloor < n - 1) e->nWantedFloor++;
    } else if (down != 0 && e->lastDown == 0) {
        if (e->nWantedFloor > 0) e->nWantedFloor--;
    } else {
        // The loop runs on after a hit, so the last set flag wins: with 1 and 4 set the target is
        // 4. With none set the target stays. A flag still set on the step after an up or down edge
        // takes the target back.
        for (int i = 0; i < ELEVATOR_WANTED_FLOORS; i++) {
            if (e->isWantedFloor[i]) e->nWantedFloor = i;
        }
    }
    // Stored before the car moves, so the difference to the current pose is the movement of this
    // step.
    e->lastPosition = m.base.obj.position;
    e->lastOrientation = m.orientation;
    e->lastUp = up != 0 ? 1 : 0;
    e->lastDown = down != 0 ? 1 : 0;
    // While this is 0 the car stands wherever it is on the path and keeps its speed value, from
    // which it goes on later.
    if (canStart != 0) Elevator_Step(e);

    e->vLastFloor = e->vFloor;
    e->vFloor = 0.0;
    if (n > 0) {
        // Paths of many waypoints take their distances from the heap.
        float small[64];
        std::vector<float> large;
        float* lengths = small;
        if (n > 64) {
            large.resize(size_t(n));
            lengths = large.data();
        }
        // Waypoint 0 is taken as the start of the path without asking the spline.
        for (int32_t i = 0; i < n; i++) lengths[i] = i == 0 ? 0.0f : Elevator_WaypointDistance(e, i);
        e->vFloor = Elevator_FloorAt(lengths, n, e->distance);
    }

    // Read again because the commands above may have changed the wanted floor.
    const float target = Elevator_WaypointDistance(e, e->nWantedFloor);
    // The exact comparison relies on Elevator_Step storing the target itself on arrival, not a
    // value near it. The flag is also set while "Can start" holds the car away from its target.
    e->isMoving = e->distance != target ? 1 : 0;
    if (!e->isMoving) {
        Task_DeleteRef(&e->moveSoundRef);
    } else if (QTaskRef_GetTask(e->moveSoundRef) == nullptr) {
        // The last instance has ended while the car is still under way: the stale reference is
        // dropped and the sound started again.
        Task_DeleteRef(&e->moveSoundRef);
        if (QTask* sound = Elevator_PlaySound(e->moveSound, task, e->position)) e->moveSoundRef = Task_NewRef(sound);
    }
    // True for one step: the car stood at its old target and has now left it. The stop flag below
    // needs movement in this step too, so a car at rest does not stop again; a hop finished within
    // a single step sets both.
    e->isStart = d0 == w0 && e->distance != d0 ? 1 : 0;
    if (e->isStart) Elevator_PlaySound(e->startSound, task, e->position);
    e->isStop = e->distance == target && e->distance != d0 ? 1 : 0;
    if (e->isStop) Elevator_PlaySound(e->stopSound, task, e->position);

    // Counts the steps at rest. The raw values of "Can start" are compared, so a change from 1 to
    // 2 also starts the count again.
    if (e->distance != target || e->isMoving || canStart != e->lastCanStart) {
        e->nInactive = 0;
    } else {
        e->nInactive++;
    }
    e->lastCanStart = canStart;
}

void Elevator_OnDelete(QTask* task, void*) {
    Elevator* e = reinterpret_cast<Elevator*>(task);
    // The move sound may belong to the level's dynamic task rather than to the car, so it would
    // not end with the car by itself.
    Task_DeleteRef(&e->moveSoundRef);
    // The script symbols point at fields of this task and have to go while those fields still
    // exist.
    if (LevelQTaskID_Find(task) >= 0) Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    Elevator_EachExpression(e, [](LevelExpression* x) { LevelExpression_Free(x); });
    Elevator_LeaveWorld(&e->rigid);
}

void Elevator_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = elevator_params; }

// --- Indicator handlers -----------------------------------------------------------------------

void Indicator_OnCreate(QTask* task, void*) {
    ElevatorFloorIndicator* f = reinterpret_cast<ElevatorFloorIndicator*>(task);
    Elevator_FileAtOrigin(&f->rigid, &f->position);
    Matrix_SetIdentity(&f->orientation);
    Matrix_SetIdentity(&f->rigid.model.orientation);
    f->onModel[0] = f->offModel[0] = f->sound[0] = '\0';
    LevelExpression_Init(&f->on);
    LevelExpression_Init(&f->soundOn);
    // Starts as false so that an expression true from the first step counts as rising and plays
    // the sound.
    f->isLastSoundOn = 0;
    f->soundRef = nullptr;
}

void Indicator_OnUpdate(QTask* task, void*) {
    ElevatorFloorIndicator* f = reinterpret_cast<ElevatorFloorIndicator*>(task);
    // The off model stands until the first run evaluates "On". It is set before the move, which
    // takes its radius from the model.
    Elevator_ShowModel(&f->rigid, f->offModel, ELEVATOR_NAME_SIZE);
    Elevator_MoveTo(&f->rigid, f->position);
    f->rigid.model.orientation = f->orientation;
    LevelExpression_Compile(&f->on, task);
    LevelExpression_Compile(&f->soundOn, task);
    f->isLastSoundOn = 0;
}

/*
Indicator_OnRun: the "On model" while "On" holds (or is absent), else the
"Off model". The sound starts when its expression rises (an absent one is
true from the first step): a held expression starts no new instance every
step. The indicator only looks at the instance it started; the level's
dynamic task owns it.
*/
void Indicator_OnRun(QTask* task, void*) {
    ElevatorFloorIndicator* f = reinterpret_cast<ElevatorFloorIndicator*>(task);
    RigidObj_RunChildren(task);
    const bool on = LevelExpression_ValueOr(&f->on, task, 1) != 0;
    if (on) {
        Elevator_ShowModel(&f->rigid, f->onModel, ELEVATOR_NAME_SIZE);
    } else {
        Elevator_ShowModel(&f->rigid, f->offModel, ELEVATOR_NAME_SIZE);
    }
    const bool soundOn = LevelExpression_ValueOr(&f->soundOn, task, 1) != 0;
    // Needs a rise and no instance still playing. A rise during an earlier sound is used up, since
    // the flag below is set all the same; the expression must fall and rise again to start
    // another.
    if (soundOn && !f->isLastSoundOn && QTaskRef_GetTask(f->soundRef) == nullptr) {
        if (f->soundRef != nullptr) Task_ReleaseRef(f->soundRef);
        f->soundRef = nullptr;
        f->sound[ELEVATOR_NAME_SIZE - 1] = '\0';
        if (QTask* sound = Elevator_PlaySound(f->sound, task, f->rigid.model.base.obj.position)) {
            f->soundRef = Task_NewRef(sound);
        }
    }
    f->isLastSoundOn = soundOn ? 1 : 0;
}

void Indicator_OnDelete(QTask* task, void*) {
    ElevatorFloorIndicator* f = reinterpret_cast<ElevatorFloorIndicator*>(task);
    // Only the reference is given up and the sound itself is not deleted, unlike the car's move
    // sound.
    if (f->soundRef != nullptr) Task_ReleaseRef(f->soundRef);
    f->soundRef = nullptr;
    LevelExpression_Free(&f->on);
    LevelExpression_Free(&f->soundOn);
    Elevator_LeaveWorld(&f->rigid);
}

void Indicator_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = indicator_params; }

// Event ids from other modules may be out of range; such an event gets no handler.
void Elevator_SetHandlerIf(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, event, handler);
}

// Starts from a copy of the rigid object's parameters, so that its own are added to the inherited
// ones; without a parent list it creates an empty one.
ParamList* Elevator_ExtendRigidList(int capacity) {
    const ParamList* parent = ParamList_GetForType(RigidDynCubeObj_Type);
    return parent != nullptr ? ParamList_CopyExtend(parent, capacity) : ParamList_Create(capacity);
}

// ParamList_Add takes a range that is not const, hence the cast. The speed and inertia ranges are
// const objects, so nothing may write through the pointer passed for them.
void Elevator_AddParam(ParamList* list, const char* label, int type, size_t offset, const ParamRange* range = nullptr) {
    ParamList_Add(list, label, type, int(offset), ELEVATOR_FLAGS, const_cast<ParamRange*>(range));
}

}  // namespace

// --- Operations -------------------------------------------------------------------------------

Elevator* Elevator_FromTask(QTask* task) {
    // The checked way from a task of unknown type. The handlers cast directly instead, being
    // registered for this type.
    return Elevator_IsElevator(task) ? reinterpret_cast<Elevator*>(task) : nullptr;
}

ElevatorFloorIndicator* ElevatorFloorIndicator_FromTask(QTask* task) {
    if (task == nullptr || ElevatorFloorIndicator_Type == QTASK_TYPE_UNDEFINED ||
        !TaskType_IsA(task->type, ElevatorFloorIndicator_Type)) {
        return nullptr;
    }
    return reinterpret_cast<ElevatorFloorIndicator*>(task);
}

bool Elevator_IsElevator(const QTask* task) {
    return task != nullptr && Elevator_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Elevator_Type);
}

/*
Elevator_FloorAt: the first waypoint i from 1 whose distance exceeds the
car's gives i less the part of its span still ahead; beyond the last the
last. Waypoints at the same distance have no span between them: the car
reaching one stands at both.
*/
double Elevator_FloorAt(const float* lengths, int32_t count, float distance) {
    // With waypoints at 0, 4 and 10, a distance of 7 stops at i = 2 and gives 2 - 3/6 = 1.5; a
    // distance of 4 gives 2 - 6/6 = 1; a distance of 10 passes the loop and gives 2.
    if (count <= 0) return 0.0;
    for (int32_t i = 1; i < count; i++) {
        if (lengths[i] > distance) {
            const double span = double(lengths[i]) - double(lengths[i - 1]);
            // Written as a negation so that a span that is no number ends here too, before the
            // division.
            if (!(span > 0.0)) return double(i);
            return double(i) - (double(lengths[i]) - double(distance)) / span;
        }
    }
    return double(count - 1);
}

/*
Elevator_UpdatePose: the car at its distance on the path (just before the
end at the end). A path of no length places a linear car at its first
waypoint rather than dividing by zero.
*/
void Elevator_UpdatePose(Elevator* e) {
    if (e->splineId == ELEVATOR_NO_PATH) return;
    ModelObj& m = Elevator_Model(e);
    const float length = SplineObj_GetLength(e->splineId);
    float at = e->distance;
    // The stored distance becomes the full length, while the path is evaluated slightly earlier:
    // on a path of 20 the car counts as being at 20 and is posed at 19.9.
    if (e->distance >= length) {
        e->distance = length;
        at = length - ELEVATOR_END_MARGIN;
    }
    // On a path of no length the margin has just made `at` negative; it is brought back to 0.
    if (at < 0.0f) {
        at = 0.0f;
        e->distance = 0.0f;
    }
    Vec3d position{};
    // A linear car rides the straight line from the first waypoint to the last and ignores those
    // between. The share comes from the stored distance, not `at`, so it reaches the last waypoint
    // exactly: 5 of 20 gives a quarter of the line.
    if (e->isLinear) {
        Vec3d first{}, last{};
        const int32_t n = SplineObj_GetWaypointCount(e->splineId);
        if (n <= 0 || !SplineObj_GetWaypointPos(e->splineId, 0, &first)) return;
        SplineObj_GetWaypointPos(e->splineId, n - 1, &last);
        const double t = length > 0.0f ? double(e->distance) / double(length) : 0.0;
        position = Vec3d{first.x + (last.x - first.x) * t, first.y + (last.y - first.y) * t,
                         first.z + (last.z - first.z) * t};
    } else {
        Matrix33 frame{};
        uint8_t placed = 0;
        SplineObj_PlaceAtDistance(e->splineId, &frame, &position, &placed, at, 0, nullptr, nullptr);
        // When the spline gives no place the car keeps its former position and orientation.
        if (!placed) return;
        if (!e->isForceOrientation) {
            Matrix33 combined{};
            Matrix_Multiply(frame, e->orientation, &combined);
            combined.counter = Math_NextCounter(frame.counter, e->orientation.counter);
            m.orientation = combined;
        }
    }
    // Overwrites the field behind the "Position" parameter: on a path the car's place comes from
    // its distance. The sounds are started at this point.
    e->position = position;
    Elevator_MoveTo(&e->rigid, position);
}

/*
Elevator_Step: towards the wanted waypoint, slowing with the distance left
inside 4 m (never below 0.1 m/s), else speeding up or down by the inertia
to the top speed; it never passes the target.
*/
void Elevator_Step(Elevator* e) {
    if (e->splineId == ELEVATOR_NO_PATH || SplineObj_GetWaypointCount(e->splineId) <= 0) return;
    const float target = Elevator_WaypointDistance(e, e->nWantedFloor);
    const float diff = target - e->distance;
    // The speed here depends on the distance alone, so it also applies to a car setting out for a
    // near waypoint. With a top speed of 5 and a quarter of the slowing distance left it is 1.25.
    // The lower bound holds even where the top speed is less.
    if (std::fabs(diff) < ELEVATOR_SLOW_DISTANCE) {
        e->speed = e->maxSpeed * std::fabs(diff) / ELEVATOR_SLOW_DISTANCE;
        if (e->speed < ELEVATOR_MIN_SPEED) e->speed = ELEVATOR_MIN_SPEED;
    } else if (e->speed < e->maxSpeed) {
        // Cut to the top speed so that the value settles there instead of swinging around it. A
        // car that has just rested starts from the minimum speed: 0.1, then 1.09 with an inertia
        // of 0.99.
        e->speed = e->speed + e->speedInertia > e->maxSpeed ? e->maxSpeed : e->speed + e->speedInertia;
    } else if (e->speed > e->maxSpeed) {
        e->speed = e->speed - e->speedInertia < e->maxSpeed ? e->maxSpeed : e->speed - e->speedInertia;
    }
    const float step = e->speed * ELEVATOR_UNITS_PER_STEP;
    // A step that would go past the target ends on it: from 9.9 with a step of 0.2 towards 10 the
    // car lands on 10. The next branch does the same downwards.
    if (diff > ELEVATOR_ARRIVED) {
        e->distance = e->distance + step > target ? target : e->distance + step;
    } else if (diff < -ELEVATOR_ARRIVED) {
        e->distance = e->distance - step < target ? target : e->distance - step;
    } else {
        e->distance = target;
    }
    Elevator_UpdatePose(e);
    // Sent after the new pose is set, so the direct children can follow the car to where it now
    // is.
    if (UpdateAttachment_Event < QTASK_MAX_EVENTS) {
        for (QTask* c = Task_GetFirstChild(Elevator_Task(e)); c != nullptr; c = Task_GetNextSibling(c)) {
            Task_SendEvent(c, UpdateAttachment_Event, nullptr);
        }
    }
}

void Elevator_Register() {
    // The type must exist first: the handlers are filed under its id.
    Elevator_Type = TaskType_Create(0, int32_t(sizeof(Elevator)), "Elevator", RigidDynCubeObj_Type);
    const uint16_t t = Elevator_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Elevator_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Elevator_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Elevator_OnDelete);
    Elevator_SetHandlerIf(t, Param_GetUpdateInternalDataEvent(), Elevator_OnUpdate);
    Elevator_SetHandlerIf(t, Param_GetParameterListEvent(), Elevator_GetParameterList);
    // A path filed after the car in the level file is there once the level has loaded.
    Elevator_SetHandlerIf(t, QTask_GetUpdateInternalDataAfterLoadEvent(), Elevator_OnUpdate);
    Elevator_SetHandlerIf(t, QTask_GetRegisterLevelScriptSymbolsEvent(), Elevator_OnRegisterSymbols);
    Elevator_SetHandlerIf(t, QTask_GetRemoveLevelScriptSymbolsEvent(), Elevator_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(t);

    // Undoes a bound an earlier car left behind, so that a new registration starts from the wide
    // range.
    elevator_posRange = ParamRange{0.0, ELEVATOR_POS_BOUND};
    // The capacity has to cover the 15 parameters named below and one for each wanted floor.
    ParamList* list = Elevator_ExtendRigidList(28);
    const int var = ParamType_GetVarString(), s32 = ParamType_GetString32();
    Elevator_AddParam(list, "Position", ParamType_GetObjectPos(), offsetof(Elevator, position));
    Elevator_AddParam(list, "Orientation", ParamType_GetReal32x9(), offsetof(Elevator, orientation));
    Elevator_AddParam(list, "Model", ParamType_GetString16(), offsetof(Elevator, modelName));
    Elevator_AddParam(list, "SplineObj taskid", ParamType_GetInt32(), offsetof(Elevator, splineId));
    Elevator_AddParam(list, "Linear", ParamType_GetBool8(), offsetof(Elevator, isLinear));
    Elevator_AddParam(list, "Force orientation", ParamType_GetBool8(), offsetof(Elevator, isForceOrientation));
    Elevator_AddParam(list, "Pos", ParamType_GetReal32(), offsetof(Elevator, startDistance), &elevator_posRange);
    Elevator_AddParam(list, "Max speed", ParamType_GetReal32(), offsetof(Elevator, maxSpeed), &elevator_speedRange);
    Elevator_AddParam(list, "Speed inertia", ParamType_GetReal32(), offsetof(Elevator, speedInertia),
                      &elevator_inertiaRange);
    // The text goes into the expression's `source`; it takes effect when Elevator_OnUpdate
    // compiles it.
    Elevator_AddParam(list, "Floor down", var, offsetof(Elevator, floorDown.source));
    Elevator_AddParam(list, "Floor up", var, offsetof(Elevator, floorUp.source));
    Elevator_AddParam(list, "Can start", var, offsetof(Elevator, canStart.source));
    // The list keeps the labels: they live as long as the program.
    static char labels[ELEVATOR_WANTED_FLOORS][24];
    for (int i = 0; i < ELEVATOR_WANTED_FLOORS; i++) {
        char* label = labels[i];
        std::snprintf(label, sizeof(labels[i]), "Wanted floor %d", i);
        // Start of the array, plus whole elements before this one, plus the place of `source`
        // within the element; for floor 2 that is two elements in.
        Elevator_AddParam(list, label, var,
                          offsetof(Elevator, wantedFloor) + size_t(i) * sizeof(LevelExpression) +
                              offsetof(LevelExpression, source));
    }
    Elevator_AddParam(list, "Start sound", s32, offsetof(Elevator, startSound));
    Elevator_AddParam(list, "Stop sound", s32, offsetof(Elevator, stopSound));
    Elevator_AddParam(list, "Move sound", s32, offsetof(Elevator, moveSound));
    elevator_params = list;
}

void Elevator_Unregister() {
    ParamList_Free(elevator_params);
    elevator_params = nullptr;
    TaskType_DeleteAndClear(&Elevator_Type);
}

void ElevatorFloorIndicator_Register() {
    ElevatorFloorIndicator_Type =
        TaskType_Create(0, int32_t(sizeof(ElevatorFloorIndicator)), "ElevatorFloorIndicator", RigidDynCubeObj_Type);
    const uint16_t t = ElevatorFloorIndicator_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Indicator_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Indicator_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Indicator_OnDelete);
    Elevator_SetHandlerIf(t, Param_GetUpdateInternalDataEvent(), Indicator_OnUpdate);
    Elevator_SetHandlerIf(t, Param_GetParameterListEvent(), Indicator_GetParameterList);
    // A weapon hit is answered by a handler that does nothing, and the bullet hole event is given
    // no handler.
    Elevator_SetHandlerIf(t, ObjMsg_GetWeaponHitEvent(), QTask_Nothing);
    Elevator_SetHandlerIf(t, CreateBulletHole_Event, nullptr);
    TaskType_SetAllowSaveAll(t);

    // Exactly the seven parameters added below; one more needs a larger capacity.
    ParamList* list = Elevator_ExtendRigidList(7);
    const int s16 = ParamType_GetString16(), var = ParamType_GetVarString();
    Elevator_AddParam(list, "Position", ParamType_GetObjectPos(), offsetof(ElevatorFloorIndicator, position));
    Elevator_AddParam(list, "Orientation", ParamType_GetReal32x9(), offsetof(ElevatorFloorIndicator, orientation));
    Elevator_AddParam(list, "On model", s16, offsetof(ElevatorFloorIndicator, onModel));
    Elevator_AddParam(list, "Off model", s16, offsetof(ElevatorFloorIndicator, offModel));
    Elevator_AddParam(list, "Sound", s16, offsetof(ElevatorFloorIndicator, sound));
    Elevator_AddParam(list, "On", var, offsetof(ElevatorFloorIndicator, on.source));
    Elevator_AddParam(list, "SoundOnExpression", var, offsetof(ElevatorFloorIndicator, soundOn.source));
    indicator_params = list;
}

void ElevatorFloorIndicator_Unregister() {
    // The pointer is cleared with the list, so the parameter handler cannot hand out freed memory.
    ParamList_Free(indicator_params);
    indicator_params = nullptr;
    TaskType_DeleteAndClear(&ElevatorFloorIndicator_Type);
}
