// Terminals (see terminal.h), and what the timed-action objects share: the
// level step their marks are stamped with, their offer to the activation
// search and the lapse of their in-use mark.
#include "objects/terminal.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/flowclock.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/levelflow.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "world/editorobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"

// Runs hackable terminals on top of the exploding object, and holds the helpers that any
// timed-action object can reuse. An activation query reaches the evaluate handler, which drops an
// inactive terminal and otherwise offers its activation point to the view cone; Activate then only
// stamps the in-use mark. Completion comes separately through Terminal_SetHacked, which leaves a
// request that the next run turns into the hacked state. Marks and stamps are compared against one
// step counter, so both sides must read it through TimedAction_CurrentStep. Terminal_Register has
// to run first, since the handlers use the type and the lists it builds.
uint16_t Terminal_Type = QTASK_TYPE_UNDEFINED;

// --- What the timed-action objects share ---------------------------------------------

namespace {

// The offer box before an activation point: in front (along the object's y
// axis) and less than 0.75 m to either side.
constexpr double TIMEDACTION_OFFER_SIDE = 3072.0;
// World positions are in these units: the side limit of 3072 is 0.75 * 4096.
constexpr double TIMEDACTION_UNITS_PER_METRE = 4096.0;
// The in-use mark holds this many steps after the last Activate.
constexpr int32_t TIMEDACTION_IN_USE_STEPS = 2;
// The magic vertex a timed action is carried out at.
constexpr int32_t TIMEDACTION_VERTEX = 1;
constexpr uint8_t TIMEDACTION_PARAM_FLAGS = 7;
// The explosion of a terminal: a small burst of sparks.
constexpr const char* TIMEDACTION_EXPLOSION_SOUND = "explo_02_m";
constexpr float TIMEDACTION_EXPLOSION_SCALE = 1.0f;
constexpr float TIMEDACTION_EXPLOSION_RADIUS = 0.5f;
constexpr float TIMEDACTION_EXPLOSION_FALLOFF = 0.5f;
constexpr float TIMEDACTION_EXPLOSION_DAMAGE = 1.0f;
constexpr float TIMEDACTION_EXPLOSION_DELAY = 0.0f;
constexpr int32_t TIMEDACTION_EXPLOSION_FRAGMENTS = 5;
constexpr int32_t TIMEDACTION_EXPLOSION_FIREBALLS = 4;

// Takes column n of the matrix, the object's own axis n in world space: n = 1 reads elements 1, 4
// and 7. n must be 0, 1 or 2.
Vec3 TimedAction_Axis(const Matrix33& m, int n) { return Vec3{m.m[n], m.m[3 + n], m.m[6 + n]}; }
double TimedAction_Dot(const Vec3d& d, const Vec3& axis) {
    return d.x * double(axis.x) + d.y * double(axis.y) + d.z * double(axis.z);
}

}  // namespace

// While a level flow exists its tick counts; otherwise the global step count stands in. The two
// are separate counters, so a stamp taken from one means nothing against the other.
int32_t TimedAction_CurrentStep() {
    if (const LevelFlow* flow = LevelFlow_GetCurrent()) return flow->tick;
    return int32_t(Flow_GetStepCount());
}

// The offset runs along the object's own axes, so the point turns with the object: {0, 0.5, 0}
// moves it 2048 units along the y axis. A null offset gives the magic vertex itself. The object
// must be a ModelObj, as its orientation is read through an unchecked cast.
Vec3d TimedAction_ActivationPoint(QTask* object, const double* offsetMetres) {
    Vec3d point{};
    Obj_GetMagicVertexWorld(&point, object, TIMEDACTION_VERTEX);
    if (offsetMetres != nullptr) {
        const Matrix33& m = reinterpret_cast<const ModelObj*>(object)->orientation;
        for (int axis = 0; axis < 3; axis++) {
            const Vec3 a = TimedAction_Axis(m, axis);
            const double units = offsetMetres[axis] * TIMEDACTION_UNITS_PER_METRE;
            point.x += double(a.x) * units;
            point.y += double(a.y) * units;
            point.z += double(a.z) * units;
        }
    }
    return point;
}

/*
TimedAction_Offer: the asker (his feet, or the eye of a query without a
human) must stand in front of the point along the object's y axis and less
than 0.75 m to its side; the view cone then keeps the object when the point
lies nearer the middle of the view than the best offer so far, and the
query's limit narrows to it.
*/
void TimedAction_Offer(QTask* object, void* data, const Vec3d* point) {
    HumanActivateQuery* q = static_cast<HumanActivateQuery*>(data);
    if (q == nullptr || point == nullptr) return;
    Vec3d asker = q->eyePosition;
    // Only the two position tests below use the feet; the view cone further down always works from
    // the eye.
    if (q->human != nullptr && Human_IsHuman(q->human)) asker = *Human_GetPosition(reinterpret_cast<Human*>(q->human));
    const Matrix33& m = reinterpret_cast<const ModelObj*>(object)->orientation;
    const Vec3d d{asker.x - point->x, asker.y - point->y, asker.z - point->z};
    // Standing exactly level with the point counts as not in front. The negated comparison also
    // turns away a NaN, which a plain "<= 0" would let through.
    if (!(TimedAction_Dot(d, TimedAction_Axis(m, 1)) > 0.0)) return;
    // With an axis of unit length, 2048 units (0.5 m) to either side passes and exactly 3072 does
    // not. Height is not tested here.
    if (!(std::fabs(TimedAction_Dot(d, TimedAction_Axis(m, 0))) < TIMEDACTION_OFFER_SIDE)) return;
    ViewConeObserver observer{};
    observer.position = q->eyePosition;
    observer.orientation = q->eyeOrientation;
    // Starting from the query's current limit is what makes offers compete: each accepted object
    // writes its own angle back, and the next one has to beat it.
    observer.bestAngle = q->coneHorizontal;
    observer.range = double(q->range) * TIMEDACTION_UNITS_PER_METRE;
    if (ViewCone_ConsiderTarget(point, &observer, 0)) {
        // Overwriting the earlier answer needs no comparison, because the cone has already
        // accepted this point against the best angle so far.
        q->answer = object;
        q->coneHorizontal = observer.bestAngle;
    }
}

// Each further Activate renews the stamp, so the mark holds for as long as the calls keep coming.
void TimedAction_MarkInUse(uint8_t* isInUse, int32_t* lastInUseTick) {
    *isInUse = 1;
    *lastInUseTick = TimedAction_CurrentStep();
}

void TimedAction_UpdateInUse(uint8_t* isInUse, uint8_t* isLastInUse, int32_t lastInUseTick) {
    // With a stamp of 100 the mark still holds at step 102 and lapses at 103. Both marks are
    // cleared together on the lapse; until then the last-value mark trails the current one by one
    // update.
    if (lastInUseTick + TIMEDACTION_IN_USE_STEPS < TimedAction_CurrentStep()) {
        *isInUse = 0;
        *isLastInUse = 0;
    } else {
        *isLastInUse = *isInUse;
    }
}

// Without a valid expression the present value is kept, so an object created active stays active.
// Otherwise the result is cut to a whole number and stored in one byte.
uint8_t TimedAction_ActiveValue(LevelExpression* expression, QTask* owner, uint8_t current) {
    if (!LevelExpression_IsValid(expression)) return current;
    return uint8_t(int32_t(LevelExpression_Evaluate(expression, owner)));
}

void TimedAction_Symbols(QTask* task, uint16_t type, uint8_t* registered, char* prefix, const TimedActionVariable* variables,
                         int count, bool publish) {
    const uint16_t event =
        publish ? QTask_GetRegisterLevelScriptSymbolsEvent() : QTask_GetRemoveLevelScriptSymbolsEvent();
    // The base's names are handled before the check below, so the base handler runs even when this
    // object has nothing to do.
    TaskType_CallBaseHandler(type, event, task, nullptr);
    // Already in the requested state: a second registration, or a removal without one, leaves the
    // object's own names alone.
    if ((*registered != 0) == publish) return;
    // Only the object that took the names gives them back (a second object
    // with the same level id publishes nothing).
    bool any = false;
    // The prefix is written into the caller's buffer, which needs QTASK_UNIQUE_NAME_SIZE bytes,
    // and stays there so that the later removal uses the very names that were published.
    if (publish) QTask_GetUniqueName(task, prefix, QTASK_UNIQUE_NAME_SIZE);
    for (int i = 0; i < count; i++) {
        if (publish) {
            // The call stands before "|| any" on purpose: the other way round, the first success
            // would short-circuit the rest and leave those variables unpublished.
            any = EditorRigidObj_PublishIntAs(prefix, variables[i].suffix, variables[i].storage, variables[i].size) || any;
        } else {
            EditorRigidObj_RemoveIntAs(prefix, variables[i].suffix);
        }
    }
    *registered = publish && any ? 1 : 0;
}

void TimedAction_SetExplosion(QTask* object) {
    ExplodeObject_SetExplosion(object, TIMEDACTION_EXPLOSION_SOUND, TIMEDACTION_EXPLOSION_SCALE,
                               TIMEDACTION_EXPLOSION_RADIUS, TIMEDACTION_EXPLOSION_FALLOFF,
                               TIMEDACTION_EXPLOSION_DAMAGE, TIMEDACTION_EXPLOSION_DELAY,
                               TIMEDACTION_EXPLOSION_FRAGMENTS, TIMEDACTION_EXPLOSION_FIREBALLS);
}

void TimedAction_SetActivationHandlers(uint16_t type, QTaskHandler evaluate, QTaskHandler getActivate,
                                       QTaskHandler activate) {
    const struct {
        uint16_t event;
        QTaskHandler handler;
    } rows[] = {{EvaluateActivate_Event, evaluate}, {GetActivate_Event, getActivate}, {Activate_Event, activate}};
    for (const auto& r : rows) {
        // An event number outside the handler table is skipped.
        if (r.event < QTASK_MAX_EVENTS) TaskType_SetHandler(type, r.event, r.handler);
    }
    TaskType_SetAllowSaveAll(type);
}

// Copies the exploding object's list with room for count more rows. A row's flag picks the stored
// width, one byte or four, and so must match the field at its offset. The caller owns the list and
// frees it.
ParamList* TimedAction_BuildSavedList(const TimedActionSavedRow* rows, int count) {
    ParamList* list = ParamList_CopyExtend(ExplodeObject_GetSavedList(), count);
    for (int i = 0; i < count; i++) {
        ParamList_Add(list, rows[i].name, rows[i].flag ? ParamType_GetBool8() : ParamType_GetInt32(),
                      int(rows[i].offset), TIMEDACTION_PARAM_FLAGS, nullptr);
    }
    return list;
}

// Joining twice leaves a single entry, and without a registry nothing happens.
void TimedAction_JoinActivationList(QTask* task) {
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_AddUnique(list, task);
}

void TimedAction_LeaveActivationList(QTask* task) {
    if (QTaskList* list = ObjMsg_GetRegistry(0)) QTaskList_RemoveIfPresent(list, task);
}

// --- Terminal --------------------------------------------------------------------------

namespace {

void Terminal_Symbols(QTask* task, bool publish);

constexpr uint8_t TERMINAL_PARAM_FLAGS = 7;
constexpr const char* TERMINAL_DEFAULT_SOUND = "tba_hackcomp";

ParamList* terminal_params;
ParamList* terminal_saved;

// Unchecked cast for the handlers, which are installed on the terminal type. Tasks coming from
// outside go through Terminal_FromTask.
Terminal* Terminal_Of(QTask* task) { return reinterpret_cast<Terminal*>(task); }

// Fills six entries, so out needs at least that much room. The storage pointers lead into the
// terminal itself, which is why the names must be withdrawn before it goes away.
int Terminal_Variables(Terminal* t, TimedActionVariable* out) {
    const TimedActionVariable variables[] = {
        {".isInUse", &t->isInUse, 1},
        {".isLastInUse", &t->isLastInUse, 1},
        {".isActive", &t->isActive, 1},
        {".isHacked", &t->isHacked, 1},
        {".isHackedThisTick", &t->isHackedThisTick, 1},
        {".nClientID", &t->nClientID, int32_t(sizeof(t->nClientID))},
    };
    const int count = int(sizeof(variables) / sizeof(variables[0]));
    for (int i = 0; i < count; i++) out[i] = variables[i];
    return count;
}

/*
Terminal_OnCreate: into the activation list, the exploding object's
creation, the terminal's own small explosion, and a usable, idle terminal.
*/
void Terminal_OnCreate(QTask* task, void* data) {
    TimedAction_JoinActivationList(task);
    TaskType_CallBaseHandler(Terminal_Type, QTASK_EVENT_CREATE, task, data);
    // Comes after the base's creation so that the terminal's own values are the ones that stay.
    TimedAction_SetExplosion(task);
    Terminal* t = Terminal_Of(task);
    LevelExpression_Init(&t->active);
    t->hackTime = TERMINAL_DEFAULT_HACK_TIME;
    std::snprintf(t->activateSound, sizeof(t->activateSound), "%s", TERMINAL_DEFAULT_SOUND);
    t->isSymbolsRegistered = 0;
    t->isInUse = t->isLastInUse = 0;
    t->nLastInUseTick = 0;
    t->completionRequest = 0;
    // This start value matters: with no valid "Active" expression nothing changes it until the
    // terminal explodes.
    t->isActive = 1;
    t->isHacked = t->isHackedThisTick = 0;
    t->nHackedThisFrameTick = 0;
    t->nClientID = 0;
}

void Terminal_OnDelete(QTask* task, void* data) {
    Terminal* t = Terminal_Of(task);
    TimedAction_LeaveActivationList(task);
    TaskType_CallBaseHandler(Terminal_Type, QTASK_EVENT_DELETE, task, data);
    // Once this event has been handled the registered mark is clear, so the direct call below
    // finds no names of its own left to remove. That call covers a terminal without a level id.
    if (LevelQTaskID_Find(task) >= 0) Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    // The variables point into the object: they go with it, level id or not.
    Terminal_Symbols(task, false);
    LevelExpression_Free(&t->active);
}

void Terminal_OnUpdate(QTask* task, void* data) {
    TaskType_CallBaseHandler(Terminal_Type, Param_GetUpdateInternalDataEvent(), task, data);
    Terminal* t = Terminal_Of(task);
    // A sound name that fills the whole array would otherwise have no terminator.
    t->activateSound[sizeof(t->activateSound) - 1] = '\0';
    // The run handler evaluates the compiled form every step, so a changed source text takes
    // effect only through this update.
    LevelExpression_Compile(&t->active, task);
}

/*
Terminal_OnRun: a pending completion becomes the hack of this step; the
exploding object runs; an exploded terminal is inactive, any other follows
its "Active" expression; the in-use mark lapses two steps after the last
Activate.
*/
void Terminal_OnRun(QTask* task, void* data) {
    Terminal* t = Terminal_Of(task);
    // Cleared before the request is looked at, so the mark lasts exactly from one run to the next.
    // A request made after the run of step 41 sets both marks in the run of step 42; the run of
    // step 43 clears this one and leaves isHacked set.
    t->isHackedThisTick = 0;
    if (t->completionRequest) {
        t->isHacked = 1;
        t->isHackedThisTick = 1;
        t->completionRequest = 0;
        t->nHackedThisFrameTick = TimedAction_CurrentStep();
    }
    // Runs before isExploded is read, so an explosion during the base's run makes the terminal
    // inactive in the same step.
    TaskType_CallBaseHandler(Terminal_Type, QTASK_EVENT_RUN, task, data);
    t->isActive = t->explode.isExploded ? 0 : TimedAction_ActiveValue(&t->active, task, t->isActive);
    TimedAction_UpdateInUse(&t->isInUse, &t->isLastInUse, t->nLastInUseTick);
}

// The in-use mark is not consulted: a terminal being worked on is still offered.
void Terminal_OnEvaluateActivate(QTask* task, void* data) {
    const Terminal* t = Terminal_Of(task);
    if (!t->isActive) return;
    const Vec3d point = TimedAction_ActivationPoint(task, nullptr);
    TimedAction_Offer(task, data, &point);
}

void Terminal_OnGetActivate(QTask*, void* data) {
    if (data != nullptr) *static_cast<int32_t*>(data) = TERMINAL_ACTIVATE_KIND;
}

// Activating hacks nothing by itself; it only keeps the in-use mark alive.
void Terminal_OnActivate(QTask* task, void*) {
    Terminal* t = Terminal_Of(task);
    TimedAction_MarkInUse(&t->isInUse, &t->nLastInUseTick);
}

void Terminal_Symbols(QTask* task, bool publish) {
    Terminal* t = Terminal_Of(task);
    TimedActionVariable variables[TIMEDACTION_MAX_VARIABLES];
    const int count = Terminal_Variables(t, variables);
    TimedAction_Symbols(task, Terminal_Type, &t->isSymbolsRegistered, t->symbolPrefix, variables, count, publish);
}
void Terminal_OnRegisterSymbols(QTask* task, void*) { Terminal_Symbols(task, true); }
void Terminal_OnRemoveSymbols(QTask* task, void*) { Terminal_Symbols(task, false); }

// Hands out the shared list, not a copy; it stays owned by the registration.
void Terminal_OnGetParameterList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = terminal_params;
}
void Terminal_OnGetSavedList(QTask*, void* data) {
    if (data != nullptr) *static_cast<ParamList**>(data) = terminal_saved;
}

}  // namespace

// Accepts types derived from the terminal as well. Null, a foreign task or a call before
// registration gives null, and the public functions below rely on that.
Terminal* Terminal_FromTask(QTask* task) {
    if (task == nullptr || Terminal_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Terminal_Type)) {
        return nullptr;
    }
    return Terminal_Of(task);
}

// The client id is stored at once, but the hacked marks wait for the next run. Several calls
// before that run merge into one hack, credited to the last client.
void Terminal_SetHacked(QTask* terminal, int32_t clientId) {
    if (Terminal* t = Terminal_FromTask(terminal)) {
        t->completionRequest = 1;
        t->nClientID = clientId;
    }
}

// Zero for a task that is no terminal.
float Terminal_GetHackTime(QTask* terminal) {
    const Terminal* t = Terminal_FromTask(terminal);
    return t != nullptr ? t->hackTime : 0.0f;
}

// The text lies inside the terminal, so the pointer is good only as long as the object lives. Null
// for a task that is no terminal.
const char* Terminal_GetActivateSound(QTask* terminal) {
    const Terminal* t = Terminal_FromTask(terminal);
    return t != nullptr ? t->activateSound : nullptr;
}

ParamList* Terminal_GetSavedList() { return terminal_saved; }

/*
Terminal_Register: the type on the exploding object, whose parameter and
saved lists it extends with its own.
*/
void Terminal_Register() {
    // The parent type is read here, so the exploding object must be registered before the
    // terminal.
    const uint16_t type = TaskType_Create(0, int32_t(sizeof(Terminal)), "Terminal", ExplodeObject_Type);
    Terminal_Type = type;
    TaskType_SetHandler(type, QTASK_EVENT_CREATE, Terminal_OnCreate);
    TaskType_SetHandler(type, QTASK_EVENT_RUN, Terminal_OnRun);
    TaskType_SetHandler(type, QTASK_EVENT_DELETE, Terminal_OnDelete);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), Terminal_OnGetParameterList);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), Terminal_OnUpdate);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), Terminal_OnRegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), Terminal_OnRemoveSymbols);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), Terminal_OnGetSavedList);
    TimedAction_SetActivationHandlers(type, Terminal_OnEvaluateActivate, Terminal_OnGetActivate, Terminal_OnActivate);

    // The 3 is the room for the three parameters added below; adding another means raising it.
    terminal_params = ParamList_CopyExtend(ExplodeObject_GetParameterList(), 3);
    // The offset leads to the expression's source text, not to the expression as a whole;
    // Terminal_OnUpdate compiles it from there.
    ParamList_Add(terminal_params, "Active", ParamType_GetVarString(), int(offsetof(Terminal, active.source)),
                  TERMINAL_PARAM_FLAGS, nullptr);
    ParamList_Add(terminal_params, "Hack Time (s)", ParamType_GetReal32(), int(offsetof(Terminal, hackTime)),
                  TERMINAL_PARAM_FLAGS, nullptr);
    ParamList_Add(terminal_params, "Activate Sound", ParamType_GetString32(), int(offsetof(Terminal, activateSound)),
                  TERMINAL_PARAM_FLAGS, nullptr);

    // The last-use tick is saved beside the in-use marks because their lapse is worked out from
    // it.
    const TimedActionSavedRow saved[] = {
        {"isInUse", true, offsetof(Terminal, isInUse)},
        {"isLastInUse", true, offsetof(Terminal, isLastInUse)},
        {"nLastInUseTick", false, offsetof(Terminal, nLastInUseTick)},
        {"isActive", true, offsetof(Terminal, isActive)},
        {"isHacked", true, offsetof(Terminal, isHacked)},
        {"isHackedThisTick", true, offsetof(Terminal, isHackedThisTick)},
        {"nHackedThisFrameTick", false, offsetof(Terminal, nHackedThisFrameTick)},
    };
    terminal_saved = TimedAction_BuildSavedList(saved, int(sizeof(saved) / sizeof(saved[0])));
}

void Terminal_Unregister() {
    ParamList_Free(terminal_params);
    // With the pointers cleared, a later request for a list gets null instead of freed memory.
    terminal_params = nullptr;
    ParamList_Free(terminal_saved);
    terminal_saved = nullptr;
    TaskType_DeleteAndClear(&Terminal_Type);
}
