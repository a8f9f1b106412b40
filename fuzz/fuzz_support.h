// Shared set-up of the file and resource fuzz entries: a fatal error throws
// back into the entry, and every run starts from a fresh memory manager,
// file layer and resource manager.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/file.h"
#include "core/filedevice.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"
#include "engine_start.h"
#include "fatal_guard.h"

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

// Starts the memory manager, the file layer and the resources once; after a
// fatal error that left state behind, Reset starts them again.
inline void Begin() {
    static bool started = false;
    tv::FatalGuard_InstallQuiet();
    if (!started) {
        tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES);
        ImageDevice() = FileDevice_Allocate();
        FileDevice_Get(ImageDevice())->release = Release;
        started = true;
    }
    KZFF_ClearError();
}

inline void Reset() {
    tv::Engine_Stop(tv::ENGINE_MEM | tv::ENGINE_FILES);
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_FILES | tv::ENGINE_RESOURCES);
    ImageDevice() = FileDevice_Allocate();
    FileDevice_Get(ImageDevice())->release = Release;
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

// Registers the bytes (an exact-size copy, so that any read past them is
// seen) as a resource file, reads everything it registered and releases it.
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
        }
        Resource_FreeAll();
        if (LoadedFile_ForEach(nullptr, nullptr) == 1 && !Resource_Exists("RAM:FUZZ")) {
            LoadedFile_Remove(record);  // the archive was not registered: its record is still there
        }
        if (LoadedFile_ForEach(nullptr, nullptr) != 0 || Resource_Count() != 0) {
            __builtin_trap();  // something outlived its archive
        }
    } catch (const Fatal&) {
        Reset();
    }
    delete[] copy;
}

}  // namespace fuzz
