// The path search: routes, ties, the vehicle penalty, occupancy, failures,
// the budget, and random graphs against an exhaustive search.
#include <cmath>
#include <random>
#include <vector>

#include "graph_test.h"

namespace {

// Gives each test one search and watches the entry pool that all searches share. The count in use
// is taken before the test and compared after the reset, so a test that uses further searches has
// to reset them itself.
class PathSearchTest : public tv::GraphTestBase {
protected:
    void SetUp() override {
        GraphTestBase::SetUp();
        PathSearch_Init(&search);
        // Remembers the count instead of expecting 0, so that only entries taken by this test
        // matter.
        poolBefore = PathSearch_PoolInUse();
    }
    void TearDown() override {
        // The search is reset first, because a finished route still holds its entries and would
        // count as left in use.
        Graph_ResetPathSearch(&search);
        EXPECT_EQ(PathSearch_PoolInUse(), poolBefore) << "entries left in use";
        GraphTestBase::TearDown();
    }
    std::vector<int> Route() {
        std::vector<int> ids;
        // The cast relies on the list link being at the start of PathSearchEntry. The list runs
        // from start to goal.
        LIST_FOREACH(n, &search.result) { ids.push_back(reinterpret_cast<PathSearchEntry*>(n)->nodeId); }
        return ids;
    }
    // A straight chain of nodes 0..count-1, 4 m apart.
    Graph* Chain(int levelId, int count) {
        Graph* g = NewGraph(levelId);
        for (int i = 0; i < count; i++) {
            Node(g, i, 16384.0 * i, 0);
            // Links back to the node before, since a link to a node not yet made would give
            // nothing.
            if (i > 0) Graph_CreateLink(g, i - 1, i, 0);
        }
        return g;
    }
    PathSearch search{};
    int poolBefore = 0;
};

TEST_F(PathSearchTest, StartEqualToGoalIsOneEntryOfNoCost) {
    Chain(60, 3);
    ASSERT_TRUE(Graph_FindPath(1, &search, 60, 1, -1));
    // The route is never empty on success, even without a step to take; an empty list means the
    // search is unfinished.
    EXPECT_EQ(Route(), std::vector<int>{1});
    EXPECT_EQ(search.cost, 0.0f);
    EXPECT_EQ(reinterpret_cast<PathSearchEntry*>(search.result.head)->g, 0.0f);
}

TEST_F(PathSearchTest, ARouteRunsFromStartToGoalWithItsCostSoFar) {
    Chain(61, 5);
    ASSERT_TRUE(Graph_FindPath(0, &search, 61, 4, -1));
    EXPECT_EQ(Route(), (std::vector<int>{0, 1, 2, 3, 4}));
    // The cost is the sum of the link lengths: four links of 16384 make 65536.
    EXPECT_FLOAT_EQ(search.cost, 4 * 16384.0f);
    float expected = 0.0f;
    LIST_FOREACH(n, &search.result) {
        // Each entry carries the cost up to its own node: 0, 16384, 32768 and so on to 65536 at
        // the goal.
        EXPECT_FLOAT_EQ(reinterpret_cast<PathSearchEntry*>(n)->g, expected);
        expected += 16384.0f;
    }
    EXPECT_EQ(search.status & PATHSEARCH_STATUS_NOROUTE, 0);
    // Asked again, the finished search answers the same route.
    ASSERT_TRUE(Graph_FindPath(0, &search, 61, 4, -1));
    EXPECT_EQ(Route(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(PathSearchTest, EqualCostsGoToTheNodeThatEnteredFirst) {
    // A diamond: 0 to 3 over 1 or 2, both the same length; the links to 1 are made first.
    for (int order = 0; order < 2; order++) {
        Graph* g = NewGraph(62 + order);
        Node(g, 0, 0, 0);
        Node(g, 1, 8192, 8192);
        Node(g, 2, 8192, -8192);
        Node(g, 3, 16384, 0);
        // 3 - first gives the other middle node. Swapping the two shows that the tie goes by the
        // order of the links and not by the lower node id.
        int first = order == 0 ? 1 : 2, second = 3 - first;
        Graph_CreateLink(g, 0, first, 0);
        Graph_CreateLink(g, 0, second, 0);
        Graph_CreateLink(g, first, 3, 0);
        Graph_CreateLink(g, second, 3, 0);
        ASSERT_TRUE(Graph_FindPath(0, &search, 62 + order, 3, -1));
        EXPECT_EQ(Route(), (std::vector<int>{0, first, 3}));
        // Releases the route before the search is used on the next graph.
        Graph_ResetPathSearch(&search);
    }
}

TEST_F(PathSearchTest, EachChangeBetweenVehicleAndFootCostsTwentyMetres) {
    // 0 - 1 - 2 straight, 1 a vehicle node; 0 - 3 - 2 a foot detour.
    const struct {
        double detourY;  // how far the detour swings out
        std::vector<int> route;
    } cases[] = {
        {8192.0, {0, 3, 2}},    // 2 x 4 m straight vs about 2 x 4.5 m: the foot route wins
        {122880.0, {0, 1, 2}},  // 2 x 30.3 m: more than 40 m longer, the vehicle route wins
    };
    int id = 64;
    for (const auto& c : cases) {
        Graph* g = NewGraph(id);
        Node(g, 0, 0, 0);
        Node(g, 1, 16384, 0, 0, "NODECRITERIA_VEHICLE");
        Node(g, 2, 32768, 0);
        Node(g, 3, 16384, c.detourY);
        Graph_CreateLink(g, 0, 1, 0);
        Graph_CreateLink(g, 1, 2, 0);
        Graph_CreateLink(g, 0, 3, 0);
        Graph_CreateLink(g, 3, 2, 0);
        // Two changes add 2 * 81920 to the straight 32768, 196608 in all. The short detour costs
        // about 36600 and wins; the long one costs about 247900 and loses.
        ASSERT_TRUE(Graph_FindPath(0, &search, id, 2, -1));
        EXPECT_EQ(Route(), c.route) << c.detourY;
        // The cost is checked only on the vehicle route, where the penalty is part of it.
        if (c.route[1] == 1) {
            EXPECT_FLOAT_EQ(search.cost, 32768.0f + 2 * 81920.0f);
        }
        Graph_ResetPathSearch(&search);
        id++;
    }
    // Along vehicle nodes only, nothing is added.
    Graph* g = NewGraph(id);
    Node(g, 0, 0, 0, 0, "NODECRITERIA_VEHICLE");
    Node(g, 1, 16384, 0, 0, "NODECRITERIA_VEHICLE");
    Graph_CreateLink(g, 0, 1, 0);
    // The start is a vehicle node too: beginning on one is not a change, so only the link's 16384
    // is paid.
    ASSERT_TRUE(Graph_FindPath(0, &search, id, 1, -1));
    EXPECT_FLOAT_EQ(search.cost, 16384.0f);
}

TEST_F(PathSearchTest, ANodeWithALargeOccupancyIsAvoidedWhenTheDetourIsCheaper) {
    // 0 - 1 - 2 straight (8 m), 0 - 3 - 2 a detour of about 11.3 m.
    const struct {
        float occupancy;
        std::vector<int> route;
    } cases[] = {{20480.0f, {0, 3, 2}}, {4096.0f, {0, 1, 2}}, {0.0f, {0, 1, 2}}};
    int id = 70;
    for (const auto& c : cases) {
        Graph* g = NewGraph(id);
        Node(g, 0, 0, 0);
        Node(g, 1, 16384, 0);
        Node(g, 2, 32768, 0);
        Node(g, 3, 16384, 16384);
        Graph_CreateLink(g, 0, 1, 0);
        Graph_CreateLink(g, 1, 2, 0);
        Graph_CreateLink(g, 0, 3, 0);
        Graph_CreateLink(g, 3, 2, 0);
        // Occupancy is added to the cost of entering the node, in the same units as length. With
        // 20480 the straight way costs 53248 against about 46340 for the detour; with 4096 it
        // costs 36864 and stays cheaper.
        Graph_AddNodeOccupancy(g, 1, c.occupancy);
        ASSERT_TRUE(Graph_FindPath(0, &search, id, 2, -1));
        EXPECT_EQ(Route(), c.route) << c.occupancy;
        Graph_ResetPathSearch(&search);
        id++;
    }
    // Occupancy never goes below 0.
    Graph* g = Chain(id, 2);
    // Taking 500 away from a node at 0 leaves 0; a negative value would make the node cheaper than
    // its distance.
    Graph_AddNodeOccupancy(g, 1, -500.0f);
    EXPECT_EQ(Graph_GetNode(1, g)->occupancy, 0.0f);
}

TEST_F(PathSearchTest, NoRouteIsFalseWithStatusBitAndEmptyLists) {
    Graph* g = Chain(75, 3);
    Node(g, 10, 0, 40000);  // alone
    const struct {
        int start, goal;
        bool statusBit;
    } cases[] = {{0, 10, true}, {10, 0, true}, {0, 99, false}, {99, 0, false}};
    for (const auto& c : cases) {
        // Cleared by hand, so that the bit seen below comes from this call and not from the case
        // before.
        search.status = 0;
        EXPECT_FALSE(Graph_FindPath(c.start, &search, 75, c.goal, -1)) << c.start << "->" << c.goal;
        // The bit is set when both nodes exist but no links join them. A start or goal that does
        // not exist also gives false, but without the bit.
        EXPECT_EQ((search.status & PATHSEARCH_STATUS_NOROUTE) != 0, c.statusBit) << c.start << "->" << c.goal;
        EXPECT_TRUE(List_IsEmpty(&search.open));
        EXPECT_TRUE(List_IsEmpty(&search.closed));
        EXPECT_TRUE(List_IsEmpty(&search.result));
    }
    EXPECT_FALSE(Graph_FindPath(0, &search, 75, 10, -1));
    // After a failure the search names no request any more, so a later call cannot take it for one
    // to continue.
    EXPECT_EQ(search.start, -1);
    EXPECT_EQ(search.goal, -1);
    EXPECT_EQ(search.graph, -1);
    // No graph of that id.
    EXPECT_FALSE(Graph_FindPath(0, &search, 3999, 1, -1));
}

TEST_F(PathSearchTest, ABudgetHoldsTheSearchForTheNextCall) {
    Chain(76, 20);
    // True with an empty result means that the budget of five expansions ran out. A caller must
    // look at the result list to tell this from a finished route.
    ASSERT_TRUE(Graph_FindPath(0, &search, 76, 19, 5));
    EXPECT_TRUE(List_IsEmpty(&search.result));
    EXPECT_FALSE(List_IsEmpty(&search.open));
    EXPECT_EQ(List_Count(&search.closed), 5);
    // Each further call goes on: five more expansions each, then the route.
    int calls = 1;
    // The limit of ten calls ends the test if the search never finishes.
    while (List_IsEmpty(&search.result) && calls < 10) {
        ASSERT_TRUE(Graph_FindPath(0, &search, 76, 19, 5));
        calls++;
        if (List_IsEmpty(&search.result)) {
            EXPECT_EQ(List_Count(&search.closed), 5 * calls);
        }
    }
    // Three calls expand 15 of the 20 nodes, 0 to 14; the fourth reaches node 19.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(Route().size(), 20u);
    // Another goal starts afresh.
    ASSERT_TRUE(Graph_FindPath(0, &search, 76, 18, 5));
    EXPECT_EQ(search.goal, 18);
    EXPECT_TRUE(List_IsEmpty(&search.result));
    // Five closed entries again, and not more, show that the old search was dropped instead of
    // continued.
    EXPECT_EQ(List_Count(&search.closed), 5);
}

TEST_F(PathSearchTest, AnExhaustedPoolIsNoRoute) {
    Chain(77, 3);
    // Other searchers hold every entry but a few.
    std::vector<PathSearch> holders(PATHSEARCH_POOL_ENTRIES);
    int held = 0;
    for (PathSearch& h : holders) {
        PathSearch_Init(&h);
        // A search from node 1 to itself holds a single entry, so the loop can stop with just two
        // left. The route from 0 to 2 needs three.
        if (PathSearch_PoolInUse() >= PATHSEARCH_POOL_ENTRIES - 2) break;
        ASSERT_TRUE(Graph_FindPath(1, &h, 77, 1, -1));
        held++;
    }
    EXPECT_FALSE(Graph_FindPath(0, &search, 77, 2, -1));
    // The failed search gives back what it had taken; otherwise the pool would stay short for the
    // others.
    EXPECT_TRUE(List_IsEmpty(&search.open));
    for (int i = 0; i < held; i++) Graph_ResetPathSearch(&holders[size_t(i)]);
    // The same request succeeds once the holders have let go, so running out leaves no lasting
    // mark on the search.
    EXPECT_TRUE(Graph_FindPath(0, &search, 77, 2, -1));
}

// Random graphs: the route's cost is the least cost an exhaustive search finds.
TEST_F(PathSearchTest, RandomGraphsMatchAnExhaustiveSearch) {
    // A fixed seed, with plain remainders instead of library distributions, gives the same graphs
    // on each platform, so a failing round can be repeated.
    std::mt19937 random(7001);
    for (int round = 0; round < 40; round++) {
        Graph* g = NewGraph(80);
        const int n = 2 + int(random() % 40);
        std::vector<Vec3d> at(static_cast<size_t>(n));
        std::vector<float> occupancy(static_cast<size_t>(n));
        std::vector<bool> vehicle(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) {
            at[size_t(i)] = {double(random() % 100000), double(random() % 100000), double(random() % 8000)};
            vehicle[size_t(i)] = random() % 5 == 0;
            GraphNodeRecord* node = Graph_CreateNode(vehicle[size_t(i)] ? "NODECRITERIA_VEHICLE" : "", g, i,
                                                     &at[size_t(i)], 0.0f, 1.0f, nullptr, 0.0f, 0);
            occupancy[size_t(i)] = random() % 3 == 0 ? float(random() % 40000) : 0.0f;
            node->occupancy = occupancy[size_t(i)];
        }
        // From no links up to 3n - 1, so that goals out of reach can occur too.
        const int links = int(random() % size_t(3 * n));
        std::vector<std::vector<std::pair<int, float>>> edges(static_cast<size_t>(n));
        for (int k = 0; k < links; k++) {
            int a = int(random() % size_t(n)), b = int(random() % size_t(n));
            GraphLink* link = Graph_CreateLink(g, a, b, 0);
            // A link from a node to itself is made in the graph but left out of the edges, since
            // it can never shorten a route.
            if (a == b) continue;
            // Takes the length the graph computed and enters it both ways, since links can be
            // walked from either end.
            edges[size_t(a)].push_back({b, link->length});
            edges[size_t(b)].push_back({a, link->length});
        }
        // Exhaustive: relax every edge until nothing changes.
        const int start = int(random() % size_t(n)), goal = int(random() % size_t(n));
        std::vector<double> best(static_cast<size_t>(n), INFINITY);
        best[size_t(start)] = 0.0;
        // Passes over all edges until none lowers a cost. No cost is negative, so this settles,
        // and the 1e-6 below keeps rounding from causing endless passes.
        for (bool changed = true; changed;) {
            changed = false;
            for (int a = 0; a < n; a++) {
                if (std::isinf(best[size_t(a)])) continue;
                for (auto [b, length] : edges[size_t(a)]) {
                    // The cost model of the search: the length, the occupancy of the node entered,
                    // and 20 m when vehicle and foot meet. The start's own occupancy is never
                    // charged.
                    double cost = best[size_t(a)] + length + occupancy[size_t(b)] +
                                  (vehicle[size_t(a)] != vehicle[size_t(b)] ? 81920.0 : 0.0);
                    if (cost < best[size_t(b)] - 1e-6) {
                        best[size_t(b)] = cost;
                        changed = true;
                    }
                }
            }
        }
        bool found = Graph_FindPath(start, &search, 80, goal, -1);
        ASSERT_EQ(found, !std::isinf(best[size_t(goal)])) << "round " << round;
        if (found) {
            // The tolerance grows with the cost, as rounding does: about 100 at a cost of 100000.
            EXPECT_NEAR(search.cost, best[size_t(goal)], 1e-3 * (1.0 + best[size_t(goal)])) << "round " << round;
            std::vector<int> route = Route();
            // Only the ends are compared, because different routes may share the least cost.
            EXPECT_EQ(route.front(), start);
            EXPECT_EQ(route.back(), goal);
        }
        Graph_ResetPathSearch(&search);
        // Each round makes its graph under id 80 again, so this one has to go first.
        Task_Delete(&g->task);
    }
}

}  // namespace
