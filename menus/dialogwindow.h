// Dialog windows: a menu window with an explicit position and size that
// draws a translucent framed panel behind its children; menu scripts use
// it for popup screens. Its swap-keys flag makes the menu manager exchange
// the arrow keys while the dialog is the popup, so that a dialog laid out
// across is walked with Left and Right.
#pragma once

#include <cstdint>

#include "menus/menuwindow.h"

struct DialogWindow {
    MenuWindow window;
    uint8_t swapKeys;  // default 1
};

void DialogWindow_Register();
void DialogWindow_Unregister();
uint16_t DialogWindow_GetTypeID();
// Whether a task is a dialog window.
bool DialogWindow_Is(const QTask* task);
// The swap-keys flag of a dialog (0 for any other task).
int DialogWindow_GetSwapKeys(const QTask* dialog);
// The frame's left and right screen edges at a drawn fade level: the frame
// opens from its centre over fade levels 0 to 8.
void DialogWindow_FrameEdges(const DialogWindow* dialog, int32_t fade, float* left, float* right);
