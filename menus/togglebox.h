// Toggle boxes: a two-part Yes/No box of the option screens, bound to a
// value through a get-data script (read when the screen's data is set up),
// a set-data script (run when the menu is left with apply) and a
// modify-data script (run at each change). It is not an item itself: the
// selectable frame around it hands it its highlight and the Left and Right
// keys.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "menus/menuwindow.h"

struct TextObj;

struct ToggleBox {
    MenuWindow window;
    MenuWindow* yesBox;  // created without a parent, deleted with the toggle box
    MenuWindow* noBox;
    TextObj* yesText;
    TextObj* noText;
    int32_t on;  // script variable "%s.isOn"
    uint8_t symbolsRegistered;
    LevelExpression enabledExpression;
    LevelExpression getData;
    LevelExpression setData;
    LevelExpression modifyData;
    uint8_t enabled;
    char symbolName[64];
};

void ToggleBox_Register();
void ToggleBox_Unregister();
uint16_t ToggleBox_GetTypeID();
