// The Screen task type and its manual redraw list.
#include "render/screen.h"

#include <algorithm>
#include <cstring>

#include "core/app.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "game/video.h"
#include "render/display.h"
#include "render/viewport.h"

struct ScreenRedraw {
    QTask* task;
    int32_t priority;
};

static uint16_t screen_type = QTASK_TYPE_UNDEFINED;
static uint16_t screen_drawEvent = QTASK_EVENT_UNDEFINED;
static int screen_registered;
static uint32_t screen_frameCount;
static DisplayMode screen_pending;
static int screen_pendingFlag;
static uint8_t screen_pendingArgument;
static DisplayMode screen_current;
static int screen_modeStored;
static ScreenRedraw screen_redraws[SCREEN_MANUAL_REDRAWS];
static ScreenRedraw* screen_sorted[SCREEN_MANUAL_REDRAWS];
static int screen_redrawCount;

static void Screen_OnCreate(QTask* task, void* data) {}

static void Screen_OnRun(QTask* task, void* data) { Task_SendEventToChildren(task, QTASK_EVENT_RUN, nullptr); }

/*
Screen_OnDraw: one frame. The previous frame is presented first, so the
tree draws into a cleared frame; nothing is drawn without graphics. A
playing video's frame goes over the whole frame last.
*/
static void Screen_OnDraw(QTask* task, void* data) {
    if (screen_pendingFlag) {
        Display_SetMode(&screen_pending);
        screen_current = screen_pending;
        screen_pendingFlag = 0;
    }
    Display_SwapBuffers();
    if (App_IsGraphicsEnabled()) {
        if (task != nullptr) {
            Task_SendEventToChildren(task, screen_drawEvent, nullptr);
        }
        // A handler may remove entries, so the walk takes a copy.
        ScreenRedraw* order[SCREEN_MANUAL_REDRAWS];
        int count = screen_redrawCount;
        std::copy(screen_sorted, screen_sorted + count, order);
        QTask* tasks[SCREEN_MANUAL_REDRAWS];
        for (int i = 0; i < count; i++) {
            tasks[i] = order[i]->task;
        }
        for (int i = 0; i < count; i++) {
            Task_SendEvent(tasks[i], screen_drawEvent, nullptr);
        }
    }
    Display_FlushFrame();
    // A playing video covers the whole screen, over everything the viewports drew.
    Video_DrawFrame();
    screen_frameCount++;
}

void Screen_Register() {
    screen_drawEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "Draw");
    screen_type = TaskType_Create(0, sizeof(QTask), "Screen", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(screen_type, QTASK_EVENT_CREATE, Screen_OnCreate);
    TaskType_SetHandlerNoArg(screen_type, QTASK_EVENT_RUN, Screen_OnRun);
    TaskType_SetHandlerNoArg(screen_type, screen_drawEvent, Screen_OnDraw);
    std::memset(&screen_current, 0, sizeof(screen_current));
    screen_modeStored = 0;
    screen_pendingFlag = 0;
    screen_registered = 1;
}

void Screen_Unregister() {
    TaskType_Delete(screen_type);
    screen_type = QTASK_TYPE_UNDEFINED;
    TaskEvent_Delete(screen_drawEvent);
    screen_drawEvent = QTASK_EVENT_UNDEFINED;
    screen_registered = 0;
    screen_redrawCount = 0;
    screen_modeStored = 0;
}

uint16_t Screen_GetDrawEvent() { return screen_drawEvent; }
uint16_t Screen_GetTypeID() { return screen_type; }
uint32_t Screen_GetFrameCount() { return screen_frameCount; }
void Screen_ResetFrameCount() { screen_frameCount = 0; }
QTask* Screen_Create(QTask* parent) { return Task_Create(screen_type, parent, nullptr); }
const DisplayMode* Screen_GetCurrentMode() { return &screen_current; }

// The mode was set by its taker (Display_SetMode): only the record is kept,
// no request is left pending.
void Screen_StoreMode(const DisplayMode* mode) {
    if (mode == nullptr) {
        return;
    }
    screen_current = *mode;
    screen_modeStored = 1;
}

int Screen_IsModeStored() { return screen_modeStored; }

int Screen_RequestDisplayMode(const DisplayMode* mode, int flag) {
    if (screen_pendingFlag) {
        return 0;
    }
    screen_pending = *mode;
    screen_pendingArgument = static_cast<uint8_t>(flag);
    screen_pendingFlag = 1;
    return 1;
}

// Keeps the pointer array sorted by priority, ascending, equal priorities
// in the order they were added.
static void Screen_SortRedraws() {
    for (int i = 0; i < screen_redrawCount; i++) {
        screen_sorted[i] = &screen_redraws[i];
    }
    std::stable_sort(screen_sorted, screen_sorted + screen_redrawCount,
                     [](const ScreenRedraw* a, const ScreenRedraw* b) { return a->priority < b->priority; });
}

void Screen_AddManualRedraw(QTask* task, int32_t priority) {
    if (screen_redrawCount >= SCREEN_MANUAL_REDRAWS) {
        PC_Fatal("Screen manual redraw list is full (limit %d entries)", SCREEN_MANUAL_REDRAWS);
    }
    screen_redraws[screen_redrawCount++] = ScreenRedraw{task, priority};
    Screen_SortRedraws();
}

void Screen_RemoveManualRedraw(QTask* task) {
    for (int i = 0; i < screen_redrawCount; i++) {
        if (screen_redraws[i].task == task) {
            std::copy(screen_redraws + i + 1, screen_redraws + screen_redrawCount, screen_redraws + i);
            screen_redrawCount--;
            Screen_SortRedraws();
            return;
        }
    }
    PC_Fatal("Trying to remove unregisted task from screen manual redraw list");
}
