// Task tree operations, the walk stack and broadcasts.
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/list.h"

// Entries hold the task being visited at some level of a walk, or the
// sibling to visit after the current one (NULL: none). Deleting a task
// repairs every entry that holds it.
static struct {
    // Number of entries in use, and so the index of the next push. Nested walks share this one
    // stack, each popping what it pushed.
    int depth;
    QTask* entries[QTASK_WALK_STACK];
} qtask_walk;

// Raised in Task_Alloc and lowered in Task_Delete, for pooled and allocated tasks alike.
static int qtask_liveCount;
static QTask* qtask_detachedRoot;

void QTaskRef_ClearAll(QTask* task);  // beside the reference code

// Call this only while no walk is running, since a running walk still pops the entries it pushed.
void QTask_ResetWalkStack() {
    qtask_walk.depth = 0;
    std::memset(qtask_walk.entries, 0, sizeof(qtask_walk.entries));
}

int QTask_GetWalkDepth() { return qtask_walk.depth; }

static void TaskWalk_Push(QTask* task) {
    // Object files may nest without bound: a walk deeper than the stack
    // would write past it.
    if (qtask_walk.depth >= QTASK_WALK_STACK) {
        PC_Fatal("TaskWalkStack overflow: task tree deeper than %d walk entries.", QTASK_WALK_STACK);
    }
    qtask_walk.entries[qtask_walk.depth++] = task;
}

// Has no check for an empty stack: the walks here pair every pop with their own push.
static QTask* TaskWalk_Pop() { return qtask_walk.entries[--qtask_walk.depth]; }

void QTask_WalkPush(QTask* task) { TaskWalk_Push(task); }
// An unbalanced pop would read below the stack: it answers NULL.
QTask* QTask_WalkPop() { return qtask_walk.depth > 0 ? TaskWalk_Pop() : nullptr; }
QTask* QTask_WalkTop() { return qtask_walk.depth > 0 ? qtask_walk.entries[qtask_walk.depth - 1] : nullptr; }

// The cast needs the link fields to sit at the very start of QTask, laid out as in ListNode.
static inline ListNode* Task_Node(QTask* task) { return reinterpret_cast<ListNode*>(task); }

QTask* Task_GetNextSibling(QTask* task) {
    // The list ends in a sentinel node whose own ptNext is NULL, so a next node without a
    // successor is the end of the list and not a task. A NULL ptNext on the task itself means it
    // is not linked.
    if (task == nullptr || task->ptNext == nullptr || task->ptNext->ptNext == nullptr) {
        return nullptr;
    }
    return task->ptNext;
}

QTask* Task_GetPrevSibling(QTask* task) {
    // Mirror of the test above: a previous node without a predecessor is the sentinel at the head.
    if (task == nullptr || task->ptPrev == nullptr || task->ptPrev->ptPrev == nullptr) {
        return nullptr;
    }
    return task->ptPrev;
}

QTask* Task_GetFirstChild(QTask* task) {
    if (task == nullptr || List_IsEmpty(&task->children)) {
        return nullptr;
    }
    return reinterpret_cast<QTask*>(task->children.head);
}

QTask* Task_GetLastChild(QTask* task) {
    if (task == nullptr || List_IsEmpty(&task->children)) {
        return nullptr;
    }
    return reinterpret_cast<QTask*>(task->children.tailPred);
}

// ---------------------------------------------------------------------------
// Creation and deletion

QTask* Task_Alloc(QTask* parent, uint16_t type) {
    QTaskType* record = &QTaskTypes[type];
    qtask_liveCount++;
    QTask* task;
    // A full pool is never grown: instances beyond it come from the allocator.
    if (record->pooled && record->pool.count < record->pool.capacity) {
        task = static_cast<QTask*>(Pool_Alloc(&record->pool));
        // Task_Delete reads this flag to return the memory to where it came from, so it must not
        // change during the task's life.
        task->pooled = 1;
    } else {
        task = static_cast<QTask*>(Mem_Alloc(alignof(std::max_align_t), static_cast<size_t>(record->instanceSize)));
        task->pooled = 0;
    }
    // A NULL ptNext marks the task as not linked, which Task_Unlink and Task_Delete test before
    // they touch a list.
    task->ptNext = nullptr;
    task->ptPrev = nullptr;
    List_Init(&task->children);
    List_Init(&task->refs);
    task->parent = parent;
    task->type = type;
    // Clears only what follows the header set above. instanceSize must be at least sizeof(QTask),
    // or the unsigned subtraction wraps to a huge length.
    std::memset(reinterpret_cast<char*>(task) + sizeof(QTask), 0,
                static_cast<size_t>(record->instanceSize) - sizeof(QTask));
    return task;
}

static QTask* Task_CreateLinked(uint16_t type, QTask* parent, void* data, bool first) {
    if (!TaskType_IsDefined(type)) {
        PC_Fatal("Task_Create: task type %d is not defined", type);
    }
    QTask* task = Task_Alloc(parent, type);
    if (parent != nullptr) {
        if (first) {
            List_AddHead(Task_Node(task), &parent->children);
        } else {
            List_AddTail(Task_Node(task), &parent->children);
        }
    }
    // Sent after linking, so the create handler can already reach its parent and siblings.
    Task_SendEvent(task, QTASK_EVENT_CREATE, data);
    return task;
}

QTask* Task_Create(uint16_t type, QTask* parent, void* data) { return Task_CreateLinked(type, parent, data, false); }
QTask* Task_CreateFirst(uint16_t type, QTask* parent, void* data) { return Task_CreateLinked(type, parent, data, true); }

// Deletes the task and its whole subtree. The task hears PREPAREDELETE while its children still
// exist and DELETE once they are gone; each child goes through the same sequence in between.
void Task_Delete(QTask* task) {
    if (task == nullptr) {
        return;
    }
    qtask_liveCount--;
    // A task without a parent has no siblings, whatever its link fields hold.
    QTask* next = (task->parent != nullptr) ? Task_GetNextSibling(task) : nullptr;
    for (int i = 0; i < qtask_walk.depth; i++) {
        if (qtask_walk.entries[i] == task) {
            // Lets running walks carry on past the deleted task. With siblings A, B, C and B
            // waiting while A's handler runs, deleting B changes the waiting entry to C. It must
            // happen while the task is still linked, because the next sibling comes from its
            // links.
            qtask_walk.entries[i] = next;
        }
    }
    Task_SendEvent(task, QTASK_EVENT_PREPAREDELETE, nullptr);
    QTask* child = Task_GetLastChild(task);
    while (child != nullptr) {
        // Read first, because the child's links are gone once it is deleted.
        QTask* previous = Task_GetPrevSibling(child);
        Task_Delete(child);
        child = previous;
    }
    Task_SendEvent(task, QTASK_EVENT_DELETE, nullptr);
    // Done after both events, so references still resolve to the task while its handlers run.
    QTaskRef_ClearAll(task);
    if (task->parent != nullptr && task->ptNext != nullptr) {
        List_Remove(Task_Node(task));
    }
    QTaskType* record = &QTaskTypes[task->type];
    if (task->pooled) {
        Pool_Free(&record->pool, task);
    } else {
        Mem_Free(task);
    }
}

// Empties the task but keeps it; the task itself gets no event. Children go from last to first, as
// in Task_Delete.
void Task_DeleteChildren(QTask* task) {
    QTask* child = Task_GetLastChild(task);
    while (child != nullptr) {
        QTask* previous = Task_GetPrevSibling(child);
        Task_Delete(child);
        child = previous;
    }
}

// ---------------------------------------------------------------------------
// Moving

void Task_Unlink(QTask* task) {
    if (task->parent != nullptr && task->ptNext != nullptr) {
        List_Remove(Task_Node(task));
    }
}

// Leaves the task as a root with its subtree intact. No PARENTCHANGED event is sent.
void Task_Detach(QTask* task) {
    Task_Unlink(task);
    task->parent = nullptr;
    task->ptNext = nullptr;
    task->ptPrev = nullptr;
}

void Task_SetParent(QTask* task, QTask* newParent) {
    // With the same parent nothing happens: the task keeps its place among its siblings and no
    // event is sent.
    if (task->parent == newParent) {
        return;
    }
    QTask* oldParent = task->parent;
    Task_Unlink(task);
    task->parent = newParent;
    if (newParent != nullptr) {
        List_AddTail(Task_Node(task), &newParent->children);
    }
    // The handler receives the address of a local variable holding the old parent, so it must not
    // keep that pointer after it returns.
    Task_SendEvent(task, QTASK_EVENT_PARENTCHANGED, &oldParent);
}

static void Task_MoveNear(QTask* task, QTask* other, bool after) {
    // Unlinking the task would also take away the node it is to be placed beside.
    if (task == other) {
        return;
    }
    QTask* oldParent = task->parent;
    Task_Unlink(task);
    if (after) {
        // The other task must itself be linked in a list, as its neighbours become those of the
        // moved task.
        List_InsertAfter(Task_Node(task), Task_Node(other));
    } else {
        List_InsertBefore(Task_Node(task), Task_Node(other));
    }
    task->parent = other->parent;
    // Reordering under the same parent is silent; only a real change of parent sends the event.
    if (task->parent != oldParent) {
        Task_SendEvent(task, QTASK_EVENT_PARENTCHANGED, &oldParent);
    }
}

void Task_MoveBefore(QTask* task, QTask* other) { Task_MoveNear(task, other, false); }
void Task_MoveAfter(QTask* task, QTask* other) { Task_MoveNear(task, other, true); }

// ---------------------------------------------------------------------------
// Events up the tree and finders

void Task_SendEventUp(QTask* task, uint16_t event, void* data) {
    for (QTask* ancestor = task->parent; ancestor != nullptr; ancestor = ancestor->parent) {
        QTaskHandler handler = QTaskHandlerTable[event][ancestor->type];
        if (handler != nullptr) {
            handler(ancestor, data);
            // Nothing is read from the ancestor after its handler has run.
            return;
        }
    }
}

void Task_SendEventUpNoArg(QTask* task, uint16_t event) { Task_SendEventUp(task, event, nullptr); }

// Looks at direct children only and needs an exact type match; a derived type does not count.
QTask* Task_FindChild(QTask* task, uint16_t type) {
    for (QTask* child = Task_GetFirstChild(task); child != nullptr; child = Task_GetNextSibling(child)) {
        if (child->type == type) {
            return child;
        }
    }
    return nullptr;
}

QTask* Task_FindLastChild(QTask* task, uint16_t type) {
    for (QTask* child = Task_GetLastChild(task); child != nullptr; child = Task_GetPrevSibling(child)) {
        if (child->type == type) {
            return child;
        }
    }
    return nullptr;
}

QTask* Task_FindNextSibling(QTask* task, uint16_t type) {
    for (QTask* sibling = Task_GetNextSibling(task); sibling != nullptr; sibling = Task_GetNextSibling(sibling)) {
        if (sibling->type == type) {
            return sibling;
        }
    }
    return nullptr;
}

QTask* Task_FindPrevSibling(QTask* task, uint16_t type) {
    for (QTask* sibling = Task_GetPrevSibling(task); sibling != nullptr; sibling = Task_GetPrevSibling(sibling)) {
        if (sibling->type == type) {
            return sibling;
        }
    }
    return nullptr;
}

// Matches the exact type, starting at the parent. The task must not be NULL.
QTask* Task_FindAncestor(QTask* task, uint16_t type) {
    for (QTask* ancestor = task->parent; ancestor != nullptr; ancestor = ancestor->parent) {
        if (ancestor->type == type) {
            return ancestor;
        }
    }
    return nullptr;
}

QTask* Task_FindAncestorDerived(QTask* task, uint16_t baseType) {
    for (QTask* ancestor = task->parent; ancestor != nullptr; ancestor = ancestor->parent) {
        // Tests with TaskType_IsA instead of equality, so an ancestor of a type derived from
        // baseType is found too.
        if (TaskType_IsA(ancestor->type, baseType)) {
            return ancestor;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Walks

/*
Task_Walk: visits the task, then its children depth first. The sibling to
visit next is kept on the walk stack, so a handler may delete the task it
runs for, its next sibling or anything else in the tree.
*/
static void Task_Walk(QTask* task, uint16_t event, void* data, int onlyType) {
    // The task's own entry shows whether it survives its handler. Each level below the start adds
    // two entries, the waiting sibling and the child itself, so a walk reaching 3 levels down
    // holds 1 + 2 * 3 = 7 at its deepest.
    TaskWalk_Push(task);
    // A negative onlyType matches every type and cannot clash with a real 16-bit one. The filter
    // only decides whose handler runs; children of a task of another type are still visited.
    if (onlyType < 0 || task->type == onlyType) {
        QTaskHandler handler = QTaskHandlerTable[event][task->type];
        if (handler != nullptr) {
            handler(task, data);
        }
    }
    // If the handler deleted the task, Task_Delete has replaced this entry with the next sibling
    // or NULL, so the freed task is not read for children.
    if (qtask_walk.entries[qtask_walk.depth - 1] == task) {
        QTask* child = Task_GetFirstChild(task);
        while (child != nullptr) {
            TaskWalk_Push(Task_GetNextSibling(child));
            Task_Walk(child, event, data, onlyType);
            // Takes the sibling from the stack rather than from a local variable, because
            // Task_Delete may have replaced it during the child's walk.
            child = TaskWalk_Pop();
        }
    }
    // Popped even when the task is gone, to keep the stack balanced for the caller.
    TaskWalk_Pop();
}

void Task_BroadcastEvent(QTask* task, uint16_t event, void* data) {
    if (task != nullptr) {
        Task_Walk(task, event, data, -1);
    }
}

void Task_BroadcastEventNoArg(QTask* task, uint16_t event) { Task_BroadcastEvent(task, event, nullptr); }

// Walks every child's subtree but leaves out the task itself. The task is read only to find its
// first child, so a handler may delete it during the broadcast.
void Task_BroadcastEventToChildren(QTask* task, uint16_t event, void* data) {
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        TaskWalk_Push(Task_GetNextSibling(child));
        Task_Walk(child, event, data, -1);
        child = TaskWalk_Pop();
    }
}

void Task_BroadcastEventToChildrenNoArg(QTask* task, uint16_t event) {
    Task_BroadcastEventToChildren(task, event, nullptr);
}

void Task_BroadcastEventToType(QTask* task, uint16_t event, uint16_t type, void* data) {
    if (task != nullptr) {
        Task_Walk(task, event, data, type);
    }
}

// Runs the direct children only and does not descend. A child that is deleted before its turn is
// skipped through the walk stack.
void Task_RunChildren(QTask* task) {
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        TaskWalk_Push(Task_GetNextSibling(child));
        Task_SendEvent(child, QTASK_EVENT_RUN, nullptr);
        child = TaskWalk_Pop();
    }
}

// The same loop as Task_RunChildren for a chosen event; unlike Task_BroadcastEventToChildren it
// does not go below the direct children.
void Task_SendEventToChildren(QTask* task, uint16_t event, void* data) {
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        TaskWalk_Push(Task_GetNextSibling(child));
        Task_SendEvent(child, event, data);
        child = TaskWalk_Pop();
    }
}

int Task_GetCount() { return qtask_liveCount; }
// Only records the pointer; the task's parent and links stay as they are.
void QTask_SetDetachedRoot(QTask* task) { qtask_detachedRoot = task; }
QTask* QTask_GetDetachedRoot() { return qtask_detachedRoot; }
