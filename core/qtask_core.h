// The core layer of the task system that levels and object files rest on:
// the base task types that structure a loaded level (Level, Static,
// Dynamic, Idle, CameraBase), the level clock, the task events of object
// files, saved states and level ids, and their registration.
#pragma once

#include <cstdint>

#include "core/qtask.h"

// The Level instance: the header and the level clock.
struct LevelTask {
    QTask header;
    int32_t time;            // milliseconds
    int32_t ticks;
    int32_t ticksPerSecond;
    int32_t tickLength;      // 1000 / ticksPerSecond
};

// The answer of AllowSaveTask: [1] write this task, [2] write its children.
struct AllowSaveAnswer {
    int32_t flags[3];
};

// Registration.
void QTask_RegisterCore();
void QTask_UnregisterCore();

// Type ids.
uint16_t Level_GetTypeID();
uint16_t Static_GetTypeID();
uint16_t Dynamic_GetTypeID();
uint16_t Idle_GetTypeID();
uint16_t CameraBase_GetTypeID();

// Current instances (NULL when none).
QTask* Level_GetCurrent();
// How many Level tasks have been created: tells a new level from a deleted one at the same address.
uint32_t Level_GetSerial();
QTask* Static_GetCurrent();
// The two world events a Static container passes on to its children in
// order: an object registering with a world and one leaving it. The world's
// object layer creates them; undefined, they are not passed.
extern uint16_t Static_RegisterEvent;
extern uint16_t Static_RemoveEvent;
QTask* Dynamic_GetCurrent();
QTask* Idle_GetCurrent();
QTask* CameraBase_GetCurrent();

// The level and its clock.
QTask* Level_Create(QTask* parent);
int32_t Level_GetTime();
int32_t Level_GetTicks();
int32_t Level_GetTickLength();
// Resets the current level's clock: time 0, ticks 0, the rate (at least 1
// tick a second) and its tick length.
void Level_ResetClock(int32_t ticksPerSecond);

// Step routines: modules whose objects must step wherever a level file puts
// them (a Static container runs none of its children) walk their own lists
// here. Every run of a Level calls each routine once, in slot order, after
// the level's objects and before the clock advances.
using LevelStepRoutine = void (*)();
constexpr int LEVEL_STEP_ROUTINES = 16;
// 1 when stored (adding a routine twice stores it once), 0 for NULL or when
// all slots are taken.
int Level_AddStepRoutine(LevelStepRoutine routine);
// Frees the routine's slot (a module's shutdown); an unknown routine is ignored.
void Level_RemoveStepRoutine(LevelStepRoutine routine);
void Level_DeleteObjects();
void Dynamic_DeleteObjects();

// Dynamic run control.
void Dynamic_SetPaused(int flag);
int Dynamic_IsPaused();
void Dynamic_SetRunAnyway(int flag);
int Dynamic_IsRunning();

// Event numbers (512 before QTask_RegisterCore).
uint16_t QTask_GetPrintQTaskInfoEvent();
uint16_t QTask_GetUniqueQTaskNameEvent();
uint16_t QTask_GetSaveTaskEvent();
uint16_t QTask_GetAllowSaveTaskEvent();
uint16_t QTask_GetLevelQTaskRangeEvent();
uint16_t QTask_GetRegisterLevelScriptSymbolsEvent();
uint16_t QTask_GetRemoveLevelScriptSymbolsEvent();
uint16_t QTask_GetUpdateInternalDataAfterLoadEvent();
