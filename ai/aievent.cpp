// AI events: sending, filtering, queuing by code and processing by priority.
#include "ai/aievent.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "ai/aidetection.h"
#include "ai/humanai.h"
#include "ai/aisquad.h"
#include "ai/actionstack.h"
#include "core/qtask.h"
#include "environment/forest.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humansoldier.h"
#include "humans/humanview.h"
#include "objects/ambientarea.h"
#include "objects/levelobjects.h"
#include "script/script_load.h"
#include "world/worldquery.h"

// The alertness a seen gunshot gives (steps), and the countdowns of a new
// enemy entry it makes, so that the detector keeps it a while before it
// tests the target again.
constexpr int32_t AIEVENT_VISUAL_ALERTNESS = 150;
constexpr int32_t AIEVENT_VISUAL_ENTRY_COUNTDOWN = 52;

// The source of the noise level at a point; the ambient areas unless a test replaced it.
static AIEventNoiseFn aievent_noiseLevel = AmbientArea_GetNoiseLevel;

// HumanAI_SetNoiseLevelSource: a test's noise in place of the ambient areas; NULL puts them back.
void HumanAI_SetNoiseLevelSource(AIEventNoiseFn fn) {
    aievent_noiseLevel = fn != nullptr ? fn : AmbientArea_GetNoiseLevel;
}

// HumanAI_IsEventCode: the brains' tables hold codes 0..46 only; every index into them is checked by this.
bool HumanAI_IsEventCode(int32_t code) { return code >= 0 && code < AIEVENT_CODES; }

static constexpr const char* aievent_names[AIEVENT_CODES] = {
    "AIEVENT_CREATE",
    "AIEVENT_DELETE",
    "AIEVENT_DEAD",
    "AIEVENT_ANIMATION",
    "AIEVENT_IDLE",
    "AIEVENT_ALERT",
    "AIEVENT_ALERT_RESPONSE",
    "AIEVENT_ALARMON",
    "AIEVENT_ALARMOFF",
    "AIEVENT_WALK",
    "AIEVENT_GROUNDIMPACT",
    "AIEVENT_DOOR",
    "AIEVENT_FENCE",
    "AIEVENT_LADDER",
    "AIEVENT_TAKINGDAMAGE",
    "AIEVENT_GUNSHOT",
    "AIEVENT_GRENADETHROWN",
    "AIEVENT_GRENADELAND",
    "AIEVENT_FLASHBANG",
    "AIEVENT_GUNSHOTMISS",
    "AIEVENT_EXPLOSION",
    "AIEVENT_ENEMYDETECTION",
    "AIEVENT_FRIENDLYDETECTION",
    "AIEVENT_FRIENDLY_GUNSHOT",
    "AIEVENT_DEATH_CRY",
    "AIEVENT_BACKUP_REQUEST",
    "AIEVENT_SEENSOMETHING",
    "AIEVENT_LOSTSIGHTOFENEMY",
    "AIEVENT_SQUADCOMMAND",
    "AIEVENT_INQUIRETIMEOUT",
    "AIEVENT_SQUADCOMBATIDLE",
    "AIEVENT_WOUNDED_CRY",
    "AIEVENT_PATROLCOMMANDPROCESSED",
    "AIEVENT_ENEMYDETECTION_NO_LOF",
    "AIEVENT_FRIENDLY_DYING",
    "AIEVENT_DESTROYED_CAMERA",
    "AIEVENT_FRIENDLY_DAMAGE_SEEN",
    "AIEVENT_GRENADESHOUT",
    "AIEVENT_DANGERSTATETIMEOUT",
    "AIEVENT_VISUAL_GUNSHOT",
    "AIEVENT_DONELOOKING",
    "AIEVENT_DISTRESSCALL",
    "AIEVENT_BULLETIMPACT",
    "AIEVENT_SEARCHOVER",
    "AIEVENT_HANDLEWEAPON",
    "AIEVENT_CAMERAALARMUPDATE",
    "AIEVENT_REACTTOSUSPICION",
};

// HumanAI_EventName: the script name of a code, for the tools' listings.
const char* HumanAI_EventName(int32_t code) { return HumanAI_IsEventCode(code) ? aievent_names[code] : nullptr; }

// --- Sending -----------------------------------------------------------------------------
// HumanAI_GetSendEventID: the event that delivers an AIEvent, made on first use (a sender may come first).
uint16_t HumanAI_GetSendEventID() {
    if (HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) {
        HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    }
    return HumanAISendEvent_Event;
}

// The last events sent to all, kept for tests and tools.
static AIEvent ai_sentEvents[AI_SENT_EVENTS_KEPT];
static Vec3d ai_sentPositions[AI_SENT_EVENTS_KEPT];
static int ai_sentCount;

// Keeps a copy of an event sent to all (its position with it).
static void HumanAI_KeepSentEvent(const AIEvent* event) {
    const int slot = ai_sentCount % AI_SENT_EVENTS_KEPT;
    ai_sentEvents[slot] = *event;
    ai_sentPositions[slot] = event->position != nullptr ? *event->position : Vec3d{};
    ai_sentEvents[slot].position = &ai_sentPositions[slot];
    ai_sentCount = ai_sentCount == INT32_MAX ? AI_SENT_EVENTS_KEPT : ai_sentCount + 1;
}
// The kept copies: how many were sent, one by age (oldest first), and forgetting them.
int HumanAI_GetSentEventCount() { return ai_sentCount; }
const AIEvent* HumanAI_GetSentEvent(int index) {
    const int kept = ai_sentCount < AI_SENT_EVENTS_KEPT ? ai_sentCount : AI_SENT_EVENTS_KEPT;
    if (index < 0 || index >= kept) {
        return nullptr;
    }
    return &ai_sentEvents[(ai_sentCount - kept + index) % AI_SENT_EVENTS_KEPT];
}
void HumanAI_ClearSentEvents() { ai_sentCount = 0; }

/*
HumanAI_SendEventToAll: every human of the level gets the event through its
HumanAISendEvent handler (a human hands it to its children, its brain among
them). The count is read again after each call, since a handler may make a
human leave the list. A code outside 0..46 reaches nobody: the receivers'
tables hold only those.
*/
void HumanAI_SendEventToAll(AIEvent* event) {
    if (event == nullptr || !HumanAI_IsEventCode(event->type)) {
        return;
    }
    HumanAI_KeepSentEvent(event);
    const uint16_t id = HumanAI_GetSendEventID();
    QTaskList* humans = Human_GetList();
    for (int i = 0; humans != nullptr && i < humans->count; i++) {
        Task_SendEvent(humans->items[i], id, event);
    }
}

// HumanAI_SendEvent: the event to one task through its type's HumanAISendEvent handler.
void HumanAI_SendEvent(QTask* task, AIEvent* event) {
    if (task == nullptr || event == nullptr || !HumanAI_IsEventCode(event->type)) {
        return;
    }
    Task_SendEvent(task, HumanAI_GetSendEventID(), event);
}

// HumanAI_SendCodeEvent: an event with only its code, flags and team (a response to an asker).
void HumanAI_SendCodeEvent(QTask* task, int32_t code, int32_t flags, int32_t team) {
    AIEvent event{};
    event.type = code;
    event.flags = flags;
    event.team = team;
    HumanAI_SendEvent(task, &event);
}

// --- A brain's events ----------------------------------------------------------------------
/*
HumanAI_InitEvents: a new brain: all 32 entries on the free list, every
queue empty, no accepted code and an empty priority order.
*/
void HumanAI_InitEvents(HumanAI* ai) {
    if (ai == nullptr) return;
    List_Init(&ai->events.freeList);
    for (ListHeader& q : ai->events.queues) List_Init(&q);
    std::memset(ai->events.accepted, 0, sizeof(ai->events.accepted));
    for (HumanAIQueuedEvent& e : ai->events.entries) {
        std::memset(&e, 0, sizeof(e));
        List_AddTail(&e.link, &ai->events.freeList);
    }
    ai->nPriorityCount = 0;
}

/*
HumanAI_ClearEventPriorities: a (re)loaded script starts from nothing: the
priority order is emptied and the accepted codes with it, so that the new
script can list its codes again in its own order.
*/
void HumanAI_ClearEventPriorities(HumanAI* ai) {
    if (ai == nullptr) return;
    std::memset(ai->events.accepted, 0, sizeof(ai->events.accepted));
    ai->nPriorityCount = 0;
}

/*
HumanAI_SetEventPriority: accepts a code and gives it the next place in the
priority order (the first call gives place 0). A code accepted already keeps
its first place; a code outside 0..46 is refused.
*/
bool HumanAI_SetEventPriority(HumanAI* ai, int32_t code) {
    if (ai == nullptr || !HumanAI_IsEventCode(code) || ai->events.accepted[code]) {
        return false;
    }
    if (ai->nPriorityCount < 0 || ai->nPriorityCount >= AIEVENT_CODES) {
        return false;
    }
    ai->events.accepted[code] = 1;
    ai->anPriorityOrder[ai->nPriorityCount++] = code;
    return true;
}

// HumanAI_GetEventRank: the place of a code in the priority order (0 most important), -1 when absent.
int32_t HumanAI_GetEventRank(const HumanAI* ai, int32_t code) {
    if (ai == nullptr || !HumanAI_IsEventCode(code)) return -1;
    const int32_t count = ai->nPriorityCount < AIEVENT_CODES ? ai->nPriorityCount : AIEVENT_CODES;
    for (int32_t i = 0; i < count; i++) {
        if (ai->anPriorityOrder[i] == code) return i;
    }
    return -1;
}

// True for an entry of the brain's own 32 (not a temporary one a synthetic run links in).
static bool HumanAI_IsOwnEntry(const HumanAI* ai, const HumanAIQueuedEvent* entry) {
    // std::less: a total order even for a pointer outside the array.
    const std::less<const HumanAIQueuedEvent*> before;
    const HumanAIQueuedEvent* first = &ai->events.entries[0];
    return !before(entry, first) && before(entry, first + HUMANAI_QUEUED_EVENTS);
}

// Returns a queued entry to the free list, releasing its two weak references.
static void HumanAI_FreeQueuedEvent(HumanAI* ai, HumanAIQueuedEvent* entry) {
    List_Remove(&entry->link);
    Task_ReleaseRef(entry->secondTask);
    Task_ReleaseRef(entry->source);
    entry->secondTask = nullptr;
    entry->source = nullptr;
    List_AddTail(&entry->link, &ai->events.freeList);
}

/*
HumanAI_DropEvents: every entry of one code back to the free list. A
temporary entry of a synthetic run stays where it is: its run takes it out.
*/
void HumanAI_DropEvents(HumanAI* ai, int32_t code) {
    if (ai == nullptr || !HumanAI_IsEventCode(code)) return;
    ListHeader* queue = &ai->events.queues[code];
    ListNode* node = List_Head(queue);
    while (node->ptNext != nullptr) {
        ListNode* next = node->ptNext;
        HumanAIQueuedEvent* entry = reinterpret_cast<HumanAIQueuedEvent*>(node);
        if (HumanAI_IsOwnEntry(ai, entry)) HumanAI_FreeQueuedEvent(ai, entry);
        node = next;
    }
}

// HumanAI_FlushEvents: every queue emptied (a death, a restore, deletion).
void HumanAI_FlushEvents(HumanAI* ai) {
    if (ai == nullptr) return;
    for (int32_t code = 0; code < AIEVENT_CODES; code++) HumanAI_DropEvents(ai, code);
}

/*
HumanAI_QueueEvent: takes the first free entry (NULL when none is free) and
fills it from the event: code, team, position (zero without one), weak
references to the second task and the source, the extra bytes. The
direction and the queue are the handler's.
*/
HumanAIQueuedEvent* HumanAI_QueueEvent(HumanAI* ai, const AIEvent* event) {
    if (ai == nullptr || event == nullptr || List_IsEmpty(&ai->events.freeList)) {
        return nullptr;
    }
    HumanAIQueuedEvent* entry = reinterpret_cast<HumanAIQueuedEvent*>(List_RemHead(&ai->events.freeList));
    entry->code = event->type;
    entry->team = event->team;
    entry->position = event->position != nullptr ? *event->position : Vec3d{0.0, 0.0, 0.0};
    entry->direction = Vec3{0.0f, 0.0f, 0.0f};
    entry->secondTask = Task_NewRef(const_cast<QTask*>(static_cast<const QTask*>(event->object)));
    entry->source = Task_NewRef(event->source);
    std::memcpy(entry->extra, event->extra, sizeof(entry->extra));
    return entry;
}

// --- The filter -------------------------------------------------------------------------------
// The human of a source task when it is one, else NULL.
static Human* HumanAI_SourceHuman(QTask* source) {
    return source != nullptr && Human_IsHuman(source) ? reinterpret_cast<Human*>(source) : nullptr;
}

// The squad index of the brain's squad (its human's parent), -1 without one.
static int32_t HumanAI_SquadIndex(HumanAI* ai) {
    QTask* squad = HumanAI_GetSquad(ai);
    return squad != nullptr ? AISquad_GetIndex(squad) : -1;
}

// Distance between two points (world units).
static double HumanAI_EventDistance(const Vec3d& a, const Vec3d& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/*
HumanAI_TestEventLineOfSight: a clear line from the brain's eye to the point
through the current game's world; the human and the event's source take no
part in their own line.
*/
static bool HumanAI_TestEventLineOfSight(HumanAI* ai, QTask* self, const Vec3d& point, QTask* source) {
    CubeWorld* world = Game_GetCurrentWorld();
    if (world == nullptr) return true;  // nothing to block the line
    AIDetectionSightQuery query{0, self, self, source};
    SightResult sight{1.0f, nullptr};
    const uint32_t flags = AIDETECTION_SIGHT_FLAGS | Forest_GetClassFlag();
    return World_LineOfSight(world, &ai->tEyePosition, &point, AIDetection_GetLineOfSightEvent(), &query, flags,
                             0xFFFFFFFFu, &sight);
}

/*
HumanAI_TestEventFlags: the tests the sender asked for, in their order; 0
when the event passes them all, else the flag whose test rejected it. The
tests that need a position reject an event without one; those that read the
source's dead flag reject a missing source or one that is no human (it has
no such flag).
*/
static int32_t HumanAI_TestEventFlags(HumanAI* ai, Human* human, const AIEvent* event) {
    const int32_t flags = event->flags;
    const Vec3d* at = event->position;
    QTask* self = reinterpret_cast<QTask*>(human);
    if ((flags & AIEVENT_FLAG_NOTSELF) && event->source == self) return AIEVENT_FLAG_NOTSELF;
    if (flags & AIEVENT_FLAG_RANGE) {
        if (at == nullptr) return AIEVENT_FLAG_RANGE;
        const double distance = HumanAI_EventDistance(ai->tEyePosition, *at);
        const double range = event->range;
        if (!(distance <= range)) return AIEVENT_FLAG_RANGE;
        if (flags & AIEVENT_FLAG_NOISE) {
            float noise = aievent_noiseLevel(at);
            const float here = aievent_noiseLevel(Human_GetPosition(human));
            if (here > noise) noise = here;
            if (noise > 1.0f) noise = 1.0f;
            if (!(noise >= 0.0f)) noise = 0.0f;  // a NaN level masks nothing
            if ((1.0 - double(noise)) * double(ai->vHearingFactor) * range < distance) return AIEVENT_FLAG_NOISE;
        }
    }
    if (flags & AIEVENT_FLAG_VIEWCONES) {
        if (at == nullptr || !HumanAI_InViewCones(*at, ai, false)) return AIEVENT_FLAG_VIEWCONES;
    }
    if (flags & AIEVENT_FLAG_VIEWANGLES) {
        if (at == nullptr || !HumanAI_InViewCones(*at, ai, true)) return AIEVENT_FLAG_VIEWANGLES;
    }
    Human* source = HumanAI_SourceHuman(event->source);
    if ((flags & AIEVENT_FLAG_HUMAN) && source == nullptr) return AIEVENT_FLAG_HUMAN;
    if ((flags & AIEVENT_FLAG_ALIVE) && (source == nullptr || source->isDead)) return AIEVENT_FLAG_ALIVE;
    if ((flags & AIEVENT_FLAG_DEAD) && (source == nullptr || !source->isDead)) return AIEVENT_FLAG_DEAD;
    if ((flags & AIEVENT_FLAG_SAMETEAM) && event->team != human->Team) return AIEVENT_FLAG_SAMETEAM;
    if ((flags & AIEVENT_FLAG_OTHERTEAM) && event->team == human->Team) return AIEVENT_FLAG_OTHERTEAM;
    if (flags & AIEVENT_FLAG_SIGHT) {
        if (at == nullptr || !HumanAI_TestEventLineOfSight(ai, self, *at, event->source)) return AIEVENT_FLAG_SIGHT;
    }
    return 0;
}

// The direction an entry keeps: the sender's, the sender's reversed, or from the human to the event.
static Vec3 HumanAI_EventDirection(Human* human, const AIEvent* event) {
    switch (event->type) {
    case AIEVENT_TAKINGDAMAGE:
    case AIEVENT_FRIENDLY_GUNSHOT:
    case AIEVENT_DEATH_CRY:
    case AIEVENT_WOUNDED_CRY:
    case AIEVENT_FRIENDLY_DYING:
    case AIEVENT_BULLETIMPACT:
        return event->direction;
    case AIEVENT_GUNSHOT:
    case AIEVENT_GUNSHOTMISS:
        return Vec3{-event->direction.x, -event->direction.y, -event->direction.z};
    default:
        break;
    }
    if (event->position == nullptr) return Vec3{0.0f, 0.0f, 0.0f};
    const Vec3d& from = *Human_GetPosition(human);
    return Vec3{float(event->position->x - from.x), float(event->position->y - from.y),
                float(event->position->z - from.z)};
}

// True for the codes that raise the suspicion of the receiver's squad.
static bool HumanAI_IsSuspicionCode(int32_t code) {
    switch (code) {
    case AIEVENT_WALK:
    case AIEVENT_GROUNDIMPACT:
    case AIEVENT_DOOR:
    case AIEVENT_FENCE:
    case AIEVENT_LADDER:
    case AIEVENT_GUNSHOTMISS:
    case AIEVENT_FRIENDLY_GUNSHOT:
    case AIEVENT_SEENSOMETHING:
    case AIEVENT_WOUNDED_CRY:
    case AIEVENT_DISTRESSCALL:
    case AIEVENT_BULLETIMPACT:
    case AIEVENT_HANDLEWEAPON:
        return true;
    default:
        return false;
    }
}

/*
HumanAI_SeeGunshot: a seen gunshot from a listed task puts the shooter in
the enemy list as seen and reported, all three points in view and in sight,
last seen at its eye (where the queued event now is too); a new entry waits
its full countdowns before the detector tests it again. The brain is alert
for 150 steps whether or not the shooter was listed.
*/
static void HumanAI_SeeGunshot(HumanAI* ai, QTask* source, HumanAIQueuedEvent* entry) {
    if (source != nullptr && ai->isDetectorReady && AIDetection_HasTask(source)) {
        const bool known = AIDetection_FindInList(&ai->detector.enemies, source) != nullptr;
        AIDetectionEntry* e = AIDetection_GetEntry(&ai->detector, &ai->detector.enemies, source);
        for (int i = 0; i < AIDETECTION_POINTS; i++) {
            e->inView[i] = 1;
            e->sight[i] = 1;
        }
        e->seen = 1;
        e->reported = 1;
        if (!known) {
            e->viewCountdown = AIEVENT_VISUAL_ENTRY_COUNTDOWN;
            e->sightCountdown = AIEVENT_VISUAL_ENTRY_COUNTDOWN;
        }
        Vec3d eye{};
        if (Human* shooter = HumanAI_SourceHuman(source)) {
            Human_GetEyePosition(shooter, &eye);
        } else {
            AIDetectionInfo info{};
            Task_SendEvent(source, AIDetection_GetDetectionInfoEvent(), &info);
            eye = info.eye;
        }
        e->lastSeen = eye;
        entry->position = eye;
    }
    ai->nIgnoreVisibilityFactorTimer = AIEVENT_VISUAL_ALERTNESS;
}

/*
HumanAI_FilterEvent: what the HumanAISendEvent handler does with an event:
the brain's own conditions, the accepted codes, the squad's dead, the own
cries, the sender's tests; an event that passes is queued under its code
with its direction, marks a dead friend seen, makes a seen shooter an enemy
and raises the squad's suspicion. Returns the verdict.
*/
int32_t HumanAI_FilterEvent(HumanAI* ai, const AIEvent* event) {
    const int32_t code = event->type;
    if (!HumanAI_IsEventCode(code)) return HUMANAI_VERDICT_BAD_CODE;
    Human* human = HumanAI_GetHuman(ai);
    if (ai->isDeathHandled || human == nullptr || !human->isInWorld || ai->pScript == nullptr ||
        reinterpret_cast<QTask*>(human)->parent == nullptr) {
        return HUMANAI_VERDICT_IGNORED;
    }
    if (ai->FirstUpdate ? ai->events.accepted[code] == 0 : code != AIEVENT_CREATE) {
        return HUMANAI_VERDICT_NOT_ACCEPTED;
    }
    const int32_t squadIndex = HumanAI_SquadIndex(ai);
    HumanSoldier* sourceSoldier = event->source != nullptr ? HumanSoldier_FromTask(event->source) : nullptr;
    if (sourceSoldier != nullptr && HumanSoldier_IsSeenDeadBySquad(sourceSoldier, squadIndex)) {
        return HUMANAI_VERDICT_SEEN_DEAD;
    }
    const bool cry = code == AIEVENT_DEATH_CRY || code == AIEVENT_FRIENDLY_DYING;
    if (cry && event->source == reinterpret_cast<QTask*>(human)) {
        return HUMANAI_VERDICT_OWN_CRY;
    }
    if (event->flags != 0) {
        const int32_t rejected = HumanAI_TestEventFlags(ai, human, event);
        if (rejected != 0) return rejected;
    }
    HumanAIQueuedEvent* entry = HumanAI_QueueEvent(ai, event);
    if (entry == nullptr) return HUMANAI_VERDICT_FULL;
    entry->direction = HumanAI_EventDirection(human, event);
    if (sourceSoldier != nullptr && (code == AIEVENT_FRIENDLYDETECTION || code == AIEVENT_FRIENDLY_DYING)) {
        HumanSoldier_SetSeenDeadBySquad(sourceSoldier, squadIndex);
    }
    if (code == AIEVENT_VISUAL_GUNSHOT) HumanAI_SeeGunshot(ai, event->source, entry);
    if (HumanAI_IsSuspicionCode(code)) {
        if (QTask* squad = HumanAI_GetSquad(ai)) AISquad_IncreaseSuspicion(squad, &entry->position);
    }
    List_AddTail(&entry->link, &ai->events.queues[code]);
    return HUMANAI_VERDICT_QUEUED;
}

/*
HumanAI_SendEventHandler: the brain's HumanAISendEvent handler: filters the
event, queues it by code when it passes, and notes the verdict for the play
tool. It only queues, so a send from inside a script run never runs a script.
*/
void HumanAI_SendEventHandler(QTask* task, void* data) {
    HumanAI* ai = HumanAI_FromTask(task);
    const AIEvent* event = static_cast<const AIEvent*>(data);
    if (ai == nullptr || event == nullptr) return;
    HumanAI_TraceEvent(ai, event->type, HumanAI_FilterEvent(ai, event));
}

// --- Processing ---------------------------------------------------------------------------------
// HumanAI_GetCurrentEvent: the first entry of the queue the current run handles (AIScriptContext), NULL outside a run.
HumanAIQueuedEvent* HumanAI_GetCurrentEvent() {
    ListHeader* queue = AIScript_Context.eventQueue;
    if (queue == nullptr || List_IsEmpty(queue)) return nullptr;
    return reinterpret_cast<HumanAIQueuedEvent*>(List_Head(queue));
}

// HumanAI_GetCurrentEventPosition: the current event's position (zero when it had none); false outside a run.
bool HumanAI_GetCurrentEventPosition(Vec3d* out) {
    const HumanAIQueuedEvent* current = HumanAI_GetCurrentEvent();
    if (current == nullptr || out == nullptr) return false;
    *out = current->position;
    return true;
}

/*
HumanAI_RunEventScript: one run of the brain's script for a queued code at
its priority: the run's context (this brain, a fresh pending list, the
code's queue as the current event, the priority), the run itself, then the
actions it pushed are installed. True when an action was started.
*/
bool HumanAI_RunEventScript(HumanAI* ai, int32_t code, int32_t priority) {
    if (ai == nullptr || ai->pScript == nullptr || !HumanAI_IsEventCode(code)) return false;
    ListHeader pending;
    List_Init(&pending);
    const AIScriptContext saved = AIScript_Context;
    AIScript_Context = AIScriptContext{ai, &pending, &ai->events.queues[code], priority};
    HumanAI_TraceScriptRun(ai, code);
    Script_Run(ai->pScript);
    const bool started = HumanAI_InstallActions(ai, &pending);
    AIScript_Context = saved;
    return started;
}

/*
HumanAI_RunSyntheticEvent: the creation and the death runs: a bare entry of
the code (no position, no tasks) is the current event for one run at the
given priority, then taken out again.
*/
bool HumanAI_RunSyntheticEvent(HumanAI* ai, int32_t code, int32_t priority) {
    if (ai == nullptr || !HumanAI_IsEventCode(code)) return false;
    HumanAIQueuedEvent temporary{};
    temporary.code = code;
    temporary.team = 0;
    List_AddHead(&temporary.link, &ai->events.queues[code]);
    const bool started = HumanAI_RunEventScript(ai, code, priority);
    List_Remove(&temporary.link);
    return started;
}

/*
HumanAI_ProcessEvents: once per step after the first update. In priority
order, the script runs for each queued code that outranks the running
action (every code while the stack is empty) until one run starts an
action; each code's queue is emptied once its turn has passed, handled or
not.
*/
void HumanAI_ProcessEvents(HumanAI* ai) {
    if (ai == nullptr || ai->pScript == nullptr) return;
    const AIActionEntry* top = HumanAI_GetTopAction(ai);
    const int32_t limit = top != nullptr ? top->eventPriority : AIEVENT_CODES;
    const int32_t count = ai->nPriorityCount < AIEVENT_CODES ? ai->nPriorityCount : AIEVENT_CODES;
    bool started = false;
    for (int32_t i = 0; i < count; i++) {
        const int32_t code = ai->anPriorityOrder[i];
        if (!HumanAI_IsEventCode(code)) continue;
        if (!started && i < limit && !List_IsEmpty(&ai->events.queues[code])) {
            started = HumanAI_RunEventScript(ai, code, i);
        }
        HumanAI_DropEvents(ai, code);
    }
    // Codes outside the order (the creation code queued before the first
    // update) are emptied too, or their entries would never come free. An
    // event a run sent to a code of the order waits for the next step.
    for (int32_t code = 0; code < AIEVENT_CODES; code++) {
        if (!ai->events.accepted[code]) HumanAI_DropEvents(ai, code);
    }
}

/*
HumanAI_SendIdleEvent: a brain with nothing to do tells itself so each step:
the squad's combat idle while its squad is in any state but Idle, else idle.
*/
void HumanAI_SendIdleEvent(HumanAI* ai) {
    if (ai == nullptr) return;
    QTask* squad = HumanAI_GetSquad(ai);
    AIEvent event{};
    event.type = squad != nullptr && AISquad_GetStateId(squad) != AISQUAD_STATE_IDLE ? AIEVENT_SQUADCOMBATIDLE
                                                                                       : AIEVENT_IDLE;
    event.team = -1;
    HumanAI_SendEvent(&ai->task, &event);
}

// --- The brain's named events -----------------------------------------------------------------
uint16_t HumanAISendEvent_Event = QTASK_EVENT_UNDEFINED;
uint16_t HumanAICheckFirePath_Event = QTASK_EVENT_UNDEFINED;

void HumanAI_CreateEvents() {
    if (HumanAISendEvent_Event == QTASK_EVENT_UNDEFINED) {
        HumanAISendEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAISendEvent");
    }
    if (HumanAICheckFirePath_Event == QTASK_EVENT_UNDEFINED) {
        HumanAICheckFirePath_Event = TaskEvent_Create(QTask_GetTypeID(), "HumanAICheckFirePath");
    }
}

void HumanAI_DeleteEvents() {
    if (HumanAISendEvent_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAISendEvent_Event);
    if (HumanAICheckFirePath_Event != QTASK_EVENT_UNDEFINED) TaskEvent_DeleteAndClear(&HumanAICheckFirePath_Event);
}


// --- What the human collision probes ask of the AI ------------------------------------
int HumanAI_GetExclusionFlag(QTask* task) {
    const HumanAI* brain = HumanAI_FromTask(task);
    return brain != nullptr ? brain->isVisionPassExclusion : 0;
}
