// Reactions, looking, idling and activating: timed postures and waits, the
// animation's wait on its state, the look actions and their report when
// they end without a target, the look-around's alternating sweeps, the
// delayed pass-on's wait by distance, the idle animation's rule, two AIs
// sent to one switch, and the natives' refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aireactionactions.h"
#include "aiaction_fixture.h"
#include "objects/levelobjects.h"

namespace {

using aitest::ACTION_DEGREE;
using aitest::ACTION_METRE;
using aitest::AIActionTest;

// The human states of AIState 4 (special animation) and 6 (approach).
constexpr int32_t aireactionTest_AnimationState = 84;
constexpr int32_t aireactionTest_ApproachState = 100;

class AIReactionTest : public AIActionTest {
protected:
    // The event being handled: its code and where it happened.
    static HumanAIQueuedEvent EventAt(int32_t code, const Vec3d& at) {
        HumanAIQueuedEvent event{};
        event.code = code;
        event.position = at;
        return event;
    }
    // Whether the AI has told itself that it has done looking (since its trace was cleared).
    static bool DoneLookingQueued(HumanAI* ai) {
        const int32_t kept = ai->trace.count < HUMANAI_TRACE_EVENTS ? ai->trace.count : HUMANAI_TRACE_EVENTS;
        for (int32_t i = 0; i < kept; i++) {
            if (ai->trace.code[i] == AIEVENT_DONELOOKING) return true;
        }
        return false;
    }

    // A switch (or another usable object) placed at a point with a level id.
    QTask* PlaceSwitch(const Vec3d& at, int32_t id, uint16_t type = Switch_Type) {
        QTask* task = Task_Create(type, level_, nullptr);
        if (Door* door = Door_FromTask(task)) {
            door->startPosition = at;
            Matrix_SetIdentity(&door->OriginalOrientation);
        } else {
            EditRigidObj* e = reinterpret_cast<EditRigidObj*>(task);
            e->placedPosition = at;
            Matrix_SetIdentity(&e->placedOrientation);
        }
        Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
        reinterpret_cast<QObj*>(task)->position = at;
        Define(task, id);
        return task;
    }
};

// --- Timed postures and waits --------------------------------------------------------------------

TEST_F(AIReactionTest, TimedPosturesHoldUntilTheirTickAndWaitsCountTheirSteps) {
    struct Case {
        const char* call;
        AIActionHandler start;
        int32_t aiChannel;  // held while it runs, -1 none
        int steps;          // the step on which it is gone
    };
    const Case cases[] = {
        {"AIAction_Stunned(0, 0)", AIAction_StunnedStart, AICHANNEL_ANIMATION, 2},
        {"AIAction_FallFlat(0, 0)", AIAction_FallFlatStart, AICHANNEL_PRONE, 2},
        {"AIAction_FallFlat(1, 0)", AIAction_FallFlatStart, AICHANNEL_PRONE, 32},
        {"AIAction_Wait(1.5, 0)", AIAction_WaitStart, -1, 46},
        {"AIAction_Wait(0, 0)", AIAction_WaitStart, -1, 1},
        // A sound is made at once (in the level at the eye, or under the soldier); a name is cut to 31 characters.
        {"AIAction_PlaySound(\"no_such_sound\", 0, 0)", AIAction_PlaySoundStart, -1, 1},
        {"AIAction_PlaySound(\"a_sound_name_longer_than_thirty_two_characters\", 1, 0)", AIAction_PlaySoundStart, -1,
         1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(ai_, {c.call})) << c.call;
        int n = 0;
        while (TopIs(ai_, c.start) && n < 100) {
            Step(ai_);
            n++;
            if (c.aiChannel >= 0 && TopIs(ai_, c.start)) {
                EXPECT_EQ(Ch(ai_, c.aiChannel), 1.0f) << c.call << " " << n;
            }
        }
        EXPECT_EQ(n, c.steps) << c.call;
    }
}

TEST_F(AIReactionTest, WaitQueuesItsSecondsAsSteps) {
    ASSERT_TRUE(Run(ai_, {"AIAction_Wait(1.5, 0)"}));
    EXPECT_EQ(TopArgs<AIWaitArgs>(ai_)->steps, 45);
}

TEST_F(AIReactionTest, AStunnedSoldierPlayingAnAnimationIsNotToldToPlayAgain) {
    ASSERT_TRUE(Run(ai_, {"AIAction_Stunned(1, 0)"}));
    soldier_->human.State.nStateState = aireactionTest_AnimationState;
    Step(ai_);
    EXPECT_EQ(Ch(ai_, AICHANNEL_ANIMATION), 0.0f);
    EXPECT_TRUE(TopIs(ai_, AIAction_StunnedStart));
}

TEST_F(AIReactionTest, FallingFlatIsRefusedOnStairsAndNearTheEventsSource) {
    Node(4, Vec3d{0.0, 0.0, 0.0}, "NODECRITERIA_STAIR");
    ai_->nCurrentNodeIndex = 4;
    EXPECT_FALSE(Run(ai_, {"AIAction_FallFlat(2, 0)"}));
    ai_->nCurrentNodeIndex = 0;
    aitest::Target* source = MakeTarget(Vec3d{0.0, 20.0 * ACTION_METRE, 0.0}, 0);
    HumanAIQueuedEvent event = EventAt(AIEVENT_EXPLOSION, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    event.source = Task_NewRef(&source->obj.task);
    EXPECT_FALSE(Run(ai_, {"AIAction_FallFlat(2, 0)"}, 0, &event));
    SetTargetAt(source, Vec3d{0.0, 40.0 * ACTION_METRE, 0.0});
    EXPECT_TRUE(Run(ai_, {"AIAction_FallFlat(2, 0)"}, 0, &event));
    Task_ReleaseRef(event.source);
}

// --- Animation ----------------------------------------------------------------------------------

TEST_F(AIReactionTest, PlayingAnAnimationWaitsForTheAnimationStateToEnd) {
    ASSERT_TRUE(Run(ai_, {"AIAction_PlayAnimation(7, 0)"}));
    EXPECT_EQ(TopArgs<AIPlayAnimationArgs>(ai_)->animation, 7);
    Step(ai_);  // standing: asked to play
    EXPECT_EQ(Ch(ai_, AICHANNEL_ANIMATION), 1.0f);
    soldier_->human.State.nStateState = aireactionTest_AnimationState;
    for (int i = 0; i < 20; i++) {
        Step(ai_);
        EXPECT_EQ(Ch(ai_, AICHANNEL_ANIMATION), 0.0f);
    }
    EXPECT_TRUE(TopIs(ai_, AIAction_PlayAnimationStart));
    soldier_->human.State.nStateState = 0;
    Step(ai_);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
}

// --- Looking ---------------------------------------------------------------------------------------

TEST_F(AIReactionTest, LookingAtAnEventEndsByTimeWithAReportOrAtAFreshTargetWithout) {
    struct Case {
        const char* what;
        bool target, reacted;
        int steps;       // the step on which it is gone
        bool reported;
    };
    const Case cases[] = {
        {"no target", false, false, 31, true},            // 1 s once facing: 30 steps counted, then the report
        {"a target already reacted to", true, true, 31, true},
        {"a fresh target", true, false, 1, false},
    };
    for (const Case& c : cases) {
        HumanAI_ClearTrace(ai_);
        AIDetection_ClearDetector(&ai_->detector);
        aitest::Target* enemy = nullptr;
        if (c.target) {
            enemy = MakeTarget(Vec3d{0.0, 15.0 * ACTION_METRE, 0.0}, 0);
            Enemy(ai_, &enemy->obj.task, true)->reacted = c.reacted ? 1 : 0;
        }
        HumanAIQueuedEvent event = EventAt(AIEVENT_GUNSHOT, Vec3d{0.0, 10.0 * ACTION_METRE, 0.0});
        ASSERT_TRUE(Run(ai_, {"AIAction_LookAtEvent(1, 0)"}, 0, &event)) << c.what;
        EXPECT_EQ(StepsUntilDone(ai_, AIAction_LookAtEventStart, 100), c.steps) << c.what;
        EXPECT_EQ(DoneLookingQueued(ai_), c.reported) << c.what;
        if (enemy != nullptr) DeleteTarget(enemy);
    }
}

TEST_F(AIReactionTest, LookingAtANodeNeedsANodeOfTheGraphAndEndsAfter150FacingSteps) {
    EXPECT_FALSE(Run(ai_, {"AIAction_LookAtNode(9, 0)"}));
    EXPECT_FALSE(Run(ai_, {"AIAction_LookAtNode(-1, 0)"}));
    Node(9, Vec3d{0.0, 10.0 * ACTION_METRE, 0.0});
    ASSERT_TRUE(Run(ai_, {"AIAction_LookAtNode(9, 0)"}));
    EXPECT_EQ(TopArgs<AILookAtNodeArgs>(ai_)->point.y, 10.0 * ACTION_METRE);
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_LookAtNodeStart, 200), 150);
    // A fresh target in sight ends it on the next facing step, the point moved onto it.
    ASSERT_TRUE(Run(ai_, {"AIAction_LookAtNode(9, 0)"}));
    aitest::Target* enemy = MakeTarget(Vec3d{1.0 * ACTION_METRE, 12.0 * ACTION_METRE, 0.0}, 0);
    Enemy(ai_, &enemy->obj.task, true);
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_LookAtNodeStart, 10), 1);
}

TEST_F(AIReactionTest, TheApproximateDirectionLiesFiveMetresAwayInTheEventsSector) {
    struct Case {
        const char* call;
        Vec3d event;
        double minHeading, maxHeading;  // degrees, anticlockwise from +y
    };
    const Case cases[] = {
        // Four sectors; the event ahead and to the right (heading 296.6): the sector 270..360.
        {"AIAction_LookInApproximateEventDirection(2, 4, 0)", {20.0 * ACTION_METRE, 10.0 * ACTION_METRE, 2048.0}, 270.0,
         360.0},
        // Eight sectors; straight ahead (heading 0): the sector 0..45.
        {"AIAction_LookInApproximateEventDirection(2, 8, 0)", {0.0, 20.0 * ACTION_METRE, 2048.0}, 0.0, 45.0},
        // One sector (0 becomes 1): anywhere.
        {"AIAction_LookInApproximateEventDirection(2, 0, 0)", {0.0, -20.0 * ACTION_METRE, 2048.0}, 0.0, 360.0},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 8; i++) {
            HumanAIQueuedEvent event = EventAt(AIEVENT_GUNSHOT, c.event);
            ASSERT_TRUE(Run(ai_, {c.call}, 0, &event)) << c.call;
            const AILookApproximateArgs* args = TopArgs<AILookApproximateArgs>(ai_);
            EXPECT_NEAR(std::hypot(args->point.x, args->point.y), 5.0 * ACTION_METRE, 1e-6) << c.call;
            EXPECT_EQ(args->point.z, 2048.0) << c.call;
            EXPECT_EQ(args->countdown, 60);
            EXPECT_GE(args->sectors, 1);
            double heading = std::atan2(-args->point.x, args->point.y) / ACTION_DEGREE;
            if (heading < 0.0) heading += 360.0;
            EXPECT_GE(heading, c.minHeading - 1e-6) << c.call;
            EXPECT_LE(heading, c.maxHeading + 1e-6) << c.call;
        }
    }
}

TEST_F(AIReactionTest, SuccessiveLookAroundsStartRightThenLeftWhateverTheAI) {
    HumanSoldier* other = MakeSoldier(Vec3d{4.0 * ACTION_METRE, 0.0, 0.0}, 0);
    HumanAI* ai2 = HumanAI_FromTask(other->human.pHumanAI);
    float first[3];
    HumanAI* order[3] = {ai_, ai2, ai_};
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(Run(order[i], {"AIAction_LookAround(0, 0)"}));
        first[i] = TopArgs<AILookAroundArgs>(order[i])->target;
        EXPECT_NEAR(std::fabs(first[i]), 45.0 * ACTION_DEGREE, 1e-5) << i;
        EXPECT_EQ(TopArgs<AILookAroundArgs>(order[i])->crouch, 0) << i;  // a script's look-around stands
    }
    EXPECT_EQ(first[0], -first[1]);
    EXPECT_EQ(first[2], first[0]);
}

TEST_F(AIReactionTest, ALookAroundEndsAfterSevenHalfSweepsOrAtATargetInSight) {
    ASSERT_TRUE(Run(ai_, {"AIAction_LookAround(0, 0)"}));
    float widest = 0.0f;
    int n = 0;
    while (TopIs(ai_, AIAction_LookAroundStart) && n < 1000) {
        Step(ai_);
        n++;
        if (TopIs(ai_, AIAction_LookAroundStart)) {
            widest = std::fmax(widest, std::fabs(TopArgs<AILookAroundArgs>(ai_)->angle));
            EXPECT_EQ(Ch(ai_, AICHANNEL_ALERT), 1.0f);
        }
    }
    // 15 steps to the first end and 30 for each of six more at 3 degrees a step, plus the pauses.
    EXPECT_GE(n, 15 + 6 * 30);
    EXPECT_LE(n, 15 + 6 * 30 + 15 + 7 * 9);
    EXPECT_NEAR(widest, 45.0 * ACTION_DEGREE, 1e-4);
    ASSERT_TRUE(Run(ai_, {"AIAction_LookAround(0, 0)"}));
    aitest::Target* enemy = MakeTarget(Vec3d{0.0, 12.0 * ACTION_METRE, 0.0}, 0);
    Enemy(ai_, &enemy->obj.task, true);
    EXPECT_LE(StepsUntilDone(ai_, AIAction_LookAroundStart, 100), 16);  // the first pause, then one turn
}

// --- Delayed pass-on ----------------------------------------------------------------------------------

TEST(AIReactionDelay, ThePassOnDelayGrowsWithDistanceWithinNineAndFortyFiveSteps) {
    struct Case {
        double metres;
        float factor;
        int32_t delay;
    };
    const Case cases[] = {
        {1.0, 0.12f, 9},     // 10 x trunc(0.36) = 0: at least 9
        {5.0, 0.12f, 10},    // 10 x trunc(1.8)
        {10.0, 0.12f, 30},   // 10 x trunc(3.6)
        {100.0, 0.12f, 45},  // 10 x trunc(36): at most 45
        {1.0, 1.0f, 30},     // 10 x trunc(3)
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AIDelayedEventPassOn_Delay(c.metres * ACTION_METRE, c.factor), c.delay) << c.metres << " m";
    }
}

TEST_F(AIReactionTest, APassedOnEventWaitsItsDelayFacingTheEventUnlessATargetShows) {
    ai_->difficulty.vDetectionTimeDistanceFactor = 0.12f;
    struct Case {
        double metres;
        int steps;  // the step on which it is gone
    };
    for (const Case& c : {Case{1.0, 10}, Case{100.0, 46}}) {
        HumanAIQueuedEvent event = EventAt(AIEVENT_GUNSHOT, Vec3d{0.0, c.metres * ACTION_METRE, 0.0});
        ASSERT_TRUE(Run(ai_, {"AIAction_DelayedEventPassOn(0)"}, 0, &event)) << c.metres;
        EXPECT_EQ(TopArgs<AIDelayedEventPassOnArgs>(ai_)->code, AIEVENT_GUNSHOT);
        EXPECT_EQ(StepsUntilDone(ai_, AIAction_DelayedEventPassOnStart, 100), c.steps) << c.metres;
    }
    aitest::Target* enemy = MakeTarget(Vec3d{0.0, 12.0 * ACTION_METRE, 0.0}, 0);
    Enemy(ai_, &enemy->obj.task, true);
    HumanAIQueuedEvent event = EventAt(AIEVENT_GUNSHOT, Vec3d{0.0, 100.0 * ACTION_METRE, 0.0});
    ASSERT_TRUE(Run(ai_, {"AIAction_DelayedEventPassOn(0)"}, 0, &event));
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_DelayedEventPassOnStart, 100), 1);
}

// --- Idle -------------------------------------------------------------------------------------------

TEST_F(AIReactionTest, IdlePlaysOneAnimationAndNotBefore31FacingSteps) {
    constexpr int32_t untouched = -7;
    ASSERT_TRUE(Run(ai_, {"AIAction_Idle(0)"}));
    const int32_t duration = TopArgs<AIIdleArgs>(ai_)->duration;
    EXPECT_GE(duration, 300);
    EXPECT_LE(duration, 570);
    EXPECT_EQ(duration % 30, 0);
    int plays = 0, firstPlay = -1, n = 0;
    while (TopIs(ai_, AIAction_IdleStart) && n < 1000) {
        soldier_->human.anim.nUpperAnimKind = untouched;
        Step(ai_);
        n++;
        if (soldier_->human.anim.nUpperAnimKind != untouched) {
            plays++;
            if (firstPlay < 0) firstPlay = n;
        }
    }
    // Facing its home direction from the start, it counts a facing step each step.
    EXPECT_EQ(n, duration);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(firstPlay, 32);
}

TEST_F(AIReactionTest, IdleCountsOnlyTheStepsSpentFacingHome) {
    ai_->tHomeFacing = Vec3{0.0f, -1.0f, 0.0f};  // behind the soldier, who never turns in this test
    ASSERT_TRUE(Run(ai_, {"AIAction_Idle(0)"}));
    const int32_t duration = TopArgs<AIIdleArgs>(ai_)->duration;
    for (int i = 0; i < 100; i++) Step(ai_);
    EXPECT_EQ(TopArgs<AIIdleArgs>(ai_)->duration, duration);
    EXPECT_EQ(TopArgs<AIIdleArgs>(ai_)->played, 0);
}

// --- Friendly detection --------------------------------------------------------------------------------

TEST_F(AIReactionTest, ADeadFriendIsRememberedAndTheReactionLasts90Steps) {
    HumanAIQueuedEvent event = EventAt(AIEVENT_FRIENDLYDETECTION, Vec3d{0.0, 3.0 * ACTION_METRE, 0.0});
    ASSERT_TRUE(Run(ai_, {"AIAction_FriendlyDetection(0)"}, 0, &event));
    EXPECT_NE(ai_->Flags & HUMANAI_FLAG_SEEN_DEAD_FRIEND, 0u);
    EXPECT_EQ(StepsUntilDone(ai_, AIAction_FriendlyDetectionStart, 200), 91);
}

// --- Activate -------------------------------------------------------------------------------------------

TEST_F(AIReactionTest, TwoAIsSentToOneSwitchTheSecondEndsAtItsStart) {
    QTask* sw = PlaceSwitch(Vec3d{0.0, 1.0 * ACTION_METRE, 0.0}, 80);
    HumanSoldier* other = MakeSoldier(Vec3d{3.0 * ACTION_METRE, 0.0, 0.0}, 0);
    HumanAI* ai2 = HumanAI_FromTask(other->human.pHumanAI);
    ASSERT_TRUE(Run(ai_, {"AIAction_Activate(80, 0, 0)"}));
    ASSERT_TRUE(TopIs(ai_, AIAction_ActivateStart));
    EXPECT_EQ(TopArgs<AIActivateArgs>(ai_)->approachNode, 0);
    EXPECT_TRUE(HumanAI_IsTaskClaimed(sw));
    EXPECT_NE(ai_->Flags & HUMANAI_FLAG_ACTIVATING, 0u);
    EXPECT_EQ(HumanAI_FindActivatingAI(80), ai_);
    // The native refuses an object another soldier is on his way to ...
    EXPECT_FALSE(Run(ai2, {"AIAction_Activate(80, 0, 0)"}));
    // ... and an action built by code finds it claimed and ends at its start.
    Start<AIActivateArgs>(ai2, AIAction_ActivateStart, [](AIActivateArgs* a) {
        a->target = 80;
        a->approachNode = -1;
        a->second = -1;
    });
    EXPECT_EQ(HumanAI_GetTopAction(ai2), nullptr);
    EXPECT_EQ(ai2->Flags & HUMANAI_FLAG_ACTIVATING, 0u);
    EXPECT_TRUE(HumanAI_IsTaskClaimed(sw));
    // An AI that activates the object ends the others' activations on it.
    HumanAI_CancelOtherActivations(ai2, 80);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_FALSE(HumanAI_IsTaskClaimed(sw));
    EXPECT_EQ(ai_->Flags & HUMANAI_FLAG_ACTIVATING, 0u);
}

TEST_F(AIReactionTest, AnActivationApproachesTheObjectThenActivatesIt) {
    PlaceSwitch(Vec3d{0.0, 1.0 * ACTION_METRE, 0.0}, 81);
    ASSERT_TRUE(Run(ai_, {"AIAction_Activate(81, 1, 0)"}));
    // At the node, facing the switch: the approach is asked until the soldier carries it out.
    for (int i = 0; i < 3; i++) {
        Step(ai_);
        EXPECT_EQ(Ch(ai_, AICHANNEL_APPROACH), 81.0f);
        EXPECT_EQ(Ch(ai_, AICHANNEL_ACTIVATE), 0.0f);
    }
    soldier_->human.State.nStateState = aireactionTest_ApproachState;
    Step(ai_);
    Step(ai_);
    EXPECT_EQ(Ch(ai_, AICHANNEL_APPROACH), 0.0f);
    EXPECT_TRUE(TopIs(ai_, AIAction_ActivateStart));
    soldier_->human.State.nStateState = 0;
    Step(ai_);
    EXPECT_EQ(Ch(ai_, AICHANNEL_ACTIVATE), 81.0f);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    EXPECT_FALSE(HumanAI_IsTaskClaimed(LevelQTaskID_GetTask(81)));
}

TEST_F(AIReactionTest, ASwitchPressedLessThanASecondAgoIsLeftAlone) {
    QTask* sw = PlaceSwitch(Vec3d{0.0, 1.0 * ACTION_METRE, 0.0}, 82);
    step_ = 500;
    Switch_Press(sw, -1);
    ASSERT_TRUE(Run(ai_, {"AIAction_Activate(82, 0, 0)"}));
    Step(ai_);
    EXPECT_EQ(HumanAI_GetTopAction(ai_), nullptr);
    step_ = 600;
    ASSERT_TRUE(Run(ai_, {"AIAction_Activate(82, 0, 0)"}));
    Step(ai_);
    EXPECT_TRUE(TopIs(ai_, AIAction_ActivateStart));
}

TEST_F(AIReactionTest, TheObjectToActivateNearAPointIsTheNearestUsableOneWithinTwoMetres) {
    QTask* sw = PlaceSwitch(Vec3d{0.0, 1.0 * ACTION_METRE, 0.0}, 83);
    QTask* door = PlaceSwitch(Vec3d{3.0 * ACTION_METRE, 0.0, 0.0}, 84, Door_Type);
    struct Case {
        const char* what;
        Vec3d at;
        double best;
        QTask* found;
    };
    const Case cases[] = {
        {"by the switch", {0.0, 0.5 * ACTION_METRE, 0.0}, -1.0, sw},
        {"by the door", {2.5 * ACTION_METRE, 0.0, 0.0}, -1.0, door},
        {"between, nearer the door", {1.8 * ACTION_METRE, 0.2 * ACTION_METRE, 0.0}, -1.0, door},
        {"nothing nearer than the best so far", {0.0, 0.5 * ACTION_METRE, 0.0}, 0.25 * ACTION_METRE, nullptr},
        {"nothing within 2 m", {0.0, -4.0 * ACTION_METRE, 0.0}, -1.0, nullptr},
    };
    for (const Case& c : cases) {
        HumanAIFindActivateQuery query{c.at, c.best, nullptr};
        HumanAIFindActivate(&query);
        EXPECT_EQ(query.result, c.found) << c.what;
        if (c.found != nullptr) {
            EXPECT_LE(query.bestDistance, 2.0 * ACTION_METRE) << c.what;
        }
    }
}

TEST_F(AIReactionTest, NativesRefuseMissingObjectsAndWrongArgumentCounts) {
    for (const char* call : {"AIAction_Activate(4000, 0, 0)", "AIAction_Activate(-1, 0, 0)", "AIAction_Wait(1)",
                             "AIAction_Stunned(1, 0, 0)", "AIAction_LookAround(0)", "AIAction_Idle()",
                             "AIAction_PlaySound(\"x\", 0)", "AIAction_LookAtEvent(1, 0)",
                             "AIAction_DelayedEventPassOn(0)"}) {
        EXPECT_FALSE(Run(ai_, {call})) << call;  // the last two: no event is being handled
        EXPECT_EQ(HumanAI_CountActions(ai_), 0) << call;
    }
    // A dead soldier's action needs no record.
    ASSERT_TRUE(Run(ai_, {"AIAction_Dead(0)"}));
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->record, nullptr);
    for (int i = 0; i < 10; i++) Step(ai_);
    EXPECT_TRUE(TopIs(ai_, AIAction_DeadStart));
}

}  // namespace
