// AI squads: the AISquad task type, its event intake and dispatch, known
// targets, timers, the state stack host and its saved state.
#include "ai/aisquad.h"
#include "ai/aisquadstates.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "ai/actionstack.h"
#include "ai/aicombatactions.h"
#include "ai/aidetection.h"
#include "ai/aievent.h"
#include "ai/ainatives.h"
#include "ai/airoutines.h"
#include "ai/aisquadnatives.h"
#include "ai/aisquadcommands.h"
#include "ai/aivoice.h"
#include "ai/humanai.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "core/serialize.h"
#include "game/computerobject.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/humanplayernet.h"
#include "humans/humansoldier.h"
#include "script/script_load.h"
#include "script/script_symbols.h"
#include "world/magicobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"

// Keeps a squad task that gathers its soldiers' reports into a sorted event queue, remembers the
// enemies they name, and steers them through a small stack of states. Each step prunes dead
// members, runs the timers, shares and ages the targets, lets the squad script handle the queued
// events, then runs the state on top. The script acts through the current squad and its current
// event, and a change of state passes a transition from the leaving state's end handler to the new
// state's start handler. Members, targets, events and voices are held as counted task references,
// so whoever removes a record must release them. Registration builds the task type, parameter
// lists and handler table before squads can exist.
uint16_t AISquad_Type = QTASK_TYPE_UNDEFINED;

namespace {
// Only start and run differ from state to state; the end and event handlers are shared and are
// filled in by AISquad_MakeEntry.
struct StateHandlers {
    AISquadStartHandler start;
    AISquadRunHandler run;
};
// Indexed by state id. Entries copy the pointers when they are made, so changing this table does
// not alter states already on a squad's stack.
StateHandlers aisquad_handlers[AISQUAD_STATE_COUNT];
// Set while a squad's script handles events, null otherwise. It tells native functions which squad
// they serve, and a non-null value makes AISquad_QueueEvent put new events in the deferred array.
AISquad* aisquad_current = nullptr;
// A squad's place in this list becomes its squadIndex after a load, and the list lets one squad
// check what the others already know.
QTaskList* aisquad_list = nullptr;
ParamList* aisquad_params = nullptr;
// The enumeration source of "SquadType": the AIType_ script constants.
ParamEnumeration aisquad_squadTypes;
// Remembers that the enumeration was initialised, so that unregistering frees it once and does
// nothing if registration never got that far.
bool aisquad_squadTypesReady = false;
ParamList* aisquad_saved = nullptr;
ScriptProgram* aisquad_defaultScript = nullptr;
// This variable and aisquad_nEvent are handed to the script system by address, so they need static
// storage and their symbols are removed on unregistering.
int32_t aisquad_nSquadState = 0;
int32_t aisquad_nEvent = 0;
uint32_t aisquad_created = 0;  // squads made since registration

// Counted in steps. The countdown goes from 60 down to 0 and is reloaded on the step after it
// reaches 0.
constexpr int32_t AISQUAD_FORMATION_PERIOD = 60;
// Steps after an accepted rise during which further rises are refused and the level does not
// decay.
constexpr int32_t AISQUAD_SUSPICION_BLOCK = 90;
constexpr int32_t AISQUAD_SUSPICION_STEP = 300;
// The level must exceed this, so two rises of 300 are not enough. A third right after its block
// gives 900 and triggers the reaction.
constexpr int32_t AISQUAD_SUSPICION_REACT = 630;
constexpr int32_t AISQUAD_SUSPICION_MAX = 930;
// Distances are configured in metres but positions use world units: the default formation distance
// of 2 m becomes 8192 units.
constexpr double AISQUAD_UNITS_PER_METRE = 4096.0;
// The trace counts runs no further when nobody reads it.
constexpr int32_t AISQUAD_TRACE_CAP = 1000000;
}  // namespace

// A state that is not filled in yet takes over and does nothing.
static int AISquad_PlainStart(AISquad*, SquadTransition*) { return 1; }
static void AISquad_PlainRun(AISquad*) {}

// Replaces both handlers of one state; a null argument falls back to the plain handler, so
// whatever is stored can be called. Ids outside the table are ignored.
void AISquad_SetStateHandlers(int32_t state, AISquadStartHandler start, AISquadRunHandler run) {
    if (state < 0 || state >= AISQUAD_STATE_COUNT) return;
    aisquad_handlers[state] = {start != nullptr ? start : AISquad_PlainStart, run != nullptr ? run : AISquad_PlainRun};
}

const char* AISquad_StateName(int32_t state) {
    // Looked up by state id, so the order of the names has to follow the ids exactly.
    static const char* const names[AISQUAD_STATE_COUNT] = {
        "Idle", "HoldArea", "Inquire", "SearchArea", "Move", "Leapfrog", "Patrol",
        "MoveSearchInDirection", "LookSearchInDirection", "Danger"};
    return state >= 0 && state < AISQUAD_STATE_COUNT ? names[state] : "unknown";
}

// Both output pointers are written without a check, so they must not be null. For an id outside
// the table they are left untouched and the result is false.
bool AISquad_GetStateHandlers(int32_t state, AISquadStartHandler* start, AISquadRunHandler* run) {
    if (state < 0 || state >= AISQUAD_STATE_COUNT) return false;
    *start = aisquad_handlers[state].start;
    *run = aisquad_handlers[state].run;
    return true;
}

// --- Access ------------------------------------------------------------------------------------------

AISquad* AISquad_FromTask(QTask* task) {
    // The type is undefined before registration, so that case is tested before TaskType_IsA. Types
    // derived from the squad are accepted too.
    if (task == nullptr || AISquad_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, AISquad_Type)) {
        return nullptr;
    }
    // The cast relies on the QTask being the first part of AISquad.
    return reinterpret_cast<AISquad*>(task);
}

AISquad* AISquad_GetCurrent() { return aisquad_current; }

// The record being handled stays last in the queue until its script run ends, so code called by
// the script finds it here. The pointer stops being valid once the queue is changed.
SquadEvent* AISquad_CurrentEvent(AISquad* squad) {
    if (squad == nullptr || squad->eventCount <= 0) return nullptr;
    return &squad->events[squad->eventCount - 1];
}

// A null squad or a bad team number counts as an empty team, which lets AISquad_GetMember do all
// its range checks through this one call.
int32_t AISquad_TeamSize(const AISquad* squad, int team) {
    if (squad == nullptr || team < 0 || team >= AISQUAD_TEAMS) return 0;
    return squad->teams[team].memberCount;
}

// Can return null even for a slot within the count, when the reference no longer leads to a brain.
// That may happen between two prunings, so callers test the result.
HumanAI* AISquad_GetMember(const AISquad* squad, int team, int slot) {
    if (slot < 0 || slot >= AISquad_TeamSize(squad, team)) return nullptr;
    return HumanAI_FromTask(QTaskRef_GetTask(squad->teams[team].members[slot]));
}

// The leader is whoever stands in the first slot of the first team. Removing the dead closes gaps
// in order, so the next survivor takes over without any further step.
HumanAI* AISquad_GetLeaderAI(const AISquad* squad) { return AISquad_GetMember(squad, 0, 0); }

int AISquad_GetListCount() { return aisquad_list != nullptr ? aisquad_list->count : 0; }

AISquad* AISquad_GetListed(int index) {
    if (aisquad_list == nullptr || index < 0 || index >= aisquad_list->count) return nullptr;
    return reinterpret_cast<AISquad*>(aisquad_list->items[index]);
}

// Both teams have a leader here, not only the squad: the member in slot 0 of either team counts.
int AISquad_IsTeamLeader(const AISquad* squad, const HumanAI* ai) {
    if (ai == nullptr) return 0;
    for (int team = 0; team < AISQUAD_TEAMS; team++) {
        if (AISquad_GetMember(squad, team, 0) == ai) return 1;
    }
    return 0;
}

// Calls fn for every member's brain, team by team.
template <typename Fn>
static void AISquad_ForEachMember(AISquad* squad, Fn fn) {
    for (int team = 0; team < AISQUAD_TEAMS; team++) {
        // The count is read again on each turn, so a callback that shrinks the team ends the loop
        // earlier instead of running past the members.
        for (int slot = 0; slot < squad->teams[team].memberCount; slot++) {
            if (HumanAI* ai = AISquad_GetMember(squad, team, slot)) fn(ai);
        }
    }
}

// Moves the second team behind the first. The references change owner rather than being copied,
// and the old slots are cleared so they cannot be released twice. With 0 members in the first team
// and 3 in the second, the first ends with 3, the second with 0 and teamCount is 1.
void AISquad_MergeTeams(AISquad* squad) {
    AISquadTeam& to = squad->teams[0];
    AISquadTeam& from = squad->teams[1];
    for (int i = 0; i < from.memberCount; i++) {
        if (to.memberCount < AISQUAD_MAX_MEMBERS) {
            to.members[to.memberCount++] = from.members[i];
        } else {
            // A member that finds no room loses its place in the squad, so the reference the squad
            // held for it must be given back here.
            Task_ReleaseRef(from.members[i]);
        }
        from.members[i] = nullptr;
    }
    from.memberCount = 0;
    squad->teamCount = to.memberCount > 0 ? 1 : 0;
}

// --- Targets -------------------------------------------------------------------------------------------

int32_t AISquad_GetTargetCount(const AISquad* squad) { return squad != nullptr ? squad->targetCount : 0; }

// The pointer leads into the squad's own array. Forgetting a target moves records, so do not keep
// it across such a call.
SquadTarget* AISquad_GetTarget(AISquad* squad, int index) {
    if (squad == nullptr || index < 0 || index >= squad->targetCount) return nullptr;
    return &squad->targets[index];
}

// Removes one record by moving the last one into its place, so the order of targets is not kept:
// forgetting the first of A, B, C leaves C, B. A loop that calls this must look at the same index
// again.
static void AISquad_ForgetTarget(AISquad* squad, int index) {
    if (squad->targets[index].target != nullptr) Task_ReleaseRef(squad->targets[index].target);
    squad->targetCount--;
    squad->targets[index] = squad->targets[squad->targetCount];
    // The vacated slot is blanked because its reference now belongs to the moved record, or has
    // just been released.
    squad->targets[squad->targetCount] = SquadTarget{};
}

void AISquad_ClearTargets(AISquad* squad) {
    while (squad->targetCount > 0) AISquad_ForgetTarget(squad, squad->targetCount - 1);
    AISquad_ForEachMember(squad, [](HumanAI* ai) {
        // The members' own detection lists are emptied too, but a detector that has not been set
        // up must not be touched.
        if (ai->isDetectorReady) AIDetection_ClearDetector(&ai->detector);
    });
}

// Compares the tasks behind the references, not the references themselves. The task must not be
// null, since a record whose target no longer exists would then match it.
static int AISquad_FindTarget(const AISquad* squad, const QTask* task) {
    for (int i = 0; i < squad->targetCount; i++) {
        if (QTaskRef_GetTask(squad->targets[i].target) == task) return i;
    }
    return -1;
}

void AISquad_ClearMemberActions(AISquad* squad) { AISquad_ForEachMember(squad, HumanAI_ClearActionStack); }
void AISquad_ResetMembers(AISquad* squad) { AISquad_ForEachMember(squad, HumanAI_ClearAllActions); }

// Steps to wait before reacting: 15 to 29 when idle and 6 to 17 in any other state. When idle, a
// fraction of 0.5 gives 15 + int(7.5), which is 22.
int32_t AISquad_ReactionDelay(AISquad* squad) {
    const SquadStateEntry* top = AISquad_TopState(squad);
    // An empty stack counts as idle, because Idle is what the squad enters when it has no state.
    const bool idle = top == nullptr || top->stateId == AISQUAD_STATE_IDLE;
    const int32_t lo = idle ? 15 : 6;
    const int32_t hi = idle ? 30 : 18;
    // Sixteen random bits divided by 65536 stay below 1, so the upper bound is not reached. Each
    // call advances the level's generator, so an extra call would shift the random values that
    // follow.
    const float f = float(Random_Next(Game_GetLevelRandom()) & 0xFFFF) / 65536.0f;
    return lo + int32_t(f * float(hi - lo));
}

double AISquad_FormationUnits(const AISquad* squad) {
    // An override of zero or less means none is set, and the configured distance applies.
    const float metres = squad->formationDistanceOverride > 0.0f ? squad->formationDistanceOverride
                                                                 : squad->formationDistance;
    return double(metres) * AISQUAD_UNITS_PER_METRE;
}

// --- Events ----------------------------------------------------------------------------------------------

static void AISquad_ReleaseEvent(SquadEvent* event) {
    // Bounded by the array size as well as by the stored count, so a count that is too large
    // cannot lead past the receivers.
    for (int i = 0; i < event->receiverCount && i < AISQUAD_EVENT_RECEIVERS; i++) {
        if (event->receivers[i] != nullptr) Task_ReleaseRef(event->receivers[i]);
    }
    if (event->source != nullptr) Task_ReleaseRef(event->source);
    *event = SquadEvent{};
}

// Empties both arrays and can be reached while a script is still handling an event;
// AISquad_DispatchEvents tests the count after each run for that reason.
static void AISquad_DropEvents(AISquad* squad) {
    for (int i = 0; i < squad->eventCount; i++) AISquad_ReleaseEvent(&squad->events[i]);
    for (int i = 0; i < squad->deferredCount; i++) AISquad_ReleaseEvent(&squad->deferred[i]);
    squad->eventCount = squad->deferredCount = 0;
}

// Before the player type is registered no task can be a player, so the undefined type is tested
// first.
static bool AISquad_IsPlayer(const QTask* task) {
    return task != nullptr && HumanPlayer_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(task->type, HumanPlayer_Type);
}

// Looks through the listed squads only; a squad that did not fit in the list, or was taken off it,
// is not consulted.
static bool AISquad_OtherSquadHolds(const AISquad* squad, const QTask* target) {
    if (aisquad_list == nullptr) return false;
    for (int i = 0; i < aisquad_list->count; i++) {
        const AISquad* other = reinterpret_cast<const AISquad*>(aisquad_list->items[i]);
        if (other != squad && AISquad_FindTarget(other, target) >= 0) return true;
    }
    return false;
}

// An enemy reported by a member: refreshed when known, else recorded while room remains.
static void AISquad_NoteEnemy(AISquad* squad, QTask* source, const Vec3d& position) {
    // The known target is looked for before the room is checked, so even a full list keeps
    // refreshing the enemies it holds.
    const int known = AISquad_FindTarget(squad, source);
    if (known >= 0) {
        squad->targets[known].age = 0;
        squad->targets[known].lastPosition = position;
        return;
    }
    if (squad->targetCount >= AISQUAD_MAX_TARGETS) return;
    // The first enemy of an empty list interrupts whatever the members were doing. Later enemies
    // leave them alone, so a fight in progress is not restarted.
    if (squad->targetCount == 0) AISquad_ClearMemberActions(squad);
    // The player's spotted count rises only if no other listed squad holds the player, and at most
    // once while this squad's flag is set. The flag is part of the saved Flags, so loading a saved
    // state restores it as well.
    if (AISquad_IsPlayer(source) && !AISquad_OtherSquadHolds(squad, source) &&
        (squad->Flags & AISQUAD_FLAG_PLAYER_SPOTTED) == 0) {
        squad->Flags |= AISQUAD_FLAG_PLAYER_SPOTTED;
        HumanPlayer_IncreaseSpotted(reinterpret_cast<HumanPlayer*>(source));
    }
    SquadTarget& target = squad->targets[squad->targetCount++];
    // The record takes a reference of its own, which AISquad_ForgetTarget releases.
    target.target = Task_NewRef(source);
    target.lastPosition = position;
    target.age = 0;
}

/*
AISquad_QueueEvent: one event into the queue (or, while a squad script
runs, into the deferred array). Events of one code merge their receivers;
the array is kept in descending order of priority value so that the last
record, the one handled first, has the lowest.
*/
void AISquad_QueueEvent(QTask* task, const SquadEvent* event) {
    AISquad* squad = AISquad_FromTask(task);
    if (squad == nullptr || event == nullptr) return;
    // While a script runs, the current event is the last record of the main queue. Inserting there
    // could move it or take its place, so new events wait in the other array.
    const bool deferred = aisquad_current != nullptr;
    SquadEvent* array = deferred ? squad->deferred : squad->events;
    int32_t& count = deferred ? squad->deferredCount : squad->eventCount;
    // A full array drops the event before any of its side effects, so neither the tense timer nor
    // the target list changes.
    if (count >= AISQUAD_MAX_EVENTS) return;
    const int32_t code = event->code;
    // Damage or a detection reloads the tense timer at once, even if the event is merged into an
    // earlier record below.
    if (code == AIEVENT_TAKINGDAMAGE || code == AIEVENT_ENEMYDETECTION || code == AIEVENT_FRIENDLYDETECTION) {
        squad->TenseTimer = Param_WholeSecondsToSteps(squad->TenseTimeout);
    }
    // While the squad rushes, ordinary noises such as steps, doors and gunshots are discarded.
    // Detections and damage still get through.
    if (squad->RushTimer > 0 && (code == AIEVENT_WALK || code == AIEVENT_GROUNDIMPACT || code == AIEVENT_DOOR ||
                                 code == AIEVENT_GUNSHOT)) {
        return;
    }
    QTask* source = QTaskRef_GetTask(event->source);
    // Done before merging, so each report refreshes the target's position and age even when no new
    // record is made for it.
    if (code == AIEVENT_ENEMYDETECTION && source != nullptr) AISquad_NoteEnemy(squad, source, event->position);

    // Only the first receiver of an incoming event is used; records with several receivers arise
    // from the merging below.
    QTask* receiver = event->receiverCount != 0 ? QTaskRef_GetTask(event->receivers[0]) : nullptr;
    for (int i = 0; i < count; i++) {
        SquadEvent& held = array[i];
        // An event without a receiver is not merged, so several events of one code that the squad
        // sends to itself can wait side by side.
        if (held.code != code || receiver == nullptr) continue;
        // Only the receiver is added: source, position and values stay those of the first report.
        // When the receiver list is full the event is still treated as merged.
        if (held.receiverCount < AISQUAD_EVENT_RECEIVERS) held.receivers[held.receiverCount++] = Task_NewRef(receiver);
        return;
    }
    SquadEvent added{};
    added.code = code;
    added.priority = event->priority;
    // The record takes new references and leaves the caller's event alone, so the caller stays
    // responsible for its own.
    added.source = source != nullptr ? Task_NewRef(source) : nullptr;
    if (receiver != nullptr) {
        added.receivers[0] = Task_NewRef(receiver);
        added.receiverCount = 1;
    }
    added.position = event->position;
    std::memcpy(added.values, event->values, sizeof(added.values));
    std::memcpy(added.data, event->data, sizeof(added.data));
    int at = count;
    // Shifts records with a lower priority value one place up. Adding 5 to 9, 5, 2 gives 9, 5, 5,
    // 2 with the new 5 after the old one. Since the last record is handled first, the newest of
    // equal priority is handled before the older ones.
    while (at > 0 && array[at - 1].priority < added.priority) {
        array[at] = array[at - 1];
        at--;
    }
    array[at] = added;
    count++;
}

// The event has no source, no receiver and priority 0. It therefore stays a record of its own and
// is handled before queued events with a priority value of zero or more.
void AISquad_QueueOwnEvent(AISquad* squad, int32_t code, const Vec3d& position) {
    SquadEvent event{};
    event.code = code;
    event.position = position;
    AISquad_QueueEvent(&squad->task, &event);
}

void AISquad_IncreaseSuspicion(QTask* task, const Vec3d* position) {
    AISquad* squad = AISquad_FromTask(task);
    // A running block swallows the call completely: the level stays and no event is sent.
    if (squad == nullptr || squad->DisallowIncreaseSuspicionTimer != 0) return;
    squad->DisallowIncreaseSuspicionTimer = AISQUAD_SUSPICION_BLOCK;
    // With rises made as soon as each block ends, the level goes 300, 600, 900. The third passes
    // 630 and queues the reaction; a fourth would make 1200 and is cut to 930.
    squad->SuspicionLevel += AISQUAD_SUSPICION_STEP;
    if (squad->SuspicionLevel > AISQUAD_SUSPICION_REACT) {
        if (squad->SuspicionLevel > AISQUAD_SUSPICION_MAX) squad->SuspicionLevel = AISQUAD_SUSPICION_MAX;
        // Every accepted rise that ends above the threshold queues the event again, not only the
        // one that crosses it. Without a position the event carries zeros.
        AISquad_QueueOwnEvent(squad, AIEVENT_REACTTOSUSPICION, position != nullptr ? *position : Vec3d{});
    }
}

// The squad's own script, else the shared default one (NULL when neither loaded).
static ScriptProgram* AISquad_Script(const AISquad* squad) {
    // A squad's own script replaces the default one completely; the two are not run one after the
    // other.
    return squad->pScript != nullptr ? squad->pScript : aisquad_defaultScript;
}

ScriptProgram* AISquad_GetDefaultScript() { return aisquad_defaultScript; }

/*
AISquad_DispatchEvents: the script runs once per queued record, the last
first; events arriving meanwhile wait in the deferred array for the next
dispatch. Without any script the records are dropped.
*/
void AISquad_DispatchEvents(AISquad* squad) {
    // Kept and restored at the end, so that a dispatch started from within another squad's script
    // does not lose the outer squad.
    AISquad* outer = aisquad_current;
    aisquad_current = squad;
    ScriptProgram* script = AISquad_Script(squad);
    // The record stays in the queue while its script runs, because AISquad_CurrentEvent and the
    // argument copying of a state change read it from there.
    while (squad->eventCount > 0) {
        // Only the codes of the first runs are stored, while the counter goes on up to its cap.
        // Records are counted even when there is no script to handle them.
        if (squad->traceRuns < AISQUAD_TRACE_RUNS) squad->traceCodes[squad->traceRuns] = AISquad_CurrentEvent(squad)->code;
        if (squad->traceRuns < AISQUAD_TRACE_CAP) squad->traceRuns++;
        if (script != nullptr) Script_Run(script);
        // The script may have dropped the queue (a squad's death, a load).
        if (squad->eventCount <= 0) break;
        // The count drops first, so the record being released is already outside the queue.
        AISquad_ReleaseEvent(&squad->events[--squad->eventCount]);
    }
    aisquad_current = outer;
    // The main queue is empty by now, so the deferred records can be copied over in the sorted
    // order they already have. Their references move along, and the old slots are blanked so that
    // they are not released twice.
    for (int i = 0; i < squad->deferredCount; i++) {
        squad->events[i] = squad->deferred[i];
        squad->deferred[i] = SquadEvent{};
    }
    squad->eventCount = squad->deferredCount;
    squad->deferredCount = 0;
}

// --- State stack -------------------------------------------------------------------------------------------

SquadStateEntry* AISquad_TopState(AISquad* squad) {
    // Accepts a null squad, which lets callers pass the result of AISquad_FromTask straight in.
    if (squad == nullptr || squad->NumActions <= 0) return nullptr;
    return &squad->states[squad->NumActions - 1];
}

// Takes over the entry's voice reference whether or not it succeeds: on a full stack it is
// released here, otherwise AISquad_PopState or AISquad_RunTop releases it.
int AISquad_PushState(AISquad* squad, const SquadStateEntry* entry, SquadTransition* transition) {
    if (squad->NumActions >= AISQUAD_MAX_STATES) {
        if (entry->voice != nullptr) Task_ReleaseRef(entry->voice);
        return 0;
    }
    SquadStateEntry* top = &squad->states[squad->NumActions++];
    *top = *entry;
    // The entry is already on the stack, so the start handler finds its own data through
    // AISquad_TopState. The handler may change the stack, so the entry is not touched afterwards.
    if (top->start != nullptr) top->start(squad, transition);
    return 1;
}

void AISquad_PopState(AISquad* squad, SquadTransition* transition) {
    SquadStateEntry* top = AISquad_TopState(squad);
    if (top == nullptr) return;
    // The end handler runs while the entry is still on top, because AISquad_EndState reads the
    // state id and data of the state being left from there.
    if (top->end != nullptr) top->end(squad, transition);
    // The end handler may have emptied the stack itself (a member's death).
    if (squad->NumActions <= 0) return;
    // Fetched again because the stack may have changed while the end handler ran.
    top = &squad->states[squad->NumActions - 1];
    if (top->voice != nullptr) Task_ReleaseRef(top->voice);
    *top = SquadStateEntry{};
    squad->NumActions--;
}

void AISquad_PopAllStates(AISquad* squad, int32_t reset, int32_t silent) {
    while (squad->NumActions > 0) {
        // Each pop gets a fresh transition, since the end handler writes the old state and the
        // arguments into it.
        SquadTransition transition{};
        transition.newState = AISQUAD_STATE_IDLE;
        transition.reset = reset;
        transition.silent = silent;
        AISquad_PopState(squad, &transition);
    }
}

// A fresh entry of a state: its handlers from the table, the shared end and event handlers.
static SquadStateEntry AISquad_MakeEntry(int32_t state) {
    // The state must be a valid id, as the table is read without a check. Voice and data start out
    // as zeros, and the start handler fills the data.
    SquadStateEntry entry{};
    entry.stateId = state;
    entry.start = aisquad_handlers[state].start;
    entry.run = aisquad_handlers[state].run;
    entry.end = AISquad_EndState;
    entry.event = AISquad_DispatchEvents;
    return entry;
}

// Old and new state are both Idle, because nothing is being left. No arguments are taken from an
// event.
void AISquad_PushIdle(AISquad* squad) {
    SquadStateEntry entry = AISquad_MakeEntry(AISQUAD_STATE_IDLE);
    SquadTransition transition{};
    transition.newState = AISQUAD_STATE_IDLE;
    transition.oldState = AISQUAD_STATE_IDLE;
    AISquad_PushState(squad, &entry, &transition);
}

// Copies the new state's arguments from the current event into the transition.
static void AISquad_TakeArguments(AISquad* squad, SquadTransition* transition) {
    const SquadEvent* event = AISquad_CurrentEvent(squad);
    // With no event being handled, the arguments keep the values the transition already has.
    if (event == nullptr) return;
    switch (transition->newState) {
    case AISQUAD_STATE_INQUIRE:
        transition->position = event->position;
        // A plain task pointer without a reference: it is good for the change of state under way,
        // and a state that keeps it longer must take its own reference.
        transition->receiver = event->receiverCount > 0 ? QTaskRef_GetTask(event->receivers[0]) : nullptr;
        break;
    case AISQUAD_STATE_SEARCHAREA:
    case AISQUAD_STATE_MOVE:
        transition->position = event->position;
        break;
    case AISQUAD_STATE_LEAPFROG:
        transition->position = event->position;
        transition->source = QTaskRef_GetTask(event->source);
        break;
    case AISQUAD_STATE_MOVESEARCHINDIRECTION:
    case AISQUAD_STATE_LOOKSEARCHINDIRECTION:
    case AISQUAD_STATE_DANGER:
        transition->position = event->position;
        std::memcpy(transition->values, event->values, sizeof(transition->values));
        break;
    // Other states, such as Idle and Patrol, take nothing from the event; the patrol id is set by
    // AISquad_Patrol.
    default:
        break;
    }
}

// The end handler that AISquad_MakeEntry gives to every state. AISquad_PopState calls it with the
// leaving entry still on top, and it fills the transition that the next start handler may receive.
void AISquad_EndState(AISquad* squad, SquadTransition* transition) {
    SquadStateEntry* top = AISquad_TopState(squad);
    const int32_t leaving = top != nullptr ? top->stateId : AISQUAD_STATE_IDLE;
    transition->oldState = leaving;
    const bool searching = leaving == AISQUAD_STATE_HOLDAREA || leaving == AISQUAD_STATE_SEARCHAREA ||
                           leaving == AISQUAD_STATE_MOVESEARCHINDIRECTION ||
                           leaving == AISQUAD_STATE_LOOKSEARCHINDIRECTION;
    // Leaving one of the four searching states makes the leader speak, unless the change is
    // silent, as it is when a saved state is loaded.
    if (searching && !transition->silent) {
        if (HumanAI* leader = AISquad_GetLeaderAI(squad)) AISquad_Say(AIVOICE_LOSTTARGET, squad, leader);
    }
    // Leapfrog keeps a counted reference inside its raw data. AISquad_PopState knows only about
    // the voice, so this reference would stay counted if it were not released here.
    if (leaving == AISQUAD_STATE_LEAPFROG && top != nullptr) {
        QTaskRef** target = reinterpret_cast<QTaskRef**>(top->data + AISQUAD_LEAPFROG_TARGET_OFFSET);
        if (*target != nullptr) Task_ReleaseRef(*target);
        *target = nullptr;
    }
    AISquad_TakeArguments(squad, transition);
    // Members keep their actions when the squad leaves Idle or Patrol for another state, so what
    // they are doing then is not cut off here.
    if (leaving != AISQUAD_STATE_IDLE && leaving != AISQUAD_STATE_PATROL && transition->reset) {
        AISquad_ClearMemberActions(squad);
    }
    if (transition->newState == AISQUAD_STATE_IDLE) {
        // Returning to Idle with reset uses the broader clearing of all actions, on top of the
        // action stack cleared above.
        if (transition->reset) AISquad_ResetMembers(squad);
        // Combat idle requests that still wait in a member's queue belong to the fight that is
        // over, and would otherwise be handled after the squad has gone idle.
        AISquad_ForEachMember(squad, [](HumanAI* ai) { HumanAI_DropEvents(ai, AIEVENT_SQUADCOMBATIDLE); });
    }
}

/*
AISquad_SwitchState: the leader announces the voice, every state is left
(the first pop collecting the new state's arguments from the current
event), and the new state is entered. Patrol is entered only through
AISquad_Patrol; it and unknown ids push nothing and Idle follows next step.
*/
void AISquad_SwitchState(AISquad* squad, int32_t state, int32_t voice) {
    QTaskRef* voiceRef = nullptr;
    if (voice != AISQUAD_VOICE_NONE) {
        if (state == AISQUAD_STATE_INQUIRE) AIVoice_ClearLastSpoken(voice);
        if (HumanAI* leader = AISquad_GetLeaderAI(squad)) {
            // Spoken before the old state is left. The reference kept to the sound makes
            // AISquad_RunTop hold back the new state until the sound has ended.
            QTask* sound = AISquad_Say(voice, squad, leader);
            if (sound != nullptr) voiceRef = Task_NewRef(sound);
        }
    }
    SquadTransition transition{};
    transition.newState = state;
    transition.reset = 1;
    transition.silent = 0;
    if (squad->NumActions > 0) {
        // The first pop fills the transition that is later handed to the new state, so its old
        // state is the one that was on top.
        AISquad_PopState(squad, &transition);
    } else {
        // No state to leave (Patrol or an unknown id was asked for this step): the
        // arguments still come from the current event.
        transition.oldState = AISQUAD_STATE_IDLE;
        AISquad_TakeArguments(squad, &transition);
    }
    while (squad->NumActions > 0) {
        // Lower entries get a transition of their own; reusing the first one would overwrite its
        // old state.
        SquadTransition rest{};
        rest.newState = state;
        rest.reset = 1;
        AISquad_PopState(squad, &rest);
    }
    // No entry is pushed here, so nothing would take over the voice reference and it has to be
    // released.
    if (state < 0 || state >= AISQUAD_STATE_COUNT || state == AISQUAD_STATE_PATROL) {
        if (voiceRef != nullptr) Task_ReleaseRef(voiceRef);
        return;
    }
    SquadStateEntry entry = AISquad_MakeEntry(state);
    // From here on the entry owns the voice reference.
    entry.voice = voiceRef;
    AISquad_PushState(squad, &entry, &transition);
}

// Leaves every state (reset, not silent) and enters the transition's new state.
static void AISquad_EnterAfresh(AISquad* squad, SquadTransition* transition) {
    // This leaves every state with Idle as the new state, so the members' actions are fully reset.
    // The caller's transition stays as it was filled, which keeps the arguments it set itself from
    // being replaced by those of an event.
    AISquad_PopAllStates(squad, 1, 0);
    SquadStateEntry entry = AISquad_MakeEntry(transition->newState);
    transition->reset = 1;
    AISquad_PushState(squad, &entry, transition);
}

// Returns 0 and changes nothing when no leader can be found. The patrol id travels in the
// transition to the state's start handler.
int AISquad_Patrol(AISquad* squad, int32_t patrolId) {
    if (AISquad_GetLeaderAI(squad) == nullptr) return 0;
    SquadTransition transition{};
    transition.newState = AISQUAD_STATE_PATROL;
    transition.patrolId = patrolId;
    AISquad_EnterAfresh(squad, &transition);
    return 1;
}

int AISquad_MoveToNode(AISquad* squad, int32_t nodeId) {
    HumanAI* leader = AISquad_GetLeaderAI(squad);
    Vec3d position{};
    if (leader == nullptr || !AISquad_LeaderNodePosition(leader, nodeId, &position)) return 0;
    // Already at the node: this counts as success, and the squad stays in its present state
    // instead of starting a move of no length.
    if (leader->nCurrentNodeIndex == nodeId) return 1;
    SquadTransition transition{};
    transition.newState = AISQUAD_STATE_MOVE;
    transition.position = position;
    AISquad_EnterAfresh(squad, &transition);
    return 1;
}

bool AISquad_LeaderNodePosition(HumanAI* leader, int32_t node, Vec3d* out) {
    return leader != nullptr && AINatives_NodePosition(leader, node, out);
}

// --- One step ----------------------------------------------------------------------------------------------

static void AISquad_PruneMembers(AISquad* squad) {
    bool emptied = false;
    for (int team = 0; team < AISQUAD_TEAMS; team++) {
        AISquadTeam& t = squad->teams[team];
        const int before = t.memberCount;
        int kept = 0;
        // Closes gaps while keeping the order. With the first of A, B, C dead, the slots become B,
        // C and B leads. A brain that no longer exists is treated like a dead one.
        for (int slot = 0; slot < t.memberCount; slot++) {
            HumanAI* ai = HumanAI_FromTask(QTaskRef_GetTask(t.members[slot]));
            if (ai == nullptr || HumanAI_IsHumanDead(ai)) {
                Task_ReleaseRef(t.members[slot]);
            } else {
                t.members[kept++] = t.members[slot];
            }
        }
        // The references were moved down, so the slots behind the survivors still hold stale
        // copies that must be cleared without releasing them.
        for (int slot = kept; slot < t.memberCount; slot++) t.members[slot] = nullptr;
        t.memberCount = kept;
        // Counts only a team that just lost its last member. If that was the first team, the merge
        // moves the second team into its place, so the squad has a leader again.
        if (before > 0 && kept == 0) emptied = true;
    }
    if (emptied) {
        AISquad_MergeTeams(squad);
        if (squad->teams[0].memberCount == 0 && squad->teams[1].memberCount == 0) squad->teamCount = 0;
    }
    // Done once, on the step the last member is gone; a squad that never had members ends up here
    // too. Scripts read the same flag through the isDead symbol.
    if (squad->teams[0].memberCount + squad->teams[1].memberCount == 0 && !squad->Dead) {
        squad->Dead = 1;
        AISquad_ClearTargets(squad);
    }
}

static void AISquad_Tick(AISquad* squad) {
    const int32_t members = squad->teams[0].memberCount + squad->teams[1].memberCount;
    // Moves the turn to the next member over both teams. AISquad_ShareTargets serves the member
    // with this number.
    squad->roundRobin = members > 0 ? (squad->roundRobin + 1) % members : 0;
    if (squad->TenseTimer > 0) squad->TenseTimer--;
    squad->formationCountdown = squad->formationCountdown > 0 ? squad->formationCountdown - 1 : AISQUAD_FORMATION_PERIOD;
    // The level starts to fall only after the block has run out. A level of 900 stays put during
    // the 90 blocked steps and then needs 900 more to reach 0.
    if (squad->DisallowIncreaseSuspicionTimer > 0) {
        squad->DisallowIncreaseSuspicionTimer--;
    } else if (squad->SuspicionLevel > 0) {
        squad->SuspicionLevel--;
    }
    if (squad->RushTimer > 0) squad->RushTimer--;
}

// Firing on a target list the squad gave: the shooting step, no pause, the flag set.
static bool AISquad_IsFiringOnList(HumanAI* ai) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    return top != nullptr && top->step == HumanAI_ShootStep && ai->nBurstPause == 0 && ai->isTargetList;
}

// At most one member receives the target list per step, namely the one whose number, counted
// across both teams, equals roundRobin. With roundRobin 2, members 0 and 1 are only checked and
// member 2 gets the command.
static void AISquad_ShareTargets(AISquad* squad) {
    int index = 0;
    for (int team = 0; team < AISQUAD_TEAMS; team++) {
        for (int slot = 0; slot < squad->teams[team].memberCount; slot++, index++) {
            HumanAI* ai = AISquad_GetMember(squad, team, slot);
            if (index < squad->roundRobin) {
                // If an earlier member is already firing on such a list, nobody is given one in
                // this step.
                if (ai != nullptr && AISquad_IsFiringOnList(ai)) return;
                continue;
            }
            // The turn is lost if the member cannot be found or its team is not active; it does
            // not pass to the next one.
            if (ai == nullptr || squad->teams[team].active != 1) return;
            SquadCommand command{};
            command.type = SQUADCOMMAND_TARGETLIST;
            command.targetCount = squad->targetCount;
            // Points at the squad's own array, not at a copy, so later changes to the targets show
            // through this pointer.
            command.targets = squad->targets;
            HumanAI_SquadCommand(&command, ai);
            return;
        }
    }
}

/*
AISquad_MemberSees: whether a living member has the task in sight now (a
sight flag of its detector's entry), and where it last saw it. A member
that fights keeps the action it started on its detection, and the events
of the enemy it still sees wait behind that action without reaching the
squad: its eyes must still count, or a squad forgets an enemy standing in
plain sight.
*/
static bool AISquad_MemberSees(AISquad* squad, QTask* task, Vec3d* seenAt) {
    bool sees = false;
    AISquad_ForEachMember(squad, [&](HumanAI* ai) {
        // The walk over the members cannot be stopped, so the ones after the first witness are
        // skipped here. The position is that of the first member who sees the target.
        if (sees || HumanAI_IsHumanDead(ai)) return;
        const AIDetectionEntry* entry = AIDetection_FindInList(&ai->detector.enemies, task);
        if (entry == nullptr || !AIDetection_EntryHasSight(entry)) return;
        *seenAt = entry->lastSeen;
        sees = true;
    });
    return sees;
}

/*
AISquad_AgeTargets: a target that a member sees is as good as reported
this step; the others age, and one not reported for TargetTimeout seconds
is forgotten. Forgetting the last one clears the members' actions (not on
a vehicle) and tells the squad it lost sight of the enemy.
*/
static void AISquad_AgeTargets(AISquad* squad) {
    // Remembered so that losing the last target can be told from having had none, which must not
    // raise the event.
    const int32_t knew = squad->targetCount;
    Vec3d lost{};
    const int32_t timeout = Param_WholeSecondsToSteps(squad->TargetTimeout);
    for (int i = 0; i < squad->targetCount;) {
        SquadTarget& target = squad->targets[i];
        QTask* task = QTaskRef_GetTask(target.target);
        if (task == nullptr) {
            i++;
            continue;
        }
        Vec3d seenAt{};
        if (AISquad_MemberSees(squad, task, &seenAt)) {
            target.age = 0;
            target.lastPosition = seenAt;
            i++;
            continue;
        }
        // The age counts steps since the last report or sighting. With a timeout of N steps, N
        // unseen steps bring the age to N and the next one forgets the target.
        if (target.age >= timeout) {
            // Kept before the record is removed; if several targets go in the same step, the event
            // carries the position of the last one.
            lost = target.lastPosition;
            AISquad_ForgetTarget(squad, i);
            continue;  // the last record moved into this place
        }
        target.age++;
        i++;
    }
    if (knew > 0 && squad->targetCount == 0) {
        if (squad->SquadType != AITYPE_ONVEHICLE) AISquad_ClearMemberActions(squad);
        // AISquad_RunHandler ages the targets before it dispatches, so the script can handle this
        // event in the same step.
        AISquad_QueueOwnEvent(squad, AIEVENT_LOSTSIGHTOFENEMY, lost);
    }
}

static void AISquad_CombatIdleMembers(AISquad* squad) {
    AISquad_ForEachMember(squad, [](HumanAI* ai) {
        const AIActionEntry* top = HumanAI_GetTopAction(ai);
        // Runs on every step with a known target, so members already in combat idle are left out;
        // otherwise they would receive the request again and again.
        if (top != nullptr && top->start == AIAction_CombatIdleStart) return;
        AIEvent event{};
        event.type = AIEVENT_SQUADCOMBATIDLE;
        HumanAI_SendEventHandler(&ai->task, &event);
    });
}

static void AISquad_RunTop(AISquad* squad) {
    SquadStateEntry* top = AISquad_TopState(squad);
    if (top == nullptr) return;
    // The state's run handler waits until its voice has ended. The step that notices the end only
    // releases the reference, so the handler starts on the step after.
    if (top->voice != nullptr) {
        // A voice sound is deleted when it ends: its reference then names no task.
        if (QTaskRef_GetTask(top->voice) == nullptr) {
            Task_ReleaseRef(top->voice);
            top->voice = nullptr;
        }
        return;
    }
    if (top->run != nullptr) top->run(squad);
}

static void AISquad_RunHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    // Comes first, so that the rest of the step works with living members and a new leader is
    // already in place.
    AISquad_PruneMembers(squad);
    AISquad_PruneVoices(squad);
    // A dead squad does nothing more itself, but its children still need their step.
    if (squad->Dead) {
        Task_RunChildren(task);
        return;
    }
    // Gives the event dispatch below a state to work with, for instance on a squad's first step.
    if (squad->NumActions == 0) AISquad_PushIdle(squad);
    AISquad_Tick(squad);
    if (squad->targetCount > 0) AISquad_ShareTargets(squad);
    AISquad_AgeTargets(squad);
    if (squad->targetCount > 0) AISquad_CombatIdleMembers(squad);
    if (squad->eventCount > 0) {
        SquadStateEntry* top = AISquad_TopState(squad);
        if (top != nullptr && top->event != nullptr) {
            top->event(squad);
        } else {
            AISquad_DispatchEvents(squad);
        }
    }
    // The script may have left the stack empty, for example by asking for Patrol or an unknown
    // state. Idle then goes on before the top state is run.
    if (squad->NumActions == 0) AISquad_PushIdle(squad);
    AISquad_RunTop(squad);
    // The children run last, so the soldiers act on the commands and state changes of this same
    // step.
    Task_RunChildren(task);
}

// --- Members ------------------------------------------------------------------------------------------------

void AISquad_FindMembers(AISquad* squad) {
    // Builds the membership anew from the child tasks: the old references are released first, and
    // everybody found goes into the first team. The first soldier among the children therefore
    // becomes the leader.
    for (AISquadTeam& team : squad->teams) {
        for (int i = 0; i < team.memberCount; i++) {
            if (team.members[i] != nullptr) Task_ReleaseRef(team.members[i]);
            team.members[i] = nullptr;
        }
        team.memberCount = 0;
    }
    for (QTask* child = Task_GetFirstChild(&squad->task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (squad->teams[0].memberCount >= AISQUAD_MAX_MEMBERS) break;
        if (HumanSoldier_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(child->type, HumanSoldier_Type)) continue;
        // A human is required before its brain pointer is read, because the cast assumes the Human
        // layout.
        QTask* brain = Human_IsHuman(child) ? reinterpret_cast<Human*>(child)->pHumanAI : nullptr;
        if (HumanAI_FromTask(brain) == nullptr) continue;
        squad->teams[0].members[squad->teams[0].memberCount++] = Task_NewRef(brain);
    }
    squad->teamCount = squad->teams[0].memberCount > 0 ? 1 : 0;
    // Revives the squad when living tasks are found again. The flag is not set here when nobody is
    // found; AISquad_PruneMembers does that on the next step.
    if (squad->teamCount > 0) squad->Dead = 0;
}

// --- Lifecycle ----------------------------------------------------------------------------------------------

static void AISquad_List(AISquad* squad) {
    // The listed flag makes repeated calls harmless. When the list is full the squad still runs,
    // but other squads cannot find it.
    if (aisquad_list == nullptr || squad->listed || aisquad_list->count >= aisquad_list->capacity) return;
    QTaskList_Add(aisquad_list, &squad->task);
    squad->listed = 1;
}

// Can be repeated, and works when the list has already been deleted.
static void AISquad_Unlist(AISquad* squad) {
    if (aisquad_list != nullptr && squad->listed) QTaskList_RemoveIfPresent(aisquad_list, &squad->task);
    squad->listed = 0;
}

static void AISquad_CreateHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    // Clears everything behind the QTask part, which belongs to the task system and must keep its
    // contents. Null pointers and zero counts are what the other methods expect at the start.
    std::memset(reinterpret_cast<uint8_t*>(squad) + sizeof(QTask), 0, sizeof(AISquad) - sizeof(QTask));
    squad->teams[0].active = squad->teams[1].active = 1;
    squad->SquadType = AITYPE_OFFENSIVE;
    // Here -1 means that no object is assigned, the same value the getters below return for a task
    // that is not a squad.
    squad->AlarmControlID = squad->AlarmTriggerID = squad->StationaryGunID = -1;
    squad->TargetTimeout = 5;
    squad->TenseTimeout = 60;
    squad->formationDistance = 2.0f;
    squad->maxRunDistance = 30.0f;
    squad->inquireTime = 5.0f;
    squad->dangerTime = 10.0f;
    // Squads refresh their formations on different steps: each starts at its
    // creation number modulo 60 (a number, not an address, so runs repeat).
    squad->formationCountdown = int32_t(aisquad_created++ % uint32_t(AISQUAD_FORMATION_PERIOD));
    AISquad_List(squad);
}

static void AISquad_RemoveSymbolsHandler(QTask* task, void*);

static void AISquad_DeleteHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    AISquad_DeleteVoices(squad);
    AISquad_Unlist(squad);
    // The states are left while the members are still attached, because the end handlers speak
    // through the leader and clear the members' actions.
    AISquad_PopAllStates(squad, 1, 0);
    for (AISquadTeam& team : squad->teams) {
        for (int i = 0; i < team.memberCount; i++) {
            if (team.members[i] != nullptr) Task_ReleaseRef(team.members[i]);
            team.members[i] = nullptr;
        }
        team.memberCount = 0;
    }
    if (squad->pScript != nullptr) Script_Free(squad->pScript);
    squad->pScript = nullptr;
    while (squad->targetCount > 0) AISquad_ForgetTarget(squad, squad->targetCount - 1);
    AISquad_DropEvents(squad);
    // Otherwise native functions and AISquad_QueueEvent would go on treating a deleted squad as
    // the current one.
    if (aisquad_current == squad) aisquad_current = nullptr;
    if (LevelQTaskID_FindDefined(task) >= 0 || squad->symbolsRegistered) AISquad_RemoveSymbolsHandler(task, nullptr);
    AIVoice_ClearAllLastSpoken();
}

static void AISquad_UpdateInternalDataHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    // Frees the previous script first, since this handler can run again after parameters change.
    if (squad->pScript != nullptr) Script_Free(squad->pScript);
    squad->pScript = nullptr;
    const int id = LevelQTaskID_FindDefined(task);
    if (id >= 0) {
        // The file name is built from the level id and replaces whatever the parameter held. A
        // squad without an id gets no script of its own.
        std::snprintf(squad->szScriptFile, sizeof(squad->szScriptFile), AISQUAD_SCRIPT_FORMAT, id);
        // A missing file is normal and leads silently to the default script; only a file that
        // exists but does not load is reported.
        if (File_Exists(squad->szScriptFile)) {
            squad->pScript = Script_Load(squad->szScriptFile);
            if (squad->pScript == nullptr) {
                std::fprintf(stderr, "AISquad: cannot load the squad script %s\n", squad->szScriptFile);
            }
        }
    }
    // Written as a negated comparison so that a value that is not a number also becomes 0.
    // Together with the next line this keeps the distance between 0 and 10 metres.
    if (!(squad->formationDistance >= 0.0f)) squad->formationDistance = 0.0f;
    if (squad->formationDistance > 10.0f) squad->formationDistance = 10.0f;
}

static void AISquad_AfterLoadHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    AISquad_FindMembers(squad);
    int index = 0;
    // The index is taken once here and does not follow later changes of the list. A squad that is
    // not listed gets 0.
    squad->squadIndex = aisquad_list != nullptr && QTaskList_Find(aisquad_list, task, &index) ? index : 0;
}

// Registering and removing both build the name here, and they must agree or the symbol would stay
// behind. A unique name of up to 127 characters plus the 7 of the suffix and the terminator needs
// 135 bytes, so the callers' 160 are enough.
static void AISquad_SymbolName(QTask* task, char* out, size_t size) {
    char unique[128];
    QTask_GetUniqueName(task, unique, sizeof(unique));
    std::snprintf(out, size, "%s.isDead", unique);
}

static void AISquad_RegisterSymbolsHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    if (squad->symbolsRegistered) return;
    char name[160];
    AISquad_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    // A symbol of this name that belongs to something else is left alone. The flag then stays 0,
    // so the squad will not later remove what it did not register.
    if (Script_FindSymbol(name, &existing)) return;
    // The script system gets the address of the flag itself, so scripts see its current value and
    // the symbol must go before the squad's memory does.
    if (Script_RegisterBoolVariable(name, reinterpret_cast<int8_t*>(&squad->Dead)) != nullptr) {
        squad->symbolsRegistered = 1;
    }
}

static void AISquad_RemoveSymbolsHandler(QTask* task, void*) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    if (!squad->symbolsRegistered) return;
    char name[160];
    AISquad_SymbolName(task, name, sizeof(name));
    ScriptSymbol* existing = nullptr;
    if (Script_FindSymbol(name, &existing)) Script_RemoveSymbol(name);
    squad->symbolsRegistered = 0;
}

static void AISquad_GetParameterListHandler(QTask*, void* data) { *static_cast<ParamList**>(data) = aisquad_params; }
static void AISquad_GetSerializeParameterListHandler(QTask*, void* data) {
    *static_cast<ParamList**>(data) = aisquad_saved;
}

// --- Saved state ----------------------------------------------------------------------------------------------

static void AISquad_PutInt32(uint8_t* at, int32_t value) {
    // Written byte by byte, lowest first, so the saved form does not depend on the machine's byte
    // order or on alignment: 258 becomes 2, 1, 0, 0. The unsigned copy gives negative values
    // well-defined shifts.
    const uint32_t v = uint32_t(value);
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// The inverse of AISquad_PutInt32; each byte is widened before shifting so that the top byte
// cannot overflow a signed int.
static int32_t AISquad_GetInt32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24);
}

static int32_t AISquad_IdOf(QTask* task) { return task != nullptr ? LevelQTaskID_FindDefined(task) : -1; }

/*
AISquad_PackStack: the state stack as saved states hold it: each entry's
256 bytes of data (the task slots of Move and Leapfrog as level ids), zeros
where handlers and the voice reference live, and the state id.
*/
void AISquad_PackStack(AISquad* squad) {
    // Clearing the whole buffer keeps unused places, and entries from an earlier, deeper stack,
    // out of the saved data.
    std::memset(squad->savedStack, 0, sizeof(squad->savedStack));
    for (int i = 0; i < squad->NumActions && i < AISQUAD_MAX_STATES; i++) {
        const SquadStateEntry& entry = squad->states[i];
        uint8_t* out = squad->savedStack + i * AISQUAD_SAVED_ENTRY_SIZE;
        std::memcpy(out, entry.data, AISQUAD_STATE_DATA);
        if (entry.stateId == AISQUAD_STATE_MOVE) {
            QTask* leader = nullptr;
            // Move stores a plain task pointer, which means nothing in another run, so the level
            // id takes its place. The whole pointer slot is cleared first because the id fills
            // only four bytes of it.
            std::memcpy(&leader, entry.data + AISQUAD_MOVE_LEADER_OFFSET, sizeof(leader));
            std::memset(out + AISQUAD_MOVE_LEADER_OFFSET, 0, sizeof(leader));
            AISquad_PutInt32(out + AISQUAD_MOVE_LEADER_OFFSET, AISquad_IdOf(leader));
        } else if (entry.stateId == AISQUAD_STATE_LEAPFROG) {
            QTaskRef* target = nullptr;
            // Leapfrog stores a counted reference, so the task has to be looked up through it
            // before its id can be taken.
            std::memcpy(&target, entry.data + AISQUAD_LEAPFROG_TARGET_OFFSET, sizeof(target));
            std::memset(out + AISQUAD_LEAPFROG_TARGET_OFFSET, 0, sizeof(target));
            AISquad_PutInt32(out + AISQUAD_LEAPFROG_TARGET_OFFSET, AISquad_IdOf(QTaskRef_GetTask(target)));
        }
        AISquad_PutInt32(out + AISQUAD_SAVED_STATE_ID_OFFSET, entry.stateId);
    }
}

/*
AISquad_UnpackStack: the saved entries back on the stack. Each gets its
state's handlers by its id and an empty voice; an entry whose id names no
state ends the stack there (a damaged or foreign record).
*/
void AISquad_UnpackStack(AISquad* squad) {
    // The number of entries comes from the saved values, which must therefore be read before this
    // call. A depth outside the stack is treated as an empty stack.
    int32_t depth = squad->NumActions;
    if (depth < 0 || depth > AISQUAD_MAX_STATES) depth = 0;
    squad->NumActions = 0;
    for (int i = 0; i < depth; i++) {
        const uint8_t* in = squad->savedStack + i * AISQUAD_SAVED_ENTRY_SIZE;
        const int32_t state = AISquad_GetInt32(in + AISQUAD_SAVED_STATE_ID_OFFSET);
        if (state < 0 || state >= AISQUAD_STATE_COUNT) break;
        SquadStateEntry& entry = squad->states[i];
        // The start handlers are not called here: the restored data already holds what they would
        // have prepared.
        entry = AISquad_MakeEntry(state);
        std::memcpy(entry.data, in, AISQUAD_STATE_DATA);
        if (state == AISQUAD_STATE_MOVE) {
            // An id without a task leaves a null leader in the data, which the Move state has to
            // allow for.
            const int32_t id = AISquad_GetInt32(in + AISQUAD_MOVE_LEADER_OFFSET);
            QTask* leader = id >= 0 ? LevelQTaskID_GetTask(id) : nullptr;
            std::memcpy(entry.data + AISQUAD_MOVE_LEADER_OFFSET, &leader, sizeof(leader));
        } else if (state == AISQUAD_STATE_LEAPFROG) {
            const int32_t id = AISquad_GetInt32(in + AISQUAD_LEAPFROG_TARGET_OFFSET);
            QTask* target = id >= 0 ? LevelQTaskID_GetTask(id) : nullptr;
            // A new reference owned by the entry, matched by the release in AISquad_EndState when
            // the state is left.
            QTaskRef* ref = target != nullptr ? Task_NewRef(target) : nullptr;
            std::memcpy(entry.data + AISQUAD_LEAPFROG_TARGET_OFFSET, &ref, sizeof(ref));
        }
        // Raised entry by entry, so that the count covers just the entries rebuilt so far if a bad
        // id ends the loop.
        squad->NumActions = i + 1;
    }
}

static void AISquad_SerializeHandler(QTask* task, void* data) {
    // The base handler writes the saved parameters, and savedStack is one of them, so it has to be
    // filled beforehand.
    AISquad_PackStack(reinterpret_cast<AISquad*>(task));
    TaskType_CallBaseHandler(AISquad_Type, Serialize_GetSerializeEvent(), task, data);
}

static void AISquad_DeSerializeHandler(QTask* task, void* data) {
    AISquad* squad = reinterpret_cast<AISquad*>(task);
    // The old stack must be emptied before the base handler overwrites NumActions, or its
    // references would be lost. No reset and silent: the members keep their actions and nobody
    // speaks.
    AISquad_PopAllStates(squad, 0, 1);
    AIVoice_ClearAllLastSpoken();
    while (squad->targetCount > 0) AISquad_ForgetTarget(squad, squad->targetCount - 1);
    AISquad_DeleteVoices(squad);
    AISquad_DropEvents(squad);
    TaskType_CallBaseHandler(AISquad_Type, Serialize_GetDeSerializeEvent(), task, data);
    AISquad_UnpackStack(squad);
    // Members are not part of the saved parameters; they are found again among the child tasks.
    AISquad_FindMembers(squad);
}

// --- Registration ------------------------------------------------------------------------------------------------

// --- Events passed on to the soldiers ------------------------------------------------------------------------------

// The squad has no body: what concerns bodies goes on to its children unchanged.
template <uint16_t& Event>
static void AISquad_PassOn(QTask* task, void* data) {
    // The event is a reference parameter because most of these ids are variables given at run
    // time, so the value is read when the handler runs.
    Task_SendEventToChildren(task, Event, data);
}
// The template needs a variable to refer to, and this id is a constant, so it gets one of its own.
static uint16_t aisquad_parentChanged = QTASK_EVENT_PARENTCHANGED;

static void AISquad_DynCubeObjRegisterHandler(QTask* task, void* data) {
    // Puts a squad back on the list after AISquad_DynCubeObjRemoveHandler took it off; for one
    // that is still listed it changes nothing.
    AISquad_List(reinterpret_cast<AISquad*>(task));
    Task_SendEventToChildren(task, DynCubeObjRegister_Event, data);
}

static void AISquad_DynCubeObjRemoveHandler(QTask* task, void* data) {
    AISquad_Unlist(reinterpret_cast<AISquad*>(task));
    Task_SendEventToChildren(task, DynCubeObjRemove_Event, data);
}

// Only events made before the squad's registration get a handler; the others do not exist yet.
static void AISquad_SetPassOn(uint16_t event, QTaskHandler handler) {
    // An undefined id has no slot to attach to, so the modules that own these events must be
    // registered before the squad.
    if (event != QTASK_EVENT_UNDEFINED) TaskType_SetHandler(AISquad_Type, event, handler);
}

void AISquad_Register() {
    // Created before the task type, since a squad's create handler adds itself to the list.
    aisquad_list = QTaskList_New(AISQUAD_LIST_CAPACITY);
    AIVoice_Register();
    AISquad_Type = TaskType_Create(0, sizeof(AISquad), "AISquad", QTask_GetTypeID());
    TaskType_SetHandler(AISquad_Type, QTASK_EVENT_CREATE, AISquad_CreateHandler);
    TaskType_SetHandlerNoArg(AISquad_Type, QTASK_EVENT_RUN, AISquad_RunHandler);
    TaskType_SetHandlerNoArg(AISquad_Type, QTASK_EVENT_DELETE, AISquad_DeleteHandler);
    TaskType_SetHandler(AISquad_Type, Param_GetParameterListEvent(), AISquad_GetParameterListHandler);
    TaskType_SetHandler(AISquad_Type, Param_GetUpdateInternalDataEvent(), AISquad_UpdateInternalDataHandler);
    TaskType_SetHandler(AISquad_Type, QTask_GetUpdateInternalDataAfterLoadEvent(), AISquad_AfterLoadHandler);
    TaskType_SetHandler(AISquad_Type, QTask_GetRegisterLevelScriptSymbolsEvent(), AISquad_RegisterSymbolsHandler);
    TaskType_SetHandler(AISquad_Type, QTask_GetRemoveLevelScriptSymbolsEvent(), AISquad_RemoveSymbolsHandler);
    TaskType_SetAllowSaveAll(AISquad_Type);
    AISquad_SetPassOn(QTASK_EVENT_PARENTCHANGED, AISquad_PassOn<aisquad_parentChanged>);
    AISquad_SetPassOn(UpdateAttachment_Event, AISquad_PassOn<UpdateAttachment_Event>);
    AISquad_SetPassOn(MagicObjEnter_Event, AISquad_PassOn<MagicObjEnter_Event>);
    AISquad_SetPassOn(DrawComputerObject_Event, AISquad_PassOn<DrawComputerObject_Event>);
    AISquad_SetPassOn(DynCubeObjRegister_Event, AISquad_DynCubeObjRegisterHandler);
    AISquad_SetPassOn(DynCubeObjRemove_Event, AISquad_DynCubeObjRemoveHandler);
    TaskType_SetHandler(AISquad_Type, Serialize_GetSerializeParameterListEvent(),
                        AISquad_GetSerializeParameterListHandler);
    TaskType_SetHandler(AISquad_Type, Serialize_GetSerializeEvent(), AISquad_SerializeHandler);
    TaskType_SetHandler(AISquad_Type, Serialize_GetDeSerializeEvent(), AISquad_DeSerializeHandler);

    // The capacity matches the nine parameters added below; raise it together with any new one.
    aisquad_params = ParamList_Create(9);
    ParamList_Add(aisquad_params, "Formation Distance", ParamType_GetReal32(),
                  int(offsetof(AISquad, formationDistance)), 7, nullptr);
    // The editor and the object writer offer the squad types by their script names.
    Enumeration_Init(&aisquad_squadTypes, EnumParam_AllScriptConstants);
    Enumeration_AddPattern(&aisquad_squadTypes, "AIType_.*");
    aisquad_squadTypesReady = true;
    ParamList_Add(aisquad_params, "SquadType", EnumParam_GetInt32Type(), int(offsetof(AISquad, SquadType)), 7,
                  &aisquad_squadTypes);
    ParamList_Add(aisquad_params, "AlarmTriggerID", ParamType_GetInt32(), int(offsetof(AISquad, AlarmTriggerID)), 7,
                  nullptr);
    ParamList_Add(aisquad_params, "AlarmControlID", ParamType_GetInt32(), int(offsetof(AISquad, AlarmControlID)), 7,
                  nullptr);
    ParamList_Add(aisquad_params, "StationaryGunID", ParamType_GetInt32(), int(offsetof(AISquad, StationaryGunID)), 7,
                  nullptr);
    ParamList_Add(aisquad_params, "Script File", ParamType_GetScriptFile(), int(offsetof(AISquad, szScriptFile)), 2,
                  nullptr);
    ParamList_Add(aisquad_params, "Max Run Distance Alarm/Gun (m)", ParamType_GetReal32(),
                  int(offsetof(AISquad, maxRunDistance)), 7, nullptr);
    ParamList_Add(aisquad_params, "TargetTimeout (sec)", ParamType_GetInt32(), int(offsetof(AISquad, TargetTimeout)),
                  7, nullptr);
    ParamList_Add(aisquad_params, "TenseTimeout (sec)", ParamType_GetInt32(), int(offsetof(AISquad, TenseTimeout)), 7,
                  nullptr);

    // Eight places: the dead flag, the six integers and the packed stack.
    aisquad_saved = ParamList_Create(8);
    ParamList_Add(aisquad_saved, "Dead", ParamType_GetBool8(), int(offsetof(AISquad, Dead)), 7, nullptr);
    const struct {
        const char* name;
        int offset;
    } ints[] = {{"Flags", int(offsetof(AISquad, Flags))},
                {"TenseTimer", int(offsetof(AISquad, TenseTimer))},
                {"RushTimer", int(offsetof(AISquad, RushTimer))},
                {"DisallowIncreaseSuspicionTimer", int(offsetof(AISquad, DisallowIncreaseSuspicionTimer))},
                {"SuspicionLevel", int(offsetof(AISquad, SuspicionLevel))},
                {"NumActions", int(offsetof(AISquad, NumActions))}};
    for (const auto& entry : ints) ParamList_Add(aisquad_saved, entry.name, ParamType_GetInt32(), entry.offset, 7, nullptr);
    // The stack is saved as raw bytes from savedStack, not from the live states, which hold
    // pointers. NumActions above tells how many of its entries count.
    ParamList_AddSerializeArray(aisquad_saved, "ActionStack", int(offsetof(AISquad, savedStack)), 7,
                                AISQUAD_SAVED_STACK_SIZE, 1);

    // Gives every state plain handlers first, so that any state the following registration leaves
    // out can still be entered and run.
    for (int state = 0; state < AISQUAD_STATE_COUNT; state++) AISquad_SetStateHandlers(state, nullptr, nullptr);
    // The ten states fill the squad's state table.
    AISquadStates_Register();
    AISquadNatives_Register();
    aisquad_defaultScript = File_Exists(AISQUAD_DEFAULT_SCRIPT) ? Script_Load(AISQUAD_DEFAULT_SCRIPT) : nullptr;
    if (aisquad_defaultScript == nullptr && File_Exists(AISQUAD_DEFAULT_SCRIPT)) {
        std::fprintf(stderr, "AISquad: cannot load the default squad script %s\n", AISQUAD_DEFAULT_SCRIPT);
    }
    aisquad_nSquadState = aisquad_nEvent = 0;
    // Restarting the number gives the squads of a new registration the same countdown offsets as
    // before.
    aisquad_created = 0;
    Script_RegisterIntVariable("AISquad_nSquadState", &aisquad_nSquadState);
    Script_RegisterIntVariable("AISquad_nEvent", &aisquad_nEvent);
}

void AISquad_Unregister() {
    ScriptSymbol* symbol = nullptr;
    // The symbols are looked up first, so that unregistering also works when they were not
    // registered.
    if (Script_FindSymbol("AISquad_nEvent", &symbol)) Script_RemoveSymbol("AISquad_nEvent");
    if (Script_FindSymbol("AISquad_nSquadState", &symbol)) Script_RemoveSymbol("AISquad_nSquadState");
    if (aisquad_defaultScript != nullptr) Script_Free(aisquad_defaultScript);
    aisquad_defaultScript = nullptr;
    AISquadNatives_Unregister();
    AISquadStates_Unregister();
    AIVoice_Unregister();
    if (aisquad_saved != nullptr) ParamList_Free(aisquad_saved);
    if (aisquad_params != nullptr) ParamList_Free(aisquad_params);
    aisquad_saved = aisquad_params = nullptr;
    if (aisquad_squadTypesReady) Enumeration_Free(&aisquad_squadTypes);
    aisquad_squadTypesReady = false;
    // Clears the type id as well, after the lists and scripts that depend on it are gone.
    TaskType_DeleteAndClear(&AISquad_Type);
    if (aisquad_list != nullptr) QTaskList_Delete(aisquad_list);
    aisquad_list = nullptr;
    aisquad_current = nullptr;
}

// --- What the brain and its actions ask -----------------------------------------------------------------------------

int32_t AISquad_GetStateId(QTask* task) {
    // A task that is not a squad gives a null squad and then a null top, and so reads as Idle.
    const SquadStateEntry* top = AISquad_TopState(AISquad_FromTask(task));
    return top != nullptr ? top->stateId : AISQUAD_STATE_IDLE;
}

int32_t AISquad_GetTenseTimer(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    return squad != nullptr ? squad->TenseTimer : 0;
}

int32_t AISquad_GetSquadType(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    // A soldier without a squad is treated as offensive, the same type a new squad starts with.
    return squad != nullptr ? squad->SquadType : AITYPE_OFFENSIVE;
}

QTask* AISquad_GetLeader(QTask* task) {
    HumanAI* leader = AISquad_GetLeaderAI(AISquad_FromTask(task));
    // Returns the leader's body, not its brain; null when the task is no squad or has no leader.
    return leader != nullptr ? leader->human : nullptr;
}

// Both times replace the defaults of 10 and 5 seconds set when the squad is created.
void AISquad_SetAlertTimes(QTask* task, float danger, float inquire) {
    if (AISquad* squad = AISquad_FromTask(task)) {
        squad->dangerTime = danger;
        squad->inquireTime = inquire;
    }
}

// Gives the last reported position, not where the target is now. Forgetting a target reorders the
// list, so the first one need not be the oldest. The output is untouched on false.
bool AISquad_GetFirstTargetPosition(QTask* task, Vec3d* out) {
    const AISquad* squad = AISquad_FromTask(task);
    if (squad == nullptr || squad->targetCount <= 0) return false;
    *out = squad->targets[0].lastPosition;
    return true;
}

int32_t AISquad_GetIndex(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    return squad != nullptr ? squad->squadIndex : -1;
}

void AISquad_SetRushTimer(QTask* task, int32_t steps) {
    // Counted down once per step. While it is above 0, AISquad_QueueEvent discards ordinary
    // noises.
    if (AISquad* squad = AISquad_FromTask(task)) squad->RushTimer = steps;
}

void AISquad_SetMemberFlags(QTask* task, uint32_t flags) {
    if (AISquad* squad = AISquad_FromTask(task)) {
        // Adds bits to each member's flags; bits already set stay, so this cannot be used to clear
        // any.
        AISquad_ForEachMember(squad, [flags](HumanAI* ai) { ai->Flags |= flags; });
    }
}

int32_t AISquad_GetAlarmControlID(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    return squad != nullptr ? squad->AlarmControlID : -1;
}

int32_t AISquad_GetAlarmTriggerID(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    return squad != nullptr ? squad->AlarmTriggerID : -1;
}

int32_t AISquad_GetStationaryGunID(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    return squad != nullptr ? squad->StationaryGunID : -1;
}

int32_t AISquad_CountMembers(QTask* task) {
    const AISquad* squad = AISquad_FromTask(task);
    // Counts occupied slots, so members that died since the last pruning are still included.
    return squad != nullptr ? squad->teams[0].memberCount + squad->teams[1].memberCount : 0;
}
