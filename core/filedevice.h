// File devices: a record of operations that the file layer calls for every
// path whose prefix names the device. Devices are numbered 1 to 4 in the
// order of installation: LOCAL: 1 (the default), REMOTE: 2, RAM: 3.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/file.h"

struct FileDevice {
    int (*install)(const char* prefix);  // the new device number, or -1
    void (*uninstall)(int device);
    FileHandle* (*open)(int device, const char* name, int mode);
    int (*close)(int device, FileHandle* handle);  // non-zero when all written data reached the file
    size_t (*read)(int device, FileHandle* handle, void* buffer, size_t count);  // non-zero on success
    size_t (*write)(int device, FileHandle* handle, const void* buffer, size_t count);
    int (*seek)(int device, FileHandle* handle, int64_t offset, int origin);
    int64_t (*tell)(int device, FileHandle* handle);
    int64_t (*size)(int device, FileHandle* handle);
    int (*eof)(int device, FileHandle* handle);
    void (*reserved)();
    int (*status)(int device, FileHandle* handle);
    int (*error)(int device, FileHandle* handle);
    int (*control)(int device, FileHandle* handle, int code);
    void* (*map)(int device, FileHandle* handle, size_t* outSize, LoadedFile* record);
    int (*listDir)(int device, const char* directory, DirListFn callback, void* user);
    int (*fileTime)(int device, FileTime* outTime, const char* name);  // 0 found, -1 not
    void (*asyncPoll)(int device, FileHandle* handle);
    void (*asyncStart)(int device, FileHandle* handle, size_t* outSize, LoadedFile* record);
    int (*remove)(int device, const char* name);  // 0 when deleted
    void (*release)(int device, LoadedFile* record);
    int (*vprintf)(int device, FileHandle* handle, const char* format, va_list args);
    int (*rename)(int device, const char* from, const char* to);  // 0 when renamed
    int32_t number;   // non-zero once taken
    int32_t enabled;  // only enabled devices are found by prefix
    char prefix[16];
};

using FileDeviceInstallFn = int (*)(const char* prefix);

void PC_RegisterFileDevices();
void PC_UnregisterFileDevices();
int FileDevice_Install(const char* prefix, FileDeviceInstallFn install);
void FileDevice_Uninstall(int device);
int FileDevice_Allocate();
void FileDevice_Release(int device);
const char* FileDevice_GetPrefix(int device);
void FileDevice_SetPrefix(int device, const char* prefix);
// The record of device 1..4, or NULL for any other number.
FileDevice* FileDevice_Get(int device);
// Clears the table and restarts the numbering at 1 (run by File_Init).
void FileDevice_ResetTable();

int FileDevice_InstallLocal(const char* prefix);
// LOCAL: while a reuse scope is open, each folder that a case-insensitive
// name lookup needs is listed from the disk once, not once per lookup (a
// scan that probes many missing files in one folder). Anything the device
// writes, deletes or renames drops the kept listings; the last End drops
// them too. Scopes nest.
void FileDevice_BeginListingReuse();
void FileDevice_EndListingReuse();
int FileDevice_InstallRemote(const char* prefix);
int FileDevice_InstallRam(const char* prefix);

// REMOTE: settings. Disabled, the device does not install (and an installed
// one stops opening). Limits: connect and total time-outs, largest body.
void FileRemote_SetEnabled(int enabled);
int FileRemote_IsEnabled();
void FileRemote_SetLimits(long connectTimeoutMs, long totalTimeoutMs, size_t maxBytes);

// The buffer capacity of the RAM: file open on a handle.
size_t FileRam_GetCapacity(FileHandle* handle);

// One setter per operation slot.
#define FILEDEVICE_SETTER(Name, field) \
    inline void FileDevice_Set##Name(int device, decltype(FileDevice::field) fn) { FileDevice_Get(device)->field = fn; }
FILEDEVICE_SETTER(Install, install)
FILEDEVICE_SETTER(Uninstall, uninstall)
FILEDEVICE_SETTER(Open, open)
FILEDEVICE_SETTER(Close, close)
FILEDEVICE_SETTER(Read, read)
FILEDEVICE_SETTER(Write, write)
FILEDEVICE_SETTER(Seek, seek)
FILEDEVICE_SETTER(Tell, tell)
FILEDEVICE_SETTER(Size, size)
FILEDEVICE_SETTER(Eof, eof)
FILEDEVICE_SETTER(Reserved, reserved)
FILEDEVICE_SETTER(Status, status)
FILEDEVICE_SETTER(Error, error)
FILEDEVICE_SETTER(Control, control)
FILEDEVICE_SETTER(Map, map)
FILEDEVICE_SETTER(ListDir, listDir)
FILEDEVICE_SETTER(FileTime, fileTime)
FILEDEVICE_SETTER(AsyncPoll, asyncPoll)
FILEDEVICE_SETTER(AsyncStart, asyncStart)
FILEDEVICE_SETTER(Delete, remove)
FILEDEVICE_SETTER(Release, release)
FILEDEVICE_SETTER(Printf, vprintf)
FILEDEVICE_SETTER(Rename, rename)
#undef FILEDEVICE_SETTER
