// File layer: paths, aliases and whole-file loads. A path begins with a
// device prefix ("LOCAL:", "REMOTE:", "RAM:") or an alias ("MISSION:") that
// stands for ';'-separated alternative locations; the layer expands aliases,
// picks the device, strips the prefix and hands the rest to the device.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "core/list.h"

constexpr size_t FILE_PATH_MAX = 260;       // an alias's search-path list
// Every resolved path: the open, delete, time and listing buffers, a handle's
// path, resource names and the last-path buffer. A longer path names no file.
constexpr size_t FILE_NAME_MAX = 512;
constexpr int FILE_MAX_ALIASES = 32;
constexpr size_t FILE_ALIAS_NAME_MAX = 16;
constexpr int FILE_MAX_DEVICES = 4;

// Open modes: bit 0 reading, bit 1 writing. "r+" also carries FILE_MODE_KEEP
// so that a device opens an existing file for update instead of emptying it.
enum : int {
    FILE_MODE_READ = 1,
    FILE_MODE_WRITE = 2,
    FILE_MODE_READWRITE = 3,
    FILE_MODE_KEEP = 4,
    FILE_MODE_UPDATE = FILE_MODE_READWRITE | FILE_MODE_KEEP,
};

// A file time: 100-nanosecond intervals since 1601-01-01 UTC as two 32-bit
// words, low word first.
struct FileTime {
    uint32_t low;
    uint32_t high;
};

// The common head of every device's handle.
struct FileHandle {
    int32_t device;
    int32_t done;      // asynchronous loads
    int32_t async;     // an asynchronous load runs on the handle (busy flag of the static handle)
    int32_t failed;    // a write through the handle did not reach its file; File_Close reports it
    size_t size;       // asynchronous loads
    void* data;        // asynchronous loads
    char path[FILE_NAME_MAX];  // the path exactly as given to File_Open
};

struct FileAlias {
    char name[FILE_ALIAS_NAME_MAX];  // including its colon, e.g. "MISSION:"
    char paths[FILE_PATH_MAX];       // alternatives separated by ';'
    int32_t device;                  // 0 marks a free entry
};

// What a directory listing hands to its callback.
struct DirEntry {
    const char* name;      // device prefix, directory, '/', file name
    uint32_t size;         // low 32 bits
    int32_t isDirectory;
};
using DirListFn = int (*)(const DirEntry* entry, void* user);

// One record per file loaded whole, on the loaded-file list; the path text follows the record.
struct LoadedFile {
    ListNode node;
    const char* name;
    int32_t device;
    size_t size;
    int32_t reserved;
    void* data;
};
using LoadedFileFn = void (*)(LoadedFile* record, void* user);

// The loading poll: called while long file work runs (directory listings,
// archive parsing and loading) so that the program can keep its network
// connections answered. The program's start-up sets it; NULL does nothing.
using FileLoadingPollFn = void (*)(const char* text);
void File_SetLoadingPoll(FileLoadingPollFn poll);
void File_PollWhileLoading(const char* text);

void File_Init();
void File_Quit();
int File_IsInitialised();

void File_RegisterAlias(const char* name, const char* paths);

// The player's folder: the fixed alias "PLAYER:" names where the player's
// own files live (options and profiles, save games, the multiplayer
// settings, the logs). It stands for one path of the file layer, "LOCAL:"
// (the game folder) until it is set, and keeps its setting across File_Init
// and File_Quit. An alias registered under the same name comes first.
constexpr const char* FILE_PLAYER_ALIAS = "PLAYER:";
// Sets the path "PLAYER:" stands for (a device prefix and a folder ending in
// '/', e.g. "LOCAL:/home/ada/.local/share/tessavoor/"); NULL or "" restores
// "LOCAL:". 0, and the setting unchanged, when the path is too long for an
// alias or holds the alternatives' separator ';'.
int File_SetPlayerPath(const char* path);
const char* File_GetPlayerPath();
// Whether the player's logs (the warning log, the network logs) are written
// at all; 1 until cleared. Entry points that were not asked for them (the
// tool's file commands, fuzz entries) clear it.
void File_SetPlayerLogs(int keep);
int File_GetPlayerLogs();
void File_RemoveAlias(const char* name);
int File_GetAliasCount();
const FileAlias* File_GetAlias(int index);
// Resolves alternative n of a path into out (outSize bytes, at most
// FILE_NAME_MAX); returns the number of the next alternative, or 0. A result
// that does not fit is left empty, which names no file or resource.
int File_ResolvePath(char* out, size_t outSize, const char* path, int alternative, int upperCase);
int File_GetDevice(const char* path, int* outDevice);
const char* File_GetLastPath();
void File_SetDefaultDevice(int device);
int File_GetDefaultDevice();
int File_IsDeviceAvailable(const char* path);

int File_ParseMode(const char* mode);
FileHandle* File_Open(const char* mode, const char* path);
// 1 when everything written through the handle reached its file, 0 when
// the device reports that some of it did not. After one failed write or
// printf nothing more is written through the handle, and its close is 0.
int File_Close(FileHandle* handle);
size_t File_Read(FileHandle* handle, void* buffer, size_t count);
size_t File_Write(FileHandle* handle, const void* buffer, size_t count);
int File_Seek(FileHandle* handle, int64_t offset, int origin);
int64_t File_Tell(FileHandle* handle);
int64_t File_GetSize(FileHandle* handle);
int File_Eof(FileHandle* handle);
int File_GetStatus(FileHandle* handle);
int File_GetError(FileHandle* handle);
int File_Sync(FileHandle* handle);
// Control codes: 2 flushes the handle's buffered bytes; 3 makes the file
// readable and writable by its owner only (files that hold passwords).
constexpr int FILE_CONTROL_FLUSH = 2;
constexpr int FILE_CONTROL_OWNER_ONLY = 3;
int File_Control(FileHandle* handle, int code);
int File_Printf(FileHandle* handle, const char* format, ...) __attribute__((format(printf, 2, 3)));
int File_VPrintf(FileHandle* handle, const char* format, va_list args);

// Loads a whole file into one 16-byte aligned block followed by one zero
// byte (not counted in the size); NULL when the file exists nowhere.
void* File_Load(const char* path, size_t* outSize);
void File_Free(void* data);
// Without a device of its own for it, the file is loaded at once into one
// static handle, whose path is the resolved path the file was found at.
FileHandle* File_LoadAsync(const char* path, size_t* outSize);
int File_AsyncIsDone(FileHandle* handle);
size_t File_AsyncGetSize(FileHandle* handle);
// Frees the static handle of a synchronous fallback, or closes a device handle.
void File_AsyncRelease(FileHandle* handle);
int File_Exists(const char* path);
int File_GetTime(const char* path, FileTime* outTime);
// Deletes the file in every alternative that has it; returns how many went.
int File_Delete(const char* path);
int File_DirList(const char* directory, DirListFn callback, void* user);
// Renames a file within one device, replacing the target; 1 on success. The
// first alternative of each path is used.
int File_Rename(const char* from, const char* to);
// Writing a file whole: File_OpenReplacement opens "PATH.part" beside the
// target (a part file left by an earlier failure is removed first), and
// File_CloseReplacement closes it and renames it over the target only when
// the writer says it is complete and every write and the close succeeded;
// otherwise the part file is removed and the target is as it was. The close
// gives 1 when the target now holds what was written, 0 otherwise (a null
// handle gives 0).
FileHandle* File_OpenReplacement(const char* path);
int File_CloseReplacement(FileHandle* handle, const char* path, int complete);
void File_CheckLoaded(const void* data);

LoadedFile* LoadedFile_Add(const char* path);
void LoadedFile_Remove(LoadedFile* record);
int LoadedFile_ForEach(LoadedFileFn callback, void* user);

const char* File_StripDevice(const char* path);
const char* File_SplitDevice(const char* path, char* buffer, size_t size);
const char* File_GetFileName(const char* path, char* buffer, size_t size);

// File times as one 64-bit count, and from POSIX seconds and nanoseconds.
uint64_t FileTime_ToU64(FileTime time);
FileTime FileTime_FromU64(uint64_t value);
FileTime FileTime_FromUnix(int64_t seconds, int64_t nanoseconds);
FileTime FileTime_Now();

// 1 when a path taken from level data stays inside the game's own folders:
// no ".." component, not absolute, and either no device or one of the
// `devices` (names with their colon, compared without regard to case).
// Paths that fail are refused by the callers that write or run them.
int File_IsConfinedPath(const char* path, const char* const* devices, int deviceCount);
