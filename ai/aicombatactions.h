// The combat actions of the AI soldiers: firing at a node or a task for a
// time, holding a combat position with a posture from which the target can
// be hit, closing in on the enemy or holding and facing it, facing a
// detected enemy, standing by a kicked grenade and manning a stationary
// gun; with the AIAction_ natives that queue them from an AI script.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct HumanAI;
struct ScriptCallContext;

// --- Argument records --------------------------------------------------------------------
// Firing at a node (target = node index) or at a task (target = its LevelQTaskID).
struct AIFireArgs {
    int32_t target;
    int32_t duration;        // steps, counted down; the action runs duration + 1 steps
    int32_t pauseLength;     // steps without firing after each shot that fires
    int32_t pauseCountdown;  // -1: no pause running
    uint8_t reloadByInput;   // an empty clip presses the reload input instead of asking the handler
    uint8_t aimed;
};
static_assert(sizeof(AIFireArgs) <= AIACTION_ARGUMENT_SIZE, "the firing arguments fit an action record");

// Combat idle: the posture-test phase and the postures.
constexpr int32_t AICOMBATIDLE_PHASE_PRONE = 0;   // test the line at lying height
constexpr int32_t AICOMBATIDLE_PHASE_CROUCH = 1;  // test the line at crouching height
constexpr int32_t AICOMBATIDLE_PHASE_DONE = 3;
constexpr int32_t AICOMBATIDLE_POSTURE_PRONE = 0;
constexpr int32_t AICOMBATIDLE_POSTURE_CROUCH = 1;
constexpr int32_t AICOMBATIDLE_POSTURE_STAND = 2;
struct AICombatIdleArgs {
    int32_t phase;
    int32_t posture;   // chosen
    int32_t previous;
};
static_assert(sizeof(AICombatIdleArgs) <= AIACTION_ARGUMENT_SIZE, "the combat idle arguments fit an action record");

struct AIOffensiveCombatArgs {
    int32_t approachNode;  // -1 none yet
};
static_assert(sizeof(AIOffensiveCombatArgs) <= AIACTION_ARGUMENT_SIZE, "the offensive arguments fit an action record");

struct AIKickGrenadeArgs {
    Vec3d position;     // where the grenade landed
    int32_t node;       // the graph node nearest it, filled at the start
    QTaskRef* grenade;  // held while the action lives
};
static_assert(sizeof(AIKickGrenadeArgs) <= AIACTION_ARGUMENT_SIZE, "the kick grenade arguments fit an action record");

struct AIMannedGunArgs {
    int32_t stepsWithoutTarget;
};
static_assert(sizeof(AIMannedGunArgs) <= AIACTION_ARGUMENT_SIZE, "the manned gun arguments fit an action record");

// The manned gun is left after this many steps without a target in sight.
constexpr int32_t AIMANNEDGUN_IDLE_STEPS = 150;

// --- Start handlers (an action kind is known by its start handler) ---------------------------
void AIAction_FireAtNodeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_FireAtTaskStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_CombatIdleStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_OffensiveCombatStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_DefensiveCombatStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_EnemyDetectionStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_KickGrenadeStart(HumanAI* ai, AIActionEntry* entry);
void AIAction_MannedGunStart(HumanAI* ai, AIActionEntry* entry);

// Offers the manned-gun action to an AI that has just taken a gun
// (pushable, no delay, at the priority of AIEVENT_SEENSOMETHING).
void AIAction_OfferMannedGun(HumanAI* ai);
// The combat idle's first phase for an AI that does not lead the squad's
// posture test: 1 or 3 by the parity of the digit sum of its human's level id.
int32_t AICombatIdle_FixedPhase(HumanAI* ai);

// The natives of this group, registered by the AI natives' registration.
void AICombatActions_RegisterNatives();
void AICombatActions_RemoveNatives();

// --- What the action natives share --------------------------------------------------------
// The human of a brain, NULL when it has none.
struct Human;
Human* AIActions_Human(HumanAI* ai);
// Whether a task is a world object, and its position (a world object's only).
bool AIActions_IsWorldObject(QTask* task);
Vec3d AIActions_Position(QTask* task);
// True when the entry has its argument record; an entry without one is finished.
bool AIActions_HasRecord(HumanAI* ai, AIActionEntry* entry);
// The arguments of an entry as an action's record layout.
template <typename T>
T* AIActions_Args(AIActionEntry* entry) {
    return reinterpret_cast<T*>(entry->record->args);
}
