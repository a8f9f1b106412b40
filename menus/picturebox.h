// Picture boxes: a menu window showing one of a list of named sprites, each
// with a whole-number key. "Collect Items" fills the list, "Get Active
// Picture" picks the picture shown, "Get RGBA" tints it, and a click (or
// Enter while the box is the active item) runs "On Click Script". Menu
// scripts use it for mission pictures and the crosshair preview.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;

// Pictures a box holds; an addition past the last is refused.
constexpr int PICTUREBOX_MAX_ITEMS = 32;
constexpr int PICTUREBOX_NAME_SIZE = 64;

struct PictureBoxItem {
    char spriteName[PICTUREBOX_NAME_SIZE];
    int32_t key;
    Sprite* sprite;  // found by name when the box is filled; NULL when not found
};

struct PictureBox {
    MenuWindow window;
    PictureBoxItem pictures[PICTUREBOX_MAX_ITEMS];
    int32_t current;  // index of the picture shown, -1 none
    int32_t count;
    float red, green, blue, alpha;  // fractions of full intensity
    LevelExpression onClick;
    LevelExpression collectItems;
    LevelExpression getActivePicture;
    LevelExpression getRGBA;
    char clickSound[PICTUREBOX_NAME_SIZE];
    uint8_t fullWarned;  // the refusal of a full list was said
};

void PictureBox_Register();
void PictureBox_Unregister();
uint16_t PictureBox_GetTypeID();

// The box being filled: set while a box runs "Collect Items" or "Get RGBA"
// (NULL otherwise); the fill functions act on it.
PictureBox* PictureBox_GetFilling();
void PictureBox_SetFilling(PictureBox* box);
// Adds a picture to the box being filled: 1 added; 0 without a box, for a
// key the box has already, or when the box is full (said once per box).
int PictureBox_AddItem(const char* spriteName, int32_t key);
// The drawing colour of the box being filled.
void PictureBox_SetRGBA(float red, float green, float blue, float alpha);
