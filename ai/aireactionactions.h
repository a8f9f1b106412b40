// What an AI soldier does when it is neither moving to a place nor fighting:
// lying dead, falling flat, being stunned, waiting, playing an animation or a
// sound, looking at an event, a node or the rough direction of a noise,
// looking around, idling at its home node, reacting to a dead friend,
// passing an event on to its squad after a delay, and walking up to an
// object (a switch, an alarm control, a stationary gun) to activate it; with
// the AIAction_ natives that queue them from an AI script.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "core/mathlib.h"

struct HumanAI;
struct QTask;

// --- Argument records --------------------------------------------------------------------
// Falling flat and being stunned.
struct AITimedPostureArgs {
    float time;       // seconds
    int32_t endTick;  // -1 until the first step
};
struct AIWaitArgs {
    int32_t steps;
};
struct AIPlayAnimationArgs {
    uint8_t animation;
    uint8_t started;
};
constexpr int AIPLAYSOUND_NAME_SIZE = 32;
struct AIPlaySoundArgs {
    char name[AIPLAYSOUND_NAME_SIZE];  // the sound definition
    uint8_t attach;                    // made under the AI's human, else in the level at its eye
};
struct AILookAtEventArgs {
    Vec3d position;
    float lookTime;     // seconds
    int32_t countdown;  // -1 until the AI first faces the point
};
struct AILookAtNodeArgs {
    Vec3d point;
    int32_t steps;  // facing steps so far
};
struct AILookApproximateArgs {
    Vec3d point;        // the event's position; the start puts the point to look at here
    int32_t countdown;  // steps
    int32_t total;      // steps
    int32_t sectors;    // at least 1
};
struct AILookAroundArgs {
    float angle;        // radians from the human's facing
    float target;       // +-45 degrees, negated at each end of a sweep
    int32_t sweeps;
    int32_t pause;      // steps
    int32_t crouch;     // squad orders only; a script's look-around stands
};
struct AIIdleArgs {
    int32_t duration;     // facing steps still to spend
    int32_t facingSteps;
    uint8_t played;       // an idle animation has been played
};
struct AIFriendlyDetectionArgs {
    int32_t steps;
    Vec3d position;
};
struct AIDelayedEventPassOnArgs {
    int32_t code;
    int32_t delay;  // steps
    Vec3d position;
    Vec3 direction;
};
struct AIActivateArgs {
    int32_t target;        // LevelQTaskID of the object
    int32_t approachNode;  // -1 none
    int32_t second;        // LevelQTaskID of the alarm trigger that goes with an alarm control, -1 none
    uint8_t approachSent;
    uint8_t run;
};
static_assert(sizeof(AITimedPostureArgs) <= AIACTION_ARGUMENT_SIZE && sizeof(AIWaitArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AIPlayAnimationArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AIPlaySoundArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AILookAtEventArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AILookAtNodeArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AILookApproximateArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AILookAroundArgs) <= AIACTION_ARGUMENT_SIZE && sizeof(AIIdleArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AIFriendlyDetectionArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AIDelayedEventPassOnArgs) <= AIACTION_ARGUMENT_SIZE &&
                  sizeof(AIActivateArgs) <= AIACTION_ARGUMENT_SIZE,
              "every reaction's arguments fit an action record");

// Limits of the actions, in steps unless named otherwise.
constexpr int32_t AILOOKATNODE_STEPS = 150;
constexpr int32_t AILOOKAROUND_SWEEPS = 7;
constexpr int32_t AIIDLE_FIRST_ANIMATION_STEP = 31;
constexpr int32_t AIFRIENDLYDETECTION_STEPS = 90;
constexpr int32_t AIDELAYEDPASSON_MIN = 9;
constexpr int32_t AIDELAYEDPASSON_MAX = 45;
constexpr int32_t AIACTIVATE_SWITCH_REST = 30;

// --- Start handlers (an action kind is known by its start handler) ---------------------------
void AIAction_DeadStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_FallFlatStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_StunnedStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_WaitStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_PlayAnimationStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_PlaySoundStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_LookAtEventStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_LookAtNodeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_LookInApproximateEventDirectionStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_LookAroundStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_IdleStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_FriendlyDetectionStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_DelayedEventPassOnStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_ActivateStart(HumanAI* ai, AIActionEntry* entry);

// The delay (steps) before an event this far away (world units) is passed
// on, for an AI type's detection time factor: 10 x trunc(d / 10 m x factor
// x 30), within 9..45.
int32_t AIDelayedEventPassOn_Delay(double distance, float factor);

// --- The activate action's routines -----------------------------------------------------------
// Every other soldier whose top action activates the task finishes it.
void HumanAI_CancelOtherActivations(HumanAI* ai, int32_t taskId);
// The brain of the first soldier whose top action activates the task, NULL none.
HumanAI* HumanAI_FindActivatingAI(int32_t taskId);

// The natives of this group, registered by the AI natives' registration.
void AIReactionActions_RegisterNatives();
void AIReactionActions_RemoveNatives();
