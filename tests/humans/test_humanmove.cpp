// Tests of human movement and dead bodies: slopes and sliding, the fading
// impact, zero and broken input, moving ground (carrying, walking on it,
// teleports on it), conveyors, attachment, and a dead body's fall, settling,
// stopping and contact pushes against test surfaces.
#include <cmath>
#include <limits>
#include <vector>

#include "human_test_support.h"
#include "humans/humanmove.h"
#include "objects/levelobjects.h"
#include "world/boneobj.h"
#include "world/rigidobj.h"
#include "world/worldquery.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr float kHumanMoveNaN = std::numeric_limits<float>::quiet_NaN();
// 9.8 m/s2 in world units per step squared: 4096 units a metre, 30 steps a second.
constexpr double kHumanMoveGravity = 9.8 * 4096.0 / 900.0;

// A ground object that pushes whoever stands on it (a conveyor).
struct HumanMovePusher {
    QTask task;
    Vec3 push;
};

void HumanMovePusher_Push(QTask* task, void* data) {
    static_cast<PushObjectRecord*>(data)->push = reinterpret_cast<HumanMovePusher*>(task)->push;
}

bool HumanMove_Finite(const Vec3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool HumanMove_Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class HumanMoveTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        pusherType_ = TaskType_Create(0, sizeof(HumanMovePusher), "HumanMoveTestPusher", QTask_GetTypeID());
        TaskType_SetHandler(pusherType_, PushObject_Event, HumanMovePusher_Push);
        h_ = MakeHuman("velko_1", 100000.0, 100000.0, 100000.0);
        h_->isDisableCollision = 1;
    }
    void TearDown() override {
        HumanTest::TearDown();
        TaskType_Delete(pusherType_);
    }

    // A rigid object without model at a place, facing +y, as a moving ground.
    RigidDynCubeObj* MakeGround(double x, double y, double z) {
        RigidDynCubeObj* g = reinterpret_cast<RigidDynCubeObj*>(Task_Create(RigidDynCubeObj_GetTypeID(), level_, nullptr));
        g->model.base.obj.position = Vec3d{x, y, z};
        Matrix_SetIdentity(&g->model.orientation);
        return g;
    }
    // Puts the human on a ground as the ground probe does, and lets the next follow rebase.
    void StandOn(QTask* ground) {
        Human_SetGroundObject(h_, ground);
        Human_FollowGroundObject(h_, 0, 0);
        h_->groundProbe.object = ground;
        h_->State.bStateSignal |= HUMAN_SIGNAL_ON_GROUND;
    }
    Vec3d& Pos() { return h_->bone.model.base.obj.position; }

    uint16_t pusherType_ = QTASK_TYPE_UNDEFINED;
    Human* h_ = nullptr;
};

// --- Slopes and sliding ---------------------------------------------------------------------

TEST_F(HumanMoveTest, SteepObjectGroundSlidesAndScalesTheWishedMove) {
    struct Case {
        float nz;         // the ground normal's z; its horizontal part lies along +x
        bool slides;
    };
    const Case cases[] = {{0.64f, true}, {0.65f, false}, {0.3f, true}, {0.9f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nz);
        QTask* ground = &planes_->obj.obj.task;
        h_->groundProbe.object = ground;
        const float nx = std::sqrt(1.0f - c.nz * c.nz);
        h_->groundProbe.tGroundNormal = Vec3{nx, 0.0f, c.nz};
        h_->State.bStateSignal = HUMAN_SIGNAL_ON_GROUND;
        h_->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
        h_->tDeltaTranslation = Vec3{0.0f, 100.0f, 0.0f};
        const Vec3d before = Pos();
        Human_UpdateMovement(h_);
        const double scale = std::sin(double(c.nz) * M_PI / 2.0);
        if (c.slides) {
            EXPECT_NEAR(h_->slidingTargetSpeed.x, 2275.0 * c.nz * nx, 0.01);
            EXPECT_NEAR(h_->slidingTargetSpeed.y, 0.0, 1e-6);
        } else {
            EXPECT_EQ(h_->slidingTargetSpeed.x, 0.0f);
            EXPECT_EQ(h_->slidingTargetSpeed.z, 0.0f);
        }
        // The vertical target stays within -409.6 .. 0.
        EXPECT_LE(h_->slidingTargetSpeed.z, 0.0f);
        EXPECT_GE(h_->slidingTargetSpeed.z, -409.6f);
        // The sliding speed moves a tenth of the way to its target; the wished move shrinks with the slope.
        EXPECT_NEAR(h_->tSlidingSpeed.x, h_->slidingTargetSpeed.x * 0.1, 0.01);
        EXPECT_NEAR(Pos().y - before.y, 100.0 * scale, 0.01);
        EXPECT_NEAR(Pos().x - before.x, h_->tSlidingSpeed.x, 0.01);
    }
}

TEST_F(HumanMoveTest, GroundWithoutObjectOrOffTheGroundNeitherSlidesNorScales) {
    h_->groundProbe.tGroundNormal = Vec3{0.8f, 0.0f, 0.6f};
    struct Case {
        bool object;
        int32_t flags;
    };
    for (const Case& c : {Case{false, HUMAN_SIGNAL_ON_GROUND}, Case{true, 0}}) {
        h_->groundProbe.object = c.object ? &planes_->obj.obj.task : nullptr;
        h_->State.bStateSignal = c.flags;
        h_->tDeltaTranslation = Vec3{0.0f, 100.0f, 0.0f};
        const Vec3d before = Pos();
        Human_UpdateMovement(h_);
        EXPECT_EQ(h_->slidingTargetSpeed.x, 0.0f);
        EXPECT_DOUBLE_EQ(Pos().y - before.y, 100.0);
    }
}

TEST_F(HumanMoveTest, ImpactSpeedFadesByATenthEachStepAndMovesTheBody) {
    h_->tImpactSpeed = Vec3{100.0f, 0.0f, 0.0f};
    const double expected[] = {90.0, 81.0, 72.9};
    for (double e : expected) {
        const double x = Pos().x;
        Human_UpdateMovement(h_);
        EXPECT_NEAR(h_->tImpactSpeed.x, e, 1e-3);
        EXPECT_NEAR(Pos().x - x, e, 1e-3);
    }
    // A teleport stops the impact at once.
    const Vec3d to{0.0, 0.0, 0.0};
    Human_MoveTo(h_, &to);
    EXPECT_EQ(h_->tImpactSpeed.x, 0.0f);
}

TEST_F(HumanMoveTest, BrokenNormalsAndZeroMovementLeaveNothingNaN) {
    const Vec3 normals[] = {{0.0f, 0.0f, 0.0f}, {kHumanMoveNaN, 0.0f, 1.0f}, {0.0f, kHumanMoveNaN, kHumanMoveNaN}};
    for (const Vec3& n : normals) {
        h_->groundProbe.object = &planes_->obj.obj.task;
        h_->groundProbe.tGroundNormal = n;
        h_->State.bStateSignal = HUMAN_SIGNAL_ON_GROUND;
        h_->tDeltaTranslation = Vec3{0.0f, 50.0f, 0.0f};
        h_->smoothGroundNormal = n;
        h_->ePose = 2;
        Human_UpdateMovement(h_);
        Human_UpdateOrientation(h_);
        EXPECT_TRUE(HumanMove_Finite(Pos()));
        EXPECT_TRUE(HumanMove_Finite(h_->tSlidingSpeed));
        EXPECT_TRUE(HumanMove_Finite(h_->lastDisplacement));
        for (float m : h_->bone.model.orientation.m) EXPECT_TRUE(std::isfinite(m));
    }
    // No movement at all: the body stays and its displacement is zero.
    h_->ePose = 0;
    h_->groundProbe.object = nullptr;
    h_->tSlidingSpeed = Vec3{0.0f, 0.0f, 0.0f};
    Human_UpdateMovement(h_);
    const Vec3d still = Pos();
    Human_UpdateMovement(h_);
    EXPECT_EQ(Pos().x, still.x);
    EXPECT_EQ(Pos().z, still.z);
    EXPECT_EQ(h_->lastDisplacement.x, 0.0f);
    EXPECT_EQ(h_->lastDisplacement.z, 0.0f);
    // A wished move that is not a number moves nothing.
    h_->tDeltaTranslation = Vec3{kHumanMoveNaN, 0.0f, 0.0f};
    Human_UpdateMovement(h_);
    EXPECT_TRUE(HumanMove_Finite(Pos()));
    EXPECT_EQ(Pos().x, still.x);
}

TEST_F(HumanMoveTest, ATurnBeyondTheNumbersLeavesTheHeadingAsItWas) {
    // The channel is finite, but times pi and the field of view it is not;
    // and a finite turn onto a heading near the float limit overflows it.
    struct Case {
        float heading;
        float turn;
    };
    const Case cases[] = {{0.0f, -2.82949e38f}, {0.0f, 2.0e38f}, {3.0e38f, -1.0e38f}};
    for (const Case& c : cases) {
        h_->vGamma = h_->vIdealGamma = c.heading;
        h_->avChannel[0] = c.turn;
        Human_UpdateOrientation(h_);
        EXPECT_EQ(h_->vIdealGamma, c.heading) << c.turn;
        EXPECT_EQ(h_->lastTurnAngle, 0.0f) << c.turn;
        for (float m : h_->bone.model.orientation.m) EXPECT_TRUE(std::isfinite(m)) << c.turn;
    }
    // An ordinary turn still turns.
    h_->vGamma = h_->vIdealGamma = 0.0f;
    h_->avChannel[0] = 0.25f;
    Human_UpdateOrientation(h_);
    EXPECT_NE(h_->vIdealGamma, 0.0f);
}

// --- Moving ground ------------------------------------------------------------------------------

TEST_F(HumanMoveTest, MovingGroundCarriesAStandingAndAWalkingBody) {
    RigidDynCubeObj* train = MakeGround(99000.0, 98000.0, 99000.0);
    QTask* ground = &train->model.base.obj.task;
    StandOn(ground);
    struct Case {
        float walk;  // the body's own move along y per step
    };
    for (const Case& c : {Case{0.0f}, Case{50.0f}}) {
        SCOPED_TRACE(c.walk);
        for (int step = 0; step < 4; step++) {
            const Vec3d before = Pos();
            train->model.base.obj.position.x += 100.0;
            h_->tDeltaTranslation = Vec3{0.0f, c.walk, 0.0f};
            Human_UpdateMovement(h_);
            EXPECT_NEAR(Pos().x - before.x, 100.0, 1e-6) << "step " << step;
            EXPECT_NEAR(Pos().y - before.y, c.walk, 1e-6) << "step " << step;
            EXPECT_TRUE(h_->isPlatformMoving);
        }
    }
    // A ground that turns turns a turning body's heading with it.
    h_->avChannel[0] = 0.0f;
    Human_UpdateOrientation(h_);
    const float heading = h_->vIdealGamma;
    Matrix_SetRotationZ(&train->model.orientation, 0.5f);
    h_->avChannel[0] = 1e-6f;
    Human_UpdateOrientation(h_);
    EXPECT_NEAR(std::remainder(h_->vIdealGamma - heading - 0.5f, float(2.0 * M_PI)), 0.0f, 1e-3f);
}

TEST_F(HumanMoveTest, ATeleportOnAMovingTrainIsNotUndoneByTheTrain) {
    RigidDynCubeObj* train = MakeGround(99000.0, 98000.0, 99000.0);
    StandOn(&train->model.base.obj.task);
    for (int step = 0; step < 2; step++) {
        train->model.base.obj.position.x += 100.0;
        Human_UpdateMovement(h_);
    }
    const Vec3d to{Pos().x + 3000.0, Pos().y + 1000.0, Pos().z};
    Human_MoveTo(h_, &to);
    const double trainAtTeleport = train->model.base.obj.position.x;
    train->model.base.obj.position.x += 100.0;
    Human_UpdateMovement(h_);
    EXPECT_DOUBLE_EQ(Pos().x, to.x);
    EXPECT_DOUBLE_EQ(Pos().y, to.y);
    // Afterwards it rides where it was put, relative to the train.
    train->model.base.obj.position.x += 100.0;
    Human_UpdateMovement(h_);
    EXPECT_NEAR(Pos().x, to.x + (train->model.base.obj.position.x - trainAtTeleport), 1e-6);
}

TEST_F(HumanMoveTest, GroundBookkeepingFollowsSetAndClear) {
    RigidDynCubeObj* rigid = MakeGround(0.0, 0.0, 0.0);
    QTask* plain = Task_Create(QTask_GetTypeID(), level_, nullptr);
    Human_SetGroundObject(h_, &rigid->model.base.obj.task);
    EXPECT_EQ(Human_GetGroundObject(h_), &rigid->model.base.obj.task);
    EXPECT_TRUE(h_->isGroundRigidObj && h_->isUpdatePlatformPos && h_->isPlatformMoving);
    Human_FollowGroundObject(h_, 0, 0);
    EXPECT_FALSE(h_->isUpdatePlatformPos);
    // A ground that cannot carry clears the carrying flag.
    Human_SetGroundObject(h_, plain);
    EXPECT_FALSE(h_->isGroundRigidObj);
    h_->State.bStateSignal = HUMAN_SIGNAL_ON_GROUND;
    h_->groundProbe.object = plain;
    Human_ClearGround(h_);
    EXPECT_EQ(Human_GetGroundObject(h_), nullptr);
    EXPECT_EQ(h_->groundProbe.object, nullptr);
    EXPECT_EQ(h_->State.bStateSignal & HUMAN_SIGNAL_ON_GROUND, 0);
}

TEST_F(HumanMoveTest, AConveyorPushesAndProtectsFromFallDamage) {
    HumanMovePusher* belt = reinterpret_cast<HumanMovePusher*>(Task_Create(pusherType_, level_, nullptr));
    belt->push = Vec3{40.0f, 0.0f, 0.0f};
    Human_SetGroundObject(h_, &belt->task);
    const double x = Pos().x;
    Human_UpdateMovement(h_);
    EXPECT_NEAR(Pos().x - x, 40.0, 1e-6);
    EXPECT_EQ(h_->isProtectedFromFallDamage, 1);
    belt->push = Vec3{0.0f, 0.0f, 0.0f};
    Human_UpdateMovement(h_);
    EXPECT_EQ(h_->isProtectedFromFallDamage, 0);
}

TEST_F(HumanMoveTest, AnAttachedBodyTakesTheObjectsFrameWhateverTheTurnChannel) {
    RigidDynCubeObj* seat = MakeGround(100000.0, 100000.0, 100000.0);
    Matrix_SetRotationZ(&seat->model.orientation, 0.3f);
    Matrix33 facing;
    Matrix_SetRotationZ(&facing, 1.0f);
    const Vec3d at{100000.0, 102000.0, 100000.0};
    Human_Attach(h_, &seat->model.base.obj.task, &at, &facing);
    EXPECT_EQ(h_->isShadow, 1);
    Matrix_SetRotationZ(&seat->model.orientation, 0.8f);
    h_->avChannel[0] = 0.7f;
    Human_UpdateOrientation(h_);
    EXPECT_NEAR(std::remainder(h_->vGamma - 1.5f, float(2.0 * M_PI)), 0.0f, 1e-4f);
    EXPECT_EQ(h_->vGamma, h_->vIdealGamma);
    // Moving in the seat's frame: the seat turned by 0.5 rad carries the body around it.
    h_->tSpeed = Vec3{0.0f, 0.0f, 0.0f};
    Human_MoveAttached(h_);
    const double r = 2000.0;
    EXPECT_NEAR(Pos().x, 100000.0 - r * std::sin(0.5), 0.01);
    EXPECT_NEAR(Pos().y, 100000.0 + r * std::cos(0.5), 0.01);
    Human_Detach(h_);
    EXPECT_EQ(h_->attachObject, nullptr);
    EXPECT_EQ(h_->simpleShadow, 1);
}

TEST_F(HumanMoveTest, ALyingBodyBlockedOnOneSideIsPushedOutButNotWhenBlockedFrontAndBack) {
    const Vec3d p = Pos();
    // Walls 0.4 m ahead (facing back) and 0.1 m behind (facing forward) of a body lying along +y.
    const htest::TestPlane ahead{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -(p.y + 1638.4)};
    const htest::TestPlane behind{Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f, 1.0f, 0.0f}, p.y - 409.6};
    struct Case {
        const char* what;
        std::vector<htest::TestPlane> walls;
        bool turns;
        bool pushedBack;  // pushed away from the wall ahead (toward -y)
    };
    const Case cases[] = {
        {"free", {}, true, false},
        {"wall ahead", {ahead}, false, true},
        {"walls ahead and behind", {ahead, behind}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        surfaces_ = c.walls;
        h_->ePose = 2;
        Human_SetHeading(h_, 0.0f);
        h_->tDeltaTranslation = Vec3{0.0f, 0.0f, 0.0f};
        h_->avChannel[0] = 0.1f;
        Human_UpdateOrientation(h_);
        EXPECT_EQ(h_->vIdealGamma != 0.0f, c.turns);
        if (c.pushedBack) {
            EXPECT_LT(h_->tDeltaTranslation.y, 0.0f);
        } else {
            EXPECT_EQ(h_->tDeltaTranslation.x, 0.0f);
            EXPECT_EQ(h_->tDeltaTranslation.y, 0.0f);
        }
    }
}

// --- Dead bodies ---------------------------------------------------------------------------------

TEST_F(HumanMoveTest, ABodyKilledInMidAirFallsWithGravity) {
    h_->isDead = 1;
    h_->vDistanceToGround = 100000.0;
    const double z0 = Pos().z;
    for (int n = 1; n <= 10; n++) {
        Human_UpdateMovement(h_);
        EXPECT_NEAR(z0 - Pos().z, kHumanMoveGravity * n * (n + 1) / 2.0, 0.01 * n) << "step " << n;
        EXPECT_NEAR(h_->tSpeed.z, -kHumanMoveGravity * n, 1e-3 * n);
    }
    EXPECT_FALSE(h_->isBodySettled);
    EXPECT_EQ(h_->nDeadSettleTicks, 0);
}

TEST_F(HumanMoveTest, ABodySettlesOnlyAfter150StepsNearTheGroundWithItsAnimationDone) {
    h_->isDead = 1;
    h_->isDeathAnimationDone = 1;
    h_->vDistanceToGround = 1000.0;  // within 0.5 m
    for (int n = 1; n <= 151; n++) {
        Human_UpdateMovement(h_);
        ASSERT_FALSE(h_->isBodySettled) << "step " << n;
    }
    Human_UpdateMovement(h_);
    EXPECT_TRUE(h_->isBodySettled);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
    // Settled, it moves no more.
    const Vec3d still = Pos();
    Human_UpdateMovement(h_);
    EXPECT_EQ(Pos().z, still.z);
    // Without the death animation done it never settles.
    Human* other = MakeHuman("velko_1", 110000.0, 100000.0, 100000.0);
    other->isDisableCollision = 1;
    other->isDead = 1;
    other->vDistanceToGround = 1000.0;
    for (int n = 0; n < 200; n++) Human_UpdateMovement(other);
    EXPECT_FALSE(other->isBodySettled);
}

TEST_F(HumanMoveTest, SlowSlidingStopsAndTheGroundRubsSpeedDown) {
    struct Case {
        Vec3 speed;
        double distanceToGround;
        float x, y;  // after one step
    };
    const float stop = 27.306667f;  // 0.2 m/s
    const Case cases[] = {
        {{27.0f, -20.0f, 0.0f}, 100000.0, 0.0f, 0.0f},
        {{stop - 0.01f, stop - 0.01f, 0.0f}, 1000.0, 0.0f, 0.0f},
        {{27.5f, 0.0f, 0.0f}, 100000.0, 27.5f, 0.0f},
        {{27.5f, 0.0f, 0.0f}, 1000.0, 27.5f * 0.7f, 0.0f},
        {{0.0f, -30.0f, 0.0f}, 1000.0, 0.0f, -21.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed.x);
        h_->isDead = 1;
        h_->isBodySettled = 0;
        h_->nDeadSettleTicks = 0;
        h_->tSpeed = c.speed;
        h_->vDistanceToGround = c.distanceToGround;
        Human_UpdateMovement(h_);
        EXPECT_NEAR(h_->tSpeed.x, c.x, 1e-4);
        EXPECT_NEAR(h_->tSpeed.y, c.y, 1e-4);
    }
}

TEST_F(HumanMoveTest, ContactsLiftByTheDeepestLegAndNeverPushFromTheGroundFeelerOrCeilings) {
    Human_DeadBodyContacts(h_);
    EXPECT_EQ(h_->deadBodyPush.z, 0.0f) << "nothing to touch";
    BoneObj_UpdateBones(&h_->bone);
    Vec3d leftToe, rightToe, leftKnee, rightKnee, hips;
    BoneObj_GetBoneWorldPosByName("left toe end", &h_->bone, &leftToe);
    BoneObj_GetBoneWorldPosByName("right toe end", &h_->bone, &rightToe);
    BoneObj_GetBoneWorldPosByName("lower left leg", &h_->bone, &leftKnee);
    BoneObj_GetBoneWorldPosByName("lower right leg", &h_->bone, &rightKnee);
    BoneObj_GetBoneWorldPosByName("lower body", &h_->bone, &hips);
    // A floor 0.1 m above the lower toe: both toes are in it, the knees and the seat segment are not.
    const double floor = std::min(leftToe.z, rightToe.z) + 409.6;
    ASSERT_LT(floor, std::min(leftKnee.z, rightKnee.z));
    ASSERT_LT(floor, hips.z + 819.2 - 1433.6);
    surfaces_ = {{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, floor}};
    Human_DeadBodyContacts(h_);
    const double left = std::max(0.0, floor - leftToe.z), right = std::max(0.0, floor - rightToe.z);
    EXPECT_NEAR(h_->deadBodyPush.z, std::max(left, right), 0.01);
    EXPECT_LT(h_->deadBodyPush.z, left + right);
    EXPECT_NEAR(h_->deadBodyPush.x, 0.0, 1e-4);
    EXPECT_NEAR(h_->deadBodyPush.y, 0.0, 1e-4);

    struct Case {
        const char* what;
        htest::TestPlane plane;
    };
    const Case none[] = {
        // Only the 3 m ground feeler reaches a floor 1 m below the feet.
        {"ground feeler", {Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, Pos().z - 4096.0}},
        // A ceiling 1.5 m up cuts the head and the roof segment, facing down.
        {"ceiling", {Vec3{0.0f, 0.0f, -1.0f}, Vec3{0.0f, 0.0f, -1.0f}, -(Pos().z + 6144.0)}},
        // An overhang whose normal's z is below -0.5 counts as a ceiling.
        {"overhang", {Vec3{0.0f, 0.0f, -1.0f}, Vec3{0.8f, 0.0f, -0.6f}, -(Pos().z + 6144.0)}},
        // A hit without a normal pushes nowhere.
        {"no normal", {Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 0.0f}, floor}},
        {"NaN normal", {Vec3{0.0f, 0.0f, 1.0f}, Vec3{kHumanMoveNaN, 0.0f, 1.0f}, floor}},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.what);
        surfaces_ = {c.plane};
        Human_DeadBodyContacts(h_);
        EXPECT_EQ(h_->deadBodyPush.x, 0.0f);
        EXPECT_EQ(h_->deadBodyPush.y, 0.0f);
        EXPECT_EQ(h_->deadBodyPush.z, 0.0f);
    }
}

TEST_F(HumanMoveTest, ADeadBodyOnAFloorIsHeldUpAndComesToRest) {
    BoneObj_UpdateBones(&h_->bone);
    const double floor = Pos().z;
    surfaces_ = {{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, floor}};
    h_->isDead = 1;
    h_->isDeathAnimationDone = 1;
    h_->vDistanceToGround = 0.0;
    h_->tSpeed = Vec3{200.0f, 0.0f, 0.0f};
    for (int n = 0; n < 40; n++) Human_UpdateMovement(h_);
    // It does not sink through the floor, and sliding has stopped.
    EXPECT_GT(Pos().z, floor - 2.0 * kHumanMoveGravity);
    EXPECT_EQ(h_->tSpeed.x, 0.0f);
    EXPECT_TRUE(HumanMove_Finite(Pos()));
}

}  // namespace
