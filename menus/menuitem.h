// Menu items: the id-and-neighbour items of the menus inside a level (the
// map computer). A MenuItemTask at the root of such a menu feeds its items
// the pointer, collects their hit boxes every step and moves the activation.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/qtask.h"

struct MenuItem;
struct MenuActivation;
using MenuItemCallback = void (*)(MenuItem* item, const MenuActivation* record);

struct MenuItemFields {
    int32_t id;  // 0: none
    int32_t up, down, left, right;
    uint8_t disabled;
    uint8_t pending;
    uint8_t active;
    MenuItemCallback callback;
};

// Derived items keep the base fields first.
struct MenuItem {
    QTask task;
    MenuItemFields item;
};

// Data of ActivateMenuItem.
struct MenuActivation {
    int32_t id;
    int32_t dx, dy;
    int32_t x, y;
    int32_t buttons;
    int32_t newlyPressed;
};

// Data of "MenuItem Input". Buttons: 1 up, 2 down, 4 left, 8 right, 0x10..0x40 action buttons.
struct MenuItemInput {
    int32_t x, y, buttons;
};

// A hit box an item appends on "Register Hitbox": links, a rectangle in the
// input record's coordinates, and the item.
struct MenuHitBox {
    ListNode node;
    float x, y, width, height;
    QTask* item;
};

struct MenuItemTask {
    QTask task;
    ListHeader hitBoxes;
    int32_t x, y, buttons;
    int32_t previousX, previousY, previousButtons;
    int32_t refresh;
};

// Directions of MenuItem_Move (an id of 1 or more names the item instead).
enum : int32_t { MENUITEM_LEFT = -1, MENUITEM_RIGHT = -2, MENUITEM_UP = -3, MENUITEM_DOWN = -4 };

void MenuItem_Register();
void MenuItem_Unregister();
uint16_t MenuItem_GetTypeID();
uint16_t MenuItem_GetRegisterHitboxEvent();
uint16_t MenuItem_GetActivateEvent();
uint16_t MenuItem_GetUpdateActiveEvent();
uint16_t MenuItem_GetMenuItemEvent();
uint16_t MenuItem_GetInputEvent();
void MenuItemTask_Register();
void MenuItemTask_Unregister();
uint16_t MenuItemTask_GetTypeID();

using MenuItemVisit = bool (*)(MenuItem* item, void* context);  // false stops the walk
void MenuItem_ForEach(QTask* menu, void* context, MenuItemVisit visit);
MenuItem* MenuItem_FindById(QTask* menu, int32_t id);
MenuItem* MenuItem_FindActive(QTask* menu);
MenuItem* MenuItem_FindFirst(QTask* menu);
void MenuItem_SetDisabled(QTask* menu, int32_t id, int flag);
int MenuItem_Move(int32_t direction, QTask* menu);
void MenuItem_Activate(QTask* item, int32_t id);
MenuItemTask* MenuItemTask_New(QTask* parent);
void MenuItemTask_SendInput(MenuItemTask* task, const MenuItemInput* input);
