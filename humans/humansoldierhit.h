// Humans: what the soldier's hit and death code keeps beyond the shared
// soldier header: the reaction words of the per-type hit tables, the death
// animation counter shared by all soldiers, and a few counts the tests and
// tools read.
#pragma once

#include <cstdint>

#include "humans/human.h"

struct HumanSoldier;
struct QTask;
struct QTaskList;

// --- Figures -------------------------------------------------------------------------------
// The AI hears a wound 5 m, sees a friend hurt 30 m, hears a cry of pain 15 m.
constexpr float SOLDIERHIT_TAKINGDAMAGE_RANGE = 20480.0f;
constexpr float SOLDIERHIT_FRIENDLY_RANGE = 122880.0f;
constexpr float SOLDIERHIT_WOUNDED_CRY_RANGE = 61440.0f;
constexpr float SOLDIERHIT_DEATH_CRY_RANGE = 20480.0f;
constexpr float SOLDIERHIT_GROUNDIMPACT_RANGE = 20480.0f;
// AI event flags of the soldier's reports.
constexpr int32_t SOLDIERHIT_FLAGS_TAKINGDAMAGE = 34;
constexpr int32_t SOLDIERHIT_FLAGS_FRIENDLY = 419;
constexpr int32_t SOLDIERHIT_FLAGS_CRY = 1314;
constexpr int32_t SOLDIERHIT_FLAGS_GROUNDIMPACT = 1090;
constexpr int32_t SOLDIERHIT_FLAGS_FLASHBANG = 67;
// A standing death's push along the kept hit direction and upward (units a step).
constexpr float SOLDIERHIT_BLAST_PUSH = 680.0f, SOLDIERHIT_BLAST_LIFT = 272.0f;
constexpr float SOLDIERHIT_FLYING_PUSH = 1088.0f, SOLDIERHIT_FLYING_LIFT = 544.0f;
constexpr float SOLDIERHIT_RIFLE_PUSH = 340.0f, SOLDIERHIT_PISTOL_PUSH = 204.0f, SOLDIERHIT_SHOT_LIFT = 136.0f;
// The flying death: a rifle hit of more than this on the upper body, chest or head, 30 % of the time.
constexpr float SOLDIERHIT_FLYING_AMOUNT = 2.0f;
constexpr double SOLDIERHIT_FLYING_CHANCE = 0.3;
// A dying body steps over this much (2 m); a lying one over nothing.
constexpr float SOLDIERHIT_DEATH_STEP_HEIGHT = 8192.0f;
// The standing deaths' cycle and the counter that walks it.
constexpr int SOLDIERHIT_DEATH_CYCLE = 11;
// The lying hit ignores further hits for this many updates.
constexpr int32_t SOLDIERHIT_LIE_HIT_STEPS = 20;
// The silent-kill victim's body starts to settle after 2 s of its animation.
constexpr int32_t SOLDIERHIT_SILENT_KILL_SETTLE_TICKS = 9600;
// The silent-kill offer: behind the soldier, within 0.75 m sideways.
constexpr double SOLDIERHIT_SILENT_KILL_SIDE = 3072.0;
// The player's silent-kill action (GetActivate's answer).
constexpr int32_t SOLDIERHIT_ACTION_SILENT_KILL = 13;
// The view shake of a blast: full within 3 radii, gone at 9; 204.8 units and 1.5 degrees at full.
constexpr float SOLDIERHIT_SHAKE_RANGE = 204.8f;
constexpr float SOLDIERHIT_SHAKE_ANGLE = 0.02617994f;
// The shadow's cast-length probe: from 1.8 m above the feet, at most 50 m, plus 1.5 m.
constexpr double SOLDIERHIT_SHADOW_RAISE = 7372.8;
constexpr float SOLDIERHIT_SHADOW_RANGE = 204800.0f;
constexpr float SOLDIERHIT_SHADOW_EXTRA = 6144.0f;

// The reaction words (1 to 14) of a hit-table row, the same in every block:
// w1 the heavy reaction, w2..w4 the normal ones, w11 the heavy one while
// kneeling (leg parts); the others are kept as built.
extern const int32_t SoldierHitReactions[HUMANBODYPART_COUNT][HUMAN_HIT_REACTION_WORDS];

// True for the parts that react with the whole body (the legs: 0, 1, 2, 6, 7, 8).
bool HumanSoldierHit_IsLegPart(int32_t part);
// The death cause of a weapon animation class (0 rifle, 1 pistol, 2 shotgun, others 4).
int32_t HumanSoldierHit_CauseOfClass(int32_t weaponClass);

// The death-animation counter 0..10 shared by every soldier.
int32_t HumanSoldierHit_GetDeathCounter();
void HumanSoldierHit_SetDeathCounter(int32_t value);

// What the hit code did (for tests and the tool).
struct SoldierHitStats {
    int32_t bloodSpawned;     // hits that reached the blood effects
    int32_t deathVoices;      // death voices asked of the AI
    int32_t hitSounds;        // hit sounds asked for
    int32_t lastDeathKind;    // the kind a standing, kneeling or lying death played
};
const SoldierHitStats* HumanSoldierHit_GetStats();
void HumanSoldierHit_ResetStats();
