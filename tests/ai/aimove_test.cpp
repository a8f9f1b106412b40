// Movement over the navigation graph: routes searched once and followed node
// by node with their reservations, the standing node, legal nodes, death for
// want of a route, doors on the route, the cover and spread-node searches;
// and the movement and patrol actions with their natives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/aimove.h"
#include "ai/aimoveactions.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"
#include "ai/aigraph.h"
#include "ai/actionstack.h"
#include "ai_test_support.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "game/game.h"
#include "game/patrolpath.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "objects/levelobjects.h"
#include "script/script_expr.h"
#include "world/editrigidobj.h"

namespace {

// World units in a metre, so the 4 m between line nodes are 16384 units.
constexpr double kAIMoveMetre = 4096.0;
// The occupancy that one reservation puts on a node, in the same units as distance: 5 m.
constexpr float kAIMoveReserved = 20480.0f;

// The events brains receive, recorded in place of their own handler.
std::vector<AIEvent>& AIMoveReceived() {
    // One list for the whole program, kept between tests, so SetUp clears it before brains exist
    // to fill it.
    static std::vector<AIEvent> events;
    return events;
}
void AIMoveRecordEvent(QTask*, void* data) {
    // Copies the event, since the sender's is gone after the call. The position inside stays a
    // pointer to the sender's point, so tests may compare it with null but must not read through
    // it.
    if (data != nullptr) AIMoveReceived().push_back(*static_cast<const AIEvent*>(data));
}
int AIMoveCountEvents(int32_t code) {
    int n = 0;
    for (const AIEvent& e : AIMoveReceived()) n += e.type == code ? 1 : 0;
    return n;
}

// One node for MakeGraph. The criteria text is empty for a plain node and names the door criterion
// for a node beside a door.
struct AIMoveNodeSpec {
    Vec3d at;
    const char* criteria;
};

// Fixture for walking over small graphs. Brains decide and set input channels, while Step turns
// and moves the body in place of the human's own movement, so a route can be followed without
// physics. Graphs and patrol paths hang under root_, soldiers under level_.
class AIMoveTest : public aitest::AIWorldTest {
protected:
    void SetUp() override {
        AIWorldTest::SetUp();
        AIMoveReceived().clear();
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        // Swapping the handler for the whole brain type means that brains queue no events in these
        // tests; what they are sent is only recorded. A test that needs real event handling puts
        // the real handler back.
        TaskType_SetHandler(HumanAI_GetTypeID(), HumanAI_GetSendEventID(), AIMoveRecordEvent);
    }
    void TearDown() override {
        // The type's handler is shared by later tests, so the real one has to be restored before
        // the next fixture runs.
        TaskType_SetHandler(HumanAI_GetTypeID(), HumanAI_GetSendEventID(), HumanAI_SendEventHandler);
        Task_Delete(root_);
        // Ids are released after root_ and what hangs under it are gone, so that later tests can
        // define the same numbers again.
        for (int id : ids_) LevelQTaskID_ClearDefinedFlag(id);
        AIWorldTest::TearDown();
    }

    // An AI graph with a level id, its nodes (ids from 0) and links.
    AIGraph* MakeGraph(int levelId, const std::vector<AIMoveNodeSpec>& nodes,
                       const std::vector<std::pair<int, int>>& links) {
        // The graph gets its level id before soldiers are made, because a brain is given its graph
        // by that id.
        AIGraph* g = reinterpret_cast<AIGraph*>(Task_Create(AIGraph_GetTypeID(), root_, nullptr));
        LevelQTaskID_Define(&g->graph.task, levelId);
        ids_.push_back(levelId);
        for (size_t i = 0; i < nodes.size(); i++) {
            // Node creation takes a pointer to a point that is not const, so it gets a local copy
            // of the spec's position.
            Vec3d p = nodes[i].at;
            Graph_CreateNode(nodes[i].criteria, &g->graph, int32_t(i), &p, 0.0f, 1.0f, nullptr, 0.0f, 0);
        }
        for (const auto& [a, b] : links) Graph_CreateLink(&g->graph, a, b, 0);
        // Occupancy reads whichever graph was made last, so a test with several must look at them
        // in that order.
        graph_ = g;
        return g;
    }
    // A line of nodes 4 m apart along +x, linked in order.
    AIGraph* MakeLine(int levelId, int count, int doorFrom = -1) {
        std::vector<AIMoveNodeSpec> nodes;
        std::vector<std::pair<int, int>> links;
        for (int i = 0; i < count; i++) {
            // Marks the pair of nodes on either side of a door. With doorFrom 1 these are nodes 1
            // and 2, at 4 m and 8 m, which leaves the door's place at 6 m; the default -1 marks
            // none.
            const bool door = doorFrom >= 0 && (i == doorFrom || i == doorFrom + 1);
            nodes.push_back({Vec3d{4.0 * kAIMoveMetre * i, 0.0, 0.0}, door ? "NODECRITERIA_DOOR" : ""});
            if (i > 0) links.emplace_back(i - 1, i);
        }
        return MakeGraph(levelId, nodes, links);
    }

    // A soldier of team 1 in a squad, at a point facing +y, its brain on the graph.
    HumanAI* MakeSoldier(const Vec3d& at, int graphId, int brainId = -1) {
        // Each soldier gets a squad of its own, so a test can remove one soldier by deleting its
        // squad. The id list is handed on so that TearDown releases the brain's id too.
        return aitest::MakeSoldierBrain(Task_Create(AISquad_Type, level_, nullptr), at, graphId, brainId, &ids_);
    }

    // Returns the position itself and not a copy, so tests place a soldier by assigning to it.
    static Vec3d& Pos(HumanAI* ai) { return *Human_GetPosition(HumanAI_GetHuman(ai)); }
    float Occupancy(int node) const { return Graph_GetNode(node, &graph_->graph)->occupancy; }
    static const HumanAINodeReservation* First(HumanAI* ai) {
        // Null when there is no route left, which callers check before reading the next node.
        return List_IsEmpty(&ai->reservations) ? nullptr
                                               : reinterpret_cast<HumanAINodeReservation*>(List_Head(&ai->reservations));
    }

    // The body turns toward the first route entry (the human's own turning is not run here).
    static void FaceRoute(HumanAI* ai) {
        const HumanAINodeReservation* e = First(ai);
        if (e == nullptr) return;
        const Vec3d& p = Pos(ai);
        const double dx = e->position.x - p.x, dy = e->position.y - p.y, l = std::sqrt(dx * dx + dy * dy);
        // Standing exactly on the node gives no direction, and dividing by the zero length would
        // fill the matrix with invalid numbers, so the old facing is kept.
        if (l <= 0.0) return;
        const double fx = dx / l, fy = dy / l;
        Matrix33& m = *Human_GetOrientation(HumanAI_GetHuman(ai));
        Matrix_SetIdentity(&m);
        // Elements 1 and 4 hold the forward direction and 0 and 3 the one to its right. Toward +x,
        // with fx 1 and fy 0, forward becomes (1, 0) and right (0, -1); toward +y the result is
        // the identity.
        m.m[0] = float(fy);
        m.m[3] = float(-fx);
        m.m[1] = float(fx);
        m.m[4] = float(fy);
    }
    // One step: the action (or move) runs; a human asked to go forward walks up to
    // `stride` toward the first route entry. The position is logged.
    template <typename F>
    void Step(HumanAI* ai, F act, double stride = kAIMoveMetre) {
        FaceRoute(ai);
        // Channels are emptied before the brain acts, so a forward request left from the last step
        // cannot move the body in this one.
        std::memset(ai->avChannel, 0, sizeof(ai->avChannel));
        act();
        // Read again after the act, because the act may have started a route, moved on to the next
        // node or dropped the route.
        const HumanAINodeReservation* e = First(ai);
        if (ai->avChannel[4] > 0.0f && e != nullptr) {
            Vec3d& p = Pos(ai);
            const double dx = e->position.x - p.x, dy = e->position.y - p.y, dz = e->position.z - p.z;
            const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Cuts the move to one stride without overshooting. With 4 m to go and a stride of 1 m
            // the factor is 0.25; with half a metre left it is 1 and the body lands on the node. A
            // distance of 0 also takes the 1, so nothing is divided by zero.
            const double k = l > stride ? stride / l : 1.0;
            p = Vec3d{p.x + dx * k, p.y + dy * k, p.z + dz * k};
        }
        trail_.push_back(Pos(ai));
    }
    void UpdateSteps(HumanAI* ai, int steps) {
        for (int i = 0; i < steps; i++) Step(ai, [&] { HumanAI_UpdateActions(ai); });
    }

    // An action entry built as code builds one, offered to the AI.
    template <typename Args>
    AIActionEntry* Offer(HumanAI* ai, AIActionHandler start, const Args& args, int32_t flags = AIACTIONFLAG_NONE) {
        // Entry and record both come from the brain's pools. The record is zeroed before the
        // arguments are copied in, so no bytes from an earlier action remain behind them.
        AIActionEntry* entry = HumanAI_AllocAction(ai);
        AIActionRecord* record = HumanAI_TakeActionRecord(ai);
        std::memset(record->args, 0, sizeof(record->args));
        std::memcpy(record->args, &args, sizeof(args));
        entry->start = start;
        entry->record = record;
        entry->flags = flags;
        // The lowest priority number, as for the creation run, so no event outranks the action.
        entry->eventPriority = -1;
        HumanAI_OfferAction(ai, entry);
        // The action may already have ended inside the offer, as it does for a bad node, so
        // callers count the actions before they look into the entry.
        return entry;
    }

    // A patrol path with a level id: one command per (kind, parameter).
    PatrolPath* MakePath(int id, const std::vector<std::pair<int32_t, int32_t>>& commands) {
        PatrolPath* path = reinterpret_cast<PatrolPath*>(Task_Create(PatrolPath_Type, root_, nullptr));
        LevelQTaskID_Define(&path->base.obj.task, id);
        ids_.push_back(id);
        // Commands become children of the path in the order given, which is the order the patrol
        // follows. Each one is updated before the path itself, so the path sets itself up over
        // finished commands.
        for (const auto& [kind, parameter] : commands) {
            PatrolPathCommand* c = reinterpret_cast<PatrolPathCommand*>(
                Task_Create(PatrolPathCommand_Type, &path->base.obj.task, nullptr));
            c->command = kind;
            c->parameter = parameter;
            Task_SendEvent(&c->task, Param_GetUpdateInternalDataEvent(), nullptr);
        }
        Task_SendEvent(&path->base.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
        Task_SendEventNoArg(&path->base.obj.task, QTask_GetUpdateInternalDataAfterLoadEvent());
        return path;
    }

    QTask* root_ = nullptr;
    AIGraph* graph_ = nullptr;
    std::vector<int> ids_;
    // One position per Step, in order, for checking the way walked and not just its end.
    std::vector<Vec3d> trail_;
};

// --- Routes -------------------------------------------------------------------------------------

TEST_F(AIMoveTest, ARouteIsFollowedNodeByNodeWithItsReservations) {
    MakeLine(301, 4);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 301);
    ASSERT_EQ(ai->nCurrentNodeIndex, 0);
    // The first call searches the route and reserves the nodes ahead. Node 0, where the soldier
    // stands, is not among those checked.
    Step(ai, [&] { EXPECT_FALSE(HumanAI_MoveToNode(ai, 3)); });
    for (int node : {1, 2, 3}) EXPECT_FLOAT_EQ(Occupancy(node), kAIMoveReserved) << "node " << node << " reserved";
    std::vector<int> reached;
    bool arrived = false;
    // Stays -1 until node 2 is reached, then keeps the load of node 1 at that moment. If it were
    // read at the end, it could not show that the node was freed in passing.
    float passedOne = -1.0f;
    // The way is 12 m at up to 1 m a step, so 40 steps leave ample room and the limit just stops a
    // soldier that never arrives.
    for (int i = 0; i < 40 && !arrived; i++) {
        const int before = ai->nCurrentNodeIndex;
        Step(ai, [&] { arrived = HumanAI_MoveToNode(ai, 3); });
        if (ai->nCurrentNodeIndex != before) reached.push_back(ai->nCurrentNodeIndex);
        if (ai->nCurrentNodeIndex == 2 && passedOne < 0.0f) passedOne = Occupancy(1);
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(passedOne, 0.0f) << "a passed node carries nothing";
    // The logged positions run along the route: x never falls back, y and z stay on the line.
    for (size_t i = 1; i < trail_.size(); i++) {
        EXPECT_GE(trail_[i].x, trail_[i - 1].x);
        EXPECT_DOUBLE_EQ(trail_[i].y, 0.0);
    }
    // Arrival counts within 1228.8 units, or 0.3 m, so the end is checked with that tolerance.
    EXPECT_NEAR(Pos(ai).x, 12.0 * kAIMoveMetre, 1228.8);
    for (int node : {0, 1, 2}) EXPECT_FLOAT_EQ(Occupancy(node), 0.0f) << "node " << node;
    EXPECT_FLOAT_EQ(Occupancy(3), kAIMoveReserved) << "the node it stands on";
    // On arrival the route is empty, and what is left on node 3 is the reservation for standing
    // there.
    EXPECT_EQ(HumanAI_CountRouteEntries(ai), 0);
    EXPECT_EQ(ai->nDestinationNode, 3);
}

TEST_F(AIMoveTest, TheSameGoalEachStepSearchesOnlyOnce) {
    AIGraph* g = MakeLine(302, 4);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 302);
    // The counter runs on across tests, so the difference is compared and not the number itself.
    const int64_t searches = HumanAI_GetRouteSearchCount();
    Step(ai, [&] { HumanAI_MoveToNode(ai, 3); });
    // A shorter way appears; a second search would take it, the route already found does not.
    Graph_CreateLink(&g->graph, 0, 3, 0);
    std::vector<int> reached;
    bool arrived = false;
    for (int i = 0; i < 40 && !arrived; i++) {
        const int before = ai->nCurrentNodeIndex;
        Step(ai, [&] { arrived = HumanAI_MoveToNode(ai, 3); });
        if (ai->nCurrentNodeIndex != before) reached.push_back(ai->nCurrentNodeIndex);
    }
    EXPECT_TRUE(arrived);
    // The new link would lead straight from 0 to 3, so passing through 1 and 2 shows that the old
    // route was kept, and the count below confirms it.
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(HumanAI_GetRouteSearchCount() - searches, 1);
}

TEST_F(AIMoveTest, TheStandingNodeIsReachedAtOnceOnlyWithinItsBounds) {
    struct Case {
        const char* name;
        Vec3d offset;
        bool atOnce;
    };
    // The bounds are 0.3 m on x and on y, each taken by itself, and 2 m in height, limits
    // included. The second case sits on all three limits at once and still passes.
    const Case cases[] = {
        {"on the node", {0.0, 0.0, 0.0}, true},
        {"1228.8 off on x and y, 8192 up", {1228.8, -1228.8, 8192.0}, true},
        {"just past 1228.8 on x", {1230.0, 0.0, 0.0}, false},
        {"just past 1228.8 on y", {0.0, -1230.0, 0.0}, false},
        {"just past 8192 up", {0.0, 0.0, 8200.0}, false},
    };
    MakeLine(303, 2);
    for (const Case& c : cases) {
        HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 303);
        ASSERT_EQ(ai->nCurrentNodeIndex, 0) << c.name;
        // The soldier is made on the node first and moved afterwards, so node 0 stays its current
        // node while the body stands off it.
        Pos(ai) = c.offset;
        EXPECT_EQ(HumanAI_MoveToNode(ai, 0), c.atOnce) << c.name;
        if (!c.atOnce) {
            ASSERT_EQ(HumanAI_CountRouteEntries(ai), 1) << c.name << ": it walks to the node first";
            EXPECT_EQ(First(ai)->nodeId, 0) << c.name;
        }
        // Removes the soldier with its squad, so that the next case does not find another one
        // standing on the same node.
        Task_Delete(HumanAI_GetSquad(ai));
    }
}

TEST_F(AIMoveTest, ANewGoalBetweenTwoNodesStartsFromTheNearerAndDoesNotGoBack) {
    MakeLine(304, 4);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 304);
    // Stops in the step in which node 1 is reached, with the rest of the route to node 3 still
    // ahead.
    for (int i = 0; i < 20 && ai->nCurrentNodeIndex != 1; i++) Step(ai, [&] { HumanAI_MoveToNode(ai, 3); });
    ASSERT_EQ(ai->nCurrentNodeIndex, 1);
    ASSERT_EQ(ai->uselegalnodes, 1);
    // Past node 1 the soldier may count as being on the link between 1 and 2, and these two are
    // the nodes from which a new route may start.
    EXPECT_EQ(ai->legalnode1, 1);
    EXPECT_EQ(ai->legalnode2, 2);
    // An empty act with stride 0 turns the body toward the next node without moving it.
    Step(ai, [] {}, 0.0);
    // The body stands about 6.5 m along the line, some 1.5 m short of node 2. The goal is node 0,
    // which is 4 m from node 1 and 8 m from node 2, so what is compared is the distance from the
    // goal and not from the body.
    Pos(ai).x += 2.5 * kAIMoveMetre;  // on the way: nearer node 2
    HumanAI_MoveToNode(ai, 0);
    EXPECT_EQ(ai->nCurrentStartNode, 1) << "node 1 lies nearer node 0 than node 2 does";
    ASSERT_NE(First(ai), nullptr);
    EXPECT_EQ(First(ai)->nodeId, 0) << "the entry of the start node is dropped";
}

TEST_F(AIMoveTest, AGoalWithoutARouteKillsTheSoldierAndANodeOutsideTheGraphDoesNot) {
    // Node 2 exists but has no link, so it is a valid goal that cannot be reached, unlike node 77,
    // which does not exist.
    MakeGraph(305, {{{0, 0, 0}, ""}, {{4 * kAIMoveMetre, 0, 0}, ""}, {{8 * kAIMoveMetre, 0, 0}, ""}}, {{0, 1}});
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 305);
    Human* h = HumanAI_GetHuman(ai);
    h->damage.maxDamage = 100.0f;
    // Tried before the unreachable goal, because that one kills the soldier.
    EXPECT_TRUE(HumanAI_MoveToNode(ai, 77)) << "no such node: nothing to walk to";
    EXPECT_LT(h->damage.damage, h->damage.maxDamage);
    EXPECT_FALSE(HumanAI_MoveToNode(ai, 2));
    // The damage is the soldier's maximum plus one, 100 + 1, which is enough to be dead whatever
    // the maximum.
    EXPECT_FLOAT_EQ(h->damage.damage, 101.0f);
    EXPECT_TRUE(Human_IsDead(h));
}

// A script that answers a gunshot with AIAction_MoveToEvent(1, 0): the soldier runs the route to
// the node nearest the shot, its reserved nodes carrying 20480 until passed.
TEST_F(AIMoveTest, AScriptMovesTheSoldierToAGunshotAlongTheRoute) {
    // The recorder would swallow the gunshot, so this test needs the brain's real handler. It is
    // put back before the soldier is made.
    TaskType_SetHandler(HumanAI_GetTypeID(), HumanAI_GetSendEventID(), HumanAI_SendEventHandler);
    AIMoveActions_RegisterNatives();
    std::filesystem::create_directories("AI");
    // The creation run has no event to move to; the gunshot's run has.
    std::ofstream("AI/61.qsc") << "AIAction_MoveToEvent(1, 0);\n";
    MakeLine(312, 4);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 312, 61);
    ASSERT_NE(ai->pScript, nullptr);
    HumanAI_SetEventPriority(ai, AIEVENT_GUNSHOT);
    // Sends the brain its whole run event instead of one action update, so events, script and
    // actions work together. The forward request is read from avLastChannel here, and the body
    // moves along x alone, since the line has no other extent.
    auto run = [&] {
        FaceRoute(ai);
        Task_SendEventNoArg(&ai->task, QTASK_EVENT_RUN);
        step_++;
        const HumanAINodeReservation* e = First(ai);
        if (ai->avLastChannel[4] > 0.0f && e != nullptr) {
            Vec3d& p = Pos(ai);
            const double dx = e->position.x - p.x, l = std::fabs(dx);
            p.x += l > kAIMoveMetre ? (dx > 0 ? kAIMoveMetre : -kAIMoveMetre) : dx;
        }
    };
    run();
    // Half a metre beside the line at 12 m, so node 3 is the nearest node and the soldier stops
    // there and not at the shot itself.
    const Vec3d shot{12.0 * kAIMoveMetre, 0.5 * kAIMoveMetre, 0.0};
    AIEvent gunshot{};
    gunshot.type = AIEVENT_GUNSHOT;
    gunshot.team = 2;
    gunshot.range = 409600.0f;
    gunshot.position = &shot;
    HumanAI_SendEvent(&ai->task, &gunshot);
    // This run handles the gunshot and lets the script push the move; the route is checked after
    // the next one.
    run();
    ASSERT_GE(HumanAI_CountActions(ai), 1) << "the script queued the move";
    std::vector<int> reached;
    std::vector<float> passed;
    for (int i = 0; i < 60 && HumanAI_CountActions(ai) > 0; i++) {
        const int before = ai->nCurrentNodeIndex;
        // The first run of the loop is the one after which the route must be reserved, so the
        // nodes ahead are checked here, before any of them is passed.
        if (i == 0) {
            run();
            for (int node : {1, 2, 3}) EXPECT_FLOAT_EQ(Occupancy(node), kAIMoveReserved) << "node " << node;
            continue;
        }
        run();
        if (ai->nCurrentNodeIndex != before) {
            reached.push_back(ai->nCurrentNodeIndex);
            // Node 0 is left out because it was the start and no part of the route. The two values
            // kept are the loads of nodes 1 and 2 just after each was left.
            if (before > 0) passed.push_back(Occupancy(before));
        }
    }
    AIMoveActions_RemoveNatives();
    EXPECT_EQ(reached, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(passed, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(HumanAI_CountActions(ai), 0);
    EXPECT_NEAR(Pos(ai).x, 12.0 * kAIMoveMetre, 1228.8);
}

// --- Doors --------------------------------------------------------------------------------------

TEST_F(AIMoveTest, AClosedDoorIsOpenedAndWaitedForAClosingOneFlippedAgainAndHeldAsTheAIPasses) {
    MakeLine(306, 4, 1);
    Door* door = reinterpret_cast<Door*>(Task_Create(Door_Type, level_, nullptr));
    QTask* doorTask = reinterpret_cast<QTask*>(door);
    door->startPosition = Vec3d{6.0 * kAIMoveMetre, 0.0, 0.0};
    Task_SendEvent(doorTask, Param_GetUpdateInternalDataEvent(), nullptr);
    // The door stands midway between its two nodes, 2 m from each, and its place is written
    // directly so that the query below can find it.
    reinterpret_cast<QObj*>(doorTask)->position = Vec3d{6.0 * kAIMoveMetre, 0.0, 0.0};
    ASSERT_EQ(Door_GetState(doorTask), DOOR_STATE_CLOSED);
    // Asks from the place of node 1 what can be activated there. This checks the layout first, so
    // a later failure is about the movement and not about the door's place.
    HumanAIFindActivateQuery query{Vec3d{4.0 * kAIMoveMetre, 0.0, 0.0}, -1.0, nullptr};
    HumanAIFindActivate(&query);
    ASSERT_EQ(query.result, doorTask) << "the door answers at the door node 2 m before it";

    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 306);
    auto move = [&] { HumanAI_MoveToNode(ai, 3); };
    // Ends when the soldier is at the door node and has asked for the door. The door gets no run
    // event in this test, so the request stays visible, and the test sets the door's later states
    // by hand.
    for (int i = 0; i < 20 && !(HumanAI_IsAtPoint(ai, Vec3d{4.0 * kAIMoveMetre, 0, 0}) && door->isOpenDoorChanged); i++) {
        Step(ai, move);
    }
    EXPECT_EQ(door->isOpenDoor, 1) << "the closed door is asked to open";
    EXPECT_EQ(door->isOpenDoorChanged, 1);
    ASSERT_EQ(First(ai)->kind, HUMANAI_ROUTE_DOOR);
    const Vec3d waiting = Pos(ai);
    // Opening: the AI waits facing the door, asking nothing more of it.
    door->isClosed = 0;
    // Not closed any more, yet still at position 0, the door counts as opening. With the request
    // flag cleared, another request in the next five steps would show.
    door->isOpenDoorChanged = 0;
    for (int i = 0; i < 5; i++) Step(ai, move);
    EXPECT_EQ(Pos(ai).x, waiting.x);
    EXPECT_EQ(door->isOpenDoorChanged, 0);
    EXPECT_FLOAT_EQ(ai->avChannel[4], 0.0f) << "no step forward while waiting";
    // Closing: flipped again.
    door->isOpenDoor = 0;
    Step(ai, move);
    // The door was set to close, so the soldier turns the request back to open and goes on waiting
    // in the same place.
    EXPECT_EQ(door->isOpenDoor, 1);
    EXPECT_EQ(door->isOpenDoorChanged, 1);
    EXPECT_EQ(Pos(ai).x, waiting.x);
    // Open: held 300 steps as the AI passes on.
    door->isOpen = 1;
    // Fully open needs the position at 1 as well as the flag, so both are set.
    door->vRealPos = 1.0f;
    Step(ai, move);
    // The hold keeps the door from closing on the soldier, and it is set in the step that lets him
    // pass.
    EXPECT_EQ(door->nHoldCount, 300);
    bool arrived = false;
    for (int i = 0; i < 20 && !arrived; i++) Step(ai, [&] { arrived = HumanAI_MoveToNode(ai, 3); });
    EXPECT_TRUE(arrived);
    Task_Delete(doorTask);
}

TEST_F(AIMoveTest, ADoorIsStoppedOnlyWhenItStopsOnCollisionIsHeldAndIsNotOpen) {
    struct Case {
        uint8_t stopOnCollision;
        int32_t hold;
        bool open;
        bool stopped;
    };
    // The first case meets all three conditions, and each of the others breaks exactly one of
    // them.
    const Case cases[] = {
        {1, 10, false, true}, {0, 10, false, false}, {1, 0, false, false}, {1, 10, true, false},
    };
    QTask* task = Task_Create(Door_Type, level_, nullptr);
    Door* door = reinterpret_cast<Door*>(task);
    for (const Case& c : cases) {
        door->isStopOnCollision = c.stopOnCollision;
        door->nHoldCount = c.hold;
        door->isOpen = c.open ? 1 : 0;
        // Flags and position are set to agree, so a case is plainly open or plainly closed and not
        // somewhere between.
        door->isClosed = c.open ? 0 : 1;
        door->vRealPos = c.open ? 1.0f : 0.0f;
        EXPECT_EQ(Door_IsStopped(task), c.stopped) << int(c.stopOnCollision) << " " << c.hold << " " << c.open;
    }
    EXPECT_FALSE(Door_IsStopped(level_)) << "what is no door";
    // A held door asked to open keeps its opening, counting its hold down.
    door->isOpen = 0;
    door->isClosed = 1;
    door->vRealPos = 0.0f;
    door->isOpenDoor = 1;
    door->isOpenDoorChanged = 1;
    // The door still stops on collision, as the last case left it, so with a hold it counts as
    // stopped. One run therefore takes the request and counts the hold from 300 to 299, while the
    // position stays at 0.
    door->nHoldCount = 300;
    Task_SendEventNoArg(task, QTASK_EVENT_RUN);
    EXPECT_EQ(Door_GetState(task), DOOR_STATE_OPENING);
    EXPECT_EQ(door->vRealPos, 0.0f);
    EXPECT_EQ(door->isOpenDoorChanged, 0);
    EXPECT_EQ(door->nHoldCount, 299);
    Task_Delete(task);
}

// --- Cover and spread nodes ---------------------------------------------------------------------

TEST_F(AIMoveTest, TheCoverSearchVisitsAtMostTwoEntriesACallAndStartsOverAtTheEnd) {
    // Five cover nodes around the AI; only the last covers from the threat 10 m along +x.
    std::vector<AIMoveNodeSpec> nodes;
    // Node 0 is the soldier's place and the others follow at 1 m each along +y. The threat lies to
    // the side, so the sector toward it differs from node to node.
    for (int i = 0; i < 6; i++) nodes.push_back({Vec3d{0.0, 1.0 * kAIMoveMetre * i, 0.0}, ""});
    AIGraph* g = MakeGraph(307, nodes, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
    const Vec3d threat{10.0 * kAIMoveMetre, 0.0, 0.0};
    std::vector<CoverRecord*> covers;
    for (int i = 1; i <= 5; i++) {
        auto* c = static_cast<CoverRecord*>(Mem_Alloc(alignof(CoverRecord), sizeof(CoverRecord)));
        // A zeroed record covers from no sector and is not taken, so it can be visited but not
        // chosen.
        std::memset(c, 0, sizeof(*c));
        c->nodeId = i;
        List_AddTail(&c->link, &g->covers);
        covers.push_back(c);
    }
    Vec3d nodePos;
    Graph_GetNodeWorldPos(Graph_GetNode(5, &g->graph), &nodePos);
    // The sector is worked out from node 5 toward the threat, and its mask is set, which makes
    // this last record the one that fits.
    covers[4]->masks[AIGraph_CoverSector(&threat, &nodePos)] = 1;
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 307);
    std::vector<bool> answers;
    // The first call sets the search up, the second and third visit two records each, and the
    // fourth reaches the fifth record. Spreading the work this way keeps a long list from costing
    // much in one step.
    for (int i = 0; i < 4; i++) answers.push_back(HumanAI_FindCover(ai, &threat));
    EXPECT_EQ(answers, (std::vector<bool>{false, false, false, true})) << "start, 2 + 2 entries, then the fifth";
    EXPECT_EQ(ai->cover.node, 5);
    EXPECT_EQ(ai->cover.state, 2);
    EXPECT_TRUE(covers[4]->flags & AIGRAPH_COVER_TAKEN);
    EXPECT_TRUE(HumanAI_FindCover(ai, &threat)) << "found stays found";

    // Taken now, it is passed over: the search reaches the end and starts over.
    ai->cover.state = 0;
    std::vector<int> states;
    for (int i = 0; i < 6; i++) {
        HumanAI_FindCover(ai, &threat);
        states.push_back(ai->cover.state);
    }
    EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 1, 0, 1}))
        << "start, 2, 2, the taken one (a call of its own), the end of the list, start again";
}

TEST_F(AIMoveTest, ASpreadNodeIsNeverOneAnotherLivingAIStandsOnOrHeadsFor) {
    // A star: node 0 in the middle, six nodes 3 m around it.
    std::vector<AIMoveNodeSpec> nodes{{{0, 0, 0}, ""}};
    std::vector<std::pair<int, int>> links;
    for (int i = 1; i <= 6; i++) {
        // Steps of 60 degrees put the six nodes evenly on a circle of 3 m, each linked to the
        // middle alone.
        const double a = i * MATH_PI / 3.0;
        nodes.push_back({Vec3d{3 * kAIMoveMetre * std::cos(a), 3 * kAIMoveMetre * std::sin(a), 0.0}, ""});
        links.emplace_back(0, i);
    }
    MakeGraph(308, nodes, links);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 308);
    Vec3d on1;
    Graph_GetNodeWorldPos(Graph_GetNode(1, &graph_->graph), &on1);
    HumanAI* standing = MakeSoldier(on1, 308);
    ASSERT_EQ(standing->nCurrentNodeIndex, 1);
    HumanAI* heading = MakeSoldier(on1, 308);
    heading->nDestinationNode = 2;
    // Without a current node this soldier counts only through its goal, node 2, so the two reasons
    // for avoiding a node are tested apart.
    heading->nCurrentNodeIndex = -1;
    Vec3d on3;
    Graph_GetNodeWorldPos(Graph_GetNode(3, &graph_->graph), &on3);
    HumanAI* dead = MakeSoldier(on3, 308);
    HumanAI_GetHuman(dead)->isDead = 1;
    // One slot per node of the star, 0 to 6.
    std::vector<int> picked(7, 0);
    // A fixed start makes the picks the same in each run, so the check that node 3 turns up at
    // least once cannot fail by chance.
    Random_Seed(Game_GetLevelRandom());
    for (int i = 0; i < 200; i++) {
        // The goal is set back to the node it stands on, so each of the 200 picks starts from the
        // same arrived state.
        ai->nDestinationNode = ai->nCurrentNodeIndex;
        HumanAI_PickSpreadNode(ai);
        // A pick may leave no node, so the index is checked before it is used for counting.
        if (ai->nDestinationNode >= 0 && ai->nDestinationNode < 7) picked[size_t(ai->nDestinationNode)]++;
    }
    EXPECT_EQ(picked[1], 0) << "another AI stands there";
    EXPECT_EQ(picked[2], 0) << "another AI heads there";
    EXPECT_GT(picked[3], 0) << "a dead soldier's node is free";
}

TEST_F(AIMoveTest, AnArrivedAIMovesOnOnlyWhenAnotherArrivedOneStandsWithinAMetre) {
    struct Case {
        const char* name;
        double otherX;       // metres from the AI, along +y
        bool otherArrived;
        bool movesOn;
    };
    const Case cases[] = {
        {"an arrived AI 0.9 m away", 0.9, true, true},
        {"an arrived AI 1 m away", 1.0, true, true},
        {"an AI 0.9 m away still under way", 0.9, false, false},
        {"an arrived AI 1.1 m away", 1.1, true, false},
    };
    // The further nodes lie at least 4 m away on the other side, so both soldiers have node 0 as
    // their nearest.
    std::vector<AIMoveNodeSpec> nodes{{{0, 0, 0}, ""}};
    std::vector<std::pair<int, int>> links;
    for (int i = 1; i <= 4; i++) {
        nodes.push_back({Vec3d{3 * kAIMoveMetre * i, -3 * kAIMoveMetre, 0.0}, ""});
        links.emplace_back(0, i);
    }
    MakeGraph(314, nodes, links);
    for (const Case& c : cases) {
        HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 314);
        HumanAI* other = MakeSoldier(Vec3d{0.0, c.otherX * kAIMoveMetre, 0.0}, 314);
        // Having arrived means that goal and current node are the same. The second soldier is
        // given goal 3 instead when it should count as still walking.
        ai->nDestinationNode = ai->nCurrentNodeIndex;
        other->nDestinationNode = c.otherArrived ? other->nCurrentNodeIndex : 3;
        Random_Seed(Game_GetLevelRandom());  // the spread search's coin tosses, the same every run
        EXPECT_EQ(HumanAI_AvoidCrowding(ai), c.movesOn) << c.name;
        if (c.movesOn) {
            EXPECT_NE(ai->nDestinationNode, ai->nCurrentNodeIndex) << c.name;
        } else {
            EXPECT_EQ(ai->nDestinationNode, ai->nCurrentNodeIndex) << c.name;
        }
        // Both squads go, since a soldier left behind would crowd the next case.
        Task_Delete(HumanAI_GetSquad(ai));
        Task_Delete(HumanAI_GetSquad(other));
    }
}

// --- Actions --------------------------------------------------------------------------------------

TEST_F(AIMoveTest, WalkAndRunToANodeFinishOnArrivalAndAtOnceForNoNode) {
    MakeLine(309, 3);
    struct Case {
        const char* name;
        AIActionHandler start;
        int32_t node;
        bool runs;
    };
    const Case cases[] = {
        {"walk to node 2", AIAction_WalkToNodeStart, 2, true},
        {"run to node 2", AIAction_RunToNodeStart, 2, true},
        {"walk to a node outside the graph", AIAction_WalkToNodeStart, 40, false},
        {"run to a negative node", AIAction_RunToNodeStart, -3, false},
    };
    for (const Case& c : cases) {
        HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 309);
        Offer(ai, c.start, AIMoveToNodeArgs{c.node});
        // A node that does not exist ends the action inside the offer, so the count is 0 before a
        // single step and the loop below is skipped.
        EXPECT_EQ(HumanAI_CountActions(ai), c.runs ? 1 : 0) << c.name;
        int steps = 0;
        // Node 2 is 8 m away at up to 1 m a step, so the limit of 40 is reached only if the action
        // does not end.
        while (HumanAI_CountActions(ai) > 0 && steps < 40) {
            UpdateSteps(ai, 1);
            steps++;
        }
        EXPECT_EQ(HumanAI_CountActions(ai), 0) << c.name;
        if (c.runs) {
            EXPECT_EQ(ai->nCurrentNodeIndex, c.node) << c.name;
        }
        Task_Delete(HumanAI_GetSquad(ai));
    }
}

TEST_F(AIMoveTest, PanicFleesThirtyMetresFromANearEventAndIgnoresAFarOne) {
    std::vector<AIMoveNodeSpec> nodes;
    // Nodes 1 to 10 run along -x and 11 to 20 along +x, 5 m apart, with node 0 in the middle. Node
    // 6 is therefore at -30 m, the place to flee to from an event on the +x side.
    for (int i = 0; i <= 10; i++) nodes.push_back({Vec3d{-5.0 * kAIMoveMetre * i, 0.0, 0.0}, ""});
    for (int i = 1; i <= 10; i++) nodes.push_back({Vec3d{5.0 * kAIMoveMetre * i, 0.0, 0.0}, ""});
    std::vector<std::pair<int, int>> links;
    for (int i = 1; i <= 10; i++) links.emplace_back(i - 1, i);
    // Joins the second arm to the middle; without this link the two arms would be separate graphs.
    links.emplace_back(0, 11);
    for (int i = 12; i <= 20; i++) links.emplace_back(i - 1, i);
    MakeGraph(310, nodes, links);
    struct Case {
        const char* name;
        double eventX;
        int fleeNode;  // -1: the action ends at its start
    };
    const Case cases[] = {
        {"an event 10 m along +x: flee to the node 30 m along -x", 10.0, 6},
        {"an event 30 m away still counts", 30.0, 6},
        {"an event 31 m away", 31.0, -1},
    };
    for (const Case& c : cases) {
        HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 310);
        // With the eye at the origin the event's distance is its x value alone, so 30 m is the
        // exact limit, which still counts, and 31 m is beyond it.
        ai->tEyePosition = Vec3d{0.0, 0.0, 0.0};
        AIRunPanickingArgs args{};
        args.position = Vec3d{c.eventX * kAIMoveMetre, 0.0, 0.0};
        AIActionEntry* entry = Offer(ai, AIAction_RunPanickingStart, args);
        if (c.fleeNode < 0) {
            EXPECT_EQ(HumanAI_CountActions(ai), 0) << c.name;
        } else {
            ASSERT_EQ(HumanAI_CountActions(ai), 1) << c.name;
            // The action keeps its chosen node in its own record, which can be read only while the
            // action is on the stack, hence the count before it.
            EXPECT_EQ(reinterpret_cast<AIRunPanickingArgs*>(entry->record->args)->fleeNode, c.fleeNode) << c.name;
        }
        Task_Delete(HumanAI_GetSquad(ai));
    }
}

TEST_F(AIMoveTest, RunToCoverWithoutCoverEndsAfter90StepsInItsPosture) {
    MakeLine(311, 2);
    struct Case {
        int32_t posture;
        int channel;  // the AI channel held, -1 none
    };
    for (const Case& c : {Case{0, AICHANNEL_PRONE}, Case{1, AICHANNEL_CROUCH}, Case{2, -1}}) {
        HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 311);
        AIRunToCoverArgs args{};
        args.posture = c.posture;
        args.threat = Vec3d{10 * kAIMoveMetre, 0, 0};
        Offer(ai, AIAction_RunToCoverStart, args);
        int steps = 0;
        // The graph has no cover records, so the search cannot succeed and time alone ends the
        // action.
        while (HumanAI_CountActions(ai) > 0 && steps < 200) {
            Step(ai, [&] { HumanAI_UpdateActions(ai); });
            steps++;
            if (HumanAI_CountActions(ai) > 0 && c.channel >= 0) {
                // The posture is held on an AI channel that is mapped to an input of the human. A
                // negative index means there is no such input, and then there is nothing to check.
                const int input = HumanAI_GetChannelIndex(ai, c.channel);
                if (input >= 0) {
                    EXPECT_FLOAT_EQ(ai->avChannel[input], 1.0f) << "posture " << c.posture;
                }
            }
        }
        // 90 steps of waiting and the one in which the action sees its time is up and ends.
        EXPECT_EQ(steps, 91) << "posture " << c.posture;
        Task_Delete(HumanAI_GetSquad(ai));
    }
}

TEST_F(AIMoveTest, RunToCoverRunsToTheCoverNodeAndEndsFacingTheThreat) {
    AIGraph* g = MakeLine(313, 4);
    // The threat is straight along +y from node 1 at 4 m, so a soldier on that node who looks
    // along +y faces it.
    const Vec3d threat{4.0 * kAIMoveMetre, 10.0 * kAIMoveMetre, 0.0};
    auto* cover = static_cast<CoverRecord*>(Mem_Alloc(alignof(CoverRecord), sizeof(CoverRecord)));
    std::memset(cover, 0, sizeof(*cover));
    cover->nodeId = 1;
    Vec3d nodePos;
    Graph_GetNodeWorldPos(Graph_GetNode(1, &g->graph), &nodePos);
    // The cover must protect from the side of the threat as seen from the node, so the sector is
    // computed from both points and not written as a number.
    cover->masks[AIGraph_CoverSector(&threat, &nodePos)] = 1;
    List_AddTail(&cover->link, &g->covers);
    HumanAI* ai = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 313);
    Matrix_SetIdentity(&ai->tEyeOrientation);  // the eye looks along +y, toward the threat's side
    AIRunToCoverArgs args{};
    args.posture = 0;
    args.threat = threat;
    Offer(ai, AIAction_RunToCoverStart, args);
    int steps = 0;
    while (HumanAI_CountActions(ai) > 0 && steps < 200) {
        Step(ai, [&] { HumanAI_UpdateActions(ai); });
        // Step moves the body alone, so the eye is brought along by hand; otherwise it would stay
        // at the start and give the wrong direction to the threat.
        ai->tEyePosition = Pos(ai);
        steps++;
    }
    EXPECT_LT(steps, 91) << "ended at the cover, not by running out of time";
    EXPECT_EQ(ai->nCurrentNodeIndex, 1);
    EXPECT_EQ(ai->cover.state, 0) << "the search is over on arrival";
    EXPECT_TRUE(cover->flags & AIGRAPH_COVER_TAKEN) << "taken until a route is searched from it";
}

// --- Patrols ---------------------------------------------------------------------------------------

class AIMovePatrolTest : public AIMoveTest {
protected:
    HumanAI* Patroller() {
        MakeLine(320, 4);
        return MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 320);
    }
    // The patrol's command after each step: its (kind, parameter); (-9, -9) without cursor.
    std::pair<int, int> Current(HumanAI* ai) {
        // The patrols form a stack of cursors and the top one is the patrol under way. The pair
        // (-9, -9) matches no command of the tests.
        if (ai->nPatrolPathStackPos <= 0) return {-9, -9};
        const PatrolPathCommand* c = ai->patrol[ai->nPatrolPathStackPos - 1].cursor.current;
        return c != nullptr ? std::pair<int, int>{c->command, c->parameter} : std::pair<int, int>{-9, -9};
    }
};

TEST_F(AIMovePatrolTest, WalkToOneAndTwoLoopsWithOneEventPerCommand) {
    HumanAI* ai = Patroller();
    MakePath(400, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}});
    // The arguments begin with the path's id and the index of the first command.
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{400, 0, 0});
    ASSERT_EQ(ai->nPatrolPathStackPos, 1);
    std::vector<int> nodes;
    int processed = 0;
    for (int i = 0; i < 80 && nodes.size() < 4; i++) {
        // Comparing the count before and after one step ties each event to the step that raised
        // it, and so to the node where the soldier stood.
        const int before = AIMoveCountEvents(AIEVENT_PATROLCOMMANDPROCESSED);
        UpdateSteps(ai, 1);
        const int now = AIMoveCountEvents(AIEVENT_PATROLCOMMANDPROCESSED);
        EXPECT_LE(now - before, 1) << "one event a step at most";
        if (now > before) {
            nodes.push_back(ai->nCurrentNodeIndex);
            processed++;
        }
    }
    // After the last command the path begins again at the first, so four events are enough to see
    // two rounds.
    EXPECT_EQ(nodes, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(processed, 4);
    for (const AIEvent& e : AIMoveReceived()) {
        // Other events may be recorded as well; the checks below are for this code, which is sent
        // bare, without flags or a place.
        if (e.type != AIEVENT_PATROLCOMMANDPROCESSED) continue;
        EXPECT_EQ(e.team, 0);
        EXPECT_EQ(e.flags, 0);
        EXPECT_EQ(e.position, nullptr);
    }
}

TEST_F(AIMovePatrolTest, CommandsThatPassAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> commands;
        std::pair<int, int> after;  // the command after one step
        int events;                 // AIEVENT_PATROLCOMMANDPROCESSED raised in that step
    };
    // Looking at a node is held when a WALKTO follows but passed when a DELAY follows, so the
    // result depends on the next command and not on the look alone.
    const Case cases[] = {
        {"LOOKATNODE then DELAY goes straight to the delay",
         {{PATROLPATHCOMMAND_LOOKATNODE, 3}, {PATROLPATHCOMMAND_DELAY, 30}},
         {PATROLPATHCOMMAND_DELAY, 30},
         1},
        {"SETSPEED is passed at once",
         {{PATROLPATHCOMMAND_SETSPEED, 20}, {PATROLPATHCOMMAND_DELAY, 30}},
         {PATROLPATHCOMMAND_DELAY, 30},
         1},
        {"LOOKATNODE of a missing node is passed at once",
         {{PATROLPATHCOMMAND_LOOKATNODE, 99}, {PATROLPATHCOMMAND_WALKTO, 2}},
         {PATROLPATHCOMMAND_WALKTO, 2},
         1},
        {"CROUCH is passed at once", {{PATROLPATHCOMMAND_CROUCH, 0}, {PATROLPATHCOMMAND_DELAY, 30}},
         {PATROLPATHCOMMAND_DELAY, 30}, 1},
        {"LOOKATNODE then WALKTO waits facing",
         {{PATROLPATHCOMMAND_LOOKATNODE, 3}, {PATROLPATHCOMMAND_WALKTO, 2}},
         {PATROLPATHCOMMAND_LOOKATNODE, 3},
         0},
    };
    int id = 410;
    for (const Case& c : cases) {
        HumanAI* ai = Patroller();
        MakePath(id, c.commands);
        Offer(ai, AIAction_PatrolStart, AIPatrolArgs{id, 0, 0});
        // Cleared after the offer, so just the events of the one step below are counted.
        AIMoveReceived().clear();
        UpdateSteps(ai, 1);
        EXPECT_EQ(Current(ai), c.after) << c.name;
        EXPECT_EQ(AIMoveCountEvents(AIEVENT_PATROLCOMMANDPROCESSED), c.events) << c.name;
        Task_Delete(HumanAI_GetSquad(ai));
        // The next case makes a graph with the same id 320, so the old graph and path go first.
        // The soldier is deleted before them because its brain stands on that graph.
        Task_Delete(root_);
        root_ = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        id++;
    }
}

TEST_F(AIMovePatrolTest, RestartingTheRunningPathContinuesAtItsCurrentCommand) {
    HumanAI* ai = Patroller();
    MakePath(430, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_WALKTO, 2}, {PATROLPATHCOMMAND_WALKTO, 3}});
    // The first patrol has to be pushable, so that a second one can be offered while it is still
    // on the stack.
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{430, 0, 0}, AIACTIONFLAG_PUSHABLE);
    for (int i = 0; i < 40 && AIMoveCountEvents(AIEVENT_PATROLCOMMANDPROCESSED) < 1; i++) UpdateSteps(ai, 1);
    ASSERT_EQ(Current(ai), (std::pair<int, int>{PATROLPATHCOMMAND_WALKTO, 2}));
    // The start index 0 would lead back to WALKTO 1, so staying on WALKTO 2 shows that the running
    // cursor was found and used again.
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{430, 0, 0});
    EXPECT_EQ(Current(ai), (std::pair<int, int>{PATROLPATHCOMMAND_WALKTO, 2})) << "not back to the start index";
    EXPECT_EQ(ai->nPatrolPathStackPos, 1) << "the same cursor";
}

TEST_F(AIMovePatrolTest, AnUnknownPathFinishesAtTheStartAndQuitEndsThePatrol) {
    HumanAI* ai = Patroller();
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{499, 0, 0});
    // With no path under this id the action ends in its start, before it has put a cursor on the
    // stack, so there is none to take off.
    EXPECT_EQ(HumanAI_CountActions(ai), 0);
    EXPECT_EQ(ai->nPatrolPathStackPos, 0);
    MakePath(440, {{PATROLPATHCOMMAND_CROUCH, 0}, {PATROLPATHCOMMAND_QUIT, 0}});
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{440, 0, 0});
    EXPECT_EQ(ai->nPatrolPathStackPos, 1);
    // One step passes CROUCH and the next handles QUIT, which ends the action.
    UpdateSteps(ai, 2);
    EXPECT_EQ(HumanAI_CountActions(ai), 0);
    EXPECT_EQ(ai->nPatrolPathStackPos, 0) << "the end handler pops the cursor";
}

TEST_F(AIMovePatrolTest, AfterTheTailRanOnceThePatrolStaysOnItsLastCommandSilently) {
    HumanAI* ai = Patroller();
    MakePath(450, {{PATROLPATHCOMMAND_WALKTO, 1}, {PATROLPATHCOMMAND_END, 0}, {PATROLPATHCOMMAND_WALKTO, 2}});
    Offer(ai, AIAction_PatrolStart, AIPatrolArgs{450, 0, 0});
    // Far more steps than the 8 m to node 2 need, so the patrol has long been standing on its last
    // command when it is checked.
    UpdateSteps(ai, 60);
    EXPECT_EQ(AIMoveCountEvents(AIEVENT_PATROLCOMMANDPROCESSED), 1) << "WALKTO 1 only; WALKTO 2 has no next";
    EXPECT_EQ(Current(ai), (std::pair<int, int>{PATROLPATHCOMMAND_WALKTO, 2}));
    EXPECT_EQ(ai->nCurrentNodeIndex, 2);
    // Unlike QUIT, running out of commands does not end the action: it stays on the stack and
    // holds the soldier at node 2.
    EXPECT_EQ(HumanAI_CountActions(ai), 1);
}

}  // namespace

// --- Natives ---------------------------------------------------------------------------------------

namespace {

// What one native call queued during a run on a gunshot-like event at (8 m, 0, 0).
struct AIMoveQueued {
    // The defaults stand for nothing queued. If several entries are queued, count tells how many
    // and the other fields describe the last one.
    int count = 0;
    AIActionHandler start = nullptr;
    int32_t flags = -1;
    AIActionRecord record{};
};

// Fixture for calling natives from script text without a script file or a brain step. Run builds
// the context a real script run would have, evaluates the text and hands back what was queued.
class AIMoveNativesTest : public AIMoveTest {
protected:
    void SetUp() override {
        AIMoveTest::SetUp();
        AIMoveActions_RegisterNatives();
        MakeLine(330, 4);
        ai_ = MakeSoldier(Vec3d{0.0, 0.0, 0.0}, 330);
        // Making the soldier may already have sent events, so the log is emptied before the test
        // begins.
        HumanAI_ClearSentEvents();
    }
    void TearDown() override {
        AIMoveActions_RemoveNatives();
        AIMoveTest::TearDown();
    }
    // Runs the text as one script run of the AI handling an event of the code, direction and
    // position given; the queued entries are taken back off the pending list.
    AIMoveQueued Run(const char* text, int32_t code = AIEVENT_GUNSHOT, Vec3 direction = {0.0f, 0.0f, 0.0f},
                     bool withEvent = true) {
        // Event, queue and pending list live on the stack and serve this one call, so nothing may
        // still point at them when it returns.
        HumanAIQueuedEvent event{};
        event.code = code;
        event.position = Vec3d{8.0 * kAIMoveMetre, 0.0, 0.0};
        event.direction = direction;
        ListHeader queue, pending;
        List_Init(&queue);
        List_Init(&pending);
        // An empty queue means a run without a current event, which is what withEvent false asks
        // for.
        if (withEvent) List_AddTail(&event.link, &queue);
        // The context is global, so the old one is kept and put back as soon as the text has run.
        // Otherwise later code would follow pointers to the local lists.
        const AIScriptContext saved = AIScript_Context;
        AIScript_Context = AIScriptContext{ai_, &pending, &queue, 3};
        Script_EvalIntText(text);
        AIScript_Context = saved;
        AIMoveQueued out;
        while (!List_IsEmpty(&pending)) {
            AIActionEntry* e = reinterpret_cast<AIActionEntry*>(List_RemHead(&pending));
            out.count++;
            out.start = e->start;
            out.flags = e->flags;
            if (e->record != nullptr) {
                // The record is copied before it goes back to the pool, where another action may
                // take and overwrite it.
                out.record = *e->record;
                HumanAI_ReturnActionRecord(ai_, e->record);
            }
            // The queued actions are not offered to the brain, so nothing else would release their
            // entries, and repeated calls would use up the pool.
            e->inUse = 0;
        }
        return out;
    }
    int FreeRecords() { return List_Count(&ai_->actions.freeRecords); }
    HumanAI* ai_ = nullptr;
};

TEST_F(AIMoveNativesTest, EachNativeFillsItsRecordAndAWrongArgumentCountDoesNothing) {
    struct Case {
        const char* text;
        AIActionHandler start;  // nullptr: nothing queued
        int32_t flags;
    };
    // The last argument of each native becomes the entry's flags, so AIAction_Patrol(5, 2, 1) has
    // path 5, start 2 and flags 1. One argument too few or too many queues nothing.
    const Case cases[] = {
        {"AIAction_WalkToNode(2, 1)", AIAction_WalkToNodeStart, 1},
        {"AIAction_RunToNode(3, 0)", AIAction_RunToNodeStart, 0},
        {"AIAction_MoveToEvent(1, 0)", AIAction_MoveToEventStart, 0},
        {"AIAction_RunToCover(1, 1)", AIAction_RunToCoverStart, 1},
        {"AIAction_Patrol(5, 2, 1)", AIAction_PatrolStart, 1},
        {"AIAction_RunPanicking(2.5, 0)", AIAction_RunPanickingStart, 0},
        {"AIAction_WalkToNode(2)", nullptr, 0},
        {"AIAction_RunToNode(2, 0, 0)", nullptr, 0},
        {"AIAction_Patrol(5, 0)", nullptr, 0},
        {"AIAction_MoveToEvent(1)", nullptr, 0},
    };
    const int free = FreeRecords();
    for (const Case& c : cases) {
        const AIMoveQueued q = Run(c.text);
        EXPECT_EQ(q.count, c.start != nullptr ? 1 : 0) << c.text;
        // Checked for the refused calls too: a native must not take a record and then give up over
        // the argument count without returning it.
        EXPECT_EQ(FreeRecords(), free) << c.text << ": every record back";
        if (c.start == nullptr || q.count != 1) continue;
        EXPECT_EQ(q.start, c.start) << c.text;
        EXPECT_EQ(q.flags, c.flags) << c.text;
    }
    // The result of Run is a temporary that lives to the end of this statement, so reading through
    // the cast pointer is in order here. Below, the results are kept in variables because several
    // fields are read.
    EXPECT_EQ(reinterpret_cast<const AIMoveToNodeArgs*>(Run("AIAction_WalkToNode(2, 0)").record.args)->node, 2);
    const AIMoveQueued move = Run("AIAction_MoveToEvent(1, 0)");
    // The target comes from the current event at 8 m, not from an argument, so x is 32768.
    EXPECT_DOUBLE_EQ(reinterpret_cast<const AIMoveToEventArgs*>(move.record.args)->position.x, 8.0 * kAIMoveMetre);
    EXPECT_EQ(reinterpret_cast<const AIMoveToEventArgs*>(move.record.args)->run, 1);
    const AIMoveQueued cover = Run("AIAction_RunToCover(0, 0)");
    EXPECT_EQ(reinterpret_cast<const AIRunToCoverArgs*>(cover.record.args)->posture, 0);
    EXPECT_DOUBLE_EQ(reinterpret_cast<const AIRunToCoverArgs*>(cover.record.args)->threat.x, 8.0 * kAIMoveMetre);
    const AIMoveQueued patrol = Run("AIAction_Patrol(5, 2, 0)");
    EXPECT_EQ(reinterpret_cast<const AIPatrolArgs*>(patrol.record.args)->pathId, 5);
    EXPECT_EQ(reinterpret_cast<const AIPatrolArgs*>(patrol.record.args)->startIndex, 2);
    EXPECT_EQ(Run("AIAction_MoveToEvent(1, 0)", AIEVENT_GUNSHOT, {}, false).count, 0) << "no event to move to";
    EXPECT_EQ(FreeRecords(), free);
}

TEST_F(AIMoveNativesTest, APanicOnAThrownGrenadeShoutsOnlyWhenTheGrenadeComesAtTheAI) {
    struct Case {
        const char* name;
        int32_t code;
        Vec3 direction;  // the grenade's flight; the AI stands 8 m along -x of the event
        bool pushed;
        bool shout;
    };
    // From the event at (8 m, 0, 0) the soldier at the origin lies along -x. A flight of (-1, 0,
    // 0) comes straight at him, (-1, 1, 0) is 45 degrees off and still counts, while (0, 1, 0) at
    // 90 degrees does not. A missing direction is treated as coming at him, and a gunshot's
    // direction is not asked about.
    const Case cases[] = {
        {"a gunshot: pushed, no shout", AIEVENT_GUNSHOT, {1.0f, 0.0f, 0.0f}, true, false},
        {"a grenade flying at the AI", AIEVENT_GRENADETHROWN, {-1.0f, 0.0f, 0.0f}, true, true},
        {"a grenade 45 degrees off", AIEVENT_GRENADETHROWN, {-1.0f, 1.0f, 0.0f}, true, true},
        {"a grenade 90 degrees off", AIEVENT_GRENADETHROWN, {0.0f, 1.0f, 0.0f}, false, false},
        {"a grenade flying away", AIEVENT_GRENADETHROWN, {1.0f, 0.0f, 0.0f}, false, false},
        {"a grenade without direction", AIEVENT_GRENADETHROWN, {0.0f, 0.0f, 0.0f}, true, true},
    };
    const int free = FreeRecords();
    for (const Case& c : cases) {
        // The log of sent events keeps growing, so it is emptied for each case and a shout from
        // the case before is not counted again.
        HumanAI_ClearSentEvents();
        const AIMoveQueued q = Run("AIAction_RunPanicking(1.0, 0)", c.code, c.direction);
        EXPECT_EQ(q.count, c.pushed ? 1 : 0) << c.name;
        EXPECT_EQ(FreeRecords(), free) << c.name;
        int shouts = 0;
        for (int i = 0; i < HumanAI_GetSentEventCount(); i++) {
            const AIEvent* e = HumanAI_GetSentEvent(i);
            // Other events may have been sent in the same run, so the shout is picked out by its
            // code.
            if (e->type != AIEVENT_GRENADESHOUT) continue;
            shouts++;
            // This is 0x400 + 0x100 + 0x020 + 0x002: reduced by noise and hearing, not for the
            // shouting soldier himself, for his own team, and within the range, which is 40960
            // units or 10 m.
            EXPECT_EQ(e->flags, 0x522) << c.name;
            EXPECT_FLOAT_EQ(e->range, 40960.0f) << c.name;
            EXPECT_EQ(e->team, 1) << c.name;
            EXPECT_EQ(e->source, ai_->human) << c.name;
        }
        EXPECT_EQ(shouts, c.shout ? 1 : 0) << c.name;
    }
}

}  // namespace
