// Scroll list boxes: a box of up to 64 lines with a vertical slide bar,
// chosen with the pointer, the arrow keys (once Tab gave it the focus) and
// the wheel; a double click or Enter picks the chosen line. A collect
// script fills it through ScrollListBox_AddItem while the box is the one
// being filled.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

// Lines one box holds; an addition past them is refused.
constexpr int SCROLLLISTBOX_MAX_ENTRIES = 64;
// A name keeps at most 127 characters and its terminating zero.
constexpr int SCROLLLISTBOX_NAME_SIZE = 128;
constexpr int SCROLLLISTBOX_FONT_SIZE = 64;

struct ScrollListEntry {
    int32_t key;
    char name[SCROLLLISTBOX_NAME_SIZE];
    const char* shown;  // the name, or its language text
    int32_t translate;  // 1: the name is a language-text key
};

struct ScrollListBox {
    MenuWindow window;
    ScrollListEntry entries[SCROLLLISTBOX_MAX_ENTRIES];
    int32_t count;
    char fontName[SCROLLLISTBOX_FONT_SIZE];
    int32_t activeEntry;  // "%s.nActiveEntry"
    int32_t activeKey;    // "%s.nActiveID"
    int32_t lastClick;    // flow step of the last click on the chosen line, -1 none
    int32_t refill;       // "%s.isUpdate": non-zero refills the box at its next run
    uint8_t scrollDirty;
    uint8_t symbolsRegistered;
    uint8_t hasScrollBar;
    uint8_t keyFocus;
    uint8_t hadTabFocus;
    TextObj* text;
    Sprite* font;
    LevelExpression collectScript;
    LevelExpression getDataScript;
    LevelExpression setDataScript;
    LevelExpression selectScript;
    LevelExpression focusScript;
    int32_t lineHeight;
    QTask* slideBar;
    MenuWindow* listArea;
    char symbolName[64];
};

void ScrollListBox_Register();
void ScrollListBox_Unregister();
uint16_t ScrollListBox_GetTypeID();

// Adds to the box being filled: an existing key adds nothing and gives that
// entry's index; a new entry gives the new count; no box being filled, or
// a full box, gives 0.
int ScrollListBox_AddItem(int32_t key, const char* name, int32_t translate);
int ScrollListBox_AddTextKeyItem(int32_t key, const char* textKey);
// True while a box is being filled and holds 64 entries.
int ScrollListBox_IsFull();
// True while a box runs its collect script.
int ScrollListBox_IsFilling();
// Lines that fit in the box: (height - 4) / line height.
int32_t ScrollListBox_VisibleLines(const ScrollListBox* box);
// The first line shown.
int32_t ScrollListBox_FirstVisible(const ScrollListBox* box);
