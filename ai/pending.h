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

// --- The brain record (HumanAI) -------------------------------------------------------------
// Until the AI is built its brain is a stand-in that thinks nothing: it keeps
// the fields the bodies and the configuration read and write, computes its
// human's eye point each step and sends its human the channel vector that a
// driver (a test, the world command's --drive) wrote into it, zeros when
// nobody did. The vector is cleared after it was sent.
constexpr int HUMANAI_CHANNELS = 63;
constexpr int HUMANAI_TYPE_TEXT_SIZE = 64;       // "AI Type", "Anim Type"
constexpr int HUMANAI_ANIMATION_NAME_SIZE = 32;

// The six AI types (slot numbers of the configuration and the soldiers' hit tables).
constexpr int32_t HUMANAI_TYPE_C1_NORMAL_SOLDIER = 0;
constexpr int32_t HUMANAI_TYPE_C1_TOUGH_SOLDIER = 1;
constexpr int32_t HUMANAI_TYPE_C2_NORMAL_SOLDIER = 2;
constexpr int32_t HUMANAI_TYPE_C2_TOUGH_SOLDIER = 3;
constexpr int32_t HUMANAI_TYPE_C3_NORMAL_SOLDIER = 4;
constexpr int32_t HUMANAI_TYPE_C3_TOUGH_SOLDIER = 5;
constexpr int32_t HUMANAI_TYPE_COUNT = 6;
// Their names, in slot order (also the script constants the "AI Type" texts evaluate).
extern const char* const HumanAI_TypeNames[HUMANAI_TYPE_COUNT];

// Event codes the bodies send (the weapons' codes are in weapons/gun.h, grenade.h, gunshot.h).
constexpr int32_t AIEVENT_GROUNDIMPACT = 10;
constexpr int32_t AIEVENT_TAKINGDAMAGE = 14;
constexpr int32_t AIEVENT_FLASHBANG = 18;
constexpr int32_t AIEVENT_EXPLOSION = 20;
constexpr int32_t AIEVENT_DEATH_CRY = 24;
constexpr int32_t AIEVENT_WOUNDED_CRY = 31;
constexpr int32_t AIEVENT_FRIENDLY_DYING = 34;
constexpr int32_t AIEVENT_FRIENDLY_DAMAGE_SEEN = 36;
constexpr int32_t AIEVENT_GRENADESHOUT = 37;

// What the configuration's difficulty step stores in a brain (engine units:
// steps, world units, radians, fractions).
struct HumanAIDifficulty {
    float vDangerTimeout;
    float vInquireTimeout;
    float vDetectionTimeDistanceFactor;
    float vPercentFirePerBurst;
    float vEvasiveActionProb;
    float vMinRangeAccuracy;
    float vMedRangeAccuracy;
    float vMaxRangeAccuracy;
    float vAccuracyMedRange;
    float vAccuracyMaxRange;
    float vRangeFactor1;
    float vRangeFactor2;
    float vMinFireInterval;
    float vMaxTrackingTime;
    float vMaxTrackingDist;
    float vGrenadeThrowProb;
    float vGrenadeTimer;
    float vGrenadeReactionProb;
    float vCloseCombatDamage;
    float vHitPoints;
    float vHitAnimThreshold;
    float vCombatView1Alpha, vCombatView1Length, vCombatView2Alpha, vCombatView2Length;
    float vIdleView1Alpha, vIdleView1Length, vIdleView2Alpha, vIdleView2Length;
    float vIdleAnimFreq;
    float vInvView1Alpha, vInvView1Length, vInvView2Alpha, vInvView2Length;
    float vInvShoutFreq;
    float vAnimSpeed;
    float vDetectionToAttackTime;
};

struct GraphNodeRecord;
struct GraphLink;

struct HumanAI {
    QTask task;

    // Object-file parameters
    char aiTypeText[HUMANAI_TYPE_TEXT_SIZE];    // "AI Type", HUMANAI_TYPE_C1_NORMAL_SOLDIER
    char animTypeText[HUMANAI_TYPE_TEXT_SIZE];  // "Anim Type"
    int32_t graphID;                            // "Graph ID", -1

    QTask* human;                  // the parent human (NULL when the parent is none)
    int32_t eAIType;               // "AI Type" evaluated, 0..5 (0 when the text names none)

    // The channels sent with HumanUpdate each step, cleared once sent.
    float avChannel[HUMANAI_CHANNELS];

    // Targets, eye and aim
    Vec3d tTargetPosition;         // while a live target is known
    uint8_t isTargetLive;
    Vec3d tReferencePosition;      // else this one
    Vec3d tEyePosition;            // the human's eye this step (also the firing position)
    Vec3d tAimTarget;              // the point the weapon aims at
    Matrix33 tAimOrientation;      // the firing orientation when no direction can be built
    float vHeadAngle;              // radians about the vertical axis

    // Grenades
    int32_t nGrenadeWeaponID;      // -1 none
    Vec3d tThrowPosition;          // where the last found throw lands
    uint8_t isGrenadeCarrier;

    // Flags the bodies read or write
    uint8_t isInvulnerable;
    uint8_t isFullHeadDamage;
    uint8_t isSmoothStand;
    uint8_t isVisionPassExclusion;
    uint8_t isDead;                // written by the body

    // The animation the body's named-animation state plays
    char szAnimationName[HUMANAI_ANIMATION_NAME_SIZE];

    // Navigation
    QTask* pGraph;
    GraphNodeRecord* pCurrentNode;
    GraphLink* pCurrentLink;
    int32_t nCurrentNodeIndex;     // -1 none
    GraphNodeRecord* apWalkNode[2];// the two nodes it walks between
    int32_t nWalkNodeFlag;

    // Difficulty values (HumanAIConfig_ApplyDifficulty)
    HumanAIDifficulty difficulty;

    // Voices said (kept for tests and tools until voices are queued)
    int32_t nVoiceCount;
    char szLastVoice[HUMANAI_ANIMATION_NAME_SIZE];
};

// The brain of a task (its type HumanAI), else NULL.
HumanAI* HumanAI_FromTask(QTask* task);
// Writes the channels the brain sends at its next step (a driver's input).
void HumanAI_SetChannels(HumanAI* brain, const float* channels);
// The AI type index of an "AI Type" text; -1 when it names none of the six.
int32_t HumanAI_TypeFromText(const char* text);
// 1 when a throw from `start` to the brain's target is found (none is yet:
// the stand-in finds none and leaves the outs untouched).
int HumanAI_FindGrenadeThrow(const Vec3d* start, Matrix33* orientation, Vec3* velocity, HumanAI* brain,
                             int32_t* flightSteps);
// The target position while a live target is known, else the reference position.
void HumanAI_GetTargetPosition(HumanAI* brain, Vec3d* out);
// Says a named voice at the brain's human unless the brain is dead (the
// stand-in counts it and keeps the name); `flag` as the callers pass it.
void HumanAI_PlayVoice(const char* name, HumanAI* brain, int32_t flag);
// Picks one of `count` names with the world random generator and says it.
void HumanAI_PlayRandomVoice(HumanAI* brain, const char* const* names, int32_t count);
// Gives the event to one task through HumanAISendEvent.
void HumanAI_SendEvent(QTask* task, AIEvent* event);
// The brain's navigation graph node of an index (Graph_GetNode on its graph), NULL without graph.
GraphNodeRecord* HumanAI_GetGraphNode(HumanAI* brain, int32_t index);
