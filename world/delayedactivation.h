// Delayed activation: a record that, stepped once per simulation step,
// sends Activate to its task after ten steps, and can move the task back
// under the parent it had when the record was made. The module has its own
// Activate and Deactivate events (not those of the object system or of the
// shared object messages).
#pragma once

#include <cstdint>

struct QTask;

struct DelayedActivation {
    int32_t state;       // 1 once Activate was sent
    QTask* savedParent;  // the task's parent when the record was made
    int32_t counter;
};

void DelayedActivation_InitEvents();
void DelayedActivation_QuitEvents();
uint16_t DelayedActivation_GetActivateEvent();
uint16_t DelayedActivation_GetDeactivateEvent();

void DelayedActivation_Init(DelayedActivation* record, QTask* task);
// 1 on the step that sends Activate, else 0.
int DelayedActivation_Step(DelayedActivation* record, QTask* task);
// 1 when the task was moved back under its saved parent, else 0.
int DelayedActivation_Restore(DelayedActivation* record, QTask* task);
