// The behaviour routines of the AI soldiers.
#include "ai/airoutines.h"

#include <cstdio>

#include "ai/humanai.h"
#include "core/random.h"
#include "game/game.h"

void HumanAI_InitClaims() {}
HumanAIClaim* HumanAI_ClaimTask(bool, QTask*) { return nullptr; }
bool HumanAI_IsTaskClaimed(QTask*) { return false; }
void HumanAI_ReleaseClaim(HumanAIClaim*) {}

QTask* HumanAI_GetNearestTarget(HumanAI*, bool) { return nullptr; }
void HumanAI_GetTargetPosition(HumanAI* ai, Vec3d* out) {
    if (out == nullptr) return;
    if (ai == nullptr) {
        *out = Vec3d{0.0, 0.0, 0.0};
        return;
    }
    *out = ai->isTargetLive ? ai->tTargetPosition : ai->tReferencePosition;
}
int32_t HumanAI_CountVisibleEnemies(HumanAI*) { return 0; }
bool HumanAI_IsEnemyInPrimaryCone(HumanAI*) { return false; }
bool HumanAI_IsAtPoint(HumanAI*, const Vec3d&) { return false; }

bool HumanAI_TurnToward(const Vec3d&, HumanAI*, float, bool) { return false; }
bool HumanAI_LookToward(HumanAI*, const Vec3d&, float, bool) { return false; }
void HumanAI_FaceLookAtPoint(HumanAI*) {}
void HumanAI_LevelPitch(HumanAI*) {}
void HumanAI_AimMove(HumanAI*, const Vec3d&) {}
void HumanAI_MoveForwardTo(const Vec3d&, HumanAI*) {}
void HumanAI_MoveLeftTo(const Vec3d&, HumanAI*) {}
void HumanAI_MoveRightTo(const Vec3d&, HumanAI*) {}
void HumanAI_MoveBackTo(const Vec3d&, HumanAI*) {}
void HumanAI_WantWalk(HumanAI*) {}
void HumanAI_WantRun(HumanAI*) {}

void HumanAI_SetChannel(HumanAI*, int32_t, float) {}
int32_t HumanAI_GetChannelIndex(HumanAI*, int32_t) { return -1; }
bool HumanAI_IsInState(HumanAI*, int32_t) { return false; }

void HumanAI_UseCombatView(HumanAI*) {}
void HumanAI_UseIdleView(HumanAI*) {}

void HumanAI_PlayVoice(const char* name, HumanAI* ai, int32_t) {
    if (ai == nullptr || name == nullptr || ai->isDead) return;
    ai->nVoiceCount++;
    std::snprintf(ai->szLastVoice, sizeof(ai->szLastVoice), "%s", name);
}
void HumanAI_PlayRandomVoice(HumanAI* ai, const char* const* names, int32_t count) {
    if (ai == nullptr || names == nullptr || count <= 0) return;
    RandomState* random = Game_GetLevelRandom();
    const uint32_t pick = random != nullptr ? Random_Range(random, uint32_t(count)) : 0u;
    HumanAI_PlayVoice(names[pick], ai, 1);
}

void HumanAI_AimAtTarget(HumanAI*) {}
bool HumanAI_FireAtTarget(HumanAI*) { return false; }
int HumanAI_ShootStep(HumanAI*, AIActionEntry*) { return 1; }
int HumanAI_ReloadStep(HumanAI*, AIActionEntry*) { return 1; }
bool HumanAI_IsClipBelow(HumanAI*, float) { return false; }
bool HumanAI_HasMissileWeapon(HumanAI*) { return false; }
bool HumanAI_HasShotgun(HumanAI*) { return false; }

int HumanAI_FindGrenadeThrow(const Vec3d*, Matrix33*, Vec3*, HumanAI*, int32_t*) { return 0; }
bool HumanAI_CheckThrowPath(HumanAI*, const Vec3d&, const Vec3&, const Vec3d&, float, int32_t*) { return false; }
