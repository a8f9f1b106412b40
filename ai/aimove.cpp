// Movement of the AI soldiers over their navigation graph.
#include "ai/aimove.h"

#include <cmath>
#include <cstring>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "ai/graph.h"
#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/aisquad.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/random.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanplayer.h"
#include "objects/levelobjects.h"
#include "weapons/weapontype.h"
#include "world/objmessages.h"
#include "world/qobj.h"

namespace {

constexpr double AIMOVE_DEGREE = MATH_PI / 180.0;
constexpr int32_t AIMOVE_HUMAN_THROWING = 12;
int64_t aimove_searches = 0;

Graph* AIMove_Graph(HumanAI* ai) { return ai != nullptr ? reinterpret_cast<Graph*>(ai->pGraph) : nullptr; }

bool AIMove_NodePos(HumanAI* ai, int32_t node, Vec3d* out) {
    const GraphNodeRecord* record = Graph_GetNode(node, AIMove_Graph(ai));
    if (record == nullptr) return false;
    Graph_GetNodeWorldPos(record, out);
    return true;
}

const Vec3d* AIMove_HumanPos(HumanAI* ai) {
    Human* h = HumanAI_GetHuman(ai);
    return h != nullptr ? Human_GetPosition(h) : nullptr;
}

double AIMove_Distance(const Vec3d& a, const Vec3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

HumanAINodeReservation* AIMove_First(HumanAI* ai) {
    if (ai->reservations.head == nullptr || List_IsEmpty(&ai->reservations)) return nullptr;
    return reinterpret_cast<HumanAINodeReservation*>(List_Head(&ai->reservations));
}

bool AIMove_IsLeader(HumanAI* ai) {
    QTask* squad = HumanAI_GetSquad(ai);
    return squad != nullptr && ai->human != nullptr && AISquad_GetLeader(squad) == ai->human;
}

// A route entry: a node reservation at the node's place (occupancy +20480).
HumanAINodeReservation* AIMove_AddEntry(HumanAI* ai, int32_t node, const Vec3d& at, int32_t kind) {
    if (Graph_GetNode(node, AIMove_Graph(ai)) == nullptr) return nullptr;
    HumanAINodeReservation* entry = HumanAI_AddNodeReservation(ai);
    if (entry == nullptr) return nullptr;
    entry->nodeId = node;
    entry->position = at;
    entry->kind = kind;
    entry->state = 0;
    Graph_AddNodeOccupancy(AIMove_Graph(ai), node, HUMANAI_NODE_RESERVATION);
    return entry;
}

// Arrival: no search, the destination is where the AI stands, no reservations.
bool AIMove_Arrive(HumanAI* ai) {
    Graph_ResetPathSearch(&ai->route);
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    HumanAI_ReleaseNodeReservations(ai);
    HumanAI_ResetDoorCheck(ai);
    return true;
}

// No route: the soldier cannot live where it is not meant to be.
void AIMove_DieForWantOfRoute(HumanAI* ai, int32_t start, int32_t goal) {
    PC_Warning("AI %d finds no route from node %d to node %d on graph %d; its soldier dies", LevelQTaskID_Find(&ai->task),
               start, goal, ai->graphID);
    Human* h = HumanAI_GetHuman(ai);
    if (h == nullptr) return;
    h->damage.damage = h->damage.maxDamage + 1.0f;
    Human_Die(h);
}

bool AIMove_IsDoorNode(const GraphNodeRecord* node) {
    const uint32_t door = AIGraph_CriteriaDoor();
    return door != 0 && (uint32_t(node->criteria) & door) != 0;
}

bool AIMove_IsToughType(int32_t type) {
    return type == HUMANAI_TYPE_C1_TOUGH_SOLDIER || type == HUMANAI_TYPE_C2_TOUGH_SOLDIER ||
           type == HUMANAI_TYPE_C3_TOUGH_SOLDIER;
}

bool AIMove_IsStormingState(int32_t state) { return state == 3 || state == 7 || state == 8; }

Door* AIMove_Door(QTask* task) {
    if (task == nullptr || Door_Type == QTASK_TYPE_UNDEFINED || !TaskType_IsA(task->type, Door_Type)) return nullptr;
    return reinterpret_cast<Door*>(task);
}

// The door's checks as the AI reaches a door entry: alert when a stopped
// door blocks the player close by; a door that moves forgets rumours.
void AIMove_CheckDoorOnce(HumanAI* ai, const HumanAINodeReservation* entry) {
    ai->isDoorCheck = 1;
    QTask* object = Door_FindNearest(&entry->position);
    if (object == nullptr) return;
    ai->doorRef = Task_NewRef(object);
    if (Door_IsStopped(object)) {
        QTask* player = Game_GetPlayerTask(0);
        const Vec3d* me = AIMove_HumanPos(ai);
        if (player != nullptr && Human_IsHuman(player) && me != nullptr && !List_IsEmpty(&ai->reservations)) {
            Human* ph = reinterpret_cast<Human*>(player);
            if (AIMove_Distance(*Human_GetPosition(ph), *me) < HUMANAI_DOOR_PLAYER_NEAR) {
                AIEvent event{};
                event.type = AIEVENT_VISUAL_GUNSHOT;
                event.team = ph->Team;
                event.range = HUMANAI_DOOR_ALERT_RANGE;
                event.position = Human_GetPosition(ph);
                event.source = player;
                HumanAI_SendEvent(&ai->task, &event);
            }
        }
    } else if (ai->detector.enemies.head != nullptr && !List_IsEmpty(&ai->detector.enemies)) {
        const AIDetectionEntry* first = AIDetection_EntryOf(ai->detector.enemies.head);
        if (first->reported && !first->seen) AIDetection_ClearDetector(&ai->detector);
    }
}

// Kind 1: stand at the door node, then open the door and wait until it is open.
// Answers true when the AI may go on.
bool AIMove_CrossDoor(HumanAI* ai, HumanAINodeReservation* entry) {
    if (!HumanAI_IsAtPoint(ai, entry->position)) {
        HumanAI_AimMove(ai, entry->position);
        return false;
    }
    if (!ai->isDoorCheck) AIMove_CheckDoorOnce(ai, entry);
    Door* door = AIMove_Door(QTaskRef_GetTask(ai->doorRef));
    if (door == nullptr) return true;
    QTask* task = reinterpret_cast<QTask*>(door);
    // The AI stands on the door node: it faces the door itself while it waits.
    const Vec3d& doorAt = reinterpret_cast<QObj*>(task)->position;
    switch (Door_GetState(task)) {
        case DOOR_STATE_OPEN:
            door->nHoldCount = HUMANAI_DOOR_HOLD;
            return true;
        case DOOR_STATE_CLOSED:
        case DOOR_STATE_CLOSING:
            door->isOpenDoor = door->isOpenDoor ? 0 : 1;
            door->isOpenDoorChanged = 1;
            HumanAI_LookToward(ai, doorAt, float(2.0 * AIMOVE_DEGREE), true);
            return false;
        default:
            HumanAI_LookToward(ai, doorAt, float(2.0 * AIMOVE_DEGREE), true);
            return false;
    }
}

// Kind 4: face the throw point and throw a flashbang; kind 5 once thrown.
bool AIMove_ThrowFlashbang(HumanAI* ai, HumanAINodeReservation* entry, Human* h) {
    const WeaponType* flashbang = WeaponType_GetFromIDText("WEAPON_ID_FLASHBANG");
    if (flashbang == nullptr) return true;
    if (!HumanAI_LookToward(ai, entry->position, float(5.0 * AIMOVE_DEGREE), true)) return false;
    HumanAI_SetChannel(ai, AICHANNEL_GRENADE, 1.0f);
    ai->nGrenadeWeaponID = flashbang->id;
    ai->tReferencePosition = entry->position;
    if (h->State.nStateState == AIMOVE_HUMAN_THROWING) entry->kind = HUMANAI_ROUTE_THROWN;
    return false;
}

bool AIMove_FlashbangThrown(HumanAI* ai, HumanAINodeReservation* entry, Human* h) {
    ai->tReferencePosition = entry->position;
    if (h->State.nStateState == AIMOVE_HUMAN_THROWING) {
        if (Door* door = AIMove_Door(Door_FindNearest(&entry->position))) door->nHoldCount = HUMANAI_DOOR_HOLD;
        if (QTask* squad = HumanAI_GetSquad(ai)) AISquad_SetRushTimer(squad, HUMANAI_FLASHBANG_RUSH);
        return false;
    }
    entry->position = *Human_GetPosition(h);
    const WeaponType* grenade = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
    ai->nGrenadeWeaponID = grenade != nullptr ? grenade->id : -1;
    return true;
}

}  // namespace

AIGraph* AIMove_AIGraph(HumanAI* ai) {
    QTask* g = ai != nullptr ? ai->pGraph : nullptr;
    if (g == nullptr || AIGraph_GetTypeID() == QTASK_TYPE_UNDEFINED || !TaskType_IsA(g->type, AIGraph_GetTypeID())) {
        return nullptr;
    }
    return reinterpret_cast<AIGraph*>(g);
}

// --- Moving to a node -------------------------------------------------------------------------

void HumanAI_SetTurnLimits(HumanAI* ai, float degrees) {
    if (ai == nullptr) return;
    ai->vPitchRate = float(degrees * AIMOVE_DEGREE);
    ai->vYawRate = float(degrees * AIMOVE_DEGREE);
}

bool HumanAI_WalkToNode(HumanAI* ai, int32_t node) {
    HumanAI_SetTurnLimits(ai, HUMANAI_WALK_TURN_DEGREES);
    return HumanAI_MoveToNode(ai, node);
}

bool HumanAI_RunToNode(HumanAI* ai, int32_t node) {
    HumanAI_SetTurnLimits(ai, HUMANAI_RUN_TURN_DEGREES);
    return HumanAI_MoveToNode(ai, node);
}

int64_t HumanAI_GetRouteSearchCount() { return aimove_searches; }

int HumanAI_CountRouteEntries(HumanAI* ai) {
    int count = 0;
    if (ai == nullptr || ai->reservations.head == nullptr) return 0;
    LIST_FOREACH(n, &ai->reservations) { count++; }
    return count;
}

/*
HumanAI_MoveToNode: once a step with the goal. A route is searched once per
goal (and start) and then followed; between two nodes a new goal is
searched from whichever of them lies nearer it. A goal the AI stands on is
reached at once when the human is at the node's place, else walked to. A
goal that is no node of the graph cannot be reached this way: true, with
the search's failure bit set. No route to a real node: the soldier dies.
*/
bool HumanAI_MoveToNode(HumanAI* ai, int32_t node) {
    if (ai == nullptr) return true;
    Vec3d goalPos;
    if (!AIMove_NodePos(ai, node, &goalPos)) {
        ai->route.status |= PATHSEARCH_STATUS_NOROUTE;
        return true;
    }
    const bool atGoal = HumanAI_IsAtPoint(ai, goalPos);
    if (node == ai->nCurrentNodeIndex) {
        if (atGoal) return AIMove_Arrive(ai);
        QTask* squad = HumanAI_GetSquad(ai);
        if (squad != nullptr && AISquad_GetSquadType(squad) == AISQUAD_TYPE_ONVEHICLE) return true;
    }
    if (ai->route.graph == ai->graphID && ai->route.start == ai->nCurrentStartNode && ai->route.goal == node &&
        AIMove_First(ai) != nullptr) {
        if (HumanAI_FollowRoute(ai) == HUMANAI_FOLLOW_NONE) return AIMove_Arrive(ai);
        return false;
    }
    int32_t start = -1;
    if (ai->uselegalnodes) {
        Vec3d p1, p2;
        const bool has1 = AIMove_NodePos(ai, ai->legalnode1, &p1);
        const bool has2 = AIMove_NodePos(ai, ai->legalnode2, &p2);
        if (has1 && has2) {
            start = AIMove_Distance(p1, goalPos) < AIMove_Distance(p2, goalPos) ? ai->legalnode1 : ai->legalnode2;
        } else {
            start = has2 ? ai->legalnode2 : (has1 ? ai->legalnode1 : -1);
        }
        if (start == node) start = -1;
    }
    if (start < 0) {
        start = ai->nCurrentNodeIndex;
        // Standing on the goal node's place is arrival; off it the AI walks there first.
        if (start == node && atGoal) return AIMove_Arrive(ai);
    }
    Graph_ResetPathSearch(&ai->route);
    aimove_searches++;
    if (!Graph_FindPath(start, &ai->route, ai->graphID, node, -1)) {
        AIMove_DieForWantOfRoute(ai, start, node);
        return false;
    }
    if (AIGraph* graph = AIMove_AIGraph(ai)) AIGraph_ReleaseCover(graph, ai->nCurrentNodeIndex);
    ai->nCurrentStartNode = start;
    ai->nDestinationNode = node;
    HumanAI_SetRoute(ai, &ai->route);
    HumanAINodeReservation* first = AIMove_First(ai);
    if (ai->uselegalnodes && first != nullptr && (first->nodeId == ai->legalnode1 || first->nodeId == ai->legalnode2) &&
        HumanAI_CountRouteEntries(ai) > 1) {
        HumanAI_ReleaseNodeReservation(ai, first);
        first = AIMove_First(ai);
    }
    if (first != nullptr) HumanAI_AimMove(ai, first->position);
    return false;
}

/*
HumanAI_SetRoute: the route of a search that belongs to the AI's graph,
start and destination: one walking entry per node; a link between two door
nodes makes the first a door crossing; a tough team leader storming with
its squad throws a flashbang through a door into a room first.
*/
void HumanAI_SetRoute(HumanAI* ai, PathSearch* search) {
    if (ai == nullptr) return;
    HumanAI_ReleaseNodeReservations(ai);
    HumanAI_ResetDoorCheck(ai);
    if (search == nullptr || search->graph != ai->graphID || search->start != ai->nCurrentStartNode ||
        search->goal != ai->nDestinationNode) {
        return;
    }
    Graph* graph = AIMove_Graph(ai);
    QTask* squad = HumanAI_GetSquad(ai);
    const bool storming = AIMove_IsToughType(ai->eAIType) && squad != nullptr &&
                          AIMove_IsStormingState(AISquad_GetStateId(squad)) && AIMove_IsLeader(ai);
    const GraphNodeRecord* previous = nullptr;
    HumanAINodeReservation* previousEntry = nullptr;
    LIST_FOREACH(n, &search->result) {
        const int32_t id = reinterpret_cast<PathSearchEntry*>(n)->nodeId;
        const GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr) break;
        Vec3d at;
        Graph_GetNodeWorldPos(node, &at);
        if (previous != nullptr) {
            const bool doorLink = AIMove_IsDoorNode(previous) && AIMove_IsDoorNode(node);
            if (doorLink && previousEntry != nullptr) previousEntry->kind = HUMANAI_ROUTE_DOOR;
            if (doorLink && storming && node->sector != nullptr) {
                Vec3d from;
                Graph_GetNodeWorldPos(previous, &from);
                const double dx = at.x - from.x, dy = at.y - from.y, dz = at.z - from.z;
                const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
                const double k = length > 0.0 ? HUMANAI_FLASHBANG_REACH / length : 0.0;
                const Vec3d aim{from.x + dx * k, from.y + dy * k, from.z + dz * k + HUMANAI_FLASHBANG_RAISE};
                if (AIMove_AddEntry(ai, previous->id, aim, HUMANAI_ROUTE_FLASHBANG) == nullptr) break;
                if (AIMove_AddEntry(ai, previous->id, from, HUMANAI_ROUTE_DOOR) == nullptr) break;
            }
            // ...then sweeps the room: the nodes linked to the first node inside, but for doors.
            if (doorLink && storming && node->sector != nullptr) {
                for (const GraphLink* link : node->links) {
                    if (link == nullptr) continue;
                    const int32_t other = link->first == id ? link->second : link->first;
                    const GraphNodeRecord* room = Graph_GetNode(other, graph);
                    if (room == nullptr || AIMove_IsDoorNode(room)) continue;
                    Vec3d p;
                    Graph_GetNodeWorldPos(room, &p);
                    AIMove_AddEntry(ai, other, p, HUMANAI_ROUTE_WALK);
                }
            }
        }
        previousEntry = AIMove_AddEntry(ai, id, at, HUMANAI_ROUTE_WALK);
        if (previousEntry == nullptr) break;
        previous = node;
    }
}

void HumanAI_RememberLegalNodes(HumanAI* ai) {
    if (ai == nullptr || ai->uselegalnodes) return;
    ai->legalnode1 = ai->nCurrentNodeIndex;
    ai->uselegalnodes = 1;
    const HumanAINodeReservation* first = AIMove_First(ai);
    if (first != nullptr && first->nodeId != ai->nCurrentNodeIndex) {
        ai->legalnode2 = first->nodeId;
    } else {
        ai->uselegalnodes = 0;
    }
}

/*
HumanAI_FollowRoute: works on the first entry: door crossings and flashbang
throws first, then every kind walks to the entry's place; reaching it makes
its node the current one and drops the entry.
*/
int HumanAI_FollowRoute(HumanAI* ai) {
    if (ai == nullptr) return HUMANAI_FOLLOW_NONE;
    Human* h = HumanAI_GetHuman(ai);
    HumanAINodeReservation* entry = AIMove_First(ai);
    if (h == nullptr || HumanAI_GetSquad(ai) == nullptr || entry == nullptr) return HUMANAI_FOLLOW_NONE;
    if (!HumanAnim_IsBlendDone(h)) return HUMANAI_FOLLOW_UNDERWAY;
    switch (entry->kind) {
        case HUMANAI_ROUTE_DOOR:
            if (!AIMove_CrossDoor(ai, entry)) return HUMANAI_FOLLOW_UNDERWAY;
            break;
        case HUMANAI_ROUTE_FLASHBANG:
            if (!AIMove_ThrowFlashbang(ai, entry, h)) return HUMANAI_FOLLOW_UNDERWAY;
            break;
        case HUMANAI_ROUTE_THROWN:
            if (!AIMove_FlashbangThrown(ai, entry, h)) return HUMANAI_FOLLOW_UNDERWAY;
            break;
        default:
            break;
    }
    HumanAI_AimMove(ai, entry->position);
    if (!HumanAI_IsAtPoint(ai, entry->position)) return HUMANAI_FOLLOW_UNDERWAY;
    if (entry->nodeId != ai->nCurrentNodeIndex) ai->nPreviousNode = ai->nCurrentNodeIndex;
    HumanAI_SetCurrentNode(ai, entry->nodeId);
    HumanAI_ReleaseNodeReservation(ai, entry);
    ai->uselegalnodes = 0;
    HumanAI_RememberLegalNodes(ai);
    HumanAI_ResetDoorCheck(ai);
    return HUMANAI_FOLLOW_REACHED;
}

// --- Cover ------------------------------------------------------------------------------------

namespace {

CoverRecord* AIMove_CoverAt(AIGraph* graph, int32_t index) {
    int32_t i = 0;
    LIST_FOREACH(n, &graph->covers) {
        if (i++ == index) return reinterpret_cast<CoverRecord*>(n);
    }
    return nullptr;
}

// Whether a cover entry suits: answers the distance from the human when it does, -1 when not.
double AIMove_CoverSuits(HumanAI* ai, AIGraph* graph, const CoverRecord* cover, const Vec3d& nodePos,
                         const Vec3d* threat) {
    const Vec3d* me = AIMove_HumanPos(ai);
    if (me == nullptr) return -1.0;
    const double distance = AIMove_Distance(nodePos, *me);
    if (std::fabs(nodePos.z - me->z) > HUMANAI_COVER_HEIGHT) return -1.0;
    if (threat != nullptr) {
        if (distance > HUMANAI_COVER_NEAR) return -1.0;
        return AIGraph_IsCoverFrom(cover, &graph->graph, threat) ? distance : -1.0;
    }
    QTask* target = HumanAI_GetNearestTarget(ai, true);
    if (target == nullptr || distance > HUMANAI_COVER_FAR) return -1.0;
    AIDetectionInfo info{};
    Task_SendEvent(target, AIDetection_GetDetectionInfoEvent(), &info);
    const Vec3d& eye = AIDetection_SamplePoint(info, 0);
    const Vec3d* targetPos = &reinterpret_cast<QObj*>(target)->position;
    if (AIMove_Distance(*targetPos, *me) <= HUMANAI_COVER_NEAR) return -1.0;
    if (std::fabs(targetPos->z - nodePos.z) > HUMANAI_COVER_HEIGHT) return -1.0;
    if (AIMove_Distance(*targetPos, nodePos) >= AIMove_Distance(*targetPos, *me)) return -1.0;
    return AIGraph_IsCoverFrom(cover, &graph->graph, &eye) ? distance : -1.0;
}

}  // namespace

/*
HumanAI_FindCover: a search spread over steps, at most two cover entries a
call, from the start of the graph's cover list to its end; a suitable free
cover is taken (flagged) and kept until released.
*/
bool HumanAI_FindCover(HumanAI* ai, const Vec3d* threat) {
    if (ai == nullptr) return false;
    HumanAICoverSearch& search = ai->cover;
    if (search.state == 2) return true;
    if (search.state != 1) {
        search.cursor = 0;
        search.node = -1;
        search.distance = 0.0;
        search.state = 1;
        return false;
    }
    AIGraph* graph = AIMove_AIGraph(ai);
    if (graph == nullptr) {
        search.state = 0;
        return false;
    }
    for (int visit = 0; visit < HUMANAI_COVER_PER_CALL; visit++) {
        CoverRecord* cover = AIMove_CoverAt(graph, search.cursor);
        if (cover == nullptr) {
            search.state = 0;
            return false;
        }
        search.cursor++;
        if (cover->flags & AIGRAPH_COVER_TAKEN) return false;
        Vec3d nodePos;
        if (!AIMove_NodePos(ai, cover->nodeId, &nodePos)) {
            search.state = 0;
            return false;
        }
        const double distance = AIMove_CoverSuits(ai, graph, cover, nodePos, threat);
        if (distance >= 0.0) {
            std::memcpy(search.masks, cover->masks, sizeof(search.masks));
            search.distance = distance;
            search.node = cover->nodeId;
            search.state = 2;
            cover->flags |= AIGRAPH_COVER_TAKEN;
            return true;
        }
        if (AIMove_CoverAt(graph, search.cursor) == nullptr) {
            search.state = 0;
            return false;
        }
    }
    return false;
}

bool HumanAI_IsAtCoverNode(HumanAI* ai) {
    return ai != nullptr && ai->cover.state == 2 && ai->cover.node == ai->nCurrentNodeIndex;
}

bool HumanAI_IsCoverDestination(HumanAI* ai) {
    return ai != nullptr && ai->cover.state == 2 && ai->cover.node == ai->nDestinationNode;
}

// --- Searching nodes near the AI ----------------------------------------------------------------

/*
HumanAI_SearchGraph: breadth first from the start node over the links; at
most `limit` nodes are queued; node ids past the visited table end it.
*/
bool HumanAI_SearchGraph(HumanAI* ai, int32_t start, int32_t limit, HumanAINodeTest test, void* user) {
    Graph* graph = AIMove_Graph(ai);
    if (graph == nullptr || test == nullptr || start < 0 || start >= HUMANAI_SEARCH_VISITED || limit <= 0) {
        return false;
    }
    static uint8_t visited[HUMANAI_SEARCH_VISITED];
    static int32_t queue[HUMANAI_SEARCH_VISITED];
    std::memset(visited, 0, sizeof(visited));
    int32_t head = 0, tail = 0;
    queue[tail++] = start;
    visited[start] = 1;
    while (head < tail) {
        const int32_t id = queue[head++];
        if (test(ai, id, user)) return true;
        const GraphNodeRecord* node = Graph_GetNode(id, graph);
        if (node == nullptr) continue;
        for (const GraphLink* link : node->links) {
            if (link == nullptr) continue;
            const int32_t other = link->first == id ? link->second : link->first;
            if (other < 0 || other >= HUMANAI_SEARCH_VISITED) return false;
            if (visited[other] || tail >= limit) continue;
            visited[other] = 1;
            queue[tail++] = other;
        }
    }
    return false;
}

namespace {

struct SpreadSearch {
    bool hasTarget;
    Vec3d target;
    double currentToTarget;
};

// Whether another living AI's human stands on or heads for the node.
bool AIMove_NodeTakenByOther(HumanAI* ai, int32_t node) {
    QTaskList* humans = Human_GetList();
    for (int i = 0; humans != nullptr && i < humans->count; i++) {
        Human* h = reinterpret_cast<Human*>(humans->items[i]);
        HumanAI* other = HumanAI_FromTask(h->pHumanAI);
        if (other == nullptr || other == ai || other->pGraph != ai->pGraph || Human_IsDead(h)) continue;
        if (other->nCurrentNodeIndex == node || other->nDestinationNode == node) return true;
    }
    return false;
}

bool AIMove_AcceptSpreadNode(HumanAI* ai, int32_t node, void* user) {
    const SpreadSearch* s = static_cast<const SpreadSearch*>(user);
    if (node == ai->nCurrentNodeIndex) return false;
    RandomState* random = Game_GetLevelRandom();
    if (random != nullptr && Random_Next(random) % 100u < 50u) return false;
    Vec3d p;
    if (!AIMove_NodePos(ai, node, &p)) return false;
    if (s->hasTarget) {
        const double d = AIMove_Distance(p, s->target);
        if (d < HUMANAI_SPREAD_NEAR || d < s->currentToTarget) return false;
    }
    return !AIMove_NodeTakenByOther(ai, node);
}

bool AIMove_RememberNode(HumanAI*, int32_t node, void* user) {
    *static_cast<int32_t*>(user) = node;
    return true;
}

}  // namespace

/*
HumanAI_PickSpreadNode: a random free node near the AI, away from its
target, that no other living AI stands on or heads for.
*/
void HumanAI_PickSpreadNode(HumanAI* ai) {
    if (ai == nullptr) return;
    SpreadSearch s{};
    QTask* target = HumanAI_GetNearestTarget(ai, true);
    if (target == nullptr) target = HumanAI_GetNearestTarget(ai, false);
    Vec3d current;
    if (target != nullptr && Human_IsHuman(target) && AIMove_NodePos(ai, ai->nCurrentNodeIndex, &current)) {
        s.hasTarget = true;
        s.target = *Human_GetPosition(reinterpret_cast<Human*>(target));
        s.currentToTarget = AIMove_Distance(current, s.target);
    }
    struct Both {
        SpreadSearch* s;
        int32_t found;
    } both{&s, -1};
    auto test = [](HumanAI* a, int32_t node, void* user) {
        Both* b = static_cast<Both*>(user);
        if (!AIMove_AcceptSpreadNode(a, node, b->s)) return false;
        return AIMove_RememberNode(a, node, &b->found);
    };
    if (HumanAI_SearchGraph(ai, ai->nCurrentNodeIndex, HUMANAI_SPREAD_LIMIT, test, &both)) {
        ai->nDestinationNode = both.found;
    }
}

/*
HumanAI_AvoidCrowding: an AI that has arrived and is no leader moves on to
a free node when another arrived AI stands within 1 m.
*/
bool HumanAI_AvoidCrowding(HumanAI* ai) {
    if (ai == nullptr || ai->nCurrentNodeIndex != ai->nDestinationNode || AIMove_IsLeader(ai)) return false;
    const Vec3d* me = AIMove_HumanPos(ai);
    if (me == nullptr) return false;
    bool crowded = false;
    QTaskList* humans = Human_GetList();
    for (int i = 0; humans != nullptr && i < humans->count && !crowded; i++) {
        Human* h = reinterpret_cast<Human*>(humans->items[i]);
        HumanAI* other = HumanAI_FromTask(h->pHumanAI);
        if (other == nullptr || other == ai || other->nCurrentNodeIndex != other->nDestinationNode) continue;
        if (Human_IsDead(h)) continue;
        crowded = AIMove_Distance(*Human_GetPosition(h), *me) <= HUMANAI_SPREAD_NEAR;
    }
    if (!crowded) return false;
    ai->nDestinationNode = -1;
    HumanAI_PickSpreadNode(ai);
    if (ai->nDestinationNode >= 0) return true;
    ai->nDestinationNode = ai->nCurrentNodeIndex;
    return false;
}

// --- What the human's probes read -----------------------------------------------------------------

/*
HumanAI_GetGraphState: the brain's place on its graph: the current node,
the node of the first route entry (the current one without route), that
node as the link end while it differs, and the node it came from.
*/
int HumanAI_GetGraphState(QTask* brain, HumanAIGraphState* out) {
    HumanAI* ai = HumanAI_FromTask(brain);
    if (ai == nullptr || out == nullptr || ai->pGraph == nullptr) return 0;
    Graph* graph = AIMove_Graph(ai);
    const GraphNodeRecord* current = Graph_GetNode(ai->nCurrentNodeIndex, graph);
    if (current == nullptr) return 0;
    std::memset(out, 0, sizeof(*out));
    out->graph = ai->pGraph;
    Graph_GetNodeWorldPos(current, &out->current);
    out->currentLight = current->light;
    out->currentMaterial = current->material;
    const HumanAINodeReservation* first = AIMove_First(ai);
    const GraphNodeRecord* next = first != nullptr ? Graph_GetNode(first->nodeId, graph) : nullptr;
    if (next == nullptr) next = current;
    Graph_GetNodeWorldPos(next, &out->next);
    out->nextLight = next->light;
    out->onLink = next != current ? 1 : 0;
    out->linkEnd = out->next;
    out->linkEndLight = next->light;
    const GraphNodeRecord* from = Graph_GetNode(ai->nPreviousNode, graph);
    if (from == nullptr) from = current;
    Graph_GetNodeWorldPos(from, &out->cameFrom);
    out->cameFromLight = from->light;
    return 1;
}
