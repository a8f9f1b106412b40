// LOCAL: the disk through the runtime's buffered streams. The game folder is
// the current directory; each path component is looked up case-insensitively
// when the exact name does not exist (the data names files in any case), and
// '\' is accepted as a separator. Directory listings come sorted by name.
#include <strings.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/filedevice.h"
#include "core/pc_error.h"
#include "platform/fs.h"

namespace {

constexpr int LOCAL_HANDLES = 16;
constexpr int LOCAL_READ_ATTEMPTS = 10;

struct LocalHandle {
    FileHandle head;
    FILE* stream;
    int32_t error;   // always 0
    int32_t status;  // always 0
    int32_t mode;
    int32_t inUse;
};

LocalHandle local_handles[LOCAL_HANDLES];

LocalHandle* Local_Cast(FileHandle* handle) { return reinterpret_cast<LocalHandle*>(handle); }

bool Local_Exists(const std::string& path) { return Plat_PathExists(path.c_str()) != 0; }

// Folder listings kept while a reuse scope is open (see FileDevice_BeginListingReuse);
// any change this device makes on the disk drops them.
int local_reuseDepth = 0;
std::map<std::string, std::pair<bool, std::vector<std::string>>> local_listings;

bool Local_ListForLookup(const std::string& parent, std::vector<std::string>* names) {
    if (local_reuseDepth == 0) {
        return Plat_ListDirectory(parent.c_str(), names);
    }
    auto found = local_listings.find(parent);
    if (found == local_listings.end()) {
        std::pair<bool, std::vector<std::string>> listing;
        listing.first = Plat_ListDirectory(parent.c_str(), &listing.second);
        found = local_listings.emplace(parent, std::move(listing)).first;
    }
    *names = found->second.second;
    return found->second.first;
}

void Local_ForgetListings() { local_listings.clear(); }

/*
Local_MapPath: the on-disk path of a device name. Each component that does not
exist as written is looked up case-insensitively in its parent directory;
from the first component found nowhere on, the rest is kept as written (a
file or folders about to be created).
*/
std::string Local_MapPath(const char* name) {
    std::string path;
    const char* c = name;
    if (*c == '/' || *c == '\\') {
        path.push_back('/');
        while (*c == '/' || *c == '\\') {
            c++;
        }
    }
    bool missing = false;
    while (*c != '\0') {
        const char* end = c;
        while (*end != '\0' && *end != '/' && *end != '\\') {
            end++;
        }
        std::string component(c, end);
        c = end;
        while (*c == '/' || *c == '\\') {
            c++;
        }
        if (component.empty()) {
            continue;
        }
        std::string parent = path;
        std::string candidate = path;
        if (!candidate.empty() && candidate.back() != '/') {
            candidate += '/';
        }
        candidate += component;
        if (!missing && !Local_Exists(candidate) && component != "." && component != "..") {
            missing = true;
            std::vector<std::string> names;
            if (Local_ListForLookup(parent, &names)) {
                std::vector<std::string> matches;
                for (const std::string& entryName : names) {
                    if (strcasecmp(entryName.c_str(), component.c_str()) == 0) {
                        matches.push_back(entryName);
                    }
                }
                if (!matches.empty()) {
                    // Several names that differ only in case: take the first in sorted order.
                    std::sort(matches.begin(), matches.end());
                    candidate.resize(candidate.size() - component.size());
                    candidate += matches.front();
                    missing = false;
                }
            }
        }
        path = candidate;
    }
    return path;
}

bool Local_IsDirectory(const std::string& path) {
    PlatFileInfo info;
    return Plat_GetFileInfo(path.c_str(), &info) && info.isDirectory;
}

// Creates every missing folder above the file of path.
void Local_CreateDirectories(const std::string& path) {
    Local_ForgetListings();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) {
        return;
    }
    std::string directory = path.substr(0, slash);
    if (Local_IsDirectory(directory)) {
        return;
    }
    Local_CreateDirectories(directory);
    Plat_MakeDirectory(directory.c_str());
}

FileHandle* Local_Open(int device, const char* name, int mode) {
    LocalHandle* handle = nullptr;
    for (LocalHandle& candidate : local_handles) {
        if (!candidate.inUse) {
            handle = &candidate;
            break;
        }
    }
    if (handle == nullptr) {
        return nullptr;
    }
    std::string path = Local_MapPath(name);
    const char* streamMode;
    switch (mode) {
        case FILE_MODE_READ:
            streamMode = "rb";
            break;
        case FILE_MODE_WRITE:
            Local_CreateDirectories(path);
            streamMode = "wb";
            break;
        case FILE_MODE_READWRITE:
            Local_CreateDirectories(path);
            streamMode = "w+b";
            break;
        case FILE_MODE_UPDATE:
            // "r+" updates an existing file; it must not empty it.
            streamMode = "r+b";
            break;
        default:
            PC_Fatal("Illegal openmode (%X) for file %s.", static_cast<unsigned>(mode), name);
    }
    // A folder opens as a stream here but reads nothing: it is not a file.
    if (Local_IsDirectory(path)) {
        return nullptr;
    }
    FILE* stream = std::fopen(path.c_str(), streamMode);
    if (mode != FILE_MODE_READ) {
        Local_ForgetListings();  // the file may be new
    }
    if (stream == nullptr) {
        return nullptr;
    }
    std::memset(handle, 0, sizeof(*handle));
    handle->stream = stream;
    handle->mode = mode;
    handle->inUse = 1;
    return &handle->head;
}

/*
Local_Close: 0 when the stream had a write error or its buffered bytes
could not be written out (a full disk, a file-size limit), so that a
writer learns that its file is incomplete.
*/
int Local_Close(int device, FileHandle* file) {
    LocalHandle* handle = Local_Cast(file);
    handle->inUse = 0;
    int ok = 1;
    if (handle->stream != nullptr) {
        if (std::ferror(handle->stream)) {
            ok = 0;
        }
        if (std::fclose(handle->stream) != 0) {
            ok = 0;
        }
        handle->stream = nullptr;
    }
    return ok;
}

/*
Local_Read: the whole count or nothing (1 or 0). A failure before the end of
the stream is tried again, up to 10 attempts; at the end it fails at once.
*/
size_t Local_Read(int device, FileHandle* file, void* buffer, size_t count) {
    LocalHandle* handle = Local_Cast(file);
    size_t total = 0;
    for (int attempt = 0; attempt < LOCAL_READ_ATTEMPTS; attempt++) {
        total += std::fread(static_cast<char*>(buffer) + total, 1, count - total, handle->stream);
        if (total == count) {
            return 1;
        }
        if (std::feof(handle->stream)) {
            return 0;
        }
        std::clearerr(handle->stream);
    }
    return 0;
}

size_t Local_Write(int device, FileHandle* file, const void* buffer, size_t count) {
    return std::fwrite(buffer, 1, count, Local_Cast(file)->stream) == count ? 1 : 0;
}

int Local_Seek(int device, FileHandle* file, int64_t offset, int origin) {
    int whence;
    switch (origin) {
        case 0:
            whence = SEEK_SET;
            break;
        case 1:
            whence = SEEK_CUR;
            break;
        case 2:
            whence = SEEK_END;
            break;
        default:
            PC_Fatal("Unkown seek origin");
    }
    fseeko(Local_Cast(file)->stream, static_cast<off_t>(offset), whence);
    return 0;
}

int64_t Local_Tell(int device, FileHandle* file) { return ftello(Local_Cast(file)->stream); }

int64_t Local_Size(int device, FileHandle* file) {
    FILE* stream = Local_Cast(file)->stream;
    off_t position = ftello(stream);
    fseeko(stream, 0, SEEK_END);
    off_t size = ftello(stream);
    fseeko(stream, position, SEEK_SET);
    return size;
}

int Local_Eof(int device, FileHandle* file) { return std::feof(Local_Cast(file)->stream) ? 1 : 0; }
int Local_Status(int device, FileHandle* file) { return Local_Cast(file)->status; }
int Local_Error(int device, FileHandle* file) { return Local_Cast(file)->error; }

int Local_Control(int device, FileHandle* file, int code) {
    if (code == FILE_CONTROL_OWNER_ONLY) {
        return Plat_SetOwnerOnly(Local_Cast(file)->stream) ? 0 : -1;
    }
    return code == FILE_CONTROL_FLUSH ? std::fflush(Local_Cast(file)->stream) : 0;
}

/*
Local_ListDir: every entry of the folder whose name does not begin with '.',
sorted by name, as prefix + directory + '/' + name.
*/
int Local_ListDir(int device, const char* directory, DirListFn callback, void* user) {
    std::string path = Local_MapPath(directory);
    std::vector<std::string> names;
    if (!Plat_ListDirectory(path.c_str(), &names)) {
        return 0;
    }
    // Hidden entries are not listed.
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == '.'; }),
                names.end());
    std::sort(names.begin(), names.end());
    std::string prefix = std::string(FileDevice_GetPrefix(device)) + directory;
    if (!prefix.empty() && directory[0] != '\0' && prefix.back() != '/' && prefix.back() != '\\') {
        prefix += '/';
    }
    int count = 0;
    for (const std::string& entryName : names) {
        std::string full = path.empty() ? entryName : path + "/" + entryName;
        PlatFileInfo info;
        if (!Plat_GetFileInfo(full.c_str(), &info)) {
            continue;
        }
        std::string shown = prefix + entryName;
        DirEntry entry{shown.c_str(), static_cast<uint32_t>(info.size), info.isDirectory};
        if (callback != nullptr) {
            callback(&entry, user);
        }
        count++;
    }
    return count;
}

int Local_FileTime(int device, FileTime* outTime, const char* name) {
    PlatFileInfo info;
    std::string path = Local_MapPath(name);
    if (!Plat_GetFileInfo(path.c_str(), &info) || info.isDirectory) {
        outTime->low = 0;
        outTime->high = 0;
        return -1;
    }
    *outTime = FileTime_FromUnix(info.modifiedSeconds, info.modifiedNanoseconds);
    return 0;
}

int Local_Delete(int device, const char* name) {
    std::string path = Local_MapPath(name);
    if (Local_IsDirectory(path)) {
        return -1;
    }
    int result = std::remove(path.c_str()) == 0 ? 0 : -1;
    Local_ForgetListings();
    return result;
}

int Local_Rename(int device, const char* from, const char* to) {
    std::string source = Local_MapPath(from);
    std::string target = Local_MapPath(to);
    if (Local_IsDirectory(source)) {
        return -1;
    }
    // Only a regular file is replaced: renaming over a device, a pipe or a
    // folder would put a file in its place instead of writing to it.
    PlatFileInfo info;
    if (Plat_GetFileInfo(target.c_str(), &info) && !info.isRegular) {
        return -1;
    }
    int result = std::rename(source.c_str(), target.c_str()) == 0 ? 0 : -1;
    Local_ForgetListings();
    return result;
}

int Local_VPrintf(int device, FileHandle* file, const char* format, va_list args) {
    return std::vfprintf(Local_Cast(file)->stream, format, args);
}

// Streams still open at shutdown are closed so that no descriptor outlives the layer.
void Local_Uninstall(int device) {
    for (LocalHandle& handle : local_handles) {
        if (handle.inUse) {
            Local_Close(device, &handle.head);
        }
    }
}

}  // namespace

void FileDevice_BeginListingReuse() { local_reuseDepth++; }

void FileDevice_EndListingReuse() {
    if (local_reuseDepth > 0 && --local_reuseDepth == 0) {
        Local_ForgetListings();
    }
}

int FileDevice_InstallLocal(const char* prefix) {
    int device = FileDevice_Allocate();
    if (device == 0) {
        return -1;
    }
    FileDevice* record = FileDevice_Get(device);
    record->uninstall = Local_Uninstall;
    record->open = Local_Open;
    record->close = Local_Close;
    record->read = Local_Read;
    record->write = Local_Write;
    record->seek = Local_Seek;
    record->tell = Local_Tell;
    record->size = Local_Size;
    record->eof = Local_Eof;
    record->status = Local_Status;
    record->error = Local_Error;
    record->control = Local_Control;
    record->listDir = Local_ListDir;
    record->fileTime = Local_FileTime;
    record->remove = Local_Delete;
    record->vprintf = Local_VPrintf;
    record->rename = Local_Rename;
    FileDevice_SetPrefix(device, prefix);
    for (LocalHandle& handle : local_handles) {
        handle.inUse = 0;
        handle.stream = nullptr;
    }
    return device;
}
