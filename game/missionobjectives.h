// Mission objectives: DefineComputerObjective tasks, each a set of up to
// eight objectives with a text, a linked map position and expressions that
// tell whether each is complete or failed. The set whose validity holds is
// the current one that the map computer and the HUD show.
#pragma once

#include <cstdint>

#include "core/levelid.h"
#include "core/qtask.h"

constexpr int COMPUTEROBJECTIVE_COUNT = 8;
constexpr int COMPUTEROBJECTIVE_TEXT_SIZE = 32;

struct ComputerObjective {
    char textResource[COMPUTEROBJECTIVE_TEXT_SIZE];  // "Objective N Text Resource": language text key
    int32_t link;                                    // "Objective N Link To Position": level task id, -1 none
    LevelExpression completeExpr;                    // "Objective N Complete Expression"
    LevelExpression failedExpr;                      // "Objective N Failed Expression"
    int32_t isComplete;                              // last value of the complete expression, 0 without one
    int32_t isFailed;
};

struct DefineComputerObjective {
    QTask task;
    LevelExpression validExpr;  // "Objectives Valid"
    ComputerObjective objectives[COMPUTEROBJECTIVE_COUNT];
};

extern uint16_t DefineComputerObjective_Type;
void DefineComputerObjective_Register();
void DefineComputerObjective_Unregister();

// Objective n (0 to 7) of the current set, or NULL without one (or n out of range).
ComputerObjective* ComputerObjective_GetCurrent(int n);
// Objective n of the pending set, or NULL.
ComputerObjective* ComputerObjective_GetPending(int n);
// The sets themselves (NULL when none).
DefineComputerObjective* ComputerObjective_GetCurrentSet();
DefineComputerObjective* ComputerObjective_GetPendingSet();
