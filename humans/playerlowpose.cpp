// Humans: the player's low poses. Kneeling still and turning, crouch-moving
// in eight directions, lying still and crawling: enter handlers (pose,
// animation, upper body, precision), the per-step rules that leave them, the
// steering of each, the crawl's loop sound and the step height of a body on
// the ground.
#include "humans/playerlowpose.h"

#include <cstring>

#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanplayer.h"
#include "humans/humanprobe.h"
#include "humans/playerweapon.h"
#include "humans/playerstates.h"
#include "sound/sounddef.h"
#include "world/animcontroller.h"

namespace {

static_assert(sizeof(Matrix33) == 40, "the lying orientation fills 40 bytes of the state context");
static_assert(HPLOW_CONTEXT_LYING_ORIENTATION + int(sizeof(Matrix33)) <= HPLOW_CONTEXT_KNEEL_ENTRY,
              "the lying orientation ends before the kneel-entry word");
static_assert(HPLOW_CONTEXT_KNEEL_ENTRY == HPCONTEXT_KNEEL_ENTRY, "one kneel-entry word for every state");
static_assert(HPLOW_CONTEXT_KNEEL_TURN_FINISHED + 4 <= HUMANPLAYER_STATE_CONTEXT_SIZE, "inside the state context");

// Cross-fade of every low pose's animation, seconds.
constexpr float HPLOW_FADE = 0.2f;
// The upper body lets go over 0.4 s when the body lies down.
constexpr float HPLOW_UPPER_RELEASE = 0.4f;

// Animation kinds of the poses that are not their state's own.
constexpr int32_t HPLOW_KIND_KNEEL = 25;       // "kneel_lowerbody"
constexpr int32_t HPLOW_KIND_KNEEL_TURN = 24;  // "crouch_turn"

// Upper-body requests and precision types of the low poses.
constexpr int32_t HPLOW_UPPER_KNEEL = 4;
constexpr int32_t HPLOW_UPPER_CROUCH_MOVE = 5;
constexpr int32_t HPLOW_UPPER_LIE = 0;
constexpr int32_t HPLOW_PRECISION_KNEEL = 3;
constexpr int32_t HPLOW_PRECISION_CROUCH_MOVE = 4;
constexpr int32_t HPLOW_PRECISION_LIE = 5;
constexpr int32_t HPLOW_PRECISION_CRAWL = 6;

constexpr int32_t HPLOW_MOVE_KEYS = HPSIGNAL_FORWARDS | HPSIGNAL_BACKWARDS | HPSIGNAL_LEFT | HPSIGNAL_RIGHT;

HumanPlayer* PlayerLowPose_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }

// --- Crouch-moving: the eight directions ------------------------------------------------------

// One crouch-moving state: its steering and the states whose animation frame it takes over.
struct PlayerLowPoseMove {
    float forwardTarget, sideTarget;
    int32_t neighbours[3];  // -1 ends the list
};

constexpr float CS = HPLOW_CROUCH_SPEED;

// Indexed by state - 26 (states 26 to 33).
constexpr PlayerLowPoseMove playerlowpose_moves[8] = {
    {CS, 0.0f, {HPSTATE_RUN_FORWARD, -1, -1}},                                                  // 26 forward
    {CS, CS, {HPSTATE_RUN_FORWARD_RIGHT, HPSTATE_KNEEL_FORWARD, HPSTATE_KNEEL_RIGHT}},          // 27 forward right
    {CS, -CS, {HPSTATE_RUN_FORWARD_LEFT, HPSTATE_KNEEL_FORWARD, HPSTATE_KNEEL_LEFT}},           // 28 forward left
    {-CS, 0.0f, {HPSTATE_WALK_BACKWARD, -1, -1}},                                               // 29 backward
    {-CS, CS, {HPSTATE_RUN_BACKWARD_RIGHT, HPSTATE_WALK_BACKWARD_RIGHT, HPSTATE_KNEEL_BACKWARD}},  // 30
    {-CS, -CS, {HPSTATE_RUN_BACKWARD_LEFT, HPSTATE_WALK_BACKWARD_LEFT, HPSTATE_KNEEL_BACKWARD}},   // 31
    {0.0f, CS, {HPSTATE_RUN_RIGHT, -1, -1}},                                                    // 32 right
    {0.0f, -CS, {HPSTATE_RUN_LEFT, -1, -1}},                                                    // 33 left
};

bool PlayerLowPose_IsCrouchMove(int32_t state) {
    return state >= HPSTATE_KNEEL_FORWARD && state <= HPSTATE_KNEEL_LEFT;
}

/*
=============
PlayerLowPose_KneelRules

Steps 2 to 6 shared by kneeling, turning while kneeling and crouch-moving:
deep water, the ground lost, death and a hit; standing up when Crouch was
what held the body down and is let go; RaiseStance up, LowerStance or the
lie toggle down; a jump. True when the state changed.
=============
*/
bool PlayerLowPose_KneelRules(StateRecord* record, QTask* task, HumanPlayer* p) {
    Human* h = &p->human;
    const int32_t signal = record->bStateSignal;
    const uint8_t room = h->poseRoomMask;
    int32_t next = HPState_FootingRule(signal);
    if (next >= 0) {
        // the first rules decide
    } else if (HPState_GetContextWord(p, HPLOW_CONTEXT_KNEEL_ENTRY) == 1 && !(signal & HPSIGNAL_CROUCH) &&
               (room & HPROOM_STAND)) {
        next = HPSTATE_STAND;
    } else if ((signal & (HPSIGNAL_RAISE_STANCE | HPSIGNAL_LIE_TOGGLE_LYING)) && (room & HPROOM_STAND)) {
        next = HPSTATE_STAND;
    } else if ((signal & (HPSIGNAL_LIE_TOGGLE | HPSIGNAL_LOWER_STANCE)) && (room & HPROOM_LIE) &&
               HPState_LyingProbeFree(h)) {
        next = HPSTATE_LIE;
    } else if (HPState_Pressed(h, HPCHANNEL_JUMP) && (room & HPROOM_JUMP)) {
        next = HPSTATE_JUMP;
    }
    if (next < 0) {
        return false;
    }
    StateRecord_SetState(record, task, next);
    return true;
}

// Step 7's keys: the crouch-moving state they lead to, -1 none.
int32_t PlayerLowPose_KneelKeys(int32_t signal) {
    if (signal & HPSIGNAL_RIGHT) return HPSTATE_KNEEL_RIGHT;
    if (signal & HPSIGNAL_LEFT) return HPSTATE_KNEEL_LEFT;
    if (signal & HPSIGNAL_FORWARDS) return HPSTATE_KNEEL_FORWARD;
    if (signal & HPSIGNAL_BACKWARDS) return HPSTATE_KNEEL_BACKWARD;
    return -1;
}

// --- Kneeling still and turning ----------------------------------------------------------------

void PlayerLowPose_KneelUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    HumanPlayer_SteerVelocity(p, 0.0f, HPLOW_KNEEL_STEER, 0.0f, HPLOW_KNEEL_STEER);
    if (PlayerLowPose_KneelRules(record, task, p)) {
        return;
    }
    const int32_t signal = record->bStateSignal;
    int32_t next = PlayerLowPose_KneelKeys(signal);
    if (next < 0 && (signal & HPSIGNAL_TURNING)) {
        next = HPSTATE_KNEEL_TURN;
    }
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return;
    }
    HumanPlayer_StandUpInDeepWater(record, task);
}

// Turning while kneeling: the turn animation plays to its end once before the body kneels still.
void PlayerLowPose_KneelTurnUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    HumanPlayer_SteerVelocity(p, 0.0f, HPLOW_KNEEL_STEER, 0.0f, HPLOW_KNEEL_STEER);
    if (PlayerLowPose_KneelRules(record, task, p)) {
        return;
    }
    const int32_t signal = record->bStateSignal;
    const int32_t next = PlayerLowPose_KneelKeys(signal);
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return;
    }
    if ((signal & HPSIGNAL_TURNING) || HPState_GetContextWord(p, HPLOW_CONTEXT_KNEEL_TURN_FINISHED) == 0) {
        if (signal & HPSIGNAL_ANIM_ENDED) {
            HPState_SetContextWord(p, HPLOW_CONTEXT_KNEEL_TURN_FINISHED, 1);
        }
        HumanPlayer_StandUpInDeepWater(record, task);
        return;
    }
    StateRecord_SetState(record, task, HPSTATE_KNEEL);
}

// The common entry of a crouched pose: pose 1, animation, upper body, precision, update handler.
void PlayerLowPose_EnterCrouched(StateRecord* record, HumanPlayer* p, int32_t kind, int32_t start, int32_t upper,
                                 int32_t precision, StateRecordFn update) {
    Human* h = &p->human;
    if (h->ePose == 2) {
        HumanPlayer_LeaveZoom(p);
    }
    h->ePose = 1;
    HumanAnim_PlayWeaponAnim(kind, h, float(start), HPLOW_FADE);
    p->eRequestedUpperBody = upper;
    HumanPlayer_SetPrecisionType(p, precision);
    StateRecord_SetHandler(record, update);
}

void PlayerLowPose_KneelEnter(StateRecord* record, QTask* task) {
    PlayerLowPose_EnterCrouched(record, PlayerLowPose_Player(task), HPLOW_KIND_KNEEL, 0, HPLOW_UPPER_KNEEL,
                                HPLOW_PRECISION_KNEEL, PlayerLowPose_KneelUpdate);
}

void PlayerLowPose_KneelTurnEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    HPState_SetContextWord(p, HPLOW_CONTEXT_KNEEL_TURN_FINISHED, 0);
    PlayerLowPose_EnterCrouched(record, p, HPLOW_KIND_KNEEL_TURN, 0, HPLOW_UPPER_KNEEL, HPLOW_PRECISION_KNEEL,
                                PlayerLowPose_KneelTurnUpdate);
}

// --- Crouch-moving ---------------------------------------------------------------------------------

/*
=============
PlayerLowPose_CrouchMoveKeys

The key rules of a crouch-moving state after the shared ones: a change of
direction, kneeling still when the keys are let go, and the deep-water
check while the state's own keys are held. -1: stay.
=============
*/
int32_t PlayerLowPose_CrouchMoveKeys(StateRecord* record, QTask* task, int32_t state, int32_t signal) {
    const bool f = (signal & HPSIGNAL_FORWARDS) != 0;
    const bool b = (signal & HPSIGNAL_BACKWARDS) != 0;
    const bool r = (signal & HPSIGNAL_RIGHT) != 0;
    const bool l = (signal & HPSIGNAL_LEFT) != 0;
    bool check = false;
    int32_t next = -1;
    switch (state) {
    case HPSTATE_KNEEL_FORWARD:
        next = r ? HPSTATE_KNEEL_FORWARD_RIGHT : l ? HPSTATE_KNEEL_FORWARD_LEFT : f ? -1 : HPSTATE_KNEEL;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_FORWARD_RIGHT:
        next = !r ? HPSTATE_KNEEL_FORWARD : f ? -1 : HPSTATE_KNEEL_RIGHT;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_FORWARD_LEFT:
        next = !l ? HPSTATE_KNEEL_FORWARD : f ? -1 : HPSTATE_KNEEL_LEFT;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_BACKWARD:
        next = r ? HPSTATE_KNEEL_BACKWARD_RIGHT : l ? HPSTATE_KNEEL_BACKWARD_LEFT : b ? -1 : HPSTATE_KNEEL;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_BACKWARD_RIGHT:
        next = !b ? HPSTATE_KNEEL_RIGHT : r ? -1 : HPSTATE_KNEEL_BACKWARD;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_BACKWARD_LEFT:
        next = !b ? HPSTATE_KNEEL_LEFT : l ? -1 : HPSTATE_KNEEL_BACKWARD;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_RIGHT:
        next = !r ? HPSTATE_KNEEL : f ? HPSTATE_KNEEL_FORWARD_RIGHT : b ? HPSTATE_KNEEL_BACKWARD_RIGHT : -1;
        check = next < 0;
        break;
    case HPSTATE_KNEEL_LEFT:
        next = !l ? HPSTATE_KNEEL : f ? HPSTATE_KNEEL_FORWARD_LEFT : b ? HPSTATE_KNEEL_BACKWARD_LEFT : -1;
        check = next < 0;
        break;
    default:
        break;
    }
    if (check) {
        HumanPlayer_StandUpInDeepWater(record, task);
    }
    return next;
}

// One step of a crouch-moving state; it makes no noise the AI hears.
void PlayerLowPose_CrouchMoveUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    const int32_t state = record->nStateState;
    if (!PlayerLowPose_IsCrouchMove(state)) {
        return;
    }
    const PlayerLowPoseMove& m = playerlowpose_moves[state - HPSTATE_KNEEL_FORWARD];
    HumanPlayer_SteerVelocity(p, m.forwardTarget, HPLOW_CROUCH_STEER, m.sideTarget, HPLOW_CROUCH_STEER);
    if (PlayerLowPose_KneelRules(record, task, p)) {
        return;
    }
    const int32_t next = PlayerLowPose_CrouchMoveKeys(record, task, state, record->bStateSignal);
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
    }
}

// Entry of a crouch-moving state: its own animation, started where the
// neighbour it comes from stood, so that the steps keep their rhythm.
void PlayerLowPose_CrouchMoveEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    const int32_t state = record->nStateState;
    if (!PlayerLowPose_IsCrouchMove(state)) {
        return;
    }
    const PlayerLowPoseMove& m = playerlowpose_moves[state - HPSTATE_KNEEL_FORWARD];
    int32_t start = 0;
    for (int32_t n : m.neighbours) {
        if (n >= 0 && n == record->nStatePreviousState) {
            start = HPState_CurrentFrame(&p->human);
        }
    }
    PlayerLowPose_EnterCrouched(record, p, state, start, HPLOW_UPPER_CROUCH_MOVE, HPLOW_PRECISION_CROUCH_MOVE,
                                PlayerLowPose_CrouchMoveUpdate);
}

// --- Lying still ------------------------------------------------------------------------------------

// Every change of state out of lying puts the ground probe's step height back first.
void PlayerLowPose_LeaveLying(StateRecord* record, QTask* task, HumanPlayer* p, int32_t next, int32_t entry) {
    p->human.stepHeight = HPLOW_STEP_HEIGHT;
    if (next == HPSTATE_KNEEL) {
        HPState_EnterKneel(record, task, p, entry);
    } else {
        StateRecord_SetState(record, task, next);
    }
}

/*
=============
PlayerLowPose_LieUpdate

The body stops at once. Losing the ground falls; with room to lie the
toggle stands up, RaiseStance kneels, death dies and a turn or a movement
key starts a crawl while the weapon is ready; a place that became too low
to lie in kneels or stands the body up.
=============
*/
void PlayerLowPose_LieUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    Human* h = &p->human;
    HumanPlayer_SteerVelocity(p, 0.0f, HPLOW_LIE_STEER, 0.0f, HPLOW_LIE_STEER);
    const int32_t signal = record->bStateSignal;
    const uint8_t room = h->poseRoomMask;
    if (!(signal & HPSIGNAL_ON_GROUND)) {
        PlayerLowPose_LeaveLying(record, task, p, HPSTATE_FALL, 0);
        return;
    }
    if (!(room & HPROOM_LIE)) {
        PlayerLowPose_LeaveLying(record, task, p, (room & HPROOM_KNEEL) ? HPSTATE_KNEEL : HPSTATE_STAND, 0);
        return;
    }
    int32_t next = -1;
    if ((signal & HPSIGNAL_LIE_TOGGLE_LYING) && (room & HPROOM_STAND)) {
        next = HPSTATE_STAND;
    } else if ((signal & HPSIGNAL_RAISE_STANCE) && (room & HPROOM_KNEEL)) {
        next = HPSTATE_KNEEL;
    } else if (signal & HPSIGNAL_DIED) {
        next = HPSTATE_DEATH;
    } else if ((signal & (HPSIGNAL_TURNING | HPLOW_MOVE_KEYS)) && p->Action.nStateState == HUMANPLAYER_ACTION_READY) {
        next = HPSTATE_CRAWL;
    }
    if (next >= 0) {
        PlayerLowPose_LeaveLying(record, task, p, next, 0);
    }
}

void PlayerLowPose_LieEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    Human* h = &p->human;
    if (h->ePose != 2) {
        HumanPlayer_LeaveZoom(p);
    }
    h->ePose = 2;
    HumanAnim_PlayWeaponAnim(HPSTATE_LIE, h, 0.0f, HPLOW_FADE);
    p->eRequestedUpperBody = HPLOW_UPPER_LIE;
    p->eCurrentUpperBody = HPLOW_UPPER_LIE;
    HumanPlayer_SetPrecisionType(p, HPLOW_PRECISION_LIE);
    HumanAnim_ReleaseUpperBody(h, HPLOW_UPPER_RELEASE);
    HumanAnim_ReleaseUpperBody(h, 0.0f);
    std::memcpy(p->tStateContext + HPLOW_CONTEXT_LYING_ORIENTATION, Human_GetOrientation(h), sizeof(Matrix33));
    h->stepHeight = HPLOW_STEP_HEIGHT_LYING;
    StateRecord_SetHandler(record, PlayerLowPose_LieUpdate);
}

// --- Crawling ---------------------------------------------------------------------------------------

// The crawl's (side, forward) target by Forwards x 8 + Backwards x 4 + Left x 1 + Right x 2,
// in units of the crawling speed; opposite keys cancel all movement.
constexpr int8_t playerlowpose_crawlTable[16][2] = {
    {0, 0},  {-1, 0}, {1, 0}, {0, 0},    // none, L, R, L+R
    {0, -1}, {-1, -1}, {1, -1}, {0, 0},  // B, B+L, B+R, B+L+R
    {0, 1},  {-1, 1}, {1, 1}, {0, 0},    // F, F+L, F+R, F+L+R
    {0, 0},  {0, 0},  {0, 0}, {0, 0},    // F+B with anything
};

// Crawl movement: steer by the keys; the loop sound plays while a movement key is held.
void PlayerLowPose_Crawl(HumanPlayer* p, int32_t signal) {
    const int index = ((signal & HPSIGNAL_FORWARDS) ? 8 : 0) + ((signal & HPSIGNAL_BACKWARDS) ? 4 : 0) +
                      ((signal & HPSIGNAL_LEFT) ? 1 : 0) + ((signal & HPSIGNAL_RIGHT) ? 2 : 0);
    const float side = float(playerlowpose_crawlTable[index][0]) * HPLOW_CRAWL_SPEED;
    const float forward = float(playerlowpose_crawlTable[index][1]) * HPLOW_CRAWL_SPEED;
    HumanPlayer_SteerVelocity(p, forward, HPLOW_CRAWL_STEER, side, HPLOW_CRAWL_STEER);
    Human* h = &p->human;
    if (signal & HPLOW_MOVE_KEYS) {
        if (QTaskRef_GetTask(p->crawlSound) == nullptr) {
            Task_DeleteRef(&p->crawlSound);
            QTask* parent = h->pHumanView != nullptr ? h->pHumanView : &h->bone.model.base.obj.task;
            if (QTask* sound = SoundDef_CreateInstance(HPLOW_CRAWL_SOUND, parent)) {
                SoundDef_SetPosition(sound, Human_GetPosition(h));
                p->crawlSound = Task_NewRef(sound);
            }
        }
    } else {
        Task_DeleteRef(&p->crawlSound);
    }
}

/*
=============
PlayerLowPose_CrawlUpdate

The loop sound follows the body; the spread widens while moving. On the
ground RaiseStance kneels, the toggle stands up, and a turn or a movement
key crawls on unless Fire or Reload is held, which lies still; off the
ground the body falls. Water of 0.2 m or more stands the player up,
whatever the rules gave.
=============
*/
void PlayerLowPose_CrawlUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    Human* h = &p->human;
    if (QTask* sound = QTaskRef_GetTask(p->crawlSound)) {
        SoundDef_SetPosition(sound, Human_GetPosition(h));
    }
    const int32_t signal = record->bStateSignal;
    const uint8_t room = h->poseRoomMask;
    HumanPlayer_SetPrecisionType(p, (signal & HPLOW_MOVE_KEYS) ? HPLOW_PRECISION_CRAWL : HPLOW_PRECISION_LIE);
    int32_t next = -1;
    if (signal & HPSIGNAL_DIED) {
        next = HPSTATE_DEATH;
    } else if (signal & HPSIGNAL_ON_GROUND) {
        if ((signal & HPSIGNAL_RAISE_STANCE) && (room & HPROOM_KNEEL)) {
            next = HPSTATE_KNEEL;
        } else if ((signal & HPSIGNAL_LIE_TOGGLE_LYING) && (room & HPROOM_STAND)) {
            next = HPSTATE_STAND;
        } else if (!(signal & (HPSIGNAL_FIRE | HPSIGNAL_RELOAD)) && (signal & (HPSIGNAL_TURNING | HPLOW_MOVE_KEYS))) {
            PlayerLowPose_Crawl(p, signal);
        } else {
            next = HPSTATE_LIE;
        }
    } else {
        next = HPSTATE_FALL;
    }
    if (h->wadingDepth >= HPWADE_NO_LIE) {
        next = HPSTATE_STAND;
    }
    if (next == HPSTATE_KNEEL) {
        HPState_EnterKneel(record, task, p, 0);
    } else if (next >= 0) {
        StateRecord_SetState(record, task, next);
    }
}

void PlayerLowPose_CrawlEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    Human* h = &p->human;
    h->ePose = 2;
    HumanAnim_PlayWeaponAnim(HPSTATE_CRAWL, h, 0.0f, HPLOW_FADE);
    HumanPlayer_SetPrecisionType(p, HPLOW_PRECISION_LIE);
    // A loop left from before has no owner any more.
    Task_DeleteRef(&p->crawlSound);
    h->stepHeight = HPLOW_STEP_HEIGHT_LYING;
    StateRecord_SetHandler(record, PlayerLowPose_CrawlUpdate);
}

void PlayerLowPose_CrawlLeave(StateRecord*, QTask* task) {
    HumanPlayer* p = PlayerLowPose_Player(task);
    p->human.stepHeight = HPLOW_STEP_HEIGHT;
    Task_DeleteRef(&p->crawlSound);
}

}  // namespace

void PlayerLowPose_InstallStates(StateRecordFn* enter, StateRecordFn* leave) {
    enter[HPSTATE_KNEEL] = PlayerLowPose_KneelEnter;
    enter[HPSTATE_KNEEL_TURN] = PlayerLowPose_KneelTurnEnter;
    for (int32_t n = HPSTATE_KNEEL_FORWARD; n <= HPSTATE_KNEEL_LEFT; n++) {
        enter[n] = PlayerLowPose_CrouchMoveEnter;
    }
    enter[HPSTATE_LIE] = PlayerLowPose_LieEnter;
    enter[HPSTATE_CRAWL] = PlayerLowPose_CrawlEnter;
    leave[HPSTATE_CRAWL] = PlayerLowPose_CrawlLeave;
}

void HumanPlayer_StandUpInDeepWater(StateRecord* record, QTask* human) {
    const HumanPlayer* p = PlayerLowPose_Player(human);
    if (p->human.wadingDepth >= HPWADE_NO_KNEEL) {
        StateRecord_SetState(record, human, HPSTATE_STAND);
    }
}

int32_t HumanPlayer_GetKneelEntry(const HumanPlayer* player) {
    return HPState_GetContextWord(player, HPLOW_CONTEXT_KNEEL_ENTRY);
}

QTask* HumanPlayer_GetCrawlSound(const HumanPlayer* player) { return QTaskRef_GetTask(player->crawlSound); }
