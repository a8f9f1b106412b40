// The menu pointer task.
#include "menus/cursor.h"

#include "app/flow.h"
#include "core/app.h"
#include "core/input.h"
#include "menus/menuwindow.h"
#include "platform/window.h"
#include "render/draw2d.h"
#include "render/screen.h"

// Runs the menu pointer as a task: each run, and each interpolated draw when that event exists,
// brings its position up to date, and the draw event paints its sprite there. In fullscreen the
// position accumulates mouse movement; in windowed mode it copies the coordinates that the
// window-message hook leaves in file statics shared by all pointers. Cursor_Register must come
// before Cursor_New, which creates tasks of the type it registers.
static uint16_t cursor_type = QTASK_TYPE_UNDEFINED;
// The last window mouse position (windowed mode), and whether a message gave one.
static int32_t cursor_windowX = 320;
static int32_t cursor_windowY = 240;
// 1 while Cursor_OnMouseMessage is registered, so repeated Cursor_Register calls add the callback
// once and Cursor_Unregister removes it only if present.
static int cursor_hookInstalled;

static void Cursor_OnCreate(QTask* task, void* data) {
    Cursor* c = reinterpret_cast<Cursor*>(task);
    c->owner = data;
    c->x = 320;
    c->y = 240;
    c->hotX = -2;
    c->hotY = 0;
    c->sprite = nullptr;
    c->previousButton = 0;
    c->button = 0;
    c->moved = 0;
    QTaskList* list = Flow_GetDrawList();
    // The lookup keeps the task from being listed twice; Cursor_OnDelete takes it out again, so
    // the draw list keeps no pointer to a deleted task.
    if (list != nullptr && !QTaskList_Find(list, task, nullptr)) {
        QTaskList_Add(list, task);
    }
}

static void Cursor_OnDelete(QTask* task, void*) {
    QTaskList* list = Flow_GetDrawList();
    if (list != nullptr) {
        QTaskList_RemoveIfPresent(list, task);
    }
}

/*
Cursor_OnMouseMessage: in windowed mode the pointer follows the window's
mouse-move messages; x and y are the signed low and high 16 bits.
*/
intptr_t Cursor_OnMouseMessage(PlatWindow*, uint32_t message, uintptr_t, intptr_t lParam) {
    if (message == WM_MOUSEMOVE && !App_IsFullscreen()) {
        // The int16_t cast keeps the sign: a low word of 0xFFFF becomes -1, not 65535, and is
        // later clamped to 0.
        cursor_windowX = static_cast<int16_t>(static_cast<uint32_t>(lParam) & 0xFFFF);
        cursor_windowY = static_cast<int16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
    }
    return 1;
}

void Cursor_UpdatePosition(Cursor* c) {
    if (App_IsFullscreen()) {
        const MouseState* mouse = Mouse_Get();
        // The cast truncates toward zero: a mouse x of 0.05 moves 16 pixels, while 0.003 gives
        // 0.96 and so no movement.
        int32_t dx = mouse != nullptr ? static_cast<int32_t>(mouse->x * 320.0f) : 0;
        int32_t dy = mouse != nullptr ? static_cast<int32_t>(mouse->y * 240.0f) : 0;
        c->x += dx;
        c->y += dy;
        if (dx != 0 || dy != 0) {
            c->moved = 1;
        }
    } else {
        if (cursor_windowX != c->x || cursor_windowY != c->y) {
            c->moved = 1;
        }
        c->x = cursor_windowX;
        c->y = cursor_windowY;
    }
    // Both modes end in this clamp, so the position stays within 0 to size - 1; at a width of 640
    // the largest x is 639.
    int32_t w = MenuWindow_ScreenWidth();
    int32_t h = MenuWindow_ScreenHeight();
    if (c->x < 0) {
        c->x = 0;
    } else if (c->x > w - 1) {
        c->x = w - 1;
    }
    if (c->y < 0) {
        c->y = 0;
    } else if (c->y > h - 1) {
        c->y = h - 1;
    }
}

static void Cursor_OnRun(QTask* task, void*) {
    Cursor* c = reinterpret_cast<Cursor*>(task);
    Cursor_UpdatePosition(c);
    // Saved before the new sample, so a fresh press shows as button 1 with previousButton 0 for
    // one run. Drawing leaves both alone.
    c->previousButton = c->button;
    const MouseState* mouse = Mouse_Get();
    c->button = mouse != nullptr ? static_cast<int32_t>(mouse->buttonMask & 1u) : 0;
}

static void Cursor_OnDrawInterpolate(QTask* task, void*) { Cursor_UpdatePosition(reinterpret_cast<Cursor*>(task)); }

static void Cursor_OnDraw(QTask* task, void*) {
    Cursor* c = reinterpret_cast<Cursor*>(task);
    if (c->sprite != nullptr) {
        // The hot offset shifts only the picture: with the initial hotX of -2, a pointer at x 320
        // is drawn at 318.
        Draw2D_Sprite(c->sprite, 0, static_cast<float>(c->x + c->hotX), static_cast<float>(c->y + c->hotY), 128.0f,
                      128.0f, 128.0f, 0, 0);
    }
}

Cursor* Cursor_New(QTask* parent, void* owner) {
    return reinterpret_cast<Cursor*>(Task_Create(cursor_type, parent, owner));
}

void Cursor_SetSprite(Cursor* c, const Sprite* sprite) { c->sprite = sprite; }

void Cursor_Register() {
    cursor_type = TaskType_Create(0, sizeof(Cursor), "Cursor", QTask_GetTypeID());
    TaskType_SetHandler(cursor_type, QTASK_EVENT_CREATE, Cursor_OnCreate);
    TaskType_SetHandlerNoArg(cursor_type, QTASK_EVENT_RUN, Cursor_OnRun);
    TaskType_SetHandlerNoArg(cursor_type, QTASK_EVENT_DELETE, Cursor_OnDelete);
    TaskType_SetHandlerNoArg(cursor_type, Screen_GetDrawEvent(), Cursor_OnDraw);
    if (Flow_GetDrawInterpolateEvent() != QTASK_EVENT_UNDEFINED) {
        TaskType_SetHandlerNoArg(cursor_type, Flow_GetDrawInterpolateEvent(), Cursor_OnDrawInterpolate);
    }
    // Same values as in Cursor_OnCreate, so a new pointer in windowed mode does not count as moved
    // before the first mouse message.
    cursor_windowX = 320;
    cursor_windowY = 240;
    if (!cursor_hookInstalled) {
        App_RegisterWinProcCallback(Cursor_OnMouseMessage);
        cursor_hookInstalled = 1;
    }
}

/*
Cursor_Unregister: the type and the window-message hook. The shutdown list
deletes the type through Cursor_DeleteType; this is its whole undoing.
*/
void Cursor_Unregister() {
    if (cursor_hookInstalled) {
        App_UnregisterWinProcCallback(Cursor_OnMouseMessage);
        cursor_hookInstalled = 0;
    }
    TaskType_DeleteAndClear(&cursor_type);
}

void Cursor_DeleteType() { Cursor_Unregister(); }

uint16_t Cursor_GetTypeID() { return cursor_type; }
