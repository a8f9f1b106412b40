// List boxes: a one-line choice of up to 128 entries stepped through with
// two arrow buttons or Left and Right, filled by a collect script through
// ListBox_AddItem while the box is the one being filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct MenuButton;
struct Sprite;
struct TextObj;

// Entries one box holds; an addition past them is refused.
constexpr int LISTBOX_MAX_ENTRIES = 128;
// An entry's text keeps at most 255 characters.
constexpr int LISTBOX_TEXT_SIZE = 256;
constexpr int LISTBOX_NAME_SIZE = 64;

struct ListBoxEntry {
    int32_t key;
    char text[LISTBOX_TEXT_SIZE];
};

struct ListBox {
    MenuWindow window;
    char spriteName[LISTBOX_NAME_SIZE];  // "%s_1.spr" left arrow, "%s_2.spr" right arrow
    char fontName[LISTBOX_NAME_SIZE];
    MenuButton* leftArrow;
    MenuButton* rightArrow;
    ListBoxEntry entries[LISTBOX_MAX_ENTRIES];
    int32_t count;
    int32_t current;
    int32_t currentKey;  // "%s.nActiveID"
    int32_t textWidth;   // room for the text between the arrows
    uint8_t symbolsRegistered;
    uint8_t enabled;
    TextObj* text;
    Sprite* font;
    LevelExpression enabledExpression;
    LevelExpression collectScript;
    LevelExpression getDataScript;
    LevelExpression setDataScript;
    LevelExpression modifyScript;
    char symbolName[64];
    char shown[LISTBOX_TEXT_SIZE + 4];  // the current text as drawn, cut to the room
};

void ListBox_Register();
void ListBox_Unregister();
uint16_t ListBox_GetTypeID();

// Adds to the box being filled: an existing key gives that entry's index,
// a new entry the new count; no box being filled, or a full box, gives 0.
int ListBox_AddItem(int32_t key, const char* text);
// True while a box runs its collect script.
int ListBox_IsFilling();
// The text as drawn in a room `room` units wide: cut with "..." appended
// when wider than room - 4 (at most room - 12 wide then).
void ListBox_FitText(const Sprite* font, const char* text, int32_t room, char* out, size_t outSize);
