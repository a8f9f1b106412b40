// Indexed pools: fixed-size elements from a block pool whose active elements
// are also kept densely in an index array, so that they can be walked by
// position and each element knows its own position (its last 32-bit word).
#pragma once

#include <cstdint>

#include "core/list.h"

struct IndexedPool {
    BlockPool pool;
    int32_t ordered;
    uint32_t elementSize;  // caller's size + 4, rounded up to the alignment
    int32_t active;
    int32_t slots;         // length of the index array
    int32_t growStep;
    void** index;          // 0 .. active - 1 active elements, the rest free ones
};

using IndexedPoolFn = void (*)(void* element, void* user);
using IndexedPoolCompareFn = int (*)(const void* a, const void* b);  // addresses of two index entries

IndexedPool* IndexedPool_Create(int growStep, uint32_t elementSize, uint32_t alignment, int initialCount, int ordered);
void IndexedPool_Grow(IndexedPool* pool, int n);
void* IndexedPool_Alloc(IndexedPool* pool);
void IndexedPool_FreeItem(IndexedPool* pool, int position);
void IndexedPool_FreeElement(IndexedPool* pool, void* element);
int IndexedPool_GetPosition(const IndexedPool* pool, const void* element);
void* IndexedPool_Get(const IndexedPool* pool, int position);
int IndexedPool_Count(const IndexedPool* pool);
void IndexedPool_ForEach(IndexedPool* pool, IndexedPoolFn callback, void* user);
void IndexedPool_Clear(IndexedPool* pool);
void IndexedPool_Sort(IndexedPool* pool, IndexedPoolCompareFn compare);
void IndexedPool_Destroy(IndexedPool* pool);
