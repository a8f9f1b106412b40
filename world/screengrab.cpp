// ScreenGrab and Sync.
#include "world/screengrab.h"

#include <cstddef>
#include <cstring>

#include "core/app.h"
#include "core/core.h"
#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask_core.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/screen.h"
#include "render/viewport.h"

// Captures rendered frames on request and copies changed rectangles of a 16-bit surface to the
// display. For captures, key presses and the task's parameters set two global flags, which the
// draw handler reads to decide whether to write the frame. For copies, dirty rectangles gather in
// lists held by the live Sync: the redraw list is sent to child tasks, and a blit list is widened
// to 32-bit pixels and queued at draw. Redrawing has to come before that draw, since the copy
// takes whatever the surface holds then. Both task types must be registered before tasks of them
// are created.
uint16_t ScreenGrab_Type = QTASK_TYPE_UNDEFINED;
// Shared by every ScreenGrab task: nonzero makes each permitted draw write a frame. Both the keys
// and a task's saveSequence parameter change it, so the last writer wins.
int32_t ScreenGrab_SequenceFlag;
int32_t ScreenGrab_SingleFlag;

// One list serves all ScreenGrab tasks; it describes fields by offset and holds no values of a
// task.
static ParamList* screengrab_params;
static const char* const SCREENGRAB_DEFAULT = "LOCAL:grab";

// Scan codes of the capture keys.
constexpr int KEY_LCONTROL = 0x1D, KEY_LSHIFT = 0x2A, KEY_LALT = 0x38, KEY_DIVIDE = 0xB5, KEY_SYSRQ = 0xB7;

// True on the press alone, so holding a key for many frames asks for one capture, not one per
// frame.
static bool ScreenGrab_KeyWentDown(int code) { return Keyboard_IsDown(code) && !Keyboard_WasDown(code); }

void ScreenGrab_ReadKeys() {
    if (!App_GetGrabKeys()) {
        return;
    }
    // The press is sampled once and shared by both combinations below. The modifiers are tested as
    // held, so they may go down earlier than the divide key.
    bool divide = ScreenGrab_KeyWentDown(KEY_DIVIDE);
    if ((Keyboard_IsDown(KEY_LCONTROL) && divide) || ScreenGrab_KeyWentDown(KEY_SYSRQ)) {
        ScreenGrab_StartNumbering();
        ScreenGrab_SingleFlag = 1;
    }
    if (Keyboard_IsDown(KEY_LALT) && divide) {
        if (Keyboard_IsDown(KEY_LSHIFT)) {
            ScreenGrab_StartNumbering();
            ScreenGrab_SequenceFlag = 0;
        } else {
            // Numbering starts afresh only when a sequence begins; pressing the combination again
            // during a sequence leaves the running numbers alone.
            if (!ScreenGrab_SequenceFlag) {
                ScreenGrab_StartNumbering();
            }
            ScreenGrab_SequenceFlag = 1;
        }
    }
}

void ScreenGrab_Capture(ScreenGrab* grab) {
    // The path is NULL from creation until it is set, so a capture before the first parameter
    // update still has a folder to go to.
    ScreenGrab_WriteFrame(grab->path != nullptr && grab->path[0] != '\0' ? grab->path : SCREENGRAB_DEFAULT);
}

static void ScreenGrab_Create(QTask* task, void*) {
    ScreenGrab* grab = reinterpret_cast<ScreenGrab*>(task);
    grab->path = nullptr;
    // With lastSaveSequence at 0, a task whose saveSequence is already on at its first update
    // counts as just switched on and starts the sequence.
    grab->saveSequence = grab->allowEditor = grab->lastSaveSequence = 0;
}

static void ScreenGrab_Run(QTask*, void*) { ScreenGrab_ReadKeys(); }

static void ScreenGrab_Delete(QTask* task, void*) {
    ScreenGrab* grab = reinterpret_cast<ScreenGrab*>(task);
    if (grab->path != nullptr) {
        Mem_Free(grab->path);
        grab->path = nullptr;
    }
}

// Replaces the owned path with a copy of text. The old block is freed before text is read, so text
// must not point into grab->path.
static void ScreenGrab_SetPath(ScreenGrab* grab, const char* text) {
    if (grab->path != nullptr) {
        Mem_Free(grab->path);
    }
    size_t length = std::strlen(text);
    grab->path = static_cast<char*>(Mem_Alloc(1, length + 1));
    // The extra byte copies the terminator along with the text.
    std::memcpy(grab->path, text, length + 1);
}

/*
ScreenGrab_UpdateInternalData: the folder comes from level data and is
written to, so it must stay under LOCAL: with no way out of it; any other
folder is refused with a warning and the default is used.
*/
static void ScreenGrab_UpdateInternalData(QTask* task, void*) {
    ScreenGrab* grab = reinterpret_cast<ScreenGrab*>(task);
    static const char* const devices[] = {"LOCAL:"};
    if (grab->path == nullptr || grab->path[0] == '\0') {
        ScreenGrab_SetPath(grab, SCREENGRAB_DEFAULT);
    } else if (!File_IsConfinedPath(grab->path, devices, 1)) {
        // The warning prints the refused path, so it has to come before ScreenGrab_SetPath frees
        // it.
        PC_Warning("ScreenGrab: Destination Path \"%s\" refused (not a folder under LOCAL:); using %s", grab->path,
                   SCREENGRAB_DEFAULT);
        ScreenGrab_SetPath(grab, SCREENGRAB_DEFAULT);
    }
    // Acts on the change from off to on. A later update with saveSequence still on neither
    // restarts the numbering nor revives a sequence stopped by the keys.
    if (grab->saveSequence && !grab->lastSaveSequence) {
        ScreenGrab_StartNumbering();
        ScreenGrab_SequenceFlag = 1;
    }
    // This runs at every update with the parameter off, so it also ends a sequence started by the
    // keys.
    if (!grab->saveSequence) {
        ScreenGrab_SequenceFlag = 0;
    }
    grab->lastSaveSequence = grab->saveSequence;
}

static void ScreenGrab_Draw(QTask* task, void*) {
    ScreenGrab* grab = reinterpret_cast<ScreenGrab*>(task);
    // A running sequence takes precedence over a single capture. The editor check applies to
    // sequences alone: while editing without playing they need allowEditor, whereas a single
    // capture goes ahead regardless.
    if (ScreenGrab_SequenceFlag) {
        const EditorState* editor = EditorState_Get();
        bool editing = editor->active && !editor->playing;
        if (!editing || grab->allowEditor) {
            ScreenGrab_Capture(grab);
        }
    } else if (ScreenGrab_SingleFlag) {
        ScreenGrab_Capture(grab);
    }
}

// Hands out the shared list itself, so the receiver must not use it after ScreenGrab_Unregister
// has freed it.
static void ScreenGrab_GetParameterList(QTask*, void* data) { *static_cast<ParamList**>(data) = screengrab_params; }

void ScreenGrab_Register() {
    ScreenGrab_ResetNumbering();
    // The type must exist before the handlers below can be attached to its ID.
    ScreenGrab_Type = TaskType_Create(0, sizeof(ScreenGrab), "ScreenGrab", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(ScreenGrab_Type, QTASK_EVENT_CREATE, ScreenGrab_Create);
    TaskType_SetHandlerNoArg(ScreenGrab_Type, QTASK_EVENT_RUN, ScreenGrab_Run);
    TaskType_SetHandlerNoArg(ScreenGrab_Type, QTASK_EVENT_DELETE, ScreenGrab_Delete);
    TaskType_SetHandler(ScreenGrab_Type, Screen_GetDrawEvent(), ScreenGrab_Draw);
    TaskType_SetHandler(ScreenGrab_Type, Param_GetUpdateInternalDataEvent(), ScreenGrab_UpdateInternalData);
    TaskType_SetHandler(ScreenGrab_Type, Param_GetParameterListEvent(), ScreenGrab_GetParameterList);
    TaskType_SetHandler(ScreenGrab_Type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
    // The capacity matches the three parameters added below; adding another means raising it.
    screengrab_params = ParamList_Create(3);
    ParamList_Add(screengrab_params, "Destination Path", ParamType_GetVarString(), offsetof(ScreenGrab, path), 7,
                  nullptr);
    ParamList_Add(screengrab_params, "Save sequence from start", ParamType_GetBool8(),
                  offsetof(ScreenGrab, saveSequence), 7, nullptr);
    ParamList_Add(screengrab_params, "Allow sequence grabbing from editor", ParamType_GetBool8(),
                  offsetof(ScreenGrab, allowEditor), 7, nullptr);
}

void ScreenGrab_Unregister() {
    ParamList_Free(screengrab_params);
    screengrab_params = nullptr;
    // The flags outlive the tasks, so they are cleared here to keep a pending capture or sequence
    // from carrying over to the next registration.
    ScreenGrab_SequenceFlag = ScreenGrab_SingleFlag = 0;
    TaskType_DeleteAndClear(&ScreenGrab_Type);
}

// ---------------------------------------------------------------------------
// Sync

static uint16_t sync_type = QTASK_TYPE_UNDEFINED;
static uint16_t sync_registerEvent = QTASK_EVENT_UNDEFINED;
static uint16_t sync_redrawEvent = QTASK_EVENT_UNDEFINED;
// The Sync created last, which receives all dirty rectangles; NULL makes adding and redrawing do
// nothing.
static Sync* sync_live;

/*
Sync_QueueBlit: the rectangle widened from 16-bit 5-6-5 pixels to 32 bits
in the Sync's staging block, which lives until the next Draw (after the
frame that shows it), and queued as the display's blit.
*/
static void Sync_QueueBlit(Sync* sync, const uint16_t* source, int32_t pitch, int32_t x, int32_t y, int32_t w,
                           int32_t h) {
    if (w <= 0 || h <= 0) {
        return;
    }
    // Word 0 of the block counts the pixels already used and the pixels follow from word 1. After
    // a 10 by 10 copy it holds 100, so the next copy starts at word 101.
    int32_t used = sync->staging != nullptr ? static_cast<int32_t>(sync->staging[0]) : 0;
    if (sync->staging == nullptr || 1 + used + w * h > sync->stagingSize) {
        return;  // the block was sized for the frame's list in Sync_Draw
    }
    uint32_t* out = sync->staging + 1 + used;
    for (int32_t row = 0; row < h; row++) {
        // The source pitch counts 16-bit pixels, not bytes, unlike the blit's pitch below.
        const uint16_t* line = source + static_cast<ptrdiff_t>(pitch) * row;
        for (int32_t col = 0; col < w; col++) {
            uint16_t p = line[col];
            uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // Each channel's top bits are repeated in its low bits so that full intensity stays
            // full: red 31 gives 248 | 7 = 255, and green 63 gives 252 | 3 = 255. Pixel 0xF800
            // thus becomes 0xFFFF0000, with alpha set to opaque.
            out[row * w + col] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                                 ((b << 3) | (b >> 2));
        }
    }
    sync->staging[0] = static_cast<uint32_t>(used + w * h);
    BlitPrimitive blit{};
    blit.pitch = w * 4;
    blit.x = x;
    blit.y = y;
    blit.width = w;
    blit.height = h;
    // The blit points into the staging block rather than owning a copy, so the block must stay in
    // place until the blit has been shown.
    blit.pixels = out;
    Viewport_QueueBlit(0, &blit);
}

static SyncBlitFn sync_blit = Sync_QueueBlit;
// Passing NULL restores the built-in copy, so sync_blit can be called without a check.
void Sync_SetBlitFunction(SyncBlitFn fn) { sync_blit = fn != nullptr ? fn : Sync_QueueBlit; }

static void Sync_Create(QTask* task, void*) {
    Sync* sync = reinterpret_cast<Sync*>(task);
    sync->toggle = 0;
    sync->redraw.count = sync->blit[0].count = sync->blit[1].count = 0;
    sync->surface = nullptr;
    sync->staging = nullptr;
    sync->stagingSize = 0;
    sync_live = sync;
}

static void Sync_Delete(QTask* task, void*) {
    Sync* sync = reinterpret_cast<Sync*>(task);
    if (sync->staging != nullptr) {
        Mem_Free(sync->staging);
        sync->staging = nullptr;
    }
    // Deleting an older Sync must not disconnect a newer one that has taken its place.
    if (sync_live == sync) {
        sync_live = nullptr;
    }
}

static void Sync_Draw(QTask* task, void*) {
    Sync* sync = reinterpret_cast<Sync*>(task);
    SyncRectList& list = sync->blit[sync->toggle];
    // Switches lists for the next draw. Each rectangle was added to both lists, so it is copied in
    // two successive draws, once from each.
    sync->toggle ^= 1;
    // One block for the frame's copies, sized before any is queued (the
    // previous frame's copies have been shown by now).
    int64_t total = 1;
    // Sums in 64 bits, starting at 1 for the count word; negative sizes count as 0. Rectangles of
    // 10 by 10 and 20 by 5 need 1 + 100 + 100 = 201 words.
    for (int32_t i = 0; i < list.count; i++) {
        total += static_cast<int64_t>(list.rects[i].w > 0 ? list.rects[i].w : 0) * (list.rects[i].h > 0 ? list.rects[i].h : 0);
    }
    // The block grows but does not shrink. A total at or above the limit keeps the old block, and
    // Sync_QueueBlit then drops the rectangles that do not fit.
    if (total > sync->stagingSize && total < (int64_t{1} << 28)) {
        if (sync->staging != nullptr) {
            Mem_Free(sync->staging);
        }
        // Growing between copies instead would free pixels that blits queued earlier in this draw
        // still point to.
        sync->staging = static_cast<uint32_t*>(Mem_Alloc(4, static_cast<size_t>(total) * 4));
        sync->stagingSize = static_cast<int32_t>(total);
    }
    if (sync->staging != nullptr) {
        // Resets the used count, so this frame's copies overwrite the previous frame's.
        sync->staging[0] = 0;
    }
    for (int32_t i = 0; i < list.count && sync->surface != nullptr && sync->surface->pixels != nullptr; i++) {
        const SyncRect& r = list.rects[i];
        const uint16_t* source = sync->surface->pixels + static_cast<ptrdiff_t>(sync->surface->pitch) * r.y + r.x;
        sync_blit(sync, source, sync->surface->pitch, r.x, r.y, r.w, r.h);
    }
    // Cleared even when there is no surface, in which case the rectangles are dropped, not kept
    // for later.
    list.count = 0;
}

// A full list drops the new rectangle with a warning and keeps the earlier ones.
static void Sync_Append(SyncRectList* list, const SyncRect& rect, const char* which) {
    if (list->count >= SYNC_RECTS) {
        PC_Warning("Sync: the %s list holds %d rectangles; (%d, %d, %d, %d) ignored", which, SYNC_RECTS, rect.x,
                   rect.y, rect.w, rect.h);
        return;
    }
    list->rects[list->count++] = rect;
}

void Sync_AddDirtyRect(int32_t x, int32_t y, int32_t w, int32_t h, int blitOnly) {
    Sync* sync = sync_live;
    if (sync == nullptr) {
        return;
    }
    SyncRect rect{x, y, w, h};
    // With blitOnly set, the pixels are copied to the display but no task is asked to redraw them.
    if (!blitOnly) {
        Sync_Append(&sync->redraw, rect, "redraw");
    }
    Sync_Append(&sync->blit[0], rect, "blit");
    Sync_Append(&sync->blit[1], rect, "blit");
}

void Sync_CollectDirtyRects(QTask* task) { Task_SendEventToChildren(task, sync_registerEvent, nullptr); }

void Sync_RedrawDirtyRects(QTask* task) {
    Sync* sync = sync_live;
    if (sync == nullptr) {
        return;
    }
    // The count is read again at each step, so a rectangle added to this list by a handler during
    // the loop is also sent in this pass.
    for (int32_t i = 0; i < sync->redraw.count; i++) {
        const SyncRect& r = sync->redraw.rects[i];
        // The record lives on the stack for one send, so a handler must not keep its address.
        SyncRedraw data{r.x, r.y, r.w, r.h, sync->surface};
        Task_SendEventToChildren(task, sync_redrawEvent, &data);
    }
    sync->redraw.count = 0;
}

// The right and bottom edges are exclusive: with x = 0 and w = 10, column 9 is inside and column
// 10 is not. An empty rectangle contains no point.
static bool Rect_Inside(int32_t px, int32_t py, int32_t x, int32_t y, int32_t w, int32_t h) {
    return px >= x && px < x + w && py >= y && py < y + h;
}

int Rect_Overlaps(int32_t x, int32_t y, int32_t w, int32_t h, const SyncRect* r) {
    const int32_t a[4][2] = {{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}};
    const int32_t b[4][2] = {{r->x, r->y}, {r->x + r->w - 1, r->y}, {r->x, r->y + r->h - 1},
                             {r->x + r->w - 1, r->y + r->h - 1}};
    // Corners are tested in both directions, because a small rectangle within a large one contains
    // none of the large one's corners. Rectangles that only touch do not count: columns 0 to 9 and
    // 10 to 19 share none.
    for (int i = 0; i < 4; i++) {
        if (Rect_Inside(a[i][0], a[i][1], r->x, r->y, r->w, r->h) || Rect_Inside(b[i][0], b[i][1], x, y, w, h)) {
            return 1;
        }
    }
    return 0;
}

void Sync_Register() {
    sync_type = TaskType_Create(0, sizeof(Sync), "Sync", QTask_GetTypeID());
    // Both events belong to the base task type, so that tasks of other types can handle them too.
    sync_registerEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "RegisterDirtyRectangle");
    sync_redrawEvent = TaskEvent_Create(QTask_GetTypeID(), "RedrawDirtyRectangle");
    TaskType_SetHandlerNoArg(sync_type, QTASK_EVENT_CREATE, Sync_Create);
    TaskType_SetHandlerNoArg(sync_type, QTASK_EVENT_DELETE, Sync_Delete);
    TaskType_SetHandler(sync_type, Screen_GetDrawEvent(), Sync_Draw);
}

void Sync_Unregister() {
    TaskEvent_DeleteAndClear(&sync_redrawEvent);
    TaskEvent_DeleteAndClear(&sync_registerEvent);
    TaskType_DeleteAndClear(&sync_type);
    sync_live = nullptr;
    // Drops an installed copy function, so the next registration starts with the built-in one.
    sync_blit = Sync_QueueBlit;
}

uint16_t Sync_GetTypeID() { return sync_type; }
QTask* Sync_New(QTask* parent, SyncSurface* surface) {
    QTask* task = Task_Create(sync_type, parent, nullptr);
    // Set after creation because Sync_Create clears the field. The surface stays the caller's:
    // Sync_Delete does not free it, so it must outlive the task's draws.
    reinterpret_cast<Sync*>(task)->surface = surface;
    return task;
}
Sync* Sync_Get() { return sync_live; }
uint16_t Sync_GetRegisterEvent() { return sync_registerEvent; }
uint16_t Sync_GetRedrawEvent() { return sync_redrawEvent; }
