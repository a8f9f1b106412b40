// Humans: the player's states in the air and in harm: jumping (36),
// falling without a jump (37), the short hit reaction (54) and dying (55,
// whose enter handler state 22 shares). Other states enter them by number
// with StateRecord_SetState: 37 when the ground is lost, 54 after damage,
// 55 after death. A player who dies in the water goes to 55 too; its enter
// handler picks the swimming death by the previous state (19 or 21).
#pragma once

#include <cstdint>

#include "humans/staterecord.h"

struct HumanPlayer;

// --- Figures ---------------------------------------------------------------------------
// Precision types of the jump (running and crouched), the fall and the hit.
constexpr int32_t HPAIR_PRECISION_JUMP = 7;
constexpr int32_t HPAIR_PRECISION_JUMP_CROUCH = 8;
constexpr int32_t HPAIR_PRECISION_FALL = 1;
constexpr int32_t HPAIR_PRECISION_HIT = 0;
// Animation kinds these states play.
constexpr int32_t HPAIR_KIND_RUNNING_JUMP = 36;
constexpr int32_t HPAIR_KIND_CROUCH_JUMP = 68;
constexpr int32_t HPAIR_KIND_KNEEL_HIT = 34;
constexpr int32_t HPAIR_KIND_LIEFLAT_HIT = 81;
constexpr int32_t HPAIR_KIND_SWIM_DEATH = 22;
constexpr int32_t HPAIR_KIND_DEATH_FALLING = 106;
constexpr int32_t HPAIR_KIND_LIEFLAT_DEATH = 82;
constexpr int32_t HPAIR_KIND_STAND_DEATH_FIRST = 92;   // 92..99
constexpr int32_t HPAIR_KIND_KNEEL_DEATH_FIRST = 100;  // 100..105
// The hit reaction lasts 7.5 steps (0.25 s) whatever its animation's length.
constexpr float HPAIR_HIT_STEPS = 7.5f;
// The step height while rising is 0; once falling again 0.2 m.
constexpr float HPAIR_STEP_HEIGHT = 819.2f;
// The sliding stop of the hit reaction (units per step).
constexpr float HPAIR_HIT_STEER = 14.845724f;

// Installs the enter handlers of 22, 36, 37, 54 and 55 and the jump's leave
// handler into the movement machine's tables (called once as the tables are built).
void PlayerAir_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
// The main controller's step that plays an animation of `length` (1/4800 s)
// in the hit reaction's 7.5 steps: length x 4 x 160 / 4800, rounded.
int32_t HumanPlayer_HitAnimStep(int32_t length);
// The landing sound: "water_land_01" in water, else the ground material's
// landing sound, else none.
void HumanPlayer_PlayLandingSound(HumanPlayer* player);
