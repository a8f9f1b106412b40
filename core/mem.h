// Tracked memory: every dynamic block of the engine comes from Mem_Alloc and
// goes back through Mem_Free. Fresh blocks read 0xAB, freed blocks 0xCD, and
// every live block is on one allocation list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"

// Header in front of every block (five words), followed by the back pointer
// word that Mem_Free finds the header through.
struct MemHeader {
    ListNode node;
    void* user;
    size_t systemSize;  // bytes requested from the heap
    size_t userSize;    // bytes the caller asked for
};

// Bytes added to every request besides the alignment: header plus back pointer.
constexpr size_t MEM_HEADER_SIZE = sizeof(MemHeader) + sizeof(void*);

void* Mem_Alloc(size_t alignment, size_t size);
void Mem_Free(void* pointer);
void Mem_Init();
void Mem_FreeAll();
void Mem_SetBreakOnAllocID(const char* text);

int Mem_GetLiveCount();
// Every Mem_Alloc since the start, freed or not: a step that allocates shows
// here even when it frees again before it returns.
uint64_t Mem_GetAllocCount();
// Calls back with every live block (its user pointer and size), oldest first.
using MemLiveFn = void (*)(const void* block, size_t size, void* user);
void Mem_ForEachLive(MemLiveFn callback, void* user);
bool Mem_IsInitialised();
size_t Mem_GetUserSize(const void* pointer);
uint32_t Mem_GetBreakOnAllocID(bool* isSet);

// Test seam: the heap functions the allocator draws from (NULL restores malloc/free).
using MemHeapAllocFn = void* (*)(size_t);
using MemHeapFreeFn = void (*)(void*);
void Mem_SetHeap(MemHeapAllocFn allocFn, MemHeapFreeFn freeFn);
