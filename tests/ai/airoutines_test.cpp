// The behaviour routines of the AI: targets among the detection entries,
// turning within the turn limits, the stepping modes, the AI channel and
// state maps, view-cone modes, voice, bursts and accuracy, the grenade
// throw solution and claims. A soldier with a brain stands in a world of
// test walls; its detector's entries are made by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "ai/actionstack.h"
#include "ai_test_support.h"
#include "aiaction_fixture.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "core/levelid.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "environment/sector.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "weapons/ammotype.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace {

constexpr double airoutinesTest_Degree = 3.14159265358979323846 / 180.0;

// The input channels the routines write, as the soldier reads them.
constexpr int airoutinesTest_Yaw = 0;
constexpr int airoutinesTest_Pitch = 1;
constexpr int airoutinesTest_Left = 2;
constexpr int airoutinesTest_Right = 3;
constexpr int airoutinesTest_Forward = 4;
constexpr int airoutinesTest_Backward = 5;
constexpr int airoutinesTest_Trigger = 6;
constexpr int airoutinesTest_Reload = 8;
constexpr int airoutinesTest_Turning = 34;
constexpr int airoutinesTest_DodgeLeft = 36;
constexpr int airoutinesTest_DodgeRight = 37;

// A soldier at the origin facing +y (the identity: x to its right, y
// ahead, z up) with its brain; the weapon definitions are loaded once for
// the suite so that its weapon handler knows them.
class AIRoutinesTest : public aitest::AIWorldTest {
protected:
    static void SetUpTestSuite() { definitions_ = aitest::LoadWeaponDefinitions(); }
    static void TearDownTestSuite() { aitest::FreeWeaponDefinitions(&definitions_); }

    void SetUp() override {
        aitest::AIWorldTest::SetUp();
        HumanAI_InitClaims();
        soldier_ = MakeSoldier(Vec3d{0.0, 0.0, 0.0});
        ai_ = HumanAI_FromTask(soldier_->human.pHumanAI);
        ASSERT_NE(ai_, nullptr);
        ClearChannels();
    }
    void TearDown() override {
        for (HumanAI* ai : brains_) AIDetection_ClearDetector(&ai->detector);
        brains_.clear();
        aitest::AIWorldTest::TearDown();
    }

    HumanSoldier* MakeSoldier(const Vec3d& at) {
        HumanSoldier* s = aitest::MakeSoldierWithBrain(level_, at);
        brains_.push_back(HumanAI_FromTask(s->human.pHumanAI));
        return s;
    }

    void ClearChannels() { std::memset(ai_->avChannel, 0, sizeof(ai_->avChannel)); }
    float Ch(int index) const { return ai_->avChannel[index]; }

    // An enemy entry for a target, with its sight flags set or clear.
    AIDetectionEntry* Enemy(QTask* task, bool sighted) {
        AIDetectionEntry* e = AIDetection_GetEntry(&ai_->detector, &ai_->detector.enemies, task);
        for (int i = 0; i < AIDETECTION_POINTS; i++) e->sight[i] = sighted ? 1 : 0;
        return e;
    }

    // Arms the soldier with a weapon and a full clip.
    void Arm(const char* weaponId) { ASSERT_TRUE(aitest::ArmSoldier(soldier_, weaponId)) << weaponId; }

    static QTask* definitions_;
    std::vector<HumanAI*> brains_;
    HumanSoldier* soldier_ = nullptr;
    HumanAI* ai_ = nullptr;
};
QTask* AIRoutinesTest::definitions_ = nullptr;

// --- Channel and state maps ---------------------------------------------------------------

TEST_F(AIRoutinesTest, ChannelMapDrivesTheHumansInputChannels) {
    // AI channel -> input channel, from the table of the routines.
    const int expected[11] = {23, 24, 25, 26, 27, 30, 31, 32, 33, 34, 35};
    for (int c = 0; c < 11; c++) {
        SCOPED_TRACE(c);
        EXPECT_EQ(HumanAI_GetChannelIndex(ai_, c), expected[c]);
        ClearChannels();
        HumanAI_SetChannel(ai_, c, 0.75f);
        for (int i = 0; i < HUMANAI_CHANNELS; i++) EXPECT_EQ(Ch(i), i == expected[c] ? 0.75f : 0.0f) << i;
    }
    for (int c : {-1, 11, 63, 1000}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(HumanAI_GetChannelIndex(ai_, c), -1);
        ClearChannels();
        HumanAI_SetChannel(ai_, c, 1.0f);
        for (int i = 0; i < HUMANAI_CHANNELS; i++) EXPECT_EQ(Ch(i), 0.0f) << i;
    }
}

TEST_F(AIRoutinesTest, StateMapAnswersOnlyForTheMappedHumanState) {
    const int states[7] = {0, 1, 27, 36, 84, 85, 100};
    for (int s = 0; s < 7; s++) {
        soldier_->human.State.nStateState = states[s];
        for (int a = -1; a <= 8; a++) {
            EXPECT_EQ(HumanAI_IsInState(ai_, a), a == s) << "human state " << states[s] << ", AI state " << a;
        }
    }
}

// --- Being at a point -----------------------------------------------------------------------

TEST_F(AIRoutinesTest, AtPointBoundsCountAsReached) {
    struct Case {
        Vec3d point;
        bool reached;
    };
    const Case cases[] = {
        {{1228.8, 0.0, 0.0}, true},   {{-1228.8, 0.0, 0.0}, true},  {{0.0, 1228.8, 0.0}, true},
        {{0.0, 0.0, -8192.0}, true},  {{1228.8, 1228.8, -8192.0}, true},
        {{1229.0, 0.0, 0.0}, false},  {{0.0, -1229.0, 0.0}, false}, {{0.0, 0.0, -8193.0}, false},
        {{0.0, 0.0, 8193.0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HumanAI_IsAtPoint(ai_, c.point), c.reached) << c.point.x << " " << c.point.y << " " << c.point.z;
    }
}

// --- Turning ------------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, PointBehindGivesTheFullYawInputTowardItsSide) {
    ai_->vYawRate = float(12.0 * airoutinesTest_Degree);
    ai_->vPitchRate = float(12.0 * airoutinesTest_Degree);
    const float full = float(12.0 * airoutinesTest_Degree / MATH_PI);
    // Behind and a little to the left: turn left (a negative yaw input turns
    // the heading counter-clockwise); behind and right: a positive input.
    struct Case {
        double x;
        float input;
    };
    for (const Case& c : {Case{-1.0, -full}, Case{1.0, full}}) {
        ClearChannels();
        EXPECT_FALSE(HumanAI_TurnToward(Vec3d{c.x, -40960.0, 0.0}, ai_, float(5.0 * airoutinesTest_Degree), false));
        EXPECT_NEAR(Ch(airoutinesTest_Yaw), c.input, 1e-6f) << c.x;
        EXPECT_EQ(Ch(airoutinesTest_Turning), 1.0f);
    }
    // A small error to the left within the threshold: turned, no turning channel.
    ClearChannels();
    const double a = 3.0 * airoutinesTest_Degree;
    EXPECT_TRUE(HumanAI_TurnToward(Vec3d{-40960.0 * std::sin(a), 40960.0 * std::cos(a), 0.0}, ai_,
                                   float(5.0 * airoutinesTest_Degree), false));
    EXPECT_NEAR(Ch(airoutinesTest_Yaw), float(-a / MATH_PI), 1e-5f);
    EXPECT_EQ(Ch(airoutinesTest_Turning), 0.0f);
}

TEST_F(AIRoutinesTest, KeepLevelPitchesTowardLevelNotTowardTheTarget) {
    ai_->vYawRate = float(12.0 * airoutinesTest_Degree);
    ai_->vPitchRate = float(12.0 * airoutinesTest_Degree);
    const Vec3d above{0.0, 40960.0, 400000.0};
    // Free: toward the target, limited to 12 degrees.
    HumanAI_TurnToward(above, ai_, 1.0f, false);
    EXPECT_NEAR(Ch(airoutinesTest_Pitch), float(12.0 / 180.0), 1e-6f);
    // Level eye, keep level: no pitch at all.
    ClearChannels();
    HumanAI_TurnToward(above, ai_, 1.0f, true);
    EXPECT_NEAR(Ch(airoutinesTest_Pitch), 0.0f, 1e-6f);
    // An eye tilted up by 4 degrees, keep level: back down by 4 degrees.
    Matrix_SetRotationX(&ai_->tEyeOrientation, float(4.0 * airoutinesTest_Degree));
    ClearChannels();
    HumanAI_TurnToward(above, ai_, 1.0f, true);
    EXPECT_NEAR(Ch(airoutinesTest_Pitch), float(-4.0 / 180.0), 1e-5f);
}

TEST_F(AIRoutinesTest, LookRatesDoubleWhileTense) {
    const Vec3d behind{-1.0, -40960.0, 0.0};
    HumanAI_LookToward(ai_, behind, 0.1f, true);
    EXPECT_NEAR(ai_->vPitchRate, float(12.0 * airoutinesTest_Degree), 1e-6f);
    EXPECT_NEAR(ai_->vYawRate, float(6.0 * airoutinesTest_Degree), 1e-6f);
    EXPECT_NEAR(Ch(airoutinesTest_Yaw), float(-6.0 / 180.0), 1e-6f);
    ai_->Flags |= HUMANAI_FLAG_TENSE;
    HumanAI_LookToward(ai_, behind, 0.1f, true);
    EXPECT_NEAR(ai_->vPitchRate, float(24.0 * airoutinesTest_Degree), 1e-6f);
    EXPECT_NEAR(ai_->vYawRate, float(12.0 * airoutinesTest_Degree), 1e-6f);
    // Facing the last target position: nothing while it is the origin.
    ClearChannels();
    ai_->tReferencePosition = Vec3d{0.0, 0.0, 0.0};
    HumanAI_FaceLookAtPoint(ai_);
    for (int i = 0; i < HUMANAI_CHANNELS; i++) EXPECT_EQ(Ch(i), 0.0f) << i;
    ai_->tReferencePosition = Vec3d{40960.0, 0.0, 0.0};  // straight right
    HumanAI_FaceLookAtPoint(ai_);
    EXPECT_NEAR(Ch(airoutinesTest_Yaw), float(12.0 / 180.0), 1e-6f);
}

// --- Stepping -------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, AimMoveChoosesTheStepFromTheTargetDirection) {
    aitest::Target* seen = MakeTarget(Vec3d{0.0, 81920.0, 0.0}, 0);
    struct Case {
        const char* name;
        bool combat;
        bool sighted;
        Vec3d point;
        int input;  // the one movement input set
        int32_t mode;
    };
    const Case cases[] = {
        {"no combat, point behind", false, true, {0.0, -20480.0, 0.0}, -1, 1},
        {"ahead", true, true, {0.0, 20480.0, 0.0}, airoutinesTest_Forward, 1},
        {"behind, target seen", true, true, {0.0, -20480.0, 0.0}, airoutinesTest_Backward, 4},
        {"behind, nothing seen", true, false, {0.0, -20480.0, 0.0}, -1, 1},
        {"to the right", true, true, {20480.0, 0.0, 0.0}, airoutinesTest_Right, 3},
        {"to the left", true, true, {-20480.0, 0.0, 0.0}, airoutinesTest_Left, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChannels();
        ai_->nAimMoveHold = 0;
        ai_->nMoveMode = 0;
        ai_->Flags = c.combat ? HUMANAI_FLAG_TENSE : 0u;
        ai_->tReferencePosition = Vec3d{0.0, 81920.0, 0.0};
        Enemy(&seen->obj.task, c.sighted);
        HumanAI_AimMove(ai_, c.point);
        EXPECT_EQ(ai_->nMoveMode, c.mode);
        for (int i : {airoutinesTest_Left, airoutinesTest_Right, airoutinesTest_Forward, airoutinesTest_Backward}) {
            EXPECT_EQ(Ch(i), i == c.input ? 1.0f : 0.0f) << i;
        }
        EXPECT_EQ(ai_->nAimMoveHold, c.combat ? 30 : 0);
    }
    // Turning on the spot (point behind, forward mode): slowed, no forward input.
    EXPECT_NEAR(soldier_->vMoveSpeedFactor, 0.2f, 1e-6f);
}

TEST_F(AIRoutinesTest, ModeHoldRefusesSwitchingBetweenLengthwiseAndSideways) {
    aitest::Target* seen = MakeTarget(Vec3d{0.0, 81920.0, 0.0}, 0);
    Enemy(&seen->obj.task, true);
    ai_->Flags = HUMANAI_FLAG_TENSE;
    ai_->tReferencePosition = Vec3d{0.0, 81920.0, 0.0};
    HumanAI_AimMove(ai_, Vec3d{20480.0, 0.0, 0.0});
    ASSERT_EQ(ai_->nMoveMode, 3);
    ASSERT_EQ(ai_->nAimMoveHold, 30);
    // Held: a point ahead keeps the sideways step; the other side is allowed.
    ClearChannels();
    HumanAI_AimMove(ai_, Vec3d{0.0, 20480.0, 0.0});
    EXPECT_EQ(ai_->nMoveMode, 3);
    EXPECT_EQ(Ch(airoutinesTest_Forward), 0.0f);
    HumanAI_AimMove(ai_, Vec3d{-20480.0, 0.0, 0.0});
    EXPECT_EQ(ai_->nMoveMode, 2);
    // Once the hold is over, forward again.
    ai_->nAimMoveHold = 0;
    ClearChannels();
    HumanAI_AimMove(ai_, Vec3d{0.0, 20480.0, 0.0});
    EXPECT_EQ(ai_->nMoveMode, 1);
    EXPECT_EQ(Ch(airoutinesTest_Forward), 1.0f);
}

TEST_F(AIRoutinesTest, SidewaysStepDodgesOnlyAlignedWithATargetSeenInTheBand) {
    aitest::Target* seen = MakeTarget(Vec3d{0.0, 81920.0, 0.0}, 0);
    ai_->vYawRate = float(18.0 * airoutinesTest_Degree);
    struct Case {
        const char* name;
        Vec3d point;
        bool sighted;
        int32_t dodgeBefore;
        int dodgeInput;  // -1 none
    };
    const Case cases[] = {
        {"right, 2.75 m", {11264.0, 0.0, 0.0}, true, 0, airoutinesTest_DodgeRight},
        {"left, 2.75 m", {-11264.0, 0.0, 0.0}, true, 0, airoutinesTest_DodgeLeft},
        {"right, 2 m", {8192.0, 0.0, 0.0}, true, 0, -1},
        {"right, 3.5 m", {14336.0, 0.0, 0.0}, true, 0, -1},
        {"nothing seen", {11264.0, 0.0, 0.0}, false, 0, -1},
        {"countdown running", {11264.0, 0.0, 0.0}, true, 5, -1},
        {"not lined up", {11264.0, 2048.0, 0.0}, true, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChannels();
        Enemy(&seen->obj.task, c.sighted);
        ai_->nDodgeTimer = c.dodgeBefore;
        if (c.point.x > 0.0) {
            HumanAI_MoveRightTo(c.point, ai_);
        } else {
            HumanAI_MoveLeftTo(c.point, ai_);
        }
        EXPECT_EQ(Ch(airoutinesTest_DodgeLeft), c.dodgeInput == airoutinesTest_DodgeLeft ? 1.0f : 0.0f);
        EXPECT_EQ(Ch(airoutinesTest_DodgeRight), c.dodgeInput == airoutinesTest_DodgeRight ? 1.0f : 0.0f);
        EXPECT_EQ(ai_->nDodgeTimer, c.dodgeInput >= 0 ? 300 : c.dodgeBefore);
    }
    // At the point nothing is stepped.
    ClearChannels();
    HumanAI_MoveRightTo(Vec3d{1000.0, 0.0, 0.0}, ai_);
    EXPECT_EQ(Ch(airoutinesTest_Right), 0.0f);
}

TEST_F(AIRoutinesTest, WalkRunToggleAskedOnlyFromTheOtherMode) {
    struct Case {
        uint8_t walking;
        bool wantRun;
        float toggle;
    };
    for (const Case& c : {Case{0, false, 1.0f}, Case{1, false, 0.0f}, Case{1, true, 1.0f}, Case{0, true, 0.0f}}) {
        ClearChannels();
        soldier_->isWalkMode = c.walking;
        if (c.wantRun) {
            HumanAI_WantRun(ai_);
        } else {
            HumanAI_WantWalk(ai_);
        }
        EXPECT_EQ(Ch(23), c.toggle) << int(c.walking) << " " << c.wantRun;
    }
}

// --- View-cone modes ------------------------------------------------------------------------

TEST_F(AIRoutinesTest, ViewModesSetBothHalfAnglesFromTheModesAlpha) {
    HumanAIDifficulty& d = ai_->difficulty;
    d.vCombatView1Alpha = 1.2f;
    d.vCombatView1Length = 409600.0f;
    d.vCombatView2Alpha = 1.5f;
    d.vCombatView2Length = 81920.0f;
    d.vIdleView1Alpha = 0.6f;
    d.vIdleView1Length = 245760.0f;
    d.vIdleView2Alpha = 1.1f;
    d.vIdleView2Length = 40960.0f;
    HumanAI_UseCombatView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Alpha, double(1.2f));
    EXPECT_DOUBLE_EQ(ai_->vView1Gamma, double(1.2f));
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 409600.0);  // outdoors: no cap
    EXPECT_DOUBLE_EQ(ai_->vView2Alpha, double(1.5f));
    EXPECT_DOUBLE_EQ(ai_->vView2Gamma, double(1.5f));
    EXPECT_DOUBLE_EQ(ai_->vView2Length, 81920.0);
    HumanAI_UseIdleView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Alpha, double(0.6f));
    EXPECT_DOUBLE_EQ(ai_->vView1Gamma, double(0.6f));
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 245760.0);
    EXPECT_DOUBLE_EQ(ai_->vView2Gamma, double(1.1f));
    EXPECT_DOUBLE_EQ(ai_->vView2Length, 40960.0);
}

TEST_F(AIRoutinesTest, ViewLengthsStopAtFiftyMetresInASectorWithPortals) {
    // A room whose model's first mesh has two portals, holding the AI's current node.
    static Mesh roomMesh{};
    static MTPModel roomLevel{};
    static VirModel roomModel{};
    roomMesh.header.portalCount = 2;
    roomLevel.mesh = &roomMesh;
    roomModel.levels[0] = &roomLevel;
    roomModel.levelCount = 1;
    QTask* room = Task_Create(Sector_Type, level_, nullptr);
    Sector_From(room)->rigid.model.model = &roomModel;
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), level_, nullptr));
    const Vec3d at{0.0, 0.0, 0.0};
    GraphNodeRecord* node = Graph_CreateNode("", graph, 4, &at, 0.0f, 1.0f, nullptr, 0.0f, 0);
    ASSERT_NE(node, nullptr);
    node->sector = room;
    ai_->pGraph = &graph->task;
    ai_->nCurrentNodeIndex = 4;
    HumanAIDifficulty& d = ai_->difficulty;
    d.vCombatView1Length = d.vIdleView1Length = 409600.0f;
    d.vCombatView2Length = d.vIdleView2Length = 81920.0f;
    EXPECT_TRUE(HumanAI_IsInPortalSector(ai_));
    HumanAI_UseCombatView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 204800.0);
    EXPECT_DOUBLE_EQ(ai_->vView2Length, 81920.0);
    HumanAI_UseIdleView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 204800.0);
    // The no-limit flag frees the idle view only.
    ai_->Flags = HUMANAI_FLAG_NO_VIEW_LIMIT;
    HumanAI_UseIdleView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 409600.0);
    HumanAI_UseCombatView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 204800.0);
    // A room without portals, or a node on no room: no cap.
    ai_->Flags = 0;
    roomMesh.header.portalCount = 0;
    HumanAI_UseCombatView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 409600.0);
    roomMesh.header.portalCount = 2;
    node->sector = nullptr;
    HumanAI_UseCombatView(ai_);
    EXPECT_DOUBLE_EQ(ai_->vView1Length, 409600.0);
    Sector_From(room)->rigid.model.model = nullptr;
    ai_->pGraph = nullptr;
    ai_->nCurrentNodeIndex = -1;
}

// --- Targets ----------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, NearestTargetPrefersSightedAndSkipsTheDead) {
    aitest::Target* nearUnseen = MakeTarget(Vec3d{4096.0, 0.0, 0.0}, 0);
    aitest::Target* farSeen = MakeTarget(Vec3d{0.0, 40960.0, 0.0}, 0);
    aitest::Target* midSeen = MakeTarget(Vec3d{0.0, -20480.0, 0.0}, 0);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, false), nullptr);
    Enemy(&nearUnseen->obj.task, false);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, false), &nearUnseen->obj.task);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, true), nullptr);
    Enemy(&farSeen->obj.task, true);
    Enemy(&midSeen->obj.task, true);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, false), &midSeen->obj.task);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, true), &midSeen->obj.task);
    EXPECT_EQ(HumanAI_CountVisibleEnemies(ai_), 2);
    // A dead human is no target, even the nearest and sighted.
    HumanSoldier* dead = MakeSoldier(Vec3d{2048.0, 0.0, 0.0});
    QTask* deadTask = &dead->human.bone.model.base.obj.task;
    dead->human.isDead = 1;
    Enemy(deadTask, true);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, true), &midSeen->obj.task);
    EXPECT_EQ(HumanAI_CountVisibleEnemies(ai_), 2);
    dead->human.isDead = 0;
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, true), deadTask);
    // A deleted target leaves an empty reference behind, which does not count.
    AIDetection_DropTask(&ai_->detector, deadTask);
    DeleteTarget(midSeen);
    EXPECT_EQ(HumanAI_GetNearestTarget(ai_, true), &farSeen->obj.task);
}

TEST_F(AIRoutinesTest, TargetPositionOnlyWhileALiveEnemyIsKnown) {
    ai_->tTargetPosition = Vec3d{1.0, 2.0, 3.0};
    ai_->tReferencePosition = Vec3d{4.0, 5.0, 6.0};
    Vec3d out{};
    HumanAI_GetTargetPosition(ai_, &out);
    EXPECT_EQ(out.x, 4.0);
    aitest::Target* unseen = MakeTarget(Vec3d{0.0, 40960.0, 0.0}, 0);
    Enemy(&unseen->obj.task, false);
    HumanAI_GetTargetPosition(ai_, &out);
    EXPECT_EQ(out.x, 1.0);
    // Once the enemy is gone, the last target position again.
    DeleteTarget(unseen);
    HumanAI_GetTargetPosition(ai_, &out);
    EXPECT_EQ(out.x, 4.0);
}

// --- Voice ---------------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, VoiceHoldsTwoSecondsQueuesOnlyWhenAskedAndTheDeadSayNothing) {
    HumanAI_PlayVoice("GV_01_01", ai_, 0);
    EXPECT_EQ(ai_->nVoiceTimer, 60);
    EXPECT_EQ(ai_->nVoiceCount, 1);
    EXPECT_STREQ(ai_->szLastVoice, "GV_01_01");
    // While the countdown runs nothing more is said: without queue the name
    // is dropped, with it the name waits.
    HumanAI_PlayVoice("GV_02_01", ai_, 0);
    EXPECT_EQ(ai_->nVoiceQueueCount, 0);
    HumanAI_PlayVoice("GV_03_01", ai_, 1);
    EXPECT_EQ(ai_->nVoiceQueueCount, 1);
    EXPECT_STREQ(ai_->aszVoiceQueue[0], "GV_03_01");
    EXPECT_EQ(ai_->nVoiceCount, 1);
    EXPECT_STREQ(ai_->szLastVoice, "GV_01_01");
    EXPECT_EQ(ai_->nVoiceTimer, 60);
    // A dead human says nothing and queues nothing.
    ai_->nVoiceTimer = 0;
    soldier_->human.isDead = 1;
    HumanAI_PlayVoice("GV_04_01", ai_, 1);
    EXPECT_EQ(ai_->nVoiceCount, 1);
    EXPECT_EQ(ai_->nVoiceTimer, 0);
    EXPECT_EQ(ai_->nVoiceQueueCount, 1);
}

// --- Bursts and accuracy ----------------------------------------------------------------------

TEST(AIRoutinesBurst, BurstLengthAndPauseTable) {
    struct Case {
        int32_t clip;
        float share;
        int32_t succession;
        int32_t members;
        double distance;
        double r;
        int32_t burst;
        int32_t pause;
    };
    const Case cases[] = {
        {3, 0.5f, 1, 4, 81920.0, 0.0, 5, 3},        // raised to 5; pause (0.1) x 30
        {30, 0.5f, 1, 4, 20480.0, 0.999, 10, 4},    // cut to 10; single shots are never doubled
        {30, 0.5f, 3, 4, 20480.0, 0.5, 20, 18},     // within 10 m, in succession: doubled; (4 x 0.05 + 0.4) x 30
        {30, 0.5f, 3, 4, 40960.0, 0.5, 10, 18},     // at 10 m: not doubled
        {16, 0.5f, 2, 1, 81920.0, 0.0, 8, 12},      // 8 rounds as drawn; (0.4) x 30
        {100, 0.05f, 2, 10, 81920.0, 0.25, 5, 19},  // 5 rounds; (10 x 0.025 + 0.4) x 30 = 19.5
    };
    for (const Case& c : cases) {
        int32_t burst = -1, pause = -1;
        HumanAI_ComputeBurst(c.clip, c.share, c.succession, c.members, c.distance, c.r, &burst, &pause);
        EXPECT_EQ(burst, c.burst) << c.clip << " " << c.succession << " " << c.distance;
        EXPECT_EQ(pause, c.pause) << c.clip << " " << c.succession << " " << c.r;
    }
}

TEST(AIRoutinesBurst, AccuracyFactorStopsAtTwoAfter240Ticks) {
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(0), 1.0f);
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(60), 1.25f);
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(240), 2.0f);
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(241), 2.0f);
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(100000), 2.0f);
    EXPECT_FLOAT_EQ(HumanAI_SightAccuracyFactor(-5), 1.0f);
}

TEST_F(AIRoutinesTest, FireAtTargetTurnsFirstThenStoresTheRisingAccuracy) {
    Arm("WEAPON_ID_RIFLE");
    HumanAIDifficulty& d = ai_->difficulty;
    // A flat accuracy of 0.3 at every range.
    d.vMinRangeAccuracy = d.vMedRangeAccuracy = d.vMaxRangeAccuracy = 0.3f;
    d.vAccuracyMedRange = 40960.0f;
    d.vAccuracyMaxRange = 204800.0f;
    d.vRangeFactor1 = d.vRangeFactor2 = 1.0f;
    aitest::Target* enemy = MakeTarget(Vec3d{0.0, 81920.0, 0.0}, 0);
    AIDetectionEntry* entry = Enemy(&enemy->obj.task, true);
    // Straight behind: more than 70 degrees off, no trigger.
    ai_->tTargetPosition = Vec3d{0.0, -81920.0, 0.0};
    enemy->obj.position = ai_->tTargetPosition;
    EXPECT_FALSE(HumanAI_FireAtTarget(ai_));
    EXPECT_EQ(Ch(airoutinesTest_Trigger), 0.0f);
    EXPECT_EQ(Ch(30), 1.0f);  // alert stance
    // Ahead, in sight for 0, 120 and 480 ticks: 0.3, 0.45, 0.6.
    ai_->tTargetPosition = Vec3d{0.0, 81920.0, 0.0};
    enemy->obj.position = ai_->tTargetPosition;
    struct Case {
        int32_t ticks;
        float accuracy;
    };
    for (const Case& c : {Case{0, 0.3f}, Case{120, 0.45f}, Case{480, 0.6f}}) {
        ClearChannels();
        step_ = 1000;
        entry->firstSeenTick = step_ - c.ticks;
        EXPECT_TRUE(HumanAI_FireAtTarget(ai_));
        EXPECT_EQ(Ch(airoutinesTest_Trigger), 1.0f);
        EXPECT_NEAR(soldier_->human.pWeaponHandler->accuracy, c.accuracy, 1e-5f) << c.ticks;
        EXPECT_EQ(ai_->tAimTarget.y, 81920.0);
    }
    // The factor never takes the accuracy above 1.
    d.vMinRangeAccuracy = d.vMedRangeAccuracy = d.vMaxRangeAccuracy = 0.8f;
    EXPECT_TRUE(HumanAI_FireAtTarget(ai_));
    EXPECT_FLOAT_EQ(soldier_->human.pWeaponHandler->accuracy, 1.0f);
}

TEST_F(AIRoutinesTest, ShootStepDrawsABurstFiresItAndHandsAnEmptyClipToTheReload) {
    Arm("WEAPON_ID_RIFLE");
    ai_->difficulty.vPercentFirePerBurst = 0.5f;
    ai_->difficulty.vMinRangeAccuracy = ai_->difficulty.vMedRangeAccuracy = ai_->difficulty.vMaxRangeAccuracy = 0.5f;
    ai_->difficulty.vAccuracyMedRange = 40960.0f;
    ai_->difficulty.vAccuracyMaxRange = 204800.0f;
    ai_->difficulty.vRangeFactor1 = ai_->difficulty.vRangeFactor2 = 1.0f;
    AIActionEntry entry{};
    // No target in sight: done.
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 1);
    aitest::Target* enemy = MakeTarget(Vec3d{0.0, 81920.0, 0.0}, 0);
    Enemy(&enemy->obj.task, true);
    ai_->tTargetPosition = Vec3d{0.0, 81920.0, 0.0};
    // First step: a burst of 30 x 0.5 = 15, cut to 10, with its pause; the squad's flag cleared.
    ai_->isTargetList = 1;
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 0);
    EXPECT_EQ(ai_->nBurstLeft, 10);
    EXPECT_EQ(ai_->isTargetList, 0);
    EXPECT_GE(ai_->nBurstPause, 3);
    EXPECT_LE(ai_->nBurstPause, 4);
    // The pause runs down with the trigger at rest.
    const int32_t pause = ai_->nBurstPause;
    for (int i = 0; i < pause; i++) {
        ClearChannels();
        EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 0);
        EXPECT_EQ(Ch(airoutinesTest_Trigger), 0.0f);
    }
    EXPECT_EQ(ai_->nBurstPause, 0);
    // Without the squad's target list the rounds stay; with it, one a step.
    ClearChannels();
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 0);
    EXPECT_EQ(ai_->nBurstLeft, 10);
    EXPECT_EQ(Ch(airoutinesTest_Trigger), 0.0f);
    ai_->isTargetList = 1;
    ClearChannels();
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 0);
    EXPECT_EQ(ai_->nBurstLeft, 9);
    EXPECT_EQ(Ch(airoutinesTest_Trigger), 1.0f);
    // An empty clip: burst and pause gone, the reload step takes over.
    soldier_->human.pWeaponHandler->active->clip[0] = 0;
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 0);
    EXPECT_EQ(ai_->nBurstLeft, 0);
    EXPECT_EQ(ai_->nBurstPause, 0);
    EXPECT_EQ(entry.step, &HumanAI_ReloadStep);
    ClearChannels();
    EXPECT_EQ(HumanAI_ReloadStep(ai_, &entry), 0);
    EXPECT_EQ(Ch(airoutinesTest_Reload), 1.0f);
    EXPECT_EQ(Ch(airoutinesTest_Trigger), 0.0f);
    soldier_->human.pWeaponHandler->active->clip[0] = 1;
    EXPECT_EQ(HumanAI_ReloadStep(ai_, &entry), 1);
    EXPECT_TRUE(HumanAI_IsClipBelow(ai_, 90.0f));
    soldier_->human.pWeaponHandler->active->clip[0] = 27;
    EXPECT_FALSE(HumanAI_IsClipBelow(ai_, 90.0f));
    EXPECT_FALSE(HumanAI_HasShotgun(ai_));
    EXPECT_FALSE(HumanAI_HasMissileWeapon(ai_));
}

TEST_F(AIRoutinesTest, FiringWithoutAWeaponDoesNothingAndReportsDone) {
    AIActionEntry entry{};
    EXPECT_FALSE(HumanAI_FireAtTarget(ai_));
    EXPECT_EQ(HumanAI_ShootStep(ai_, &entry), 1);
    EXPECT_EQ(HumanAI_ReloadStep(ai_, &entry), 1);
    for (int i = 0; i < HUMANAI_CHANNELS; i++) EXPECT_EQ(Ch(i), 0.0f) << i;
}

// --- Grenades ------------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, GrenadeThrowAtTwentyMetresUsesTheSteepestClearAngle) {
    const Vec3d hand{0.0, 0.0, 6144.0};
    ai_->tReferencePosition = Vec3d{0.0, 81920.0, 6144.0};  // 20 m ahead, same height
    Matrix33 orientation{};
    Vec3 velocity{};
    int32_t steps = 0;
    ASSERT_EQ(HumanAI_FindGrenadeThrow(&hand, &orientation, &velocity, ai_, &steps), 1);
    // 60 degrees: v² = 9.8 d² / (2 d tan 60°), speed = 136 v units a step.
    const double d = 20.0, t60 = std::tan(60.0 * airoutinesTest_Degree);
    const double speed = 136.0 * std::sqrt(9.8 * d * d / (2.0 * d * t60));
    EXPECT_NEAR(velocity.x, 0.0f, 1e-3f);
    EXPECT_NEAR(velocity.y, float(speed), 0.01f);
    EXPECT_NEAR(velocity.z, float(speed * t60), 0.01f);
    EXPECT_EQ(orientation.m[0], 1.0f);
    EXPECT_EQ(orientation.m[4], 1.0f);
    EXPECT_EQ(orientation.m[8], 1.0f);
    // It arrives within 1.5 m of the target: no sooner than the horizontal speed allows.
    EXPECT_GE(steps, int32_t(std::ceil((81920.0 - 6144.0) / speed)));
    EXPECT_LE(steps, int32_t(std::ceil(81920.0 / speed)) + 1);

    // A high wall halfway stops every arc: no throw.
    boxes_.push_back(aitest::WallBox{{-8192.0, 40000.0, 0.0}, {8192.0, 41000.0, 400000.0}, 0.0f});
    EXPECT_EQ(HumanAI_FindGrenadeThrow(&hand, &orientation, &velocity, ai_, &steps), 0);
    // A ceiling 6 to 8 m above the hand over the middle of the way: the 60
    // degree arc (8.7 m high) meets it, the 45 degree one (5 m) passes under.
    boxes_.clear();
    boxes_.push_back(aitest::WallBox{{-8192.0, 20480.0, 6144.0 + 24576.0}, {8192.0, 61440.0, 6144.0 + 32768.0}, 0.0f});
    ASSERT_EQ(HumanAI_FindGrenadeThrow(&hand, &orientation, &velocity, ai_, &steps), 1);
    const double speed45 = 136.0 * std::sqrt(9.8 * d * d / (2.0 * d * 1.0));
    EXPECT_NEAR(velocity.y, float(speed45), 0.01f);
    EXPECT_NEAR(velocity.z, float(speed45), 0.01f);
}

TEST_F(AIRoutinesTest, NoGrenadeAtFiftyMetresOrAtItsOwnPosition) {
    const Vec3d hand{0.0, 0.0, 6144.0};
    Matrix33 orientation{};
    Vec3 velocity{};
    int32_t steps = 0;
    struct Case {
        Vec3d target;
        int found;
    };
    const Case cases[] = {
        {{0.0, 204800.0, 6144.0}, 0},         // 50 m
        {{122880.0, 163840.0, 0.0}, 0},       // 50 m on the ground plan, lower
        {{0.0, 0.0, 6144.0}, 0},              // its own position
        {{0.0, 0.0, 0.0}, 0},                 // straight below
        {{0.0, 200704.0, 6144.0}, 1},         // 49 m
    };
    for (const Case& c : cases) {
        ai_->tReferencePosition = c.target;
        EXPECT_EQ(HumanAI_FindGrenadeThrow(&hand, &orientation, &velocity, ai_, &steps), c.found)
            << c.target.x << " " << c.target.y << " " << c.target.z;
    }
}

TEST_F(AIRoutinesTest, ThrowPathFailsOnAHitAndCountsItsSteps) {
    // Thrown flat at 1 m a step toward a point 10 m ahead at the same height:
    // gravity pulls it down, so it must pass the point within 1.5 m or not at all.
    const Vec3d start{0.0, 0.0, 40960.0};
    const Vec3 velocity{0.0f, 4096.0f, 0.0f};
    int32_t steps = 0;
    EXPECT_TRUE(HumanAI_CheckThrowPath(ai_, start, velocity, Vec3d{0.0, 40960.0, 40960.0}, 6144.0f, &steps));
    // Step n ends at y = 4096 n: within 6144 of 40960 from n = 9; the drop by then is 44.6 x 36 = 1605.
    EXPECT_EQ(steps, 9);
    boxes_.push_back(aitest::WallBox{{-4096.0, 20000.0, 0.0}, {4096.0, 21000.0, 81920.0}, 0.0f});
    EXPECT_FALSE(HumanAI_CheckThrowPath(ai_, start, velocity, Vec3d{0.0, 40960.0, 40960.0}, 6144.0f, &steps));
}

// --- Claims ----------------------------------------------------------------------------------------

TEST_F(AIRoutinesTest, SixteenClaimsThenNoneUntilOneIsReleased) {
    QTask* tasks[17];
    for (QTask*& t : tasks) t = Task_Create(QTask_GetTypeID(), level_, nullptr);
    HumanAIClaim* claims[16];
    for (int i = 0; i < 16; i++) {
        claims[i] = HumanAI_ClaimTask(true, tasks[i]);
        ASSERT_NE(claims[i], nullptr) << i;
        EXPECT_TRUE(HumanAI_IsTaskClaimed(tasks[i]));
    }
    EXPECT_EQ(HumanAI_ClaimTask(true, tasks[16]), nullptr);
    EXPECT_FALSE(HumanAI_IsTaskClaimed(tasks[16]));
    // Releasing by task and by record both free a record.
    EXPECT_EQ(HumanAI_ClaimTask(false, tasks[3]), claims[3]);
    EXPECT_FALSE(HumanAI_IsTaskClaimed(tasks[3]));
    HumanAI_ReleaseClaim(claims[7]);
    EXPECT_FALSE(HumanAI_IsTaskClaimed(tasks[7]));
    EXPECT_NE(HumanAI_ClaimTask(true, tasks[16]), nullptr);
    EXPECT_NE(HumanAI_ClaimTask(true, tasks[3]), nullptr);
    EXPECT_EQ(HumanAI_ClaimTask(true, tasks[7]), nullptr);
    // Releasing what nobody claimed, or twice, changes nothing.
    EXPECT_EQ(HumanAI_ClaimTask(false, tasks[7]), nullptr);
    HumanAI_ReleaseClaim(claims[7]);
    EXPECT_TRUE(HumanAI_IsTaskClaimed(tasks[16]));
    HumanAI_InitClaims();
}

}  // namespace
