// Patrol paths: the PatrolPath and PatrolPathCommand task types, the list
// of known paths and the cursor that walks a path's commands.
#include "game/patrolpath.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"

uint16_t PatrolPath_Type = QTASK_TYPE_UNDEFINED;
uint16_t PatrolPathCommand_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr std::pair<const char*, int32_t> PATROLPATH_CONSTANTS[] = {
    {"PATROLPATHCOMMAND_NONE", PATROLPATHCOMMAND_NONE},
    {"PATROLPATHCOMMAND_ANIMATION", PATROLPATHCOMMAND_ANIMATION},
    {"PATROLPATHCOMMAND_DELAY", PATROLPATHCOMMAND_DELAY},
    {"PATROLPATHCOMMAND_WALKTO", PATROLPATHCOMMAND_WALKTO},
    {"PATROLPATHCOMMAND_RUNTO", PATROLPATHCOMMAND_RUNTO},
    {"PATROLPATHCOMMAND_CROUCH", PATROLPATHCOMMAND_CROUCH},
    {"PATROLPATHCOMMAND_LOOKATNODE", PATROLPATHCOMMAND_LOOKATNODE},
    {"PATROLPATHCOMMAND_END", PATROLPATHCOMMAND_END},
    {"PATROLPATHCOMMAND_QUIT", PATROLPATHCOMMAND_QUIT},
    {"PATROLPATHCOMMAND_SETSPEED", PATROLPATHCOMMAND_SETSPEED},
    {"PATROLPATHCOMMAND_WAIT_FOR_PERSON", PATROLPATHCOMMAND_WAIT_FOR_PERSON},
    {"PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION", PATROLPATHCOMMAND_WAIT_FOR_EXPRESSION},
    {"PATROLPATHCOMMAND_SET_UPPERBODY_ANIM", PATROLPATHCOMMAND_SET_UPPERBODY_ANIM},
};

ParamList* patrolcommand_params;
ListHeader patrolpath_list;
bool patrolpath_listReady;

PatrolPath* PatrolPath_Of(QTask* task) { return reinterpret_cast<PatrolPath*>(task); }
PatrolPathCommand* PatrolPathCommand_Of(QTask* task) { return reinterpret_cast<PatrolPathCommand*>(task); }
PatrolPath* PatrolPath_FromNode(ListNode* node) {
    return reinterpret_cast<PatrolPath*>(reinterpret_cast<char*>(node) - offsetof(PatrolPath, node));
}

void PatrolPath_EnsureList() {
    if (!patrolpath_listReady) {
        List_Init(&patrolpath_list);
        patrolpath_listReady = true;
    }
}

// The commands of a path are its PatrolPathCommand children, in order.
PatrolPathCommand* PatrolPath_FirstCommand(PatrolPath* path) {
    return PatrolPathCommand_Of(Task_FindChild(&path->base.obj.task, PatrolPathCommand_Type));
}
PatrolPathCommand* PatrolPath_CommandAfter(PatrolPathCommand* command) {
    return PatrolPathCommand_Of(Task_FindNextSibling(&command->task, PatrolPathCommand_Type));
}
bool PatrolPath_IsEnd(const PatrolPathCommand* command) {
    return command != nullptr && command->command == PATROLPATHCOMMAND_END;
}

int32_t PatrolPath_CountCommands(PatrolPath* path) {
    int32_t count = 0;
    for (PatrolPathCommand* c = PatrolPath_FirstCommand(path); c != nullptr; c = PatrolPath_CommandAfter(c)) {
        count++;
    }
    return count;
}

void PatrolPath_Unlist(PatrolPath* path) {
    if (path->listed) {
        List_Remove(&path->node);
        path->listed = 0;
    }
}

// Create: the filed-object part cleared (draw queue 5); not listed, no id, no commands.
void PatrolPath_Create(QTask* task, void*) {
    PatrolPath* path = PatrolPath_Of(task);
    DynCubeObj_Init(&path->base);
    path->node.ptNext = path->node.ptPrev = nullptr;
    path->levelId = -1;
    path->commandCount = 0;
    path->listed = 0;
}

void PatrolPath_Delete(QTask* task, void*) { PatrolPath_Unlist(PatrolPath_Of(task)); }

/*
PatrolPath_UpdateInternalData: a path with a level task id is (re)appended
to the list of known paths. The commands are counted here as well as after
a load, so that a path updated without a load (a level rebuilt in place)
still knows them.
*/
void PatrolPath_UpdateInternalData(QTask* task, void*) {
    PatrolPath* path = PatrolPath_Of(task);
    int id = LevelQTaskID_Find(task);
    if (id >= 0) {
        path->levelId = id;
        PatrolPath_EnsureList();
        PatrolPath_Unlist(path);
        List_AddTail(&path->node, &patrolpath_list);
        path->listed = 1;
    }
    path->commandCount = PatrolPath_CountCommands(path);
}

void PatrolPath_UpdateAfterLoad(QTask* task, void*) {
    PatrolPath* path = PatrolPath_Of(task);
    path->commandCount = PatrolPath_CountCommands(path);
}

void PatrolPathCommand_Create(QTask* task, void*) {
    PatrolPathCommand* command = PatrolPathCommand_Of(task);
    command->nodeId = -1;
    command->command = PATROLPATHCOMMAND_NONE;
    command->parameter = -1;
    LevelExpression_Init(&command->expression);
    std::memset(command->text, 0, sizeof(command->text));
}

void PatrolPathCommand_Delete(QTask* task, void*) { LevelExpression_Free(&PatrolPathCommand_Of(task)->expression); }

// UpdateInternalData: an unknown command becomes no command; the expression is compiled for the command.
void PatrolPathCommand_UpdateInternalData(QTask* task, void*) {
    PatrolPathCommand* command = PatrolPathCommand_Of(task);
    if (command->command < PATROLPATHCOMMAND_NONE || command->command > PATROLPATHCOMMAND_LAST) {
        command->command = PATROLPATHCOMMAND_NONE;
    }
    LevelExpression_Compile(&command->expression, task);
}

void PatrolPathCommand_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = patrolcommand_params; }

}  // namespace

PatrolPath* PatrolPath_Find(int32_t pathId) {
    if (!patrolpath_listReady) {
        return nullptr;
    }
    for (ListNode* node = patrolpath_list.head; node->ptNext != nullptr; node = node->ptNext) {
        PatrolPath* path = PatrolPath_FromNode(node);
        if (path->levelId == pathId) {
            return path;
        }
    }
    return nullptr;
}

/*
PatrolPath_Start: the cursor is placed at the start index; each END before
it becomes the loop marker, as if the path had been walked there. A start
on an END moves past it: to the next command, or, when the END is the
last, to the loop marker or else the first command.
*/
void PatrolPath_Start(PatrolPathCursor* cursor, int32_t pathId, int32_t startIndex) {
    PatrolPath* path = PatrolPath_Find(pathId);
    if (path == nullptr || path->commandCount == 0) {
        cursor->path = nullptr;
        return;
    }
    cursor->path = path;
    cursor->loopMarker = nullptr;
    cursor->byte0 = 0;
    cursor->byte1 = 1;
    for (int32_t& word : cursor->user) {
        word = -1;
    }
    PatrolPathCommand* command = PatrolPath_FirstCommand(path);
    for (int32_t i = 0; command != nullptr && i < startIndex; i++) {
        if (PatrolPath_IsEnd(command)) {
            cursor->loopMarker = command;
        }
        command = PatrolPath_CommandAfter(command);
    }
    // A negative index names no command, as one past the end does.
    cursor->current = startIndex >= 0 ? command : nullptr;
    if (PatrolPath_IsEnd(cursor->current)) {
        PatrolPathCommand* after = PatrolPath_CommandAfter(cursor->current);
        if (after == nullptr) {
            after = cursor->loopMarker != nullptr ? cursor->loopMarker : PatrolPath_FirstCommand(path);
        }
        cursor->current = after;
    }
}

/*
PatrolPath_NextCommand: the command after the current one; at the end of
the list the loop marker, or the first command without one. Passing a new
END makes it the loop marker and steps past it (two ENDs in a row are a
fault in the level data); coming back to the marker itself ends the walk
(NULL, the cursor stays on the last command). So a path without END runs
round for ever, and one with an END runs its tail once.
*/
PatrolPathCommand* PatrolPath_NextCommand(PatrolPathCursor* cursor) {
    if (cursor->path == nullptr) {
        return nullptr;
    }
    PatrolPathCommand* candidate = cursor->current != nullptr ? PatrolPath_CommandAfter(cursor->current) : nullptr;
    if (candidate == nullptr) {
        candidate = cursor->loopMarker != nullptr ? cursor->loopMarker : PatrolPath_FirstCommand(cursor->path);
    }
    if (candidate == nullptr) {
        return nullptr;
    }
    if (!PatrolPath_IsEnd(candidate)) {
        cursor->current = candidate;
        return candidate;
    }
    if (candidate == cursor->loopMarker) {
        return nullptr;
    }
    cursor->current = candidate;
    cursor->loopMarker = candidate;
    PatrolPathCommand* after = PatrolPath_CommandAfter(candidate);
    if (after == nullptr) {
        return nullptr;
    }
    if (PatrolPath_IsEnd(after)) {
        PC_Fatal("END command following END command");
    }
    cursor->current = after;
    return after;
}

bool PatrolPathCommand_TestCondition(PatrolPathCommand* command) {
    LevelExpression* e = &command->expression;
    if (e->source == nullptr || e->source[0] == '\0' || !LevelExpression_IsValid(e)) {
        return false;
    }
    return static_cast<int8_t>(Script_RealToInt(LevelExpression_Evaluate(e, &command->task))) != 0;
}

int32_t PatrolPathCommand_GetCommand(const PatrolPathCommand* command) { return command->command; }
int32_t PatrolPathCommand_GetParameter(const PatrolPathCommand* command) { return command->parameter; }
int32_t PatrolPathCommand_GetNodeId(const PatrolPathCommand* command) { return command->nodeId; }
const char* PatrolPathCommand_GetText(const PatrolPathCommand* command) { return command->text; }

/*
PatrolPath_Register: the path type (a filed object that is never filed:
its world events do nothing), the list of known paths and the command
constants.
*/
void PatrolPath_Register() {
    PatrolPath_EnsureList();
    PatrolPath_Type = TaskType_Create(0, sizeof(PatrolPath), "PatrolPath", DynCubeObj_GetTypeID());
    TaskType_SetHandlerNoArg(PatrolPath_Type, QTASK_EVENT_CREATE, PatrolPath_Create);
    TaskType_SetHandlerNoArg(PatrolPath_Type, QTASK_EVENT_DELETE, PatrolPath_Delete);
    TaskType_SetHandler(PatrolPath_Type, Param_GetUpdateInternalDataEvent(), PatrolPath_UpdateInternalData);
    TaskType_SetHandler(PatrolPath_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), PatrolPath_UpdateAfterLoad);
    TaskType_SetHandler(PatrolPath_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(PatrolPath_Type, DynCubeObjRegister_Event, QTask_Nothing);
        TaskType_SetHandler(PatrolPath_Type, DynCubeObjRemove_Event, QTask_Nothing);
    }
    for (const auto& [name, value] : PATROLPATH_CONSTANTS) {
        Script_RegisterIntConstant(name, value);
    }
}

void PatrolPathCommand_Register() {
    PatrolPathCommand_Type = TaskType_Create(0, sizeof(PatrolPathCommand), "PatrolPathCommand", QTask_GetTypeID());
    const uint16_t type = PatrolPathCommand_Type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, PatrolPathCommand_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, PatrolPathCommand_Delete);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), PatrolPathCommand_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), PatrolPathCommand_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    patrolcommand_params = ParamList_Create(5);
    ParamList_Add(patrolcommand_params, "Command", ParamType_GetInt32(), offsetof(PatrolPathCommand, command),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(patrolcommand_params, "Command Parameter", ParamType_GetInt32(),
                  offsetof(PatrolPathCommand, parameter), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(patrolcommand_params, "eNodeId", ParamType_GetInt32(), offsetof(PatrolPathCommand, nodeId),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(patrolcommand_params, "Command Expression", ParamType_GetVarString(),
                  offsetof(PatrolPathCommand, expression.source), PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(patrolcommand_params, "Command Text", ParamType_GetString32(), offsetof(PatrolPathCommand, text),
                  PARAM_FLAG_SAVE, nullptr);
}

void PatrolPathCommand_Unregister() {
    ParamList_Free(patrolcommand_params);
    patrolcommand_params = nullptr;
    TaskType_DeleteAndClear(&PatrolPathCommand_Type);
}

void PatrolPath_DeleteType() {
    for (const auto& [name, value] : PATROLPATH_CONSTANTS) {
        Script_RemoveSymbol(name);
    }
    TaskType_DeleteAndClear(&PatrolPath_Type);
    // Paths left in the list (their tasks outlive the type only in a broken shutdown) are forgotten.
    patrolpath_listReady = false;
}
