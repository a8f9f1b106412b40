// The ten states of a squad and the formations they use. A state is a pair
// of handlers, start and run, kept on the squad's state stack with 256 bytes
// of state data laid out per state below. The states steer the members with
// squad orders and leave by going back to Idle or by queuing an event that
// the squad script answers.
//
// The states reach the squad and its members only through an
// AISquadStateHost: the squad module fills one with its own functions, and a
// test can fill one with a small squad of its own.
#pragma once

#include <cstdint>

#include "ai/aisquad.h"
#include "core/mathlib.h"

struct QTask;
struct HumanAI;
struct PoolNode;
using QTaskRef = PoolNode;

// --- State ids (the script constants AISquadState_*) ----------------------------------------
constexpr int32_t AISQUADSTATE_IDLE = 0;
constexpr int32_t AISQUADSTATE_HOLDAREA = 1;
constexpr int32_t AISQUADSTATE_INQUIRE = 2;
constexpr int32_t AISQUADSTATE_SEARCHAREA = 3;
constexpr int32_t AISQUADSTATE_MOVE = 4;
constexpr int32_t AISQUADSTATE_LEAPFROG = 5;
constexpr int32_t AISQUADSTATE_PATROL = 6;
constexpr int32_t AISQUADSTATE_MOVESEARCHINDIRECTION = 7;
constexpr int32_t AISQUADSTATE_LOOKSEARCHINDIRECTION = 8;
constexpr int32_t AISQUADSTATE_DANGER = 9;
constexpr int32_t AISQUADSTATE_COUNT = 10;

constexpr int AISQUAD_STATE_DATA_SIZE = 256;
constexpr int AISQUAD_TEAM_SIZE = 8;
constexpr int AISQUAD_FLANK_POINTS = 8;

// Squad Flags bits: AISQUAD_FLAG_DANGER_RAN, AISQUAD_FLAG_PLAYER_SPOTTED (ai/aisquad.h).

// Events the states queue.
constexpr int32_t AISQUADSTATE_EVENT_INQUIRETIMEOUT = 29;
constexpr int32_t AISQUADSTATE_EVENT_DANGERSTATETIMEOUT = 38;
constexpr int32_t AISQUADSTATE_EVENT_SEARCHOVER = 43;

// Voices the states say (indexes of the voice table).
constexpr int32_t AISQUADSTATE_VOICE_ENGAGING = 11;
constexpr int32_t AISQUADSTATE_VOICE_SEARCHAREA = 3;

// Builds the formation table and puts the ten states' handlers into the
// squad's state table (AISquad_SetStateHandlers); the squad's registration calls it.
void AISquadStates_Register();
// The host over real squads (AISquad) and their members.
struct AISquadStateHost;
const AISquadStateHost* AISquadStates_SquadHost();
// Takes the states out of the squad's state table again.
void AISquadStates_Unregister();

// --- Formations --------------------------------------------------------------------------------
constexpr int AISQUAD_FORMATIONS = 4;
constexpr int32_t AISQUAD_FORMATION_WEDGE = 1;
constexpr int32_t AISQUAD_FORMATION_COLUMN = 3;
struct AISquadFormationPlace {
    float offset[3];   // formation units: x to the leader's right, y forward
    float facing[3];
};
// Place k (0..7) of a formation; place 0 is the leader at the origin. Unknown formations answer place 0.
const AISquadFormationPlace* AISquadStates_GetFormationPlace(int32_t formation, int place);
// A place's offset in world units: formation units × distance × 4096, with the
// override distance when it is above 0, else the formation distance (metres).
void AISquadStates_PlaceOffset(const AISquadFormationPlace* place, float formationDistance, float overrideDistance,
                               float out[3]);

// --- Search corners ----------------------------------------------------------------------------
constexpr int AISQUAD_SEARCH_CORNERS = 5;
constexpr int AISQUAD_SEARCH_PASSES = 3;
// Corner c (0..4) of the search round (world units), times the multiplier of pass p (0..2).
Vec3d AISquadStates_SearchPoint(const Vec3d& centre, int corner, int pass);

// --- Orders the states give --------------------------------------------------------------------
constexpr int32_t AISQUADORDER_LOOK = 1;
constexpr int32_t AISQUADORDER_GOTONODE = 4;
constexpr int32_t AISQUADORDER_FORMATION = 6;
constexpr int32_t AISQUADORDER_CHECKPOSITION = 7;
constexpr int32_t AISQUADORDER_PATROL = 10;
constexpr int32_t AISQUADORDER_DANGER = 12;
constexpr int32_t AISQUADORDER_LOOKAROUND = 13;
struct AISquadOrder {
    int32_t type;
    int32_t delay;        // reaction delay, steps
    Vec3d position;       // look, check position, danger
    int32_t node;         // go to node
    int32_t run;          // go to node: 1 running
    float offset[3];      // formation place (world units)
    float facing[3];
    HumanAI* leader;      // formation: the leader to follow
    int32_t patrolId;     // patrol
    uint32_t extra[3];    // danger: the event's 3 values as they came
    int32_t pattern;      // look around
};

// What a member's top action is, as the states test it.
constexpr int32_t AISQUAD_TOP_OTHER = 0;
constexpr int32_t AISQUAD_TOP_NONE = 1;          // empty stack
constexpr int32_t AISQUAD_TOP_COMBATIDLE = 2;
constexpr int32_t AISQUAD_TOP_ACTIVATE = 3;
constexpr int32_t AISQUAD_TOP_GOTONODE = 4;      // the go-to-node order
constexpr int32_t AISQUAD_TOP_FORMATION = 5;     // the formation order
constexpr int32_t AISQUAD_TOP_PATROL = 6;
constexpr int32_t AISQUAD_TOP_SEENSOMETHING = 7; // priority equals its AIEVENT_SEENSOMETHING rank

// The squad and its members as the states see them.
struct AISquadStateHost {
    // Teams
    int (*teamSize)(QTask* squad, int team);
    HumanAI* (*member)(QTask* squad, int team, int slot);
    void (*swapMembers)(QTask* squad, int team, int slotA, int slotB);
    void (*setTeamActive)(QTask* squad, int team, int active);
    void (*mergeTeams)(QTask* squad);
    void (*splitTeams)(QTask* squad);
    // Rebuilds the two teams from lists (Leapfrog's sorting): team 0 holds, team 1 moves.
    void (*setTeams)(QTask* squad, HumanAI* const* holding, int holdingCount, HumanAI* const* moving, int movingCount);
    int (*roundRobin)(QTask* squad);
    // Targets
    int (*targetCount)(QTask* squad);
    QTask* (*target)(QTask* squad, int index, Vec3d* lastKnown);
    void (*forgetTargets)(QTask* squad);
    // Record fields
    int32_t* (*flags)(QTask* squad);
    int32_t (*formationCountdown)(QTask* squad);
    float (*formationDistance)(QTask* squad);
    float (*formationOverride)(QTask* squad);
    float (*inquireTime)(QTask* squad);
    float (*dangerTime)(QTask* squad);
    int32_t (*difficulty)(QTask* squad);
    bool (*taskPosition)(QTask* task, Vec3d* out);
    // Other squads (flank centre): count, and each one's leader body and radius; false when dead or without leader.
    int (*otherSquads)(QTask* squad);
    bool (*otherSquad)(QTask* squad, int index, Vec3d* centre, double* radius);
    // Doing
    void (*order)(QTask* squad, HumanAI* member, const AISquadOrder* order);
    int32_t (*reactionDelay)(QTask* squad);
    void (*say)(QTask* squad, HumanAI* member, int32_t voice);
    // Queues an event of the squad's own (priority 0, no receiver, no source); extra may be NULL.
    void (*queueEvent)(QTask* squad, int32_t code, const Vec3d* position, const uint32_t* extra);
    // Pops the top state with the transition {Idle, reset 1, silent 0}. A start handler that cannot
    // start calls it with its own entry already on the stack, then answers 0.
    void (*popToIdle)(QTask* squad);
    double (*randomFraction)(QTask* squad);
    // Graph: the nearest node to a point over the leader's graph (-1 none), a node's position,
    // the node near a point at most `steps` links from `start` (-1 none).
    int32_t (*nearestNode)(QTask* squad, const Vec3d* point);
    bool (*nodePosition)(QTask* squad, int32_t node, Vec3d* out);
    int32_t (*nodeNear)(QTask* squad, int steps, const Vec3d* point, int32_t start);
    // Members
    int32_t (*currentNode)(HumanAI* ai);
    int32_t* (*destinationNode)(HumanAI* ai);
    bool (*isMoving)(HumanAI* ai);
    bool (*routeDone)(HumanAI* ai);       // path search finished and the route ends at its current node
    int32_t (*topAction)(HumanAI* ai);    // AISQUAD_TOP_
    bool (*hasTarget)(HumanAI* ai);       // a sighted current target
    bool (*seesLivingHuman)(HumanAI* ai); // its detection list holds a living human
    int32_t (*visibleEnemies)(HumanAI* ai);
    Vec3d (*bodyPosition)(HumanAI* ai);
    int32_t* (*flankTimer)(HumanAI* ai);
    bool (*mayHold)(HumanAI* ai);         // sniper sight, pose 2 (not for the distance or flank timer tests)
    bool (*hasShotgun)(HumanAI* ai);
    bool (*isAtCover)(HumanAI* ai);       // at its cover node or the cover node is its destination
    bool (*isClipLow)(HumanAI* ai);       // rounds below 30% of the clip
    bool (*dangerSpotFlag)(HumanAI* ai);  // its danger reaction holds a spot whose flag bit 2 is set
    void (*resetRoute)(HumanAI* ai);      // path search and route reset, reservations released
    void (*clearActions)(HumanAI* ai);    // entries end down to the first pushable one
    void (*endAllActions)(HumanAI* ai);
};

// --- State data (within an entry's 256 bytes) --------------------------------------------------
struct AISquadHoldAreaData {
    int32_t quiet;
};
struct AISquadInquireData {
    int32_t timer;
    int32_t reserved;
    Vec3d position;
};
struct AISquadSearchAreaData {
    int32_t node[2];
    int32_t corner[2];
    int32_t moves;
    int32_t passesLeft;
    int32_t pass;
    int32_t centreNode;
    Vec3d centre;
};
struct AISquadMoveData {
    int32_t node;
    int32_t reserved;
    HumanAI* leader;        // a level id in saved states
};
struct AISquadFlank {
    int32_t countdown;
    Vec3d centre;
    Vec3d points[AISQUAD_FLANK_POINTS];
};
struct AISquadLeapfrogData {
    int32_t node;
    int32_t movingTeam;
    int32_t memberCount;
    int32_t wait;
    int32_t reserved[2];
    QTaskRef* target;       // released when the state ends; a level id in saved states
    AISquadFlank flank;
};
struct AISquadPatrolData {
    int32_t patrolId;
};
struct AISquadMoveSearchData {
    float direction[3];
    Vec3d nodePosition;
    int32_t stage;
    int32_t node;
};
struct AISquadLookSearchData {
    float direction[3];
    int32_t stage;
    int32_t counter;
    int32_t node;
};
struct AISquadDangerData {
    Vec3d position;
    int32_t values[3];
    int32_t stage;
    int32_t counter;
};
static_assert(sizeof(AISquadLeapfrogData) <= AISQUAD_STATE_DATA_SIZE, "Leapfrog's data fits an entry");

// What a state's start handler is given (the squad's transition, arguments copied from the event).
struct AISquadStateArgs {
    int32_t newState;
    int32_t oldState;
    int32_t patrolId;
    Vec3d position;
    HumanAI* receiver;      // Inquire: the event's first receiver
    QTask* source;          // Leapfrog: the event's source
    uint32_t extra[3];      // the event's 3 values: a direction (floats) or Danger's values
};

using AISquadStateStart = int (*)(const AISquadStateHost* host, QTask* squad, uint8_t* data,
                                  const AISquadStateArgs* args);
using AISquadStateRun = void (*)(const AISquadStateHost* host, QTask* squad, uint8_t* data);
struct AISquadStateHandlers {
    AISquadStateStart start;
    AISquadStateRun run;     // NULL: nothing
};
// The task Leapfrog's data holds as its target (NULL none or gone).
QTask* AISquadStates_LeapfrogTarget(const uint8_t* data);

// Fills the member functions of a host (currentNode .. endAllActions) with
// those of the real brain (HumanAI); the squad fills the rest.
void AISquadStates_FillMemberHost(AISquadStateHost* host);

// The handlers of a state id; NULL for an id outside 0..9.
const AISquadStateHandlers* AISquadStates_Get(int32_t state);

// Releases what a state's data holds (Leapfrog's target); the end of every state calls it.
void AISquadStates_ReleaseData(int32_t state, uint8_t* data);

// Every member of a team but its leader that is not already keeping a place gets its formation place.
void AISquadStates_SetFormation(const AISquadStateHost* host, QTask* squad, int team, int32_t formation);
// Leapfrog's flank centre: the leader's body moved away from the other squads it overlaps.
Vec3d AISquadStates_FlankCentre(const AISquadStateHost* host, QTask* squad);
// The eight flank points around the centre, across the line to the target; false (points kept) when the
// target lies straight above or below the centre.
bool AISquadStates_FlankPoints(AISquadFlank* flank, const Vec3d& target, float formationDistance);
