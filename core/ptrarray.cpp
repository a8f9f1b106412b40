// Pointer arrays.
#include "core/ptrarray.h"

#include <cstdlib>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

// Keeps a growable list of raw pointers in one block, with count items used out of capacity slots.
// Add and Insert call PtrArray_Grow when the block is full, which may move it, so addresses into
// items do not outlast an insertion. The pointed-to objects are never freed here; that stays with
// the caller. PtrArray_Create pairs with PtrArray_Destroy, PtrArray_Init on a caller's record with
// PtrArray_Release.
static void** PtrArray_AllocStorage(int capacity) {
    return static_cast<void**>(Mem_Alloc(alignof(void*), sizeof(void*) * static_cast<size_t>(capacity)));
}

PtrArray* PtrArray_Create(int capacity, int growStep, int ordered) {
    PtrArray* array = static_cast<PtrArray*>(Mem_Alloc(alignof(PtrArray), sizeof(PtrArray)));
    PtrArray_Init(array, capacity, growStep, capacity > 0 ? PtrArray_AllocStorage(capacity) : nullptr, 0, ordered);
    return array;
}

void PtrArray_Init(PtrArray* array, int capacity, int growStep, void** storage, int notOwned, int ordered) {
    array->count = 0;
    // Without storage the capacity must read 0, so that the first add grows the array instead of
    // writing through null.
    array->capacity = storage != nullptr ? capacity : 0;
    array->growStep = growStep;
    array->notOwned = notOwned;
    array->items = storage;
    array->ordered = ordered;
}

void PtrArray_Release(PtrArray* array) {
    if (!array->notOwned && array->items != nullptr) {
        Mem_Free(array->items);
    }
    array->items = nullptr;
    array->count = 0;
    array->capacity = 0;
}

void PtrArray_Destroy(PtrArray* array) {
    if (array == nullptr) {
        return;
    }
    PtrArray_Release(array);
    Mem_Free(array);
}

/*
PtrArray_Grow: raises the capacity by whole grow steps until count + n fit,
moves the items to new storage; the storage is owned from now on. A grow
step of 0 or less would never reach the goal: such arrays grow by exactly n.
*/
void PtrArray_Grow(PtrArray* array, int n) {
    // With 32 items in 32 slots, a grow step of 32 and n = 1, needed is 33 and the capacity
    // becomes 64.
    int needed = array->count + n;
    int capacity = array->capacity;
    if (array->growStep > 0) {
        while (capacity < needed) {
            capacity += array->growStep;
        }
    } else if (capacity < needed) {
        capacity = needed;
    }
    // An array with no storage goes on even when the capacity suffices, so items is not null after
    // this call.
    if (capacity == array->capacity && array->items != nullptr) {
        return;
    }
    void** storage = PtrArray_AllocStorage(capacity > 0 ? capacity : 1);
    if (array->count > 0) {
        std::memcpy(storage, array->items, sizeof(void*) * static_cast<size_t>(array->count));
    }
    // The old block goes after the copy; a caller's block is left alone.
    if (!array->notOwned && array->items != nullptr) {
        Mem_Free(array->items);
    }
    array->items = storage;
    array->capacity = capacity;
    array->notOwned = 0;
}

int PtrArray_Add(PtrArray* array, void* item) {
    if (array->count >= array->capacity) {
        PtrArray_Grow(array, 1);
    }
    array->items[array->count] = item;
    return array->count++;
}

int PtrArray_Insert(PtrArray* array, int index, void* item) {
    if (index < 0 || index > array->count) {
        PC_Fatal("PtrArray_Insert: index %d outside 0..%d.", index, array->count);
    }
    // Growth comes before the shift because it can replace items.
    if (array->count >= array->capacity) {
        PtrArray_Grow(array, 1);
    }
    // The ranges overlap, hence memmove; index == count moves nothing and appends.
    std::memmove(&array->items[index + 1], &array->items[index],
                 sizeof(void*) * static_cast<size_t>(array->count - index));
    array->items[index] = item;
    array->count++;
    return index;
}

// Stores without touching the count; the index must lie inside the storage.
void PtrArray_Set(PtrArray* array, int index, void* item) {
    // The bound is the capacity, but PtrArray_Get returns null for a slot at or past the count.
    if (index < 0 || index >= array->capacity) {
        PC_Fatal("PtrArray_Set: index %d outside 0..%d.", index, array->capacity - 1);
    }
    array->items[index] = item;
}

void* PtrArray_Get(const PtrArray* array, int index) {
    if (index < 0 || index >= array->count) {
        return nullptr;
    }
    return array->items[index];
}

int PtrArray_Count(const PtrArray* array) { return array->count; }

int PtrArray_Find(const PtrArray* array, const void* item, int* outIndex) {
    for (int i = 0; i < array->count; i++) {
        if (array->items[i] == item) {
            // On a miss outIndex stays unwritten.
            if (outIndex != nullptr) {
                *outIndex = i;
            }
            return 1;
        }
    }
    return 0;
}

void PtrArray_Remove(PtrArray* array, const void* item) {
    int index;
    if (!PtrArray_Find(array, item, &index)) {
        return;
    }
    // Takes out the first match only. Removing B from A B C D leaves A C D when ordered, else A D
    // C.
    array->count--;
    if (index < array->count) {
        if (array->ordered) {
            std::memmove(&array->items[index], &array->items[index + 1],
                         sizeof(void*) * static_cast<size_t>(array->count - index));
        } else {
            array->items[index] = array->items[array->count];
        }
    }
}

void PtrArray_Sort(PtrArray* array, PtrArrayCompareFn compare) {
    PtrArray_SortRange(array, array->count, 0, compare);
}

// Sorts count items from start; a range past the items is cut to them.
void PtrArray_SortRange(PtrArray* array, int count, int start, PtrArrayCompareFn compare) {
    if (start < 0 || start >= array->count || count <= 1) {
        return;
    }
    // Asking for 10 items from index 3 of 5 sorts the last 2.
    if (count > array->count - start) {
        count = array->count - start;
    }
    // The comparer gets the addresses of two slots, not the stored pointers, and qsort may reorder
    // items that compare equal.
    std::qsort(&array->items[start], static_cast<size_t>(count), sizeof(void*), compare);
}
