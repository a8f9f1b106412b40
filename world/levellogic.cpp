// Level scripts, level timers, LevelInfo and breakpoints.
#include "world/levellogic.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/input.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "platform/window.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"
#include "world/editorobj.h"
#include "core/list.h"

// ---------------------------------------------------------------------------
// LevelScript

static uint16_t levelscript_type = QTASK_TYPE_UNDEFINED;
static uint16_t levelscript_runScriptEvent = QTASK_EVENT_UNDEFINED;
static ParamList* levelscript_params;

static void LevelScript_Create(QTask* task, void*) {
    LevelScript* script = reinterpret_cast<LevelScript*>(task);
    script->id = 0;
    script->current = nullptr;
}

/*
LevelScript_RunStep: asks the current child whether its step is done. A
child whose type does not answer RunScript cannot finish a step: it is
counted as done, with a warning, so that the script does not stall on it.
*/
static int LevelScript_RunStep(LevelScript* script, QTask* child) {
    if (QTask_GetHandler(levelscript_runScriptEvent, child->type) == nullptr) {
        PC_Warning("LevelScript %d: a %s child does not answer RunScript; counted as done", script->id,
                   TaskType_GetName(child->type));
        return 1;
    }
    RunScriptData data{script->id, 0};
    Task_SendEvent(child, levelscript_runScriptEvent, &data);
    return data.done != 0;
}

static void LevelScript_Run(QTask* task, void*) {
    LevelScript* script = reinterpret_cast<LevelScript*>(task);
    // A finished script holds itself as its step, which names no child.
    if (script->current == task) {
        return;
    }
    if (script->current == nullptr) {
        script->current = Task_GetFirstChild(task);
        for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
            Task_SendEvent(child, Param_GetUpdateInternalDataEvent(), nullptr);
        }
    }
    while (script->current != nullptr && script->current != task) {
        if (!LevelScript_RunStep(script, script->current)) {
            return;
        }
        script->current = Task_GetNextSibling(script->current);
    }
    script->current = task;
}

static void LevelScript_UpdateInternalData(QTask*, void*) {}
static void LevelScript_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = levelscript_params; }

void LevelScript_Register() {
    levelscript_type = TaskType_Create(0, sizeof(LevelScript), "LevelScript", QTask_GetTypeID());
    levelscript_runScriptEvent = TaskEvent_Create(QTask_GetTypeID(), "RunScript");
    TaskType_SetHandlerNoArg(levelscript_type, QTASK_EVENT_CREATE, LevelScript_Create);
    TaskType_SetHandlerNoArg(levelscript_type, QTASK_EVENT_RUN, LevelScript_Run);
    TaskType_SetHandler(levelscript_type, Param_GetUpdateInternalDataEvent(), LevelScript_UpdateInternalData);
    TaskType_SetHandler(levelscript_type, Param_GetParameterListEvent(), LevelScript_GetParameterList);
    TaskType_SetHandler(levelscript_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    levelscript_params = ParamList_Create(1);
    ParamList_Add(levelscript_params, "ID", ParamType_GetInt32(), offsetof(LevelScript, id), 7, nullptr);
}

void LevelScript_Unregister() {
    ParamList_Free(levelscript_params);
    levelscript_params = nullptr;
    TaskEvent_DeleteAndClear(&levelscript_runScriptEvent);
    TaskType_DeleteAndClear(&levelscript_type);
}

uint16_t LevelScript_GetTypeID() { return levelscript_type; }
uint16_t LevelScript_GetRunScriptEvent() { return levelscript_runScriptEvent; }

// ---------------------------------------------------------------------------
// LevelTimer

static uint16_t leveltimer_type = QTASK_TYPE_UNDEFINED;
static ParamList* leveltimer_params;
static ParamList* leveltimer_saved;

static void LevelTimer_Create(QTask* task, void*) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    timer->position = {0, 0, 0};
    Matrix_SetIdentity(&timer->orientation);
    timer->run = 1;
    timer->tick = 0;
    timer->symbolsBound = 0;
    timer->symbolName[0] = '\0';
    LevelExpression_Init(&timer->on);
    LevelExpression_Init(&timer->reset);
}

static void LevelTimer_RemoveSymbols(QTask* task, void*) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    if (!timer->symbolsBound) {
        return;
    }
    char name[QTASK_UNIQUE_NAME_SIZE + 8];
    std::snprintf(name, sizeof(name), "%s.isRun", timer->symbolName);
    Script_RemoveSymbol(name);
    std::snprintf(name, sizeof(name), "%s.nTick", timer->symbolName);
    Script_RemoveSymbol(name);
    timer->symbolsBound = 0;
}

static void LevelTimer_RegisterSymbols(QTask* task, void*) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    LevelTimer_RemoveSymbols(task, nullptr);
    QTask_GetUniqueName(task, timer->symbolName, sizeof(timer->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 8];
    std::snprintf(name, sizeof(name), "%s.isRun", timer->symbolName);
    Script_RegisterBoolVariable(name, &timer->run);
    std::snprintf(name, sizeof(name), "%s.nTick", timer->symbolName);
    Script_RegisterTaskIntVariable(name, &timer->tick);
    timer->symbolsBound = 1;
}

static void LevelTimer_Delete(QTask* task, void*) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    LevelTimer_RemoveSymbols(task, nullptr);
    LevelExpression_Free(&timer->on);
    LevelExpression_Free(&timer->reset);
}

static void LevelTimer_Run(QTask* task, void*) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    Task_RunChildren(task);
    if (timer->on.source != nullptr && timer->on.source[0] != '\0') {
        timer->run = static_cast<int8_t>(static_cast<int32_t>(LevelExpression_Evaluate(&timer->on, task)) != 0);
    }
    if (timer->reset.source != nullptr && timer->reset.source[0] != '\0' &&
        LevelExpression_Evaluate(&timer->reset, task) != 0.0) {
        timer->tick = 0;
    }
    if (timer->run) {
        timer->tick += 1;
    }
}

static void LevelTimer_UpdateInternalData(QTask* task, void* data) {
    LevelTimer* timer = reinterpret_cast<LevelTimer*>(task);
    if (data == nullptr || *static_cast<int32_t*>(data) == 0) {
        Task_SendEventToChildren(task, Param_GetUpdateInternalDataEvent(), data);
    }
    LevelExpression_Compile(&timer->on, task);
    LevelExpression_Compile(&timer->reset, task);
}

static void LevelTimer_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = leveltimer_params; }
static void LevelTimer_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = leveltimer_saved;
}

void LevelTimer_Register() {
    leveltimer_type = TaskType_Create(0, sizeof(LevelTimer), "LevelTimer", EditorRigidObj_GetTypeID());
    TaskType_SetHandlerNoArg(leveltimer_type, QTASK_EVENT_CREATE, LevelTimer_Create);
    TaskType_SetHandlerNoArg(leveltimer_type, QTASK_EVENT_RUN, LevelTimer_Run);
    TaskType_SetHandlerNoArg(leveltimer_type, QTASK_EVENT_DELETE, LevelTimer_Delete);
    TaskType_SetHandler(leveltimer_type, Param_GetUpdateInternalDataEvent(), LevelTimer_UpdateInternalData);
    TaskType_SetHandler(leveltimer_type, Param_GetParameterListEvent(), LevelTimer_GetParameterList);
    TaskType_SetHandler(leveltimer_type, Serialize_GetSerializeParameterListEvent(),
                        LevelTimer_GetSerializeParameterList);
    TaskType_SetHandler(leveltimer_type, QTask_GetRegisterLevelScriptSymbolsEvent(), LevelTimer_RegisterSymbols);
    TaskType_SetHandler(leveltimer_type, QTask_GetRemoveLevelScriptSymbolsEvent(), LevelTimer_RemoveSymbols);
    TaskType_SetHandler(leveltimer_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    leveltimer_params = ParamList_Create(5);
    ParamList_Add(leveltimer_params, "Position", ParamType_GetObjectPos(), offsetof(LevelTimer, position), 7, nullptr);
    ParamList_Add(leveltimer_params, "Orientation", ParamType_GetReal32x9(), offsetof(LevelTimer, orientation), 7,
                  nullptr);
    ParamList_Add(leveltimer_params, "Initial run", ParamType_GetBool8(), offsetof(LevelTimer, run), 7, nullptr);
    ParamList_Add(leveltimer_params, "On", ParamType_GetVarString(), offsetof(LevelTimer, on.source), 7, nullptr);
    ParamList_Add(leveltimer_params, "Reset", ParamType_GetVarString(), offsetof(LevelTimer, reset.source), 7,
                  nullptr);
    leveltimer_saved = ParamList_Create(2);
    ParamList_Add(leveltimer_saved, "isRun", ParamType_GetBool8(), offsetof(LevelTimer, run), 7, nullptr);
    ParamList_Add(leveltimer_saved, "nTick", ParamType_GetInt32(), offsetof(LevelTimer, tick), 7, nullptr);
    Script_RegisterIntConstant("TASKTYPE_LEVELTIMER", leveltimer_type);
}

void LevelTimer_Unregister() {
    Script_RemoveSymbol("TASKTYPE_LEVELTIMER");
    ParamList_Free(leveltimer_saved);
    ParamList_Free(leveltimer_params);
    leveltimer_saved = leveltimer_params = nullptr;
    TaskType_DeleteAndClear(&leveltimer_type);
}

uint16_t LevelTimer_GetTypeID() { return leveltimer_type; }

// ---------------------------------------------------------------------------
// LevelInfo: a type that only names itself.

static uint16_t levelinfo_type = QTASK_TYPE_UNDEFINED;
void LevelInfo_Register() { levelinfo_type = TaskType_Create(0, sizeof(QTask), "LevelInfo", QTask_GetTypeID()); }
void LevelInfo_Unregister() { TaskType_DeleteAndClear(&levelinfo_type); }
uint16_t LevelInfo_GetTypeID() { return levelinfo_type; }

// ---------------------------------------------------------------------------
// BreakPoint

static uint16_t breakpoint_type = QTASK_TYPE_UNDEFINED;
static ParamList* breakpoint_params;
static ListHeader breakpoint_list;
static int breakpoint_keyHeld;
static int breakpoint_switch;

static BreakPoint* BreakPoint_FromLink(ListNode* node) {
    return reinterpret_cast<BreakPoint*>(reinterpret_cast<char*>(node) - offsetof(BreakPoint, link));
}

/*
BreakPoint_Arm: marks for the event send the events that an enabled
breakpoint names while the switch is on, and unmarks every other event; sends
of unmarked events never reach the check. Called after each change to the
switch or to a breakpoint.
*/
static void BreakPoint_Arm() {
    QTask_BreakPointCheck = BreakPoint_Check;
    QTask_ClearBreakPointEvents();
    if (breakpoint_switch == 0 || breakpoint_list.head == nullptr) {
        return;
    }
    for (ListNode* node = breakpoint_list.head; node->ptNext != nullptr; node = node->ptNext) {
        BreakPoint* point = BreakPoint_FromLink(node);
        if (point->enabled && point->eventNumber >= 0) {
            QTask_SetBreakPointEvent(point->eventNumber, true);
        }
    }
}

void BreakPoint_SetEnabled(int flag) {
    breakpoint_switch = flag != 0 ? 1 : 0;
    BreakPoint_Arm();
    DebugConsole_Printf("BreakPoints %sabled.\n", flag != 0 ? "en" : "dis");
}

int BreakPoint_IsEnabled() { return breakpoint_switch; }

/*
BreakPoint_Check: the event send calls it for an event that an armed
breakpoint names. The box answers OK to carry on and Cancel to turn every
breakpoint off.
*/
void BreakPoint_Check(QTask* task, uint16_t event) {
    if (breakpoint_switch == 0) {
        return;
    }
    for (ListNode* node = breakpoint_list.head; node->ptNext != nullptr; node = node->ptNext) {
        BreakPoint* point = BreakPoint_FromLink(node);
        if (!point->enabled || point->eventNumber != event || point->taskId < 0 ||
            LevelQTaskID_GetTask(point->taskId) != task) {
            continue;
        }
        int ok = Plat_MessageBoxOkCancel("QTask breakpoint",
                                         "BreakPoint reached, press cancel to disable all breakpoints.");
        if (point->once) {
            point->enabled = 0;
        }
        if (!ok) {
            BreakPoint_SetEnabled(0);
        } else {
            BreakPoint_Arm();
        }
        return;
    }
}

static void BreakPoint_Create(QTask* task, void*) {
    BreakPoint* point = reinterpret_cast<BreakPoint*>(task);
    point->enabled = 1;
    point->once = 0;
    point->eventNumber = -1;
    point->taskId = -1;
    point->eventName[0] = '\0';
    List_AddTail(&point->link, &breakpoint_list);
}

static void BreakPoint_Delete(QTask* task, void*) {
    List_Remove(&reinterpret_cast<BreakPoint*>(task)->link);
    BreakPoint_Arm();
}

static void BreakPoint_Run(QTask*, void*) {
    bool shift = Keyboard_IsDown(0x2A) || Keyboard_IsDown(0x36);
    bool f2 = Keyboard_IsDown(0x3C) != 0;
    if (!f2) {
        breakpoint_keyHeld = 0;
        return;
    }
    if (shift && !breakpoint_keyHeld && !Keyboard_WasDown(0x3C)) {
        BreakPoint_SetEnabled(breakpoint_switch == 0);
    }
    breakpoint_keyHeld = 1;
}

struct BreakPointLookup {
    const char* name;
    int32_t number;
};

static void BreakPoint_MatchEvent(const TaskEventInfo* info, void* user) {
    BreakPointLookup* lookup = static_cast<BreakPointLookup*>(user);
    if (lookup->number < 0 && info->name != nullptr && strcasecmp(info->name, lookup->name) == 0) {
        lookup->number = info->number;
    }
}

static void BreakPoint_UpdateInternalData(QTask* task, void*) {
    BreakPoint* point = reinterpret_cast<BreakPoint*>(task);
    point->eventName[BREAKPOINT_EVENT_NAME - 1] = '\0';
    BreakPointLookup lookup{point->eventName, -1};
    TaskEvent_Enumerate(BreakPoint_MatchEvent, &lookup);
    point->eventNumber = lookup.number;
    if (lookup.number < 0) {
        std::snprintf(point->eventName, sizeof(point->eventName), "%s", "(unknown)");
    }
    if (point->taskId < 0 || point->taskId >= LEVELQTASKID_COUNT || LevelQTaskID_GetTask(point->taskId) == nullptr) {
        point->taskId = -1;
    }
    BreakPoint_Arm();
}

static void BreakPoint_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = breakpoint_params; }

void BreakPoint_Register() {
    List_Init(&breakpoint_list);
    breakpoint_keyHeld = 0;
    breakpoint_type = TaskType_Create(0, sizeof(BreakPoint), "BreakPoint", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(breakpoint_type, QTASK_EVENT_CREATE, BreakPoint_Create);
    TaskType_SetHandlerNoArg(breakpoint_type, QTASK_EVENT_DELETE, BreakPoint_Delete);
    TaskType_SetHandlerNoArg(breakpoint_type, QTASK_EVENT_RUN, BreakPoint_Run);
    TaskType_SetHandler(breakpoint_type, Param_GetUpdateInternalDataEvent(), BreakPoint_UpdateInternalData);
    TaskType_SetHandler(breakpoint_type, Param_GetParameterListEvent(), BreakPoint_GetParameterList);
    TaskType_SetHandler(breakpoint_type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    breakpoint_params = ParamList_Create(4);
    ParamList_Add(breakpoint_params, "Enabled", ParamType_GetBool8(), offsetof(BreakPoint, enabled), 7, nullptr);
    ParamList_Add(breakpoint_params, "Once", ParamType_GetBool8(), offsetof(BreakPoint, once), 7, nullptr);
    ParamList_Add(breakpoint_params, "TaskID", ParamType_GetInt32(), offsetof(BreakPoint, taskId), 7, nullptr);
    ParamList_Add(breakpoint_params, "Event", ParamType_GetString256(), offsetof(BreakPoint, eventName), 7, nullptr);
    BreakPoint_SetEnabled(1);
}

void BreakPoint_Unregister() {
    breakpoint_switch = 0;
    QTask_ClearBreakPointEvents();
    ParamList_Free(breakpoint_params);
    breakpoint_params = nullptr;
    TaskType_DeleteAndClear(&breakpoint_type);
}

uint16_t BreakPoint_GetTypeID() { return breakpoint_type; }
