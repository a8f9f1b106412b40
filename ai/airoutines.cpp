// The behaviour routines of the AI soldiers. An AI never moves its body
// itself: every routine here writes input channels into the brain's control
// record, which the brain hands to its human once a step and clears again.
#include "ai/airoutines.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/actionstack.h"
#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aisquad.h"
#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "environment/forest.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanaiconfig.h"
#include "humans/humansoldier.h"
#include "objects/levelobjects.h"
#include "world/modelobj.h"
#include "sound/sounddef.h"
#include "weapons/gun.h"
#include "weapons/aistationarygun.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/qobj.h"
#include "world/worldquery.h"

namespace {

// The human input channel of each AI channel (the same for all six AI types).
constexpr int32_t airoutines_channelMap[AICHANNEL_COUNT] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
// The human state of each AI state.
constexpr int32_t airoutines_stateMap[AISTATE_COUNT] = {0, 1, 27, 36, 84, 85, 100};

// The input channels the routines write directly.
constexpr int AIROUTINES_INPUT_YAW = 0;
constexpr int AIROUTINES_INPUT_PITCH = 1;
constexpr int AIROUTINES_INPUT_LEFT = 2;
constexpr int AIROUTINES_INPUT_RIGHT = 3;
constexpr int AIROUTINES_INPUT_FORWARD = 4;
constexpr int AIROUTINES_INPUT_BACKWARD = 5;
constexpr int AIROUTINES_INPUT_TRIGGER = 6;
constexpr int AIROUTINES_INPUT_RELOAD = 8;
constexpr int AIROUTINES_INPUT_DODGE_LEFT = 36;
constexpr int AIROUTINES_INPUT_DODGE_RIGHT = 37;

constexpr double AIROUTINES_DEGREE = MATH_PI / 180.0;

// Reached: within 0.3 m on x and y, within 2 m on z.
constexpr double AIROUTINES_AT_POINT_XY = 1228.8;
constexpr double AIROUTINES_AT_POINT_Z = 8192.0;

// Stepping: the cosines that choose forward/backward over sideways, the
// mode-hold and dodge countdowns, the sideways dodge band.
constexpr double AIROUTINES_MOVE_AHEAD_COS = 0.7;
constexpr int32_t AIROUTINES_MODE_HOLD_TICKS = 30;
constexpr int32_t AIROUTINES_DODGE_TICKS = 300;
constexpr double AIROUTINES_DODGE_NEAR = 10240.0;
constexpr double AIROUTINES_DODGE_FAR = 12288.0;
constexpr double AIROUTINES_FORWARD_SLOW_ANGLE = 10.0 * AIROUTINES_DEGREE;
constexpr double AIROUTINES_DODGE_ANGLE = 2.0 * AIROUTINES_DEGREE;
constexpr float AIROUTINES_TURN_SPEED = 0.2f;

// Views: cones are cut to 50 m inside sectors with portals.
constexpr double AIROUTINES_INDOOR_VIEW_LENGTH = 204800.0;

// Voice: a said voice holds the voice countdown 2 s.
constexpr int32_t AIROUTINES_VOICE_TICKS = 60;

// Firing.
constexpr float AIROUTINES_FIRE_LOOK_ANGLE = float(70.0 * AIROUTINES_DEGREE);
constexpr float AIROUTINES_FACE_ANGLE = float(5.0 * AIROUTINES_DEGREE);
constexpr double AIROUTINES_MISSILE_RANGE = 450560.0;  // 110 m
constexpr double AIROUTINES_CLOSE_RANGE = 40960.0;     // 10 m
constexpr double AIROUTINES_METRE = 4096.0;
constexpr float AIROUTINES_HELD_DISTANCE_EXTRA = 5.0f;
constexpr uint32_t AIROUTINES_HELD_FIRE_FLAGS = 0x3u;
constexpr int32_t AIROUTINES_ACCURACY_RAMP_TICKS = 240;

// Grenades: launch angles tried in turn, the reach, gravity a step
// (9.8 m/s² in units a step²), metres a second to units a step, the
// tolerance at the target, and how many steps a flight may take at most.
constexpr double airoutines_throwAngles[3] = {60.0 * AIROUTINES_DEGREE, 45.0 * AIROUTINES_DEGREE,
                                              30.0 * AIROUTINES_DEGREE};
constexpr double AIROUTINES_THROW_REACH_M = 50.0;
constexpr double AIROUTINES_GRAVITY_MS2 = 9.8;
constexpr float AIROUTINES_GRAVITY_STEP = 44.600887f;
constexpr double AIROUTINES_THROW_SPEED_SCALE = 136.0;
constexpr float AIROUTINES_THROW_TOLERANCE = 6144.0f;
constexpr int32_t AIROUTINES_THROW_MAX_STEPS = 900;

// The shared claim records and the list of those taken.
HumanAIClaim airoutines_claims[HUMANAI_CLAIM_POOL];
ListHeader airoutines_claimed;
ListHeader airoutines_freeClaims;
bool airoutines_claimsReady = false;

// The human of a brain, NULL when it has none.
Human* AIRoutines_Human(HumanAI* ai) {
    if (ai == nullptr || ai->human == nullptr || !Human_IsHuman(ai->human)) return nullptr;
    return reinterpret_cast<Human*>(ai->human);
}

// The detector's enemy list; NULL while the detector was never set up (its
// list header is still all zero), which the routines read as no enemies.
ListHeader* AIRoutines_Enemies(HumanAI* ai) {
    ListHeader* list = &ai->detector.enemies;
    return list->head != nullptr ? list : nullptr;
}

// A value limited to plus or minus a bound.
double AIRoutines_Clamp(double v, double limit) { return v > limit ? limit : v < -limit ? -limit : v; }

// An offset turned into a frame: (side, forward, up) = the transpose of the
// orientation times the offset (the columns are the frame's axes).
Vec3d AIRoutines_ToLocal(const Matrix33& m, const Vec3d& d) {
    return Vec3d{m.m[0] * d.x + m.m[3] * d.y + m.m[6] * d.z, m.m[1] * d.x + m.m[4] * d.y + m.m[7] * d.z,
                 m.m[2] * d.x + m.m[5] * d.y + m.m[8] * d.z};
}

// The angle of (side, forward) from the forward axis: positive to the left.
double AIRoutines_YawOf(const Vec3d& local) { return double(Vec2_AngleFromY(float(local.x), float(local.y))); }
// The angle of (forward, up) from the forward axis: positive upward.
double AIRoutines_PitchOf(const Vec3d& local) { return double(Vec2_AngleFromX(float(local.y), float(local.z))); }

// An angle brought into [-pi, pi].
double AIRoutines_Wrap(double a) {
    while (a > MATH_PI) a -= MATH_TWO_PI;
    while (a < -MATH_PI) a += MATH_TWO_PI;
    return a;
}

// The eye the turning uses: the gun's while the brain mans a stationary gun, else the brain's own.
void AIRoutines_Eye(HumanAI* ai, Vec3d* position, Matrix33* orientation) {
    if (HumanAI_IsInState(ai, AISTATE_MANNING_GUN) && AIStationaryGun_GetEye(ai->human, position, orientation)) {
        return;
    }
    *position = ai->tEyePosition;
    *orientation = ai->tEyeOrientation;
}

// The weapon handler the firing uses: the manned gun's, else the human's.
WeaponHandler* AIRoutines_Handler(HumanAI* ai) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr) return nullptr;
    if (HumanAI_IsInState(ai, AISTATE_MANNING_GUN)) {
        if (WeaponHandler* gun = AIStationaryGun_GetWeaponHandler(ai->human)) return gun;
    }
    return human->pWeaponHandler;
}

// The held weapon's definition, NULL without one.
WeaponType* AIRoutines_Weapon(WeaponHandler* handler) {
    return handler != nullptr ? WeaponHandler_GetActiveWeaponType(handler) : nullptr;
}

// The parameter object of the weapon's first fire type, NULL when it has none.
QTask* AIRoutines_FireType(const WeaponType* weapon) {
    if (weapon == nullptr || weapon->slots[0].parameters == nullptr) return nullptr;
    return QTaskRef_GetTask(weapon->slots[0].parameters);
}

// The horizontal unit vector from a to b; zero when b lies straight above or below a.
Vec2d AIRoutines_FlatDirection(const Vec3d& a, const Vec3d& b) {
    Vec2d d{b.x - a.x, b.y - a.y};
    Vec2d_Normalize(&d);
    return d;
}

// The position a task stands at: a world object's position, else the origin.
bool AIRoutines_TaskPosition(QTask* task, Vec3d* out) {
    if (task == nullptr || !TaskType_IsA(task->type, QObj_GetTypeID())) return false;
    *out = reinterpret_cast<const QObj*>(task)->position;
    return true;
}

// True when the task is a dead human.
bool AIRoutines_IsDeadHuman(QTask* task) {
    return Human_IsHuman(task) && reinterpret_cast<const Human*>(task)->isDead != 0;
}

// Writes the yaw and pitch inputs of the turn errors, each within its limit.
void AIRoutines_ApplyTurn(HumanAI* ai, double yawError, double pitchError) {
    ai->avChannel[AIROUTINES_INPUT_PITCH] = float(AIRoutines_Clamp(pitchError, ai->vPitchRate) / MATH_PI);
    ai->avChannel[AIROUTINES_INPUT_YAW] = float(-AIRoutines_Clamp(yawError, ai->vYawRate) / MATH_PI);
}

// The pitch error that brings the eye back to level: minus the pitch of its forward axis.
double AIRoutines_LevelError(HumanAI* ai) {
    Vec3d position;
    Matrix33 orientation;
    AIRoutines_Eye(ai, &position, &orientation);
    const double fz = orientation.m[7];
    const double fxy = std::sqrt(double(orientation.m[1]) * orientation.m[1] + double(orientation.m[4]) * orientation.m[4]);
    return -double(Vec2_AngleFromX(float(fxy), float(fz)));
}

// The yaw error toward a point in the human's horizontal frame, and the point's local offset.
double AIRoutines_BodyYaw(Human* human, const Vec3d& point, Vec3d* local) {
    const Vec3d d{point.x - human->bone.model.base.obj.position.x, point.y - human->bone.model.base.obj.position.y,
                  0.0};
    *local = AIRoutines_ToLocal(human->bone.model.orientation, d);
    return AIRoutines_YawOf(*local);
}

void AIRoutines_InitClaims() {
    List_Init(&airoutines_claimed);
    List_Init(&airoutines_freeClaims);
    for (HumanAIClaim& c : airoutines_claims) {
        c.task = nullptr;
        List_AddTail(&c.link, &airoutines_freeClaims);
    }
    airoutines_claimsReady = true;
}

}  // namespace

// --- Claims ----------------------------------------------------------------------------------

/*
HumanAI_InitClaims: every claim record back on the free pool, none claimed
(registration; a new level starts with no claims).
*/
void HumanAI_InitClaims() { AIRoutines_InitClaims(); }

/*
HumanAI_ClaimTask: with claim, a record from the pool names the task and
joins the claimed list (NULL when the pool is empty: the object stays
free for others); with release, the task's record goes back to the pool.
*/
HumanAIClaim* HumanAI_ClaimTask(bool claim, QTask* task) {
    if (!airoutines_claimsReady) AIRoutines_InitClaims();
    if (task == nullptr) return nullptr;
    if (claim) {
        ListNode* node = List_RemHead(&airoutines_freeClaims);
        if (node == nullptr) return nullptr;
        HumanAIClaim* record = reinterpret_cast<HumanAIClaim*>(node);
        record->task = task;
        List_AddTail(&record->link, &airoutines_claimed);
        return record;
    }
    LIST_FOREACH(node, &airoutines_claimed) {
        HumanAIClaim* record = reinterpret_cast<HumanAIClaim*>(node);
        if (record->task == task) {
            List_Remove(&record->link);
            record->task = nullptr;
            List_AddTail(&record->link, &airoutines_freeClaims);
            return record;
        }
    }
    return nullptr;
}

// HumanAI_IsTaskClaimed: whether some AI holds a claim on the task.
bool HumanAI_IsTaskClaimed(QTask* task) {
    if (!airoutines_claimsReady || task == nullptr) return false;
    LIST_FOREACH(node, &airoutines_claimed) {
        if (reinterpret_cast<HumanAIClaim*>(node)->task == task) return true;
    }
    return false;
}

// HumanAI_ReleaseClaim: a held record back to the pool (a record not on the claimed list is left alone).
void HumanAI_ReleaseClaim(HumanAIClaim* claim) {
    if (claim == nullptr || !airoutines_claimsReady) return;
    LIST_FOREACH(node, &airoutines_claimed) {
        if (node == &claim->link) {
            List_Remove(&claim->link);
            claim->task = nullptr;
            List_AddTail(&claim->link, &airoutines_freeClaims);
            return;
        }
    }
}

// --- Targets ----------------------------------------------------------------------------------

/*
HumanAI_GetNearestTarget: the enemy nearest the AI's human, measured in
single precision. Empty references and dead humans do not count. With
sighted only, only entries with a sight flag; otherwise the nearest sighted
one when there is one, else the nearest of all.
*/
QTask* HumanAI_GetNearestTarget(HumanAI* ai, bool sightedOnly) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr) return nullptr;
    const Vec3d& from = human->bone.model.base.obj.position;
    QTask* nearest = nullptr;
    QTask* nearestSighted = nullptr;
    float best = 0.0f, bestSighted = 0.0f;
    ListHeader* enemies = AIRoutines_Enemies(ai);
    if (enemies == nullptr) return nullptr;
    LIST_FOREACH(node, enemies) {
        const AIDetectionEntry* entry = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(entry);
        if (task == nullptr || AIRoutines_IsDeadHuman(task)) continue;
        Vec3d at;
        if (!AIRoutines_TaskPosition(task, &at)) continue;
        const float dx = float(at.x - from.x), dy = float(at.y - from.y), dz = float(at.z - from.z);
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (AIDetection_EntryHasSight(entry) && (nearestSighted == nullptr || d < bestSighted)) {
            nearestSighted = task;
            bestSighted = d;
        }
        if (nearest == nullptr || d < best) {
            nearest = task;
            best = d;
        }
    }
    if (sightedOnly || nearestSighted != nullptr) return nearestSighted;
    return nearest;
}

/*
HumanAI_GetTargetPosition: where the AI's target is: its target position
while a sighted target exists or the enemy list holds a live task, else
the last target position. A driver of the brain (a test, the world
command's --drive) that marks the target position live gets it too.
*/
void HumanAI_GetTargetPosition(HumanAI* ai, Vec3d* out) {
    if (out == nullptr) return;
    if (ai == nullptr) {
        *out = Vec3d{0.0, 0.0, 0.0};
        return;
    }
    const bool live = ai->isTargetLive || HumanAI_GetNearestTarget(ai, false) != nullptr;
    *out = live ? ai->tTargetPosition : ai->tReferencePosition;
}

// HumanAI_CountVisibleEnemies: enemy entries with a sight flag whose task is alive.
int32_t HumanAI_CountVisibleEnemies(HumanAI* ai) {
    ListHeader* enemies = ai != nullptr ? AIRoutines_Enemies(ai) : nullptr;
    if (enemies == nullptr) return 0;
    int32_t count = 0;
    LIST_FOREACH(node, enemies) {
        const AIDetectionEntry* entry = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(entry);
        if (task != nullptr && !AIRoutines_IsDeadHuman(task) && AIDetection_EntryHasSight(entry)) count++;
    }
    return count;
}

/*
HumanAI_IsEnemyInPrimaryCone: whether a sighted sample point of some enemy
lies in the primary cone alone; the secondary cone is on again afterwards
whatever the answer.
*/
bool HumanAI_IsEnemyInPrimaryCone(HumanAI* ai) {
    ListHeader* enemies = ai != nullptr ? AIRoutines_Enemies(ai) : nullptr;
    if (enemies == nullptr) return false;
    ai->detectorView.secondaryEnabled = 0;
    bool found = false;
    LIST_FOREACH(node, enemies) {
        const AIDetectionEntry* entry = AIDetection_EntryOf(node);
        QTask* task = AIDetection_EntryTask(entry);
        if (task == nullptr) continue;
        AIDetectionInfo info{};
        Task_SendEvent(task, AIDetection_GetDetectionInfoEvent(), &info);
        for (int i = 0; i < AIDETECTION_POINTS && !found; i++) {
            found = entry->sight[i] != 0 && AIDetection_TestViewCone(AIDetection_SamplePoint(info, i), ai->detectorView);
        }
        if (found) break;
    }
    ai->detectorView.secondaryEnabled = 1;
    return found;
}

// HumanAI_IsAtPoint: within 1228.8 units on x and y and 8192 on z (the bounds count as reached).
bool HumanAI_IsAtPoint(HumanAI* ai, const Vec3d& point) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr) return false;
    const Vec3d& p = human->bone.model.base.obj.position;
    return std::fabs(point.x - p.x) <= AIROUTINES_AT_POINT_XY && std::fabs(point.y - p.y) <= AIROUTINES_AT_POINT_XY &&
           std::fabs(point.z - p.z) <= AIROUTINES_AT_POINT_Z;
}

// --- Turning ------------------------------------------------------------------------------------

/*
HumanAI_TurnToward: turns the eye toward a point within the current turn
limits. The errors are measured in the eye's frame; with keep level the
point is taken at the eye's height, so the view levels out. A point behind
(yaw error beyond a right angle) still gets the full yaw input; its pitch
is the elevation seen over the shoulder (the raw angle from forward
corrected by pi, keeping its side). True once the yaw error is within the
threshold; otherwise the turning channel is set.
*/
bool HumanAI_TurnToward(const Vec3d& point, HumanAI* ai, float threshold, bool keepLevel) {
    if (ai == nullptr) return false;
    Vec3d eye;
    Matrix33 orientation;
    AIRoutines_Eye(ai, &eye, &orientation);
    Vec3d d{point.x - eye.x, point.y - eye.y, keepLevel ? 0.0 : point.z - eye.z};
    const Vec3d local = AIRoutines_ToLocal(orientation, d);
    const double yaw = AIRoutines_YawOf(local);
    double pitch = AIRoutines_PitchOf(local);
    if (std::fabs(yaw) > MATH_HALF_PI) {
        pitch = pitch > 0.0 ? MATH_PI - pitch : pitch < 0.0 ? -MATH_PI - pitch : 0.0;
    }
    AIRoutines_ApplyTurn(ai, yaw, pitch);
    if (std::fabs(yaw) <= double(threshold)) return true;
    HumanAI_SetChannel(ai, AICHANNEL_TURNING, 1.0f);
    return false;
}

/*
HumanAI_LookToward: turning at the look rates: 12 degrees pitch and 6 yaw a
step, twice that while the AI is tense.
*/
bool HumanAI_LookToward(HumanAI* ai, const Vec3d& point, float threshold, bool keepLevel) {
    if (ai == nullptr) return false;
    const bool tense = (ai->Flags & HUMANAI_FLAG_TENSE) != 0;
    ai->vPitchRate = float((tense ? 24.0 : 12.0) * AIROUTINES_DEGREE);
    ai->vYawRate = float((tense ? 12.0 : 6.0) * AIROUTINES_DEGREE);
    return HumanAI_TurnToward(point, ai, threshold, keepLevel);
}

// HumanAI_FaceLookAtPoint: look level at the last target position (none: nothing).
void HumanAI_FaceLookAtPoint(HumanAI* ai) {
    if (ai == nullptr || Vec3d_IsZero(ai->tReferencePosition)) return;
    HumanAI_LookToward(ai, ai->tReferencePosition, AIROUTINES_FACE_ANGLE, true);
}

/*
HumanAI_LevelPitch: the pitch input that brings the eye back to level,
within the pitch limit (the dead body's view levels out).
*/
void HumanAI_LevelPitch(HumanAI* ai) {
    if (ai == nullptr) return;
    ai->avChannel[AIROUTINES_INPUT_PITCH] = float(AIRoutines_Clamp(AIRoutines_LevelError(ai), ai->vPitchRate) / MATH_PI);
}

// --- Stepping ------------------------------------------------------------------------------------

/*
HumanAI_AimMove: steps toward a point while facing the last target. Only in
combat (tense, not activating, a last target known) does the AI strafe or
back off: ahead within about 45 degrees forward, behind backward (only
with a sighted target, else it turns and walks), otherwise sideways. While
the mode-hold countdown runs a switch between the forward/backward pair and
the sideways pair is refused.
*/
void HumanAI_AimMove(HumanAI* ai, const Vec3d& point) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr) return;
    const bool combat = (ai->Flags & HUMANAI_FLAG_TENSE) != 0 && (ai->Flags & HUMANAI_FLAG_ACTIVATING) == 0 &&
                        !Vec3d_IsZero(ai->tReferencePosition);
    if (!combat) {
        ai->nMoveMode = HUMANAI_MOVE_FORWARD;
        HumanAI_MoveForwardTo(point, ai);
        return;
    }
    const Vec3d& at = human->bone.model.base.obj.position;
    const Vec2d m = AIRoutines_FlatDirection(at, point);
    const Vec2d f = AIRoutines_FlatDirection(at, ai->tReferencePosition);
    const double c = m.x * f.x + m.y * f.y;
    int32_t mode;
    if (c > AIROUTINES_MOVE_AHEAD_COS) {
        mode = HUMANAI_MOVE_FORWARD;
    } else if (c < -AIROUTINES_MOVE_AHEAD_COS) {
        mode = HumanAI_GetNearestTarget(ai, true) != nullptr ? HUMANAI_MOVE_BACKWARD : HUMANAI_MOVE_FORWARD;
    } else {
        mode = f.y * m.x - f.x * m.y > 0.0 ? HUMANAI_MOVE_RIGHT : HUMANAI_MOVE_LEFT;
    }
    const auto lengthwise = [](int32_t v) { return v == HUMANAI_MOVE_FORWARD || v == HUMANAI_MOVE_BACKWARD; };
    const auto sideways = [](int32_t v) { return v == HUMANAI_MOVE_LEFT || v == HUMANAI_MOVE_RIGHT; };
    if (ai->nAimMoveHold > 0 && ((lengthwise(mode) && sideways(ai->nMoveMode)) || (sideways(mode) && lengthwise(ai->nMoveMode)))) {
        mode = ai->nMoveMode;
    }
    ai->nMoveMode = mode;
    switch (mode) {
        case HUMANAI_MOVE_LEFT: HumanAI_MoveLeftTo(point, ai); break;
        case HUMANAI_MOVE_RIGHT: HumanAI_MoveRightTo(point, ai); break;
        case HUMANAI_MOVE_BACKWARD: HumanAI_MoveBackTo(point, ai); break;
        default: HumanAI_MoveForwardTo(point, ai); break;
    }
    if (ai->nAimMoveHold == 0) ai->nAimMoveHold = AIROUTINES_MODE_HOLD_TICKS;
}

/*
HumanAI_MoveForwardTo: walk at the point. More than 10 degrees off, the
body turns on the spot first (its animation slowed to a fifth, no forward
input this step).
*/
void HumanAI_MoveForwardTo(const Vec3d& point, HumanAI* ai) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr || HumanAI_IsAtPoint(ai, point)) return;
    Vec3d local;
    const double yaw = AIRoutines_BodyYaw(human, point, &local);
    if (std::fabs(yaw) > AIROUTINES_FORWARD_SLOW_ANGLE) {
        HumanAnim_SetSpeed(human, AIROUTINES_TURN_SPEED);
        if (HumanSoldier* soldier = HumanSoldier_FromTask(ai->human)) soldier->vMoveSpeedFactor = AIROUTINES_TURN_SPEED;
    } else {
        ai->avChannel[AIROUTINES_INPUT_FORWARD] = 1.0f;
    }
    AIRoutines_ApplyTurn(ai, yaw, AIRoutines_LevelError(ai));
}

/*
AIRoutines_MoveSideways: step to one side, turning so that the point lies
on that side's axis; lined up within 2 degrees, with a sighted target and
the point 2.5 to 3 m away on that side, the AI dodges (once per 10 s).
*/
static void AIRoutines_MoveSideways(const Vec3d& point, HumanAI* ai, bool right) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr || HumanAI_IsAtPoint(ai, point)) return;
    Vec3d local;
    const double yaw = AIRoutines_BodyYaw(human, point, &local);
    const double error = AIRoutines_Wrap(right ? yaw + MATH_HALF_PI : yaw - MATH_HALF_PI);
    ai->avChannel[right ? AIROUTINES_INPUT_RIGHT : AIROUTINES_INPUT_LEFT] = 1.0f;
    AIRoutines_ApplyTurn(ai, error, AIRoutines_LevelError(ai));
    const double aside = right ? local.x : -local.x;
    if (std::fabs(error) <= AIROUTINES_DODGE_ANGLE && HumanAI_GetNearestTarget(ai, true) != nullptr &&
        aside >= AIROUTINES_DODGE_NEAR && aside <= AIROUTINES_DODGE_FAR && ai->nDodgeTimer == 0) {
        ai->nDodgeTimer = AIROUTINES_DODGE_TICKS;
        ai->avChannel[right ? AIROUTINES_INPUT_DODGE_RIGHT : AIROUTINES_INPUT_DODGE_LEFT] = 1.0f;
    }
}

// HumanAI_MoveLeftTo / HumanAI_MoveRightTo: the two sideways modes.
void HumanAI_MoveLeftTo(const Vec3d& point, HumanAI* ai) { AIRoutines_MoveSideways(point, ai, false); }
void HumanAI_MoveRightTo(const Vec3d& point, HumanAI* ai) { AIRoutines_MoveSideways(point, ai, true); }

// HumanAI_MoveBackTo: step backward, turning so that the point lies straight behind.
void HumanAI_MoveBackTo(const Vec3d& point, HumanAI* ai) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr || HumanAI_IsAtPoint(ai, point)) return;
    Vec3d local;
    const double yaw = AIRoutines_BodyYaw(human, point, &local);
    ai->avChannel[AIROUTINES_INPUT_BACKWARD] = 1.0f;
    AIRoutines_ApplyTurn(ai, AIRoutines_Wrap(yaw >= 0.0 ? yaw - MATH_PI : yaw + MATH_PI), AIRoutines_LevelError(ai));
}

/*
HumanAI_WantWalk / HumanAI_WantRun: a soldier toggles between walking and
running; the toggle is asked for only when the soldier is in the other mode.
*/
void HumanAI_WantWalk(HumanAI* ai) {
    HumanSoldier* soldier = ai != nullptr ? HumanSoldier_FromTask(ai->human) : nullptr;
    if (soldier == nullptr) return;
    HumanAI_SetChannel(ai, AICHANNEL_WALKRUN, soldier->isWalkMode ? 0.0f : 1.0f);
}

void HumanAI_WantRun(HumanAI* ai) {
    HumanSoldier* soldier = ai != nullptr ? HumanSoldier_FromTask(ai->human) : nullptr;
    if (soldier == nullptr) return;
    HumanAI_SetChannel(ai, AICHANNEL_WALKRUN, soldier->isWalkMode ? 1.0f : 0.0f);
}

// --- Channels and states ------------------------------------------------------------------

// HumanAI_GetChannelIndex: the input channel an AI channel drives, -1 for none.
int32_t HumanAI_GetChannelIndex(HumanAI*, int32_t aiChannel) {
    if (aiChannel < 0 || aiChannel >= AICHANNEL_COUNT) return -1;
    return airoutines_channelMap[aiChannel];
}

// HumanAI_SetChannel: writes the input channel of an AI channel (an unmapped one writes nothing).
void HumanAI_SetChannel(HumanAI* ai, int32_t aiChannel, float value) {
    if (ai == nullptr) return;
    const int32_t index = HumanAI_GetChannelIndex(ai, aiChannel);
    if (index < 0 || index >= HUMANAI_CHANNELS) return;
    ai->avChannel[index] = value;
}

// HumanAI_IsInState: whether the human's state is the one an AI state stands for (false when unmapped).
bool HumanAI_IsInState(HumanAI* ai, int32_t aiState) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr || aiState < 0 || aiState >= AISTATE_COUNT) return false;
    return human->State.nStateState == airoutines_stateMap[aiState];
}

// --- View-cone modes --------------------------------------------------------------------------

/*
AIRoutines_UseView: the target cones from a mode's settings (alpha for both
half-angles). Inside a sector with portals both lengths stop at 50 m,
unless the idle view is asked while the no-limit flag is set.
*/
static void AIRoutines_UseView(HumanAI* ai, float alpha1, float length1, float alpha2, float length2, bool idle) {
    ai->vView1Alpha = alpha1;
    ai->vView1Gamma = alpha1;
    ai->vView1Length = length1;
    ai->vView2Alpha = alpha2;
    ai->vView2Gamma = alpha2;
    ai->vView2Length = length2;
    if (idle && (ai->Flags & HUMANAI_FLAG_NO_VIEW_LIMIT) != 0) return;
    if (!HumanAI_IsInPortalSector(ai)) return;
    if (ai->vView1Length > AIROUTINES_INDOOR_VIEW_LENGTH) ai->vView1Length = AIROUTINES_INDOOR_VIEW_LENGTH;
    if (ai->vView2Length > AIROUTINES_INDOOR_VIEW_LENGTH) ai->vView2Length = AIROUTINES_INDOOR_VIEW_LENGTH;
}

// HumanAI_UseCombatView: the wide combat cones (also while the squad is tense).
void HumanAI_UseCombatView(HumanAI* ai) {
    if (ai == nullptr) return;
    const HumanAIDifficulty& c = ai->difficulty;
    AIRoutines_UseView(ai, c.vCombatView1Alpha, c.vCombatView1Length, c.vCombatView2Alpha, c.vCombatView2Length, false);
}

// HumanAI_UseIdleView: the relaxed cones of a soldier that knows of no enemy in view.
void HumanAI_UseIdleView(HumanAI* ai) {
    if (ai == nullptr) return;
    const HumanAIDifficulty& c = ai->difficulty;
    AIRoutines_UseView(ai, c.vIdleView1Alpha, c.vIdleView1Length, c.vIdleView2Alpha, c.vIdleView2Length, true);
}

/*
HumanAI_IsInPortalSector: whether the sector of the AI's current graph node
has portals (the portal count of its model's first mesh is above 0).
*/
bool HumanAI_IsInPortalSector(HumanAI* ai) {
    if (ai == nullptr || ai->pGraph == nullptr || ai->nCurrentNodeIndex < 0) return false;
    const GraphNodeRecord* node = Graph_GetNode(ai->nCurrentNodeIndex, reinterpret_cast<const Graph*>(ai->pGraph));
    if (node == nullptr || node->sector == nullptr) return false;
    const Sector* room = Sector_From(node->sector);
    if (room == nullptr) return false;
    const Mesh* mesh = VirModel_GetLevelMesh(room->rigid.model.model, 0);
    return Portal_GetCount(mesh) > 0;
}

// --- Voice ------------------------------------------------------------------------------------------

// The status word of the AI's soldier (0 for any other human, or none).
int32_t HumanAI_GetSoldierStatus(HumanAI* ai) {
    Human* human = AIRoutines_Human(ai);
    const HumanSoldier* soldier = human != nullptr ? HumanSoldier_FromTask(&human->bone.model.base.obj.task) : nullptr;
    return soldier != nullptr ? soldier->nSoldierStatus : 0;
}

/*
HumanAI_PlayVoice: says a named voice at the AI's eye, one at a time: the
sound is made under the level's Dynamic task and the voice countdown holds
the next one back 2 s; while it runs the name waits in the voice queue
when queue is set. A dead human says nothing, nor a soldier whose status
word marks a special state.
*/
QTask* HumanAI_PlayVoice(const char* name, HumanAI* ai, int32_t queue) {
    Human* human = AIRoutines_Human(ai);
    if (human == nullptr || name == nullptr || human->isDead || HumanAI_GetSoldierStatus(ai) != 0) return nullptr;
    if (ai->nVoiceTimer != 0) {
        if (queue) HumanAI_QueueVoice(ai, name);
        return nullptr;
    }
    QTask* parent = Dynamic_GetCurrent();
    QTask* sound = parent != nullptr ? SoundDef_CreateInstance(name, parent) : nullptr;
    if (sound != nullptr) SoundDef_SetPosition(sound, &ai->tEyePosition);
    ai->nVoiceTimer = AIROUTINES_VOICE_TICKS;
    std::snprintf(ai->szLastVoice, sizeof(ai->szLastVoice), "%s", name);
    ai->nVoiceCount++;
    return sound;
}

// HumanAI_PlayRandomVoice: one of the names, chosen with the game's random generator.
void HumanAI_PlayRandomVoice(HumanAI* ai, const char* const* names, int32_t count) {
    if (ai == nullptr || names == nullptr || count <= 0) return;
    const uint32_t pick = Random_Range(Game_GetLevelRandom(), uint32_t(count));
    HumanAI_PlayVoice(names[pick], ai, 0);
}

// --- Firing --------------------------------------------------------------------------------------------

/*
HumanAI_AimAtTarget: aims the held weapon (the manned gun's while manning)
at the target: the aim point becomes the target position.
*/
void HumanAI_AimAtTarget(HumanAI* ai) {
    WeaponHandler* handler = AIRoutines_Handler(ai);
    if (HumanAI_IsInState(ai, AISTATE_MANNING_GUN)) {
        AIStationaryGun_GetEye(ai->human, &ai->tEyePosition, &ai->tEyeOrientation);
    }
    const WeaponType* weapon = AIRoutines_Weapon(handler);
    if (AIRoutines_FireType(weapon) == nullptr) return;
    // A grenade in the hand needs no aim here: the soldier's throw asks
    // HumanAI_FindGrenadeThrow for its way to the last target position.
    HumanAI_GetTargetPosition(ai, &ai->tAimTarget);
}

// HumanAI_SightAccuracyFactor: 1 + t/240 for t ticks in sight, growing no more after 240 (factor 2).
float HumanAI_SightAccuracyFactor(int32_t ticks) {
    const int32_t t = ticks < 0 ? 0 : ticks > AIROUTINES_ACCURACY_RAMP_TICKS ? AIROUTINES_ACCURACY_RAMP_TICKS : ticks;
    return 1.0f + float(t) / float(AIROUTINES_ACCURACY_RAMP_TICKS);
}

/*
HumanAI_FireAtTarget: pulls the trigger at the target. Guns, pistols and
shotguns first turn toward the aim point (alert stance) and hold fire while
it lies more than 70 degrees off. The held weapon learns the range; the
accuracy is the range accuracy of the AI's settings, raised the longer the
target has been in sight (up to twice), within 0..1.
*/
bool HumanAI_FireAtTarget(HumanAI* ai) {
    WeaponHandler* handler = AIRoutines_Handler(ai);
    const WeaponType* weapon = AIRoutines_Weapon(handler);
    if (AIRoutines_FireType(weapon) == nullptr) return false;
    HumanAI_GetTargetPosition(ai, &ai->tAimTarget);
    const int32_t kind = weapon->weaponClass;
    if (kind == WEAPONTYPE_GUN || kind == WEAPONTYPE_PISTOL || kind == WEAPONTYPE_SHOTGUN) {
        HumanAI_SetChannel(ai, AICHANNEL_ALERT, 1.0f);
        if (!HumanAI_LookToward(ai, ai->tAimTarget, AIROUTINES_FIRE_LOOK_ANGLE, true)) return false;
    }
    Vec3d eye;
    Matrix33 orientation;
    AIRoutines_Eye(ai, &eye, &orientation);
    const double distance = Vec3d_Distance(eye, ai->tAimTarget);
    WeaponHandler_MarkHeldWeapon(handler, AIROUTINES_HELD_FIRE_FLAGS,
                                 float(distance / AIROUTINES_METRE) + AIROUTINES_HELD_DISTANCE_EXTRA);
    const HumanAIDifficulty& c = ai->difficulty;
    float accuracy = HumanAIConfig_GetRangeAccuracy(c.vMinRangeAccuracy, c.vMedRangeAccuracy, c.vAccuracyMedRange,
                                                    c.vAccuracyMaxRange, c.vRangeFactor1, c.vRangeFactor2,
                                                    float(distance));
    if (QTask* target = HumanAI_GetNearestTarget(ai, true)) {
        if (const AIDetectionEntry* entry = AIDetection_FindInList(AIRoutines_Enemies(ai), target)) {
            accuracy *= HumanAI_SightAccuracyFactor(AIDetection_GetLevelTick() - entry->firstSeenTick);
        }
    }
    handler->accuracy = !(accuracy > 0.0f) ? 0.0f : accuracy > 1.0f ? 1.0f : accuracy;
    ai->avChannel[AIROUTINES_INPUT_TRIGGER] = 1.0f;
    return true;
}

/*
HumanAI_ComputeBurst: the next burst and the pause before it. The burst is
the AI's share of a clip, 5 to 10 rounds; a weapon that fires single
rounds pauses 3 to 4 ticks, one firing in succession pauses longer the
bigger the squad (a share of it, r) and doubles its burst at close range.
*/
void HumanAI_ComputeBurst(int32_t clipSize, float firedPerBurst, int32_t roundsInSuccession, int32_t squadMembers,
                          double targetDistance, double r, int32_t* burst, int32_t* pause) {
    const double share = double(clipSize) * double(firedPerBurst);
    int32_t b = share >= 10.0 ? 10 : share <= 5.0 ? 5 : int32_t(share);
    if (roundsInSuccession < 2) {
        *pause = int32_t((0.05 * r + 0.1) * 30.0);
    } else {
        *pause = int32_t((double(squadMembers) * r * 0.1 + 0.4) * 30.0);
        if (targetDistance < AIROUTINES_CLOSE_RANGE) b *= 2;
    }
    *burst = b;
}

/*
HumanAI_ShootStep: the firing sub-step of a combat action, once a step
while installed. A sniper fires only standing or kneeling still; an empty
clip hands over to the reload step; no sighted target (or one beyond 110 m
for a missile weapon) ends it. Between bursts the trigger rests; a new
burst is drawn when the pause is over, and its rounds go only while the
squad's target-list flag allows (cleared at each new burst).
*/
int HumanAI_ShootStep(HumanAI* ai, AIActionEntry* entry) {
    WeaponHandler* handler = AIRoutines_Handler(ai);
    const WeaponType* weapon = AIRoutines_Weapon(handler);
    if (AIRoutines_FireType(weapon) == nullptr) return 1;
    if (weapon->category == WEAPONCATEGORY_PRIMARY && weapon->sightDisplayType == SIGHTDISPLAYTYPE_SNIPERRIFLE &&
        !HumanAI_IsInState(ai, AISTATE_STAND) && !HumanAI_IsInState(ai, AISTATE_CROUCH)) {
        return 0;
    }
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
    if (info.clip <= 0) {
        ai->nBurstLeft = 0;
        ai->nBurstPause = 0;
        if (entry != nullptr) entry->step = HumanAI_ReloadStep;
        return 0;
    }
    HumanAI_SetChannel(ai, AICHANNEL_ALERT, 1.0f);
    if (HumanAI_GetNearestTarget(ai, true) == nullptr) return 1;
    Vec3d target;
    HumanAI_GetTargetPosition(ai, &target);
    Human* human = AIRoutines_Human(ai);
    const double distance = Vec3d_Distance(human->bone.model.base.obj.position, target);
    if (distance > AIROUTINES_MISSILE_RANGE && HumanAI_HasMissileWeapon(ai)) return 1;
    if (ai->nBurstPause > 0) {
        ai->avChannel[AIROUTINES_INPUT_TRIGGER] = 0.0f;
        ai->nBurstPause--;
    } else if (ai->nBurstLeft == 0) {
        ai->isTargetList = 0;
        const double r = Random_Fraction(Game_GetLevelRandom());
        const int32_t members = AISquad_CountMembers(ai->human->parent);
        HumanAI_ComputeBurst(info.clipSize, ai->difficulty.vPercentFirePerBurst, weapon->roundsInSuccession[0],
                             members, distance, r, &ai->nBurstLeft, &ai->nBurstPause);
    } else if (ai->isTargetList) {
        HumanAI_AimAtTarget(ai);
        if (HumanAI_FireAtTarget(ai)) ai->nBurstLeft--;
    }
    return 0;
}

/*
HumanAI_ReloadStep: reloads until a round is in the clip, facing the last
target meanwhile; done at once without a weapon or fire type.
*/
int HumanAI_ReloadStep(HumanAI* ai, AIActionEntry*) {
    WeaponHandler* handler = AIRoutines_Handler(ai);
    const WeaponType* weapon = AIRoutines_Weapon(handler);
    if (AIRoutines_FireType(weapon) == nullptr) return 1;
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
    if (info.clip > 0) return 1;
    ai->avChannel[AIROUTINES_INPUT_TRIGGER] = 0.0f;
    ai->avChannel[AIROUTINES_INPUT_RELOAD] = 1.0f;
    HumanAI_FaceLookAtPoint(ai);
    return 0;
}

// HumanAI_IsClipBelow: rounds in the clip below percent of the clip size.
bool HumanAI_IsClipBelow(HumanAI* ai, float percent) {
    WeaponHandler* handler = AIRoutines_Handler(ai);
    if (handler == nullptr || handler->active == nullptr) return false;
    WeaponFireTypeInfo info{};
    WeaponHandler_GetFireTypeInfo(handler, handler->active, 0, &info);
    return double(info.clip) < double(info.clipSize) * double(percent) * 0.01;
}

// HumanAI_HasMissileWeapon: the held weapon's fire type is a gun that shoots missiles.
bool HumanAI_HasMissileWeapon(HumanAI* ai) {
    QTask* fireType = AIRoutines_FireType(AIRoutines_Weapon(AIRoutines_Handler(ai)));
    if (fireType == nullptr || Gun_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(fireType->type, Gun_Type)) return false;
    return Missile_Type != QTASK_TYPE_UNDEFINED && reinterpret_cast<const Gun*>(fireType)->projectileType == Missile_Type;
}

// HumanAI_HasShotgun: the held weapon is a shotgun.
bool HumanAI_HasShotgun(HumanAI* ai) {
    const WeaponType* weapon = AIRoutines_Weapon(AIRoutines_Handler(ai));
    return weapon != nullptr && weapon->weaponClass == WEAPONTYPE_SHOTGUN;
}

// --- Grenades ---------------------------------------------------------------------------------------------

/*
HumanAI_CheckThrowPath: flies the grenade from the start, step by step,
gravity taking 44.600887 units of vertical speed a step, each step's
segment traced against the world's solid objects. A hit fails; the path
succeeds when a step ends within the tolerance of the target on every axis
or has passed it (the rest of the way points back against the flight).
A flight that never gets there within 30 s fails too.
*/
bool HumanAI_CheckThrowPath(HumanAI*, const Vec3d& start, const Vec3& velocity, const Vec3d& target, float tolerance,
                            int32_t* steps) {
    CubeWorld* world = Game_GetCurrentWorld();
    const uint32_t flags = (Forest_GetClassFlag() & AIGRAPH_COVER_FLAGS_KEEP) | AIGRAPH_COVER_FLAGS_ADD;
    Vec3d at = start;
    Vec3 v = velocity;
    for (int32_t n = 1; n <= AIROUTINES_THROW_MAX_STEPS; n++) {
        const Vec3d next{at.x + v.x, at.y + v.y, at.z + v.z};
        if (world != nullptr) {
            TraceResult result{};
            result.point = next;
            World_TraceLines(world, &at, &next, &result, 1, WORLDQUERY_NO_TAG, nullptr, flags);
            if (result.hit) return false;
        }
        const Vec3d rest{target.x - next.x, target.y - next.y, target.z - next.z};
        const bool within = std::fabs(rest.x) <= tolerance && std::fabs(rest.y) <= tolerance &&
                            std::fabs(rest.z) <= tolerance;
        const bool passed = rest.x * velocity.x + rest.y * velocity.y < 0.0;
        if (within || passed) {
            if (steps != nullptr) *steps = n;
            return true;
        }
        at = next;
        v.z -= AIROUTINES_GRAVITY_STEP;
    }
    return false;
}

/*
HumanAI_FindGrenadeThrow: a throw from the start to the AI's last target
position: launch angles 60, 45 and 30 degrees in turn, for a target more
than 0 and less than 50 m away on the ground plan; the speed from the
ballistic range formula, the velocity in units a step; the first angle
whose path is clear wins. The orientation is the identity.
*/
int HumanAI_FindGrenadeThrow(const Vec3d* start, Matrix33* orientation, Vec3* velocity, HumanAI* ai,
                             int32_t* flightSteps) {
    if (start == nullptr || ai == nullptr) return 0;
    const Vec3d& t = ai->tReferencePosition;
    const Vec3d& p = *start;
    const double d = std::sqrt((t.x - p.x) * (t.x - p.x) + (t.y - p.y) * (t.y - p.y)) / AIROUTINES_METRE;
    if (!(d > 0.0 && d < AIROUTINES_THROW_REACH_M)) return 0;
    const double h = (t.z - p.z) / AIROUTINES_METRE;
    const Vec2d dir = AIRoutines_FlatDirection(p, t);
    for (const double angle : airoutines_throwAngles) {
        const double tangent = std::tan(angle);
        const double v2 = -AIROUTINES_GRAVITY_MS2 * d * d / (2.0 * (h - d * tangent));
        if (!(v2 >= 0.0) || !std::isfinite(v2)) continue;
        const double speed = AIROUTINES_THROW_SPEED_SCALE * std::sqrt(v2);
        const Vec3 v{float(speed * dir.x), float(speed * dir.y), float(speed * tangent)};
        int32_t steps = 0;
        if (!HumanAI_CheckThrowPath(ai, p, v, t, AIROUTINES_THROW_TOLERANCE, &steps)) continue;
        if (orientation != nullptr) Matrix_SetIdentity(orientation);
        if (velocity != nullptr) *velocity = v;
        if (flightSteps != nullptr) *flightSteps = steps;
        ai->tThrowPosition = t;
        return 1;
    }
    return 0;
}
