// Viewports, their draw queues and the frame's viewport list.
#include "render/viewport.h"
#include "render/rendermode.h"

#include <cstring>

#include "core/mem.h"
#include "render/display.h"
#include "render/transcontext.h"

static Viewport viewport_current;
static Viewport viewport_frameList = {&viewport_frameList, &viewport_frameList, -1, {}, 0, nullptr, nullptr};
static uint32_t viewport_changeCount;

void Viewport_InitQueues(ViewportQueueHead* heads, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        heads[i].header.next = i > 0 ? &heads[i - 1].header : nullptr;
        heads[i].header.method = -1;
        heads[i].unused = 0;
    }
}

void Viewport_Setup(Viewport* viewport, int32_t queueCount) {
    std::memset(viewport, 0, sizeof(*viewport));
    viewport->renderMode = -1;
    ViewportRect zero{0, 0, 0, 0};
    Viewport_SetRect(viewport, &zero);
    viewport->queueCount = queueCount > 0 ? queueCount : 0;
    if (viewport->queueCount > 0) {
        viewport->queues = static_cast<ViewportQueueHead*>(
            Mem_Alloc(alignof(ViewportQueueHead), sizeof(ViewportQueueHead) * static_cast<size_t>(viewport->queueCount)));
        Viewport_InitQueues(viewport->queues, viewport->queueCount);
    }
    viewport->extra = static_cast<ViewportQueueHead*>(Mem_Alloc(alignof(ViewportQueueHead), sizeof(ViewportQueueHead)));
    Viewport_InitQueues(viewport->extra, 1);
}

/*
Viewport_Free: frees the queues. A viewport still linked into the frame's
list leaves it, and when the current viewport is this one's copy it keeps no
queues, so that records pushed after the owner went are dropped instead of
written into freed memory.
*/
void Viewport_Free(Viewport* viewport) {
    // The viewport's records go with it: the renderer must not call through them later.
    RenderMode_ForgetPrimitive(viewport, sizeof(*viewport));
    if (viewport->next != nullptr && viewport->previous != nullptr) {
        viewport->previous->next = viewport->next;
        viewport->next->previous = viewport->previous;
        viewport->next = nullptr;
        viewport->previous = nullptr;
    }
    if (viewport_current.queues == viewport->queues && viewport_current.extra == viewport->extra) {
        viewport_current.queues = nullptr;
        viewport_current.extra = nullptr;
        viewport_current.queueCount = 0;
    }
    if (viewport->queues != nullptr) {
        Mem_Free(viewport->queues);
    }
    if (viewport->extra != nullptr) {
        Mem_Free(viewport->extra);
    }
    viewport->queues = nullptr;
    viewport->extra = nullptr;
}

void Viewport_SetRect(Viewport* viewport, const ViewportRect* rect) {
    ClipWindowPrimitive& window = viewport->clip.window;
    window.header.next = nullptr;
    window.header.method = Display_Methods.clipWindow;
    window.x = rect->x;
    window.y = rect->y;
    window.width = rect->width;
    window.height = rect->height;
    window.halfWidth = rect->width * 0.5f;
    window.halfHeight = rect->height * 0.5f;
    viewport->clip.left = rect->x;
    viewport->clip.top = rect->y;
    viewport->clip.right = rect->x + rect->width;
    viewport->clip.bottom = rect->y + rect->height;
    viewport_changeCount++;
}

void Viewport_SetCorners(Viewport* viewport, const float* leftTop, const float* rightBottom) {
    viewport->clip.left = leftTop[0];
    viewport->clip.top = leftTop[1];
    viewport->clip.right = rightBottom[0];
    viewport->clip.bottom = rightBottom[1];
    viewport_changeCount++;
}

/*
Viewport_Submit: the viewport becomes current; with `append` it joins the
frame's list, once per frame (linking it twice would knot the list).
*/
void Viewport_Submit(Viewport* viewport, int append) {
    viewport_current = *viewport;
    viewport_changeCount++;
    if (append && viewport->next == nullptr) {
        viewport->previous = viewport_frameList.previous;
        viewport->next = &viewport_frameList;
        viewport_frameList.previous->next = viewport;
        viewport_frameList.previous = viewport;
    }
}

uint32_t Viewport_GetChangeCount() { return viewport_changeCount; }
Viewport* Viewport_GetCurrent() { return &viewport_current; }

ViewportQueueHead* Viewport_GetQueue(int32_t n) {
    if (n < 0 || n >= viewport_current.queueCount || viewport_current.queues == nullptr) {
        return nullptr;
    }
    return &viewport_current.queues[n];
}

/*
Viewport_PushRecord: newest first, directly after the queue's head. A queue
the current viewport does not have drops the record.
*/
void Viewport_PushRecord(int32_t n, RenderPrimitive* record) {
    ViewportQueueHead* head = Viewport_GetQueue(n);
    if (head == nullptr || record == nullptr) {
        return;
    }
    record->next = head->header.next;
    head->header.next = record;
}

void Viewport_QueueClipWindow(int32_t n, const ClipWindowPrimitive* source) {
    ClipWindowPrimitive* copy = static_cast<ClipWindowPrimitive*>(RenderScratch_Alloc(sizeof(ClipWindowPrimitive)));
    if (copy == nullptr) {
        return;  // scratch memory full this frame: the record is dropped
    }
    *copy = *source;
    copy->header.method = Display_Methods.clipWindow;
    Viewport_PushRecord(n, &copy->header);
}

void Viewport_QueueBlit(int32_t n, const BlitPrimitive* source) {
    BlitPrimitive* copy = static_cast<BlitPrimitive*>(RenderScratch_Alloc(sizeof(BlitPrimitive)));
    if (copy == nullptr) {
        return;  // scratch memory full this frame: the record is dropped
    }
    *copy = *source;
    copy->header.method = Display_Methods.blit;
    Viewport_PushRecord(n, &copy->header);
}

/*
Viewport_FlushList: every viewport of the list in order, in its own mode:
its clip window, then its queues from the highest number down, newest
record first. The queues are emptied and the list too.
*/
void Viewport_FlushList(Viewport* sentinel) {
    // No camera is active between frames.
    TransContext_ClearValid();
    Viewport* viewport = sentinel->next;
    while (viewport != sentinel) {
        Viewport* next = viewport->next;
        viewport_current = *viewport;
        if (viewport->renderMode != -1) {
            RenderMode_Push(viewport->renderMode);
        }
        RenderMode_RunPrimitive(&viewport->clip.window.header);
        if (viewport->queueCount > 0 && viewport->queues != nullptr) {
            RenderMode_RunDrawList(&viewport->queues[viewport->queueCount - 1].header);
            Viewport_InitQueues(viewport->queues, viewport->queueCount);
        }
        Direct3D_RestoreWholeViewport();
        if (viewport->renderMode != -1) {
            RenderMode_Pop();
        }
        viewport->next = nullptr;
        viewport->previous = nullptr;
        viewport = next;
    }
    sentinel->next = sentinel;
    sentinel->previous = sentinel;
    TransContext_ClearValid();
}

void Viewport_FlushAll() { Viewport_FlushList(&viewport_frameList); }

void Viewport_ResetFrameList() {
    Viewport* viewport = viewport_frameList.next;
    while (viewport != &viewport_frameList) {
        Viewport* next = viewport->next;
        viewport->next = nullptr;
        viewport->previous = nullptr;
        viewport = next;
    }
    viewport_frameList.next = &viewport_frameList;
    viewport_frameList.previous = &viewport_frameList;
}
