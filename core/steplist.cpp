#include "core/steplist.h"

void StepList_Run(const StepListRow* rows, size_t count, StepListTrace trace) {
    for (size_t i = 0; i < count; i++) {
        if (rows[i].run == nullptr) {
            continue;
        }
        if (trace != nullptr) {
            trace(rows[i].name);
        }
        rows[i].run();
    }
}

void StepList_Undo(const StepListRow* rows, size_t count, StepListTrace trace) {
    for (size_t i = count; i-- > 0;) {
        if (rows[i].undo == nullptr) {
            continue;
        }
        if (trace != nullptr) {
            trace(rows[i].name);
        }
        rows[i].undo();
    }
}
