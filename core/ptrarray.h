// Pointer arrays: an array of pointers that grows in fixed steps and removes
// either in order or by moving the last item into the gap.
#pragma once

#include <cstdint>

struct PtrArray {
    int32_t count;
    int32_t capacity;
    int32_t growStep;   // items added per growth
    int32_t notOwned;   // 1: the storage belongs to the caller and is never freed here
    void** items;
    int32_t ordered;    // 1: removal keeps the order of the remaining items
};

using PtrArrayCompareFn = int (*)(const void* a, const void* b);  // addresses of two items

PtrArray* PtrArray_Create(int capacity, int growStep, int ordered);
void PtrArray_Init(PtrArray* array, int capacity, int growStep, void** storage, int notOwned, int ordered);
void PtrArray_Destroy(PtrArray* array);
// Frees owned storage of a caller's record (the counterpart of PtrArray_Init).
void PtrArray_Release(PtrArray* array);
void PtrArray_Grow(PtrArray* array, int n);
int PtrArray_Add(PtrArray* array, void* item);
int PtrArray_Insert(PtrArray* array, int index, void* item);
void PtrArray_Set(PtrArray* array, int index, void* item);
void* PtrArray_Get(const PtrArray* array, int index);
int PtrArray_Count(const PtrArray* array);
int PtrArray_Find(const PtrArray* array, const void* item, int* outIndex);
void PtrArray_Remove(PtrArray* array, const void* item);
void PtrArray_Sort(PtrArray* array, PtrArrayCompareFn compare);
void PtrArray_SortRange(PtrArray* array, int count, int start, PtrArrayCompareFn compare);
