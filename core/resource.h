// Resource manager: every data file is reached by a resource name. A name is
// loaded once and shared; an archive ("RESOURCE" or a KZFF container of form
// IRES) registers each member under its own name; resources may also be
// registered straight from memory. Names are stored after alias expansion,
// with '/' separators and upper-cased.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "core/list.h"

constexpr size_t RESOURCE_NAME_MAX = 512;
constexpr uint32_t RESOURCE_BUCKETS = 10000;
constexpr int RESOURCE_POOL_BLOCK = 1024;

enum ResourceKind : int32_t {
    RESOURCE_ARCHIVE = 0,
    RESOURCE_MEMBER = 1,
    RESOURCE_WHOLE_FILE = 2,
    RESOURCE_STATIC = 3,
    RESOURCE_NAME_LIST = 4,
};

struct ResourceNode {
    ListNode node;        // resource list, in order of registration
    PoolNode owner;       // link on the archive's member list; data points back here
    ListHeader members;   // an archive's members (their owner links)
    uint32_t hash;
    int32_t kind;
    size_t size;
    int32_t used;
    int32_t created;      // 1 at creation
    void* data;
    char name[RESOURCE_NAME_MAX];
    const char* sourceName;  // the member's DBUG text, else NULL
    FileTime time;
};

// What Resource_ForEach hands to its callback.
struct ResourceInfo {
    const char* name;
    const char* sourceName;
    int32_t kind;
    size_t size;
    void* data;
    int32_t used;
};
using ResourceForEachFn = void (*)(const ResourceInfo* info, void* user);

void Resource_Init();
void Resource_Quit();
void Resource_FreeAll();
uint32_t Resource_Hash(const char* name);
int Resource_Find(const char* name, ResourceNode** outNode);
int Resource_Exists(const char* name);
void* Resource_Load(const char* name, size_t* outSize);
void* Resource_ParseFile(void* data, size_t size, const char* name);
ResourceNode* Resource_AddNode(const char* name, const char* sourceName, void* data, size_t size, int kind,
                               const FileTime* time);
ResourceNode* Resource_AddStatic(const char* name, const void* data, size_t size);
void Resource_Free(const char* name);
void Resource_FreeByData(const void* data);
void Resource_FreeAny(const char* name);
void Resource_FreeNode(ResourceNode* node);
int Resource_GetFileTime(const char* name, FileTime* outTime);
int Resource_CompareFileTime(const FileTime* a, const FileTime* b);
const char* Resource_GetFilenameByPointer(const void* data);
const char* Resource_GetOriginalFilename(const char* name);
int Resource_DirList(const char* directory, DirListFn callback, void* user);
// From first (NULL: the start of the list) along the resource list; returns the count.
int Resource_ForEach(ResourceNode* first, ResourceForEachFn callback, void* user);
FileHandle* Resource_LoadAsync(const char* name, size_t* outSize);
int Resource_AsyncIsDone(FileHandle* record);
size_t Resource_AsyncGetSize(FileHandle* record);
void* Resource_AsyncFinish(FileHandle* record);
int Resource_Count();
// Calls back for each member of a registered archive; returns their number, or -1
// when the name is not a registered archive.
int Resource_ForEachMember(const char* archiveName, ResourceForEachFn callback, void* user);
