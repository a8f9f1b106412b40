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

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}

uint16_t Medipack_Type = QTASK_TYPE_UNDEFINED;
uint16_t DeathZone_Type = QTASK_TYPE_UNDEFINED;
uint16_t DeathZoneHitTestEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t GlassContainer_Type = QTASK_TYPE_UNDEFINED;
uint16_t GlassRun_Event = QTASK_EVENT_UNDEFINED;
uint16_t GlassShatter_Type = QTASK_TYPE_UNDEFINED;
uint16_t Glass_Type = QTASK_TYPE_UNDEFINED;
uint16_t RadarDish_Type = QTASK_TYPE_UNDEFINED;
uint16_t Cabinet_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmControl_Type = QTASK_TYPE_UNDEFINED;
uint16_t Ladder_Type = QTASK_TYPE_UNDEFINED;
uint16_t Fence_Type = QTASK_TYPE_UNDEFINED;
uint16_t Wire_Type = QTASK_TYPE_UNDEFINED;
uint16_t GenericPhysicsMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t Elevator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Lift_Type = QTASK_TYPE_UNDEFINED;
uint16_t ElevatorFloorIndicator_Type = QTASK_TYPE_UNDEFINED;
uint16_t ExplodeMagicObj_Type = QTASK_TYPE_UNDEFINED;
uint16_t SimpointObjGenerator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Generator_Type = QTASK_TYPE_UNDEFINED;
uint16_t Radio_Type = QTASK_TYPE_UNDEFINED;
uint16_t MineField_Type = QTASK_TYPE_UNDEFINED;
uint16_t AlarmLight_Type = QTASK_TYPE_UNDEFINED;
uint16_t Smoke_Type = QTASK_TYPE_UNDEFINED;
uint16_t RainEffect_Type = QTASK_TYPE_UNDEFINED;
uint16_t MosquitoSwarm_Type = QTASK_TYPE_UNDEFINED;
uint16_t BirdFlock_Type = QTASK_TYPE_UNDEFINED;
uint16_t Hatch_Type = QTASK_TYPE_UNDEFINED;
uint16_t Missile_Type = QTASK_TYPE_UNDEFINED;

void Medipack_Register() {
    Medipack_Type = TaskType_Create(0, sizeof(QTask), "Medipack", QTask_GetTypeID());
}

void DeathZone_Register() {
    DeathZone_Type = TaskType_Create(0, int32_t(sizeof(DeathZone)), "DeathZone", QTask_GetTypeID());
    DeathZoneHitTestEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "DeathZoneHitTestEvent");
}

void GlassContainer_Register() {
    GlassContainer_Type = TaskType_Create(0, sizeof(QTask), "GlassContainer", QTask_GetTypeID());
    GlassRun_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "GlassRun");
    Script_RegisterFunction("GlassContainer", Pending_NoResult, -1);
}

void GlassShatter_Register() {
    GlassShatter_Type = TaskType_Create(0, sizeof(QTask), "GlassShatter", QTask_GetTypeID());
}

void Glass_Register() {
    Glass_Type = TaskType_Create(0, sizeof(QTask), "Glass", QTask_GetTypeID());
}

void RadarDish_Register() {
    RadarDish_Type = TaskType_Create(0, sizeof(QTask), "RadarDish", QTask_GetTypeID());
}

void GenericPhysicsMagicObj_Register() {
    GenericPhysicsMagicObj_Type = TaskType_Create(0, sizeof(QTask), "GenericPhysicsMagicObj", QTask_GetTypeID());
}

// An elevator is a rigid world object; what moves it belongs to the level objects.
void Elevator_Register() {
    const uint16_t base = RigidDynCubeObj_GetTypeID();
    Elevator_Type = base != QTASK_TYPE_UNDEFINED
                        ? TaskType_Create(0, int32_t(sizeof(RigidDynCubeObj)), "Elevator", base)
                        : TaskType_Create(0, int32_t(sizeof(QTask)), "Elevator", QTask_GetTypeID());
}

bool Elevator_IsElevator(const QTask* task) {
    return task != nullptr && Elevator_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Elevator_Type);
}

void Lift_Register() {
    Lift_Type = TaskType_Create(0, sizeof(QTask), "Lift", QTask_GetTypeID());
}

void ElevatorFloorIndicator_Register() {
    ElevatorFloorIndicator_Type = TaskType_Create(0, sizeof(QTask), "ElevatorFloorIndicator", QTask_GetTypeID());
}

void ExplodeMagicObj_Register() {
    ExplodeMagicObj_Type = TaskType_Create(0, sizeof(QTask), "ExplodeMagicObj", QTask_GetTypeID());
}

void SimpointObjGenerator_Register() {
    SimpointObjGenerator_Type = TaskType_Create(0, sizeof(QTask), "SimpointObjGenerator", QTask_GetTypeID());
}

void Generator_Register() {
    Generator_Type = TaskType_Create(0, sizeof(QTask), "Generator", QTask_GetTypeID());
}

void Radio_Register() {
    Radio_Type = TaskType_Create(0, sizeof(QTask), "Radio", QTask_GetTypeID());
}

void MineField_Register() {
    MineField_Type = TaskType_Create(0, sizeof(QTask), "MineField", QTask_GetTypeID());
}

void AlarmLight_Register() {
    AlarmLight_Type = TaskType_Create(0, sizeof(QTask), "AlarmLight", QTask_GetTypeID());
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

void RainEffect_Register() {
    RainEffect_Type = TaskType_Create(0, sizeof(QTask), "RainEffect", QTask_GetTypeID());
}

void MosquitoSwarm_Register() {
    MosquitoSwarm_Type = TaskType_Create(0, sizeof(QTask), "MosquitoSwarm", QTask_GetTypeID());
}

void BirdFlock_Register() {
    BirdFlock_Type = TaskType_Create(0, sizeof(QTask), "BirdFlock", QTask_GetTypeID());
}

void Hatch_Register() {
    Hatch_Type = TaskType_Create(0, sizeof(QTask), "Hatch", QTask_GetTypeID());
}

void Missile_Register() {
    Missile_Type = TaskType_Create(0, sizeof(QTask), "Missile", QTask_GetTypeID());
}

void AlarmControl_Unregister() {
    TaskType_DeleteAndClear(&AlarmControl_Type);
}

void AlarmLight_Unregister() {
    TaskType_DeleteAndClear(&AlarmLight_Type);
}

void BirdFlock_Unregister() {
    TaskType_DeleteAndClear(&BirdFlock_Type);
}



void ElevatorFloorIndicator_Unregister() {
    TaskType_DeleteAndClear(&ElevatorFloorIndicator_Type);
}

void Elevator_Unregister() {
    TaskType_DeleteAndClear(&Elevator_Type);
}


void Generator_Unregister() {
    TaskType_DeleteAndClear(&Generator_Type);
}



void Lift_Unregister() {
    TaskType_DeleteAndClear(&Lift_Type);
}

void Medipack_Unregister() {
    TaskType_DeleteAndClear(&Medipack_Type);
}

void MineField_Unregister() {
    TaskType_DeleteAndClear(&MineField_Type);
}

void Missile_DeleteAll() {}

void Missile_Unregister() {
    TaskType_DeleteAndClear(&Missile_Type);
}

void MosquitoSwarm_Unregister() {
    TaskType_DeleteAndClear(&MosquitoSwarm_Type);
}

void Radio_Unregister() {
    TaskType_DeleteAndClear(&Radio_Type);
}

void RainEffect_Unregister() {
    TaskType_DeleteAndClear(&RainEffect_Type);
}

void SimpointObjGenerator_Unregister() {
    TaskType_DeleteAndClear(&SimpointObjGenerator_Type);
}

void Smoke_Unregister() {
    TaskType_DeleteAndClear(&Smoke_Type);
}




// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.
void Hatch_DeleteType() { TaskType_DeleteAndClear(&Hatch_Type); }
void ExplodeMagicObj_DeleteType() { TaskType_DeleteAndClear(&ExplodeMagicObj_Type); }
void GenericPhysicsMagicObj_DeleteType() { TaskType_DeleteAndClear(&GenericPhysicsMagicObj_Type); }
void RadarDish_DeleteType() { TaskType_DeleteAndClear(&RadarDish_Type); }
void Glass_DeleteType() { TaskType_DeleteAndClear(&Glass_Type); }
void GlassShatter_DeleteType() { TaskType_DeleteAndClear(&GlassShatter_Type); }

// Remove symbol GlassContainer, delete event GlassRun, delete type GlassContainer.
void GlassContainer_DeleteSymbolEventAndType() {
    Script_RemoveSymbol("GlassContainer");
    TaskEvent_DeleteAndClear(&GlassRun_Event);
    TaskType_DeleteAndClear(&GlassContainer_Type);
}

void DeathZone_DeleteType() { TaskType_DeleteAndClear(&DeathZone_Type); }
void DeathZoneHitTestEvent_DeleteEvent() { TaskEvent_DeleteAndClear(&DeathZoneHitTestEvent_Event); }


// --- Usable level objects -----------------------------------------------------------------------
namespace {

constexpr uint8_t LEVELOBJ_PARAM_FLAGS = 7;
// The offer box before an object: in front of it (along its y axis) and
// within 0.75 m sideways.
constexpr double LEVELOBJ_OFFER_SIDE = 3072.0;
// The ladder's foot: 0.75 m behind to 1.5 m before it, 0.7 m sideways,
// facing it within 45 degrees.
constexpr double LEVELOBJ_LADDER_BEHIND = -3072.0, LEVELOBJ_LADDER_BEFORE = 6144.0;
constexpr double LEVELOBJ_LADDER_SIDE = 2867.2;
// The foot is for one standing on the ladder's own floor or above it (a
// quarter metre's give: a body resting on that floor stands at its height).
constexpr double LEVELOBJ_LADDER_FOOT_GIVE = 1024.0;
constexpr float LEVELOBJ_LADDER_FACING = 0.7853982f;
constexpr double LEVELOBJ_RUNG = 1228.8;
// A fence is offered to an asker facing it within 60 degrees.
constexpr float LEVELOBJ_FENCE_FACING = 1.0471976f;
constexpr double LEVELOBJ_UNITS_PER_METRE = 4096.0;
// The farthest a wire's end may lie from the origin (100 km).
constexpr double LEVELOBJ_WORLD_REACH = 4.096e8;

ParamList* levelobj_cabinetParams;
ParamList* levelobj_ladderParams;
ParamList* levelobj_fenceParams;
ParamList* levelobj_wireParams;
// Ladders in creation order: the index the network refers to them by.
std::vector<QTask*> levelobj_ladders;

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

/*
LevelObj_OfferInFront: the offer of an object used from before it: the
asker stands in front of the point (along the object's y axis) and within
0.75 m of it sideways.
*/
void LevelObj_OfferInFront(QTask* task, HumanActivateQuery* q, const Vec3d& point) {
    const Matrix33& m = LevelObj_Model(task)->orientation;
    const Vec3d d = LevelObj_Sub(LevelObj_AskerPosition(q), point);
    if (LevelObj_Dot(d, LevelObj_Column(m, 1)) > 0.0 &&
        std::fabs(LevelObj_Dot(d, LevelObj_Column(m, 0))) < LEVELOBJ_OFFER_SIDE) {
        LevelObj_Offer(task, q, point);
    }
}

Vec3d LevelObj_MagicVertex(QTask* task, int32_t index) {
    Vec3d out{};
    Obj_GetMagicVertexWorld(&out, task, index);
    return out;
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

// --- Cabinet ---
void Cabinet_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Cabinet_Type, QTASK_EVENT_CREATE, task, data);
    Cabinet* c = reinterpret_cast<Cabinet*>(task);
    c->searchTime = 0.0f;
    c->activateSound[0] = '\0';
    c->isAborted = c->isChanged = c->isOpenDrawer = c->isCloseDrawer = c->isSearched = 0;
    LevelObj_JoinActivationList(task);
}
void Cabinet_OnEvaluate(QTask* task, void* data) {
    if (HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data)) {
        LevelObj_OfferInFront(task, q, LevelObj_MagicVertex(task, 0));
    }
}
// --- Ladder ---
void Ladder_Recount(QTask* task) {
    Vec3 a{}, b{};
    Obj_GetMagicVertexLocal(2, &a, task);
    Obj_GetMagicVertexLocal(3, &b, task);
    reinterpret_cast<Ladder*>(task)->stepCount = Ladder_StepsFromSpan(std::fabs(double(a.z) - double(b.z)));
}
void Ladder_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Ladder_Type, QTASK_EVENT_CREATE, task, data);
    Ladder* l = reinterpret_cast<Ladder*>(task);
    l->listIndex = int32_t(levelobj_ladders.size());
    levelobj_ladders.push_back(task);
    l->stepCount = 0;
    LevelObj_JoinActivationList(task);
}
void Ladder_OnDelete(QTask* task, void* data) {
    for (size_t i = 0; i < levelobj_ladders.size(); i++) {
        if (levelobj_ladders[i] == task) {
            levelobj_ladders.erase(levelobj_ladders.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    for (size_t i = 0; i < levelobj_ladders.size(); i++) reinterpret_cast<Ladder*>(levelobj_ladders[i])->listIndex = int32_t(i);
    LevelObj_OnDelete(task, data);
}
void Ladder_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Ladder_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Ladder_Recount(task);
}
/*
Ladder_OnEvaluate: the foot is offered to an asker standing before it and
facing it, below its top; otherwise the top to one who looks at it from
behind the ladder's plane. A player is told which end he climbs from.
*/
void Ladder_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    if (q == nullptr) return;
    const ModelObj* model = LevelObj_Model(task);
    const Matrix33& m = model->orientation;
    const Vec3 xAxis = LevelObj_Column(m, 0), yAxis = LevelObj_Column(m, 1);
    const Vec3d asker = LevelObj_AskerPosition(q);
    const Vec3d d = LevelObj_Sub(asker, model->base.obj.position);
    const double x = LevelObj_Dot(d, xAxis), y = LevelObj_Dot(d, yAxis);
    const double reach = double(q->range) * LEVELOBJ_UNITS_PER_METRE;
    const Vec3d top = LevelObj_MagicVertex(task, 1);
    HumanPlayer* player = q->human != nullptr && HumanPlayer_IsHumanPlayer(q->human)
                              ? reinterpret_cast<HumanPlayer*>(q->human) : nullptr;
    const bool nearFoot = (y >= LEVELOBJ_LADDER_BEHIND && y <= 0.0 && -y < reach) ||
                          (y > 0.0 && y <= LEVELOBJ_LADDER_BEFORE && y < reach);
    if (nearFoot && std::fabs(x) < LEVELOBJ_LADDER_SIDE && asker.z < top.z &&
        asker.z > model->base.obj.position.z - LEVELOBJ_LADDER_FOOT_GIVE) {
        Vec3 facing = LevelObj_Column(q->bodyOrientation, 1);
        if (y < 0.0) facing = {-facing.x, -facing.y, -facing.z};
        const Vec3 toward{-yAxis.x, -yAxis.y, -yAxis.z};
        if (Vec3_AngleBetween(facing, toward) < LEVELOBJ_LADDER_FACING) {
            q->answer = task;
            if (player != nullptr) player->isLadderActivateTop = 0;
            return;
        }
    }
    if (LevelObj_Dot(LevelObj_Sub(asker, top), yAxis) < 0.0) {
        QTask* before = q->answer;
        LevelObj_Offer(task, q, top);
        if (q->answer == task && before != task && player != nullptr) player->isLadderActivateTop = 1;
    }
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

// --- Wire ---
Wire* LevelObj_Wire(QTask* task) { return LevelObj_Is(task, Wire_Type) ? reinterpret_cast<Wire*>(task) : nullptr; }
void Wire_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Wire_Type, QTASK_EVENT_CREATE, task, data);
    Wire* w = reinterpret_cast<Wire*>(task);
    w->startPosition = w->stopPosition = {0.0, 0.0, 0.0};
    w->isInUse = w->isLastInUse = 0;
    LevelObj_JoinActivationList(task);
}
void Wire_OnRun(QTask* task, void* data) {
    TaskType_CallBaseHandler(Wire_Type, QTASK_EVENT_RUN, task, data);
    Wire* w = reinterpret_cast<Wire*>(task);
    w->isLastInUse = w->isInUse;
}
/*
Wire_OnUpdate: the wire's model (1 m along its y axis) is laid from the
start to the stop: placed at the start, turned along the wire, stretched
to its length.
*/
void Wire_OnUpdate(QTask* task, void* data) {
    Wire* w = reinterpret_cast<Wire*>(task);
    Vec3d start{}, stop{};
    double length = 0.0;
    if (Wire_GetEnds(task, &start, &stop)) {
        const Vec3d d = LevelObj_Sub(stop, start);
        length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        w->object.placedPosition = start;
        Wire_GetDirection(task, nullptr, &w->object.placedOrientation);
    }
    TaskType_CallBaseHandler(Wire_Type, Param_GetUpdateInternalDataEvent(), task, data);
    if (length > 0.0) w->object.rigid.model.scale.y = float(length / LEVELOBJ_UNITS_PER_METRE);
}

// Wire_OnEvaluate: the point of the wire nearest the asker, between its ends.
void Wire_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    Vec3d start{}, stop{};
    if (q == nullptr || !Wire_GetEnds(task, &start, &stop)) return;
    const Vec3d d = LevelObj_Sub(stop, start);
    const double length2 = d.x * d.x + d.y * d.y + d.z * d.z;
    double t = 0.0;
    if (length2 > 0.0) {
        const Vec3d a = LevelObj_Sub(LevelObj_AskerPosition(q), start);
        t = std::fmin(1.0, std::fmax(0.0, (a.x * d.x + a.y * d.y + a.z * d.z) / length2));
    }
    LevelObj_Offer(task, q, Vec3d{start.x + d.x * t, start.y + d.y * t, start.z + d.z * t});
}

// GetActivate answers: each type its own activation type.
void LevelObj_AnswerType(QTask* task, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = LevelObject_GetActivateType(task);
}
void LevelObj_DoNothing(QTask*, void*) {}

#define LEVELOBJ_PARAMS(name, store) \
    void name##_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = store; }
LEVELOBJ_PARAMS(Cabinet, levelobj_cabinetParams)
LEVELOBJ_PARAMS(Ladder, levelobj_ladderParams)
LEVELOBJ_PARAMS(Fence, levelobj_fenceParams)
LEVELOBJ_PARAMS(Wire, levelobj_wireParams)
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
void LevelObj_AddReal(ParamList* list, const char* name, int offset) {
    ParamList_Add(list, name, ParamType_GetReal32(), offset, LEVELOBJ_PARAM_FLAGS, nullptr);
}
void LevelObj_AddBool(ParamList* list, const char* name, int offset) {
    ParamList_Add(list, name, ParamType_GetBool8(), offset, LEVELOBJ_PARAM_FLAGS, nullptr);
}
void LevelObj_AddText(ParamList* list, const char* name, int offset) {
    ParamList_Add(list, name, ParamType_GetString32(), offset, LEVELOBJ_PARAM_FLAGS, nullptr);
}

}  // namespace

void Cabinet_Register() {
    Cabinet_Type = LevelObj_CreateType("Cabinet", int32_t(sizeof(Cabinet)), Cabinet_OnCreate, Cabinet_OnEvaluate,
                                       Cabinet_GetParameterList);
    ParamList* list = LevelObj_BaseList(2);
    LevelObj_AddReal(list, "Search Time (s)", int(offsetof(Cabinet, searchTime)));
    LevelObj_AddText(list, "Activate Sound", int(offsetof(Cabinet, activateSound)));
    levelobj_cabinetParams = list;
}

// --- AlarmControl (a terminal with the alarm's "isAlarm") ---
static void AlarmControl_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(AlarmControl_Type, QTASK_EVENT_CREATE, task, data);
    AlarmControl* a = reinterpret_cast<AlarmControl*>(task);
    a->isAlarm = 0;
    a->isAlarmSymbol = 0;
}
static void AlarmControl_SymbolName(QTask* task, char* out, size_t size) {
    char unique[128];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.isAlarm", unique);
}
static void AlarmControl_OnRegisterSymbols(QTask* task, void*) {
    AlarmControl* a = reinterpret_cast<AlarmControl*>(task);
    if (a->isAlarmSymbol) return;
    char name[160];
    AlarmControl_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) return;
    if (Script_RegisterIntVariable(name, &a->isAlarm) != nullptr) a->isAlarmSymbol = 1;
}
static void AlarmControl_OnRemoveSymbols(QTask* task, void*) {
    AlarmControl* a = reinterpret_cast<AlarmControl*>(task);
    if (!a->isAlarmSymbol) return;
    char name[160];
    AlarmControl_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    a->isAlarmSymbol = 0;
}
static void AlarmControl_OnDelete(QTask* task, void* data) {
    AlarmControl_OnRemoveSymbols(task, nullptr);
    TaskType_CallBaseHandler(AlarmControl_Type, QTASK_EVENT_DELETE, task, data);
}

void AlarmControl_Register() {
    // Placed and used as a terminal; the alarm's state is its own.
    AlarmControl_Type = TaskType_Create(0, int32_t(sizeof(AlarmControl)), "AlarmControl", Terminal_Type);
    TaskType_SetHandler(AlarmControl_Type, QTASK_EVENT_CREATE, AlarmControl_OnCreate);
    TaskType_SetHandler(AlarmControl_Type, QTASK_EVENT_DELETE, AlarmControl_OnDelete);
    TaskType_SetHandler(AlarmControl_Type, QTask_GetRegisterLevelScriptSymbolsEvent(), AlarmControl_OnRegisterSymbols);
    TaskType_SetHandler(AlarmControl_Type, QTask_GetRemoveLevelScriptSymbolsEvent(), AlarmControl_OnRemoveSymbols);
    TaskType_SetAllowSaveAll(AlarmControl_Type);
}

void Ladder_Register() {
    Ladder_Type = LevelObj_CreateType("Ladder", int32_t(sizeof(Ladder)), Ladder_OnCreate, Ladder_OnEvaluate,
                                      Ladder_GetParameterList);
    TaskType_SetHandler(Ladder_Type, QTASK_EVENT_DELETE, Ladder_OnDelete);
    TaskType_SetHandler(Ladder_Type, Param_GetUpdateInternalDataEvent(), Ladder_OnUpdate);
    levelobj_ladderParams = LevelObj_BaseList(0);
}

void Fence_Register() {
    Fence_Type = LevelObj_CreateType("Fence", int32_t(sizeof(Fence)), Fence_OnCreate, Fence_OnEvaluate,
                                     Fence_GetParameterList);
    ParamList* list = LevelObj_BaseList(2);
    LevelObj_AddBool(list, "Climbable", int(offsetof(Fence, isClimbable)));
    LevelObj_AddBool(list, "Electric", int(offsetof(Fence, isElectric)));
    levelobj_fenceParams = list;
}

void Wire_Register() {
    Wire_Type = LevelObj_CreateType("Wire", int32_t(sizeof(Wire)), Wire_OnCreate, Wire_OnEvaluate,
                                    Wire_GetParameterList);
    TaskType_SetHandler(Wire_Type, QTASK_EVENT_RUN, Wire_OnRun);
    TaskType_SetHandler(Wire_Type, Param_GetUpdateInternalDataEvent(), Wire_OnUpdate);
    ParamList* list = LevelObj_BaseList(2);
    ParamList_Add(list, "Start position", ParamType_GetObjectPos(), int(offsetof(Wire, startPosition)),
                  LEVELOBJ_PARAM_FLAGS, nullptr);
    ParamList_Add(list, "Stop position", ParamType_GetObjectPos(), int(offsetof(Wire, stopPosition)),
                  LEVELOBJ_PARAM_FLAGS, nullptr);
    levelobj_wireParams = list;
}

// --- What the player asks of them ---

/*
Ladder_StepsFromSpan: one rung per 0.3 m of the rung span, truncated; a
span that is no number or longer than the longest ladder is held to the
valid range.
*/
int32_t Ladder_StepsFromSpan(double span) {
    if (!(span > 0.0)) return 0;
    const double rungs = span / LEVELOBJ_RUNG;
    if (!(rungs < double(LADDER_MAX_STEPS))) return LADDER_MAX_STEPS;
    return int32_t(rungs);
}

int32_t Ladder_GetStepCount(QTask* ladder) {
    return LevelObj_Is(ladder, Ladder_Type) ? reinterpret_cast<Ladder*>(ladder)->stepCount : 0;
}

int32_t Ladder_GetIndex(QTask* ladder) {
    return LevelObj_Is(ladder, Ladder_Type) ? reinterpret_cast<Ladder*>(ladder)->listIndex : -1;
}

/*
Wire_GetEnds: the two ends as placed; a wire whose ends are no numbers or
lie beyond the world's reach (level files may say anything) has none.
*/
int Wire_GetEnds(QTask* wire, Vec3d* start, Vec3d* stop) {
    const Wire* w = LevelObj_Wire(wire);
    if (w == nullptr || start == nullptr || stop == nullptr) return 0;
    for (const Vec3d* v : {&w->startPosition, &w->stopPosition}) {
        for (double c : {v->x, v->y, v->z}) {
            if (!(std::fabs(c) <= LEVELOBJ_WORLD_REACH)) return 0;
        }
    }
    *start = w->startPosition;
    *stop = w->stopPosition;
    return 1;
}

/*
Wire_GetDirection: the unit direction from the start to the stop and the
frame whose y axis it is; a wire of no length points along y.
*/
void Wire_GetDirection(QTask* wire, Vec3* direction, Matrix33* frame) {
    Vec3d start{}, stop{};
    Vec3 dir{0.0f, 1.0f, 0.0f};
    if (Wire_GetEnds(wire, &start, &stop)) {
        const Vec3d d = LevelObj_Sub(stop, start);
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
    const Vec3d d = LevelObj_Sub(stop, start);
    const double slope = std::atan2(std::fabs(d.z), std::sqrt(d.x * d.x + d.y * d.y));
    return float(slope) > WIRE_INCLINE_LIMIT;
}

void Wire_SetInUse(QTask* wire, int flag) {
    if (Wire* w = LevelObj_Wire(wire)) w->isInUse = flag ? 1 : 0;
}

bool AlarmControl_IsAlarmOn(QTask* control) {
    return LevelObj_Is(control, AlarmControl_Type) && reinterpret_cast<AlarmControl*>(control)->isAlarm != 0;
}
bool AlarmControl_GetPosition(QTask* control, Vec3d* out) {
    if (!LevelObj_Is(control, AlarmControl_Type) || out == nullptr) return false;
    *out = LevelObj_Model(control)->base.obj.position;
    return true;
}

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

void Cabinet_Unregister() {
    ParamList_Free(levelobj_cabinetParams);
    levelobj_cabinetParams = nullptr;
    TaskType_DeleteAndClear(&Cabinet_Type);
}

void Ladder_Unregister() {
    ParamList_Free(levelobj_ladderParams);
    levelobj_ladderParams = nullptr;
    levelobj_ladders.clear();
    TaskType_DeleteAndClear(&Ladder_Type);
}

void Fence_Unregister() {
    ParamList_Free(levelobj_fenceParams);
    levelobj_fenceParams = nullptr;
    TaskType_DeleteAndClear(&Fence_Type);
}

void Wire_Unregister() {
    ParamList_Free(levelobj_wireParams);
    levelobj_wireParams = nullptr;
    TaskType_DeleteAndClear(&Wire_Type);
}

bool AlarmControl_WasCurrentAlarmOn() { return false; }
