// Cut-scenes: the CutScene task type, its parameter and saved-state lists,
// its script variables, the key path with its Hermite interpolation, the
// view it offers, its camera filters and the cut-scene-running flag.
#include "game/cutscene.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "core/levelid.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "weapons/zoomoverlay.h"
#include "render/camerafilter.h"
#include "render/d3dmesh.h"
#include "render/display.h"
#include "render/mtp.h"
#include "render/screen.h"
#include "script/script_symbols.h"
#include "world/animtask.h"
#include "world/qobj.h"

uint16_t CutScene_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr int32_t CUTSCENE_DEFAULT_TICK_RATE = 30;
// The shake generator's words at registration; it is never reseeded.
constexpr uint32_t CUTSCENE_SHAKE_SEED[3] = {0xC8FB1A07u, 0x39EA7756u, 0x7FF13CCDu};
// Shake: a draw of -0.5 .. 0.5 moves the camera up to this many world units
// (one metre) and turns it up to 0.17 pi radians at full shake.
constexpr double CUTSCENE_SHAKE_DISTANCE = 4096.0;
constexpr float CUTSCENE_SHAKE_ANGLE = 0.5340708f;
// The filters' depths and the band filter's step period and jump interval (ticks).
constexpr float CUTSCENE_FILTER_DEPTH = 614.4f;
constexpr float CUTSCENE_WIDESCREEN_DEPTH = 409.6f;
constexpr int32_t CUTSCENE_BAND_PERIOD = 60;
constexpr int32_t CUTSCENE_BAND_INTERVAL = 90;
// Colour fades of a band filter without noise end this long before the next key (seconds).
constexpr float CUTSCENE_BAND_FADE_MARGIN = 0.5f;
// The editor range of the fade and time-of-day parameters.
constexpr double CUTSCENE_RANGE_MIN = 0.0;
constexpr double CUTSCENE_RANGE_MAX = 20.0;
// An angle step this large is brought near first, so that unwrapping by
// whole turns stays a few steps even for absurd values from a file.
constexpr float CUTSCENE_UNWRAP_LIMIT = 64.0f * static_cast<float>(MATH_PI);

int32_t cutscene_tickRate = CUTSCENE_DEFAULT_TICK_RATE;
FirstPersonView* cutscene_view;
QTask* cutscene_viewport;
int cutscene_anyRunning;
uint32_t cutscene_shake[3];
ParamList* cutscene_params;
ParamList* cutscene_saved;

CutScene* CutScene_Of(QTask* task) { return reinterpret_cast<CutScene*>(task); }

// An expression counts only when it has both a source text and a compiled form.
bool CutScene_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// An expression's value as a flag: converted to an integer, then narrowed to 8 bits.
int8_t CutScene_Narrow(double value) { return static_cast<int8_t>(Script_RealToInt(value)); }

// The five expressions, for the steps that treat them alike.
void CutScene_Expressions(CutScene* scene, LevelExpression* out[5]) {
    out[0] = &scene->run;
    out[1] = &scene->reset;
    out[2] = &scene->timeDelta;
    out[3] = &scene->startExpr;
    out[4] = &scene->stopExpr;
}

// Deletes a filter this cut-scene made (if it still exists) and forgets it.
void CutScene_DropFilter(QTaskRef** ref) {
    if (*ref == nullptr) {
        return;
    }
    if (QTask* filter = QTaskRef_GetTask(*ref)) {
        Task_Delete(filter);
    }
    Task_ReleaseRef(*ref);
    *ref = nullptr;
}

void CutScene_DropAllFilters(CutScene* scene) {
    CutScene_DropFilter(&scene->wideScreenFilter);
    CutScene_DropFilter(&scene->lineFilter);
    CutScene_DropFilter(&scene->bandFilter);
    CutScene_DropFilter(&scene->handiCamFilter);
}

// Keeps a filter just made by reference (a filter type that is missing makes none).
template <class Filter>
void CutScene_KeepFilter(QTaskRef** ref, Filter* filter) {
    if (filter != nullptr) {
        *ref = Task_NewRef(&filter->task);
    }
}

/*
CutScene_ShakeDraw: one draw of the shake generator, -0.5 < value <= 0.5,
from the low 16 bits of the first word.
*/
double CutScene_ShakeDraw() {
    uint32_t& a = cutscene_shake[0];
    uint32_t& b = cutscene_shake[1];
    uint32_t& c = cutscene_shake[2];
    c ^= a >> 7;
    b ^= c;
    a += b;
    const uint32_t r = a & 0xFFFFu;
    return 0.5 - static_cast<double>(r) / 65536.0;
}

// A key's time of day: its own, or the cut-scene's when its own is negative.
double CutScene_KeyTimeOfDay(const CutScene* scene, const EditCamera* key) {
    return key->timeOfDay < 0.0f ? scene->timeOfDay : key->timeOfDay;
}

// --- Script variables ----------------------------------------------------------------

void CutScene_RemoveSymbols(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    if (!scene->symbolsRegistered) {
        return;
    }
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    for (const char* field : {"isRun", "isFinished", "nTick"}) {
        std::snprintf(name, sizeof(name), "%s.%s", scene->symbolName, field);
        Script_RemoveSymbol(name);
    }
    scene->symbolsRegistered = 0;
}

// Once per cut-scene (the guard byte): its three variables under its unique name.
void CutScene_RegisterSymbols(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    if (scene->symbolsRegistered) {
        return;
    }
    QTask_GetUniqueName(task, scene->symbolName, sizeof(scene->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    std::snprintf(name, sizeof(name), "%s.isRun", scene->symbolName);
    Script_RegisterBoolVariable(name, &scene->isRun);
    std::snprintf(name, sizeof(name), "%s.isFinished", scene->symbolName);
    Script_RegisterBoolVariable(name, &scene->isFinished);
    std::snprintf(name, sizeof(name), "%s.nTick", scene->symbolName);
    Script_RegisterTaskIntVariable(name, &scene->tick);
    scene->symbolsRegistered = 1;
}

// --- Handlers ----------------------------------------------------------------------------

// Create: the initial values; was running starts at 1, so a cut-scene that
// does not run on its first tick runs its Stop expression there.
void CutScene_Create(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    scene->position = {0, 0, 0};
    Matrix_SetIdentity(&scene->orientation);
    scene->isRun = 0;
    scene->isFinished = 0;
    scene->symbolsRegistered = 0;
    scene->tick = 0;
    scene->startTime = 0.0f;
    scene->timeScale = 1.0f;
    scene->heightFactor = 1.0f;
    scene->fadeInTime = 0.0f;
    scene->fadeOutTime = 0.0f;
    LevelExpression* expressions[5];
    CutScene_Expressions(scene, expressions);
    for (LevelExpression* e : expressions) {
        LevelExpression_Init(e);
    }
    scene->currentKey = -1;
    scene->timeOfDay = 0.0f;
    scene->linkPosition = {0, 0, 0};
    Matrix_SetIdentity(&scene->targetOrientation);
    scene->lineFilter = scene->wideScreenFilter = scene->bandFilter = scene->handiCamFilter = nullptr;
    scene->preview = 0;
    scene->wasRunning = 1;
    scene->stopFrame = -1;
    scene->keysWarned = 0;
    scene->symbolName[0] = '\0';
}

/*
CutScene_Delete: the variables go with the task whenever they were
published (they point into it, whether or not a level task id still names
it); the expressions are freed and the filters deleted.
*/
void CutScene_Delete(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    if (LevelQTaskID_Find(task) >= 0) {
        Task_SendEventNoArg(task, QTask_GetRemoveLevelScriptSymbolsEvent());
    }
    CutScene_RemoveSymbols(task, nullptr);
    LevelExpression* expressions[5];
    CutScene_Expressions(scene, expressions);
    for (LevelExpression* e : expressions) {
        LevelExpression_Free(e);
    }
    CutScene_DropAllFilters(scene);
}

/*
CutScene_Run: one tick. The children run first; the Run expression decides
whether the cut-scene runs (and sets the program's cut-scene-running flag);
a running cut-scene offers its view and advances its time. The filters of a
stopped one go on the first tick of a later screen frame, so that they are
still drawn over the frame in which it stopped. The Start and Stop
expressions run on the edges.
*/
void CutScene_Run(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    EditorRigidObj_RunChildren(task);
    scene->isRun = CutScene_HasExpression(&scene->run) ? CutScene_Narrow(LevelExpression_Evaluate(&scene->run, task))
                                                       : 1;
    cutscene_anyRunning |= scene->isRun != 0 ? 1 : 0;
    if (CutScene_HasExpression(&scene->reset) && CutScene_Narrow(LevelExpression_Evaluate(&scene->reset, task)) != 0) {
        scene->tick = 0;
        scene->isFinished = 0;
    }
    const int32_t frame = static_cast<int32_t>(Screen_GetFrameCount());
    if (scene->wasRunning && !scene->isRun) {
        scene->stopFrame = frame;
    }
    if (scene->isRun) {
        scene->preview = 0;
        CutScene_Evaluate(scene);
        // Summed in 64 bits: a huge time delta from the level data saturates
        // instead of wrapping the tick.
        int64_t tick = scene->tick;
        if (CutScene_HasExpression(&scene->timeDelta)) {
            tick += Script_RealToInt(LevelExpression_Evaluate(&scene->timeDelta, task) * cutscene_tickRate);
        } else {
            tick += 1;
        }
        scene->tick = tick < 0 ? 0 : (tick > INT32_MAX ? INT32_MAX : static_cast<int32_t>(tick));
    }
    if (!scene->isRun && scene->stopFrame != frame) {
        CutScene_DropAllFilters(scene);
    }
    if (!scene->wasRunning && scene->isRun) {
        // The scope overlays' infrared view does not carry over into a cut-scene.
        InfraredViewFlag = 0;
        D3DMesh_SetInfrared(0);
        if (CutScene_HasExpression(&scene->startExpr)) {
            LevelExpression_Evaluate(&scene->startExpr, task);
        }
    } else if (scene->wasRunning && !scene->isRun) {
        if (CutScene_HasExpression(&scene->stopExpr)) {
            LevelExpression_Evaluate(&scene->stopExpr, task);
        }
    }
    scene->wasRunning = scene->isRun != 0 ? 1 : 0;
}

/*
CutScene_UpdateInternalData: negative fades become 0; the tick starts at the
start time; the keys are updated unless the update comes from a file load;
the expressions are compiled with the cut-scene as context.
*/
void CutScene_UpdateInternalData(QTask* task, void* data) {
    CutScene* scene = CutScene_Of(task);
    if (scene->fadeInTime < 0.0f) {
        scene->fadeInTime = 0.0f;
    }
    if (scene->fadeOutTime < 0.0f) {
        scene->fadeOutTime = 0.0f;
    }
    scene->tick = Script_RealToInt(static_cast<double>(scene->startTime) * cutscene_tickRate);
    EditorRigidObj_UpdateChildren(task, data);
    LevelExpression* expressions[5];
    CutScene_Expressions(scene, expressions);
    for (LevelExpression* e : expressions) {
        LevelExpression_Compile(e, task);
    }
}

// UpdateAnimData: the editor's timeline shows the cut-scene at a tick; no filter is touched.
void CutScene_UpdateAnimData(QTask* task, void* data) {
    CutScene* scene = CutScene_Of(task);
    if (data != nullptr) {
        scene->tick = static_cast<const AnimUpdateData*>(data)->tick;
    }
    scene->preview = 1;
    CutScene_Evaluate(scene);
}

// The cut-scene animates no channels.
void CutScene_GetChannelDescription(QTask*, void* data) {
    if (data != nullptr) {
        static_cast<AnimChannelQuery*>(data)->description = nullptr;
    }
}
void CutScene_GetKeyframeSize(QTask*, void* data) {
    if (data != nullptr) {
        static_cast<AnimKeyframeSize*>(data)->size = 0;
    }
}
void CutScene_Nothing(QTask*, void*) {}

// Its conditional container stopped: the filters go and the cut-scene stops.
void CutScene_OnRemove(QTask* task, void*) {
    CutScene* scene = CutScene_Of(task);
    CutScene_DropAllFilters(scene);
    scene->isRun = 0;
}

void CutScene_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = cutscene_params; }
void CutScene_GetSerializeParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = cutscene_saved; }

void CutScene_BuildLists() {
    const uint8_t save = PARAM_FLAG_SAVE;
    const int expression = ParamType_GetVarString();
    ParamList* p = ParamList_Create(13);
    ParamList_Add(p, "Position", ParamType_GetObjectPos(), offsetof(CutScene, position), save, nullptr);
    ParamList_Add(p, "Orientation", ParamType_GetReal32x9(), offsetof(CutScene, orientation), save, nullptr);
    ParamList_Add(p, "Run", expression, offsetof(CutScene, run.source), save, nullptr);
    ParamList_Add(p, "Reset", expression, offsetof(CutScene, reset.source), save, nullptr);
    ParamList_Add(p, "Time delta (seconds)", expression, offsetof(CutScene, timeDelta.source), save, nullptr);
    ParamList_Add(p, "Start time (seconds)", ParamType_GetReal32(), offsetof(CutScene, startTime), save, nullptr);
    ParamList_Add(p, "Time scale", ParamType_GetReal32(), offsetof(CutScene, timeScale), save, nullptr);
    ParamList_Add(p, "Viewport height factor", ParamType_GetReal32(), offsetof(CutScene, heightFactor), save,
                  nullptr);
    ParamList_AddRanged(p, offsetof(CutScene, fadeInTime), ParamType_GetReal32(),
                        "Viewport height factor fade in time", save, CUTSCENE_RANGE_MIN, CUTSCENE_RANGE_MAX);
    ParamList_AddRanged(p, offsetof(CutScene, fadeOutTime), ParamType_GetReal32(),
                        "Viewport height factor fade out time", save, CUTSCENE_RANGE_MIN, CUTSCENE_RANGE_MAX);
    ParamList_AddRanged(p, offsetof(CutScene, timeOfDay), ParamType_GetReal32(), "Time of day", save,
                        CUTSCENE_RANGE_MIN, CUTSCENE_RANGE_MAX);
    ParamList_Add(p, "Start expression", expression, offsetof(CutScene, startExpr.source), save, nullptr);
    ParamList_Add(p, "Stop expression", expression, offsetof(CutScene, stopExpr.source), save, nullptr);
    cutscene_params = p;
    ParamList* s = ParamList_Create(3);
    ParamList_Add(s, "isRun", ParamType_GetBool8(), offsetof(CutScene, isRun), save, nullptr);
    ParamList_Add(s, "isFinished", ParamType_GetBool8(), offsetof(CutScene, isFinished), save, nullptr);
    ParamList_Add(s, "nTick", ParamType_GetInt32(), offsetof(CutScene, tick), save, nullptr);
    cutscene_saved = s;
}

// Binds a handler to an event that may not exist in a reduced start-up.
void CutScene_Bind(uint16_t event, void (*handler)(QTask*, void*)) {
    if (event < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(CutScene_Type, event, handler);
    }
}

}  // namespace

// --- Registration and module state --------------------------------------------------------

void CutScene_Register() {
    CutScene_Type = TaskType_Create(0, sizeof(CutScene), "CutScene", EditorRigidObj_GetTypeID());
    TaskType_SetHandlerNoArg(CutScene_Type, QTASK_EVENT_CREATE, CutScene_Create);
    TaskType_SetHandlerNoArg(CutScene_Type, QTASK_EVENT_RUN, CutScene_Run);
    TaskType_SetHandlerNoArg(CutScene_Type, QTASK_EVENT_DELETE, CutScene_Delete);
    CutScene_Bind(Param_GetUpdateInternalDataEvent(), CutScene_UpdateInternalData);
    CutScene_Bind(Param_GetParameterListEvent(), CutScene_GetParameterList);
    CutScene_Bind(Serialize_GetSerializeParameterListEvent(), CutScene_GetSerializeParameterList);
    CutScene_Bind(QTask_GetRegisterLevelScriptSymbolsEvent(), CutScene_RegisterSymbols);
    CutScene_Bind(QTask_GetRemoveLevelScriptSymbolsEvent(), CutScene_RemoveSymbols);
    CutScene_Bind(QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    CutScene_Bind(AnimTask_GetUpdateAnimDataEvent(), CutScene_UpdateAnimData);
    CutScene_Bind(AnimTask_GetChannelDescriptionEvent(), CutScene_GetChannelDescription);
    CutScene_Bind(AnimTask_GetKeyframeSizeEvent(), CutScene_GetKeyframeSize);
    CutScene_Bind(AnimTask_GetReadChannelsEvent(), CutScene_Nothing);
    CutScene_Bind(AnimTask_GetSaveKeyframeEvent(), CutScene_Nothing);
    CutScene_Bind(AnimTask_GetRestoreKeyframeEvent(), CutScene_Nothing);
    CutScene_Bind(DynCubeObjRemove_Event, CutScene_OnRemove);
    CutScene_BuildLists();
    MTP_NewVirModel(CUTSCENE_EDITOR_MODEL);
    Script_RegisterIntConstant("TASKTYPE_CUTSCENE", CutScene_Type);
    for (int i = 0; i < 3; i++) {
        cutscene_shake[i] = CUTSCENE_SHAKE_SEED[i];
    }
    cutscene_anyRunning = 0;
}

void CutScene_Unregister() {
    Script_RemoveSymbol("TASKTYPE_CUTSCENE");
    ParamList_Free(cutscene_saved);
    ParamList_Free(cutscene_params);
    cutscene_saved = cutscene_params = nullptr;
    cutscene_view = nullptr;
    cutscene_viewport = nullptr;
    TaskType_DeleteAndClear(&CutScene_Type);
}

uint16_t CutScene_GetTaskType() { return CutScene_Type; }

void CutScene_SetViewRecord(FirstPersonView* view) { cutscene_view = view; }
void CutScene_SetViewport(QTask* viewport) { cutscene_viewport = viewport; }

// A rate of 0 or below would divide by zero: the rate stays as it was.
void CutScene_SetTickRate(int32_t ticksPerSecond) {
    if (ticksPerSecond > 0) {
        cutscene_tickRate = ticksPerSecond;
    }
}

int CutScene_IsAnyRunning() { return cutscene_anyRunning; }
void CutScene_SetAnyRunning(int flag) { cutscene_anyRunning = flag; }

void CutScene_GetShakeState(uint32_t out[3]) {
    for (int i = 0; i < 3; i++) {
        out[i] = cutscene_shake[i];
    }
}
void CutScene_SetShakeState(const uint32_t in[3]) {
    for (int i = 0; i < 3; i++) {
        cutscene_shake[i] = in[i];
    }
}

int32_t CutScene_GetValue(QTask* cutScene) { return cutScene != nullptr ? CutScene_Of(cutScene)->tick : 0; }

// --- Evaluation ------------------------------------------------------------------------------

/*
CutScene_CollectKeys: depth first, parent before children: each key, then
its own keys, then its next sibling key; only keys of the exact EditCamera
type count. The walk climbs back up through the keys it came down, so that
a deep chain needs no deep recursion, and it stops at the bound.
*/
float CutScene_CollectKeys(CutSceneKeyList* list, QTask* first, float timeScale) {
    list->count = 0;
    list->dropped = 0;
    float total = 0.0f;
    QTask* const root = first != nullptr ? first->parent : nullptr;
    QTask* key = first;
    while (key != nullptr) {
        if (list->count >= CUTSCENE_MAX_KEYS) {
            list->dropped = 1;
            break;
        }
        EditCamera* camera = reinterpret_cast<EditCamera*>(key);
        list->keys[list->count++] = CutSceneKey{camera, total};
        total += timeScale * camera->duration;
        QTask* next = Task_FindChild(key, EditCamera_Type);
        while (next == nullptr && key != nullptr && key != root) {
            next = Task_FindNextSibling(key, EditCamera_Type);
            if (next == nullptr) {
                key = key->parent;
            }
        }
        key = next;
    }
    return total;
}

/*
CutScene_UnwrapAngles: each key's angles are brought within pi of the
previous key's by whole turns and written back, so that the path turns the
short way. A non-finite angle is left as it is.
*/
void CutScene_UnwrapAngles(CutSceneKeyList* list) {
    const float pi = static_cast<float>(MATH_PI);
    const float turn = static_cast<float>(MATH_TWO_PI);
    for (int i = 1; i < list->count; i++) {
        EditCamera* previous = list->keys[i - 1].camera;
        EditCamera* key = list->keys[i].camera;
        float* const before[3] = {&previous->alpha, &previous->beta, &previous->gamma};
        float* const angles[3] = {&key->alpha, &key->beta, &key->gamma};
        for (int a = 0; a < 3; a++) {
            float value = *angles[a];
            const float reference = *before[a];
            if (!std::isfinite(value) || !std::isfinite(reference)) {
                continue;
            }
            if (std::fabs(value - reference) > CUTSCENE_UNWRAP_LIMIT) {
                value = reference + std::remainder(value - reference, turn);
            }
            while (value - reference > pi) {
                value -= turn;
            }
            while (value - reference < -pi) {
                value += turn;
            }
            *angles[a] = value;
        }
    }
}

double CutScene_HermiteValue(double y0, double y1, double y2, double y3, double t0, double t1, double t2, double t3,
                             double t) {
    const double m1 = t2 != t0 ? (y2 - y0) * (t1 - t0) / (t2 - t0) : 0.0;
    const double m2 = t3 != t1 ? (y3 - y1) * (t2 - t1) / (t3 - t1) : 0.0;
    const double s = t2 != t1 ? (t - t1) / (t2 - t1) : 0.0;
    return y1 + m1 * s + (3.0 * (y2 - y1) - 2.0 * m1 - m2) * s * s + (2.0 * (y1 - y2) + m1 + m2) * s * s * s;
}

/*
CutScene_Evaluate: the key path at the cut-scene's tick. The path is built
afresh (the keys may have moved in the editor), the current key is the last
one that has started, and past the end the cut-scene is finished with its
tick held at the end. The four keys around the time lose their neighbours
where a key does not ask to be smoothed into the next.
*/
void CutScene_Evaluate(CutScene* scene) {
    const float t = static_cast<float>(scene->tick) / static_cast<float>(cutscene_tickRate);
    QTask* first = Task_FindChild(&scene->base.task, EditCamera_Type);
    if (first == nullptr) {
        return;
    }
    CutSceneKeyList list;
    const float total = CutScene_CollectKeys(&list, first, scene->timeScale);
    if (list.dropped && !scene->keysWarned) {
        PC_Warning("CutScene: more than %d camera keys; the first %d are used\n", CUTSCENE_MAX_KEYS,
                   CUTSCENE_MAX_KEYS);
        scene->keysWarned = 1;
    }
    CutScene_UnwrapAngles(&list);
    int32_t c = -1;
    for (int i = 0; i < list.count && !(list.keys[i].start > t); i++) {
        c = i;
    }
    if (t > total) {
        scene->isFinished = 1;
        scene->tick = Script_RealToInt(static_cast<double>(cutscene_tickRate) * total);
        scene->currentKey = -1;
    }
    CutSceneSpan span{};
    span.changed = 0;
    if (c != scene->currentKey) {
        scene->currentKey = c;
        span.changed = 1;
    }
    const int n = list.count;
    auto clamp = [n](int i) { return i < 0 ? 0 : (i > n - 1 ? n - 1 : i); };
    span.k[0] = &list.keys[clamp(c - 1)];
    span.k[1] = &list.keys[clamp(c)];
    span.k[2] = &list.keys[clamp(c + 1)];
    span.k[3] = &list.keys[clamp(c + 2)];
    if (!span.k[0]->camera->smoothToNext) {
        span.k[0] = span.k[1];
    }
    if (!span.k[1]->camera->smoothToNext) {
        span.k[2] = span.k[1];
    }
    if (!span.k[2]->camera->smoothToNext) {
        span.k[3] = span.k[2];
    }
    span.t = t;
    span.total = total;
    CutScene_UpdateView(scene, &span);
}

/*
CutScene_UpdateView: the interpolated camera with its link, target, shake
and letter-box, offered to the game's view record; in play (not in the
editor's preview) the camera filters follow the current key.
*/
void CutScene_UpdateView(CutScene* scene, const CutSceneSpan* span) {
    const CutSceneKey* const* k = span->k;
    const EditCamera* c[4] = {k[0]->camera, k[1]->camera, k[2]->camera, k[3]->camera};
    const double t = span->t;
    const double s0 = k[0]->start, s1 = k[1]->start, s2 = k[2]->start, s3 = k[3]->start;
    auto hermite = [&](double y0, double y1, double y2, double y3) {
        return CutScene_HermiteValue(y0, y1, y2, y3, s0, s1, s2, s3, t);
    };
    Vec3d position{hermite(c[0]->position.x, c[1]->position.x, c[2]->position.x, c[3]->position.x),
                   hermite(c[0]->position.y, c[1]->position.y, c[2]->position.y, c[3]->position.y),
                   hermite(c[0]->position.z, c[1]->position.z, c[2]->position.z, c[3]->position.z)};
    const float alpha = static_cast<float>(hermite(c[0]->alpha, c[1]->alpha, c[2]->alpha, c[3]->alpha));
    const float beta = static_cast<float>(hermite(c[0]->beta, c[1]->beta, c[2]->beta, c[3]->beta));
    const float gamma = static_cast<float>(hermite(c[0]->gamma, c[1]->gamma, c[2]->gamma, c[3]->gamma));
    const float fov = static_cast<float>(hermite(c[0]->fov, c[1]->fov, c[2]->fov, c[3]->fov));
    const float timeOfDay =
        static_cast<float>(hermite(CutScene_KeyTimeOfDay(scene, c[0]), CutScene_KeyTimeOfDay(scene, c[1]),
                                   CutScene_KeyTimeOfDay(scene, c[2]), CutScene_KeyTimeOfDay(scene, c[3])));
    const double shake = hermite(c[0]->cameraShake, c[1]->cameraShake, c[2]->cameraShake, c[3]->cameraShake);
    const float noise = static_cast<float>(hermite(c[0]->noise, c[1]->noise, c[2]->noise, c[3]->noise));

    // The filter colour fades from the current key's to the next key's.
    float colour[3];
    const float d = k[2]->start - k[1]->start;
    if (d == 0.0f) {
        for (int i = 0; i < 3; i++) {
            colour[i] = c[1]->filterColor[i];
        }
    } else {
        float u = (span->t - k[1]->start) / d;
        if (QTaskRef_GetTask(scene->bandFilter) != nullptr && noise == 0.0f) {
            if (d <= CUTSCENE_BAND_FADE_MARGIN) {
                u = 1.0f;
            } else {
                u = (span->t - k[1]->start) / (d - CUTSCENE_BAND_FADE_MARGIN);
                u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
            }
        }
        for (int i = 0; i < 3; i++) {
            colour[i] = c[1]->filterColor[i] + (c[2]->filterColor[i] - c[1]->filterColor[i]) * u;
        }
    }

    Matrix33 orientation;
    Matrix_FromAngles(&orientation, alpha, beta, gamma);
    if (c[1]->linkId >= 0) {
        if (span->changed || c[1]->updateLinkContinuously) {
            EditCamera_FollowLink(c[1]->linkId, &c[1]->linkPosition, &c[1]->linkOrientation, &position, &orientation);
            scene->linkPosition = position;
        } else {
            position = scene->linkPosition;
        }
    }
    if (c[1]->targetId >= 0) {
        if (span->changed || c[1]->updateTargetContinuously) {
            EditCamera_LookAtTarget(c[1]->targetId, &position, &orientation);
            scene->targetOrientation = orientation;
        } else {
            orientation = scene->targetOrientation;
        }
    }

    // The letter-box: h = 1 is the full picture, fading to the height factor.
    float fIn = 1.0f;
    if (scene->fadeInTime != 0.0f && span->t < scene->fadeInTime) {
        fIn = span->t / scene->fadeInTime;
    }
    float fOut = 1.0f;
    if (scene->fadeOutTime != 0.0f && span->total - span->t < scene->fadeOutTime) {
        fOut = (span->total - span->t) / scene->fadeOutTime;
    }
    float f = fIn < fOut ? fIn : fOut;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const float h = (1.0f - f) + f * scene->heightFactor;

    // Shake: six draws, also at shake 0, so the generator's sequence does not
    // depend on which cut-scenes shake.
    double draws[6];
    for (double& draw : draws) {
        draw = CutScene_ShakeDraw();
    }
    position.x += draws[0] * shake * CUTSCENE_SHAKE_DISTANCE;
    position.y += draws[1] * shake * CUTSCENE_SHAKE_DISTANCE;
    position.z += draws[2] * shake * CUTSCENE_SHAKE_DISTANCE;
    Matrix33 offset;
    Matrix_FromAngles(&offset, static_cast<float>(draws[5] * shake) * CUTSCENE_SHAKE_ANGLE,
                      static_cast<float>(draws[4] * shake) * CUTSCENE_SHAKE_ANGLE,
                      static_cast<float>(draws[3] * shake) * CUTSCENE_SHAKE_ANGLE);
    Matrix_Multiply(orientation, offset, &orientation);

    if (cutscene_view != nullptr) {
        FirstPerson_SubmitView(static_cast<int32_t>(Screen_GetFrameCount()), cutscene_view, nullptr, &position,
                               &orientation, fov, 1.0f, CUTSCENE_VIEW_PRIORITY, &scene->base.task, 0);
        if (cutscene_view->offering == &scene->base.task) {
            cutscene_view->timeOfDay = timeOfDay;
        }
    }

    if (scene->preview) {
        return;
    }
    QTask* const viewport = cutscene_viewport;
    if (viewport != nullptr && span->changed) {
        const float* key = c[1]->filterColor;
        CutScene_DropFilter(&scene->lineFilter);
        if (c[1]->filter == CAMERAFILTER_TYPE_LINE) {
            CutScene_KeepFilter(&scene->lineFilter,
                                LineFilter_Create(viewport, key[0], key[1], key[2], CUTSCENE_FILTER_DEPTH));
        }
        if (c[1]->filter == CAMERAFILTER_TYPE_BAND_UPDATE) {
            CameraFilter_NextCameraNumber();
        }
        CutScene_DropFilter(&scene->bandFilter);
        if (c[1]->filter == CAMERAFILTER_TYPE_BAND || c[1]->filter == CAMERAFILTER_TYPE_BAND_UPDATE) {
            CutScene_KeepFilter(&scene->bandFilter,
                                BandFilter_Create(viewport, CUTSCENE_FILTER_DEPTH, key[0], key[1], key[2],
                                                  CUTSCENE_BAND_PERIOD, CUTSCENE_BAND_INTERVAL, noise));
        }
        CutScene_DropFilter(&scene->handiCamFilter);
        if (c[1]->filter == CAMERAFILTER_TYPE_HANDICAM) {
            CutScene_KeepFilter(&scene->handiCamFilter,
                                HandiCamFilter_Create(viewport, key[0], key[1], key[2], CUTSCENE_FILTER_DEPTH));
        }
    }
    if (QTask* band = QTaskRef_GetTask(scene->bandFilter)) {
        CameraFilter_SetColour(reinterpret_cast<BandFilter*>(band), colour[0], colour[1], colour[2]);
    }
    if (QTask* line = QTaskRef_GetTask(scene->lineFilter)) {
        LineFilter_SetNoise(reinterpret_cast<LineFilter*>(line), noise);
    }
    if (viewport != nullptr && h != 1.0f) {
        if (QTaskRef_GetTask(scene->wideScreenFilter) == nullptr) {
            CutScene_DropFilter(&scene->wideScreenFilter);
            const DisplayMode* mode = Display_GetMode();
            const float width = static_cast<float>(mode->width) + 1.0f;
            const float height = static_cast<float>(mode->height) + 1.0f;
            const float band = (1.0f - h) * height * 0.5f + 1.0f;
            CutScene_KeepFilter(&scene->wideScreenFilter,
                                WideScreenFilter_Create(viewport, 0.0f, 0.0f, 0.0f, CUTSCENE_WIDESCREEN_DEPTH, width,
                                                        height, 0.0f, 0.0f, band));
        }
    } else {
        CutScene_DropFilter(&scene->wideScreenFilter);
    }
}
