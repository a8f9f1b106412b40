// The controls menu: the scroll-offset conversions its slide bar uses. The
// widget itself is a menu window and waits for the menu windows: until
// then its type is registered plain, so that menu scripts naming it load.
#pragma once

#include <cstdint>

extern uint16_t ControlsMenu_Type;
// Rows of the widget (the action rows) and rows visible at once.
constexpr int CONTROLSMENU_ROWS = 53;
constexpr int CONTROLSMENU_VISIBLE = 10;

void ControlsMenu_Register();
void ControlsMenu_RemoveConvertFloatFromOffset();
void ControlsMenu_RemoveConvertOffsetFromFloat();
void ControlsMenu_DeleteType();
