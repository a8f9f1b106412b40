// Mission objectives: the DefineComputerObjective task type and the current
// and pending objective sets.
#include "game/missionobjectives.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "script/script_symbols.h"

// Keeps track of which objective set is in force and of the state of its objectives. Each task's
// text and expressions come in through the shared parameter list, the update event compiles the
// expressions, and each run then files the task as the current or the pending set. The
// ComputerObjective_ getters read those two shared pointers, so they give nothing until a set has
// run. Registration builds the parameter list that the tasks hand out, and Unregister frees it.
uint16_t DefineComputerObjective_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The four parameter names of each objective, numbered 1 to 8.
constexpr const char* OBJECTIVE_PARAM_FORMATS[4] = {
    "Objective %d Text Resource",
    "Objective %d Link To Position",
    "Objective %d Complete Expression",
    "Objective %d Failed Expression",
};
// The longest name, "Objective 8 Complete Expression", takes 31 characters and the terminator, so
// 48 leaves room.
constexpr int OBJECTIVE_PARAM_NAME_SIZE = 48;

ParamList* objective_params;
// The names the list points at (the list does not copy them).
char objective_paramNames[COMPUTEROBJECTIVE_COUNT][4][OBJECTIVE_PARAM_NAME_SIZE];
DefineComputerObjective* objective_current;
DefineComputerObjective* objective_pending;

// The cast works because QTask is the first member of DefineComputerObjective.
DefineComputerObjective* DefineComputerObjective_Of(QTask* task) {
    return reinterpret_cast<DefineComputerObjective*>(task);
}

// An empty text and one that did not compile both count as no expression, so callers never
// evaluate an invalid one.
bool DefineComputerObjective_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// An expression's value converted to an integer and narrowed to 8 bits (sign-extended); 0 without one.
int32_t DefineComputerObjective_Value(LevelExpression* expression, QTask* task) {
    if (!DefineComputerObjective_HasExpression(expression)) {
        return 0;
    }
    // The narrowing wraps: 255 becomes -1, which still counts as true, but 256 becomes 0 and
    // counts as false.
    return static_cast<int8_t>(Script_RealToInt(LevelExpression_Evaluate(expression, task)));
}

void DefineComputerObjective_Create(QTask* task, void*) {
    DefineComputerObjective* set = DefineComputerObjective_Of(task);
    // Sets the expressions to their empty state, which the checks at run time and the frees at
    // deletion rely on, even for a task that never receives parameters.
    LevelExpression_Init(&set->validExpr);
    for (ComputerObjective& o : set->objectives) {
        std::memset(o.textResource, 0, sizeof(o.textResource));
        o.link = -1;
        LevelExpression_Init(&o.completeExpr);
        LevelExpression_Init(&o.failedExpr);
        o.isComplete = 0;
        o.isFailed = 0;
    }
}

// Delete: the expressions go, and so do both sets, whichever tasks they were.
void DefineComputerObjective_Delete(QTask* task, void*) {
    DefineComputerObjective* set = DefineComputerObjective_Of(task);
    LevelExpression_Free(&set->validExpr);
    for (ComputerObjective& o : set->objectives) {
        LevelExpression_Free(&o.completeExpr);
        LevelExpression_Free(&o.failedExpr);
    }
    // A set that lives on puts itself back into one of these pointers at its next run.
    objective_current = nullptr;
    objective_pending = nullptr;
}

void DefineComputerObjective_UpdateInternalData(QTask* task, void*) {
    DefineComputerObjective* set = DefineComputerObjective_Of(task);
    LevelExpression_Compile(&set->validExpr, task);
    for (ComputerObjective& o : set->objectives) {
        LevelExpression_Compile(&o.completeExpr, task);
        LevelExpression_Compile(&o.failedExpr, task);
    }
}

/*
DefineComputerObjective_Run: a set whose "Objectives Valid" holds (or that
has none) is the current set and evaluates its eight objectives; a set
whose validity is false is the pending one.
*/
void DefineComputerObjective_Run(QTask* task, void*) {
    DefineComputerObjective* set = DefineComputerObjective_Of(task);
    // A validity text that is empty or does not compile skips this branch, so such a set is
    // current. On the pending path the objectives are not evaluated and keep their last isComplete
    // and isFailed.
    if (DefineComputerObjective_HasExpression(&set->validExpr) &&
        DefineComputerObjective_Value(&set->validExpr, task) == 0) {
        objective_pending = set;
        return;
    }
    // When several sets are valid, the one that runs last is current. Neither pointer is cleared
    // here; each stays until another set replaces it or a set is deleted.
    objective_current = set;
    for (ComputerObjective& o : set->objectives) {
        o.isComplete = DefineComputerObjective_Value(&o.completeExpr, task);
        o.isFailed = DefineComputerObjective_Value(&o.failedExpr, task);
    }
}

void DefineComputerObjective_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = objective_params;
}

}  // namespace

// The result points into the living task. Fetch it again rather than keep it, since deleting a set
// ends its life.
ComputerObjective* ComputerObjective_GetCurrent(int n) {
    if (objective_current == nullptr || n < 0 || n >= COMPUTEROBJECTIVE_COUNT) {
        return nullptr;
    }
    return &objective_current->objectives[n];
}

ComputerObjective* ComputerObjective_GetPending(int n) {
    if (objective_pending == nullptr || n < 0 || n >= COMPUTEROBJECTIVE_COUNT) {
        return nullptr;
    }
    return &objective_pending->objectives[n];
}

DefineComputerObjective* ComputerObjective_GetCurrentSet() { return objective_current; }
DefineComputerObjective* ComputerObjective_GetPendingSet() { return objective_pending; }

void DefineComputerObjective_Register() {
    const uint16_t type =
        TaskType_Create(0, sizeof(DefineComputerObjective), "DefineComputerObjective", QTask_GetTypeID());
    DefineComputerObjective_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, DefineComputerObjective_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, DefineComputerObjective_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, DefineComputerObjective_Run);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), DefineComputerObjective_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), DefineComputerObjective_GetParameterList);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // One entry for the validity and four for each of the eight objectives: 33 in all, matching
    // the ParamList_Add calls below.
    objective_params = ParamList_Create(1 + 4 * COMPUTEROBJECTIVE_COUNT);
    ParamList_Add(objective_params, "Objectives Valid", ParamType_GetVarString(),
                  offsetof(DefineComputerObjective, validExpr.source), PARAM_FLAG_SAVE, nullptr);
    const int types[4] = {ParamType_GetString32(), ParamType_GetInt32(), ParamType_GetVarString(),
                          ParamType_GetVarString()};
    // The same k picks the name format, the type and the offset, so the three arrays must keep one
    // order. Expressions are bound by their source text, not by their compiled form.
    const size_t fields[4] = {offsetof(ComputerObjective, textResource), offsetof(ComputerObjective, link),
                              offsetof(ComputerObjective, completeExpr.source),
                              offsetof(ComputerObjective, failedExpr.source)};
    for (int n = 0; n < COMPUTEROBJECTIVE_COUNT; n++) {
        // For n = 2 and k = 1 this binds "Objective 3 Link To Position" to objectives[2].link.
        const size_t base = offsetof(DefineComputerObjective, objectives) + sizeof(ComputerObjective) * n;
        for (int k = 0; k < 4; k++) {
            std::snprintf(objective_paramNames[n][k], OBJECTIVE_PARAM_NAME_SIZE, OBJECTIVE_PARAM_FORMATS[k], n + 1);
            ParamList_Add(objective_params, objective_paramNames[n][k], types[k], static_cast<int>(base + fields[k]),
                          PARAM_FLAG_SAVE, nullptr);
        }
    }
    objective_current = objective_pending = nullptr;
}

void DefineComputerObjective_Unregister() {
    ParamList_Free(objective_params);
    objective_params = nullptr;
    objective_current = objective_pending = nullptr;
    TaskType_DeleteAndClear(&DefineComputerObjective_Type);
}
