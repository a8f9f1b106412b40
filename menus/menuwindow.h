// Menu windows: the base task type of every menu widget. A window is a
// rectangle in the 640 by 480 menu space with line-up and align settings
// for its children, the four mouse flags and the selection flags that the
// menu manager reads; its handlers lay the window tree out and pass the
// data, language, run and draw events down the tree.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct MenuManager;

// The menu space every menu draws in, centred on the screen.
constexpr int MENU_SPACE_WIDTH = 640;
constexpr int MENU_SPACE_HEIGHT = 480;

enum : int32_t {
    LINEUPMODE_NONE = 0,
    LINEUPMODE_VERT_TOP = 1,
    LINEUPMODE_VERT_CENTRE = 2,
    LINEUPMODE_VERT_BOTTOM = 3,
    LINEUPMODE_HOR_LEFT = 4,
    LINEUPMODE_HOR_CENTRE = 5,
    LINEUPMODE_HOR_RIGHT = 6,
    LINEUPMODE_VERT_FILLOUT = 7,
    LINEUPMODE_HOR_FILLOUT = 8,
};
enum : int32_t {
    ALIGNMODE_NONE = 0,
    ALIGNMODE_CENTRE = 1,
    ALIGNMODE_LEFT = 2,
};

struct MenuWindow {
    QTask task;
    int32_t x, y;
    int32_t width, height;
    int32_t xSpacing, ySpacing;
    int32_t lineUpMode;
    int32_t hAlign;
    int32_t vAlign;
    MenuManager* manager;
    uint8_t wasHovered;
    uint8_t hovered;
    uint8_t held;
    uint8_t clicked;
    uint8_t selectable;
    uint8_t highlighted;
    uint8_t tabStop;
    uint8_t tabFocus;
    int32_t inputCode;  // -1 Left, -2 Right, -7 Enter handed over for this step; 0 none
};

// Data of FormatEvent: the handler sets valid and gives its size.
struct MenuSizeRecord {
    int32_t valid;
    int32_t width, height;
};

// Data of SetPosEvent.
struct MenuLineUp {
    uint8_t horizontal;
    uint8_t vertical;
    uint8_t placed;
    int32_t xCursor, yCursor;
    int32_t xStep, yStep;
    MenuWindow* parent;
};

void MenuWindow_Register();
void MenuWindow_Unregister();
uint16_t MenuWindow_GetTypeID();
uint16_t MenuWindow_GetSizeEvent();
uint16_t MenuWindow_GetSetPosEvent();
uint16_t MenuWindow_GetFormatEvent();
uint16_t MenuWindow_GetInitDataEvent();
uint16_t MenuWindow_GetChangeDataEvent();
uint16_t MenuWindow_GetChangeLanguageEvent();
// Whether a task is a menu window (its type is MenuWindow or derives from it).
bool MenuWindow_Is(const QTask* task);

QTask* MenuWindow_New(QTask* parent, MenuManager* manager);

// The base handlers, for derived types that extend them.
void MenuWindow_OnCreate(QTask* task, void* data);
void MenuWindow_OnRun(QTask* task, void* data);
void MenuWindow_OnDraw(QTask* task, void* data);
void MenuWindow_OnUpdateInternalData(QTask* task, void* data);

// Tests the rectangle against the manager's mouse state and updates the
// window's four mouse flags; gives the pointer in menu space (outputs may be
// NULL). Nothing happens without a manager.
void MenuWindow_GetMouseState(MenuWindow* window, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t* mouseX, int32_t* mouseY);
// The window's outline and black fill (the standard background box).
void MenuWindow_DrawBox(MenuWindow* window, float scale, float alpha, int highlighted);
// Screen pixel of a menu-space point on the current display.
int32_t MenuWindow_ToScreenX(int32_t x);
int32_t MenuWindow_ToScreenY(int32_t y);
// The current display's size in pixels (640 by 480 without a display).
int32_t MenuWindow_ScreenWidth();
int32_t MenuWindow_ScreenHeight();
