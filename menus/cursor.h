// The menu pointer: follows the mouse (relative motion in full-screen mode,
// the window's mouse-move messages in windowed mode) between steps through
// the flow's draw list, and keeps the first button's state.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct Sprite;

struct Cursor {
    QTask task;
    void* owner;
    int32_t x, y;
    int32_t hotX, hotY;
    const Sprite* sprite;
    int32_t previousButton, button;
    int32_t moved;
};

void Cursor_Register();
void Cursor_Unregister();
uint16_t Cursor_GetTypeID();
Cursor* Cursor_New(QTask* parent, void* owner);
void Cursor_SetSprite(Cursor* cursor, const Sprite* sprite);
// Moves the pointer by the mouse (or to the last window position) and keeps it on the screen.
void Cursor_UpdatePosition(Cursor* cursor);
// The window-message hook: keeps the last mouse-move position in windowed mode.
intptr_t Cursor_OnMouseMessage(struct PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void Cursor_DeleteType();
