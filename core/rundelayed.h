// Delayed runs: the RunDelayed event (no data) and its list of weak task
// references. A task queued with RunDelayed_Queue gets its RunDelayed
// handler once the children of the level's Dynamic task have run, when it
// still exists.
#pragma once

#include <cstdint>

struct QTask;

extern uint16_t RunDelayed_Event;
void RunDelayed_Init();
void RunDelayed_Quit();
void RunDelayed_Queue(QTask* task);
void RunDelayed_Flush();
int RunDelayed_GetCount();
