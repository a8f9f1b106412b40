// Sequences of level commands: the SequenceCommand task type, its event
// RunSequenceCommand and the script function SequenceCommand_SetCommand.
#include "game/sequencecommand.h"

#include <cstddef>
#include <initializer_list>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_symbols.h"

uint16_t SequenceCommand_Type = QTASK_TYPE_UNDEFINED;
uint16_t RunSequenceCommand_Event = QTASK_EVENT_UNDEFINED;

namespace {

ParamList* sequence_params;
ParamList* sequence_saved;
// The leader whose current command is being run; NULL outside that dispatch.
SequenceCommand* sequence_running;

SequenceCommand* SequenceCommand_Of(QTask* task) { return reinterpret_cast<SequenceCommand*>(task); }

// An expression counts only when it has both a source text and a compiled form.
bool SequenceCommand_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// An expression's truth: its value converted to an integer (out-of-range reals saturate) is not 0.
bool SequenceCommand_Holds(LevelExpression* expression, QTask* task) {
    return Script_RealToInt(LevelExpression_Evaluate(expression, task)) != 0;
}

/*
SequenceCommand_SetCursor: the leader's cursor names the task (NULL: empty,
and the reference goes back to the task system's pool). A cursor that
moves from command to command keeps its reference and only points it
elsewhere.
*/
void SequenceCommand_SetCursor(SequenceCommand* leader, QTask* task) {
    if (task == nullptr) {
        if (leader->cursor != nullptr) {
            Task_ReleaseRef(leader->cursor);
            leader->cursor = nullptr;
        }
        return;
    }
    if (leader->cursor == nullptr) {
        leader->cursor = Task_NewRef(task);
        return;
    }
    QTaskRef_SetTask(leader->cursor, task);
}

void SequenceCommand_FreeCursor(SequenceCommand* command) {
    if (command->cursor != nullptr) {
        Task_ReleaseRef(command->cursor);
        command->cursor = nullptr;
    }
}

void SequenceCommand_Create(QTask* task, void*) {
    SequenceCommand* command = SequenceCommand_Of(task);
    for (LevelExpression* e : {&command->isRunExpr, &command->runExpr, &command->isNextExpr, &command->nextExpr}) {
        LevelExpression_Init(e);
    }
    command->cursor = nullptr;
    command->stopped = 0;
}

void SequenceCommand_Delete(QTask* task, void*) {
    SequenceCommand* command = SequenceCommand_Of(task);
    if (sequence_running == command) {
        sequence_running = nullptr;
    }
    SequenceCommand_FreeCursor(command);
    for (LevelExpression* e : {&command->isRunExpr, &command->runExpr, &command->isNextExpr, &command->nextExpr}) {
        LevelExpression_Free(e);
    }
}

// UpdateInternalData: the cursor starts again from the leader; the expressions are compiled for this command.
void SequenceCommand_UpdateInternalData(QTask* task, void*) {
    SequenceCommand* command = SequenceCommand_Of(task);
    SequenceCommand_FreeCursor(command);
    for (LevelExpression* e : {&command->isRunExpr, &command->runExpr, &command->isNextExpr, &command->nextExpr}) {
        LevelExpression_Compile(e, task);
    }
}

/*
SequenceCommand_Run: each step only the leader acts, and only while it is
not stopped: the command its cursor names (the leader when the cursor is
empty or its command is gone) receives RunSequenceCommand with the leader
as the running one, so that SequenceCommand_SetCommand knows whose cursor
to move.
*/
void SequenceCommand_Run(QTask* task, void*) {
    SequenceCommand* command = SequenceCommand_Of(task);
    if (SequenceCommand_GetLeader(command) != command || command->stopped) {
        return;
    }
    if (QTaskRef_GetTask(command->cursor) == nullptr) {
        SequenceCommand_SetCursor(command, task);
    }
    QTask* current = QTaskRef_GetTask(command->cursor);
    SequenceCommand* outer = sequence_running;
    sequence_running = command;
    Task_SendEventNoArg(current, RunSequenceCommand_Event);
    sequence_running = outer;
}

/*
SequenceCommand_RunCommand: a command runs only while its "IsRun
Expression" holds (a command without one never runs): its "Run Expression",
then, when "IsNext Expression" holds, its "Next Expression", which usually
moves the sequence on.
*/
void SequenceCommand_RunCommand(QTask* task, void*) {
    SequenceCommand* command = SequenceCommand_Of(task);
    if (!SequenceCommand_HasExpression(&command->isRunExpr) || !SequenceCommand_Holds(&command->isRunExpr, task)) {
        return;
    }
    if (SequenceCommand_HasExpression(&command->runExpr)) {
        LevelExpression_Evaluate(&command->runExpr, task);
    }
    if (SequenceCommand_HasExpression(&command->isNextExpr) && SequenceCommand_Holds(&command->isNextExpr, task) &&
        SequenceCommand_HasExpression(&command->nextExpr)) {
        LevelExpression_Evaluate(&command->nextExpr, task);
    }
}

void SequenceCommand_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = sequence_params; }
void SequenceCommand_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = sequence_saved;
}

/*
SequenceCommand_NativeSetCommand ([command]): moves the cursor of the
sequence being run. No argument or SEQUENCECOMMAND_NEXT: the next command
after the current one, or empty after the last (the next step starts again
at the leader). A level task id of a SequenceCommand: that command. Anything
else (SEQUENCECOMMAND_STOP, other negatives, ids from 4096 up, an id of
another type or of no task): the sequence stops for good. Outside a run it
does nothing.
*/
ScriptValue* SequenceCommand_NativeSetCommand(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    SequenceCommand* leader = sequence_running;
    if (leader == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    int32_t target = Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : SEQUENCECOMMAND_NEXT;
    if (target == SEQUENCECOMMAND_NEXT) {
        QTask* current = QTaskRef_GetTask(leader->cursor);
        if (current == nullptr) {
            current = &leader->task;
        }
        SequenceCommand_SetCursor(leader, Task_FindNextSibling(current, SequenceCommand_Type));
        return Script_SetIntValue(result, 0);
    }
    QTask* task = target >= 0 && target < LEVELQTASKID_COUNT ? LevelQTaskID_GetTask(target) : nullptr;
    if (task != nullptr && task->type == SequenceCommand_Type) {
        SequenceCommand_SetCursor(leader, task);
    } else {
        leader->stopped = 1;
    }
    return Script_SetIntValue(result, 0);
}

}  // namespace

SequenceCommand* SequenceCommand_GetLeader(SequenceCommand* command) {
    QTask* parent = command->task.parent;
    if (parent == nullptr) {
        return command;
    }
    return SequenceCommand_Of(Task_FindChild(parent, SequenceCommand_Type));
}

SequenceCommand* SequenceCommand_GetCurrent(SequenceCommand* leader) {
    QTask* task = QTaskRef_GetTask(leader->cursor);
    return task != nullptr ? SequenceCommand_Of(task) : leader;
}

void SequenceCommand_Register() {
    SequenceCommand_Type = TaskType_Create(0, sizeof(SequenceCommand), "SequenceCommand", QTask_GetTypeID());
    RunSequenceCommand_Event = TaskEvent_CreateNoArg(SequenceCommand_Type, "RunSequenceCommand");
    TaskType_SetHandlerNoArg(SequenceCommand_Type, QTASK_EVENT_CREATE, SequenceCommand_Create);
    TaskType_SetHandlerNoArg(SequenceCommand_Type, QTASK_EVENT_DELETE, SequenceCommand_Delete);
    TaskType_SetHandlerNoArg(SequenceCommand_Type, QTASK_EVENT_RUN, SequenceCommand_Run);
    TaskType_SetHandlerNoArg(SequenceCommand_Type, RunSequenceCommand_Event, SequenceCommand_RunCommand);
    TaskType_SetHandler(SequenceCommand_Type, Param_GetUpdateInternalDataEvent(), SequenceCommand_UpdateInternalData);
    TaskType_SetHandler(SequenceCommand_Type, Param_GetParameterListEvent(), SequenceCommand_GetParameterList);
    TaskType_SetHandler(SequenceCommand_Type, Serialize_GetSerializeParameterListEvent(),
                        SequenceCommand_GetSerializeParameterList);
    TaskType_SetHandler(SequenceCommand_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    sequence_params = ParamList_Create(4);
    const int expression = ParamType_GetVarString();
    ParamList_Add(sequence_params, "IsRun Expression", expression, offsetof(SequenceCommand, isRunExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(sequence_params, "Run Expression", expression, offsetof(SequenceCommand, runExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(sequence_params, "IsNext Expression", expression, offsetof(SequenceCommand, isNextExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(sequence_params, "Next Expression", expression, offsetof(SequenceCommand, nextExpr.source),
                  PARAM_FLAG_SAVE, nullptr);
    sequence_saved = ParamList_Create(2);
    ParamList_Add(sequence_saved, "isExploded", ParamType_GetBool8(), offsetof(SequenceCommand, stopped),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(sequence_saved, "ptQTaskRef", SerializeQTaskRef_GetType(), offsetof(SequenceCommand, cursor),
                  PARAM_FLAG_SAVE, nullptr);
    Script_RegisterIntConstant("SEQUENCECOMMAND_NEXT", SEQUENCECOMMAND_NEXT);
    Script_RegisterIntConstant("SEQUENCECOMMAND_STOP", SEQUENCECOMMAND_STOP);
    Script_RegisterIntFunction("SequenceCommand_SetCommand", SequenceCommand_NativeSetCommand, -1);
    sequence_running = nullptr;
}

void SequenceCommand_Unregister() {
    for (const char* name : {"SEQUENCECOMMAND_NEXT", "SEQUENCECOMMAND_STOP", "SequenceCommand_SetCommand"}) {
        Script_RemoveSymbol(name);
    }
    ParamList_Free(sequence_saved);
    ParamList_Free(sequence_params);
    sequence_saved = sequence_params = nullptr;
    TaskEvent_DeleteAndClear(&RunSequenceCommand_Event);
    TaskType_DeleteAndClear(&SequenceCommand_Type);
}
