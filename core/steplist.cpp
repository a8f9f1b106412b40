/*
 * Walks step tables both ways under one shared part mask; nothing records which steps ran, so
 * changing the mask between run and undo changes which steps are undone.
 */
#include "core/steplist.h"

static uint32_t steplist_parts = STEP_PARTS_ALL;

void StepList_SetParts(uint32_t parts) { steplist_parts = parts; }
uint32_t StepList_GetParts() { return steplist_parts; }
// One shared bit is enough; a row with parts 0 never runs.
bool StepList_Wanted(uint32_t parts) { return (parts & steplist_parts) != 0; }

void StepList_Run(const StepListRow* rows, size_t count, StepListTrace trace) {
    for (size_t i = 0; i < count; i++) {
        if (rows[i].run == nullptr || !StepList_Wanted(rows[i].parts)) {
            continue;
        }
        if (trace != nullptr) {
            trace(rows[i].name);
        }
        rows[i].run();
    }
}

void StepList_Undo(const StepListRow* rows, size_t count, StepListTrace trace) {
    // Tests i before decrementing, so count 3 visits 2, 1, 0 and count 0 visits nothing.
    for (size_t i = count; i-- > 0;) {
        if (rows[i].undo == nullptr || !StepList_Wanted(rows[i].parts)) {
            continue;
        }
        if (trace != nullptr) {
            trace(rows[i].name);
        }
        rows[i].undo();
    }
}
