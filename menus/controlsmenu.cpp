// The controls menu's script functions and its (plain, for now) task type.
#include "menus/controlsmenu.h"

#include "core/qtask.h"
#include "script/script_symbols.h"

uint16_t ControlsMenu_Type = QTASK_TYPE_UNDEFINED;

namespace {

constexpr double CONTROLSMENU_SCROLL = CONTROLSMENU_ROWS - CONTROLSMENU_VISIBLE;  // 43

// ControlsMenu_ConvertFloatFromOffset(n): the slide bar's 0..1 of a scroll
// offset; the integer result is the real one rounded.
ScriptValue* ControlsMenu_NativeFloatFromOffset(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    double n = Script_GetArgCount(ctx) >= 1 ? Script_GetRealArg(0, ctx) : 0.0;
    double x = n / CONTROLSMENU_SCROLL;
    Script_SetRealValue(r, x);
    r->i = Script_RealToInt(x + 0.5);
    return r;
}

// ControlsMenu_ConvertOffsetFromFloat(x): x * 43 + 0.5, whose integer is the rounded offset.
ScriptValue* ControlsMenu_NativeOffsetFromFloat(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    double x = Script_GetArgCount(ctx) >= 1 ? Script_GetRealArg(0, ctx) : 0.0;
    double offset = x * CONTROLSMENU_SCROLL + 0.5;
    Script_SetRealValue(r, offset);
    r->i = Script_RealToInt(offset);
    return r;
}

}  // namespace

void ControlsMenu_Register() {
    ControlsMenu_Type = TaskType_Create(0, sizeof(QTask), "ControlsMenu", QTask_GetTypeID());
    Script_RegisterRealFunction("ControlsMenu_ConvertFloatFromOffset", ControlsMenu_NativeFloatFromOffset, -1);
    Script_RegisterRealFunction("ControlsMenu_ConvertOffsetFromFloat", ControlsMenu_NativeOffsetFromFloat, -1);
}

void ControlsMenu_RemoveConvertFloatFromOffset() { Script_RemoveSymbol("ControlsMenu_ConvertFloatFromOffset"); }
void ControlsMenu_RemoveConvertOffsetFromFloat() { Script_RemoveSymbol("ControlsMenu_ConvertOffsetFromFloat"); }
void ControlsMenu_DeleteType() { TaskType_DeleteAndClear(&ControlsMenu_Type); }
