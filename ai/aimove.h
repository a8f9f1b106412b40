// How an AI soldier gets about on its navigation graph: a goal node becomes
// a route searched once, the route is followed entry by entry (each entry a
// node reservation that makes other AIs' searches avoid the node), doors on
// the way are opened and waited for, tough leaders throw a flashbang through
// a door before going in, and the searches for a cover node and for a free
// node near the AI.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct HumanAI;
struct QTask;

// Route entry kinds (HumanAINodeReservation::kind).
constexpr int32_t HUMANAI_ROUTE_WALK = 0;        // walk to the node
constexpr int32_t HUMANAI_ROUTE_DOOR = 1;        // a door crossing begins here
constexpr int32_t HUMANAI_ROUTE_FLASHBANG = 4;   // throw a flashbang at the position
constexpr int32_t HUMANAI_ROUTE_THROWN = 5;      // the flashbang is on its way

// FollowRoute's answers.
constexpr int HUMANAI_FOLLOW_REACHED = 0;        // an entry was reached this step
constexpr int HUMANAI_FOLLOW_UNDERWAY = 1;       // under way or waiting
constexpr int HUMANAI_FOLLOW_NONE = 2;           // no human, no squad or no route

// Distances (world units) and steps.
constexpr float HUMANAI_NODE_RESERVATION = 20480.0f;      // occupancy a reserved node carries
constexpr double HUMANAI_FLASHBANG_REACH = 6144.0;        // 1.5 m past the door node
constexpr double HUMANAI_FLASHBANG_RAISE = 2048.0;        // 0.5 m up
constexpr int32_t HUMANAI_DOOR_HOLD = 300;                // steps a passed door is held open
constexpr double HUMANAI_DOOR_PLAYER_NEAR = 12288.0;      // 3 m
constexpr float HUMANAI_DOOR_ALERT_RANGE = 614400.0f;     // 150 m
constexpr int32_t HUMANAI_FLASHBANG_RUSH = 150;           // the squad's rush time after a flashbang
constexpr double HUMANAI_COVER_NEAR = 20480.0;            // 5 m: cover from a threat point
constexpr double HUMANAI_COVER_FAR = 81920.0;             // 20 m: cover from a sighted target
constexpr double HUMANAI_COVER_HEIGHT = 8192.0;           // 2 m
constexpr int HUMANAI_COVER_PER_CALL = 2;
constexpr int HUMANAI_SEARCH_VISITED = 2048;
constexpr int HUMANAI_SPREAD_LIMIT = 100;
constexpr double HUMANAI_SPREAD_NEAR = 4096.0;            // 1 m

// Turn limits of the walking and running forms (degrees per step).
constexpr float HUMANAI_WALK_TURN_DEGREES = 12.0f;
constexpr float HUMANAI_RUN_TURN_DEGREES = 18.0f;

// True when the AI is at the node (or cannot get there this way), false while under way.
bool HumanAI_MoveToNode(HumanAI* ai, int32_t node);
bool HumanAI_WalkToNode(HumanAI* ai, int32_t node);
bool HumanAI_RunToNode(HumanAI* ai, int32_t node);
// The AI's graph when it is an AIGraph (with cover data), NULL otherwise.
struct AIGraph;
AIGraph* AIMove_AIGraph(HumanAI* ai);
// Sets the pitch and yaw turn limits (degrees per step).
void HumanAI_SetTurnLimits(HumanAI* ai, float degrees);
int HumanAI_FollowRoute(HumanAI* ai);
struct PathSearch;
void HumanAI_SetRoute(HumanAI* ai, PathSearch* search);
void HumanAI_RememberLegalNodes(HumanAI* ai);
// The entries of the AI's route.
int HumanAI_CountRouteEntries(HumanAI* ai);
// Route searches HumanAI_MoveToNode has made since start-up (for tools and benchmarks).
int64_t HumanAI_GetRouteSearchCount();

// Cover: true once found (the node in ai->cover.node, state 2).
bool HumanAI_FindCover(HumanAI* ai, const Vec3d* threat);
bool HumanAI_IsAtCoverNode(HumanAI* ai);
bool HumanAI_IsCoverDestination(HumanAI* ai);

// Breadth-first over the AI's graph from the start node; true when the test accepted a node.
using HumanAINodeTest = bool (*)(HumanAI* ai, int32_t node, void* user);
bool HumanAI_SearchGraph(HumanAI* ai, int32_t start, int32_t limit, HumanAINodeTest test, void* user);
void HumanAI_PickSpreadNode(HumanAI* ai);
bool HumanAI_AvoidCrowding(HumanAI* ai);

// --- What the human collision probes ask of the AI ------------------------------------
// The brain's walk over its navigation graph, as the ground probe reads it:
// the current node, the next node of the path (the current one when the path
// is empty), the other end of the link it is on (when on one) and the node
// it came from (the current one when none), each with its light value.
struct HumanAIGraphState {
    QTask* graph;
    Vec3d current;
    float currentLight;
    const void* currentMaterial;
    Vec3d next;
    float nextLight;
    int32_t onLink;
    Vec3d linkEnd;
    float linkEndLight;
    Vec3d cameFrom;
    float cameFromLight;
};
// 1 with the state filled when the brain walks a graph now (ai/aimove.cpp); 0 without graph or node.
int HumanAI_GetGraphState(QTask* brain, HumanAIGraphState* out);
