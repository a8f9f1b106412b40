// Services of menus, HUD and options that the engine core calls before the menus subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t TextScroller_Type;
extern uint16_t StatusDisplay_Event;
extern uint16_t StatusScreen_Type;
extern uint16_t ColumnView_Type;
extern uint16_t ColumnViewColumn_Type;
void TextScroller_Register();
void StatusScreen_Register();
void ColumnView_Register();
void ColumnViewColumn_Register();
void ColumnViewColumn_Unregister();
void ColumnView_Unregister();

// --- The status screen (HUD) record -------------------------------------------------------
// The data of StatusDisplay is the StatusScreen instance: the viewport size
// of the frame, the HUD sprites and the prepared text objects by index.
// Until the HUD itself is built the sprites and texts stay NULL; the task's
// Draw sends StatusDisplay to the local player's weapon handler each frame.
struct Sprite;
struct TextObj;
enum StatusScreenSprite : int32_t {
    STATUSSPRITE_POWERBAR_BACKGROUND = 0,
    STATUSSPRITE_POWERBAR = 1,
    STATUSSPRITE_VISIBILITY_METER = 2,
    STATUSSPRITE_VISIBILITY_BAR = 3,
    STATUSSPRITE_VISIBILITY_ALERT = 4,
    STATUSSPRITE_STANCE_STANDING = 5,
    STATUSSPRITE_STANCE_RUNNING = 6,
    STATUSSPRITE_STANCE_CROUCHING = 7,
    STATUSSPRITE_STANCE_LYING = 8,
    STATUSSPRITE_STANCE_FLYING = 9,
    STATUSSPRITE_ACTION_THROWAWAY = 10,
    STATUSSPRITE_COUNT = 11,
};
enum StatusScreenText : int32_t {
    STATUSTEXT_NAME = 0,
    STATUSTEXT_SMALL = 1,
    STATUSTEXT_METER_LABEL_1 = 2,
    STATUSTEXT_METER_LABEL_2 = 3,
    STATUSTEXT_COUNT = 4,
};
struct StatusScreen {
    QTask* self;                  // the task this record belongs to
    int32_t viewWidth;            // the frame's viewport size in pixels
    int32_t viewHeight;
    Sprite* sprites[STATUSSPRITE_COUNT];
    TextObj* texts[STATUSTEXT_COUNT];
};
// A status screen under the game screen (drawn after its 3D view); NULL
// before registration. It loads the HUD sprites from "STATUSSCREEN:" (each
// one whose file is there), the four text objects on the HUD font, and the
// weapons' HUD sprites; it draws in a HUD viewport of 6 queues over the
// whole display.
QTask* StatusScreen_New(QTask* gameScreen);
// The status screen made last and not yet deleted (NULL when none).
QTask* StatusScreen_GetCurrent();
// The record of a status screen task (NULL for another task).
StatusScreen* StatusScreen_GetRecord(QTask* task);
// One frame's StatusDisplay: the size from the current viewport (the
// display when there is none), then the event to the local player, whose
// handler draws its HUD and passes the event on to its weapon handler. How
// many were sent (for tests and the tool).
void StatusScreen_SendStatusDisplay(StatusScreen* screen);
int32_t StatusScreen_GetDisplayCount();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void StatusScreen_DeleteEventAndType();
// Shows a text among the logged status messages in a colour of the status screen.
void StatusScreen_AddLoggedMessage(const char* text, int32_t colour);
void StatusScreen_RemoveNetstats();
void StatusScreen_RemoveAlias();
void TextScroller_DeleteType();


// The action menu and the game screen have their own modules.
#include "menus/actionmenu.h"
#include "menus/gamescreen.h"
