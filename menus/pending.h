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
extern uint16_t GameScreen_Type;
extern uint16_t ColumnView_Type;
extern uint16_t ColumnViewColumn_Type;
void ActionMenuScreen_Register();
void GameScreen_Register();
void ColumnView_Register();
void ColumnViewColumn_Register();
void ColumnViewColumn_Unregister();
void ColumnView_Unregister();
void GameScreen_Unregister();

// --- The status screen (HUD) and its text scrollers ------------------------------------------
#include "menus/statusscreen.h"
#include "menus/textscroller.h"
// The script's network statistics switch (no effect until the multiplayer HUD).
void StatusScreen_RegisterNetstats();

// Steps of the start-up and shutdown lists that act on stored identifiers one at a time.
void StatusScreen_RemoveNetstats();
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
// The current action menu's display state (10 every step of an action at an
// object); until the menu is built the last value set is kept (0 at start).
void ActionMenu_SetDisplayState(int32_t state);
int32_t ActionMenu_GetDisplayState();
// What a DrawActionItem handler draws into: the item, where, the background
// and the size it takes. The drawing of one item's sprite centred on x,
// storing its size; and the sprite of a player action (13: the silent
// kill). Nothing is drawn and no sprite is loaded until the menu is built;
// the size of the sprite (frame 0; 0 x 0 for none) is stored in the record.
struct ActionItemDrawRecord {
    QTask* item;                 // the item's target object
    float x, y;
    Sprite* background;
    float width, height;
    WeaponType* secondWeapon;    // the carried weapon a pickup swap gives up; NULL none
};
void ActionMenu_DrawActionItem(Sprite* sprite, ActionItemDrawRecord* record);
Sprite* ActionMenu_GetActionSprite(int32_t action);
// The menu's slots as the player's pickup scan reads them. Until the menu is
// built, the offers made since the last ActionMenu_Update become the slots
// at the next update (at most 6, an equal offer once) and slot 0 is the
// selected one. The object pointers are for comparison only.
constexpr int ACTIONMENU_SLOTS = 6;
struct ActionMenuSlot {
    QTask* object;               // NULL: an empty slot
    int32_t action;
    WeaponType* secondWeapon;
};
int ActionMenu_GetSlot(int32_t slot, ActionMenuSlot* out);
int32_t ActionMenu_GetSelectedSlot();

// --- The game screen and the mission score (the game session's calls) --------------------
// Until the HUD exists the game screen is one full-screen ViewportQTask of
// the world through the game's view record, then a status screen (the
// local player's status display), under a GameScreen task made under
// `parent`; the listener is the viewport's microphone (NULL: none).
struct CubeWorld;
struct FirstPersonView;
QTask* GameScreen_New(QTask* parent, CubeWorld* world, FirstPersonView* view);
QTask* GameScreen_GetViewport(QTask* gameScreen);
void GameScreen_SetListener(QTask* gameScreen, QTask* microphone);
