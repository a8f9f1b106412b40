// The squad states over a small squad of the test's own: members are plain
// records that arrive at a node the step after they are sent there, the
// graph is a list of points, and the test keeps what the states ordered,
// said and queued, and when they went back to Idle.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "ai/aisquad.h"
#include "ai/aisquadstates.h"
#include "core/levelid.h"
#include "core/qtask.h"

namespace {

// The states only see this record as an opaque HumanAI pointer and reach its fields through the
// host hooks, so a field matters only where a hook in MakeHost reads or writes it. Node numbers
// index FakeSquad::nodes, and a new member stands at node 0 and is bound for node 0.
struct FakeMember {
    int32_t current = 0;
    int32_t destination = 0;
    Vec3d body{};
    int32_t top = AISQUAD_TOP_NONE;
    bool moving = false;
    int32_t flankTimer = 0;
    int cleared = 0;
    int ended = 0;
    bool routeDone = true;
    int32_t enemies = 0;
};

// The order is kept by value because the hook only receives a pointer to it. The member pointer
// lets a test check who was ordered as well as what.
struct GivenOrder {
    FakeMember* member;
    AISquadOrder order;
};

struct Queued {
    int32_t code;
    Vec3d position;
};

// Passed to the states as an opaque QTask pointer. The vectors orders, said and queued only grow,
// so a test reads them as a log in call order and checks the counts to prove that nothing extra
// was issued.
struct FakeSquad {
    std::vector<FakeMember*> team[2];
    std::vector<Vec3d> nodes;
    // Known targets exist only as positions; the target hook hands back a null task for each of
    // them.
    std::vector<Vec3d> targets;
    int32_t flags = 0;
    int32_t countdown = 7;  // formation refresh not due
    int32_t difficulty = 1;
    // Seconds, which the tests below count at 30 steps each: 5.0 gives the inquire timeout at step
    // 150, and 10.0 gives the 300 steps of danger time.
    float inquireTime = 5.0f;
    float dangerTime = 10.0f;
    std::vector<GivenOrder> orders;
    std::vector<int32_t> said;
    std::vector<Queued> queued;
    // A count, not a flag. Going back to Idle changes nothing else here, so a test has to stop
    // stepping by itself, and a second return would show as 2.
    int idle = 0;
};

// Where the test's enemy task stands (the host's task positions).
Vec3d g_enemyAt{};

// These casts are the only link between the fake records and the engine types. The hooks capture
// nothing, so everything they need has to be recovered from the pointer they are given. Code that
// dereferenced such a pointer as a real QTask or HumanAI would read the wrong layout.
FakeSquad* S(QTask* q) { return reinterpret_cast<FakeSquad*>(q); }
FakeMember* M(HumanAI* ai) { return reinterpret_cast<FakeMember*>(ai); }
HumanAI* A(FakeMember* m) { return reinterpret_cast<HumanAI*>(m); }

double Dist(const Vec3d& a, const Vec3d& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Value-initialised first, so a hook that is not assigned below stays null. A state that starts
// using a new hook needs it added here before these tests can run it. Hooks with fixed answers,
// such as roundRobin and randomFraction, keep each run repeatable.
AISquadStateHost MakeHost() {
    AISquadStateHost h{};
    h.teamSize = [](QTask* q, int t) { return int(S(q)->team[t].size()); };
    h.member = [](QTask* q, int t, int s) { return A(S(q)->team[t][size_t(s)]); };
    h.swapMembers = [](QTask* q, int t, int a, int b) { std::swap(S(q)->team[t][size_t(a)], S(q)->team[t][size_t(b)]); };
    h.setTeamActive = [](QTask*, int, int) {};
    h.mergeTeams = [](QTask* q) {
        for (FakeMember* m : S(q)->team[1]) S(q)->team[0].push_back(m);
        S(q)->team[1].clear();
    };
    h.splitTeams = [](QTask* q) {
        auto& t0 = S(q)->team[0];
        // Rounds down and takes members from the back: three members leave two in the first team,
        // and a single member stays where it is with the second team empty.
        const size_t move = t0.size() / 2;
        for (size_t i = 0; i < move; ++i) {
            S(q)->team[1].push_back(t0.back());
            t0.pop_back();
        }
    };
    // Both teams are cleared before the arrays are read, so hold and mov must not point into the
    // team vectors themselves.
    h.setTeams = [](QTask* q, HumanAI* const* hold, int nh, HumanAI* const* mov, int nm) {
        S(q)->team[0].clear();
        S(q)->team[1].clear();
        for (int i = 0; i < nh; ++i) S(q)->team[0].push_back(M(hold[i]));
        for (int i = 0; i < nm; ++i) S(q)->team[1].push_back(M(mov[i]));
    };
    h.roundRobin = [](QTask*) { return 0; };
    h.targetCount = [](QTask* q) { return int(S(q)->targets.size()); };
    h.target = [](QTask* q, int i, Vec3d* last) -> QTask* {
        if (last) *last = S(q)->targets[size_t(i)];
        return nullptr;
    };
    h.forgetTargets = [](QTask* q) { S(q)->targets.clear(); };
    h.flags = [](QTask* q) { return &S(q)->flags; };
    h.formationCountdown = [](QTask* q) { return S(q)->countdown; };
    h.formationDistance = [](QTask*) { return 2.0f; };
    h.formationOverride = [](QTask*) { return 0.0f; };
    h.inquireTime = [](QTask* q) { return S(q)->inquireTime; };
    h.dangerTime = [](QTask* q) { return S(q)->dangerTime; };
    h.difficulty = [](QTask* q) { return S(q)->difficulty; };
    h.taskPosition = [](QTask* task, Vec3d* out) {
        // A null task has no position. For any other task the answer is g_enemyAt, whichever task
        // it is.
        if (!task) return false;
        *out = g_enemyAt;
        return true;
    };
    h.otherSquads = [](QTask*) { return 0; };
    h.otherSquad = [](QTask*, int, Vec3d*, double*) { return false; };
    // Only a go-to-node order changes the member, by setting the destination that StateRun::Step
    // later carries out. Other orders are just logged, and the top action is left alone, so a test
    // that needs a certain top action sets it by hand.
    h.order = [](QTask* q, HumanAI* ai, const AISquadOrder* o) {
        S(q)->orders.push_back({M(ai), *o});
        if (o->type == AISQUADORDER_GOTONODE) M(ai)->destination = o->node;
    };
    h.reactionDelay = [](QTask*) { return 6; };
    h.say = [](QTask* q, HumanAI*, int32_t voice) { S(q)->said.push_back(voice); };
    h.queueEvent = [](QTask* q, int32_t code, const Vec3d* p, const uint32_t*) { S(q)->queued.push_back({code, *p}); };
    h.popToIdle = [](QTask* q) { ++S(q)->idle; };
    h.randomFraction = [](QTask*) { return 0.75; };
    h.nearestNode = [](QTask* q, const Vec3d* p) {
        int32_t best = -1;
        double bestDistance = 0.0;
        for (size_t i = 0; i < S(q)->nodes.size(); ++i) {
            const double d = Dist(S(q)->nodes[i], *p);
            // The strict comparison keeps the first of two equally near nodes. With no nodes the
            // result stays -1, which nodePosition then rejects.
            if (best < 0 || d < bestDistance) {
                best = int32_t(i);
                bestDistance = d;
            }
        }
        return best;
    };
    h.nodePosition = [](QTask* q, int32_t n, Vec3d* out) {
        if (n < 0 || size_t(n) >= S(q)->nodes.size()) return false;
        *out = S(q)->nodes[size_t(n)];
        return true;
    };
    // Reports no node near any direction, which is what leaves the look search without a place to
    // walk to.
    h.nodeNear = [](QTask*, int, const Vec3d*, int32_t) { return -1; };
    h.currentNode = [](HumanAI* ai) { return M(ai)->current; };
    // Returns a pointer into the record, so a state may write the destination as well as read it;
    // Step then follows whatever it finds there. The flankTimer hook works the same way.
    h.destinationNode = [](HumanAI* ai) { return &M(ai)->destination; };
    h.isMoving = [](HumanAI* ai) { return M(ai)->moving; };
    h.routeDone = [](HumanAI* ai) { return M(ai)->routeDone; };
    h.topAction = [](HumanAI* ai) { return M(ai)->top; };
    h.hasTarget = [](HumanAI*) { return false; };
    h.seesLivingHuman = [](HumanAI*) { return false; };
    h.visibleEnemies = [](HumanAI* ai) { return M(ai)->enemies; };
    h.bodyPosition = [](HumanAI* ai) { return M(ai)->body; };
    h.flankTimer = [](HumanAI* ai) { return &M(ai)->flankTimer; };
    h.mayHold = [](HumanAI*) { return false; };
    h.hasShotgun = [](HumanAI*) { return false; };
    h.isAtCover = [](HumanAI*) { return false; };
    h.isClipLow = [](HumanAI*) { return false; };
    h.dangerSpotFlag = [](HumanAI*) { return false; };
    // Making the destination equal to the current node means the next Step leaves the member at
    // its node.
    h.resetRoute = [](HumanAI* ai) { M(ai)->destination = M(ai)->current; };
    h.clearActions = [](HumanAI* ai) { ++M(ai)->cleared; };
    h.endAllActions = [](HumanAI* ai) { ++M(ai)->ended; };
    return h;
}

// A state on the test squad: started with its arguments, run step by step
// until it goes back to Idle; members reach the node they were sent to one
// step later.
struct StateRun {
    AISquadStateHost host = MakeHost();
    FakeSquad squad;
    // Sized once in the constructor. The squad's teams hold pointers to these elements, so
    // resizing the vector or copying a StateRun would leave the teams pointing at the wrong
    // records.
    std::vector<FakeMember> members;
    // Raw storage that the state lays its own record over, hence the alignment. It has no
    // destructor, so a reference that a state keeps in it must be released or handed on
    // explicitly.
    alignas(8) uint8_t data[AISQUAD_STATE_DATA_SIZE] = {};
    int32_t state = 0;

    explicit StateRun(int count) : members(size_t(count)) {
        for (FakeMember& m : members) squad.team[0].push_back(&m);
    }
    QTask* Q() { return reinterpret_cast<QTask*>(&squad); }
    int Start(int32_t id, const AISquadStateArgs& args) {
        state = id;
        return AISquadStates_Get(id)->start(&host, Q(), data, &args);
    }
    // The state runs first and the members arrive afterwards, so a state sees an arrival only on
    // its next run. The bounds check leaves members in place when the destination is -1 or the
    // test has set up no nodes.
    void Step() {
        AISquadStates_Get(state)->run(&host, Q(), data);
        for (FakeMember& m : members) {
            if (m.destination >= 0 && size_t(m.destination) < squad.nodes.size()) {
                m.current = m.destination;
                m.body = squad.nodes[size_t(m.destination)];
            }
        }
    }
    // Steps until the state goes back to Idle (at most `limit`); the number of steps run.
    int StepsToIdle(int limit) {
        // Counts from 1, so the result is the number of the step that went back to Idle. The check
        // comes after the step, and -1 means the limit was reached first.
        for (int i = 1; i <= limit; ++i) {
            Step();
            if (squad.idle) return i;
        }
        return -1;
    }
};

// Everything but the state and position is zero: no source, no receiver and no direction in extra.
// Tests that need one of these fill it in afterwards.
AISquadStateArgs ArgsAt(int32_t id, const Vec3d& position) {
    AISquadStateArgs args{};
    args.newState = id;
    args.position = position;
    return args;
}

// World units per metre. The distances used here are exactly representable in floating point,
// which is why the tests can compare positions with plain equality.
constexpr double kMetre = 4096.0;

TEST(AISquadStatesTest, HoldAreaWithoutTargetEndsAfter151QuietSteps) {
    StateRun run(2);
    ASSERT_EQ(run.Start(AISQUADSTATE_HOLDAREA, ArgsAt(AISQUADSTATE_HOLDAREA, Vec3d{})), 1);
    // The limit of 400 lies well above the expected 151, so a late end shows up as a wrong number
    // and not just as -1.
    EXPECT_EQ(run.StepsToIdle(400), 151);
}

TEST(AISquadStatesTest, HoldAreaTurnsIdleMembersWithoutTargetToTheNearestKnownTarget) {
    StateRun run(2);
    run.members[0].top = AISQUAD_TOP_COMBATIDLE;
    run.members[1].top = AISQUAD_TOP_OTHER;
    // The nearer target is second in the list, so taking simply the first one would fail the
    // position check below.
    run.squad.targets = {Vec3d{100 * kMetre, 0, 0}, Vec3d{5 * kMetre, 0, 0}};
    run.Start(AISQUADSTATE_HOLDAREA, ArgsAt(AISQUADSTATE_HOLDAREA, Vec3d{}));
    // Runs past the 151 steps after which the state ends without a target, to show that a known
    // target keeps it alive. One look order per step gives exactly 200, so the second member, busy
    // with another action, received none.
    for (int i = 0; i < 200; ++i) run.Step();
    EXPECT_EQ(run.squad.idle, 0);
    ASSERT_EQ(run.squad.orders.size(), 200u);
    EXPECT_EQ(run.squad.orders[0].member, &run.members[0]);
    EXPECT_EQ(run.squad.orders[0].order.type, AISQUADORDER_LOOK);
    EXPECT_EQ(run.squad.orders[0].order.delay, 0);
    EXPECT_EQ(run.squad.orders[0].order.position.x, 5 * kMetre);
}

// One member on difficulty 2: three passes round the centre at 15, 30 and
// 45 m, five points each (the centre, then the four corners), the leader
// announcing the second and the third, then Idle.
TEST(AISquadStatesTest, SearchAreaWithOneMemberMakesThreePassesOnDifficultyTwo) {
    StateRun run(1);
    run.squad.difficulty = 2;
    const Vec3d centre{1000 * kMetre, 2000 * kMetre, 10 * kMetre};
    run.squad.nodes.push_back(centre);
    const double corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Puts a node exactly on each corner the search asks for, so the nearest node is the corner
    // itself. Pass 2, for example, has its corners 30 * 4096 = 122880 units from the centre on
    // each axis. With the centre this makes 13 nodes.
    for (int pass = 1; pass <= 3; ++pass)
        for (const auto& c : corner)
            run.squad.nodes.push_back(
                Vec3d{centre.x + c[0] * 15 * kMetre * pass, centre.y + c[1] * 15 * kMetre * pass, centre.z});
    ASSERT_EQ(run.Start(AISQUADSTATE_SEARCHAREA, ArgsAt(AISQUADSTATE_SEARCHAREA, centre)), 1);
    // Half of one member rounds down to none, so the lone searcher has to cover the whole route
    // itself.
    EXPECT_EQ(run.squad.team[1].size(), 0u);
    ASSERT_GT(run.StepsToIdle(200), 0);

    std::vector<Vec3d> visited;
    for (const GivenOrder& o : run.squad.orders) {
        ASSERT_EQ(o.order.type, AISQUADORDER_GOTONODE);
        EXPECT_EQ(o.order.run, 1);
        visited.push_back(run.squad.nodes[size_t(o.order.node)]);
    }
    // Three passes of five points. Entry pass * 5 is the centre and the next four are the corners
    // in the order of the corner table, so entry 7 is the second corner of the second pass.
    ASSERT_EQ(visited.size(), 15u);
    for (int pass = 0; pass < 3; ++pass) {
        const double reach = 15 * kMetre * (pass + 1);
        EXPECT_EQ(Dist(visited[size_t(pass * 5)], centre), 0.0) << "pass " << pass;
        for (int k = 0; k < 4; ++k) {
            const Vec3d& p = visited[size_t(pass * 5 + 1 + k)];
            EXPECT_EQ(p.x - centre.x, corner[k][0] * reach) << "pass " << pass << " corner " << k + 1;
            EXPECT_EQ(p.y - centre.y, corner[k][1] * reach) << "pass " << pass << " corner " << k + 1;
        }
    }
    EXPECT_EQ(run.squad.said, (std::vector<int32_t>{3, 3}));  // AIVoice_SearchArea for each new pass
}

TEST(AISquadStatesTest, SearchAreaPassesByDifficulty) {
    const struct {
        int32_t difficulty;
        size_t points;
    } cases[] = {{0, 5}, {1, 10}, {2, 15}, {3, 5}};
    for (const auto& c : cases) {
        StateRun run(1);
        run.squad.difficulty = c.difficulty;
        // Corners exist only for the first pass, at 15 * 4096 = 61440. Wider passes resolve to
        // these same nodes, which is enough because this test counts the orders and does not look
        // at where they lead.
        run.squad.nodes = {Vec3d{}, Vec3d{-61440, -61440, 0}, Vec3d{61440, -61440, 0}, Vec3d{61440, 61440, 0},
                           Vec3d{-61440, 61440, 0}};
        run.Start(AISQUADSTATE_SEARCHAREA, ArgsAt(AISQUADSTATE_SEARCHAREA, Vec3d{}));
        ASSERT_GT(run.StepsToIdle(200), 0) << "difficulty " << c.difficulty;
        EXPECT_EQ(run.squad.orders.size(), c.points) << "difficulty " << c.difficulty;
        for (const GivenOrder& o : run.squad.orders) EXPECT_EQ(o.order.run, c.difficulty != 0 ? 1 : 0);
    }
}

TEST(AISquadStatesTest, MoveToTheLeadersOwnNodeReturnsToIdleNextStep) {
    StateRun run(3);
    run.squad.nodes = {Vec3d{}, Vec3d{20 * kMetre, 0, 0}};
    for (FakeMember& m : run.members) m.current = m.destination = 1;
    // The position is 1 m from node 1 and 19 m from node 0, so the move resolves to the node the
    // members already stand on. Start still succeeds without ordering anything; the return to Idle
    // is left to the first run.
    ASSERT_EQ(run.Start(AISQUADSTATE_MOVE, ArgsAt(AISQUADSTATE_MOVE, Vec3d{19 * kMetre, 0, 0})), 1);
    EXPECT_EQ(run.squad.idle, 0);
    EXPECT_TRUE(run.squad.orders.empty());
    EXPECT_EQ(run.StepsToIdle(10), 1);
}

TEST(AISquadStatesTest, MoveSendsTheLeaderRunningAndTheOthersIntoColumn) {
    StateRun run(3);
    run.squad.nodes = {Vec3d{}, Vec3d{20 * kMetre, 0, 0}};
    // The fake order hook does not push an action, so the test sets the leader's top action to
    // match the order it is about to get.
    run.members[0].top = AISQUAD_TOP_GOTONODE;
    ASSERT_EQ(run.Start(AISQUADSTATE_MOVE, ArgsAt(AISQUADSTATE_MOVE, Vec3d{20 * kMetre, 0, 0})), 1);
    ASSERT_EQ(run.squad.orders.size(), 3u);
    EXPECT_EQ(run.squad.orders[0].member, &run.members[0]);
    EXPECT_EQ(run.squad.orders[0].order.type, AISQUADORDER_GOTONODE);
    EXPECT_EQ(run.squad.orders[0].order.node, 1);
    EXPECT_EQ(run.squad.orders[0].order.run, 1);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(run.squad.orders[size_t(i)].order.type, AISQUADORDER_FORMATION);
        EXPECT_EQ(run.squad.orders[size_t(i)].order.leader, A(&run.members[0]));
    }
    // The formation orders leave the other two members at node 0, so the move ends on the leader's
    // arrival alone.
    EXPECT_EQ(run.StepsToIdle(10), 2);  // arrives after the first step
    EXPECT_EQ(run.squad.orders.size(), 3u);
}

// Danger: 15 steps before the danger reaction, at least 31 settled steps,
// then the danger time (300 steps) before the timeout and one more to Idle.
// Entered again before Idle, the timeout comes on the first step.
TEST(AISquadStatesTest, DangerTimeoutFirstAndSecondEntry) {
    // With the flag clear the event is due at step 15 + 31 + 300 = 346; with the flag already set
    // it comes at step 1.
    const struct {
        int32_t flags;
        int timeoutStep;
    } cases[] = {{0, 15 + 31 + 300}, {AISQUAD_FLAG_DANGER_RAN, 1}};
    for (const auto& c : cases) {
        StateRun run(2);
        run.squad.flags = c.flags;
        const Vec3d at{3 * kMetre, 4 * kMetre, 0};
        ASSERT_EQ(run.Start(AISQUADSTATE_DANGER, ArgsAt(AISQUADSTATE_DANGER, at)), 1);
        EXPECT_TRUE(run.squad.flags & AISQUAD_FLAG_DANGER_RAN);
        int step = 0;
        // The cap ends the loop if the event does not come, and the step check then reports it.
        // The loop stops at the first event, so the timeout and the return to Idle can be checked
        // as two separate steps.
        while (run.squad.queued.empty() && step < 1000) {
            run.Step();
            ++step;
        }
        EXPECT_EQ(step, c.timeoutStep) << "flags " << c.flags;
        ASSERT_EQ(run.squad.queued.size(), 1u);
        EXPECT_EQ(run.squad.queued[0].code, 38);  // AIEVENT_DANGERSTATETIMEOUT
        EXPECT_EQ(run.squad.queued[0].position.x, at.x);
        EXPECT_EQ(run.squad.idle, 0);
        EXPECT_EQ(run.StepsToIdle(5), 1);
    }
}

TEST(AISquadStatesTest, DangerOrdersEveryMemberToReactThenLookAround) {
    StateRun run(3);
    run.Start(AISQUADSTATE_DANGER, ArgsAt(AISQUADSTATE_DANGER, Vec3d{}));
    // The reaction falls on the 15th step, so exactly one danger order per member has been given
    // by now.
    for (int i = 0; i < 15; ++i) run.Step();
    ASSERT_EQ(run.squad.orders.size(), 3u);
    for (const GivenOrder& o : run.squad.orders) EXPECT_EQ(o.order.type, AISQUADORDER_DANGER);
    // Brings the total to 47 steps, one past the 15 + 31 = 46 needed to settle. That is long
    // enough for one look-around order per member and far short of the timeout.
    for (int i = 0; i < 32; ++i) run.Step();
    ASSERT_EQ(run.squad.orders.size(), 6u);
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(run.squad.orders[i].order.type, AISQUADORDER_LOOKAROUND);
}

TEST(AISquadStatesTest, InquireNeedsItsReceiverInTheFirstTeam) {
    StateRun run(3);
    FakeMember stranger;
    AISquadStateArgs args = ArgsAt(AISQUADSTATE_INQUIRE, Vec3d{kMetre, 0, 0});
    // The stranger is a valid record that belongs to no team. Start must refuse by returning 0 and
    // must also send the squad back to Idle itself, since no run will follow.
    args.receiver = A(&stranger);
    EXPECT_EQ(run.Start(AISQUADSTATE_INQUIRE, args), 0);
    EXPECT_EQ(run.squad.idle, 1);
}

TEST(AISquadStatesTest, InquirerLeadsAndTheTimeoutArrivesEveryStepFrom150) {
    StateRun run(3);
    AISquadStateArgs args = ArgsAt(AISQUADSTATE_INQUIRE, Vec3d{kMetre, 0, 0});
    // The receiver is the last member on purpose: it has to be swapped to the front of the team to
    // become leader.
    args.receiver = A(&run.members[2]);
    ASSERT_EQ(run.Start(AISQUADSTATE_INQUIRE, args), 1);
    EXPECT_EQ(run.squad.team[0][0], &run.members[2]);
    // One look order for each of the three members, then the check-position order for the new
    // leader alone.
    ASSERT_EQ(run.squad.orders.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(run.squad.orders[i].order.type, AISQUADORDER_LOOK);
    EXPECT_EQ(run.squad.orders[3].order.type, AISQUADORDER_CHECKPOSITION);
    EXPECT_EQ(run.squad.orders[3].member, &run.members[2]);
    // Runs 149 steps, one short of 5.0 s * 30 = 150. The next three steps, 150 to 152, each queue
    // the event again, because the state does not end itself on the timeout.
    for (int i = 1; i < 150; ++i) run.Step();
    EXPECT_TRUE(run.squad.queued.empty());
    for (int i = 0; i < 3; ++i) run.Step();
    ASSERT_EQ(run.squad.queued.size(), 3u);
    EXPECT_EQ(run.squad.queued[0].code, 29);  // AIEVENT_INQUIRETIMEOUT
}

TEST(AISquadStatesTest, DirectedSearchesNeedADirection) {
    for (int32_t id : {AISQUADSTATE_MOVESEARCHINDIRECTION, AISQUADSTATE_LOOKSEARCHINDIRECTION}) {
        StateRun run(2);
        run.squad.nodes = {Vec3d{}};
        // ArgsAt leaves extra at zero, which counts as no direction. Both searches refuse the
        // start and go back to Idle at once.
        EXPECT_EQ(run.Start(id, ArgsAt(id, Vec3d{})), 0) << id;
        EXPECT_EQ(run.squad.idle, 1) << id;
    }
}

// With no node in the looked direction the look search has nowhere to walk: it ends.
TEST(AISquadStatesTest, LookSearchWithoutNodeEnds) {
    StateRun run(1);
    AISquadStateArgs args = ArgsAt(AISQUADSTATE_LOOKSEARCHINDIRECTION, Vec3d{});
    const float direction[3] = {1.0f, 0.0f, 0.0f};
    // The direction travels as the raw bytes of three floats in extra, so the array must be at
    // least as large as that field.
    std::memcpy(args.extra, direction, sizeof args.extra);
    ASSERT_EQ(run.Start(AISQUADSTATE_LOOKSEARCHINDIRECTION, args), 1);
    EXPECT_EQ(run.StepsToIdle(200), 92);
}

TEST(AISquadStatesTest, FormationPlacesInWorldUnits) {
    // (x, y) per member k = 1..7, formation units.
    const float wedge[7][2] = {{-1, -1}, {1, -1}, {-2, -2}, {2, -2}, {-3, -3}, {3, -3}, {-4, -4}};
    const float column[7][2] = {{-1, -1}, {1, -2}, {-1, -3}, {1, -4}, {-1, -5}, {1, -6}, {-1, -7}};
    for (int k = 1; k <= 7; ++k) {
        float out[3];
        // An override of 0 means the distance applies: 2 m * 4096 = 8192 units per formation unit,
        // so wedge member 3 stands at (-16384, -16384).
        AISquadStates_PlaceOffset(AISquadStates_GetFormationPlace(AISQUAD_FORMATION_WEDGE, k), 2.0f, 0.0f, out);
        EXPECT_EQ(out[0], wedge[k - 1][0] * 8192.0f) << k;
        EXPECT_EQ(out[1], wedge[k - 1][1] * 8192.0f) << k;
        EXPECT_EQ(out[2], 0.0f) << k;
        const AISquadFormationPlace* place = AISquadStates_GetFormationPlace(AISQUAD_FORMATION_COLUMN, k);
        // A non-zero override replaces the distance, it does not add to it: 3 m * 4096 = 12288
        // units per formation unit, although the distance is still 2.
        AISquadStates_PlaceOffset(place, 2.0f, 3.0f, out);
        EXPECT_EQ(out[0], column[k - 1][0] * 12288.0f) << k;
        EXPECT_EQ(out[1], column[k - 1][1] * 12288.0f) << k;
        EXPECT_EQ(place->facing[0], column[k - 1][0]) << k;
        EXPECT_EQ(place->facing[1], 1.0f) << k;
    }
    const AISquadFormationPlace* leader = AISquadStates_GetFormationPlace(AISQUAD_FORMATION_WEDGE, 0);
    EXPECT_EQ(leader->offset[0], 0.0f);
    EXPECT_EQ(leader->offset[1], 0.0f);
}

TEST(AISquadStatesTest, FlankPointsLieAcrossTheLineToTheTarget) {
    AISquadFlank flank{};
    flank.centre = Vec3d{0, 0, 5 * kMetre};
    // The target lies along x, so the points fall on the y axis through the centre, alternating
    // between +8192 and -8192 units, and keep the centre's height.
    ASSERT_TRUE(AISquadStates_FlankPoints(&flank, Vec3d{10 * kMetre, 0, 0}, 2.0f));
    for (int i = 0; i < AISQUAD_FLANK_POINTS; ++i) {
        EXPECT_EQ(flank.points[i].x, 0.0) << i;
        EXPECT_EQ(flank.points[i].y, (i % 2 == 0 ? 1.0 : -1.0) * 2 * kMetre) << i;
        EXPECT_EQ(flank.points[i].z, 5 * kMetre) << i;
    }
    const AISquadFlank before = flank;
    // A target straight above the centre gives no horizontal line to lie across. The call must
    // return false and leave the record exactly as it was.
    EXPECT_FALSE(AISquadStates_FlankPoints(&flank, Vec3d{0, 0, 50 * kMetre}, 2.0f));
    EXPECT_EQ(std::memcmp(&before, &flank, sizeof flank), 0);
}

TEST(AISquadStatesTest, UnknownStateHasNoHandlers) {
    EXPECT_EQ(AISquadStates_Get(-1), nullptr);
    EXPECT_EQ(AISquadStates_Get(10), nullptr);
    EXPECT_EQ(AISquadStates_Get(42), nullptr);
    // Each id below the count must have handlers, so adding a state to the enumeration without a
    // table entry fails here.
    for (int32_t id = 0; id < AISQUADSTATE_COUNT; ++id) ASSERT_NE(AISquadStates_Get(id), nullptr) << id;
}

// Leapfrog saved in the middle of its run through the squad's saved stack
// and read back into another squad: the state comes back with its handlers,
// counters and flank record, and its target is found again by level id.
TEST(AISquadStatesSaveTest, LeapfrogResumesWithItsTargetFoundByLevelId) {
    QTask* enemy = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    // The level id is what lets the loaded state find its target again, so it must be defined
    // before the stack is packed.
    ASSERT_EQ(LevelQTaskID_Define(enemy, 12), 1);
    QTask* savedTask = Task_Create(AISquad_Type, nullptr, nullptr);
    QTask* loadedTask = Task_Create(AISquad_Type, nullptr, nullptr);
    AISquad* saved = AISquad_FromTask(savedTask);
    AISquad* loaded = AISquad_FromTask(loadedTask);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(loaded, nullptr);
    {
        StateRun run(3);
        AISquadStateArgs args = ArgsAt(AISQUADSTATE_LEAPFROG, Vec3d{});
        args.source = enemy;
        ASSERT_EQ(run.Start(AISQUADSTATE_LEAPFROG, args), 1);
        run.Step();  // the first step sets the wait
        auto* live = reinterpret_cast<AISquadLeapfrogData*>(run.data);
        // Distinctive values planted to show that the flank record survives the round trip. They
        // are exact in binary, so the checks after loading can use plain equality.
        live->flank.countdown = 77;
        live->flank.points[5] = Vec3d{1.5, -2.25, 1e9};
        ASSERT_EQ(run.squad.idle, 0);
        ASSERT_EQ(live->wait, 30);
        // The squad takes the entry over, with the reference to the target.
        saved->states[0] = SquadStateEntry{};
        // Because the reference moves to the squad along with these bytes, this run must not call
        // AISquadStates_ReleaseData on its own copy.
        std::memcpy(saved->states[0].data, run.data, sizeof run.data);
        saved->states[0].stateId = AISQUADSTATE_LEAPFROG;
        saved->NumActions = 1;
    }
    AISquad_PackStack(saved);
    // Only the packed stack crosses over. The number of entries is not part of it, so the test
    // sets it on the receiving squad before unpacking.
    std::memcpy(loaded->savedStack, saved->savedStack, sizeof saved->savedStack);
    loaded->NumActions = 1;
    AISquad_UnpackStack(loaded);
    ASSERT_EQ(loaded->NumActions, 1);
    SquadStateEntry& entry = loaded->states[0];
    EXPECT_EQ(entry.stateId, AISQUADSTATE_LEAPFROG);
    EXPECT_NE(entry.start, nullptr);
    EXPECT_NE(entry.run, nullptr);
    EXPECT_EQ(AISquadStates_LeapfrogTarget(entry.data), enemy);
    const auto* back = reinterpret_cast<const AISquadLeapfrogData*>(entry.data);
    EXPECT_EQ(back->wait, 30);
    EXPECT_EQ(back->movingTeam, 1);
    EXPECT_EQ(back->flank.countdown, 77);
    EXPECT_EQ(back->flank.points[5].y, -2.25);
    EXPECT_EQ(back->flank.points[5].z, 1e9);

    // It resumes: the wait counts down and the state stays.
    StateRun resumed(3);
    // Set by hand because Start would initialise the data afresh and lose the loaded counters. The
    // copied bytes share the loaded squad's reference and do not take a new one.
    resumed.state = AISQUADSTATE_LEAPFROG;
    std::memcpy(resumed.data, entry.data, sizeof resumed.data);
    resumed.Step();
    EXPECT_EQ(resumed.squad.idle, 0);
    EXPECT_EQ(reinterpret_cast<const AISquadLeapfrogData*>(resumed.data)->wait, 29);

    // With its target gone it goes back to Idle.
    Task_Delete(enemy);
    // The wait still stands at 29, so the state has to notice the missing target without waiting
    // for the countdown to finish.
    EXPECT_EQ(resumed.StepsToIdle(3), 1);
    Task_Delete(savedTask);
    Task_Delete(loadedTask);
}

// The states in a real squad's table: a switch pushes the state with its
// handlers; a switch to Patrol or to an unknown state leaves the squad
// without a state until Idle is pushed again; Patrol without a member is refused.
TEST(AISquadStatesSaveTest, SwitchingStatesOfARealSquad) {
    QTask* task = Task_Create(AISquad_Type, nullptr, nullptr);
    AISquad* squad = AISquad_FromTask(task);
    ASSERT_NE(squad, nullptr);
    AISquad_SwitchState(squad, AISQUADSTATE_HOLDAREA, AISQUAD_VOICE_NONE);
    ASSERT_EQ(squad->NumActions, 1);
    EXPECT_EQ(AISquad_GetStateId(task), AISQUADSTATE_HOLDAREA);
    EXPECT_NE(AISquad_TopState(squad)->run, nullptr);
    for (int32_t state : {AISQUADSTATE_PATROL, 42, -1}) {
        // Gives the squad a state to lose on each round, since the round before left it empty. The
        // count of 1 also shows that a switch replaces the current state and does not stack on top
        // of it.
        AISquad_SwitchState(squad, AISQUADSTATE_DANGER, AISQUAD_VOICE_NONE);
        ASSERT_EQ(squad->NumActions, 1) << state;
        AISquad_SwitchState(squad, state, AISQUAD_VOICE_NONE);
        EXPECT_EQ(squad->NumActions, 0) << state;
        EXPECT_EQ(AISquad_TopState(squad), nullptr) << state;
    }
    AISquad_PushIdle(squad);
    ASSERT_EQ(squad->NumActions, 1);
    EXPECT_EQ(AISquad_GetStateId(task), AISQUADSTATE_IDLE);
    EXPECT_EQ(squad->Flags & (AISQUAD_FLAG_DANGER_RAN | AISQUAD_FLAG_PLAYER_SPOTTED), 0);
    // The squad has no members here. The refusal must return 0 and leave the Idle state just
    // pushed in place.
    EXPECT_EQ(AISquad_Patrol(squad, 3), 0);
    EXPECT_EQ(squad->NumActions, 1);
    EXPECT_EQ(AISquad_GetStateId(task), AISQUADSTATE_IDLE);
    Task_Delete(task);
}

// Two members whose routes are done hold; the two others move: the moving
// leader, seeing no enemy itself, announces the advance and runs to the node
// nearest the enemy while its team follows in wedge; then the teams wait 30 steps.
TEST(AISquadStatesTest, LeapfrogSendsTheMovingTeamTowardsTheEnemy) {
    QTask* enemy = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    g_enemyAt = Vec3d{40 * kMetre, 0, 0};
    StateRun run(4);
    // The enemy is 1 m from node 1 and 40 m from node 0, so the moving leader must be sent to node
    // 1.
    run.squad.nodes = {Vec3d{}, Vec3d{39 * kMetre, 0, 0}};
    run.members[0].enemies = 1;
    run.members[2].routeDone = run.members[3].routeDone = false;
    run.members[3].enemies = 1;
    // Non-zero so that the checks below can tell a real reset to 0 from a timer that was merely
    // never set.
    run.members[2].flankTimer = run.members[3].flankTimer = 400;
    AISquadStateArgs args = ArgsAt(AISQUADSTATE_LEAPFROG, Vec3d{});
    args.source = enemy;
    ASSERT_EQ(run.Start(AISQUADSTATE_LEAPFROG, args), 1);
    EXPECT_EQ(run.squad.team[0], (std::vector<FakeMember*>{&run.members[0], &run.members[1]}));
    EXPECT_EQ(run.squad.team[1], (std::vector<FakeMember*>{&run.members[2], &run.members[3]}));
    run.Step();
    EXPECT_EQ(run.squad.said, (std::vector<int32_t>{11}));  // AIVoice_Engaging
    ASSERT_EQ(run.squad.orders.size(), 2u);
    EXPECT_EQ(run.squad.orders[0].member, &run.members[2]);
    EXPECT_EQ(run.squad.orders[0].order.type, AISQUADORDER_GOTONODE);
    EXPECT_EQ(run.squad.orders[0].order.node, 1);
    EXPECT_EQ(run.squad.orders[0].order.run, 1);
    EXPECT_EQ(run.squad.orders[1].member, &run.members[3]);
    EXPECT_EQ(run.squad.orders[1].order.type, AISQUADORDER_FORMATION);
    EXPECT_EQ(run.squad.orders[1].order.offset[0], -8192.0f);  // wedge place 1 at 2 m
    EXPECT_EQ(run.squad.orders[1].order.offset[1], -8192.0f);
    EXPECT_EQ(run.members[2].flankTimer, 0);
    EXPECT_EQ(run.members[3].flankTimer, 0);
    // The first step set the wait to 30, and these steps count it down; no further order may be
    // given meanwhile.
    for (int i = 0; i < 30; ++i) run.Step();
    EXPECT_EQ(run.squad.orders.size(), 2u);
    // Start left a reference to the enemy in the raw data, which has no destructor, so it is
    // released by hand before the enemy is deleted.
    AISquadStates_ReleaseData(AISQUADSTATE_LEAPFROG, run.data);
    Task_Delete(enemy);
}

}  // namespace
