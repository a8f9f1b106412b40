// Humans: dead-body settling. A dead body keeps moving until it lies still:
// it falls with gravity, slows down on the ground, and is pushed out of the
// walls and floors its limbs would pass into, measured by 14 contact
// segments from the hips. Once it has been near the ground for 150 steps
// with its death animation done it counts as settled and moves no more.
#include <cmath>

#include "core/qtask.h"
#include "humans/human.h"
#include "humans/humanmove.h"
#include "world/boneobj.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// The contact segments start this far above the "lower body" bone (0.2 m).
constexpr double HUMANDEAD_BASE_LIFT = 819.2;
constexpr double HUMANDEAD_SEAT_DEPTH = 1433.6;     // segment 11: 0.35 m down
constexpr double HUMANDEAD_GROUND_DEPTH = 12288.0;  // segment 12: 3 m down
constexpr double HUMANDEAD_ROOF_HEIGHT = 61440.0;   // segment 13: 15 m up
constexpr int HUMANDEAD_GROUND_SEGMENT = 12;
constexpr int HUMANDEAD_SEAT_SEGMENT = 11;
constexpr int HUMANDEAD_LEG_SEGMENTS = 4;
// A hit whose normal's z is at or below this is a ceiling and never pushes.
constexpr float HUMANDEAD_CEILING_Z = -0.5f;
constexpr float HUMANDEAD_GROUND_FRICTION = 0.7f;
constexpr uint32_t HUMANDEAD_TRACE_MASK = 0xFFFFFFFFu;

// The limbs the segments 0 to 10 reach, in segment order (legs first).
const char* const humandead_limbBones[] = {
    "lower left leg",  "left toe end",    "lower right leg", "right toe end",    "head end",          "upper left arm",
    "lower left arm",  "lower left fingers", "upper right arm", "lower right arm", "lower right fingers",
};
constexpr int HUMANDEAD_LIMBS = int(sizeof(humandead_limbBones) / sizeof(humandead_limbBones[0]));
static_assert(HUMANDEAD_LIMBS == 11, "segments 0 to 10 reach the limbs");

Vec3d& PositionOf(Human* h) { return h->bone.model.base.obj.position; }

// The "lower body" bone, then the limbs' bones in segment order.
constexpr int HUMANDEAD_BONES = HUMANDEAD_LIMBS + 1;
static_assert(HUMANDEAD_BONES == int(sizeof(Human::deadBones) / sizeof(Human::deadBones[0])),
              "one cached bone per name");

// The contact bones of the body's present model, looked up by name only when
// the model or its skeleton differs from the one they were found in.
const int32_t* DeadBodyBones(Human* human) {
    const BoneDynCubeObj& body = human->bone;
    if (human->deadBonesModel != body.model.model || human->deadBonesTree != body.boneTree ||
        human->deadBonesModel == nullptr) {
        human->deadBones[0] = BoneObj_FindBone(&body, "lower body");
        for (int i = 0; i < HUMANDEAD_LIMBS; i++) {
            human->deadBones[i + 1] = BoneObj_FindBone(&body, humandead_limbBones[i]);
        }
        human->deadBonesModel = body.model.model;
        human->deadBonesTree = body.boneTree;
    }
    return human->deadBones;
}

}  // namespace

/*
Human_DeadBodyContacts: the push that takes the body out of what its limbs
would enter after this step's move. Every segment ends where its limb will
be (moved by tSpeed); a hit before the end pushes horizontally by its
depth along the hit's normal (averaged over the pushing segments), and the
legs and the seat lift the body by the largest depth, never by the sum.
The 3 m ground feeler (segment 12) and ceilings never push. A body without
a skeleton has no limbs to push.
*/
void Human_DeadBodyContacts(Human* human) {
    human->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
    CubeWorld* world = human->bone.model.world;
    if (world == nullptr || human->bone.boneCount <= 0 || human->bone.boneTree == nullptr) return;
    BoneObj_UpdateBones(&human->bone);

    const int32_t* bones = DeadBodyBones(human);
    Vec3d base;
    BoneObj_GetBoneWorldPos(bones[0], &human->bone, &base);
    base.z += HUMANDEAD_BASE_LIFT;
    Vec3d starts[HUMANMOVE_DEAD_SEGMENTS];
    Vec3d ends[HUMANMOVE_DEAD_SEGMENTS];
    for (int i = 0; i < HUMANDEAD_LIMBS; i++) {
        starts[i] = base;
        BoneObj_GetBoneWorldPos(bones[i + 1], &human->bone, &ends[i]);
    }
    starts[HUMANDEAD_SEAT_SEGMENT] = base;
    ends[HUMANDEAD_SEAT_SEGMENT] = Vec3d{base.x, base.y, base.z - HUMANDEAD_SEAT_DEPTH};
    starts[HUMANDEAD_GROUND_SEGMENT] = base;
    ends[HUMANDEAD_GROUND_SEGMENT] = Vec3d{base.x, base.y, base.z - HUMANDEAD_GROUND_DEPTH};
    const Vec3d& p = PositionOf(human);
    starts[13] = p;
    ends[13] = Vec3d{p.x, p.y, p.z + HUMANDEAD_ROOF_HEIGHT};
    const Vec3& v = human->tSpeed;
    for (Vec3d& end : ends) {
        end.x += v.x;
        end.y += v.y;
        end.z += v.z;
    }

    TraceResult results[HUMANMOVE_DEAD_SEGMENTS] = {};
    ObjectCollisionRecord filter{1, &human->bone.model.base.obj.task};
    World_TraceLinesEx(world, starts, ends, results, HUMANMOVE_DEAD_SEGMENTS, ObjectCollisionEvaluate_Event, &filter,
                       HUMANDEAD_TRACE_MASK, 0);

    float pushX = 0.0f, pushY = 0.0f, up = 0.0f;
    int count = 0;
    for (int i = 0; i < HUMANMOVE_DEAD_SEGMENTS; i++) {
        const TraceResult& r = results[i];
        if (!r.hit) continue;
        Vec3 n = r.normal;
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (!(length > 0.0f) || !std::isfinite(length)) continue;  // a hit without a normal pushes nowhere
        n = Vec3{n.x / length, n.y / length, n.z / length};
        if (!(n.z > HUMANDEAD_CEILING_Z)) continue;
        const float a = float((ends[i].x - r.point.x) * n.x + (ends[i].y - r.point.y) * n.y +
                              (ends[i].z - r.point.z) * n.z);
        if (!std::isfinite(a)) continue;
        if (i != HUMANDEAD_GROUND_SEGMENT && a < 0.0f) {
            pushX -= a * n.x;
            pushY -= a * n.y;
            count++;
            if (i < HUMANDEAD_LEG_SEGMENTS || i == HUMANDEAD_SEAT_SEGMENT) {
                const float lift = -a * n.z;
                if (lift > up) up = lift;
            }
        }
    }
    if (count > 1) {
        pushX /= float(count);
        pushY /= float(count);
    }
    human->deadBodyPush = Vec3{pushX, pushY, up};
}

/*
Human_UpdateDeadBody: one step of a dead body. The target the movement
proposed becomes the body's speed with gravity on its fall; the contacts
push the target out of the ground and walls and take the speed's part
into them away; slow sliding stops and the ground rubs the rest down.
*/
void Human_UpdateDeadBody(const Vec3d* from, Human* human, Vec3d* target) {
    human->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
    if (!human->isDead) return;
    human->isObjectCollision = 0;
    const bool settled = human->nDeadSettleTicks > HUMANMOVE_DEAD_SETTLE_STEPS && human->isDeathAnimationDone;
    human->isBodySettled = settled ? 1 : 0;
    if (human->vDistanceToGround < HUMANMOVE_DEAD_NEAR_GROUND) human->nDeadSettleTicks++;
    if (settled) {
        human->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
        return;
    }

    const Vec3 old = human->tSpeed;
    const float dz = float(target->z - from->z);
    human->tSpeed = Vec3{float(target->x - from->x), float(target->y - from->y),
                         (dz < 0.0f ? dz : 0.0f) - HUMANMOVE_DEAD_GRAVITY};
    Human_DeadBodyContacts(human);
    const Vec3& push = human->deadBodyPush;
    *target = Vec3d{from->x + human->tSpeed.x + push.x, from->y + human->tSpeed.y + push.y,
                    from->z + human->tSpeed.z + push.z};

    const float fall = old.z - HUMANMOVE_DEAD_GRAVITY;
    if (push.x != 0.0f || push.y != 0.0f || push.z != 0.0f) {
        const float length = std::sqrt(push.x * push.x + push.y * push.y + push.z * push.z);
        const Vec3 p{push.x / length, push.y / length, push.z / length};
        Vec3 v{human->tSpeed.x, human->tSpeed.y, fall};
        const float into = p.x * v.x + p.y * v.y + p.z * v.z;
        if (into < 0.0f) v = Vec3{v.x - into * p.x, v.y - into * p.y, v.z - into * p.z};
        human->tSpeed = v;
    } else {
        human->tSpeed = Vec3{old.x, old.y, fall};
    }
    Vec3& s = human->tSpeed;
    if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) s = Vec3{0.0f, 0.0f, 0.0f};
    if (std::fabs(s.x) < HUMANMOVE_DEAD_STOP_SPEED && std::fabs(s.y) < HUMANMOVE_DEAD_STOP_SPEED) {
        s.x = 0.0f;
        s.y = 0.0f;
    }
    if (human->vDistanceToGround < HUMANMOVE_DEAD_NEAR_GROUND) {
        s.x *= HUMANDEAD_GROUND_FRICTION;
        s.y *= HUMANDEAD_GROUND_FRICTION;
    }
    human->deadBodyPush = Vec3{0.0f, 0.0f, 0.0f};
}
