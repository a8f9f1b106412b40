// File system over POSIX: directory streams, stat and mkdir; the user's data
// folder from the environment.
#include "platform/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

/*
Plat_MakeWritableFolder: mkdir for each missing folder on the way, mode 0700
as the data-folder convention asks; then a probe file made and removed, since
permissions alone do not tell (a read-only mount, a full quota, a superuser).
*/
int Plat_MakeWritableFolder(const char* path, std::string* error) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder.empty()) {
        *error = "no folder named";
        return 0;
    }
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        struct stat facts;
        if (stat(part.c_str(), &facts) != 0) {
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                *error = "cannot create " + part + ": " + std::strerror(errno);
                return 0;
            }
        } else if (!S_ISDIR(facts.st_mode)) {
            *error = part + " is not a folder";
            return 0;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    std::string probe = folder + "/.tessavoor-probe-" + std::to_string(static_cast<long>(getpid()));
    FILE* file = std::fopen(probe.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write in " + folder + ": " + std::strerror(errno);
        return 0;
    }
    std::fclose(file);
    std::remove(probe.c_str());
    return 1;
}

int Plat_GetUserDataFolder(std::string* out) {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        *out = data;
        return 1;
    }
    // A relative XDG_DATA_HOME is to be ignored, as the convention says.
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        *out = std::string(home) + "/.local/share";
        return 1;
    }
    return 0;
}

int Plat_GetCurrentFolder(std::string* out) {
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr) {
        return 0;
    }
    *out = buffer;
    return 1;
}
