// tessavoor-tool makegraph, and the world command's navigation-graph
// options (--graph, --path, --nearest): a graph file made from a plain
// description through the engine's own node and link calls, and a loaded
// level's graphs printed and searched as the AI sees them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/graph.h"
#include "ai/aigraph.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/qtask.h"
#include "game/game.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"

namespace {

// A search with a budget of at least one node a call ends within this many calls.
constexpr int TOOLGRAPH_MAX_CALLS = 100000;

// A number of a description line: the whole word, finite.
bool ToolGraph_Number(const std::string& word, double* out) {
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > TOOLWORLD_MAX_NUMBER) {
        return false;
    }
    *out = v;
    return true;
}

bool ToolGraph_Int(const std::string& word, int* out) {
    double v;
    if (!ToolGraph_Number(word, &v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) {
        return false;
    }
    *out = int(v);
    return true;
}

// The slot of the world's material table that holds the game material of the name, -1 when none does.
int ToolGraph_MaterialSlot(const std::string& name) {
    for (int m = 0; m < GAMEMATERIAL_COUNT; m++) {
        const GameMaterial* g = GameMaterial_Get(m);
        if (g->inUse && name == g->name) {
            return m;
        }
    }
    return -1;
}

}  // namespace

/*
Tool_MakeGraph: reads "node ID X Y Z GAMMA RADIUS CRITERIA [MATERIAL]" and
"link A B TYPE" lines (blank lines and lines starting with # are passed
over), makes the nodes and links in a Graph with the engine's calls and
writes the graph file. Positions are world units, gamma radians, radius
metres; CRITERIA is the criteria expression (one word); MATERIAL a game
material's name. Every line the engine would refuse is reported with the
file and line and left out; with any such line nothing is written.
*/
int Tool_MakeGraph(int argc, char** argv) {
    if (argc != 2) {
        return Tool_UsageError("makegraph");
    }
    std::ifstream in(argv[0]);
    if (!in) {
        std::fprintf(stderr, "tessavoor-tool makegraph: cannot read '%s'\n", argv[0]);
        return 1;
    }
    // The game materials in a world's table, as a level has them, for nodes that name one.
    GameMaterial_LoadParameters();
    CubeWorld* world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
    CubeWorld* previous = Game_GetCurrentWorld();
    Game_SetCurrentWorld(world);
    GameMaterial_FillWorldTable(world);
    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    Graph* graph = reinterpret_cast<Graph*>(Task_Create(Graph_GetTypeID(), root, nullptr));
    int result = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty() || w[0][0] == '#') continue;
        auto fail = [&](const char* what) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[0], number, what);
            result = 1;
        };
        if (w[0] == "node") {
            int id = 0, material = -1;
            double x, y, z, gamma, radius;
            if ((w.size() != 8 && w.size() != 9) || !ToolGraph_Int(w[1], &id) || !ToolGraph_Number(w[2], &x) ||
                !ToolGraph_Number(w[3], &y) || !ToolGraph_Number(w[4], &z) || !ToolGraph_Number(w[5], &gamma) ||
                !ToolGraph_Number(w[6], &radius)) {
                fail("needs: node ID X Y Z GAMMA RADIUS CRITERIA [MATERIAL]");
                continue;
            }
            if (id < 0 || id >= GRAPH_MAX_NODES) {
                fail("node id outside 0..1999");
                continue;
            }
            if (Graph_GetNode(id, graph) != nullptr) {
                fail("node id already used");
                continue;
            }
            if (w[7].size() >= GRAPHNODE_CRITERIA_TEXT) {
                fail("criteria text longer than 255 characters");
                continue;
            }
            if (w.size() == 9 && (material = ToolGraph_MaterialSlot(w[8])) < 0) {
                fail("no game material of that name");
                continue;
            }
            Vec3d p{x, y, z};
            Graph_CreateNode(w[7].c_str(), graph, id, &p, float(gamma), float(radius),
                             material >= 0 ? world->materials[material] : nullptr, 0.0f, 0);
        } else if (w[0] == "link") {
            int a, b, type;
            if (w.size() != 4 || !ToolGraph_Int(w[1], &a) || !ToolGraph_Int(w[2], &b) || !ToolGraph_Int(w[3], &type)) {
                fail("needs: link A B TYPE");
                continue;
            }
            if (Graph_CreateLink(graph, a, b, type) == nullptr) {
                fail("link names a node that is not defined above");
                continue;
            }
        } else {
            fail("unknown line (node or link)");
        }
    }
    if (result == 0) {
        // Saving says nothing when the file cannot be opened: an old file must not pass for the new one.
        std::remove(argv[1]);
        Graph_SaveFile(argv[1], graph);
        if (!File_Exists(argv[1])) {
            std::fprintf(stderr, "tessavoor-tool makegraph: cannot write '%s'\n", argv[1]);
            result = 1;
        } else {
            std::printf("graph %d %d %d\n", graph->nodeCount, graph->capacity, graph->linkCount);
        }
    }
    Task_Delete(root);
    Game_SetCurrentWorld(previous);
    CubeWorld_Free(world);
    GameMaterial_FreeAll();
    return result;
}

// --- The world command's graph options -------------------------------------------------

/*
ToolWorld_PrintGraph: the graph of the LevelQTaskID as the AI sees it:
"graph ID CAPACITY NODES LINKS", then per node "node ID X Y Z CRITERIA
SECTOR" (world position, the criteria bits, the sector's LevelQTaskID or -1)
and per link "link A B TYPE LENGTH". False when no graph has the id.
*/
bool ToolWorld_PrintGraph(int id) {
    Graph* graph = Graph_FindByID(id);
    if (graph == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: no graph with id %d\n", id);
        return false;
    }
    std::printf("graph %d %d %d %d\n", id, graph->capacity, graph->nodeCount, graph->linkCount);
    for (int32_t n = 0; n < graph->capacity; n++) {
        const GraphNodeRecord* node = Graph_GetNode(n, graph);
        if (node == nullptr) continue;
        Vec3d p;
        Graph_GetNodeWorldPos(node, &p);
        int sector = node->sector != nullptr ? LevelQTaskID_Find(node->sector) : -1;
        std::printf("node %d %.9g %.9g %.9g %d %d\n", node->id, p.x, p.y, p.z, node->criteria, sector);
    }
    LIST_FOREACH(l, &graph->links) {
        const GraphLink* link = reinterpret_cast<const GraphLink*>(l);
        std::printf("link %d %d %d %.9g\n", link->first, link->second, link->type, double(link->length));
    }
    return true;
}

/*
ToolWorld_PrintPath: the route from START to GOAL over the graph: "route
COST COUNT" then "step ID" per node from start to goal, or "no route".
A BUDGET (nodes expanded per call) runs the search call after call, as a
searcher spread over several steps would; the calls are printed as
"calls N" before the answer.
*/
bool ToolWorld_PrintPath(int id, int start, int goal, int budget) {
    if (Graph_FindByID(id) == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: no graph with id %d\n", id);
        return false;
    }
    PathSearch search;
    PathSearch_Init(&search);
    bool found = false;
    int calls = 0;
    for (;;) {
        calls++;
        found = Graph_FindPath(start, &search, id, goal, budget);
        if (!found || !List_IsEmpty(&search.result) || budget < 0 || calls >= TOOLGRAPH_MAX_CALLS) break;
    }
    if (budget >= 0) {
        std::printf("calls %d\n", calls);
    }
    if (!found || List_IsEmpty(&search.result)) {
        std::printf("no route\n");
    } else {
        std::printf("route %.9g %d\n", double(search.cost), List_Count(&search.result));
        LIST_FOREACH(n, &search.result) { std::printf("step %d\n", reinterpret_cast<PathSearchEntry*>(n)->nodeId); }
    }
    Graph_ResetPathSearch(&search);
    return true;
}

/*
ToolWorld_PrintNearest: the node nearest to the point as the AI picks its
node (view nodes never, vehicle nodes too): "nearest ID DISTANCE" (world
units), or "nearest none".
*/
bool ToolWorld_PrintNearest(int id, const Vec3d& point) {
    Graph* graph = Graph_FindByID(id);
    if (graph == nullptr) {
        std::fprintf(stderr, "tessavoor-tool world: no graph with id %d\n", id);
        return false;
    }
    GraphNodeRecord* node = nullptr;
    if (!AIGraph_FindNearestNode(graph, &node, &point, 1) || node == nullptr) {
        std::printf("nearest none\n");
        return true;
    }
    Vec3d p;
    Graph_GetNodeWorldPos(node, &p);
    std::printf("nearest %d %.9g\n", node->id, Vec3d_Distance(p, point));
    return true;
}
