// The engine's file writers under a full disk or a size limit: each reports
// its failure and leaves the previous file whole; and the file layer's part
// they share (a failed write remembered by its handle, the replacement).
#include <filesystem>
#include <functional>
#include <string>

#include "core/file.h"
#include "core/kzff.h"
#include "core/objectfile.h"
#include "core/resarchive.h"
#include "file_size_limit.h"
#include "temp_dir.h"

namespace {

using tv::FileSizeLimit;
using tv::ReadWholeFile;
using tv::WriteWholeFile;

class WriterTest : public TempDirTest {};

// More than the limit below, so that no writer fits under it.
const std::string kPayload(40000, 'p');
constexpr rlim_t kLimit = 16384;

int WriteKzff(const char* path) {
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("TEST"));
    KZFFNode* chunk = KZFF_CreateChunk(KZFF_FourCC("DATA"));
    KZFF_SetChunkData(chunk, kPayload.data(), static_cast<uint32_t>(kPayload.size()), 16);
    KZFF_AddChild(root, chunk);
    int result = KZFF_WriteFile(root, path);
    KZFF_Free(root);
    return result;
}

int WriteArchive(int format, const char* path) {
    ResArchiveEntry entries[] = {{"a.txt", kPayload.data(), kPayload.size(), "src/a.txt"},
                                 {"b.txt", "b", 1, nullptr}};
    return ResArchive_Write(format, path, entries, 2);
}

struct WriterCase {
    const char* name;
    std::function<int(const char*)> write;
    const char* magic;  // how a complete file starts
};

const WriterCase kWriters[] = {
    {"RESOURCE archive", [](const char* path) { return WriteArchive(RESARCHIVE_RESOURCE, path); }, "RESOURCE"},
    {"IRES archive", [](const char* path) { return WriteArchive(RESARCHIVE_IRES, path); }, "KZFF"},
    {"KZFF file", WriteKzff, "KZFF"},
    {"object-file replacement",
     [](const char* path) { return ObjectFile_ReplaceFile(path, kPayload.data(), kPayload.size()); }, "pppp"},
};

// Each writer fails under a size limit, with its target as it was and no
// part file left; once the limit is gone it writes the whole file.
TEST_F(WriterTest, AWriterThatCannotFinishKeepsThePreviousFile) {
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        WriteWholeFile("out/file.bin", "previous\n");
        {
            FileSizeLimit limit(kLimit);
            EXPECT_EQ(c.write("out/file.bin"), 0);
        }
        EXPECT_EQ(ReadWholeFile("out/file.bin"), "previous\n");
        EXPECT_FALSE(std::filesystem::exists("out/file.bin.part"));
        ASSERT_EQ(c.write("out/file.bin"), 1);
        std::string written = ReadWholeFile("out/file.bin");
        EXPECT_GE(written.size(), kPayload.size());
        EXPECT_EQ(written.compare(0, std::strlen(c.magic), c.magic), 0);
        EXPECT_FALSE(std::filesystem::exists("out/file.bin.part"));
    }
}

// A device is not replaced by a file, and a full one is not taken for a
// written file.
TEST_F(WriterTest, AWriterAimedAtADeviceFails) {
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write("/dev/full"), 0);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
        EXPECT_FALSE(std::filesystem::exists("/dev/full.part"));
    }
}

// A write that did not reach the file is remembered: nothing written after
// it goes in (the file would have a hole), and the close reports it even to
// a writer that did not look.
TEST_F(WriterTest, AFailedWriteStopsTheFileAndTheCloseReportsIt) {
    FileHandle* file = File_Open("w", "cut.bin");
    ASSERT_NE(file, nullptr);
    {
        FileSizeLimit limit(kLimit);
        EXPECT_EQ(File_Write(file, kPayload.data(), kPayload.size()), 0u);
    }
    EXPECT_EQ(File_Write(file, "tail", 4), 0u);
    EXPECT_EQ(File_Printf(file, "more"), 0);
    EXPECT_EQ(File_Close(file), 0);
    EXPECT_EQ(ReadWholeFile("cut.bin").find("tail"), std::string::npos);

    // A device whose close has nothing to report: the handle still knows.
    File_Delete("RAM:r.bin");
    FileHandle* made = File_Open("w", "RAM:r.bin");
    ASSERT_NE(made, nullptr);
    File_Close(made);
    FileHandle* reading = File_Open("r", "RAM:r.bin");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(File_Write(reading, "x", 1), 0u);
    EXPECT_EQ(File_Close(reading), 0);

    // A handle used again after a failure starts clean.
    FileHandle* again = File_Open("w", "cut.bin");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(File_Write(again, "ok", 2), 0u);
    EXPECT_EQ(File_Close(again), 1);
    EXPECT_EQ(ReadWholeFile("cut.bin"), "ok");
}

// The replacement: complete, it takes the target's place; given up by its
// writer, or on a device (RAM:) as on disk, the target stays.
TEST_F(WriterTest, AReplacementTakesThePlaceOnlyWhenComplete) {
    for (const char* path : {"rep.txt", "RAM:rep.txt"}) {
        SCOPED_TRACE(path);
        File_Delete(path);
        FileHandle* first = File_OpenReplacement(path);
        ASSERT_NE(first, nullptr);
        File_Write(first, "old", 3);
        ASSERT_EQ(File_CloseReplacement(first, path, 1), 1);

        FileHandle* abandoned = File_OpenReplacement(path);
        ASSERT_NE(abandoned, nullptr);
        File_Write(abandoned, "half", 4);
        EXPECT_EQ(File_CloseReplacement(abandoned, path, 0), 0);
        EXPECT_EQ(File_Exists((std::string(path) + ".part").c_str()), 0);

        // A part file left by an earlier crash lends none of its bytes.
        FileHandle* stale = File_Open("w", (std::string(path) + ".part").c_str());
        File_Write(stale, "stale stale stale", 17);
        File_Close(stale);
        FileHandle* next = File_OpenReplacement(path);
        ASSERT_NE(next, nullptr);
        File_Write(next, "new", 3);
        ASSERT_EQ(File_CloseReplacement(next, path, 1), 1);
        size_t size = 0;
        void* data = File_Load(path, &size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::string(static_cast<char*>(data), size), "new");
        File_Free(data);
    }
    EXPECT_EQ(File_CloseReplacement(nullptr, "rep.txt", 1), 0);
}

}  // namespace
