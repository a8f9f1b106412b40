// The level flow: the one LevelFlow task of a single-player level. It
// decides when the mission is complete or failed through two expressions
// the level designer wrote, counts the level's ticks and the time of day,
// holds the level's difficulty and play-time limit and publishes them to
// level scripts. Its creation starts the level and its deletion ends it.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/mathlib.h"
#include "core/qtask.h"

// The digit keys 0 to 9 that level scripts read as "Key0.isPressed" ...
constexpr int LEVELFLOW_KEYS = 10;
// The value of a held key in those bytes and in LevelFlow_GetBreakCutSceneKey.
constexpr int8_t LEVELFLOW_KEY_HELD = static_cast<int8_t>(-128);

struct LevelFlow {
    QTask task;
    Vec3d position;
    Matrix33 orientation;
    int8_t complete;           // "%s.isComplete": the Complete expression's last value, narrowed to 8 bits
    int8_t failed;             // "%s.isFailed"
    int32_t difficulty;        // "%s.eDifficulty": the active profile's at creation
    int32_t timeOfDayTick;     // "%s.nTimeOfDayTick": ticks since the start time
    int32_t tick;              // "%s.nTick": ticks since level start
    float startTime;           // hours at tick 0
    int8_t interfaceTimerEnabled;
    float maxLevelPlayTime;    // seconds; 0: no limit
    uint8_t symbolsRegistered;
    LevelExpression completeExpr;
    LevelExpression failedExpr;
    int8_t previousFailed;     // the failed byte before this step's evaluation
    char symbolName[QTASK_UNIQUE_NAME_SIZE];  // the unique name the variables were published under
};

extern uint16_t LevelFlow_Type;
void LevelFlow_Register();
void LevelFlow_Unregister();

// The current level flow (NULL when none).
LevelFlow* LevelFlow_GetCurrent();
// The failed byte of the current level flow, 0 without one.
int LevelFlow_IsLevelFailed();
// max(0, max play time x 30 - tick); 0 without a level flow.
int32_t LevelFlow_GetTicksLeft();
// The time of day in hours: the start time plus the time-of-day ticks over 3600 x 30.
float LevelFlow_GetTimeOfDay();
// The "KeyN.isPressed" bytes (n 0 to 9).
int8_t LevelFlow_GetKeyByte(int n);

// --- Mission score at completion ------------------------------------------------------
// Shows the score of the mission just completed: in single player, when
// level task 0 is a Human, a MissionScoreScreen for its statistics with the
// level's MissionScoreSettings, which the loading screen keeps by
// reference (Game_SetMissionScoreScreen) and draws while the next mission loads.
void Game_ShowMissionScore();
