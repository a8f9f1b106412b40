// The path search: A* over one navigation graph's links, with every entry
// taken from one fixed pool shared by all searchers and per-node lookups in
// two fixed tables, so that a search does no heap work. A search may stop
// after a budget of expansions and go on in a later call.
#include <cmath>
#include <cstring>

#include "ai/graph.h"

namespace {

PathSearchEntry pathsearch_pool[PATHSEARCH_POOL_ENTRIES];
int pathsearch_cursor = 0;
int pathsearch_inUse = 0;
// The entry of each node id in the open and in the closed list of the running call.
PathSearchEntry* pathsearch_open[GRAPH_MAX_NODES];
PathSearchEntry* pathsearch_closed[GRAPH_MAX_NODES];

PathSearchEntry* AsEntry(ListNode* node) { return reinterpret_cast<PathSearchEntry*>(node); }

/*
PathSearch_Alloc: from the round-robin cursor on, the first entry not in
use; NULL when every entry is (the caller gives up its search).
*/
PathSearchEntry* PathSearch_Alloc() {
    for (int tries = 0; tries < PATHSEARCH_POOL_ENTRIES; tries++) {
        PathSearchEntry* e = &pathsearch_pool[pathsearch_cursor];
        if (!e->inUse) {
            e->inUse = 1;
            pathsearch_inUse++;
            return e;
        }
        pathsearch_cursor = (pathsearch_cursor + 1) % PATHSEARCH_POOL_ENTRIES;
    }
    return nullptr;
}

void PathSearch_Release(PathSearchEntry* e) {
    if (e->inUse) {
        e->inUse = 0;
        pathsearch_inUse--;
    }
}

void PathSearch_ReleaseList(ListHeader* list) {
    while (!List_IsEmpty(list)) {
        PathSearch_Release(AsEntry(List_RemHead(list)));
    }
}

// Inserts before the first entry whose f is greater: after all of equal f.
void PathSearch_InsertOpen(PathSearch* search, PathSearchEntry* e) {
    LIST_FOREACH(n, &search->open) {
        if (AsEntry(n)->f > e->f) {
            List_InsertBefore(&e->node, n);
            return;
        }
    }
    List_AddTail(&e->node, &search->open);
}

double PathSearch_Distance(const GraphNodeRecord* a, const GraphNodeRecord* b) {
    return Vec3d_Distance(a->position, b->position);
}

/*
PathSearch_BuildRoute: copies of the goal's chain of parents, put at the
front of the result one by one, so that it runs from the start to the
goal. A chain longer than the graph has ids is no route (it cannot happen
with the search's own rules; it guards the loop).
*/
bool PathSearch_BuildRoute(PathSearch* search, PathSearchEntry* goal) {
    int steps = 0;
    for (PathSearchEntry* e = goal; e != nullptr; e = e->parent) {
        PathSearchEntry* copy = PathSearch_Alloc();
        if (copy == nullptr || ++steps > GRAPH_MAX_NODES) {
            if (copy != nullptr) PathSearch_Release(copy);
            return false;
        }
        copy->nodeId = e->nodeId;
        copy->parent = nullptr;
        copy->g = e->g;
        copy->h = e->h;
        copy->f = e->f;
        List_AddHead(&copy->node, &search->result);
    }
    search->cost = goal->g;
    PathSearch_ReleaseList(&search->open);
    PathSearch_ReleaseList(&search->closed);
    return true;
}

}  // namespace

void PathSearch_Init(PathSearch* search) {
    List_Init(&search->open);
    List_Init(&search->closed);
    List_Init(&search->result);
    search->status = 0;
    search->graph = -1;
    search->start = -1;
    search->goal = -1;
    search->cost = 0.0f;
}

void PathSearch_ResetPool() {
    std::memset(pathsearch_pool, 0, sizeof(pathsearch_pool));
    pathsearch_cursor = 0;
    pathsearch_inUse = 0;
}

int PathSearch_PoolInUse() { return pathsearch_inUse; }

void Graph_ResetPathSearch(PathSearch* search) {
    PathSearch_ReleaseList(&search->result);
    PathSearch_ReleaseList(&search->open);
    PathSearch_ReleaseList(&search->closed);
    search->graph = -1;
    search->start = -1;
    search->goal = -1;
}

/*
Graph_FindPath: A* from start to goal in the graph of that LevelQTaskID.
The cost of entering a node is the link's length, plus its occupancy, plus
20 m when the step gets on or off a vehicle node; the estimate is the
straight distance to the goal. At most `budget` nodes are expanded per call
(-1: no limit): a search that runs out is held and the next call with the
same start, goal and graph goes on with it. A search that already holds
its route answers it again.
*/
bool Graph_FindPath(int32_t start, PathSearch* search, int32_t graphId, int32_t goal, int32_t budget) {
    std::memset(pathsearch_open, 0, sizeof(pathsearch_open));
    std::memset(pathsearch_closed, 0, sizeof(pathsearch_closed));
    Graph* graph = Graph_FindByID(graphId);
    const GraphNodeRecord* goalNode = Graph_GetNode(goal, graph);
    if (goalNode == nullptr) {
        return false;
    }
    const GraphNodeRecord* startNode = Graph_GetNode(start, graph);
    if (startNode == nullptr) {
        Graph_ResetPathSearch(search);
        return false;
    }
    const int32_t vehicle = int32_t(NodeCriteria_Find("NODECRITERIA_VEHICLE"));
    if (start == search->start && goal == search->goal && graphId == search->graph) {
        if (!List_IsEmpty(&search->result)) {
            return true;
        }
        LIST_FOREACH(n, &search->open) { pathsearch_open[AsEntry(n)->nodeId] = AsEntry(n); }
        LIST_FOREACH(n, &search->closed) { pathsearch_closed[AsEntry(n)->nodeId] = AsEntry(n); }
    } else {
        Graph_ResetPathSearch(search);
        PathSearchEntry* e = PathSearch_Alloc();
        if (e == nullptr) {
            return false;
        }
        e->nodeId = start;
        e->parent = nullptr;
        e->g = 0.0f;
        e->h = float(PathSearch_Distance(startNode, goalNode));
        e->f = e->h;
        search->status = 0;
        search->graph = graphId;
        search->goal = goal;
        search->start = start;
        List_AddTail(&e->node, &search->open);
        pathsearch_open[start] = e;
    }
    uint32_t expanded = 0;
    const uint32_t limit = uint32_t(budget);
    while (!List_IsEmpty(&search->open)) {
        if (expanded >= limit) {
            return true;
        }
        expanded++;
        PathSearchEntry* current = AsEntry(search->open.head);
        if (current->nodeId == goal) {
            if (!PathSearch_BuildRoute(search, current)) {
                Graph_ResetPathSearch(search);
                return false;
            }
            return true;
        }
        const GraphNodeRecord* node = Graph_GetNode(current->nodeId, graph);
        for (int slot = 0; node != nullptr && slot < GRAPHNODE_MAX_LINKS && node->links[slot] != nullptr; slot++) {
            const GraphLink* link = node->links[slot];
            int32_t other = link->first == current->nodeId ? link->second : link->first;
            const GraphNodeRecord* next = Graph_GetNode(other, graph);
            if (next == nullptr || other == current->nodeId) {
                continue;  // a link to itself leads nowhere
            }
            float g = current->g + link->length;
            if (((node->criteria & vehicle) != 0) != ((next->criteria & vehicle) != 0)) {
                g += PATHSEARCH_VEHICLE_PENALTY;
            }
            g += next->occupancy;
            float h = float(PathSearch_Distance(next, goalNode));
            float f = g + h;
            PathSearchEntry* e = pathsearch_open[other];
            if (e != nullptr) {
                // At equal f the entry made first stays: ties go to the earlier route.
                if (e->f <= f) continue;
                List_Remove(&e->node);
            } else if ((e = pathsearch_closed[other]) != nullptr) {
                // A closed node is taken back only for a strictly cheaper way,
                // so that no node becomes a parent of its own ancestors.
                if (e->f <= f) continue;
                List_Remove(&e->node);
                pathsearch_closed[other] = nullptr;
            } else if ((e = PathSearch_Alloc()) == nullptr) {
                Graph_ResetPathSearch(search);
                return false;
            }
            e->nodeId = other;
            e->parent = current;
            e->g = g;
            e->h = h;
            e->f = f;
            PathSearch_InsertOpen(search, e);
            pathsearch_open[other] = e;
        }
        List_Remove(&current->node);
        pathsearch_open[current->nodeId] = nullptr;
        List_AddHead(&current->node, &search->closed);
        pathsearch_closed[current->nodeId] = current;
    }
    search->status |= PATHSEARCH_STATUS_NOROUTE;
    Graph_ResetPathSearch(search);
    return false;
}
