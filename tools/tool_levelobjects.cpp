// The usable level objects' operations as natives of the play and world
// commands' console lines (--at, --console): thin fronts over the engine's
// own functions, under their names, so that a test or a designer can open a
// door, press a switch or complete a hack from outside the player's hands.
#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "objects/pending.h"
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

// The client id of a press or completion: the second argument, 0 (the local player) without one.
int32_t ToolLevelObjects_Client(ScriptCallContext* call) {
    return Script_GetArgCount(call) >= 2 ? Script_GetIntArg(1, call) : 0;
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

// Switch_Press(SWITCH [, CLIENT]): a press by that client (0 the local player); 1 when SWITCH named a switch.
ScriptValue* ToolLevelObjects_SwitchPress(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    QTask* sw = ToolLevelObjects_Task(call, Switch_Type);
    if (sw == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    Switch_Press(sw, ToolLevelObjects_Client(call));
    return Script_SetIntValue(result, 1);
}

// Terminal_SetHacked(TERMINAL [, CLIENT]): the hack completed by that client, applied on the terminal's next step.
ScriptValue* ToolLevelObjects_TerminalSetHacked(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    QTask* terminal = ToolLevelObjects_Task(call, Terminal_Type);
    if (terminal == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    Terminal_SetHacked(terminal, ToolLevelObjects_Client(call));
    return Script_SetIntValue(result, 1);
}

// GenericTBA_SetFinished(OBJECT [, CLIENT]): the timed action completed, applied on the object's next step.
ScriptValue* ToolLevelObjects_GenericTBASetFinished(ScriptValue* result, uintptr_t, ScriptCallContext* call) {
    QTask* object = ToolLevelObjects_Task(call, GenericTBA_Type);
    if (object == nullptr) {
        return Script_SetIntValue(result, 0);
    }
    GenericTBA_SetFinished(object, ToolLevelObjects_Client(call));
    return Script_SetIntValue(result, 1);
}

struct ToolLevelObjectsNative {
    const char* name;
    ScriptNative fn;
};
constexpr ToolLevelObjectsNative toollevelobjects_natives[] = {
    {"Door_Toggle", ToolLevelObjects_DoorToggle},
    {"Switch_Press", ToolLevelObjects_SwitchPress},
    {"Terminal_SetHacked", ToolLevelObjects_TerminalSetHacked},
    {"GenericTBA_SetFinished", ToolLevelObjects_GenericTBASetFinished},
};

}  // namespace

/*
Tool_RegisterLevelObjectNatives: the natives above, each with any number of
arguments (each checks its own). A name the engine already has is left as
it is: the engine's own native wins.
*/
void Tool_RegisterLevelObjectNatives() {
    for (const ToolLevelObjectsNative& native : toollevelobjects_natives) {
        ScriptSymbol* existing = nullptr;
        if (!Script_FindSymbol(native.name, &existing)) {
            Script_RegisterIntFunction(native.name, native.fn, -1);
        }
    }
}

// Removes the natives this module registered (never the engine's own of the same name).
void Tool_RemoveLevelObjectNatives() {
    for (const ToolLevelObjectsNative& native : toollevelobjects_natives) {
        if (Script_FindSymbolNameByFunction(native.fn) != nullptr) {
            Script_RemoveSymbol(native.name);
        }
    }
}
