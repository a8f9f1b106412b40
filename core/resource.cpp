// Resource manager and the two archive readers.
#include "core/resource.h"

#include <cstdio>
#include <cstring>

#include "core/byteorder.h"
#include "core/hash.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"

// Keeps a registry of named data blocks and hands out shared pointers to them. A lookup resolves
// the name and asks res_table. On a miss, a load reads the file, and Resource_ParseFile decides by
// its first bytes whether to register an archive with its members or one plain file. Nodes come
// from res_pool and are linked on res_list in order of registration, while members point into the
// archive's buffer and must not outlive it. Resource_Init must run before names are registered or
// looked up.
static BlockPool res_pool;
static ListHeader res_list;
static HashTable res_table;
static FileHandle res_asyncRecord;  // the record of an asynchronous load of a registered name
// Guards Resource_Quit and Resource_Count, which may be called while the list, table and pool are
// not set up.
static int res_initialised;

static constexpr char RES_MAGIC[8] = {'R', 'E', 'S', 'O', 'U', 'R', 'C', 'E'};
// The number of entries is read at byte 8, right after the magic, and the first entry starts at
// byte 32.
static constexpr size_t RES_HEADER = 32;
// The data size is read at offset 4 of an entry and the name length at offset 8; the name itself
// follows at offset 12.
static constexpr size_t RES_ENTRY_HEADER = 12;
static constexpr size_t RES_ALIGN = 32;

// IRES and DBUG are compared with the form of a container, the four names below with the id of a
// chunk.
static constexpr uint32_t IRES_FORM = KZFF_FourCC("IRES");
static constexpr uint32_t DBUG_FORM = KZFF_FourCC("DBUG");
static constexpr uint32_t NAME_ID = KZFF_FourCC("NAME");
static constexpr uint32_t BODY_ID = KZFF_FourCC("BODY");
static constexpr uint32_t CSTR_ID = KZFF_FourCC("CSTR");
static constexpr uint32_t PATH_ID = KZFF_FourCC("PATH");

void Resource_Init() {
    Pool_Init(&res_pool, alignof(ResourceNode), sizeof(ResourceNode), RESOURCE_POOL_BLOCK, RESOURCE_POOL_BLOCK);
    Pool_SetName(&res_pool, "Resource nodes");
    List_Init(&res_list);
    HashTable_Init(&res_table, Hash_String, HashTable_CompareString, nullptr, 1, RESOURCE_BUCKETS);
    std::memset(&res_asyncRecord, 0, sizeof(res_asyncRecord));
    res_asyncRecord.device = -1;
    res_initialised = 1;
}

void Resource_Quit() {
    if (!res_initialised) {
        return;
    }
    // Freeing the nodes removes their table keys and returns them to the pool, so it has to come
    // before the table is cleared and the pool released.
    Resource_FreeAll();
    HashTable_Clear(&res_table);
    Pool_Release(&res_pool);
    res_initialised = 0;
}

void Resource_FreeAll() {
    // Takes the head afresh on each round instead of following links, because freeing an archive
    // also frees its members, and a saved next link could belong to one of them.
    while (!List_IsEmpty(&res_list)) {
        // The list link is the first field of ResourceNode, so its address is also that of the
        // node. Links on a member list need the data pointer of PoolNode instead.
        Resource_FreeNode(reinterpret_cast<ResourceNode*>(res_list.head));
    }
}

// Resource_Count: 0 before the manager starts (its list is not yet set up).
int Resource_Count() { return res_initialised ? List_Count(&res_list) : 0; }

uint32_t Resource_Hash(const char* name) { return Hash_String(RESOURCE_BUCKETS, name); }

/*
Resource_Find: each alternative of the name, upper-cased, is looked up; the
first hit wins.
*/
int Resource_Find(const char* name, ResourceNode** outNode) {
    char resolved[RESOURCE_NAME_MAX];
    int alternative = 0;
    do {
        // Returns the alternative to try next; 0 ends the loop.
        int next = File_ResolvePath(resolved, sizeof(resolved), name, alternative, 1);
        // An empty result is a name too long to resolve: no resource has it.
        ResourceNode* node =
            resolved[0] != '\0' ? static_cast<ResourceNode*>(HashTable_Lookup(&res_table, resolved)) : nullptr;
        if (node != nullptr) {
            if (outNode != nullptr) {
                *outNode = node;
            }
            return 1;
        }
        alternative = next;
    } while (alternative != 0);
    // outNode is left as it was, so callers may read it only after a result of 1.
    return 0;
}

// A registered name exists even with no file behind it, as with archive members and static data.
int Resource_Exists(const char* name) { return Resource_Find(name, nullptr) ? 1 : File_Exists(name); }

/*
Resource_AddNode: NULL when the name is registered already, or when it is too
long to resolve (it could never be found again).
*/
ResourceNode* Resource_AddNode(const char* name, const char* sourceName, void* data, size_t size, int kind,
                               const FileTime* time) {
    // This tries every alternative, while the node is stored under alternative 0 only. A name that
    // reaches a registered resource through a later alternative is therefore refused too.
    if (Resource_Find(name, nullptr)) {
        return nullptr;
    }
    char resolved[RESOURCE_NAME_MAX];
    File_ResolvePath(resolved, sizeof(resolved), name, 0, 1);
    if (resolved[0] == '\0') {
        return nullptr;
    }
    ResourceNode* node = static_cast<ResourceNode*>(Pool_Alloc(&res_pool));
    // Zeroing leaves the time at 0 when none is passed, and the owner link null, which
    // Resource_FreeNode tests for nodes outside an archive.
    std::memset(node, 0, sizeof(ResourceNode));
    std::memcpy(node->name, resolved, sizeof(node->name));
    node->sourceName = sourceName;
    // A node registered without data points to itself; Resource_DirList tests for this before it
    // reads any text.
    node->data = data != nullptr ? data : node;
    node->size = size;
    node->kind = kind;
    // Stays 0 for an archive member until Resource_Load returns it, while files and archives are
    // set to 1 as they are parsed.
    node->used = 0;
    node->created = 1;
    node->hash = Resource_Hash(node->name);
    List_Init(&node->members);
    // Leads from the owner link back to the node, since that link does not lie at the node's
    // start.
    node->owner.data = node;
    List_AddTail(&node->node, &res_list);
    if (time != nullptr) {
        node->time = *time;
    }
    HashTable_Insert(&res_table, node->name, node);
    return node;
}

// The data of a static resource is never written or freed here.
ResourceNode* Resource_AddStatic(const char* name, const void* data, size_t size) {
    return Resource_AddNode(name, nullptr, const_cast<void*>(data), size, RESOURCE_STATIC, nullptr);
}

static void Resource_AddMember(ResourceNode* archive, ResourceNode* member) {
    // The member stays on res_list too, so it is found like other resources; this second link lets
    // the archive take it along when it is freed.
    List_AddTail(&member->owner.node, &archive->members);
}

// Callers rely on this not returning: the checks that call it have no return of their own.
[[noreturn]] static void Resource_FileError(const char* name) { PC_Fatal("Error in resource file: '%s'", name); }

// ---------------------------------------------------------------------------
// "RESOURCE" archives

static uint64_t Resource_RoundUp(uint64_t value, uint64_t alignment) {
    // Gives the next multiple of alignment, or value itself when it is one already: with 32, 21
    // becomes 32, while 0 and 32 stay as they are.
    return (value + alignment - 1) / alignment * alignment;
}

/*
Resource_ReadResourceArchive: the entries in file order. Every count, size
and name length is checked against the image before anything is registered
(checking pass), so a lying header registers nothing.
*/
static void Resource_ReadResourceArchive(ResourceNode* archive, const uint8_t* image, size_t size,
                                         const FileTime* time, const char* fileName, bool registering) {
    // The count at byte 8 may be read only once the header is known to be there.
    if (size < RES_HEADER) {
        Resource_FileError(fileName);
    }
    uint32_t count = Byte_ReadU32LE(image + 8);
    // 64 bits wide, so that adding 32-bit sizes from the file cannot wrap around and slip past the
    // comparisons with size.
    uint64_t position = RES_HEADER;
    char scratch[RESOURCE_NAME_MAX];
    for (uint32_t i = 0; i < count; i++) {
        if (position + RES_ENTRY_HEADER > size) {
            Resource_FileError(fileName);
        }
        uint32_t dataSize = Byte_ReadU32LE(image + position + 4);
        uint32_t nameLength = Byte_ReadU32LE(image + position + 8);
        // A name has at most 511 bytes, which leaves room in scratch for the zero added when
        // registering.
        if (nameLength >= RESOURCE_NAME_MAX || position + RES_ENTRY_HEADER + nameLength > size) {
            Resource_FileError(fileName);
        }
        // Name and data are each padded to 32 bytes. For an entry at 32 with a 9-byte name and 40
        // bytes of data, 12 + 9 = 21 rounds up to 32, so the data starts at 64; 40 rounds up to
        // 64, so the next entry starts at 128.
        uint64_t dataOffset = Resource_RoundUp(RES_ENTRY_HEADER + nameLength, RES_ALIGN);
        // Only the data itself must lie inside the image. Padding after the last entry may be
        // absent, since nothing is read at position after that.
        if (position + dataOffset + dataSize > size) {
            Resource_FileError(fileName);
        }
        if (registering) {
            std::memcpy(scratch, image + position + RES_ENTRY_HEADER, nameLength);
            scratch[nameLength] = '\0';
            ResourceNode* member = Resource_AddNode(scratch, nullptr, const_cast<uint8_t*>(image + position + dataOffset),
                                                    dataSize, RESOURCE_MEMBER, time);
            // Null means that the name is taken or cannot be resolved. The entry is passed over
            // without an error, and a resource already registered stays.
            if (member != nullptr) {
                Resource_AddMember(archive, member);
            }
        }
        position += dataOffset + Resource_RoundUp(dataSize, RES_ALIGN);
    }
}

// ---------------------------------------------------------------------------
// IRES archives

// The text of a chunk, which must end with its zero inside the chunk and fit a name.
static const char* Resource_ChunkText(const uint8_t* container, const uint8_t* chunk, size_t limit,
                                      const char* fileName) {
    const uint8_t* data = Chunk_GetData(container, chunk);
    uint32_t length;
    KZFF_GetChunkInfo(chunk, &length, nullptr);
    if (data == nullptr || KZFF_GetError()) {
        Resource_FileError(fileName);
    }
    // Searches the shorter of the chunk and the limit. With a limit of 512 the text has at most
    // 511 characters before its zero; an empty chunk contains no zero and is an error.
    const void* end = std::memchr(data, 0, length < limit ? length : limit);
    if (end == nullptr) {
        Resource_FileError(fileName);
    }
    // Points into the image, not to a copy, so it lasts only as long as the archive's buffer.
    return reinterpret_cast<const char*>(data);
}

/*
Resource_ReadIres: NAME, one member chunk (BODY, a nested IRES, CSTR or PATH),
then optionally a DBUG container whose last CSTR names the source file. A
stand-alone DBUG is skipped; anything else is an error. Nested archives are
flattened into the same top archive. The checking pass (registering false)
walks everything, nested archives included, before the registering pass.
*/
static void Resource_ReadIres(ResourceNode* archive, const uint8_t* container, const FileTime* time,
                              const char* fileName, bool registering, int depth) {
    // Bounds the recursion, so that deep nesting ends in an error instead of using up the stack.
    if (depth > KZFF_MAX_DEPTH) {
        Resource_FileError(fileName);
    }
    // The error state is shared by the KZFF calls, and one left from earlier work would end this
    // walk at once.
    KZFF_ClearError();
    const uint8_t* child = Chunk_FirstChild(container);
    while (child != nullptr && !KZFF_GetError()) {
        uint32_t id = KZFF_GetId(child);
        // A container here can only be a stand-alone DBUG, because a nested IRES must follow a
        // NAME and is consumed together with it below.
        if (id == KZFF_ID) {
            if (KZFF_GetForm(child) != DBUG_FORM) {
                Resource_FileError(fileName);
            }
            child = Chunk_Next(container, child);
            continue;
        }
        if (id != NAME_ID) {
            Resource_FileError(fileName);
        }
        const char* name = Resource_ChunkText(container, child, RESOURCE_NAME_MAX, fileName);
        const uint8_t* member = Chunk_Next(container, child);
        // A NAME as the last chunk has nothing to name.
        if (member == nullptr) {
            Resource_FileError(fileName);
        }
        const uint8_t* after = Chunk_Next(container, member);
        const char* sourceName = nullptr;
        // Only a DBUG directly behind the member belongs to it and is stepped over. Any other
        // chunk is left in after as the start of the next round.
        if (after != nullptr && KZFF_GetId(after) == KZFF_ID && KZFF_GetForm(after) == DBUG_FORM) {
            for (const uint8_t* text = Chunk_FirstChild(after); text != nullptr; text = Chunk_Next(after, text)) {
                if (KZFF_GetId(text) == CSTR_ID) {
                    // This text is not copied into a name buffer, so only the chunk's own length
                    // limits it.
                    sourceName = Resource_ChunkText(after, text, 0xFFFFFFFFu, fileName);
                }
            }
            after = Chunk_Next(container, after);
        }
        if (KZFF_GetError()) {
            Resource_FileError(fileName);
        }
        uint32_t memberId = KZFF_GetId(member);
        uint32_t length;
        KZFF_GetChunkInfo(member, &length, nullptr);
        void* data;
        size_t size;
        bool nested = false;
        if (memberId == KZFF_ID && KZFF_GetForm(member) == IRES_FORM) {
            // A nested archive is registered as a member whose data is the container itself,
            // header included, and whose size is 0, as for a top archive.
            data = const_cast<uint8_t*>(member);
            size = 0;
            nested = true;
        } else if (memberId == BODY_ID || memberId == CSTR_ID || memberId == PATH_ID) {
            data = const_cast<uint8_t*>(Chunk_GetData(container, member));
            size = length;
            // A CSTR member gets no source name, even when a DBUG follows it.
            if (memberId == CSTR_ID) {
                sourceName = nullptr;
            }
        } else {
            Resource_FileError(fileName);
        }
        if (KZFF_GetError()) {
            Resource_FileError(fileName);
        }
        // A PATH chunk holds names separated by semicolons, which Resource_DirList reads.
        int kind = memberId == PATH_ID ? RESOURCE_NAME_LIST : RESOURCE_MEMBER;
        if (!registering) {
            if (nested) {
                Resource_ReadIres(archive, member, time, fileName, false, depth + 1);
            }
        } else {
            ResourceNode* node = Resource_AddNode(name, sourceName, data, size, kind, time);
            // When the name of a nested archive is taken, its contents are skipped with it.
            if (node != nullptr) {
                Resource_AddMember(archive, node);
                if (nested) {
                    Resource_ReadIres(archive, member, time, fileName, true, depth + 1);
                }
            }
        }
        KZFF_ClearError();
        child = after;
    }
    if (KZFF_GetError()) {
        Resource_FileError(fileName);
    }
}

// ---------------------------------------------------------------------------
// Registering file data

void* Resource_ParseFile(void* data, size_t size, const char* name) {
    // A null result means that the buffer was not taken and the caller must free it; otherwise a
    // node now owns it.
    File_PollWhileLoading("Resource_ParseFile...");
    // Zeroed first, so the time is defined even if File_GetTime does not fill it in.
    FileTime time = {0, 0};
    File_GetTime(name, &time);
    const uint8_t* image = static_cast<const uint8_t*>(data);
    // The size is tested first, so that id and form are read only from a buffer large enough to
    // hold them. A container of another form is not an error and goes on to the tests below.
    if (size >= KZFF_CONTAINER_HEADER && KZFF_Read32(image) == KZFF_ID && KZFF_GetForm(image) == IRES_FORM) {
        if (!KZFF_CheckImage(image, size)) {
            Resource_FileError(name);
        }
        if (Resource_Find(name, nullptr)) {
            return nullptr;
        }
        // The archive may be null because the checking pass attaches no members.
        Resource_ReadIres(nullptr, image, &time, name, false, 0);
        // From here on the node owns the buffer, so an error raised later must not free it
        // separately.
        ResourceNode* archive = Resource_AddNode(name, nullptr, data, 0, RESOURCE_ARCHIVE, &time);
        if (archive == nullptr) {
            return nullptr;
        }
        Resource_ReadIres(archive, image, &time, name, true, 0);
        archive->used = 1;
        return data;
    }
    if (size >= sizeof(RES_MAGIC) && std::memcmp(image, RES_MAGIC, sizeof(RES_MAGIC)) == 0) {
        if (Resource_Find(name, nullptr)) {
            return nullptr;
        }
        Resource_ReadResourceArchive(nullptr, image, size, &time, name, false);
        ResourceNode* archive = Resource_AddNode(name, nullptr, data, 0, RESOURCE_ARCHIVE, &time);
        if (archive == nullptr) {
            return nullptr;
        }
        archive->used = 1;
        Resource_ReadResourceArchive(archive, image, size, &time, name, true);
        return data;
    }
    // A file of neither format becomes one resource. Apart from archives, this is the only kind
    // whose data Resource_FreeNode gives to File_Free.
    ResourceNode* node = Resource_AddNode(name, nullptr, data, size, RESOURCE_WHOLE_FILE, &time);
    if (node == nullptr) {
        return nullptr;
    }
    node->used = 1;
    return data;
}

// Whether a registered resource holds exactly these bytes.
static bool Resource_HoldsData(const void* data) {
    // Compares addresses, not contents. Resource_Load uses this to tell whether a node had already
    // taken the buffer when an error was raised.
    LIST_FOREACH(link, &res_list) {
        if (reinterpret_cast<ResourceNode*>(link)->data == data) {
            return true;
        }
    }
    return false;
}

/*
Resource_Load: a registered name at once; else the file is loaded whole and
registered under the path it was found at. When that path is registered
already (an alias found a file under another name), the new copy is given
back and the registered data returned.
*/
void* Resource_Load(const char* name, size_t* outSize) {
    ResourceNode* node;
    if (Resource_Find(name, &node)) {
        if (outSize != nullptr) {
            *outSize = node->size;
        }
        node->used = 1;
        return node->data;
    }
    File_PollWhileLoading("Resource_Load...");
    size_t size = 0;
    void* data = File_Load(name, &size);
    if (data == nullptr) {
        PC_Fatal("Failed to load resource: '%s'", name);
    }
    char path[RESOURCE_NAME_MAX];
    std::strcpy(path, File_GetLastPath());
    void* result;
    try {
        result = Resource_ParseFile(data, size, path);
    } catch (...) {
        // A bad archive is a fatal error; raised as an exception (by a host
        // that catches them) it must not strand the loaded copy, which no
        // resource holds yet.
        if (!Resource_HoldsData(data)) {
            File_Free(data);
        }
        throw;
    }
    if (result == nullptr) {
        File_Free(data);
        // Fails when the path was refused for being too long to resolve, so that there is no
        // registered data to return.
        if (!Resource_Find(path, &node)) {
            PC_Fatal("Failed to load resource: '%s'", name);
        }
        node->used = 1;
        size = node->size;
        result = node->data;
    }
    if (outSize != nullptr) {
        *outSize = size;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Releasing

void Resource_FreeNode(ResourceNode* node) {
    // The key lies inside the node, so its table entry must go before the node returns to the
    // pool.
    HashTable_RemoveKey(&res_table, node->name);
    switch (node->kind) {
        case RESOURCE_ARCHIVE: {
            ListNode* link;
            // Members go before the buffer that their data and source names point into. A nested
            // archive is an ordinary member here, because its contents hang on this same list.
            while ((link = List_RemHead(&node->members)) != nullptr) {
                ResourceNode* member = static_cast<ResourceNode*>(reinterpret_cast<PoolNode*>(link)->data);
                Resource_FreeNode(member);
            }
            List_Remove(&node->node);
            File_Free(node->data);
            break;
        }
        case RESOURCE_WHOLE_FILE:
            File_Free(node->data);
            List_Remove(&node->node);
            break;
        case RESOURCE_MEMBER:
        case RESOURCE_NAME_LIST:
            // A node that was never attached to an archive still has the null link from
            // Resource_AddNode.
            if (node->owner.node.ptNext != nullptr) {
                List_Remove(&node->owner.node);
            }
            List_Remove(&node->node);
            break;
        default:
            List_Remove(&node->node);
            break;
    }
    Pool_Free(&res_pool, node);
}

// Picks the nodes that Resource_Free and Resource_FreeByData leave alone. A name list is not among
// them, so it can be removed before its archive.
static bool Resource_IsOwned(const ResourceNode* node) {
    return node->kind == RESOURCE_MEMBER || node->kind == RESOURCE_STATIC;
}

void Resource_Free(const char* name) {
    ResourceNode* node;
    if (Resource_Find(name, &node) && !Resource_IsOwned(node)) {
        Resource_FreeNode(node);
    }
}

void Resource_FreeByData(const void* data) {
    LIST_FOREACH(link, &res_list) {
        ResourceNode* node = reinterpret_cast<ResourceNode*>(link);
        if (node->data == data) {
            if (!Resource_IsOwned(node)) {
                Resource_FreeNode(node);
            }
            // The walk must stop here, because the link it would continue from may belong to the
            // node just freed.
            return;
        }
    }
}

// Unlike Resource_Free, this also releases archive members and static resources.
void Resource_FreeAny(const char* name) {
    ResourceNode* node;
    if (Resource_Find(name, &node)) {
        Resource_FreeNode(node);
    }
}

// ---------------------------------------------------------------------------
// Queries

int Resource_GetFileTime(const char* name, FileTime* outTime) {
    ResourceNode* node;
    // The registered time wins over the one on disk, and it is 0 for a resource added without a
    // time.
    if (Resource_Find(name, &node)) {
        *outTime = node->time;
        return 0;
    }
    return File_GetTime(name, outTime);
}

int Resource_CompareFileTime(const FileTime* a, const FileTime* b) {
    uint64_t x = FileTime_ToU64(*a), y = FileTime_ToU64(*b);
    // Compared rather than subtracted, because a 64-bit difference may not fit the int result.
    return x < y ? -1 : (x > y ? 1 : 0);
}

const char* Resource_GetFilenameByPointer(const void* data) {
    LIST_FOREACH(link, &res_list) {
        ResourceNode* node = reinterpret_cast<ResourceNode*>(link);
        // Only the start of a resource's data matches; a pointer into its middle ends in the fatal
        // error below.
        if (node->data == data) {
            return node->name;
        }
    }
    PC_Fatal("Resource_GetFilenameByPointer() : Couldn't locate resource at %p.", data);
}

const char* Resource_GetOriginalFilename(const char* name) {
    ResourceNode* node;
    if (!Resource_Find(name, &node)) {
        PC_Fatal("Resource_GetOriginalFilename() : Resource %s is not loaded.", name);
    }
    // Null for a resource without a source name, so callers must test it.
    return node->sourceName;
}

/*
Resource_DirList: a name list lists its registered names (each copied into a
512-byte buffer; a longer name cannot be registered and is skipped); any
other name is a folder of the file layer.
*/
int Resource_DirList(const char* directory, DirListFn callback, void* user) {
    ResourceNode* list;
    if (!Resource_Find(directory, &list) || list->kind != RESOURCE_NAME_LIST) {
        return File_DirList(directory, callback, user);
    }
    const char* text = static_cast<const char*>(list->data);
    // A list registered without data points to its own node, which must not be read as text.
    size_t length = list->data == list ? 0 : list->size;
    int count = 0;
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        // Stops at a semicolon, a zero or the end. In "a.x;;b.y" the first name ends at 3, the
        // empty one at 4 is skipped, and "b.y" runs from 5 to 8.
        while (end < length && text[end] != ';' && text[end] != '\0') {
            end++;
        }
        size_t nameLength = end - start;
        if (nameLength > 0 && nameLength < RESOURCE_NAME_MAX) {
            char name[RESOURCE_NAME_MAX];
            std::memcpy(name, text + start, nameLength);
            name[nameLength] = '\0';
            ResourceNode* node;
            // Names that are not registered are neither passed on nor counted; the others count
            // even without a callback.
            if (Resource_Find(name, &node)) {
                // The name is a local buffer, so a callback that wants to keep it must copy it.
                DirEntry entry{name, static_cast<uint32_t>(node->size), 0};
                if (callback != nullptr) {
                    callback(&entry, user);
                }
                count++;
            }
        }
        if (end < length && text[end] == '\0') {
            break;
        }
        start = end + 1;
    }
    return count;
}

int Resource_ForEach(ResourceNode* first, ResourceForEachFn callback, void* user) {
    ListNode* link = first != nullptr ? &first->node : res_list.head;
    int count = 0;
    // The list ends in a link with a null ptNext that is not a resource, so an empty list gives 0.
    while (link->ptNext != nullptr) {
        // Read before the callback, so that it may free the node it is given. It must not free the
        // next one, which can happen with an archive, because its members are registered right
        // after it.
        ListNode* next = link->ptNext;
        ResourceNode* node = reinterpret_cast<ResourceNode*>(link);
        ResourceInfo info{node->name, node->sourceName, node->kind, node->size, node->data, node->used};
        if (callback != nullptr) {
            callback(&info, user);
        }
        count++;
        link = next;
    }
    return count;
}

int Resource_ForEachMember(const char* archiveName, ResourceForEachFn callback, void* user) {
    ResourceNode* archive;
    // A nested archive is registered as a member, so its name gives -1; its contents are listed
    // under the top archive.
    if (!Resource_Find(archiveName, &archive) || archive->kind != RESOURCE_ARCHIVE) {
        return -1;
    }
    int count = 0;
    LIST_FOREACH(link, &archive->members) {
        ResourceNode* node = static_cast<ResourceNode*>(reinterpret_cast<PoolNode*>(link)->data);
        ResourceInfo info{node->name, node->sourceName, node->kind, node->size, node->data, node->used};
        if (callback != nullptr) {
            callback(&info, user);
        }
        count++;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Asynchronous loads

FileHandle* Resource_LoadAsync(const char* name, size_t* outSize) {
    ResourceNode* node;
    if (Resource_Find(name, &node)) {
        // There is one shared record, and async marks it as taken until Resource_AsyncFinish.
        // Asking for a second registered name before then is fatal.
        if (res_asyncRecord.async) {
            PC_Fatal("Too many simultaneous async resources.");
        }
        res_asyncRecord.done = 1;
        res_asyncRecord.async = 1;
        res_asyncRecord.size = node->size;
        res_asyncRecord.data = node->data;
        std::snprintf(res_asyncRecord.path, sizeof(res_asyncRecord.path), "%s", name);
        if (outSize != nullptr) {
            *outSize = node->size;
        }
        return &res_asyncRecord;
    }
    return File_LoadAsync(name, outSize);
}

int Resource_AsyncIsDone(FileHandle* record) {
    // The record's address tells the two sorts of load apart; a registered name has nothing to
    // wait for.
    return record == &res_asyncRecord ? 1 : File_AsyncIsDone(record);
}

size_t Resource_AsyncGetSize(FileHandle* record) {
    return record == &res_asyncRecord ? record->size : File_AsyncGetSize(record);
}

void* Resource_AsyncFinish(FileHandle* record) {
    if (record == &res_asyncRecord) {
        res_asyncRecord.async = 0;
        return res_asyncRecord.data;
    }
    while (!File_AsyncIsDone(record)) {
    }
    // The handle's own path: the last-path buffer belongs to whatever file
    // was touched last, which may be another one since the load began.
    char path[RESOURCE_NAME_MAX];
    std::snprintf(path, sizeof(path), "%s", record->path);
    // Data and size are taken out before the record is released, after which it must not be read.
    void* data = record->data;
    size_t size = record->size;
    File_AsyncRelease(record);
    void* result = Resource_ParseFile(data, size, path);
    if (result == nullptr) {
        // Registered already: give the second copy back instead of leaking it.
        File_Free(data);
        ResourceNode* node;
        // Stays null when the path could not be registered at all, so unlike Resource_Load this
        // can return null.
        result = Resource_Find(path, &node) ? node->data : nullptr;
    }
    return result;
}
