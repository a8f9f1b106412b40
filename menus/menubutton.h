// Menu buttons: a sprite that tracks the pointer; the slide bar's arrows
// are made of them. A button has no action of its own: its owner reads
// its mouse flags.
#pragma once

#include <cstdint>

#include "menus/menuwindow.h"

struct Sprite;

struct MenuButton {
    MenuWindow window;
    char spriteName[64];
    Sprite* sprite;
};

void MenuButton_Register();
void MenuButton_Unregister();
uint16_t MenuButton_GetTypeID();
MenuButton* MenuButton_New(QTask* parent);
