// Services of menus, HUD and options that the engine core calls before the menus subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"

struct QTask;

// --- The status screen (HUD) and its text scrollers ------------------------------------------
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
// The script's network statistics switch (no effect until the multiplayer HUD).
void StatusScreen_RegisterNetstats();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void StatusScreen_RemoveNetstats();


// The action menu and the game screen have their own modules.
#include "menus/actionmenu.h"
#include "menus/gamescreen.h"
