// The behaviour routines of the AI soldiers: the target among the detection
// entries, turning the eye toward a point within the turn limits, stepping
// toward a point while facing another, the AI channel and state maps onto the
// human's input channels and states, the view-cone modes, speech, firing and
// reloading, the grenade throw solution and claims on objects.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct HumanAI;
struct AIActionEntry;

// --- AI channels (mapped onto the human's input channels) -----------------------------
constexpr int32_t AICHANNEL_WALKRUN = 0;
constexpr int32_t AICHANNEL_CROUCH = 1;
constexpr int32_t AICHANNEL_PRONE = 2;
constexpr int32_t AICHANNEL_ANIMATION = 3;
constexpr int32_t AICHANNEL_ACTIVATE = 4;
constexpr int32_t AICHANNEL_ALERT = 5;
constexpr int32_t AICHANNEL_UNUSED6 = 6;
constexpr int32_t AICHANNEL_GRENADE = 7;
constexpr int32_t AICHANNEL_UNUSED8 = 8;
constexpr int32_t AICHANNEL_TURNING = 9;
constexpr int32_t AICHANNEL_APPROACH = 10;
constexpr int32_t AICHANNEL_COUNT = 11;
// --- AI states (mapped onto the human's states) -----------------------------------------
constexpr int32_t AISTATE_COUNT = 7;

// --- Claims ------------------------------------------------------------------------------
constexpr int HUMANAI_CLAIM_POOL = 16;
struct HumanAIClaim {
    ListNode link;   // in the claimed list or the free pool
    QTask* task;     // the claimed task
};
// The shared claim pool: filled at registration, emptied at shutdown.
void HumanAI_InitClaims();
HumanAIClaim* HumanAI_ClaimTask(bool claim, QTask* task);
bool HumanAI_IsTaskClaimed(QTask* task);
void HumanAI_ReleaseClaim(HumanAIClaim* claim);

// --- Targets -----------------------------------------------------------------------------
QTask* HumanAI_GetNearestTarget(HumanAI* ai, bool sightedOnly);
void HumanAI_GetTargetPosition(HumanAI* ai, Vec3d* out);
int32_t HumanAI_CountVisibleEnemies(HumanAI* ai);
bool HumanAI_IsEnemyInPrimaryCone(HumanAI* ai);
bool HumanAI_IsAtPoint(HumanAI* ai, const Vec3d& point);

// --- Turning and stepping ------------------------------------------------------------------
bool HumanAI_TurnToward(const Vec3d& point, HumanAI* ai, float threshold, bool keepLevel);
bool HumanAI_LookToward(HumanAI* ai, const Vec3d& point, float threshold, bool keepLevel);
void HumanAI_FaceLookAtPoint(HumanAI* ai);
void HumanAI_LevelPitch(HumanAI* ai);
void HumanAI_AimMove(HumanAI* ai, const Vec3d& point);
void HumanAI_MoveForwardTo(const Vec3d& point, HumanAI* ai);
void HumanAI_MoveLeftTo(const Vec3d& point, HumanAI* ai);
void HumanAI_MoveRightTo(const Vec3d& point, HumanAI* ai);
void HumanAI_MoveBackTo(const Vec3d& point, HumanAI* ai);
void HumanAI_WantWalk(HumanAI* ai);
void HumanAI_WantRun(HumanAI* ai);

// --- Channels and states ------------------------------------------------------------------
void HumanAI_SetChannel(HumanAI* ai, int32_t aiChannel, float value);
// The human's input channel of an AI channel, -1 for an unmapped one.
int32_t HumanAI_GetChannelIndex(HumanAI* ai, int32_t aiChannel);
bool HumanAI_IsInState(HumanAI* ai, int32_t aiState);

// --- View-cone modes ----------------------------------------------------------------------
void HumanAI_UseCombatView(HumanAI* ai);
void HumanAI_UseIdleView(HumanAI* ai);

// --- Voice ----------------------------------------------------------------------------------
// Says a named voice at the brain's human; while another still runs the name
// is queued when `queue` is set.
void HumanAI_PlayVoice(const char* name, HumanAI* ai, int32_t queue);
void HumanAI_PlayRandomVoice(HumanAI* ai, const char* const* names, int32_t count);

// --- Firing -----------------------------------------------------------------------------------
void HumanAI_AimAtTarget(HumanAI* ai);
bool HumanAI_FireAtTarget(HumanAI* ai);
int HumanAI_ShootStep(HumanAI* ai, AIActionEntry* entry);
int HumanAI_ReloadStep(HumanAI* ai, AIActionEntry* entry);
bool HumanAI_IsClipBelow(HumanAI* ai, float percent);
bool HumanAI_HasMissileWeapon(HumanAI* ai);
bool HumanAI_HasShotgun(HumanAI* ai);

// --- Grenades ---------------------------------------------------------------------------------
// 1 when a throw from `start` to the brain's last target position is found:
// the velocity (world units per step) and the flight steps are written.
int HumanAI_FindGrenadeThrow(const Vec3d* start, Matrix33* orientation, Vec3* velocity, HumanAI* ai,
                             int32_t* flightSteps);
bool HumanAI_CheckThrowPath(HumanAI* ai, const Vec3d& start, const Vec3& velocity, const Vec3d& target,
                            float tolerance, int32_t* steps);
