// AI events: sending, filtering, queuing by code and processing by priority.
#include "ai/aievent.h"

#include <cstring>

#include "ai/humanai.h"
#include "ai/pending.h"
#include "core/qtask.h"

// --- Sending -----------------------------------------------------------------------------
uint16_t HumanAI_GetSendEventID() {
    if (HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) {
        HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    }
    return HumanAISendEvent_Event;
}

// The last events sent to all, kept for tests and tools.
static AIEvent ai_sentEvents[AI_SENT_EVENTS_KEPT];
static Vec3d ai_sentPositions[AI_SENT_EVENTS_KEPT];
static int ai_sentCount;

void HumanAI_SendEventToAll(AIEvent* event) {
    if (event == nullptr) {
        return;
    }
    const int slot = ai_sentCount % AI_SENT_EVENTS_KEPT;
    ai_sentEvents[slot] = *event;
    ai_sentPositions[slot] = event->position != nullptr ? *event->position : Vec3d{};
    ai_sentEvents[slot].position = &ai_sentPositions[slot];
    ai_sentCount = ai_sentCount == INT32_MAX ? AI_SENT_EVENTS_KEPT : ai_sentCount + 1;
}
int HumanAI_GetSentEventCount() { return ai_sentCount; }
const AIEvent* HumanAI_GetSentEvent(int index) {
    const int kept = ai_sentCount < AI_SENT_EVENTS_KEPT ? ai_sentCount : AI_SENT_EVENTS_KEPT;
    if (index < 0 || index >= kept) {
        return nullptr;
    }
    return &ai_sentEvents[(ai_sentCount - kept + index) % AI_SENT_EVENTS_KEPT];
}
void HumanAI_ClearSentEvents() { ai_sentCount = 0; }

void HumanAI_SendEvent(QTask* task, AIEvent* event) {
    if (task == nullptr || event == nullptr || HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) return;
    Task_SendEvent(task, HumanAISendEvent_Event, event);
}

void HumanAI_SendCodeEvent(QTask*, int32_t, int32_t, int32_t) {}

// --- A brain's events ----------------------------------------------------------------------
void HumanAI_InitEvents(HumanAI* ai) {
    if (ai == nullptr) return;
    List_Init(&ai->events.freeList);
    for (ListHeader& q : ai->events.queues) List_Init(&q);
    std::memset(ai->events.accepted, 0, sizeof(ai->events.accepted));
    for (HumanAIQueuedEvent& e : ai->events.entries) {
        std::memset(&e, 0, sizeof(e));
        List_AddTail(&e.link, &ai->events.freeList);
    }
}
void HumanAI_SendEventHandler(QTask*, void*) {}
HumanAIQueuedEvent* HumanAI_QueueEvent(HumanAI*, const AIEvent*) { return nullptr; }
void HumanAI_ProcessEvents(HumanAI*) {}
// Runs the script for one code; calls HumanAI_TraceScriptRun.
bool HumanAI_RunEventScript(HumanAI*, int32_t, int32_t) { return false; }
bool HumanAI_RunSyntheticEvent(HumanAI*, int32_t, int32_t) { return false; }
void HumanAI_SendIdleEvent(HumanAI*) {}
int32_t HumanAI_GetEventRank(const HumanAI*, int32_t) { return -1; }
bool HumanAI_SetEventPriority(HumanAI*, int32_t) { return false; }
void HumanAI_FlushEvents(HumanAI*) {}
void HumanAI_DropEvents(HumanAI*, int32_t) {}
HumanAIQueuedEvent* HumanAI_GetCurrentEvent() { return nullptr; }
bool HumanAI_GetCurrentEventPosition(Vec3d*) { return false; }
