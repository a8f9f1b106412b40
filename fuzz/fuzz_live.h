// Shared by the fuzz entries: what the engine holds live (memory manager
// blocks, tasks, task references, resources, loaded-file records), taken
// before an input and compared after it. The memory manager keeps every block
// it hands out on its own list, so the leak checker never sees a block the
// engine leaks; these counts do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/file.h"
#include "core/mem.h"
#include "core/qtask.h"
#include "core/resource.h"
#include "fuzz_consoles.h"

namespace fuzzlive {

struct Counts {
    int blocks = 0;
    int tasks = 0;
    int refs = 0;
    int resources = 0;
    int records = 0;
    unsigned epoch = 0;
    bool ready = false;  // the memory manager was running
};

// Bumped whenever an entry starts the engine (again): counts across a restart do not compare.
inline unsigned& Epoch() {
    static unsigned epoch = 0;
    return epoch;
}

inline Counts Take() {
    Counts c;
    c.blocks = Mem_IsInitialised() ? Mem_GetLiveCount() : 0;
    c.tasks = Task_GetCount();
    c.refs = QTaskRef_GetLiveCount();
    c.resources = Resource_Count();
    c.records = File_IsInitialised() ? LoadedFile_ForEach(nullptr, nullptr) : 0;
    c.epoch = Epoch();
    c.ready = Mem_IsInitialised();
    return c;
}

inline bool Same(const Counts& a, const Counts& b) {
    return a.blocks == b.blocks && a.tasks == b.tasks && a.refs == b.refs && a.resources == b.resources &&
           a.records == b.records;
}

// Which run of the current input this is: 0 the first, 1 the check that
// runs an input again when it left more behind (an entry's shortcuts must
// then take the same path as in the first run).
inline int& RunIndex() {
    static int index = 0;
    return index;
}

// Set by an entry for an input whose leftovers are known and dealt with
// elsewhere (blocks a fatal error stranded, freed at the next restart).
inline bool& Unchecked() {
    static bool unchecked = false;
    return unchecked;
}

// Shows a block the input left: its size and first bytes.
inline void ShowBlock(const void* block, size_t size, void* user) {
    int& index = *static_cast<int*>(user);
    if (index++ < 0) {
        return;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    std::fprintf(stderr, "  left: %zu bytes: ", size);
    for (size_t i = 0; i < size && i < 48; i++) {
        std::fputc(bytes[i] >= 32 && bytes[i] < 127 ? bytes[i] : '.', stderr);
    }
    std::fputc('\n', stderr);
}

inline void Report(const Counts& before, const Counts& after) {
    // The newest blocks (the ones past the count before) are the input's.
    if (after.blocks > before.blocks) {
        int index = -(after.blocks - (after.blocks - before.blocks) - 4);
        Mem_ForEachLive(ShowBlock, &index);
    }
    std::fprintf(stderr,
                 "input left things behind each time it ran: blocks %d -> %d, tasks %d -> %d, references %d -> %d, "
                 "resources %d -> %d, file records %d -> %d\n",
                 before.blocks, after.blocks, before.tasks, after.tasks, before.refs, after.refs, before.resources,
                 after.resources, before.records, after.records);
}

/*
RunChecked: runs one input and compares the live counts before and after.
A first use may fill a table or cache that then stays (a warm-up); so an
input that leaves more behind is run once more, and only when that second
run leaves more again (a leak repeats) is it a find. Counts across an
engine restart, or from before the memory manager ran, do not compare. The
debug consoles' lines, which they keep by design up to their capacity, go
after each run.
*/
using EntryFn = int (*)(const uint8_t* data, size_t size);
inline int RunChecked(EntryFn entry, const uint8_t* data, size_t size) {
    Unchecked() = false;
    RunIndex() = 0;
    const Counts before = Take();
    entry(data, size);
    fuzzconsoles::ClearLines();
    const Counts middle = Take();
    if (Unchecked() || !before.ready || middle.epoch != before.epoch || Same(before, middle)) {
        return 0;
    }
    RunIndex() = 1;
    entry(data, size);
    RunIndex() = 0;
    fuzzconsoles::ClearLines();
    const Counts after = Take();
    if (Unchecked() || after.epoch != middle.epoch || Same(middle, after)) {
        return 0;
    }
    Report(middle, after);
    __builtin_trap();
}

}  // namespace fuzzlive

// Makes `fn` (an entry's body, with the usual signature) the libFuzzer entry, checked for leftovers.
#define FUZZ_LIVE_ENTRY(fn)                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        return fuzzlive::RunChecked(fn, data, size);                         \
    }
