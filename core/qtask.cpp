// Task types, events and the handler table.
#include "core/qtask.h"

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/mem.h"
#include "core/pc_error.h"

QTaskHandler QTaskHandlerTable[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
QTaskType QTaskTypes[QTASK_MAX_TYPES];
uint8_t QTask_BreakPointEvents[QTASK_MAX_EVENTS];
void (*QTask_BreakPointCheck)(QTask* task, uint16_t event);

static uint8_t qtask_explicit[QTASK_MAX_EVENTS][QTASK_MAX_TYPES];
static QTaskEvent qtask_events[QTASK_MAX_EVENTS];
static uint16_t qtask_fastSlots[16];
static uint16_t qtask_rootType = QTASK_TYPE_UNDEFINED;
static uint16_t qtask_notDeallocatedEvent = QTASK_EVENT_UNDEFINED;
static int qtask_setNesting;
static int qtask_setNoArgNesting;

// Defined beside the tree and reference code.
void QTask_ResetWalkStack();
void QTaskRef_InitPool();
void QTaskRef_ReleasePool();

static bool QTask_ValidType(int type) { return type >= 0 && type < QTASK_MAX_TYPES; }
static bool QTask_ValidEvent(int event) { return event >= 0 && event < QTASK_MAX_EVENTS; }

// The types in use by name (the lowest id where names repeat), kept as
// types are made and deleted: a look-up by name reads no table.
namespace {
struct TypeNameHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
std::unordered_map<std::string, uint16_t, TypeNameHash, std::equal_to<>> qtask_typeIndex;
}  // namespace

static void TaskType_IndexAdd(uint16_t id) {
    const char* name = QTaskTypes[id].name;
    if (name == nullptr) {
        return;
    }
    auto [at, added] = qtask_typeIndex.emplace(name, id);
    if (!added && at->second > id) {
        at->second = id;
    }
}

// The type leaves the index; another type in use under its name takes its place.
static void TaskType_IndexRemove(uint16_t id) {
    const char* name = QTaskTypes[id].name;
    if (name == nullptr) {
        return;
    }
    auto at = qtask_typeIndex.find(std::string_view(name));
    if (at == qtask_typeIndex.end() || at->second != id) {
        return;
    }
    qtask_typeIndex.erase(at);
    for (int other = 0; other < QTASK_MAX_TYPES; other++) {
        const char* otherName = QTaskTypes[other].name;
        if (other != id && QTaskTypes[other].inUse && otherName != nullptr && std::strcmp(otherName, name) == 0) {
            qtask_typeIndex.emplace(name, static_cast<uint16_t>(other));
            return;
        }
    }
}

/*
QTask_SetBreakPointEvent: marks an event for the breakpoint check. The check
must be set before an event is marked; a number outside the table is ignored.
*/
void QTask_SetBreakPointEvent(int event, bool armed) {
    if (QTask_ValidEvent(event)) {
        QTask_BreakPointEvents[event] = armed && QTask_BreakPointCheck != nullptr ? 1 : 0;
    }
}

void QTask_ClearBreakPointEvents() { std::memset(QTask_BreakPointEvents, 0, sizeof(QTask_BreakPointEvents)); }

/*
QTask_Init: empties every table, creates the root type QTask and the
built-in events, and sets up the reference pool.
*/
void QTask_Init() {
    QTask_ResetWalkStack();
    for (int i = 0; i < QTASK_MAX_EVENTS; i++) {
        qtask_events[i] = QTaskEvent{};
        qtask_events[i].fastSlot = 255;
    }
    for (int i = 0; i < QTASK_MAX_TYPES; i++) {
        QTaskTypes[i] = QTaskType{};
        QTaskTypes[i].parent = QTASK_TYPE_UNDEFINED;
    }
    qtask_typeIndex.clear();
    for (uint16_t& slot : qtask_fastSlots) {
        slot = QTASK_EVENT_UNDEFINED;
    }
    qtask_rootType = TaskType_Create(0, sizeof(QTask), "QTask", QTASK_TYPE_UNDEFINED);
    TaskEvent_Define(QTASK_EVENT_CREATE, qtask_rootType, "Create");
    TaskEvent_Define(QTASK_EVENT_PARENTCHANGED, qtask_rootType, "ParentChanged");
    TaskEvent_DefineNoArg(QTASK_EVENT_RUN, qtask_rootType, "Run");
    TaskEvent_DefineNoArg(QTASK_EVENT_DELETE, qtask_rootType, "Delete");
    TaskEvent_DefineNoArg(QTASK_EVENT_PREPAREDELETE, qtask_rootType, "PrepareDelete");
    std::memset(QTaskHandlerTable, 0, sizeof(QTaskHandlerTable));
    std::memset(qtask_explicit, 0, sizeof(qtask_explicit));
    QTask_ClearBreakPointEvents();
    QTaskRef_InitPool();
    qtask_notDeallocatedEvent = TaskEvent_CreateNoArg(qtask_rootType, "QTaskNotDeallocated");
}

void QTask_Quit() {
    QTask_ClearBreakPointEvents();
    QTaskRef_ReleasePool();
    for (uint16_t event = QTASK_EVENT_CREATE; event <= QTASK_EVENT_PARENTCHANGED; event++) {
        TaskEvent_Delete(event);
    }
    TaskEvent_DeleteAndClear(&qtask_notDeallocatedEvent);
    TaskType_DeleteAndClear(&qtask_rootType);
}

uint16_t QTask_GetTypeID() { return qtask_rootType; }

// ---------------------------------------------------------------------------
// Types

uint16_t TaskType_Create(int poolCount, int32_t instanceSize, const char* name, uint16_t parent) {
    int id = 0;
    while (id < QTASK_MAX_TYPES && QTaskTypes[id].inUse) {
        id++;
    }
    if (id == QTASK_MAX_TYPES) {
        PC_Fatal("Unable to allocate task type");
    }
    if (instanceSize < static_cast<int32_t>(sizeof(QTask))) {
        instanceSize = sizeof(QTask);
    }
    QTaskType* type = &QTaskTypes[id];
    type->name = name;
    type->instanceSize = instanceSize;
    type->parent = QTask_ValidType(parent) ? parent : QTASK_TYPE_UNDEFINED;
    type->inUse = 1;
    type->classFlags = QTask_ValidType(parent) ? QTaskTypes[parent].classFlags : QTASK_CLASS_TASK;
    if (poolCount > 0) {
        Pool_Init(&type->pool, alignof(std::max_align_t), static_cast<uint32_t>(instanceSize), poolCount, 0);
        Pool_SetName(&type->pool, name);
        type->pooled = 1;
    } else {
        type->pool = BlockPool{};
        type->pooled = 0;
    }
    for (int event = 0; event < QTASK_MAX_EVENTS; event++) {
        QTaskHandlerTable[event][id] = QTask_ValidType(parent) ? QTaskHandlerTable[event][parent] : nullptr;
        qtask_explicit[event][id] = 0;
    }
    // Only the new type's handlers are new: no other type's mask changes.
    type->fastEventMask = TaskType_CalcFastEventMask(static_cast<uint16_t>(id));
    TaskType_IndexAdd(static_cast<uint16_t>(id));
    return static_cast<uint16_t>(id);
}

/*
TaskType_Delete: ids outside the table (512 from a module whose register
never ran) are ignored.
*/
void TaskType_Delete(uint16_t type) {
    if (!QTask_ValidType(type) || !QTaskTypes[type].inUse) {
        return;
    }
    QTaskType* record = &QTaskTypes[type];
    if (record->pooled) {
        Pool_Release(&record->pool);
        record->pooled = 0;
    }
    record->inUse = 0;
    TaskType_IndexRemove(type);
}

/*
TaskType_DeleteAndClear: a module's unregister deletes the type it stored
and leaves its holder reading "not created", so a second unregister or a
look-up through the holder cannot reach a slot another module reuses.
*/
void TaskType_DeleteAndClear(uint16_t* type) {
    TaskType_Delete(*type);
    *type = QTASK_TYPE_UNDEFINED;
}

/*
TaskType_FindNoFail: the type of that name, or undefined. Every object a
script makes looks its type up here by name among a few hundred types,
through the index; should the type found no longer carry that name (its
text changed in place), the table is read in order.
*/
uint16_t TaskType_FindNoFail(const char* name) {
    if (name == nullptr) {
        return QTASK_TYPE_UNDEFINED;
    }
    auto at = qtask_typeIndex.find(std::string_view(name));
    if (at == qtask_typeIndex.end()) {
        return QTASK_TYPE_UNDEFINED;
    }
    const QTaskType& found = QTaskTypes[at->second];
    if (found.inUse && found.name != nullptr && std::strcmp(found.name, name) == 0) {
        return at->second;
    }
    for (int id = 0; id < QTASK_MAX_TYPES; id++) {
        const char* typeName = QTaskTypes[id].name;
        if (QTaskTypes[id].inUse && typeName != nullptr && typeName[0] == name[0] && std::strcmp(typeName, name) == 0) {
            return static_cast<uint16_t>(id);
        }
    }
    return QTASK_TYPE_UNDEFINED;
}

uint16_t TaskType_Find(const char* name) {
    uint16_t id = TaskType_FindNoFail(name);
    if (id == QTASK_TYPE_UNDEFINED) {
        PC_Fatal("QTask type \"%s\" not defined", name ? name : "");
    }
    return id;
}

const char* TaskType_GetName(uint16_t type) {
    return QTask_ValidType(type) ? QTaskTypes[type].name : nullptr;
}

bool TaskType_IsDefined(int type) { return QTask_ValidType(type) && QTaskTypes[type].inUse; }

bool TaskType_IsA(uint16_t type, uint16_t base) {
    // The chain is at most as long as the table; the bound defends against a cycle.
    for (int steps = 0; QTask_ValidType(type) && steps <= QTASK_MAX_TYPES; steps++) {
        if (type == base) {
            return true;
        }
        type = QTaskTypes[type].parent;
    }
    return false;
}

int TaskType_Enumerate(void (*callback)(const TaskTypeInfo* info, void* user), void* user) {
    int count = 0;
    for (int id = 0; id < QTASK_MAX_TYPES; id++) {
        if (!QTaskTypes[id].inUse) {
            continue;
        }
        count++;
        if (callback != nullptr) {
            TaskTypeInfo info{QTaskTypes[id].name, QTaskTypes[id].instanceSize, QTaskTypes[id].parent,
                              static_cast<uint16_t>(id)};
            callback(&info, user);
        }
    }
    return count;
}

int TaskEvent_Enumerate(void (*callback)(const TaskEventInfo* info, void* user), void* user) {
    int count = 0;
    for (int number = 0; number < QTASK_MAX_EVENTS; number++) {
        if (!qtask_events[number].inUse) {
            continue;
        }
        count++;
        if (callback != nullptr) {
            TaskEventInfo info{qtask_events[number].name, static_cast<uint16_t>(number)};
            callback(&info, user);
        }
    }
    return count;
}

// ---------------------------------------------------------------------------
// Events

/*
TaskEvent_Allocate: the lowest free number from 32. A number handed out
again starts with an empty row, so no handler of its last owner survives.
*/
static uint16_t TaskEvent_Allocate(uint16_t owner, const char* name, uint8_t takesData) {
    int number = QTASK_FIRST_NAMED_EVENT;
    while (number < QTASK_MAX_EVENTS && qtask_events[number].inUse) {
        number++;
    }
    if (number == QTASK_MAX_EVENTS) {
        PC_Fatal("Unable to allocate event");
    }
    std::memset(QTaskHandlerTable[number], 0, sizeof(QTaskHandlerTable[number]));
    std::memset(qtask_explicit[number], 0, sizeof(qtask_explicit[number]));
    QTaskEvent* record = &qtask_events[number];
    record->owner = owner;
    record->inUse = 1;
    record->takesData = takesData;
    record->name = name;
    if (record->fastSlot != 255) {
        TaskEvent_ClearFastSlot(static_cast<uint16_t>(number));
    }
    return static_cast<uint16_t>(number);
}

uint16_t TaskEvent_Create(uint16_t owner, const char* name) { return TaskEvent_Allocate(owner, name, 1); }
uint16_t TaskEvent_CreateNoArg(uint16_t owner, const char* name) { return TaskEvent_Allocate(owner, name, 0); }

static void TaskEvent_DefineFixed(uint16_t number, uint16_t owner, const char* name, uint8_t takesData) {
    if (!QTask_ValidEvent(number)) {
        return;
    }
    QTaskEvent* record = &qtask_events[number];
    record->owner = owner;
    record->inUse = 1;
    record->takesData = takesData;
    record->name = name;
}

void TaskEvent_Define(uint16_t number, uint16_t owner, const char* name) { TaskEvent_DefineFixed(number, owner, name, 1); }
void TaskEvent_DefineNoArg(uint16_t number, uint16_t owner, const char* name) {
    TaskEvent_DefineFixed(number, owner, name, 0);
}

void TaskEvent_Delete(uint16_t number) {
    if (!QTask_ValidEvent(number)) {
        return;
    }
    qtask_events[number].inUse = 0;
}

void TaskEvent_DeleteNoArg(uint16_t number) { TaskEvent_Delete(number); }

/*
TaskEvent_DeleteAndClear: as TaskType_DeleteAndClear, for a named event.
*/
void TaskEvent_DeleteAndClear(uint16_t* event) {
    TaskEvent_Delete(*event);
    *event = QTASK_EVENT_UNDEFINED;
}

const char* TaskEvent_GetName(uint16_t number) {
    return QTask_ValidEvent(number) ? qtask_events[number].name : nullptr;
}

int TaskEvent_TakesData(uint16_t number) {
    return QTask_ValidEvent(number) ? qtask_events[number].takesData : 0;
}

// ---------------------------------------------------------------------------
// Handlers

/*
TaskType_SetHandlerNested: stores the handler, explicit only on the
outermost call, then flows it down to every derived type that has not set
its own, depth first in id order.
*/
static void TaskType_SetHandlerNested(uint16_t type, uint16_t event, QTaskHandler handler, int* nesting) {
    (*nesting)++;
    QTaskHandlerTable[event][type] = handler;
    qtask_explicit[event][type] = (*nesting == 1) ? 1 : 0;
    for (int id = 0; id < QTASK_MAX_TYPES; id++) {
        if (QTaskTypes[id].inUse && QTaskTypes[id].parent == type && id != type && !qtask_explicit[event][id]) {
            TaskType_SetHandlerNested(static_cast<uint16_t>(id), event, handler, nesting);
        }
    }
    // The masks follow the handlers of the events bound to fast slots only.
    if (*nesting == 1 && qtask_events[event].fastSlot < 16) {
        TaskType_UpdateFastEventMasks();
    }
    (*nesting)--;
}

void TaskType_SetHandler(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (!QTask_ValidType(type) || !QTask_ValidEvent(event)) {
        return;
    }
    TaskType_SetHandlerNested(type, event, handler, &qtask_setNesting);
}

void TaskType_SetHandlerNoArg(uint16_t type, uint16_t event, QTaskHandler handler) {
    if (!QTask_ValidType(type) || !QTask_ValidEvent(event)) {
        return;
    }
    TaskType_SetHandlerNested(type, event, handler, &qtask_setNoArgNesting);
}

bool TaskType_IsHandlerExplicit(uint16_t type, uint16_t event) {
    return QTask_ValidType(type) && QTask_ValidEvent(event) && qtask_explicit[event][type] != 0;
}

void TaskType_CallBaseHandler(uint16_t type, uint16_t event, QTask* task, void* data) {
    if (!QTask_ValidType(type) || !QTask_ValidEvent(event)) {
        return;
    }
    uint16_t parent = QTaskTypes[type].parent;
    if (!QTask_ValidType(parent)) {
        return;
    }
    QTaskHandler handler = QTaskHandlerTable[event][parent];
    if (handler != nullptr) {
        handler(task, data);
    }
}

void TaskType_CallBaseHandler2(uint16_t event, uint16_t type, QTask* task, void* data) {
    TaskType_CallBaseHandler(type, event, task, data);
}

void TaskType_CallHandler(uint16_t event, uint16_t type, void* data) {
    if (!QTask_ValidType(type) || !QTask_ValidEvent(event)) {
        return;
    }
    QTaskHandler handler = QTaskHandlerTable[event][type];
    if (handler != nullptr) {
        handler(nullptr, data);
    }
}

void TaskType_CallHandlerNoArg(uint16_t event, uint16_t type) { TaskType_CallHandler(event, type, nullptr); }

void TaskType_BroadcastEvent(uint16_t baseType, uint16_t event, void* data) {
    if (!QTask_ValidEvent(event)) {
        return;
    }
    for (int id = 0; id < QTASK_MAX_TYPES; id++) {
        if (!QTaskTypes[id].inUse || !TaskType_IsA(static_cast<uint16_t>(id), baseType)) {
            continue;
        }
        QTaskHandler handler = QTaskHandlerTable[event][id];
        if (handler != nullptr) {
            handler(nullptr, data);
        }
    }
}

void TaskType_BroadcastEventNoArg(uint16_t baseType, uint16_t event) { TaskType_BroadcastEvent(baseType, event, nullptr); }

// ---------------------------------------------------------------------------
// Fast-event slots

uint16_t TaskType_CalcFastEventMask(uint16_t type) {
    uint16_t mask = 0;
    if (QTask_ValidType(type)) {
        for (int slot = 0; slot < 16; slot++) {
            uint16_t event = qtask_fastSlots[slot];
            if (QTask_ValidEvent(event) && QTaskHandlerTable[event][type] != nullptr) {
                mask = static_cast<uint16_t>(mask | (1u << slot));
            }
        }
    }
    return static_cast<uint16_t>(mask | 0x8000u);
}

void TaskType_UpdateFastEventMasks() {
    for (int id = 0; id < QTASK_MAX_TYPES; id++) {
        if (QTaskTypes[id].inUse) {
            QTaskTypes[id].fastEventMask = TaskType_CalcFastEventMask(static_cast<uint16_t>(id));
        }
    }
}

/*
TaskEvent_SetFastSlot: a slot holds one event and an event sits in one
slot, so binding first unbinds the event from its old slot and the slot's
old event from the slot; otherwise clearing either later would free a slot
that another binding still uses.
*/
void TaskEvent_SetFastSlot(int slot, uint16_t event) {
    if (slot < 0 || slot >= 16 || !QTask_ValidEvent(event)) {
        return;
    }
    uint8_t oldSlot = qtask_events[event].fastSlot;
    if (oldSlot < 16 && oldSlot != slot) {
        qtask_fastSlots[oldSlot] = QTASK_EVENT_UNDEFINED;
    }
    uint16_t oldEvent = qtask_fastSlots[slot];
    if (QTask_ValidEvent(oldEvent) && oldEvent != event) {
        qtask_events[oldEvent].fastSlot = 255;
    }
    qtask_fastSlots[slot] = event;
    qtask_events[event].fastSlot = static_cast<uint8_t>(slot);
    TaskType_UpdateFastEventMasks();
}

void TaskEvent_ClearFastSlot(uint16_t event) {
    if (!QTask_ValidEvent(event)) {
        return;
    }
    uint8_t slot = qtask_events[event].fastSlot;
    if (slot < 16) {
        qtask_fastSlots[slot] = QTASK_EVENT_UNDEFINED;
    }
    qtask_events[event].fastSlot = 255;
    TaskType_UpdateFastEventMasks();
}

/*
TaskEvent_AllocFastSlot: the first free slot from 12; -1 when slots 12 to
15 are all taken.
*/
int TaskEvent_AllocFastSlot(uint16_t event) {
    for (int slot = 12; slot < 16; slot++) {
        if (qtask_fastSlots[slot] == QTASK_EVENT_UNDEFINED) {
            TaskEvent_SetFastSlot(slot, event);
            return slot;
        }
    }
    return -1;
}

void QTask_Nothing(QTask*, void*) {}
