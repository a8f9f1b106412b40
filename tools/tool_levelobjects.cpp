// The usable level objects' operations as natives of the play and world
// commands' console lines (--at, --console): thin fronts over the engine's
// own functions, under their names, so that a test or a designer can open a
// door, press a switch or complete a hack from outside the player's hands.
#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "objects/levelobjects.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "world/qobj.h"

namespace {

// The task of the level id in the first argument when it is of the type (or
// derived from it); NULL for an id out of the table, no task, another type
// or a type that is not registered.
QTask* ToolLevelObjects_Task(ScriptCallContext* call, uint16_t type) {
    if (Script_GetArgCount(call) < 1 || !TaskType_IsDefined(type)) {
        return nullptr;
    }
    const int32_t id = Script_GetIntArg(0, call);
    if (id < 0 || id >= LEVELQTASKID_COUNT) {
        return nullptr;
    }
    QTask* task = LevelQTaskID_GetTask(id);
    return task != nullptr && TaskType_IsA(task->type, type) ? task : nullptr;
}

/*
Door_Toggle(DOOR [, X, Y, Z]): flips the door's wanted state as the player's
use does, the opener standing at X, Y, Z (world units); without a point, where
the player (level id 0) stands, or at the door itself when there is no
player. 1 when DOOR named a door, else 0.
*/
ScriptValue* ToolLevelObjects_DoorToggle(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    QTask* door = ToolLevelObjects_Task(call, Door_Type);
    if (door == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    Vec3d opener = reinterpret_cast<QObj*>(door)->position;
    if (Script_GetArgCount(call) >= 4) {
        opener = Vec3d{Script_GetRealArg(1, call), Script_GetRealArg(2, call), Script_GetRealArg(3, call)};
    } else if (QTask* player = LevelQTaskID_GetTask(0); Human_IsHuman(player)) {
        opener = reinterpret_cast<QObj*>(player)->position;
    }
    Door_Toggle(door, &opener);
    return Script_SetIntValue(result, 1);
}

// The operations that take an object and the id of the client acting on it.
struct ToolLevelObjectsClientOp {
    const char* name;
    uint16_t* type;
    void (*operation)(QTask* object, int32_t clientId);
};
// Switch_Press: a press (the switch toggles at its next step); Terminal_SetHacked
// and GenericTBA_SetFinished: the completion, applied at the object's next step.
constexpr ToolLevelObjectsClientOp toollevelobjects_clientOps[] = {
    {"Switch_Press", &Switch_Type, Switch_Press},
    {"Terminal_SetHacked", &Terminal_Type, Terminal_SetHacked},
    {"GenericTBA_SetFinished", &GenericTBA_Type, GenericTBA_SetFinished},
};
constexpr uintptr_t TOOLLEVELOBJECTS_CLIENT_OPS = sizeof(toollevelobjects_clientOps) / sizeof(toollevelobjects_clientOps[0]);

/*
NAME(OBJECT [, CLIENT]) for the operations above (the symbol's value is the
row): the operation on the object by that client (0, the local player,
unless given); 1 when OBJECT named an object of the row's type, else 0.
*/
ScriptValue* ToolLevelObjects_ClientOp(ScriptValue* result, uintptr_t row, ScriptCallContext* call) {
    QTask* object = row < TOOLLEVELOBJECTS_CLIENT_OPS ? ToolLevelObjects_Task(call, *toollevelobjects_clientOps[row].type)
                                                     : nullptr;
    if (object == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    toollevelobjects_clientOps[row].operation(object, Script_GetArgCount(call) >= 2 ? Script_GetIntArg(1, call) : 0);
    return Script_SetIntValue(result, 1);
}

// Registers NAME as a native of any argument count unless the engine already has it.
void ToolLevelObjects_Register(const char* name, ScriptNative fn, uintptr_t value) {
    ScriptSymbol* existing = nullptr;
    if (!Script_FindSymbol(name, &existing)) {
        Script_RegisterSymbol(name, fn, value, -1, SCRIPT_SYMBOL_FUNCTION, SCRIPT_TYPE_INT, 0);
    }
}

// Removes NAME when it is this module's native (never the engine's own of that name).
void ToolLevelObjects_Remove(const char* name, ScriptNative fn) {
    ScriptSymbol* symbol = nullptr;
    if (Script_FindSymbol(name, &symbol) && symbol != nullptr && symbol->fn == fn) {
        Script_RemoveSymbol(name);
    }
}

}  // namespace

/*
Tool_RegisterLevelObjectNatives: the natives above, each with any number of
arguments (each checks its own). A name the engine already has is left as
it is: the engine's own native wins.
*/
void Tool_RegisterLevelObjectNatives() {
    ToolLevelObjects_Register("Door_Toggle", ToolLevelObjects_DoorToggle, 0);
    for (uintptr_t row = 0; row < TOOLLEVELOBJECTS_CLIENT_OPS; row++) {
        ToolLevelObjects_Register(toollevelobjects_clientOps[row].name, ToolLevelObjects_ClientOp, row);
    }
}

// Removes the natives this module registered.
void Tool_RemoveLevelObjectNatives() {
    ToolLevelObjects_Remove("Door_Toggle", ToolLevelObjects_DoorToggle);
    for (const ToolLevelObjectsClientOp& op : toollevelobjects_clientOps) {
        ToolLevelObjects_Remove(op.name, ToolLevelObjects_ClientOp);
    }
}
