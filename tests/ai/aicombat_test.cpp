// The combat actions: firing at a node for a time with pauses, the posture
// a combat position takes from the line to the target, closing in on the
// enemy only when none is in sight, the kicked grenade's hold, the manned
// gun's idle limit, and the natives' argument rules.
#include <gtest/gtest.h>

#include "ai/aicombatactions.h"
#include "aiaction_fixture.h"
#include "humans/humanquery.h"
#include "weapons/stationarygun.h"

namespace {

using aitest::ACTION_METRE;
using aitest::AIActionTest;

constexpr int aicombatTest_Trigger = 6;  // the trigger input channel
constexpr int aicombatTest_Yaw = 0;
constexpr int aicombatTest_Forward = 4;

class AICombatTest : public AIActionTest {
protected:
    // A target of another team at a point, in the AI's sight, with the AI's last target position on it.
    aitest::Target* SightedEnemy(const Vec3d& at) {
        aitest::Target* enemy = MakeTarget(at, 0);
        Enemy(ai_, &enemy->obj.task, true);
        ai_->tReferencePosition = at;
        ai_->tTargetPosition = at;
        return enemy;
    }
};

// --- Firing ------------------------------------------------------------------------------------

TEST_F(AICombatTest, FiringRunsItsDurationPlusOneStepAndPausesAfterEveryShot) {
    Arm(soldier_, "WEAPON_ID_RIFLE");
    Node(1, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    struct Case {
        const char* call;
        int steps;                 // until it is gone
        const char* triggers;      // trigger on each step it ran
    };
    const Case cases[] = {
        {"AIAction_FireAtNode(1, 0, 0, 0, 0)", 2, "1"},
        // 0.1 s is 3 steps: four steps run; a pause of 0 still leaves a step without firing.
        {"AIAction_FireAtNode(1, 0.1, 0, 0, 0)", 5, "1010"},
        // A pause of 0.1 s (3 steps) leaves four steps without firing.
        {"AIAction_FireAtNode(1, 0.2, 0.1, 0, 0)", 8, "1000010"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(ai_, {c.call})) << c.call;
        std::string fired;
        int n = 0;
        while (TopIs(ai_, AIAction_FireAtNodeStart) && n < 20) {
            Step(ai_);
            n++;
            if (TopIs(ai_, AIAction_FireAtNodeStart)) fired += ai_->avChannel[aicombatTest_Trigger] != 0.0f ? '1' : '0';
        }
        EXPECT_EQ(n, c.steps) << c.call;
        EXPECT_EQ(fired, c.triggers) << c.call;
        EXPECT_EQ(ai_->tReferencePosition.y, 20.0 * ACTION_METRE) << c.call;
    }
}

TEST_F(AICombatTest, FiringEndsAtOnceWithoutWeaponOrTarget) {
    Node(1, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    // Not armed.
    ASSERT_TRUE(Run(ai_, {"AIAction_FireAtNode(1, 5, 0, 0, 0)"}));
    Step(ai_);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    Arm(soldier_, "WEAPON_ID_RIFLE");
    // A node the graph lacks, a task that is no human, an id that names nothing.
    aitest::Target* box = MakeTarget(Vec3d{0.0, 8.0 * ACTION_METRE, 0.0}, 0);
    Define(&box->obj.task, 61);
    for (const char* call : {"AIAction_FireAtNode(77, 5, 0, 0, 0)", "AIAction_FireAtTask(61, 5, 0, 0, 0)",
                             "AIAction_FireAtTask(62, 5, 0, 0, 0)"}) {
        ASSERT_TRUE(Run(ai_, {call})) << call;
        Step(ai_);
        EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr) << call;
        EXPECT_EQ(ai_->avChannel[aicombatTest_Trigger], 0.0f) << call;
    }
    // A human is fired at.
    HumanSoldier* other = MakeSoldier(Vec3d{0.0, 12.0 * ACTION_METRE, 0.0}, 0);
    Define(HumanSoldier_TaskOf(other), 63);
    ASSERT_TRUE(Run(ai_, {"AIAction_FireAtTask(63, 5, 0, 0, 0)"}));
    Step(ai_);
    EXPECT_TRUE(TopIs(ai_, AIAction_FireAtTaskStart));
    EXPECT_EQ(ai_->avChannel[aicombatTest_Trigger], 1.0f);
}

TEST_F(AICombatTest, AnEmptyClipIsReloadedByInputOrByTheHandler) {
    Arm(soldier_, "WEAPON_ID_RIFLE");
    Node(1, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    soldier_->human.pWeaponHandler->active->clip[0] = 0;
    ASSERT_TRUE(Run(ai_, {"AIAction_FireAtNode(1, 5, 0, 1, 0)"}));
    Step(ai_);
    EXPECT_EQ(ai_->avChannel[8], 1.0f);  // the reload input
    EXPECT_EQ(ai_->avChannel[aicombatTest_Trigger], 0.0f);
    EXPECT_TRUE(TopIs(ai_, AIAction_FireAtNodeStart));
}

// --- Combat idle: the posture ------------------------------------------------------------------

TEST_F(AICombatTest, TheLineToASightedTargetChoosesLyingCrouchingOrStanding) {
    struct Case {
        const char* what;
        double metres;
        double wallHeight;  // 0: none; a wall 10 m out that hides only the lying line
        bool prone, crouch;
    };
    const Case cases[] = {
        {"31 m, clear", 31.0, 0.0, true, false},
        {"20 m, clear", 20.0, 0.0, false, true},
        {"5 m, clear", 5.0, 0.0, false, false},
        {"31 m, low wall", 31.0, 1000.0, false, true},
    };
    for (const Case& c : cases) {
        boxes_.clear();
        if (c.wallHeight > 0.0) {
            boxes_.push_back(aitest::WallBox{{-8192.0, 10.0 * ACTION_METRE, -100.0},
                                             {8192.0, 10.0 * ACTION_METRE + 1024.0, c.wallHeight}, 0.0f});
        }
        aitest::Target* enemy = SightedEnemy(Vec3d{0.0, c.metres * ACTION_METRE, 0.0});
        ai_->Flags = HUMANAI_FLAG_TENSE;
        ASSERT_TRUE(Run(ai_, {"AIAction_CombatIdle(0)"})) << c.what;
        EXPECT_NE(ai_->Flags & HUMANAI_FLAG_COMBAT_IDLE, 0u) << c.what;
        for (int i = 0; i < 4; i++) Step(ai_);
        Step(ai_);  // the chosen posture is held from here on
        EXPECT_EQ(Ch(ai_, AICHANNEL_PRONE) != 0.0f, c.prone) << c.what;
        EXPECT_EQ(Ch(ai_, AICHANNEL_CROUCH) != 0.0f, c.crouch) << c.what;
        // Out of combat the action ends and takes its flag with it.
        ai_->Flags &= ~HUMANAI_FLAG_TENSE;
        Step(ai_);
        EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr) << c.what;
        EXPECT_EQ(ai_->Flags & HUMANAI_FLAG_COMBAT_IDLE, 0u) << c.what;
        AIDetection_ClearDetector(&ai_->detector);
        DeleteTarget(enemy);
    }
}

TEST_F(AICombatTest, NoPostureIsTakenOnADoorNode) {
    Node(5, Vec3d{0.0, 0.0, 0.0}, "NODECRITERIA_DOOR");
    ai_->nCurrentNodeIndex = ai_->nDestinationNode = 5;
    SightedEnemy(Vec3d{0.0, 31.0 * ACTION_METRE, 0.0});
    ai_->Flags = HUMANAI_FLAG_TENSE;
    ASSERT_TRUE(Run(ai_, {"AIAction_CombatIdle(0)"}));
    for (int i = 0; i < 6; i++) {
        Step(ai_);
        EXPECT_EQ(Ch(ai_, AICHANNEL_PRONE), 0.0f) << i;
        EXPECT_EQ(Ch(ai_, AICHANNEL_CROUCH), 0.0f) << i;
    }
    EXPECT_EQ(TopArgs<AICombatIdleArgs>(ai_)->phase, AICOMBATIDLE_PHASE_PRONE);
}

TEST_F(AICombatTest, OnlyTheFirstAIOfTheCombatTestsLyingTheOthersAFixedPhase) {
    for (int id : {12, 13}) {
        HumanSoldier* soldier = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 0);
        HumanAI* ai = HumanAI_FromTask(soldier->human.pHumanAI);
        Define(HumanSoldier_TaskOf(soldier), id);
        aitest::Target* enemy = MakeTarget(Vec3d{0.0, 31.0 * ACTION_METRE, 0.0}, 0);
        Enemy(ai, &enemy->obj.task, true);
        ai->Flags = HUMANAI_FLAG_TENSE | HUMANAI_FLAG_COMBAT_IDLE;
        ASSERT_TRUE(Run(ai, {"AIAction_CombatIdle(0)"}));
        // Digit sums 3 (odd: crouching height) and 4 (even: no test, standing).
        EXPECT_EQ(TopArgs<AICombatIdleArgs>(ai)->phase, id == 12 ? AICOMBATIDLE_PHASE_CROUCH : AICOMBATIDLE_PHASE_DONE);
    }
}

// --- Offensive, defensive, enemy detection --------------------------------------------------------

TEST_F(AICombatTest, OffensiveCombatOnlyTurnsToATargetInSightAndClosesInWithoutOne) {
    Node(2, Vec3d{20.0 * ACTION_METRE, 20.0 * ACTION_METRE, 0.0});
    aitest::Target* enemy = SightedEnemy(Vec3d{21.0 * ACTION_METRE, 20.0 * ACTION_METRE, 0.0});
    ASSERT_TRUE(Run(ai_, {"AIAction_OffensiveCombat(0)"}));
    Step(ai_);
    EXPECT_NE(ai_->avChannel[aicombatTest_Yaw], 0.0f);
    EXPECT_EQ(ai_->avChannel[aicombatTest_Forward], 0.0f);
    EXPECT_EQ(Ch(ai_, AICHANNEL_WALKRUN), 0.0f);
    EXPECT_EQ(TopArgs<AIOffensiveCombatArgs>(ai_)->approachNode, -1);
    // Out of sight: the node nearest the enemy becomes the approach node.
    Enemy(ai_, &enemy->obj.task, false);
    Step(ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_OffensiveCombatStart));
    EXPECT_EQ(TopArgs<AIOffensiveCombatArgs>(ai_)->approachNode, 2);
    // No enemy known: done.
    AIDetection_ClearDetector(&ai_->detector);
    ASSERT_TRUE(Run(ai_, {"AIAction_OffensiveCombat(0)"}));
    Step(ai_);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
}

TEST_F(AICombatTest, DefensiveCombatAndEnemyDetectionEndWhenNoEnemyIsKnown) {
    aitest::Target* enemy = SightedEnemy(Vec3d{0.0, -20.0 * ACTION_METRE, 0.0});
    for (const char* call : {"AIAction_DefensiveCombat(0)", "AIAction_EnemyDetection(0)"}) {
        ASSERT_TRUE(Run(ai_, {call})) << call;
        Step(ai_);
        EXPECT_NE(HumanAI_GetTopAction(ai_), nullptr) << call;
        EXPECT_NE(ai_->avChannel[aicombatTest_Yaw], 0.0f) << call;  // turning toward the enemy behind
        AIDetection_ClearDetector(&ai_->detector);
        Step(ai_);
        EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr) << call;
        Enemy(ai_, &enemy->obj.task, true);
    }
    // An enemy that cannot be detected now is not turned to.
    enemy->info.inWorld = 0;
    EXPECT_FALSE(Run(ai_, {"AIAction_EnemyDetection(0)"}));
}

// --- Kicked grenade ----------------------------------------------------------------------------------

TEST_F(AICombatTest, AKickedGrenadeHoldsTheStackAndItsReferenceOnlyWhileTheActionLives) {
    Node(3, Vec3d{6.0 * ACTION_METRE, 0.0, 0.0});
    aitest::Target* grenade = MakeTarget(Vec3d{5.0 * ACTION_METRE, 0.0, 0.0}, 0);
    HumanAIQueuedEvent event{};
    event.code = AIEVENT_GRENADELAND;
    event.position = Vec3d{5.0 * ACTION_METRE, 0.0, 0.0};
    // Without a second task nothing is queued.
    EXPECT_FALSE(Run(ai_, {"AIAction_KickGrenade(0)"}, 0, &event));
    const int refs = QTaskRef_GetLiveCount();
    event.secondTask = Task_NewRef(&grenade->obj.task);
    ASSERT_TRUE(Run(ai_, {"AIAction_KickGrenade(0)"}, 0, &event));
    EXPECT_EQ(TopArgs<AIKickGrenadeArgs>(ai_)->node, 3);
    for (int i = 0; i < 50; i++) Step(ai_);
    EXPECT_TRUE(TopIs(ai_, AIAction_KickGrenadeStart));
    HumanAI_ClearAllActions(ai_);
    Task_ReleaseRef(event.secondTask);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs);
}

// --- Manned gun ------------------------------------------------------------------------------------

TEST_F(AICombatTest, AMannedGunIsLeftAfter151StepsWithoutATargetInSight) {
    QTask* gunTask = Task_Create(StationaryGun_Type, level_, nullptr);
    StationaryGun* gun = StationaryGun_FromTask(gunTask);
    ASSERT_NE(gun, nullptr);
    gun->inWorld = 1;
    Define(gunTask, 70);
    Human_SetActivatedObject(&soldier_->human, gunTask);
    ai_->nGunnerID = -1;
    aitest::Target* enemy = SightedEnemy(Vec3d{0.0, 30.0 * ACTION_METRE, 0.0});
    AIAction_OfferMannedGun(ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_MannedGunStart));
    // A target in sight keeps it however long.
    for (int i = 0; i < 200; i++) Step(ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_MannedGunStart));
    EXPECT_EQ(ai_->nGunnerID, 70);
    Enemy(ai_, &enemy->obj.task, false);
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_MannedGunStart, 400), 152);
    EXPECT_EQ(ai_->nGunnerID, -1);
    // A gun that cannot be used is left at once.
    AIAction_OfferMannedGun(ai_);
    gun->inWorld = 0;
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_MannedGunStart, 10), 1);
    Human_SetActivatedObject(&soldier_->human, nullptr);
    // Back in the world, so that its deletion takes it off the usable-object list.
    gun->inWorld = 1;
    Task_Delete(gunTask);
}

// --- Natives -----------------------------------------------------------------------------------------

TEST_F(AICombatTest, AWrongArgumentCountQueuesNothing) {
    for (const char* call : {"AIAction_FireAtNode(0, 1, 0, 0)", "AIAction_FireAtTask(0, 1, 0, 0, 0, 0)",
                             "AIAction_CombatIdle()", "AIAction_OffensiveCombat(0, 0)",
                             "AIAction_DefensiveCombat()", "AIAction_KickGrenade()"}) {
        EXPECT_FALSE(Run(ai_, {call})) << call;
        EXPECT_EQ(HumanAI_CountActions(ai_), 0) << call;
    }
}

TEST_F(AICombatTest, FiringNativeConvertsSecondsToSteps) {
    ASSERT_TRUE(Run(ai_, {"AIAction_FireAtNode(0, 2.5, 0.75, 1, 1)"}));
    const AIFireArgs* args = TopArgs<AIFireArgs>(ai_);
    EXPECT_EQ(args->target, 0);
    EXPECT_EQ(args->duration, 75);
    EXPECT_EQ(args->pauseLength, 22);
    EXPECT_EQ(args->reloadByInput, 1);
    EXPECT_EQ(args->pauseCountdown, -1);
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->flags, AIACTIONFLAG_PUSHABLE);
}

}  // namespace
