// Fence: the climb offer, the electric zap of those who come near and the
// hum area that follows the fence's expression.
#include "objects/fence.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "humans/humanquery.h"
#include "objects/ambientarea.h"
#include "objects/levelobjects.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/tagitem.h"

uint16_t Fence_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr uint8_t FENCE_PARAM_FLAGS = 7;
// The activation list and the notify list of the shared registries.
constexpr int FENCE_ACTIVATION_REGISTRY = 0;
constexpr int FENCE_NOTIFY_REGISTRY = 1;
// Humans closer than 0.6 m to the line (also past an end) are zapped, from
// 1 m below to 3 m above the fence's origin (the notify point is 1 m above
// the feet).
constexpr double FENCE_ZAP_REACH = 2457.6;
constexpr double FENCE_ZAP_LOW = -4096.0;
constexpr double FENCE_ZAP_HIGH = 12288.0;
// The climb is offered to one facing the fence within 60 degrees of its normal.
constexpr float FENCE_CLIMB_FACING = 1.0471976f;
constexpr double FENCE_UNITS_PER_METRE = 4096.0;
// The hum area: 2 m up in the middle of the segment, half a length plus
// 1.5 m along it, 1.75 m across, 2 m high, falling off over 10 m.
constexpr double FENCE_HUM_HEIGHT = 8192.0;
constexpr double FENCE_HUM_EXTRA_LENGTH = 1.5;
constexpr double FENCE_HUM_HALF_WIDTH = 1.75;
constexpr double FENCE_HUM_HALF_HEIGHT = 2.0;
constexpr double FENCE_HUM_FALLOFF = 10.0;

ParamList* fence_params;

Fence* Fence_Of(QTask* task) { return reinterpret_cast<Fence*>(task); }
ModelObj& Fence_Model(Fence* f) { return f->rigid.model; }

float Fence_Radius(Fence* f) { return f->rigid.model.model != nullptr ? RigidObj_GetRadius(&f->rigid) : 1.0f; }

Vec3 Fence_Column(const Matrix33& m, int c) { return {m.m[c], m.m[3 + c], m.m[6 + c]}; }
double Fence_Dot(const Vec3d& d, const Vec3& axis) { return d.x * axis.x + d.y * axis.y + d.z * axis.z; }

// A world point in the fence's frame: the inverse orientation applied to its offset from the fence.
Vec3d Fence_ToLocal(Fence* f, const Vec3d& point) {
    const ModelObj& m = Fence_Model(f);
    const Vec3d& o = m.base.obj.position;
    const Vec3d d{point.x - o.x, point.y - o.y, point.z - o.z};
    return {Fence_Dot(d, Fence_Column(m.orientation, 0)), Fence_Dot(d, Fence_Column(m.orientation, 1)),
            Fence_Dot(d, Fence_Column(m.orientation, 2))};
}

// The orientation of the fence: the rotation by "Gamma" about the vertical axis.
void Fence_SetOrientation(Fence* f) {
    ModelObj& m = Fence_Model(f);
    const int32_t counter = m.orientation.counter + 1;
    Matrix_SetRotationZ(&m.orientation, f->gamma);
    m.orientation.counter = counter;
}

// Attach: the fence asks up the task tree for a parent to follow and keeps its offset to it.
void Fence_Attach(QTask* task, Fence* f) {
    ModelObj& m = Fence_Model(f);
    m.attach.word0 = -1;
    m.attach.word1 = 0;
    if (Attach_Event < QTASK_MAX_EVENTS) Task_SendEventUp(task, Attach_Event, &m.attach);
    ModelObj_StoreRelativeTransform(&m);
}

void Fence_OnCreate(QTask* task, void*) {
    Fence* f = Fence_Of(task);
    ModelObj& m = Fence_Model(f);
    if (QTaskList* list = ObjMsg_GetRegistry(FENCE_ACTIVATION_REGISTRY)) QTaskList_AddUnique(list, task);
    if (QTaskList* list = ObjMsg_GetRegistry(FENCE_NOTIFY_REGISTRY)) QTaskList_AddUnique(list, task);
    RigidObj_Reset(&f->rigid, Game_GetCurrentWorld());
    f->position = Vec3d{0.0, 0.0, 0.0};
    if (m.world != nullptr) CubeWorld_Insert(&m.base, &f->position, m.world, Fence_Radius(f));
    f->gamma = 0.0f;
    f->modelName[0] = '\0';
    f->isElectric = 0;
    f->isClimbable = 1;
    Matrix_SetIdentity(&m.orientation);
    Fence_Attach(task, f);
    LevelExpression_Init(&f->electricExpression);
    f->humArea = nullptr;
}

/*
Fence_OnUpdate: the parameters applied: the model when the name is found
and differs, the position in the cube world, the orientation by "Gamma",
the parent again and the compiled expression. A gamma that is no number
(a hand-made file) reads as 0: it would turn the whole frame into no numbers.
*/
void Fence_OnUpdate(QTask* task, void*) {
    Fence* f = Fence_Of(task);
    ModelObj& m = Fence_Model(f);
    f->modelName[sizeof(f->modelName) - 1] = '\0';
    VirModel* model = f->modelName[0] != '\0' ? MTP_GetVirModel(f->modelName) : nullptr;
    if (model != nullptr && model != m.model) RigidObj_SetModel(model, &f->rigid);
    if (m.world != nullptr) {
        CubeWorld_Move(&f->position, &m.base, m.world, Fence_Radius(f));
    } else {
        m.base.obj.position = f->position;
    }
    if (!std::isfinite(f->gamma)) f->gamma = 0.0f;
    Fence_SetOrientation(f);
    Fence_Attach(task, f);
    LevelExpression_Compile(&f->electricExpression, task);
}

/*
Fence_MakeHumArea: the humming area as a child: 2 m up in the middle of
the segment, turned as the fence, as long as the segment plus 1.5 m each
side. The ends are taken in either order, so a model whose vertex 1 lies
before vertex 0 still gets a box of positive size.
*/
void Fence_MakeHumArea(QTask* task, Fence* f) {
    if (AmbientArea_Type == QTASK_TYPE_UNDEFINED) return;
    QTask* area = Task_Create(AmbientArea_Type, task, nullptr);
    if (area == nullptr) return;
    double x0 = 0.0, x1 = 0.0;
    Fence_GetEnds(task, &x0, &x1);
    const ModelObj& m = Fence_Model(f);
    const double middle = (x0 + x1) * 0.5;
    const Vec3d& o = m.base.obj.position;
    const Vec3 ax = Fence_Column(m.orientation, 0), az = Fence_Column(m.orientation, 2);
    const Vec3d centre{o.x + ax.x * middle + az.x * FENCE_HUM_HEIGHT, o.y + ax.y * middle + az.y * FENCE_HUM_HEIGHT,
                       o.z + ax.z * middle + az.z * FENCE_HUM_HEIGHT};
    const double size[3] = {std::fabs(x1 - x0) / (2.0 * FENCE_UNITS_PER_METRE) + FENCE_HUM_EXTRA_LENGTH,
                            FENCE_HUM_HALF_WIDTH, FENCE_HUM_HALF_HEIGHT};
    AmbientArea_Setup(area, &centre, FENCE_HUM_SOUND, &m.orientation, size, FENCE_HUM_FALLOFF);
    Task_SendEvent(area, Param_GetUpdateInternalDataEvent(), nullptr);
    f->humArea = Task_NewRef(area);
}

/*
Fence_AdoptHumArea: a hum area written with the fence into a level or
saved-game file comes back as a child the fence did not make; the fence
takes it as its own, so that it is deleted when the fence goes plain and
no second one hums beside it.
*/
void Fence_AdoptHumArea(QTask* task, Fence* f) {
    for (QTask* c = Task_GetFirstChild(task); c != nullptr; c = Task_GetNextSibling(c)) {
        const AmbientArea* a = AmbientArea_FromTask(c);
        if (a != nullptr && std::strcmp(a->soundText, FENCE_HUM_SOUND) == 0) {
            f->humArea = Task_NewRef(c);
            return;
        }
    }
}

/*
Fence_OnRun: the fence follows its expression: electric while it reads a
non-zero whole number (an expression that did not compile keeps it
plain), humming while electric; then its children run. The area is held
weakly: one deleted from outside (the editor, a script) is made again.
*/
void Fence_OnRun(QTask* task, void*) {
    Fence* f = Fence_Of(task);
    if (f->humArea != nullptr && QTaskRef_GetTask(f->humArea) == nullptr) {
        Task_ReleaseRef(f->humArea);
        f->humArea = nullptr;
    }
    if (f->humArea == nullptr) Fence_AdoptHumArea(task, f);
    f->isElectric = 0;
    if (LevelExpression_IsValid(&f->electricExpression)) {
        f->isElectric = Script_RealToInt(LevelExpression_Evaluate(&f->electricExpression, task)) != 0 ? 1 : 0;
    }
    if (!f->isElectric && f->humArea != nullptr) Task_DeleteRef(&f->humArea);
    if (f->isElectric && f->humArea == nullptr) Fence_MakeHumArea(task, f);
    RigidObj_RunChildren(task);
}

/*
Fence_OnNotify: an electric fence zaps the human whose notify point (1 m
above its feet) lies within 0.6 m of its line, also past either end, from
1 m below to 3 m above its origin.
*/
void Fence_OnNotify(QTask* task, void* data) {
    Fence* f = Fence_Of(task);
    const NotifyRecord* record = static_cast<const NotifyRecord*>(data);
    if (!f->isElectric || record == nullptr || record->notifier == nullptr) return;
    const Vec3d local = Fence_ToLocal(f, record->position);
    double x0 = 0.0, x1 = 0.0;
    Fence_GetEnds(task, &x0, &x1);
    if (local.x > x0 - FENCE_ZAP_REACH && local.x < x1 + FENCE_ZAP_REACH && std::fabs(local.y) < FENCE_ZAP_REACH &&
        local.z > FENCE_ZAP_LOW && local.z < FENCE_ZAP_HIGH && ElectricDamage_Event < QTASK_MAX_EVENTS) {
        Task_SendEvent(record->notifier, ElectricDamage_Event, nullptr);
    }
}

/*
Fence_OnEvaluate: a plain climbable fence is the asker's choice when the
asker stands within reach of its line, strictly between its ends, and
faces it within 60 degrees of its normal (from whichever side).
*/
void Fence_OnEvaluate(QTask* task, void* data) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    Fence* f = Fence_Of(task);
    if (q == nullptr || f->isElectric || !f->isClimbable) return;
    const Vec3d local = Fence_ToLocal(f, LevelObject_AskerPosition(q));
    double x0 = 0.0, x1 = 0.0;
    Fence_GetEnds(task, &x0, &x1);
    if (!(double(q->range) * FENCE_UNITS_PER_METRE > std::fabs(local.y)) || !(local.x > x0 && local.x < x1)) return;
    const Vec3 normal = Fence_Column(Fence_Model(f).orientation, 1);
    const Vec3 toward = local.y > 0.0 ? Vec3{-normal.x, -normal.y, -normal.z} : normal;
    if (Vec3_AngleBetween(Fence_Column(q->bodyOrientation, 1), toward) < FENCE_CLIMB_FACING) q->answer = task;
}

void Fence_OnGetActivate(QTask*, void* data) {
    if (int32_t* answer = static_cast<int32_t*>(data)) *answer = FENCE_ACTIVATE_KIND;
}

/*
Fence_OnUpdateAttachment: the fence follows its parent, but stays upright:
only the turn about the vertical axis is kept, as its "Gamma", and the live
position becomes its "Position".
*/
void Fence_OnUpdateAttachment(QTask* task, void* data) {
    TaskType_CallBaseHandler(Fence_Type, UpdateAttachment_Event, task, data);
    Fence* f = Fence_Of(task);
    ModelObj& m = Fence_Model(f);
    float gamma = 0.0f;
    Matrix_ToAngles(m.orientation, nullptr, nullptr, &gamma);
    f->gamma = gamma;
    Fence_SetOrientation(f);
    f->position = m.base.obj.position;
}

void Fence_OnDelete(QTask* task, void*) {
    Fence* f = Fence_Of(task);
    ModelObj& m = Fence_Model(f);
    if (QTaskList* list = ObjMsg_GetRegistry(FENCE_ACTIVATION_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    if (QTaskList* list = ObjMsg_GetRegistry(FENCE_NOTIFY_REGISTRY)) QTaskList_RemoveIfPresent(list, task);
    if (DynCubeObj_IsFiled(&m.base) && m.world != nullptr) CubeWorld_Remove(m.world, &m.base);
    LevelExpression_Free(&f->electricExpression);
    if (m.model != nullptr) RigidObj_SetModel(nullptr, &f->rigid);
    // The hum area is a child: it goes with the fence.
    Task_ReleaseRef(f->humArea);
    f->humArea = nullptr;
}

void Fence_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = fence_params; }

}  // namespace

void Fence_Register() {
    Fence_Type = TaskType_Create(0, int32_t(sizeof(Fence)), "Fence", RigidDynCubeObj_Type);
    const uint16_t t = Fence_Type;
    TaskType_SetHandler(t, QTASK_EVENT_CREATE, Fence_OnCreate);
    TaskType_SetHandler(t, QTASK_EVENT_RUN, Fence_OnRun);
    TaskType_SetHandler(t, QTASK_EVENT_DELETE, Fence_OnDelete);
    TaskType_SetHandler(t, Param_GetParameterListEvent(), Fence_GetParameterList);
    TaskType_SetHandler(t, Param_GetUpdateInternalDataEvent(), Fence_OnUpdate);
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } handlers[] = {
        {ObjMsg_GetNotifyEvent(), Fence_OnNotify},
        {ObjMsg_GetEvaluateActivateEvent(), Fence_OnEvaluate},
        {ObjMsg_GetGetActivateEvent(), Fence_OnGetActivate},
        {ObjMsg_GetActivateEvent(), QTask_Nothing},
        {UpdateAttachment_Event, Fence_OnUpdateAttachment},
        // Fences are not drawn on the map computer.
        {DrawComputerObject_Event, nullptr},
    };
    for (const auto& h : handlers) {
        if (h.event < QTASK_MAX_EVENTS) TaskType_SetHandler(t, h.event, h.handler);
    }
    TaskType_SetAllowSaveAll(t);
    const uint8_t fl = FENCE_PARAM_FLAGS;
    ParamList* list = ParamList_Create(5);
    ParamList_Add(list, "Position", ParamType_GetObjectPos(), int(offsetof(Fence, position)), fl, nullptr);
    ParamList_Add(list, "Gamma", ParamType_GetAngle(), int(offsetof(Fence, gamma)), fl, nullptr);
    ParamList_Add(list, "Model", ParamType_GetString16(), int(offsetof(Fence, modelName)), fl, nullptr);
    ParamList_Add(list, "Climbable", ParamType_GetBool8(), int(offsetof(Fence, isClimbable)), fl, nullptr);
    ParamList_Add(list, "Electric Expression", ParamType_GetVarString(), int(offsetof(Fence, electricExpression.source)),
                  fl, nullptr);
    fence_params = list;
}

void Fence_Unregister() {
    ParamList_Free(fence_params);
    fence_params = nullptr;
    TaskType_DeleteAndClear(&Fence_Type);
}

Fence* Fence_FromTask(QTask* task) {
    if (task == nullptr || Fence_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Fence_Type)) return nullptr;
    return Fence_Of(task);
}

QTask* Fence_GetHumArea(QTask* fence) {
    const Fence* f = Fence_FromTask(fence);
    return f != nullptr ? QTaskRef_GetTask(f->humArea) : nullptr;
}

/*
Fence_GetEnds: the local x of magic vertices 0 and 1, the smaller first;
a model without them gives a fence of no length at its origin.
*/
void Fence_GetEnds(QTask* fence, double* x0, double* x1) {
    Vec3 a{}, b{};
    Obj_GetMagicVertexLocal(0, &a, fence);
    Obj_GetMagicVertexLocal(1, &b, fence);
    *x0 = std::fmin(double(a.x), double(b.x));
    *x1 = std::fmax(double(a.x), double(b.x));
}
