// Fuzz entry: a graph made of the input searched by Graph_FindPath, in one
// call or under a budget, against an exhaustive search: a route exists
// exactly when the exhaustive search reaches the goal, its cost is the least
// cost, it runs from the start to the goal over links, and every pool entry
// goes back when the search is reset. Input: a header of 4 bytes (node count,
// start, goal, budget: 0 for none), then per node 6 bytes (x, y as signed
// 16-bit steps of 64 units, criteria bits, occupancy in steps of 1024), then
// per link 2 bytes (the two node numbers).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai/graph.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "app/startup.h"
#include "fuzz_gamefolder.h"
#include "fatal_guard.h"
#include "world/tagitem.h"
#include "fuzz_live.h"

namespace {

constexpr size_t kHeader = 4, kNode = 6, kLink = 2;
constexpr int kMaxNodes = 64;
uint32_t g_vehicle;

void Start() {
    fuzzfolder::Make("tv_fuzz_pathsearch");  // a game folder the whole start-up can run in
    App_StartProfile(APP_PROFILE_TOOL);
    g_vehicle = NodeCriteria_Find("NODECRITERIA_VEHICLE");
}

double Coord(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return double(v) * 64.0;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    if (size < kHeader) {
        return 0;
    }
    int n = 1 + data[0] % kMaxNodes;
    if (size_t(n) > (size - kHeader) / kNode) n = int((size - kHeader) / kNode);
    if (n < 1) return 0;
    const int start = data[1] % n, goal = data[2] % n, budget = data[3] == 0 ? -1 : data[3];
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
    LevelQTaskID_Define(&graph->task, 1);
    const uint8_t* p = data + kHeader;
    std::vector<bool> vehicle(static_cast<size_t>(n));
    std::vector<double> occupancy(static_cast<size_t>(n));
    for (int i = 0; i < n; i++, p += kNode) {
        Vec3d at{Coord(p), Coord(p + 2), 0.0};
        vehicle[size_t(i)] = (p[4] & 1) != 0;
        GraphNodeRecord* node = Graph_CreateNode(vehicle[size_t(i)] ? "NODECRITERIA_VEHICLE" : "", graph, i, &at, 0.0f,
                                                 1.0f, nullptr, 0.0f, 0);
        occupancy[size_t(i)] = double(p[5]) * 1024.0;
        node->occupancy = float(occupancy[size_t(i)]);
    }
    std::vector<std::vector<std::pair<int, double>>> edges(static_cast<size_t>(n));
    for (size_t left = size_t(data + size - p); left >= kLink; left -= kLink, p += kLink) {
        int a = p[0] % n, b = p[1] % n;
        GraphLink* link = Graph_CreateLink(graph, a, b, 0);
        // A node's 65th link is not seen from that node.
        const GraphNodeRecord* na = Graph_GetNode(a, graph);
        const GraphNodeRecord* nb = Graph_GetNode(b, graph);
        bool fromA = false, fromB = false;
        for (GraphLink* slot : na->links) fromA = fromA || slot == link;
        for (GraphLink* slot : nb->links) fromB = fromB || slot == link;
        if (a == b) continue;
        if (fromA) edges[size_t(a)].push_back({b, link->length});
        if (fromB) edges[size_t(b)].push_back({a, link->length});
    }
    std::vector<double> best(static_cast<size_t>(n), INFINITY);
    best[size_t(start)] = 0.0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int a = 0; a < n; a++) {
            if (std::isinf(best[size_t(a)])) continue;
            for (auto [b, length] : edges[size_t(a)]) {
                double cost = best[size_t(a)] + length + occupancy[size_t(b)] +
                              (vehicle[size_t(a)] != vehicle[size_t(b)] ? 81920.0 : 0.0);
                if (cost < best[size_t(b)] - 1e-6) {
                    best[size_t(b)] = cost;
                    changed = true;
                }
            }
        }
    }
    const int before = PathSearch_PoolInUse();
    PathSearch search;
    PathSearch_Init(&search);
    bool found = false;
    for (int call = 0; call < 100000; call++) {
        found = Graph_FindPath(start, &search, 1, goal, budget);
        if (!found || !List_IsEmpty(&search.result)) break;
    }
    if (found != !std::isinf(best[size_t(goal)])) {
        __builtin_trap();
    }
    if (found) {
        double tolerance = 1e-3 * (1.0 + best[size_t(goal)]);
        if (std::fabs(double(search.cost) - best[size_t(goal)]) > tolerance) __builtin_trap();
        int previous = -1;
        LIST_FOREACH(e, &search.result) {
            int id = reinterpret_cast<PathSearchEntry*>(e)->nodeId;
            if (previous < 0 ? id != start : false) __builtin_trap();
            previous = id;
        }
        if (previous != goal) __builtin_trap();
    }
    Graph_ResetPathSearch(&search);
    if (PathSearch_PoolInUse() != before) __builtin_trap();
    LevelQTaskID_ClearDefinedFlag(1);
    Task_Delete(root);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
