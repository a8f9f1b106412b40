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

// The brain (HumanAI) is built: ai/humanai.h, with its events (ai/aievent.h),
// action stack (ai/actionstack.h) and routines (ai/airoutines.h), included
// here for the callers of the stand-ins it replaced.
#include "ai/humanai.h"

// --- Squads: ai/aisquad.h ---------------------------------------------------------------
#include "ai/aisquad.h"

// The brain's events HumanAISendEvent and HumanAICheckFirePath, which
// detection's start-up makes and its shutdown deletes.
void HumanAI_CreateEvents();
void HumanAI_DeleteEvents();

// The navigation graph and its editor nodes (Graph_Register, GraphNode_Register) are in ai/graph.h.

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

// --- Actions of the brain ------------------------------------------------------------------------
// The movement and patrol actions are built (ai/aimoveactions.h).
#include "ai/aimoveactions.h"

// The combat actions and the reactions, looking, idling and activating are
// built: ai/aicombatactions.h, ai/aireactionactions.h.
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"

// The squad orders and voices: ai/aisquadstandins.h.
#include "ai/aisquadstandins.h"
// Movement over the graph is built: ai/aimove.h.
#include "ai/aimove.h"

