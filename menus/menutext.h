// Menu texts: the menu's text line and its most common item. A language
// text in a font and colour; a click script makes it a selectable item of
// the menu manager, enabled and visible expressions switch it, and a
// collect expression lets other modules fill its text in at run time. A
// MenuTextSelection gathers texts so that the number keys choose them.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

// Colour table entries (bits 0-1 of the colour index).
enum : int32_t {
    TEXT_BLACK = 0,
    TEXT_WHITE = 1,
    TEXT_GREEN = 2,
    TEXT_ORANGE = 3,
};
// Colour index bit: draw at half alpha.
constexpr int32_t MENUTEXT_HALF_ALPHA = 0x10;

struct MenuText {
    MenuWindow window;
    char textKey[64];
    char fontName[64];
    char clickSound[64];
    TextObj* text;
    int32_t colourIndex;
    LevelExpression clickScript;
    LevelExpression enabledExpression;
    LevelExpression visibleExpression;
    LevelExpression collectExpression;
    int32_t id;
    uint8_t symbolsRegistered;
    Sprite* glow;
    uint8_t dimmedWhenDisabled;
    int32_t enabled;
    int32_t visible;
    int32_t clickPending;
    Sprite* font;
    char symbolName[64];
};

// How a text draws at a drawn fade level: its colour (0..128), alpha and
// whether the highlight (colour and glow) shows.
struct MenuTextStyle {
    float red, green, blue;
    float alpha;
    int highlight;
};

// Registers MenuText and MenuTextSelection (unregisters both).
void MenuText_Register();
void MenuText_Unregister();
uint16_t MenuText_GetTypeID();
uint16_t MenuTextSelection_GetTypeID();
// Whether a task is a text selection (the layout sizes its children).
bool MenuTextSelection_Is(const QTask* task);

// The colour, alpha and highlight a text draws with at a drawn fade level.
void MenuText_GetStyle(const MenuText* text, int32_t fade, MenuTextStyle* style);
// The index a selection's number keys choose this step (0..9), or -1.
int MenuTextSelection_ChosenIndex();

// Receives the collected text and id.
using MenuTextCollect = void (*)(void* context, const char* text, int32_t id);

// The collecting-text hand-over. Makes the receiver the collecting text
// until MenuText_EndCollect; the previous one is restored then (collect
// expressions may nest).
struct MenuTextCollector {
    MenuTextCollect collect;
    void* context;
    MenuTextCollector* previous;
};
void MenuText_BeginCollect(MenuTextCollector* collector);
void MenuText_EndCollect(MenuTextCollector* collector);

// Gives the collecting text its text and id; outside a collect expression nothing happens.
void MenuText_SetActiveText(const char* text, int32_t id);
