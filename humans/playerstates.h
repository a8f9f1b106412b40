// HumanPlayer movement states: the numbering of the player's movement
// machine (109 entries), its three tables (enter handlers, leave handlers,
// animation kinds), the signal bits every state reads, velocity steering,
// and the ground locomotion states: standing, turning on the spot, running
// and walking in eight directions. Kneeling, lying and crawling, the jump,
// fall, hit and death, and swimming install their own rows; the others
// (climbing, actions at objects, peeking, multiplayer) hold one interim
// enter handler that goes back to standing until they are built.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- The numbering ---------------------------------------------------------------------
enum HumanPlayerState : int32_t {
    HPSTATE_STAND = 0,
    HPSTATE_TURN = 1,
    HPSTATE_RUN_FORWARD = 3,
    HPSTATE_RUN_FORWARD_RIGHT = 4,
    HPSTATE_RUN_FORWARD_LEFT = 5,
    HPSTATE_RUN_BACKWARD = 6,
    HPSTATE_RUN_BACKWARD_RIGHT = 7,
    HPSTATE_RUN_BACKWARD_LEFT = 8,
    HPSTATE_RUN_RIGHT = 9,
    HPSTATE_RUN_LEFT = 10,
    HPSTATE_WALK_FORWARD = 11,
    HPSTATE_WALK_FORWARD_RIGHT = 12,
    HPSTATE_WALK_FORWARD_LEFT = 13,
    HPSTATE_WALK_BACKWARD = 14,
    HPSTATE_WALK_BACKWARD_RIGHT = 15,
    HPSTATE_WALK_BACKWARD_LEFT = 16,
    HPSTATE_WALK_RIGHT = 17,
    HPSTATE_WALK_LEFT = 18,
    HPSTATE_SWIM_FORWARD = 19,
    HPSTATE_SWIM_BACKWARD = 20,
    HPSTATE_SWIM_TREAD = 21,
    HPSTATE_SWIM_DEATH = 22,
    HPSTATE_KNEEL = 23,
    HPSTATE_KNEEL_TURN = 24,
    HPSTATE_KNEEL_FORWARD = 26,
    HPSTATE_KNEEL_FORWARD_RIGHT = 27,
    HPSTATE_KNEEL_FORWARD_LEFT = 28,
    HPSTATE_KNEEL_BACKWARD = 29,
    HPSTATE_KNEEL_BACKWARD_RIGHT = 30,
    HPSTATE_KNEEL_BACKWARD_LEFT = 31,
    HPSTATE_KNEEL_RIGHT = 32,
    HPSTATE_KNEEL_LEFT = 33,
    HPSTATE_JUMP = 36,
    HPSTATE_FALL = 37,
    HPSTATE_PICK_LOCK = 38,
    HPSTATE_SEARCH_CABINET = 39,
    HPSTATE_USE_COMPUTER = 40,
    HPSTATE_STATIONARY_GUN = 41,
    HPSTATE_TIMED_ACTION = 42,
    HPSTATE_C4 = 43,
    HPSTATE_TIMED_ACTION_SURFACE = 44,
    HPSTATE_LADDER_CLIMB = 45,
    HPSTATE_LADDER_ENTER_TOP = 46,
    HPSTATE_LADDER_EXIT_TOP = 47,
    HPSTATE_LADDER_SLIDE = 48,
    HPSTATE_FENCE_CLIMB = 49,
    HPSTATE_WIRE_CLIMB = 50,
    HPSTATE_WIRE_SLIDE = 51,
    HPSTATE_PEEK = 52,
    HPSTATE_MAP_COMPUTER = 53,
    HPSTATE_HIT = 54,
    HPSTATE_DEATH = 55,
    HPSTATE_MP_WAIT = 56,
    HPSTATE_MP_FLY = 57,
    HPSTATE_LIE = 75,
    HPSTATE_CRAWL = 80,
    HPSTATE_SILENT_KILL = 108,
    HPSTATE_COUNT = 109,
};

// --- Signal bits of the movement machine -------------------------------------------------
// The probe and death bits are the body's own, which every human's machine shares.
constexpr int32_t HPSIGNAL_ANIM_ENDED = 0x1;
constexpr int32_t HPSIGNAL_ON_GROUND = HUMAN_SIGNAL_ON_GROUND;
constexpr int32_t HPSIGNAL_WALL = HUMAN_SIGNAL_WALL;
constexpr int32_t HPSIGNAL_ROOF = HUMAN_SIGNAL_ROOF;
constexpr int32_t HPSIGNAL_LEFT = 0x20;
constexpr int32_t HPSIGNAL_RIGHT = 0x40;
constexpr int32_t HPSIGNAL_FORWARDS = 0x80;
constexpr int32_t HPSIGNAL_BACKWARDS = 0x100;
constexpr int32_t HPSIGNAL_FIRE = 0x200;
constexpr int32_t HPSIGNAL_ALTERNATE_FIRE = 0x400;
constexpr int32_t HPSIGNAL_RELOAD = 0x800;
constexpr int32_t HPSIGNAL_ACTIVATE = 0x1000;
constexpr int32_t HPSIGNAL_CROUCH = 0x2000;
constexpr int32_t HPSIGNAL_JUMP = 0x4000;
constexpr int32_t HPSIGNAL_DAMAGED = 0x10000;
constexpr int32_t HPSIGNAL_DIED = HUMAN_SIGNAL_DEAD;
constexpr int32_t HPSIGNAL_WALK_MODE = 0x40000;
constexpr int32_t HPSIGNAL_NEXT_WEAPON = 0x80000;
constexpr int32_t HPSIGNAL_TRIGGER_STOP = 0x100000;
constexpr int32_t HPSIGNAL_TRIGGER_OPENDRAWER = 0x200000;
constexpr int32_t HPSIGNAL_TRIGGER_CLOSEDRAWER = 0x400000;
constexpr int32_t HPSIGNAL_DEEP_WATER = 0x800000;
constexpr int32_t HPSIGNAL_LOWER_STANCE = 0x1000000;
constexpr int32_t HPSIGNAL_RAISE_STANCE = 0x2000000;
constexpr int32_t HPSIGNAL_MODIFY_WALK_RUN = 0x4000000;
constexpr int32_t HPSIGNAL_TURNING = 0x8000000;
constexpr int32_t HPSIGNAL_LIE_TOGGLE_LYING = 0x10000000;
constexpr int32_t HPSIGNAL_LIE_TOGGLE = 0x20000000;
// Bits that other code sets and clears; the signal function leaves them as they are.
constexpr uint32_t HPSIGNAL_KEPT_MASK = 0xc0f7001eu;

// --- Pose-room mask bits (the Human record's) ---------------------------------------------
constexpr uint8_t HPROOM_STAND = 1;
constexpr uint8_t HPROOM_KNEEL = 2;
constexpr uint8_t HPROOM_LIE = 4;
constexpr uint8_t HPROOM_JUMP = 8;

// --- Input channels the movement states read ---------------------------------------------
enum HumanPlayerChannel : int32_t {
    HPCHANNEL_TURN = 0,
    HPCHANNEL_PITCH = 1,
    HPCHANNEL_LEFT = 2,
    HPCHANNEL_RIGHT = 3,
    HPCHANNEL_FORWARDS = 4,
    HPCHANNEL_BACKWARDS = 5,
    HPCHANNEL_FIRE = 6,
    HPCHANNEL_ALTERNATE_FIRE = 7,
    HPCHANNEL_RELOAD = 8,
    HPCHANNEL_ACTIVATE = 9,
    HPCHANNEL_CROUCH = 10,
    HPCHANNEL_JUMP = 11,
    HPCHANNEL_ZOOM_IN = 14,
    HPCHANNEL_ZOOM_OUT = 15,
    HPCHANNEL_WALK = 23,
    HPCHANNEL_NEXT_WEAPON = 24,
    HPCHANNEL_PREVIOUS_WEAPON = 25,
    HPCHANNEL_LOWER_STANCE = 38,
    HPCHANNEL_RAISE_STANCE = 39,
    HPCHANNEL_MODIFY_WALK_RUN = 40,
    HPCHANNEL_HUD = 47,
    HPCHANNEL_TOGGLE_STAND_LIE = 49,
    HPCHANNEL_INVISIBLE = 50,
    HPCHANNEL_INVINCIBLE = 51,
    HPCHANNEL_UNLIMITED_AMMO = 52,
    HPCHANNEL_SUICIDE = 53,
    HPCHANNEL_PRINT_POSITION = 54,
    HPCHANNEL_REFILL = 55,
};

// A channel held this step, and one newly pressed (not held the step before).
inline bool HPState_Held(const Human* h, int32_t channel) { return h->avChannel[channel] != 0.0f; }
inline bool HPState_Pressed(const Human* h, int32_t channel) {
    return h->avChannel[channel] != 0.0f && h->avLastChannel[channel] == 0.0f;
}

// --- Ground locomotion figures (world units per step: 4096 a metre, 30 steps a second) -----
constexpr float HPSPEED_RUN_FORWARD = 890.7434f;
constexpr float HPSPEED_RUN_BACKWARD = -681.984f;
constexpr float HPSPEED_SIDEWAYS = 477.184f;
constexpr float HPSPEED_WALK = 442.368f;
constexpr float HPSTEER_RUN = 118.76579f;
constexpr float HPSTEER_RUN_BACKWARD = 90.9312f;
constexpr float HPSTEER_WALK = 58.9824f;
constexpr float HPSTEER_SIDE = 63.62453f;

// Wading depths (world units) that take room away or make the player swim.
constexpr float HPWADE_NO_LIE = 819.2f;      // 0.2 m
constexpr float HPWADE_NO_KNEEL = 3276.8f;   // 0.8 m
constexpr float HPWADE_DEEP = 5734.4f;       // 1.4 m
// Steps after a step off the ground (or hit) before a jump is allowed again.
constexpr int32_t HP_JUMP_WAIT_STEPS = 15;

// Byte offsets of the state-context words the ground states use.
constexpr int HPCONTEXT_TURN_FINISHED = 8;
constexpr int HPCONTEXT_KNEEL_ENTRY = 96;

// --- Tables, signals, steering, room ----------------------------------------------------------
// The tables (HumanPlayer_InitStateTable, HumanPlayer_GetEnterTable,
// HumanPlayer_GetLeaveTable, HumanPlayer_GetAnimKindTable), the signal
// function HumanPlayer_StateSignals and HumanPlayer_SteerVelocity are
// declared with the player type in humans/humanplayer.h.
static_assert(HPSTATE_COUNT == HUMANPLAYER_STATE_COUNT, "one numbering of the movement states");

// --- Pieces the state modules share ----------------------------------------------------------------
// The int32 word of the player's state context at a byte offset.
void HPState_SetContextWord(HumanPlayer* p, int offset, int32_t value);
int32_t HPState_GetContextWord(const HumanPlayer* p, int offset);
// The frame the main animation controller stands at; 0 when it plays nothing.
int32_t HPState_CurrentFrame(const Human* h);
// The wall probe at the body's spot with the body lying: true when it touches no wall.
bool HPState_LyingProbeFree(Human* h);
// The state the shared first rules on foot lead to (deep water, no ground,
// death, a hit, in that order), or -1.
int32_t HPState_FootingRule(int32_t signal);
// Kneels (state 23), noting in the kneel-entry word how the kneel was entered.
void HPState_EnterKneel(StateRecord* record, QTask* task, HumanPlayer* p, int32_t entry);

// The jump wait of the per-step update: 15 steps without the may-jump bit
// after every step off the ground or hit.
void HumanPlayer_UpdateJumpWait(HumanPlayer* player);
// The wading rules of the per-step update: with the wading depth found,
// forbid lying from 0.2 m, kneeling from 0.8 m, and set the deep-water
// signal from 1.4 m (cleared below).
void HumanPlayer_ApplyWadingDepth(HumanPlayer* player, float depth);
// The precision type of a pose or movement: the held weapon's precision for
// it plus its turning share of the last turn; both 0 without a weapon.
void HumanPlayer_SetPrecisionType(HumanPlayer* player, int32_t type);
