// Menu screens, frames and the loader: a MenuScreen is one page of a menu
// (its picture, logo, frame and scripts, and a time-out); a MenuFrame is a
// box of eight sprite tiles that lines its children up and may itself be an
// item; a MenuLoader loads a menu script under the running game.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct Sprite;
struct TextObj;

struct MenuScreen {
    MenuWindow window;
    char backgroundName[64];
    char logoName[64];
    TextObj* background;
    TextObj* logo;
    int32_t logoX, logoY;
    int32_t frameX0, frameX1, frameY0, frameY1;
    LevelExpression escapeScript;
    LevelExpression initScript;
    LevelExpression changeScript;
    int32_t timeoutTicks;
    int32_t timeoutScreen;
    int32_t userData;
    uint8_t symbolsRegistered;
    uint8_t useFrame;
    uint8_t rightJustify;
    uint8_t initRunning;  // the init-data script is being evaluated
    char symbolName[64];
};

struct MenuFrame {
    MenuWindow window;
    char spriteName[64];
    const Sprite* tiles[8];
};

struct MenuLoader {
    QTask task;
    char path[256];
    uint8_t load;
    uint8_t remove;
};

void MenuScreen_Register();
void MenuScreen_Unregister();
uint16_t MenuScreen_GetTypeID();
void MenuFrame_Register();
void MenuFrame_Unregister();
uint16_t MenuFrame_GetTypeID();
void MenuLoader_Register();
void MenuLoader_Unregister();
uint16_t MenuLoader_GetTypeID();

// Draws the screen's frame lines and panels at the manager's drawn fade level.
void MenuScreen_DrawFrame(MenuScreen* screen, int32_t fade);
