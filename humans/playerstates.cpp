// HumanPlayer movement states: the three tables of the movement machine,
// the signal function, velocity steering, the jump wait and wading rules of
// the step, and the ground locomotion states (stand, turn, run and walk in
// eight directions). The low poses, the air and harm states and swimming
// install their own rows; the states built later hold an interim enter
// handler that goes back to standing.
#include "humans/playerstates.h"

#include <cmath>
#include <cstring>

#include "core/pc_error.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "humans/playerweapon.h"
#include "humans/playeractivation.h"
#include "humans/humanprobe.h"
#include "humans/playerair.h"
#include "humans/playerclimb.h"
#include "humans/playerlowpose.h"
#include "humans/playerpeek.h"
#include "humans/playerobjects.h"
#include "humans/playerswim.h"
#include "weapons/zoom.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "render/anim.h"
#include "weapons/weapontypeanim.h"
#include "world/animcontroller.h"

namespace {

// Cross-fade of the ground states' animations, seconds.
constexpr float HPSTATE_FADE = 0.2f;
// Sideways runs play their animation faster over the same ground.
constexpr float HPSTATE_SIDE_RUN_ANIM_RATE = 1.2f;

// Upper-body requests and precision types of the ground states.
constexpr int32_t HPUPPER_STAND = 1;
constexpr int32_t HPUPPER_WALK = 2;
constexpr int32_t HPUPPER_RUN = 3;
constexpr int32_t HPPRECISION_STAND = 0;
constexpr int32_t HPPRECISION_RUN = 1;
constexpr int32_t HPPRECISION_WALK = 2;
constexpr int32_t HPPRECISION_JUMP = 7;
constexpr int32_t HPPRECISION_JUMP_CROUCH = 8;

// Animation kinds without a state of their own that the ground states play.
constexpr int32_t HPKIND_TENSE_LOWERBODY = 2;

// The weapon animation slot of every entry (index into the weapon animation name table).
constexpr int32_t hpstate_animKinds[HPSTATE_COUNT] = {
    60,  1,   61,  5,   9,   8,   10,  12,  11,  7,    // 0..9
    6,   13,  17,  16,  18,  20,  19,  15,  14,  229,  // 10..19
    230, 231, 232, 100, 119, 101, 102, 106, 105, 107,  // 20..29
    109, 108, 104, 103, 100, 193, 52,  0,   0,   0,    // 30..39
    0,   21,  0,   0,   0,   136, 137, 138, 139, 140,  // 40..49
    141, 142, 0,   100, 143, 215, 0,   0,   170, 215,  // 50..59
    215, 176, 173, 167, 164, 215, 215, 215, 117, 54,   // 60..69
    55,  57,  56,  58,  21,  120, 121, 122, 123, 124,  // 70..79
    128, 126, 187, 78,  79,  80,  81,  233, 234, 60,   // 80..89
    235, 236, 215, 216, 217, 218, 219, 220, 209, 210,  // 90..99
    199, 200, 201, 202, 203, 204, 228, 237, 0,         // 100..108
};

// --- Small helpers ------------------------------------------------------------------------

HumanPlayer* HPState_Player(QTask* task) { return reinterpret_cast<HumanPlayer*>(task); }

// The held weapon's type, NULL without handler, weapon or type.
WeaponType* HPState_HeldWeapon(const Human* h) {
    const WeaponHandler* handler = h->pWeaponHandler;
    if (handler == nullptr || handler->active == nullptr) {
        return nullptr;
    }
    return handler->active->weapon;
}

bool HPState_AlternateIsZoom(const WeaponType* weapon) {
    return weapon != nullptr && Zoom_Type != QTASK_TYPE_UNDEFINED && weapon->slots[1].chosenType == Zoom_Type;
}

// Zoomed in: the handler's zoom state is set and the held weapon's second fire type is a Zoom.
bool HPState_IsZoomed(const Human* h) {
    return h->pWeaponHandler != nullptr && h->pWeaponHandler->zoomState != 0 &&
           HPState_AlternateIsZoom(HPState_HeldWeapon(h));
}

// Moves a value towards a target by at most `step`.
float HPState_Approach(float value, float target, float step) {
    if (value < target) {
        return value + step < target ? value + step : target;
    }
    return value - step > target ? value - step : target;
}

// --- The ground states' figures ---------------------------------------------------------------

enum HPMoveShape : int32_t { HPMOVE_STRAIGHT, HPMOVE_DIAGONAL, HPMOVE_SIDEWAYS };

// One moving state: its steering, its twin of the other gait, the states its
// keys lead to, and the neighbours whose animation frame it takes over.
struct HPMoveState {
    int32_t isRun;
    HPMoveShape shape;
    float forwardTarget, forwardStep, sideTarget, sideStep;
    int32_t twin;
    int32_t mainBit;   // straight and diagonal: Forwards or Backwards; sideways: the side key
    int32_t sideBit;   // diagonal: the side key
    int32_t next[3];   // straight: right, left, -; diagonal: sideways, straight, -; sideways: -, forward, backward
    int32_t neighbours[4];  // -1 ends the list
};

constexpr int32_t F = HPSIGNAL_FORWARDS;
constexpr int32_t B = HPSIGNAL_BACKWARDS;
constexpr int32_t R = HPSIGNAL_RIGHT;
constexpr int32_t L = HPSIGNAL_LEFT;

// Indexed by state - 3 (states 3 to 18).
constexpr HPMoveState hpstate_moves[16] = {
    // 3 run forward
    {1, HPMOVE_STRAIGHT, HPSPEED_RUN_FORWARD, HPSTEER_RUN, 0.0f, HPSTEER_SIDE, 11, F, 0, {4, 5, -1}, {4, 5, 11, 26}},
    // 4 run forward right
    {1, HPMOVE_DIAGONAL, HPSPEED_RUN_FORWARD, HPSTEER_RUN, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 12, F, R, {9, 3, -1},
     {3, 12, 27, -1}},
    // 5 run forward left
    {1, HPMOVE_DIAGONAL, HPSPEED_RUN_FORWARD, HPSTEER_RUN, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 13, F, L, {10, 3, -1},
     {3, 13, 28, -1}},
    // 6 run backward
    {1, HPMOVE_STRAIGHT, HPSPEED_RUN_BACKWARD, HPSTEER_RUN_BACKWARD, 0.0f, HPSTEER_SIDE, 14, B, 0, {7, 8, -1},
     {7, 8, 14, 29}},
    // 7 run backward right
    {1, HPMOVE_DIAGONAL, HPSPEED_RUN_BACKWARD, HPSTEER_RUN_BACKWARD, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 15, B, R,
     {9, 6, -1}, {6, 15, 30, -1}},
    // 8 run backward left
    {1, HPMOVE_DIAGONAL, HPSPEED_RUN_BACKWARD, HPSTEER_RUN_BACKWARD, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 16, B, L,
     {10, 6, -1}, {6, 16, 31, -1}},
    // 9 run right
    {1, HPMOVE_SIDEWAYS, 0.0f, HPSTEER_RUN, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 17, R, 0, {-1, 4, 7}, {17, 32, -1, -1}},
    // 10 run left
    {1, HPMOVE_SIDEWAYS, 0.0f, HPSTEER_RUN, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 18, L, 0, {-1, 5, 8}, {18, 33, -1, -1}},
    // 11 walk forward
    {0, HPMOVE_STRAIGHT, HPSPEED_WALK, HPSTEER_WALK, 0.0f, HPSTEER_SIDE, 3, F, 0, {12, 13, -1}, {3, 12, 13, 26}},
    // 12 walk forward right
    {0, HPMOVE_DIAGONAL, HPSPEED_WALK, HPSTEER_WALK, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 4, F, R, {17, 11, -1},
     {4, 11, 27, -1}},
    // 13 walk forward left
    {0, HPMOVE_DIAGONAL, HPSPEED_WALK, HPSTEER_WALK, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 5, F, L, {18, 11, -1},
     {5, 11, 28, -1}},
    // 14 walk backward
    {0, HPMOVE_STRAIGHT, -HPSPEED_WALK, HPSTEER_WALK, 0.0f, HPSTEER_SIDE, 6, B, 0, {15, 16, -1}, {6, 15, 16, 29}},
    // 15 walk backward right
    {0, HPMOVE_DIAGONAL, -HPSPEED_WALK, HPSTEER_WALK, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 7, B, R, {17, 14, -1},
     {7, 14, 30, -1}},
    // 16 walk backward left
    {0, HPMOVE_DIAGONAL, -HPSPEED_WALK, HPSTEER_WALK, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 8, B, L, {18, 14, -1},
     {8, 14, 31, -1}},
    // 17 walk right
    {0, HPMOVE_SIDEWAYS, 0.0f, HPSTEER_WALK, HPSPEED_SIDEWAYS, HPSTEER_SIDE, 9, R, 0, {-1, 12, 15}, {32, -1, -1, -1}},
    // 18 walk left
    {0, HPMOVE_SIDEWAYS, 0.0f, HPSTEER_WALK, -HPSPEED_SIDEWAYS, HPSTEER_SIDE, 10, L, 0, {-1, 13, 16},
     {33, -1, -1, -1}},
};

const HPMoveState* HPState_Move(int32_t state) {
    if (state < HPSTATE_RUN_FORWARD || state > HPSTATE_WALK_LEFT) {
        PC_Fatal("HumanPlayer: state %d is not a moving state\n", int(state));
    }
    return &hpstate_moves[state - HPSTATE_RUN_FORWARD];
}

// --- Shared pieces of the ground states ---------------------------------------------------------

// The stance rules every ground state ends with: lower the stance, kneel for
// lack of room or with Crouch held, lie down. True when the state changed.
bool HPState_StanceRules(StateRecord* record, QTask* task, HumanPlayer* p) {
    Human* h = &p->human;
    const int32_t signal = record->bStateSignal;
    const uint8_t room = h->poseRoomMask;
    if (signal & HPSIGNAL_LOWER_STANCE) {
        HPState_EnterKneel(record, task, p, 0);
        return true;
    }
    if (((signal & HPSIGNAL_CROUCH) || !(room & HPROOM_STAND)) && (room & HPROOM_KNEEL)) {
        HPState_EnterKneel(record, task, p, 1);
        return true;
    }
    if ((signal & HPSIGNAL_LIE_TOGGLE) && (room & HPROOM_LIE) && HPState_LyingProbeFree(h)) {
        StateRecord_SetState(record, task, HPSTATE_LIE);
        return true;
    }
    return false;
}

bool HPState_JumpRule(StateRecord* record, QTask* task, HumanPlayer* p) {
    if (HPState_Pressed(&p->human, HPCHANNEL_JUMP) && (p->human.poseRoomMask & HPROOM_JUMP)) {
        StateRecord_SetState(record, task, HPSTATE_JUMP);
        return true;
    }
    return false;
}

/*
=============
HPState_StandRules

Steps 1 to 4 of standing and turning: come to rest, then leave by the first
rule that holds (death, deep water, falling, a hit, the stance rules, a
movement key, a jump). True when the state changed.
=============
*/
bool HPState_StandRules(StateRecord* record, QTask* task, HumanPlayer* p) {
    HumanPlayer_SteerVelocity(p, 0.0f, HPSTEER_RUN, 0.0f, HPSTEER_RUN);
    const int32_t signal = record->bStateSignal;
    int32_t next = -1;
    if (signal & HPSIGNAL_DIED) {
        next = HPSTATE_DEATH;
    } else if (signal & HPSIGNAL_DEEP_WATER) {
        next = HPSTATE_SWIM_TREAD;
    } else if (!(signal & HPSIGNAL_ON_GROUND)) {
        next = HPSTATE_FALL;
    } else if (signal & HPSIGNAL_DAMAGED) {
        next = HPSTATE_HIT;
    }
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return true;
    }
    if (HPState_StanceRules(record, task, p)) {
        return true;
    }
    const bool walk = (signal & HPSIGNAL_WALK_MODE) != 0;
    if (signal & HPSIGNAL_FORWARDS) {
        next = walk ? HPSTATE_WALK_FORWARD : HPSTATE_RUN_FORWARD;
    } else if (signal & HPSIGNAL_BACKWARDS) {
        next = walk ? HPSTATE_WALK_BACKWARD : HPSTATE_RUN_BACKWARD;
    } else if (signal & HPSIGNAL_RIGHT) {
        next = walk ? HPSTATE_WALK_RIGHT : HPSTATE_RUN_RIGHT;
    } else if (signal & HPSIGNAL_LEFT) {
        next = walk ? HPSTATE_WALK_LEFT : HPSTATE_RUN_LEFT;
    }
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return true;
    }
    return HPState_JumpRule(record, task, p);
}

// The common entry of a ground state: pose, animation, upper body, precision, update handler.
void HPState_EnterGround(StateRecord* record, HumanPlayer* p, int32_t kind, int32_t start, float fade,
                         int32_t upperBody, int32_t precision, StateRecordFn update) {
    p->human.ePose = 0;
    HumanAnim_PlayWeaponAnim(kind, &p->human, float(start), fade);
    p->eRequestedUpperBody = upperBody;
    HumanPlayer_SetPrecisionType(p, precision);
    StateRecord_SetHandler(record, update);
}

// --- Stand and turn ---------------------------------------------------------------------------------

void HPState_StandUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    if (HPState_StandRules(record, task, p)) {
        return;
    }
    if (record->bStateSignal & HPSIGNAL_TURNING) {
        StateRecord_SetState(record, task, HPSTATE_TURN);
    }
}

void HPState_StandEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    if (p->human.pHumanView != nullptr) {
        HumanView* view = reinterpret_cast<HumanView*>(p->human.pHumanView);
        view->tPeekOffset = Vec3{0.0f, 0.0f, 0.0f};
        view->tPeekSpeed = Vec3{0.0f, 0.0f, 0.0f};
    }
    HPState_EnterGround(record, p, HPKIND_TENSE_LOWERBODY, 0, HPSTATE_FADE, HPUPPER_STAND, HPPRECISION_STAND,
                        HPState_StandUpdate);
}

// Turning on the spot: the turn animation always plays to its end once before the body stands still.
void HPState_TurnUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    if (HPState_StandRules(record, task, p)) {
        return;
    }
    const int32_t signal = record->bStateSignal;
    if (signal & HPSIGNAL_ANIM_ENDED) {
        HPState_SetContextWord(p, HPCONTEXT_TURN_FINISHED, 1);
    }
    if (HPState_GetContextWord(p, HPCONTEXT_TURN_FINISHED) != 0 && !(signal & HPSIGNAL_TURNING)) {
        StateRecord_SetState(record, task, HPSTATE_STAND);
    }
}

void HPState_TurnEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    HPState_SetContextWord(p, HPCONTEXT_TURN_FINISHED, 0);
    HPState_EnterGround(record, p, HPSTATE_TURN, 0, HPSTATE_FADE, HPUPPER_STAND, HPPRECISION_STAND,
                        HPState_TurnUpdate);
    if (p->human.anim.pMainAnimController != nullptr) {
        AnimController_SetLoop(p->human.anim.pMainAnimController, 1);
    }
}

// --- Running and walking ------------------------------------------------------------------------

// The state the held keys lead to; -1 to stay.
int32_t HPState_Direction(const HPMoveState* m, int32_t signal) {
    switch (m->shape) {
    case HPMOVE_STRAIGHT:
        if (signal & HPSIGNAL_RIGHT) return m->next[0];
        if (signal & HPSIGNAL_LEFT) return m->next[1];
        if (!(signal & m->mainBit)) return HPSTATE_STAND;
        return -1;
    case HPMOVE_DIAGONAL:
        if (!(signal & m->mainBit)) return m->next[0];
        if (!(signal & m->sideBit)) return m->next[1];
        return -1;
    case HPMOVE_SIDEWAYS:
        if (!(signal & m->mainBit)) return HPSTATE_STAND;
        if (signal & HPSIGNAL_FORWARDS) return m->next[1];
        if (signal & HPSIGNAL_BACKWARDS) return m->next[2];
        return -1;
    }
    return -1;
}

/*
=============
HPState_MoveUpdate

One step of a running or walking state: pace the animation by the slope,
steer, then leave by the first rule that holds (deep water, falling, death,
a hit, the other gait, a jump, the keys, the stance rules); staying, the
step is heard by the AI.
=============
*/
void HPState_MoveUpdate(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    Human* h = &p->human;
    const int32_t state = record->nStateState;
    const HPMoveState* m = HPState_Move(state);
    if (m->isRun) {
        const bool sideways = state == HPSTATE_RUN_RIGHT || state == HPSTATE_RUN_LEFT;
        Human_SetAnimSpeedFromGround(h, sideways ? HPSTATE_SIDE_RUN_ANIM_RATE : 1.0f);
    }
    HumanPlayer_SteerVelocity(p, m->forwardTarget, m->forwardStep, m->sideTarget, m->sideStep);
    const int32_t signal = record->bStateSignal;
    int32_t next = HPState_FootingRule(signal);
    if (next < 0 && ((signal & HPSIGNAL_WALK_MODE) != 0) == (m->isRun != 0)) {
        next = m->twin;
    }
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return;
    }
    if (HPState_JumpRule(record, task, p)) {
        return;
    }
    next = HPState_Direction(m, signal);
    if (next >= 0) {
        StateRecord_SetState(record, task, next);
        return;
    }
    if (HPState_StanceRules(record, task, p)) {
        return;
    }
    HumanPlayer_MakeStepNoise(m->isRun, h);
}

bool HPState_IsNeighbour(const HPMoveState* m, int32_t previous) {
    for (int32_t n : m->neighbours) {
        if (n == previous) {
            return true;
        }
    }
    return false;
}

// Entry of a running or walking state: its own animation, started where the
// neighbour it comes from stood, so that the feet keep their rhythm.
void HPState_MoveEnter(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    const int32_t state = record->nStateState;
    const HPMoveState* m = HPState_Move(state);
    const int32_t previous = record->nStatePreviousState;
    int32_t start = HPState_IsNeighbour(m, previous) ? HPState_CurrentFrame(&p->human) : 0;
    float fade = HPSTATE_FADE;
    if (previous == HPSTATE_JUMP && (state == HPSTATE_RUN_FORWARD || state == HPSTATE_RUN_BACKWARD ||
                                     state == HPSTATE_RUN_RIGHT || state == HPSTATE_RUN_LEFT)) {
        start = 0;
        fade = 0.0f;
    }
    HPState_EnterGround(record, p, state, start, fade, m->isRun ? HPUPPER_RUN : HPUPPER_WALK,
                        m->isRun ? HPPRECISION_RUN : HPPRECISION_WALK, HPState_MoveUpdate);
}

// --- States built later -----------------------------------------------------------------------------

// Interim entry of the states not built yet: the player stands again at once.
void HPState_InterimEnter(StateRecord* record, QTask* task) { StateRecord_SetState(record, task, HPSTATE_STAND); }


// --- The tables -------------------------------------------------------------------------------------

StateRecordFn hpstate_enter[HPSTATE_COUNT];
StateRecordFn hpstate_leave[HPSTATE_COUNT];
int32_t hpstate_kinds[HPSTATE_COUNT];
bool hpstate_tablesBuilt = false;

// The numbers with an enter handler of a state built later: the actions at
// objects, climbing, peeking, the map computer, the multiplayer wait and
// flight, and the silent kill.
bool HPState_IsLaterState(int32_t n) {
    return (n >= HPSTATE_PICK_LOCK && n <= HPSTATE_MAP_COMPUTER) || n == HPSTATE_MP_WAIT || n == HPSTATE_MP_FLY ||
           n == HPSTATE_SILENT_KILL;
}

}  // namespace

/*
=============
HPState_FootingRule

The first rules of every state on foot or low on the ground, in their
order: deep water treads, the ground lost falls, death dies, a hit
staggers. -1 when none holds.
=============
*/
int32_t HPState_FootingRule(int32_t signal) {
    if (signal & HPSIGNAL_DEEP_WATER) {
        return HPSTATE_SWIM_TREAD;
    }
    if (!(signal & HPSIGNAL_ON_GROUND)) {
        return HPSTATE_FALL;
    }
    if (signal & HPSIGNAL_DIED) {
        return HPSTATE_DEATH;
    }
    if (signal & HPSIGNAL_DAMAGED) {
        return HPSTATE_HIT;
    }
    return -1;
}

// --- Pieces the ground, low-pose and other state modules share -------------------------------

// The int32 word of the state context at a byte offset.
void HPState_SetContextWord(HumanPlayer* p, int offset, int32_t value) {
    std::memcpy(p->tStateContext + offset, &value, sizeof(value));
}

int32_t HPState_GetContextWord(const HumanPlayer* p, int offset) {
    int32_t value = 0;
    std::memcpy(&value, p->tStateContext + offset, sizeof(value));
    return value;
}

// The frame the main animation controller stands at; 0 when it plays nothing.
int32_t HPState_CurrentFrame(const Human* h) {
    const AnimController* c = h->anim.pMainAnimController;
    if (c == nullptr || c->animation == nullptr) {
        return 0;
    }
    const int32_t position = AnimController_GetPosition(c);
    return position > 0 ? position : 0;
}

// Lying probe: the wall probe at the spot with the body lying; free when it touches no wall.
bool HPState_LyingProbeFree(Human* h) {
    Vec3d position = *Human_GetPosition(h);
    Vec3d target = position;
    Vec3d displacement{};
    int32_t flags = 0;
    const int32_t pose = h->ePose;
    h->ePose = 2;
    Human_ProbeCollision(h, &position, &target, &displacement, &flags);
    h->ePose = pose;
    return (flags & HPSIGNAL_WALL) == 0;
}

// Kneels, noting how the kneel was entered in the kneel-entry word.
void HPState_EnterKneel(StateRecord* record, QTask* task, HumanPlayer* p, int32_t entry) {
    HPState_SetContextWord(p, HPCONTEXT_KNEEL_ENTRY, entry);
    StateRecord_SetState(record, task, HPSTATE_KNEEL);
}


void HumanPlayer_InitStateTable() {
    if (hpstate_tablesBuilt) {
        return;
    }
    for (int32_t n = 0; n < HPSTATE_COUNT; n++) {
        hpstate_enter[n] = nullptr;
        hpstate_leave[n] = nullptr;
        hpstate_kinds[n] = hpstate_animKinds[n];
        if (HPState_IsLaterState(n)) {
            hpstate_enter[n] = HPState_InterimEnter;
        }
    }
    hpstate_enter[HPSTATE_STAND] = HPState_StandEnter;
    hpstate_enter[HPSTATE_TURN] = HPState_TurnEnter;
    for (int32_t n = HPSTATE_RUN_FORWARD; n <= HPSTATE_WALK_LEFT; n++) {
        hpstate_enter[n] = HPState_MoveEnter;
    }
    PlayerAir_InstallStates(hpstate_enter, hpstate_leave);
    PlayerLowPose_InstallStates(hpstate_enter, hpstate_leave);
    PlayerSwim_InstallStates(hpstate_enter, hpstate_leave);
    PlayerClimb_InstallStates(hpstate_enter, hpstate_leave);
    PlayerPeek_InstallStates(hpstate_enter, hpstate_leave);
    PlayerObjects_InstallStates(hpstate_enter, hpstate_leave);
    hpstate_tablesBuilt = true;
}

const StateRecordFn* HumanPlayer_GetEnterTable() {
    HumanPlayer_InitStateTable();
    return hpstate_enter;
}

const StateRecordFn* HumanPlayer_GetLeaveTable() {
    HumanPlayer_InitStateTable();
    return hpstate_leave;
}

const int32_t* HumanPlayer_GetAnimKindTable() {
    HumanPlayer_InitStateTable();
    return hpstate_kinds;
}

/*
=============
HumanPlayer_GetAnimKind

A level names an animation by its own name; the movement states name
theirs by kind. The name's entry in the held weapon's table built for the
body's model (first person first) gives the weapon animation slot, and the
first state playing that slot is the kind. 2 without a weapon, a table
built for the model, or a match.
=============
*/
int32_t HumanPlayer_GetAnimKind(HumanPlayer* player, const char* name) {
    constexpr int32_t none = 2;
    const Human* h = &player->human;
    const WeaponType* weapon = HPState_HeldWeapon(h);
    if (weapon == nullptr || name == nullptr || h->bone.boneTree == nullptr) {
        return none;
    }
    const QTask* table = nullptr;
    for (const QTask* candidate : weapon->animTables) {
        if (candidate != nullptr && WeaponTypeAnim_GetModel(candidate) == h->bone.boneTree) {
            table = candidate;
            break;
        }
    }
    if (table == nullptr) {
        return none;
    }
    const int32_t slot = WeaponType_FindAnimByName(name, table);
    const AnimRecord* entry = WeaponTypeAnim_GetEntry(table, slot);
    if (entry == nullptr || entry->name == nullptr || std::strcmp(entry->name, name) != 0) {
        return none;
    }
    HumanPlayer_InitStateTable();
    for (int32_t n = 0; n < HPSTATE_COUNT; n++) {
        if (hpstate_kinds[n] == slot) {
            return n;
        }
    }
    return none;
}

/*
=============
HumanPlayer_StateSignals

The signal function of the movement machine. Keys held and newly pressed
become bits; the bits of other code (ground, wall, roof, damage, death,
animation triggers, deep water) stay. On the way it sets the run flag,
restarts the perfect-shot count on any activity, passes zoom keys to the
weapon handler, and works the laser designator, whose
sight is looked through while Fire is held.
=============
*/
void HumanPlayer_StateSignals(StateRecord* record, QTask* task) {
    HumanPlayer* p = HPState_Player(task);
    Human* h = &p->human;
    uint32_t s = uint32_t(record->bStateSignal) & HPSIGNAL_KEPT_MASK;
    // The walk bit lies inside the kept mask but is this function's to compute.
    s &= ~uint32_t(HPSIGNAL_WALK_MODE);

    if (HumanAnim_IsFinished(h->anim.pMainAnimController)) {
        s |= HPSIGNAL_ANIM_ENDED;
    }
    static constexpr struct {
        int32_t channel;
        int32_t bit;
    } held[] = {
        {HPCHANNEL_LEFT, HPSIGNAL_LEFT},
        {HPCHANNEL_RIGHT, HPSIGNAL_RIGHT},
        {HPCHANNEL_FORWARDS, HPSIGNAL_FORWARDS},
        {HPCHANNEL_BACKWARDS, HPSIGNAL_BACKWARDS},
        {HPCHANNEL_FIRE, HPSIGNAL_FIRE},
        {HPCHANNEL_RELOAD, HPSIGNAL_RELOAD},
        {HPCHANNEL_ACTIVATE, HPSIGNAL_ACTIVATE},
        {HPCHANNEL_CROUCH, HPSIGNAL_CROUCH},
        {HPCHANNEL_JUMP, HPSIGNAL_JUMP},
        {HPCHANNEL_NEXT_WEAPON, HPSIGNAL_NEXT_WEAPON},
        {HPCHANNEL_MODIFY_WALK_RUN, HPSIGNAL_MODIFY_WALK_RUN},
        {HPCHANNEL_TURN, HPSIGNAL_TURNING},
    };
    for (const auto& k : held) {
        if (HPState_Held(h, k.channel)) {
            s |= uint32_t(k.bit);
        }
    }
    const bool walkMode = (p->isWalk != 0) != HPState_Held(h, HPCHANNEL_MODIFY_WALK_RUN);
    if (walkMode) {
        s |= HPSIGNAL_WALK_MODE;
    }
    if (HPState_Pressed(h, HPCHANNEL_LOWER_STANCE)) s |= HPSIGNAL_LOWER_STANCE;
    if (HPState_Pressed(h, HPCHANNEL_RAISE_STANCE)) s |= HPSIGNAL_RAISE_STANCE;
    if (HPState_Pressed(h, HPCHANNEL_TOGGLE_STAND_LIE)) {
        s |= h->ePose == 2 ? HPSIGNAL_LIE_TOGGLE_LYING : HPSIGNAL_LIE_TOGGLE;
    }
    Human_SetRunFlag(h, !walkMode);

    // Any activity restarts the count of steps towards a perfect shot.
    static constexpr int32_t activityHeld[] = {HPCHANNEL_LEFT,   HPCHANNEL_RIGHT,    HPCHANNEL_FORWARDS,
                                               HPCHANNEL_BACKWARDS, HPCHANNEL_RELOAD, HPCHANNEL_ACTIVATE,
                                               HPCHANNEL_JUMP,   HPCHANNEL_NEXT_WEAPON};
    static constexpr int32_t activityPressed[] = {HPCHANNEL_LOWER_STANCE, HPCHANNEL_RAISE_STANCE,
                                                  HPCHANNEL_TOGGLE_STAND_LIE, HPCHANNEL_ZOOM_IN, HPCHANNEL_ZOOM_OUT};
    bool active = HPState_Held(h, HPCHANNEL_CROUCH) != (h->avLastChannel[HPCHANNEL_CROUCH] != 0.0f);
    for (int32_t c : activityHeld) active = active || HPState_Held(h, c);
    for (int32_t c : activityPressed) active = active || HPState_Pressed(h, c);
    if (active) {
        p->nPerfectShotTimer = 0;
    }

    WeaponHandler* handler = h->pWeaponHandler;
    if (HPState_Pressed(h, HPCHANNEL_ZOOM_IN)) {
        if (handler != nullptr) WeaponHandler_Zoom(handler, 1);
    }
    if (HPState_Pressed(h, HPCHANNEL_ZOOM_OUT)) {
        if (handler != nullptr) WeaponHandler_Zoom(handler, 0);
    }

    const WeaponType* weapon = HPState_HeldWeapon(h);
    const bool designator = weapon != nullptr && weapon->category == WEAPONCATEGORY_LASERDESIGNATOR;
    if (designator && handler != nullptr) {
        if (HPState_Held(h, HPCHANNEL_FIRE)) {
            if (!HPState_IsZoomed(h)) {
                WeaponHandler_Fire(handler, 1);
            }
            handler->busy = 0;
        } else if (HPState_IsZoomed(h)) {
            WeaponHandler_Fire(handler, 1);
        }
    }
    const bool zoomRefused = HPState_AlternateIsZoom(weapon) && HumanPlayer_IsZoomRefused(p);
    if (HPState_Held(h, HPCHANNEL_ALTERNATE_FIRE) && !(designator && zoomRefused)) {
        s |= HPSIGNAL_ALTERNATE_FIRE;
    }
    if (designator || zoomRefused) {
        h->avChannel[HPCHANNEL_ALTERNATE_FIRE] = 0.0f;
    }
    record->bStateSignal = int32_t(s);
}

/*
=============
HumanPlayer_SteerVelocity

The steered velocity's components along the body's forward (y) and side
(x) axes each move towards their target, scaled by the movement speed
scale, by at most their step; the up component is dropped.
=============
*/
void HumanPlayer_SteerVelocity(HumanPlayer* player, float forwardTarget, float forwardStep, float sideTarget,
                               float sideStep) {
    const Matrix33* o = Human_GetOrientation(&player->human);
    const Vec3 x{o->m[0], o->m[3], o->m[6]};
    const Vec3 y{o->m[1], o->m[4], o->m[7]};
    Vec3& v = player->steeredVelocity;
    float f = v.x * y.x + v.y * y.y + v.z * y.z;
    float s = v.x * x.x + v.y * x.y + v.z * x.z;
    const float scale = player->vMovementSpeedScale;
    f = HPState_Approach(f, forwardTarget * scale, forwardStep);
    s = HPState_Approach(s, sideTarget * scale, sideStep);
    v = Vec3{f * y.x + s * x.x, f * y.y + s * x.y, f * y.z + s * x.z};
}

void HumanPlayer_UpdateJumpWait(HumanPlayer* player) {
    const int32_t signal = player->human.State.bStateSignal;
    if (!(signal & HPSIGNAL_ON_GROUND) || (signal & HPSIGNAL_DAMAGED)) {
        player->nJumpWaitTimer = HP_JUMP_WAIT_STEPS;
        player->human.poseRoomMask &= uint8_t(~HPROOM_JUMP);
    } else if (player->nJumpWaitTimer != 0) {
        player->human.poseRoomMask &= uint8_t(~HPROOM_JUMP);
        player->nJumpWaitTimer--;
    }
}

void HumanPlayer_ApplyWadingDepth(HumanPlayer* player, float depth) {
    Human* h = &player->human;
    if (depth >= HPWADE_NO_LIE) {
        h->poseRoomMask &= uint8_t(~HPROOM_LIE);
    }
    if (depth >= HPWADE_NO_KNEEL) {
        h->poseRoomMask &= uint8_t(~(HPROOM_KNEEL | HPROOM_LIE));
    }
    if (depth >= HPWADE_DEEP) {
        h->State.bStateSignal |= HPSIGNAL_DEEP_WATER;
    } else {
        h->State.bStateSignal &= ~HPSIGNAL_DEEP_WATER;
    }
}

/*
=============
HumanPlayer_SetPrecisionType

The spread the pose asks for: the held weapon's precision of the type
(jumping adds the weapon's jump value to running, crouched jumping also
crouch walking) plus its turning share of three times the last turn.
=============
*/
void HumanPlayer_SetPrecisionType(HumanPlayer* player, int32_t type) {
    player->ePrecisionType = type;
    const WeaponType* weapon = HPState_HeldWeapon(&player->human);
    if (weapon == nullptr) {
        player->ePrecisionType = 0;
        player->vIdealModifiedPrecision = 0.0f;
        return;
    }
    float precision = 0.0f;
    if (type >= 0 && type < 7) {
        precision = weapon->precision[type];
    } else if (type == HPPRECISION_JUMP) {
        precision = weapon->precision[HPPRECISION_RUN] + weapon->jumpingPrecisionModifier;
    } else if (type == HPPRECISION_JUMP_CROUCH) {
        precision = weapon->precision[HPPRECISION_RUN] + weapon->jumpingPrecisionModifier + weapon->precision[4];
    }
    player->vIdealModifiedPrecision =
        precision + weapon->turningPrecisionModifier * std::fabs(player->human.lastTurnAngle) * 3.0f;
}

