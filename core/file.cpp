// File layer: aliases, path resolution, the dispatch to the devices, whole-file
// loads and the loaded-file list.
#include "core/file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "core/filedevice.h"
#include "core/mem.h"
#include "core/pc_error.h"

// Entries stay packed from index 0, and a device of 0 marks the end for File_Resolve's scan. Code
// that removes an entry must therefore close the gap and zero the freed slot.
static FileAlias file_aliases[FILE_MAX_ALIASES];
static int file_aliasCount;
static int file_defaultDevice;
// Rewritten by each path resolution, even one made only to query or delete a file, so its text is
// good only until the next path call.
static char file_lastPath[FILE_NAME_MAX];
// Shared by all opens. The name handed to a device's open points into this buffer and is
// overwritten by the next open or the next alternative.
static char file_openBuffer[FILE_NAME_MAX];
// Holds LoadedFile records linked through their node field. List nodes are cast straight back to
// LoadedFile, so node has to remain the first member.
static ListHeader file_loaded;
static FileHandle file_staticHandle;  // synchronous fallback of File_LoadAsync
static int file_initialised;
// The built-in alias of the player's folder (see File_SetPlayerPath).
static FileAlias file_playerAlias = {"PLAYER:", "LOCAL:", 1};
// File_Init touches neither this flag nor the player alias, so both keep what was set before it
// runs.
static int file_playerLogs = 1;

static constexpr int FILE_READ_ATTEMPTS = 10;

// Bounded copy that always terminates.
static void File_CopyText(char* destination, size_t size, const char* source) {
    // With a size of 0 there is no room even for the terminator, and size - 1 below would wrap to
    // a huge count.
    if (size == 0) {
        return;
    }
    // A text that is too long is cut. With size 8, the nine characters of "LOCAL:abc" become
    // "LOCAL:a" plus the terminator.
    size_t length = std::min(std::strlen(source), size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

// Registered aliases, the default device and the last path start out empty here, so aliases and a
// default device have to be set after this call, not before it.
void File_Init() {
    std::memset(file_aliases, 0, sizeof(file_aliases));
    file_aliasCount = 0;
    file_defaultDevice = 0;
    file_lastPath[0] = '\0';
    FileDevice_ResetTable();
    PC_RegisterFileDevices();
    std::memset(&file_staticHandle, 0, sizeof(file_staticHandle));
    // This handle belongs to no device. File_Close and File_AsyncIsDone recognise it by its
    // address and skip the device calls.
    file_staticHandle.device = -1;
    List_Init(&file_loaded);
    file_initialised = 1;
}

/*
File_Quit: forgets every whole-file load (the data stays with its owner or
the memory manager's final sweep), then uninstalls the devices.
*/
void File_Quit() {
    // Before File_Init the list has not been set up, and after a first File_Quit there is nothing
    // left to undo, so both cases return here.
    if (!file_initialised) {
        return;
    }
    ListNode* node;
    while ((node = List_RemHead(&file_loaded)) != nullptr) {
        // The node lies at the start of its record and the name is stored in the same block, so
        // this one call frees both. The file data is not touched.
        Mem_Free(node);
    }
    PC_UnregisterFileDevices();
    file_initialised = 0;
}

int File_IsInitialised() { return file_initialised; }

// ---------------------------------------------------------------------------
// Aliases and resolution

void File_RemoveAlias(const char* name) {
    for (int i = 0; i < file_aliasCount; i++) {
        if (std::strcmp(file_aliases[i].name, name) == 0) {
            // The last entry moves into the gap and its old slot is zeroed, which keeps the table
            // packed. The order can change: removing A from A, B, C leaves C, B, and that matters
            // where two names could begin the same path, as the first match wins.
            file_aliasCount--;
            file_aliases[i] = file_aliases[file_aliasCount];
            std::memset(&file_aliases[file_aliasCount], 0, sizeof(FileAlias));
            return;
        }
    }
}

int File_GetAliasCount() { return file_aliasCount; }

// The result points into the table itself, so a later registration or removal may put another
// alias behind the same pointer.
const FileAlias* File_GetAlias(int index) {
    return index >= 0 && index < file_aliasCount ? &file_aliases[index] : nullptr;
}

void File_RegisterAlias(const char* name, const char* paths) {
    // The prefix test looks at the start of the text, so only the first of several alternatives
    // decides the device stored with the alias. It serves as the "slot in use" mark; File_Resolve
    // does not open files through it.
    int device = 0;
    if (!File_GetDevice(paths, &device)) {
        device = file_defaultDevice;
    }
    // A device of 0 would make File_Resolve take this entry for the end of the table and miss it
    // and those after it.
    if (device == 0) {
        PC_Fatal("Failed to register alias: %s", name);
    }
    // Removing first makes a repeated registration replace the old one. It also frees a slot
    // before the limit is checked, so a known name can be registered again when the table is full.
    File_RemoveAlias(name);
    if (file_aliasCount >= FILE_MAX_ALIASES) {
        PC_Fatal("Failed to register alias: %s", name);
    }
    FileAlias* alias = &file_aliases[file_aliasCount++];
    File_CopyText(alias->name, sizeof(alias->name), name);
    File_CopyText(alias->paths, sizeof(alias->paths), paths);
    alias->device = device;
}

int File_SetPlayerPath(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        // Null and empty both mean the default folder, the same one the alias starts with.
        path = "LOCAL:";
    }
    // Cut, or split at a ';', the path would name another folder.
    if (std::strlen(path) >= sizeof(file_playerAlias.paths) || std::strchr(path, ';') != nullptr) {
        // A refused path leaves the previous player folder in force.
        return 0;
    }
    File_CopyText(file_playerAlias.paths, sizeof(file_playerAlias.paths), path);
    return 1;
}

const char* File_GetPlayerPath() { return file_playerAlias.paths; }
void File_SetPlayerLogs(int keep) { file_playerLogs = keep != 0 ? 1 : 0; }
int File_GetPlayerLogs() { return file_playerLogs; }

/*
File_Emit: appends the characters of [text, end) with '\' turned into '/' and
optional upper-casing. False, and nothing more written, when they do not fit
the buffer.
*/
static bool File_Emit(char* out, size_t outSize, size_t* used, const char* text, const char* end, int upperCase) {
    for (const char* c = text; c < end; c++) {
        // One byte is held back for the terminator: with outSize 4, three characters fit and the
        // fourth returns false. As *used carries over between calls, a second call continues where
        // the first one stopped.
        if (*used + 1 >= outSize) {
            return false;
        }
        char ch = *c == '\\' ? '/' : *c;
        if (upperCase) {
            // toupper is undefined for negative values other than EOF, and a plain char above 127
            // may be negative, hence the cast to unsigned char.
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        out[(*used)++] = ch;
    }
    out[*used] = '\0';
    return true;
}

/*
File_Resolve: the first alias whose name begins the path stands for its
alternatives; alternative n replaces the alias name. Returns 1 + n when a
further alternative follows, else 0. A result that does not fit the buffer
(at most FILE_NAME_MAX) leaves an empty text, which names no file, and
clears *fits. The result also goes to the last-path buffer.
*/
static int File_Resolve(char* out, size_t outSize, const char* path, int alternative, int upperCase, bool* fits) {
    // Capping at FILE_NAME_MAX ensures that what fits here also fits the last-path buffer, so the
    // copy below is not cut.
    outSize = std::min(outSize, FILE_NAME_MAX);
    size_t used = 0;
    out[0] = '\0';
    bool whole;
    const FileAlias* match = nullptr;
    // The first match in table order wins, not the longest. The name is compared as a plain prefix
    // with case respected, and an entry with device 0 ends the scan.
    for (int i = 0; i < FILE_MAX_ALIASES && file_aliases[i].device != 0; i++) {
        size_t length = std::strlen(file_aliases[i].name);
        if (length > 0 && std::strncmp(file_aliases[i].name, path, length) == 0) {
            match = &file_aliases[i];
            break;
        }
    }
    // The player alias is tried last, so a registered alias that matches the path takes precedence
    // over it.
    if (match == nullptr && std::strncmp(path, file_playerAlias.name, std::strlen(file_playerAlias.name)) == 0) {
        match = &file_playerAlias;
    }
    int result = 0;
    if (match == nullptr) {
        // Without an alias the path is its own only candidate: the alternative number is ignored
        // and the result stays 0, which ends the callers' loops.
        whole = File_Emit(out, outSize, &used, path, path + std::strlen(path), upperCase);
    } else {
        const char* start = match->paths;
        // Steps over one ';' for each alternative to skip. Asking for more alternatives than the
        // text holds is fatal, so callers should pass only 0 or a number returned by the previous
        // call.
        for (int skipped = 0; skipped < alternative; skipped++) {
            const char* separator = std::strchr(start, ';');
            if (separator == nullptr) {
                PC_Fatal("Error in alias path: %s", match->paths);
            }
            start = separator + 1;
        }
        if (alternative < 0) {
            PC_Fatal("Error in alias path: %s", match->paths);
        }
        const char* end = std::strchr(start, ';');
        if (end != nullptr) {
            // Since the next number is at least 1, a result of 0 can stand for "no more". Callers
            // feed the result back in until it is 0.
            result = alternative + 1;
        } else {
            end = start + std::strlen(start);
        }
        // With "GFX:" standing for "LOCAL:new/;LOCAL:old/", the path "GFX:a.png" gives
        // "LOCAL:new/a.png" and result 1 for alternative 0, then "LOCAL:old/a.png" and result 0
        // for alternative 1. The outcome is not searched for further aliases.
        const char* rest = path + std::strlen(match->name);
        whole = File_Emit(out, outSize, &used, start, end, upperCase) &&
                File_Emit(out, outSize, &used, rest, rest + std::strlen(rest), upperCase);
    }
    if (!whole) {
        // File_Emit may have written part of the text before it ran out of room; a shortened path
        // could name a different file.
        out[0] = '\0';
    }
    if (fits != nullptr) {
        *fits = whole;
    }
    // When the output is the last-path buffer itself the text is already in place, and memcpy must
    // not be given overlapping areas.
    if (out != file_lastPath) {
        File_CopyText(file_lastPath, sizeof(file_lastPath), out);
    }
    return result;
}

int File_ResolvePath(char* out, size_t outSize, const char* path, int alternative, int upperCase) {
    // This form has no flag for a result that does not fit; the caller sees only an empty text.
    return File_Resolve(out, outSize, path, alternative, upperCase, nullptr);
}

int File_GetDevice(const char* path, int* outDevice) {
    for (int device = 1; device <= FILE_MAX_DEVICES; device++) {
        const FileDevice* record = FileDevice_Get(device);
        // An empty prefix has to be skipped because a comparison over zero characters would match
        // any path. Disabled devices are skipped too, so their prefix counts as unknown.
        if (record->number == 0 || !record->enabled || record->prefix[0] == '\0') {
            continue;
        }
        // Devices are tried in rising number, and case matters. When none matches, *outDevice
        // keeps its old value, which is why callers choose the default themselves.
        if (std::strncmp(record->prefix, path, std::strlen(record->prefix)) == 0) {
            *outDevice = device;
            return 1;
        }
    }
    return 0;
}

const char* File_GetLastPath() { return file_lastPath; }
// The number is stored unchecked; an unknown one shows up only when a path without a device prefix
// is used.
void File_SetDefaultDevice(int device) { file_defaultDevice = device; }
int File_GetDefaultDevice() { return file_defaultDevice; }

/*
File_PickDevice: the device of a resolved path and the name after its prefix;
an unknown number or a device that is not present is fatal, as for File_Open.
*/
static FileDevice* File_PickDevice(const char* resolved, const char* given, const char** outName) {
    // The name returned points into the resolved text, so the caller's buffer must outlive its
    // use.
    int device = 0;
    const char* name = resolved;
    if (File_GetDevice(resolved, &device)) {
        // This relies on device prefixes ending at their colon: "LOCAL:gfx/a.png" yields
        // "gfx/a.png". A prefix without a colon could leave strchr with nothing to find.
        name = std::strchr(resolved, ':') + 1;
    } else {
        device = file_defaultDevice;
    }
    FileDevice* record = FileDevice_Get(device);
    if (record == nullptr) {
        PC_Fatal("Illegal device name in path: \"%s\".", given);
    }
    if (!record->enabled) {
        PC_Fatal("Device not present: %s", record->prefix);
    }
    *outName = name;
    return record;
}

// Answers for the device only, not for the file. One usable alternative is enough, and an unknown
// or disabled device gives 0 here instead of the fatal error of File_PickDevice.
int File_IsDeviceAvailable(const char* path) {
    char resolved[FILE_NAME_MAX];
    int alternative = 0;
    do {
        bool fits = true;
        int next = File_Resolve(resolved, sizeof(resolved), path, alternative, 0, &fits);
        if (!fits) {
            // In a do-while loop, continue jumps to the condition, so the alternative must be
            // advanced first or the same one would be tried forever.
            alternative = next;
            continue;
        }
        int device = 0;
        if (!File_GetDevice(resolved, &device)) {
            device = file_defaultDevice;
        }
        const FileDevice* record = FileDevice_Get(device);
        if (record != nullptr && record->number != 0 && record->enabled) {
            return 1;
        }
        alternative = next;
    } while (alternative != 0);
    return 0;
}

// ---------------------------------------------------------------------------
// Handles

int File_ParseMode(const char* mode) {
    // Only the four exact spellings are known; null and anything else, such as "rb", give 0.
    // File_OpenPath passes that 0 on to the device without testing it.
    if (mode == nullptr) {
        return 0;
    }
    if (std::strcmp(mode, "r") == 0) {
        return FILE_MODE_READ;
    }
    if (std::strcmp(mode, "r+") == 0) {
        return FILE_MODE_UPDATE;
    }
    if (std::strcmp(mode, "w") == 0) {
        return FILE_MODE_WRITE;
    }
    if (std::strcmp(mode, "w+") == 0) {
        return FILE_MODE_READWRITE;
    }
    return 0;
}

/*
File_OpenPath: tries each alternative of the path in turn; the first device
that opens the name gives the handle, whose path field holds the path as
given. An alternative too long for the path buffers names no file; when the
open fails and `report` is set, a warning names the path.
*/
static FileHandle* File_OpenPath(const char* mode, const char* path, bool report) {
    int modeBits = File_ParseMode(mode);
    bool tooLong = false;
    int alternative = 0;
    do {
        bool fits = true;
        int next = File_Resolve(file_openBuffer, sizeof(file_openBuffer), path, alternative, 0, &fits);
        if (!fits) {
            tooLong = true;
            alternative = next;
            continue;
        }
        const char* name;
        FileDevice* record = File_PickDevice(file_openBuffer, path, &name);
        // A path that is only a device prefix leaves an empty name, which is not offered to the
        // device.
        if (name[0] != '\0' && record->open != nullptr) {
            FileHandle* handle = record->open(record->number, name, modeBits);
            if (handle != nullptr) {
                // Later calls on the handle find their device through this number, so it is set
                // before the handle is given out.
                handle->device = record->number;
                handle->failed = 0;  // a device may hand out a handle it used before
                File_CopyText(handle->path, sizeof(handle->path), path);
                return handle;
            }
        }
        alternative = next;
    } while (alternative != 0);
    // The warning comes only after all alternatives have failed; a later one that opens makes an
    // overlong earlier one irrelevant.
    if (tooLong && report) {
        PC_Warning("File path too long (at most %zu characters): %s", FILE_NAME_MAX - 1, path);
    }
    return nullptr;
}

FileHandle* File_Open(const char* mode, const char* path) { return File_OpenPath(mode, path, true); }

// The record is looked up again on each call from the number in the handle. The wrappers below
// treat a missing record or a missing device function as a plain failure value.
static FileDevice* File_DeviceOf(FileHandle* handle) { return FileDevice_Get(handle->device); }

int File_Close(FileHandle* handle) {
    if (handle == nullptr) {
        return 0;
    }
    if (handle == &file_staticHandle) {
        // Clearing async frees the single fallback slot for the next File_LoadAsync. The loaded
        // data is not released here.
        file_staticHandle.async = 0;
        return 1;
    }
    // The failure mark is read before the device's close, since the handle is not used after it.
    // The close runs even after a failed write, and either failure makes the result 0.
    int ok = handle->failed ? 0 : 1;
    FileDevice* record = File_DeviceOf(handle);
    if (record != nullptr && record->close != nullptr && record->close(handle->device, handle) == 0) {
        ok = 0;
    }
    return ok;
}

size_t File_Read(FileHandle* handle, void* buffer, size_t count) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->read != nullptr ? record->read(handle->device, handle, buffer, count) : 0;
}

/*
File_Write: the device's result (0 is a failure). A failed write is
remembered in the handle, so that File_Close reports it even to a writer
that did not look, and nothing after it is written: a file with a hole in
the middle must not look complete.
*/
size_t File_Write(FileHandle* handle, const void* buffer, size_t count) {
    FileDevice* record = File_DeviceOf(handle);
    if (handle->failed) {
        return 0;
    }
    size_t written =
        record != nullptr && record->write != nullptr ? record->write(handle->device, handle, buffer, count) : 0;
    // A request to write nothing may return 0 without being a failure, so only a count above 0
    // sets the mark.
    if (written == 0 && count > 0) {
        handle->failed = 1;
    }
    return written;
}

int File_Seek(FileHandle* handle, int64_t offset, int origin) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->seek != nullptr ? record->seek(handle->device, handle, offset, origin) : 0;
}

int64_t File_Tell(FileHandle* handle) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->tell != nullptr ? record->tell(handle->device, handle) : 0;
}

int64_t File_GetSize(FileHandle* handle) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->size != nullptr ? record->size(handle->device, handle) : 0;
}

int File_Eof(FileHandle* handle) {
    FileDevice* record = File_DeviceOf(handle);
    // Without a device function the answer is "at the end", so that a loop reading until the end
    // can stop.
    return record != nullptr && record->eof != nullptr ? record->eof(handle->device, handle) : 1;
}

int File_GetStatus(FileHandle* handle) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->status != nullptr ? record->status(handle->device, handle) : 0;
}

int File_GetError(FileHandle* handle) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->error != nullptr ? record->error(handle->device, handle) : 0;
}

int File_Control(FileHandle* handle, int code) {
    FileDevice* record = File_DeviceOf(handle);
    return record != nullptr && record->control != nullptr ? record->control(handle->device, handle, code) : 0;
}

// Uses control code 0, the same request File_Load sends to the device after its read.
int File_Sync(FileHandle* handle) { return File_Control(handle, 0); }

int File_VPrintf(FileHandle* handle, const char* format, va_list args) {
    FileDevice* record = File_DeviceOf(handle);
    // Shares the failure mark with File_Write: once either has failed, both write nothing more to
    // this handle and return 0.
    if (record == nullptr || record->vprintf == nullptr || handle->failed) {
        return 0;
    }
    int written = record->vprintf(handle->device, handle, format, args);
    // The runtime's printf gives a negative count when the text was not written.
    if (written < 0) {
        handle->failed = 1;
    }
    return written;
}

int File_Printf(FileHandle* handle, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int written = File_VPrintf(handle, format, args);
    va_end(args);
    return written;
}

// ---------------------------------------------------------------------------
// Whole-file loads

LoadedFile* LoadedFile_Add(const char* path) {
    size_t length = std::strlen(path);
    // Record and name share one block. For "a.txt" that is the record plus 6 bytes, the text
    // starting directly behind the record, so the caller's path need not live on and one free
    // releases both.
    LoadedFile* record = static_cast<LoadedFile*>(Mem_Alloc(alignof(LoadedFile), sizeof(LoadedFile) + length + 1));
    std::memset(record, 0, sizeof(LoadedFile));
    char* text = reinterpret_cast<char*>(record + 1);
    std::memcpy(text, path, length + 1);
    record->name = text;
    List_AddTail(&record->node, &file_loaded);
    return record;
}

void LoadedFile_Remove(LoadedFile* record) {
    // The data pointer is not followed. Callers that own the data must free it themselves, and
    // after this call the record's name is gone as well.
    List_Remove(&record->node);
    Mem_Free(record);
}

int LoadedFile_ForEach(LoadedFileFn callback, void* user) {
    int count = 0;
    ListNode* node = file_loaded.head;
    // The list ends in a node whose ptNext is null; that node is no record and must not reach the
    // callback.
    while (node->ptNext != nullptr) {
        // The next node is fetched before the callback, so the callback may remove the record it
        // is given, but not the one after it.
        ListNode* next = node->ptNext;
        if (callback != nullptr) {
            callback(reinterpret_cast<LoadedFile*>(node), user);
        }
        count++;
        node = next;
    }
    return count;
}

static LoadedFile* File_FindLoaded(const void* data) {
    LIST_FOREACH(node, &file_loaded) {
        LoadedFile* record = reinterpret_cast<LoadedFile*>(node);
        // Only the exact start address matches; a pointer into the middle of a loaded file is not
        // found.
        if (record->data == data) {
            return record;
        }
    }
    return nullptr;
}

void File_CheckLoaded(const void* data) {
    if (File_FindLoaded(data) == nullptr) {
        PC_Fatal("No files loaded at address: %p", data);
    }
}

/*
File_Load: one allocation of exactly the file's size (16-byte aligned, so that
aligned chunk data inside stays aligned in memory, plus a zero byte after the
data for text parsers) filled by one read. An empty file is a valid empty block.
*/
void* File_Load(const char* path, size_t* outSize) {
    // When the open fails, or the size cannot be had, the result is null and *outSize is left as
    // it was.
    FileHandle* handle = File_Open("r", path);
    if (handle == nullptr) {
        return nullptr;
    }
    FileDevice* record = File_DeviceOf(handle);
    int device = handle->device;
    // A device with a map function supplies the data itself, so nothing is allocated or read here.
    // The handle is closed before the data is returned, so the mapping has to stay valid without
    // it until File_Free.
    if (record->map != nullptr) {
        LoadedFile* loaded = LoadedFile_Add(path);
        loaded->device = device;
        size_t size = 0;
        void* data = record->map(device, handle, &size, loaded);
        loaded->data = data;
        loaded->size = size;
        File_Close(handle);
        if (outSize != nullptr) {
            *outSize = size;
        }
        return data;
    }
    int64_t length = record->size != nullptr ? record->size(device, handle) : -1;
    if (length < 0) {
        File_Close(handle);
        return nullptr;
    }
    size_t size = static_cast<size_t>(length);
    // The extra byte also gives an empty file a block of its own: size 0 allocates 1 byte and size
    // 100 allocates 101, with the zero at index 100.
    char* data = static_cast<char*>(Mem_Alloc(16, size + 1));
    data[size] = '\0';
    LoadedFile* loaded = LoadedFile_Add(path);
    loaded->device = device;
    loaded->size = size;
    loaded->data = data;
    // A read result of 0 counts as a failure below, so an empty file must skip the loop or it
    // would use up its attempts and end in the fatal error.
    if (size > 0) {
        int failures = 0;
        while (record->read(device, handle, data, size) == 0) {
            // The tenth failed read is fatal. Before that, each retry asks for the whole size
            // again into the start of the block, so the file position is reset first where the
            // device can seek.
            if (++failures >= FILE_READ_ATTEMPTS) {
                PC_Fatal("Error while reading from file %s", handle->path);
            }
            if (record->seek != nullptr) {
                record->seek(device, handle, 0, 0);
            }
        }
    }
    if (record->control != nullptr) {
        record->control(device, handle, 0);
    }
    // A read that returned something can still have left an error on the handle. The record, the
    // block and the handle are then all given up, and *outSize becomes 0.
    if (record->error != nullptr && record->error(device, handle) != 0) {
        LoadedFile_Remove(loaded);
        Mem_Free(data);
        File_Close(handle);
        if (outSize != nullptr) {
            *outSize = 0;
        }
        return nullptr;
    }
    if (outSize != nullptr) {
        *outSize = size;
    }
    File_Close(handle);
    return data;
}

void File_Free(void* data) {
    LoadedFile* loaded = File_FindLoaded(data);
    if (loaded == nullptr) {
        PC_Fatal("No files loaded at address: %p", data);
    }
    FileDevice* record = FileDevice_Get(loaded->device);
    // The device that loaded the data decides how it is released; Mem_Free is right only for
    // blocks File_Load allocated itself. The record is removed last because the release function
    // receives it.
    if (record != nullptr && record->release != nullptr) {
        record->release(loaded->device, loaded);
    } else {
        Mem_Free(loaded->data);
    }
    LoadedFile_Remove(loaded);
}

FileHandle* File_LoadAsync(const char* path, size_t* outSize) {
    FileHandle* handle = File_Open("r", path);
    if (handle == nullptr) {
        return nullptr;
    }
    FileDevice* record = File_DeviceOf(handle);
    // With an asynchronous device the list record is added before the start, and the caller gets
    // the device's own handle to poll.
    if (record->asyncStart != nullptr) {
        handle->async = 1;
        LoadedFile* loaded = LoadedFile_Add(path);
        loaded->device = handle->device;
        record->asyncStart(handle->device, handle, outSize, loaded);
        return handle;
    }
    // Without one, the open served only to find the device. The handle is closed and File_Load
    // opens the path again, finishing the whole load before this function returns.
    File_Close(handle);
    // There is one fallback handle, so a second load must wait until File_AsyncRelease has cleared
    // async on the first.
    if (file_staticHandle.async) {
        PC_Fatal("Cannot load more than one file at a time asynchronously.");
    }
    size_t size = 0;
    void* data = File_Load(path, &size);
    if (data == nullptr) {
        return nullptr;
    }
    file_staticHandle.device = -1;
    // The data is already there, so the first File_AsyncIsDone answers 1.
    file_staticHandle.done = 1;
    file_staticHandle.async = 1;
    file_staticHandle.size = size;
    file_staticHandle.data = data;
    // Where the file was found (the alternative that opened it), kept with
    // the handle: the last-path buffer is overwritten by the next file access.
    File_CopyText(file_staticHandle.path, sizeof(file_staticHandle.path), file_lastPath);
    if (outSize != nullptr) {
        *outSize = size;
    }
    return &file_staticHandle;
}

int File_AsyncIsDone(FileHandle* handle) {
    // The fallback handle has no device to poll. For other handles, done can change only when the
    // device updates it, so callers should keep calling this function.
    if (handle != &file_staticHandle) {
        FileDevice* record = File_DeviceOf(handle);
        if (record != nullptr && record->asyncPoll != nullptr) {
            record->asyncPoll(handle->device, handle);
        }
    }
    return handle->done;
}

size_t File_AsyncGetSize(FileHandle* handle) {
    // Polls first, so that the size reflects the device's latest progress.
    File_AsyncIsDone(handle);
    return handle->size;
}

// For the fallback handle this only frees the slot; the data remains in the loaded-file list until
// File_Free is called with its address.
void File_AsyncRelease(FileHandle* handle) { File_Close(handle); }

// A query: a path too long for any file answers "not found" without a warning.
int File_Exists(const char* path) {
    // The test is a real open for reading, so a file that is present but cannot be opened also
    // counts as missing.
    FileHandle* handle = File_OpenPath("r", path, false);
    if (handle == nullptr) {
        return 0;
    }
    File_Close(handle);
    return 1;
}

int File_GetTime(const char* path, FileTime* outTime) {
    char resolved[FILE_NAME_MAX];
    int alternative = 0;
    do {
        bool fits = true;
        int next = File_Resolve(resolved, sizeof(resolved), path, alternative, 0, &fits);
        const char* name;
        // When the path does not fit, name stays unset; the null record keeps the condition below
        // from using it.
        FileDevice* record = fits ? File_PickDevice(resolved, path, &name) : nullptr;
        // The device returns 0 for success and so does this function, unlike File_Exists or
        // File_Rename, where 1 means success. The first alternative with a time wins.
        if (record != nullptr && record->fileTime != nullptr && record->fileTime(record->number, outTime, name) == 0) {
            return 0;
        }
        alternative = next;
    } while (alternative != 0);
    outTime->low = 0;
    outTime->high = 0;
    return -1;
}

int File_Delete(const char* path) {
    char resolved[FILE_NAME_MAX];
    int deleted = 0;
    int alternative = 0;
    do {
        bool fits = true;
        int next = File_Resolve(resolved, sizeof(resolved), path, alternative, 0, &fits);
        const char* name;
        FileDevice* record = fits ? File_PickDevice(resolved, path, &name) : nullptr;
        // The loop does not stop at the first success: a file present under two alternatives is
        // deleted from both, and the result is 2.
        if (record != nullptr && record->remove != nullptr && record->remove(record->number, name) == 0) {
            deleted++;
        }
        alternative = next;
    } while (alternative != 0);
    return deleted;
}

int File_Rename(const char* from, const char* to) {
    char resolvedFrom[FILE_NAME_MAX];
    char resolvedTo[FILE_NAME_MAX];
    // Only the first alternative of each path is used. Two buffers are needed because both names
    // point into their resolved texts when the device is called.
    File_ResolvePath(resolvedFrom, sizeof(resolvedFrom), from, 0, 0);
    File_ResolvePath(resolvedTo, sizeof(resolvedTo), to, 0, 0);
    const char* nameFrom;
    const char* nameTo;
    FileDevice* deviceFrom = File_PickDevice(resolvedFrom, from, &nameFrom);
    FileDevice* deviceTo = File_PickDevice(resolvedTo, to, &nameTo);
    // A rename does not move data between devices, so both paths must lead to the same device
    // record. The device's 0 for success is turned into 1 for the caller.
    if (deviceFrom != deviceTo || deviceFrom->rename == nullptr) {
        return 0;
    }
    return deviceFrom->rename(deviceFrom->number, nameFrom, nameTo) == 0;
}

// The name a replacement is written under: the target's name with ".part"
// added, in the same folder, so that the final rename stays within one
// file system. False when the name does not fit.
static bool File_PartName(const char* path, char* out, size_t size) {
    int n = std::snprintf(out, size, "%s.part", path);
    // snprintf returns the length the full text needs without its terminator, so a value equal to
    // size already means it was cut. "abcdef.part" has 11 characters and needs a size of 12.
    return n >= 0 && static_cast<size_t>(n) < size;
}

FileHandle* File_OpenReplacement(const char* path) {
    // The 8 extra bytes hold ".part" and the terminator, so a path of up to FILE_NAME_MAX + 2
    // characters passes this check. The open still applies its own limit to the resolved name.
    char partName[FILE_NAME_MAX + 8];
    if (!File_PartName(path, partName, sizeof(partName))) {
        PC_Warning("File path too long (at most %zu characters): %s", FILE_NAME_MAX - 1, partName);
        return nullptr;
    }
    // A part file left by an earlier failure must not lend its bytes.
    if (File_Exists(partName)) {
        File_Delete(partName);
    }
    // The target itself is not touched yet. The caller writes to this handle and must end with
    // File_CloseReplacement, giving the same path so that the same part name is formed.
    return File_Open("w", partName);
}

int File_CloseReplacement(FileHandle* handle, const char* path, int complete) {
    // A null handle from a failed File_OpenReplacement may be passed straight on; it counts as
    // failure.
    if (handle == nullptr) {
        return 0;
    }
    char partName[FILE_NAME_MAX + 8];
    File_PartName(path, partName, sizeof(partName));
    // File_Close stands first so that it runs even when complete is 0; the other way round the
    // handle would stay open. It also reports earlier failed writes, so it has to precede the
    // rename.
    int ok = File_Close(handle) && complete;
    if (ok && File_Rename(partName, path)) {
        return 1;
    }
    // After an incomplete write, a failed close or a failed rename, the part file is discarded and
    // 0 is returned.
    File_Delete(partName);
    return 0;
}

static FileLoadingPollFn file_loadingPoll;

void File_SetLoadingPoll(FileLoadingPollFn poll) { file_loadingPoll = poll; }

/*
File_PollWhileLoading: hands the text naming the work in progress to the
loading poll, when the program has set one.
*/
void File_PollWhileLoading(const char* text) {
    if (file_loadingPoll != nullptr) {
        file_loadingPoll(text);
    }
}

int File_DirList(const char* directory, DirListFn callback, void* user) {
    char resolved[FILE_NAME_MAX];
    int total = 0;
    int alternative = 0;
    do {
        // Called once per alternative, before the folder is listed, not once per entry.
        File_PollWhileLoading("File_DirList...");
        bool fits = true;
        int next = File_Resolve(resolved, sizeof(resolved), directory, alternative, 0, &fits);
        const char* name;
        // A folder name too long to resolve lists nothing (its empty text would list the game folder).
        FileDevice* record = fits ? File_PickDevice(resolved, directory, &name) : nullptr;
        if (record != nullptr && record->listDir != nullptr) {
            // Counts are added up over all alternatives; a name found in two folders is not merged
            // into one.
            total += record->listDir(record->number, name, callback, user);
        }
        alternative = next;
    } while (alternative != 0);
    return total;
}

// ---------------------------------------------------------------------------
// Names

const char* File_StripDevice(const char* path) {
    int device;
    // Only the prefix of an enabled device is removed. Aliases are not resolved here, and the
    // result points into the given path.
    if (File_GetDevice(path, &device)) {
        return std::strchr(path, ':') + 1;
    }
    return path;
}

const char* File_SplitDevice(const char* path, char* buffer, size_t size) {
    const char* stripped = File_StripDevice(path);
    if (buffer != nullptr) {
        // The copy may be cut to the buffer, while the returned pointer still refers to the full
        // text inside path.
        File_CopyText(buffer, size, stripped);
    }
    return stripped;
}

const char* File_GetFileName(const char* path, char* buffer, size_t size) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; c++) {
        // The colon counts as a separator, so "LOCAL:a.png" gives "a.png". A path that ends in a
        // separator, such as "gfx/", gives an empty name.
        if (*c == '/' || *c == '\\' || *c == ':') {
            name = c + 1;
        }
    }
    if (buffer == nullptr) {
        return name;
    }
    File_CopyText(buffer, size, name);
    return buffer;
}

// ---------------------------------------------------------------------------
// File times

static constexpr uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
// High 1 and low 2 give 4294967298.
uint64_t FileTime_ToU64(FileTime time) { return (static_cast<uint64_t>(time.high) << 32) | time.low; }

FileTime FileTime_FromU64(uint64_t value) {
    return FileTime{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

FileTime FileTime_FromUnix(int64_t seconds, int64_t nanoseconds) {
    // One second is 10,000,000 ticks of 100 ns, and the remainder below 100 ns is dropped: 1 s and
    // 250 ns make 10,000,002.
    int64_t ticks = seconds * 10000000 + nanoseconds / 100;
    // Times before 1970 work too: a negative tick count wraps in the unsigned cast, and the
    // addition wraps it back to a value below the epoch.
    return FileTime_FromU64(FILETIME_UNIX_EPOCH + static_cast<uint64_t>(ticks));
}

FileTime FileTime_Now() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return FileTime_FromUnix(now.tv_sec, now.tv_nsec);
}

// Judges the text alone: no alias is resolved and no file is looked up. An empty path passes, and
// a null one does not.
int File_IsConfinedPath(const char* path, const char* const* devices, int deviceCount) {
    if (path == nullptr) {
        return 0;
    }
    const char* rest = path;
    const char* colon = std::strchr(path, ':');
    if (colon != nullptr) {
        // The length includes the colon, so entries in devices must be written with it, as in
        // "LOCAL:". Case is ignored here, unlike in File_GetDevice, and with no devices given a
        // path with a colon is refused.
        size_t length = static_cast<size_t>(colon - path) + 1;
        bool allowed = false;
        for (int i = 0; i < deviceCount && !allowed; i++) {
            allowed = std::strlen(devices[i]) == length && strncasecmp(path, devices[i], length) == 0;
        }
        if (!allowed) {
            return 0;
        }
        rest = colon + 1;
    }
    // Tested after the device prefix is cut off, so "LOCAL:/x" is refused just like "/x".
    if (rest[0] == '/' || rest[0] == '\\') {
        return 0;
    }
    // A ".." component, between separators or at either end.
    for (const char* p = rest; *p != '\0'; p++) {
        bool atStart = p == rest || p[-1] == '/' || p[-1] == '\\';
        // Only a whole component counts: "a/../b" and a final ".." are refused, while "a..b" and
        // "..." pass. p[2] is read only after two dots, so it is at most the terminator.
        if (atStart && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\')) {
            return 0;
        }
    }
    return 1;
}
