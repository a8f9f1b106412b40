// Humans: how the local player uses the objects of a level. The activation
// of the object in front of him by its activation type (switches, doors,
// cabinets, terminals, stationary guns, timed actions, bomb sites, silent
// kills), the set-up and end of climbing ladders and fences, climbing along
// and sliding down wires, the weapon pickups he is offered in the action
// menu, the multiplayer activation message and the noises his movement
// makes for the AI.
#pragma once

#include <cstdint>

#include "ai/aievent.h"
#include "core/mathlib.h"

struct QTask;
struct Human;
struct HumanPlayer;
struct WeaponType;

// --- Activation types (the answer of GetActivate) -----------------------------------------
constexpr int32_t ACTIVATE_TYPE_NONE = 0;
constexpr int32_t ACTIVATE_TYPE_SWITCH = 1;
constexpr int32_t ACTIVATE_TYPE_DOOR = 2;
constexpr int32_t ACTIVATE_TYPE_CABINET = 3;
constexpr int32_t ACTIVATE_TYPE_TERMINAL = 4;
constexpr int32_t ACTIVATE_TYPE_STATIONARY_GUN = 5;
constexpr int32_t ACTIVATE_TYPE_WIRE = 7;
constexpr int32_t ACTIVATE_TYPE_LADDER = 8;
constexpr int32_t ACTIVATE_TYPE_FENCE = 9;
constexpr int32_t ACTIVATE_TYPE_TIMED_ACTION = 10;
constexpr int32_t ACTIVATE_TYPE_BOMB_SITE = 11;
constexpr int32_t ACTIVATE_TYPE_TIMED_ACTION_SURFACE = 12;
constexpr int32_t ACTIVATE_TYPE_SILENT_KILL = 13;

// The movement states the activation and the climbing enter are numbered in humans/playerstates.h.

// The death signal of the movement machine.
constexpr int32_t HPACTIVATION_DEATH_SIGNAL = 0x20000;
// The activate key's channel.
constexpr int HPACTIVATION_CHANNEL = 9;
// Level task ids a script may name.
constexpr int32_t HPACTIVATION_MAX_LEVEL_ID = 4095;

// --- Climbing measures (world units: 4096 a metre) ------------------------------------------
// One ladder rung per 0.3 m; the rung of a height is round(height x this).
constexpr double HPLADDER_RUNG_FACTOR = 0.000813802;
// From the top the climb starts this many rungs below the ladder's top and
// the body is moved 2.4 m down along its own vertical axis.
constexpr int32_t HPLADDER_TOP_RUNGS = 6;
constexpr float HPLADDER_TOP_DROP = -9830.4f;
// Camera mode while climbing, and the normal one.
constexpr int32_t HPACTIVATION_CAMERA_CLIMB = 3;
constexpr int32_t HPACTIVATION_CAMERA_NORMAL = 1;
// A wire is held 0.75 m inside each end; a slide hangs 0.75 m below it.
constexpr double HPWIRE_END_MARGIN = 3072.0;
constexpr double HPWIRE_HANG = 3072.0;
// The wire slide's sound.
constexpr const char* HPWIRE_SLIDE_SOUND = "wire_slide_1";

// --- AI noises -----------------------------------------------------------------------------
constexpr int32_t HPNOISE_FLAGS = 0x442;
constexpr float HPNOISE_RANGE = 20480.0f;          // 5 m
constexpr float HPNOISE_FALLOFF_SCALE = 3072.0f;   // a footstep's falloff end to world units

// --- Multiplayer activation message ('ACTI', 24 bytes) ---------------------------------------
// Values the player sends with an action.
constexpr int32_t HPACTIVATION_SEND_TOGGLE = 1;

// --- Interfaces -----------------------------------------------------------------------------
// Starts using the activated object (the activation target) by its activation type.
void HumanPlayer_StartActivation(Human* human, int32_t type);
// Asks `object` its activation type (GetActivate) and starts using it; an
// object that does not answer is dropped and released. Used by the weapon
// machine when the action menu's selection is the activation target.
void HumanPlayer_ActivateObject(HumanPlayer* player, QTask* object);
// The per-instance script function: makes the player use the level task `id`
// (0..4095, an existing task that answers GetActivate); other ids are ignored.
void HumanPlayer_ActivateByLevelId(HumanPlayer* player, int32_t id);

// Climbing and sliding, called by the player's update while the matching init
// or in-progress flag is set.
void HumanPlayer_UpdateLadder(HumanPlayer* player);
void HumanPlayer_UpdateFence(HumanPlayer* player);
void HumanPlayer_UpdateWireClimb(HumanPlayer* player);
void HumanPlayer_UpdateWireSlide(HumanPlayer* player);
// Ends every activity (a script moved the human).
void HumanPlayer_ResetActions(HumanPlayer* player);

// Pickups: every step while alive.
void HumanPlayer_ScanActivatables(HumanPlayer* player);
// Offers `pickup` with the carried weapon unless an action-menu slot already
// offers a pickup of the same weapon type with that carried weapon.
void HumanPlayer_UpdateActionMenuItem(HumanPlayer* player, QTask* pickup, WeaponType* carried);

// Multiplayer: the activation message for the activated object.
void HumanPlayer_SendActivate(int32_t action, int32_t value);

// AI noises: steps (running or walking) and doors.
void HumanPlayer_MakeStepNoise(int32_t running, Human* human);
void HumanPlayer_MakeDoorNoise(Human* human);

// --- Helpers the climbing states and tests share -----------------------------------------------
// The rung of a height between a ladder's bottom and top, limited to
// 0 .. max(0, steps - 6); +1 from the water before the limit.
int32_t HumanPlayer_LadderRung(double height, double bottom, double top, int32_t steps, int swimming);
