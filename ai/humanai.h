// The brain of an AI soldier: a HumanAI task, child of its HumanSoldier (the
// human) whose parent is its squad. Every step it turns its head, picks its
// view, looks through its detector, lets its AI script decide through queued
// events, runs the top of its action stack and steers its human only through
// the input channels of its control record, handed over with HumanUpdate.
#pragma once

#include <cstdint>

#include "ai/actionstack.h"
#include "ai/aidetection.h"
#include "ai/aievent.h"
#include "ai/airoutines.h"
#include "ai/graph.h"
#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"
#include "game/patrolpath.h"

struct ScriptProgram;
struct GraphNodeRecord;
struct GraphLink;

// --- Sizes ---------------------------------------------------------------------------------
constexpr int HUMANAI_CHANNELS = 63;
constexpr int HUMANAI_TYPE_TEXT_SIZE = 64;       // "AI Type", "Anim Type"
constexpr int HUMANAI_ANIMATION_NAME_SIZE = 32;
constexpr int HUMANAI_SCRIPT_FILE_SIZE = 128;
constexpr int HUMANAI_PATROL_STACK = 8;
constexpr int HUMANAI_VOICE_QUEUE = 5;
constexpr int HUMANAI_VOICE_NAME_SIZE = 32;
constexpr int HUMANAI_IDLE_ANIMATIONS = 5;
constexpr int HUMANAI_SCRIPT_VALUES = 4;
constexpr int HUMANAI_HELD_CLAIMS = 2;
constexpr int HUMANAI_RESERVATION_POOL = 1280;
// What a reserved node adds to the node's occupancy.
constexpr float HUMANAI_NODE_RESERVATION_COST = 20480.0f;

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

// Flags word bits.
constexpr uint32_t HUMANAI_FLAG_SIDEKICK = 0x01u;
constexpr uint32_t HUMANAI_FLAG_SEEN_DEAD_FRIEND = 0x02u;
constexpr uint32_t HUMANAI_FLAG_TENSE = 0x04u;
constexpr uint32_t HUMANAI_FLAG_ACTIVATING = 0x08u;
constexpr uint32_t HUMANAI_FLAG_COMBAT_IDLE = 0x10u;
constexpr uint32_t HUMANAI_FLAG_NO_VIEW_LIMIT = 0x20u;

// The AI type's settings at the current difficulty (engine units: steps,
// world units, radians, fractions), written by HumanAIConfig_ApplyDifficulty.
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

// A node an AI plans to pass: its occupancy carries the reservation cost.
struct HumanAINodeReservation {
    ListNode link;     // in the AI's list or the shared free pool
    int32_t nodeId;
    QTask* graph;      // the graph whose node carries the cost
    // As an entry of the AI's route (ai/aimove.h): where to stand, what to do there.
    Vec3d position;
    int32_t kind;      // HUMANAI_ROUTE_ kinds
    int32_t state;     // free for the kind's use
};

// The AI's search for a cover node (ai/aimove.h): 0 idle, 1 searching, 2 found.
struct HumanAICoverSearch {
    int32_t state;
    int32_t cursor;    // index of the next entry of the graph's cover list
    int32_t masks[32]; // the found cover's direction masks
    int32_t node;      // the found cover node, -1 none
    double distance;   // from the AI's human when found
};

// A patrol cursor and what a saved state keeps of it.
struct HumanAIPatrolSlot {
    PatrolPathCursor cursor;
    int32_t nPathID;             // "nPatroPath%i"
    int32_t nCurrentCommandID;   // "nCurrentCommandQTaskID%i"
    int32_t nLastEndCommandID;   // "nLastEndCommandQTaskID%i"
};

struct HumanAIIdleAnimation {
    int32_t animation;
    double weight;
};

// What the play tool prints about a brain's step: the events it received
// and their verdicts, the code whose script ran.
constexpr int HUMANAI_TRACE_EVENTS = 16;
// Verdicts: 0 queued, a positive AIEVENT_FLAG_ bit that rejected the event, or one of these.
constexpr int32_t HUMANAI_VERDICT_QUEUED = 0;
constexpr int32_t HUMANAI_VERDICT_IGNORED = -1;       // dead, not in the level, no script or no squad
constexpr int32_t HUMANAI_VERDICT_NOT_ACCEPTED = -2;  // the code is not among the accepted ones
constexpr int32_t HUMANAI_VERDICT_SEEN_DEAD = -3;     // from a soldier the squad saw dead
constexpr int32_t HUMANAI_VERDICT_OWN_CRY = -4;       // its own human's cry
constexpr int32_t HUMANAI_VERDICT_FULL = -5;          // no free queued entry
constexpr int32_t HUMANAI_VERDICT_BAD_CODE = -6;      // a code outside 0..46
constexpr int32_t HUMANAI_VIEW_IDLE = 0;
constexpr int32_t HUMANAI_VIEW_COMBAT = 1;
struct HumanAITrace {
    int32_t count;                            // events received this step (may pass the kept ones)
    int32_t code[HUMANAI_TRACE_EVENTS];
    int32_t verdict[HUMANAI_TRACE_EVENTS];
    int32_t scriptCount;                      // script runs this step
    int32_t scriptCode[HUMANAI_TRACE_EVENTS];
};

struct HumanAI {
    QTask task;

    char szAnimationName[HUMANAI_ANIMATION_NAME_SIZE];  // the stand animation, "stand"

    // View (the AI's own sight)
    Vec3d tEyePosition;            // eye (world units), also the firing position
    Vec3d tConeEyePosition;        // the eye of the cone tests
    Matrix33 tEyeOrientation;
    Matrix33 tConeOrientation;
    double vView1Alpha, vView1Gamma, vView1Length;  // cone 1
    double vView2Alpha, vView2Gamma, vView2Length;  // cone 2

    // Head turn (radians); vHeadAngle is the yaw offset the head bone takes
    float vHeadPitch, vHeadPitchTarget;
    float vHeadAngle, vHeadYawTarget;
    int32_t nLookStep;             // pattern step 0..3
    int32_t nLookPause;            // steps

    ListHeader reservations;       // HumanAINodeReservation
    PathSearch route;
    int32_t legalnode1, legalnode2, uselegalnodes;

    HumanAIEvents events;
    int32_t nAimMoveHold;          // steps
    uint32_t Flags;
    int32_t anPriorityOrder[AIEVENT_CODES];
    int32_t nPriorityCount;
    int32_t nPatrolPathStackPos;   // 0..8

    // Script settings
    int32_t nGunnerID;             // -1
    int32_t nAlarmAccess;
    int32_t nDeathAnimation;       // -1
    int32_t anScriptInt[HUMANAI_SCRIPT_VALUES];
    int32_t nIdleAnimBase, nIdleAnimSpread, nIdleAnimCountdown;
    int32_t nIdleAnimCount;        // 0..5

    int32_t eAIType;               // "AI Type" evaluated, 0..5
    int32_t eAnimType;             // "Anim Type" evaluated, 2
    int32_t graphID;               // "Graph ID", -1
    int32_t nVoiceTimer;           // steps
    int32_t nForgetCounter;        // steps
    int32_t nFlankTimer;           // steps

    // State bytes
    uint8_t isDetectorReady;
    uint8_t isDetectionSymbol;     // "%s.isDetection" registered
    int32_t isDetection;           // has a detected target (the script variable's storage)
    uint8_t isDeathHandled;
    uint8_t isInvulnerable;
    uint8_t isFullHeadDamage;      // instant death off
    uint8_t FirstUpdate;

    float vHearingFactor;          // 0..1
    float vPitchRate, vYawRate;    // radians per step
    float avChannel[HUMANAI_CHANNELS];  // the control record, zeroed after every step
    double avScriptReal[HUMANAI_SCRIPT_VALUES];

    HumanAIActions actions;
    HumanAIPatrolSlot patrol[HUMANAI_PATROL_STACK];
    AIDetector detector;
    AIViewCones detectorView;
    QTask* pSector;                // the sector of the current node, NULL outdoors
    uint8_t isBetweenSectors;
    HumanAIClaim* apClaim[HUMANAI_HELD_CLAIMS];
    HumanAIIdleAnimation aIdleAnim[HUMANAI_IDLE_ANIMATIONS];
    QTask* pGraph;                 // the graph found from "Graph ID"
    char szScriptFile[HUMANAI_SCRIPT_FILE_SIZE];  // "Script File"
    char aszVoiceQueue[HUMANAI_VOICE_QUEUE][HUMANAI_VOICE_NAME_SIZE];
    int32_t nVoiceQueueCount;
    ScriptProgram* pScript;
    char aiTypeText[HUMANAI_TYPE_TEXT_SIZE];    // "AI Type"
    char animTypeText[HUMANAI_TYPE_TEXT_SIZE];  // "Anim Type"
    HumanAIDifficulty difficulty;

    // Grenades and firing
    uint8_t isGrenadeCarrier;
    uint8_t isTargetList;          // acting on a squad's target list
    int32_t nBurstLeft, nBurstPause;
    int32_t nGrenadeWeaponID;      // -1 none

    Vec3d tReferencePosition;      // the last target position
    int32_t nCurrentNodeIndex;     // CurrentNode, -1
    int32_t nDestinationNode;      // -1
    int32_t nCurrentStartNode;     // -1
    int32_t nIgnoreVisibilityFactorTimer;  // the alertness counter, steps
    int32_t nDodgeTimer;           // steps
    uint8_t isDoorCheck;
    QTaskRef* doorRef;
    int32_t nPreviousNode;         // the node before the last route entry was reached, -1
    HumanAICoverSearch cover;
    Vec3d tAimTarget;              // the aim point of the firing routines
    Vec3d tTargetPosition;
    Vec3 tHomeFacing;
    int32_t nHomeNode;             // -1

    // --- What the bodies read and write besides ------------------------------------------
    QTask* human;                  // the parent human (NULL when the parent is none)
    uint8_t isTargetLive;          // the target position holds a live target
    Matrix33 tAimOrientation;      // the firing orientation when no direction can be built
    Vec3d tThrowPosition;          // where the last found throw lands
    uint8_t isSmoothStand;
    uint8_t isVisionPassExclusion;
    uint8_t isDead;                // written by the body
    GraphNodeRecord* pCurrentNode;
    GraphLink* pCurrentLink;
    GraphNodeRecord* apWalkNode[2];// the two nodes it walks between
    int32_t nWalkNodeFlag;
    int32_t nVoiceCount;           // voices said
    char szLastVoice[HUMANAI_VOICE_NAME_SIZE];

    // --- A driver's channels (tests, the world command's --drive) ---------------------------
    uint8_t isDriven;              // hand avChannel over each step instead of deciding

    // --- What the play tool prints ----------------------------------------------------------
    HumanAITrace trace;
    float avLastChannel[HUMANAI_CHANNELS];  // the record handed over at the last step
    int32_t nViewMode;             // HUMANAI_VIEW_ chosen at the last step

    // --- Behaviour routines ----------------------------------------------------------------------
    int32_t nMoveMode;             // HUMANAI_MOVE_*: the stepping mode of the last aim move, 0 none
};

// --- Type and registration ------------------------------------------------------------------
extern uint16_t HumanAI_Type;
void HumanAI_Register();
void HumanAI_Unregister();
uint16_t HumanAI_GetTypeID();
uint16_t HumanAI_GetFindActivateEventID();
uint16_t HumanAI_GetCheckFirePathEventID();
uint16_t HumanAI_GetCommunicateEventID();
// The shared default handler script (NULL when the game folder has none).
ScriptProgram* HumanAI_GetDefaultScript();

// The brain of a task (its type HumanAI), else NULL.
HumanAI* HumanAI_FromTask(QTask* task);
// The human of a brain (its parent when that is a human), else NULL.
struct Human;
Human* HumanAI_GetHuman(HumanAI* ai);
// The squad of a brain (its human's parent), else NULL.
QTask* HumanAI_GetSquad(HumanAI* ai);
// The AI type index of an "AI Type" text; -1 when it names none of the six.
int32_t HumanAI_TypeFromText(const char* text);
// Writes the channels the brain hands over at its next step (a driver's
// input): a driven brain sends them instead of deciding.
void HumanAI_SetChannels(HumanAI* ai, const float* channels);
// The brain's damage-immunity flag (0 for a task that is no brain).
int HumanAI_IsInvulnerable(QTask* brain);
// The brain's nearest current detection (a gun's projectile target), NULL none.
QTask* HumanAI_GetNearestTarget(QTask* brain);
// The brain's navigation graph node of an index, NULL without graph.
GraphNodeRecord* HumanAI_GetGraphNode(HumanAI* ai, int32_t index);

// --- Nodes, reservations, patrols, voice ---------------------------------------------------
void HumanAI_SetCurrentNode(HumanAI* ai, int32_t node);
HumanAINodeReservation* HumanAI_AddNodeReservation(HumanAI* ai);
void HumanAI_ReleaseNodeReservation(HumanAI* ai, HumanAINodeReservation* entry);
void HumanAI_ReleaseNodeReservations(HumanAI* ai);
void HumanAI_PushPatrolPath(HumanAI* ai, int32_t pathId);
void HumanAI_PopPatrolPath(HumanAI* ai);
void HumanAI_QueueVoice(HumanAI* ai, const char* name);
void HumanAI_PlayQueuedVoice(HumanAI* ai);
void HumanAI_ResetDoorCheck(HumanAI* ai);

// --- Views ----------------------------------------------------------------------------------------
bool HumanAI_InViewCones(const Vec3d& point, const HumanAI* ai, bool anglesOnly);
// The pitch of one orientation's forward axis in the frame of another.
float HumanAI_GetPitchOffset(const Matrix33& orientation, const Matrix33& frame);
bool HumanAI_IsHumanDead(HumanAI* ai);

// --- The step -------------------------------------------------------------------------------------
void HumanAI_UpdateHeadTurn(HumanAI* ai);
bool HumanAI_MayLookAround(HumanAI* ai);
void HumanAI_UpdateNodeSector(HumanAI* ai);
void HumanAI_UpdatePerception(HumanAI* ai);
void HumanAI_HandleDeath(HumanAI* ai);
void HumanAI_CheckGrenades(HumanAI* ai);
// The sidekick criterion: humans whose brain is a sidekick with their body in the area.
int32_t HumanAI_SidekickCriterion(QTask* area);

// --- What the play tool prints ----------------------------------------------------------------
// Records an event's verdict and a script run of this step (the event
// handler and the script runs call them).
void HumanAI_TraceEvent(HumanAI* ai, int32_t code, int32_t verdict);
void HumanAI_TraceScriptRun(HumanAI* ai, int32_t code);
void HumanAI_ClearTrace(HumanAI* ai);
// A verdict's name: "queued", the rejecting flag ("0x002") or the reason.
const char* HumanAI_VerdictName(int32_t verdict, char* buffer, int size);
// A name for the action of an entry (its start handler's registered name), "action" when none.
void HumanAI_NameAction(AIActionHandler start, const char* name);
const char* HumanAI_GetActionName(const AIActionEntry* entry);
