// Services of humans and the player that the engine core calls before the humans subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "humans/humanprobe.h"
#include "humans/humanplayerinput.h"

struct QTask;
struct Human;
struct HumanPlayer;

// --- Registration -----------------------------------------------------------------
extern uint16_t Human_Type;
extern uint16_t HumanPlayerConfig_Type;
extern uint16_t HumanPlayer_Type;
extern uint16_t HumanAIConfig_Type;
void Human_Register();
void HumanPlayerConfig_Register();
void HumanPlayer_Register();
void HumanAIConfig_Register();
void HumanAIConfig_Unregister();
void HumanPlayerConfig_Unregister();
void HumanPlayer_Unregister();
void Human_Unregister();

// HumanAIConfig_LoadSettings is declared in humans/humanaiconfig.h.

// The human camera (its registration, list and first-person test) is built:
// humans/humancamera.h, included here for the callers of the stand-ins it replaced.
#include "humans/humancamera.h"
// The soldier type is built: humans/humansoldier.h.
#include "humans/humansoldier.h"
#include "humans/playerweapon.h"

// --- Movement, probes, noise and zoom of the player's states ------------------------------
// The collision probes (wall, ground, humans, prone turn, ground trace) are
// declared in humans/humanprobe.h.
// The AI hears the player's steps (running or walking); nothing hears them yet.
void HumanPlayer_MakeStepNoise(int32_t running, Human* human);
// Whether the player's weapon handling refuses a zoom now; it refuses none yet.
bool HumanPlayer_IsZoomRefused(HumanPlayer* player);
// --- Services the player's step calls before their modules are built -----------------
// Each is neutral: nothing moves, turns, climbs, is activated, saved or shown.
struct Human;
struct HumanPlayer;
struct Vec3d;
// Body movement, orientation, probes and queries of the Human.
void Human_CollideAttached(Human* human, Vec3d* position, int32_t* signals, float height);
// The player's weapon handling is built: humans/playerweapon.h, included
// here for the callers of the stand-ins it replaced.
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer* player);
// Climbing, sliding and activation.
void HumanPlayer_UpdateLadder(HumanPlayer* player);
void HumanPlayer_UpdateFence(HumanPlayer* player);
void HumanPlayer_UpdateWireClimb(HumanPlayer* player);
void HumanPlayer_UpdateWireSlide(HumanPlayer* player);
void HumanPlayer_ScanActivatables(HumanPlayer* player);
// Multiplayer: send rates and the scores key.
void HumanPlayer_UpdateSendRates(HumanPlayer* player);
void HumanPlayer_UpdateScoresKey(HumanPlayer* player);
// Game: the node the status task keeps, released after a load.
void Game_ReleaseStatusNode();
// The infrared view switch the sight overlays and the thermal viewer read.
extern int32_t InfraredViewFlag;
// --- Player input: services of the network code and the player (stand-ins) ----------------
// Neutral until the network code is built: no chat line is typed, the mode
// keys do nothing, and the player never asks for an early pose.
void NetManager_HandleModeInput(uint32_t newA, uint32_t newB);
int NetManager_IsTypingChat();
// The player's send-now flag, cleared as it is read.
int HumanPlayer_TakeSendNow(HumanPlayer* player);
// --- What the AI brain reads of a human, until the humans' code keeps it ---------------------
// The human's flags word (bit 24 holds the brain's head still), its
// turn-to-target value (non-zero turns the brain's view toward its target)
// and its animation speed (animation ticks per step) that the brain sets
// from its AI type. Neutral: 0, 0, and the speed is not kept.
uint32_t Human_GetAIFlags(const Human* human);
float Human_GetTurnToTarget(const Human* human);
void Human_SetAnimationTicks(Human* human, int32_t ticks);
