// Edit variables: the EditVariable task type.
#include "menus/editvariable.h"

#include <cstddef>
#include <cstdio>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "script/script_symbols.h"

// Keeps one 32-bit integer per task, which scripts reach by name and which each run changes
// through two level expressions. The parameters fill in the expressions' source strings, the
// update event compiles them, and Run then evaluates the ones that are set and valid. The script
// symbol points at the value inside the task, so symbolsRegistered and symbolName record what was
// published and let Delete take it back before the task goes.
uint16_t EditVariable_Type = QTASK_TYPE_UNDEFINED;

namespace {

ParamList* editvariable_params;
ParamList* editvariable_saved;

EditVariable* EditVariable_Of(QTask* task) { return reinterpret_cast<EditVariable*>(task); }

// The source pointer is tested before its first character, and a blank or invalid expression makes
// Run leave the value alone.
bool EditVariable_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// An expression's value as a whole number: truncated toward zero, saturating beyond 32 bits.
int32_t EditVariable_Whole(LevelExpression* expression, QTask* task) {
    return Script_RealToInt(LevelExpression_Evaluate(expression, task));
}

// The variable wraps round at 32 bits rather than overflowing.
int32_t EditVariable_Add(int32_t a, int32_t b) {
    // Added as unsigned because signed overflow is undefined in C++; 2147483647 plus 1 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void EditVariable_RemoveSymbols(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    if (!v->symbolsRegistered) {
        return;
    }
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    // The name is rebuilt from the stored symbolName rather than asked for again, so a task
    // renamed since then still removes the symbol it published.
    std::snprintf(name, sizeof(name), "%s.nValue", v->symbolName);
    Script_RemoveSymbol(name);
    v->symbolsRegistered = 0;
}

// Once per variable: "%s.nValue" under its unique name.
void EditVariable_RegisterSymbols(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    if (v->symbolsRegistered) {
        return;
    }
    QTask_GetUniqueName(task, v->symbolName, sizeof(v->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    std::snprintf(name, sizeof(name), "%s.nValue", v->symbolName);
    Script_RegisterTaskIntVariable(name, &v->value);
    v->symbolsRegistered = 1;
}

// The flag must start at 0, or the first registration would be skipped and nothing published; the
// expressions are initialised so that Delete can free them even if no source was set.
void EditVariable_Create(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    v->position = {0, 0, 0};
    v->value = 0;
    LevelExpression_Init(&v->add);
    LevelExpression_Init(&v->sub);
    v->symbolsRegistered = 0;
    v->symbolName[0] = '\0';
}

void EditVariable_Delete(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    // Its variable goes with it, whether or not it still holds its level task id: the variable
    // points into this task.
    if (LevelQTaskID_Find(task) >= 0 || v->symbolsRegistered) {
        // Sent as an event so that the type's own handler does the removal; the flag it clears
        // turns a repeated removal into a no-op.
        Task_SendEvent(task, QTask_GetRemoveLevelScriptSymbolsEvent(), nullptr);
    }
    LevelExpression_Free(&v->add);
    LevelExpression_Free(&v->sub);
}

// Run: value += Add, then value -= Sub, each truncated to a whole number; an expression not set counts nothing.
void EditVariable_Run(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    // With value 10, Add 2.9 and Sub 1.5, the value goes to 12 and then to 11. Add is stored
    // before Sub is evaluated, so a Sub expression that reads this variable sees 12.
    if (EditVariable_HasExpression(&v->add)) {
        v->value = EditVariable_Add(v->value, EditVariable_Whole(&v->add, task));
    }
    if (EditVariable_HasExpression(&v->sub)) {
        int32_t sub = EditVariable_Whole(&v->sub, task);
        v->value = static_cast<int32_t>(static_cast<uint32_t>(v->value) - static_cast<uint32_t>(sub));
    }
}

// The parameters write only the source strings, so a new Add or Sub text has to be compiled here
// before Run can use it.
void EditVariable_UpdateInternalData(QTask* task, void*) {
    EditVariable* v = EditVariable_Of(task);
    LevelExpression_Compile(&v->add, task);
    LevelExpression_Compile(&v->sub, task);
}

void EditVariable_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = editvariable_params; }
void EditVariable_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = editvariable_saved;
}

}  // namespace

void EditVariable_Register() {
    const uint16_t type = TaskType_Create(0, sizeof(EditVariable), "EditVariable", EditorRigidObj_GetTypeID());
    EditVariable_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, EditVariable_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, EditVariable_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, EditVariable_Run);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), EditVariable_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), EditVariable_GetParameterList);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(), EditVariable_GetSerializeParameterList);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), EditVariable_RegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), EditVariable_RemoveSymbols);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
    editvariable_params = ParamList_Create(4);
    ParamList_Add(editvariable_params, "Position", ParamType_GetObjectPos(), offsetof(EditVariable, position),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(editvariable_params, "Initial value", ParamType_GetInt32(), offsetof(EditVariable, value),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(editvariable_params, "Add", ParamType_GetVarString(), offsetof(EditVariable, add.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(editvariable_params, "Sub", ParamType_GetVarString(), offsetof(EditVariable, sub.source),
                  PARAM_FLAG_SAVE, nullptr);
    // The serialize list carries the value alone; position and expressions are left to the
    // parameter list above. Both lists address the same field, so once the task has run, what is
    // stored as the initial value is the current one.
    editvariable_saved = ParamList_Create(1);
    ParamList_Add(editvariable_saved, "Initial value", ParamType_GetInt32(), offsetof(EditVariable, value),
                  PARAM_FLAG_SAVE, nullptr);
}

void EditVariable_Unregister() {
    ParamList_Free(editvariable_saved);
    ParamList_Free(editvariable_params);
    editvariable_saved = editvariable_params = nullptr;
    TaskType_DeleteAndClear(&EditVariable_Type);
}
