// Humans: the player's weapon choice and aim. Slot keys choose a weapon by
// category (the grenade key turns through grenade, flash and smoke), the
// next and previous keys follow the weapon cycle list, the binocular and
// thermal keys take a viewer out and put it away, and the drop key leaves
// the held weapon behind. The module keeps the player's spread (precision
// by pose, recoil, the perfect-shot timer), the scope sway and the zoom,
// and answers the weapon handler's questions (Weapon_GetPrecision,
// Weapon_GetParentParameters) and the animation triggers of the player.
#pragma once

#include <cstdint>

#include "humans/humanplayer.h"

struct WeaponType;

// Steps without moving, firing or turning after which a shot has no spread (2 s).
constexpr int32_t HPWEAPON_PERFECT_SHOT_STEPS = 60;
// The share of a shot's kick that widens the spread.
constexpr float HPWEAPON_RECOIL_SHARE = 0.4f;
// Where a dropped weapon appears above the held weapon: 0.3 m.
constexpr double HPWEAPON_DROP_RAISE = 1228.8;

// --- Weapon choice ---------------------------------------------------------------------
// The held weapon type, NULL when none.
WeaponType* HumanPlayer_GetHeldWeapon(HumanPlayer* player);
// The slot keys (channels 26..34): the chosen weapon's id into channel 13.
void HumanPlayer_RequestWeaponByCategory(HumanPlayer* player);
// Weapon choice by channel 13 and the next/previous keys along the cycle list;
// sets nChangeWeaponID when another weapon is to be drawn.
void HumanPlayer_CycleWeapon(HumanPlayer* player, int force);
// The binocular (channel 37) and thermal-viewer (43) keys.
void HumanPlayer_ToggleBinoculars(HumanPlayer* player, int drawAtOnce);
// The drop key's work: remember the held weapon, ask for a primary weapon.
void HumanPlayer_StartDrop(HumanPlayer* player);
// Leaves the held weapon as a pickup (single player) and takes it from the handler.
void HumanPlayer_DropWeapon(HumanPlayer* player);

// --- Aim -----------------------------------------------------------------------------
// Recoil of the last shot: spread, view kick.
void HumanPlayer_ApplyRecoil(HumanPlayer* player);
// Scope sway while zoomed (from the delayed run).
void HumanPlayer_UpdateScopeSway(HumanPlayer* player);
// Whether a fire-type slot of the held weapon is a Zoom.
bool HumanPlayer_SlotIsZoom(HumanPlayer* player, int32_t slot);
// The scope sway's pitch (radians) for a Zoom's breath offset of the pose (degrees):
// 0 for the first 2 s of zoom, the full offset after 10 s.
float HumanPlayer_GetScopeSwayPitch(const HumanPlayer* player, float breathOffsetDegrees);
// Leaves the held weapon's zoom; the check leaves it when the weapon cannot be used.
void HumanPlayer_LeaveZoom(HumanPlayer* player);
void HumanPlayer_CheckLeaveZoom(HumanPlayer* player);
// Restores the view's field of view (no zoom).
void HumanPlayer_ResetViewZoom(HumanPlayer* player);

// --- Handlers of the player type ------------------------------------------------------
void HumanPlayer_GetPrecisionHandler(QTask* task, void* data);
void HumanPlayer_GetParentParametersHandler(QTask* task, void* data);
void HumanPlayer_TriggerAnimTriggerHandler(QTask* task, void* data);
void HumanPlayer_GunPickupHandler(QTask* task, void* data);
// Sets the four handlers on the player type (called by its registration).
void PlayerWeapon_InstallHandlers(uint16_t type);
// Whether the weapon handling refuses a zoom now; it refuses none.
bool HumanPlayer_IsZoomRefused(HumanPlayer* player);
// Whether the held weapon fires missiles; none does until missiles are built.
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer* player);
