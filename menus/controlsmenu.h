// The controls menu: a menu window with one row per input action and two
// key cells a row, in which the player rebinds keys, mouse buttons and the
// wheel. Clicking a cell makes it wait for the next key or button; the rows
// are read from the active profile when the screen opens and written back
// when the screen is left with apply. Also the scroll-offset conversions
// its slide bar uses.
#pragma once

#include <cstdint>

#include "core/random.h"
#include "menus/menuwindow.h"

struct TextObj;

extern uint16_t ControlsMenu_Type;
// Rows of the widget (the action rows) and rows visible at once.
constexpr int CONTROLSMENU_ROWS = 53;
constexpr int CONTROLSMENU_VISIBLE = 10;
// Layout in menu units: row pitch, label column width, key column width.
constexpr int CONTROLSMENU_ROW_HEIGHT = 20;
constexpr int CONTROLSMENU_LABEL_WIDTH = 194;
constexpr int CONTROLSMENU_KEY_WIDTH = 170;

struct ControlsMenu {
    MenuWindow window;
    TextObj* labels[CONTROLSMENU_ROWS];
    TextObj* keyTexts[2][CONTROLSMENU_ROWS];  // first-key and second-key cells
    int32_t keys[2][CONTROLSMENU_ROWS];       // key-table index of each cell, -1 when empty
    int32_t offset;                           // first visible row ("%s.nOffset")
    uint8_t header[CONTROLSMENU_ROWS];        // row is a group header
    uint8_t symbolsRegistered;
    uint8_t waiting;                          // a cell waits for a key or button
    int8_t resetRequest;                      // "%s.isReset": restore the default bindings
    int32_t editedRow;                        // row of the waiting cell, -1 none
    int32_t editedColumn;                     // 0 first key, 1 second key
    RandomState random;                       // chooses the click sound only
    char symbolName[64];
};

void ControlsMenu_Register();
// The two conversion functions alone (ControlsMenu_Register makes them too).
void ControlsMenu_RegisterConversions();
void ControlsMenu_RemoveConvertFloatFromOffset();
void ControlsMenu_RemoveConvertOffsetFromFloat();
void ControlsMenu_DeleteType();

// Stores a key-table index (-1 empty) in a cell and updates what the row shows.
void ControlsMenu_SetCell(ControlsMenu* menu, int column, int row, int32_t key);
// The rows from the active profile's bindings.
void ControlsMenu_Fill(ControlsMenu* menu);
// The active profile's bindings rebuilt from the rows.
void ControlsMenu_Store(ControlsMenu* menu);
// The first row other than `except` with the key in a cell, -1 when none.
int ControlsMenu_FindRowUsingKey(const ControlsMenu* menu, int32_t key, int except);
