// Neutral bodies of what the squad needs of the voices and the squad orders.
#include "ai/aisquadstandins.h"

#include "ai/aireactionactions.h"
#include "ai/humanai.h"

QTask* AISquad_Say(int32_t, AISquad*, HumanAI*) { return nullptr; }
bool AISquad_AddVoice(HumanAI*, AISquad*, QTask*) { return false; }
void AISquad_PruneVoices(AISquad*) {}
void AISquad_DeleteVoices(AISquad*) {}
void AIVoice_ClearLastSpoken(int32_t) {}
void AIVoice_ClearAllLastSpoken() {}

#define AIACTION_DEFINE_START(kind, name) \
    void AIAction_##kind##Start(HumanAI* ai, AIActionEntry* entry) { HumanAI_FinishAction(ai, entry); }
AIACTION_STANDIN_SQUAD_KINDS(AIACTION_DEFINE_START)
#undef AIACTION_DEFINE_START

// The top entry is of a kind when its start handler is the kind's.
static int HumanAI_TopActionIs(HumanAI* ai, AIActionHandler start) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    return top != nullptr && top->start == start ? 1 : 0;
}
void HumanAI_SquadCommand(const SquadCommand*, HumanAI*) {}
int HumanAI_IsActivating(HumanAI* ai) { return HumanAI_TopActionIs(ai, AIAction_ActivateStart); }
int HumanAI_IsGoingToNode(HumanAI* ai) { return HumanAI_TopActionIs(ai, AIAction_SquadGoToNodeStart); }
