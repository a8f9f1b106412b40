// The action stack of a HumanAI: what the AI does at any moment is the top
// entry of its stack. Script runs queue entries on a pending list that is
// installed when the run is over; code that builds actions itself offers
// them; every step the topmost ready entry updates.
#include "ai/actionstack.h"

#include <cstdint>
#include <cstring>

#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/pc_error.h"

AIScriptContext AIScript_Context;

namespace {

// The entry of a list node (the link is the entry's first field).
AIActionEntry* ActionStack_EntryOf(ListNode* node) { return reinterpret_cast<AIActionEntry*>(node); }
AIActionRecord* ActionStack_RecordOf(ListNode* node) { return reinterpret_cast<AIActionRecord*>(node); }

// Whether `entry` is one of the AI's own slots (a stray pointer from a
// caller must never be linked into or freed from this AI's lists).
bool ActionStack_IsOwnSlot(const void* slot, const void* first, size_t size) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(slot);
    const uintptr_t begin = reinterpret_cast<uintptr_t>(first);
    if (slot == nullptr || at < begin || at >= begin + size * HUMANAI_ACTIONS) return false;
    return (at - begin) % size == 0;
}
bool ActionStack_IsOwnEntry(const HumanAIActions* actions, const AIActionEntry* entry) {
    return ActionStack_IsOwnSlot(entry, actions->entries, sizeof(AIActionEntry));
}
bool ActionStack_IsOwnRecord(const HumanAIActions* actions, const AIActionRecord* record) {
    return ActionStack_IsOwnSlot(record, actions->records, sizeof(AIActionRecord));
}

// Whether a linked node is on a list (List_Remove clears both links).
bool ActionStack_IsLinked(const ListNode* node) { return node->ptNext != nullptr; }

/*
ActionStack_Release: the last steps of every way an entry leaves the stack
or a pending list: unlinked, out of use, its record back on the free list.
The end handler has run (or is not wanted) before this.
*/
void ActionStack_Release(HumanAI* ai, AIActionEntry* entry) {
    if (ActionStack_IsLinked(&entry->link)) List_Remove(&entry->link);
    entry->inUse = 0;
    AIActionRecord* record = entry->record;
    entry->record = nullptr;
    if (record != nullptr) HumanAI_ReturnActionRecord(ai, record);
}

/*
ActionStack_End: ends one entry: its end handler runs exactly once per
activation (taken off the entry before the call, so that an end handler
finishing its own entry again does not run twice), then the entry is
released unless the handler already did.
*/
void ActionStack_End(HumanAI* ai, AIActionEntry* entry) {
    AIActionHandler end = entry->end;
    entry->end = nullptr;
    if (end != nullptr) end(ai, entry);
    if (entry->inUse) ActionStack_Release(ai, entry);
}

/*
ActionStack_ResetRoute: a new action plans its own route: the search is
dropped, the AI stops at its current node and gives up the nodes it had
reserved ahead.
*/
void ActionStack_ResetRoute(HumanAI* ai) {
    Graph_ResetPathSearch(&ai->route);
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_ReleaseNodeReservations(ai);
}

}  // namespace

// --- Set-up ------------------------------------------------------------------------

/*
HumanAI_InitActions: a new AI's stack is empty, every entry free and every
argument record on the free record list.
*/
void HumanAI_InitActions(HumanAI* ai) {
    if (ai == nullptr) return;
    HumanAIActions* actions = &ai->actions;
    std::memset(actions->entries, 0, sizeof(actions->entries));
    std::memset(actions->records, 0, sizeof(actions->records));
    List_Init(&actions->stack);
    List_Init(&actions->freeRecords);
    for (AIActionRecord& record : actions->records) List_AddTail(&record.link, &actions->freeRecords);
}

// --- Entries and records -------------------------------------------------------------

/*
HumanAI_AllocAction: the first free slot in slot order, cleared and in use.
With all 32 in use the action is refused with a warning: scripts and level
data can push that many, and one AI that asks for too much must not end
the game.
*/
AIActionEntry* HumanAI_AllocAction(HumanAI* ai) {
    if (ai == nullptr) return nullptr;
    for (AIActionEntry& entry : ai->actions.entries) {
        if (entry.inUse) continue;
        entry.link = ListNode{nullptr, nullptr};
        entry.squadCommandKind = 0;
        entry.eventPriority = -1;
        entry.startDelay = 0;
        entry.flags = AIACTIONFLAG_NONE;
        entry.start = nullptr;
        entry.update = nullptr;
        entry.end = nullptr;
        entry.suspend = nullptr;
        entry.step = nullptr;
        entry.record = nullptr;
        entry.inUse = 1;
        return &entry;
    }
    PC_Warning("HumanAI %d: ActionStack full, action refused", LevelQTaskID_Find(&ai->task));
    return nullptr;
}

/*
HumanAI_TakeActionRecord: a record off the free list, unlinked; NULL when
every record is held (then every entry is in use too).
*/
AIActionRecord* HumanAI_TakeActionRecord(HumanAI* ai) {
    if (ai == nullptr) return nullptr;
    ListNode* node = List_RemHead(&ai->actions.freeRecords);
    if (node == nullptr) return nullptr;
    AIActionRecord* record = ActionStack_RecordOf(node);
    std::memset(record->args, 0, sizeof(record->args));
    return record;
}

/*
HumanAI_ReturnActionRecord: back to the tail of the free list. A record of
another AI, or one already on the free list, is left alone: linking it a
second time would tie the list into a loop.
*/
void HumanAI_ReturnActionRecord(HumanAI* ai, AIActionRecord* record) {
    if (ai == nullptr || !ActionStack_IsOwnRecord(&ai->actions, record)) return;
    if (ActionStack_IsLinked(&record->link)) return;
    record->link = ListNode{nullptr, nullptr};
    List_AddTail(&record->link, &ai->actions.freeRecords);
}

// --- Script runs -------------------------------------------------------------------

/*
HumanAI_PushAction: what an action native does during a script run: a new
entry for the run's AI with the run's event priority, queued at the tail of
the run's pending list; its start handler runs when the list is installed.
With every entry in use nothing is queued and the record goes back to the
run's AI, so that a refused push holds nothing; outside a run nothing is
queued either and the caller keeps its record.
*/
AIActionEntry* HumanAI_PushAction(AIActionHandler start, AIActionRecord* record, int32_t flags) {
    HumanAI* ai = AIScript_Context.ai;
    if (ai == nullptr || AIScript_Context.pending == nullptr) {
        PC_Warning("HumanAI: an action pushed outside an AI script run is refused");
        return nullptr;
    }
    AIActionEntry* entry = HumanAI_AllocAction(ai);
    if (entry == nullptr) {
        HumanAI_ReturnActionRecord(ai, record);
        return nullptr;
    }
    entry->eventPriority = AIScript_Context.eventPriority;
    entry->start = start;
    entry->record = ActionStack_IsOwnRecord(&ai->actions, record) ? record : nullptr;
    entry->flags = flags;
    List_AddTail(&entry->link, AIScript_Context.pending);
    return entry;
}

/*
HumanAI_InstallActions: the end of a script run: no entry leaves the
stack as it is; one is started on top; a sequence replaces the stack.
Answers whether an action was started. The list is taken over whole before
any start handler runs, and whatever a start handler queued on it meanwhile
is freed, so no entry stays in use off the stack.
*/
bool HumanAI_InstallActions(HumanAI* ai, ListHeader* pending) {
    if (ai == nullptr || pending == nullptr || List_IsEmpty(pending)) return false;
    ListHeader run;
    List_Init(&run);
    List_AppendList(pending, &run);
    if (run.head == run.tailPred) {
        AIActionEntry* entry = ActionStack_EntryOf(List_Remove(run.head));
        HumanAI_StartAction(ai, entry);
    } else {
        HumanAI_ReplaceActions(ai, &run);
    }
    while (!List_IsEmpty(pending)) ActionStack_Release(ai, ActionStack_EntryOf(List_RemHead(pending)));
    return true;
}

// --- Starting, replacing, clearing -------------------------------------------------------

/*
HumanAI_StartAction: one entry on top. A pushable top with a suspend handler
is suspended and stays; otherwise the non-pushable part of the stack is
ended. The route is dropped (the new action plans its own) and the start
handler runs with the entry linked.
*/
void HumanAI_StartAction(HumanAI* ai, AIActionEntry* entry) {
    if (ai == nullptr || !ActionStack_IsOwnEntry(&ai->actions, entry) || !entry->inUse) return;
    if (ActionStack_IsLinked(&entry->link)) List_Remove(&entry->link);
    AIActionEntry* top = HumanAI_GetTopAction(ai);
    if (top != nullptr && (top->flags & AIACTIONFLAG_PUSHABLE) != 0 && top->suspend != nullptr) {
        top->suspend(ai, top);
    } else {
        HumanAI_ClearActionStack(ai);
    }
    List_AddHead(&entry->link, &ai->actions.stack);
    ActionStack_ResetRoute(ai);
    if (entry->start != nullptr) entry->start(ai, entry);
}

/*
HumanAI_ReplaceActions: a sequence from one script run. The sequence is
linked from its last entry to its first, each started at once, so the first
pushed ends on top and runs first; all take the flags of the last pushed.
*/
void HumanAI_ReplaceActions(HumanAI* ai, ListHeader* list) {
    if (ai == nullptr || list == nullptr || List_IsEmpty(list)) return;
    HumanAI_ClearActionStack(ai);
    const int32_t flags = ActionStack_EntryOf(list->tailPred)->flags;
    while (!List_IsEmpty(list)) {
        AIActionEntry* entry = ActionStack_EntryOf(List_Remove(list->tailPred));
        entry->flags = flags;
        List_AddHead(&entry->link, &ai->actions.stack);
        if (entry->start != nullptr) entry->start(ai, entry);
    }
}

/*
HumanAI_ClearActionStack: ends entries from the top down to the first
pushable one, which stays with everything below it.
*/
void HumanAI_ClearActionStack(HumanAI* ai) {
    if (ai == nullptr) return;
    for (;;) {
        AIActionEntry* top = HumanAI_GetTopAction(ai);
        if (top == nullptr || (top->flags & AIACTIONFLAG_PUSHABLE) != 0) return;
        ActionStack_End(ai, top);
    }
}

// HumanAI_ClearAllActions: ends every entry, pushable or not, top first (death, deletion, restore).
void HumanAI_ClearAllActions(HumanAI* ai) {
    if (ai == nullptr) return;
    for (AIActionEntry* top = HumanAI_GetTopAction(ai); top != nullptr; top = HumanAI_GetTopAction(ai)) {
        ActionStack_End(ai, top);
    }
}

/*
HumanAI_FinishAction: how an action ends itself, wherever it lies in the
stack; the entries above and below stay. An entry that is not in use (a
second finish) is left alone.
*/
void HumanAI_FinishAction(HumanAI* ai, AIActionEntry* entry) {
    if (ai == nullptr || !ActionStack_IsOwnEntry(&ai->actions, entry) || !entry->inUse) return;
    ActionStack_End(ai, entry);
}

/*
HumanAI_OfferAction: an entry that code built. While the running action
answers a more important event the offered one only runs its start handler
and is ended at once; otherwise it is started on top like a script's.
*/
void HumanAI_OfferAction(HumanAI* ai, AIActionEntry* entry) {
    if (ai == nullptr || !ActionStack_IsOwnEntry(&ai->actions, entry) || !entry->inUse) return;
    if (ActionStack_IsLinked(&entry->link)) List_Remove(&entry->link);
    AIActionEntry* top = HumanAI_GetTopAction(ai);
    if (top != nullptr && top->eventPriority < entry->eventPriority) {
        List_AddHead(&entry->link, &ai->actions.stack);
        if (entry->start != nullptr) entry->start(ai, entry);
        if (entry->inUse && HumanAI_GetTopAction(ai) == entry) HumanAI_FinishAction(ai, entry);
        return;
    }
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_StartAction(ai, entry);
}

// --- Each step ---------------------------------------------------------------------

/*
ActionStack_RunStep: the sub-step an action carries (firing, reloading)
runs here, once a step before the action's own work, and only here: the
squad and the firing routines install it on whatever action is running,
and no action has to remember to call it. Done (non-zero) removes it,
unless it handed over to another sub-step meanwhile.
*/
static void ActionStack_RunStep(HumanAI* ai, AIActionEntry* entry) {
    AIActionStepHandler step = entry->step;
    if (step == nullptr) return;
    if (step(ai, entry) != 0 && entry->inUse && entry->step == step) entry->step = nullptr;
}

/*
HumanAI_UpdateActions: from the top, the first ready entry with an update
handler updates, its sub-step first; the topmost delayed entry above it
counts one step down.
*/
void HumanAI_UpdateActions(HumanAI* ai) {
    if (ai == nullptr) return;
    bool counted = false;
    LIST_FOREACH(node, &ai->actions.stack) {
        AIActionEntry* entry = ActionStack_EntryOf(node);
        if (entry->startDelay <= 0) {
            if (entry->update != nullptr) {
                ActionStack_RunStep(ai, entry);
                // A sub-step that ended its own action leaves nothing to update.
                if (entry->inUse && entry->update != nullptr) entry->update(ai, entry);
                return;
            }
        } else if (!counted) {
            entry->startDelay--;
            counted = true;
        }
    }
}

AIActionEntry* HumanAI_GetTopAction(HumanAI* ai) {
    if (ai == nullptr || List_IsEmpty(&ai->actions.stack)) return nullptr;
    return ActionStack_EntryOf(ai->actions.stack.head);
}

// The event priority below which events may interrupt: the top's, or every code when the stack is empty.
int32_t HumanAI_GetActionPriorityLimit(HumanAI* ai) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    return top != nullptr ? top->eventPriority : AIEVENT_CODES;
}

int HumanAI_CountActions(HumanAI* ai) {
    if (ai == nullptr) return 0;
    return List_Count(&ai->actions.stack);
}
