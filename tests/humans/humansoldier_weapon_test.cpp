// The soldier's weapon layer, aim bones, firing frame and action states:
// one soldier "velko_1" with a rifle and a brain in a small level, its
// layer driven by signal words, its action states entered and stepped
// directly, and a test object that answers GetActivate as it is told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/levelid.h"
#include "soldier_test_support.h"
#include "humans/humananim.h"
#include "humans/humanmove.h"
#include "humans/humansoldier.h"
#include "humans/humansoldierweapon.h"
#include "humans/humanview.h"
#include "render/modelres.h"
#include "weapons/aistationarygun.h"
#include "weapons/grenade.h"
#include "weapons/stationarygun.h"
#include "weapons/weaponinventory.h"
#include "world/animcontroller.h"
#include "world/animtrigger.h"
#include "world/objmessages.h"

namespace {

constexpr float SWTEST_PI = 3.14159265f;

// What the test object heard.
struct SWTestObject {
    RigidDynCubeObj rigid;
    int32_t answer;           // its GetActivate answer
    int32_t activates;        // Activate messages received
    HumanActivateUse lastUse;
};

uint16_t& SWTestObjectType() {
    static uint16_t type = QTASK_TYPE_UNDEFINED;
    return type;
}

void SWTestObject_GetActivate(QTask* task, void* data) {
    *static_cast<int32_t*>(data) = reinterpret_cast<SWTestObject*>(task)->answer;
}
void SWTestObject_Activate(QTask* task, void* data) {
    SWTestObject* o = reinterpret_cast<SWTestObject*>(task);
    o->activates++;
    o->lastUse = *static_cast<const HumanActivateUse*>(data);
}

// A throw finder that always finds the throw.
int SWTest_FindThrow(const Vec3d*, Matrix33* orientation, Vec3* velocity, HumanAI*, int32_t* steps) {
    Matrix_SetIdentity(orientation);
    *velocity = Vec3{0.0f, 200.0f, 100.0f};
    *steps = 20;
    return 1;
}

// The fixture's soldier with a drawn rifle, standing, its layer idle.
class SoldierWeaponTest : public stest::SoldierTest {
protected:
    void SetUp() override {
        stest::SoldierTest::SetUp();
        HumanAI_ClearSentEvents();
        ASSERT_NE(brain_, nullptr);
        ASSERT_EQ(H()->pHumanAI, &brain_->task);
        Arm("WEAPON_ID_RIFLE");
        ASSERT_NE(H()->pWeaponHandler->active, nullptr);
        H()->State.bStateSignal = SoldierSignal_Bits(SOLDIER_SIGNAL_GROUND);
        MainOn();
    }
    void TearDown() override {
        SoldierWeapon_SetGrenadeThrowFinder(nullptr);
        stest::SoldierTest::TearDown();
        TaskType_DeleteAndClear(&SWTestObjectType());
    }

    QTask* T() { return Task(); }
    // Whether the last change of state went to `kind`: the soldier is in it, or
    // passed through it (a body state of another file may lead on at once).
    bool Reached(int32_t kind) { return Kind() == kind || H()->State.nStatePreviousState == kind; }
    void SetSignals(uint32_t bits) { H()->State.bStateSignal = SoldierSignal_Bits(bits); }
    uint32_t SignalWord() { return Signals(); }
    // The layer's current handler, run once.
    void Layer() { soldier_->pWeaponLayerHandler(soldier_); }
    // An upper-body animation playing (the model's "tense"), or none. The
    // fixture's model lacks most weapon animations, and a missing one counts
    // as played out; the tests that need one still playing put a model's own in place.
    void UpperOn() {
        AnimRecord* tense = ModelRes_FindAnim(H()->bone.boneTree, "tense");
        ASSERT_NE(tense, nullptr);
        HumanAnim_CrossFade(0.0f, H(), tense, 0.0f);
        ASSERT_NE(H()->anim.pUpperAnimController, nullptr);
    }
    // The main controller plays the model's "stand" from its start (an animation not yet done).
    void MainOn() {
        AnimRecord* stand = ModelRes_FindAnim(H()->bone.boneTree, "stand");
        ASSERT_NE(stand, nullptr);
        HumanAnim_SetMainAnim(stand, 0.0f, H(), 0.0f);
    }
    void UpperOff() { HumanAnim_ReleaseUpperBody(H(), 0.0f); }
    // Enters a body state and runs its update once with the given signals.
    void Enter(int32_t kind) { StateRecord_SetState(&H()->State, T(), kind); }
    void Update(uint32_t bits) {
        SetSignals(bits);
        H()->State.handler(&H()->State, T());
    }
    // The brain's target, in metres from the soldier along its axes.
    void Target(double x, double y, double z) {
        brain_->isTargetLive = 1;
        brain_->tTargetPosition = Vec3d{x * 4096.0, y * 4096.0, z * 4096.0};
    }
    // A test object at the position, answering GetActivate with `answer`, level id `id`.
    SWTestObject* MakeObject(int32_t id, int32_t answer, const Vec3d& at = Vec3d{0.0, 8192.0, 0.0}) {
        if (SWTestObjectType() == QTASK_TYPE_UNDEFINED) {
            SWTestObjectType() = TaskType_Create(0, sizeof(SWTestObject), "SoldierWeaponTestObject",
                                                 RigidDynCubeObj_GetTypeID());
            TaskType_SetHandler(SWTestObjectType(), GetActivate_Event, SWTestObject_GetActivate);
            TaskType_SetHandler(SWTestObjectType(), Activate_Event, SWTestObject_Activate);
        }
        SWTestObject* o = reinterpret_cast<SWTestObject*>(Task_Create(SWTestObjectType(), level_, nullptr));
        o->answer = answer;
        o->rigid.model.base.obj.position = at;
        Matrix_SetIdentity(&o->rigid.model.orientation);
        LevelQTaskID_Define(&o->rigid.model.base.obj.task, id);
        return o;
    }

};

// --- The weapon layer -------------------------------------------------------------------------

struct SWTestLayerCase {
    const char* what;
    SoldierWeaponLayerFn from;
    bool upper;           // an upper-body animation plays
    uint32_t signals;     // GROUND is added
    SoldierWeaponLayerFn to;
    int32_t upperKind;    // the upper-body kind afterwards; -2: not checked, -1: released
};

// The transitions of the seven handlers as the layer's description lists them.
const SWTestLayerCase swtest_layerCases[] = {
    {"idle: hit staggers", HumanSoldier_WeaponIdle, false, SOLDIER_SIGNAL_HIT, HumanSoldier_WeaponStagger, -1},
    {"idle: reload", HumanSoldier_WeaponIdle, false, SOLDIER_SIGNAL_RELOAD | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponReload, 11},
    {"idle: ready raises", HumanSoldier_WeaponIdle, false, SOLDIER_SIGNAL_READY, HumanSoldier_WeaponRaise, 16},
    {"idle: aim raises", HumanSoldier_WeaponIdle, false, SOLDIER_SIGNAL_AIM, HumanSoldier_WeaponRaise, 16},
    {"idle: nothing stands", HumanSoldier_WeaponIdle, false, 0, HumanSoldier_WeaponIdle, 0},
    {"raise: plays on", HumanSoldier_WeaponRaise, true, SOLDIER_SIGNAL_FIRE, HumanSoldier_WeaponRaise, -2},
    {"raise: reload first", HumanSoldier_WeaponRaise, true,
     SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_RELOAD | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM, HumanSoldier_WeaponReload, 11},
    {"raise: fire", HumanSoldier_WeaponRaise, true, SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM,
     HumanSoldier_WeaponFire, 10},
    {"raise: aim", HumanSoldier_WeaponRaise, true, SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponAim, 15},
    {"raise: ready", HumanSoldier_WeaponRaise, true, SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponReady, 102},
    {"raise: nothing", HumanSoldier_WeaponRaise, true, SOLDIER_SIGNAL_UPDONE, HumanSoldier_WeaponIdle, -2},
    {"ready: without ready", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_AIM, HumanSoldier_WeaponIdle, -1},
    {"ready: killed", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_KILLED,
     HumanSoldier_WeaponIdle, -1},
    {"ready: no upper body", HumanSoldier_WeaponReady, false, SOLDIER_SIGNAL_READY, HumanSoldier_WeaponIdle, -1},
    {"ready: hit", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_FIRE,
     HumanSoldier_WeaponStagger, -2},
    {"ready: fire", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM,
     HumanSoldier_WeaponFire, 10},
    {"ready: aim", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_RELOAD,
     HumanSoldier_WeaponAim, 15},
    {"ready: reload", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_RELOAD,
     HumanSoldier_WeaponReload, 11},
    {"ready: loops", HumanSoldier_WeaponReady, true, SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_UPDONE,
     HumanSoldier_WeaponReady, 102},
    {"aim: neither ready nor aim", HumanSoldier_WeaponAim, true, SOLDIER_SIGNAL_FIRE, HumanSoldier_WeaponIdle, -1},
    {"aim: ready holds it", HumanSoldier_WeaponAim, true, SOLDIER_SIGNAL_READY, HumanSoldier_WeaponAim, -2},
    {"aim: hit", HumanSoldier_WeaponAim, true, SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_HIT, HumanSoldier_WeaponStagger, -2},
    {"aim: fire", HumanSoldier_WeaponAim, true, SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_RELOAD,
     HumanSoldier_WeaponFire, 10},
    {"aim: reload", HumanSoldier_WeaponAim, true, SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_RELOAD, HumanSoldier_WeaponReload,
     11},
    {"fire: killed", HumanSoldier_WeaponFire, true, SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_KILLED,
     HumanSoldier_WeaponIdle, -1},
    {"fire: hit", HumanSoldier_WeaponFire, true, SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_HIT, HumanSoldier_WeaponStagger, -2},
    {"fire: holds", HumanSoldier_WeaponFire, true, SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM, HumanSoldier_WeaponFire, -2},
    {"fire: released to aim", HumanSoldier_WeaponFire, true,
     SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_RELOAD | SOLDIER_SIGNAL_READY, HumanSoldier_WeaponAim, 15},
    {"fire: released to reload", HumanSoldier_WeaponFire, true, SOLDIER_SIGNAL_RELOAD | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponReload, 11},
    {"fire: released to ready", HumanSoldier_WeaponFire, true, SOLDIER_SIGNAL_READY, HumanSoldier_WeaponReady, 102},
    {"fire: released to idle", HumanSoldier_WeaponFire, true, 0, HumanSoldier_WeaponIdle, -1},
    {"reload: plays on", HumanSoldier_WeaponReload, true, SOLDIER_SIGNAL_FIRE, HumanSoldier_WeaponReload, -2},
    {"reload: hit", HumanSoldier_WeaponReload, true, SOLDIER_SIGNAL_HIT, HumanSoldier_WeaponStagger, -2},
    {"reload: done to fire", HumanSoldier_WeaponReload, true,
     SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_FIRE | SOLDIER_SIGNAL_AIM, HumanSoldier_WeaponFire, 10},
    {"reload: done to aim", HumanSoldier_WeaponReload, true, SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_AIM,
     HumanSoldier_WeaponAim, 15},
    {"reload: done to ready", HumanSoldier_WeaponReload, true, SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponReady, 102},
    {"reload: done to idle", HumanSoldier_WeaponReload, true, SOLDIER_SIGNAL_UPDONE, HumanSoldier_WeaponIdle, -1},
    {"stagger: reaction plays", HumanSoldier_WeaponStagger, true, SOLDIER_SIGNAL_FIRE, HumanSoldier_WeaponStagger, -2},
    {"stagger: done to fire", HumanSoldier_WeaponStagger, true, SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_FIRE,
     HumanSoldier_WeaponFire, 10},
    {"stagger: done to aim", HumanSoldier_WeaponStagger, true,
     SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_RELOAD, HumanSoldier_WeaponAim, 15},
    {"stagger: done to reload", HumanSoldier_WeaponStagger, true, SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_RELOAD,
     HumanSoldier_WeaponReload, 11},
    {"stagger: done to idle", HumanSoldier_WeaponStagger, true, SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_READY,
     HumanSoldier_WeaponIdle, -1},
};

TEST_F(SoldierWeaponTest, LayerTransitions) {
    for (const SWTestLayerCase& c : swtest_layerCases) {
        SCOPED_TRACE(c.what);
        if (c.upper) {
            UpperOn();
        } else {
            UpperOff();
        }
        soldier_->pWeaponLayerHandler = c.from;
        SetSignals(c.signals | SOLDIER_SIGNAL_GROUND);
        Layer();
        EXPECT_EQ(soldier_->pWeaponLayerHandler, c.to);
        if (c.upperKind == -1) {
            EXPECT_EQ(H()->anim.pUpperAnimController, nullptr);
        } else if (c.upperKind >= 0) {
            ASSERT_NE(H()->anim.pUpperAnimController, nullptr);
            EXPECT_EQ(H()->anim.nUpperAnimKind, c.upperKind);
        }
    }
}

// A full-body animation, dying or lying leaves no weapon layer: every handler drops to Idle and releases.
TEST_F(SoldierWeaponTest, BlockedLayerDropsToIdle) {
    const SoldierWeaponLayerFn handlers[] = {HumanSoldier_WeaponIdle,   HumanSoldier_WeaponRaise, HumanSoldier_WeaponReady,
                                             HumanSoldier_WeaponAim,    HumanSoldier_WeaponFire,  HumanSoldier_WeaponReload,
                                             HumanSoldier_WeaponStagger};
    enum Block { FULL_BODY, DYING, LYING };
    for (Block block : {FULL_BODY, DYING, LYING}) {
        for (SoldierWeaponLayerFn from : handlers) {
            SCOPED_TRACE(::testing::Message() << "block " << int(block));
            UpperOn();
            soldier_->nBodyAnimFlags = block == FULL_BODY ? SOLDIER_BODYANIM_FULL : 0u;
            soldier_->eDyingStage = block == DYING ? SOLDIER_DYING_ANIMATING : SOLDIER_DYING_ALIVE;
            H()->ePose = block == LYING ? 2 : 0;
            soldier_->pWeaponLayerHandler = from;
            SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_FIRE |
                    SOLDIER_SIGNAL_UPDONE | SOLDIER_SIGNAL_DONE);
            Layer();
            // A stagger ended by dying or lying resumes its wish first, which then finds itself blocked.
            if (from == HumanSoldier_WeaponStagger && block != FULL_BODY) Layer();
            EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
            EXPECT_EQ(H()->anim.pUpperAnimController, nullptr);
            Layer();  // and stays idle
            EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
        }
    }
}

// At a stationary gun the idle layer raises nothing.
TEST_F(SoldierWeaponTest, IdleAtStationaryGunWaits) {
    H()->State.nStateState = SOLDIERKIND_STATIONARY_GUN;
    soldier_->pWeaponLayerHandler = HumanSoldier_WeaponIdle;
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_READY | SOLDIER_SIGNAL_AIM);
    Layer();
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
}

// Aiming, hit: stagger through the reaction, then firing again while channel 6 is set; releasing it ends the burst.
TEST_F(SoldierWeaponTest, AimHitStaggerFireAndRelease) {
    WeaponHandler* handler = H()->pWeaponHandler;
    UpperOn();
    soldier_->pWeaponLayerHandler = HumanSoldier_WeaponAim;
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_HIT);
    Layer();
    ASSERT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponStagger);
    // The reaction plays: the layer waits, whatever the channels say.
    for (int i = 0; i < 3; i++) {
        SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_FIRE);
        Layer();
        EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponStagger);
    }
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_FIRE);
    Layer();
    ASSERT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponFire);
    EXPECT_EQ(H()->anim.nUpperAnimKind, 10);
    // Channel 6 held: the trigger is pulled each step.
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_AIM | SOLDIER_SIGNAL_FIRE);
    const int32_t clipBefore = handler->active->clip[0];
    Layer();
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponFire);
    EXPECT_LT(handler->active->clip[0], clipBefore);
    // Channel 6 released: the trigger is off at once and the layer aims.
    handler->slots[0].releasePending = 0;
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_AIM);
    Layer();
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponAim);
    EXPECT_EQ(handler->slots[0].releasePending, 1);
    EXPECT_EQ(handler->firingState, WEAPONSTATE_IDLE);
}

// Fire without a held weapon has nothing to fire: trigger off, idle.
TEST_F(SoldierWeaponTest, FireWithoutWeaponIdles) {
    UpperOn();
    H()->pWeaponHandler->active = nullptr;
    soldier_->pWeaponLayerHandler = HumanSoldier_WeaponFire;
    SetSignals(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_FIRE);
    Layer();
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
    EXPECT_EQ(H()->anim.pUpperAnimController, nullptr);
}

// --- Aim bones ----------------------------------------------------------------------------------

// A bone record at rest (identity rotation) for the callbacks.
BoneRecord SWTest_RestBone() {
    BoneRecord bone{};
    Quat_SetIdentity(&bone.orientation);
    return bone;
}

// The rotation a quaternion makes, as the quaternion of angle `a` about z then angle `b` about x.
void SWTest_ExpectQuat(const Quat& q, const Quat& expected) {
    const float sign = (q.w * expected.w + q.x * expected.x + q.y * expected.y + q.z * expected.z) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, sign * expected.x, 1e-5f);
    EXPECT_NEAR(q.y, sign * expected.y, 1e-5f);
    EXPECT_NEAR(q.z, sign * expected.z, 1e-5f);
    EXPECT_NEAR(q.w, sign * expected.w, 1e-5f);
}
Quat SWTest_ZThenX(float yaw, float pitch) {
    // (rotation about z) times (rotation about x)
    const float cz = std::cos(yaw * 0.5f), sz = std::sin(yaw * 0.5f);
    const float cx = std::cos(pitch * 0.5f), sx = std::sin(pitch * 0.5f);
    return Quat{cz * sx, sz * sx, sz * cx, cz * cx, 0};
}

struct SWTestAimCase {
    const char* what;
    double x, y, z;       // the target in metres from the soldier (right, forward, up)
    float yaw, pitch;     // radians
};

TEST_F(SoldierWeaponTest, AimAnglesTowardTheTarget) {
    const SWTestAimCase cases[] = {
        {"ahead", 0.0, 10.0, 0.0, 0.0f, 0.0f},
        {"90 degrees left clamps to 60", -10.0, 0.0, 0.0, 1.0471976f, 0.0f},
        {"90 degrees right clamps to -60", 10.0, 0.0, 0.0, -1.0471976f, 0.0f},
        {"30 degrees left", -10.0 * std::tan(SWTEST_PI / 6.0), 10.0, 0.0, SWTEST_PI / 6.0f, 0.0f},
        {"45 degrees up", 0.0, 10.0, 10.0, 0.0f, SWTEST_PI / 4.0f},
        {"45 degrees down", 0.0, 10.0, -10.0, 0.0f, -SWTEST_PI / 4.0f},
        {"0.9 m ahead: no aim", 0.0, 0.9, 0.0, 0.0f, 0.0f},
        {"0.66 m away: no aim", 0.3, 0.5, 0.3, 0.0f, 0.0f},
        {"1.1 m up and ahead", 0.0, 0.5, 1.0, 0.0f, 1.1071487f},
        {"behind: no aim", 3.0, -10.0, 0.0, 0.0f, 0.0f},
        {"just behind the side: no aim", -10.0, -0.01, 0.0, 0.0f, 0.0f},
    };
    for (const SWTestAimCase& c : cases) {
        SCOPED_TRACE(c.what);
        Target(c.x, c.y, c.z);
        BoneRecord bone = SWTest_RestBone();
        HumanSoldier_AimLowerBody(&H()->bone, nullptr, &bone);
        EXPECT_NEAR(soldier_->vAimYaw, c.yaw, 1e-4f);
        EXPECT_NEAR(soldier_->vAimPitch, c.pitch, 1e-4f);
        const float share = c.pitch < 0.0f ? 0.5f : 0.32352942f;
        SWTest_ExpectQuat(bone.orientation, SWTest_ZThenX(c.yaw, c.pitch * share));
        EXPECT_EQ(bone.orientation.counter, 2);
    }
}

// The soldier's own heading turns the target into its frame; no target (the origin) aims ahead.
TEST_F(SoldierWeaponTest, AimFollowsTheSoldiersHeading) {
    Human_SetHeading(H(), SWTEST_PI / 2.0f);  // facing what was its left
    const Vec3 forward{H()->bone.model.orientation.m[1], H()->bone.model.orientation.m[4], H()->bone.model.orientation.m[7]};
    Target(forward.x * 10.0, forward.y * 10.0, 0.0);
    BoneRecord bone = SWTest_RestBone();
    HumanSoldier_AimLowerBody(&H()->bone, nullptr, &bone);
    EXPECT_NEAR(soldier_->vAimYaw, 0.0f, 1e-4f);
    brain_->tTargetPosition = Vec3d{0.0, 0.0, 0.0};
    soldier_->vAimYaw = 0.7f;
    HumanSoldier_AimLowerBody(&H()->bone, nullptr, &bone);
    EXPECT_EQ(soldier_->vAimYaw, 0.0f);
    EXPECT_EQ(soldier_->vAimPitch, 0.0f);
}

// The spine's shares of the pitch, the head's turn, the change counter and who is left alone.
TEST_F(SoldierWeaponTest, SpineHeadAndCounter) {
    soldier_->vAimYaw = 0.4f;
    for (float pitch : {-0.6f, 0.6f}) {
        soldier_->vAimPitch = pitch;
        BoneRecord upper = SWTest_RestBone(), shoulders = SWTest_RestBone();
        HumanSoldier_AimUpperBody(&H()->bone, nullptr, &upper);
        HumanSoldier_AimShoulders(&H()->bone, nullptr, &shoulders);
        SWTest_ExpectQuat(upper.orientation, SWTest_ZThenX(0.4f, pitch * (pitch < 0.0f ? 0.31111112f : 0.33529413f)));
        SWTest_ExpectQuat(shoulders.orientation, SWTest_ZThenX(0.4f, pitch * (pitch < 0.0f ? 0.17777778f : 0.24705882f)));
        EXPECT_EQ(upper.orientation.counter, 3);
        EXPECT_EQ(shoulders.orientation.counter, 3);
    }
    brain_->vHeadAngle = -0.25f;
    BoneRecord head = SWTest_RestBone();
    HumanSoldier_TurnHead(&H()->bone, nullptr, &head);
    SWTest_ExpectQuat(head.orientation, SWTest_ZThenX(-0.25f, 0.0f));
    EXPECT_EQ(head.orientation.counter, 1);
    // Past 1000 changes the rotation is normalised and counts from 0.
    BoneRecord worn = SWTest_RestBone();
    worn.orientation = Quat{0.0f, 0.0f, 0.0f, 2.0f, 999};
    HumanSoldier_AimUpperBody(&H()->bone, nullptr, &worn);
    EXPECT_EQ(worn.orientation.counter, 0);
    const Quat& w = worn.orientation;
    EXPECT_NEAR(w.x * w.x + w.y * w.y + w.z * w.z + w.w * w.w, 1.0f, 1e-5f);
    // A dead soldier's bones are left as the animation made them; without a brain no aim and no head turn.
    H()->isDead = 1;
    BoneRecord dead = SWTest_RestBone();
    HumanSoldier_AimShoulders(&H()->bone, nullptr, &dead);
    EXPECT_EQ(dead.orientation.counter, 0);
    H()->isDead = 0;
    Human_SetAI(H(), nullptr);
    BoneRecord lower = SWTest_RestBone(), turned = SWTest_RestBone();
    HumanSoldier_AimLowerBody(&H()->bone, nullptr, &lower);
    HumanSoldier_TurnHead(&H()->bone, nullptr, &turned);
    EXPECT_EQ(lower.orientation.counter, 0);
    EXPECT_EQ(turned.orientation.counter, 0);
    Human_SetAI(H(), &brain_->task);
    // Under a full-body animation the lower body keeps its pose.
    soldier_->nBodyAnimFlags = SOLDIER_BODYANIM_FULL;
    HumanSoldier_AimLowerBody(&H()->bone, nullptr, &lower);
    EXPECT_EQ(lower.orientation.counter, 0);
}

// The callbacks sit on the soldier's key bones once its model is in.
TEST_F(SoldierWeaponTest, CallbacksInstalledOnKeyBones) {
    const BoneDynCubeObj& b = H()->bone;
    ASSERT_NE(b.bones, nullptr);
    EXPECT_EQ(b.bones[H()->anim.nLowerBodyBone].callback, HumanSoldier_AimLowerBody);
    EXPECT_EQ(b.bones[H()->anim.nUpperBodyBone].callback, HumanSoldier_AimUpperBody);
    EXPECT_EQ(b.bones[H()->anim.nShouldersBone].callback, HumanSoldier_AimShoulders);
    EXPECT_EQ(b.bones[H()->anim.nHeadBone].callback, HumanSoldier_TurnHead);
}

// --- Firing position and direction --------------------------------------------------------------
TEST_F(SoldierWeaponTest, FiringFrameFromTheEyeToTheAimTarget) {
    brain_->tEyePosition = Vec3d{100.0, 200.0, 6758.4};
    brain_->tAimTarget = Vec3d{100.0 + 4096.0, 200.0, 6758.4};  // 1 m along x
    brain_->tAimOrientation.counter = 17;
    WeaponParentParameters answer{};
    Task_SendEvent(T(), WeaponGetParentParameters_Event, &answer);
    EXPECT_EQ(answer.position[0], 100.0);
    EXPECT_EQ(answer.position[1], 200.0);
    EXPECT_EQ(answer.position[2], 6758.4);
    const float* m = answer.orientation.m;
    // forward (second column) along x, side = forward x up = -y, up = z
    EXPECT_NEAR(m[1], 1.0f, 1e-6f);
    EXPECT_NEAR(m[4], 0.0f, 1e-6f);
    EXPECT_NEAR(m[7], 0.0f, 1e-6f);
    EXPECT_NEAR(m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(m[3], -1.0f, 1e-6f);
    EXPECT_NEAR(m[8], 1.0f, 1e-6f);
    EXPECT_EQ(answer.orientation.counter, 17);
    // Straight up or onto the eye: the brain's stored orientation.
    Matrix_FromAngles(&brain_->tAimOrientation, 0.3f, 0.0f, 1.1f);
    brain_->tAimOrientation.counter = 5;
    for (const Vec3d& target : {Vec3d{100.0, 200.0, 9000.0}, Vec3d{100.0, 200.0, 6758.4}}) {
        brain_->tAimTarget = target;
        Task_SendEvent(T(), WeaponGetParentParameters_Event, &answer);
        EXPECT_EQ(std::memcmp(answer.orientation.m, brain_->tAimOrientation.m, sizeof(answer.orientation.m)), 0);
        EXPECT_EQ(answer.orientation.counter, 5);
    }
}

// --- Grenade throw ------------------------------------------------------------------------------
TEST_F(SoldierWeaponTest, ThrowHeightByDistance) {
    const struct {
        double metres;
        int32_t kind;
    } cases[] = {{4.9, 13}, {5.0, 12}, {12.0, 12}, {1.0, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        Target(0.0, c.metres, 0.0);
        Enter(SOLDIERKIND_THROW);
        EXPECT_EQ(Kind(), SOLDIERKIND_THROW);
        EXPECT_EQ(H()->anim.nMainAnimKind, c.kind);
        EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, SOLDIER_BODYANIM_FULL);
        EXPECT_EQ(H()->isDisableDeltaTranslation, 1);
        Enter(SOLDIERKIND_STAND);
    }
}

TEST_F(SoldierWeaponTest, FoundThrowShoutsAndThrows) {
    WeaponType* grenade = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
    ASSERT_NE(grenade, nullptr);
    brain_->nGrenadeWeaponID = grenade->id;
    brain_->tThrowPosition = Vec3d{0.0, 40960.0, 0.0};
    H()->Team = 1;
    SoldierWeapon_SetGrenadeThrowFinder(SWTest_FindThrow);
    Target(0.0, 10.0, 0.0);
    Enter(SOLDIERKIND_THROW);
    MainOn();  // the throw animation, played by one the model has
    const int32_t grenadesBefore = Grenade_GetList() != nullptr ? Grenade_GetList()->count : 0;
    // The release moment arrives from the animation.
    AnimTriggerFireRecord trigger{T(), nullptr, HUMANANIM_TRIGGER_THROWGRENADE_RELEASE, nullptr};
    HumanSoldier_TriggerAnimTriggerHandler(T(), &trigger);
    EXPECT_NE(SignalWord() & SOLDIER_SIGNAL_THROWN, 0u);
    Update(SignalWord() | SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(SignalWord() & SOLDIER_SIGNAL_THROWN, 0u);
    EXPECT_EQ(soldier_->isGrenadeReleased, 1);
    EXPECT_EQ(brain_->nVoiceCount, 1);
    EXPECT_STREQ(brain_->szLastVoice, "GV_75_01");
    ASSERT_EQ(HumanAI_GetSentEventCount(), 1);
    const AIEvent* shout = HumanAI_GetSentEvent(0);
    EXPECT_EQ(shout->type, 37);
    EXPECT_EQ(shout->flags, 1314);
    EXPECT_EQ(shout->range, 40960.0f);
    EXPECT_EQ(shout->team, 1);
    ASSERT_NE(shout->position, nullptr);
    EXPECT_EQ(shout->position->y, 40960.0);
    EXPECT_EQ(shout->source, T());
    if (Grenade_GetList() != nullptr) {
        ASSERT_EQ(Grenade_GetList()->count, grenadesBefore + 1);
        const Grenade* g = reinterpret_cast<const Grenade*>(Grenade_GetList()->items[grenadesBefore]);
        EXPECT_EQ(g->fuse, 35);
        EXPECT_EQ(g->weapon, grenade);
    }
    // A second release moment throws nothing more; the end of the animation stands the soldier up.
    HumanSoldier_TriggerAnimTriggerHandler(T(), &trigger);
    Update(SignalWord() | SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(brain_->nVoiceCount, 1);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 1);
    EXPECT_EQ(Kind(), SOLDIERKIND_THROW);
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE | SOLDIER_SIGNAL_KILLED);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
}

TEST_F(SoldierWeaponTest, NoThrowFoundReleasesNothing) {
    brain_->nGrenadeWeaponID = WeaponType_GetFromIDText("WEAPON_ID_GRENADE")->id;
    Target(0.0, 10.0, 0.0);
    brain_->tReferencePosition = Vec3d{0.0, 60.0 * 4096.0, 0.0};  // the throw's goal: beyond a throw's 50 m
    Enter(SOLDIERKIND_THROW);
    MainOn();
    const int32_t grenadesBefore = Grenade_GetList() != nullptr ? Grenade_GetList()->count : 0;
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_THROWN);
    EXPECT_EQ(SignalWord() & SOLDIER_SIGNAL_THROWN, 0u);
    EXPECT_EQ(soldier_->isGrenadeReleased, 0);
    EXPECT_EQ(brain_->nVoiceCount, 0);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);
    if (Grenade_GetList() != nullptr) {
        EXPECT_EQ(Grenade_GetList()->count, grenadesBefore);
    }
    EXPECT_EQ(Kind(), SOLDIERKIND_THROW);  // the throw plays out empty-handed
}

// The throw's exits: killed over hit over falling; the end of the animation before any of them.
TEST_F(SoldierWeaponTest, ThrowAndCloseCombatExits) {
    const struct {
        int32_t kind;
        uint32_t signals;
        int32_t next;
    } cases[] = {
        {SOLDIERKIND_THROW, SOLDIER_SIGNAL_GROUND, SOLDIERKIND_THROW},
        {SOLDIERKIND_THROW, 0, SOLDIERKIND_FALL},
        {SOLDIERKIND_THROW, SOLDIER_SIGNAL_HIT, SOLDIERKIND_HIT},
        {SOLDIERKIND_THROW, SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_KILLED, 71},
        {SOLDIERKIND_THROW, SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_DONE, SOLDIERKIND_STAND},
        {SOLDIERKIND_CLOSE_COMBAT, SOLDIER_SIGNAL_GROUND, SOLDIERKIND_CLOSE_COMBAT},
        {SOLDIERKIND_CLOSE_COMBAT, SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_KILLED, SOLDIERKIND_FALL},
        {SOLDIERKIND_CLOSE_COMBAT, SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_HIT | SOLDIER_SIGNAL_KILLED, SOLDIERKIND_HIT},
        {SOLDIERKIND_CLOSE_COMBAT, SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_KILLED | SOLDIER_SIGNAL_DONE, 71},
        {SOLDIERKIND_CLOSE_COMBAT, SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE, SOLDIERKIND_STAND},
        {SOLDIERKIND_ALARM, 0, SOLDIERKIND_ALARM},
        {SOLDIERKIND_ALARM, SOLDIER_SIGNAL_DONE, SOLDIERKIND_STAND},
        {SOLDIERKIND_ACTIVATION, SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_HIT, SOLDIERKIND_ACTIVATION},
        {SOLDIERKIND_ACTIVATION, SOLDIER_SIGNAL_DONE, SOLDIERKIND_STAND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " signals " << std::hex << c.signals);
        Enter(SOLDIERKIND_STAND);
        Enter(c.kind);
        MainOn();
        Update(c.signals);
        EXPECT_TRUE(Reached(c.next)) << "kind " << Kind() << ", before " << H()->State.nStatePreviousState;
    }
}

TEST_F(SoldierWeaponTest, CloseCombatUsesItsHitMomentOnce) {
    Enter(SOLDIERKIND_CLOSE_COMBAT);
    const int32_t playedKind = H()->anim.nMainAnimKind;
    MainOn();
    EXPECT_EQ(soldier_->isCloseCombatDamageDone, 0);
    EXPECT_EQ(playedKind, SOLDIERKIND_CLOSE_COMBAT);
    EXPECT_EQ(H()->isDisableDeltaTranslation, 1);
    AnimTriggerFireRecord trigger{T(), nullptr, HUMANANIM_TRIGGER_CLOSECOMBAT_DEALDAMAGE, nullptr};
    HumanSoldier_TriggerAnimTriggerHandler(T(), &trigger);
    Update(SignalWord() | SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(soldier_->isCloseCombatDamageDone, 1);
    EXPECT_EQ(SignalWord() & SOLDIER_SIGNAL_MELEE, 0u);
    // A second moment in the same swing stays unused.
    HumanSoldier_TriggerAnimTriggerHandler(T(), &trigger);
    Update(SignalWord() | SOLDIER_SIGNAL_GROUND);
    EXPECT_NE(SignalWord() & SOLDIER_SIGNAL_MELEE, 0u);
}

TEST_F(SoldierWeaponTest, UnknownAnimTriggerIsFatal) {
    for (int32_t key : {0, 3, 10, 13, 1010}) {
        AnimTriggerFireRecord trigger{T(), nullptr, key, nullptr};
        const std::string text = "Unknown animtrigger for humansoldier: " + std::to_string(key);
        EXPECT_FATAL(HumanSoldier_TriggerAnimTriggerHandler(T(), &trigger), text.c_str());
    }
    // An object that is not a soldier is none of the soldier's business.
    Human* other = MakeHuman();
    AnimTriggerFireRecord trigger{TaskOf(other), nullptr, 5, nullptr};
    HumanSoldier_TriggerAnimTriggerHandler(TaskOf(other), &trigger);
    EXPECT_EQ(other->State.bStateSignal & int32_t(SOLDIER_SIGNAL_THROWN | SOLDIER_SIGNAL_MELEE), 0);
}

// --- Named animation ----------------------------------------------------------------------------
TEST_F(SoldierWeaponTest, NamedAnimationByThreeNames) {
    const struct {
        const char* name;
        const char* found;  // NULL: none
    } cases[] = {{"stand", "stand_rifle"}, {"tense", "tense_rifle"}, {"stand_w", "stand_w"}, {"nosuch", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(brain_->szAnimationName, sizeof(brain_->szAnimationName), "%s", c.name);
        AnimRecord* animation = SoldierWeapon_FindNamedAnim(soldier_);
        if (c.found == nullptr) {
            EXPECT_EQ(animation, nullptr);
        } else {
            EXPECT_EQ(animation, ModelRes_FindAnim(H()->bone.boneTree, c.found));
            EXPECT_NE(animation, nullptr);
        }
    }
}

TEST_F(SoldierWeaponTest, MissingNamedAnimationStandsInTheSameStep) {
    std::snprintf(brain_->szAnimationName, sizeof(brain_->szAnimationName), "%s", "salute_nowhere");
    Enter(SOLDIERKIND_NAMED_ANIM);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    // No held weapon: none either.
    std::snprintf(brain_->szAnimationName, sizeof(brain_->szAnimationName), "%s", "tense");
    H()->pWeaponHandler->active = nullptr;
    Enter(SOLDIERKIND_NAMED_ANIM);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
}

TEST_F(SoldierWeaponTest, NamedAnimationPlaysAndRepeats) {
    std::snprintf(brain_->szAnimationName, sizeof(brain_->szAnimationName), "%s", "tense");
    Enter(SOLDIERKIND_NAMED_ANIM);
    ASSERT_EQ(Kind(), SOLDIERKIND_NAMED_ANIM);
    EXPECT_EQ(H()->isRotateUpperBody, 0);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, SOLDIER_BODYANIM_FULL);
    EXPECT_EQ(H()->isDisableDeltaTranslation, 1);
    Update(SOLDIER_SIGNAL_GROUND);
    EXPECT_EQ(Kind(), SOLDIERKIND_NAMED_ANIM);
    soldier_->isRepeatAnimation = 1;
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_DONE);
    EXPECT_EQ(Kind(), SOLDIERKIND_NAMED_ANIM);  // started again
    // A move breaks it off, repeating or not.
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_FWD);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    EXPECT_EQ(H()->isRotateUpperBody, 1);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u);
}

// --- Activation ---------------------------------------------------------------------------------
TEST_F(SoldierWeaponTest, ActivationByAnswer) {
    const struct {
        int32_t answer;
        int32_t kind;
    } cases[] = {{0, SOLDIERKIND_STAND}, {1, SOLDIERKIND_STAND}, {2, SOLDIERKIND_ACTIVATION},
                 {3, SOLDIERKIND_STAND}, {4, SOLDIERKIND_STAND}, {7, SOLDIERKIND_STAND}};
    int32_t id = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Enter(SOLDIERKIND_STAND);
        SWTestObject* o = MakeObject(id, c.answer);
        const int32_t before = H()->nActivateTime;
        soldier_->nActivateTargetID = id;
        HumanSoldier_ActivateObject(soldier_);
        EXPECT_EQ(Kind(), c.kind);
        EXPECT_EQ(o->activates, 1);
        EXPECT_EQ(o->lastUse.human, T());
        EXPECT_EQ(o->lastUse.channels, H()->avChannel);
        EXPECT_EQ(o->lastUse.lastChannels, H()->avLastChannel);
        EXPECT_EQ(o->lastUse.activateTime, 0);
        EXPECT_EQ(H()->nActivateTime, before + 1);
        EXPECT_EQ(Human_GetActivatedObject(H()), &o->rigid.model.base.obj.task);
        id++;
    }
}

TEST_F(SoldierWeaponTest, ActivationOfNothingDoesNothing) {
    SWTestObject* o = MakeObject(7, 3);
    LevelQTaskID_Define(&o->rigid.model.base.obj.task, 7);
    for (int32_t id : {-1, 4096, 100000, 8}) {
        SCOPED_TRACE(id);
        soldier_->nActivateTargetID = id;
        HumanSoldier_ActivateObject(soldier_);
        EXPECT_EQ(H()->nActivateTime, 0);
        EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
    }
    EXPECT_EQ(o->activates, 0);
}

// --- Stationary gun -----------------------------------------------------------------------------
TEST_F(SoldierWeaponTest, StationaryGunStandingAndRelease) {
    SWTestObject* gun = MakeObject(12, SOLDIERWEAPON_ACTIVATE_STATIONARY_GUN, Vec3d{40960.0, 20480.0, 6000.0});
    Matrix_SetRotationZ(&gun->rigid.model.orientation, SWTEST_PI / 2.0f);
    gun->rigid.model.orientation.counter = 0;
    const int32_t released = SoldierWeapon_GetReleasedGunCount();
    soldier_->nActivateTargetID = 12;
    HumanSoldier_ActivateObject(soldier_);
    ASSERT_EQ(Kind(), SOLDIERKIND_STATIONARY_GUN);
    // 0.05 m back along the gun's forward axis (-x after the turn), 1.55 m down.
    const Vec3d& p = H()->bone.model.base.obj.position;
    EXPECT_NEAR(p.x, 40960.0 + 204.8, 1e-3);
    EXPECT_NEAR(p.y, 20480.0, 1e-3);
    EXPECT_NEAR(p.z, 6000.0 - 6348.8, 1e-3);
    EXPECT_NEAR(H()->vGamma, SWTEST_PI / 2.0f, 1e-5f);
    EXPECT_EQ(H()->attachObject, &gun->rigid.model.base.obj.task);
    EXPECT_EQ(H()->isLockOrientation, 1);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, SOLDIER_BODYANIM_FULL);
    EXPECT_EQ(H()->anim.nMainAnimKind, SOLDIERKIND_STATIONARY_GUN);
    EXPECT_EQ(H()->isDisableDeltaTranslation, 1);
    // While at the gun channel 27 names nothing new (the signal bit only) and the gun is kept.
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_ACTIVATE | SOLDIER_SIGNAL_FIRE);
    EXPECT_EQ(Kind(), SOLDIERKIND_STATIONARY_GUN);
    // Channel 26 leaves the gun.
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_ANIM);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    EXPECT_EQ(SoldierWeapon_GetReleasedGunCount(), released + 1);
    EXPECT_EQ(H()->attachObject, nullptr);
    EXPECT_EQ(H()->isLockOrientation, 0);
    EXPECT_EQ(H()->isCheckActivateButton, 1);
    EXPECT_EQ(H()->isLockActivate, 0);
    EXPECT_EQ(Human_GetActivatedObject(H()), nullptr);
    EXPECT_EQ(H()->simpleShadow, 1);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u);
}

TEST_F(SoldierWeaponTest, StationaryGunKneelingOnAKneelNode) {
    const bool registered = NodeCriteria_Find(SOLDIERWEAPON_KNEEL_CRITERIA) == 0;
    const uint32_t kneelBit = registered ? NodeCriteria_Register(SOLDIERWEAPON_KNEEL_CRITERIA)
                                         : NodeCriteria_Find(SOLDIERWEAPON_KNEEL_CRITERIA);
    EXPECT_FALSE(SoldierWeapon_KneelsAtGun(soldier_));  // no graph
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level_, nullptr));
    const Vec3d at{0.0, 0.0, 0.0};
    ASSERT_NE(Graph_CreateNode("0", graph, 0, &at, 0.0f, 1.0f, nullptr, 0.0f, 0), nullptr);
    ASSERT_NE(Graph_CreateNode(SOLDIERWEAPON_KNEEL_CRITERIA, graph, 1, &at, 0.0f, 1.0f, nullptr, 0.0f, 0), nullptr);
    brain_->pGraph = &graph->task;
    brain_->nCurrentNodeIndex = 0;
    EXPECT_FALSE(SoldierWeapon_KneelsAtGun(soldier_));
    brain_->nCurrentNodeIndex = 1;
    EXPECT_TRUE(SoldierWeapon_KneelsAtGun(soldier_));
    SWTestObject* gun = MakeObject(13, SOLDIERWEAPON_ACTIVATE_STATIONARY_GUN, Vec3d{0.0, 40960.0, 8192.0});
    soldier_->pWeaponLayerHandler = HumanSoldier_WeaponAim;
    soldier_->nActivateTargetID = 13;
    HumanSoldier_ActivateObject(soldier_);
    ASSERT_EQ(Kind(), SOLDIERKIND_STATIONARY_GUN);
    // 0.9 m back along the gun's forward axis (y), 0.95 m down.
    const Vec3d& p = H()->bone.model.base.obj.position;
    EXPECT_NEAR(p.x, 0.0, 1e-3);
    EXPECT_NEAR(p.y, 40960.0 - 3686.4, 1e-3);
    EXPECT_NEAR(p.z, 8192.0 - 3891.2, 1e-3);
    EXPECT_EQ(H()->ePose, 1);
    EXPECT_EQ(H()->anim.nMainAnimKind, SOLDIERKIND_KNEEL_LOWERBODY);
    EXPECT_EQ(H()->anim.nUpperAnimKind, SOLDIERKIND_STATIONARY_GUN);
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
    EXPECT_EQ(soldier_->nBodyAnimFlags & SOLDIER_BODYANIM_FULL, 0u);
    EXPECT_EQ(H()->attachObject, &gun->rigid.model.base.obj.task);
    // Killed at the gun: it lets go and stands, to die from there.
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_KILLED);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    EXPECT_EQ(H()->attachObject, nullptr);
    brain_->pGraph = nullptr;
    if (registered) NodeCriteria_Unregister(kneelBit);
}

// Channel 27 naming a placed machine gun: the soldier mans it, the gun takes him as its
// user and his team, his firing uses the gun's eye and weapon handler, and channel 26
// leaves the gun free again.
TEST_F(SoldierWeaponTest, ChannelTwentySevenMansAPlacedGun) {
    QTask* task = Task_Create(StationaryGun_Type, level_, nullptr);
    StationaryGun* gun = StationaryGun_FromTask(task);
    ASSERT_NE(gun, nullptr);
    std::snprintf(gun->holderModel, sizeof(gun->holderModel), "%s", "700_01_1");
    std::snprintf(gun->weaponId, sizeof(gun->weaponId), "%s", "WEAPON_ID_GPMG");
    gun->position = Vec3d{0.0, 8192.0, 0.0};
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    LevelQTaskID_Define(task, 21);
    H()->Team = 1;
    soldier_->nActivateTargetID = 21;
    HumanSoldier_ActivateObject(soldier_);
    ASSERT_EQ(Kind(), SOLDIERKIND_STATIONARY_GUN);
    EXPECT_EQ(StationaryGun_GetUser(gun), T());
    EXPECT_EQ(gun->inUse, 1);
    EXPECT_EQ(gun->handler->team, 1);
    EXPECT_EQ(AIStationaryGun_GetWeaponHandler(T()), gun->handler);
    Vec3d eye{};
    Matrix33 frame{};
    ASSERT_EQ(AIStationaryGun_GetEye(T(), &eye, &frame), 1);
    // The mount's pivot: 0.9 m above its foot.
    EXPECT_NEAR(eye.x, 0.0, 1e-3);
    EXPECT_NEAR(eye.y, 8192.0, 1e-3);
    EXPECT_NEAR(eye.z, 3686.4, 1e-2);
    Update(SOLDIER_SIGNAL_GROUND | SOLDIER_SIGNAL_ANIM);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    EXPECT_EQ(StationaryGun_GetUser(gun), nullptr);
    EXPECT_EQ(gun->inUse, 0);
    EXPECT_EQ(gun->handler->team, -1);
    EXPECT_EQ(AIStationaryGun_GetWeaponHandler(T()), nullptr);
    Task_Delete(task);
}

// A gun that went away before the soldier reached it: the soldier stands.
TEST_F(SoldierWeaponTest, StationaryGunWithoutGunStands) {
    Enter(SOLDIERKIND_STATIONARY_GUN);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
    EXPECT_EQ(H()->attachObject, nullptr);
}

}  // namespace

namespace {
// Whole steps driven by the brain's channels: ready and aim raise the rifle
// (the model lacks the raise and fire animations, which count as played out),
// channel 6 fires it, releasing 6 returns to aiming, dropping both lowers it.
TEST_F(SoldierWeaponTest, ChannelsRaiseAimFireAndLower) {
    const int32_t clip = H()->pWeaponHandler->active->clip[0];
    Step({{SOLDIER_CHANNEL_READY, 1.0f}, {SOLDIER_CHANNEL_AIM, 1.0f}});
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponRaise);
    Step({{SOLDIER_CHANNEL_READY, 1.0f}, {SOLDIER_CHANNEL_AIM, 1.0f}});
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponAim);
    Steps(2, {{SOLDIER_CHANNEL_READY, 1.0f}, {SOLDIER_CHANNEL_AIM, 1.0f}, {SOLDIER_CHANNEL_FIRE, 1.0f}});
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponFire);
    EXPECT_LT(H()->pWeaponHandler->active->clip[0], clip);
    Step({{SOLDIER_CHANNEL_READY, 1.0f}, {SOLDIER_CHANNEL_AIM, 1.0f}});
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponAim);
    Step();
    EXPECT_EQ(soldier_->pWeaponLayerHandler, HumanSoldier_WeaponIdle);
    EXPECT_EQ(Kind(), SOLDIERKIND_STAND);
}
}  // namespace
