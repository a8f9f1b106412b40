// The actions that take an AI soldier somewhere: walk or run to a node, move
// to an event, flee in panic, run to cover, and patrol a path command by
// command; and the AIAction_ natives that the AI scripts queue them with.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "core/mathlib.h"

struct HumanAI;

// --- Argument records ---------------------------------------------------------------------
struct AIMoveToNodeArgs {
    int32_t node;
};
struct AIMoveToEventArgs {
    Vec3d position;
    uint8_t run;
    int32_t node;        // the node nearest the position, set by the start
};
struct AIRunPanickingArgs {
    Vec3d position;      // the event's
    double time;         // seconds, kept and not used
    int32_t fleeNode;    // set by the start, -1 none
    int32_t steps;
};
struct AIRunToCoverArgs {
    int32_t steps;
    int32_t posture;     // 0 prone, 1 crouch, other stand
    Vec3d threat;        // the event's position
    int32_t arrived;     // at the cover node, turning to the threat
};
struct AIPatrolArgs {
    int32_t pathId;
    int32_t startIndex;
    int32_t facing;      // consecutive steps facing a LOOKATNODE node
};
static_assert(sizeof(AIMoveToNodeArgs) <= AIACTION_ARGUMENT_SIZE, "fits an action record");
static_assert(sizeof(AIMoveToEventArgs) <= AIACTION_ARGUMENT_SIZE, "fits an action record");
static_assert(sizeof(AIRunPanickingArgs) <= AIACTION_ARGUMENT_SIZE, "fits an action record");
static_assert(sizeof(AIRunToCoverArgs) <= AIACTION_ARGUMENT_SIZE, "fits an action record");
static_assert(sizeof(AIPatrolArgs) <= AIACTION_ARGUMENT_SIZE, "fits an action record");

// --- Values ---------------------------------------------------------------------------------
constexpr double AIMOVE_PANIC_REACH = 122880.0;   // 30 m
constexpr int32_t AIMOVE_PANIC_STEPS = 150;
constexpr int32_t AIMOVE_COVER_STEPS = 90;
constexpr float AIMOVE_ACTION_TURN_DEGREES = 18.0f;
constexpr int32_t AIMOVE_LOOK_FACING_STEPS = 60;
constexpr float AIMOVE_UPPERBODY_FADE = 0.5f;     // seconds
// The grenade warning of a panicking AI.
constexpr int32_t AIMOVE_GRENADESHOUT_FLAGS = 0x522;
constexpr float AIMOVE_GRENADESHOUT_RANGE = 40960.0f;  // 10 m

// --- Start handlers (an action kind is known by its start handler) -------------------------
void AIAction_WalkToNodeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_RunToNodeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_MoveToEventStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_RunPanickingStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_RunToCoverStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_PatrolStart(HumanAI* ai, AIActionEntry* entry);

// The index of a command within its path (counting the path's commands), -1 when not in it.
struct PatrolPath;
struct PatrolPathCommand;
int32_t AIMove_PatrolCommandIndex(PatrolPath* path, const PatrolPathCommand* command);

void AIMoveActions_RegisterNatives();
void AIMoveActions_RemoveNatives();
