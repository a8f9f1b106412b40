// Ordered registration lists: a table of rows, each a step's name, its call
// and the call that undoes it, run forwards at start-up and undone backwards
// at shutdown, reporting each name to an optional trace hook before the call.
#pragma once

#include <cstddef>

struct StepListRow {
    const char* name;
    void (*run)();   // NULL: a step of the undoing only
    void (*undo)();  // NULL: nothing to undo
};

// Called with each step's name before its call (NULL: no trace).
using StepListTrace = void (*)(const char* step);

// Runs the rows' calls in order, skipping rows without one.
void StepList_Run(const StepListRow* rows, size_t count, StepListTrace trace);
// Runs the rows' undoing calls in reverse order, skipping rows without one.
void StepList_Undo(const StepListRow* rows, size_t count, StepListTrace trace);
