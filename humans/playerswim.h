// Humans: the player's swimming states. Swimming forward (19), swimming
// backward (20) and treading water (21) share one enter handler: the weapon
// is put away on entering the water, the body is held at 1.4 m of wading
// depth, the player moves by direct displacement, and on touching ground in
// shallower water the weapon is raised again and the player stands. Dying
// in the water is the death state's (22 shares the enter handler of 55).
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- Figures (world units: 4096 a metre; steps: 30 a second) ------------------------------------
constexpr float HPSWIM_DEPTH = 5734.4f;             // the wading depth the body is held at, 1.4 m
constexpr float HPSWIM_DEPTH_TOLERANCE = 4.096f;
constexpr float HPSWIM_FORWARD_SPEED = 163.84f;     // 1.2 m/s
constexpr float HPSWIM_BACKWARD_SPEED = 81.92f;     // 0.6 m/s
constexpr float HPSWIM_EYE_RISE = 2048.0f;          // the eye rises 0.5 m in the water
// A swimmer's ground probe reaches no lower than the feet: a floor a little
// below the held depth does not pull the body down onto it.
constexpr float HPSWIM_STEP_HEIGHT = 0.0f;

// --- Operations ---------------------------------------------------------------------
// Puts the shared enter handler of the states 19, 20 and 21 (and their leave
// handler) into the movement machine's tables.
void PlayerSwim_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
// Looks for an object within reach of the swimmer's eye that answers
// EvaluateActivate; it becomes the human's activation target (none clears it).
void HumanPlayer_SwimFindActivation(HumanPlayer* player);
