// File system over POSIX: directory streams, stat and mkdir.
#include "platform/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstring>

/*
Plat_ListDirectory: every entry the directory stream gives but the folder
itself and its parent, which no caller wants as a name.
*/
int Plat_ListDirectory(const char* path, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = opendir(path[0] == '\0' ? "." : path);
    if (dir == nullptr) {
        return 0;
    }
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names->emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    return 1;
}

int Plat_PathExists(const char* path) {
    struct stat info;
    return lstat(path, &info) == 0 ? 1 : 0;
}

int Plat_GetFileInfo(const char* path, PlatFileInfo* info) {
    struct stat facts;
    if (stat(path[0] == '\0' ? "." : path, &facts) != 0) {
        return 0;
    }
    info->size = static_cast<uint64_t>(facts.st_size);
    info->isDirectory = S_ISDIR(facts.st_mode) ? 1 : 0;
    info->isRegular = S_ISREG(facts.st_mode) ? 1 : 0;
    info->modifiedSeconds = facts.st_mtim.tv_sec;
    info->modifiedNanoseconds = facts.st_mtim.tv_nsec;
    return 1;
}

int Plat_MakeDirectory(const char* path) { return mkdir(path, 0777) == 0 ? 1 : 0; }

int Plat_SetOwnerOnly(std::FILE* stream) { return fchmod(fileno(stream), S_IRUSR | S_IWUSR) == 0 ? 1 : 0; }
