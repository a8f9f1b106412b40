// Humans: movement, orientation and moving ground. One step of movement
// integrates the wished speeds, slides the body down steep object slopes,
// carries it with the rigid object it stands on, lets a conveyor push it,
// runs the collision probes and refiles it; one step of orientation turns
// it by the turn channel and tilts a lying or dead body onto the ground.
// The small services the states call (teleport, heading, moves in body
// axes, dropping to the ground, attachment) live here too.
#include "humans/humanmove.h"

#include <cmath>

#include "ai/graph.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/humanprobe.h"
#include "objects/levelobjects.h"
#include "world/animcontroller.h"
#include "world/boneobj.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "world/rigidobj.h"

namespace {

// The lying body's prone-turn probe points in body axes (s: the turn's sign).
constexpr float HUMANMOVE_PRONE_SIDE = 204.8f;
constexpr float HUMANMOVE_PRONE_AHEAD = 2048.0f;
constexpr float HUMANMOVE_PRONE_BEHIND = -819.2f;
constexpr float HUMANMOVE_PRONE_HEIGHT = 819.2f;
// A blocked prone turn pushes the body out by this many units per radian.
constexpr float HUMANMOVE_PRONE_PUSH = 81.92f;
// The drop to the ground looks this far down (1000 m).
constexpr float HUMANMOVE_DROP_RANGE = 4096000.0f;
constexpr float HUMANMOVE_NOTIFY_LIFT = 4096.0f;
constexpr float HUMANMOVE_SLIDE_RATE = 0.1f;
constexpr float HUMANMOVE_IMPACT_FADE = 0.9f;
constexpr float HUMANMOVE_FALL_DRAG = 0.99f;

QTask* TaskOf(Human* h) { return &h->bone.model.base.obj.task; }
Vec3d& PositionOf(Human* h) { return h->bone.model.base.obj.position; }
Matrix33& OrientationOf(Human* h) { return h->bone.model.orientation; }

bool HumanMove_IsFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool HumanMove_IsFinite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool HumanMove_IsZero(const Vec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// m^T, the inverse of a rotation; the counter is kept.
Matrix33 HumanMove_Transpose(const Matrix33& m) {
    Matrix33 t;
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.m[r * 3 + c] = m.m[c * 3 + r];
    }
    t.counter = m.counter;
    return t;
}

// m v in double precision, for positions far from the origin.
Vec3d HumanMove_TransformD(const Matrix33& m, const Vec3d& v) {
    return Vec3d{m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
                 m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// m^T v: a world vector in the frame's axes.
Vec3 HumanMove_TransformT(const Matrix33& m, const Vec3& v) {
    return Vec3{m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
                m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

// The ground kinds that can carry a human: rigid objects, and the
// navigation graphs (whose frame the AI's graph gives, when it has one).
bool HumanMove_IsRigidGround(const QTask* ground) {
    return RigidDynCubeObj_Type != QTASK_TYPE_UNDEFINED && TaskType_IsA(ground->type, RigidDynCubeObj_Type);
}
bool HumanMove_IsGraphGround(const QTask* ground) {
    const uint16_t graph = TaskType_FindNoFail("Graph");
    return graph != QTASK_TYPE_UNDEFINED && TaskType_IsA(ground->type, graph);
}

/*
HumanMove_GroundFrame: the position and orientation of a ground that can
carry: a rigid object's own fields, or the frame of the object a navigation
graph hangs on (its attachment's position and, when it has one, its
orientation). A graph that hangs on nothing has no frame and carries nobody.
*/
bool HumanMove_GroundFrame(QTask* ground, Vec3d* position, Matrix33* orientation) {
    if (ground == nullptr) return false;
    if (HumanMove_IsRigidGround(ground)) {
        RigidDynCubeObj* rigid = reinterpret_cast<RigidDynCubeObj*>(ground);
        *position = rigid->model.base.obj.position;
        *orientation = rigid->model.orientation;
        return true;
    }
    if (!HumanMove_IsGraphGround(ground)) return false;
    const Graph* graph = reinterpret_cast<const Graph*>(ground);
    if (graph->attach.position == nullptr) return false;
    *position = *graph->attach.position;
    if (graph->attach.orientation != nullptr) {
        *orientation = *graph->attach.orientation;
    } else {
        Matrix_SetIdentity(orientation);
        orientation->counter = 0;
    }
    return true;
}

// Refiles the human at a position with its radius (its world position
// alone without a world) and tells what hangs on it.
void HumanMove_Refile(Human* h, const Vec3d& position) {
    if (h->bone.model.world != nullptr) {
        CubeWorld_Move(&position, &h->bone.model.base, h->bone.model.world, Human_GetFilingRadius(h));
    } else {
        PositionOf(h) = position;
    }
    Human_UpdateAttachments(h);
}

/*
HumanMove_SlopeStep: on an object's ground the wished move shrinks with the
slope (sin(n.z x pi/2)), and ground steeper than 50 degrees sets the target
of the sliding speed. A normal that is zero or not a number is no slope:
nothing is scaled and nothing slides.
*/
void HumanMove_SlopeStep(Human* h, int32_t flags) {
    h->slidingTargetSpeed = Vec3{0.0f, 0.0f, 0.0f};
    if (h->groundProbe.object == nullptr || (flags & HUMAN_SIGNAL_ON_GROUND) == 0) return;
    const Vec3 n = h->groundProbe.tGroundNormal;
    if (!HumanMove_IsFinite(n) || HumanMove_IsZero(n)) return;
    const float s = std::sin(n.z * float(MATH_HALF_PI));
    h->tDeltaTranslation = Vec3{h->tDeltaTranslation.x * s, h->tDeltaTranslation.y * s, h->tDeltaTranslation.z * s};
    if (n.z < HUMANMOVE_SLIDE_NORMAL_Z) {
        float z = (n.z * n.z - 1.0f) * HUMANMOVE_SLIDE_SPEED;
        z = z < HUMANMOVE_SLIDE_MIN_Z ? HUMANMOVE_SLIDE_MIN_Z : z > 0.0f ? 0.0f : z;
        h->slidingTargetSpeed = Vec3{n.x * n.z * HUMANMOVE_SLIDE_SPEED, n.y * n.z * HUMANMOVE_SLIDE_SPEED, z};
    }
}

// The conveyor's push on the ground object, 0 without one or without an answer.
Vec3 HumanMove_ConveyorPush(Human* h, QTask* ground) {
    if (PushObject_Event == QTASK_EVENT_UNDEFINED) return Vec3{0.0f, 0.0f, 0.0f};
    PushObjectRecord record{};
    record.groundObject = h->groundProbe.object;
    record.groundPoint = h->groundProbe.hitPoint;
    record.groundNormal = h->groundProbe.tGroundNormal;
    record.groundMaterial = h->groundProbe.material;
    Task_SendEvent(ground, PushObject_Event, &record);
    return HumanMove_IsFinite(record.push) ? record.push : Vec3{0.0f, 0.0f, 0.0f};
}

// The tilt of a lying or dead body onto the smoothed ground normal, after the heading matrix.
void HumanMove_TiltOntoGround(Human* h, const Matrix33& heading) {
    const Vec3 n = HumanMove_TransformT(heading, h->smoothGroundNormal);
    if (!HumanMove_IsFinite(n) || n.z == 0.0f) return;
    Matrix33 tilt;
    Matrix_FromAngles(&tilt, -std::atan(n.y / n.z), std::atan(n.x / n.z), 0.0f);
    Matrix_Multiply(heading, tilt, &OrientationOf(h));
}

}  // namespace

// --- Small services --------------------------------------------------------------------------
// The filing radius: the bounding-sphere centre offset's length plus the bounding radius.
float Human_GetFilingRadius(const Human* human) {
    const Vec3& c = human->bone.rootOffset;
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) + human->bone.boundingRadius;
}

void Human_UpdateAttachments(Human* human) {
    DynCubeObj_UpdateAttachments(TaskOf(human), human->bone.model.magicContainer, UpdateAttachment_Event);
}

/*
Human_MoveTo: a teleport. The body is refiled, its eye follows, the simple
shadow's x and y go with it, the impact fades out at once, and the moving
ground is rebased on the new place and told not to carry the body this
step (the moved-by-script flag): a train does not pull it back.
*/
void Human_MoveTo(Human* human, const Vec3d* position) {
    if (position == nullptr || !HumanMove_IsFinite(*position)) return;
    HumanMove_Refile(human, *position);
    if (HumanView* view = reinterpret_cast<HumanView*>(human->pHumanView)) {
        Human_GetEyePosition(human, &view->tPos);
        HumanView_MoveObject(view);
    }
    human->tShadowPos.x = position->x;
    human->tShadowPos.y = position->y;
    human->tImpactSpeed = Vec3{0.0f, 0.0f, 0.0f};
    human->isMovedByScript = 1;
    Human_FollowGroundObject(human, 1, 0);
}

/*
Human_SetHeading: faces the body along an angle about z, upright; the bones
follow at once and the ground's frame is rebased for the new heading.
*/
void Human_SetHeading(Human* human, float angle) {
    human->vGamma = human->vIdealGamma = angle;
    Matrix_SetRotationZ(&OrientationOf(human), angle);
    OrientationOf(human).counter = 0;
    human->bone.poseChanged = 1;
    BoneObj_UpdateBones(&human->bone);
    human->isMovedByScript = 1;
    Human_FollowGroundObject(human, 0, 1);
}

// Human_MoveRelative: a vector in body axes, scaled; a teleport at once, else the step's wished move.
void Human_MoveRelative(Human* human, const Vec3& vector, float scale, int atOnce) {
    const Vec3 w = Matrix_Transform(OrientationOf(human), Vec3{vector.x * scale, vector.y * scale, vector.z * scale});
    if (atOnce) {
        const Vec3d& p = PositionOf(human);
        const Vec3d to{p.x + w.x, p.y + w.y, p.z + w.z};
        Human_MoveTo(human, &to);
    } else {
        human->tDeltaTranslation = w;
    }
}

// Human_SetDeltaFromHeading: forward at a speed, turned by an angle from the body's facing.
void Human_SetDeltaFromHeading(Human* human, float speed, float angle) {
    Matrix33 turn;
    Matrix_SetRotationZ(&turn, angle);
    human->tDeltaTranslation = Matrix_Transform(OrientationOf(human), Matrix_Transform(turn, Vec3{0.0f, speed, 0.0f}));
}

// Human_DropToGround: the ground probe straight down with a 1000 m reach, then a teleport onto what it found.
void Human_DropToGround(Human* human) {
    const Vec3d from = PositionOf(human);
    Vec3d target = from;
    Vec3d out{};
    int32_t flags = human->State.bStateSignal;
    Human_ProbeGround(human, &from, &target, &out, &flags, HUMANMOVE_DROP_RANGE);
    human->State.bStateSignal = flags;
    Human_MoveTo(human, &target);
}

// Human_ApplyFallGravity: air drag on every axis and gravity on z.
void Human_ApplyFallGravity(Human* human) {
    Vec3& s = human->tSpeed;
    s.x *= HUMANMOVE_FALL_DRAG;
    s.y *= HUMANMOVE_FALL_DRAG;
    s.z = (s.z - HUMANMOVE_FALL_GRAVITY) * HUMANMOVE_FALL_DRAG;
}

/*
Human_SetAnimSpeedFromGround: uphill slows the main animation, downhill
speeds it up a little: (1 - g) of the normal pace times the rate, with g
the ground's angle factor within -0.2 .. 1.
*/
void Human_SetAnimSpeedFromGround(Human* human, float rate) {
    AnimController* main = human->anim.pMainAnimController;
    if (main == nullptr) return;
    float g = human->vGroundAngleFactor;
    g = !(g >= -0.2f) ? -0.2f : g > 1.0f ? 1.0f : g;
    main->step = int32_t((1.0f - g) * float(AnimController_GetBaseStep()) * rate);
}

// Human_NotifyObjects: every member of the notify list hears the body 1 m above its feet.
void Human_NotifyObjects(Human* human) {
    QTaskList* list = ObjMsg_GetRegistry(1);
    if (list == nullptr || Notify_Event == QTASK_EVENT_UNDEFINED) return;
    const Vec3d& p = PositionOf(human);
    NotifyRecord record{TaskOf(human), Vec3d{p.x, p.y, p.z + HUMANMOVE_NOTIFY_LIFT}, human->bone.boundingRadius};
    for (int i = 0; i < list->count; i++) {
        if (QTask* member = list->items[i]) Task_SendEvent(member, Notify_Event, &record);
    }
}

// --- Attachment ------------------------------------------------------------------------------
/*
Human_Attach: the body keeps its place and orientation relative to the
object from now on; it casts the object-attached shadow, not the simple one.
*/
void Human_Attach(Human* human, QTask* object, const Vec3d* position, const Matrix33* orientation) {
    // Only a world object has the frame the body keeps to.
    if (object == nullptr || position == nullptr || orientation == nullptr ||
        !TaskType_IsA(object->type, ModelObj_GetTypeID())) {
        return;
    }
    ModelObj* o = reinterpret_cast<ModelObj*>(object);
    const Vec3d& P = o->base.obj.position;
    const Matrix33 inverse = HumanMove_Transpose(o->orientation);
    human->attachObject = object;
    human->tAttachPos = HumanMove_TransformD(inverse, Vec3d{position->x - P.x, position->y - P.y, position->z - P.z});
    Matrix_Multiply(inverse, *orientation, &human->tAttachOrientation);
    human->isShadow = 1;
    human->simpleShadow = 0;
}

void Human_Detach(Human* human) {
    human->attachObject = nullptr;
    human->isShadow = 0;
    human->simpleShadow = 1;
}

/*
Human_MoveAttached: the step's movement in the object's frame: the body's
place relative to the object moves by the wished speed, then the world
position follows the object.
*/
void Human_MoveAttached(Human* human) {
    ModelObj* o = reinterpret_cast<ModelObj*>(human->attachObject);
    if (o == nullptr) return;
    Vec3 move = human->tSpeed;
    if (!human->isDisableDeltaTranslation) {
        move = Vec3{move.x + human->tDeltaTranslation.x, move.y + human->tDeltaTranslation.y,
                    move.z + human->tDeltaTranslation.z};
    }
    if (HumanMove_IsFinite(move)) {
        const Vec3 local = HumanMove_TransformT(o->orientation, move);
        human->tAttachPos.x += local.x;
        human->tAttachPos.y += local.y;
        human->tAttachPos.z += local.z;
    }
    const Vec3d& P = o->base.obj.position;
    const Vec3d r = HumanMove_TransformD(o->orientation, human->tAttachPos);
    HumanMove_Refile(human, Vec3d{P.x + r.x, P.y + r.y, P.z + r.z});
    human->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
}

// --- Moving ground -----------------------------------------------------------------------------
/*
Human_SetGroundObject: a new ground takes a reference; a ground that can
carry (a rigid object, a graph) asks the next follow to rebase.
*/
void Human_SetGroundObject(Human* human, QTask* object) {
    QTask* current = QTaskRef_GetTask(human->ptGroundQTaskRef);
    if (human->ptGroundQTaskRef != nullptr ? (object != nullptr && current == object) : object == nullptr) return;
    if (human->ptGroundQTaskRef != nullptr) {
        Task_ReleaseRef(human->ptGroundQTaskRef);
        human->ptGroundQTaskRef = nullptr;
    }
    human->isGroundRigidObj = 0;
    if (object == nullptr) return;
    human->ptGroundQTaskRef = Task_NewRef(object);
    if (HumanMove_IsRigidGround(object) || HumanMove_IsGraphGround(object)) {
        human->isGroundRigidObj = 1;
        human->isUpdatePlatformPos = 1;
        human->isPlatformMoving = 1;
    }
}

// Human_ClearGroundIfAny: the ground reference goes (a deleted ground's reference too).
void Human_ClearGroundIfAny(Human* human) {
    if (human->ptGroundQTaskRef != nullptr) {
        Task_ReleaseRef(human->ptGroundQTaskRef);
        human->ptGroundQTaskRef = nullptr;
        human->isGroundRigidObj = 0;
    }
}

// Human_ClearGround: off the ground: the on-ground bit, the reference and the probe's object go.
void Human_ClearGround(Human* human) {
    human->State.bStateSignal &= ~HUMAN_SIGNAL_ON_GROUND;
    Human_ClearGroundIfAny(human);
    human->groundProbe.object = nullptr;
}

/*
Human_FollowGroundObject: rebases the body in the ground's frame: the
position part when it moved by itself (or a rebase is due), the
orientation part when it turned (or a rebase is due). A ground that
cannot carry loses the carrying flag.
*/
void Human_FollowGroundObject(Human* human, int moved, int turned) {
    if (!human->isUpdatePlatformPos && !moved && !turned) return;
    QTask* ground = QTaskRef_GetTask(human->ptGroundQTaskRef);
    if (ground == nullptr) return;
    Vec3d P;
    Matrix33 O;
    if (!HumanMove_GroundFrame(ground, &P, &O)) {
        human->isGroundRigidObj = 0;
        return;
    }
    if (human->isUpdatePlatformPos || moved) {
        human->tGroundOriginalPos = human->tGroundPrevPos = P;
        const Vec3d& h = PositionOf(human);
        human->tGroundRelativePos = Vec3d{h.x - P.x, h.y - P.y, h.z - P.z};
        human->tGroundSpeed = Vec3{0.0f, 0.0f, 0.0f};
        human->tGroundInverseOriginalOrientation = HumanMove_Transpose(O);
    }
    if (human->isUpdatePlatformPos || turned) {
        Matrix_Multiply(HumanMove_Transpose(O), OrientationOf(human), &human->tGroundRelativeOrientation);
    }
    human->isUpdatePlatformPos = 0;
    human->isGroundRigidObj = 1;
}

/*
Human_ApplyPlatformMotion: the ground carries the body from where it stood
in the ground's frame at the last rebase, and turns the heading with it.
After a teleport (the moved-by-script flag) the next carrying move is left
out once, so the ground does not undo the teleport; a turn alone leaves
the flag for that move.
*/
int Human_ApplyPlatformMotion(Vec3d* position, Human* human, int move, int turn) {
    if (human->isMovedByScript) {
        if (move) human->isMovedByScript = 0;
        return 0;
    }
    // A ground whose frame is not taken yet (the rebase is due) carries nothing.
    if (!human->isGroundRigidObj || human->isUpdatePlatformPos) return 0;
    Vec3d P;
    Matrix33 O;
    if (!HumanMove_GroundFrame(QTaskRef_GetTask(human->ptGroundQTaskRef), &P, &O)) return 0;
    if (turn) {
        human->vGamma = human->vIdealGamma;
        Matrix33 carried;
        Matrix_Multiply(O, human->tGroundRelativeOrientation, &carried);
        float a = 0.0f, b = 0.0f, g = 0.0f;
        Matrix_ToAngles(carried, &a, &b, &g);
        human->vIdealGamma = g;
    }
    if (!move || position == nullptr) return 0;
    const Vec3d r =
        HumanMove_TransformD(O, HumanMove_TransformD(human->tGroundInverseOriginalOrientation, human->tGroundRelativePos));
    *position = Vec3d{P.x + r.x, P.y + r.y, P.z + r.z};
    human->tGroundSpeed = Vec3{float(P.x - human->tGroundPrevPos.x), float(P.y - human->tGroundPrevPos.y),
                               float(P.z - human->tGroundPrevPos.z)};
    human->tGroundPrevPos = P;
    human->isPlatformMoving = HumanMove_IsZero(human->tGroundSpeed) ? 0 : 1;
    human->tGroundOriginalPos = P;
    return 1;
}

// --- The step ------------------------------------------------------------------------------------
/*
Human_UpdateMovement: one step of movement, in this order: the ground
carries the body, a conveyor pushes it, steep ground slides it, the wished
move and the fading impact are added, the probes correct the target, a
dead body falls and settles, the body is refiled, and the bookkeeping the
states and the network read is updated. Speeds, flags and positions are
local until the flags are stored.

The ground's speed belongs to the step's summed movement (the body's
speed in the world), but moves the target only when the ground did not
carry the position already: adding it to a carried position would move a
body walking on a platform at twice the platform's speed.
*/
void Human_UpdateMovement(Human* human) {
    Vec3 speed = human->tSpeed;
    int32_t flags = human->State.bStateSignal;
    Vec3d position = PositionOf(human);
    const int carried = Human_ApplyPlatformMotion(&position, human, 1, 0);

    int pushed = 0;
    if (QTask* ground = QTaskRef_GetTask(human->ptGroundQTaskRef)) {
        const Vec3 push = HumanMove_ConveyorPush(human, ground);
        speed = Vec3{speed.x + push.x, speed.y + push.y, speed.z + push.z};
        pushed = HumanMove_IsZero(push) ? 0 : 1;
        human->isProtectedFromFallDamage = pushed;
    }

    HumanMove_SlopeStep(human, flags);
    Vec3& sliding = human->tSlidingSpeed;
    const Vec3& slideTarget = human->slidingTargetSpeed;
    sliding.x += (slideTarget.x - sliding.x) * HUMANMOVE_SLIDE_RATE;
    sliding.y += (slideTarget.y - sliding.y) * HUMANMOVE_SLIDE_RATE;
    sliding.z += (slideTarget.z - sliding.z) * HUMANMOVE_SLIDE_RATE;

    int moved = 0;
    if (!human->isDisableDeltaTranslation) {
        const Vec3& d = human->tDeltaTranslation;
        speed = Vec3{speed.x + d.x, speed.y + d.y, speed.z + d.z};
        moved = HumanMove_IsZero(speed) ? 0 : 1;
        human->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
    }
    // A body the belt pushed moved by itself in the belt's frame: without the
    // rebase the next step's carrying would put it back where it stood.
    if (pushed) moved = 1;

    Vec3& impact = human->tImpactSpeed;
    impact = Vec3{impact.x * HUMANMOVE_IMPACT_FADE, impact.y * HUMANMOVE_IMPACT_FADE, impact.z * HUMANMOVE_IMPACT_FADE};

    Vec3 movement{sliding.x + speed.x + impact.x, sliding.y + speed.y + impact.y, sliding.z + speed.z + impact.z};
    if (!HumanMove_IsFinite(movement)) movement = Vec3{0.0f, 0.0f, 0.0f};
    Vec3 own = movement;
    if (human->isGroundRigidObj) {
        const Vec3& g = human->tGroundSpeed;
        movement = Vec3{movement.x + g.x, movement.y + g.y, movement.z + g.z};
        if (!carried) own = movement;
    }
    human->stepMovement = movement;

    Vec3d target{position.x + own.x, position.y + own.y, position.z + own.z};
    flags &= ~0x100;

    if (!human->isDisableCollision) {
        Vec3d out{};
        if (human->isObjectCollision) Human_ProbeCollision(human, &position, &target, &out, &flags);
        if (human->isGroundCollision) Human_ProbeGround(human, &position, &target, &out, &flags, human->stepHeight);
        if (human->isHumanCollision) Human_CollideHumans(human, &target, &position, &out);
    }

    if (human->isDead) {
        if (human->groundProbe.object != nullptr) Human_SetGroundObject(human, human->groundProbe.object);
        if (!human->isBodySettled) {
            Human_TraceGround(human);
            human->tDeadOrientation = OrientationOf(human);
            Human_UpdateDeadBody(&position, human, &target);
            moved = 1;
        }
    } else {
        human->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
    }

    human->State.bStateSignal = flags;
    if (!HumanMove_IsFinite(target)) target = position;
    HumanMove_Refile(human, target);

    human->totalSpeedChange = Vec3{movement.x - human->tTotalSpeed.x, movement.y - human->tTotalSpeed.y,
                                   movement.z - human->tTotalSpeed.z};
    human->tTotalSpeed = movement;
    Human_FollowGroundObject(human, moved, moved);

    const Vec3d& now = PositionOf(human);
    human->lastDisplacement = Vec3{float(now.x - human->previousPosition.x), float(now.y - human->previousPosition.y),
                                   float(now.z - human->previousPosition.z)};
    human->previousPosition = now;
}

/*
Human_UpdateOrientation: an attached body takes the object's orientation
times its attachment orientation. Otherwise the turn channel turns the
heading (slower while zoomed: times the view's field of view), a lying
body only when the prone-turn probe finds room (pushed out of what blocks
it on one side only), a standing body never pitches or rolls, and a lying
or dead body is tilted onto the smoothed ground normal.
*/
void Human_UpdateOrientation(Human* human) {
    if (human->attachObject != nullptr) {
        const ModelObj* o = reinterpret_cast<const ModelObj*>(human->attachObject);
        Matrix_Multiply(o->orientation, human->tAttachOrientation, &OrientationOf(human));
        float a = 0.0f, b = 0.0f, g = 0.0f;
        Matrix_ToAngles(OrientationOf(human), &a, &b, &g);
        human->vAlpha = human->vIdealAlpha = a;
        human->vBeta = human->vIdealBeta = b;
        human->vGamma = human->vIdealGamma = g;
        return;
    }
    float turn = human->isLockOrientation ? 0.0f : human->avChannel[0];
    if (!std::isfinite(turn)) turn = 0.0f;
    int turned = 0;
    if (turn != 0.0f) {
        Human_ApplyPlatformMotion(nullptr, human, 0, 1);
        turned = 1;
    }
    human->vAlpha = human->vIdealAlpha = human->vBeta = human->vIdealBeta = 0.0f;
    const HumanView* view = reinterpret_cast<const HumanView*>(human->pHumanView);
    const float fov = view != nullptr && std::isfinite(view->vFOV) ? view->vFOV : 1.0f;
    float angle = -(turn * MATH_PI_F) * fov;
    // A turn so large that the heading would leave the numbers (a channel of
    // 1e38 from a script or a peer) turns nothing, as a turn that is not a number.
    if (!std::isfinite(angle) || !std::isfinite(human->vIdealGamma + angle)) angle = 0.0f;

    if (human->ePose == 2 && angle != 0.0f) {
        const float s = angle < 0.0f ? -1.0f : 1.0f;
        const Vec3 first{-s * HUMANMOVE_PRONE_SIDE, HUMANMOVE_PRONE_AHEAD, HUMANMOVE_PRONE_HEIGHT};
        const Vec3 second{s * HUMANMOVE_PRONE_SIDE, HUMANMOVE_PRONE_BEHIND, HUMANMOVE_PRONE_HEIGHT};
        int32_t blocked = 0;
        Vec3 push{0.0f, 0.0f, 0.0f};
        if (!Human_ProbeProneTurn(&first, &OrientationOf(human), human, &PositionOf(human), &second, angle, &blocked,
                                  &push)) {
            const bool frontAndBack = (blocked & 3) == 3;
            const bool bothSides = (blocked & 12) == 12;
            const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
            if (!frontAndBack && !bothSides && length > 0.0f && std::isfinite(length)) {
                const float k = std::fabs(angle) * HUMANMOVE_PRONE_PUSH / length;
                human->tDeltaTranslation.x += push.x * k;
                human->tDeltaTranslation.y += push.y * k;
                human->tDeltaTranslation.z += push.z * k;
            }
            angle = 0.0f;
        }
    }

    human->vIdealGamma += angle;
    human->vGamma = human->vIdealGamma;
    human->lastTurnAngle = angle;
    Matrix_FromAngles(&OrientationOf(human), human->vAlpha, human->vBeta, human->vGamma);
    if (human->isDead || human->ePose == 2) {
        const Matrix33 heading = OrientationOf(human);
        HumanMove_TiltOntoGround(human, heading);
    }
    if (turned) Human_FollowGroundObject(human, 0, 1);
}

// Human_CollideAttached: an attached body follows its object without collision tests.
void Human_CollideAttached(Human*, Vec3d*, int32_t*, float) {}
