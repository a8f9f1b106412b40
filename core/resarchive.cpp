// Resource archive writers.
#include "core/resarchive.h"

#include <cstdint>
#include <cstring>

#include "core/byteorder.h"
#include "core/file.h"
#include "core/kzff.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/resource.h"

static constexpr size_t RESARCHIVE_ALIGN = 32;
static constexpr uint32_t RESARCHIVE_BODY_ALIGN = 16;

static void ResArchive_CheckName(const char* name) {
    if (std::strlen(name) >= RESOURCE_NAME_MAX) {
        PC_Fatal("Resource name too long (at most %zu characters): %s", RESOURCE_NAME_MAX - 1, name);
    }
}

static void ResArchive_Word(FileHandle* file, uint32_t value) {
    uint8_t bytes[4];
    Byte_WriteU32LE(bytes, value);
    File_Write(file, bytes, sizeof(bytes));
}

static void ResArchive_Zeros(FileHandle* file, size_t count) {
    static const uint8_t zeros[RESARCHIVE_ALIGN] = {};
    while (count > 0) {
        size_t n = count < sizeof(zeros) ? count : sizeof(zeros);
        File_Write(file, zeros, n);
        count -= n;
    }
}

static size_t ResArchive_Pad(size_t value) { return (RESARCHIVE_ALIGN - value % RESARCHIVE_ALIGN) % RESARCHIVE_ALIGN; }

/*
ResArchive_WriteResource: "RESOURCE", the entry count, 20 zero bytes; then per
entry a zero word, the data size, the name length and the name, padded to 32,
and the data, padded to 32. The archive replaces the file only when all of it
was written (File_OpenReplacement); 0 when it was not, and the file is as it
was.
*/
int ResArchive_WriteResource(const char* path, const ResArchiveEntry* entries, int count) {
    for (int i = 0; i < count; i++) {
        ResArchive_CheckName(entries[i].name);
    }
    FileHandle* file = File_OpenReplacement(path);
    if (file == nullptr) {
        return 0;
    }
    // A failed write is remembered by the handle, and the close below reports it.
    File_Write(file, "RESOURCE", 8);
    ResArchive_Word(file, static_cast<uint32_t>(count));
    ResArchive_Zeros(file, 20);
    for (int i = 0; i < count; i++) {
        size_t nameLength = std::strlen(entries[i].name);
        ResArchive_Word(file, 0);
        ResArchive_Word(file, static_cast<uint32_t>(entries[i].size));
        ResArchive_Word(file, static_cast<uint32_t>(nameLength));
        File_Write(file, entries[i].name, nameLength);
        ResArchive_Zeros(file, ResArchive_Pad(12 + nameLength));
        if (entries[i].size > 0) {
            File_Write(file, entries[i].data, entries[i].size);
        }
        ResArchive_Zeros(file, ResArchive_Pad(entries[i].size));
    }
    return File_CloseReplacement(file, path, 1);
}

/*
ResArchive_WriteIres: per member a NAME chunk (the name and its zero), a BODY
chunk aligned to 16, and a DBUG container with one CSTR when the member
names its source file.
*/
int ResArchive_WriteIres(const char* path, const ResArchiveEntry* entries, int count) {
    return ResArchive_WriteIresWithLists(path, entries, count, nullptr, 0);
}

int ResArchive_WriteIresWithLists(const char* path, const ResArchiveEntry* entries, int count,
                                  const ResArchiveEntry* lists, int listCount) {
    for (int i = 0; i < count; i++) {
        ResArchive_CheckName(entries[i].name);
    }
    for (int i = 0; i < listCount; i++) {
        ResArchive_CheckName(lists[i].name);
    }
    KZFFNode* root = KZFF_CreateContainer(KZFF_FourCC("IRES"));
    for (int i = 0; i < count; i++) {
        KZFFNode* name = KZFF_CreateChunk(KZFF_FourCC("NAME"));
        KZFF_SetChunkData(name, entries[i].name, static_cast<uint32_t>(std::strlen(entries[i].name) + 1), 4);
        KZFF_AddChild(root, name);
        KZFFNode* body = KZFF_CreateChunk(KZFF_FourCC("BODY"));
        KZFF_SetChunkData(body, entries[i].data, static_cast<uint32_t>(entries[i].size), RESARCHIVE_BODY_ALIGN);
        KZFF_AddChild(root, body);
        if (entries[i].sourceName != nullptr) {
            KZFFNode* debug = KZFF_CreateContainer(KZFF_FourCC("DBUG"));
            KZFFNode* text = KZFF_CreateChunk(KZFF_FourCC("CSTR"));
            KZFF_SetChunkData(text, entries[i].sourceName, static_cast<uint32_t>(std::strlen(entries[i].sourceName) + 1),
                              4);
            KZFF_AddChild(debug, text);
            KZFF_AddChild(root, debug);
        }
    }
    for (int i = 0; i < listCount; i++) {
        KZFFNode* name = KZFF_CreateChunk(KZFF_FourCC("NAME"));
        KZFF_SetChunkData(name, lists[i].name, static_cast<uint32_t>(std::strlen(lists[i].name) + 1), 4);
        KZFF_AddChild(root, name);
        KZFFNode* list = KZFF_CreateChunk(KZFF_FourCC("PATH"));
        KZFF_SetChunkData(list, lists[i].data, static_cast<uint32_t>(lists[i].size), 4);
        KZFF_AddChild(root, list);
    }
    int result = KZFF_WriteFile(root, path);
    KZFF_Free(root);
    return result;
}

int ResArchive_Write(int format, const char* path, const ResArchiveEntry* entries, int count) {
    return format == RESARCHIVE_IRES ? ResArchive_WriteIres(path, entries, count)
                                     : ResArchive_WriteResource(path, entries, count);
}
