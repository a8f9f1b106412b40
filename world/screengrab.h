// Screen capture and dirty-rectangle sync. ScreenGrab writes the drawn frame
// to numbered Targa files, one frame on a key or every frame of a sequence;
// while it captures, the frame loop runs one step per frame. Sync keeps the
// changed rectangles of a 2D screen drawn into a 16-bit surface and copies
// only those to the screen, on two frames in a row.
#pragma once

#include <cstdint>

#include "core/qtask.h"

// The capture state the frame loop and the noise helper read: a single
// capture requested, a sequence running.
extern uint16_t ScreenGrab_Type;
extern int32_t ScreenGrab_SequenceFlag;
extern int32_t ScreenGrab_SingleFlag;

struct ScreenGrab {
    QTask task;
    char* path;  // the destination folder; "LOCAL:grab" when empty
    int8_t saveSequence;
    int8_t allowEditor;
    int8_t lastSaveSequence;
};

void ScreenGrab_Register();
void ScreenGrab_Unregister();
// The keys: one frame, start a sequence, stop it (only while the Window
// switch has not turned them off).
void ScreenGrab_ReadKeys();
// One capture through the frame writer, into the task's folder.
void ScreenGrab_Capture(ScreenGrab* grab);

constexpr int SYNC_RECTS = 50;
struct SyncRect {
    int32_t x, y, w, h;
};
struct SyncRectList {
    int32_t count;
    SyncRect rects[SYNC_RECTS];
};
// The off-screen surface: the pitch in pixels and the pixel address.
struct SyncSurface {
    int32_t pitch;
    int32_t reserved;
    uint16_t* pixels;
};
// RedrawDirtyRectangle data.
struct SyncRedraw {
    int32_t x, y, w, h;
    SyncSurface* surface;
};
struct Sync {
    QTask task;
    int32_t toggle;
    SyncRectList redraw;
    SyncRectList blit[2];
    SyncSurface* surface;
    uint32_t* staging;       // 32-bit copies of the frame's rectangles, kept until the next Draw
    int32_t stagingSize;
};

// The blit of one rectangle of 16-bit pixels (source address, pitch in
// pixels); the default converts to 32 bits and queues the display's blit.
using SyncBlitFn = void (*)(Sync* sync, const uint16_t* source, int32_t pitch, int32_t x, int32_t y, int32_t w,
                            int32_t h);
void Sync_SetBlitFunction(SyncBlitFn fn);

void Sync_Register();
void Sync_Unregister();
uint16_t Sync_GetTypeID();
QTask* Sync_New(QTask* parent, SyncSurface* surface);
Sync* Sync_Get();
void Sync_AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h, int blitOnly);
void Sync_CollectDirtyRects(QTask* task);
void Sync_RedrawDirtyRects(QTask* task);
int Rect_Overlaps(int32_t x, int32_t y, int32_t w, int32_t h, const SyncRect* rect);
uint16_t Sync_GetRegisterEvent();
uint16_t Sync_GetRedrawEvent();
