// The action stack of an AI soldier: what the soldier does at any moment is
// the top ready entry of its stack. A script run only queues entries on a
// pending list; when the run is over they are installed (nothing, start on
// top, or replace the stack). Code that builds an action itself offers it.
// Every step the topmost ready entry updates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"

struct HumanAI;
struct AIActionEntry;

constexpr int HUMANAI_ACTIONS = 32;
constexpr int AIACTION_ARGUMENT_SIZE = 56;
constexpr int32_t AIACTIONFLAG_NONE = 0;
constexpr int32_t AIACTIONFLAG_PUSHABLE = 1;

using AIActionHandler = void (*)(HumanAI* ai, AIActionEntry* entry);
using AIActionStepHandler = int (*)(HumanAI* ai, AIActionEntry* entry);

// The arguments of one action: a list link while free, then 56 bytes whose
// layout belongs to the action (task references among them).
struct AIActionRecord {
    ListNode link;
    alignas(8) uint8_t args[AIACTION_ARGUMENT_SIZE];
};
static_assert(sizeof(AIActionRecord::args) == 56, "an action's arguments are 56 bytes");
static_assert(offsetof(AIActionRecord, args) % 8 == 0 && alignof(AIActionRecord) >= 8,
              "an action's arguments hold 8-byte task references");
static_assert(sizeof(AIActionRecord::args) >= 6 * sizeof(void*), "room for the largest argument layouts");

struct AIActionEntry {
    ListNode link;                  // in the stack or in a pending list
    int32_t squadCommandKind;       // 1..13 for a squad command's entry, else 0
    int32_t eventPriority;          // rank of the event that made it, -1 none
    int32_t startDelay;             // steps before it may update; 0 ready
    int32_t flags;                  // AIACTIONFLAG_ bits
    AIActionHandler start;
    AIActionHandler update;         // NULL: never updated
    AIActionHandler end;            // NULL: none
    AIActionHandler suspend;        // NULL: none
    AIActionStepHandler step;       // a sub-step the stack runs before the update, NULL none
    AIActionRecord* record;         // NULL: none
    uint8_t inUse;
};

// The stack of a brain: its entries, their records and the free records.
struct HumanAIActions {
    ListHeader stack;               // head = top
    ListHeader freeRecords;
    AIActionEntry entries[HUMANAI_ACTIONS];
    AIActionRecord records[HUMANAI_ACTIONS];
};

// What one script run of a brain works with; valid only during the run.
struct AIScriptContext {
    HumanAI* ai;
    ListHeader* pending;            // the run's pending actions
    ListHeader* eventQueue;         // the queue of the event being handled
    int32_t eventPriority;
};
extern AIScriptContext AIScript_Context;

// Creation: an empty stack, every entry free, every record on the free list.
void HumanAI_InitActions(HumanAI* ai);
// A free entry (cleared, in use), or NULL with a warning when all 32 are in use.
AIActionEntry* HumanAI_AllocAction(HumanAI* ai);
AIActionEntry* HumanAI_PushAction(AIActionHandler start, AIActionRecord* record, int32_t flags);
// Installs one run's pending entries; true when an action was started.
bool HumanAI_InstallActions(HumanAI* ai, ListHeader* pending);
void HumanAI_StartAction(HumanAI* ai, AIActionEntry* entry);
void HumanAI_ReplaceActions(HumanAI* ai, ListHeader* pending);
void HumanAI_ClearActionStack(HumanAI* ai);
void HumanAI_ClearAllActions(HumanAI* ai);
void HumanAI_FinishAction(HumanAI* ai, AIActionEntry* entry);
void HumanAI_OfferAction(HumanAI* ai, AIActionEntry* entry);
void HumanAI_UpdateActions(HumanAI* ai);
AIActionEntry* HumanAI_GetTopAction(HumanAI* ai);
AIActionRecord* HumanAI_TakeActionRecord(HumanAI* ai);
void HumanAI_ReturnActionRecord(HumanAI* ai, AIActionRecord* record);
// The event priority below which a queued event may interrupt the running
// action: the top entry's, or AIEVENT_CODES (every code) when the stack is empty.
int32_t HumanAI_GetActionPriorityLimit(HumanAI* ai);
// The entries on the stack.
int HumanAI_CountActions(HumanAI* ai);
