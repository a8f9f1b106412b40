// Humans: the player's climbing states. Climbing a ladder (45), getting on
// it at the top (46) and off it there (47), sliding down it (48), climbing
// over a fence (49), moving hand over hand along a wire (50) and sliding
// down one (51). The activation code sets the player onto the object and
// into these states; they animate the climb and raise the end flags
// (isDeInitClimbLadder, isDeInitClimbFence) that the climbing updates read.
// The ladder, top and fence states leave to the free states themselves; the
// wire states are ended by the climbing updates.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- Figures (world units: 4096 a metre; steps: 30 a second) ------------------------------------
constexpr float HPCLIMB_RUNG = 1228.8f;                // 0.3 m between rungs
constexpr float HPCLIMB_OFF_BACK = 2048.0f;            // getting off at the bottom: 0.5 m backwards
constexpr float HPCLIMB_TOP_DROP = 2457.6f;            // the top's animations start 0.6 m lower
constexpr float HPCLIMB_OVER_AHEAD = 6144.0f;          // over the top or a fence: 1.5 m ahead
constexpr float HPCLIMB_OVER_UP = 8192.0f;             // and 2 m up
constexpr float HPCLIMB_RUN_PACE = 1.75f;              // the climb's animation pace off walk mode
constexpr float HPCLIMB_RUN_FACTOR = 3.5f;             // its step factor (0.6 m a cycle at either pace)
constexpr float HPCLIMB_WALK_FACTOR = 2.0f;
constexpr int32_t HPCLIMB_STEPS_BELOW_TOP = 6;         // the rungs the top's animations cover
constexpr float HPCLIMB_SLIDE_END = 4096.0f;           // a slide ends within 1 m above the ladder's foot
constexpr float HPCLIMB_SLIDE_DAMP = 0.99f;
constexpr float HPCLIMB_SLIDE_GRAVITY = 44.600887f;    // units per step squared
constexpr int32_t HPCLIMB_FENCE_STEPS = 180;           // the fence's progress runs over 6 s
constexpr float HPCLIMB_WIRE_SPEED = 221.86667f;       // 1.63 m/s hand over hand
constexpr float HPCLIMB_WIRE_SLIDE_GRAVITY = 88.30976f;
// The ladder's noise for the AI: event type 13, 20 m, its flags.
constexpr int32_t HPCLIMB_NOISE_TYPE = 13;
constexpr float HPCLIMB_NOISE_RANGE = 81920.0f;
constexpr int32_t HPCLIMB_NOISE_FLAGS = 1090;

// The byte of the state context that keeps the pose held before the climb.
constexpr int HPCLIMB_CONTEXT_SAVED_POSE = 0;
// Byte 1: set while a rung's move is in its first step (its start's own stop trigger is not the rung's end).
constexpr int HPCLIMB_CONTEXT_MOVE_BEGUN = 1;

// --- Operations ---------------------------------------------------------------------
// Puts the enter handlers of the states 45 to 51 into the movement machine's tables.
void PlayerClimb_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
// One step's movement along the body's own up axis: factor x 0.3 m (down:
// negated) over the length of the current main animation in whole steps
// (at least one step).
void HumanPlayer_LadderStep(Human* human, int down, float factor);
// The pose kept when the climb began (0 standing, 1 kneeling, 2 lying).
int32_t HumanPlayer_GetClimbSavedPose(const HumanPlayer* player);
