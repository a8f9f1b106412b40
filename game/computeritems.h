// The clickable elements of the map computer's screens: a line of text (the
// tabs, the HQ page's choices, the save slots) and a sprite button with an
// optional text (arrows, objective buttons). Both are menu items: an id,
// four neighbour ids for the arrow keys, a disabled flag, an activate
// callback, and a hit box they register with the item holder.
#pragma once

#include <cstdint>

#include "menus/menuitem.h"

struct Sprite;
struct TextObj;

// The computer text colours (0..128 scale), by index: 0 red, 1 blue, 2 pale
// blue, 3 white, 4 grey.
constexpr int COMPUTER_TEXT_COLOURS = 5;
inline constexpr float COMPUTER_TEXT_COLOUR_TABLE[COMPUTER_TEXT_COLOURS][3] = {
    {128.0f, 16.0f, 16.0f}, {51.2f, 76.8f, 128.0f}, {115.2f, 115.2f, 128.0f}, {128.0f, 128.0f, 128.0f},
    {89.6f, 89.6f, 89.6f}};
// The colour of an index (an index out of range is white).
const float* Computer_GetTextColour(int32_t index);

// Bit added to the text object's flag word, and the text-drawing flag.
constexpr uint32_t COMPUTERITEM_TEXT_FLAG = 0x40000;
constexpr uint32_t COMPUTERITEM_DRAW_FLAG = 0x40000000;

struct ComputerTextItem {
    MenuItem item;
    MenuHitBox hitbox;
    TextObj* text;
    int32_t normalColour;
    int32_t activeColour;
    float x, y;
    float width, height;
};

struct ComputerButtonItem {
    MenuItem item;
    MenuHitBox hitbox;
    float x, y;
    TextObj* text;  // NULL when the text is empty
    Sprite* sprites[3];  // normal, active, active while select is held
    uint8_t held;   // written by the page's callback
};

extern uint16_t ComputerTextItem_Type;
extern uint16_t ComputerButtonItem_Type;
void ComputerTextItem_Register();
void ComputerTextItem_DeleteType();
void ComputerButtonItem_Register();
void ComputerButtonItem_DeleteType();

ComputerTextItem* ComputerTextItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                       int32_t right, int disabled, float x, float y, Sprite* font, const char* text,
                                       int32_t normalColour, int32_t activeColour, MenuItemCallback callback);
void ComputerTextItem_Set(ComputerTextItem* item, int32_t id, int32_t up, int32_t down, int32_t left, int32_t right,
                          int disabled, float x, float y, Sprite* font, const char* text, int32_t normalColour,
                          int32_t activeColour, MenuItemCallback callback);
ComputerButtonItem* ComputerButtonItem_New(QTask* parent, int32_t id, int32_t up, int32_t down, int32_t left,
                                           int32_t right, int disabled, float x, float y, uint8_t held, Sprite* font,
                                           const char* text, Sprite* normal, Sprite* active, Sprite* heldSprite,
                                           MenuItemCallback callback);
// Moves the drawing position and the hit box.
void ComputerButtonItem_SetPosition(ComputerButtonItem* item, float x, float y);
