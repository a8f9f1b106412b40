// Humans: the player's climbing states (45 to 51). A ladder is climbed a
// rung at a time between the stop triggers of its animation, at 1.75 times
// the animation's pace with sounds and a noise for the AI, or at its own
// pace and silently in walk mode; the top is left and entered by their own
// animations; Activate slides down to the ladder's foot. A fence is climbed
// in one animation that shows its progress; a wire is moved along hand over
// hand or slid down under gravity.
#include "humans/playerclimb.h"

#include <cstdio>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerdamage.h"
#include "humans/playerstates.h"
#include "menus/actionmenu.h"
#include "world/animcontroller.h"
#include "world/objmessages.h"

namespace {

// An upper-body animation blends back to the main one over 0.4 s.
constexpr float HPCLIMB_UPPER_RELEASE = 0.4f;
// The action menu's display state during an activity.
constexpr int32_t HPCLIMB_MENU_DISPLAY = 10;
// Animation ticks a second, and steps a second.
constexpr int32_t HPCLIMB_TICKS = 4800;
constexpr int32_t HPCLIMB_STEP_RATE = 30;

// The body's own axes, as Human_MoveRelative takes them.
constexpr Vec3 HPCLIMB_UP{0.0f, 0.0f, 1.0f};
constexpr Vec3 HPCLIMB_FORWARD{0.0f, 1.0f, 0.0f};

HumanPlayer* PlayerClimb_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }
QTask* PlayerClimb_Task(HumanPlayer* p) { return &p->human.bone.model.base.obj.task; }
HumanView* PlayerClimb_View(HumanPlayer* p) { return reinterpret_cast<HumanView*>(p->human.pHumanView); }
bool PlayerClimb_Walk(const StateRecord* record) { return (record->bStateSignal & HPSIGNAL_WALK_MODE) != 0; }

void PlayerClimb_SavePose(HumanPlayer* p) {
    p->tStateContext[HPCLIMB_CONTEXT_SAVED_POSE] = uint8_t(p->human.ePose);
    p->human.ePose = 0;
}

// The free state of the pose held before the climb: kneeling, lying or standing.
int32_t PlayerClimb_PoseState(const HumanPlayer* p) {
    switch (HumanPlayer_GetClimbSavedPose(p)) {
    case 1:
        return HPSTATE_KNEEL;
    case 2:
        return HPSTATE_LIE;
    default:
        return HPSTATE_STAND;
    }
}

/*
=============
PlayerClimb_EnterCommon

What every climbing state does on entry: its own animation (the state's
kind) at its start, or at its end for the top's way on, with no
cross-fade; the upper body lets go and asks for nothing; precision type 0.
=============
*/
void PlayerClimb_EnterCommon(HumanPlayer* p, int32_t kind, bool atEnd) {
    Human* h = &p->human;
    if (atEnd) {
        HumanAnim_PlayWeaponAnimAtEnd(kind, h, 0.0f);
    } else {
        HumanAnim_PlayWeaponAnim(kind, h, 0.0f, 0.0f);
    }
    p->eCurrentUpperBody = 0;
    p->eRequestedUpperBody = 0;
    if (h->anim.isUpperBodyAnim) {
        HumanAnim_ReleaseUpperBody(h, HPCLIMB_UPPER_RELEASE);
    }
    HumanPlayer_SetPrecisionType(p, 0);
}

// The ladder in use: the activated object (the activation target is not
// looked for while an activity locks it), else the activation target.
QTask* PlayerClimb_Ladder(const Human* h) {
    if (QTask* used = QTaskRef_GetTask(h->activatedObject)) {
        return used;
    }
    return QTaskRef_GetTask(h->activationTarget);
}

// The ladder's noise for the AI, at the body.
void PlayerClimb_MakeLadderNoise(HumanPlayer* p) {
    AIEvent event{};
    event.type = HPCLIMB_NOISE_TYPE;
    event.team = Human_GetTeam(&p->human);
    event.flags = HPCLIMB_NOISE_FLAGS;
    event.range = HPCLIMB_NOISE_RANGE;
    event.position = Human_GetPosition(&p->human);
    event.source = PlayerClimb_Task(p);
    HumanAI_SendEventToAll(&event);
}

// Off the ladder at its foot: half a metre backwards as the step's movement,
// the end flag for the climbing update, and no ground object kept.
void PlayerClimb_StepOffBackwards(HumanPlayer* p) {
    Human_MoveRelative(&p->human, HPCLIMB_FORWARD, -HPCLIMB_OFF_BACK, 0);
    p->isDeInitClimbLadder = 1;
    Human_ClearGroundIfAny(&p->human);
}

// Over the top (of a ladder or a fence): 1.5 m ahead and 2 m up at once, at rest.
void PlayerClimb_PlaceOver(HumanPlayer* p) {
    Human* h = &p->human;
    const Matrix33& o = *Human_GetOrientation(h);
    const Vec3d& at = *Human_GetPosition(h);
    const Vec3d to{at.x + HPCLIMB_OVER_AHEAD * o.m[1] + HPCLIMB_OVER_UP * o.m[2],
                   at.y + HPCLIMB_OVER_AHEAD * o.m[4] + HPCLIMB_OVER_UP * o.m[5],
                   at.z + HPCLIMB_OVER_AHEAD * o.m[7] + HPCLIMB_OVER_UP * o.m[8]};
    Human_MoveTo(h, &to);
    p->steeredVelocity = Vec3{0.0f, 0.0f, 0.0f};
}

// Both activity sounds stop and their references go.
void PlayerClimb_DeleteActivitySounds(HumanPlayer* p) {
    Task_DeleteRef(&p->activitySound[0]);
    Task_DeleteRef(&p->activitySound[1]);
}

// --- Ladder climbing (45) ------------------------------------------------------------------------

/*
=============
PlayerClimb_LadderUpdate

One step on the ladder: at rest between rungs until a key moves the body a
rung up or down; a stop trigger ends the rung (counted, with its sound).
At the top the player gets off (47); backwards on the lowest rung he steps
off into the pose he had; Activate slides down; deep water lets go.

The body rests a little past the stop trigger that ended the last rung, so
the first step of a move back crosses that same trigger again: a trigger in
a move's first step is where the move began, not a rung reached, and is
let pass (else the count runs a rung ahead of the body).
=============
*/
void PlayerClimb_LadderUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    const bool walk = PlayerClimb_Walk(record);
    HumanPlayer_SteerVelocity(p, 0.0f, HPSTEER_RUN, 0.0f, HPSTEER_RUN);
    if (p->tStateContext[HPCLIMB_CONTEXT_MOVE_BEGUN] != 0) {
        p->tStateContext[HPCLIMB_CONTEXT_MOVE_BEGUN] = 0;
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
    }
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_TRIGGER_STOP) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
        HumanAnim_SetSpeed(h, 0.0f);
        p->nCurrentStep += p->nStepChange;
        p->nStepChange = 0;
        Human_PlayLadderSound(h);
    } else if ((signal & (HPSIGNAL_FORWARDS | HPSIGNAL_BACKWARDS)) != 0 && !walk) {
        PlayerClimb_MakeLadderNoise(p);
    }
    if (p->nStepChange == 0) {
        if (signal & HPSIGNAL_FORWARDS) {
            // The top's animation covers the last rungs: from there the player gets off.
            if (p->nCurrentStep + HPCLIMB_STEPS_BELOW_TOP >= p->nSteps) {
                StateRecord_SetState(record, task, HPSTATE_LADDER_EXIT_TOP);
                return;
            }
            p->nStepChange = 1;
            p->tStateContext[HPCLIMB_CONTEXT_MOVE_BEGUN] = 1;
        } else if (signal & HPSIGNAL_BACKWARDS) {
            if (p->nCurrentStep <= 0) {
                PlayerClimb_StepOffBackwards(p);
                StateRecord_SetState(record, task, PlayerClimb_PoseState(p));
                return;
            }
            p->nStepChange = -1;
            p->tStateContext[HPCLIMB_CONTEXT_MOVE_BEGUN] = 1;
        }
    }
    if (p->nStepChange != 0) {
        const bool down = p->nStepChange < 0;
        const float pace = walk ? 1.0f : HPCLIMB_RUN_PACE;
        HumanAnim_SetSpeed(h, down ? -pace : pace);
        HumanPlayer_LadderStep(h, down ? 1 : 0, walk ? HPCLIMB_WALK_FACTOR : HPCLIMB_RUN_FACTOR);
    }
    if (HPState_Pressed(h, HPCHANNEL_ACTIVATE)) {
        StateRecord_SetState(record, task, HPSTATE_LADDER_SLIDE);
        return;
    }
    if (signal & HPSIGNAL_DIED) {
        p->isDeInitClimbLadder = 1;
    }
    if (signal & HPSIGNAL_DEEP_WATER) {
        PlayerClimb_StepOffBackwards(p);
        HumanPlayer_PlayBodySound(p, "water_land_02");
        StateRecord_SetState(record, task, HPSTATE_SWIM_TREAD);
    }
}

// Entry: the eye's height offset goes, the body hangs still on the ladder in
// the climb's first frame; the pose held so far is kept for getting off.
void PlayerClimb_LadderEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    if (HumanView* view = PlayerClimb_View(p)) {
        view->tPeekSpeed.z = 0.0f;
        view->tPeekOffset.z = 0.0f;
    }
    p->isSwimming = 0;
    PlayerClimb_SavePose(p);
    PlayerClimb_EnterCommon(p, HPSTATE_LADDER_CLIMB, false);
    p->nStepChange = 0;
    p->tStateContext[HPCLIMB_CONTEXT_MOVE_BEGUN] = 0;
    HumanAnim_SetSpeed(&p->human, 0.0f);
    StateRecord_SetHandler(record, PlayerClimb_LadderUpdate);
}

// --- Getting on at the top (46) and off at the top (47) -------------------------------------------

// The way on at the top is the way off played backwards; past its start the
// body is on the ladder's top rung, 0.6 m higher than the animation began.
void PlayerClimb_EnterTopUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    HumanAnim_SetSpeed(h, PlayerClimb_Walk(record) ? -1.0f : -2.0f);
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_TRIGGER_STOP) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
        Human_PlayLadderSound(h);
    }
    if (signal & HPSIGNAL_ANIM_ENDED) {
        Human_MoveRelative(h, HPCLIMB_UP, HPCLIMB_TOP_DROP, 1);
        StateRecord_SetState(record, task, HPSTATE_LADDER_CLIMB);
        return;
    }
    if (signal & HPSIGNAL_DIED) {
        p->isDeInitClimbLadder = 1;
    }
}

void PlayerClimb_EnterTopEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    PlayerClimb_EnterCommon(p, HPSTATE_LADDER_ENTER_TOP, true);
    HumanAnim_SetSpeed(&p->human, -1.0f);
    StateRecord_SetHandler(record, PlayerClimb_EnterTopUpdate);
}

// Off at the top: past the animation's end the body stands 1.5 m ahead and
// 2 m up, in the pose it had before the climb.
void PlayerClimb_ExitTopUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    HumanAnim_SetSpeed(h, PlayerClimb_Walk(record) ? 1.0f : 2.0f);
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_TRIGGER_STOP) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
        Human_PlayLadderSound(h);
    }
    if (signal & HPSIGNAL_ANIM_ENDED) {
        p->isDeInitClimbLadder = 1;
        PlayerClimb_PlaceOver(p);
        StateRecord_SetState(record, task, PlayerClimb_PoseState(p));
        return;
    }
    if (signal & HPSIGNAL_DIED) {
        p->isDeInitClimbLadder = 1;
    }
}

void PlayerClimb_ExitTopEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    PlayerClimb_EnterCommon(p, HPSTATE_LADDER_EXIT_TOP, false);
    Human_MoveRelative(&p->human, HPCLIMB_UP, -HPCLIMB_TOP_DROP, 1);
    StateRecord_SetHandler(record, PlayerClimb_ExitTopUpdate);
}

// --- Sliding down the ladder (48) -----------------------------------------------------------------

/*
=============
PlayerClimb_SlideUpdate

The body falls down the ladder, damped. Within a metre above the ladder's
foot it collides again, and the slide ends where the ground is nearer than
this step's fall, or in deep water: half a metre back from the ladder, at
rest, the slide's sounds stopped, in the pose held before the climb (or
treading water).
=============
*/
void PlayerClimb_SlideUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    ActionMenu_SetDisplayState(HPCLIMB_MENU_DISPLAY);
    Vec3d foot = *Human_GetPosition(h);
    QTask* ladder = PlayerClimb_Ladder(h);
    const bool hasFoot = ladder != nullptr && Obj_GetMagicVertexWorld(&foot, ladder, 0) != 0;
    h->tSpeed.x *= HPCLIMB_SLIDE_DAMP;
    h->tSpeed.y *= HPCLIMB_SLIDE_DAMP;
    h->tSpeed.z = (h->tSpeed.z - HPCLIMB_SLIDE_GRAVITY) * HPCLIMB_SLIDE_DAMP;
    const bool deep = (record->bStateSignal & HPSIGNAL_DEEP_WATER) != 0;
    bool landed = false;
    // Without a ladder to find the foot of, the ground alone ends the slide.
    if (!hasFoot || Human_GetPosition(h)->z - foot.z < double(HPCLIMB_SLIDE_END)) {
        h->isDisableCollision = 0;
        const double d = h->vDistanceToGround;
        landed = d >= -double(HPCLIMB_SLIDE_END) && d <= -double(h->tSpeed.z);
    }
    if (!landed && !deep) {
        return;
    }
    Human_MoveRelative(h, HPCLIMB_FORWARD, -HPCLIMB_OFF_BACK, 0);
    Human_ClearGroundIfAny(h);
    h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    PlayerClimb_DeleteActivitySounds(p);
    h->isDisableCollision = 0;
    p->isDeInitClimbLadder = 1;
    if (deep) {
        HumanPlayer_PlayBodySound(p, "water_land_02");
        StateRecord_SetState(record, task, HPSTATE_SWIM_TREAD);
    } else {
        StateRecord_SetState(record, task, PlayerClimb_PoseState(p));
    }
}

void PlayerClimb_SlideEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    p->human.ePose = 0;
    PlayerClimb_EnterCommon(p, HPSTATE_LADDER_SLIDE, false);
    p->human.isDisableCollision = 1;
    QTask* sound = HumanPlayer_PlayBodySound(p, "wire_slide_1");
    Task_DeleteRef(&p->activitySound[0]);
    p->activitySound[0] = sound != nullptr ? Task_NewRef(sound) : nullptr;
    StateRecord_SetHandler(record, PlayerClimb_SlideUpdate);
}

// --- Fence climbing (49) -----------------------------------------------------------------------------

// The fence's progress counts up while its animation plays; past its end the
// player is over, 1.5 m ahead and 2 m up, and drops down on the far side.
void PlayerClimb_FenceUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    HumanPlayer_SteerVelocity(p, 0.0f, HPSTEER_RUN, 0.0f, HPSTEER_RUN);
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) {
        p->nHumanPlayerActivateTimer++;
    }
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_ANIM_ENDED) {
        p->isDeInitClimbFence = 1;
        PlayerClimb_PlaceOver(p);
        p->human.ePose = HumanPlayer_GetClimbSavedPose(p);
        StateRecord_SetState(record, task, HPSTATE_FALL);
        return;
    }
    if (signal & HPSIGNAL_DIED) {
        p->isDeInitClimbFence = 1;
    }
}

void PlayerClimb_FenceEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    PlayerClimb_SavePose(p);
    PlayerClimb_EnterCommon(p, HPSTATE_FENCE_CLIMB, false);
    p->nHumanPlayerActivateTime = HPCLIMB_FENCE_STEPS;
    p->nHumanPlayerActivateTimer = 0;
    HumanPlayer_PlayBodySound(p, "tba_fenceclimb");
    StateRecord_SetHandler(record, PlayerClimb_FenceUpdate);
}

// --- Along a wire (50) and down one (51) --------------------------------------------------------------

/*
=============
PlayerClimb_WireUpdate

Hand over hand: a stop trigger ends a grip; between grips Forwards or
Backwards (Backwards winning) starts the next, with the drag sounds in
turn; while a grip lasts the body moves along its forward axis at 1.63 m/s.
The climbing update ends the climb at the wire's ends.
=============
*/
void PlayerClimb_WireUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_TRIGGER_STOP) {
        record->bStateSignal &= ~HPSIGNAL_TRIGGER_STOP;
        HumanAnim_SetSpeed(h, 0.0f);
        p->nStepChange = 0;
    }
    if (p->nStepChange == 0 && (signal & (HPSIGNAL_FORWARDS | HPSIGNAL_BACKWARDS)) != 0) {
        const bool backwards = (signal & HPSIGNAL_BACKWARDS) != 0;
        p->nStepChange = backwards ? -1 : 1;
        HumanAnim_SetSpeed(h, backwards ? -1.0f : 1.0f);
        char name[32];
        std::snprintf(name, sizeof(name), "wire_drag_%d", p->nClimbWireSoundSequence != 0 ? 2 : 1);
        p->nClimbWireSoundSequence = p->nClimbWireSoundSequence != 0 ? 0 : 1;
        HumanPlayer_PlayBodySound(p, name);
    }
    if (p->nStepChange != 0) {
        Human_MoveRelative(h, HPCLIMB_FORWARD, float(p->nStepChange) * HPCLIMB_WIRE_SPEED, 0);
    }
}

// Entry: hanging still until a key (a grip left over from another activity does not carry on).
void PlayerClimb_WireEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    p->human.ePose = 0;
    PlayerClimb_EnterCommon(p, HPSTATE_WIRE_CLIMB, false);
    p->nWireTimeFrame = -1;
    p->nStepChange = 0;
    HumanAnim_SetSpeed(&p->human, 0.0f);
    StateRecord_SetHandler(record, PlayerClimb_WireUpdate);
}

// Down the wire: the speed along it grows with its slope and is damped; no
// landing at the slide's end does damage.
void PlayerClimb_WireSlideUpdate(StateRecord*, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    const Vec3& d = p->tSlideWireDirection;
    p->vSlideWireSpeed = d.z * -HPCLIMB_WIRE_SLIDE_GRAVITY + p->vSlideWireSpeed * HPCLIMB_SLIDE_DAMP;
    h->tSpeed = Vec3{p->vSlideWireSpeed * d.x, p->vSlideWireSpeed * d.y, p->vSlideWireSpeed * d.z};
    h->isProtectedFromFallDamage = 1;
}

void PlayerClimb_WireSlideEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerClimb_Player(task);
    Human* h = &p->human;
    h->ePose = 0;
    PlayerClimb_EnterCommon(p, HPSTATE_WIRE_SLIDE, false);
    h->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    h->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    StateRecord_SetHandler(record, PlayerClimb_WireSlideUpdate);
}

}  // namespace

void PlayerClimb_InstallStates(StateRecordFn* enter, StateRecordFn*) {
    enter[HPSTATE_LADDER_CLIMB] = PlayerClimb_LadderEnter;
    enter[HPSTATE_LADDER_ENTER_TOP] = PlayerClimb_EnterTopEnter;
    enter[HPSTATE_LADDER_EXIT_TOP] = PlayerClimb_ExitTopEnter;
    enter[HPSTATE_LADDER_SLIDE] = PlayerClimb_SlideEnter;
    enter[HPSTATE_FENCE_CLIMB] = PlayerClimb_FenceEnter;
    enter[HPSTATE_WIRE_CLIMB] = PlayerClimb_WireEnter;
    enter[HPSTATE_WIRE_SLIDE] = PlayerClimb_WireSlideEnter;
}

/*
=============
HumanPlayer_LadderStep

A rung is 0.3 m; the climb's animation cycle covers the rung `factor`
times over its length, so each step moves factor x 0.3 m over the length
in whole steps (frames x 30 / 4800), as the step's movement.
=============
*/
void HumanPlayer_LadderStep(Human* human, int down, float factor) {
    int32_t steps = 0;
    if (const AnimController* c = human->anim.pMainAnimController) {
        if (c->animation != nullptr) {
            steps = int32_t(int64_t(AnimController_GetLength(c)) * HPCLIMB_STEP_RATE / HPCLIMB_TICKS);
        }
    }
    if (steps < 1) {
        steps = 1;
    }
    const float amount = factor * HPCLIMB_RUNG * (down ? -1.0f : 1.0f) / float(steps);
    Human_MoveRelative(human, HPCLIMB_UP, amount, 0);
}

int32_t HumanPlayer_GetClimbSavedPose(const HumanPlayer* player) {
    return player->tStateContext[HPCLIMB_CONTEXT_SAVED_POSE];
}
