// Delayed runs.
#include "core/rundelayed.h"

#include "core/ptrarray.h"
#include "core/qtask.h"

// Collects references to tasks and later sends those tasks one event. RunDelayed_Queue stores a
// reference in rundelayed_list, and RunDelayed_Flush sends RunDelayed_Event to the tasks that
// still exist, then empties the list. RunDelayed_Init creates both; without the list, queueing and
// flushing do nothing.
uint16_t RunDelayed_Event = QTASK_EVENT_UNDEFINED;
static PtrArray* rundelayed_list;

void RunDelayed_Init() {
    RunDelayed_Event = TaskEvent_CreateNoArg(QTask_GetTypeID(), "RunDelayed");
    rundelayed_list = PtrArray_Create(32, 32, 1);
}

static void RunDelayed_ReleaseAll() {
    for (int i = 0; rundelayed_list != nullptr && i < rundelayed_list->count; i++) {
        Task_ReleaseRef(static_cast<QTaskRef*>(rundelayed_list->items[i]));
    }
    if (rundelayed_list != nullptr) {
        rundelayed_list->count = 0;
    }
}

void RunDelayed_Quit() {
    // The references must be released while the array that holds them still exists.
    RunDelayed_ReleaseAll();
    PtrArray_Destroy(rundelayed_list);
    rundelayed_list = nullptr;
    TaskEvent_DeleteAndClear(&RunDelayed_Event);
}

void RunDelayed_Queue(QTask* task) {
    if (rundelayed_list != nullptr && task != nullptr) {
        PtrArray_Add(rundelayed_list, Task_NewRef(task));
    }
}

/*
RunDelayed_Flush: in queue order, tasks queued during the flush included;
a task deleted since it was queued is passed over.
*/
void RunDelayed_Flush() {
    if (rundelayed_list == nullptr) {
        return;
    }
    // Count and items are read again on each round, since a handler may queue more tasks.
    for (int i = 0; i < rundelayed_list->count; i++) {
        QTask* task = QTaskRef_GetTask(static_cast<QTaskRef*>(rundelayed_list->items[i]));
        if (task != nullptr && RunDelayed_Event < QTASK_MAX_EVENTS) {
            Task_SendEventNoArg(task, RunDelayed_Event);
        }
    }
    RunDelayed_ReleaseAll();
}

int RunDelayed_GetCount() { return rundelayed_list != nullptr ? rundelayed_list->count : 0; }
