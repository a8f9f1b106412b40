// Services of humans and the player that the engine core calls before the humans subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"

struct QTask;
struct Human;
struct HumanPlayer;

// --- Registration -----------------------------------------------------------------
extern uint16_t HumanCamera_Type;
extern uint16_t Human_Type;
extern uint16_t HumanPlayerConfig_Type;
extern uint16_t HumanPlayer_Type;
extern uint16_t HumanPlayerInput_Type;
extern uint16_t HumanSoldier_Type;
extern uint16_t HumanAIConfig_Type;
void HumanCamera_Register();
void Human_Register();
void HumanPlayerConfig_Register();
void HumanPlayer_Register();
void HumanPlayerInput_Register();
// The files the Record: and Playback: switches named (NULL when not given).
const char* HumanPlayerInput_GetRecordFile();
const char* HumanPlayerInput_GetPlaybackFile();
void HumanSoldier_Register();
void HumanAIConfig_Register();
void HumanAIConfig_Unregister();
void HumanCamera_Unregister();
void HumanPlayerConfig_Unregister();
void HumanPlayerInput_Unregister();
void HumanPlayer_Unregister();
void HumanSoldier_Unregister();
void Human_Unregister();

void HumanAIConfig_LoadSettings();

// Non-zero when the camera task shows this human through its eyes (first
// person); a camera that follows nobody shows none.
int HumanCamera_ShowsFirstPersonOf(QTask* camera, QTask* human);

// The local player's input task's send counts (time-driven and change-driven); 0 until it is built.
void HumanPlayerInput_GetLocalSendCounts(int32_t* timeSends, int32_t* diffSends);

// --- Movement, probes, noise and zoom of the player's states ------------------------------
// The wall probe: corrects the target against walls and reports wall contact
// in bit 0x4 of the flags. Until the probes are built it finds no wall: the
// target stays, the displacement is target - from, and the bit is cleared.
void Human_ProbeCollision(Human* human, const Vec3d* from, Vec3d* target, Vec3d* displacement, int32_t* flags);
// Paces the main animation by the ground's slope; until the movement is built
// the animation keeps its speed.
void Human_SetAnimSpeedFromGround(Human* human, float rate);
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
void Human_UpdateActivation(Human* human);
void Human_UpdateOrientation(Human* human);
void Human_UpdateMovement(Human* human);
void Human_MoveTo(Human* human, const Vec3d* position);
void Human_CollideAttached(Human* human, Vec3d* position, int32_t* signals, float height);
void Human_MoveAttached(Human* human);
void Human_TraceGround(Human* human);
void Human_FollowGroundObject(Human* human);
void Human_UpdateAttachments(Human* human);
void Human_NotifyObjects(Human* human);
// The player's weapon handling.
void HumanPlayer_RequestWeaponByCategory(HumanPlayer* player);
void HumanPlayer_CycleWeapon(HumanPlayer* player, int force);
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer* player);
void HumanPlayer_UpdateScopeSway(HumanPlayer* player);
void HumanPlayer_LeaveZoom(HumanPlayer* player);
// Climbing, sliding and activation.
void HumanPlayer_UpdateLadder(HumanPlayer* player);
void HumanPlayer_UpdateFence(HumanPlayer* player);
void HumanPlayer_UpdateWireClimb(HumanPlayer* player);
void HumanPlayer_UpdateWireSlide(HumanPlayer* player);
void HumanPlayer_ScanActivatables(HumanPlayer* player);
// Multiplayer: send rates and the scores key.
void HumanPlayer_UpdateSendRates(HumanPlayer* player);
void HumanPlayer_UpdateScoresKey(HumanPlayer* player);
// The quick-load key of the player's input.
bool HumanPlayerInput_IsQuickLoadDown();
// Game: the node the status task keeps, released after a load.
void Game_ReleaseStatusNode();
// The infrared view switch the sight overlays and the thermal viewer read.
extern int32_t InfraredViewFlag;
// --- Player functions for multiplayer: the camera they point at the player -------------
// Makes the camera follow the human (the respawn points the game's camera at the player).
void HumanCamera_SetTarget(QTask* camera, QTask* human);
