// Intrusive lists, block pools and pooled nodes.
#include "core/list.h"

#include "core/mem.h"
#include "core/pc_error.h"

/*
List_Init: an empty header is head -> zero word, zero word 0, tail-predecessor -> header.
*/
void List_Init(ListHeader* list) {
    list->head = List_ZeroNode(list);
    list->zero = nullptr;
    // List_IsEmpty tests this word alone, so an empty list is one whose tail-predecessor is its
    // own header.
    list->tailPred = List_HeaderNode(list);
}

// Works at both ends without a test. `after` may be the header node, whose ptNext is the head
// word, and `next` may be the zero node, whose ptPrev is the tailPred word, so the header updates
// itself. The node must not be on a list, since its old links are overwritten.
void List_InsertAfter(ListNode* node, ListNode* after) {
    ListNode* next = after->ptNext;
    node->ptNext = next;
    node->ptPrev = after;
    next->ptPrev = node;
    after->ptNext = node;
}

void List_InsertBefore(ListNode* node, ListNode* before) {
    List_InsertAfter(node, before->ptPrev);
}

void List_AddTail(ListNode* node, ListHeader* list) {
    List_InsertAfter(node, list->tailPred);
}

void List_AddHead(ListNode* node, ListHeader* list) {
    List_InsertAfter(node, List_HeaderNode(list));
}

// The node must be linked. Clearing both links marks it as unlinked, which PoolNode_Free and
// PoolNode_Relink test through ptNext. A LIST_FOREACH body must not remove its current node,
// because the loop reads ptNext afterwards.
ListNode* List_Remove(ListNode* node) {
    node->ptPrev->ptNext = node->ptNext;
    node->ptNext->ptPrev = node->ptPrev;
    node->ptNext = nullptr;
    node->ptPrev = nullptr;
    return node;
}

ListNode* List_RemHead(ListHeader* list) {
    if (List_IsEmpty(list)) {
        return nullptr;
    }
    return List_Remove(list->head);
}

int List_Count(ListHeader* list) {
    int n = 0;
    LIST_FOREACH(node, list) {
        n++;
    }
    return n;
}

// Splices the whole chain in constant time and keeps its order. With an empty destination, `tail`
// is its header node, so the write to tail->ptNext sets the head.
void List_AppendList(ListHeader* source, ListHeader* destination) {
    if (List_IsEmpty(source)) {
        return;
    }
    ListNode* first = source->head;
    ListNode* last = source->tailPred;
    ListNode* tail = destination->tailPred;
    tail->ptNext = first;
    first->ptPrev = tail;
    // The last node still points at the source's zero word; left so, a later insertion at the tail
    // would update the wrong header.
    last->ptNext = List_ZeroNode(destination);
    destination->tailPred = last;
    List_Init(source);
}

void List_PrependList(ListHeader* source, ListHeader* destination) {
    if (List_IsEmpty(source)) {
        return;
    }
    ListNode* first = source->head;
    ListNode* last = source->tailPred;
    ListNode* oldHead = destination->head;
    last->ptNext = oldHead;
    // With an empty destination, oldHead is the zero node and this write sets tailPred.
    oldHead->ptPrev = last;
    first->ptPrev = List_HeaderNode(destination);
    destination->head = first;
    List_Init(source);
}

/*
List_GetHeader: the node whose ptPrev is 0 is the header of the list.
*/
ListHeader* List_GetHeader(ListNode* node) {
    // Takes time linear in the node's position. The node must be linked: an unlinked one has a
    // null ptPrev too and would itself be returned as the header.
    while (node->ptPrev != nullptr) {
        node = node->ptPrev;
    }
    return reinterpret_cast<ListHeader*>(node);
}

// Returns NULL for an intact list, otherwise a message naming the first check that failed.
const char* List_Verify(ListHeader* list) {
    if (list == nullptr) {
        return "List_Verify: NULL List";
    }
    if (list->head == nullptr || list->zero != nullptr || list->tailPred == nullptr) {
        return "List_Verify: Badly initialized list - NULL/non-NULL in wrong places in the header";
    }
    if (list->head->ptPrev != List_HeaderNode(list)) {
        return "List_Verify: List is disconnected from head.";
    }
    if (list->tailPred->ptNext != List_ZeroNode(list)) {
        return "List_Verify: List is disconnected from tail.";
    }
    ListNode* prev = list->head;
    // On an empty list, head is the zero node and its ptNext is the zero word, so `node` starts as
    // NULL and the walk is skipped.
    ListNode* node = list->head->ptNext;
    // Walk from the second node while there is a successor; the zero word ends it.
    while (node != nullptr && node->ptNext != nullptr) {
        if (node->ptPrev == nullptr) {
            return "List_Verify: Node has a NULL ptPrev somewhere.";
        }
        if (node->ptPrev != prev) {
            return "List_Verify: List is broken.";
        }
        prev = node;
        node = node->ptNext;
    }
    if (!List_IsEmpty(list) && node != List_ZeroNode(list)) {
        return "List_Verify: List has a NULL pointer or is connected to another lists tail.";
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Block pools

void Pool_Init(BlockPool* pool, uint32_t alignment, uint32_t elementSize, int initialCount, int growStep) {
    // Free elements hold a pointer in their first word: both size and
    // alignment must leave room for it.
    if (alignment < sizeof(void*)) {
        alignment = sizeof(void*);
    }
    if (elementSize < sizeof(void*)) {
        elementSize = sizeof(void*);
    }
    // Rounds the size up so that neighbouring elements stay aligned: size 20 with alignment 8
    // gives (20 + 7) & ~7 = 24. The mask works only for a power of two.
    elementSize = (elementSize + alignment - 1) & ~(alignment - 1);
    pool->alignment = alignment;
    pool->count = 0;
    pool->capacity = 0;
    pool->growStep = growStep;
    pool->elementSize = elementSize;
    pool->freeList = nullptr;
    pool->blocks = nullptr;
    pool->name = nullptr;
    // With no initial count the pool owns no block; count equals capacity, so the first Pool_Alloc
    // grows it.
    if (initialCount != 0) {
        Pool_Grow(pool, initialCount);
    }
}

// Keeps the pointer, not a copy, so the text must outlive its use by the pool.
void Pool_SetName(BlockPool* pool, const char* name) { pool->name = name; }

/*
Pool_Grow: one block of n elements; the elements are pushed in increasing
address order so that the free list starts with the highest address.
*/
void* Pool_Grow(BlockPool* pool, int n) {
    PoolBlock* block = static_cast<PoolBlock*>(Mem_Alloc(alignof(PoolBlock), sizeof(PoolBlock)));
    block->dataSize = static_cast<size_t>(pool->elementSize) * static_cast<size_t>(n);
    block->data = Mem_Alloc(pool->alignment, block->dataSize);
    block->next = pool->blocks;
    pool->blocks = block;
    pool->capacity += n;
    char* element = static_cast<char*>(block->data);
    // The first element pushed links to the old free list, so elements that were still free remain
    // reachable behind the new ones.
    for (int i = 0; i < n; i++, element += pool->elementSize) {
        *reinterpret_cast<void**>(element) = pool->freeList;
        pool->freeList = element;
    }
    return pool->freeList;
}

void* Pool_Alloc(BlockPool* pool) {
    // An element is either counted or on the free list, so equal numbers mean the list is empty.
    if (pool->count == pool->capacity) {
        // A fixed pool (grow step 0) that runs dry would pop an empty free list.
        if (pool->growStep <= 0) {
            PC_Fatal("Pool '%s' is full (%d elements).", pool->name ? pool->name : "unnamed", pool->capacity);
        }
        Pool_Grow(pool, pool->growStep);
    }
    pool->count++;
    void* element = pool->freeList;
    // The next free element is read from the first word before the caller overwrites it. The
    // memory is not cleared.
    pool->freeList = *static_cast<void**>(element);
    return element;
}

// The element must come from this pool and be in use. Its first word is overwritten, and it is the
// next one handed out.
void Pool_Free(BlockPool* pool, void* element) {
    pool->count--;
    *static_cast<void**>(element) = pool->freeList;
    pool->freeList = element;
}

int Pool_FreeCount(const BlockPool* pool) { return pool->capacity - pool->count; }

void Pool_FreeBlocks(BlockPool* pool) {
    PoolBlock* block = pool->blocks;
    while (block != nullptr) {
        // Read before the record holding it is freed.
        PoolBlock* next = block->next;
        Mem_Free(block->data);
        Mem_Free(block);
        block = next;
    }
    pool->blocks = nullptr;
}

void Pool_Release(BlockPool* pool) {
    pool->count = 0;
    Pool_FreeBlocks(pool);
}

// ---------------------------------------------------------------------------
// Pooled nodes

PoolNode* PoolNode_Alloc(BlockPool* pool, ListHeader* list, void* data) {
    PoolNode* node;
    // The node does not record where its memory came from, so PoolNode_Free must be given the same
    // pool, or NULL for a heap node.
    if (pool != nullptr) {
        node = static_cast<PoolNode*>(Pool_Alloc(pool));
    } else {
        node = static_cast<PoolNode*>(Mem_Alloc(alignof(PoolNode), sizeof(PoolNode)));
    }
    // A pool element still carries its free-list link here, which would make an unlinked node look
    // linked.
    node->node.ptNext = nullptr;
    node->node.ptPrev = nullptr;
    if (list != nullptr) {
        List_AddTail(&node->node, list);
    }
    node->data = data;
    return node;
}

void PoolNode_Free(PoolNode* node, BlockPool* pool) {
    // A linked node has a non-null ptNext even at the tail, where it points at the zero word. The
    // test must come before Pool_Free, which overwrites that word.
    if (node->node.ptNext != nullptr) {
        List_Remove(&node->node);
    }
    if (pool != nullptr) {
        Pool_Free(pool, node);
    } else {
        Mem_Free(node);
    }
}

// Clearing the slot makes a second call on it do nothing.
void PoolNode_FreeRef(PoolNode** slot, BlockPool* pool) {
    if (*slot != nullptr) {
        PoolNode_Free(*slot, pool);
        *slot = nullptr;
    }
}

void PoolNode_ClearData(PoolNode* node) { node->data = nullptr; }

// Keeps the order and clears each node's data on the way. The two lists must differ, or the loop
// would not end.
void PoolNode_MoveAll(ListHeader* source, ListHeader* destination) {
    ListNode* node;
    while ((node = List_RemHead(source)) != nullptr) {
        reinterpret_cast<PoolNode*>(node)->data = nullptr;
        List_AddTail(node, destination);
    }
}

// Reuses a node without returning it to its pool. With a NULL list it ends up unlinked but still
// carries the new data.
void PoolNode_Relink(PoolNode* node, ListHeader* list, void* data) {
    if (node->node.ptNext != nullptr) {
        List_Remove(&node->node);
    }
    node->data = data;
    if (list != nullptr) {
        List_AddTail(&node->node, list);
    }
}
