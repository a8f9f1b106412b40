// Task references, task lists and class flags.
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"

// Hands out pooled references that outlive the task they point to, and keeps fixed-size task lists
// and the 32 class flag bits. A reference sits in the refs list of its task until that task is
// deleted; it then moves to one shared cleared list and stays allocated until its holder releases
// it. The pool must be set up before the first reference is made. Class flags come from a single
// mask of taken bits.
static BlockPool qtask_refPool;
static ListHeader qtask_clearedRefs;
static uint32_t qtask_classFlagsTaken;

void QTaskRef_InitPool() {
    Pool_Init(&qtask_refPool, alignof(QTaskRef), sizeof(QTaskRef), QTASK_MAX_REFS, 0);
    Pool_SetName(&qtask_refPool, "QTaskRef");
    List_Init(&qtask_clearedRefs);
}

void QTaskRef_ReleasePool() {
    Pool_Release(&qtask_refPool);
    // The cleared list may still link nodes of the released pool, so its header is reset to drop
    // them.
    List_Init(&qtask_clearedRefs);
}

int QTaskRef_GetLiveCount() { return qtask_refPool.count; }

/*
QTaskRef_ClearAll: the deleted task's references move to the cleared list
with a NULL task, where they wait for their holders to release them.
*/
void QTaskRef_ClearAll(QTask* task) { PoolNode_MoveAll(&task->refs, &qtask_clearedRefs); }

QTaskRef* Task_NewRef(QTask* task) {
    if (task == nullptr) {
        return nullptr;
    }
    return PoolNode_Alloc(&qtask_refPool, &task->refs, task);
}

void Task_ReleaseRef(QTaskRef* ref) {
    if (ref != nullptr) {
        PoolNode_Free(ref, &qtask_refPool);
    }
}

void Task_DeleteRef(QTaskRef** ref) {
    if (ref == nullptr || *ref == nullptr) {
        return;
    }
    QTask* task = QTaskRef_GetTask(*ref);
    if (task != nullptr) {
        // Task_Delete moves this reference to the cleared list but does not free it, so it can
        // still be released below.
        Task_Delete(task);
    }
    Task_ReleaseRef(*ref);
    *ref = nullptr;
}

void QTaskRef_SetTask(QTaskRef* ref, QTask* task) {
    PoolNode_Relink(ref, &task->refs, task);
}

// ---------------------------------------------------------------------------
// Task lists

QTaskList* QTaskList_New(int capacity) {
    if (capacity < 0) {
        capacity = 0;
    }
    size_t bytes = sizeof(QTaskList) + sizeof(QTask*) * static_cast<size_t>(capacity);
    // Header and item array share one block, which is why a single Mem_Free releases the list.
    QTaskList* list = static_cast<QTaskList*>(Mem_Alloc(alignof(QTaskList), bytes));
    list->count = 0;
    list->capacity = capacity;
    list->items = reinterpret_cast<QTask**>(list + 1);
    return list;
}

void QTaskList_Delete(QTaskList* list) { Mem_Free(list); }

void QTaskList_Add(QTaskList* list, QTask* task) {
    if (list->count >= list->capacity) {
        PC_Fatal("QTaskList is full");
    }
    list->items[list->count++] = task;
}

bool QTaskList_Find(const QTaskList* list, const QTask* task, int* index) {
    for (int i = 0; i < list->count; i++) {
        if (list->items[i] == task) {
            if (index != nullptr) {
                *index = i;
            }
            return true;
        }
    }
    return false;
}

void QTaskList_Remove(QTaskList* list, QTask* task) { QTaskList_RemoveIfPresent(list, task); }

int QTaskList_RemoveIfPresent(QTaskList* list, QTask* task) {
    int index;
    if (!QTaskList_Find(list, task, &index)) {
        return 0;
    }
    // The last item fills the gap, so order is not kept: removing B from A B C D leaves A D C.
    list->items[index] = list->items[--list->count];
    return 1;
}

void QTaskList_AddUnique(QTaskList* list, QTask* task) {
    if (!QTaskList_Find(list, task, nullptr)) {
        QTaskList_Add(list, task);
    }
}

// ---------------------------------------------------------------------------
// Class flags

uint32_t TaskType_AllocFlag() {
    uint32_t bit = 1;
    // Finds the lowest free bit: with 1011 taken it returns 0100. With all 32 taken the shift ends
    // at 0, and 0 is returned.
    while (bit != 0 && (qtask_classFlagsTaken & bit) != 0) {
        bit <<= 1;
    }
    qtask_classFlagsTaken |= bit;
    return bit;
}

void TaskType_ReserveFlag(uint32_t bits) { qtask_classFlagsTaken |= bits; }
void TaskType_ReleaseFlag(uint32_t bits) { qtask_classFlagsTaken &= ~bits; }

void TaskType_SetFlags(uint16_t type, uint32_t bits) {
    if (TaskType_IsDefined(type)) {
        // Replaces the earlier flags rather than adding to them.
        QTaskTypes[type].classFlags = bits | QTASK_CLASS_TASK;
    }
}

uint32_t TaskType_GetFlags(uint16_t type) { return TaskType_IsDefined(type) ? QTaskTypes[type].classFlags : 0; }
