// Input boxes: the one-line text entry of the menus (a player name, a
// server address, a password). A click or Enter starts editing, during
// which the box takes the menu manager's key queue for itself; Enter or
// Escape ends it. Its text is bound to a value through a get-data script
// (whose natives give it its text with InputBox_SetText), a set-data
// script and the string variable "%s.zData".
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

constexpr int INPUTBOX_TEXT_SIZE = 256;

struct InputBox {
    MenuWindow window;
    char text[INPUTBOX_TEXT_SIZE];  // script variable "%s.zData"
    LevelExpression getData;
    LevelExpression setData;
    LevelExpression modifyScript;
    uint8_t symbolsRegistered;
    uint8_t editing;
    uint8_t hideInput;
    uint8_t digitsOnly;
    Sprite* font;
    TextObj* textObject;
    int32_t caret;
    int32_t maxLength;  // the text holds at most this minus one characters
    char symbolName[64];
};

void InputBox_Register();
void InputBox_Unregister();
uint16_t InputBox_GetTypeID();

// Gives the input box whose get-data script runs its text (at most 255
// characters); outside a get-data script nothing is written.
void InputBox_SetText(const char* text);
// Whether a typed code is taken into the text: printable ASCII (32 to 126)
// except the double quote, and with digits only just digits and the full stop.
bool InputBox_Accepts(int32_t code, int digitsOnly);
// One code of the key queue while editing (as the box's run takes it).
void InputBox_HandleKey(InputBox* box, int32_t code);
