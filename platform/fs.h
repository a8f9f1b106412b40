// File system: folder listings and the facts about one path, for the LOCAL:
// file device. Paths are the host's own ('/' separated; "" is the current
// folder); the device maps the game's names onto them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct PlatFileInfo {
    uint64_t size;
    int isDirectory;
    int isRegular;  // a plain file: not a folder, device, pipe or socket
    int64_t modifiedSeconds;  // since 1970-01-01 UTC
    int64_t modifiedNanoseconds;
};

// The names in a folder, in the order the host gives them, without "." and
// "..". 0 when the folder cannot be opened (names is then left empty).
int Plat_ListDirectory(const char* path, std::vector<std::string>* names);
// 1 when something exists at the path, a dangling link included.
int Plat_PathExists(const char* path);
// The facts about the path, links followed; 0 when there is nothing there.
int Plat_GetFileInfo(const char* path, PlatFileInfo* info);
// Creates one folder (its parent must exist); 1 on success.
int Plat_MakeDirectory(const char* path);
// Makes an open file readable and writable by its owner only; 1 on success.
int Plat_SetOwnerOnly(std::FILE* stream);
// Creates the folder and every missing folder above it, readable by their
// owner only, and checks that files can be made in it; 1 when it can hold
// files, else 0 with the host's reason in *error.
int Plat_MakeWritableFolder(const char* path, std::string* error);
// Where a user's programs keep their data: $XDG_DATA_HOME when it is an
// absolute path, else $HOME/.local/share; 0 when neither is known.
int Plat_GetUserDataFolder(std::string* out);
// The current folder as an absolute path; 0 when it cannot be read.
int Plat_GetCurrentFolder(std::string* out);
