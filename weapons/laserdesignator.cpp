// LaserDesignator: the laser designator's fire type and the one designation
// every designator shares (see laserdesignator.h).
#include "weapons/laserdesignator.h"

#include <cstddef>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "menus/statusscreen.h"
#include "render/modelres.h"
#include "script/script_symbols.h"
#include "weapons/firetype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/magicobjcontainer.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

// Turns fire and release events into one piece of shared state: a weak target reference, a start
// step and a running flag, all kept in file-level variables rather than in the designator. A fire
// event traces from the holder's eye and passes the hit to LaserDesignator_Designate, which
// resolves it to an owner and either keeps or restarts the count; a release clears everything. The
// level-step difference is worked out only when a caller asks for it, so nothing here counts up.
// Registration must come before any designator is created, and Unregister drops the reference
// before it removes the type.
uint16_t LaserDesignator_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Built by Register and freed by Unregister; the parameter-list event hands out this same pointer,
// so receivers share one list.
ParamList* laserdesignator_params;

// The designation: a weak reference, so that a target deleted while
// designated reads as none rather than as a stale pointer.
QTaskRef* laserdesignator_target;
// Meaningful only while the flag below is 1: a start step of 0 can be a real start as well as the
// cleared value.
int32_t laserdesignator_startStep;
// Stays 1 when the target is deleted, until the next Designate or Clear, so a running designation
// does not prove that a target still exists.
int32_t laserdesignator_designating;

LaserDesignator* LaserDesignator_From(QTask* task) { return reinterpret_cast<LaserDesignator*>(task); }

// This file owns the reference, so the old one is released before the pointer is replaced;
// otherwise each change of target would leak one. The start step and the flag are left to the
// caller.
void LaserDesignator_SetTarget(QTask* target) {
    if (laserdesignator_target != nullptr) {
        Task_ReleaseRef(laserdesignator_target);
        laserdesignator_target = nullptr;
    }
    if (target != nullptr) {
        laserdesignator_target = Task_NewRef(target);
    }
}

// Create: no animations, a range of 100 m; a new designator type ends any designation.
void LaserDesignator_CreateHandler(QTask* task, void*) {
    LaserDesignator* designator = LaserDesignator_From(task);
    designator->fireAnim[0] = '\0';
    designator->fireHoldAnim[0] = '\0';
    designator->fireReleaseAnim[0] = '\0';
    designator->range = LASERDESIGNATOR_DEFAULT_RANGE;
    LaserDesignator_ClearDesignation();
}

void LaserDesignator_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = laserdesignator_params;
}

void LaserDesignator_CreateParameters(QTask*, void* data) {
    WeaponTypeParameters_CreateOfType(LaserDesignator_Type, static_cast<WeaponParamCreateRequest*>(data));
}

/*
LaserDesignator_GetAnimHandler: the three first-person fire animations by
name; every other kind is left to the weapon's defaults.
*/
void LaserDesignator_GetAnimHandler(QTask* task, void* data) {
    LaserDesignator* designator = LaserDesignator_From(task);
    WeaponAnimRequest* request = static_cast<WeaponAnimRequest*>(data);
    if (request == nullptr || request->model == nullptr) {
        return;
    }
    const char* name = nullptr;
    switch (request->kind) {
        case WEAPONANIM_1ST_FIRE: name = designator->fireAnim; break;
        case WEAPONANIM_1ST_FIRE_HOLD: name = designator->fireHoldAnim; break;
        case WEAPONANIM_1ST_FIRE_RELEASE: name = designator->fireReleaseAnim; break;
        // Returning here leaves the request untouched, so whatever result it already holds stands.
        default: return;
    }
    char bounded[LASERDESIGNATOR_NAME_SIZE + 1];
    // The name fields are fixed 32-byte arrays and a full one has no terminator. Copying into 33
    // bytes and ending it there keeps the lookup from reading on into the next field.
    std::memcpy(bounded, name, LASERDESIGNATOR_NAME_SIZE);
    bounded[LASERDESIGNATOR_NAME_SIZE] = '\0';
    // An empty name, the state after creation, also leaves the request's result and speed as they
    // were.
    if (bounded[0] != '\0') {
        request->result = ModelRes_FindAnim(request->model, bounded);
        request->speed = 1.0f;
    }
}

// The held weapon item of the handler that fires, NULL when none.
WeaponItem* LaserDesignator_HeldItem(WeaponHandler* handler) { return handler != nullptr ? handler->active : nullptr; }

/*
LaserDesignator_FireHandler: a trace from the holder's eye along its view
over the designator's range picks the target; the held weapon's laser dot
is switched on while the trigger is held.
*/
void LaserDesignator_FireHandler(QTask* task, void* data) {
    LaserDesignator* designator = LaserDesignator_From(task);
    WeaponFireRequest* record = static_cast<WeaponFireRequest*>(data);
    if (record == nullptr || record->handler == nullptr) {
        return;
    }
    QTask* holder = WeaponHandler_GetHolder(record->handler);
    WeaponParentParameters eye{};
    // The request starts zeroed, and a zero matrix has no view direction; setting the orientation
    // first gives the holder's handler a valid one to overwrite.
    Matrix_FromAngles(&eye.orientation, 0.0f, 0.0f, 0.0f);
    eye.spread = 0;
    CubeWorld* world = Game_GetCurrentWorld();
    // Without a holder, a world or a holder that answers for its eye, no trace is made and the
    // designation stays as it was; the laser dot below is still switched on.
    if (holder != nullptr && world != nullptr &&
        QTask_GetHandler(WeaponGetParentParameters_Event, holder->type) != nullptr) {
        Task_SendEvent(holder, WeaponGetParentParameters_Event, &eye);
        // A range outside 0..1000 m (a hand-edited file) is held to it: a
        // negative one would trace behind the holder.
        float metres = designator->range;
        // Written so that a NaN range fails the comparison and becomes 0; the upper limit is
        // applied after that.
        metres = metres >= 0.0f ? metres : 0.0f;
        metres = metres <= LASERDESIGNATOR_MAX_RANGE ? metres : LASERDESIGNATOR_MAX_RANGE;
        // The default 100 m gives 100 * 4096 = 409600 world units. The product is taken in double,
        // like the positions it is added to.
        const double length = double(metres) * LASERDESIGNATOR_UNITS_PER_METRE;
        const float* m = eye.orientation.m;
        const Vec3d start{eye.position[0], eye.position[1], eye.position[2]};
        // Elements 1, 4 and 7 are the matrix's y column, the forward axis; with an identity
        // orientation the trace runs straight along +y.
        const Vec3d end{start.x + m[1] * length, start.y + m[4] * length, start.z + m[7] * length};
        WeaponCollisionRecord query{0, {holder, nullptr, nullptr}, 1.0f};
        TraceResult hit{};
        World_TraceLines(world, &start, &end, &hit, 1, ObjMsg_GetWeaponCollisionEvaluateEvent(), &query, 0xFFFFFFFFu);
        // A miss passes null, so a single fire event off the target ends the designation and the
        // count starts afresh on the next hit.
        LaserDesignator_Designate(hit.hit ? hit.object : nullptr, LaserDesignator_GetLevelStep());
    }
    if (WeaponItem* item = LaserDesignator_HeldItem(record->handler)) {
        item->laserDotOn = 1;
    }
}

// Release: the designation ends and the laser goes off.
void LaserDesignator_ReleaseHandler(QTask*, void* data) {
    WeaponReleaseRequest* record = static_cast<WeaponReleaseRequest*>(data);
    // Done before the record is checked, so the designation ends even when the event carries no
    // data.
    LaserDesignator_ClearDesignation();
    if (record != nullptr) {
        if (WeaponItem* item = LaserDesignator_HeldItem(record->handler)) {
            item->laserDotOn = 0;
        }
    }
}

void LaserDesignator_Nothing(QTask*, void*) {}

// LaserDesignator_GetTicksHeldOnTask(id): integer and real.
ScriptValue* LaserDesignator_NativeTicksHeld(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A call without an argument becomes id -1, which the range check turns into 0 ticks.
    const int32_t id = Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : -1;
    return Script_SetIntValue(result, LaserDesignator_GetTicksHeldOnTask(id));
}

}  // namespace

QTask* LaserDesignator_GetTarget() { return QTaskRef_GetTask(laserdesignator_target); }
int LaserDesignator_IsDesignating() { return laserdesignator_designating; }
int32_t LaserDesignator_GetStartStep() { return laserdesignator_startStep; }

void LaserDesignator_ClearDesignation() {
    LaserDesignator_SetTarget(nullptr);
    laserdesignator_startStep = 0;
    laserdesignator_designating = 0;
}

/*
LaserDesignator_FindOwner: a hit on a part of a vehicle designates the
vehicle. Model objects are climbed through their parents; a magic-object
container leads to the model object that carries it.
*/
QTask* LaserDesignator_FindOwner(QTask* hit) {
    if (hit == nullptr) {
        return nullptr;
    }
    const uint16_t model = ModelObj_Type;
    const uint16_t container = MagicObjContainer_Type;
    // An unregistered type must not take part in the comparisons; without the model type, the
    // climb stops at the first object that is not a container.
    const bool modelTypes = model != QTASK_TYPE_UNDEFINED && TaskType_IsDefined(model);
    const bool containers = container != QTASK_TYPE_UNDEFINED && TaskType_IsDefined(container);
    QTask* candidate = hit;
    QTask* task = hit;
    while (task != nullptr) {
        if (containers && task->type == container) {
            // The candidate is not updated here, so a container without an owner ends the loop
            // with the last model object found, or with the hit itself.
            task = reinterpret_cast<MagicObjContainer*>(task)->owner;
            continue;
        }
        if (!modelTypes || !TaskType_IsA(task->type, model)) {
            break;
        }
        // Example: a hit on a door whose parent is a car body, itself under a non-model task,
        // makes the door and then the body the candidate, and returns the body.
        candidate = task;
        task = task->parent;
    }
    return candidate;
}

void LaserDesignator_Designate(QTask* hit, int32_t step) {
    QTask* owner = LaserDesignator_FindOwner(hit);
    if (owner == nullptr) {
        LaserDesignator_ClearDesignation();
        return;
    }
    // Compares owners, not hits, so moving the aim from one part of a vehicle to another keeps the
    // count. A deleted target no longer matches, so the next hit starts anew.
    if (laserdesignator_designating && LaserDesignator_GetTarget() == owner) {
        return;
    }
    LaserDesignator_SetTarget(owner);
    laserdesignator_startStep = step;
    laserdesignator_designating = 1;
}

int32_t LaserDesignator_GetLevelStep() {
    const LevelFlow* flow = LevelFlow_GetCurrent();
    return flow != nullptr ? flow->tick : 0;
}

int32_t LaserDesignator_GetTicksHeldOnTask(int32_t id) {
    if (id < 0 || id >= LEVELQTASKID_COUNT || !laserdesignator_designating) {
        return 0;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    // The null check matters: after the target is deleted the flag can still be 1, and a missing
    // task must not match a missing target.
    if (task == nullptr || task != LaserDesignator_GetTarget()) {
        return 0;
    }
    // A designation started at step 300 and read at step 345 gives 45; in the starting step itself
    // the answer is 0, the same as for a task that is not designated.
    return LaserDesignator_GetLevelStep() - laserdesignator_startStep;
}

void LaserDesignator_Register() {
    // The new type derives from FireType_Type, so that type has to exist first.
    LaserDesignator_Type =
        TaskType_Create(0, int32_t(sizeof(LaserDesignator)), "LaserDesignator", FireType_Type);
    const uint16_t type = LaserDesignator_Type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, LaserDesignator_CreateHandler);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, LaserDesignator_Nothing);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), LaserDesignator_GetParameterList);
    TaskType_SetHandler(type, WeaponTypeCreateParameters_Event, LaserDesignator_CreateParameters);
    TaskType_SetHandler(type, WeaponTypeGetAnim_Event, LaserDesignator_GetAnimHandler);
    TaskType_SetHandler(type, WeaponFire_Event, LaserDesignator_FireHandler);
    TaskType_SetHandler(type, WeaponRelease_Event, LaserDesignator_ReleaseHandler);
    // The event id is checked against the handler limit before use, so an id outside it is
    // skipped.
    if (StatusDisplay_Event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(type, StatusDisplay_Event, LaserDesignator_Nothing);
    }
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);

    laserdesignator_params = ParamList_Create(LASERDESIGNATOR_PARAMETERS);
    const uint8_t flags = 7;
    // Parameters are tied to fields by byte offset, so a change to a field's type or size in the
    // struct must be matched here.
    ParamList_AddRanged(laserdesignator_params, int(offsetof(LaserDesignator, range)), ParamType_GetReal32(), "Range",
                        flags, 0.0, LASERDESIGNATOR_MAX_RANGE);
    ParamList_Add(laserdesignator_params, "1st person fire anim", ParamType_GetString32(),
                  int(offsetof(LaserDesignator, fireAnim)), flags, nullptr);
    ParamList_Add(laserdesignator_params, "1st person fire hold anim", ParamType_GetString32(),
                  int(offsetof(LaserDesignator, fireHoldAnim)), flags, nullptr);
    ParamList_Add(laserdesignator_params, "1st person fire release anim", ParamType_GetString32(),
                  int(offsetof(LaserDesignator, fireReleaseAnim)), flags, nullptr);
    Script_RegisterIntConstant("TASKTYPE_LASERDESIGNATOR", type);
    Script_RegisterIntFunction("LaserDesignator_GetTicksHeldOnTask", LaserDesignator_NativeTicksHeld, 1);
    LaserDesignator_ClearDesignation();
}

void LaserDesignator_Unregister() {
    // Releases the weak reference while the type and its tasks' support are still in place.
    LaserDesignator_ClearDesignation();
    Script_RemoveSymbol("LaserDesignator_GetTicksHeldOnTask");
    Script_RemoveSymbol("TASKTYPE_LASERDESIGNATOR");
    ParamList_Free(laserdesignator_params);
    // Cleared after the free so that the parameter-list handler cannot hand out a dangling
    // pointer.
    laserdesignator_params = nullptr;
    TaskType_DeleteAndClear(&LaserDesignator_Type);
}
