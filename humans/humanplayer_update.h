// Humans: the pieces of the local player's step that other modules and the
// tests call on their own (the step's entry points are in humanplayer.h).
#pragma once

struct HumanPlayer;

// How easily the AI sees the player (vVisibilityFactor).
void HumanPlayer_UpdateVisibility(HumanPlayer* player);
// True in the poses and states in which the held weapon can be used.
bool HumanPlayer_CanUseWeapon(HumanPlayer* player);
// The Human's two ground-probe offsets by pose.
void HumanPlayer_UpdateProbeOffsets(HumanPlayer* player);
// Heavy breathing after running, and the equipment's rattle while running.
void HumanPlayer_UpdateBreathing(HumanPlayer* player);
void HumanPlayer_UpdateEquipmentSound(HumanPlayer* player);
// A lying player's pitch is held by the ground ahead and what is above.
void HumanPlayer_LimitLyingView(HumanPlayer* player);
// The screen flashes fade.
void HumanPlayer_DecayDamageFlash(HumanPlayer* player);
void HumanPlayer_DecayFlashBang(HumanPlayer* player);
