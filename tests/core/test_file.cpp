// File layer, aliases, path resolution and the LOCAL: and RAM: devices.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/filedevice.h"
#include "core/mem.h"
#include "temp_dir.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

// The tests put files on disk by plain relative names and reach them again through LOCAL:, so both
// have to start from the same folder. Aliases, the default device and open handles are state the
// file layer shares between calls, which is why the order of calls inside a test matters and why
// tests that change the default device put it back. Warnings are checked through reports(), fatal
// errors through EXPECT_FATAL.
class FileTest : public TempDirTest {};

// Works from any current position, because it takes the size and rewinds before it reads, and it
// leaves the position at the end. The result of File_Read is not looked at, as the devices count
// differently: LOCAL: answers 1 for a complete block, RAM: the number of bytes.
std::string ReadAll(FileHandle* handle) {
    std::string bytes(static_cast<size_t>(File_GetSize(handle)), '\0');
    File_Seek(handle, 0, 0);
    if (!bytes.empty()) {
        File_Read(handle, bytes.data(), bytes.size());
    }
    return bytes;
}

TEST_F(FileTest, DevicesAreNumberedInOrder) {
    int device = 0;
    struct Case {
        const char* path;
        int expected;
    } cases[] = {{"LOCAL:x", 1}, {"REMOTE:http://h/", 2}, {"RAM:x", 3}, {"local:x", 0}, {"FOO:bar", 0}};
    // The expected number serves both checks: 0 stands for "no device", where File_GetDevice has
    // to answer 0 as well. "local:x" shows that device prefixes are matched with their case,
    // although file names are not.
    for (const Case& c : cases) {
        // Cleared for each row, so that the number found for the row before cannot pass as the
        // answer for an unknown prefix.
        device = 0;
        EXPECT_EQ(File_GetDevice(c.path, &device), c.expected != 0) << c.path;
        EXPECT_EQ(device, c.expected) << c.path;
    }
    EXPECT_EQ(File_GetDefaultDevice(), 1);
    EXPECT_STREQ(FileDevice_GetPrefix(3), "RAM:");
    EXPECT_EQ(File_IsDeviceAvailable("RAM:x"), 1);
}

TEST_F(FileTest, ResolveAliasesAndSeparators) {
    File_RegisterAlias("MISSION:", "LOCAL:a/;LOCAL:b/");
    struct Case {
        const char* path;
        int alternative;
        int upper;
        const char* expected;
        int next;
    } cases[] = {
        {"MISSION:x.txt", 0, 0, "LOCAL:a/x.txt", 1},
        {"MISSION:x.txt", 1, 0, "LOCAL:b/x.txt", 0},
        {"LOCAL:dir\\sub\\f.txt", 0, 0, "LOCAL:dir/sub/f.txt", 0},
        {"FOO:bar", 0, 0, "FOO:bar", 0},
        {"MISSION:Sub\\x.txt", 1, 1, "LOCAL:B/SUB/X.TXT", 0},
    };
    char out[FILE_PATH_MAX];
    for (const Case& c : cases) {
        // The return value is the index of the next alternative to try, or 0 when there is none.
        // With two folders in the alias, alternative 0 answers 1 and alternative 1 answers 0, so a
        // caller can loop until it gets 0. The upper flag applies to the expanded folder too: "b/"
        // comes out as "B/", not just the part after the alias.
        EXPECT_EQ(File_ResolvePath(out, sizeof(out), c.path, c.alternative, c.upper), c.next) << c.path;
        EXPECT_STREQ(out, c.expected);
        EXPECT_STREQ(File_GetLastPath(), c.expected);
    }
    // Two alternatives have the indexes 0 and 1, so 2 is the first one outside. The message quotes
    // the alias's folder list, not the path that was asked for.
    EXPECT_FATAL(File_ResolvePath(out, sizeof(out), "MISSION:x.txt", 2, 0), "Error in alias path: LOCAL:a/;LOCAL:b/");
}

// Every path the resource names allow (up to 511 characters after alias
// expansion) can be opened, queried, timed and deleted, on disk and in RAM:.
TEST_F(FileTest, LongPathsUpToTheNameLimitWork) {
    const std::string dirs = std::string(150, 'd') + "/" + std::string(150, 'f');  // a file name holds 255 at most
    File_RegisterAlias("BIG:", ("LOCAL:" + std::string(250, 'e') + "/").c_str());
    struct Case {
        std::string path;
        std::string onDisk;  // empty: written through the file layer
    } cases[] = {
        {"LOCAL:" + dirs, dirs},
        {"BIG:" + std::string(200, 'g'), std::string(250, 'e') + "/" + std::string(200, 'g')},
        {"RAM:" + std::string(400, 'r'), ""},
        {"RAM:" + std::string(250, 's') + "/" + std::string(250, 't'), ""},
    };
    // Expanded, the four paths have 307, 457, 404 and 505 characters, all within the limit of 511.
    // BIG: is the case where the path is short as written (204) and only grows by the alias (6 +
    // 250 + 1 + 200).
    for (const Case& c : cases) {
        const char* path = c.path.c_str();
        if (!c.onDisk.empty()) {
            WriteWholeFile(c.onDisk, "long");
        } else {
            // A RAM: file has no counterpart on disk that the test could write directly, so the
            // file layer itself has to create it before the same queries can run.
            FileHandle* out = File_Open("w", path);
            ASSERT_NE(out, nullptr) << c.path.size();
            File_Write(out, "long", 4);
            File_Close(out);
        }
        EXPECT_EQ(File_Exists(path), 1) << c.path.size();
        FileTime time;
        EXPECT_EQ(File_GetTime(path, &time), 0) << c.path.size();
        size_t size = 0;
        void* data = File_Load(path, &size);
        ASSERT_NE(data, nullptr) << c.path.size();
        EXPECT_EQ(std::string(static_cast<char*>(data), size), "long");
        File_Free(data);
        EXPECT_EQ(File_Delete(path), 1) << c.path.size();
        EXPECT_EQ(File_Exists(path), 0) << c.path.size();
    }
    EXPECT_TRUE(reports().warnings.empty());
}

// A path too long for the buffers names no file: queries answer "not found"
// without a fuss, an open fails with a warning that names the path, and a
// later alternative that fits is still tried.
TEST_F(FileTest, PathsTooLongToResolveNameNoFile) {
    // With its prefix the path has 606 characters, well past the 511 that fit.
    const std::string longPath = "LOCAL:" + std::string(600, 'p');
    const char* path = longPath.c_str();
    FileTime time;
    EXPECT_EQ(File_Exists(path), 0);
    EXPECT_EQ(File_GetTime(path, &time), -1);
    EXPECT_EQ(File_Delete(path), 0);
    EXPECT_EQ(File_DirList(path, nullptr, nullptr), 0);
    EXPECT_EQ(File_IsDeviceAvailable(path), 0);
    EXPECT_TRUE(reports().warnings.empty());
    // Each failed open adds one warning, which gives the two counted below, while the five queries
    // before them added none.
    for (const char* mode : {"r", "w"}) {
        EXPECT_EQ(File_Open(mode, path), nullptr) << mode;
    }
    ASSERT_EQ(reports().warnings.size(), 2u);
    EXPECT_NE(reports().warnings[0].find("File path too long (at most 511 characters): " + longPath),
              std::string::npos)
        << reports().warnings[0];
    // The path needs 22 characters and a terminator but the buffer has 16. The result is then an
    // empty string, not a cut-off path that could name some other file.
    char small[16];
    EXPECT_EQ(File_ResolvePath(small, sizeof(small), "LOCAL:0123456789abcdef", 0, 0), 0);
    EXPECT_STREQ(small, "");
    // The first alternative does not fit, the second does.
    const std::string name = std::string(150, 'h') + "/" + std::string(150, 'i');
    // The name has 301 characters. Behind the first folder that makes 6 + 240 + 1 + 301 = 548, too
    // long; behind the bare "LOCAL:" it makes 307.
    File_RegisterAlias("TWO:", ("LOCAL:" + std::string(240, 'j') + "/;LOCAL:").c_str());
    WriteWholeFile(name, "second");
    EXPECT_EQ(File_Exists(("TWO:" + name).c_str()), 1);
    FileHandle* handle = File_Open("r", ("TWO:" + name).c_str());
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(handle), "second");
    File_Close(handle);
    // Still the two warnings from the opens above: an alternative that is too long is passed over
    // silently when a later one finds the file.
    EXPECT_EQ(reports().warnings.size(), 2u);
}

TEST_F(FileTest, AliasTableRules) {
    File_RegisterAlias("A:", "LOCAL:a/");
    File_RegisterAlias("B:", "LOCAL:b/");
    File_RegisterAlias("C:", "RAM:c/");
    File_RegisterAlias("B:", "LOCAL:bb/");  // replaces
    // Three names from four registrations, since the second "B:" takes the place of the first
    // instead of adding an entry.
    EXPECT_EQ(File_GetAliasCount(), 3);
    // Removing an entry changes the positions of others, so an index taken before a removal must
    // not be used after it. If the gap is filled by the last entry, the order B:, C: that follows
    // means that replacing "B:" had already put it behind "C:".
    File_RemoveAlias("A:");
    EXPECT_STREQ(File_GetAlias(0)->name, "B:");  // the last entry moved into the gap
    EXPECT_STREQ(File_GetAlias(0)->paths, "LOCAL:bb/");
    EXPECT_STREQ(File_GetAlias(1)->name, "C:");
    EXPECT_EQ(File_GetAlias(1)->device, 3);
    File_RemoveAlias("c:");  // exact, case-sensitive names only
    EXPECT_EQ(File_GetAliasCount(), 2);
    // Fills the remaining places, starting from the two entries still there. Each name has to be
    // different, because a repeated one would replace its entry and leave the table with room for
    // "ONEMORE:".
    for (int i = File_GetAliasCount(); i < FILE_MAX_ALIASES; i++) {
        File_RegisterAlias(("X" + std::to_string(i) + ":").c_str(), "LOCAL:x/");
    }
    EXPECT_FATAL(File_RegisterAlias("ONEMORE:", "LOCAL:x/"), "Failed to register alias: ONEMORE:");
}

TEST_F(FileTest, PathsWithoutAUsableDeviceAreFatal) {
    const int saved = File_GetDefaultDevice();
    // The default device is a setting for all later calls, so the old value is saved first and
    // restored after each part.
    File_SetDefaultDevice(0);  // no default device: a path without a prefix names none
    EXPECT_FATAL(File_Open("r", "f.txt"), "Illegal device name in path: \"f.txt\".");
    EXPECT_FATAL(File_GetTime("g.txt", nullptr), "Illegal device name in path: \"g.txt\".");
    // A question about availability answers 0 where opening the same path is fatal, so it can be
    // used as a test beforehand.
    EXPECT_EQ(File_IsDeviceAvailable("f.txt"), 0);
    // The folders carry no prefix, so the alias can only take its device from the default, and
    // there is none at this point.
    EXPECT_FATAL(File_RegisterAlias("NOWHERE:", "a/;b/"), "Failed to register alias: NOWHERE:");
    // The three devices have the numbers 1 to 3. Number 4 passes as a default but finds no device
    // behind it, which gives a different message from having no default at all.
    File_SetDefaultDevice(4);  // a number that no device took
    EXPECT_FATAL(File_Open("r", "f.txt"), "Device not present: ");
    EXPECT_FATAL(File_Delete("f.txt"), "Device not present: ");
    EXPECT_FATAL(File_DirList("dir", nullptr, nullptr), "Device not present: ");
    EXPECT_EQ(File_IsDeviceAvailable("f.txt"), 0);
    File_SetDefaultDevice(saved);
    // A device path is not touched by the default device.
    File_SetDefaultDevice(0);
    EXPECT_EQ(File_Exists("RAM:none.txt"), 0);
    File_SetDefaultDevice(saved);
}

TEST_F(FileTest, OpenTriesEachAlternative) {
    // Only the second folder gets the file, so the open succeeds only if the miss in a/ leads on
    // to b/.
    WriteWholeFile("b/x.txt", "from b");
    File_RegisterAlias("MISSION:", "LOCAL:a/;LOCAL:b/");
    FileHandle* handle = File_Open("r", "MISSION:x.txt");
    ASSERT_NE(handle, nullptr);
    // The handle keeps the path as the caller wrote it, alias included, not the expanded one that
    // was opened.
    EXPECT_STREQ(handle->path, "MISSION:x.txt");
    EXPECT_EQ(ReadAll(handle), "from b");
    File_Close(handle);
    EXPECT_EQ(File_Open("r", "MISSION:none.txt"), nullptr);
    // A prefix that is neither a device nor an alias names a file of the default device.
    WriteWholeFile("FOO:bar", "foo");
    EXPECT_EQ(File_Exists("FOO:bar"), 1);
}

TEST_F(FileTest, ModesAndBadArguments) {
    struct Case {
        const char* mode;
        int bits;
    } cases[] = {{"r", 1}, {"r+", FILE_MODE_UPDATE}, {"w", 2}, {"w+", 3}, {"rb", 0}, {"", 0}, {"W", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(File_ParseMode(c.mode), c.bits) << c.mode;
    }
    // The 0 in the message is the result of the failed mode parse, and the file is named without
    // its device prefix, for LOCAL: and RAM: alike.
    EXPECT_FATAL(File_Open("rw", "LOCAL:f.txt"), "Illegal openmode (0) for file f.txt.");
    EXPECT_FATAL(File_Open("a", "RAM:f.txt"), "Illegal openmode (0) for file f.txt.");
    WriteWholeFile("f.txt", "0123456789");
    FileHandle* handle = File_Open("r", "f.txt");
    // Origins run from 0 to 2, and a LOCAL: handle treats anything else as fatal. A RAM: handle
    // ignores it instead; see the row with origin 7 in RamSeeksStayInsideTheFile.
    EXPECT_FATAL(File_Seek(handle, 0, 3), "Unkown seek origin");
    File_Close(handle);
}

TEST_F(FileTest, LocalWriteCreatesFoldersAndUpdateKeepsContents) {
    // Neither folder exists yet; opening for writing has to create both.
    FileHandle* handle = File_Open("w", "LOCAL:n1/n2/f.txt");
    ASSERT_NE(handle, nullptr);
    // For LOCAL: the result counts complete blocks, so 11 bytes written in one call give 1.
    // File_Printf counts characters: "!42" gives 3.
    EXPECT_EQ(File_Write(handle, "hello world", 11), 1u);
    EXPECT_EQ(File_Printf(handle, "!%d", 42), 3);
    File_Close(handle);
    EXPECT_TRUE(std::filesystem::is_directory("n1/n2"));
    EXPECT_EQ(ReadWholeFile("n1/n2/f.txt"), "hello world!42");
    // "r+" opens for update and must not empty the file.
    handle = File_Open("r+", "LOCAL:n1\\N2\\F.TXT");
    ASSERT_NE(handle, nullptr);
    File_Seek(handle, 0, 0);
    // One byte is overwritten in place and the other thirteen stay, which shows that the file was
    // neither emptied nor appended to.
    File_Write(handle, "J", 1);
    File_Close(handle);
    EXPECT_EQ(ReadWholeFile("n1/n2/f.txt"), "Jello world!42");
    // Update mode needs an existing file; unlike "w" it creates none.
    EXPECT_EQ(File_Open("r+", "LOCAL:missing.txt"), nullptr);
    // "w+" empties it.
    handle = File_Open("w+", "LOCAL:n1/n2/f.txt");
    EXPECT_EQ(File_GetSize(handle), 0);
    File_Close(handle);
}

TEST_F(FileTest, LocalLookupIgnoresCase) {
    WriteWholeFile("Data/Sub/File.TXT", "cased");
    // The third path has no prefix and goes through the default device, which has to ignore case
    // in the same way.
    for (const char* path : {"LOCAL:data/sub/file.txt", "LOCAL:DATA\\SUB\\FILE.TXT", "data/Sub/file.Txt"}) {
        size_t size = 0;
        void* data = File_Load(path, &size);
        ASSERT_NE(data, nullptr) << path;
        EXPECT_EQ(std::string(static_cast<char*>(data), size), "cased");
        File_Free(data);
    }
    // A write into an existing folder of another case lands in that folder.
    FileHandle* handle = File_Open("w", "LOCAL:DATA/new.txt");
    File_Close(handle);
    EXPECT_TRUE(std::filesystem::exists("Data/new.txt"));
    EXPECT_EQ(File_Open("r", "LOCAL:data"), nullptr);  // a folder is not a file
}

TEST_F(FileTest, ReusedListingsFollowTheDevicesOwnChanges) {
    WriteWholeFile("Saves/a.bin", "a");
    FileDevice_BeginListingReuse();
    FileDevice_BeginListingReuse();  // scopes nest
    // This miss comes first on purpose: the folder has now been looked up without b.bin, so the
    // write below is only seen if the device brings its kept listing up to date.
    EXPECT_EQ(File_Exists("saves/B.BIN"), 0);
    EXPECT_EQ(File_Exists("SAVES/A.BIN"), 1);
    // Written, renamed and deleted through the device: later lookups see it.
    FileHandle* handle = File_Open("w", "saves/b.bin");
    ASSERT_NE(handle, nullptr);
    File_Close(handle);
    EXPECT_EQ(File_Exists("SAVES/B.BIN"), 1);
    EXPECT_EQ(File_Rename("saves/b.bin", "saves/c.bin"), 1);
    EXPECT_EQ(File_Exists("SAVES/B.BIN"), 0);
    EXPECT_EQ(File_Exists("Saves/C.bin"), 1);
    File_Delete("saves/c.bin");
    EXPECT_EQ(File_Exists("Saves/C.bin"), 0);
    // Two scopes were begun, so it takes two ends to leave them; the first only closes the inner
    // one.
    FileDevice_EndListingReuse();
    FileDevice_EndListingReuse();
    FileDevice_EndListingReuse();  // one too many is harmless
    // Outside any scope a file made behind the device's back is found at once.
    EXPECT_EQ(File_Exists("saves/D.BIN"), 0);
    WriteWholeFile("Saves/d.bin", "d");
    EXPECT_EQ(File_Exists("saves/D.BIN"), 1);
}

TEST_F(FileTest, LocalHandleTableAndReads) {
    WriteWholeFile("f.txt", "0123456789");
    std::vector<FileHandle*> handles;
    // Sixteen LOCAL: files can be open at once. The seventeenth open returns null, as for a
    // missing file, and is not fatal.
    for (int i = 0; i < 16; i++) {
        handles.push_back(File_Open("r", "LOCAL:f.txt"));
        ASSERT_NE(handles.back(), nullptr);
    }
    EXPECT_EQ(File_Open("r", "LOCAL:f.txt"), nullptr);
    FileHandle* handle = handles[0];
    char buffer[16];
    EXPECT_EQ(File_Read(handle, buffer, 4), 1u);
    EXPECT_EQ(File_Tell(handle), 4);
    // Four of the ten bytes are read, so six remain. A request for 100 yields 0, not a partial
    // count, and sets the end-of-file state.
    EXPECT_EQ(File_Read(handle, buffer, 100), 0u);  // more than remains: fails at once
    EXPECT_NE(File_Eof(handle), 0);
    // On a LOCAL: handle a negative offset from the end counts back: 10 - 3 = 7, so the next three
    // bytes are "789". A RAM: handle reads the sign differently.
    File_Seek(handle, -3, 2);
    EXPECT_EQ(File_Read(handle, buffer, 3), 1u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(File_GetSize(handle), 10);
    EXPECT_EQ(File_GetError(handle), 0);
    EXPECT_EQ(File_GetStatus(handle), 0);
    // The open handles occupy the whole table; until they are closed no other LOCAL: file can be
    // opened.
    for (FileHandle* h : handles) {
        File_Close(h);
    }
}

// The vectors run in parallel: the same index in each belongs to the same entry, in the order the
// entries were reported.
struct Listing {
    std::vector<std::string> names;
    std::vector<int> dirs;
    std::vector<uint32_t> sizes;
};
// Callback for File_DirList, with the Listing passed through the user pointer. The name is copied
// into a string, so nothing depends on the entry after the call. Returning 0 lets the listing go
// on to the next entry.
int Collect(const DirEntry* entry, void* user) {
    Listing* listing = static_cast<Listing*>(user);
    listing->names.emplace_back(entry->name);
    listing->dirs.push_back(entry->isDirectory);
    listing->sizes.push_back(entry->size);
    return 0;
}

TEST_F(FileTest, DirListSortedWithFullNames) {
    WriteWholeFile("scripts/b.qsc", "bb");
    WriteWholeFile("scripts/a.qsc", "a");
    WriteWholeFile("scripts/.hidden", "h");
    std::filesystem::create_directories("scripts/sub");
    WriteWholeFile("more/c.qsc", "ccc");
    // One folder is given with a closing slash and one without; the reported names have exactly
    // one slash in both cases.
    File_RegisterAlias("S:", "LOCAL:scripts;LOCAL:more/");
    Listing listing;
    // The four are a.qsc, b.qsc and sub from the first folder and c.qsc from the second; .hidden
    // is left out. Sorting is done within a folder, so c.qsc comes after sub.
    EXPECT_EQ(File_DirList("S:", Collect, &listing), 4);
    EXPECT_EQ(listing.names,
              (std::vector<std::string>{"LOCAL:scripts/a.qsc", "LOCAL:scripts/b.qsc", "LOCAL:scripts/sub",
                                        "LOCAL:more/c.qsc"}));
    EXPECT_EQ(listing.dirs, (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(listing.sizes[1], 2u);
    // Without a callback the entries are only counted.
    EXPECT_EQ(File_DirList("LOCAL:SCRIPTS", nullptr, nullptr), 3);
    EXPECT_EQ(File_DirList("LOCAL:nowhere", Collect, &listing), 0);
    EXPECT_EQ(File_DirList("RAM:", Collect, &listing), 0);
}

TEST_F(FileTest, TimesAndDeletes) {
    WriteWholeFile("a/x.txt", "1");
    WriteWholeFile("b/x.txt", "2");
    FileTime time{};
    EXPECT_EQ(File_GetTime("LOCAL:a/x.txt", &time), 0);
    uint64_t since1601 = FileTime_ToU64(time);
    EXPECT_GT(since1601, 116444736000000000ull);  // after 1970
    EXPECT_EQ(File_GetTime("LOCAL:a/none.txt", &time), -1);
    // A failed query clears the low half, so the time of a.txt's predecessor in the same struct
    // does not survive as a plausible answer.
    EXPECT_EQ(time.low, 0u);
    File_RegisterAlias("MISSION:", "LOCAL:a/;LOCAL:b/");
    // The result is the number of files deleted, not a plain yes or no. An open would have stopped
    // at the first alternative; a delete goes through them all.
    EXPECT_EQ(File_Delete("MISSION:x.txt"), 2);  // every alternative that has it
    EXPECT_FALSE(std::filesystem::exists("a/x.txt"));
    EXPECT_FALSE(std::filesystem::exists("b/x.txt"));
    EXPECT_EQ(File_Delete("MISSION:x.txt"), 0);
}

TEST_F(FileTest, LoadFreeAndTheLoadedList) {
    // The length is given explicitly because the data begins with a zero byte, which would
    // otherwise end the string at once.
    WriteWholeFile("f.bin", std::string("\0\1\2\3\4", 5));
    WriteWholeFile("empty.txt", "");
    // Starts at a value no file here has, so the check shows that the load really stored the size.
    size_t size = 99;
    void* data = File_Load("LOCAL:f.bin", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u);
    EXPECT_EQ(std::memcmp(data, "\0\1\2\3\4", 5), 0);
    // A zero byte follows the contents and is not counted in the size, so loaded text can be used
    // directly as a C string.
    EXPECT_EQ(static_cast<char*>(data)[5], '\0');
    // An empty file is a valid empty block, not a read error.
    size_t emptySize = 99;
    void* empty = File_Load("empty.txt", &emptySize);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(emptySize, 0u);
    // Without a callback this just counts the loaded blocks. The empty file counts as well and has
    // to be freed like any other.
    EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), 2);
    File_CheckLoaded(data);
    File_Free(data);
    File_Free(empty);
    EXPECT_EQ(LoadedFile_ForEach(nullptr, nullptr), 0);
    size = 7;
    EXPECT_EQ(File_Load("LOCAL:none", &size), nullptr);
    // A failed load leaves the caller's size as it was, so the returned pointer is what tells
    // success from failure.
    EXPECT_EQ(size, 7u);
    int local = 0;
    // Blocks are recognised by their address in the loaded list, so a pointer that did not come
    // from a load is fatal, both to free and to check.
    EXPECT_FATAL(File_Free(&local), "No files loaded at address:");
    EXPECT_FATAL(File_CheckLoaded(&local), "No files loaded at address:");
}

TEST_F(FileTest, LoadAsyncUsesTheStaticHandle) {
    WriteWholeFile("f.txt", "async");
    size_t size = 0;
    FileHandle* handle = File_LoadAsync("f.txt", &size);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->device, -1);
    // The load is already complete when the handle comes back, with no waiting or polling in
    // between.
    EXPECT_EQ(File_AsyncIsDone(handle), 1);
    EXPECT_EQ(File_AsyncGetSize(handle), 5u);
    // There is a single handle for these loads and it stays taken until File_AsyncRelease, even
    // though the loading itself is done.
    EXPECT_FATAL(File_LoadAsync("f.txt", &size), "Cannot load more than one file at a time asynchronously.");
    // The pointer is taken out before the release, because the release gives up the handle but not
    // the data, which still needs its own File_Free.
    void* data = handle->data;
    File_AsyncRelease(handle);
    File_Free(data);
    // With the handle released a new load is accepted again; a missing file gives null and is not
    // fatal.
    EXPECT_EQ(File_LoadAsync("none.txt", &size), nullptr);
}

TEST_F(FileTest, NameHelpers) {
    char buffer[8];
    EXPECT_STREQ(File_StripDevice("LOCAL:a/b.txt"), "a/b.txt");
    EXPECT_STREQ(File_StripDevice("FOO:a"), "FOO:a");
    EXPECT_STREQ(File_SplitDevice("RAM:dir/file.txt", buffer, sizeof(buffer)), "dir/file.txt");
    // Eight bytes hold seven characters and the terminator, so the copy is cut to "dir/fil", while
    // the returned pointer still gives the full rest of the path.
    EXPECT_STREQ(buffer, "dir/fil");
    EXPECT_STREQ(File_GetFileName("LOCAL:a\\b/c.txt", nullptr, 0), "c.txt");
    EXPECT_STREQ(File_GetFileName("LOCAL:long_name.txt", buffer, sizeof(buffer)), "long_na");
    // The name starts after the last colon as well as after the last slash of either kind, so a
    // bare prefix has an empty name, even one that is no device.
    EXPECT_STREQ(File_GetFileName("X:", nullptr, 0), "");
}

std::string RamRead(const char* path) {
    FileHandle* handle = File_Open("r", path);
    if (handle == nullptr) {
        return "<none>";
    }
    std::string bytes = ReadAll(handle);
    File_Close(handle);
    return bytes;
}

TEST_F(FileTest, RamFilesKeepContentsAndIgnoreCase) {
    FileHandle* handle = File_Open("w", "RAM:Dir/File.txt");
    ASSERT_NE(handle, nullptr);
    // RAM: counts bytes, so six bytes give 6 where LOCAL: would give 1.
    EXPECT_EQ(File_Write(handle, "abcdef", 6), 6u);
    File_Close(handle);
    // Opening an existing RAM: file with "w" starts at its beginning but does not empty it. Two
    // bytes over "abcdef" leave "xycdef", still six long.
    handle = File_Open("w", "RAM:dir/file.TXT");
    EXPECT_EQ(File_Write(handle, "xy", 2), 2u);
    File_Close(handle);
    EXPECT_EQ(RamRead("RAM:DIR\\FILE.txt"), "xycdef");
    EXPECT_EQ(RamRead("RAM:dir/other.txt"), "<none>");
    EXPECT_EQ(File_Open("r+", "RAM:dir/other.txt"), nullptr);
    handle = File_Open("r", "RAM:dir/file.txt");
    EXPECT_EQ(File_Write(handle, "zz", 2), 0u);  // not writable
    File_Close(handle);
    FileTime time{};
    EXPECT_EQ(File_GetTime("RAM:dir/file.txt", &time), 0);
    EXPECT_NE(FileTime_ToU64(time), 0u);
    EXPECT_EQ(File_GetTime("RAM:dir/none.txt", &time), -1);
    size_t size = 0;
    void* data = File_Load("RAM:dir/file.txt", &size);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), "xycdef");
    File_Free(data);
}

// A negative offset counts as 0 from every origin: from the current position
// it leaves the position where it is, from the end it gives the end.
TEST_F(FileTest, RamSeeksStayInsideTheFile) {
    FileHandle* handle = File_Open("w+", "RAM:ten.bin");
    File_Write(handle, "0123456789", 10);
    struct Case {
        int64_t offset;
        int origin;
        int64_t expected;
    } cases[] = {{2, 2, 8},  {-3, 1, 8}, {100, 0, 10}, {-5, 0, 0}, {20, 2, 0},
                 {4, 1, 4},  {1, 7, 4},  {-2, 2, 10},  {-1, 1, 10}};
    // Every row starts from the position the row before left, so the order must be kept. From 10:
    // two back from the end is 8; -3 from there counts as 0 and stays at 8; 100 stops at the end,
    // 10; -5 gives 0; 20 back from the end stops at 0; 4 forward is 4; origin 7 is ignored; -2
    // from the end is 10; and -1 stays there.
    for (const Case& c : cases) {
        File_Seek(handle, c.offset, c.origin);
        EXPECT_EQ(File_Tell(handle), c.expected) << c.offset << "/" << c.origin;
    }
    File_Seek(handle, 0, 2);
    EXPECT_EQ(File_Eof(handle), 1);
    char buffer[4];
    EXPECT_EQ(File_Read(handle, buffer, 4), 0u);
    File_Close(handle);
}

// A file written in many small pieces grows its buffer by at least doubling
// it, in whole kilobytes, and keeps every byte written.
TEST_F(FileTest, RamBuffersGrowGeometrically) {
    FileHandle* handle = File_Open("w", "RAM:pieces.bin");
    std::string written;
    std::vector<size_t> capacities;
    // 20000 pieces of 6 bytes make 120000 bytes. "%05d;" keeps every piece at the same length, and
    // each is different, so a lost or misplaced one shows in the final comparison.
    for (int i = 0; i < 20000; i++) {
        char piece[8];
        std::snprintf(piece, sizeof(piece), "%05d;", i);
        File_Write(handle, piece, 6);
        written += std::string(piece, 6);
        size_t capacity = FileRam_GetCapacity(handle);
        // Only changes of capacity are recorded, so neighbouring entries are the sizes before and
        // after one growth.
        if (capacities.empty() || capacity != capacities.back()) {
            capacities.push_back(capacity);
        }
    }
    File_Close(handle);
    for (size_t i = 0; i < capacities.size(); i++) {
        EXPECT_EQ(capacities[i] % 1024, 0u) << capacities[i];
        if (i > 0) {
            EXPECT_GE(capacities[i], capacities[i - 1] * 2) << i;
        }
    }
    EXPECT_GE(capacities.back(), written.size());
    EXPECT_EQ(RamRead("RAM:pieces.bin"), written);
}

TEST_F(FileTest, RamGrowthPrintfAndDelete) {
    FileHandle* handle = File_Open("w", "RAM:big.bin");
    std::string block(3000, 'q');
    File_Write(handle, block.data(), block.size());
    // 3000 bytes get a buffer of 4096, so the single byte after them fits without another growth.
    EXPECT_EQ(FileRam_GetCapacity(handle), 4096u);
    File_Write(handle, "x", 1);
    EXPECT_EQ(FileRam_GetCapacity(handle), 4096u);
    std::string longText(3000, 'p');
    // The text is 3000 characters and one digit. Together with the 3001 bytes already there it
    // makes 6002, more than 4096, so the formatted write has to enlarge the buffer too.
    EXPECT_EQ(File_Printf(handle, "%s%d", longText.c_str(), 7), 3001);
    EXPECT_EQ(File_GetSize(handle), 6002);
    // Deleting an open file is refused: the handle still uses it.
    EXPECT_EQ(File_Delete("RAM:big.bin"), 0);
    File_Close(handle);
    // The same delete succeeds once the handle is closed, and finds the file under a name in
    // another case.
    EXPECT_EQ(File_Delete("RAM:BIG.BIN"), 1);
    EXPECT_EQ(RamRead("RAM:big.bin"), "<none>");
}

}  // namespace
