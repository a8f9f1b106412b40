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

// --- Registration -----------------------------------------------------------------
extern uint16_t AISquad_Type;
void AISquad_Register();
void AISquad_Unregister();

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

// --- Squads (AISquad), until squads are built ------------------------------------------------
// Neutral: no state (0, Idle), never tense, the offensive type, no leader,
// no known target; the alert times are not kept.
constexpr int32_t AISQUAD_STATE_IDLE = 0;
constexpr int32_t AISQUAD_STATE_PATROL = 6;
constexpr int32_t AISQUAD_TYPE_ONVEHICLE = 2;
int32_t AISquad_GetStateId(QTask* squad);
int32_t AISquad_GetTenseTimer(QTask* squad);
int32_t AISquad_GetSquadType(QTask* squad);
// The first member of the squad's first team (its leader), NULL none.
QTask* AISquad_GetLeader(QTask* squad);
// The squad's Danger and Inquire times (steps), set by its leader's brain.
void AISquad_SetAlertTimes(QTask* squad, float danger, float inquire);
// The last position of the squad's first known target; false when it knows none.
bool AISquad_GetFirstTargetPosition(QTask* squad, Vec3d* out);
// The squad's place in the squad list (its seen-dead bit in the soldiers), -1 none.
int32_t AISquad_GetIndex(QTask* squad);
// An event heard at a point raises the squad's suspicion (not kept until squads are built).
void AISquad_IncreaseSuspicion(QTask* squad, const Vec3d* position);
// An event a member hands its squad (AIFunction_PassEventOnToSquad): the code,
// the member's event priority, its receivers, the source, the position, the
// event's direction as three values and its extra bytes. Until squads are
// built the squad drops it.
struct AISquadEvent {
    int32_t code;
    int32_t priority;
    int32_t receiverCount;
    QTask* receiver;
    QTask* source;
    Vec3d position;
    double values[3];
    uint8_t extra[24];
};
void AISquad_QueueEvent(QTask* squad, const AISquadEvent* event);

// The squad's rush time (steps) after a flashbang went through a door (not kept until squads are built).
void AISquad_SetRushTimer(QTask* squad, int32_t steps);

// --- Actions of the brain ------------------------------------------------------------------------
// The movement and patrol actions are built (ai/aimoveactions.h).
#include "ai/aimoveactions.h"

// The combat actions and the reactions, looking, idling and activating are
// built: ai/aicombatactions.h, ai/aireactionactions.h.
#include "ai/aicombatactions.h"
#include "ai/aireactionactions.h"

// The squad orders are built (ai/aisquadcommands.h).
#include "ai/aisquadcommands.h"
// Movement over the graph is built: ai/aimove.h.
#include "ai/aimove.h"

// --- Squads: what the actions ask, until squads are built -------------------------------------
// An event a member hands its squad: its code and priority, the receivers,
// the position and the three direction values.
constexpr int AISQUAD_EVENT_RECEIVERS = 8;
struct SquadEvent {
    int32_t code;
    int32_t priority;
    int32_t receiverCount;
    QTaskRef* receivers[AISQUAD_EVENT_RECEIVERS];
    QTaskRef* source;
    Vec3d position;
    float values[3];
};
// Neutral: the event is dropped.
void AISquad_QueueEvent(QTask* squad, const SquadEvent* event);
// Sets flag bits on every member's brain (nothing until squads are built).
void AISquad_SetMemberFlags(QTask* squad, uint32_t flags);
// The squad's alarm control, alarm trigger and stationary gun (LevelQTaskIDs, -1 none).
int32_t AISquad_GetAlarmControlID(QTask* squad);
int32_t AISquad_GetAlarmTriggerID(QTask* squad);
int32_t AISquad_GetStationaryGunID(QTask* squad);

// --- Squads: what the firing routine reads ------------------------------------------------
// The number of members of a squad; 0 until squads are built.
int32_t AISquad_CountMembers(QTask* squad);
