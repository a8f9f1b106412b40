// The task object system: task types, named events and the handler table,
// task trees with their walks and broadcasts, weak references, task lists
// and class flags.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/list.h"

struct QTask;

// One signature for every handler: events without data pass NULL.
using QTaskHandler = void (*)(QTask* task, void* data);

constexpr int QTASK_MAX_TYPES = 511;
constexpr int QTASK_MAX_EVENTS = 511;
constexpr uint16_t QTASK_TYPE_UNDEFINED = 512;
constexpr uint16_t QTASK_EVENT_UNDEFINED = 512;
constexpr int QTASK_FIRST_NAMED_EVENT = 32;
constexpr int QTASK_WALK_STACK = 64;
constexpr int QTASK_MAX_REFS = 8064;
constexpr uint32_t QTASK_CLASS_TASK = 0x20000000;

// Built-in events.
enum : uint16_t {
    QTASK_EVENT_CREATE = 0,
    QTASK_EVENT_RUN = 1,
    QTASK_EVENT_DELETE = 2,
    QTASK_EVENT_PREPAREDELETE = 3,
    QTASK_EVENT_PARENTCHANGED = 4,
    QTASK_EVENT_ENTER = 5,
    QTASK_EVENT_LEAVE = 6,
    QTASK_EVENT_SETPOSITION = 7,
    QTASK_EVENT_GETCAMERATARGET = 8,
    QTASK_EVENT_LINEOFSIGHT = 9,
    QTASK_EVENT_TRACELINES = 10,
    QTASK_EVENT_GETNEXTZ = 11,
    QTASK_EVENT_GETMATERIAL = 12,
    QTASK_EVENT_COLLISIONEVAL = 13,
    QTASK_EVENT_MODIFYGROUNDMATERIAL = 14,
    QTASK_EVENT_ENTERIMMEDIATELY = 15,
    QTASK_EVENT_LEAVEIMMEDIATELY = 16,
    QTASK_EVENT_ENTERCAMERACUBE = 17,
    QTASK_EVENT_LEAVECAMERACUBE = 18,
};

// The header that begins every task instance; the type's fields follow it.
struct QTask {
    QTask* ptNext;          // next sibling (list link)
    QTask* ptPrev;          // previous sibling (list link)
    ListHeader children;
    ListHeader refs;        // QTaskRef nodes that point at this task
    QTask* parent;
    uint16_t type;
    uint8_t pooled;
};

struct QTaskType {
    const char* name;
    int32_t instanceSize;
    uint16_t parent;
    BlockPool pool;
    uint8_t pooled;
    uint8_t inUse;
    uint16_t fastEventMask;
    uint32_t classFlags;
};

struct QTaskEvent {
    uint16_t owner;
    uint8_t inUse;
    uint8_t takesData;
    uint8_t fastSlot;       // 255: bound to no slot
    const char* name;
};

// The handler table, [event][type]; dispatch is one load and a NULL test.
extern QTaskHandler QTaskHandlerTable[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
extern QTaskType QTaskTypes[QTASK_MAX_TYPES];

inline QTaskHandler QTask_GetHandler(uint16_t event, uint16_t type) {
    return QTaskHandlerTable[event][type];
}

// Breakpoints, indexed by event. The check is called only for an event whose
// byte is set: the breakpoint module sets the byte of each event that has an
// armed breakpoint while its switch is on, so a send of any other event pays
// one load and an untaken branch, whatever number of breakpoints exist.
extern uint8_t QTask_BreakPointEvents[QTASK_MAX_EVENTS];
extern void (*QTask_BreakPointCheck)(QTask* task, uint16_t event);
// Marks or unmarks one event for the check; out-of-range numbers are ignored.
void QTask_SetBreakPointEvent(int event, bool armed);
// Unmarks every event.
void QTask_ClearBreakPointEvents();

// Sends an event to one task: its type's handler, when there is one.
inline void Task_SendEvent(QTask* task, uint16_t event, void* data) {
    if (QTask_BreakPointEvents[event] != 0) [[unlikely]] {
        QTask_BreakPointCheck(task, event);
    }
    QTaskHandler handler = QTaskHandlerTable[event][task->type];
    if (handler != nullptr) {
        handler(task, data);
    }
}
inline void Task_SendEventNoArg(QTask* task, uint16_t event) { Task_SendEvent(task, event, nullptr); }

// --- Start and end -----------------------------------------------------------
void QTask_Init();
void QTask_Quit();
uint16_t QTask_GetTypeID();

// --- Types ---------------------------------------------------------------------
uint16_t TaskType_Create(int poolCount, int32_t instanceSize, const char* name, uint16_t parent);
void TaskType_Delete(uint16_t type);
// Deletes the type a module holds and marks the holder not created.
void TaskType_DeleteAndClear(uint16_t* type);
uint16_t TaskType_Find(const char* name);
uint16_t TaskType_FindNoFail(const char* name);
const char* TaskType_GetName(uint16_t type);
bool TaskType_IsDefined(int type);
bool TaskType_IsA(uint16_t type, uint16_t base);

struct TaskTypeInfo {
    const char* name;
    int32_t instanceSize;
    uint16_t parent;
    uint16_t id;
};
struct TaskEventInfo {
    const char* name;
    uint16_t number;
};
int TaskType_Enumerate(void (*callback)(const TaskTypeInfo* info, void* user), void* user);
int TaskEvent_Enumerate(void (*callback)(const TaskEventInfo* info, void* user), void* user);

// --- Events --------------------------------------------------------------------
uint16_t TaskEvent_Create(uint16_t owner, const char* name);
uint16_t TaskEvent_CreateNoArg(uint16_t owner, const char* name);
void TaskEvent_Define(uint16_t number, uint16_t owner, const char* name);
void TaskEvent_DefineNoArg(uint16_t number, uint16_t owner, const char* name);
void TaskEvent_Delete(uint16_t number);
void TaskEvent_DeleteNoArg(uint16_t number);
// Deletes the event a module holds and marks the holder not created.
void TaskEvent_DeleteAndClear(uint16_t* event);
const char* TaskEvent_GetName(uint16_t number);
int TaskEvent_TakesData(uint16_t number);

// --- Handlers ------------------------------------------------------------------
// The handler that does nothing: a type sets it for an event that its parent
// answers but the type itself must ignore.
void QTask_Nothing(QTask* task, void* data);
void TaskType_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler);
void TaskType_SetHandlerNoArg(uint16_t type, uint16_t event, QTaskHandler handler);
bool TaskType_IsHandlerExplicit(uint16_t type, uint16_t event);
void TaskType_CallBaseHandler(uint16_t type, uint16_t event, QTask* task, void* data);
void TaskType_CallBaseHandler2(uint16_t event, uint16_t type, QTask* task, void* data);
void TaskType_CallHandler(uint16_t event, uint16_t type, void* data);
void TaskType_CallHandlerNoArg(uint16_t event, uint16_t type);
void TaskType_BroadcastEvent(uint16_t baseType, uint16_t event, void* data);
void TaskType_BroadcastEventNoArg(uint16_t baseType, uint16_t event);

// --- Fast-event slots ------------------------------------------------------------
void TaskEvent_SetFastSlot(int slot, uint16_t event);
void TaskEvent_ClearFastSlot(uint16_t event);
int TaskEvent_AllocFastSlot(uint16_t event);
uint16_t TaskType_CalcFastEventMask(uint16_t type);
void TaskType_UpdateFastEventMasks();

// --- Task trees ----------------------------------------------------------------
QTask* Task_Alloc(QTask* parent, uint16_t type);
QTask* Task_Create(uint16_t type, QTask* parent, void* data);
QTask* Task_CreateFirst(uint16_t type, QTask* parent, void* data);
void Task_Delete(QTask* task);
void Task_DeleteChildren(QTask* task);

void Task_Unlink(QTask* task);
void Task_Detach(QTask* task);
void Task_SetParent(QTask* task, QTask* newParent);
void Task_MoveBefore(QTask* task, QTask* other);
void Task_MoveAfter(QTask* task, QTask* other);

void Task_SendEventUp(QTask* task, uint16_t event, void* data);
void Task_SendEventUpNoArg(QTask* task, uint16_t event);

QTask* Task_GetFirstChild(QTask* task);
QTask* Task_GetLastChild(QTask* task);
QTask* Task_GetNextSibling(QTask* task);
QTask* Task_GetPrevSibling(QTask* task);
QTask* Task_FindChild(QTask* task, uint16_t type);
QTask* Task_FindLastChild(QTask* task, uint16_t type);
QTask* Task_FindNextSibling(QTask* task, uint16_t type);
QTask* Task_FindPrevSibling(QTask* task, uint16_t type);
QTask* Task_FindAncestor(QTask* task, uint16_t type);
QTask* Task_FindAncestorDerived(QTask* task, uint16_t baseType);

void Task_BroadcastEvent(QTask* task, uint16_t event, void* data);
void Task_BroadcastEventNoArg(QTask* task, uint16_t event);
void Task_BroadcastEventToChildren(QTask* task, uint16_t event, void* data);
void Task_BroadcastEventToChildrenNoArg(QTask* task, uint16_t event);
void Task_BroadcastEventToType(QTask* task, uint16_t event, uint16_t type, void* data);
void Task_RunChildren(QTask* task);
// Sends the event to each child in order (not to their subtrees); a handler
// may delete tasks on the way.
void Task_SendEventToChildren(QTask* task, uint16_t event, void* data);

int Task_GetCount();
void QTask_SetDetachedRoot(QTask* task);
QTask* QTask_GetDetachedRoot();
int QTask_GetWalkDepth();
// Empties the walk stack: for a frame left in the middle of a walk.
void QTask_ResetWalkStack();
// The walk stack for walks carried by other modules: an entry that holds a
// task being deleted is replaced by that task's next sibling (NULL when it
// has none), so a walk that pushes the sibling it visits next finds a valid
// task, or NULL, when it pops it.
void QTask_WalkPush(QTask* task);
QTask* QTask_WalkPop();
QTask* QTask_WalkTop();

// --- References ----------------------------------------------------------------
// A weak reference: a pooled node whose data is the task, NULL once deleted.
using QTaskRef = PoolNode;
inline QTask* QTaskRef_GetTask(const QTaskRef* ref) { return ref ? static_cast<QTask*>(ref->data) : nullptr; }

QTaskRef* Task_NewRef(QTask* task);
void Task_ReleaseRef(QTaskRef* ref);
void Task_DeleteRef(QTaskRef** ref);
void QTaskRef_SetTask(QTaskRef* ref, QTask* task);
int QTaskRef_GetLiveCount();

// --- Task lists ----------------------------------------------------------------
struct QTaskList {
    int32_t count;
    int32_t capacity;
    QTask** items;
};

QTaskList* QTaskList_New(int capacity);
void QTaskList_Delete(QTaskList* list);
void QTaskList_Add(QTaskList* list, QTask* task);
void QTaskList_Remove(QTaskList* list, QTask* task);
bool QTaskList_Find(const QTaskList* list, const QTask* task, int* index);
void QTaskList_AddUnique(QTaskList* list, QTask* task);
int QTaskList_RemoveIfPresent(QTaskList* list, QTask* task);

// --- Class flags ---------------------------------------------------------------
uint32_t TaskType_AllocFlag();
void TaskType_ReserveFlag(uint32_t bits);
void TaskType_ReleaseFlag(uint32_t bits);
void TaskType_SetFlags(uint16_t type, uint32_t bits);
uint32_t TaskType_GetFlags(uint16_t type);
