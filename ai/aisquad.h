// AI squads: a task that gathers up to eight AI soldiers (its HumanSoldier
// children), collects what they perceive into one event queue, runs a squad
// script per queued event, keeps a short list of known enemies and drives
// its members through squad states by handing each of them orders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mathlib.h"
#include "core/qtask.h"

struct HumanAI;
struct ScriptProgram;

// --- Limits ----------------------------------------------------------------------------------
constexpr int AISQUAD_MAX_MEMBERS = 8;      // members of one team
constexpr int AISQUAD_TEAMS = 2;            // team 1 only while the squad splits (SearchArea, Leapfrog)
constexpr int AISQUAD_MAX_EVENTS = 32;      // records of the queue and of the deferred array each
constexpr int AISQUAD_EVENT_RECEIVERS = 8;  // receivers merged into one record
constexpr int AISQUAD_MAX_TARGETS = 5;      // enemies the squad keeps
constexpr int AISQUAD_MAX_STATES = 4;       // depth of the state stack
constexpr int AISQUAD_MAX_VOICES = 5;       // voices the squad is playing
constexpr int AISQUAD_STATE_DATA = 256;     // bytes of state data per stack entry
constexpr int AISQUAD_LIST_CAPACITY = 100;  // live squads
constexpr int AISQUAD_STEPS_PER_SECOND = 30;
constexpr int AISQUAD_VOICE_NONE = -1;

// Saved state: each stack entry is written as its 32-bit layout: 256 bytes of
// state data, four handler slots (written as zeros), the state id and the
// voice reference slot (zero).
constexpr int AISQUAD_SAVED_ENTRY_SIZE = 280;
constexpr int AISQUAD_SAVED_STATE_ID_OFFSET = 272;
constexpr int AISQUAD_SAVED_STACK_SIZE = AISQUAD_SAVED_ENTRY_SIZE * AISQUAD_MAX_STATES;
// Task slots of the state data that saved states hold as 4-byte level ids
// (the 4 bytes after the id are zero): Move's leader (a QTask*) and
// Leapfrog's target (a QTaskRef*). The states' records keep them there.
constexpr int AISQUAD_MOVE_LEADER_OFFSET = 8;
constexpr int AISQUAD_LEAPFROG_TARGET_OFFSET = 24;

// --- Script-visible values ------------------------------------------------------------------------
constexpr int32_t AITYPE_DEFENSIVE = 0;
constexpr int32_t AITYPE_OFFENSIVE = 1;
constexpr int32_t AITYPE_ONVEHICLE = 2;
constexpr int32_t AISQUAD_TYPE_ONVEHICLE = AITYPE_ONVEHICLE;

enum : int32_t {
    AISQUAD_STATE_IDLE = 0,
    AISQUAD_STATE_HOLDAREA = 1,
    AISQUAD_STATE_INQUIRE = 2,
    AISQUAD_STATE_SEARCHAREA = 3,
    AISQUAD_STATE_MOVE = 4,
    AISQUAD_STATE_LEAPFROG = 5,
    AISQUAD_STATE_PATROL = 6,
    AISQUAD_STATE_MOVESEARCHINDIRECTION = 7,
    AISQUAD_STATE_LOOKSEARCHINDIRECTION = 8,
    AISQUAD_STATE_DANGER = 9,
    AISQUAD_STATE_COUNT = 10,
};

// Flags word bits.
constexpr int32_t AISQUAD_FLAG_DANGER_RAN = 1 << 1;      // Danger ran since the squad was last Idle
constexpr int32_t AISQUAD_FLAG_PLAYER_SPOTTED = 1 << 2;  // the player was counted as spotted since Idle

// --- Records --------------------------------------------------------------------------------------
struct AISquadTeam {
    QTaskRef* members[AISQUAD_MAX_MEMBERS];  // the members' HumanAI tasks
    int32_t memberCount;
    int32_t active;
};

// One queued event. Handed to AISquad_QueueEvent, receivers[0] (when
// receiverCount is 1) and source are the caller's references: the squad
// takes references of its own, the caller keeps and releases its ones.
struct SquadEvent {
    int32_t code;
    int32_t priority;  // lower values are handled first; 0 for the squad's own events
    int32_t receiverCount;
    QTaskRef* receivers[AISQUAD_EVENT_RECEIVERS];
    QTaskRef* source;
    Vec3d position;
    float values[3];   // a direction or other values copied from the sender
    uint8_t data[24];  // copied from the sender; the first int32 is the event-specific value
};

struct SquadTarget {
    QTaskRef* target;
    Vec3d lastPosition;
    int32_t age;  // steps since the target was last reported
};

// What a state's start handler receives and the end handler of the state
// being left fills: the new and old state, the new state's arguments taken
// from the current event, and the reset and silent flags.
struct SquadTransition {
    int32_t newState;
    int32_t oldState;
    int32_t patrolId;  // Patrol
    Vec3d position;    // Inquire, SearchArea, Move, Leapfrog, the searches, Danger
    QTask* receiver;   // Inquire: the event's first receiver (a HumanAI task), valid during the start call
    QTask* source;     // Leapfrog: the event's source, valid during the start call
    float values[3];   // the searches and Danger: the event's three values
    int32_t reset;     // end the members' actions
    int32_t silent;    // no lost-target voice
};

struct AISquad;
using AISquadStartHandler = int (*)(AISquad* squad, SquadTransition* transition);  // 1 took over, 0 popped itself
using AISquadRunHandler = void (*)(AISquad* squad);
using AISquadEndHandler = void (*)(AISquad* squad, SquadTransition* transition);
using AISquadEventHandler = void (*)(AISquad* squad);

struct SquadStateEntry {
    alignas(8) uint8_t data[AISQUAD_STATE_DATA];  // laid out per state
    AISquadStartHandler start;
    AISquadRunHandler run;
    AISquadEndHandler end;
    AISquadEventHandler event;
    int32_t stateId;
    QTaskRef* voice;  // the voice that announced the state, released when the state ends
};

// The state data viewed as a state's own record.
template <typename T>
T* AISquad_StateData(SquadStateEntry* entry) {
    static_assert(sizeof(T) <= AISQUAD_STATE_DATA, "state data too large");
    static_assert(alignof(T) <= 8, "state data over-aligned");
    return reinterpret_cast<T*>(entry->data);
}

struct AISquadVoice {
    QTaskRef* sound;  // the voice's sound task
    QTaskRef* speaker;  // the member (HumanAI task) that speaks it
};

// An order to one member (HumanAI_SquadCommand turns it into an action).
enum : int32_t {
    SQUADCOMMAND_LOOKAT = 1,
    SQUADCOMMAND_LOOKATEVENT = 2,
    SQUADCOMMAND_LOOKAPPROX = 3,
    SQUADCOMMAND_GOTONODE = 4,
    SQUADCOMMAND_TARGETLIST = 5,
    SQUADCOMMAND_FORMATION = 6,
    SQUADCOMMAND_CHECKPOSITION = 7,
    SQUADCOMMAND_ACTIVATE = 9,
    SQUADCOMMAND_PATROL = 10,
    SQUADCOMMAND_GRENADE = 11,
    SQUADCOMMAND_DANGER = 12,
    SQUADCOMMAND_LOOKAROUND = 13,
};
struct SquadCommand {
    int32_t type;
    int32_t delay;  // reaction delay, steps
    Vec3d position;            // 1, 2, 3, 7, 12
    int32_t priority;          // 2, 3
    int32_t lookTime;          // 3 (steps)
    int32_t sectors;           // 3
    int32_t node;              // 4
    int32_t run;               // 4
    int32_t targetCount;       // 5
    const SquadTarget* targets;  // 5
    float offset[3];           // 6 (world units, in the leader's frame)
    float facing[3];           // 6
    QTask* leader;             // 6: the leader's HumanAI task
    float values[3];           // 12
    int32_t taskId;            // 9: LevelQTaskID
    int32_t patrolId;          // 10
    int32_t pattern;           // 13
};

constexpr int AISQUAD_SCRIPT_FILE_SIZE = 128;
constexpr int AISQUAD_TRACE_RUNS = 16;
// A squad's own script (by its level id) and the script of squads without one.
#define AISQUAD_SCRIPT_FORMAT "MISSION:AI/Squad_%d.qsc"
#define AISQUAD_DEFAULT_SCRIPT "LOCAL:common/ai/squaddefault.qsc"

struct AISquad {
    QTask task;

    AISquadTeam teams[AISQUAD_TEAMS];
    SquadEvent events[AISQUAD_MAX_EVENTS];
    SquadEvent deferred[AISQUAD_MAX_EVENTS];
    SquadTarget targets[AISQUAD_MAX_TARGETS];
    SquadStateEntry states[AISQUAD_MAX_STATES];
    int32_t NumActions;
    int32_t Flags;
    int32_t targetCount;
    int32_t teamCount;
    int32_t deferredCount;
    int32_t eventCount;
    int32_t roundRobin;
    int32_t voiceCount;
    int32_t TenseTimer;
    int32_t formationCountdown;  // 60..0, wraps to 60
    int32_t squadIndex;          // place in the squad list
    int32_t DisallowIncreaseSuspicionTimer;
    int32_t SuspicionLevel;
    int32_t RushTimer;
    AISquadVoice voices[AISQUAD_MAX_VOICES];
    float inquireTime;  // seconds
    float dangerTime;   // seconds
    uint8_t symbolsRegistered;
    uint8_t Dead;
    uint8_t listed;
    int32_t SquadType;
    int32_t AlarmControlID;
    int32_t AlarmTriggerID;
    int32_t StationaryGunID;
    int32_t TargetTimeout;  // seconds
    int32_t TenseTimeout;   // seconds
    float formationDistance;          // metres, 0..10
    float formationDistanceOverride;  // metres, 0 = use formationDistance
    float maxRunDistance;             // metres
    char szScriptFile[AISQUAD_SCRIPT_FILE_SIZE];
    ScriptProgram* pScript;
    uint8_t savedStack[AISQUAD_SAVED_STACK_SIZE];  // "ActionStack" as saved states hold it
    // The event codes whose script ran since the trace was last cleared (the
    // play tool's --squad reads and clears it), the first AISQUAD_TRACE_RUNS kept.
    int32_t traceRuns;
    int32_t traceCodes[AISQUAD_TRACE_RUNS];
};

// The name of a state id ("Idle", "HoldArea", ...), "unknown" outside them.
const char* AISquad_StateName(int32_t state);

// --- Registration ------------------------------------------------------------------------------------
extern uint16_t AISquad_Type;
void AISquad_Register();
void AISquad_Unregister();

// The state handlers, by state id; the states fill them at start-up.
// Until a state is filled it starts (returning 1) and runs doing nothing.
void AISquad_SetStateHandlers(int32_t state, AISquadStartHandler start, AISquadRunHandler run);
// The handlers a state's new entries get (false for an id outside the states).
bool AISquad_GetStateHandlers(int32_t state, AISquadStartHandler* start, AISquadRunHandler* run);

// --- Access ------------------------------------------------------------------------------------------
// The squad of a task, NULL when the task is not an AISquad.
AISquad* AISquad_FromTask(QTask* task);
// The squad whose script is running now, NULL outside a squad script run.
AISquad* AISquad_GetCurrent();
// The event the running squad script handles (the queue's last record), NULL none.
SquadEvent* AISquad_CurrentEvent(AISquad* squad);

// Members: a team's size and its members' brains (NULL for a lost member).
int32_t AISquad_TeamSize(const AISquad* squad, int team);
HumanAI* AISquad_GetMember(const AISquad* squad, int team, int slot);
// The leader's brain (team 0's first member), NULL none.
HumanAI* AISquad_GetLeaderAI(const AISquad* squad);
// The level's squads as AISquadList holds them: their count, and the one at
// an index (NULL outside the list).
int AISquad_GetListCount();
AISquad* AISquad_GetListed(int index);
int AISquad_IsTeamLeader(const AISquad* squad, const HumanAI* ai);
// Team 1 moved behind team 0 (one team again).
void AISquad_MergeTeams(AISquad* squad);

// Targets.
int32_t AISquad_GetTargetCount(const AISquad* squad);
SquadTarget* AISquad_GetTarget(AISquad* squad, int index);
// Forgets every target and clears every member's detector.
void AISquad_ClearTargets(AISquad* squad);

// Members' actions: clear each member's action stack (down to the first
// pushable entry) / end every entry of each member's action stack.
void AISquad_ClearMemberActions(AISquad* squad);
void AISquad_ResetMembers(AISquad* squad);

// The reaction delay of an order, steps: 15..29 in Idle, else 6..17.
int32_t AISquad_ReactionDelay(AISquad* squad);
// The formation distance in world units (override or the parameter, × 4096).
double AISquad_FormationUnits(const AISquad* squad);

// --- State stack ----------------------------------------------------------------------------------------
SquadStateEntry* AISquad_TopState(AISquad* squad);
// Refused (0) with a full stack; else the entry goes on top and its start handler runs (1).
int AISquad_PushState(AISquad* squad, const SquadStateEntry* entry, SquadTransition* transition);
void AISquad_PopState(AISquad* squad, SquadTransition* transition);
void AISquad_PopAllStates(AISquad* squad, int32_t reset, int32_t silent);
void AISquad_PushIdle(AISquad* squad);
// Leaves the current states and enters another (voice AISQUAD_VOICE_NONE: none).
void AISquad_SwitchState(AISquad* squad, int32_t state, int32_t voice);
// Pops all states and pushes Patrol with the path (0 without leader) / Move
// towards the node (0 without leader or node).
int AISquad_Patrol(AISquad* squad, int32_t patrolId);
int AISquad_MoveToNode(AISquad* squad, int32_t nodeId);
// The shared end and event handlers of every state.
void AISquad_EndState(AISquad* squad, SquadTransition* transition);
void AISquad_DispatchEvents(AISquad* squad);

// --- Events -----------------------------------------------------------------------------------------------
// Takes in one event (merged, ordered, dropped when the array is full).
void AISquad_QueueEvent(QTask* squad, const SquadEvent* event);
// Queues an event the squad makes itself: priority 0, no receiver, no source.
void AISquad_QueueOwnEvent(AISquad* squad, int32_t code, const Vec3d& position);
void AISquad_IncreaseSuspicion(QTask* squad, const Vec3d* position);

// --- What the brain and its actions ask (NULL or non-squad tasks get neutral answers) -----------------
int32_t AISquad_GetStateId(QTask* squad);
int32_t AISquad_GetTenseTimer(QTask* squad);
int32_t AISquad_GetSquadType(QTask* squad);
// The leader's human (the soldier of team 0's first member), NULL none.
QTask* AISquad_GetLeader(QTask* squad);
void AISquad_SetAlertTimes(QTask* squad, float danger, float inquire);
bool AISquad_GetFirstTargetPosition(QTask* squad, Vec3d* out);
int32_t AISquad_GetIndex(QTask* squad);
void AISquad_SetRushTimer(QTask* squad, int32_t steps);
void AISquad_SetMemberFlags(QTask* squad, uint32_t flags);
int32_t AISquad_GetAlarmControlID(QTask* squad);
int32_t AISquad_GetAlarmTriggerID(QTask* squad);
int32_t AISquad_GetStationaryGunID(QTask* squad);
int32_t AISquad_CountMembers(QTask* squad);
// The default squad script, NULL when the game folder has none.
ScriptProgram* AISquad_GetDefaultScript();
// The world position of a node of the leader's graph; false for none.
bool AISquad_LeaderNodePosition(HumanAI* leader, int32_t node, Vec3d* out);
// The stack as saved states hold it (savedStack) and back: tests and the
// fuzz entry drive them directly.
void AISquad_PackStack(AISquad* squad);
void AISquad_UnpackStack(AISquad* squad);
// Finds the members again (the soldiers under the squad with a brain, at most 8).
void AISquad_FindMembers(AISquad* squad);
