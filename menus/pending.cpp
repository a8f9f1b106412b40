// Neutral stand-ins for the services of menus, HUD and options, until the menus subsystem is built.
#include "menus/pending.h"

#include "game/pending.h"
#include "core/qtask.h"
#include "game/statusmessage.h"
#include "core/qtask_core.h"
#include "menus/menuwindow.h"
#include "script/script_symbols.h"
#include <cstdio>
#include "core/file.h"
#include "app/flow.h"
#include "render/screen.h"
#include "world/viewportqtask.h"
#include "humans/humanplayer.h"
#include "render/display.h"
#include "render/viewport.h"
#include "weapons/weaponhandler.h"
#include <cstring>
#include <string>
#include <vector>

#include "render/font.h"
#include "render/sprite.h"
#include "render/textobj.h"
#include "weapons/weapontype.h"

// The natives that the shutdown list removes: registered with no effect.
static ScriptValue* Pending_NoResult(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    return Script_SetEmptyValue(result);
}



void StatusScreen_RegisterNetstats() { Script_RegisterFunction("netstats", Pending_NoResult, 0); }

// --- Start-up and shutdown steps --------------------------------------------------
// The steps of the start-up and shutdown lists that act on this module's stored
// identifiers one at a time rather than through its register or unregister
// function. A deleted type or event reads "not created" afterwards.

void StatusScreen_RemoveNetstats() { Script_RemoveSymbol("netstats"); }




