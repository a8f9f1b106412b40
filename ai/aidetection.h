// AI detection: the sight sense of every observer in a level (AI soldiers,
// security cameras, vehicles, stationary guns). Each observer owns one
// AIDetector and one AIViewCones and calls AIDetection_Update every step;
// the detector does its work on one step in four, its phase, so that the
// observers of a level spread over four steps. Detectable tasks (humans,
// cameras) stand in one shared list and answer AIDetection_GetDetectionInfo
// and AIDetection_LineOfSight. The result is two lists of entries per
// detector, the tasks of other teams and those of the owner's team, each
// entry saying for three sample points whether they lie in a view cone and
// whether the line of sight to them is clear.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct QMaterial;

// Limits: a detector holds at most this many entries (enough for every task
// of the detectable list), and the list holds at most this many tasks.
constexpr int AIDETECTION_MAX_ENTRIES = 192;
constexpr int AIDETECTION_MAX_TASKS = 192;
// Detection classes: one bit per registered task type.
constexpr int AIDETECTION_CLASSES = 32;
constexpr uint16_t AIDETECTION_FREE_CLASS = 512;
// Sample points of a candidate: eye, body centre, feet.
constexpr int AIDETECTION_POINTS = 3;

// Detector mode bits.
constexpr uint32_t AIDETECTION_MODE_IGNORE_VISIBILITY = 1u;  // human range test ignores the visibility factor
constexpr uint32_t AIDETECTION_MODE_RETEST = 2u;             // cones and sight tested every pass
// Detector categories: which candidates are tracked.
constexpr uint32_t AIDETECTION_FRIEND_ALIVE = 1u;
constexpr uint32_t AIDETECTION_FRIEND_DEAD = 2u;
constexpr uint32_t AIDETECTION_ENEMY_ALIVE = 4u;
constexpr uint32_t AIDETECTION_ENEMY_DEAD = 8u;

// World_LineOfSight object flags of a sight test, before the forest's flag.
constexpr uint32_t AIDETECTION_SIGHT_FLAGS = 0x98000000u;
// A blocked line still counts as clear at this visibility or more.
constexpr float AIDETECTION_MIN_VISIBILITY = 0.5f;

// The observer's eye and its two view cones. The orientation's columns are
// the observer's side, forward and up axes: an offset multiplied by its
// transpose gives (side, forward, up).
struct AIViewCones {
    Vec3d eye;
    Matrix33 orientation;
    double alpha;   // primary: largest up/down angle from forward (radians)
    double gamma;   // primary: largest left/right angle from forward (radians)
    double length;  // primary: range (world units)
    double alpha2;  // secondary cone, as above
    double gamma2;
    double length2;
    uint8_t secondaryEnabled;
};

// One detected task.
struct AIDetectionEntry {
    ListNode link;                        // in the enemy or the friend list
    QTaskRef* target;                     // empty once the task is deleted
    int32_t viewCountdown;                // passes to the next view-cone test
    int32_t sightCountdown;               // passes to the next sight test
    int32_t createdTick;
    int32_t firstSeenTick;
    int32_t nextPoint;                    // the sample point the next sight test checks
    double distance;                      // eye to sample point 0 at the last pass
    uint8_t inView[AIDETECTION_POINTS];   // inside a cone at the last view test
    uint8_t sight[AIDETECTION_POINTS];    // clear line at its last sight test
    uint8_t seen;                         // some sight test succeeded
    uint8_t inUse;
    uint8_t reported;                     // owner learnt of the task by an event
    uint8_t reacted;                      // owner's own flag
    uint8_t kept;                         // owner keeps the entry when the task drops out
    Vec3d lastSeen;                       // point of the last successful sight test
    QMaterial* sightResult[AIDETECTION_POINTS];  // what let a blocked line through, per point
};

struct AIDetector {
    uint32_t mode;
    int32_t ownerTeam;
    int32_t viewPeriod;   // passes
    int32_t sightPeriod;  // passes
    int32_t phase;        // 0..3: the steps (mod 4) the detector works on
    uint32_t categories;
    uint32_t classMask;
    ListHeader enemies;
    ListHeader friends;
    AIDetectionEntry entries[AIDETECTION_MAX_ENTRIES];
};

// AIDetection_GetDetectionInfo data, filled by the candidate.
struct AIDetectionInfo {
    uint32_t classBit;
    Vec3d eye;      // sample point 0
    Vec3d body;     // sample point 1
    Vec3d feet;     // sample point 2
    int32_t team;
    uint8_t alive;
    uint8_t inWorld;  // detectable now
};

// AIDetection_LineOfSight data: an object on the line writes whether it takes
// part in the test (the world reads the first byte; 0 ignores the object).
struct AIDetectionSightQuery {
    uint8_t takesPart;
    QTask* observer;
    QTask* observerAgain;
    QTask* target;
};

// AIDetection_eGetAIDetectionEvent data: the answering task's detector and view.
struct AIDetectorAndView {
    AIDetector* detector;
    AIViewCones* view;
};

// --- Module ----------------------------------------------------------------------
extern uint16_t AIDetection_LineOfSight_Event;
extern uint16_t AIDetection_GetDetectionInfo_Event;
extern uint16_t AIDetection_eGetAIDetectionEvent_Event;
extern QTaskList* AIDetection_TaskList;

void AIDetection_Init();
// The level's clock the AI reads: the level flow's Tick, or the engine's
// step count in a level without a flow.
int32_t AIDetection_GetLevelTick();
// The shutdown step: deletes the three events and frees the detectable list.
void AIDetection_DeleteEventsAndTaskList();
uint16_t AIDetection_GetLineOfSightEvent();
uint16_t AIDetection_GetDetectionInfoEvent();
uint16_t AIDetection_GetDetectorEvent();

// Detection classes: a type takes the first free of 32 bits (0 when all are
// taken) and gives it back when it is unregistered.
uint32_t AIDetection_RegisterType(uint16_t type);
void AIDetection_ReleaseType(uint32_t bit);

// The detectable-task list.
void AIDetection_AddTask(QTask* task);
void AIDetection_RemoveTask(QTask* task);
bool AIDetection_HasTask(QTask* task);

// --- Detectors -------------------------------------------------------------------
void AIDetection_InitDetector(AIDetector* detector, int32_t ownerTeam, uint32_t categories, uint32_t classMask,
                              int32_t viewSteps, int32_t sightSteps);
void AIDetection_Update(AIDetector* detector, AIViewCones* view, QTask* self, int32_t team);
void AIDetection_ClearDetector(AIDetector* detector);

AIDetectionEntry* AIDetection_FindEntry(AIDetector* detector, QTask* task);
AIDetectionEntry* AIDetection_FindAnyEntry(AIDetector* detector, QTask* task);
AIDetectionEntry* AIDetection_FindInList(ListHeader* list, QTask* task);
AIDetectionEntry* AIDetection_GetEntry(AIDetector* detector, ListHeader* list, QTask* task);
void AIDetection_DropTask(AIDetector* detector, QTask* task);
AIDetectionEntry* AIDetection_AllocEntry(AIDetector* detector);
void AIDetection_FreeEntry(AIDetectionEntry* entry);
bool AIDetection_EntryHasSight(const AIDetectionEntry* entry);
bool AIDetection_EntryInView(const AIDetectionEntry* entry);
inline QTask* AIDetection_EntryTask(const AIDetectionEntry* entry) { return QTaskRef_GetTask(entry->target); }
inline AIDetectionEntry* AIDetection_EntryOf(ListNode* node) { return reinterpret_cast<AIDetectionEntry*>(node); }

// --- Tests ---------------------------------------------------------------------------
// A point's range and its up/down and left/right angles from the view's forward axis.
void AIDetection_ConeAngles(const Vec3d& point, const AIViewCones& view, double* range, double* upDown,
                            double* leftRight);
bool AIDetection_TestViewCone(const Vec3d& point, const AIViewCones& view);
bool AIDetection_TestSight(QTask* observer, const Vec3d& eye, const Vec3d& point, QTask* target,
                           QMaterial** result);
// Sample point i (0..2) of an info record.
const Vec3d& AIDetection_SamplePoint(const AIDetectionInfo& info, int i);
