// AI squads: record, event intake and dispatch, targets, timers, state stack.
#include "ai/aisquad.h"

#include <cstring>

#include "ai/humanai.h"

uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;

namespace {
struct StateHandlers {
    AISquadStartHandler start;
    AISquadRunHandler run;
};
StateHandlers g_stateHandlers[AISQUAD_STATE_COUNT];
AISquad* g_currentSquad = nullptr;
}  // namespace

static void AISquad_RunHandler(QTask* task, void*) { Task_RunChildren(task); }

void AISquad_Register() {
    AISquad_Type = TaskType_Create(0, sizeof(AISquad), "AISquad", QTask_GetTypeID());
    TaskType_SetHandlerNoArg(AISquad_Type, QTASK_EVENT_RUN, AISquad_RunHandler);
}
void AISquad_Unregister() { TaskType_DeleteAndClear(&AISquad_Type); }

void AISquad_SetStateHandlers(int32_t state, AISquadStartHandler start, AISquadRunHandler run) {
    if (state < 0 || state >= AISQUAD_STATE_COUNT) return;
    g_stateHandlers[state] = {start, run};
}

AISquad* AISquad_FromTask(QTask* task) {
    if (task == nullptr || AISquad_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AISquad_Type)) return nullptr;
    return reinterpret_cast<AISquad*>(task);
}
AISquad* AISquad_GetCurrent() { return g_currentSquad; }
SquadEvent* AISquad_CurrentEvent(AISquad*) { return nullptr; }
int32_t AISquad_TeamSize(const AISquad*, int) { return 0; }
HumanAI* AISquad_GetMember(const AISquad*, int, int) { return nullptr; }
HumanAI* AISquad_GetLeaderAI(const AISquad*) { return nullptr; }
int AISquad_IsTeamLeader(const AISquad*, const HumanAI*) { return 0; }
void AISquad_MergeTeams(AISquad*) {}
int32_t AISquad_GetTargetCount(const AISquad*) { return 0; }
SquadTarget* AISquad_GetTarget(AISquad*, int) { return nullptr; }
void AISquad_ClearTargets(AISquad*) {}
void AISquad_ClearMemberActions(AISquad*) {}
void AISquad_ResetMembers(AISquad*) {}
int32_t AISquad_ReactionDelay(AISquad*) { return 0; }
double AISquad_FormationUnits(const AISquad*) { return 0.0; }
SquadStateEntry* AISquad_TopState(AISquad*) { return nullptr; }
int AISquad_PushState(AISquad*, const SquadStateEntry*, SquadTransition*) { return 0; }
void AISquad_PopState(AISquad*, SquadTransition*) {}
void AISquad_PopAllStates(AISquad*, int32_t, int32_t) {}
void AISquad_PushIdle(AISquad*) {}
void AISquad_SwitchState(AISquad*, int32_t, int32_t) {}
int AISquad_Patrol(AISquad*, int32_t) { return 0; }
int AISquad_MoveToNode(AISquad*, int32_t) { return 0; }
void AISquad_EndState(AISquad*, SquadTransition*) {}
void AISquad_DispatchEvents(AISquad*) {}
void AISquad_QueueEvent(QTask*, const SquadEvent*) {}
void AISquad_QueueOwnEvent(AISquad*, int32_t, const Vec3d&) {}
void AISquad_IncreaseSuspicion(QTask*, const Vec3d*) {}
int32_t AISquad_GetStateId(QTask*) { return AISQUAD_STATE_IDLE; }
int32_t AISquad_GetTenseTimer(QTask*) { return 0; }
int32_t AISquad_GetSquadType(QTask*) { return AITYPE_OFFENSIVE; }
QTask* AISquad_GetLeader(QTask*) { return nullptr; }
void AISquad_SetAlertTimes(QTask*, float, float) {}
bool AISquad_GetFirstTargetPosition(QTask*, Vec3d*) { return false; }
int32_t AISquad_GetIndex(QTask*) { return -1; }
void AISquad_SetRushTimer(QTask*, int32_t) {}
void AISquad_SetMemberFlags(QTask*, uint32_t) {}
int32_t AISquad_GetAlarmControlID(QTask*) { return -1; }
int32_t AISquad_GetAlarmTriggerID(QTask*) { return -1; }
int32_t AISquad_GetStationaryGunID(QTask*) { return -1; }
int32_t AISquad_CountMembers(QTask*) { return 0; }
void AISquad_FindMembers(AISquad*) {}
