// Shared by the fuzz entries that start the engine once: the memory
// manager's heap is watched, so that the blocks an input drew and still
// holds after a fatal error are known and can be freed (or show that the
// engine must start again) without restarting it after every failed input.
//
// The watch allocates nothing of its own: each heap block carries a small
// link in front of what the memory manager sees, and the blocks of the
// current input form one list through those links. (A set beside the heap
// grew and shrank with every block, and its own allocations made the leak
// checker scan over and over.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/mem.h"

namespace fuzzblocks {

// The link in front of every watched block; its size keeps the block's alignment.
struct alignas(16) Link {
    Link* prev;
    Link* next;
    uint64_t mark;  // kLinked while on the input's list, kLoose once the input that drew it ended
};
static_assert(sizeof(Link) == 32, "the link keeps malloc's 16-byte alignment");
constexpr uint64_t kLinked = 0x4c494e4b45444231ull;
constexpr uint64_t kLoose = 0x4c4f4f5345424c4bull;

// The head of the current input's blocks (a ring through the links).
inline Link& Head() {
    static Link head{&head, &head, kLinked};
    return head;
}

inline void Unlink(Link* link) {
    link->prev->next = link->next;
    link->next->prev = link->prev;
    link->prev = link->next = link;
    link->mark = kLoose;
}

inline void* TrackedAlloc(size_t size) {
    if (size > SIZE_MAX - sizeof(Link)) {
        return nullptr;
    }
    Link* link = static_cast<Link*>(std::malloc(sizeof(Link) + size));
    if (link == nullptr) {
        return nullptr;
    }
    Link& head = Head();
    link->prev = head.prev;
    link->next = &head;
    link->mark = kLinked;
    head.prev->next = link;
    head.prev = link;
    return link + 1;
}

inline void TrackedFree(void* block) {
    if (block == nullptr) {
        return;
    }
    Link* link = static_cast<Link*>(block) - 1;
    if (link->mark == kLinked) {
        Unlink(link);
    } else if (link->mark != kLoose) {
        __builtin_trap();  // a block the watch never handed out
    }
    std::free(link);
}

// Routes the memory manager through the watch; call before the engine starts
// (every block then comes from the watch, so every block it frees has a link).
inline void Watch() { Mem_SetHeap(TrackedAlloc, TrackedFree); }

// Marks the start of an input: blocks drawn from here on are the input's.
// The blocks the last input kept leave the list (they are the engine's now).
inline void BeginInput() {
    Link& head = Head();
    while (head.next != &head) {
        Unlink(head.next);
    }
}

// Frees every block the input drew and still holds.
inline void FreeInputBlocks() {
    Link& head = Head();
    while (head.next != &head) {
        Link* link = head.next;
        Mem_Free(reinterpret_cast<MemHeader*>(link + 1)->user);  // unlinks it through TrackedFree
    }
}

}  // namespace fuzzblocks
