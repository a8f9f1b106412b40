// Humans: the player's states that hold the body still while something
// else has his attention: peeking round a corner (52: the eye leans out,
// the body stays), the open map computer (53: its pages, closing it and
// what closing carries out), waiting in multiplayer while dead or not yet
// spawned (56: Fire and AlternateFire choose the next multiplayer mode) and
// free flight in multiplayer (57: the body flies where the view faces, with
// no gravity and no collision).
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- Figures (world units: 4096 a metre; steps: 30 a second) ------------------------------------
constexpr float HPPEEK_CHANNEL_SCALE = 15000.0f;   // eye offset per unit of the turn and pitch channels
constexpr float HPPEEK_FLY_SPEED = 1638.4f;        // 12 m/s
constexpr float HPPEEK_FLY_FAST_SPEED = 16384.0f;  // 120 m/s with Activate, Crouch or Jump held
constexpr int32_t HPPEEK_SPECTATE_AFTER = 60;      // steps dead before Fire spectates

// Channels of the map computer's keys (newly pressed), and the viewers'.
constexpr int32_t HPPEEK_CHANNEL_MAP = 35;
constexpr int32_t HPPEEK_CHANNEL_LOG = 44;
constexpr int32_t HPPEEK_CHANNEL_OBJECTIVES = 45;
constexpr int32_t HPPEEK_CHANNEL_HEADQUARTERS = 46;

// --- Operations ---------------------------------------------------------------------
// Puts the enter handlers of the states 52, 53, 56 and 57 into the movement machine's tables.
void PlayerPeek_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
