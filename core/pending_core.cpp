// Temporary stand-ins for engine-core functions whose modules are being
// built beside this one.
#include "core/pending_core.h"

#include <initializer_list>

#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask.h"

// Registers the task system's core events under the root task type and hands out their numbers.
// QTask_RegisterCore stores each number in a file static, the getters read it back, and
// QTask_UnregisterCore deletes the events and resets the statics. QTask_Init has to run first,
// since it creates the root type that owns the events. Task_LoadObjectFile makes no task and
// returns null whatever its arguments.
QTask* Task_LoadObjectFile(const char* name, QTask* parent, int createFirst) { return nullptr; }

static uint16_t core_printQTaskInfoEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_uniqueNameEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_saveTaskEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_allowSaveTaskEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_levelRangeEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_registerSymbolsEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_removeSymbolsEvent = QTASK_EVENT_UNDEFINED;
static uint16_t core_afterLoadEvent = QTASK_EVENT_UNDEFINED;
static int core_paramEvents[2] = {PARAM_EVENT_UNDEFINED, PARAM_EVENT_UNDEFINED};

void QTask_RegisterCore() {
    // TaskEvent_Create takes the lowest free number, so call order fixes the numbers: straight
    // after QTask_Init, which uses the first named one itself, these events get the next eight in
    // a row.
    uint16_t root = QTask_GetTypeID();
    core_printQTaskInfoEvent = TaskEvent_Create(root, "PrintQTaskInfo");
    core_uniqueNameEvent = TaskEvent_Create(root, "GetUniqueQTaskName");
    core_saveTaskEvent = TaskEvent_Create(root, "SaveTask");
    core_allowSaveTaskEvent = TaskEvent_Create(root, "AllowSaveTask");
    core_levelRangeEvent = TaskEvent_Create(root, "GetLevelQTaskRange");
    core_registerSymbolsEvent = TaskEvent_CreateNoArg(root, "RegisterLevelScriptSymbols");
    core_removeSymbolsEvent = TaskEvent_CreateNoArg(root, "RemoveLevelScriptSymbols");
    core_afterLoadEvent = TaskEvent_CreateNoArg(root, "UpdateInternalDataAfterLoad");
    core_paramEvents[0] = ParamEvent_Alloc();
    core_paramEvents[1] = ParamEvent_Alloc();
    Param_RegisterBuiltinTypes();
    LevelQTaskID_Init();
}

void QTask_UnregisterCore() {
    LevelQTaskID_Quit();
    QTaskNote_FreeAll();
    Param_UnregisterBuiltinTypes();
    for (int& event : core_paramEvents) {
        ParamEvent_Free(event);
        event = PARAM_EVENT_UNDEFINED;
    }
    // An event added to QTask_RegisterCore needs its static in this list too, or its number stays
    // in use.
    for (uint16_t* event : {&core_printQTaskInfoEvent, &core_uniqueNameEvent, &core_saveTaskEvent,
                            &core_allowSaveTaskEvent, &core_levelRangeEvent, &core_registerSymbolsEvent,
                            &core_removeSymbolsEvent, &core_afterLoadEvent}) {
        // Deleting frees the number for the next TaskEvent_Create, so a value left here could name
        // another owner's event.
        TaskEvent_Delete(*event);
        *event = QTASK_EVENT_UNDEFINED;
    }
}

// This and the getters below give QTASK_EVENT_UNDEFINED before registration and after
// unregistration.
uint16_t QTask_GetPrintQTaskInfoEvent() { return core_printQTaskInfoEvent; }
uint16_t QTask_GetUniqueQTaskNameEvent() { return core_uniqueNameEvent; }
uint16_t QTask_GetSaveTaskEvent() { return core_saveTaskEvent; }
uint16_t QTask_GetAllowSaveTaskEvent() { return core_allowSaveTaskEvent; }
uint16_t QTask_GetLevelQTaskRangeEvent() { return core_levelRangeEvent; }
uint16_t QTask_GetRegisterLevelScriptSymbolsEvent() { return core_registerSymbolsEvent; }
uint16_t QTask_GetRemoveLevelScriptSymbolsEvent() { return core_removeSymbolsEvent; }
uint16_t QTask_GetUpdateInternalDataAfterLoadEvent() { return core_afterLoadEvent; }
