// The combat actions of the AI soldiers. Like every action they only write
// the brain's input channels through the behaviour routines; the human's own
// state machine turns them into aiming, firing, crouching and lying down.
#include "ai/aicombatactions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/ainatives.h"
#include "ai/aigraph.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "ai/actionstack.h"
#include "ai/aimove.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanquery.h"
#include "humans/humansoldier.h"
#include "script/script_symbols.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

constexpr double AICOMBAT_DEGREE = MATH_PI / 180.0;
constexpr float AICOMBAT_RUN_TURN = float(18.0 * AICOMBAT_DEGREE);
constexpr float AICOMBAT_LOOK_ANGLE = float(2.0 * AICOMBAT_DEGREE);
// Raised 0.5 m: where a task is looked at (a human's chest) and where a sight line starts.
constexpr double AICOMBAT_RAISE = 2048.0;
// Combat idle: a human target this close stops the AI where it is; the
// prone and crouching distance thresholds; the line counts as clear at this visibility.
constexpr double AICOMBATIDLE_STOP_RANGE = 6144.0;
constexpr double AICOMBATIDLE_PRONE_RANGE = 122880.0;  // 30 m
constexpr double AICOMBATIDLE_STAND_RANGE = 28672.0;   // 7 m
constexpr float AICOMBATIDLE_CLEAR_VISIBILITY = 0.8f;
constexpr uint32_t AICOMBATIDLE_SIGHT_FLAGS = 0x18000000u;
constexpr float AICOMBATIDLE_MOVE_SPEED = 1.5f;
// The human state of a grenade throw.
constexpr int32_t AICOMBAT_HUMAN_STATE_THROWING = 12;
// The input channel of the reload key.
constexpr int AICOMBAT_INPUT_RELOAD = 8;


// The AI's graph as the graph routines take it, NULL without one.
Graph* AICombat_Graph(HumanAI* ai) { return ai->pGraph != nullptr ? reinterpret_cast<Graph*>(ai->pGraph) : nullptr; }

// Whether the AI's squad rides a vehicle.
bool AICombat_OnVehicle(HumanAI* ai) {
    QTask* squad = HumanAI_GetSquad(ai);
    return squad != nullptr && AISquad_GetSquadType(squad) == AISQUAD_TYPE_ONVEHICLE;
}


// Sets the flag of combat idle on every member of the AI's squad (the AI
// itself included, also without a squad).
void AICombat_SetSquadCombatIdle(HumanAI* ai) {
    if (QTask* squad = HumanAI_GetSquad(ai)) AISquad_SetMemberFlags(squad, HUMANAI_FLAG_COMBAT_IDLE);
    ai->Flags |= HUMANAI_FLAG_COMBAT_IDLE;
}

// --- Firing at a node or a task ------------------------------------------------------------

/*
AICombat_FireUpdate: counts the duration down (a duration of n steps runs
n + 1 steps, 0 one step), reloads an empty clip, aims once, then fires with
a pause after every shot that fires.
*/
void AICombat_FireUpdate(HumanAI* ai, AIActionEntry* entry, bool atTask) {
    AIFireArgs* args = AIActions_Args<AIFireArgs>(entry);
    if (args->duration-- < 0) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    Human* human = AIActions_Human(ai);
    WeaponHandler* handler = human != nullptr ? human->pWeaponHandler : nullptr;
    const WeaponType* weapon = handler != nullptr ? WeaponHandler_GetActiveWeaponType(handler) : nullptr;
    if (weapon == nullptr || weapon->slots[0].parameters == nullptr || handler->active == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
    if (info.clip <= 0) {
        if (args->reloadByInput) {
            ai->avChannel[AICOMBAT_INPUT_RELOAD] = 1.0f;
            return;
        }
        WeaponHandler_Reload(handler);
        args->aimed = 0;
    }
    Vec3d target{};
    if (atTask) {
        QTask* task = LevelQTaskID_GetTask(args->target);
        if (task == nullptr || !Human_IsHuman(task)) {
            HumanAI_FinishAction(ai, entry);
            return;
        }
        target = AIActions_Position(task);
    } else {
        const GraphNodeRecord* node = HumanAI_GetGraphNode(ai, args->target);
        if (node == nullptr) {  // a node the AI's graph does not hold: nothing to fire at
            HumanAI_FinishAction(ai, entry);
            return;
        }
        Graph_GetNodeWorldPos(node, &target);
    }
    // The firing routines aim at the target position while a target is
    // known and at the last target position otherwise: both name the point.
    ai->tTargetPosition = target;
    ai->tReferencePosition = target;
    if (!args->aimed) {
        HumanAI_AimAtTarget(ai);
        args->aimed = 1;
    }
    if (args->pauseCountdown >= 0) {
        args->pauseCountdown--;
    } else if (HumanAI_FireAtTarget(ai)) {
        args->aimed = 0;
        args->pauseCountdown = args->pauseLength;
    }
}

void AICombat_FireAtNodeUpdate(HumanAI* ai, AIActionEntry* entry) { AICombat_FireUpdate(ai, entry, false); }
void AICombat_FireAtTaskUpdate(HumanAI* ai, AIActionEntry* entry) { AICombat_FireUpdate(ai, entry, true); }

void AICombat_FireStart(HumanAI* ai, AIActionEntry* entry, AIActionHandler update) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIFireArgs* args = AIActions_Args<AIFireArgs>(entry);
    args->pauseCountdown = -1;
    args->aimed = 0;
    entry->update = update;
}

// --- Combat idle -----------------------------------------------------------------------------

/*
AICombat_LineIsClear: a sight line from half a metre above the target to
the AI's human raised to the tested posture's height; blocked lines that
let 80% of the view through count as clear.
*/
bool AICombat_LineIsClear(HumanAI* ai, QTask* target, double height) {
    const Vec3d s = AIActions_Position(target);
    const Vec3d h = AIActions_Position(ai->human);
    const Vec3d from{s.x, s.y, s.z + AICOMBAT_RAISE};
    const Vec3d to{h.x, h.y, h.z + height};
    AIDetectionSightQuery query{0, ai->human, ai->human, target};
    SightResult sight{1.0f, nullptr};
    if (World_LineOfSight(Game_GetCurrentWorld(), &from, &to, AIDetection_LineOfSight_Event, &query,
                          AICOMBATIDLE_SIGHT_FLAGS, 0xFFFFFFFFu, &sight)) {
        return true;
    }
    return sight.visibility >= AICOMBATIDLE_CLEAR_VISIBILITY;
}

/*
AICombat_ChoosePosture: holds the posture chosen so far (standing turns to
crouching while reloading) and tests one phase a step: lying when the line
at lying height is clear beyond 30 m, else crouching when the line at
crouching height is clear beyond 7 m, standing when it is clear nearer.
Nothing changes on a door node.
*/
void AICombat_ChoosePosture(HumanAI* ai, AIActionEntry* entry, AICombatIdleArgs* args) {
    const GraphNodeRecord* node = HumanAI_GetGraphNode(ai, ai->nCurrentNodeIndex);
    if (node != nullptr && (uint32_t(node->criteria) & AIGraph_CriteriaDoor()) != 0) return;
    args->previous = args->posture;
    int32_t applied = args->posture;
    if (applied == AICOMBATIDLE_POSTURE_STAND && entry->step == HumanAI_ReloadStep) applied = AICOMBATIDLE_POSTURE_CROUCH;
    if (applied == AICOMBATIDLE_POSTURE_PRONE) HumanAI_SetChannel(ai, AICHANNEL_PRONE, 1.0f);
    if (applied == AICOMBATIDLE_POSTURE_CROUCH) HumanAI_SetChannel(ai, AICHANNEL_CROUCH, 1.0f);
    if (args->phase != AICOMBATIDLE_PHASE_PRONE && args->phase != AICOMBATIDLE_PHASE_CROUCH) return;
    QTask* sighted = HumanAI_GetNearestTarget(ai, true);
    if (sighted == nullptr || !AIActions_IsWorldObject(sighted) || ai->human == nullptr) return;
    const bool prone = args->phase == AICOMBATIDLE_PHASE_PRONE;
    const bool clear = AICombat_LineIsClear(ai, sighted, prone ? 0.0 : AICOMBAT_RAISE);
    const double d = Vec3d_Distance(AIActions_Position(ai->human), AIActions_Position(sighted));
    if (prone) {
        if (clear && d > AICOMBATIDLE_PRONE_RANGE) {
            args->phase = AICOMBATIDLE_PHASE_DONE;
            args->posture = AICOMBATIDLE_POSTURE_PRONE;
        } else {
            args->phase = AICOMBATIDLE_PHASE_CROUCH;
        }
        return;
    }
    args->phase = AICOMBATIDLE_PHASE_DONE;
    if (clear) args->posture = d > AICOMBATIDLE_STAND_RANGE ? AICOMBATIDLE_POSTURE_CROUCH : AICOMBATIDLE_POSTURE_STAND;
}

/*
AICombat_CombatIdleUpdate: while the AI is in combat it either moves to a
new destination (hurried, running, interruptible) or holds its node: keeps
clear of crowding, chooses its posture, and takes cover from a target in
sight or faces where the enemy was.
*/
void AICombat_CombatIdleUpdate(HumanAI* ai, AIActionEntry* entry) {
    AICombatIdleArgs* args = AIActions_Args<AICombatIdleArgs>(entry);
    if ((ai->Flags & HUMANAI_FLAG_TENSE) == 0) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    Human* human = AIActions_Human(ai);
    if (human != nullptr && human->ePose == 2) AICombat_SetSquadCombatIdle(ai);
    QTask* sighted = HumanAI_GetNearestTarget(ai, true);
    QTask* target = sighted != nullptr ? sighted : HumanAI_GetNearestTarget(ai, false);
    if (target != nullptr && human != nullptr && Human_IsHuman(target) &&
        Vec3d_Distance(AIActions_Position(target), AIActions_Position(ai->human)) < AICOMBATIDLE_STOP_RANGE) {
        ai->nDestinationNode = ai->nCurrentNodeIndex;
    }
    const bool onVehicle = AICombat_OnVehicle(ai);
    if (ai->nCurrentNodeIndex != ai->nDestinationNode && !onVehicle) {
        if (human != nullptr) {
            HumanAnim_SetSpeed(human, AICOMBATIDLE_MOVE_SPEED);
            if (HumanSoldier* soldier = HumanSoldier_FromTask(ai->human)) soldier->vMoveSpeedFactor = AICOMBATIDLE_MOVE_SPEED;
        }
        if (!HumanAI_MoveToNode(ai, ai->nDestinationNode)) {
            entry->flags |= AIACTIONFLAG_PUSHABLE;
            entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_ENEMYDETECTION);
            HumanAI_WantRun(ai);
            args->phase = AICOMBATIDLE_PHASE_DONE;
            return;
        }
        args->phase = AICOMBATIDLE_PHASE_PRONE;
        args->posture = AICOMBATIDLE_POSTURE_STAND;
        HumanAI_FaceLookAtPoint(ai);
        return;
    }
    entry->flags &= ~AIACTIONFLAG_PUSHABLE;
    entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_SQUADCOMBATIDLE);
    // The sub-step (firing, reloading) has turned the AI already; without one it faces the enemy.
    if (entry->step == nullptr) HumanAI_FaceLookAtPoint(ai);
    if (!onVehicle && args->posture != AICOMBATIDLE_POSTURE_PRONE && HumanAI_AvoidCrowding(ai)) return;
    AICombat_ChoosePosture(ai, entry, args);
    if (onVehicle) {
        if (human != nullptr && human->State.nStateState != AICOMBAT_HUMAN_STATE_THROWING &&
            sighted == nullptr && target != nullptr && AIActions_IsWorldObject(target)) {
            ai->tReferencePosition = AIActions_Position(target);
        }
        return;
    }
    if (sighted != nullptr) {
        if (HumanAI_FindCover(ai, nullptr)) ai->nDestinationNode = ai->cover.node;
        return;
    }
    HumanAI_FaceLookAtPoint(ai);
}

void AICombat_CombatIdleEnd(HumanAI* ai, AIActionEntry*) { ai->Flags &= ~HUMANAI_FLAG_COMBAT_IDLE; }

// --- Offensive and defensive combat, enemy detection ----------------------------------------------

/*
AICombat_OffensiveUpdate: a target in sight is only faced; without one the
AI runs to the graph node nearest the nearest known enemy.
*/
void AICombat_OffensiveUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIOffensiveCombatArgs* args = AIActions_Args<AIOffensiveCombatArgs>(entry);
    if (HumanAI_GetNearestTarget(ai, true) != nullptr) {
        args->approachNode = -1;
        HumanAI_FaceLookAtPoint(ai);
        return;
    }
    if (args->approachNode == -1) {
        QTask* enemy = HumanAI_GetNearestTarget(ai, false);
        GraphNodeRecord* node = nullptr;
        Graph* graph = AICombat_Graph(ai);
        if (enemy == nullptr || !AIActions_IsWorldObject(enemy) || graph == nullptr) {
            HumanAI_FinishAction(ai, entry);
            return;
        }
        const Vec3d at = AIActions_Position(enemy);
        if (!AIGraph_FindNearestNode(graph, &node, &at, 0) || node == nullptr) {
            HumanAI_FinishAction(ai, entry);
            return;
        }
        args->approachNode = node->id;
    }
    HumanAI_WantRun(ai);
    ai->vPitchRate = ai->vYawRate = AICOMBAT_RUN_TURN;
    if (HumanAI_MoveToNode(ai, args->approachNode)) HumanAI_FinishAction(ai, entry);
}

void AICombat_DefensiveUpdate(HumanAI* ai, AIActionEntry* entry) {
    if (HumanAI_GetNearestTarget(ai, false) == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    HumanAI_FaceLookAtPoint(ai);
}

// Faces the first enemy the detector has ever seen (a human at its chest).
void AICombat_EnemyDetectionUpdate(HumanAI* ai, AIActionEntry* entry) {
    ListHeader* enemies = &ai->detector.enemies;
    if (enemies->head != nullptr) {
        LIST_FOREACH(node, enemies) {
            AIDetectionEntry* e = AIDetection_EntryOf(node);
            if (!e->seen) continue;
            QTask* task = AIDetection_EntryTask(e);
            if (task == nullptr || !AIActions_IsWorldObject(task)) break;
            Vec3d at = AIActions_Position(task);
            if (Human_IsHuman(task)) at.z += AICOMBAT_RAISE;
            HumanAI_LookToward(ai, at, AICOMBAT_LOOK_ANGLE, true);
            return;
        }
    }
    HumanAI_FinishAction(ai, entry);
}

// --- Kicked grenade --------------------------------------------------------------------------

void AICombat_Hold(HumanAI*, AIActionEntry*) {}

void AICombat_KickGrenadeEnd(HumanAI*, AIActionEntry* entry) {
    if (entry->record == nullptr) return;
    AIKickGrenadeArgs* args = AIActions_Args<AIKickGrenadeArgs>(entry);
    if (args->grenade != nullptr) Task_ReleaseRef(args->grenade);
    args->grenade = nullptr;
}

// --- Manned gun ------------------------------------------------------------------------------

// The stationary gun the AI's human has taken, NULL none.
StationaryGun* AICombat_MannedGun(HumanAI* ai) {
    Human* human = AIActions_Human(ai);
    return human != nullptr ? StationaryGun_FromTask(Human_GetActivatedObject(human)) : nullptr;
}

/*
AICombat_MannedGunUpdate: keeps the gun while it can be used and a target
shows at least every 150 steps; the gun's id becomes the AI's gunner id.
*/
void AICombat_MannedGunUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIMannedGunArgs* args = AIActions_Args<AIMannedGunArgs>(entry);
    StationaryGun* gun = AICombat_MannedGun(ai);
    if (gun == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    if (ai->nGunnerID == -1) ai->nGunnerID = LevelQTaskID_Find(reinterpret_cast<QTask*>(gun));
    if (!gun->inWorld || args->stepsWithoutTarget > AIMANNEDGUN_IDLE_STEPS) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    if (HumanAI_GetNearestTarget(ai, true) != nullptr) {
        args->stepsWithoutTarget = 0;
    } else {
        args->stepsWithoutTarget++;
    }
    if (!HumanAI_IsInState(ai, AISTATE_MANNING_GUN) && HumanAI_IsInState(ai, AISTATE_ANIMATION)) {
        HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, -1.0f);
    }
}

void AICombat_MannedGunEnd(HumanAI* ai, AIActionEntry*) {
    if (StationaryGun* gun = AICombat_MannedGun(ai)) {
        if (HumanAI_IsInState(ai, AISTATE_MANNING_GUN)) HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, 1.0f);
        if (gun->handler != nullptr) {
            WeaponHandler_SetReleasePending(gun->handler, 0);
            gun->handler->slots[0].pullStarted = 0;
        }
    }
    ai->nGunnerID = -1;
}

// --- Natives ---------------------------------------------------------------------------------


// AIAction_FireAtNode / AIAction_FireAtTask (target, duration s, pause s, reload by input, flags).
ScriptValue* AICombat_PushFire(ScriptValue* result, ScriptCallContext* ctx, AIActionHandler start) {
    if (AINatives_Begin(result, ctx, 5) == nullptr) return result;
    const int32_t target = Script_GetIntArg(0, ctx);
    const int32_t duration = AINatives_SecondsToSteps(Script_GetRealArg(1, ctx));
    const int32_t pause = AINatives_SecondsToSteps(Script_GetRealArg(2, ctx));
    const uint8_t reload = uint8_t(Script_GetIntArg(3, ctx));
    const int32_t flags = Script_GetIntArg(4, ctx);
    AIActionRecord* record = AINatives_TakeRecord(AINatives_CurrentAI());
    if (record == nullptr) return result;
    AIFireArgs* args = reinterpret_cast<AIFireArgs*>(record->args);
    args->target = target;
    args->duration = duration;
    args->pauseLength = pause;
    args->pauseCountdown = -1;
    args->reloadByInput = reload;
    HumanAI_PushAction(start, record, flags);
    return result;
}
ScriptValue* AICombat_NativeFireAtNode(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AICombat_PushFire(result, ctx, AIAction_FireAtNodeStart);
}
ScriptValue* AICombat_NativeFireAtTask(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AICombat_PushFire(result, ctx, AIAction_FireAtTaskStart);
}

// The natives that take only the flags and push an empty record.
ScriptValue* AICombat_PushPlain(ScriptValue* result, ScriptCallContext* ctx, AIActionHandler start) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    if (AIActionRecord* record = AINatives_TakeRecord(AINatives_CurrentAI())) HumanAI_PushAction(start, record, flags);
    return result;
}
ScriptValue* AICombat_NativeCombatIdle(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AICombat_PushPlain(result, ctx, AIAction_CombatIdleStart);
}
ScriptValue* AICombat_NativeOffensiveCombat(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AICombat_PushPlain(result, ctx, AIAction_OffensiveCombatStart);
}
ScriptValue* AICombat_NativeDefensiveCombat(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AICombat_PushPlain(result, ctx, AIAction_DefensiveCombatStart);
}

// AIAction_EnemyDetection (flags): nothing when the first enemy entry has no
// target or its target cannot be detected now.
ScriptValue* AICombat_NativeEnemyDetection(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    HumanAI* ai = AIScript_Context.ai;
    if (ai == nullptr || ai->detector.enemies.head == nullptr || List_IsEmpty(&ai->detector.enemies)) {
        return result;
    }
    QTask* task = AIDetection_EntryTask(AIDetection_EntryOf(List_Head(&ai->detector.enemies)));
    if (task == nullptr) return result;
    AIDetectionInfo info{};
    info.inWorld = 1;
    Task_SendEvent(task, AIDetection_GetDetectionInfo_Event, &info);
    if (!info.inWorld) return result;
    return AICombat_PushPlain(result, ctx, AIAction_EnemyDetectionStart);
}

// AIAction_KickGrenade (flags): the event's position and its second task (the grenade).
ScriptValue* AICombat_NativeKickGrenade(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    HumanAIQueuedEvent* event = HumanAI_GetCurrentEvent();
    QTask* grenade = event != nullptr ? QTaskRef_GetTask(event->secondTask) : nullptr;
    if (grenade == nullptr) return result;
    AIActionRecord* record = AINatives_TakeRecord(AINatives_CurrentAI());
    if (record == nullptr) return result;
    AIKickGrenadeArgs* args = reinterpret_cast<AIKickGrenadeArgs*>(record->args);
    args->position = event->position;
    args->node = -1;
    if (AIActionEntry* entry = HumanAI_PushAction(AIAction_KickGrenadeStart, record, flags)) {
        args->grenade = Task_NewRef(grenade);
        (void)entry;
    }
    return result;
}

struct AICombatNative {
    const char* name;
    ScriptNative fn;
    AIActionHandler start;  // the action it queues, named after it for the play tool
};
const AICombatNative aicombat_natives[] = {
    {"AIAction_FireAtNode", AICombat_NativeFireAtNode, AIAction_FireAtNodeStart},
    {"AIAction_FireAtTask", AICombat_NativeFireAtTask, AIAction_FireAtTaskStart},
    {"AIAction_CombatIdle", AICombat_NativeCombatIdle, AIAction_CombatIdleStart},
    {"AIAction_OffensiveCombat", AICombat_NativeOffensiveCombat, AIAction_OffensiveCombatStart},
    {"AIAction_DefensiveCombat", AICombat_NativeDefensiveCombat, AIAction_DefensiveCombatStart},
    {"AIAction_EnemyDetection", AICombat_NativeEnemyDetection, AIAction_EnemyDetectionStart},
    {"AIAction_KickGrenade", AICombat_NativeKickGrenade, AIAction_KickGrenadeStart},
};

}  // namespace

// --- What the action natives share ----------------------------------------------------------

Human* AIActions_Human(HumanAI* ai) {
    if (ai == nullptr || ai->human == nullptr || !Human_IsHuman(ai->human)) return nullptr;
    return reinterpret_cast<Human*>(ai->human);
}

bool AIActions_IsWorldObject(QTask* task) { return task != nullptr && TaskType_IsA(task->type, QObj_GetTypeID()); }

Vec3d AIActions_Position(QTask* task) { return reinterpret_cast<const QObj*>(task)->position; }

bool AIActions_HasRecord(HumanAI* ai, AIActionEntry* entry) {
    if (entry->record != nullptr) return true;
    HumanAI_FinishAction(ai, entry);
    return false;
}

// --- Start handlers --------------------------------------------------------------------------

void AIAction_FireAtNodeStart(HumanAI* ai, AIActionEntry* entry) {
    AICombat_FireStart(ai, entry, AICombat_FireAtNodeUpdate);
}
void AIAction_FireAtTaskStart(HumanAI* ai, AIActionEntry* entry) {
    AICombat_FireStart(ai, entry, AICombat_FireAtTaskUpdate);
}

int32_t AICombatIdle_FixedPhase(HumanAI* ai) {
    int32_t id = ai->human != nullptr ? LevelQTaskID_Find(ai->human) : -1;
    if (id < 0) id = LevelQTaskID_Find(&ai->task);
    uint32_t n = uint32_t(std::abs(id < 0 ? 0 : id));
    uint32_t sum = 0;
    for (; n != 0; n /= 10) sum += n % 10;
    return (sum & 1u) != 0 ? AICOMBATIDLE_PHASE_CROUCH : AICOMBATIDLE_PHASE_DONE;
}

/*
AIAction_CombatIdleStart: the first AI of a squad to hold a combat position
with a target in sight (and no missile weapon) starts the posture test at
lying height and marks the whole squad; the others start at crouching
height or keep standing, by a parity fixed for each AI.
*/
void AIAction_CombatIdleStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AICombatIdleArgs* args = AIActions_Args<AICombatIdleArgs>(entry);
    if ((ai->Flags & HUMANAI_FLAG_COMBAT_IDLE) != 0 || HumanAI_GetNearestTarget(ai, true) == nullptr ||
        HumanAI_HasMissileWeapon(ai)) {
        args->phase = AICombatIdle_FixedPhase(ai);
    } else {
        AICombat_SetSquadCombatIdle(ai);
        args->phase = AICOMBATIDLE_PHASE_PRONE;
        ai->nFlankTimer = 0;
    }
    args->posture = AICOMBATIDLE_POSTURE_STAND;
    args->previous = AICOMBATIDLE_POSTURE_STAND;
    entry->update = AICombat_CombatIdleUpdate;
    entry->end = AICombat_CombatIdleEnd;
    ai->nDestinationNode = ai->nCurrentNodeIndex;
}

void AIAction_OffensiveCombatStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AIOffensiveCombatArgs>(entry)->approachNode = -1;
    entry->update = AICombat_OffensiveUpdate;
}

void AIAction_DefensiveCombatStart(HumanAI*, AIActionEntry* entry) { entry->update = AICombat_DefensiveUpdate; }

void AIAction_EnemyDetectionStart(HumanAI*, AIActionEntry* entry) { entry->update = AICombat_EnemyDetectionUpdate; }

/*
AIAction_KickGrenadeStart: stands by the grenade (the node nearest it) and
holds the stack until an event replaces the action; the grenade's
reference goes with the action.
*/
void AIAction_KickGrenadeStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    entry->end = AICombat_KickGrenadeEnd;
    AIKickGrenadeArgs* args = AIActions_Args<AIKickGrenadeArgs>(entry);
    GraphNodeRecord* node = nullptr;
    Graph* graph = AICombat_Graph(ai);
    if (graph == nullptr || !AIGraph_FindNearestNode(graph, &node, &args->position, 0) || node == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->node = node->id;
    entry->update = AICombat_Hold;
}

void AIAction_MannedGunStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AIMannedGunArgs>(entry)->stepsWithoutTarget = 0;
    entry->update = AICombat_MannedGunUpdate;
    entry->end = AICombat_MannedGunEnd;
}

void AIAction_OfferMannedGun(HumanAI* ai) {
    AIActionRecord* record = HumanAI_TakeActionRecord(ai);
    if (record == nullptr) return;
    AIActionEntry* entry = HumanAI_AllocAction(ai);
    if (entry == nullptr) {
        HumanAI_ReturnActionRecord(ai, record);
        return;
    }
    std::memset(record->args, 0, sizeof(record->args));
    entry->start = AIAction_MannedGunStart;
    entry->record = record;
    entry->flags = AIACTIONFLAG_PUSHABLE;
    entry->startDelay = 0;
    entry->eventPriority = HumanAI_GetEventRank(ai, AIEVENT_SEENSOMETHING);
    HumanAI_OfferAction(ai, entry);
}

// --- Registration ----------------------------------------------------------------------------

void AICombatActions_RegisterNatives() {
    for (const AICombatNative& n : aicombat_natives) {
        Script_RegisterIntFunction(n.name, n.fn, -1);
        HumanAI_NameAction(n.start, n.name);
    }
    HumanAI_NameAction(AIAction_MannedGunStart, "MannedGun");
}

void AICombatActions_RemoveNatives() {
    for (const AICombatNative& n : aicombat_natives) {
        ScriptSymbol* symbol = nullptr;
        if (Script_FindSymbol(n.name, &symbol)) Script_RemoveSymbol(n.name);
    }
}
