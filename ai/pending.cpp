// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include "core/qtask.h"

uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAI_Type = QTASK_TYPE_UNDEFINED;

uint16_t HumanAISendEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t HumanAICheckFirePath_Event = QTASK_EVENT_UNDEFINED;

void HumanAI_CreateEvents() {
    HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
}

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(QTask), "AISquad", QTask_GetTypeID());
}

void HumanAI_Register() {
    HumanAI_Type = TaskType_Create(0, sizeof(QTask), "HumanAI", QTask_GetTypeID());
}

void AISquad_Unregister() {
    TaskType_DeleteAndClear(&AISquad_Type);
}

void HumanAI_Unregister() {
    TaskType_DeleteAndClear(&HumanAI_Type);
}

void HumanAI_DeleteEvents() {
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
}


int HumanAI_IsInvulnerable(QTask*) { return 0; }

// --- What the human collision probes ask of the AI ------------------------------------
// Until the brain is built nobody hears the events; the last ones are kept for tests.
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
QTask* HumanAI_GetNearestTarget(QTask*) { return nullptr; }
int HumanAI_GetGraphState(QTask*, HumanAIGraphState*) { return 0; }
int HumanAI_GetExclusionFlag(QTask*) { return 0; }
