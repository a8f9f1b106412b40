// Viewports: a clip window and numbered draw queues of primitive records
// that the display front flushes once per frame, each viewport in its own
// render mode.
#pragma once

#include <cstdint>

#include "render/rendermode.h"

// The clip-window primitive: the first fields of a viewport's clip record.
struct ClipWindowPrimitive {
    RenderPrimitive header;
    int32_t unused;
    float x, y, width, height;
    float halfWidth, halfHeight;
};

struct ViewportClip {
    ClipWindowPrimitive window;
    float left, top, right, bottom;
};

// The blit primitive: 32-bit source pixels copied to (x, y).
struct BlitPrimitive {
    RenderPrimitive header;
    int32_t unused;
    int32_t pitch;  // bytes per source row
    int32_t x, y, width, height;
    const uint32_t* pixels;
    intptr_t backEnd;
};

struct ViewportQueueHead {
    RenderPrimitive header;  // method -1
    int32_t unused;
};

struct Viewport {
    Viewport* next;
    Viewport* previous;
    int32_t renderMode;  // -1: whatever mode is current
    ViewportClip clip;
    int32_t queueCount;
    ViewportQueueHead* queues;
    ViewportQueueHead* extra;
};

struct ViewportRect {
    float x, y, width, height;
};

void Viewport_Setup(Viewport* viewport, int32_t queueCount);
void Viewport_Free(Viewport* viewport);
void Viewport_SetRect(Viewport* viewport, const ViewportRect* rect);
void Viewport_SetCorners(Viewport* viewport, const float* leftTop, const float* rightBottom);
void Viewport_Submit(Viewport* viewport, int append);
uint32_t Viewport_GetChangeCount();
// The current viewport (a copy of the one submitted last).
Viewport* Viewport_GetCurrent();
ViewportQueueHead* Viewport_GetQueue(int32_t n);
void Viewport_PushRecord(int32_t n, RenderPrimitive* record);
void Viewport_QueueClipWindow(int32_t n, const ClipWindowPrimitive* source);
void Viewport_QueueBlit(int32_t n, const BlitPrimitive* source);
void Viewport_InitQueues(ViewportQueueHead* heads, int32_t n);
void Viewport_FlushAll();
void Viewport_FlushList(Viewport* sentinel);
void Viewport_ResetFrameList();
