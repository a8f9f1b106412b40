// AI detection: detectors, view cones, sight tests and the shared list of
// detectable tasks.
#include "ai/aidetection.h"

#include <cmath>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "core/flowclock.h"
#include "core/pc_error.h"
#include "environment/forest.h"
#include "game/game.h"
#include "game/levelflow.h"
#include "humans/human.h"
#include "world/qobj.h"
#include "world/worldquery.h"

uint16_t AIDetection_LineOfSight_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_GetDetectionInfo_Event = QTASK_EVENT_UNDEFINED;
uint16_t AIDetection_eGetAIDetectionEvent_Event = QTASK_EVENT_UNDEFINED;
QTaskList* AIDetection_TaskList;

namespace {

// The type id of each detection class, AIDETECTION_FREE_CLASS when free.
uint16_t aidetection_classes[AIDETECTION_CLASSES];
// The phase the next detector gets.
int32_t aidetection_nextPhase;

int32_t AIDetection_Now() { return AIDetection_GetLevelTick(); }

}  // namespace

// --- Module ----------------------------------------------------------------------

/*
AIDetection_GetLevelTick: the level's clock as the AI reads it. With a
level flow it is the flow's Tick, which save games carry, so entry ticks,
patrol delays and timed postures keep their meaning across a load. A level
without a flow (a bare level file, a test level) has no Tick: the AI then
counts the engine's steps, so that its delays still run out.
*/
int32_t AIDetection_GetLevelTick() {
    const LevelFlow* flow = LevelFlow_GetCurrent();
    return flow != nullptr ? flow->tick : Flow_GetStepCount();
}

/*
AIDetection_Init: start-up. The class table is emptied before any type
registers, the detectable list made, and the three events created; the
brain's own events come up here too until the brain is built.
*/
void AIDetection_Init() {
    aidetection_nextPhase = 0;
    if (AIDetection_TaskList == nullptr) {
        AIDetection_TaskList = QTaskList_New(AIDETECTION_MAX_TASKS);
    }
    for (uint16_t& c : aidetection_classes) {
        c = AIDETECTION_FREE_CLASS;
    }
    AIDetection_LineOfSight_Event = TaskEvent_Create(QTask_GetTypeID(), "AIDetection_LineOfSight");
    AIDetection_GetDetectionInfo_Event = TaskEvent_Create(QTask_GetTypeID(), "AIDetection_GetDetectionInfo");
    AIDetection_eGetAIDetectionEvent_Event = TaskEvent_Create(QTask_GetTypeID(), "AIDetection_eGetAIDetectionEvent");
    HumanAI_CreateEvents();
}

// Shutdown: the events go, and the detectable list with them.
void AIDetection_DeleteEventsAndTaskList() {
    TaskEvent_DeleteAndClear(&AIDetection_LineOfSight_Event);
    TaskEvent_DeleteAndClear(&AIDetection_GetDetectionInfo_Event);
    TaskEvent_DeleteAndClear(&AIDetection_eGetAIDetectionEvent_Event);
    HumanAI_DeleteEvents();
    QTaskList_Delete(AIDetection_TaskList);
    AIDetection_TaskList = nullptr;
}

uint16_t AIDetection_GetLineOfSightEvent() { return AIDetection_LineOfSight_Event; }
uint16_t AIDetection_GetDetectionInfoEvent() { return AIDetection_GetDetectionInfo_Event; }
uint16_t AIDetection_GetDetectorEvent() { return AIDetection_eGetAIDetectionEvent_Event; }

// A detectable type takes the first free class; 0 when all 32 are taken, so
// that the type is not told apart by class.
uint32_t AIDetection_RegisterType(uint16_t type) {
    for (int i = 0; i < AIDETECTION_CLASSES; i++) {
        if (aidetection_classes[i] == AIDETECTION_FREE_CLASS) {
            aidetection_classes[i] = type;
            return 1u << i;
        }
    }
    return 0;
}

// An unregistered type frees its class for the next start-up.
void AIDetection_ReleaseType(uint32_t bit) {
    for (int i = 0; i < AIDETECTION_CLASSES; i++) {
        if (bit & (1u << i)) {
            aidetection_classes[i] = AIDETECTION_FREE_CLASS;
        }
    }
}

// The list is full at 192 tasks ("QTaskList is full"), as every detector's
// entry table is sized for it.
void AIDetection_AddTask(QTask* task) { QTaskList_Add(AIDetection_TaskList, task); }
void AIDetection_RemoveTask(QTask* task) { QTaskList_Remove(AIDetection_TaskList, task); }
bool AIDetection_HasTask(QTask* task) {
    return AIDetection_TaskList != nullptr && QTaskList_Find(AIDetection_TaskList, task, nullptr);
}

// --- Detectors -------------------------------------------------------------------

/*
AIDetection_InitDetector: periods are given in steps and kept in passes
(one pass every fourth step); detectors take the phases in turn so that
those made together work on different steps.
*/
void AIDetection_InitDetector(AIDetector* detector, int32_t ownerTeam, uint32_t categories, uint32_t classMask,
                              int32_t viewSteps, int32_t sightSteps) {
    detector->mode = 0;
    detector->ownerTeam = ownerTeam;
    detector->viewPeriod = viewSteps / 4;
    detector->sightPeriod = sightSteps / 4;
    detector->phase = aidetection_nextPhase;
    aidetection_nextPhase = (aidetection_nextPhase + 1) % 4;
    detector->categories = categories;
    detector->classMask = classMask;
    List_Init(&detector->enemies);
    List_Init(&detector->friends);
    for (AIDetectionEntry& e : detector->entries) {
        e = AIDetectionEntry{};
    }
}

// Frees one entry: its task reference goes back to the pool.
void AIDetection_FreeEntry(AIDetectionEntry* entry) {
    if (!entry->inUse) {
        return;
    }
    Task_ReleaseRef(entry->target);
    entry->target = nullptr;
    entry->inUse = 0;
    List_Remove(&entry->link);
    entry->link = ListNode{};
}

// The first free entry; all 192 in use is the fatal error of a full table.
AIDetectionEntry* AIDetection_AllocEntry(AIDetector* detector) {
    for (AIDetectionEntry& e : detector->entries) {
        if (!e.inUse) {
            return &e;
        }
    }
    PC_Fatal("Ran out of listitems in AIDetection");
}

static void AIDetection_FreeList(ListHeader* list) {
    while (!List_IsEmpty(list)) {
        AIDetection_FreeEntry(AIDetection_EntryOf(List_Head(list)));
    }
}

// Owners clear their detector when they are deleted, reset or switched off.
void AIDetection_ClearDetector(AIDetector* detector) {
    AIDetection_FreeList(&detector->enemies);
    AIDetection_FreeList(&detector->friends);
}

AIDetectionEntry* AIDetection_FindInList(ListHeader* list, QTask* task) {
    LIST_FOREACH(node, list) {
        AIDetectionEntry* e = AIDetection_EntryOf(node);
        if (e->inUse && AIDetection_EntryTask(e) == task) {
            return e;
        }
    }
    return nullptr;
}

// A task's entry among the enemies, else among the friends.
AIDetectionEntry* AIDetection_FindEntry(AIDetector* detector, QTask* task) {
    AIDetectionEntry* e = AIDetection_FindInList(&detector->enemies, task);
    return e != nullptr ? e : AIDetection_FindInList(&detector->friends, task);
}

AIDetectionEntry* AIDetection_FindAnyEntry(AIDetector* detector, QTask* task) {
    return AIDetection_FindEntry(detector, task);
}

/*
AIDetection_GetEntry: the task's entry in one list, or a new one there: made
now, countdowns 0, point 0, all flags clear, no position.
*/
AIDetectionEntry* AIDetection_GetEntry(AIDetector* detector, ListHeader* list, QTask* task) {
    AIDetectionEntry* e = AIDetection_FindInList(list, task);
    if (e != nullptr) {
        return e;
    }
    e = AIDetection_AllocEntry(detector);
    *e = AIDetectionEntry{};
    e->target = Task_NewRef(task);
    e->createdTick = AIDetection_Now();
    e->firstSeenTick = e->createdTick;
    e->inUse = 1;
    List_AddTail(&e->link, list);
    return e;
}

void AIDetection_DropTask(AIDetector* detector, QTask* task) {
    AIDetectionEntry* e = AIDetection_FindEntry(detector, task);
    if (e != nullptr) {
        AIDetection_FreeEntry(e);
    }
}

bool AIDetection_EntryHasSight(const AIDetectionEntry* entry) {
    return entry->sight[0] || entry->sight[1] || entry->sight[2];
}

bool AIDetection_EntryInView(const AIDetectionEntry* entry) {
    return entry->inView[0] || entry->inView[1] || entry->inView[2];
}

// --- Tests ---------------------------------------------------------------------------

const Vec3d& AIDetection_SamplePoint(const AIDetectionInfo& info, int i) {
    return i == 0 ? info.eye : i == 1 ? info.body : info.feet;
}

// The angle between the forward axis and the pair (forward, other): 0 when
// both are 0, a right angle for a point straight across.
static double AIDetection_AxisAngle(double forward, double other) {
    double length = std::sqrt(forward * forward + other * other);
    if (length == 0.0) {
        return 0.0;
    }
    double c = forward / length;
    // Rounding may take the quotient a hair past 1: acos would give NaN.
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    return std::acos(c);
}

/*
AIDetection_ConeAngles: the point in the observer's frame (the offset times
the transposed orientation: side, forward, up), its range in three
dimensions and its angles from the forward axis, all in double precision.
*/
void AIDetection_ConeAngles(const Vec3d& point, const AIViewCones& view, double* range, double* upDown,
                            double* leftRight) {
    const double dx = point.x - view.eye.x, dy = point.y - view.eye.y, dz = point.z - view.eye.z;
    const float* m = view.orientation.m;
    const double side = m[0] * dx + m[3] * dy + m[6] * dz;
    const double forward = m[1] * dx + m[4] * dy + m[7] * dz;
    const double up = m[2] * dx + m[5] * dy + m[8] * dz;
    *range = std::sqrt(dx * dx + dy * dy + dz * dz);
    *upDown = AIDetection_AxisAngle(forward, up);
    *leftRight = AIDetection_AxisAngle(forward, side);
}

// Inside the primary cone, else inside the secondary one when it is on. The
// range limit includes its edge; the angle limits exclude theirs.
bool AIDetection_TestViewCone(const Vec3d& point, const AIViewCones& view) {
    double range, upDown, leftRight;
    AIDetection_ConeAngles(point, view, &range, &upDown, &leftRight);
    if (range <= view.length && upDown < view.alpha && leftRight < view.gamma) {
        return true;
    }
    return view.secondaryEnabled && range <= view.length2 && upDown < view.alpha2 && leftRight < view.gamma2;
}

/*
AIDetection_TestSight: a line from the eye to the point through the world;
every object on it is asked whether it takes part (the observer and the
target do not block their own line). A blocked line still counts when at
least half the view gets through (glass, foliage); the result then names
what let it through.
*/
bool AIDetection_TestSight(QTask* observer, const Vec3d& eye, const Vec3d& point, QTask* target,
                           QMaterial** result) {
    *result = nullptr;
    AIDetectionSightQuery query{0, observer, observer, target};
    SightResult sight{1.0f, nullptr};
    const uint32_t flags = AIDETECTION_SIGHT_FLAGS | Forest_GetClassFlag();
    if (World_LineOfSight(Game_GetCurrentWorld(), &eye, &point, AIDetection_LineOfSight_Event, &query, flags,
                          0xFFFFFFFFu, &sight)) {
        return true;
    }
    if (sight.visibility >= AIDETECTION_MIN_VISIBILITY) {
        *result = sight.material;
        return true;
    }
    return false;
}

// --- Update ----------------------------------------------------------------------------

/*
AIDetection_UpdateEntry: the cones are tested every view period, and while a
point is in view one sample point's sight every sight period, the points in
turn; mode bit 1 tests both on every pass.
*/
static void AIDetection_UpdateEntry(AIDetector* detector, AIDetectionEntry* e, const AIViewCones& view,
                                    QTask* self, QTask* task, const AIDetectionInfo& info) {
    const bool seenBefore = e->seen != 0;
    const bool retest = (detector->mode & AIDETECTION_MODE_RETEST) != 0;
    if (e->viewCountdown == 0 || retest) {
        for (int i = 0; i < AIDETECTION_POINTS; i++) {
            e->inView[i] = AIDetection_TestViewCone(AIDetection_SamplePoint(info, i), view) ? 1 : 0;
            if (!e->inView[i]) {
                e->sight[i] = 0;
            }
        }
        if (e->viewCountdown == 0) {
            e->viewCountdown = detector->viewPeriod + 1;
        }
    }
    if (AIDetection_EntryInView(e)) {
        if (e->sightCountdown == 0 || retest) {
            const int k = e->nextPoint;
            const Vec3d& point = AIDetection_SamplePoint(info, k);
            const bool clear = AIDetection_TestSight(self, view.eye, point, task, &e->sightResult[k]);
            e->sight[k] = clear ? 1 : 0;
            if (clear) {
                e->seen = 1;
                e->reported = 0;
                if (!seenBefore) {
                    e->firstSeenTick = AIDetection_Now();
                }
                e->lastSeen = point;
            }
            e->nextPoint = (k + 1) % AIDETECTION_POINTS;
            if (e->sightCountdown == 0) {
                e->sightCountdown = detector->sightPeriod + 1;
            }
        }
        e->sightCountdown--;
    }
    e->viewCountdown--;
    const Vec3d& p0 = info.eye;
    const double dx = p0.x - view.eye.x, dy = p0.y - view.eye.y, dz = p0.z - view.eye.z;
    e->distance = std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Entries whose task was deleted go, whatever the phase.
static void AIDetection_Purge(ListHeader* list) {
    ListNode* node = List_Head(list);
    while (node->ptNext != nullptr) {
        ListNode* next = node->ptNext;
        AIDetectionEntry* e = AIDetection_EntryOf(node);
        if (AIDetection_EntryTask(e) == nullptr) {
            AIDetection_FreeEntry(e);
        }
        node = next;
    }
}

static float AIDetection_DistanceF(const Vec3d& a, const Vec3d& b) {
    const float dx = float(a.x - b.x), dy = float(a.y - b.y), dz = float(a.z - b.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

/*
AIDetection_Update: every step the entries of deleted tasks go; on the
detector's phase every listed task is looked at. Far tasks are passed over
before their info is asked, unless they are tracked enemies (so that an
enemy that walks away is still updated or dropped); a human must also be
within its visibility share of a cone's length.
*/
void AIDetection_Update(AIDetector* detector, AIViewCones* view, QTask* self, int32_t team) {
    AIDetection_Purge(&detector->enemies);
    AIDetection_Purge(&detector->friends);
    if (Flow_GetStepCount() % 4 != detector->phase || AIDetection_TaskList == nullptr ||
        AIDetection_TaskList->count == 0) {
        return;
    }
    const uint16_t qobj = QObj_GetTypeID();
    for (int i = 0; i < AIDetection_TaskList->count; i++) {
        QTask* task = AIDetection_TaskList->items[i];
        if (task == self || !TaskType_IsA(task->type, qobj)) {
            continue;
        }
        const QObj* obj = reinterpret_cast<const QObj*>(task);
        const float distance = AIDetection_DistanceF(view->eye, obj->position);
        const float r = distance + obj->radius;
        const bool near = r <= view->length || (view->secondaryEnabled && r <= view->length2);
        if (!near && AIDetection_FindInList(&detector->enemies, task) == nullptr) {
            continue;
        }
        AIDetectionInfo info{};
        Task_SendEvent(task, AIDetection_GetDetectionInfo_Event, &info);
        ListHeader* list = nullptr;
        if (info.inWorld && (info.classBit & detector->classMask) != 0) {
            if (info.team == team) {
                if (detector->categories & (info.alive ? AIDETECTION_FRIEND_ALIVE : AIDETECTION_FRIEND_DEAD)) {
                    list = &detector->friends;
                }
            } else if (detector->categories & (info.alive ? AIDETECTION_ENEMY_ALIVE : AIDETECTION_ENEMY_DEAD)) {
                list = &detector->enemies;
            }
        }
        if (list != nullptr && !(detector->mode & AIDETECTION_MODE_IGNORE_VISIBILITY) && Human_IsHuman(task)) {
            const float v = reinterpret_cast<const Human*>(task)->vVisibilityFactor;
            if (!(distance <= v * float(view->length) || distance <= v * float(view->length2))) {
                list = nullptr;
            }
        }
        if (list != nullptr) {
            AIDetectionEntry* e = AIDetection_GetEntry(detector, list, task);
            AIDetection_UpdateEntry(detector, e, *view, self, task, info);
            continue;
        }
        AIDetectionEntry* e = AIDetection_FindAnyEntry(detector, task);
        if (e != nullptr) {
            for (int k = 0; k < AIDETECTION_POINTS; k++) {
                e->inView[k] = 0;
                e->sight[k] = 0;
            }
            if (!e->kept) {
                AIDetection_FreeEntry(e);
            }
        }
    }
}
