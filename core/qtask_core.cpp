// The base task types, the level clock and the registration of the task
// system's core layer.
#include "core/qtask_core.h"

#include <initializer_list>

#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/serialize.h"
#include "core/rundelayed.h"

static uint16_t core_levelType = QTASK_TYPE_UNDEFINED;
static uint16_t core_staticType = QTASK_TYPE_UNDEFINED;
static uint16_t core_dynamicType = QTASK_TYPE_UNDEFINED;
static uint16_t core_idleType = QTASK_TYPE_UNDEFINED;
static uint16_t core_cameraBaseType = QTASK_TYPE_UNDEFINED;

uint16_t Static_RegisterEvent = QTASK_EVENT_UNDEFINED;
uint16_t Static_RemoveEvent = QTASK_EVENT_UNDEFINED;

static QTask* core_currentLevel;
static uint32_t core_levelSerial;  // Level tasks created so far
static QTask* core_currentStatic;
static QTask* core_currentDynamic;
static QTask* core_currentIdle;
static QTask* core_currentCameraBase;

static uint8_t core_dynamicPaused;
static uint8_t core_dynamicRunAnyway;

static uint16_t core_printQTaskInfoEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_uniqueQTaskNameEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_saveTaskEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_allowSaveTaskEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_levelQTaskRangeEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_registerSymbolsEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_removeSymbolsEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_afterLoadEvent = QTASK_EVENT_UNDEFINED;

// The two parameter events that the core takes and leaves without handlers.
static int core_paramEvent6 = PARAM_EVENT_UNDEFINED;
static int core_paramEvent7 = PARAM_EVENT_UNDEFINED;

// The level's step routines; a freed slot is NULL and the next one added takes it.
static LevelStepRoutine core_stepRoutines[LEVEL_STEP_ROUTINES];

// ---------------------------------------------------------------------------
// Handlers of the base types

static void Level_CreateHandler(QTask* task, void* data) {
    core_currentLevel = task;
    core_levelSerial++;
}

/*
Level_DeleteHandler: only the current level is forgotten, so that deleting
some other Level task leaves the current one reachable.
*/
static void Level_DeleteHandler(QTask* task, void* data) {
    if (core_currentLevel == task) {
        core_currentLevel = nullptr;
    }
}

/*
Level_RunHandler: runs the level's objects, then the step routines (the
objects that step wherever they were placed), then advances the clock of
the current level (the most recently created one) by one tick.
*/
static void Level_RunHandler(QTask* task, void* data) {
    Task_RunChildren(task);
    for (LevelStepRoutine routine : core_stepRoutines) {
        if (routine != nullptr) {
            routine();
        }
    }
    LevelTask* level = reinterpret_cast<LevelTask*>(core_currentLevel);
    if (level != nullptr) {
        level->time += level->tickLength;
        level->ticks++;
    }
}

// A second Static task leaves the first one current.
static void Static_CreateHandler(QTask* task, void* data) {
    if (core_currentStatic == nullptr) {
        core_currentStatic = task;
    }
}

static void Static_DeleteHandler(QTask* task, void* data) {
    if (core_currentStatic == task) {
        core_currentStatic = nullptr;
    }
}

// Passes DynCubeObjRegister or DynCubeObjRemove on to each child in order;
// the walk stack keeps the pass valid when a child is deleted meanwhile.
static void Static_PassRegister(QTask* task, void* data) {
    Task_SendEventToChildren(task, Static_RegisterEvent, data);
}

static void Static_PassRemove(QTask* task, void* data) {
    Task_SendEventToChildren(task, Static_RemoveEvent, data);
}

static void Dynamic_CreateHandler(QTask* task, void* data) { core_currentDynamic = task; }

static void Dynamic_DeleteHandler(QTask* task, void* data) {
    if (core_currentDynamic == task) {
        core_currentDynamic = nullptr;
    }
}

/*
Dynamic_RunHandler: the paused flag alone stops the level's moving objects
and their delayed runs; run-anyway only changes what Dynamic_IsRunning says.
*/
static void Dynamic_RunHandler(QTask* task, void* data) {
    if (core_dynamicPaused) {
        return;
    }
    Task_RunChildren(task);
    RunDelayed_Flush();
}

static void Idle_CreateHandler(QTask* task, void* data) { core_currentIdle = task; }

static void Idle_DeleteHandler(QTask* task, void* data) {
    if (core_currentIdle == task) {
        core_currentIdle = nullptr;
    }
}

static void CameraBase_CreateHandler(QTask* task, void* data) { core_currentCameraBase = task; }

static void CameraBase_DeleteHandler(QTask* task, void* data) {
    if (core_currentCameraBase == task) {
        core_currentCameraBase = nullptr;
    }
}

static void CameraBase_RunHandler(QTask* task, void* data) { Task_RunChildren(task); }

static void QTaskCore_NoRun(QTask* task, void* data) {}

// ---------------------------------------------------------------------------
// Registration

/*
QTask_RegisterCore: the base types, the core task events, the built-in
parameter types and the object-file natives, in this order. The world
module has already made DynCubeObjRegister and DynCubeObjRemove when it
runs; without them the Static type passes nothing on.
*/
void QTask_RegisterCore() {
    uint16_t base = QTask_GetTypeID();
    core_levelType = TaskType_Create(0, sizeof(LevelTask), "Level", base);
    core_staticType = TaskType_Create(0, sizeof(QTask), "Static", base);
    core_dynamicType = TaskType_Create(0, sizeof(QTask), "Dynamic", base);
    core_idleType = TaskType_Create(0, sizeof(QTask), "Idle", base);
    core_cameraBaseType = TaskType_Create(0, sizeof(QTask), "CameraBase", base);

    core_printQTaskInfoEvent = TaskEvent_Create(base, "PrintQTaskInfo");
    core_uniqueQTaskNameEvent = TaskEvent_Create(base, "GetUniqueQTaskName");
    core_saveTaskEvent = TaskEvent_Create(base, "SaveTask");
    core_allowSaveTaskEvent = TaskEvent_Create(base, "AllowSaveTask");
    core_levelQTaskRangeEvent = TaskEvent_Create(base, "GetLevelQTaskRange");
    core_registerSymbolsEvent = TaskEvent_CreateNoArg(base, "RegisterLevelScriptSymbols");
    core_removeSymbolsEvent = TaskEvent_CreateNoArg(base, "RemoveLevelScriptSymbols");
    core_afterLoadEvent = TaskEvent_CreateNoArg(base, "UpdateInternalDataAfterLoad");

    core_paramEvent6 = ParamEvent_Alloc();
    core_paramEvent7 = ParamEvent_Alloc();

    TaskType_SetHandlerNoArg(core_levelType, QTASK_EVENT_RUN, Level_RunHandler);
    TaskType_SetHandler(core_levelType, QTASK_EVENT_CREATE, Level_CreateHandler);
    TaskType_SetHandlerNoArg(core_levelType, QTASK_EVENT_DELETE, Level_DeleteHandler);
    TaskType_SetHandlerNoArg(core_staticType, QTASK_EVENT_RUN, QTaskCore_NoRun);
    TaskType_SetHandler(core_staticType, QTASK_EVENT_CREATE, Static_CreateHandler);
    TaskType_SetHandlerNoArg(core_staticType, QTASK_EVENT_DELETE, Static_DeleteHandler);
    if (Static_RegisterEvent < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(core_staticType, Static_RegisterEvent, Static_PassRegister);
    }
    if (Static_RemoveEvent < QTASK_MAX_EVENTS) {
        TaskType_SetHandler(core_staticType, Static_RemoveEvent, Static_PassRemove);
    }
    TaskType_SetHandlerNoArg(core_dynamicType, QTASK_EVENT_RUN, Dynamic_RunHandler);
    TaskType_SetHandler(core_dynamicType, QTASK_EVENT_CREATE, Dynamic_CreateHandler);
    TaskType_SetHandlerNoArg(core_dynamicType, QTASK_EVENT_DELETE, Dynamic_DeleteHandler);
    TaskType_SetHandlerNoArg(core_idleType, QTASK_EVENT_RUN, QTaskCore_NoRun);
    TaskType_SetHandler(core_idleType, QTASK_EVENT_CREATE, Idle_CreateHandler);
    TaskType_SetHandlerNoArg(core_idleType, QTASK_EVENT_DELETE, Idle_DeleteHandler);
    TaskType_SetHandlerNoArg(core_cameraBaseType, QTASK_EVENT_RUN, CameraBase_RunHandler);
    TaskType_SetHandler(core_cameraBaseType, QTASK_EVENT_CREATE, CameraBase_CreateHandler);
    TaskType_SetHandlerNoArg(core_cameraBaseType, QTASK_EVENT_DELETE, CameraBase_DeleteHandler);

    // The level's containers are written to object files with their
    // children, so that a level saved by the editor loads as it was.
    for (uint16_t type : {core_staticType, core_dynamicType, core_idleType, core_cameraBaseType}) {
        TaskType_SetAllowSaveAll(type);
    }

    Param_RegisterBuiltinTypes();

    core_dynamicPaused = 0;
    core_dynamicRunAnyway = 0;
    LevelQTaskID_Init();
}

void QTask_UnregisterCore() {
    LevelQTaskID_Quit();
    QTaskNote_FreeAll();
    Param_UnregisterBuiltinTypes();
    ParamEvent_Free(core_paramEvent7);
    ParamEvent_Free(core_paramEvent6);
    core_paramEvent6 = PARAM_EVENT_UNDEFINED;
    core_paramEvent7 = PARAM_EVENT_UNDEFINED;

    TaskEvent_DeleteAndClear(&core_afterLoadEvent);
    TaskEvent_DeleteAndClear(&core_removeSymbolsEvent);
    TaskEvent_DeleteAndClear(&core_registerSymbolsEvent);
    TaskEvent_DeleteAndClear(&core_levelQTaskRangeEvent);
    TaskEvent_DeleteAndClear(&core_allowSaveTaskEvent);
    TaskEvent_DeleteAndClear(&core_saveTaskEvent);
    TaskEvent_DeleteAndClear(&core_uniqueQTaskNameEvent);
    TaskEvent_DeleteAndClear(&core_printQTaskInfoEvent);

    TaskType_DeleteAndClear(&core_staticType);
    TaskType_DeleteAndClear(&core_dynamicType);
    TaskType_DeleteAndClear(&core_idleType);
    TaskType_DeleteAndClear(&core_cameraBaseType);
    TaskType_DeleteAndClear(&core_levelType);

    core_currentLevel = nullptr;
    core_currentStatic = nullptr;
    core_currentDynamic = nullptr;
    core_currentIdle = nullptr;
    core_currentCameraBase = nullptr;
}

// ---------------------------------------------------------------------------
// Step routines

int Level_AddStepRoutine(LevelStepRoutine routine) {
    if (routine == nullptr) {
        return 0;
    }
    for (LevelStepRoutine slot : core_stepRoutines) {
        if (slot == routine) {
            return 1;
        }
    }
    for (LevelStepRoutine& slot : core_stepRoutines) {
        if (slot == nullptr) {
            slot = routine;
            return 1;
        }
    }
    return 0;
}

void Level_RemoveStepRoutine(LevelStepRoutine routine) {
    for (LevelStepRoutine& slot : core_stepRoutines) {
        if (slot == routine) {
            slot = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Access

uint16_t Level_GetTypeID() { return core_levelType; }
uint16_t Static_GetTypeID() { return core_staticType; }
uint16_t Dynamic_GetTypeID() { return core_dynamicType; }
uint16_t Idle_GetTypeID() { return core_idleType; }
uint16_t CameraBase_GetTypeID() { return core_cameraBaseType; }

QTask* Level_GetCurrent() { return core_currentLevel; }
uint32_t Level_GetSerial() { return core_levelSerial; }
QTask* Static_GetCurrent() { return core_currentStatic; }
QTask* Dynamic_GetCurrent() { return core_currentDynamic; }
QTask* Idle_GetCurrent() { return core_currentIdle; }
QTask* CameraBase_GetCurrent() { return core_currentCameraBase; }

QTask* Level_Create(QTask* parent) { return Task_Create(core_levelType, parent, nullptr); }

static LevelTask* Level_GetClock() { return reinterpret_cast<LevelTask*>(core_currentLevel); }

int32_t Level_GetTime() { return Level_GetClock() != nullptr ? Level_GetClock()->time : 0; }
int32_t Level_GetTicks() { return Level_GetClock() != nullptr ? Level_GetClock()->ticks : 0; }
int32_t Level_GetTickLength() { return Level_GetClock() != nullptr ? Level_GetClock()->tickLength : 0; }

/*
Level_ResetClock: a rate of 0 or less would divide by zero in the tick
length; it counts as one tick a second.
*/
void Level_ResetClock(int32_t ticksPerSecond) {
    LevelTask* level = Level_GetClock();
    if (level == nullptr) {
        return;
    }
    if (ticksPerSecond < 1) {
        ticksPerSecond = 1;
    }
    level->time = 0;
    level->ticks = 0;
    level->ticksPerSecond = ticksPerSecond;
    level->tickLength = 1000 / ticksPerSecond;
}

void Level_DeleteObjects() {
    if (core_currentLevel != nullptr) {
        Task_DeleteChildren(core_currentLevel);
    }
    LevelQTaskID_ClearAllDefined();
}

void Dynamic_DeleteObjects() {
    if (core_currentDynamic != nullptr) {
        Task_DeleteChildren(core_currentDynamic);
    }
    LevelQTaskID_ClearDeletedDefined();
}

void Dynamic_SetPaused(int flag) { core_dynamicPaused = static_cast<uint8_t>(flag); }
int Dynamic_IsPaused() { return core_dynamicPaused; }
void Dynamic_SetRunAnyway(int flag) { core_dynamicRunAnyway = static_cast<uint8_t>(flag); }
int Dynamic_IsRunning() { return (core_dynamicRunAnyway || !core_dynamicPaused) ? 1 : 0; }

uint16_t QTask_GetPrintQTaskInfoEvent() { return core_printQTaskInfoEvent; }
uint16_t QTask_GetUniqueQTaskNameEvent() { return core_uniqueQTaskNameEvent; }
uint16_t QTask_GetSaveTaskEvent() { return core_saveTaskEvent; }
uint16_t QTask_GetAllowSaveTaskEvent() { return core_allowSaveTaskEvent; }
uint16_t QTask_GetLevelQTaskRangeEvent() { return core_levelQTaskRangeEvent; }
uint16_t QTask_GetRegisterLevelScriptSymbolsEvent() { return core_registerSymbolsEvent; }
uint16_t QTask_GetRemoveLevelScriptSymbolsEvent() { return core_removeSymbolsEvent; }
uint16_t QTask_GetUpdateInternalDataAfterLoadEvent() { return core_afterLoadEvent; }
