// RAM: a tree of folders and files in memory. Names compare without case; the
// tree lives until the device is uninstalled.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/filedevice.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"

namespace {

constexpr size_t RAM_NAME_MAX = FILE_NAME_MAX;  // any name a path can resolve to fits whole
constexpr size_t RAM_GROW = 1024;
constexpr int RAM_HANDLE_STEP = 16;
constexpr size_t RAM_PRINTF_FIRST = 1024;

struct RamDir {
    ListNode node;  // in the parent's subdirectory list
    ListHeader dirs;
    ListHeader files;
    char name[RAM_NAME_MAX];
};

struct RamFile {
    ListNode node;  // in its folder's file list
    char* data;
    FileTime time;
    size_t capacity;
    int32_t openCount;  // handles open on the file: a delete waits for none
    size_t length;
    char name[RAM_NAME_MAX];
    int32_t created;
};

struct RamHandle {
    FileHandle head;
    RamFile* file;
    size_t position;
    int32_t writable;
};

RamDir ram_root;
PtrArray* ram_handles;

RamHandle* Ram_Cast(FileHandle* handle) { return reinterpret_cast<RamHandle*>(handle); }

void Ram_CopyName(char* destination, const char* begin, const char* end) {
    size_t length = std::min(static_cast<size_t>(end - begin), RAM_NAME_MAX - 1);
    std::memcpy(destination, begin, length);
    destination[length] = '\0';
}

bool Ram_NameIs(const char* stored, const char* begin, const char* end) {
    size_t length = static_cast<size_t>(end - begin);
    return std::strlen(stored) == length && strncasecmp(stored, begin, length) == 0;
}

/*
Ram_Lookup: walks the folders of the name from the root (components end at
'/' or '\', a drive letter is dropped), creating what is missing when asked,
then finds (or creates) the file among the last folder's files.
*/
RamFile* Ram_Lookup(const char* name, bool create) {
    if (name[0] != '\0' && name[1] == ':') {
        name += 2;
    }
    const char* fileName = name;
    for (const char* c = name; *c != '\0'; c++) {
        if (*c == '/' || *c == '\\') {
            fileName = c + 1;
        }
    }
    RamDir* dir = &ram_root;
    const char* c = name;
    while (c < fileName) {
        while (c < fileName && (*c == '/' || *c == '\\')) {
            c++;
        }
        const char* end = c;
        while (end < fileName && *end != '/' && *end != '\\') {
            end++;
        }
        if (end == c) {
            break;
        }
        RamDir* found = nullptr;
        LIST_FOREACH(node, &dir->dirs) {
            RamDir* sub = reinterpret_cast<RamDir*>(node);
            if (Ram_NameIs(sub->name, c, end)) {
                found = sub;
                break;
            }
        }
        if (found == nullptr) {
            if (!create) {
                return nullptr;
            }
            found = static_cast<RamDir*>(Mem_Alloc(alignof(RamDir), sizeof(RamDir)));
            std::memset(found, 0, sizeof(RamDir));
            List_Init(&found->dirs);
            List_Init(&found->files);
            Ram_CopyName(found->name, c, end);
            List_AddTail(&found->node, &dir->dirs);
        }
        dir = found;
        c = end;
    }
    const char* fileEnd = fileName + std::strlen(fileName);
    if (fileEnd == fileName) {
        return nullptr;
    }
    LIST_FOREACH(node, &dir->files) {
        RamFile* file = reinterpret_cast<RamFile*>(node);
        if (Ram_NameIs(file->name, fileName, fileEnd)) {
            return file;
        }
    }
    if (!create) {
        return nullptr;
    }
    RamFile* file = static_cast<RamFile*>(Mem_Alloc(alignof(RamFile), sizeof(RamFile)));
    std::memset(file, 0, sizeof(RamFile));
    Ram_CopyName(file->name, fileName, fileEnd);
    file->created = 1;
    List_AddTail(&file->node, &dir->files);
    return file;
}

FileHandle* Ram_Open(int device, const char* name, int mode) {
    RamFile* file;
    int writable;
    switch (mode) {
        case FILE_MODE_READ:
            file = Ram_Lookup(name, false);
            writable = 0;
            break;
        case FILE_MODE_UPDATE:
            file = Ram_Lookup(name, false);
            writable = 1;
            break;
        case FILE_MODE_WRITE:
        case FILE_MODE_READWRITE:
            file = Ram_Lookup(name, true);
            writable = 1;
            break;
        default:
            PC_Fatal("Illegal openmode (%X) for file %s.", static_cast<unsigned>(mode), name);
    }
    if (file == nullptr) {
        return nullptr;
    }
    if (writable) {
        file->time = FileTime_Now();
    }
    RamHandle* handle = static_cast<RamHandle*>(Mem_Alloc(alignof(RamHandle), sizeof(RamHandle)));
    std::memset(handle, 0, sizeof(RamHandle));
    handle->file = file;
    handle->writable = writable;
    file->openCount++;
    PtrArray_Add(ram_handles, handle);
    return &handle->head;
}

int Ram_Close(int device, FileHandle* file) {
    RamHandle* handle = Ram_Cast(file);
    PtrArray_Remove(ram_handles, handle);
    handle->file->openCount--;
    Mem_Free(handle);
    return 1;
}

size_t Ram_Read(int device, FileHandle* file, void* buffer, size_t count) {
    RamHandle* handle = Ram_Cast(file);
    size_t available = handle->file->length - handle->position;
    size_t n = std::min(count, available);
    if (n > 0) {
        std::memcpy(buffer, handle->file->data + handle->position, n);
    }
    handle->position += n;
    return n;
}

/*
Ram_Write: a buffer too small for the write grows by 1024 bytes, or by the
smallest multiple of 1024 that is at least count + 1023 for larger writes,
and at least to twice its capacity: a file written in many small pieces is
copied a logarithmic number of times, not once per kilobyte.
*/
size_t Ram_Write(int device, FileHandle* file, const void* buffer, size_t count) {
    RamHandle* handle = Ram_Cast(file);
    if (!handle->writable || count == 0) {
        return 0;
    }
    RamFile* node = handle->file;
    if (handle->position + count >= node->capacity) {
        size_t growth = count <= RAM_GROW ? RAM_GROW : ((count + RAM_GROW - 1 + RAM_GROW - 1) / RAM_GROW) * RAM_GROW;
        while (node->capacity + growth < handle->position + count) {
            growth += RAM_GROW;
        }
        size_t capacity = std::max(node->capacity + growth, node->capacity * 2);
        char* data = static_cast<char*>(Mem_Alloc(16, capacity));
        if (node->length > 0) {
            std::memcpy(data, node->data, node->length);
        }
        Mem_Free(node->data);
        node->data = data;
        node->capacity = capacity;
    }
    std::memcpy(node->data + handle->position, buffer, count);
    handle->position += count;
    node->length = std::max(node->length, handle->position);
    return count;
}

/*
Ram_Seek: a negative offset counts as 0 whatever the origin, so a seek from
the current position never moves backwards (callers rewind with origin 0).
The position always stays within 0..length.
*/
int Ram_Seek(int device, FileHandle* file, int64_t offset, int origin) {
    RamHandle* handle = Ram_Cast(file);
    int64_t length = static_cast<int64_t>(handle->file->length);
    if (offset < 0) {
        offset = 0;
    }
    int64_t position;
    switch (origin) {
        case 0:
            position = offset;
            break;
        case 1:
            position = static_cast<int64_t>(handle->position) + offset;
            break;
        case 2:
            position = length - offset;
            break;
        default:
            return 0;
    }
    handle->position = static_cast<size_t>(std::clamp<int64_t>(position, 0, length));
    return 0;
}

int64_t Ram_Tell(int device, FileHandle* file) { return static_cast<int64_t>(Ram_Cast(file)->position); }
int64_t Ram_Size(int device, FileHandle* file) { return static_cast<int64_t>(Ram_Cast(file)->file->length); }
int Ram_Eof(int device, FileHandle* file) {
    return Ram_Cast(file)->position >= Ram_Cast(file)->file->length ? 1 : 0;
}
int Ram_Zero(int device, FileHandle* file) { return 0; }
int Ram_Control(int device, FileHandle* file, int code) { return 0; }
int Ram_ListDir(int device, const char* directory, DirListFn callback, void* user) { return 0; }

int Ram_FileTime(int device, FileTime* outTime, const char* name) {
    RamFile* file = Ram_Lookup(name, false);
    if (file == nullptr) {
        outTime->low = 0;
        outTime->high = 0;
        return -1;
    }
    *outTime = file->time;
    return 0;
}

/*
Ram_Delete: a file with open handles is refused (they would point at a freed
node); otherwise the node and its buffer go.
*/
int Ram_Delete(int device, const char* name) {
    RamFile* file = Ram_Lookup(name, false);
    if (file == nullptr || file->openCount > 0) {
        return -1;
    }
    List_Remove(&file->node);
    Mem_Free(file->data);
    Mem_Free(file);
    return 0;
}

/*
Ram_Rename: the source's bytes become the target's, replacing what the
target held; the source goes. A file with open handles on either side is
refused (the handles would point at a freed node).
*/
int Ram_Rename(int device, const char* from, const char* to) {
    RamFile* source = Ram_Lookup(from, false);
    if (source == nullptr || source->openCount > 0) {
        return -1;
    }
    RamFile* target = Ram_Lookup(to, true);
    if (target == nullptr || target->openCount > 0) {
        return -1;
    }
    if (target == source) {
        return 0;
    }
    Mem_Free(target->data);
    target->data = source->data;
    target->capacity = source->capacity;
    target->length = source->length;
    target->time = source->time;
    List_Remove(&source->node);
    Mem_Free(source);
    return 0;
}

int Ram_VPrintf(int device, FileHandle* file, const char* format, va_list args) {
    char small[RAM_PRINTF_FIRST];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0) {
        return 0;
    }
    if (static_cast<size_t>(length) < sizeof(small)) {
        Ram_Write(device, file, small, static_cast<size_t>(length));
        return length;
    }
    char* text = static_cast<char*>(Mem_Alloc(1, static_cast<size_t>(length) + 1));
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    Ram_Write(device, file, text, static_cast<size_t>(length));
    Mem_Free(text);
    return length;
}

void Ram_FreeDir(RamDir* dir) {
    ListNode* node;
    while ((node = List_RemHead(&dir->files)) != nullptr) {
        RamFile* file = reinterpret_cast<RamFile*>(node);
        Mem_Free(file->data);
        Mem_Free(file);
    }
    while ((node = List_RemHead(&dir->dirs)) != nullptr) {
        RamDir* sub = reinterpret_cast<RamDir*>(node);
        Ram_FreeDir(sub);
        Mem_Free(sub);
    }
}

// Closes what is still open and gives the tree back with the device.
void Ram_Uninstall(int device) {
    while (PtrArray_Count(ram_handles) > 0) {
        Ram_Close(device, static_cast<FileHandle*>(PtrArray_Get(ram_handles, 0)));
    }
    PtrArray_Destroy(ram_handles);
    ram_handles = nullptr;
    Ram_FreeDir(&ram_root);
}

}  // namespace

size_t FileRam_GetCapacity(FileHandle* handle) { return Ram_Cast(handle)->file->capacity; }

int FileDevice_InstallRam(const char* prefix) {
    std::memset(&ram_root, 0, sizeof(ram_root));
    List_Init(&ram_root.dirs);
    List_Init(&ram_root.files);
    ram_handles = PtrArray_Create(RAM_HANDLE_STEP, RAM_HANDLE_STEP, 1);
    int device = FileDevice_Allocate();
    if (device == 0) {
        return -1;
    }
    FileDevice* record = FileDevice_Get(device);
    record->uninstall = Ram_Uninstall;
    record->open = Ram_Open;
    record->close = Ram_Close;
    record->read = Ram_Read;
    record->write = Ram_Write;
    record->seek = Ram_Seek;
    record->tell = Ram_Tell;
    record->size = Ram_Size;
    record->eof = Ram_Eof;
    record->status = Ram_Zero;
    record->error = Ram_Zero;
    record->control = Ram_Control;
    record->listDir = Ram_ListDir;
    record->fileTime = Ram_FileTime;
    record->remove = Ram_Delete;
    record->vprintf = Ram_VPrintf;
    record->rename = Ram_Rename;
    FileDevice_SetPrefix(device, prefix);
    return device;
}
