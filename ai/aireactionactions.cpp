// Reactions, looking, idling and activating: the actions of an AI soldier
// outside movement and combat. They steer the human only through the
// brain's input channels and the behaviour routines.
#include "ai/aireactionactions.h"

#include <cmath>
#include <cstring>

#include "ai/aicombatactions.h"
#include "ai/ainatives.h"
#include "ai/aigraph.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "ai/aidetection.h"
#include "ai/actionstack.h"
#include "ai/aimove.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humansoldier.h"
#include "objects/levelobjects.h"
#include "render/anim.h"
#include "script/script_symbols.h"
#include "sound/sounddef.h"
#include "weapons/stationarygun.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/rigidobj.h"

namespace {

// Taken from the full MATH_PI, not from the rounded 0.0174533 of AINATIVES_RADIANS_PER_DEGREE, so
// these angles differ slightly from ones converted with that constant.
constexpr double AIREACT_DEGREE = MATH_PI / 180.0;
// The next three are tolerances handed to HumanAI_LookToward: 2 degrees for the look actions, 5
// for the home facing and the delayed pass-on, 10 for the object to activate. A smaller value
// means a later "facing" answer, and most timers here wait for that answer.
constexpr float AIREACT_LOOK_ANGLE = float(2.0 * AIREACT_DEGREE);
constexpr float AIREACT_FACE_ANGLE = float(5.0 * AIREACT_DEGREE);
constexpr float AIREACT_OBJECT_ANGLE = float(10.0 * AIREACT_DEGREE);
// Written to both the pitch and the yaw rate before the hurried walks to cover and to an object.
constexpr float AIREACT_RUN_TURN = float(18.0 * AIREACT_DEGREE);
// Look around: the sweep's end, the turn a step, the point looked at.
constexpr float AILOOKAROUND_HALF_SWEEP = float(45.0 * AIREACT_DEGREE);
// 3 degrees a step: the first half-sweep, from 0 to 45 degrees, takes about 15 steps and each
// later one, 90 degrees from end to end, about 30, which is one second.
constexpr float AILOOKAROUND_TURN = float(MATH_PI / 60.0);
// The look point in the model's frame: 40960 units are 10 m ahead, and the height below lifts it 1
// m above the model's position.
constexpr double AILOOKAROUND_REACH = 40960.0;
constexpr double AILOOKAROUND_HEIGHT = 4096.0;
// Upper bounds of the random pauses, themselves excluded: the cast truncates, so the first pause
// is 0 to 14 steps and the later ones are 0 to 8.
constexpr double AILOOKAROUND_FIRST_PAUSE = 15.0;
constexpr double AILOOKAROUND_PAUSE = 9.0;
// Looking in the rough direction of an event: the point's distance; after
// this many steps the soldier takes the alert stand.
constexpr double AILOOKAPPROX_REACH = 20480.0;
// Counted in steps spent facing the point, not in steps since the action began.
constexpr int32_t AILOOKAPPROX_ALERT_STEPS = 30;
// Idle: 10 to 19 s, idle animation kinds 104..114 of the held weapon.
constexpr int32_t AIIDLE_BASE_STEPS = 300;
constexpr int32_t AIIDLE_KIND_FIRST = 104;
constexpr int32_t AIIDLE_KIND_COUNT = 11;
// Distance of the helper point the idle soldier turns to. It is scaled by the home facing, so what
// matters is the direction it gives.
constexpr double AIIDLE_HOME_REACH = 4096.0;
// Fall flat: not while the event's source is within 30 m.
constexpr double AIFALLFLAT_NEAR_SOURCE = 122880.0;
// Activation: hurrying to the object.
constexpr float AIACTIVATE_RUN_SPEED = 1.3f;
// Distance unit of the pass-on delay: at a factor of 1, each 10 m of distance is worth 10 s before
// the limits apply.
constexpr double AIDELAYEDPASSON_REACH = 40960.0;

// The shared toggle that makes successive look-arounds start right, then left.
bool aireact_lookRight = true;


// A fraction in [0, 1) from 16 bits of the game's random generator.
double AIReact_Fraction() {
    // The mask makes 65535/65536 the largest result, so int32_t(fraction * n) stays within 0 to n
    // - 1 and a fraction added to a sector index stays inside that sector. Without a generator the
    // answer is 0, which means no pauses and the start of a sector.
    RandomState* random = Game_GetLevelRandom();
    return random != nullptr ? double(Random_Next(random) & 0xFFFFu) / 65536.0 : 0.0;
}
// A whole draw, for picks by remainder. Without a generator it is 0, so callers get their first
// choice: idle kind 104 and an idle of 300 steps.
uint32_t AIReact_Raw() {
    RandomState* random = Game_GetLevelRandom();
    return random != nullptr ? Random_Next(random) : 0u;
}


// The nearest enemy in sight that the AI has not reacted to yet, NULL none.
QTask* AIReact_FreshTarget(HumanAI* ai) {
    QTask* target = HumanAI_GetNearestTarget(ai, true);
    // With an empty enemy list no entry can mark the target as reacted to, so it counts as fresh.
    if (target == nullptr || ai->detector.enemies.head == nullptr) return target;
    const AIDetectionEntry* entry = AIDetection_FindInList(&ai->detector.enemies, target);
    // Reads as (entry found and reacted) ? NULL : target. A target in sight without an entry of
    // its own is therefore fresh too.
    return entry != nullptr && entry->reacted ? nullptr : target;
}

// The AI tells itself that it has done looking (its script decides what follows).
void AIReact_DoneLooking(HumanAI* ai) {
    // The event goes to the AI's own task. It carries the human's team, or 0 when the brain has no
    // human.
    const Human* human = AIActions_Human(ai);
    HumanAI_SendCodeEvent(&ai->task, AIEVENT_DONELOOKING, 0, human != nullptr ? human->Team : 0);
}

// Where the look actions point the head: both target positions.
void AIReact_LookAt(HumanAI* ai, const Vec3d& point) {
    // Callers repeat this on every step of a look, so a point that changes in the record is
    // followed at once.
    ai->tReferencePosition = point;
    ai->tTargetPosition = point;
    HumanAI_SetChannel(ai, AICHANNEL_ALERT, 1.0f);
}

// --- Dead, fall flat, stunned, wait ------------------------------------------------------------

void AIReact_DeadUpdate(HumanAI* ai, AIActionEntry*) { HumanAI_LevelPitch(ai); }

/*
AIReact_TimedPosture: the end tick is fixed on the first step; the posture
is held on every step up to and including it and the action finishes on
the first step past it (0 s: two steps).
*/
bool AIReact_TimedPosture(HumanAI* ai, AIActionEntry* entry) {
    // Shared timer of the fall-flat and stunned updates: true means hold the posture this step,
    // false means the action was just finished and the caller must set no channel for it.
    AITimedPostureArgs* args = AIActions_Args<AITimedPostureArgs>(entry);
    const int32_t tick = AIDetection_GetLevelTick();
    // -1 stands for "not fixed yet". The end is an absolute level tick, so the time also runs on
    // while this update is not called. With 2 s at tick 1000 the end is 1060: ticks 1000 to 1060
    // hold the posture and 1061 finishes the action.
    if (args->endTick == -1) args->endTick = tick + AINatives_SecondsToSteps(args->time);
    if (args->endTick - tick >= 0) return true;
    HumanAI_FinishAction(ai, entry);
    return false;
}
void AIReact_FallFlatUpdate(HumanAI* ai, AIActionEntry* entry) {
    if (AIReact_TimedPosture(ai, entry)) HumanAI_SetChannel(ai, AICHANNEL_PRONE, 1.0f);
}
// The animation is requested only while the human is not already in the animation state. When one
// animation ends before the time is up, the next step asks for another.
void AIReact_StunnedUpdate(HumanAI* ai, AIActionEntry* entry) {
    if (AIReact_TimedPosture(ai, entry) && !HumanAI_IsInState(ai, AISTATE_ANIMATION)) {
        HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, 1.0f);
    }
}

// Counts its own updates instead of level ticks, so steps on which this update is not called do
// not shorten the wait. A value of 2 waits on two steps and finishes on the third; 0 or less
// finishes on the first.
void AIReact_WaitUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIWaitArgs* args = AIActions_Args<AIWaitArgs>(entry);
    if (args->steps > 0) {
        args->steps--;
        return;
    }
    HumanAI_FinishAction(ai, entry);
}

// --- Animation and sound --------------------------------------------------------------------

void AIReact_PlayAnimationUpdate(HumanAI* ai, AIActionEntry* entry) {
    // Runs in three phases: wait until the human stands, request the animation, then wait until
    // the animation state is left. The started flag tells the last phase from the first.
    AIPlayAnimationArgs* args = AIActions_Args<AIPlayAnimationArgs>(entry);
    // Tested before the flag, so an animation that is already running, whether this action's or an
    // earlier one, is waited out first.
    if (HumanAI_IsInState(ai, AISTATE_ANIMATION)) return;
    if (args->started) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The request is made from the stand alone. In any other state nothing is set and the next
    // step tries again, so the action can last longer than its animation.
    if (HumanAI_IsInState(ai, AISTATE_STAND)) {
        HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, 1.0f);
        args->started = 1;
    }
}

void AIReact_PlaySoundUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIPlaySoundArgs* args = AIActions_Args<AIPlaySoundArgs>(entry);
    // Ends the text whatever the record holds, because SoundDef_CreateInstance reads it as a C
    // string.
    args->name[AIPLAYSOUND_NAME_SIZE - 1] = '\0';
    // An attached sound is created under the human. Otherwise it is created under the current
    // level and placed once at the eye position, so it stays behind when the soldier walks on.
    if (args->attach) {
        if (ai->human != nullptr) SoundDef_CreateInstance(args->name, ai->human);
    } else if (QTask* level = Dynamic_GetCurrent()) {
        if (QTask* sound = SoundDef_CreateInstance(args->name, level)) {
            Vec3d eye = ai->tEyePosition;
            Task_SendEvent(sound, SetSoundPosition_Event, &eye);
        }
    }
    // Reached on the first step in every case, also when no sound could be created, so a missing
    // sound does not hold up the actions that follow.
    HumanAI_FinishAction(ai, entry);
}

// --- Looking ---------------------------------------------------------------------------------

/*
AIReact_LookAtEventUpdate: turns to the event (or to a fresh target in
sight, which ends the look once faced); the look time runs from the first
step facing it, and a look that ends without a target reports
AIEVENT_DONELOOKING.
*/
void AIReact_LookAtEventUpdate(HumanAI* ai, AIActionEntry* entry) {
    // Three cases meet here. With no target he looks at the event's place and the look time runs.
    // A target already reacted to is turned to, but the time runs as if there were none. A fresh
    // target skips both the facing test and the countdown, and the action finishes in the same
    // step.
    AILookAtEventArgs* args = AIActions_Args<AILookAtEventArgs>(entry);
    QTask* target = HumanAI_GetNearestTarget(ai, true);
    if (target == nullptr) {
        AIReact_LookAt(ai, args->position);
    } else {
        HumanAI_SetChannel(ai, AICHANNEL_ALERT, 1.0f);
        // The event's place is overwritten by the target's, so if the target drops out of sight
        // the look goes on toward the last place it was seen.
        if (AIActions_IsWorldObject(target)) args->position = AIActions_Position(target);
        // Clears the local pointer alone: from here on NULL means "nothing new in sight", which is
        // what the timing below asks.
        if (AIReact_FreshTarget(ai) == nullptr) target = nullptr;
    }
    const bool facing = HumanAI_LookToward(ai, args->position, AIREACT_LOOK_ANGLE, false);
    // Steps spent turning leave here, so they do not use up the look time.
    if (!facing && target == nullptr) return;
    // Fixed on the first step that faces the point. For 2 s it becomes 60: sixty facing steps
    // count it down and the sixty-first ends the look.
    if (args->countdown == -1) args->countdown = AINatives_SecondsToSteps(args->lookTime);
    if (args->countdown > 0 && target == nullptr) {
        args->countdown--;
        return;
    }
    // Reported when the time ran out with nothing new in sight. A look cut short by a fresh target
    // stays silent.
    if (target == nullptr) AIReact_DoneLooking(ai);
    HumanAI_FinishAction(ai, entry);
}

// The fixed-length look: facing steps are counted up to AILOOKATNODE_STEPS and a fresh target ends
// it early. Unlike the two event looks it sends no AIEVENT_DONELOOKING.
void AIReact_LookAtNodeUpdate(HumanAI* ai, AIActionEntry* entry) {
    AILookAtNodeArgs* args = AIActions_Args<AILookAtNodeArgs>(entry);
    // An action queued at the idle event's rank turns the soldier without raising the alert
    // channel or moving the two look positions. At any other rank he looks there on alert.
    if (entry->eventPriority != HumanAI_GetEventRank(ai, AIEVENT_IDLE)) AIReact_LookAt(ai, args->point);
    if (!HumanAI_LookToward(ai, args->point, AIREACT_LOOK_ANGLE, true)) return;
    if (QTask* target = AIReact_FreshTarget(ai)) {
        if (AIActions_IsWorldObject(target)) args->point = AIActions_Position(target);
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // Reached only on steps that face the node with no fresh target, so turning time is not
    // counted.
    if (++args->steps >= AILOOKATNODE_STEPS) HumanAI_FinishAction(ai, entry);
}

// Works on the point that the start handler drew inside the event's sector. The countdown runs on
// facing steps, and any target in sight ends the look, including one already reacted to.
void AIReact_LookApproximateUpdate(HumanAI* ai, AIActionEntry* entry) {
    AILookApproximateArgs* args = AIActions_Args<AILookApproximateArgs>(entry);
    if (entry->eventPriority != HumanAI_GetEventRank(ai, AIEVENT_IDLE)) AIReact_LookAt(ai, args->point);
    if (!HumanAI_LookToward(ai, args->point, AIREACT_LOOK_ANGLE, true)) return;
    const bool sighted = HumanAI_GetNearestTarget(ai, true) != nullptr;
    if (args->countdown <= 0 || sighted) {
        // Sent when the time ran out. With a target in sight the action just finishes.
        if (!sighted) AIReact_DoneLooking(ai);
        HumanAI_FinishAction(ai, entry);
        return;
    }
    args->countdown--;
    // total - countdown is the number of facing steps so far. With a total of 90 the alert stand
    // begins when the countdown reaches 59, the 31st such step; a look of 30 steps or fewer never
    // gets there.
    if (args->total - args->countdown > AILOOKAPPROX_ALERT_STEPS) {
        // strncpy writes no end when the text fills the buffer, hence the size less one and the
        // explicit terminator on the next line.
        std::strncpy(ai->szAnimationName, "stand_alert", sizeof(ai->szAnimationName) - 1);
        ai->szAnimationName[sizeof(ai->szAnimationName) - 1] = '\0';
        HumanAI_SetChannel(ai, AICHANNEL_ANIMATION, 1.0f);
        // Must come after AIReact_LookAt at the top, which sets this channel to 1 on the same
        // step; in the other order the alert would override the lowered value.
        HumanAI_SetChannel(ai, AICHANNEL_ALERT, 0.0f);
    }
}

/*
AIReact_LookAroundUpdate: sweeps the look point 45 degrees to either side of
the facing, 3 degrees a step, pausing a moment at each end; seven
half-sweeps or a target in sight end it.
*/
void AIReact_LookAroundUpdate(HumanAI* ai, AIActionEntry* entry) {
    // The angle is relative to the model's facing and swings between +45 and -45 degrees. The
    // record keeps the angle, the end it is heading for, the ends reached and the pause left.
    AILookAroundArgs* args = AIActions_Args<AILookAroundArgs>(entry);
    HumanAI_SetChannel(ai, AICHANNEL_ALERT, 1.0f);
    if (args->crouch != 0) HumanAI_SetChannel(ai, AICHANNEL_CROUCH, 1.0f);
    // A pause keeps the channels set and does nothing else: the look point stays where it was, and
    // a target coming into sight is noticed only after the pause.
    if (args->pause > 0) {
        args->pause--;
        return;
    }
    const float remaining = args->target - args->angle;
    // The change is limited to one turn either way and takes the exact rest when less is left, so
    // the angle cannot overshoot its end.
    args->angle += remaining > AILOOKAROUND_TURN ? AILOOKAROUND_TURN : remaining < -AILOOKAROUND_TURN ? -AILOOKAROUND_TURN
                                                                                                       : remaining;
    // Being within one turn of the end counts as reached. The target then flips its sign, so the
    // next half-sweep crosses the middle to the other side.
    if (std::fabs(args->target - args->angle) < AILOOKAROUND_TURN) {
        args->sweeps++;
        args->target = -args->target;
        args->pause = int32_t(AIReact_Fraction() * AILOOKAROUND_PAUSE);
    }
    if (args->sweeps >= AILOOKAROUND_SWEEPS || HumanAI_GetNearestTarget(ai, true) != nullptr) {
        HumanAI_FinishAction(ai, entry);
    }
    const Human* human = AIActions_Human(ai);
    if (human == nullptr) return;
    const Matrix33& m = human->bone.model.orientation;
    const double a = args->angle;
    // x is to the side, y ahead and z up. At angle 0 the point is (0, 40960, 4096), at +45 degrees
    // about (28963, 28963, 4096), so its distance stays the same while it swings.
    const Vec3d local{AILOOKAROUND_REACH * std::sin(a), AILOOKAROUND_REACH * std::cos(a), AILOOKAROUND_HEIGHT};
    const Vec3d& p = human->bone.model.base.obj.position;
    // Model frame to world: the orientation's rows times the local point, plus the model's
    // position. The sweep therefore turns with the soldier. Only the reference position is set
    // here, while AIReact_LookAt sets the target position as well.
    ai->tReferencePosition = Vec3d{p.x + m.m[0] * local.x + m.m[1] * local.y + m.m[2] * local.z,
                                   p.y + m.m[3] * local.x + m.m[4] * local.y + m.m[5] * local.z,
                                   p.z + m.m[6] * local.x + m.m[7] * local.y + m.m[8] * local.z};
}

// --- Idle ------------------------------------------------------------------------------------

// Plays one idle animation of the held weapon, or the plain stand when its slot holds none.
void AIReact_PlayIdleAnimation(Human* human) {
    // 104 plus a remainder of 0 to 10 gives the kinds 104 to 114.
    int32_t kind = AIIDLE_KIND_FIRST + int32_t(AIReact_Raw() % uint32_t(AIIDLE_KIND_COUNT));
    HumanAnimWeaponSource weapon{human->pWeaponHandler, human->pAnimKindTable};
    int32_t slot = -1;
    const AnimRecord* animation =
        weapon.handler != nullptr ? HumanAnim_FindWeaponAnim(&human->bone, weapon, kind, &slot) : nullptr;
    // Kind 0 replaces the pick when there is no weapon handler, when the lookup finds no animation
    // or slot, or when the animation is unnamed or is the "stand_lowerbody" one.
    if (animation == nullptr || slot < 0 || animation->name == nullptr ||
        std::strcmp(animation->name, "stand_lowerbody") == 0) {
        kind = 0;
    }
    HumanAnim_BlendWeaponAnim(kind, human, 0.0f, 1.0f);
}

/*
AIReact_IdleUpdate: walks home and faces the home direction; the duration
counts only the steps spent facing it, and once 31 of them have passed one
idle animation is played.
*/
void AIReact_IdleUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIIdleArgs* args = AIActions_Args<AIIdleArgs>(entry);
    Human* human = AIActions_Human(ai);
    // Tested before the walk, with the facing steps counted on earlier updates. If another blend
    // is still running, the animation waits for a later step instead of being dropped; the played
    // flag then keeps it to one in each idle action.
    if (!args->played && args->facingSteps >= AIIDLE_FIRST_ANIMATION_STEP && human != nullptr &&
        HumanAnim_IsBlendDone(human)) {
        AIReact_PlayIdleAnimation(human);
        args->played = 1;
    }
    if (HumanSoldier_IsSoldier(ai->human)) HumanAI_WantWalk(ai);
    // Until the soldier is at his home node nothing below runs, so the way home costs none of the
    // idle time.
    if (!HumanAI_MoveToNode(ai, ai->nHomeNode) || human == nullptr) return;
    const Vec3d& p = human->bone.model.base.obj.position;
    // A point 4096 units from where he stands now, along the home facing. It is worked out anew
    // each step, so a small shift of position does not bend the direction.
    const Vec3d facing{p.x + AIIDLE_HOME_REACH * ai->tHomeFacing.x, p.y + AIIDLE_HOME_REACH * ai->tHomeFacing.y,
                       p.z + AIIDLE_HOME_REACH * ai->tHomeFacing.z};
    if (!HumanAI_LookToward(ai, facing, AIREACT_FACE_ANGLE, true)) return;
    // Both counters move together on facing steps: one counts down to the end of the idle, the
    // other up to the idle animation.
    args->duration--;
    args->facingSteps++;
    if (args->duration <= 0) HumanAI_FinishAction(ai, entry);
}

// --- Friendly detection, delayed pass-on ---------------------------------------------------

void AIReact_FriendlyDetectionUpdate(HumanAI* ai, AIActionEntry* entry) {
    // Waits for a cover node, then runs to it. The step limit covers the waiting and the run
    // together, so the action ends even if no cover turns up or the way is too long.
    AIFriendlyDetectionArgs* args = AIActions_Args<AIFriendlyDetectionArgs>(entry);
    if (++args->steps > AIFRIENDLYDETECTION_STEPS) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The cover node is used in state 2 alone. In any other state the step passes without
    // movement.
    if (ai->cover.state != 2) return;
    ai->nDestinationNode = ai->cover.node;
    HumanAI_WantRun(ai);
    ai->vPitchRate = ai->vYawRate = AIREACT_RUN_TURN;
    if (HumanAI_MoveToNode(ai, ai->nDestinationNode)) {
        // Cleared on arrival so the same node is not taken as a new result by a later action.
        // Running out of steps leaves the state as it is.
        ai->cover.state = 0;
        HumanAI_FinishAction(ai, entry);
    }
}

// Delays the report while the soldier turns to the event. A target in sight cuts the delay short.
// The event itself is handed over by AIReact_DelayedPassOnEnd, which the start handler sets as the
// entry's end.
void AIReact_DelayedPassOnUpdate(HumanAI* ai, AIActionEntry* entry) {
    AIDelayedEventPassOnArgs* args = AIActions_Args<AIDelayedEventPassOnArgs>(entry);
    if (args->delay > 0 && HumanAI_GetNearestTarget(ai, true) == nullptr) {
        HumanAI_LookToward(ai, args->position, AIREACT_FACE_ANGLE, false);
        args->delay--;
        return;
    }
    HumanAI_FinishAction(ai, entry);
}

// Hands the event to the AI's squad, with the AI as its only receiver.
void AIReact_DelayedPassOnEnd(HumanAI* ai, AIActionEntry* entry) {
    QTask* squad = HumanAI_GetSquad(ai);
    // A soldier whose death was already handled, one without a squad, or an entry without its
    // record passes nothing on.
    if (ai->isDeathHandled || squad == nullptr || entry->record == nullptr) return;
    const AIDelayedEventPassOnArgs* args = AIActions_Args<AIDelayedEventPassOnArgs>(entry);
    SquadEvent event{};
    event.code = args->code;
    // The rank is looked up again from the code at this moment; the record does not carry the
    // priority of the event as it first arrived.
    event.priority = HumanAI_GetEventRank(ai, args->code);
    event.receiverCount = 1;
    // A reference made for this call. It is held while the squad takes the event and released
    // afterwards, so the release must stay below AISquad_QueueEvent.
    event.receivers[0] = Task_NewRef(&ai->task);
    event.position = args->position;
    event.values[0] = args->direction.x;
    event.values[1] = args->direction.y;
    event.values[2] = args->direction.z;
    AISquad_QueueEvent(squad, &event);
    Task_ReleaseRef(event.receivers[0]);
}

// --- Activate --------------------------------------------------------------------------------

// The activate action's record on the top of a brain's stack, NULL when its top is something else.
const AIActivateArgs* AIReact_TopActivation(HumanAI* ai) {
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    // Record arguments are raw bytes, so the start handler is what identifies their layout, and
    // the cast below is valid only after this test. Just the top entry is looked at: an activation
    // covered by another action is not found.
    if (top == nullptr || top->start != AIAction_ActivateStart || top->record == nullptr) return nullptr;
    return reinterpret_cast<const AIActivateArgs*>(top->record->args);
}

// Releases both claims and empties their slots, so a second call finds nothing to do. The loop
// variable is a reference to the pointer, without which the slots would keep released claims.
void AIReact_ReleaseClaims(HumanAI* ai) {
    for (HumanAIClaim*& claim : ai->apClaim) {
        if (claim != nullptr) HumanAI_ReleaseClaim(claim);
        claim = nullptr;
    }
}

// Set by AIAction_ActivateStart before its first refusal, so it can also run for an action that
// claimed nothing. The empty slots then leave just the flag to clear.
void AIReact_ActivateEnd(HumanAI* ai, AIActionEntry*) {
    AIReact_ReleaseClaims(ai);
    ai->Flags &= ~HUMANAI_FLAG_ACTIVATING;
}

bool AIReact_IsSquadGun(HumanAI* ai, int32_t id) {
    // -1 is the "no ID" value, so it is ruled out first; otherwise an unset gun ID would match an
    // unset target.
    QTask* squad = HumanAI_GetSquad(ai);
    return squad != nullptr && id != -1 && AISquad_GetStationaryGunID(squad) == id;
}

/*
AIReact_ActivateUpdate: walks (or hurries) to the node by the object, turns
to it, approaches it when it is no gun, then activates it; every other AI
sent to the same object gives up. A switch pressed less than a second ago
is left alone.
*/
void AIReact_ActivateUpdate(HumanAI* ai, AIActionEntry* entry) {
    // Each step goes through the stages in order (walk, turn, approach, activate) and returns at
    // the first one not done yet. Progress is kept in approachNode and approachSent, while the
    // object is looked up again by its ID every time.
    AIActivateArgs* args = AIActions_Args<AIActivateArgs>(entry);
    QTask* object = LevelQTaskID_GetTask(args->target);
    if (object == nullptr || !AIActions_IsWorldObject(object)) {  // deleted while the AI was on its way
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // An undefined switch type means there is nothing to compare with, so the test is skipped. The
    // cast below relies on the type check having passed.
    if (Switch_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(object->type, Switch_Type)) {
        const Switch* pressed = reinterpret_cast<const Switch*>(object);
        // pressCount must be tested as well: for a switch not pressed yet, nLastPressedTick says
        // nothing about a recent press.
        if (pressed->pressCount > 0 && AIDetection_GetLevelTick() - pressed->nLastPressedTick < AIACTIVATE_SWITCH_REST) {
            HumanAI_FinishAction(ai, entry);
            return;
        }
    }
    if (args->run) {
        if (Human* human = AIActions_Human(ai)) HumanAnim_SetSpeed(human, AIACTIVATE_RUN_SPEED);
        if (HumanSoldier* soldier = HumanSoldier_FromTask(ai->human)) soldier->vMoveSpeedFactor = AIACTIVATE_RUN_SPEED;
        HumanAI_WantRun(ai);
    } else {
        HumanAI_WantWalk(ai);
    }
    if (args->approachNode == -1) {
        if (args->second == -1) HumanAI_FinishAction(ai, entry);
        return;
    }
    // Set on each step before moving, because the walk and the turn below both need the faster
    // rates while he hurries or walks to the object.
    ai->vPitchRate = ai->vYawRate = AIREACT_RUN_TURN;
    if (!HumanAI_MoveToNode(ai, args->approachNode)) return;
    if (!HumanAI_LookToward(ai, AIActions_Position(object), AIREACT_OBJECT_ANGLE, true)) return;
    const bool gun = AIReact_IsSquadGun(ai, args->target);
    if (!gun) {
        // First the approach is requested until the human is seen in the approach state, then that
        // state is waited out. Without the flag, the end of the approach would look like the time
        // before it and the request would be sent again.
        if (!args->approachSent) {
            // Channels carry floats, so the task ID travels as one. Whole numbers up to 16777216
            // pass through exactly.
            HumanAI_SetChannel(ai, AICHANNEL_APPROACH, float(args->target));
            if (HumanAI_IsInState(ai, AISTATE_APPROACH)) args->approachSent = 1;
            return;
        }
        if (HumanAI_IsInState(ai, AISTATE_APPROACH)) return;
    }
    const int32_t id = args->target;
    // Done before the object is activated, so that no other soldier with this action on top goes
    // on to activate it a second time.
    HumanAI_CancelOtherActivations(ai, id);
    HumanAI_SetChannel(ai, AICHANNEL_ACTIVATE, float(id));
    // Marks the walk as over: if this entry were updated again, the -1 test above would stop it
    // before it activates the object once more.
    args->approachNode = -1;
    HumanAI_FinishAction(ai, entry);
    // Only for the squad's stationary gun, and after this action was finished. The answer was
    // saved in a local, so the record is not read here.
    if (gun) AIAction_OfferMannedGun(ai);
}

// --- Natives ---------------------------------------------------------------------------------


// Pushes a record filled by `fill` (which may refuse: the record then goes back).
template <typename Args, typename Fill>
ScriptValue* AIReact_Push(ScriptValue* result, AIActionHandler start, int32_t flags, Fill fill) {
    // Whether the action was queued is not passed on: the script gets the 0 that AINatives_Begin
    // stored, for a refusal and for a success alike.
    AINatives_PushFilled<Args>(start, flags, fill);
    return result;
}

ScriptValue* AIReact_NativeDelayedEventPassOn(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    const HumanAIQueuedEvent* event = HumanAI_GetCurrentEvent();
    // There is nothing to hand on without an event. Its code, position and direction are copied
    // into the record, since the action goes on after the script run that is handling the event.
    if (event == nullptr) return result;
    return AIReact_Push<AIDelayedEventPassOnArgs>(result, AIAction_DelayedEventPassOnStart, flags,
                                                  [&](AIDelayedEventPassOnArgs* a) {
                                                      a->code = event->code;
                                                      a->position = event->position;
                                                      a->direction = event->direction;
                                                      return true;
                                                  });
}

ScriptValue* AIReact_NativeDead(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    // This native uses no record, so it goes around AINatives_PushFilled and checks for itself
    // that there is a run with a pending list.
    if (AIScript_Context.ai != nullptr && AIScript_Context.pending != nullptr) {
        HumanAI_PushAction(AIAction_DeadStart, nullptr, flags);
    }
    return result;
}

// A timed posture (fall flat, stunned): its time in seconds.
ScriptValue* AIReact_PushTimed(ScriptValue* result, ScriptCallContext* ctx, AIActionHandler start) {
    // Checks the argument count itself. AIReact_NativeFallFlat has by then done so too; the second
    // call changes nothing, as it stores the same 0.
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    const float time = float(Script_GetRealArg(0, ctx));
    const int32_t flags = Script_GetIntArg(1, ctx);
    return AIReact_Push<AITimedPostureArgs>(result, start, flags, [&](AITimedPostureArgs* a) {
        a->time = time;
        a->endTick = -1;
        return true;
    });
}

/*
AIReact_NativeFallFlat: nobody throws himself down on stairs, nor when the
source of the event is within 30 m.
*/
ScriptValue* AIReact_NativeFallFlat(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // The refusals below come before any argument is read. The time and flags are left to
    // AIReact_PushTimed, so they are evaluated once and not at all when he stays on his feet.
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    HumanAI* ai = AIScript_Context.ai;
    if (ai == nullptr) return result;
    const GraphNodeRecord* node = HumanAI_GetGraphNode(ai, ai->nCurrentNodeIndex);
    if (node != nullptr && (uint32_t(node->criteria) & AIGraph_CriteriaStair()) != 0) return result;
    const HumanAIQueuedEvent* event = HumanAI_GetCurrentEvent();
    QTask* source = event != nullptr ? QTaskRef_GetTask(event->source) : nullptr;
    // Each part must hold for the refusal: with no event, no source or a source that has no place
    // in the world, he does throw himself down. At exactly 30 m (122880 units) he does so as well.
    if (source != nullptr && ai->human != nullptr && AIActions_IsWorldObject(source) &&
        Vec3d_Distance(AIActions_Position(source), AIActions_Position(ai->human)) < AIFALLFLAT_NEAR_SOURCE) {
        return result;
    }
    return AIReact_PushTimed(result, ctx, AIAction_FallFlatStart);
}

ScriptValue* AIReact_NativeStunned(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    return AIReact_PushTimed(result, ctx, AIAction_StunnedStart);
}

/*
AIReact_NativeActivate: nothing for an id that names no task, a stationary
gun someone already uses, or an object another soldier is on his way to.
*/
ScriptValue* AIReact_NativeActivate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 3) == nullptr) return result;
    const int32_t id = Script_GetIntArg(0, ctx);
    const uint8_t run = uint8_t(Script_GetIntArg(1, ctx));
    const int32_t flags = Script_GetIntArg(2, ctx);
    QTask* object = LevelQTaskID_GetTask(id);
    // These tests keep a useless action off the stack. The start handler looks up the object again
    // and checks the claims, because things can change before the action begins.
    if (object == nullptr) return result;
    if (const StationaryGun* gun = StationaryGun_FromTask(object)) {
        if (gun->inUse) return result;
    }
    HumanAI* other = HumanAI_FindActivatingAI(id);
    // An activation of his own for the same object is no obstacle; only another brain is.
    if (other != nullptr && other != AIScript_Context.ai) return result;
    return AIReact_Push<AIActivateArgs>(result, AIAction_ActivateStart, flags, [&](AIActivateArgs* a) {
        a->target = id;
        a->approachNode = -1;
        a->second = -1;
        a->run = run;
        return true;
    });
}

ScriptValue* AIReact_NativePlayAnimation(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    const uint8_t animation = uint8_t(Script_GetIntArg(0, ctx));
    const int32_t flags = Script_GetIntArg(1, ctx);
    return AIReact_Push<AIPlayAnimationArgs>(result, AIAction_PlayAnimationStart, flags, [&](AIPlayAnimationArgs* a) {
        a->animation = animation;
        return true;
    });
}

ScriptValue* AIReact_NativePlaySound(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 3) == nullptr) return result;
    // The arguments have to be read in order before the record is taken, so the name waits in a
    // local buffer of the same size as the record's.
    char name[AIPLAYSOUND_NAME_SIZE] = {};
    Script_GetStringArg(0, ctx, name, int(sizeof(name)));
    name[sizeof(name) - 1] = '\0';
    const uint8_t attach = uint8_t(Script_GetIntArg(1, ctx));
    const int32_t flags = Script_GetIntArg(2, ctx);
    return AIReact_Push<AIPlaySoundArgs>(result, AIAction_PlaySoundStart, flags, [&](AIPlaySoundArgs* a) {
        // Copies the whole buffer, terminator included. Both arrays need the size
        // AIPLAYSOUND_NAME_SIZE, or this would read past the local one.
        std::memcpy(a->name, name, sizeof(a->name));
        a->attach = attach;
        return true;
    });
}

ScriptValue* AIReact_NativeLookAtEvent(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    const float time = float(Script_GetRealArg(0, ctx));
    const int32_t flags = Script_GetIntArg(1, ctx);
    Vec3d position{};
    // Without a position there is nothing to look at and no action is queued.
    if (!HumanAI_GetCurrentEventPosition(&position)) return result;
    return AIReact_Push<AILookAtEventArgs>(result, AIAction_LookAtEventStart, flags, [&](AILookAtEventArgs* a) {
        a->position = position;
        a->lookTime = time;
        a->countdown = -1;
        return true;
    });
}

ScriptValue* AIReact_NativeLookApproximate(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 3) == nullptr) return result;
    const int32_t steps = AINatives_SecondsToSteps(Script_GetRealArg(0, ctx));
    const int32_t sectors = Script_GetIntArg(1, ctx);
    const int32_t flags = Script_GetIntArg(2, ctx);
    Vec3d position{};
    if (!HumanAI_GetCurrentEventPosition(&position)) return result;
    return AIReact_Push<AILookApproximateArgs>(result, AIAction_LookInApproximateEventDirectionStart, flags,
                                               [&](AILookApproximateArgs* a) {
                                                   a->point = position;
                                                   // The countdown changes and the total does not;
                                                   // their difference gives the update the time spent
                                                   // looking.
                                                   a->countdown = steps;
                                                   a->total = steps;
                                                   // Anything below 2 becomes one sector, the whole
                                                   // circle, so the soldier looks in a random
                                                   // direction. The point is still the exact place of
                                                   // the event; the start handler replaces it.
                                                   a->sectors = sectors < 2 ? 1 : sectors;
                                                   return true;
                                               });
}

// AIAction_LookAtNode (node, flags): nothing for a node the AI's graph does not hold.
ScriptValue* AIReact_NativeLookAtNode(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    const int32_t id = Script_GetIntArg(0, ctx);
    const int32_t flags = Script_GetIntArg(1, ctx);
    HumanAI* ai = AIScript_Context.ai;
    const GraphNodeRecord* node = ai != nullptr ? HumanAI_GetGraphNode(ai, id) : nullptr;
    if (node == nullptr) return result;
    return AIReact_Push<AILookAtNodeArgs>(result, AIAction_LookAtNodeStart, flags, [&](AILookAtNodeArgs* a) {
        // The world position is stored now, so the running action needs no further look at the
        // graph.
        Graph_GetNodeWorldPos(node, &a->point);
        return true;
    });
}

ScriptValue* AIReact_NativeWait(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    const int32_t steps = AINatives_SecondsToSteps(Script_GetRealArg(0, ctx));
    const int32_t flags = Script_GetIntArg(1, ctx);
    return AIReact_Push<AIWaitArgs>(result, AIAction_WaitStart, flags, [&](AIWaitArgs* a) {
        a->steps = steps;
        return true;
    });
}

ScriptValue* AIReact_NativeFriendlyDetection(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    Vec3d position{};
    // The result is not tested, unlike in the look natives: the action is queued with or without
    // an event position.
    HumanAI_GetCurrentEventPosition(&position);
    return AIReact_Push<AIFriendlyDetectionArgs>(result, AIAction_FriendlyDetectionStart, flags,
                                                 [&](AIFriendlyDetectionArgs* a) {
                                                     a->position = position;
                                                     return true;
                                                 });
}

// The flags-only natives with an empty record: idle; the look-around reads its pattern and stores nothing.
ScriptValue* AIReact_NativeIdle(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // The record stays cleared; the duration and the counters are set when the action starts.
    if (AINatives_Begin(result, ctx, 1) == nullptr) return result;
    const int32_t flags = Script_GetIntArg(0, ctx);
    return AIReact_Push<AIIdleArgs>(result, AIAction_IdleStart, flags, [](AIIdleArgs*) { return true; });
}
ScriptValue* AIReact_NativeLookAround(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Two arguments are required although just the second has an effect; a script call with one
    // does nothing.
    if (AINatives_Begin(result, ctx, 2) == nullptr) return result;
    (void)Script_GetIntArg(0, ctx);
    const int32_t flags = Script_GetIntArg(1, ctx);
    return AIReact_Push<AILookAroundArgs>(result, AIAction_LookAroundStart, flags, [](AILookAroundArgs*) { return true; });
}

// One row for each native: the name scripts use, the function behind it, and the start handler
// that is given the same name through HumanAI_NameAction.
struct AIReactNative {
    const char* name;
    ScriptNative fn;
    AIActionHandler start;
};
// Both registration and removal walk this table, so a new native needs its row here to be callable
// and to be taken away again.
const AIReactNative aireact_natives[] = {
    {"AIAction_DelayedEventPassOn", AIReact_NativeDelayedEventPassOn, AIAction_DelayedEventPassOnStart},
    {"AIAction_Dead", AIReact_NativeDead, AIAction_DeadStart},
    {"AIAction_FallFlat", AIReact_NativeFallFlat, AIAction_FallFlatStart},
    {"AIAction_Activate", AIReact_NativeActivate, AIAction_ActivateStart},
    {"AIAction_PlayAnimation", AIReact_NativePlayAnimation, AIAction_PlayAnimationStart},
    {"AIAction_PlaySound", AIReact_NativePlaySound, AIAction_PlaySoundStart},
    {"AIAction_LookAtEvent", AIReact_NativeLookAtEvent, AIAction_LookAtEventStart},
    {"AIAction_LookInApproximateEventDirection", AIReact_NativeLookApproximate,
     AIAction_LookInApproximateEventDirectionStart},
    {"AIAction_LookAtNode", AIReact_NativeLookAtNode, AIAction_LookAtNodeStart},
    {"AIAction_Stunned", AIReact_NativeStunned, AIAction_StunnedStart},
    {"AIAction_Idle", AIReact_NativeIdle, AIAction_IdleStart},
    {"AIAction_FriendlyDetection", AIReact_NativeFriendlyDetection, AIAction_FriendlyDetectionStart},
    {"AIAction_Wait", AIReact_NativeWait, AIAction_WaitStart},
    {"AIAction_LookAround", AIReact_NativeLookAround, AIAction_LookAroundStart},
};

}  // namespace

// --- Start handlers --------------------------------------------------------------------------

void AIAction_DeadStart(HumanAI*, AIActionEntry* entry) { entry->update = AIReact_DeadUpdate; }

void AIAction_FallFlatStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    // Cleared here so that the time runs from the first update and not from when the script queued
    // the action.
    AIActions_Args<AITimedPostureArgs>(entry)->endTick = -1;
    entry->update = AIReact_FallFlatUpdate;
}

void AIAction_StunnedStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AITimedPostureArgs>(entry)->endTick = -1;
    entry->update = AIReact_StunnedUpdate;
}

void AIAction_WaitStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    entry->update = AIReact_WaitUpdate;
}

// The soldier learns which animation to play; AI channel 3 starts it later.
void AIAction_PlayAnimationStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AIPlayAnimationArgs>(entry)->started = 0;
    entry->update = AIReact_PlayAnimationUpdate;
}

void AIAction_PlaySoundStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    entry->update = AIReact_PlaySoundUpdate;
}

void AIAction_LookAtEventStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AILookAtEventArgs>(entry)->countdown = -1;
    entry->update = AIReact_LookAtEventUpdate;
}

void AIAction_LookAtNodeStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIActions_Args<AILookAtNodeArgs>(entry)->steps = 0;
    entry->update = AIReact_LookAtNodeUpdate;
}

/*
AIAction_LookInApproximateEventDirectionStart: of n equal sectors around the
AI, the one that holds the event's heading; the point looked at lies 5 m
away at a random heading inside that sector, at the event's height.
*/
void AIAction_LookInApproximateEventDirectionStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AILookApproximateArgs* args = AIActions_Args<AILookApproximateArgs>(entry);
    // A record can reach this point without the native's own limit, and the count is a divisor
    // below.
    if (args->sectors < 1) args->sectors = 1;
    entry->update = AIReact_LookApproximateUpdate;
    // Without a human there is no place to measure from, so the point stays at the event's own
    // position.
    if (ai->human == nullptr) return;
    const Vec3d p = AIActions_Position(ai->human);
    // Headings count from the +y axis; by the formula at the end, 90 degrees lies toward -x. The
    // next line moves the negative half up, so the heading runs from 0 to a full turn.
    double h = double(Vec2_AngleFromY(float(args->point.x - p.x), float(args->point.y - p.y)));
    if (h < 0.0) h += MATH_TWO_PI;
    const int32_t n = args->sectors;
    // Example with 4 sectors and a heading of 100 degrees: 4 * 100 / 360 = 1.11, so k is 1, the
    // sector from 90 to 180 degrees. A fraction of 0.5 then gives 135 degrees and a point 14482
    // units toward -x and 14482 toward -y.
    int32_t k = int32_t(double(n) * h / MATH_TWO_PI);
    // A tiny negative heading plus a full turn can round to the full turn itself, which would give
    // sector n; it belongs to the last one.
    if (k >= n) k = n - 1;
    const double a = (AIReact_Fraction() + double(k)) * MATH_TWO_PI / double(n);
    args->point = Vec3d{p.x - AILOOKAPPROX_REACH * std::sin(a), p.y + AILOOKAPPROX_REACH * std::cos(a), args->point.z};
}

// A look-around started from a script stands (the crouch flag is a squad order's).
void AIAction_LookAroundStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AILookAroundArgs* args = AIActions_Args<AILookAroundArgs>(entry);
    args->angle = 0.0f;
    // The toggle is shared by all soldiers, so the side alternates from one look-around to the
    // next whoever starts it, not for each soldier separately.
    args->target = aireact_lookRight ? AILOOKAROUND_HALF_SWEEP : -AILOOKAROUND_HALF_SWEEP;
    aireact_lookRight = !aireact_lookRight;
    args->sweeps = 0;
    args->pause = int32_t(AIReact_Fraction() * AILOOKAROUND_FIRST_PAUSE);
    entry->update = AIReact_LookAroundUpdate;
}

void AIAction_IdleStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIIdleArgs* args = AIActions_Args<AIIdleArgs>(entry);
    // A remainder of 0 to 9 adds whole seconds: 300, 330 and so on up to 570 steps.
    args->duration = int32_t(AIReact_Raw() % 10u) * 30 + AIIDLE_BASE_STEPS;
    args->facingSteps = 0;
    args->played = 0;
    // Replaces any earlier destination by the node he is at. The idle update passes the home node
    // to HumanAI_MoveToNode itself.
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    entry->update = AIReact_IdleUpdate;
}

void AIAction_FriendlyDetectionStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    // Set as soon as the action starts, so it holds even if no cover is found.
    ai->Flags |= HUMANAI_FLAG_SEEN_DEAD_FRIEND;
    AIActions_Args<AIFriendlyDetectionArgs>(entry)->steps = 0;
    entry->update = AIReact_FriendlyDetectionUpdate;
}

int32_t AIDelayedEventPassOn_Delay(double distance, float factor) {
    // The cast comes before the factor of 10, so delays are whole multiples of 10 steps until
    // limited. At 5 m (20480 units) and a factor of 1 the product is 15, giving 150 steps or 5 s;
    // at 21000 units it is 15.4 and still gives 150.
    const int32_t delay = 10 * int32_t(distance / AIDELAYEDPASSON_REACH * double(factor) * 30.0);
    return delay < AIDELAYEDPASSON_MIN ? AIDELAYEDPASSON_MIN : delay > AIDELAYEDPASSON_MAX ? AIDELAYEDPASSON_MAX : delay;
}

void AIAction_DelayedEventPassOnStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    AIDelayedEventPassOnArgs* args = AIActions_Args<AIDelayedEventPassOnArgs>(entry);
    // A brain without a human counts as being at the event and gets the shortest delay.
    const double d = ai->human != nullptr ? Vec3d_Distance(AIActions_Position(ai->human), args->position) : 0.0;
    args->delay = AIDelayedEventPassOn_Delay(d, ai->difficulty.vDetectionTimeDistanceFactor);
    entry->update = AIReact_DelayedPassOnUpdate;
    // The end handler does the actual passing on; without it the action would be a mere wait.
    entry->end = AIReact_DelayedPassOnEnd;
}

/*
AIAction_ActivateStart: an alarm control goes with its squad's alarm
trigger; neither may be claimed by another AI. Only an object of the
rigid objects with a graph node near it, while the alarm is off, is
claimed and walked to; anything else ends the action at once.
*/
void AIAction_ActivateStart(HumanAI* ai, AIActionEntry* entry) {
    if (!AIActions_HasRecord(ai, entry)) return;
    // Set before any test, so each of the early finishes below has its end handler in place.
    entry->end = AIReact_ActivateEnd;
    AIActivateArgs* args = AIActions_Args<AIActivateArgs>(entry);
    args->approachNode = -1;
    args->second = -1;
    args->approachSent = 0;
    QTask* second = nullptr;
    if (QTask* squad = HumanAI_GetSquad(ai)) {
        const int32_t control = AISquad_GetAlarmControlID(squad);
        // When the object is the squad's alarm control, the alarm trigger becomes the second task
        // to claim. A trigger ID that names no task ends the action.
        if (control != -1 && control == args->target) {
            args->second = AISquad_GetAlarmTriggerID(squad);
            second = LevelQTaskID_GetTask(args->second);
            if (second == nullptr) {
                HumanAI_FinishAction(ai, entry);
                return;
            }
        }
    }
    QTask* object = LevelQTaskID_GetTask(args->target);
    // Both are tested before either is claimed, so a refusal leaves no half-taken pair. The test
    // does not ask whose claim it is: one this AI still holds counts as well.
    if (object == nullptr || HumanAI_IsTaskClaimed(object) || (second != nullptr && HumanAI_IsTaskClaimed(second))) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    GraphNodeRecord* node = nullptr;
    Graph* graph = ai->pGraph != nullptr ? reinterpret_cast<Graph*>(ai->pGraph) : nullptr;
    const bool alarmOn = second != nullptr && AlarmControl_IsAlarmOn(second);
    if (alarmOn || !TaskType_IsA(object->type, RigidDynCubeObj_GetTypeID()) || graph == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    const Vec3d at = AIActions_Position(object);
    if (!AIGraph_FindNearestNode(graph, &node, &at, 0) || node == nullptr) {
        HumanAI_FinishAction(ai, entry);
        return;
    }
    // The ID is kept rather than the pointer, and a value other than -1 tells the update that
    // there is a walk to make.
    args->approachNode = node->id;
    // The two slots are overwritten next, so older claims must be given back first or they could
    // no longer be released.
    AIReact_ReleaseClaims(ai);
    ai->apClaim[0] = HumanAI_ClaimTask(true, object);
    if (second != nullptr) ai->apClaim[1] = HumanAI_ClaimTask(true, second);
    // Paired with AIReact_ActivateEnd, which clears it together with the claims.
    ai->Flags |= HUMANAI_FLAG_ACTIVATING;
    // Set last: an action refused above has no update.
    entry->update = AIReact_ActivateUpdate;
}

// --- The activate action's routines -----------------------------------------------------------

void HumanAI_CancelOtherActivations(HumanAI* ai, int32_t taskId) {
    QTaskList* humans = Human_GetList();
    if (humans == nullptr) return;
    for (int32_t i = 0; i < humans->count; i++) {
        HumanSoldier* soldier = HumanSoldier_FromTask(humans->items[i]);
        HumanAI* other = soldier != nullptr ? HumanSoldier_BrainOf(soldier) : nullptr;
        // Skips humans that are no soldiers, soldiers without a brain, and the caller, whose own
        // activation has to go on.
        if (other == nullptr || other == ai) continue;
        const AIActivateArgs* args = AIReact_TopActivation(other);
        // Finishes the top action, the same entry AIReact_TopActivation has just identified.
        if (args != nullptr && args->target == taskId) HumanAI_FinishAction(other, HumanAI_GetTopAction(other));
    }
}

// Answers with the first match in the human list, which may be the caller's own brain;
// AIReact_NativeActivate therefore compares the result with the running AI. NULL means that nobody
// has this object as his top action.
HumanAI* HumanAI_FindActivatingAI(int32_t taskId) {
    QTaskList* humans = Human_GetList();
    if (humans == nullptr) return nullptr;
    for (int32_t i = 0; i < humans->count; i++) {
        HumanSoldier* soldier = HumanSoldier_FromTask(humans->items[i]);
        HumanAI* brain = soldier != nullptr ? HumanSoldier_BrainOf(soldier) : nullptr;
        if (brain == nullptr) continue;
        const AIActivateArgs* args = AIReact_TopActivation(brain);
        if (args != nullptr && args->target == taskId) return brain;
    }
    return nullptr;
}

// --- Registration ----------------------------------------------------------------------------

void AIReactionActions_RegisterNatives() {
    for (const AIReactNative& n : aireact_natives) {
        Script_RegisterIntFunction(n.name, n.fn, -1);
        // Ties the start handler to the script name, so the action can be named by its handler.
        HumanAI_NameAction(n.start, n.name);
    }
}

void AIReactionActions_RemoveNatives() {
    for (const AIReactNative& n : aireact_natives) {
        ScriptSymbol* symbol = nullptr;
        // Removes only names that are found, so calling this twice, or before registration, passes
        // without effect.
        if (Script_FindSymbol(n.name, &symbol)) Script_RemoveSymbol(n.name);
    }
}
