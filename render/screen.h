// The Screen task type: owns the frame. Its Draw handler applies a pending
// display mode, presents the previous frame, draws the tree and the manual
// redraw list, and flushes the viewports.
#pragma once

#include <cstdint>

struct QTask;
struct DisplayMode;

constexpr int SCREEN_MANUAL_REDRAWS = 64;

void Screen_Register();
void Screen_Unregister();
uint16_t Screen_GetDrawEvent();
uint16_t Screen_GetTypeID();
uint32_t Screen_GetFrameCount();
// The frame counter starts again from 0 (the render objects' shutdown).
void Screen_ResetFrameCount();
QTask* Screen_Create(QTask* parent);
// 1 when taken; 0 when a request is already pending.
int Screen_RequestDisplayMode(const DisplayMode* mode, int flag);
void Screen_AddManualRedraw(QTask* task, int32_t priority);
void Screen_RemoveManualRedraw(QTask* task);
// The current display mode copy the Draw handler keeps.
const DisplayMode* Screen_GetCurrentMode();
// The Screen's own display mode, stored once by the first menu that takes
// a display of its own (its 640 x 480 mode), and whether it has been set.
void Screen_StoreMode(const DisplayMode* mode);
int Screen_IsModeStored();
