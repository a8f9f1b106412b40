// Neutral stand-ins for the services of humans and the player, until the humans subsystem is built.
#include "humans/pending.h"

#include <cstdio>

#include "game/pending.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

uint16_t Human_Type = QTASK_TYPE_UNDEFINED;


int32_t HumanPlayer_GetAnimKind(HumanPlayer*, const char*) { return 2; }


// What activating an object does belongs to the player's activation code.
void HumanPlayer_ActivateObject(HumanPlayer*, QTask*) {}


void HumanPlayer_MakeStepNoise(int32_t, Human*) {}

bool HumanPlayer_IsZoomRefused(HumanPlayer*) { return false; }
// --- Services the player's step calls ---------------------------------------------------
void Human_CollideAttached(Human*, Vec3d*, int32_t*, float) {}
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer*) { return false; }
void HumanPlayer_UpdateLadder(HumanPlayer*) {}
void HumanPlayer_UpdateFence(HumanPlayer*) {}
void HumanPlayer_UpdateWireClimb(HumanPlayer*) {}
void HumanPlayer_UpdateWireSlide(HumanPlayer*) {}
void HumanPlayer_ScanActivatables(HumanPlayer*) {}
void HumanPlayer_UpdateScoresKey(HumanPlayer*) {}
void Game_ReleaseStatusNode() {}
int32_t InfraredViewFlag;
// --- Player input: services of the network code and the player ------------------------------
void NetManager_HandleModeInput(uint32_t, uint32_t) {}
int NetManager_IsTypingChat() { return 0; }
int HumanPlayer_TakeSendNow(HumanPlayer*) { return 0; }
// --- What the AI brain reads of a human ------------------------------------------------------
uint32_t Human_GetAIFlags(const Human*) { return 0u; }
float Human_GetTurnToTarget(const Human*) { return 0.0f; }
void Human_SetAnimationTicks(Human*, int32_t) {}
