// Services of AI that the engine core calls before the AI subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "ai/aidetection.h"
#include "ai/aigraph.h"
#include "core/list.h"
#include "core/mathlib.h"

struct QTask;

// --- Registration -----------------------------------------------------------------
extern uint16_t AISquad_Type;
extern uint16_t HumanAI_Type;
void AISquad_Register();
void HumanAI_Register();
void AISquad_Unregister();
void HumanAI_Unregister();

// The brain's events HumanAISendEvent and HumanAICheckFirePath, which
// detection's start-up makes and its shutdown deletes until the brain is built.
void HumanAI_CreateEvents();
void HumanAI_DeleteEvents();

// The navigation graph and its editor nodes (Graph_Register, GraphNode_Register) are in ai/graph.h.

// The brain's damage-immunity flag (0 for a brain without one).
int HumanAI_IsInvulnerable(QTask* brain);

// --- What the human collision probes ask of the AI ------------------------------------
// An AI event: what a brain hears or sees (a walk, a shot, an explosion).
struct AIEvent {
    int32_t type;
    int32_t team;             // or the source's word
    int32_t flags;
    float range;              // world units
    const Vec3d* position;
    Vec3 direction;
    const void* object;       // the record the event is about (a shot list, a task)
    QTask* source;
    Vec3 velocity;
};
constexpr int32_t AIEVENT_WALK = 9;
// Gives the event to every human's brain; nobody hears it until the brain is built.
void HumanAI_SendEventToAll(AIEvent* event);
// The events sent to all, oldest first among the last AI_SENT_EVENTS_KEPT (for tests and tools).
constexpr int AI_SENT_EVENTS_KEPT = 256;
int HumanAI_GetSentEventCount();
const AIEvent* HumanAI_GetSentEvent(int index);
void HumanAI_ClearSentEvents();
// The brain's nearest detected target (a gun's projectile target); NULL until the brain is built.
QTask* HumanAI_GetNearestTarget(QTask* brain);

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
// 1 with the state filled when the brain walks a graph now; 0 (no graph) until the brain is built.
int HumanAI_GetGraphState(QTask* brain, HumanAIGraphState* out);

// --- What humans answer the AI ------------------------------------------------------------
// HumanAICheckFirePath: the asker's fire line (origin and frame, the second
// axis the fire direction); a friend nearest the line is recorded.
struct AIFirePathQuery {
    QTask* asker;
    Vec3d origin;
    const Matrix33* frame;
    double bestDistance;  // < 0: none recorded yet
    double side, forward, up;
    int32_t team;
};
extern uint16_t HumanAISendEvent_Event;
extern uint16_t HumanAICheckFirePath_Event;
// The brain's exclusion flag that keeps its body from being drawn clipped (0 without one).
int HumanAI_GetExclusionFlag(QTask* brain);
