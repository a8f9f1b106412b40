// Services of menus, HUD and options that the engine core calls before the menus subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t DrawActionItem_Event;
extern uint16_t ActionMenuScreen_Type;
extern uint16_t TextScroller_Type;
extern uint16_t StatusDisplay_Event;
extern uint16_t StatusScreen_Type;
extern uint16_t GameScreen_Type;
extern uint16_t ColumnView_Type;
extern uint16_t ColumnViewColumn_Type;
void ActionMenuScreen_Register();
void TextScroller_Register();
void StatusScreen_Register();
void GameScreen_Register();
void ColumnView_Register();
void ColumnViewColumn_Register();
void ColumnViewColumn_Unregister();
void ColumnView_Unregister();
void GameScreen_Unregister();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void StatusScreen_DeleteEventAndType();
// Shows a text among the logged status messages in a colour of the status screen.
void StatusScreen_AddLoggedMessage(const char* text, int32_t colour);
void StatusScreen_RemoveNetstats();
void StatusScreen_RemoveAlias();
void TextScroller_DeleteType();
void DrawActionItem_DeleteEvent();
void ActionMenuScreen_DeleteType();


// --- The action menu -------------------------------------------------------------------------
// The action menu the player's activation fills: an object offered with an
// action (0: none) and the second weapon type; the step's update; clearing.
// Until the menu is built calls are counted, and nothing is ever selected.
struct WeaponType;
void ActionMenu_SetAction(QTask* object, int32_t action, WeaponType* secondWeapon);
void ActionMenu_Update();
void ActionMenu_Clear();
int ActionMenu_IsSelected(QTask* object, int32_t action);
void ActionMenu_Draw();
int ActionMenu_GetClearCount();

// --- The game screen and the mission score (the game session's calls) --------------------
// Until the HUD exists the game screen is one full-screen ViewportQTask of
// the world through the game's view record, under a GameScreen task made
// under `parent`; the listener is the viewport's microphone (NULL: none).
struct CubeWorld;
struct FirstPersonView;
QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view);
QTask* GameScreen_GetViewport(QTask* gameScreen);
void GameScreen_SetListener(QTask* gameScreen, QTask* microphone);
