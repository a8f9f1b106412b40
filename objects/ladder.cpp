// Ladder: the ladder list, the rung count and the offers from foot and top.
#include "objects/ladder.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "ai/aidetection.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "environment/forest.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "world/magicobj.h"
#include "world/magicobjconfig.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

constexpr uint8_t LADDER_PARAM_FLAGS = 7;
constexpr double LADDER_UNITS_PER_METRE = 4096.0;
// One rung per 0.3 m.
constexpr double LADDER_RUNG = 1228.8;
// The foot: 0.75 m behind to 1.5 m before it, 0.7 m sideways, facing it within 45 degrees.
constexpr double LADDER_BEHIND = -3072.0, LADDER_BEFORE = 6144.0;
constexpr double LADDER_SIDE = 2867.2;
constexpr float LADDER_FACING = 0.7853982f;
// The foot is for one standing on the ladder's own floor or above it (a
// quarter metre's give: a body resting on that floor stands at its height).
constexpr double LADDER_FOOT_GIVE = 1024.0;

ParamList* ladder_params;
// Ladders in creation order: the index the network refers to them by.
std::vector<QTask*> ladder_list;

Ladder* Ladder_Of(QTask* task) {
    return task != nullptr && Ladder_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, Ladder_Type)
               ? reinterpret_cast<Ladder*>(task)
               : nullptr;
}
Vec3 Ladder_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
double Ladder_Dot(const Vec3d& d, const Vec3& axis) { return d.x * axis.x + d.y * axis.y + d.z * axis.z; }
Vec3d Ladder_Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void Ladder_Recount(QTask* task) {
    Vec3 a{}, b{};
    Obj_GetMagicVertexLocal(2, &a, task);
    Obj_GetMagicVertexLocal(3, &b, task);
    reinterpret_cast<Ladder*>(task)->stepCount = Ladder_StepsFromSpan(std::fabs(double(a.z) - double(b.z)));
}

/*
Ladder_OnCreate: a placed ladder waits for its parameters. One made from a
carrier's magic object (the creation record of the carrier's model) takes
the definition's model and the magic point's pose at once, keeps its offset
to the carrier and counts its rungs. Either way it joins the ladder list
and the activation list.
*/
void Ladder_OnCreate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Ladder_Type, QTASK_EVENT_CREATE, task, nullptr);
    Ladder* l = reinterpret_cast<Ladder*>(task);
    l->listIndex = int32_t(ladder_list.size());
    ladder_list.push_back(task);
    l->stepCount = 0;
    l->fromMagicObj = 0;
    if (const MagicObjInit* init = static_cast<const MagicObjInit*>(data)) {
        l->fromMagicObj = 1;
        EditRigidObj& e = l->object;
        e.placedPosition = init->position;
        e.placedOrientation = init->orientation;
        const char* model = init->config != nullptr ? init->config->modelName : init->definitionName;
        std::snprintf(e.modelName, sizeof(e.modelName), "%s", model != nullptr ? model : "");
        EditRigidObj_Update(&e);
        Ladder_Recount(task);
    }
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
}

// A ladder of a carrier's model is drawn by the carrier; a placed one draws itself.
void Ladder_OnEnter(QTask* task, void* data) {
    if (reinterpret_cast<Ladder*>(task)->fromMagicObj) return;
    TaskType_CallBaseHandler(Ladder_Type, QTASK_EVENT_ENTER, task, data);
}

// A carrier that moves on its own passes its new pose on: its ladder follows it.
void Ladder_OnFollowCarrier(QTask* task, void* data) {
    const MagicObjUpdateMessage* message = static_cast<const MagicObjUpdateMessage*>(data);
    Ladder* l = reinterpret_cast<Ladder*>(task);
    if (message == nullptr || !l->fromMagicObj) return;
    ModelObj& m = l->object.rigid.model;
    m.attach.position = message->position;
    m.attach.orientation = message->orientation;
    m.attach.pointPosition = nullptr;
    m.attach.pointOrientation = nullptr;
    ModelObj_UpdateFromParent(&m);
    l->object.placedPosition = m.base.obj.position;
    l->object.placedOrientation = m.orientation;
}

// Delete: the ladders behind the deleted one move down one place.
void Ladder_OnDelete(QTask* task, void* data) {
    for (size_t i = 0; i < ladder_list.size(); i++) {
        if (ladder_list[i] == task) {
            ladder_list.erase(ladder_list.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    for (size_t i = 0; i < ladder_list.size(); i++) reinterpret_cast<Ladder*>(ladder_list[i])->listIndex = int32_t(i);
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
    TaskType_CallBaseHandler(Ladder_Type, QTASK_EVENT_DELETE, task, data);
}

void Ladder_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Ladder_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Ladder_Recount(task);
}

/*
Ladder_SightIsClear: nothing blocks the line from a point of the ladder to
the asker, wholly: the ladder and the asker take no part in the test, and
glass or foliage that lets part of the view through still blocks it.
*/
bool Ladder_SightIsClear(QTask* task, const HumanActivateQuery* q, const Vec3d& from, const Vec3d& asker) {
    CubeWorld* world = reinterpret_cast<const ModelObj*>(task)->world;
    if (world == nullptr) return true;
    AIDetectionSightQuery query{0, task, task, q->human};
    SightResult sight{1.0f, nullptr};
    const bool clear = World_LineOfSight(world, &from, &asker, AIDetection_LineOfSight_Event, &query,
                                         AIDETECTION_SIGHT_FLAGS | Forest_GetClassFlag(), 0xFFFFFFFFu, &sight);
    return clear && sight.visibility >= 1.0f;
}

/*
Ladder_OnEvaluate: the foot is offered to an asker standing before it and
facing it, below its top, when nothing stands between the ladder and the
asker (checked from the ladder's axis at the asker's height); a blocked
line takes back what the search had chosen and ends the evaluation.
Otherwise the top is offered to one who looks at it from behind the top's
plane, again only over a clear line from the top. A player is told which
end he climbs from.
*/
void Ladder_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    if (q == nullptr) return;
    const ModelObj* model = reinterpret_cast<const ModelObj*>(task);
    const Matrix33& m = model->orientation;
    const Vec3 xAxis = Ladder_Column(m, 0), yAxis = Ladder_Column(m, 1);
    const Vec3d asker = LevelObject_AskerPosition(q);
    const Vec3d d = Ladder_Sub(asker, model->base.obj.position);
    const double x = Ladder_Dot(d, xAxis), y = Ladder_Dot(d, yAxis);
    const double reach = double(q->range) * LADDER_UNITS_PER_METRE;
    Vec3d top{};
    Obj_GetMagicVertexWorld(&top, task, 1);
    HumanPlayer* player = q->human != nullptr && HumanPlayer_IsHumanPlayer(q->human)
                              ? reinterpret_cast<HumanPlayer*>(q->human) : nullptr;
    const bool nearFoot = (y >= LADDER_BEHIND && y <= 0.0 && -y < reach) || (y > 0.0 && y <= LADDER_BEFORE && y < reach);
    if (nearFoot && std::fabs(x) < LADDER_SIDE && asker.z < top.z &&
        asker.z > model->base.obj.position.z - LADDER_FOOT_GIVE) {
        Vec3 facing = Ladder_Column(q->bodyOrientation, 1);
        if (y < 0.0) facing = {-facing.x, -facing.y, -facing.z};
        const Vec3 toward{-yAxis.x, -yAxis.y, -yAxis.z};
        if (Vec3_AngleBetween(facing, toward) < LADDER_FACING) {
            const Vec3 zAxis = Ladder_Column(m, 2);
            const double up = Ladder_Dot(d, zAxis);
            const Vec3d& origin = model->base.obj.position;
            const Vec3d axis{origin.x + zAxis.x * up, origin.y + zAxis.y * up, origin.z + zAxis.z * up};
            if (!Ladder_SightIsClear(task, q, axis, asker)) {
                q->answer = nullptr;
                return;
            }
            q->answer = task;
            if (player != nullptr) player->isLadderActivateTop = 0;
            return;
        }
    }
    if (Ladder_Dot(Ladder_Sub(asker, top), yAxis) < 0.0) {
        QTask* before = q->answer;
        q->answer = nullptr;
        LevelObject_Offer(task, q, top);
        if (q->answer != task) {
            q->answer = before;
            return;
        }
        if (!Ladder_SightIsClear(task, q, top, asker)) {
            q->answer = nullptr;
            return;
        }
        if (player != nullptr) player->isLadderActivateTop = 1;
    }
}

void Ladder_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = LADDER_ACTIVATE_KIND;
}

// A sight test between two others meets the ladder; one that starts or ends at it does not.
void Ladder_OnSightTest(QTask* task, void* data) {
    AIDetectionSightQuery* q = static_cast<AIDetectionSightQuery*>(data);
    if (q == nullptr) return;
    q->takesPart = task == q->observer || task == q->observerAgain || task == q->target ? 0 : 1;
}

void Ladder_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = ladder_params; }

}  // namespace

void Ladder_Register() {
    Ladder_Type = TaskType_Create(0, int32_t(sizeof(Ladder)), "Ladder", EditRigidObj_Type);
    const uint16_t t = Ladder_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Ladder_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Ladder_OnDelete);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Ladder_OnUpdate);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Ladder_GetParameterList);
    TaskType_SetHandler(t, QTASK_EVENT_ENTER, Ladder_OnEnter);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {ObjMsg_GetEvaluateActivateEvent(), Ladder_OnEvaluate},
        {ObjMsg_GetGetActivateEvent(), Ladder_OnGetActivate},
        {ObjMsg_GetActivateEvent(), QTask_Nothing},
        {AIDetection_LineOfSight_Event, Ladder_OnSightTest},
        {UpdateMagicObj_Event, Ladder_OnFollowCarrier},
    };
    for (const auto& h : handlers) {
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);
    const uint8_t f = LADDER_PARAM_FLAGS;
    ParamList* list = ParamList_Create(3);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(EditRigidObj, modelName)), f, nullptr);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(EditRigidObj, placedPosition)), f, nullptr);
    ParamList_Add(list, "Orientation", ParamType_GetReal32x9(), int(offsetof(EditRigidObj, placedOrientation)), f,
                  nullptr);
    ladder_params = list;
    ladder_list.clear();
    ladder_list.reserve(32);
    // A magic-object configuration may name the type: a ladder built into another model.
    Script_RegisterIntConstant("TASKTYPE_LADDER", t);
    MagicObjConfig_AddTaskTypeChoice("TASKTYPE_LADDER");
}

void Ladder_Unregister() {
    Script_RemoveSymbol("TASKTYPE_LADDER");
    ParamList_Free(ladder_params);
    ladder_params = nullptr;
    ladder_list.clear();
    ladder_list.shrink_to_fit();
    TaskType_DeleteAndClear(&Ladder_Type);
}

/*
Ladder_StepsFromSpan: one rung per 0.3 m of the rung span, truncated; a
span that is no number or longer than the longest ladder is held to the
valid range.
*/
int32_t Ladder_StepsFromSpan(double span) {
    if (!(span > 0.0)) return 0;
    const double rungs = span / LADDER_RUNG;
    if (!(rungs < double(LADDER_MAX_STEPS))) return LADDER_MAX_STEPS;
    return int32_t(rungs);
}

int32_t Ladder_GetStepCount(QTask* ladder) {
    const Ladder* l = Ladder_Of(ladder);
    return l != nullptr ? l->stepCount : 0;
}

int32_t Ladder_GetIndex(QTask* ladder) {
    const Ladder* l = Ladder_Of(ladder);
    return l != nullptr ? l->listIndex : -1;
}

QTask* Ladder_FromIndex(int32_t index) {
    return index >= 0 && size_t(index) < ladder_list.size() ? ladder_list[size_t(index)] : nullptr;
}

int32_t Ladder_GetCount() { return int32_t(ladder_list.size()); }

int32_t Ladder_IsMagicObj(QTask* ladder) {
    const Ladder* l = Ladder_Of(ladder);
    return l != nullptr ? l->fromMagicObj : 0;
}
uint16_t Ladder_GetTypeID() { return Ladder_Type; }
