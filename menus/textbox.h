// Text boxes: one language text out of a set that a collect script gathers
// (TextBox_AddItem), chosen by an expression's value, drawn word-wrapped.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

// Items one box holds; an addition past them is refused.
constexpr int TEXTBOX_MAX_ITEMS = 32;
constexpr int TEXTBOX_KEY_SIZE = 256;
// A drawn word keeps at most 255 characters; a longer run is drawn in pieces of that length.
constexpr int TEXTBOX_WORD_SIZE = 256;
constexpr int TEXTBOX_NAME_SIZE = 64;

struct TextBoxItem {
    char textKey[TEXTBOX_KEY_SIZE];
    int32_t key;
    const char* text;  // the key looked up in the active profile's language
};

struct TextBox {
    MenuWindow window;
    char fontName[TEXTBOX_NAME_SIZE];
    TextObj* text;
    Sprite* font;
    TextBoxItem items[TEXTBOX_MAX_ITEMS];
    int32_t current;
    int32_t count;
    LevelExpression collectScript;
    LevelExpression activeScript;  // "Get Active Picture"
};

void TextBox_Register();
void TextBox_Unregister();
uint16_t TextBox_GetTypeID();

// Adds an item to the box being filled unless one with the key exists;
// 1 added, 0 not (no box being filled, the key present, the box full).
int TextBox_AddItem(const char* textKey, int32_t key);
// Draws the text word by word from (x, y) in screen pixels, wrapping at
// `width`; gives the y below the last line. A word keeps one following
// blank. Nothing is allocated.
int32_t TextBox_DrawWrapped(int32_t y, int32_t x, float depth, int32_t width, int32_t height, const char* text,
                            const Sprite* font, TextObj* object, float alpha);
