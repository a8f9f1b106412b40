// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ai/aivoice.h"
#include "ai/graph.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humansoldier.h"
#include "script/script_symbols.h"

uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;

uint16_t HumanAISendEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t HumanAICheckFirePath_Event = QTASK_EVENT_UNDEFINED;

void HumanAI_CreateEvents() {
    if (HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) {
        HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    }
    if (HumanAICheckFirePath_Event == QTASK_EVENT_UNDEFINED) {
        HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
    }
}

// The squad stand-in runs its members (the soldiers under it) each step.
static void AISquad_RunHandler(QTask* task, void*) { Task_RunChildren(task); }

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(QTask), "AISquad", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(AISquad_Type, QTASK_EVENT_RUN, AISquad_RunHandler);
    AIVoice_Register();
}

void AISquad_Unregister() {
    AIVoice_Unregister();
    TaskType_DeleteAndClear(&AISquad_Type);
}

void HumanAI_DeleteEvents() {
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
}


// --- What the human collision probes ask of the AI ------------------------------------
int HumanAI_GetExclusionFlag(QTask* task) {
    const HumanAI* brain = HumanAI_FromTask(task);
    return brain != nullptr ? brain->isVisionPassExclusion : 0;
}

// --- Squads ----------------------------------------------------------------------------------
int32_t AISquad_GetStateId(QTask*) { return AISQUAD_STATE_IDLE; }
int32_t AISquad_GetTenseTimer(QTask*) { return 0; }
int32_t AISquad_GetSquadType(QTask*) { return 1; }
QTask* AISquad_GetLeader(QTask*) { return nullptr; }
void AISquad_SetAlertTimes(QTask*, float, float) {}
bool AISquad_GetFirstTargetPosition(QTask*, Vec3d*) { return false; }
int32_t AISquad_GetIndex(QTask*) { return -1; }
void AISquad_IncreaseSuspicion(QTask*, const Vec3d*) {}
void AISquad_QueueEvent(QTask*, const AISquadEvent*) {}
void AISquad_SetRushTimer(QTask*, int32_t) {}

int32_t AISquad_CountMembers(QTask*) { return 0; }

// --- Squads: what the actions ask ------------------------------------------------------------------
void AISquad_QueueEvent(QTask*, const SquadEvent*) {}
void AISquad_SetMemberFlags(QTask*, uint32_t) {}
int32_t AISquad_GetAlarmControlID(QTask*) { return -1; }
int32_t AISquad_GetAlarmTriggerID(QTask*) { return -1; }
int32_t AISquad_GetStationaryGunID(QTask*) { return -1; }
