// The executable's map file: public and static symbols by load segment and
// offset, read at start-up so that the crash report can name frames inside
// the executable without touching the heap while it runs.
//
// The build writes "<executable>.MAP" in this layout (scripts/write_map_file.py):
//
//   "  Address         Publics by Value              Rva+Base       Lib:Object"
//   ""
//   " 0001:00000100       name                       0000000000001100 f   object.o"
//   ...
//   ""
//   " Static symbols"
//   ""
//   " 0001:00000200       name                       0000000000001200 f   object.o"
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crash.h"
#include "core/indexedpool.h"
#include "core/mem.h"
#include "platform/crash.h"

// The least growth of the symbol table: its first step, and its step while a
// quarter of it is less. Small, so that a map of a few symbols (or none)
// makes and fills a few entries, not hundreds.
static constexpr int MAPFILE_GROW = 32;
static constexpr size_t MAPFILE_LINE = 4096;
static constexpr size_t MAPFILE_STRING_BLOCK = 65536;

// The symbol table the lookups read: an indexed pool of MapFileEntry, so that
// a growing table moves only its index of pointers, never the entries. The
// fault handler reads it on whatever thread faulted, also in the middle of a
// load, so a table is published here as one pointer only once it is complete
// and sorted, and taken out before it is destroyed.
static std::atomic<IndexedPool*> map_table{nullptr};
static_assert(std::atomic<IndexedPool*>::is_always_lock_free, "the fault handler reads the table pointer");
static char map_exePath[CRASH_PATH_MAX];

// The string store of the table's names: blocks that are only appended to
// and never move, so an entry's names stay where they are while the table
// grows and the fault handler reads them. Freed with the table. Consecutive
// symbols mostly come from one object file, whose name is then kept once.
struct MapStringBlock {
    MapStringBlock* next;
    size_t used;
    size_t size;
    char text[1];
};
static MapStringBlock* map_strings;
static const char* map_lastObject;

/*
MapFile_KeepString: a copy of `length` characters (and a terminator) in the
string store.
*/
static const char* MapFile_KeepString(const char* text, size_t length) {
    MapStringBlock* block = map_strings;
    if (block == nullptr || block->size - block->used < length + 1) {
        const size_t size = length + 1 > MAPFILE_STRING_BLOCK ? length + 1 : MAPFILE_STRING_BLOCK;
        block = static_cast<MapStringBlock*>(Mem_Alloc(alignof(MapStringBlock), offsetof(MapStringBlock, text) + size));
        block->next = map_strings;
        block->used = 0;
        block->size = size;
        map_strings = block;
    }
    char* copy = block->text + block->used;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    block->used += length + 1;
    return copy;
}

static void MapFile_FreeStrings() {
    while (map_strings != nullptr) {
        MapStringBlock* next = map_strings->next;
        Mem_Free(map_strings);
        map_strings = next;
    }
    map_lastObject = nullptr;
}

void MapFile_SetExecutablePath(const char* path) {
    CrashReport_Format(map_exePath, sizeof(map_exePath), "%s", path != nullptr ? path : "");
}

int MapFile_GetCount() {
    IndexedPool* table = map_table.load(std::memory_order_acquire);
    return table != nullptr ? IndexedPool_Count(table) : 0;
}

const MapFileEntry* MapFile_GetEntry(int index) {
    IndexedPool* table = map_table.load(std::memory_order_acquire);
    if (table == nullptr || index < 0 || index >= IndexedPool_Count(table)) {
        return nullptr;
    }
    return static_cast<const MapFileEntry*>(IndexedPool_Get(table, index));
}

/*
MapFile_Match: wildcard match, '?' one character, '*' any run.
*/
static bool MapFile_Match(const char* pattern, const char* text) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            pattern++;
            text++;
        } else if (star != nullptr) {
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        pattern++;
    }
    return *pattern == '\0';
}

// An empty table: its entries are made as symbols arrive (MapFile_NewEntry).
static IndexedPool* MapFile_CreateTable() {
    return IndexedPool_Create(0, sizeof(MapFileEntry), alignof(MapFileEntry), 0, 0);
}

/*
MapFile_NewEntry: one more entry at the end of `table`. A full table grows by
a quarter (at least by its step), so that a map of n symbols copies O(n)
index pointers in all instead of O(n * n / 256), while no more than a
quarter of the entries, which are made with the index, go unused. The
step's entries are drawn as one block, not one allocation each.
*/
static MapFileEntry* MapFile_NewEntry(IndexedPool* table) {
    if (IndexedPool_Count(table) == table->slots) {
        int more = table->slots / 4;
        more = more > MAPFILE_GROW ? more : MAPFILE_GROW;
        Pool_Grow(&table->pool, more);
        IndexedPool_Grow(table, more);
    }
    return static_cast<MapFileEntry*>(IndexedPool_Alloc(table));
}

static bool MapFile_ParseHex(const char* text, size_t length, uint32_t* value) {
    uint32_t v = 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        int digit = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (digit < 0) {
            return false;
        }
        v = (v << 4) | static_cast<uint32_t>(digit);
    }
    *value = v;
    return true;
}

/*
MapFile_ParseInto: false unless the line has the symbol-line shape; then an
entry is added to `table` when the line holds all six fields
(segment:offset, name, address, flag word, object), and dropped otherwise,
still answering true. Fields too long for the entry also drop it rather than
being cut.
*/
static bool MapFile_ParseInto(IndexedPool* table, const char* line) {
    if (!MapFile_Match(" ????:???????? *", line)) {
        return false;
    }
    uint32_t segment = 0;
    uint32_t offset = 0;
    if (!MapFile_ParseHex(line + 1, 4, &segment) || !MapFile_ParseHex(line + 6, 8, &offset)) {
        return true;
    }
    // The remaining blank-separated fields: name, address, flag, object.
    const char* fields[4];
    size_t lengths[4];
    int count = 0;
    const char* p = line + 14;
    while (count < 4) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        fields[count] = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            p++;
        }
        lengths[count] = static_cast<size_t>(p - fields[count]);
        count++;
    }
    if (count < 4 || lengths[0] >= MAPFILE_NAME_MAX || lengths[3] >= MAPFILE_NAME_MAX) {
        return true;
    }
    MapFileEntry* entry = MapFile_NewEntry(table);
    entry->name = MapFile_KeepString(fields[0], lengths[0]);
    if (map_lastObject == nullptr || std::strncmp(map_lastObject, fields[3], lengths[3]) != 0 ||
        map_lastObject[lengths[3]] != '\0') {
        map_lastObject = MapFile_KeepString(fields[3], lengths[3]);
    }
    entry->object = map_lastObject;
    entry->segment = segment;
    entry->offset = offset;
    return true;
}

/*
MapFile_ParseLine: MapFile_ParseInto the published table (created when there
is none). The table is taken out while the entry is added, since a growing
index frees the old one. Entries added this way keep their order: a lookup
expects them added in ascending (segment, offset) order, as MapFile_Load
leaves them.
*/
bool MapFile_ParseLine(const char* line) {
    IndexedPool* table = map_table.exchange(nullptr, std::memory_order_acq_rel);
    if (table == nullptr) {
        table = MapFile_CreateTable();
    }
    bool symbolLine = MapFile_ParseInto(table, line);
    map_table.store(table, std::memory_order_release);
    return symbolLine;
}

namespace {
enum class MapLine { End, Line, TooLong };
}

/*
MapFile_ReadLine: one line of at most 4095 characters. A longer line is read
to its end and reported as too long, so that it is skipped whole rather than
read again in pieces.
*/
static MapLine MapFile_ReadLine(FILE* file, char* line) {
    if (std::fgets(line, static_cast<int>(MAPFILE_LINE), file) == nullptr) {
        return MapLine::End;
    }
    size_t length = std::strlen(line);
    if (length == MAPFILE_LINE - 1 && line[length - 1] != '\n') {
        int c;
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
        return MapLine::TooLong;
    }
    return MapLine::Line;
}

// Orders two index slots (pointers to entries) by segment, then offset.
static int MapFile_Compare(const void* a, const void* b) {
    const MapFileEntry* x = *static_cast<const MapFileEntry* const*>(a);
    const MapFileEntry* y = *static_cast<const MapFileEntry* const*>(b);
    if (x->segment != y->segment) {
        return x->segment < y->segment ? -1 : 1;
    }
    if (x->offset != y->offset) {
        return x->offset < y->offset ? -1 : 1;
    }
    return 0;
}

// Skips lines up to one matching `pattern` and the line after it; false at the end.
static bool MapFile_SkipTo(FILE* file, char* line, const char* pattern) {
    while (true) {
        MapLine read = MapFile_ReadLine(file, line);
        if (read == MapLine::End) {
            return false;
        }
        if (read == MapLine::Line && MapFile_Match(pattern, line)) {
            return MapFile_ReadLine(file, line) != MapLine::End;
        }
    }
}

// Reads symbol lines into `table` while they parse; false at the end of the file.
static bool MapFile_ReadSymbols(FILE* file, char* line, IndexedPool* table) {
    while (true) {
        MapLine read = MapFile_ReadLine(file, line);
        if (read == MapLine::End) {
            return false;
        }
        if (read == MapLine::TooLong) {
            continue;
        }
        if (!MapFile_ParseInto(table, line)) {
            return true;
        }
    }
}

/*
MapFile_Load: replaces the table by the symbols of the map file at `path`;
false only when the file cannot be opened (the old table then stays). The
new table is filled and sorted apart and published only then, so a fault
while loading finds no table rather than a part-filled or unsorted one.
*/
bool MapFile_Load(const char* path) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    MapFile_Free();
    IndexedPool* table = MapFile_CreateTable();
    char* line = static_cast<char*>(Mem_Alloc(1, MAPFILE_LINE));
    if (MapFile_SkipTo(file, line, "  Address*") && MapFile_ReadSymbols(file, line, table) &&
        MapFile_SkipTo(file, line, " Static symbols*")) {
        MapFile_ReadSymbols(file, line, table);
    }
    Mem_Free(line);
    std::fclose(file);
    IndexedPool_Sort(table, MapFile_Compare);
    map_table.store(table, std::memory_order_release);
    return true;
}

/*
MapFile_Init: "<executable>.MAP" beside the executable, else "pc/pc.map" in
the executable's folder.
*/
void MapFile_Init() {
    char exe[CRASH_PATH_MAX];
    if (Plat_GetExecutablePath(exe, sizeof(exe)) == 0) {
        return;
    }
    MapFile_InitFrom(exe);
}

void MapFile_InitFrom(const char* exe) {
    MapFile_SetExecutablePath(exe);
    char path[CRASH_PATH_MAX + 16];
    CrashHandler_MakeFileName(exe, "MAP", path, sizeof(path));
    if (MapFile_Load(path)) {
        return;
    }
    const char* slash = std::strrchr(exe, '/');
    size_t folder = slash != nullptr ? static_cast<size_t>(slash - exe + 1) : 0;
    CrashReport_Format(path, sizeof(path), "%.*spc/pc.map", static_cast<int>(folder), exe);
    MapFile_Load(path);
}

/*
MapFile_Lookup: the symbol at or below (section, offset) in the same
section of the executable, as "name + 0xN (object)". Runs inside the fault
handler: no allocation, no library formatting.
*/
bool MapFile_Lookup(const char* modulePath, uint32_t section, uint64_t offset, char* out, size_t size) {
    IndexedPool* table = map_table.load(std::memory_order_acquire);
    if (table == nullptr || IndexedPool_Count(table) == 0 || modulePath == nullptr ||
        std::strcmp(modulePath, map_exePath) != 0) {
        return false;
    }
    if (offset > UINT32_MAX) {
        return false;
    }
    uint32_t wanted = static_cast<uint32_t>(offset);
    void* const* entries = table->index;
    int low = 0;
    int high = IndexedPool_Count(table) - 1;
    int found = -1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        const MapFileEntry& e = *static_cast<const MapFileEntry*>(entries[mid]);
        if (e.segment < section || (e.segment == section && e.offset <= wanted)) {
            found = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    // A symbol of an earlier section says nothing about this address.
    if (found < 0 || static_cast<const MapFileEntry*>(entries[found])->segment != section) {
        return false;
    }
    const MapFileEntry& entry = *static_cast<const MapFileEntry*>(entries[found]);
    CrashReport_Format(out, size, "%s + 0x%x (%s)", entry.name, wanted - entry.offset, entry.object);
    return true;
}

// Takes the table out of reach of the lookups, then destroys it and its names.
void MapFile_Free() {
    IndexedPool_Destroy(map_table.exchange(nullptr, std::memory_order_acq_rel));
    MapFile_FreeStrings();
}
