// Indexed pools.
#include "core/indexedpool.h"

#include <cstdlib>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

static int32_t* IndexedPool_PositionWord(const IndexedPool* pool, const void* element) {
    return reinterpret_cast<int32_t*>(static_cast<char*>(const_cast<void*>(element)) + pool->elementSize - 4);
}

static void IndexedPool_Place(IndexedPool* pool, int position, void* element) {
    pool->index[position] = element;
    *IndexedPool_PositionWord(pool, element) = position;
}

IndexedPool* IndexedPool_Create(int growStep, uint32_t elementSize, uint32_t alignment, int initialCount, int ordered) {
    if (alignment < 4) {
        alignment = 4;
    }
    uint32_t fullSize = (elementSize + 4 + alignment - 1) & ~(alignment - 1);
    IndexedPool* pool = static_cast<IndexedPool*>(Mem_Alloc(alignof(IndexedPool), sizeof(IndexedPool)));
    pool->active = 0;
    pool->slots = 0;
    pool->index = nullptr;
    pool->growStep = growStep;
    pool->ordered = ordered;
    pool->elementSize = fullSize;
    Pool_Init(&pool->pool, alignment, fullSize, 0, growStep);
    Pool_SetName(&pool->pool, "IndexedPool");
    if (initialCount > 0) {
        Pool_Grow(&pool->pool, initialCount);
        IndexedPool_Grow(pool, initialCount);
    }
    return pool;
}

/*
IndexedPool_Grow: n more slots, each holding a fresh element from the block
pool with its position written into it.
*/
void IndexedPool_Grow(IndexedPool* pool, int n) {
    if (n <= 0) {
        return;
    }
    void** grown = static_cast<void**>(Mem_Alloc(alignof(void*), sizeof(void*) * static_cast<size_t>(pool->slots + n)));
    if (pool->slots > 0) {
        std::memcpy(grown, pool->index, sizeof(void*) * static_cast<size_t>(pool->slots));
    }
    Mem_Free(pool->index);
    pool->index = grown;
    for (int p = pool->slots; p < pool->slots + n; p++) {
        if (pool->pool.count == pool->pool.capacity && pool->pool.growStep <= 0) {
            // A pool of grow step 0 hands out its block elements one at a time.
            Pool_Grow(&pool->pool, 1);
        }
        IndexedPool_Place(pool, p, Pool_Alloc(&pool->pool));
    }
    pool->slots += n;
}

void* IndexedPool_Alloc(IndexedPool* pool) {
    if (pool->active == pool->slots) {
        // Grow step 0 means a fixed pool: handing out past its slots would
        // read beyond the index array.
        if (pool->growStep <= 0) {
            PC_Fatal("IndexedPool_Alloc: pool of %d elements is full.", pool->slots);
        }
        IndexedPool_Grow(pool, pool->growStep);
    }
    return pool->index[pool->active++];
}

void IndexedPool_FreeItem(IndexedPool* pool, int position) {
    int a = pool->active;
    if (position < 0 || position >= a) {
        PC_Fatal("IndexedPool_FreeItem: position %d is not active (0..%d).", position, a - 1);
    }
    void* freed = pool->index[position];
    if (pool->ordered) {
        for (int p = position + 1; p < a; p++) {
            IndexedPool_Place(pool, p - 1, pool->index[p]);
        }
    } else {
        IndexedPool_Place(pool, position, pool->index[a - 1]);
    }
    IndexedPool_Place(pool, a - 1, freed);
    pool->active--;
}

void IndexedPool_FreeElement(IndexedPool* pool, void* element) {
    IndexedPool_FreeItem(pool, IndexedPool_GetPosition(pool, element));
}

int IndexedPool_GetPosition(const IndexedPool* pool, const void* element) {
    return *IndexedPool_PositionWord(pool, element);
}

void* IndexedPool_Get(const IndexedPool* pool, int position) {
    if (position < 0 || position >= pool->slots) {
        return nullptr;
    }
    return pool->index[position];
}

int IndexedPool_Count(const IndexedPool* pool) { return pool->active; }

void IndexedPool_ForEach(IndexedPool* pool, IndexedPoolFn callback, void* user) {
    int active = pool->active;
    for (int p = 0; p < active; p++) {
        callback(pool->index[p], user);
    }
}

void IndexedPool_Clear(IndexedPool* pool) { pool->active = 0; }

/*
IndexedPool_Sort: sorts the active part of the index, then writes each
element's new position into it, so that a later free by element frees that
element and not the one that took its old place.
*/
void IndexedPool_Sort(IndexedPool* pool, IndexedPoolCompareFn compare) {
    if (pool->active > 1) {
        std::qsort(pool->index, static_cast<size_t>(pool->active), sizeof(void*), compare);
        for (int p = 0; p < pool->active; p++) {
            IndexedPool_Place(pool, p, pool->index[p]);
        }
    }
}

void IndexedPool_Destroy(IndexedPool* pool) {
    if (pool == nullptr) {
        return;
    }
    Pool_Release(&pool->pool);
    Mem_Free(pool->index);
    Mem_Free(pool);
}
