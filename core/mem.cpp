// Tracked memory.
#include "core/mem.h"

#include <cstdlib>
#include <cstring>

#include "core/commandline.h"
#include "core/pc_error.h"
#include "core/text.h"

#if defined(__SANITIZE_ADDRESS__)
#define MEM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEM_ASAN 1
#endif
#endif
#ifdef MEM_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Every live block's header is linked here through its node, which is the first member, so a
// ListNode pointer casts straight to its MemHeader.
static ListHeader mem_list;
static int32_t mem_liveCount;
static uint64_t mem_allocCount;
static bool mem_initialised;
static uint32_t mem_breakOnAllocID;
static bool mem_breakOnAllocIDSet;
static MemHeapAllocFn mem_heapAlloc = std::malloc;
static MemHeapFreeFn mem_heapFree = std::free;

// Blocks go back through whichever free function is set at that moment, so switch heaps only while
// no block is live. Each argument falls back on its own: passing only allocFn pairs it with
// std::free.
void Mem_SetHeap(MemHeapAllocFn allocFn, MemHeapFreeFn freeFn) {
    mem_heapAlloc = allocFn ? allocFn : std::malloc;
    mem_heapFree = freeFn ? freeFn : std::free;
}

static void Mem_ScanSwitches() {
    CommandLine_ParseStoredSwitch(Mem_SetBreakOnAllocID, "BreakOnAllocID:");
}

/*
Mem_Init: empties the allocation list on first use. Once initialised, a
second call only scans the switch again: emptying a list that still holds
live blocks would let them escape Mem_FreeAll and the failure totals.
*/
void Mem_Init() {
    if (!mem_initialised) {
        List_Init(&mem_list);
        mem_initialised = true;
    }
    Mem_ScanSwitches();
}

void Mem_SetBreakOnAllocID(const char* text) {
    mem_breakOnAllocID = static_cast<uint32_t>(Text_ParseNumber(text));
    mem_breakOnAllocIDSet = true;
}

uint32_t Mem_GetBreakOnAllocID(bool* isSet) {
    if (isSet) {
        *isSet = mem_breakOnAllocIDSet;
    }
    return mem_breakOnAllocID;
}

// Finds the header by repeating the slot calculation of Mem_Alloc: the last aligned word that ends
// at or before the user pointer holds the header's address. Only a pointer returned by Mem_Alloc
// works here, and both calculations must change together.
static MemHeader* Mem_HeaderOf(const void* user) {
    uintptr_t slot = (reinterpret_cast<uintptr_t>(user) - sizeof(void*)) & ~(uintptr_t)(sizeof(void*) - 1);
    MemHeader* header;
    std::memcpy(&header, reinterpret_cast<const void*>(slot), sizeof(header));
    return header;
}

// Sums the live blocks for the message, then ends the process. Mem_Alloc has no error path after
// this call and relies on it not returning.
static void Mem_ReportFailure(size_t systemSize) {
    size_t userTotal = 0;
    size_t systemTotal = 0;
    if (mem_initialised) {
        LIST_FOREACH(node, &mem_list) {
            MemHeader* header = reinterpret_cast<MemHeader*>(node);
            userTotal += header->userSize;
            systemTotal += header->systemSize;
        }
    }
    PC_FatalError("Mem_Alloc() failed to allocate %zu bytes.\r\nTotal allocated by user: %zu.\r\nTotal by Mem_Alloc():%zu.",
                  systemSize, userTotal, systemTotal);
    PC_AbortProcess();
}

void* Mem_Alloc(size_t alignment, size_t size) {
    if (alignment == 0) {
        alignment = 1;
    }
    mem_liveCount++;
    mem_allocCount++;
    size_t systemSize = size + alignment + MEM_HEADER_SIZE;
    // For example, size SIZE_MAX with alignment 1 wraps round to MEM_HEADER_SIZE, which is less
    // than size.
    if (systemSize < size) {  // overflowed: no heap can satisfy it
        Mem_ReportFailure(SIZE_MAX);
    }
    char* start = static_cast<char*>(mem_heapAlloc(systemSize));
    if (start == nullptr) {
        Mem_ReportFailure(systemSize);
    }
    // Rounds up to the alignment, which must be a power of two for the mask to work. With 8-byte
    // pointers MEM_HEADER_SIZE is 48: start 0x1000 and alignment 16 give 0x103F, masked to 0x1030.
    // The back pointer then sits at 0x1028, just past the 40-byte header.
    uintptr_t user = (reinterpret_cast<uintptr_t>(start) + MEM_HEADER_SIZE - 1 + alignment) & ~(uintptr_t)(alignment - 1);
    uintptr_t slot = (user - sizeof(void*)) & ~(uintptr_t)(sizeof(void*) - 1);
    MemHeader* header = reinterpret_cast<MemHeader*>(start);
    std::memcpy(reinterpret_cast<void*>(slot), &header, sizeof(header));
    header->node.ptNext = nullptr;
    header->node.ptPrev = nullptr;
    // Covers allocations made before Mem_Init or after Mem_FreeAll; the list must be set up before
    // a node is added.
    if (!mem_initialised) {
        Mem_Init();
    }
    List_AddTail(&header->node, &mem_list);
    header->systemSize = systemSize;
    header->userSize = size;
    header->user = reinterpret_cast<void*>(user);
    std::memset(header->user, 0xAB, size);
    return header->user;
}

void Mem_Free(void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    mem_liveCount--;
    MemHeader* header = Mem_HeaderOf(pointer);
    // Unlink while the header is still valid; the fill below touches only the user bytes, so
    // userSize stays readable until the heap takes the block back.
    List_Remove(&header->node);
#ifdef MEM_ASAN
    // An owner that hands out parts of a block (the script parser's node
    // slots) marks the unused parts unreadable; freed, all of it is written.
    ASAN_UNPOISON_MEMORY_REGION(pointer, header->userSize);
#endif
    std::memset(pointer, 0xCD, header->userSize);
    // The header is the start of the heap block, the address mem_heapAlloc returned.
    mem_heapFree(header);
}

void Mem_FreeAll() {
    if (mem_initialised) {
        ListNode* node = mem_list.head;
        // The walk ends at the node without a successor, which is the list's end marker and not a
        // block.
        while (node->ptNext != nullptr) {
            // Read before Mem_Free, which releases the memory this node lives in.
            ListNode* next = node->ptNext;
            MemHeader* header = reinterpret_cast<MemHeader*>(node);
            if (header->user != nullptr) {
                Mem_Free(header->user);
            }
            node = next;
        }
    }
    // The next Mem_Init or Mem_Alloc sets the list up afresh.
    mem_initialised = false;
}

int Mem_GetLiveCount() { return mem_liveCount; }
uint64_t Mem_GetAllocCount() { return mem_allocCount; }

// Mem_ForEachLive: the live blocks oldest first, for leak reports.
void Mem_ForEachLive(MemLiveFn callback, void* user) {
    if (!mem_initialised) {
        return;
    }
    // Oldest first because Mem_Alloc appends at the tail.
    LIST_FOREACH(node, &mem_list) {
        const MemHeader* header = reinterpret_cast<const MemHeader*>(node);
        callback(header->user, header->userSize, user);
    }
}
bool Mem_IsInitialised() { return mem_initialised; }
size_t Mem_GetUserSize(const void* pointer) { return Mem_HeaderOf(pointer)->userSize; }
