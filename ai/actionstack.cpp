// The action stack of an AI soldier: pending lists, installing, starting,
// replacing, clearing, finishing, offering and the per-step update.
#include "ai/actionstack.h"

#include <cstring>

#include "ai/humanai.h"

AIScriptContext AIScript_Context;

void HumanAI_InitActions(HumanAI* ai) {
    if (ai == nullptr) return;
    List_Init(&ai->actions.stack);
    List_Init(&ai->actions.freeRecords);
    for (AIActionEntry& e : ai->actions.entries) std::memset(&e, 0, sizeof(e));
    for (AIActionRecord& r : ai->actions.records) {
        std::memset(&r, 0, sizeof(r));
        List_AddTail(&r.link, &ai->actions.freeRecords);
    }
}
AIActionEntry* HumanAI_AllocAction(HumanAI*) { return nullptr; }
AIActionEntry* HumanAI_PushAction(AIActionHandler, AIActionRecord*, int32_t) { return nullptr; }
bool HumanAI_InstallActions(HumanAI*, ListHeader*) { return false; }
void HumanAI_StartAction(HumanAI*, AIActionEntry*) {}
void HumanAI_ReplaceActions(HumanAI*, ListHeader*) {}
void HumanAI_ClearActionStack(HumanAI*) {}
void HumanAI_ClearAllActions(HumanAI*) {}
void HumanAI_FinishAction(HumanAI*, AIActionEntry*) {}
void HumanAI_OfferAction(HumanAI*, AIActionEntry*) {}
void HumanAI_UpdateActions(HumanAI*) {}
AIActionEntry* HumanAI_GetTopAction(HumanAI* ai) {
    if (ai == nullptr || List_IsEmpty(&ai->actions.stack)) return nullptr;
    return reinterpret_cast<AIActionEntry*>(List_Head(&ai->actions.stack));
}
AIActionRecord* HumanAI_TakeActionRecord(HumanAI*) { return nullptr; }
void HumanAI_ReturnActionRecord(HumanAI*, AIActionRecord*) {}
