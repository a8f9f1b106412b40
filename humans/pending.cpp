// Neutral stand-ins for the services of humans and the player, until the humans subsystem is built.
#include "humans/pending.h"

#include <cstdio>

#include "core/commandline.h"
#include "game/pending.h"
#include "core/qtask.h"
#include "core/rundelayed.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

uint16_t HumanCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t Human_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanSoldier_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;

void HumanAIConfig_LoadSettings() {}

void HumanCamera_Register() {
    HumanCamera_Type = TaskType_Create(0, sizeof(QTask), "HumanCamera", QTask_GetTypeID());
}

// The Record: and Playback: switches: file names and flags of player input
// recording and playback.
static char humans_recordFile[256];
static char humans_playbackFile[256];
static int humans_record;
static int humans_playback;

static void HumanPlayerInput_OnRecord(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_recordFile, sizeof(humans_recordFile), "%s", value);
        humans_record = 1;
    }
}

static void HumanPlayerInput_OnPlayback(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_playbackFile, sizeof(humans_playbackFile), "%s", value);
        humans_playback = 1;
    }
}

const char* HumanPlayerInput_GetRecordFile() { return humans_record ? humans_recordFile : nullptr; }
const char* HumanPlayerInput_GetPlaybackFile() { return humans_playback ? humans_playbackFile : nullptr; }

void HumanPlayerInput_Register() {
    HumanPlayerInput_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerInput", QTask_GetTypeID());
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnRecord, "Record:");
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnPlayback, "Playback:");
}

void HumanSoldier_Register() {
    HumanSoldier_Type = TaskType_Create(0, sizeof(QTask), "HumanSoldier", QTask_GetTypeID());
}

void HumanAIConfig_Register() {
    HumanAIConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanAIConfig", QTask_GetTypeID());
}

void HumanAIConfig_Unregister() {
    TaskType_DeleteAndClear(&HumanAIConfig_Type);
}

void HumanCamera_Unregister() {
    TaskType_DeleteAndClear(&HumanCamera_Type);
}

void HumanPlayerInput_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayerInput_Type);
}

void HumanSoldier_Unregister() {
    TaskType_DeleteAndClear(&HumanSoldier_Type);
}


int HumanCamera_ShowsFirstPersonOf(QTask*, QTask*) { return 0; }

// --- The player's per-step update, state tables and weapon-handling machine --------------
// Stand-ins until the player's update and weapon handling are built: the
// player keeps its channels, runs its base type's step, and its weapon
// machine stays in the state it starts in.
namespace {

void HumanPlayerPending_Idle(StateRecord*, QTask*) {}
void HumanPlayerPending_Enter(StateRecord* record, QTask*) { StateRecord_SetHandler(record, HumanPlayerPending_Idle); }
void HumanPlayerPending_NoSignals(StateRecord* record, QTask*) { record->bStateSignal = 0; }

StateRecordFn humanplayer_pendingActionEnter[HUMANPLAYER_ACTION_STATE_COUNT];

}  // namespace

int32_t HumanPlayer_GetAnimKind(HumanPlayer*, const char*) { return 2; }

void HumanPlayer_ActionSignals(StateRecord* record, QTask* human) { HumanPlayerPending_NoSignals(record, human); }
const StateRecordFn* HumanPlayer_GetActionEnterTable() {
    for (StateRecordFn& fn : humanplayer_pendingActionEnter) fn = HumanPlayerPending_Enter;
    return humanplayer_pendingActionEnter;
}

// What activating an object does belongs to the player's activation code.
void HumanPlayer_ActivateObject(HumanPlayer*, QTask*) {}

void HumanPlayerInput_GetLocalSendCounts(int32_t* timeSends, int32_t* diffSends) {
    *timeSends = 0;
    *diffSends = 0;
}

void Human_ProbeCollision(Human*, const Vec3d* from, Vec3d* target, Vec3d* displacement, int32_t* flags) {
    *displacement = Vec3d{target->x - from->x, target->y - from->y, target->z - from->z};
    *flags &= ~0x4;
}

void Human_SetAnimSpeedFromGround(Human*, float) {}

void HumanPlayer_MakeStepNoise(int32_t, Human*) {}

bool HumanPlayer_IsZoomRefused(HumanPlayer*) { return false; }
// --- Services the player's step calls ---------------------------------------------------
void Human_UpdateActivation(Human*) {}
void Human_UpdateOrientation(Human*) {}
// Until the movement and its probes are built the body stays where it is,
// standing on the ground: the ground probe's bit is set, nothing moves.
void Human_UpdateMovement(Human* human) { human->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND; }
void Human_MoveTo(Human*, const Vec3d*) {}
void Human_CollideAttached(Human*, Vec3d*, int32_t*, float) {}
void Human_MoveAttached(Human*) {}
void Human_TraceGround(Human*) {}
void Human_FollowGroundObject(Human*) {}
void Human_UpdateAttachments(Human*) {}
void Human_NotifyObjects(Human*) {}
void HumanPlayer_RequestWeaponByCategory(HumanPlayer*) {}
void HumanPlayer_CycleWeapon(HumanPlayer*, int) {}
bool HumanPlayer_HoldsMissileWeapon(HumanPlayer*) { return false; }
void HumanPlayer_UpdateScopeSway(HumanPlayer*) {}
void HumanPlayer_LeaveZoom(HumanPlayer*) {}
void HumanPlayer_UpdateLadder(HumanPlayer*) {}
void HumanPlayer_UpdateFence(HumanPlayer*) {}
void HumanPlayer_UpdateWireClimb(HumanPlayer*) {}
void HumanPlayer_UpdateWireSlide(HumanPlayer*) {}
void HumanPlayer_ScanActivatables(HumanPlayer*) {}
void HumanPlayer_UpdateScoresKey(HumanPlayer*) {}
bool HumanPlayerInput_IsQuickLoadDown() { return false; }
void Game_ReleaseStatusNode() {}
int32_t InfraredViewFlag;
// --- Player functions for multiplayer: the camera they point at the player -------------
// Until the human camera is built, following a human changes nothing.
void HumanCamera_SetTarget(QTask*, QTask*) {}
