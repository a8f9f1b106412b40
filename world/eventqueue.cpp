// The deferred event queue and its node pool.
#include "world/eventqueue.h"

#include "core/mem.h"
#include "core/pc_error.h"
#include "core/qtask.h"

// The first block is static; when every node is queued another block of the
// same count is taken (one warning), so a walk never loses an event.
static EventQueueNode eventqueue_nodes[EVENTQUEUE_NODES];
struct EventQueueBlock {
    EventQueueBlock* next;
    EventQueueNode nodes[EVENTQUEUE_NODES];
};
static EventQueueBlock* eventqueue_blocks;
static EventQueueNode* eventqueue_free;
static int eventqueue_freeCount;
static bool eventqueue_warned;

static void EventQueue_LinkFree(EventQueueNode* nodes, int count) {
    for (int i = 0; i < count; i++) {
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : eventqueue_free;
    }
    eventqueue_free = &nodes[0];
    eventqueue_freeCount += count;
}

void EventQueue_InitNodes() {
    EventQueue_QuitNodes();
    EventQueue_LinkFree(eventqueue_nodes, EVENTQUEUE_NODES);
}

void EventQueue_QuitNodes() {
    while (eventqueue_blocks != nullptr) {
        EventQueueBlock* next = eventqueue_blocks->next;
        Mem_Free(eventqueue_blocks);
        eventqueue_blocks = next;
    }
    eventqueue_free = nullptr;
    eventqueue_freeCount = 0;
    eventqueue_warned = false;
}

int EventQueue_FreeCount() { return eventqueue_freeCount; }

static EventQueueNode* EventQueue_Take(QTask* task, uint16_t event, void* data, int32_t noData) {
    if (eventqueue_free == nullptr) {
        // Every node is queued (or the pool was never linked): take another block.
        if (!eventqueue_warned) {
            PC_Warning("EventQueue: all %d queue nodes in use, taking %d more", EVENTQUEUE_NODES, EVENTQUEUE_NODES);
            eventqueue_warned = true;
        }
        EventQueueBlock* block = static_cast<EventQueueBlock*>(Mem_Alloc(alignof(EventQueueBlock), sizeof(EventQueueBlock)));
        block->next = eventqueue_blocks;
        eventqueue_blocks = block;
        EventQueue_LinkFree(block->nodes, EVENTQUEUE_NODES);
    }
    EventQueueNode* node = eventqueue_free;
    eventqueue_free = node->next;
    eventqueue_freeCount--;
    node->next = nullptr;
    node->task = task;
    node->event = event;
    node->noData = noData;
    node->data = data;
    return node;
}

static void EventQueue_Return(EventQueueNode* node) {
    node->next = eventqueue_free;
    eventqueue_free = node;
    eventqueue_freeCount++;
}

static void EventQueue_Append(EventQueue* queue, EventQueueNode* node) {
    if (queue->tail != nullptr) {
        queue->tail->next = node;
    } else {
        queue->head = node;
    }
    queue->tail = node;
}

static void EventQueue_Prepend(EventQueue* queue, EventQueueNode* node) {
    node->next = queue->head;
    queue->head = node;
    if (queue->tail == nullptr) {
        queue->tail = node;
    }
}

void EventQueue_Add(EventQueue* queue, QTask* task, uint16_t event, void* data) {
    EventQueue_Append(queue, EventQueue_Take(task, event, data, 0));
}
void EventQueue_AddNoArg(EventQueue* queue, QTask* task, uint16_t event) {
    EventQueue_Append(queue, EventQueue_Take(task, event, nullptr, 1));
}
void EventQueue_Push(EventQueue* queue, QTask* task, uint16_t event, void* data) {
    EventQueue_Prepend(queue, EventQueue_Take(task, event, data, 0));
}
void EventQueue_PushNoArg(EventQueue* queue, QTask* task, uint16_t event) {
    EventQueue_Prepend(queue, EventQueue_Take(task, event, nullptr, 1));
}

/*
EventQueue_Deliver: the queue is detached before delivery, so a handler that
queues on the same queue starts a new run that a later flush delivers. Each
node goes back to the pool before its event is sent, so a handler may queue
again at once.
*/
static void EventQueue_Deliver(EventQueue* queue, int broadcast) {
    EventQueueNode* node = queue->head;
    queue->head = queue->tail = nullptr;
    while (node != nullptr) {
        EventQueueNode* next = node->next;
        QTask* task = node->task;
        uint16_t event = node->event;
        void* data = node->noData ? nullptr : node->data;
        EventQueue_Return(node);
        if (event < QTASK_MAX_EVENTS) {
            if (broadcast) {
                Task_BroadcastEvent(task, event, data);
            } else {
                Task_SendEvent(task, event, data);
            }
        }
        node = next;
    }
}

void EventQueue_Flush(EventQueue* queue) { EventQueue_Deliver(queue, 0); }

void EventQueue_FlushBroadcast(EventQueue* queue) { EventQueue_Deliver(queue, 1); }

void EventQueue_Discard(EventQueue* queue) {
    EventQueueNode* node = queue->head;
    queue->head = queue->tail = nullptr;
    while (node != nullptr) {
        EventQueueNode* next = node->next;
        EventQueue_Return(node);
        node = next;
    }
}

