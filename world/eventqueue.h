// The deferred event queue: walks of the cube world never call handlers;
// they queue one event per object on a queue and dispatch it afterwards, so
// handlers may move, insert and remove objects. Nodes come from one pool of
// 8000 kept on a single free list.
#pragma once

#include <cstdint>

struct QTask;

constexpr int EVENTQUEUE_NODES = 8000;

struct EventQueueNode {
    EventQueueNode* next;
    QTask* task;
    uint16_t event;
    int32_t noData;        // set: the handler is called with the task alone
    void* data;
};

struct EventQueue {
    EventQueueNode* head;
    EventQueueNode* tail;
};

// Links the node pool into its free list; the quit frees any further blocks.
void EventQueue_InitNodes();
void EventQueue_QuitNodes();
int EventQueue_FreeCount();

void EventQueue_Add(EventQueue* queue, QTask* task, uint16_t event, void* data);
void EventQueue_AddNoArg(EventQueue* queue, QTask* task, uint16_t event);
void EventQueue_Push(EventQueue* queue, QTask* task, uint16_t event, void* data);
void EventQueue_PushNoArg(EventQueue* queue, QTask* task, uint16_t event);
// Delivers every node in order to the task's handler (none: skipped) and empties the queue.
void EventQueue_Flush(EventQueue* queue);
// Returns every node undelivered.
void EventQueue_Discard(EventQueue* queue);
// Delivers every node as a broadcast to the task and its subtree.
void EventQueue_FlushBroadcast(EventQueue* queue);
