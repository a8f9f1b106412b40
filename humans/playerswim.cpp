// Humans: the player's swimming states. The shared enter handler puts the
// weapon away on entering the water and sets the body afloat; the tread and
// swim updates hold the body at 1.4 m of wading depth, move it by direct
// displacement, play one stroke sound per stroke, keep objects within
// reach usable, and on touching ground in shallower water raise the weapon
// and stand the player up.
#include "humans/playerswim.h"

#include <cmath>

#include "core/qtask.h"
#include "environment/water.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "humans/playeraction.h"
#include "humans/playerlowpose.h"
#include "humans/playerstates.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// Cross-fade of the swimming animations, seconds.
constexpr float HPSWIM_FADE = 0.2f;
// An upper-body animation blends back to the main one over 0.4 s (1920 ticks).
constexpr float HPSWIM_UPPER_RELEASE = 0.4f;
// The first-person animation of the weapon going down (forwards) and coming up (backwards).
constexpr int32_t HPSWIM_WEAPON_ANIM_DOWN = 2;
// The activation query of a swimmer: all round, with the usual reach.
constexpr float HPSWIM_ACTIVATE_CONE = 3.1415927f;
constexpr float HPSWIM_ACTIVATE_RANGE = 6.0f;

HumanPlayer* PlayerSwim_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
HumanView* PlayerSwim_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }

bool PlayerSwim_IsSwimState(int32_t state) { return state >= HPSTATE_SWIM_FORWARD && state <= HPSTATE_SWIM_TREAD; }

// The eye's vertical peek offset (0.5 m up in the water, 0 on land); its speed stops.
void PlayerSwim_SetEyeRise(HumanPlayer* p, float rise) {
    if (HumanView* view = PlayerSwim_View(p)) {
        view->tPeekSpeed.z = 0.0f;
        view->tPeekOffset.z = rise;
    }
}

/*
=============
PlayerSwim_HoldDepth

The body floats at 1.4 m of wading depth: further off than the tolerance,
it is moved there at once and its steered velocity stops. Going down (the
water became shallower under a body still afloat), it stops on the ground
the last probe found below it rather than pass through it.
=============
*/
void PlayerSwim_HoldDepth(HumanPlayer* p) {
    Human* h = &p->human;
    const float d = h->wadingDepth - HPSWIM_DEPTH;
    if (std::fabs(d) > HPSWIM_DEPTH_TOLERANCE) {
        double move = double(d);
        if (move < 0.0 && h->groundProbe.hit && h->vDistanceToGround >= 0.0 && -move > h->vDistanceToGround) {
            move = -h->vDistanceToGround;
        }
        Vec3d to = *Human_GetPosition(h);
        to.z += move;
        Human_MoveTo(h, &to);
        p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
    }
}

/*
=============
PlayerSwim_LeaveWater

Feet on ground in water shallower than 1.4 m: the eye comes down, a
weapon picked up in the water is drawn, the held weapon is raised on the
upper body and in first person, the weapon machine goes back to work and
the player stands. True when the player left the water.
=============
*/
bool PlayerSwim_LeaveWater(StateRecord* record, QTask* task, HumanPlayer* p) {
    Human* h = &p->human;
    if (!(h->wadingDepth < HPSWIM_DEPTH) || !(record->bStateSignal & HPSIGNAL_ON_GROUND)) {
        return false;
    }
    PlayerSwim_SetEyeRise(p, 0.0f);
    if (p->weaponValues[HPWEAPON_TAKE] != 0) {
        const WeaponType* weapon = WeaponType_GetFromID(p->weaponValues[HPWEAPON_TAKE_ID]);
        if (weapon != nullptr && h->pWeaponHandler != nullptr) {
            WeaponHandler_Activate(h->pWeaponHandler, weapon->weaponId, 0);
        }
        p->weaponValues[HPWEAPON_TAKE] = 0;
    }
    HumanPlayer_SetUpperBody(p, HPUPPER_DRAW);
    HumanPlayer_PlayWeaponAnim(p, HPSWIM_WEAPON_ANIM_DOWN, 0, 1);
    StateRecord_SetHandler(&p->Action, HumanPlayer_ActionDrawUpdate);
    p->isSwimming = 0;
    p->isLockAction = 0;
    StateRecord_SetState(record, task, HPSTATE_STAND);
    return true;
}

// Death in the water: the weapon machine is let go; the death state floats the body.
bool PlayerSwim_Died(StateRecord* record, QTask* task, HumanPlayer* p) {
    if (!(record->bStateSignal & HPSIGNAL_DIED)) {
        return false;
    }
    p->isLockAction = 0;
    StateRecord_SetState(record, task, HPSTATE_DEATH);
    return true;
}

// Treading water: held at depth, left by the ground, death or one of Forwards and Backwards alone.
void PlayerSwim_TreadUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerSwim_Player(task);
    HumanPlayer_SwimFindActivation(p);
    PlayerSwim_HoldDepth(p);
    if (PlayerSwim_LeaveWater(record, task, p) || PlayerSwim_Died(record, task, p)) {
        return;
    }
    const bool forwards = (record->bStateSignal & HPSIGNAL_FORWARDS) != 0;
    const bool backwards = (record->bStateSignal & HPSIGNAL_BACKWARDS) != 0;
    if (forwards && !backwards) {
        StateRecord_SetState(record, task, HPSTATE_SWIM_FORWARD);
    } else if (backwards && !forwards) {
        StateRecord_SetState(record, task, HPSTATE_SWIM_BACKWARD);
    }
}

/*
=============
PlayerSwim_MoveUpdate

Swimming forward or backward: a stroke sound when a stroke begins, the
depth hold, a displacement straight ahead (1.2 m/s) or straight back
(0.6 m/s); then leaving the water, death, and the keys: only the other
key swims the other way, anything but this state's key alone treads water.
=============
*/
void PlayerSwim_MoveUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerSwim_Player(task);
    Human* h = &p->human;
    HumanPlayer_SwimFindActivation(p);
    if (record->bStateSignal & HPSIGNAL_TRIGGER_STOP) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
        Human_PlaySwimSound(h);
    }
    PlayerSwim_HoldDepth(p);
    const bool forwards = (record->bStateSignal & HPSIGNAL_FORWARDS) != 0;
    const bool backwards = (record->bStateSignal & HPSIGNAL_BACKWARDS) != 0;
    if (forwards) {
        Human_SetDeltaFromHeading(h, HPSWIM_FORWARD_SPEED, 0.0f);
    } else if (backwards) {
        Human_SetDeltaFromHeading(h, HPSWIM_BACKWARD_SPEED, 3.1415927f);
    }
    if (PlayerSwim_LeaveWater(record, task, p) || PlayerSwim_Died(record, task, p)) {
        return;
    }
    const int32_t state = record->nStateState;
    if (state == HPSTATE_SWIM_FORWARD && backwards && !forwards) {
        StateRecord_SetState(record, task, HPSTATE_SWIM_BACKWARD);
    } else if (state == HPSTATE_SWIM_BACKWARD && forwards && !backwards) {
        StateRecord_SetState(record, task, HPSTATE_SWIM_FORWARD);
    } else if (forwards == backwards) {
        StateRecord_SetState(record, task, HPSTATE_SWIM_TREAD);
    }
}

// The weapon handler stops firing, falls silent and leaves its zoom; the view's zoom goes too.
void PlayerSwim_StopWeapon(HumanPlayer* p) {
    WeaponHandler* handler = p->human.pWeaponHandler;
    if (handler != nullptr) {
        if (handler->firingState != 0) {
            WeaponHandler_SetReleasePending(handler, 0);
            WeaponHandler_SetReleasePending(handler, 1);
            handler->firingState = 0;
        }
        WeaponHandler_DeleteObjects(handler);
        WeaponHandler_SetZoom(handler, 0);
    }
    if (HumanView* view = PlayerSwim_View(p)) {
        HumanView_ResetZoom(view);
    }
}

/*
=============
PlayerSwim_Enter

The shared entry of the three swimming states. The eye rises, the weapon
stops; the state's animation plays. Coming from outside the water, the
weapon machine is held busy and the weapon goes down. The body leaves its
ground, stops, and floats (its ground probe no longer pulls it onto a
floor below); the upper body lets go. Treading stirs the water; swimming
starts a stroke.
=============
*/
void PlayerSwim_Enter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerSwim_Player(task);
    Human* h = &p->human;
    const int32_t state = record->nStateState;
    PlayerSwim_SetEyeRise(p, HPSWIM_EYE_RISE);
    PlayerSwim_StopWeapon(p);
    HumanAnim_PlayWeaponAnim(state, h, 0.0f, HPSWIM_FADE);
    if (!PlayerSwim_IsSwimState(record->nStatePreviousState)) {
        StateRecord_SetHandler(&p->Action, HumanPlayer_ActionBusyUpdate);
        HumanPlayer_PlayWeaponAnim(p, HPSWIM_WEAPON_ANIM_DOWN, 0, 0);
    }
    h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    record->bStateSignal &= ~HPSIGNAL_ON_GROUND;
    Human_SetGroundObject(h, nullptr);
    h->isGroundRigidObj = 0;
    h->groundProbe.object = nullptr;
    h->stepHeight = HPSWIM_STEP_HEIGHT;
    p->isLockAction = 1;
    p->isSwimming = 1;
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    if (h->anim.isUpperBodyAnim) {
        HumanAnim_ReleaseUpperBody(h, HPSWIM_UPPER_RELEASE);
    }
    if (state == HPSTATE_SWIM_TREAD) {
        StateRecord_SetHandler(record, PlayerSwim_TreadUpdate);
        if (h->waterBody >= 0) {
            Water_Disturb(Human_GetPosition(h), h->waterBody, int(h->isRunning));
        }
    } else {
        record->bStateSignal |= HPSIGNAL_TRIGGER_STOP;
        StateRecord_SetHandler(record, PlayerSwim_MoveUpdate);
    }
}

// Any way out of the swimming states gives the ground probe its usual step height back.
void PlayerSwim_Leave(StateRecord*, QTask* task) { PlayerSwim_Player(task)->human.stepHeight = HPLOW_STEP_HEIGHT; }

}  // namespace

void PlayerSwim_InstallStates(StateRecordFn* enter, StateRecordFn* leave) {
    for (int32_t n = HPSTATE_SWIM_FORWARD; n <= HPSTATE_SWIM_TREAD; n++) {
        enter[n] = PlayerSwim_Enter;
        leave[n] = PlayerSwim_Leave;
    }
}

/*
=============
HumanPlayer_SwimFindActivation

Objects within reach of the swimmer's eye are asked whether they can be
used (all round, reach 6); the one that answers becomes the activation
target, so that a ladder out of the water can be grabbed.
=============
*/
void HumanPlayer_SwimFindActivation(HumanPlayer* player) {
    Human* h = &player->human;
    Human_SetActivationTarget(h, nullptr);
    CubeWorld* world = h->bone.model.world != nullptr ? h->bone.model.world : Game_GetCurrentWorld();
    const uint16_t event = ObjMsg_GetEvaluateActivateEvent();
    if (world == nullptr || event >= QTASK_MAX_EVENTS) {
        return;
    }
    HumanActivateQuery q{};
    q.human = &h->bone.model.base.obj.task;
    const HumanView* view = PlayerSwim_View(player);
    q.eyePosition = view != nullptr ? view->tPos : *Human_GetPosition(h);
    q.eyeOrientation = view != nullptr ? view->tOrientation : *Human_GetOrientation(h);
    q.bodyOrientation = *Human_GetOrientation(h);
    q.coneHorizontal = HPSWIM_ACTIVATE_CONE;
    q.coneVertical = HPSWIM_ACTIVATE_CONE;
    q.zero = 0;
    q.range = HPSWIM_ACTIVATE_RANGE;
    q.answer = nullptr;
    CubeWorld_QuerySphere(world, &q.eyePosition, event, &q, double(Human_GetFilingRadius(h)), 0xFFFFFFFFu);
    if (q.answer != nullptr) {
        Human_SetActivationTarget(h, q.answer);
    }
}
