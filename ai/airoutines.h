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
constexpr int32_t AISTATE_STAND = 0;          // the standing rest state
constexpr int32_t AISTATE_CROUCH = 2;         // the crouching rest state
constexpr int32_t AISTATE_ANIMATION = 4;      // playing a special animation
constexpr int32_t AISTATE_MANNING_GUN = 5;    // manning a stationary gun
constexpr int32_t AISTATE_APPROACH = 6;       // carrying out an approach to an object
constexpr int32_t AISTATE_COUNT = 7;

// --- Stepping modes of HumanAI_AimMove -------------------------------------------------------
constexpr int32_t HUMANAI_MOVE_FORWARD = 1;
constexpr int32_t HUMANAI_MOVE_LEFT = 2;
constexpr int32_t HUMANAI_MOVE_RIGHT = 3;
constexpr int32_t HUMANAI_MOVE_BACKWARD = 4;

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
// Whether the sector of the AI's current graph node has portals (views are then cut to 50 m).
bool HumanAI_IsInPortalSector(HumanAI* ai);

// --- Voice ----------------------------------------------------------------------------------
// Says a named voice at the brain's human; while another still runs the name
// is queued when `queue` is set. Returns the sound made, NULL when none.
QTask* HumanAI_PlayVoice(const char* name, HumanAI* ai, int32_t queue);
// The status word of the AI's soldier: 0, or 1 or 2 while the soldier is in a
// special state and says no voice; 0 for a human that is no soldier.
int32_t HumanAI_GetSoldierStatus(HumanAI* ai);
void HumanAI_PlayRandomVoice(HumanAI* ai, const char* const* names, int32_t count);

// --- Firing -----------------------------------------------------------------------------------
void HumanAI_AimAtTarget(HumanAI* ai);
bool HumanAI_FireAtTarget(HumanAI* ai);
int HumanAI_ShootStep(HumanAI* ai, AIActionEntry* entry);
int HumanAI_ReloadStep(HumanAI* ai, AIActionEntry* entry);
bool HumanAI_IsClipBelow(HumanAI* ai, float percent);
bool HumanAI_HasMissileWeapon(HumanAI* ai);
bool HumanAI_HasShotgun(HumanAI* ai);
// The next burst (rounds) and the pause before it (ticks), from the clip size,
// the AI's fired-per-burst fraction, the weapon's first fire mode's rounds in
// succession, the squad's member count, the distance to the target and a
// random fraction r.
void HumanAI_ComputeBurst(int32_t clipSize, float firedPerBurst, int32_t roundsInSuccession, int32_t squadMembers,
                          double targetDistance, double r, int32_t* burst, int32_t* pause);
// The accuracy factor of a target in sight for `ticks`: 1 + ticks / 240, at most 2.
float HumanAI_SightAccuracyFactor(int32_t ticks);

// --- Grenades ---------------------------------------------------------------------------------
// 1 when a throw from `start` to the brain's last target position is found:
// the velocity (world units per step) and the flight steps are written.
int HumanAI_FindGrenadeThrow(const Vec3d* start, Matrix33* orientation, Vec3* velocity, HumanAI* ai,
                             int32_t* flightSteps);
bool HumanAI_CheckThrowPath(HumanAI* ai, const Vec3d& start, const Vec3& velocity, const Vec3d& target,
                            float tolerance, int32_t* steps);
