// REMOTE: read-only files fetched over http or https. The whole body is
// fetched at open, so that size, seek and tell work on the bytes in memory.
// A setting turns the device off; fetches have connect and total time-outs
// and a size cap, since any path text of the data can name a URL.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/commandline.h"
#include "core/filedevice.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "platform/net.h"

namespace {

constexpr int REMOTE_HANDLES = 16;

struct RemoteHandle {
    FileHandle head;
    unsigned char* body;  // the fetched bytes (the request of this device)
    size_t length;
    int32_t shortRead;
    int32_t status;  // always 0
    int32_t mode;
    size_t position;
    int32_t inUse;
};

RemoteHandle remote_handles[REMOTE_HANDLES];
int remote_enabled = 1;
PlatHttpLimits remote_limits = {5000, 30000, 64u * 1024u * 1024u};

RemoteHandle* Remote_Cast(FileHandle* handle) { return reinterpret_cast<RemoteHandle*>(handle); }

FileHandle* Remote_Open(int device, const char* name, int mode) {
    if (!remote_enabled) {
        return nullptr;
    }
    RemoteHandle* handle = nullptr;
    for (RemoteHandle& candidate : remote_handles) {
        if (!candidate.inUse) {
            handle = &candidate;
            break;
        }
    }
    if (handle == nullptr) {
        return nullptr;
    }
    std::vector<unsigned char> body;
    char error[256];
    if (!Plat_HttpGet(name, remote_limits, &body, error, sizeof(error))) {
        PC_DebugPrintf("REMOTE: %s: %s\n", name, error);
        return nullptr;
    }
    std::memset(handle, 0, sizeof(*handle));
    handle->body = static_cast<unsigned char*>(Mem_Alloc(16, body.size() + 1));
    if (!body.empty()) {
        std::memcpy(handle->body, body.data(), body.size());
    }
    handle->length = body.size();
    handle->mode = mode;
    handle->inUse = 1;
    return &handle->head;
}

int Remote_Close(int device, FileHandle* file) {
    RemoteHandle* handle = Remote_Cast(file);
    Mem_Free(handle->body);
    handle->body = nullptr;
    handle->inUse = 0;
    return 1;
}

// Up to count bytes; fewer than asked sets the short-read flag. Gives the bytes read.
size_t Remote_Read(int device, FileHandle* file, void* buffer, size_t count) {
    RemoteHandle* handle = Remote_Cast(file);
    size_t n = std::min(count, handle->length - handle->position);
    if (n > 0) {
        std::memcpy(buffer, handle->body + handle->position, n);
    }
    if (n < count) {
        handle->shortRead = 1;
    }
    handle->position += n;
    return n;
}

size_t Remote_Write(int device, FileHandle* file, const void* buffer, size_t count) {
    PC_Fatal("UNABLE TO WRITE TO FILE");
}

int Remote_Seek(int device, FileHandle* file, int64_t offset, int origin) {
    RemoteHandle* handle = Remote_Cast(file);
    int64_t length = static_cast<int64_t>(handle->length);
    int64_t position;
    switch (origin) {
        case 0:
            position = offset;
            break;
        case 1:
            position = static_cast<int64_t>(handle->position) + offset;
            break;
        case 2:
            position = length + offset;
            break;
        default:
            return 0;
    }
    handle->position = static_cast<size_t>(std::clamp<int64_t>(position, 0, length));
    return 0;
}

int64_t Remote_Tell(int device, FileHandle* file) { return static_cast<int64_t>(Remote_Cast(file)->position); }
int64_t Remote_Size(int device, FileHandle* file) { return static_cast<int64_t>(Remote_Cast(file)->length); }
int Remote_Eof(int device, FileHandle* file) {
    return Remote_Cast(file)->position >= Remote_Cast(file)->length ? 1 : 0;
}
int Remote_Status(int device, FileHandle* file) { return Remote_Cast(file)->status; }
int Remote_Error(int device, FileHandle* file) { return Remote_Cast(file)->shortRead; }
int Remote_Control(int device, FileHandle* file, int code) { return 0; }

void Remote_Uninstall(int device) {
    for (RemoteHandle& handle : remote_handles) {
        if (handle.inUse) {
            Remote_Close(device, &handle.head);
        }
    }
    Plat_HttpShutdown();
}

void Remote_SwitchOff(const char* value) { remote_enabled = 0; }

}  // namespace

void FileRemote_SetEnabled(int enabled) { remote_enabled = enabled ? 1 : 0; }
int FileRemote_IsEnabled() { return remote_enabled; }

void FileRemote_SetLimits(long connectTimeoutMs, long totalTimeoutMs, size_t maxBytes) {
    remote_limits.connectTimeoutMs = connectTimeoutMs;
    remote_limits.totalTimeoutMs = totalTimeoutMs;
    remote_limits.maxBytes = maxBytes;
}

/*
FileDevice_InstallRemote: takes its number first, so that RAM: stays device 3
when this one cannot start (switched off with "NoRemote", or no HTTP client).
*/
int FileDevice_InstallRemote(const char* prefix) {
    int device = FileDevice_Allocate();
    if (device == 0) {
        return -1;
    }
    CommandLine_ParseStoredSwitch(Remote_SwitchOff, "NoRemote");
    if (!remote_enabled || !Plat_HttpInit()) {
        return -1;
    }
    FileDevice* record = FileDevice_Get(device);
    record->uninstall = Remote_Uninstall;
    record->open = Remote_Open;
    record->close = Remote_Close;
    record->read = Remote_Read;
    record->write = Remote_Write;
    record->seek = Remote_Seek;
    record->tell = Remote_Tell;
    record->size = Remote_Size;
    record->eof = Remote_Eof;
    record->status = Remote_Status;
    record->error = Remote_Error;
    record->control = Remote_Control;
    FileDevice_SetPrefix(device, prefix);
    for (RemoteHandle& handle : remote_handles) {
        handle.inUse = 0;
        handle.body = nullptr;
    }
    return device;
}
