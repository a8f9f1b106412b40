// Orders a squad gives its members. HumanAI_SquadCommand turns one order into
// an entry of the member's action stack: some orders reuse the look, patrol,
// activate and look-around actions with the squad's arguments, the others
// have actions of their own (go to a node, keep a formation place behind the
// leader, go and check a position, throw a grenade at the current target,
// take cover from a danger).
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "ai/aisquad.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct HumanAI;
struct CoverRecord;

// The order itself (SquadCommand, SQUADCOMMAND_ types) is the squad's: ai/aisquad.h.

// --- Argument records ---------------------------------------------------------------------------
struct SquadGoToNodeArgs {
    int32_t node;
    int32_t run;
};
struct SquadFormationPlaceArgs {
    float offset[3];
    float facing[3];
    QTaskRef* leader;       // the leader's brain
    int32_t formationNode;  // -1 at start
    int32_t countdown;      // steps to the next node refresh
};
struct SquadCheckPositionArgs {
    Vec3d position;
    int32_t node;           // set by the start
};
struct SquadDangerReactionArgs {
    Vec3d position;
    float offsets[3];
    int32_t direction;      // cover direction 0..31
    CoverRecord* cover;     // the chosen cover of the AI's graph, NULL none
};
static_assert(sizeof(SquadGoToNodeArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(SquadFormationPlaceArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(SquadCheckPositionArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(SquadDangerReactionArgs) <= AIACTION_ARGUMENT_SIZE,
              "every squad order's arguments fit an action record");

// Limits of the orders (world units and steps).
constexpr int32_t SQUADFORMATION_REFRESH = 30;
constexpr int SQUADFORMATION_NODE_STEPS = 20;
constexpr double SQUADFORMATION_FAR = 8192.0;          // 2 m: beyond it the AI hurries
constexpr float SQUADFORMATION_HURRY = 1.3f;
constexpr double SQUADCHECK_REACH = 20480.0;           // 5 m
constexpr double SQUADGRENADE_NEAREST = 28672.0;       // 7 m
constexpr double SQUADGRENADE_FARTHEST = 163840.0;     // 40 m
constexpr double SQUADGRENADE_FRIEND_REACH = 28672.0;  // 7 m on each axis around the target
constexpr int32_t SQUADGRENADE_HUMAN_THROWING = 12;
constexpr int32_t SQUADGRENADE_HUMAN_STANDING = 0;
constexpr int32_t SQUADGRENADE_HUMAN_CROUCHING = 15;
constexpr double SQUADDANGER_COVER_REACH = 40960.0;    // 10 m
constexpr int32_t SQUADDANGER_BLOCKED_HIGH = 0x4;      // the 1.2 m line of a cover direction

// --- Start handlers (an action kind is known by its start handler) -------------------------------
void AIAction_SquadGoToNodeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_SquadFormationPlaceStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_SquadCheckPositionStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_SquadGrenadeThrowStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_SquadDangerReactionStart(HumanAI* ai, AIActionEntry* entry);

// Builds and offers the action of one order; an unknown type does nothing.
void HumanAI_SquadCommand(const SquadCommand* command, HumanAI* ai);
// Whether the top action is an activation / a go-to-node order.
int HumanAI_IsActivating(HumanAI* ai);
int HumanAI_IsGoingToNode(HumanAI* ai);
// The danger reaction on top of the stack once its start has run, NULL otherwise.
const SquadDangerReactionArgs* HumanAI_GetDangerReaction(HumanAI* ai);
// Names the actions of the squad's own orders for the play tool.
void AISquadCommands_NameActions();
