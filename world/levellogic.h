// Level logic that designers place: level scripts that run their children
// as steps, level timers that count while a condition holds, the empty
// LevelInfo, and breakpoints that stop the program when a chosen task
// receives a chosen event.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct LevelScript {
    QTask task;
    int32_t id;
    QTask* current;  // the child being run; NULL before the first run
};

// RunScript data: the script's id, and done (0 on entry) that a child sets
// to 1 when its step is complete.
struct RunScriptData {
    int32_t id;
    uint8_t done;
};

struct LevelTimer {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
    int8_t run;
    int32_t tick;
    uint8_t symbolsBound;
    LevelExpression on;
    LevelExpression reset;
    char symbolName[QTASK_UNIQUE_NAME_SIZE];  // the unique name the variables were published under
};

constexpr int BREAKPOINT_EVENT_NAME = 256;
struct BreakPoint {
    QTask task;
    ListNode link;
    int8_t enabled;
    int8_t once;
    int32_t eventNumber;
    int32_t taskId;
    char eventName[BREAKPOINT_EVENT_NAME];
};

void LevelScript_Register();
void LevelScript_Unregister();
uint16_t LevelScript_GetTypeID();
uint16_t LevelScript_GetRunScriptEvent();

void LevelTimer_Register();
void LevelTimer_Unregister();
uint16_t LevelTimer_GetTypeID();

void LevelInfo_Register();
void LevelInfo_Unregister();
uint16_t LevelInfo_GetTypeID();

// Registration turns the breakpoint switch on.
void BreakPoint_Register();
void BreakPoint_Unregister();
uint16_t BreakPoint_GetTypeID();
void BreakPoint_Check(QTask* task, uint16_t event);
void BreakPoint_SetEnabled(int flag);
int BreakPoint_IsEnabled();
