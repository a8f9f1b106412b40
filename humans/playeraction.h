// Humans: the player's weapon-handling machine (the Action machine). Eleven
// states turn the fire, reload, weapon-choice and map-computer keys into
// requests to the player's weapon handler and play the upper-body and
// first-person animations that go with them. The machine is stepped every
// step right after the movement machine. Its signal function and enter table
// are declared with the player type (humans/humanplayer.h).
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"
#include "humans/staterecord.h"

// --- The numbering ---------------------------------------------------------------------
enum HumanPlayerAction : int32_t {
    HPACTION_BUSY = 0,       // an activity holds isLockAction; no weapon use
    HPACTION_READY = 1,      // weapon in hand, waiting for a key
    HPACTION_FIRE = 2,       // trigger held
    HPACTION_IDLE = 3,       // does nothing; nothing enters it
    HPACTION_RELEASED = 4,   // trigger released, the firing animation plays out
    HPACTION_RELOAD = 5,
    HPACTION_CHANGE = 6,     // one weapon put away, another drawn
    HPACTION_PEEK = 7,
    HPACTION_COMPUTER = 8,   // the map computer is in hand
    HPACTION_DRY_FIRE = 9,   // trigger pulled on an empty weapon
    HPACTION_THROW = 10,     // a grenade throw, with the pin and cooking
    HPACTION_COUNT = 11,
};
static_assert(HPACTION_COUNT == HUMANPLAYER_ACTION_STATE_COUNT, "one numbering of the Action states");
static_assert(HPACTION_READY == HUMANPLAYER_ACTION_READY, "one weapon-ready state");

// --- Signal bits of the Action machine ---------------------------------------------------
constexpr int32_t HPASIGNAL_ANIM_ENDED = 0x1;        // the first-person animation has ended
constexpr int32_t HPASIGNAL_LEFT = 0x20;
constexpr int32_t HPASIGNAL_RIGHT = 0x40;
constexpr int32_t HPASIGNAL_FORWARDS = 0x80;
constexpr int32_t HPASIGNAL_BACKWARDS = 0x100;
constexpr int32_t HPASIGNAL_FIRE = 0x200;
constexpr int32_t HPASIGNAL_ALTERNATE_FIRE = 0x400;
constexpr int32_t HPASIGNAL_RELOAD = 0x800;
constexpr int32_t HPASIGNAL_ACTIVATE = 0x1000;
constexpr int32_t HPASIGNAL_CROUCH = 0x2000;
constexpr int32_t HPASIGNAL_JUMP = 0x4000;
constexpr int32_t HPASIGNAL_PEEK = 0x8000;
constexpr int32_t HPASIGNAL_DIED = 0x20000;
constexpr int32_t HPASIGNAL_NEXT_WEAPON = 0x80000;
constexpr int32_t HPASIGNAL_HOLD_POINT = 0x100000;   // the throw reached its hold point
constexpr int32_t HPASIGNAL_LOWER_STANCE = 0x1000000;
constexpr int32_t HPASIGNAL_RAISE_STANCE = 0x2000000;
constexpr int32_t HPASIGNAL_MODIFY_WALK_RUN = 0x4000000;
constexpr int32_t HPASIGNAL_LIE_TOGGLE_LYING = 0x10000000;
constexpr int32_t HPASIGNAL_LIE_TOGGLE = 0x20000000;
// Bits that other code sets and clears; the signal function keeps them.
constexpr uint32_t HPASIGNAL_KEPT_MASK = 0xc8f7001eu;

// --- Channels the weapon handling reads (besides those of humans/playerstates.h) -------------
constexpr int32_t HPACHANNEL_PEEK = 12;
constexpr int32_t HPACHANNEL_WEAPON_REQUEST = 13;     // the requested weapon id; -1 none
constexpr int32_t HPACHANNEL_DROP = 16;
constexpr int32_t HPACHANNEL_SLOT_FIRST = 26;         // slot keys 26..34
constexpr int32_t HPACHANNEL_SLOT_LAST = 34;
constexpr int32_t HPACHANNEL_COMPUTER = 35;
constexpr int32_t HPACHANNEL_BINOCULARS = 37;
constexpr int32_t HPACHANNEL_THERMAL = 43;
constexpr int32_t HPACHANNEL_COMPUTER_MAP = 44;
constexpr int32_t HPACHANNEL_COMPUTER_OBJECTIVES = 45;
constexpr int32_t HPACHANNEL_COMPUTER_LOG = 46;

// --- Upper-body values (eCurrentUpperBody, eRequestedUpperBody) ------------------------------
enum HumanPlayerUpperBody : int32_t {
    HPUPPER_NONE = 0,
    HPUPPER_READY = 1,
    HPUPPER_RUN_A = 2,
    HPUPPER_RUN_B = 3,
    HPUPPER_WALK_A = 4,
    HPUPPER_WALK_B = 5,
    HPUPPER_FIRE = 6,
    HPUPPER_THROW = 7,
    HPUPPER_RELOAD_START = 8,
    HPUPPER_RELOAD_LOOP = 9,
    HPUPPER_RELOAD_END = 10,
    HPUPPER_PUT_AWAY = 11,
    HPUPPER_DRAW = 12,
};

// --- The weapon-handling values (HumanPlayer::weaponValues) ----------------------------------
enum HumanPlayerWeaponValue : int32_t {
    HPWEAPON_DROP_WEAPON = 0,      // id of the weapon type being dropped, -1 none
    HPWEAPON_PICKUP_ID = 1,        // multiplayer pickup request: pickup id and value
    HPWEAPON_PICKUP_VALUE = 2,
    HPWEAPON_TAKE_ID = 3,          // weapon id and value to take from a pickup
    HPWEAPON_TAKE_VALUE = 4,
    HPWEAPON_UPPERBODY_CHANGED = 5,
    HPWEAPON_PICKUP_REQUEST = 6,
    HPWEAPON_DROP = 7,
    HPWEAPON_TAKE = 8,
    HPWEAPON_FALL_LATCH = 9,
    HPWEAPON_C4_ACTIVATE = 10,
};

// eWeaponStatus during a change.
constexpr int32_t HPWEAPONSTATUS_NONE = 0;
constexpr int32_t HPWEAPONSTATUS_PUTTING_AWAY = 1;
constexpr int32_t HPWEAPONSTATUS_TO_DRAW = 2;
constexpr int32_t HPWEAPONSTATUS_SERVER_CONFIRMED = 3;
constexpr int32_t HPWEAPONSTATUS_ACTIVATED = 4;

// The weapon noise range the AI hears a reload or change at: 5 m in world units.
constexpr float HPACTION_WEAPON_NOISE_RANGE = 20480.0f;
// Steps the grenade throw runs before the pin is pulled.
constexpr int32_t HPACTION_PIN_STEP = 8;
// First-person animation ticks after which a throw with no grenade left draws the next weapon.
constexpr int32_t HPACTION_THROW_DONE_TICKS = 6400;
// Animation ticks a step at normal speed (4800 a second, 30 steps a second).
constexpr float HPACTION_ANIM_SPEED = 160.0f;

// --- Operations ---------------------------------------------------------------------
// Plays the animations of an upper-body value (first person and body);
// the second form starts them at a time (animation ticks).
void HumanPlayer_SetUpperBody(HumanPlayer* player, int32_t value);
void HumanPlayer_SetUpperBodyAt(HumanPlayer* player, int32_t value, float start);
// True when the held weapon type has a body animation of the kind for the current fire type.
bool HumanPlayer_HasWeaponAnim(HumanPlayer* player, int32_t kind);
// Plays a first-person animation kind of the held weapon on the view's
// weapon model from `frame` (animation ticks), backwards when asked (from its end).
void HumanPlayer_PlayWeaponAnim(HumanPlayer* player, int32_t kind, int32_t frame, int backwards);
// The first-person animation's position in ticks and whether it has ended
// (an animation that cannot play counts as ended at once).
int32_t HumanPlayer_GetWeaponAnimPosition(HumanPlayer* player);
bool HumanPlayer_IsWeaponAnimEnded(HumanPlayer* player);
// The first-person animation's speed in ticks a step (160 normal, 0 frozen).
void HumanPlayer_SetWeaponAnimSpeed(HumanPlayer* player, float speed);
// Advances the first-person animation by one step (the per-step update calls it).
void HumanPlayer_AdvanceWeaponAnim(HumanPlayer* player);
// True while the weapon is busy: the Action machine is not in its ready state.
bool HumanPlayer_IsWeaponBusy(const HumanPlayer* player);
// The AI hears the weapon: AIEVENT_HANDLEWEAPON with the range, from the player's position.
void HumanPlayer_MakeWeaponNoise(HumanPlayer* player, float range);
// The map-computer keys (newly pressed), and opening it (Action state 8).
bool HumanPlayer_WantsComputer(HumanPlayer* player);
void HumanPlayer_OpenComputer(HumanPlayer* player);
// The opening mode the last HumanPlayer_OpenComputer chose (1..4), 0 none yet.
int32_t HumanPlayer_GetComputerOpenMode();
// Update handlers other modules put the machine to: the busy state's
// (swimming), and the drawing of a weapon that ends in the ready state
// (leaving the water; set HPUPPER_DRAW first).
void HumanPlayer_ActionBusyUpdate(StateRecord* record, QTask* human);
void HumanPlayer_ActionDrawUpdate(StateRecord* record, QTask* human);
// The state's name for listings ("ready", "fire", ...); "?" outside 0..10.
const char* HumanPlayer_GetActionName(int32_t state);

// What the machine has played and sent, for tests and the tools.
struct HumanPlayerActionStats {
    int32_t sounds;          // sounds started by the machine
    char lastSound[32];
};
HumanPlayerActionStats* HumanPlayer_GetActionStats();
