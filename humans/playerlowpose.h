// Humans: the player's low poses. Kneeling still (23), turning while
// kneeling (24), crouch-moving in eight directions (26 to 33), lying still
// (75) and crawling (80): their enter, update and leave handlers, the
// figures they steer by, and the wading rule that stands a low player up in
// deep water. The states are installed into the movement machine's tables
// by PlayerLowPose_InstallStates.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- Figures (world units: 4096 a metre; steps: 30 a second) ------------------------------------
constexpr float HPLOW_CROUCH_SPEED = 221.86667f;    // 1.63 m/s, crouch-moving
constexpr float HPLOW_CROUCH_STEER = 44.373333f;
constexpr float HPLOW_KNEEL_STEER = 118.76579f;     // kneeling comes to rest
constexpr float HPLOW_LIE_STEER = 890.7434f;        // lying stops at once
constexpr float HPLOW_CRAWL_SPEED = 136.53333f;     // 1.0 m/s
constexpr float HPLOW_CRAWL_STEER = 27.306667f;
constexpr float HPLOW_STEP_HEIGHT = 819.2f;         // the ground probe's step height, 0.2 m
constexpr float HPLOW_STEP_HEIGHT_LYING = 2048.0f;  // lying and crawling, 0.5 m

// The loop the crawl plays while a movement key is held.
constexpr const char* HPLOW_CRAWL_SOUND = "crawl_loop";

// Byte offsets of the state-context words and the copy of the body's
// orientation the low poses keep.
constexpr int HPLOW_CONTEXT_LYING_ORIENTATION = 56;   // Matrix33 with its counter, 40 bytes
constexpr int HPLOW_CONTEXT_KNEEL_ENTRY = 96;         // 1: Crouch held or no room to stand
constexpr int HPLOW_CONTEXT_KNEEL_TURN_FINISHED = 100;

// --- Operations ---------------------------------------------------------------------
// Puts the enter and leave handlers of the states 23, 24, 26..33, 75 and 80
// into the movement machine's tables.
void PlayerLowPose_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
// With 0.8 m of water or more the player stands up (state 0), the current
// state's leave handler first; otherwise nothing happens.
void HumanPlayer_StandUpInDeepWater(StateRecord* record, QTask* human);
// The kneel-entry word: 1 when kneeling began with Crouch held or for lack of
// room to stand (releasing Crouch stands up), 0 by LowerStance or RaiseStance.
int32_t HumanPlayer_GetKneelEntry(const HumanPlayer* player);
// The crawl sound while it plays, else NULL.
QTask* HumanPlayer_GetCrawlSound(const HumanPlayer* player);
