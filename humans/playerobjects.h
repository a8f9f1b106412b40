// Humans: the player's actions at objects. Picking a door's lock (38),
// searching a cabinet (39), typing on a terminal (40), manning a stationary
// gun (41), a timed action at an object (42) or against a surface (44),
// planting or defusing C4 at a bomb site (43) and the silent kill of a guard
// (108). Each is entered only when the player's activation has made the
// object the object in use. All but the gun are timed: the body is placed
// at the object, the progress bar counts up to the action's time, and the
// action completes when the time is reached or is cancelled (Activate let
// go after the grace steps, damage, death); the player then goes back to the
// pose held before, or to the hit reaction after damage.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- Figures (world units: 4096 a metre; steps: 30 a second) ------------------------------------
// How far from a magic vertex along the object's y axis the body stands.
constexpr double HPOBJ_STAND_OFF = 3481.6;          // 0.85 m: doors, cabinets, timed actions, C4
constexpr double HPOBJ_TERMINAL_STAND_OFF = 2764.8; // 0.675 m: terminals
// The body stands this far from a surface's placement point, towards the eye.
constexpr double HPOBJ_SURFACE_STAND_OFF = 2048.0;  // 0.5 m
// The body at a stationary gun: its magic vertex 0 plus the gun's frame
// applied to this offset (0.05 m behind and 1.55 m below it).
constexpr float HPOBJ_GUN_OFFSET_Y = -204.8f;
constexpr float HPOBJ_GUN_OFFSET_Z = -6348.8f;
// Leaving a gun (or opening the map computer at it) steps 1 m back.
constexpr float HPOBJ_GUN_STEP_BACK = 4096.0f;
// The steps after the start during which letting go of Activate does not cancel.
constexpr int32_t HPOBJ_GRACE_STEPS = 20;
// The C4 times: placing, and defusing (20 s).
constexpr int32_t HPOBJ_C4_PLACE_STEPS = 142;
constexpr int32_t HPOBJ_C4_DEFUSE_STEPS = 600;
// A placed bomb lies this far along the placement's y axis from the placement (0.3 m).
constexpr double HPOBJ_C4_BOMB_OFF = 1228.8;
// The steered velocity comes to rest by this much a step; the silent kill stops it at once.
constexpr float HPOBJ_STEER_REST = 118.76579f;
constexpr float HPOBJ_STEER_STOP = 1781.4868f;
// Animation ticks a step at normal speed.
constexpr int32_t HPOBJ_TICKS_PER_STEP = 160;
// An action's time from a level's seconds is limited to an hour of steps:
// a larger (or non-finite) figure would not fit the step counters.
constexpr int32_t HPOBJ_MAX_ACTION_STEPS = 108000;
// The action menu's display state during an action.
constexpr int32_t HPOBJ_MENU_DISPLAY_STATE = 10;

// Animation kinds of the actions (the movement machine's kind table).
constexpr int32_t HPOBJ_KIND_PICK_LOCK = 69;
constexpr int32_t HPOBJ_KIND_SEARCH = 70;
constexpr int32_t HPOBJ_KIND_SEARCH_HOLD = 71;
constexpr int32_t HPOBJ_KIND_SEARCH_END = 72;
constexpr int32_t HPOBJ_KIND_TERMINAL = 73;
constexpr int32_t HPOBJ_KIND_STATIONARY_GUN = 74;
constexpr int32_t HPOBJ_KIND_DEFUSE = 107;

// The actions the server is told of (HumanPlayer_SendActivate).
constexpr int32_t HPOBJ_SEND_DOOR = 2;
constexpr int32_t HPOBJ_SEND_TERMINAL = 4;
constexpr int32_t HPOBJ_SEND_TIMED = 10;
constexpr int32_t HPOBJ_SEND_C4 = 11;

// The state-context bytes these states use: the pose held before (byte 0)
// and, at a bomb site, whether the bomb is being defused (byte 1).
constexpr int HPOBJ_CONTEXT_SAVED_POSE = 0;
constexpr int HPOBJ_CONTEXT_DEFUSING = 1;

// --- Operations ---------------------------------------------------------------------
// Puts the enter handlers of the states 38 to 44 and 108 into the movement machine's tables.
void PlayerObjects_InstallStates(StateRecordFn* enter, StateRecordFn* leave);
// A level's seconds to an action's steps (x 30, rounded when asked, else
// truncated); 0 for what is not a positive finite figure, at most
// HPOBJ_MAX_ACTION_STEPS.
int32_t PlayerObjects_SecondsToSteps(float seconds, bool rounded);
// Whether the state is one of these actions at objects.
bool PlayerObjects_IsObjectState(int32_t state);
