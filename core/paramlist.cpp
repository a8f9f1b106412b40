// Parameter lists: the ordered table of a task type's named, typed fields,
// with range records and generated names that live until the parameter
// system shuts down.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"

namespace {

// A range made by ParamList_AddRanged, on the global range list.
struct ParamRangeRecord {
    // Must stay the first member: ParamList_FreeGlobals hands the result of List_RemHead straight
    // to Mem_Free, so node and record need the same address.
    ListNode node;
    ParamRange range;
};

// A name made by ParamList_AddNumbered; the text follows the record.
struct ParamGeneratedName {
    ParamGeneratedName* next;
    char* text;
};

ListHeader paramlist_ranges;
// False until List_Init has run on paramlist_ranges; the list must not be walked or added to
// before then.
bool paramlist_rangesReady = false;
// Head of a singly linked chain, newest name first.
ParamGeneratedName* paramlist_names = nullptr;

constexpr ParamRange paramlist_positive = {0.0, 1073741824.0};
constexpr ParamRange paramlist_unit = {0.0, 1.0};
constexpr ParamRange paramlist_two = {0.0, 2.0};
constexpr ParamRange paramlist_percent = {0.0, 100.0};

void ParamList_EnsureRanges() {
    if (!paramlist_rangesReady) {
        List_Init(&paramlist_ranges);
        paramlist_rangesReady = true;
    }
}

}  // namespace

// Frees the range records and the generated names (Param_Quit).
void ParamList_FreeGlobals() {
    // The emptied list stays initialised, so the flag remains true and later additions still work.
    // Entries that point at a freed range or name must not be used afterwards.
    if (paramlist_rangesReady) {
        while (!List_IsEmpty(&paramlist_ranges)) {
            Mem_Free(List_RemHead(&paramlist_ranges));
        }
    }
    while (paramlist_names != nullptr) {
        // The link is read before its record is freed.
        ParamGeneratedName* next = paramlist_names->next;
        Mem_Free(paramlist_names);
        paramlist_names = next;
    }
}

// Forgets the records without freeing them: for a start-up after the memory
// manager freed every block.
void ParamList_ResetGlobals() {
    // Clearing the flag makes ParamList_EnsureRanges run List_Init again, which drops links into
    // blocks that no longer exist.
    paramlist_rangesReady = false;
    paramlist_names = nullptr;
    ParamList_EnsureRanges();
}

ParamList* ParamList_Create(int capacity) {
    if (capacity < 0) {
        capacity = 0;
    }
    // Header and entries share one block, so a single Mem_Free releases both and the capacity is
    // fixed for the list's life.
    size_t bytes = sizeof(ParamList) + sizeof(ParamListEntry) * static_cast<size_t>(capacity);
    ParamList* list = static_cast<ParamList*>(Mem_Alloc(alignof(ParamList), bytes));
    list->count = 0;
    list->capacity = capacity;
    list->entries = reinterpret_cast<ParamListEntry*>(list + 1);
    return list;
}

// Accepts null. Names and ranges that the entries point to are left alone, since copied lists may
// share them.
void ParamList_Free(ParamList* list) {
    if (list != nullptr) {
        Mem_Free(list);
    }
}

// Stores the name and extra pointers as given, so both must outlive the list. The entry array
// never moves, so the returned pointer stays valid until the list is freed.
ParamListEntry* ParamList_Add(ParamList* list, const char* name, int type, int offset, uint8_t flags, void* extra) {
    if (list->count >= list->capacity) {
        PC_Fatal("Too many parameters");
    }
    if (type == -1) {
        PC_Fatal("Undefined parameter type '%s'.", name != nullptr ? name : "");
    }
    ParamListEntry* entry = &list->entries[list->count++];
    entry->offset = offset;
    entry->type = type;
    entry->extra = extra;
    entry->flags = flags;
    entry->name = name;
    return entry;
}

// Takes offset, type, name where ParamList_Add takes name, type, offset. Offset and type are both
// int, so swapping them compiles silently.
ParamListEntry* ParamList_AddRanged(ParamList* list, int offset, int type, const char* name, uint8_t flags,
                                    double minimum, double maximum) {
    ParamList_EnsureRanges();
    auto* record = static_cast<ParamRangeRecord*>(Mem_Alloc(alignof(ParamRangeRecord), sizeof(ParamRangeRecord)));
    record->range.minimum = minimum;
    record->range.maximum = maximum;
    List_AddTail(&record->node, &paramlist_ranges);
    // The entry points into the record itself, which is why records outlive the list they were
    // made for.
    return ParamList_Add(list, name, type, offset, flags, &record->range);
}

// Adds n entries spaced stride bytes apart, all sharing one extra. With name "pos", baseOffset 8,
// stride 4 and n 3 it adds "pos" at 8, "pos1" at 12 and "pos2" at 16. An n of zero or less adds
// nothing.
void ParamList_AddNumbered(ParamList* list, int baseOffset, int type, const char* name, uint8_t flags, void* extra,
                           int stride, int n) {
    for (int i = 0; i < n; i++) {
        const char* entryName = name;
        if (i > 0) {
            // This call only measures, without the terminator: "pos1" gives 4, so 5 bytes are
            // reserved behind the record.
            int length = std::snprintf(nullptr, 0, "%s%d", name, i);
            auto* record = static_cast<ParamGeneratedName*>(
                Mem_Alloc(alignof(ParamGeneratedName), sizeof(ParamGeneratedName) + static_cast<size_t>(length) + 1));
            record->text = reinterpret_cast<char*>(record + 1);
            std::snprintf(record->text, static_cast<size_t>(length) + 1, "%s%d", name, i);
            record->next = paramlist_names;
            paramlist_names = record;
            entryName = record->text;
        }
        ParamList_Add(list, entryName, type, baseOffset + i * stride, flags, extra);
    }
}

// Null counts as an empty list and a negative n as zero. Room is based on the source's count, not
// its capacity: 5 entries and n 2 give capacity 7 with count 5.
ParamList* ParamList_CopyExtend(const ParamList* list, int n) {
    int count = list != nullptr ? list->count : 0;
    ParamList* copy = ParamList_Create(count + (n > 0 ? n : 0));
    for (int i = 0; i < count; i++) {
        // A shallow copy: name and extra still point to the source's data.
        copy->entries[i] = list->entries[i];
    }
    copy->count = count;
    return copy;
}

ParamList* ParamList_GetForType(uint16_t taskType) {
    ParamList* list = nullptr;
    // The handler delivers its list through the pointer argument; if it stores nothing, the result
    // stays null.
    TaskType_CallHandler(Param_GetParameterListEvent(), taskType, &list);
    return list;
}

// Copying lets the caller append up to n fields without touching the type's own list. The caller
// releases the copy with ParamList_Free.
ParamList* ParamList_CreateFromType(uint16_t taskType, int n) {
    ParamList* list = ParamList_GetForType(taskType);
    if (list == nullptr) {
        PC_Fatal("ParamList_CreateFromType(): QTask type \"%s\" has no parameter list", TaskType_GetName(taskType));
    }
    return ParamList_CopyExtend(list, n);
}

// Ignores case and returns the first match, so an earlier entry hides a later duplicate. Unnamed
// entries are skipped.
ParamListEntry* ParamList_FindEntry(const ParamList* list, const char* name) {
    if (list == nullptr || name == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < list->count; i++) {
        if (list->entries[i].name != nullptr && strcasecmp(list->entries[i].name, name) == 0) {
            return &list->entries[i];
        }
    }
    return nullptr;
}

// These ranges have static storage, so they stay valid after ParamList_FreeGlobals.
const ParamRange* ParamRange_Positive() { return &paramlist_positive; }
const ParamRange* ParamRange_Unit() { return &paramlist_unit; }
const ParamRange* ParamRange_Two() { return &paramlist_two; }
const ParamRange* ParamRange_Percent() { return &paramlist_percent; }

// The cast is unchecked: call it only for entries whose extra is null or a ParamRange, such as
// those from ParamList_AddRanged.
const ParamRange* ParamListEntry_GetRange(const ParamListEntry* entry) {
    return entry != nullptr ? static_cast<const ParamRange*>(entry->extra) : nullptr;
}
