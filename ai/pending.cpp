// Neutral stand-ins for the services of AI, until the AI subsystem is built.
#include "ai/pending.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Keeps the ids of two task events made on the type QTask_GetTypeID returns, and reads one flag
// from a task's brain. Both ids start undefined. Creating fills only an id that is still
// undefined, so a repeated call makes no second event, and deleting passes over an id that was not
// made.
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

void HumanAI_DeleteEvents() {
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
}


// --- What the human collision probes ask of the AI ------------------------------------
int HumanAI_GetExclusionFlag(QTask* task) {
    // A task for which HumanAI_FromTask finds no brain answers 0, the same as a brain whose flag
    // is clear.
    const HumanAI* brain = HumanAI_FromTask(task);
    return brain != nullptr ? brain->isVisionPassExclusion : 0;
}

