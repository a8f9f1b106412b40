// Spline path guides.
#include "world/splinepathguide.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "core/flowclock.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_symbols.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/splinepath.h"
#include "world/tagitem.h"

// Moves a model object along a spline path, one step each time the guide runs. The place on the
// path is the pair of segment and t; SplinePathGuide_Advance turns speed into a change of t
// through the path's arc table, and SplinePathGuide_Run then puts the object at the evaluated
// point and tells it how far it moved. Scripts see the guide through two variables, vPosition as
// output and vSpeed as input, and start or stop it with a native function that acts on
// guide_current. That pointer is set just while a guide's children run. Path and object are named
// by id and looked up at each use.
static uint16_t guide_type = QTASK_TYPE_UNDEFINED;
static uint16_t guide_changedPositionEvent = QTASK_EVENT_UNDEFINED;
static uint16_t guide_connectObjectEvent = QTASK_EVENT_UNDEFINED;
static ParamList* guide_params;
static ParamList* guide_saved;
static QTaskList* guide_list;
static QTaskHandler guide_defaultDeSerialize;
// The guide whose children are being run, for SplinePathGuide_SetRunning.
static SplinePathGuideQTask* guide_current;

// km/h to world units per second: 4096 units to the metre.
constexpr float SPLINEPATHGUIDE_KMH_TO_UNITS = 4096000.0f / 3600.0f;

static SplinePathGuideQTask* AsGuide(QTask* task) { return reinterpret_cast<SplinePathGuideQTask*>(task); }

// The path a guide names, when it is one.
static SplinePathDynCubeObj* SplinePathGuide_GetPath(const SplinePathGuideQTask* guide) {
    // Looked up anew on every call, so no pointer to a path is kept that its deletion could leave
    // dangling.
    QTask* task = LevelQTaskID_GetTask(guide->pathId);
    if (task == nullptr || !TaskType_IsA(task->type, SplinePathDynCubeObj_GetTypeID())) {
        return nullptr;
    }
    return reinterpret_cast<SplinePathDynCubeObj*>(task);
}

static ModelObj* SplinePathGuide_GetObject(const SplinePathGuideQTask* guide) {
    // A negative id means that no object is assigned and is not looked up.
    QTask* task = guide->objectId >= 0 ? LevelQTaskID_GetTask(guide->objectId) : nullptr;
    if (task == nullptr || !TaskType_IsA(task->type, ModelObj_GetTypeID())) {
        return nullptr;
    }
    return reinterpret_cast<ModelObj*>(task);
}

// Starts with no path and no object (-1), at the beginning of segment 0 and stopped. vSpeed and
// speedFactor hold the same value in two precisions and begin equal at 1, the nodes' own speeds.
static void SplinePathGuide_Create(QTask* task, void*) {
    SplinePathGuideQTask* guide = AsGuide(task);
    guide->pathId = guide->objectId = -1;
    guide->segment = 0;
    guide->flags = 0;
    guide->looping = guide->runFromStart = 0;
    guide->symbolsBound = 0;
    guide->vSpeed = 1.0;
    guide->vPosition = 0.0;
    guide->t = 0.0f;
    guide->speedFactor = 1.0f;
    guide->startPosition = 0.0f;
    guide->symbolName[0] = '\0';
    QTaskList_Add(guide_list, task);
}

// Does nothing when the symbols are not bound, so both the level event and SplinePathGuide_Delete
// may call it.
static void SplinePathGuide_RemoveSymbols(QTask* task, void*) {
    SplinePathGuideQTask* guide = AsGuide(task);
    if (!guide->symbolsBound) {
        return;
    }
    // The 16 extra bytes hold the longer suffix, .vPosition with 10 characters, and the
    // terminator.
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    // Uses the name stored at registration rather than asking for it again, so the symbols are
    // found even if the task's unique name has changed since.
    std::snprintf(name, sizeof(name), "%s.vPosition", guide->symbolName);
    Script_RemoveSymbol(name);
    std::snprintf(name, sizeof(name), "%s.vSpeed", guide->symbolName);
    Script_RemoveSymbol(name);
    guide->symbolsBound = 0;
}

static void SplinePathGuide_RegisterSymbols(QTask* task, void*) {
    SplinePathGuideQTask* guide = AsGuide(task);
    if (guide->symbolsBound) {
        return;
    }
    // The name is kept in the guide because SplinePathGuide_RemoveSymbols needs exactly the same
    // one.
    QTask_GetUniqueName(task, guide->symbolName, sizeof(guide->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    std::snprintf(name, sizeof(name), "%s.vPosition", guide->symbolName);
    // The script system receives the address of the guide's own field, so the symbols have to be
    // removed before the guide goes away. Nothing here reads vPosition back: a script that writes
    // it does not move the guide.
    ScriptSymbol* symbol = Script_RegisterRealVariable(name, &guide->vPosition);
    if (symbol != nullptr) symbol->perInstance = 1;
    std::snprintf(name, sizeof(name), "%s.vSpeed", guide->symbolName);
    symbol = Script_RegisterRealVariable(name, &guide->vSpeed);
    if (symbol != nullptr) symbol->perInstance = 1;
    guide->symbolsBound = 1;
}

static void SplinePathGuide_Delete(QTask* task, void*) {
    QTaskList_RemoveIfPresent(guide_list, task);
    // A guide can be deleted while its own children run; clearing the pointer keeps
    // SplinePathGuide_SetRunning from writing into it afterwards.
    if (guide_current == AsGuide(task)) {
        guide_current = nullptr;
    }
    SplinePathGuide_RemoveSymbols(task, nullptr);
}

/*
SplinePathGuide_PlaceAtStart: the segment and T at the fraction
startPosition of the path's length. The walk moves on only while a segment
is shorter than what remains; running past the last segment leaves the
guide as it was. T is the fraction of the segment's length (0 on a segment
without length, rather than 0 / 0).
*/
static void SplinePathGuide_PlaceAtStart(SplinePathGuideQTask* guide) {
    SplinePathDynCubeObj* path = SplinePathGuide_GetPath(guide);
    // Paths of fewer than three nodes are refused, since SplinePath_Recompute does not measure
    // them.
    if (path == nullptr || path->nodeCount <= 2) {
        return;
    }
    int segments = path->nodeCount - 1;
    double total = 0.0;
    for (int k = 0; k < segments; k++) total += path->nodes[k]->segmentLength;
    // Takes segments of 100, 300 and 200 units and startPosition 0.5: d starts at 300, the first
    // segment leaves 200, and 300 is not shorter than that, so the guide lands in segment 1 with t
    // = 200 / 300 = 0.667 and vPosition 1.667. A distance that ends exactly on a node stays in the
    // earlier segment with t = 1.
    double d = total * guide->startPosition;
    int k = 0;
    while (k < segments && path->nodes[k]->segmentLength < d) {
        d -= path->nodes[k]->segmentLength;
        k++;
    }
    if (k >= segments) {
        return;
    }
    float length = path->nodes[k]->segmentLength;
    guide->segment = k;
    guide->t = length > 0.0f ? static_cast<float>(d / length) : 0.0f;
    guide->vPosition = k + static_cast<double>(guide->t);
}

static void SplinePathGuide_UpdateInternalData(QTask* task, void*) {
    SplinePathGuideQTask* guide = AsGuide(task);
    // Not a number counts as 0.
    if (!(guide->startPosition > 0.0f)) guide->startPosition = 0.0f;
    // Together with the line above this keeps the fraction in 0..1, which
    // SplinePathGuide_PlaceAtStart relies on.
    if (guide->startPosition > 1.0f) guide->startPosition = 1.0f;
    // At 0 the guide is not sent back to the start; it keeps the segment and t it has.
    if (guide->startPosition > 0.0f) {
        SplinePathGuide_PlaceAtStart(guide);
    }
    // runFromStart decides alone here, so an update also stops a guide that was set running by
    // other means.
    guide->flags = guide->runFromStart ? (guide->flags | SPLINEPATHGUIDE_RUNNING) : (guide->flags & ~SPLINEPATHGUIDE_RUNNING);
    // Written as a negated comparison so that a non-number becomes 0 too.
    if (!(guide->speedFactor >= 0.0f)) guide->speedFactor = 0.0f;
    // SplinePathGuide_Run copies vSpeed over speedFactor, so the corrected value has to be handed
    // on or the next step would undo it.
    guide->vSpeed = guide->speedFactor;
    if (guide->objectId >= 1 && guide->objectId <= 4095) {
        QTask* object = LevelQTaskID_GetTask(guide->objectId);
        // An id that names no task at present is kept, because SplinePathGuide_Run looks it up
        // again in each running step. One that names a task of another type is dropped.
        if (object != nullptr) {
            if (TaskType_IsA(object->type, ModelObj_GetTypeID())) {
                Task_SendEventNoArg(object, guide_connectObjectEvent);
            } else {
                guide->objectId = -1;
            }
        }
    }
}

/*
SplinePathGuide_Advance: moves T by the distance the speed interpolated at
T covers in one step, through the arc-length table; past the segment's end
the overshoot is carried into the next segment by length. A segment
without length is crossed at once, and a carry into one gives T = 0.
*/
static void SplinePathGuide_Advance(SplinePathGuideQTask* guide, SplinePathDynCubeObj* path) {
    int k = guide->segment;
    SplinePathNodeQTask* node = path->nodes[k];
    float v = node->speed + (path->nodes[k + 1]->speed - node->speed) * guide->t;
    if (node->segmentLength > 0.0f) {
        // The distance of one step times the change of s per unit gives the change of t. At 36
        // km/h the guide covers 40960 units a second; on an evenly parametrised segment of 20480
        // units with factor 1, t then grows by 2 / GAME_FREQUENCY per step. The rate is that of
        // the tenth in which the step begins.
        guide->t += v * SPLINEPATHGUIDE_KMH_TO_UNITS / static_cast<float>(GAME_FREQUENCY) * guide->speedFactor *
                    SplinePath_ParameterRate(node, guide->t);
    } else if (v * guide->speedFactor > 0.0f) {
        // Any value above 1 triggers the carry below; with an old length of 0 it comes out as t =
        // 0 in the next segment. At speed 0 the guide stays where it is.
        guide->t = 2.0f;
    }
    if (guide->t > 1.0f) {
        float oldLength = node->segmentLength;
        guide->t -= 1.0f;
        k++;
        // k can now be the last node, which is still a valid index; its length is 0 and the
        // end-of-path branch replaces t anyway.
        float newLength = path->nodes[k]->segmentLength;
        // Turns the overshoot into units and back into a fraction of the new segment: t = 1.2 on
        // 1000 units followed by a segment of 500 gives 0.2 * 1000 / 500 = 0.4.
        guide->t = newLength > 0.0f ? guide->t * oldLength / newLength : 0.0f;
        if (k >= path->nodeCount - 1) {
            // A looping guide jumps back to node 0 and drops the overshoot; no segment joins the
            // last node to the first.
            if (guide->looping) {
                k = 0;
                guide->t = 0.0f;
            } else {
                // Stops on the last node, expressed as the end of the last real segment so that
                // segment + 1 stays a valid node. With four nodes that is segment 2, t = 1 and
                // vPosition 3.
                k = path->nodeCount - 2;
                guide->t = 1.0f;
                guide->flags &= ~SPLINEPATHGUIDE_RUNNING;
            }
        }
        guide->segment = k;
    }
    // A step carries over one node at most. If the overshoot is longer than the whole next
    // segment, the guide waits at that segment's end and the rest is dropped.
    if (guide->t > 1.0f) guide->t = 1.0f;
    guide->vPosition = k + static_cast<double>(guide->t);
}

/*
SplinePathGuide_Run: the script's speed is taken, the children run with the
guide as the current one, and then, when running on a usable path and
object, the object moves to the new curve point, in its own world.
*/
static void SplinePathGuide_Run(QTask* task, void*) {
    SplinePathGuideQTask* guide = AsGuide(task);
    // Read before the children run, so a vSpeed they change takes effect in the next step. The
    // running flag is tested after them and so counts in this one.
    guide->speedFactor = static_cast<float>(guide->vSpeed);
    // The previous guide is remembered and put back, because guides can be nested and the outer
    // one's children may still be running.
    SplinePathGuideQTask* outer = guide_current;
    guide_current = guide;
    Task_RunChildren(task);
    guide_current = outer;
    if (!(guide->flags & SPLINEPATHGUIDE_RUNNING)) {
        return;
    }
    SplinePathDynCubeObj* path = SplinePathGuide_GetPath(guide);
    ModelObj* object = SplinePathGuide_GetObject(guide);
    // Tested in each running step, as the path may have lost nodes since the last one; the segment
    // must still have both its ends.
    if (path == nullptr || object == nullptr || guide->segment < 0 || guide->segment + 1 >= path->nodeCount ||
        path->nodeCount <= 2) {
        return;
    }
    SplinePathGuide_Advance(guide, path);
    object->orientation = SplinePath_EvalOrientation(path, guide->segment, guide->t);
    Vec3d target = SplinePath_EvalPosition(path, guide->segment, guide->t);
    // A reference to the object's stored position, so the movement has to be worked out before the
    // move changes it. The difference is taken in double and narrowed afterwards, which keeps
    // small steps exact far from the origin.
    Vec3d& position = object->base.obj.position;
    Vec3 movement = {static_cast<float>(target.x - position.x), static_cast<float>(target.y - position.y),
                     static_cast<float>(target.z - position.z)};
    // An object in a world is moved through CubeWorld_Move, which is given its radius and world;
    // one without a world just takes the new position.
    if (object->world != nullptr) {
        CubeWorld_Move(&target, &object->base, object->world, object->base.obj.radius);
    } else {
        position = target;
    }
    // Sent after the move, so a receiver that reads the object finds its new orientation and is
    // handed the step that led there. The attachments are updated last for the same reason.
    Task_SendEvent(&object->base.obj.task, guide_changedPositionEvent, &movement);
    DynCubeObj_UpdateAttachments(&object->base.obj.task, object->magicContainer, UpdateAttachment_Event);
}

static void SplinePathGuide_DeSerialize(QTask* task, void* data) {
    if (guide_defaultDeSerialize != nullptr) {
        guide_defaultDeSerialize(task, data);
    }
    SplinePathGuideQTask* guide = AsGuide(task);
    // vPosition is not among the saved fields, so it is rebuilt once the default handler has
    // restored segment and t.
    guide->vPosition = guide->segment + static_cast<double>(guide->t);
}

static void SplinePathGuide_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = guide_params; }
static void SplinePathGuide_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = guide_saved;
}

// Called without an argument it starts the guide, and with one it starts on any value but 0 and
// stops on 0. Outside the run of a guide's children there is no current guide, and the call just
// returns its empty result.
static ScriptValue* SplinePathGuide_SetRunningNative(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (guide_current != nullptr) {
        bool run = Script_GetArgCount(ctx) < 1 || Script_GetIntArg(0, ctx) != 0;
        guide_current->flags = run ? (guide_current->flags | SPLINEPATHGUIDE_RUNNING)
                                   : (guide_current->flags & ~SPLINEPATHGUIDE_RUNNING);
    }
    result->i = 0;
    result->r = 0.0;
    result->s = "";
    return result;
}

void SplinePathGuideQTask_Register() {
    guide_type = TaskType_Create(0, sizeof(SplinePathGuideQTask), "SplinePathGuideQTask", QTask_GetTypeID());
    // Both events are created on the base task type, so objects of other types can set handlers
    // for them. The first carries the movement as a Vec3, the second has no argument.
    guide_changedPositionEvent = TaskEvent_Create(QTask_GetTypeID(), "SplinePathChangedPosition");
    guide_connectObjectEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "SplinePathConnectObject");
    TaskType_SetHandlerNoArg(guide_type, QTASK_EVENT_CREATE, SplinePathGuide_Create);
    TaskType_SetHandlerNoArg(guide_type, QTASK_EVENT_RUN, SplinePathGuide_Run);
    TaskType_SetHandlerNoArg(guide_type, QTASK_EVENT_DELETE, SplinePathGuide_Delete);
    TaskType_SetHandler(guide_type, Param_GetUpdateInternalDataEvent(), SplinePathGuide_UpdateInternalData);
    TaskType_SetHandler(guide_type, Param_GetParameterListEvent(), SplinePathGuide_GetParameterList);
    TaskType_SetHandler(guide_type, Serialize_GetSerializeParameterListEvent(),
                        SplinePathGuide_GetSerializeParameterList);
    Serialize_SetDefaultHandlers(guide_type);
    // The default handler has to be fetched after the defaults are installed and before it is
    // replaced; fetched later, it would be SplinePathGuide_DeSerialize itself, which would then
    // call itself without end.
    guide_defaultDeSerialize = QTask_GetHandler(Serialize_GetDeSerializeEvent(), guide_type);
    TaskType_SetHandler(guide_type, Serialize_GetDeSerializeEvent(), SplinePathGuide_DeSerialize);
    TaskType_SetHandler(guide_type, QTask_GetRegisterLevelScriptSymbolsEvent(), SplinePathGuide_RegisterSymbols);
    TaskType_SetHandler(guide_type, QTask_GetRemoveLevelScriptSymbolsEvent(), SplinePathGuide_RemoveSymbols);
    TaskType_SetHandler(guide_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);

    guide_params = ParamList_Create(5);
    ParamList_Add(guide_params, "Path ID", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, pathId), 7, nullptr);
    ParamList_Add(guide_params, "RigidObject ID", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, objectId), 7,
                  nullptr);
    ParamList_Add(guide_params, "Looping", ParamType_GetBool8(), offsetof(SplinePathGuideQTask, looping), 7, nullptr);
    ParamList_Add(guide_params, "RunFromStart", ParamType_GetBool8(), offsetof(SplinePathGuideQTask, runFromStart), 7,
                  nullptr);
    // AddRanged takes offset, type and name in a different order from ParamList_Add. The range
    // matches the limits in SplinePathGuide_UpdateInternalData.
    ParamList_AddRanged(guide_params, offsetof(SplinePathGuideQTask, startPosition), ParamType_GetReal32(),
                        "Startposition", 7, 0.0, 1.0);
    // What a saved game needs to resume: the two ids, the place on the path and the flags. The
    // second list is separate from the editor's, which holds the start settings instead.
    guide_saved = ParamList_Create(5);
    ParamList_Add(guide_saved, "PathID", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, pathId), 7, nullptr);
    ParamList_Add(guide_saved, "ObjectID", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, objectId), 7, nullptr);
    ParamList_Add(guide_saved, "CurrentSegment", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, segment), 7,
                  nullptr);
    ParamList_Add(guide_saved, "Flags", ParamType_GetInt32(), offsetof(SplinePathGuideQTask, flags), 7, nullptr);
    ParamList_Add(guide_saved, "T", ParamType_GetReal32(), offsetof(SplinePathGuideQTask, t), 7, nullptr);
    // Has to exist before the first guide is created, since SplinePathGuide_Create adds to it.
    guide_list = QTaskList_New(SPLINEPATHGUIDE_MAX_GUIDES);
    Script_RegisterFunction("SplinePathGuide_SetRunning", SplinePathGuide_SetRunningNative, -1);
}

// Guides should be gone by this point, because their delete handler still works on guide_list.
void SplinePathGuideQTask_Unregister() {
    Script_RemoveSymbol("SplinePathGuide_SetRunning");
    QTaskList_Delete(guide_list);
    guide_list = nullptr;
    ParamList_Free(guide_saved);
    ParamList_Free(guide_params);
    guide_saved = guide_params = nullptr;
    TaskEvent_DeleteAndClear(&guide_connectObjectEvent);
    TaskEvent_DeleteAndClear(&guide_changedPositionEvent);
    TaskType_DeleteAndClear(&guide_type);
    guide_defaultDeSerialize = nullptr;
    guide_current = nullptr;
}

uint16_t SplinePathGuideQTask_GetTypeID() { return guide_type; }
// For receivers that want to set a handler for the movement event; the id is valid between
// Register and Unregister.
uint16_t SplinePathGuide_GetChangedPositionEvent() { return guide_changedPositionEvent; }
uint16_t SplinePathGuide_GetConnectObjectEvent() { return guide_connectObjectEvent; }

// Sets both copies: speedFactor so that the change counts at once, and vSpeed because the next run
// would otherwise overwrite it with the old value. The speed is a factor on the nodes' speeds, so
// 2 doubles them.
void SplinePathGuide_SetSpeed(SplinePathGuideQTask* guide, float speed) {
    guide->vSpeed = speed;
    guide->speedFactor = speed;
}
