// Humans: the player's jump (36), fall (37), hit reaction (54) and death
// (55, also 22). In the air the body moves by its speed, to which the
// airborne step (the damage module's) adds gravity and in-air control
// each step; landing chooses the next ground state by the pose and keys.
#include "humans/playerair.h"

#include <cmath>

#include "core/qtask.h"
#include "core/random.h"
#include "environment/water.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "net/localmode.h"
#include "objects/levelobjects.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "world/animcontroller.h"
#include "world/gamematerial.h"

namespace {

// Cross-fade of the jump, hit and death animations, seconds; the upper body is let go over 0.4 s.
constexpr float HPAIR_FADE = 0.2f;
constexpr float HPAIR_UPPER_RELEASE = 0.4f;
// The death's camera mode (the body seen from outside).
constexpr int32_t HPAIR_DEATH_CAMERA = 5;
// Animation position units a second, and the base step of a controller.
constexpr float HPAIR_TICKS = 4800.0f;
constexpr float HPAIR_BASE_STEP = 160.0f;
// The hit table's columns of the standing hit reactions (words 2 to 4 of a
// row whose word 0 is the multiplier).
constexpr int32_t HPAIR_HIT_FIRST_COLUMN = 2;
constexpr int32_t HPAIR_HIT_COLUMNS = 3;
// Death kinds to choose from standing and kneeling.
constexpr uint32_t HPAIR_STAND_DEATHS = 8;
constexpr uint32_t HPAIR_KNEEL_DEATHS = 6;
// The local mode that leaves a death's mode switch alone.
constexpr int32_t HPAIR_MODE_NO_SWITCH = 9;

HumanPlayer* HPAir_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }

bool HPAir_Swimming(int32_t state) { return state == HPSTATE_SWIM_FORWARD || state == HPSTATE_SWIM_TREAD; }
bool HPAir_InAir(int32_t state) { return state == HPSTATE_JUMP || state == HPSTATE_FALL; }

// The ground state of a pose: standing, kneeling or lying still.
int32_t HPAir_RestState(int32_t pose) {
    return pose == 1 ? HPSTATE_KNEEL : pose == 2 ? HPSTATE_LIE : HPSTATE_STAND;
}

void HPAir_StopBody(Human* h) {
    h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
}

// Deep water under a falling body: the splash, then treading water.
bool HPAir_DeepWater(StateRecord* record, QTask* task, HumanPlayer* p) {
    if (!(record->bStateSignal & HPSIGNAL_DEEP_WATER)) {
        return false;
    }
    HumanPlayer_PlayBodySound(p, "water_land_02");
    StateRecord_SetState(record, task, HPSTATE_SWIM_TREAD);
    return true;
}

// --- Jump ----------------------------------------------------------------------------------------

/*
=============
HPAir_JumpLanding

The ground state after a jump: kneeling on with the keys held (forward,
back, right, left, else still), or standing on in the gait the walk mode
gives; a landing that left the damage at the maximum dies.
=============
*/
int32_t HPAir_JumpLanding(const Human* h, int32_t signal) {
    if (!(h->damage.damage < h->damage.maxDamage)) {
        return HPSTATE_DEATH;
    }
    const bool f = signal & HPSIGNAL_FORWARDS, b = signal & HPSIGNAL_BACKWARDS;
    const bool r = signal & HPSIGNAL_RIGHT, l = signal & HPSIGNAL_LEFT;
    if (h->ePose == 1) {
        return f ? HPSTATE_KNEEL_FORWARD : b ? HPSTATE_KNEEL_BACKWARD : r ? HPSTATE_KNEEL_RIGHT
             : l ? HPSTATE_KNEEL_LEFT : HPSTATE_KNEEL;
    }
    if (signal & HPSIGNAL_WALK_MODE) {
        return f ? HPSTATE_WALK_FORWARD : b ? HPSTATE_WALK_BACKWARD : r ? HPSTATE_WALK_RIGHT
             : l ? HPSTATE_WALK_LEFT : HPSTATE_STAND;
    }
    return f ? HPSTATE_RUN_FORWARD : b ? HPSTATE_RUN_BACKWARD : r ? HPSTATE_RUN_RIGHT : l ? HPSTATE_RUN_LEFT
                                                                                      : HPSTATE_STAND;
}

void HPAir_JumpUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    HumanPlayer_ApplyFallDamage(h);
    if (h->tSpeed.z <= 0.0f) {
        h->stepHeight = HPAIR_STEP_HEIGHT;
    }
    const int32_t signal = record->bStateSignal;
    HumanPlayer_SetPrecisionType(p, (signal & HPSIGNAL_CROUCH) ? HPAIR_PRECISION_JUMP_CROUCH : HPAIR_PRECISION_JUMP);
    if (HPAir_DeepWater(record, task, p)) {
        return;
    }
    if (!(signal & HPSIGNAL_ON_GROUND)) {
        return;
    }
    HumanPlayer_PlayLandingSound(p);
    const int32_t next = HPAir_JumpLanding(h, signal);
    if (next == HPSTATE_DEATH) {
        Human_Die(h);
    }
    StateRecord_SetState(record, task, next);
}

/*
=============
HPAir_JumpEnter

No jump from an elevator. Otherwise the jump's animation (crouched from
kneeling), its sound, the step's movement plus the upward jump speed as
the body's speed, and the ground let go of: no step-up while rising.
=============
*/
void HPAir_JumpEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    p->nSpeedHack = 0;
    if (Elevator_IsElevator(QTaskRef_GetTask(h->ptGroundQTaskRef))) {
        StateRecord_SetState(record, task, HPSTATE_STAND);
        return;
    }
    const bool crouched = h->ePose == 1;
    HumanAnim_PlayWeaponAnim(crouched ? HPAIR_KIND_CROUCH_JUMP : HPAIR_KIND_RUNNING_JUMP, h, 0.0f, HPAIR_FADE);
    HumanPlayer_SetPrecisionType(p, crouched ? HPAIR_PRECISION_JUMP_CROUCH : HPAIR_PRECISION_JUMP);
    HumanPlayer_PlayBodySound(p, "jump_1");
    h->tSpeed = h->stepMovement;
    h->tSpeed.z += HumanPlayer_GetSettings()->upwardJumpSpeed;
    record->bStateSignal &= ~HPSIGNAL_ON_GROUND;
    h->State.bStateSignal &= ~HPSIGNAL_ON_GROUND;
    Human_ClearGroundIfAny(h);
    h->groundProbe.object = nullptr;
    h->stepHeight = 0.0f;
    StateRecord_SetHandler(record, HPAir_JumpUpdate);
}

// Leaving the jump, however: the body's speeds stop and the step height is back.
void HPAir_JumpLeave(StateRecord*, QTask* task) {
    Human* h = &HPAir_Player(task)->human;
    HPAir_StopBody(h);
    h->stepHeight = HPAIR_STEP_HEIGHT;
}

// --- Fall ----------------------------------------------------------------------------------------

void HPAir_FallUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    HumanPlayer_ApplyFallDamage(h);
    if (HPAir_DeepWater(record, task, p)) {
        return;
    }
    if (!(record->bStateSignal & HPSIGNAL_ON_GROUND)) {
        return;
    }
    HumanPlayer_PlayLandingSound(p);
    HPAir_StopBody(h);
    if (h->damage.damage < h->damage.maxDamage) {
        StateRecord_SetState(record, task, HPAir_RestState(h->ePose));
        return;
    }
    Human_Die(h);
    StateRecord_SetState(record, task, HPSTATE_DEATH);
}

// A fall without a jump: the pose's still animation at once, the step's movement as the body's speed.
void HPAir_FallEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    HumanAnim_PlayWeaponAnim(HPAir_RestState(h->ePose), h, 0.0f, 0.0f);
    h->tSpeed = h->stepMovement;
    HumanPlayer_SetPrecisionType(p, HPAIR_PRECISION_FALL);
    StateRecord_SetHandler(record, HPAir_FallUpdate);
}

// --- Hit -------------------------------------------------------------------------------------------

void HPAir_HitUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    HumanPlayer_SteerVelocity(p, 0.0f, HPAIR_HIT_STEER, 0.0f, HPAIR_HIT_STEER);
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_DIED) {
        StateRecord_SetState(record, task, HPSTATE_DEATH);
    } else if (signal & HPSIGNAL_ANIM_ENDED) {
        StateRecord_SetState(record, task, HPAir_RestState(p->human.ePose));
    }
}

// The standing hit reaction of the part last hit: one of the row's columns 2 to 4.
int32_t HPAir_StandingHitKind(const Human* h, uint32_t r) {
    const HumanHitTable* table = h->damage.hitTable;
    int32_t part = h->damage.lastHitBodyPart;
    if (part < 0 || part >= HUMANBODYPART_COUNT) {
        part = HUMANBODYPART_CHEST;  // no part hit yet: the body's middle
    }
    if (table == nullptr) {
        return HPSTATE_HIT;
    }
    const int32_t column = int32_t(r % uint32_t(HPAIR_HIT_COLUMNS)) + HPAIR_HIT_FIRST_COLUMN;
    return table->rows[part].reactions[column - 1];
}

/*
=============
HPAir_HitEnter

The short hit reaction: the pose's hit animation (standing: by the part
last hit), paced to last 7.5 steps (0.25 s) whatever its length; the upper
body let go.
=============
*/
void HPAir_HitEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    RandomState* random = Game_GetLevelRandom();
    const uint32_t r = random != nullptr ? Random_Next(random) : 0;
    const int32_t kind = h->ePose == 0 ? HPAir_StandingHitKind(h, r)
                         : h->ePose == 1 ? HPAIR_KIND_KNEEL_HIT
                                         : HPAIR_KIND_LIEFLAT_HIT;
    HumanAnim_PlayWeaponAnim(kind, h, 0.0f, HPAIR_FADE);
    if (AnimController* main = h->anim.pMainAnimController) {
        main->step = HumanPlayer_HitAnimStep(AnimController_GetLength(main));
    }
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    HumanAnim_ReleaseUpperBody(h, HPAIR_UPPER_RELEASE);
    HumanPlayer_SetPrecisionType(p, HPAIR_PRECISION_HIT);
    StateRecord_SetHandler(record, HPAir_HitUpdate);
}

// --- Death -----------------------------------------------------------------------------------------

/*
=============
HPAir_AfterDeathUpdate

The dead player: the death animation's end is noted. In a network game the
player's mode turns dead once (unless the mode says otherwise); what the
player then waits in belongs to the multiplayer waiting state.
=============
*/
void HPAir_AfterDeathUpdate(StateRecord* record, QTask* task) {
    Human* h = &HPAir_Player(task)->human;
    if (record->bStateSignal & HPSIGNAL_ANIM_ENDED) {
        h->isDeathAnimationDone = 1;
    }
    if (Game_GetMode() != 1) {
        return;
    }
    const int32_t mode = NetManager_GetLocalMode();
    if (mode != HPAIR_MODE_NO_SWITCH && mode != NETMANAGER_MODE_DEAD && mode != NETMANAGER_MODE_SELECTSKIN) {
        NetManager_SetLocalMode(NETMANAGER_MODE_DEAD);
    }
}

void HPAir_DeathUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_ANIM_ENDED) {
        h->isDeathAnimationDone = 1;
    }
    if (HPAir_Swimming(record->nStatePreviousState)) {
        if (!(signal & HPSIGNAL_ANIM_ENDED)) {
            return;
        }
    } else {
        HumanPlayer_ApplyFallDamage(h);
        if (!(h->State.bStateSignal & HPSIGNAL_ON_GROUND) && !h->isBodySettled) {
            return;
        }
        HPAir_StopBody(h);
    }
    if (Game_GetMode() != 1 && h->pWeaponHandler != nullptr) {
        WeaponHandler_Clear(h->pWeaponHandler);
    }
    StateRecord_SetHandler(record, HPAir_AfterDeathUpdate);
}

/*
=============
HPAir_DeathEnter

Dying: the death animation (swimming, in the air, or by the pose at
random), the body locked upright in place, the weapon let go, a death cry;
the body keeps its momentum.
=============
*/
void HPAir_DeathEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPAir_Player(task);
    Human* h = &p->human;
    WeaponHandler* handler = h->pWeaponHandler;
    if (handler != nullptr) {
        WeaponHandler_SetZoom(handler, 0);
    }
    const int32_t previous = record->nStatePreviousState;
    RandomState* random = Game_GetLevelRandom();
    int32_t kind = HPAIR_KIND_LIEFLAT_DEATH;
    if (HPAir_Swimming(previous)) {
        kind = HPAIR_KIND_SWIM_DEATH;
    } else if (HPAir_InAir(previous)) {
        kind = HPAIR_KIND_DEATH_FALLING;
    } else if (h->ePose == 0) {
        kind = HPAIR_KIND_STAND_DEATH_FIRST + int32_t(random != nullptr ? Random_Range(random, HPAIR_STAND_DEATHS) : 0);
    } else if (h->ePose == 1) {
        kind = HPAIR_KIND_KNEEL_DEATH_FIRST + int32_t(random != nullptr ? Random_Range(random, HPAIR_KNEEL_DEATHS) : 0);
    }
    HumanAnim_PlayWeaponAnim(kind, h, 0.0f, HPAIR_FADE);
    h->ePose = 0;
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    HumanAnim_ReleaseUpperBody(h, HPAIR_UPPER_RELEASE);
    HumanPlayer_SetPrecisionType(p, 0);
    h->isRotateUpperBody = 0;
    p->isLockAction = 1;
    h->eHumanCameraMode = HPAIR_DEATH_CAMERA;
    if (HumanView* view = reinterpret_cast<HumanView*>(h->pHumanView)) {
        view->isLockOrientation = 1;
    }
    h->isLockOrientation = 1;
    if (handler != nullptr) {
        handler->slots[0].releasePending = 0;
        handler->slots[1].releasePending = 0;
        handler->firingState = 0;
    }
    Human_PlaySoundVariant(h, "player_death_", 3);
    h->tSpeed = h->tTotalSpeed;
    StateRecord_SetHandler(record, HPAir_DeathUpdate);
}

}  // namespace

int32_t HumanPlayer_HitAnimStep(int32_t length) {
    if (length <= 0) {
        return int32_t(HPAIR_BASE_STEP);
    }
    return int32_t(float(length) * 4.0f * HPAIR_BASE_STEP / HPAIR_TICKS + 0.5f);
}

/*
=============
HumanPlayer_PlayLandingSound

In water the water's landing sound; on dry ground the landing sound of the
ground's game material, if the probe found one.
=============
*/
void HumanPlayer_PlayLandingSound(HumanPlayer* player) {
    Human* h = &player->human;
    float depth = 0.0f;
    int water = -1;
    if (Water_FindContaining(&h->bone.model.base.obj.position, &depth, &water) != 0) {
        HumanPlayer_PlayBodySound(player, "water_land_01");
        return;
    }
    const GameMaterial* material = static_cast<const GameMaterial*>(h->groundProbe.material);
    if (material != nullptr && material->landSound[0] != '\0') {
        HumanPlayer_PlayBodySound(player, material->landSound);
    }
}

void PlayerAir_InstallStates(StateRecordFn* enter, StateRecordFn* leave) {
    enter[HPSTATE_JUMP] = HPAir_JumpEnter;
    leave[HPSTATE_JUMP] = HPAir_JumpLeave;
    enter[HPSTATE_FALL] = HPAir_FallEnter;
    enter[HPSTATE_HIT] = HPAir_HitEnter;
    enter[HPSTATE_DEATH] = HPAir_DeathEnter;
    enter[HPSTATE_SWIM_DEATH] = HPAir_DeathEnter;
}
