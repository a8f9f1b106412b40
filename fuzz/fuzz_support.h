// Shared set-up of the file and resource fuzz entries: the engine starts once,
// a fatal error throws back into the entry, and Recover then undoes what the
// input left behind (its resources, its file records and every block it drew
// from the memory manager) without starting the engine again.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/filedevice.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_blocks.h"
#include "fuzz_live.h"

namespace fuzz {

// What a fatal error throws under the guard.
using Fatal = tv::FatalCaught;

inline void Release(int device, LoadedFile* record) {}

// The spare fourth device number, whose release operation leaves the fuzz
// image alone: archives registered from it are freed like File_Load data.
inline int& ImageDevice() {
    static int device = 0;
    return device;
}

inline void StartEngine() {
    fuzzblocks::Watch();
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES);
    fuzzlive::Epoch()++;
    ImageDevice() = FileDevice_Allocate();
    FileDevice_Get(ImageDevice())->release = Release;
}

// Starts the memory manager, the file layer and the resources once, and
// marks the start of an input: blocks drawn from here on are the input's.
inline void Begin() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (!started) {
        StartEngine();
        started = true;
    }
    fuzzblocks::BeginInput();
    KZFF_ClearError();
}

// Starts everything again: the fallback when an input's traces cannot be undone.
inline void Reset() {
    tv::Engine_Stop(tv::ENGINE_MEM | tv::ENGINE_FILES);
    StartEngine();
}

inline void DropRecord(LoadedFile* record, void*) { LoadedFile_Remove(record); }

// After a fatal error: frees the input's resources and file records, then
// every block the input drew that is still held (nodes and buffers the
// error cut off). Only an input that grew the resource pool itself (whose
// new pool block must stay) makes the engine start again.
inline void Recover() {
    if (Resource_Count() >= RESOURCE_POOL_BLOCK) {
        Reset();
        return;
    }
    Resource_FreeAll();
    LoadedFile_ForEach(DropRecord, nullptr);
    fuzzblocks::FreeInputBlocks();
    KZFF_ClearError();
}

// Reads every byte of a block, so that a block reaching outside its image is caught.
inline uint32_t Touch(const void* data, size_t size) {
    uint32_t sum = 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) {
        sum += bytes[i];
    }
    return sum;
}

inline int CountEntry(const DirEntry* entry, void* user) {
    *static_cast<uint32_t*>(user) += static_cast<uint32_t>(std::strlen(entry->name));
    return 0;
}

// Reads each registered resource's bytes, source name and (for name lists) listing.
inline void TouchResource(const ResourceInfo* info, void* user) {
    uint32_t* sum = static_cast<uint32_t*>(user);
    if (info->size > 0) {
        *sum += Touch(info->data, info->size);
    }
    if (info->sourceName != nullptr) {
        *sum += static_cast<uint32_t>(std::strlen(info->sourceName));
    }
    if (info->kind == RESOURCE_NAME_LIST) {
        Resource_DirList(info->name, CountEntry, sum);
    }
}

// One archive member as registered: name, bytes, source name.
struct Member {
    std::string name;
    std::string bytes;
    std::string source;
    bool hasSource;
};

inline void CollectMember(const ResourceInfo* info, void* user) {
    if (info->kind != RESOURCE_MEMBER) {
        return;  // name lists are the IRES writer's lists, not members
    }
    static_cast<std::vector<Member>*>(user)->push_back(
        Member{info->name, std::string(static_cast<const char*>(info->data), info->size),
               info->sourceName != nullptr ? info->sourceName : "", info->sourceName != nullptr});
}

inline bool operator==(const Member& a, const Member& b) {
    return a.name == b.name && a.bytes == b.bytes && a.hasSource == b.hasSource && a.source == b.source;
}

/*
RoundTrip: the members of a registered archive are written again by the
program's archive writer in the archive's own format, the archive is freed,
and the written file is read back: it must hold the same members in the
same order with the same bytes (and, for IRES, the same source names).
The written file has the archive's own name: a member may be named like
any other file, and one named like the written file would lose to the
archive's own registration, which its first reading did not have.
*/
inline void RoundTrip(const char* name, int format) {
    std::vector<Member> first;
    if (Resource_ForEachMember(name, CollectMember, &first) < 0) {
        return;
    }
    std::vector<ResArchiveEntry> entries;
    for (const Member& m : first) {
        entries.push_back(ResArchiveEntry{m.name.c_str(), m.bytes.data(), m.bytes.size(),
                                          format == RESARCHIVE_IRES && m.hasSource ? m.source.c_str() : nullptr});
    }
    if (format != RESARCHIVE_IRES) {
        for (Member& m : first) {
            m.source.clear();
            m.hasSource = false;
        }
    }
    Resource_FreeAll();
    LoadedFile_ForEach(DropRecord, nullptr);
    if (!ResArchive_Write(format, name, entries.data(), static_cast<int>(entries.size()))) {
        __builtin_trap();  // an archive of members the reader took cannot be written
    }
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr || Resource_ParseFile(data, size, name) == nullptr) {
        __builtin_trap();  // the writer's archive does not read
    }
    std::vector<Member> second;
    Resource_ForEachMember(name, CollectMember, &second);
    if (second.size() != first.size() || !(second == first)) {
        __builtin_trap();
    }
    Resource_FreeAll();
    File_Delete(name);
}

// Registers the bytes (an exact-size copy, so that any read past them is
// seen) as a resource file, reads everything it registered and releases it;
// an archive is also written again and read back (RoundTrip).
inline void ParseAndWalk(const uint8_t* data, size_t size) {
    uint8_t* copy = new uint8_t[size > 0 ? size : 1];
    if (size > 0) {
        std::memcpy(copy, data, size);
    }
    Begin();
    LoadedFile* record = LoadedFile_Add("RAM:FUZZ");
    record->device = ImageDevice();
    record->data = copy;
    record->size = size;
    try {
        if (Resource_ParseFile(copy, size, "RAM:FUZZ") != nullptr) {
            volatile uint32_t sum = 0;
            uint32_t total = 0;
            Resource_ForEach(nullptr, TouchResource, &total);
            sum = total;
            (void)sum;
            RoundTrip("RAM:FUZZ", size >= 8 && std::memcmp(copy, "RESOURCE", 8) == 0 ? RESARCHIVE_RESOURCE
                                                                                     : RESARCHIVE_IRES);
        }
        Resource_FreeAll();
        if (LoadedFile_ForEach(nullptr, nullptr) == 1 && !Resource_Exists("RAM:FUZZ")) {
            LoadedFile_Remove(record);  // the archive was not registered: its record is still there
        }
        if (LoadedFile_ForEach(nullptr, nullptr) != 0 || Resource_Count() != 0) {
            __builtin_trap();  // something outlived its archive
        }
    } catch (const Fatal&) {
        Recover();
    }
    delete[] copy;
}

}  // namespace fuzz
