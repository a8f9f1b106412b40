// Conditional containers: the ConditionalContainer task type.
#include "game/conditionalcontainer.h"
#include "game/computerobject.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "game/game.h"
#include "script/script_symbols.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// Implements a container task that switches its children on and off by a condition. Each run step
// evaluates the condition into isRun, brings the children into the world or takes them out to
// match, runs them while it holds, and evaluates a start or stop expression when the value flips.
// The handlers share two flags: isRun holds the last result, and childrenRegistered tells whether
// the children are filed, so a run step sends nothing twice. Registration creates the type, binds
// its handlers and builds the parameter lists; unregistration frees them again.
uint16_t ConditionalContainer_Type = QTASK_TYPE_UNDEFINED;

namespace {

// The registration mode the container files its children with.
constexpr uintptr_t CONDCONTAINER_REGISTER_MODE = 2;

// One pair of lists serves the whole type: the first describes the editable expressions, the
// second the run state kept in a save. The handlers hand out these pointers themselves, so the
// lists must live as long as the type.
ParamList* condcontainer_params;
ParamList* condcontainer_saved;

// Unchecked cast, so the task must be a ConditionalContainer; the handlers using it are bound to
// that type.
ConditionalContainer* ConditionalContainer_Of(QTask* task) { return reinterpret_cast<ConditionalContainer*>(task); }

// The null test must come before the look at the first character. An expression that fails here is
// skipped by its caller, so an empty field means "do nothing", not "false".
bool ConditionalContainer_HasExpression(const LevelExpression* expression) {
    return expression->source != nullptr && expression->source[0] != '\0' && LevelExpression_IsValid(expression);
}

// The children are filed in the current level's world.
void ConditionalContainer_RegisterChildren(QTask* task) {
    // Sends only: childrenRegistered is left to the caller, which lets the restore step file the
    // children without losing the saved flag.
    DynCubeObjRegisterData record{0, Game_GetCurrentWorld(), CONDCONTAINER_REGISTER_MODE};
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, &record);
}

void ConditionalContainer_RemoveChildren(QTask* task) {
    DynCubeObjRemoveData record{Game_GetCurrentWorld()};
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, &record);
}

void ConditionalContainer_RemoveSymbols(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    if (!c->symbolsRegistered) {
        return;
    }
    // The 16 extra bytes leave room for ".isRun", six characters, and the terminator.
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    // Built from the name stored at registration, not from a fresh unique name, so the symbol
    // removed is the one that was added even if the task's name would now come out differently.
    std::snprintf(name, sizeof(name), "%s.isRun", c->symbolName);
    Script_RemoveSymbol(name);
    c->symbolsRegistered = 0;
}

// Once per container: "%s.isRun" under its unique name.
void ConditionalContainer_RegisterSymbols(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    if (c->symbolsRegistered) {
        return;
    }
    QTask_GetUniqueName(task, c->symbolName, sizeof(c->symbolName));
    char name[QTASK_UNIQUE_NAME_SIZE + 16];
    std::snprintf(name, sizeof(name), "%s.isRun", c->symbolName);
    // The script system gets the address of isRun, so the symbol must be removed before this
    // task's memory goes away.
    Script_RegisterBoolVariable(name, &c->isRun);
    c->symbolsRegistered = 1;
}

// Create: the container's own part, empty expressions, not running; the children start filed.
void ConditionalContainer_Create(QTask* task, void* data) {
    TaskType_CallBaseHandler(ConditionalContainer_Type, QTASK_EVENT_CREATE, task, data);
    ConditionalContainer* c = ConditionalContainer_Of(task);
    for (LevelExpression* e : {&c->condition, &c->runAtStart, &c->runAtStop}) {
        LevelExpression_Init(e);
    }
    c->isRun = 0;
    c->symbolsRegistered = 0;
    // Starting at 1 makes a first step with a false condition send the removal, while a first step
    // with a true one goes straight to running the children.
    c->childrenRegistered = 1;
    c->symbolName[0] = '\0';
}

void ConditionalContainer_Delete(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    // Its variable goes with it, whether or not it still holds its level task id: the variable
    // points into this task.
    ConditionalContainer_RemoveSymbols(task, nullptr);
    for (LevelExpression* e : {&c->condition, &c->runAtStart, &c->runAtStop}) {
        LevelExpression_Free(e);
    }
}

/*
ConditionalContainer_Run: the condition (when valid) sets is-run, narrowed
to 8 bits. While it holds the children are filed (once) and run; while it
does not they are taken out of the world. The edge from not running to
running evaluates "Run at start", the edge back "Run at stop".
*/
void ConditionalContainer_Run(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    // Taken before the condition is evaluated, as the edge tests below compare the old value with
    // the new one.
    const int8_t wasRun = c->isRun;
    // Without a usable condition isRun keeps its value, so a newly created container with an empty
    // condition stays stopped.
    if (ConditionalContainer_HasExpression(&c->condition)) {
        // Only the low 8 bits count: an integer result of 256 becomes 0 and stops the container,
        // while 257 becomes 1 and runs it.
        c->isRun = static_cast<int8_t>(Script_RealToInt(LevelExpression_Evaluate(&c->condition, task)));
    }
    if (c->isRun) {
        // Filing comes before the run event, so children returning to the world are in it when
        // they take their first step.
        if (!c->childrenRegistered) {
            ConditionalContainer_RegisterChildren(task);
            c->childrenRegistered = 1;
        }
        Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr);
    } else if (c->childrenRegistered) {
        ConditionalContainer_RemoveChildren(task);
        c->childrenRegistered = 0;
    }
    // The edges are handled last: "Run at start" sees children that have already been filed and
    // run once, "Run at stop" sees them already taken out.
    if (!wasRun && c->isRun) {
        if (ConditionalContainer_HasExpression(&c->runAtStart)) {
            LevelExpression_Evaluate(&c->runAtStart, task);
        }
    } else if (wasRun && !c->isRun) {
        if (ConditionalContainer_HasExpression(&c->runAtStop)) {
            LevelExpression_Evaluate(&c->runAtStop, task);
        }
    }
}

// The parameter list exposes just the source texts, so the expressions have to be compiled again
// here for a changed text to take effect.
void ConditionalContainer_UpdateInternalData(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    for (LevelExpression* e : {&c->condition, &c->runAtStart, &c->runAtStop}) {
        LevelExpression_Compile(e, task);
    }
}

// The world files the container: only a running container passes it on to its children.
void ConditionalContainer_OnRegister(QTask* task, void* data) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    if (c->isRun && !c->childrenRegistered) {
        // Passes on the caller's record, world included, where a run step builds its own for the
        // current world.
        Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
        c->childrenRegistered = 1;
    }
}

void ConditionalContainer_OnRemove(QTask* task, void* data) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    if (c->childrenRegistered) {
        Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
        c->childrenRegistered = 0;
    }
    // Clearing this skips "Run at stop", and the next step whose condition holds counts as a new
    // start: it files the children and evaluates "Run at start" again.
    c->isRun = 0;
}

// The map computer draws only the children that are in the world.
void ConditionalContainer_OnDrawComputerObject(QTask* task, void* data) {
    if (ConditionalContainer_Of(task)->childrenRegistered) {
        Task_SendEventToChildren(task, DrawComputerObject_Event, data);
    }
}

// Forwarded whatever the two flags say, so children that are out of the world receive it too; the
// same goes for the two handlers below.
void ConditionalContainer_OnMagicObjEnter(QTask* task, void* data) {
    Task_SendEventToChildren(task, MagicObjEnter_Event, data);
}
void ConditionalContainer_OnUpdateAttachment(QTask* task, void* data) {
    Task_SendEventToChildren(task, UpdateAttachment_Event, data);
}
void ConditionalContainer_OnParentChanged(QTask* task, void*) {
    Task_SendEventToChildren(task, QTASK_EVENT_PARENTCHANGED, nullptr);
}

/*
ConditionalContainer_DeSerializeDone: the children follow the restored
flag: they are filed, then taken out again when the saved container had
them out.
*/
void ConditionalContainer_DeSerializeDone(QTask* task, void*) {
    ConditionalContainer* c = ConditionalContainer_Of(task);
    ConditionalContainer_RegisterChildren(task);
    // The flag itself stays as loaded. With a saved 0 the children get a filing and then a
    // removal, and the next step with a true condition files them again.
    if (!c->childrenRegistered) {
        ConditionalContainer_RemoveChildren(task);
    }
}

void ConditionalContainer_GetParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = condcontainer_params;
}
void ConditionalContainer_GetSerializeParameterList(QTask*, void* data) {
    *static_cast<ParamList**>(data) = condcontainer_saved;
}

}  // namespace

void ConditionalContainer_Register() {
    // The type must exist first, since every handler below is bound to its id.
    const uint16_t type = TaskType_Create(0, sizeof(ConditionalContainer), "ConditionalContainer", Container_GetTypeID());
    ConditionalContainer_Type = type;
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_CREATE, ConditionalContainer_Create);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_DELETE, ConditionalContainer_Delete);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_RUN, ConditionalContainer_Run);
    TaskType_SetHandlerNoArg(type, QTASK_EVENT_PARENTCHANGED, ConditionalContainer_OnParentChanged);
    TaskType_SetHandler(type, Param_GetUpdateInternalDataEvent(), ConditionalContainer_UpdateInternalData);
    TaskType_SetHandler(type, Param_GetParameterListEvent(), ConditionalContainer_GetParameterList);
    TaskType_SetHandler(type, Serialize_GetSerializeParameterListEvent(),
                        ConditionalContainer_GetSerializeParameterList);
    TaskType_SetHandler(type, Serialize_GetDeSerializeDoneEvent(), ConditionalContainer_DeSerializeDone);
    TaskType_SetHandler(type, QTask_GetRegisterLevelScriptSymbolsEvent(), ConditionalContainer_RegisterSymbols);
    TaskType_SetHandler(type, QTask_GetRemoveLevelScriptSymbolsEvent(), ConditionalContainer_RemoveSymbols);
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // Events still undefined at this point get no handler, so their makers have to run before this
    // registration. The map event is the exception, as its binding can be repeated later.
    if (DynCubeObjRegister_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, DynCubeObjRegister_Event, ConditionalContainer_OnRegister);
        TaskType_SetHandler(type, DynCubeObjRemove_Event, ConditionalContainer_OnRemove);
    }
    ConditionalContainer_BindMapEvents();
    if (MagicObjEnter_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, MagicObjEnter_Event, ConditionalContainer_OnMagicObjEnter);
    }
    if (UpdateAttachment_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(type, UpdateAttachment_Event, ConditionalContainer_OnUpdateAttachment);
    }
    // Starts from the base container's parameters; the 3 matches the expressions added below, as
    // the 2 further down matches the saved flags. Keep the counts in step with the entries.
    condcontainer_params = ParamList_CreateFromType(Container_GetTypeID(), 3);
    const int expression = ParamType_GetVarString();
    ParamList_Add(condcontainer_params, "Condition", expression, offsetof(ConditionalContainer, condition.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(condcontainer_params, "Run at start", expression, offsetof(ConditionalContainer, runAtStart.source),
                  PARAM_FLAG_SAVE, nullptr);
    ParamList_Add(condcontainer_params, "Run at stop", expression, offsetof(ConditionalContainer, runAtStop.source),
                  PARAM_FLAG_SAVE, nullptr);
    condcontainer_saved = ParamList_Create(2);
    ParamList_Add(condcontainer_saved, "isChildrenRegistered", ParamType_GetBool8(),
                  offsetof(ConditionalContainer, childrenRegistered), PARAM_FLAG_SAVE, nullptr);
    // Saving isRun keeps a load from looking like a start: with 1 restored and the condition still
    // true, the next step finds no edge and does not evaluate "Run at start" again.
    ParamList_Add(condcontainer_saved, "isRun", ParamType_GetBool8(), offsetof(ConditionalContainer, isRun),
                  PARAM_FLAG_SAVE, nullptr);
}

// The map computer's event is made after the container type: its maker binds it here too.
void ConditionalContainer_BindMapEvents() {
    // Works in either order: a call made while one of the two ids is undefined does nothing, and
    // the later call binds the handler.
    if (ConditionalContainer_Type != QTASK_TYPE_UNDEFINED && DrawComputerObject_Event != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandler(ConditionalContainer_Type, DrawComputerObject_Event,
                            ConditionalContainer_OnDrawComputerObject);
    }
}

void ConditionalContainer_Unregister() {
    ParamList_Free(condcontainer_saved);
    ParamList_Free(condcontainer_params);
    // Clears both pointers so that neither is left aimed at a freed list.
    condcontainer_saved = condcontainer_params = nullptr;
    TaskType_DeleteAndClear(&ConditionalContainer_Type);
}
