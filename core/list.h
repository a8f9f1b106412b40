// Intrusive doubly linked lists, block pools and pooled list nodes.
//
// A list header is three words (head, a zero word, tail-predecessor) laid out
// so that it reads as a node from its first word and as another node from its
// second word: every real node then has two real neighbours and no operation
// tests for an end.
#pragma once

#include <cstddef>
#include <cstdint>

struct ListNode {
    ListNode* ptNext;
    ListNode* ptPrev;
};

struct ListHeader {
    ListNode* head;
    ListNode* zero;      // always NULL
    ListNode* tailPred;
};

// The first real node, or the header's zero-word node when the list is empty.
inline ListNode* List_Head(ListHeader* list) { return list->head; }
inline ListNode* List_ZeroNode(ListHeader* list) { return reinterpret_cast<ListNode*>(&list->zero); }
inline ListNode* List_HeaderNode(ListHeader* list) { return reinterpret_cast<ListNode*>(list); }
inline bool List_IsEmpty(const ListHeader* list) { return list->tailPred == reinterpret_cast<const ListNode*>(list); }

void List_Init(ListHeader* list);
void List_AddTail(ListNode* node, ListHeader* list);
void List_AddHead(ListNode* node, ListHeader* list);
void List_InsertAfter(ListNode* node, ListNode* after);
void List_InsertBefore(ListNode* node, ListNode* before);
ListNode* List_Remove(ListNode* node);
ListNode* List_RemHead(ListHeader* list);
int List_Count(ListHeader* list);
void List_AppendList(ListHeader* source, ListHeader* destination);
void List_PrependList(ListHeader* source, ListHeader* destination);
ListHeader* List_GetHeader(ListNode* node);
const char* List_Verify(ListHeader* list);

// Walk helper: for (ListNode* n = list->head; n->ptNext; n = n->ptNext)
#define LIST_FOREACH(node, list) \
    for (ListNode* node = (list)->head; node->ptNext != nullptr; node = node->ptNext)

struct PoolBlock {
    PoolBlock* next;
    void* data;
    size_t dataSize;
};

struct BlockPool {
    uint32_t alignment;
    int32_t count;       // elements in use
    int32_t capacity;    // elements in all blocks
    int32_t growStep;
    uint32_t elementSize;
    void* freeList;      // each free element holds the next one in its first word
    PoolBlock* blocks;   // newest block first
    const char* name;    // named in the fatal error when a fixed pool runs dry
};

void Pool_Init(BlockPool* pool, uint32_t alignment, uint32_t elementSize, int initialCount, int growStep);
void Pool_SetName(BlockPool* pool, const char* name);
void* Pool_Grow(BlockPool* pool, int n);
void* Pool_Alloc(BlockPool* pool);
void Pool_Free(BlockPool* pool, void* element);
int Pool_FreeCount(const BlockPool* pool);
void Pool_FreeBlocks(BlockPool* pool);
void Pool_Release(BlockPool* pool);

struct PoolNode {
    ListNode node;
    void* data;
};

PoolNode* PoolNode_Alloc(BlockPool* pool, ListHeader* list, void* data);
void PoolNode_Free(PoolNode* node, BlockPool* pool);
void PoolNode_FreeRef(PoolNode** slot, BlockPool* pool);
void PoolNode_ClearData(PoolNode* node);
void PoolNode_MoveAll(ListHeader* source, ListHeader* destination);
void PoolNode_Relink(PoolNode* node, ListHeader* list, void* data);
