// Squad orders turned into members' actions: the look orders' delay and rank
// rules, the grenade order's friendly-fire check, two danger reactions in one
// step sharing no cover, a formation place on the leader's node, the target
// list order on an empty stack and orders of unknown types.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "ai/aisquadcommands.h"
#include "aiaction_fixture.h"

namespace {

using aitest::ACTION_METRE;
using aitest::AIActionTest;

class AISquadCommandTest : public AIActionTest {
protected:
    static SquadCommand Command(int32_t type, const Vec3d& at = Vec3d{0.0, 0.0, 0.0}) {
        SquadCommand c{};
        c.type = type;
        c.position = at;
        return c;
    }
    // A cover record on node `id` of the test graph that covers from every direction.
    CoverRecord* Cover(int32_t id, const Vec3d& at) {
        Node(id, at);
        covers_.push_back(CoverRecord{});
        CoverRecord* c = &covers_.back();
        c->nodeId = id;
        for (int32_t& mask : c->masks) mask = 1;
        List_AddTail(&c->link, &graph_->covers);
        return c;
    }
    void TearDown() override {
        List_Init(&graph_->covers);
        AIActionTest::TearDown();
    }
    std::deque<CoverRecord> covers_;
};

// A look order over a look with a start delay left takes the delay over and clears the stack.
TEST_F(AISquadCommandTest, LookOrderTakesOverTheRunningLooksDelayAndClearsTheStack) {
    Start<AIWaitArgs>(ai_, AIAction_WaitStart, [](AIWaitArgs* a) { a->steps = 500; });
    AIActionEntry* look = Start<AILookAtNodeArgs>(ai_, AIAction_LookAtNodeStart, [](AILookAtNodeArgs* a) {
        a->point = Vec3d{0.0, 4096.0, 0.0};
    });
    look->startDelay = 3;
    SquadCommand c = Command(SQUADCOMMAND_LOOKAT, Vec3d{8192.0, 0.0, 0.0});
    c.delay = 12;
    HumanAI_SquadCommand(&c, ai_);
    ASSERT_EQ(HumanAI_CountActions(ai_), 1);
    ASSERT_TRUE(TopIs(ai_, AIAction_LookAtNodeStart));
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->squadCommandKind, SQUADCOMMAND_LOOKAT);
    EXPECT_EQ(TopArgs<AILookAtNodeArgs>(ai_)->point.x, 8192.0);
    // It waits three steps, then looks.
    for (int i = 0; i < 3; i++) {
        EXPECT_GT(HumanAI_GetTopAction(ai_)->startDelay, 0) << "step " << i;
        Step(ai_);
    }
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->startDelay, 0);

    // Over anything else the order's own delay counts.
    HumanAI_ClearAllActions(ai_);
    Start<AIWaitArgs>(ai_, AIAction_WaitStart, [](AIWaitArgs* a) { a->steps = 500; });
    HumanAI_SquadCommand(&c, ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_LookAtNodeStart));
    EXPECT_EQ(HumanAI_GetTopAction(ai_)->startDelay, 12);
}

// Look orders that rank below the running action, or repeat a rough look, change nothing.
TEST_F(AISquadCommandTest, LookOrdersBelowTheRunningActionAreDropped) {
    struct Case {
        const char* what;
        int32_t type;
        int32_t orderPriority;
        bool roughLookOnTop;
        int32_t topPriority;
        bool replaced;
    };
    const Case cases[] = {
        {"look at event, 10 over 5", SQUADCOMMAND_LOOKATEVENT, 10, false, 5, false},
        {"look at event, 5 over 10", SQUADCOMMAND_LOOKATEVENT, 5, false, 10, true},
        {"rough look, 10 over 5", SQUADCOMMAND_LOOKAPPROX, 10, false, 5, false},
        {"rough look over a rough look", SQUADCOMMAND_LOOKAPPROX, 5, true, 10, false},
        {"rough look, 5 over 10", SQUADCOMMAND_LOOKAPPROX, 5, false, 10, true},
    };
    for (const Case& k : cases) {
        HumanAI_ClearAllActions(ai_);
        AIActionEntry* top =
            k.roughLookOnTop
                ? Start<AILookApproximateArgs>(ai_, AIAction_LookInApproximateEventDirectionStart,
                                               [](AILookApproximateArgs* a) {
                                                   a->point = Vec3d{0.0, 8192.0, 0.0};
                                                   a->countdown = a->total = 300;
                                                   a->sectors = 4;
                                               })
                : Start<AIWaitArgs>(ai_, AIAction_WaitStart, [](AIWaitArgs* a) { a->steps = 500; });
        top->eventPriority = k.topPriority;
        SquadCommand c = Command(k.type, Vec3d{0.0, 40960.0, 0.0});
        c.priority = k.orderPriority;
        c.lookTime = 450;
        c.sectors = 4;
        HumanAI_SquadCommand(&c, ai_);
        const AIActionEntry* now = HumanAI_GetTopAction(ai_);
        ASSERT_NE(now, nullptr) << k.what;
        EXPECT_EQ(now != top || now->squadCommandKind == k.type, k.replaced) << k.what;
        if (k.replaced) {
            EXPECT_EQ(HumanAI_CountActions(ai_), 1) << k.what;
            EXPECT_EQ(now->eventPriority, k.orderPriority) << k.what;
        } else {
            EXPECT_EQ(now->eventPriority, k.topPriority) << k.what;
        }
    }
}

// A rough look of the squad looks 360 to 450 steps for a look time of 450.
TEST_F(AISquadCommandTest, RoughLookTimeIsShortenedByAtMostAFifth) {
    for (int i = 0; i < 20; i++) {
        HumanAI_ClearAllActions(ai_);
        SquadCommand c = Command(SQUADCOMMAND_LOOKAPPROX, Vec3d{0.0, 40960.0, 0.0});
        c.lookTime = 450;
        c.sectors = 4;
        HumanAI_SquadCommand(&c, ai_);
        ASSERT_TRUE(TopIs(ai_, AIAction_LookInApproximateEventDirectionStart));
        const AILookApproximateArgs* a = TopArgs<AILookApproximateArgs>(ai_);
        EXPECT_GE(a->total, 360);
        EXPECT_LE(a->total, 450);
        EXPECT_EQ(a->countdown, a->total);
    }
}

// The grenade order: a living friend near the target, a target too near or
// unset, or no grenades stop the throw before the throw input is set.
TEST_F(AISquadCommandTest, GrenadeOrderNeverThrowsNearAFriendOrOutsideItsRange) {
    struct Case {
        const char* what;
        double targetMetres;  // along +y
        bool friendNearTarget;
        bool carrier;
        bool throws;
    };
    const Case cases[] = {
        {"30 m, friend 5 m from the target on every axis", 30.0, true, true, false},
        {"30 m, nobody near", 30.0, false, true, true},
        {"6 m: too near", 6.0, false, true, false},
        {"45 m: too far", 45.0, false, true, false},
        {"no grenades", 30.0, false, false, false},
    };
    for (const Case& k : cases) {
        HumanAI_ClearAllActions(ai_);
        ai_->isGrenadeCarrier = k.carrier ? 1 : 0;
        ai_->tReferencePosition = Vec3d{0.0, k.targetMetres * ACTION_METRE, 0.0};
        HumanSoldier* friendly = nullptr;
        if (k.friendNearTarget) {
            const double five = 5.0 * ACTION_METRE;
            friendly = MakeSoldier(Vec3d{five, k.targetMetres * ACTION_METRE + five, five}, 0);
            if (!AIDetection_HasTask(&friendly->human.bone.model.base.obj.task)) {
                AIDetection_AddTask(&friendly->human.bone.model.base.obj.task);
            }
        }
        SquadCommand c = Command(SQUADCOMMAND_GRENADE);
        std::memset(ai_->avChannel, 0, sizeof(ai_->avChannel));
        HumanAI_SquadCommand(&c, ai_);
        EXPECT_EQ(TopIs(ai_, AIAction_SquadGrenadeThrowStart), k.throws) << k.what;
        EXPECT_EQ(Ch(ai_, AICHANNEL_GRENADE) == 1.0f, k.throws) << k.what;
        if (k.throws) {
            EXPECT_NE(HumanAI_GetTopAction(ai_)->flags & AIACTIONFLAG_PUSHABLE, 0) << k.what;
            EXPECT_EQ(HumanAI_GetTopAction(ai_)->eventPriority, HumanAI_GetEventRank(ai_, AIEVENT_ENEMYDETECTION));
        }
        if (friendly != nullptr) {
            HumanAI* other = HumanAI_FromTask(friendly->human.pHumanAI);
            HumanAI_ClearAllActions(other);
            AIDetection_ClearDetector(&other->detector);
            AIDetection_RemoveTask(&friendly->human.bone.model.base.obj.task);
            brains_.pop_back();
            Task_Delete(&friendly->human.bone.model.base.obj.task);
        }
    }
}

// The throw: the input is held until the soldier is in its throw state facing
// the target; then the action waits for the soldier to stand or crouch again.
TEST_F(AISquadCommandTest, GrenadeThrowWaitsForTheThrowToEnd) {
    // The human states of the throw, of standing and of crouching.
    constexpr int32_t kThrowing = 12, kStanding = 0, kCrouching = 15;
    for (int32_t rest : {kStanding, kCrouching}) {
        HumanAI_ClearAllActions(ai_);
        ai_->isGrenadeCarrier = 1;
        ai_->tReferencePosition = Vec3d{0.0, 20.0 * ACTION_METRE, 0.0};  // straight ahead
        soldier_->human.State.nStateState = 3;  // busy with something else
        SquadCommand c = Command(SQUADCOMMAND_GRENADE);
        HumanAI_SquadCommand(&c, ai_);
        ASSERT_TRUE(TopIs(ai_, AIAction_SquadGrenadeThrowStart));
        Step(ai_);
        EXPECT_EQ(Ch(ai_, AICHANNEL_GRENADE), 1.0f);
        soldier_->human.State.nStateState = kThrowing;
        Step(ai_);  // facing the target in the throw state: the throw has begun
        Step(ai_);
        EXPECT_EQ(Ch(ai_, AICHANNEL_GRENADE), 0.0f) << "the input is no longer asked for";
        EXPECT_TRUE(TopIs(ai_, AIAction_SquadGrenadeThrowStart));
        soldier_->human.State.nStateState = rest;
        Step(ai_);
        EXPECT_FALSE(TopIs(ai_, AIAction_SquadGrenadeThrowStart)) << rest;
    }
}

// Two members ordered to take cover in the same step take different records.
TEST_F(AISquadCommandTest, TwoDangerReactionsInOneStepTakeDifferentCovers) {
    HumanSoldier* second = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 0);
    HumanAI* ai2 = HumanAI_FromTask(second->human.pHumanAI);
    CoverRecord* nearer = Cover(1, Vec3d{2.0 * ACTION_METRE, 0.0, 0.0});
    CoverRecord* farther = Cover(2, Vec3d{-4.0 * ACTION_METRE, 0.0, 0.0});
    CoverRecord* outOfReach = Cover(3, Vec3d{0.0, -12.0 * ACTION_METRE, 0.0});
    SquadCommand c = Command(SQUADCOMMAND_DANGER, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    c.values[0] = 4096.0f;
    HumanAI_SquadCommand(&c, ai_);
    HumanAI_SquadCommand(&c, ai2);
    const SquadDangerReactionArgs* a = HumanAI_GetDangerReaction(ai_);
    const SquadDangerReactionArgs* b = HumanAI_GetDangerReaction(ai2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->cover, nearer);
    EXPECT_EQ(b->cover, farther);
    EXPECT_NE(nearer->flags & AIGRAPH_COVER_TAKEN, 0);
    EXPECT_NE(farther->flags & AIGRAPH_COVER_TAKEN, 0);
    EXPECT_EQ(outOfReach->flags & AIGRAPH_COVER_TAKEN, 0);
    EXPECT_GE(a->direction, 0);
    EXPECT_LT(a->direction, 32);

    // A third finds none: it stays and turns toward the danger; the action holds.
    HumanSoldier* third = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 0);
    HumanAI* ai3 = HumanAI_FromTask(third->human.pHumanAI);
    HumanAI_SquadCommand(&c, ai3);
    ASSERT_NE(HumanAI_GetDangerReaction(ai3), nullptr);
    EXPECT_EQ(HumanAI_GetDangerReaction(ai3)->cover, nullptr);
    for (int i = 0; i < 5; i++) Step(ai3);
    EXPECT_TRUE(TopIs(ai3, AIAction_SquadDangerReactionStart));
}

// A formation place that maps onto the leader's node ends at once and the member stays.
TEST_F(AISquadCommandTest, FormationPlaceOnTheLeadersNodeEndsAtOnce) {
    Node(1, Vec3d{0.0, 8.0 * ACTION_METRE, 0.0});
    Graph_CreateLink(&graph_->graph, 0, 1, 0);
    HumanSoldier* leaderSoldier = MakeSoldier(Vec3d{0.0, 8.0 * ACTION_METRE, 0.0}, 1);
    HumanAI* leader = HumanAI_FromTask(leaderSoldier->human.pHumanAI);
    SquadCommand c = Command(SQUADCOMMAND_FORMATION);
    c.leader = &leader->task;
    c.offset[1] = 0.25f * float(ACTION_METRE);  // a quarter metre ahead: still the leader's node
    ai_->nDestinationNode = 1;
    HumanAI_SquadCommand(&c, ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_SquadFormationPlaceStart));
    Step(ai_);
    EXPECT_FALSE(TopIs(ai_, AIAction_SquadFormationPlaceStart));
    EXPECT_EQ(ai_->nDestinationNode, ai_->nCurrentNodeIndex);

    // A dead leader ends it as well.
    leaderSoldier->human.isDead = 1;
    c.offset[1] = -8.0f * float(ACTION_METRE);
    HumanAI_SquadCommand(&c, ai_);
    Step(ai_);
    EXPECT_FALSE(TopIs(ai_, AIAction_SquadFormationPlaceStart));

    // An order cleared while it still waits to start lets go of the leader.
    leaderSoldier->human.isDead = 0;
    const int refs = QTaskRef_GetLiveCount();
    c.delay = 5;
    HumanAI_SquadCommand(&c, ai_);
    ASSERT_TRUE(TopIs(ai_, AIAction_SquadFormationPlaceStart));
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs + 1);
    HumanAI_ClearAllActions(ai_);
    EXPECT_EQ(QTaskRef_GetLiveCount(), refs);
}

// Orders without an action of their own.
TEST_F(AISquadCommandTest, TargetListAndUnknownOrdersBuildNoAction) {
    SquadCommand targets = Command(SQUADCOMMAND_TARGETLIST);
    ai_->isTargetList = 0;
    HumanAI_SquadCommand(&targets, ai_);
    EXPECT_EQ(ai_->isTargetList, 1);
    EXPECT_EQ(HumanAI_CountActions(ai_), 0);
    for (int32_t type : {0, 8, 14, -1, 1000}) {
        SquadCommand c = Command(type);
        HumanAI_SquadCommand(&c, ai_);
        EXPECT_EQ(HumanAI_CountActions(ai_), 0) << type;
    }
    // A check-position order without a node to go to ends at once.
    QTask* graph = ai_->pGraph;
    ai_->pGraph = nullptr;
    SquadCommand check = Command(SQUADCOMMAND_CHECKPOSITION, Vec3d{40960.0, 0.0, 0.0});
    HumanAI_SquadCommand(&check, ai_);
    EXPECT_EQ(HumanAI_CountActions(ai_), 0);
    ai_->pGraph = graph;
    HumanAI_SquadCommand(&check, ai_);
    EXPECT_TRUE(TopIs(ai_, AIAction_SquadCheckPositionStart));
}

// The go-to-node order is what the squad recognises as going to a node; activation likewise.
TEST_F(AISquadCommandTest, SquadRecognisesItsGoToNodeAndActivateOrders) {
    Node(1, Vec3d{0.0, 20.0 * ACTION_METRE, 0.0});
    Graph_CreateLink(&graph_->graph, 0, 1, 0);
    SquadCommand go = Command(SQUADCOMMAND_GOTONODE);
    go.node = 1;
    go.run = 1;
    HumanAI_SquadCommand(&go, ai_);
    EXPECT_EQ(HumanAI_IsGoingToNode(ai_), 1);
    EXPECT_EQ(HumanAI_IsActivating(ai_), 0);
    Step(ai_);
    EXPECT_EQ(HumanAI_IsGoingToNode(ai_), 1);
}

}  // namespace
