// AI events: the stimuli of the AI soldiers (noises, sights, damage, alarms,
// messages between soldiers and squads). A sender fills an AIEvent and hands
// it to every human of the level or to one task; a brain filters it by the
// tests the sender asked for and by its own accepted codes, queues it by
// code, and once per step runs its script for the most important queued code
// that may interrupt its running action.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/mathlib.h"
#include "core/qtask.h"

struct HumanAI;

// --- Codes ---------------------------------------------------------------------------
constexpr int32_t AIEVENT_CODES = 47;
constexpr int32_t AIEVENT_CREATE = 0;
constexpr int32_t AIEVENT_DELETE = 1;
constexpr int32_t AIEVENT_DEAD = 2;
constexpr int32_t AIEVENT_ANIMATION = 3;
constexpr int32_t AIEVENT_IDLE = 4;
constexpr int32_t AIEVENT_ALERT = 5;
constexpr int32_t AIEVENT_ALERT_RESPONSE = 6;
constexpr int32_t AIEVENT_ALARMON = 7;
constexpr int32_t AIEVENT_ALARMOFF = 8;
constexpr int32_t AIEVENT_WALK = 9;
constexpr int32_t AIEVENT_GROUNDIMPACT = 10;
constexpr int32_t AIEVENT_DOOR = 11;
constexpr int32_t AIEVENT_FENCE = 12;
constexpr int32_t AIEVENT_LADDER = 13;
constexpr int32_t AIEVENT_TAKINGDAMAGE = 14;
constexpr int32_t AIEVENT_GUNSHOT = 15;
constexpr int32_t AIEVENT_GRENADETHROWN = 16;
constexpr int32_t AIEVENT_GRENADELAND = 17;
constexpr int32_t AIEVENT_FLASHBANG = 18;
constexpr int32_t AIEVENT_GUNSHOTMISS = 19;
constexpr int32_t AIEVENT_EXPLOSION = 20;
constexpr int32_t AIEVENT_ENEMYDETECTION = 21;
constexpr int32_t AIEVENT_FRIENDLYDETECTION = 22;
constexpr int32_t AIEVENT_FRIENDLY_GUNSHOT = 23;
constexpr int32_t AIEVENT_DEATH_CRY = 24;
constexpr int32_t AIEVENT_BACKUP_REQUEST = 25;
constexpr int32_t AIEVENT_SEENSOMETHING = 26;
constexpr int32_t AIEVENT_LOSTSIGHTOFENEMY = 27;
constexpr int32_t AIEVENT_SQUADCOMMAND = 28;
constexpr int32_t AIEVENT_INQUIRETIMEOUT = 29;
constexpr int32_t AIEVENT_SQUADCOMBATIDLE = 30;
constexpr int32_t AIEVENT_WOUNDED_CRY = 31;
constexpr int32_t AIEVENT_PATROLCOMMANDPROCESSED = 32;
constexpr int32_t AIEVENT_ENEMYDETECTION_NO_LOF = 33;
constexpr int32_t AIEVENT_FRIENDLY_DYING = 34;
constexpr int32_t AIEVENT_DESTROYED_CAMERA = 35;
constexpr int32_t AIEVENT_FRIENDLY_DAMAGE_SEEN = 36;
constexpr int32_t AIEVENT_GRENADESHOUT = 37;
constexpr int32_t AIEVENT_DANGERSTATETIMEOUT = 38;
constexpr int32_t AIEVENT_VISUAL_GUNSHOT = 39;
constexpr int32_t AIEVENT_DONELOOKING = 40;
constexpr int32_t AIEVENT_DISTRESSCALL = 41;
constexpr int32_t AIEVENT_BULLETIMPACT = 42;
constexpr int32_t AIEVENT_SEARCHOVER = 43;
constexpr int32_t AIEVENT_HANDLEWEAPON = 44;
constexpr int32_t AIEVENT_CAMERAALARMUPDATE = 45;
constexpr int32_t AIEVENT_REACTTOSUSPICION = 46;

// --- Flags: the tests a receiver applies -----------------------------------------------
constexpr int32_t AIEVENT_FLAG_VIEWCONES = 0x001;   // inside one of the two view cones
constexpr int32_t AIEVENT_FLAG_RANGE = 0x002;       // within range of the eye
constexpr int32_t AIEVENT_FLAG_HUMAN = 0x004;       // the source is a human
constexpr int32_t AIEVENT_FLAG_ALIVE = 0x008;       // the source is alive
constexpr int32_t AIEVENT_FLAG_DEAD = 0x010;        // the source is dead
constexpr int32_t AIEVENT_FLAG_SAMETEAM = 0x020;    // the event's team is the receiver's
constexpr int32_t AIEVENT_FLAG_OTHERTEAM = 0x040;   // the event's team is not the receiver's
constexpr int32_t AIEVENT_FLAG_SIGHT = 0x080;       // a clear line from the eye
constexpr int32_t AIEVENT_FLAG_NOTSELF = 0x100;     // the source is not the receiver's own human
constexpr int32_t AIEVENT_FLAG_VIEWANGLES = 0x200;  // within the angles of a cone, at any distance
constexpr int32_t AIEVENT_FLAG_NOISE = 0x400;       // noise masks the range (with AIEVENT_FLAG_RANGE)

constexpr int AIEVENT_EXTRA_SIZE = 24;

// The record a sender fills on its own stack; the receiver copies what it keeps.
struct AIEvent {
    int32_t type;             // the code, 0..AIEVENT_CODES-1
    int32_t team;             // team of the stimulus's source
    int32_t flags;            // AIEVENT_FLAG_ bits; 0 accepts without tests
    float range;              // world units
    const Vec3d* position;    // where it happened, or NULL
    Vec3 direction;           // code-specific
    const void* object;       // the task the event is about (the second task), or NULL
    QTask* source;            // the task that caused it, or NULL
    uint8_t extra[AIEVENT_EXTRA_SIZE];  // code-specific values
};

// One queued event of a brain.
struct HumanAIQueuedEvent {
    ListNode link;
    int32_t code;
    int32_t team;
    Vec3d position;           // zero when the event had none
    Vec3 direction;
    QTaskRef* secondTask;     // weak, NULL when none
    QTaskRef* source;         // weak, NULL when none
    uint8_t extra[AIEVENT_EXTRA_SIZE];
};

// The events part of a brain: the entries, their free list, one queue per
// code, the accepted codes and the priority order the brain's script gave.
constexpr int HUMANAI_QUEUED_EVENTS = 32;
struct HumanAIEvents {
    HumanAIQueuedEvent entries[HUMANAI_QUEUED_EVENTS];
    uint8_t accepted[AIEVENT_CODES];
    ListHeader queues[AIEVENT_CODES];
    ListHeader freeList;
};

// --- Sending -----------------------------------------------------------------------------
// The id of the HumanAISendEvent event, created on first use.
uint16_t HumanAI_GetSendEventID();
void HumanAI_SendEventToAll(AIEvent* event);
void HumanAI_SendEvent(QTask* task, AIEvent* event);
void HumanAI_SendCodeEvent(QTask* task, int32_t code, int32_t flags, int32_t team);
// The events sent to all, oldest first among the last AI_SENT_EVENTS_KEPT (for tests and tools).
constexpr int AI_SENT_EVENTS_KEPT = 256;
int HumanAI_GetSentEventCount();
const AIEvent* HumanAI_GetSentEvent(int index);
void HumanAI_ClearSentEvents();

// --- A brain's events ----------------------------------------------------------------------
// Creation: every entry free, every queue empty, no accepted code, no order.
void HumanAI_InitEvents(HumanAI* ai);
// The HumanAISendEvent handler of the brain type (data: the AIEvent).
void HumanAI_SendEventHandler(QTask* task, void* data);
HumanAIQueuedEvent* HumanAI_QueueEvent(HumanAI* ai, const AIEvent* event);
void HumanAI_ProcessEvents(HumanAI* ai);
bool HumanAI_RunEventScript(HumanAI* ai, int32_t code, int32_t priority);
// The creation or the death run: a bare entry of the code queued for one
// script run at this priority. True when an action was started.
bool HumanAI_RunSyntheticEvent(HumanAI* ai, int32_t code, int32_t priority);
// The idle event a brain with an empty action stack sends itself each step.
void HumanAI_SendIdleEvent(HumanAI* ai);
int32_t HumanAI_GetEventRank(const HumanAI* ai, int32_t code);
// Accepts a code and appends it to the priority order (the script's
// AIFunction_SetEventPriority); false for a code outside 0..46.
bool HumanAI_SetEventPriority(HumanAI* ai, int32_t code);
void HumanAI_FlushEvents(HumanAI* ai);
void HumanAI_DropEvents(HumanAI* ai, int32_t code);
HumanAIQueuedEvent* HumanAI_GetCurrentEvent();
bool HumanAI_GetCurrentEventPosition(Vec3d* out);

// --- Codes, the priority order on a reload, the noise source --------------------------------
// True for a code of the table (0..46): the only ones a brain queues or a sender delivers.
bool HumanAI_IsEventCode(int32_t code);
// The script name of a code ("AIEVENT_GUNSHOT"), NULL outside the table.
const char* HumanAI_EventName(int32_t code);
// The handler's work on one event: filtered and, when it passes, queued.
// Returns HUMANAI_VERDICT_QUEUED, the AIEVENT_FLAG_ bit whose test rejected
// it, or another HUMANAI_VERDICT_ (ai/humanai.h).
int32_t HumanAI_FilterEvent(HumanAI* ai, const AIEvent* event);
// A (re)loaded script lists its codes anew: the priority order and the
// accepted codes are both cleared.
void HumanAI_ClearEventPriorities(HumanAI* ai);
// Where the noise masking reads the noise level of a point (0..1): the
// ambient areas; a test puts its own in their place, NULL puts them back.
using AIEventNoiseFn = float (*)(const Vec3d* point);
void HumanAI_SetNoiseLevelSource(AIEventNoiseFn fn);

// --- The brain's named events and what humans answer on them -------------------------------
// The brain's events HumanAISendEvent and HumanAICheckFirePath, which
// detection's start-up makes and its shutdown deletes.
void HumanAI_CreateEvents();
void HumanAI_DeleteEvents();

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
