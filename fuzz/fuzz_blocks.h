// Shared by the fuzz entries that start the engine once: the memory
// manager's heap is watched, so that the blocks an input drew and still
// holds after a fatal error are known and can be freed (or show that the
// engine must start again) without restarting it after every failed input.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "core/mem.h"

namespace fuzzblocks {

// The heap blocks the memory manager drew since the current input began.
inline std::unordered_set<void*>& InputBlocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}

inline void* TrackedAlloc(size_t size) {
    void* block = std::malloc(size);
    if (block != nullptr) {
        InputBlocks().insert(block);
    }
    return block;
}

inline void TrackedFree(void* block) {
    InputBlocks().erase(block);
    std::free(block);
}

// Routes the memory manager through the watch; call before the engine starts.
inline void Watch() { Mem_SetHeap(TrackedAlloc, TrackedFree); }

// Marks the start of an input: blocks drawn from here on are the input's.
inline void BeginInput() { InputBlocks().clear(); }

// Frees every block the input drew and still holds.
inline void FreeInputBlocks() {
    std::vector<void*> left(InputBlocks().begin(), InputBlocks().end());
    for (void* block : left) {
        Mem_Free(static_cast<MemHeader*>(block)->user);
    }
    InputBlocks().clear();
}

}  // namespace fuzzblocks
