// The action menu: the row of icons at the bottom of the screen offering
// what the player can do with the objects in reach. Objects offer their
// actions every step; the player's update orders the offers, keeps the
// selected one first while it is still offered, rotates the selection on
// request and hides the row while an action runs (the hold counter). Each
// entry is drawn by its drawer through DrawActionItem; the menu itself
// draws the icon of the known object types and passes the event on to any
// other object.
#pragma once

#include <cstdint>

#include "core/qtask.h"
#include "render/sprite.h"

struct WeaponType;

constexpr int ACTIONMENU_SLOTS = 6;
constexpr int ACTIONMENU_ICON_COUNT = 21;
// The action icons by index (the HUD's action sprites).
enum : int32_t {
    ACTIONICON_SEARCH_CABINET = 0,
    ACTIONICON_COMPUTER = 1,
    ACTIONICON_PICKLOCK = 2,
    ACTIONICON_GUN = 3,
    ACTIONICON_PRESS_BUTTON = 4,
    ACTIONICON_DOOR = 5,
    ACTIONICON_FENCE = 6,
    ACTIONICON_LADDER = 7,
    ACTIONICON_WIRE = 8,
    ACTIONICON_SILENT = 19,
};

// One offer: when its slot was taken (the root's step count), the offering
// object, the task that draws it, the object's own action code and the
// carried weapon a pickup swap gives up (NULL for other offers). listed:
// placed in this update's order; offered: offered since the last update;
// valid: offered and not yet withdrawn.
struct ActionMenuEntry {
    int32_t takenAt;
    QTaskRef* object;
    QTaskRef* drawer;
    int32_t actionId;
    uint8_t listed, offered, valid, pad;
    WeaponType* secondWeapon;
};

struct ActionMenuScreen {
    QTask task;
    ActionMenuEntry slots[ACTIONMENU_SLOTS];
    int32_t hold;           // while above 0 the menu is not drawn
    int32_t rotateRequest;  // 0 none; the sign gives the direction
    int32_t currentCount;
    int32_t buildCount;
    int32_t current[ACTIONMENU_SLOTS];  // the order the last update started from
    int32_t building[ACTIONMENU_SLOTS]; // the order the last update made: the first is selected
    int32_t drawnEntries;   // entries the last draw showed
};

// The data of DrawActionItem: the entry's object and slot, the centre of
// the icon's top edge, an optional background drawn under the icon, and
// the size the drawing took (filled by the handler).
struct ActionItemDrawRecord {
    QTask* item;                 // the offering object (NULL when it is gone)
    float x, y;
    Sprite* background;
    float width, height;
    WeaponType* secondWeapon;    // the carried weapon a pickup swap gives up; NULL none
    ActionMenuEntry* slot;
};

extern uint16_t DrawActionItem_Event;
extern uint16_t ActionMenuScreen_Type;
void ActionMenuScreen_Register();
void ActionMenuScreen_Unregister();
void DrawActionItem_DeleteEvent();
void ActionMenuScreen_DeleteType();
uint16_t ActionMenuScreen_GetTypeID();
uint16_t ActionMenuScreen_GetDrawEvent();
QTask* ActionMenuScreen_New(QTask* parent);
ActionMenuScreen* ActionMenu_GetCurrent();
// The shared pulse of the selection box, -8..8.
int32_t ActionMenu_GetPulse();

// The operations on a given menu (a NULL menu does nothing, reads 0).
// A NULL drawer means the menu itself.
void ActionMenu_SetAction(ActionMenuScreen* menu, QTask* object, QTask* drawer, int32_t actionId,
                          WeaponType* secondWeapon = nullptr);
void ActionMenu_Update(ActionMenuScreen* menu);
int ActionMenu_IsSelected(ActionMenuScreen* menu, QTask* object, int32_t actionId);
int ActionMenu_GetSlot(int32_t index, ActionMenuScreen* menu, QTask** object, QTask** drawer, int32_t* actionId);
void ActionMenu_RequestRotate(ActionMenuScreen* menu, int32_t n);
void ActionMenu_SetHold(ActionMenuScreen* menu, int32_t n);
void ActionMenu_Clear(ActionMenuScreen* menu);
void ActionMenu_Draw(ActionMenuScreen* menu);
// The entries in the order the last update made, the selected first; the count.
int32_t ActionMenu_GetOrder(const ActionMenuScreen* menu, QTask** objects, int32_t* actionIds, int32_t capacity);

// The same on the current menu: what the player's own code calls.
void ActionMenu_SetAction(QTask* object, int32_t action, WeaponType* secondWeapon);
void ActionMenu_Update();
void ActionMenu_Clear();
int ActionMenu_IsSelected(QTask* object, int32_t action);
void ActionMenu_Draw();
// The hold counter of the current menu (the player sets it every step of an action).
void ActionMenu_SetDisplayState(int32_t state);
int32_t ActionMenu_GetDisplayState();

// A slot as the player's pickup scan reads it.
struct ActionMenuSlot {
    QTask* object;               // NULL: an empty slot
    int32_t action;
    WeaponType* secondWeapon;
};
// A slot of the current menu that is listed or offered (valid); 0 for another index.
int ActionMenu_GetSlot(int32_t slot, ActionMenuSlot* out);
// A slot of the current menu offered since the last update; 0 otherwise.
int ActionMenu_GetOfferedSlot(int32_t slot, ActionMenuSlot* out);
// The slot of the selected entry, -1 when the menu is empty.
int32_t ActionMenu_GetSelectedSlot();

// Draws an icon centred on the record's x with its top at y, the record's
// background first, and stores the icon's size in the record (0 x 0 for no
// icon, which draws nothing).
void ActionMenu_DrawActionItem(Sprite* icon, ActionItemDrawRecord* record);
// The current menu's icon by index; NULL when its file is missing or the index is outside the table.
Sprite* ActionMenu_GetActionSprite(int32_t index);
// The file name of an icon the current menu holds (NULL for another sprite),
// and the last icon ActionMenu_DrawActionItem drew (NULL none).
const char* ActionMenu_GetIconName(const Sprite* sprite);
const Sprite* ActionMenu_GetLastDrawnIcon();
