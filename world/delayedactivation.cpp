// Delayed activation.
#include "world/delayedactivation.h"

#include "core/qtask.h"

// Counts steps on a record and, once more than ten have been counted, sends the module's own
// Activate event to a task. InitEvents makes the event ids that Step needs. Init notes the task's
// parent, Step does the waiting, and Restore can put the task back under that parent while state
// is still 0.
static uint16_t delayact_activateEvent = QTASK_EVENT_UNDEFINED;
static uint16_t delayact_deactivateEvent = QTASK_EVENT_UNDEFINED;

// Steps counted before the task is activated.
constexpr int32_t DELAYEDACTIVATION_STEPS = 10;

void DelayedActivation_InitEvents() {
    delayact_deactivateEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "Deactivate");
    delayact_activateEvent = TaskEvent_CreateNoArg(QTask_GetTypeID(), "Activate");
}

void DelayedActivation_QuitEvents() {
    TaskEvent_DeleteAndClear(&delayact_activateEvent);
    TaskEvent_DeleteAndClear(&delayact_deactivateEvent);
}

uint16_t DelayedActivation_GetActivateEvent() { return delayact_activateEvent; }
uint16_t DelayedActivation_GetDeactivateEvent() { return delayact_deactivateEvent; }

void DelayedActivation_Init(DelayedActivation* record, QTask* task) {
    record->state = 0;
    record->savedParent = task != nullptr ? task->parent : nullptr;
    record->counter = 0;
}

int DelayedActivation_Step(DelayedActivation* record, QTask* task) {
    record->counter++;
    // Calls 1 to 10 end here with 0, and the 11th goes on to send the event.
    if (record->counter <= DELAYEDACTIVATION_STEPS) {
        return 0;
    }
    if (task != nullptr && delayact_activateEvent < QTASK_MAX_EVENTS) {
        Task_SendEventNoArg(task, delayact_activateEvent);
    }
    record->state = 1;
    return 1;
}

int DelayedActivation_Restore(DelayedActivation* record, QTask* task) {
    if (record->state != 0) {
        return 0;
    }
    // The count starts again at zero, so the full wait follows a move back.
    record->counter = 0;
    if (task != nullptr) {
        Task_SetParent(task, record->savedParent);
    }
    return 1;
}
