// Resource manager and the "RESOURCE" and IRES archive readers.
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resarchive.h"
#include "core/resource.h"
#include "temp_dir.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

class ResourceTest : public TempDirTest {};

std::string Text(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

// Reads four bytes in the machine's own order. memcpy allows an offset that is not aligned; the
// caller must keep at + 4 within the text, as nothing checks it here.
uint32_t Word(const std::string& bytes, size_t at) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Lists the registered names in the order Resource_ForEach visits them. The lambda captures
// nothing, so it converts to a plain callback, and the vector travels through the user pointer.
std::vector<std::string> Names() {
    std::vector<std::string> names;
    Resource_ForEach(
        nullptr,
        [](const ResourceInfo* info, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(info->name); },
        &names);
    return names;
}

// Follows the byte layout: a 32-byte header, then for an entry 12 bytes of fields plus the name,
// padded to 32, and the data, padded to 32. Entry one starts at 32 with data at 64; entry two
// starts at 96 with data at 128, and its 40 bytes fill up to 192.
TEST_F(ResourceTest, ResourceArchiveLayoutAndMembers) {
    std::string b(40, 'b');
    ResArchiveEntry entries[] = {{"a.txt", "aaaaa", 5, nullptr}, {"b.txt", b.data(), b.size(), nullptr}};
    ASSERT_EQ(ResArchive_WriteResource("LOCAL:arch.res", entries, 2), 1);
    std::string bytes = ReadWholeFile("arch.res");
    ASSERT_EQ(bytes.size(), 192u);
    EXPECT_EQ(bytes.substr(0, 8), "RESOURCE");
    EXPECT_EQ(Word(bytes, 8), 2u);
    // Within an entry the data size is at +4 and the name length at +8. Both are 5 here; the 40 in
    // the second entry tells the size field apart.
    EXPECT_EQ(Word(bytes, 32 + 4), 5u);
    EXPECT_EQ(Word(bytes, 32 + 8), 5u);
    EXPECT_EQ(bytes.substr(44, 5), "a.txt");
    EXPECT_EQ(bytes.substr(64, 5), "aaaaa");
    EXPECT_EQ(Word(bytes, 96 + 4), 40u);
    EXPECT_EQ(bytes.substr(108, 5), "b.txt");
    EXPECT_EQ(bytes.substr(128, 40), b);

    size_t size = 0;
    void* archive = Resource_Load("LOCAL:arch.res", &size);
    EXPECT_EQ(size, 192u);
    // Another spelling of the name returns the same pointer, so lookup ignores case and the file
    // is not loaded twice.
    EXPECT_EQ(Resource_Load("local:ARCH.RES", nullptr), archive);
    void* a = Resource_Load("a.txt", &size);
    // A member is no copy: its pointer lies inside the archive's block at the member's file
    // offset. That is why it cannot outlive the archive.
    EXPECT_EQ(a, static_cast<char*>(archive) + 64);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(Resource_Load("A.TXT", nullptr), a);  // loaded once, shared
    void* bData = Resource_Load("b.txt", &size);
    EXPECT_EQ(Text(bData, size), b);
    // Names are kept in upper case, with the archive ahead of its members and the members in file
    // order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"LOCAL:ARCH.RES", "A.TXT", "B.TXT"}));
    EXPECT_STREQ(Resource_GetFilenameByPointer(a), "A.TXT");

    Resource_Free("a.txt");  // a member lives and dies with its archive
    // Still three: the archive and both members. Freeing the archive below takes all of them at
    // once.
    EXPECT_EQ(Resource_Count(), 3);
    Resource_Free("LOCAL:arch.res");
    EXPECT_EQ(Resource_Count(), 0);
    EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), 0);
}

TEST_F(ResourceTest, IresMembersWithSourceNames) {
    // Covers a member with a source name, one without data and one without a source name.
    ResArchiveEntry entries[] = {{"LOCAL:TEST/A.TXT", "alpha", 5, "c:/src/a.txt"},
                                 {"empty", "", 0, nullptr},
                                 {"RAM:b.bin", "\x01\x02", 2, nullptr}};
    ASSERT_EQ(ResArchive_WriteIres("LOCAL:pack.ires", entries, 3), 1);
    size_t size = 0;
    void* archive = Resource_Load("pack.ires", &size);
    ASSERT_NE(archive, nullptr);
    const void* a = Resource_Load("local:test/a.txt", &size);
    EXPECT_EQ(Text(a, size), "alpha");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);  // BODY data aligned in memory too
    EXPECT_STREQ(Resource_GetOriginalFilename("LOCAL:TEST/A.TXT"), "c:/src/a.txt");
    EXPECT_EQ(Resource_GetOriginalFilename("RAM:B.BIN"), nullptr);
    // A loaded resource without a source name gives null, while a name that is not loaded is a
    // fatal error, so callers must know that the resource is there.
    EXPECT_FATAL(Resource_GetOriginalFilename("nothing"),
                 "Resource_GetOriginalFilename() : Resource nothing is not loaded.");
    ResourceNode* empty = nullptr;
    ASSERT_EQ(Resource_Find("EMPTY", &empty), 1);
    EXPECT_EQ(empty->size, 0u);
    EXPECT_EQ(empty->data, empty);  // no data: the node's own address
    // Counts the members alone; the archive's own entry is not among them.
    EXPECT_EQ(Resource_ForEachMember("pack.ires", nullptr, nullptr), 3);
    // The archive can also be freed by its data pointer, and its members go with it just the same.
    Resource_FreeByData(archive);
    EXPECT_EQ(Resource_Count(), 0);
}

// Builds an IRES image in RAM: from a tree and returns its name.
const char* WriteTree(KZFFNode* root, const char* path) {
    // The loop over malformed trees writes the same path again and again, so the earlier image
    // goes first.
    File_Delete(path);
    EXPECT_EQ(KZFF_WriteFile(root, path), 1);
    // The tree belongs to this function once passed in: callers must not touch root afterwards.
    // The path returned is the pointer they gave.
    KZFF_Free(root);
    return path;
}

// KZFF_FourCC takes a reference to an array of five characters, which a pointer cannot bind to, so
// the first four are copied into one that ends in zero. The id must have at least four characters.
KZFFNode* Chunk(const char* id, const char* text, size_t length) {
    char code[5] = {};
    std::memcpy(code, id, 4);
    KZFFNode* chunk = KZFF_CreateChunk(KZFF_FourCC(reinterpret_cast<const char(&)[5]>(code)));
    KZFF_SetChunkData(chunk, text, static_cast<uint32_t>(length), 4);
    return chunk;
}

// The NAME chunk goes directly before its member because the reader pairs them by position. Its
// length includes the ending zero, without which the reader rejects the archive. Returning the
// container lets a call stand inside another expression.
KZFFNode* Named(KZFFNode* container, const char* name, KZFFNode* member) {
    KZFF_AddChild(container, Chunk("NAME", name, std::strlen(name) + 1));
    KZFF_AddChild(container, member);
    return container;
}

struct ListSeen {
    std::vector<std::string> names;
    std::vector<uint32_t> sizes;
};
// Copies the name and the size into two vectors that stay in step, index for index.
int CollectEntry(const DirEntry* entry, void* user) {
    static_cast<ListSeen*>(user)->names.emplace_back(entry->name);
    static_cast<ListSeen*>(user)->sizes.push_back(entry->size);
    return 0;
}

TEST_F(ResourceTest, IresNestingTextsAndNameLists) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("IRES"));
    KZFFNode* loneDebug = KZFF_CreateContainer(KZFF_FourCC("DBUG"));
    // No member stands before this DBUG container, so there is nothing its texts could belong to.
    KZFF_AddChild(root, loneDebug);  // skipped
    KZFFNode* nested = KZFF_CreateContainer(KZFF_FourCC("IRES"));
    Named(nested, "inner.txt", Chunk("BODY", "inner", 5));
    Named(root, "sub.ires", nested);
    KZFFNode* debug = KZFF_CreateContainer(KZFF_FourCC("DBUG"));
    KZFF_AddChild(debug, Chunk("CSTR", "first", 6));
    KZFF_AddChild(debug, Chunk("CSTR", "last", 5));
    // Added right after sub.ires and so attached to it. Of its two texts the last one becomes the
    // source name, as the expectation on "last" shows.
    KZFF_AddChild(root, debug);
    Named(root, "text", Chunk("CSTR", "hello", 6));
    // 22 is the length of the characters alone, 9 + 1 + 7 + 1 + 4, so this list carries no ending
    // zero, unlike the CSTR above with its 6 bytes for "hello".
    Named(root, "list", Chunk("PATH", "inner.txt;missing;text", 22));
    Resource_Load(WriteTree(root, "RAM:tree.ires"), nullptr);

    // The nested archive is opened along with the outer one. Its member follows it directly, ahead
    // of the outer archive's next one, and all names share one flat table.
    EXPECT_EQ(Names(), (std::vector<std::string>{"RAM:TREE.IRES", "SUB.IRES", "INNER.TXT", "TEXT", "LIST"}));
    EXPECT_STREQ(Resource_GetOriginalFilename("sub.ires"), "last");
    EXPECT_EQ(Resource_GetOriginalFilename("text"), nullptr);
    size_t size = 0;
    void* inner = Resource_Load("inner.txt", &size);
    EXPECT_EQ(Text(inner, size), "inner");
    ResourceNode* node;
    ASSERT_TRUE(Resource_Find("list", &node));
    EXPECT_EQ(node->kind, RESOURCE_NAME_LIST);
    ListSeen seen;
    // "missing" is not registered and is passed over without an error, which leaves two entries.
    // The size 6 for "text" counts its ending zero.
    EXPECT_EQ(Resource_DirList("list", CollectEntry, &seen), 2);
    EXPECT_EQ(seen.names, (std::vector<std::string>{"inner.txt", "text"}));
    EXPECT_EQ(seen.sizes, (std::vector<uint32_t>{5, 6}));
    Resource_FreeAny("RAM:tree.ires");
    EXPECT_EQ(Resource_Count(), 0);
}

// Each tree breaks one rule of the pairing of NAME and member, and a load has to fail on it
// without leaving anything behind.
TEST_F(ResourceTest, MalformedIresIsAnError) {
    struct Case {
        const char* what;
        KZFFNode* root;
    } cases[] = {
        {"member of no kind", Named(KZFF_CreateContainer(KZFF_FourCC("IRES")), "x", Chunk("XXXX", "1", 1))},
        {"NAME last", [] {
             KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("IRES"));
             KZFF_AddChild(root, Chunk("NAME", "x", 2));
             return root;
         }()},
        {"chunk where NAME belongs", [] {
             KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("IRES"));
             KZFF_AddChild(root, Chunk("BODY", "x", 1));
             return root;
         }()},
        {"NAME without its zero", Named(KZFF_CreateContainer(KZFF_FourCC("IRES")), "", Chunk("BODY", "1", 1))},
        {"nested container of another form",
         Named(KZFF_CreateContainer(KZFF_FourCC("IRES")), "x", KZFF_CreateContainer(KZFF_FourCC("BSPC")))},
    };
    // The empty name's chunk holds only its zero: replace it by one without any.
    KZFFNode* noZero = reinterpret_cast<KZFFNode*>(cases[3].root->children.head);
    KZFF_SetChunkData(noZero, "abc", 3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* path = WriteTree(c.root, "RAM:bad.ires");
        // Counted after the image is written, so that the comparison below sees what the load left
        // and not what the file itself takes up.
        const int records = LoadedFile_ForEach(nullptr, nullptr);
        const int blocks = Mem_GetLiveCount();
        EXPECT_FATAL(Resource_Load(path, nullptr), "Error in resource file: 'RAM:bad.ires'");
        EXPECT_EQ(Resource_Count(), 0);
        // The copy the load made goes with the error: no file record, no block.
        EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), records);
        EXPECT_EQ(Mem_GetLiveCount(), blocks);
    }
}

// 8 + 4 + 20 = 32 bytes, the full header. The count is stored as given, whether or not that many
// entries follow.
std::string ResourceHeader(uint32_t count) {
    std::string bytes = "RESOURCE";
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    bytes.append(20, '\0');
    return bytes;
}

// Stores both lengths as given, apart from the real strings, so a case can claim more than it
// holds. Fields and name are padded to a multiple of 32: 12 + 1 = 13 becomes 32, and 12 + 512 =
// 524 becomes 544. The data is not padded, so cases that include data pass 32 bytes.
std::string Entry(uint32_t size, uint32_t nameLength, const std::string& name, const std::string& data) {
    std::string bytes(4, '\0');
    bytes.append(reinterpret_cast<const char*>(&size), 4);
    bytes.append(reinterpret_cast<const char*>(&nameLength), 4);
    bytes += name;
    bytes.resize((bytes.size() + 31) / 32 * 32, '\0');
    bytes += data;
    return bytes;
}

// The first 8 bytes stay "RESOURCE" throughout, so these files are taken for archives and not for
// whole files. The huge size tests for wrapping: 64 + 0xFFFFFFF0 is 48 in 32 bits, which would
// seem to fit the file of 96 bytes.
TEST_F(ResourceTest, LyingResourceHeadersRegisterNothing) {
    std::string longName(512, 'n');
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"header cut short", ResourceHeader(1).substr(0, 20)},
        {"entry count past the file", ResourceHeader(3) + Entry(1, 1, "a", std::string(32, 'd'))},
        {"name length of 512", ResourceHeader(1) + Entry(1, 512, longName, std::string(32, 'd'))},
        {"name past the end", ResourceHeader(1) + Entry(1, 200, "short", "")},
        {"data past the end", ResourceHeader(1) + Entry(100, 1, "a", std::string(32, 'd'))},
        {"huge data size", ResourceHeader(1) + Entry(0xFFFFFFF0u, 1, "a", std::string(32, 'd'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        File_Delete("RAM:bad.res");
        FileHandle* file = File_Open("w", "RAM:bad.res");
        File_Write(file, c.bytes.data(), c.bytes.size());
        File_Close(file);
        const int records = LoadedFile_ForEach(nullptr, nullptr);
        const int blocks = Mem_GetLiveCount();
        EXPECT_FATAL(Resource_Load("RAM:bad.res", nullptr), "Error in resource file: 'RAM:bad.res'");
        // Matters most for the count of 3: its first entry is well formed, yet it must not stay
        // registered once the second turns out to be absent.
        EXPECT_EQ(Resource_Count(), 0);
        EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), records);
        EXPECT_EQ(Mem_GetLiveCount(), blocks);
    }
    // A well-formed archive of zero entries is an empty archive.
    WriteWholeFile("none.res", ResourceHeader(0));
    EXPECT_NE(Resource_Load("none.res", nullptr), nullptr);
    EXPECT_EQ(Resource_ForEachMember("none.res", nullptr, nullptr), 0);
}

TEST_F(ResourceTest, WholeFilesStaticsAndNames) {
    WriteWholeFile("Data/File.TGA", "tga bytes");
    WriteWholeFile("tiny", "RESOURC");  // under 8 bytes: a whole file whatever its bytes
    size_t size = 0;
    void* tga = Resource_Load("LOCAL:Data/File.TGA", &size);
    EXPECT_EQ(Text(tga, size), "tga bytes");
    EXPECT_EQ(Resource_Load("local:data/file.tga", nullptr), tga);
    ResourceNode* node;
    // Case and backslashes are evened out before the lookup, and the stored hash is that of the
    // evened name, "LOCAL:DATA/FILE.TGA".
    ASSERT_TRUE(Resource_Find("LOCAL:data\\FILE.tga", &node));
    EXPECT_EQ(node->kind, RESOURCE_WHOLE_FILE);
    EXPECT_EQ(node->hash, Resource_Hash("LOCAL:DATA/FILE.TGA"));
    EXPECT_NE(FileTime_ToU64(node->time), 0u);
    FileTime time;
    EXPECT_EQ(Resource_GetFileTime("LOCAL:DATA/FILE.TGA", &time), 0);
    EXPECT_EQ(Resource_CompareFileTime(&time, &node->time), 0);
    EXPECT_EQ(Resource_Load("tiny", &size), Resource_Load("TINY", nullptr));
    EXPECT_EQ(size, 7u);
    ASSERT_TRUE(Resource_Find("tiny", &node));
    EXPECT_EQ(node->kind, RESOURCE_WHOLE_FILE);
    // Parsing a plain file under a registered name registers nothing.
    EXPECT_EQ(Resource_ParseFile(tga, 9, "tiny"), nullptr);

    // The resource keeps this very pointer, as the load below returns it, so the bytes must live
    // as long as the registration.
    static char version[] = "1.0";
    ResourceNode* global = Resource_AddStatic("GLOBAL:version", version, 3);
    ASSERT_NE(global, nullptr);
    // A name already in use is refused with null and the first registration stays.
    EXPECT_EQ(Resource_AddStatic("GLOBAL:version", version, 3), nullptr);
    EXPECT_EQ(Resource_Load("GLOBAL:VERSION", &size), version);
    Resource_Free("GLOBAL:version");  // static: stays
    Resource_FreeByData(version);
    EXPECT_TRUE(Resource_Exists("GLOBAL:version"));
    EXPECT_TRUE(Resource_Exists("Data/file.tga"));
    EXPECT_FALSE(Resource_Exists("nowhere.txt"));
    // The two calls above leave a static resource in place; this is the one that removes it.
    Resource_FreeAny("GLOBAL:version");
    EXPECT_FALSE(Resource_Exists("GLOBAL:version"));
    EXPECT_FATAL(Resource_Load("missing.txt", nullptr), "Failed to load resource: 'missing.txt'");
    int local;
    // The address of a local variable lies in no resource, and that is a fatal error, not a null
    // result.
    EXPECT_FATAL(Resource_GetFilenameByPointer(&local), "Resource_GetFilenameByPointer() : Couldn't locate resource at");
    // The TGA file and "tiny" are still loaded at this point; their file records must go too.
    Resource_FreeAll();
    EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), 0);
}

TEST_F(ResourceTest, AsyncLoads) {
    WriteWholeFile("f.txt", "async data");
    size_t size = 0;
    FileHandle* record = Resource_LoadAsync("f.txt", &size);
    ASSERT_NE(record, nullptr);
    // The load is complete as soon as the start call returns, so the test needs no waiting loop.
    EXPECT_EQ(Resource_AsyncIsDone(record), 1);
    EXPECT_EQ(Resource_AsyncGetSize(record), 10u);
    // The name gets registered by someone else before the finish: the second
    // copy is given back and the registered data returned.
    void* registered = Resource_Load("f.txt", nullptr);
    EXPECT_EQ(Resource_AsyncFinish(record), registered);
    // One record is left, the one behind the registered data; the second copy's record went with
    // the copy.
    EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), 1);
    // A registered name comes from the resource's own record.
    record = Resource_LoadAsync("F.TXT", &size);
    EXPECT_EQ(record->data, registered);
    // The load started above is not finished yet, and a second start before its finish is fatal. A
    // start therefore has to be paired with Resource_AsyncFinish before the next one.
    EXPECT_FATAL(Resource_LoadAsync("F.TXT", &size), "Too many simultaneous async resources.");
    EXPECT_EQ(Resource_AsyncFinish(record), registered);
    WriteWholeFile("g.txt", "g");
    record = Resource_LoadAsync("g.txt", &size);
    void* g = Resource_AsyncFinish(record);
    // The finish registered the data, so a normal load finds it and returns the same pointer.
    EXPECT_EQ(Resource_Load("G.TXT", nullptr), g);
}

// The finish registers the data under the path its own load found, whatever
// file was touched in between (the last-path buffer then names another).
TEST_F(ResourceTest, AsyncFinishKeepsTheLoadsOwnPath) {
    WriteWholeFile("a.txt", "aaa");
    WriteWholeFile("b.txt", "bbb");
    WriteWholeFile("y/f.txt", "fff");
    // The file exists in y and not in x, so the second folder of the alias answers, and the
    // registered name is the resolved LOCAL:Y/F.TXT instead of the name asked for.
    File_RegisterAlias("TWO:", "LOCAL:x/;LOCAL:y/");
    struct Case {
        const char* name;
        const char* registered;  // as the synchronous load registers it
    } cases[] = {{"a.txt", "A.TXT"}, {"TWO:f.txt", "LOCAL:Y/F.TXT"}};
    for (const Case& c : cases) {
        size_t size = 0;
        FileHandle* record = Resource_LoadAsync(c.name, &size);
        ASSERT_NE(record, nullptr) << c.name;
        // Touches another file between start and finish, which is what would mislead a finish that
        // looked at the last path used.
        EXPECT_EQ(File_Exists("b.txt"), 1);
        void* data = Resource_AsyncFinish(record);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_STREQ(Resource_GetFilenameByPointer(data), c.registered);
        EXPECT_EQ(Resource_Load(c.name, nullptr), data) << c.name;
    }
    ResourceNode* node = nullptr;
    // Asking whether b.txt exists must not register it.
    EXPECT_EQ(Resource_Find("b.txt", &node), 0);
}

// Names too long to resolve are no resources and no files: a query says so,
// a load fails naming the name.
TEST_F(ResourceTest, NamesTooLongToResolve) {
    const std::string name = "LOCAL:" + std::string(600, 'n');
    EXPECT_EQ(Resource_Exists(name.c_str()), 0);
    // Null here means that the name was refused, the same answer a duplicate name gets.
    EXPECT_EQ(Resource_AddStatic(name.c_str(), "x", 1), nullptr);
    EXPECT_EQ(Resource_Exists(name.c_str()), 0);
    EXPECT_FATAL(Resource_Load(name.c_str(), nullptr), "Failed to load resource: '" + name + "'");
}

TEST_F(ResourceTest, WarningLogWrittenThroughTheFileLayer) {
    // The same text added twice comes out as one line.
    WarningLog_Add("x", 1);
    WarningLog_Add("x", 1);
    WarningLog_Write();
    EXPECT_EQ(ReadWholeFile("warninglog.txt"), "x\r\n");
}

}  // namespace
