// Test support for the value widget suites (see widget_test.h).
#include "widget_test.h"

#include "script/script_symbols.h"

namespace tv {

std::vector<int32_t>& WidgetHits() {
    static std::vector<int32_t> hits;
    return hits;
}

static ScriptValue* WidgetTest_Hit(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // A call without arguments is recorded as 0, so the number of hits still equals the number of
    // calls.
    WidgetHits().push_back(Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : 0);
    return Script_SetIntValue(result, 1);
}

void WidgetHits_Register() {
    // The list lives as long as the program, so hits from an earlier test are dropped here.
    WidgetHits().clear();
    Script_RegisterIntFunction("WidgetTest_Hit", WidgetTest_Hit, -1);
}

void WidgetHits_Remove() { Script_RemoveSymbol("WidgetTest_Hit"); }

}  // namespace tv
