// Mission timers: a countdown that level designers place. It waits until
// its start expression holds, then counts down its seconds (halting while
// its pause expression holds), shows the time left as minutes and seconds
// through a small clock task, and ends when the time is up.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"
#include "render/viewport.h"

struct Sprite;
struct TextObj;

// eStatus.
enum : int32_t {
    MISSIONTIMER_WAITING = 0,
    MISSIONTIMER_RUNNING = 1,
    MISSIONTIMER_EXPIRED = 2,
};

struct MissionTimer {
    QTask task;
    LevelExpression startExpr;  // "Start Timer Expression"
    LevelExpression pauseExpr;  // "Pause Timer Expression"
    int32_t status;             // "eStatus" (saved)
    float timeInSeconds;        // "Time In Seconds"
    int32_t ticksLeft;          // "nTicksLeft" (saved): steps left, 30 a second
    QTaskRef* drawTask;         // its MissionTimerDrawTask; NULL when none
};

struct MissionTimerDrawTask {
    QTask task;
    TextObj* text;      // NULL until the first draw
    Sprite* font;       // NULL until the first draw
    int32_t ticks;      // the ticks to show, written by the timer every step
    Viewport viewport;  // one draw queue over the whole display
};

extern uint16_t MissionTimer_Type;
extern uint16_t MissionTimerDrawTask_Type;
void MissionTimer_Register();
void MissionTimer_Unregister();
uint16_t MissionTimer_GetTypeID();
uint16_t MissionTimerDrawTask_GetTypeID();

// The clock's text for a number of ticks: "%02d : %02d", minutes and seconds.
void MissionTimer_FormatClock(int32_t ticks, char* out, int size);
// The timer's clock task, or NULL.
MissionTimerDrawTask* MissionTimer_GetDrawTask(MissionTimer* timer);
