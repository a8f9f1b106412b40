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
