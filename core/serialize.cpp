// Saved task state: the record writer, the record reader and the default
// Serialize and DeSerialize handlers. State files are scripts of
// DefineTaskState statements, which the script machine runs
// (script/serialize_load).
#include "core/serialize.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"

static const char SERIALIZE_FILE_NA[] = "[N/A]";

static uint16_t serialize_getListEvent = QTASK_EVENT_UNDEFINED;
static uint16_t serialize_serializeEvent = QTASK_EVENT_UNDEFINED;
static uint16_t serialize_deserializeEvent = QTASK_EVENT_UNDEFINED;
static uint16_t serialize_doneEvent = QTASK_EVENT_UNDEFINED;
static uint16_t serialize_infoEvent = QTASK_EVENT_UNDEFINED;

static uint8_t serialize_writeByAncestor[QTASK_MAX_TYPES];
static int serialize_writeAll;
static SerializeSkipReporter serialize_skipReporter;
static char serialize_saveError[FILE_PATH_MAX + 64];

uint16_t Serialize_GetSerializeEvent() { return serialize_serializeEvent; }
uint16_t Serialize_GetDeSerializeEvent() { return serialize_deserializeEvent; }
uint16_t Serialize_GetDeSerializeDoneEvent() { return serialize_doneEvent; }
uint16_t Serialize_GetSerializeParameterListEvent() { return serialize_getListEvent; }
uint16_t Serialize_GetSerializeInfoEvent() { return serialize_infoEvent; }

void Serialize_SetWriteByAncestor(uint16_t type) {
    if (type < QTASK_MAX_TYPES) {
        serialize_writeByAncestor[type] = 1;
    }
}

void Serialize_SetWriteAllByAncestor(int flag) { serialize_writeAll = flag; }

ParamList* Serialize_GetParameterList(uint16_t type) {
    ParamList* list = nullptr;
    if (type < QTASK_MAX_TYPES && serialize_getListEvent < QTASK_MAX_EVENTS) {
        TaskType_CallHandler(serialize_getListEvent, type, &list);
    }
    return list;
}

void Serialize_GetInfo(uint16_t type, int32_t info[2]) {
    info[0] = 0;
    info[1] = 0;
    if (type < QTASK_MAX_TYPES && serialize_infoEvent < QTASK_MAX_EVENTS) {
        TaskType_CallHandler(serialize_infoEvent, type, info);
    }
}

void Serialize_SetSkipReporter(SerializeSkipReporter reporter) { serialize_skipReporter = reporter; }

// The record of a task that cannot be found or restored is skipped and
// reported; the game goes on.
void Serialize_ReportSkip(int32_t anchorId, const char* anchorType) {
    if (serialize_skipReporter != nullptr) {
        serialize_skipReporter(anchorId, anchorType);
    }
}

// ---------------------------------------------------------------------------
// Writing

// Appends the path from the anchor's child down to the task.
static void Serialize_WritePath(QTask* anchor, ObjText* output, QTask* task) {
    if (task == anchor || task == nullptr) {
        return;
    }
    Serialize_WritePath(anchor, output, task->parent);
    int position = 0;
    for (QTask* sibling = Task_FindChild(task->parent, task->type); sibling != nullptr && sibling != task;
         sibling = Task_FindNextSibling(sibling, task->type)) {
        position++;
    }
    ObjText_Printf(output, ", \"%s\", %d", TaskType_GetName(task->type), position);
}

void Serialize_WriteTaskAddress(QTask* anchor, ObjText* output, QTask* task) {
    int depth = 0;
    for (QTask* t = task; t != nullptr && t != anchor; t = t->parent) {
        depth++;
    }
    ObjText_Printf(output, "%d, \"%s\", %d", LevelQTaskID_Find(anchor), TaskType_GetName(anchor->type), depth);
    Serialize_WritePath(anchor, output, task);
    ObjText_Printf(output, ", %d", LevelQTaskID_Find(task));
}

void Serialize_WriteParameters(const ParamList* list, const void* record, ObjText* output) {
    for (int i = 0; list != nullptr && i < list->count; i++) {
        ObjText_Append(output, ", ");
        ObjText_AppendParam(output, &list->entries[i], record, 1);
    }
}

// Writes the writer's text to its file and empties it; a failed write is
// remembered, and nothing more is written after it.
static void Serialize_Flush(SerializeWriter* writer) {
    if (writer->file != nullptr && writer->text.length > 0 && !writer->failed) {
        if (File_Write(writer->file, writer->text.data, static_cast<size_t>(writer->text.length)) == 0) {
            writer->failed = 1;
        }
    }
    ObjText_Clear(&writer->text);
}

void Serialize_WriteTaskState(SerializeWriter* writer, QTask* task, QTask* anchor) {
    ParamList* list = Serialize_GetParameterList(task->type);
    if (list == nullptr) {
        return;
    }
    ObjText_Append(&writer->text, "DefineTaskState(");
    Serialize_WriteTaskAddress(anchor, &writer->text, task);
    Serialize_WriteParameters(list, task, &writer->text);
    ObjText_Append(&writer->text, ");\n");
    // Long records are re-flowed like object-file lines, so that the script
    // reader never has to cut one inside a string.
    if (writer->text.length > OBJECTFILE_WRAP_COLUMN) {
        ObjText spare;
        ObjText_Init(&spare, writer->text.length + 64);
        Task_WrapParameterLine(&writer->text, 2, &spare);
        ObjText_Free(&spare);
    }
    Serialize_Flush(writer);
}

static QTask* Serialize_FindIdentifiedAncestor(QTask* task) {
    for (QTask* t = task->parent; t != nullptr; t = t->parent) {
        if (LevelQTaskID_Find(t) >= 0) {
            return t;
        }
    }
    return nullptr;
}

/*
Serialize_DefaultSerialize: the records of a task's subtree come before its
own. A task with an id is its own anchor unless its type asks to be
addressed through an ancestor.
*/
static void Serialize_DefaultSerialize(QTask* task, void* data) {
    SerializeWriter* writer = static_cast<SerializeWriter*>(data);
    Task_SendEventToChildren(task, serialize_serializeEvent, data);
    if (Serialize_GetParameterList(task->type) == nullptr) {
        return;
    }
    int32_t info[2];
    Serialize_GetInfo(task->type, info);
    if (LevelQTaskID_Find(task) >= 0 && info[0] == 0) {
        Serialize_WriteTaskState(writer, task, task);
        return;
    }
    if (info[0] != 0 || serialize_writeByAncestor[task->type] || serialize_writeAll) {
        QTask* anchor = Serialize_FindIdentifiedAncestor(task);
        if (anchor != nullptr) {
            Serialize_WriteTaskState(writer, task, anchor);
        }
    }
}

// First size of the writer's record text. The text grows for a longer
// record (up to any length, where a fixed SERIALIZE_RECORD_BUFFER would
// overflow) and is emptied after each record; most records are one short
// line, so a save need not draw and fill a buffer of the full size.
constexpr int SERIALIZE_RECORD_START = 1024;
static_assert(SERIALIZE_RECORD_START <= SERIALIZE_RECORD_BUFFER);

int Serialize_WriteTree(QTask* task, FileHandle* file) {
    SerializeWriter writer;
    ObjText_Init(&writer.text, SERIALIZE_RECORD_START);
    writer.file = file;
    writer.failed = 0;
    Task_SendEvent(task, serialize_serializeEvent, &writer);
    Serialize_Flush(&writer);
    ObjText_Free(&writer.text);
    return writer.failed ? 0 : 1;
}

const char* Serialize_GetSaveError() { return serialize_saveError; }

/*
Serialize_Serialize: the records go to "NAME.part" beside the file, which
replaces the file only when every write and the close succeeded; so a
failed save (a full disk, a size limit, a name that cannot be written)
says so and leaves the previous state file whole.
*/
int Serialize_Serialize(const char* fileName, QTask* task) {
    serialize_saveError[0] = '\0';
    FileHandle* file = File_OpenReplacement(fileName);
    bool written = file != nullptr && Serialize_WriteTree(task, file) != 0;
    bool ok = File_CloseReplacement(file, fileName, written) != 0;
    if (!ok) {
        std::snprintf(serialize_saveError, sizeof(serialize_saveError),
                      "Serialize_Serialize() : Couldn't save file: '%s'", fileName);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Measuring records

static int Serialize_ArgCount(ScriptCallContext* args) { return ParamArgs_Count(args); }

int Serialize_MeasureAddress(ScriptCallContext* args, int32_t index) {
    int count = Serialize_ArgCount(args);
    if (index < 0 || index >= count) {
        return -1;
    }
    if (ParamArgs_Int(index, args) < 0) {
        return 1;
    }
    if (index + 3 > count) {
        return -1;
    }
    int32_t depth = ParamArgs_Int(index + 2, args);
    if (depth < 0 || depth > SERIALIZE_MAX_DEPTH) {
        return -1;
    }
    int size = 3 + 2 * depth + 1;
    return index + size <= count ? size : -1;
}

static int Serialize_MeasureEntry(const ParamListEntry* entry, ScriptCallContext* args, int32_t index, int nesting);

static int Serialize_MeasureList(const ParamList* list, ScriptCallContext* args, int32_t index, int nesting) {
    int total = 0;
    for (int i = 0; list != nullptr && i < list->count; i++) {
        int n = Serialize_MeasureEntry(&list->entries[i], args, index + total, nesting);
        if (n < 0) {
            return -1;
        }
        total += n;
    }
    return total;
}

/*
Serialize_MeasureEntry: how many arguments one saved field reads, from the
counts the record itself carries, checked against the field and against
what is left of the record.
*/
static int Serialize_MeasureEntry(const ParamListEntry* entry, ScriptCallContext* args, int32_t index, int nesting) {
    int count = Serialize_ArgCount(args);
    int remaining = count - index;
    if (nesting > SERIALIZE_MAX_DEPTH || remaining < 0) {
        return -1;
    }
    int type = entry->type;
    if (type == SerializeArray_GetType() && type >= 0) {
        if (remaining < 2) {
            return -1;
        }
        int64_t words = ParamArgs_Int(index, args);
        int64_t bytes = ParamArgs_Int(index + 1, args);
        int64_t size = static_cast<int64_t>(reinterpret_cast<intptr_t>(entry->extra));
        if (words < 0 || bytes < 0 || words * 4 + bytes > size || 2 + words + bytes > remaining) {
            return -1;
        }
        return static_cast<int>(2 + words + bytes);
    }
    if (type == SerializeStruct_GetType() && type >= 0) {
        return Serialize_MeasureList(static_cast<const ParamList*>(entry->extra), args, index, nesting + 1);
    }
    if (type == SerializeList_GetType() && type >= 0) {
        if (remaining < 1) {
            return -1;
        }
        const SerializeListType* listType = static_cast<const SerializeListType*>(entry->extra);
        int32_t n = ParamArgs_Int(index, args);
        if (n <= 0) {
            return 1;
        }
        if (listType == nullptr || n > remaining - 1) {
            return -1;
        }
        int total = 1;
        for (int32_t i = 0; i < n; i++) {
            int size = Serialize_MeasureList(listType->elementList, args, index + total, nesting + 1);
            if (size < 0) {
                return -1;
            }
            total += size;
        }
        return total;
    }
    if (type == SerializeQTaskRef_GetType() && type >= 0) {
        return Serialize_MeasureAddress(args, index);
    }
    if (ParamType_GetHandler(type, Param_GetReadEvent()) == nullptr) {
        return 0;
    }
    int n = 1;
    if (ParamType_GetHandler(type, Param_GetCountEvent()) != nullptr) {
        n = Param_GetCount(type);
    }
    return n <= remaining ? n : -1;
}

int Serialize_MeasureParameters(const ParamList* list, ScriptCallContext* args, int32_t index) {
    return Serialize_MeasureList(list, args, index, 0);
}

// ---------------------------------------------------------------------------
// Reading

void Serialize_ReadParameters(const ParamList* list, void* record, SerializeReader* reader) {
    for (int i = 0; list != nullptr && i < list->count; i++) {
        const ParamListEntry* entry = &list->entries[i];
        ParamCursor cursor = {reader->index, reader->args, SERIALIZE_FILE_NA, 0, entry};
        Param_Read(entry->type, &cursor, static_cast<char*>(record) + entry->offset);
        reader->index = cursor.index;
    }
}

/*
Serialize_DefaultDeSerialize: the record is measured first; one whose
counts do not fit the fields, or that ends early, is skipped whole, so that
no task is left half restored.
*/
static void Serialize_DefaultDeSerialize(QTask* task, void* data) {
    SerializeReader* reader = static_cast<SerializeReader*>(data);
    ParamList* list = Serialize_GetParameterList(task->type);
    if (list == nullptr) {
        return;
    }
    if (Serialize_MeasureParameters(list, reader->args, reader->index) < 0) {
        Serialize_ReportSkip(reader->anchorId, reader->anchorType != nullptr ? reader->anchorType : "");
        return;
    }
    Serialize_ReadParameters(list, task, reader);
}

void Serialize_SetDefaultHandlers(uint16_t type) {
    TaskType_SetHandler(type, serialize_serializeEvent, Serialize_DefaultSerialize);
    TaskType_SetHandler(type, serialize_deserializeEvent, Serialize_DefaultDeSerialize);
}

// Reads a type name argument; names longer than a type name may be are
// refused. Returns the type or 512.
static uint16_t Serialize_ReadTypeName(ScriptCallContext* args, int32_t index, char* name, int size) {
    char text[SERIALIZE_NAME_ARG];
    text[0] = '\0';
    ParamArgs_String(index, args, text, sizeof(text));
    std::snprintf(name, static_cast<size_t>(size), "%s", text);
    if (std::strlen(text) > static_cast<size_t>(OBJECTFILE_TYPE_NAME_MAX)) {
        return QTASK_TYPE_UNDEFINED;
    }
    return TaskType_FindNoFail(text);
}

QTask* Serialize_FindTask(ScriptCallContext* args, int32_t* index) {
    char name[SERIALIZE_NAME_ARG];
    int32_t id = ParamArgs_Int(*index, args);
    uint16_t type = Serialize_ReadTypeName(args, *index + 1, name, sizeof(name));
    *index += 2;
    QTask* task = LevelQTaskID_GetTask(id);
    if (type >= QTASK_MAX_TYPES || task == nullptr || task->type != type) {
        Serialize_ReportSkip(id, name);
        return nullptr;
    }
    return task;
}

// A missing child of the last level is created when its type asks for it,
// and receives its saved own id when that id is free.
static QTask* Serialize_CreateMissingChild(ScriptCallContext* args, QTask* parent, uint16_t type, int32_t* index) {
    QTask* child = Task_Create(type, parent, nullptr);
    int32_t id = ParamArgs_Int(*index, args);
    *index += 1;
    int hasId = 0;
    if (id >= 0 && id < LEVELQTASKID_COUNT && LevelQTaskID_GetTask(id) == nullptr) {
        LevelQTaskID_Define(child, id);
        hasId = 1;
    }
    Task_SendEvent(child, Param_GetUpdateInternalDataEvent(), nullptr);
    Task_SendEventNoArg(child, QTask_GetUpdateInternalDataAfterLoadEvent());
    // Level symbols are named after the id: a child that got none (its saved
    // id is taken or out of range) has no name to publish them under.
    if (hasId) {
        Task_SendEventNoArg(child, QTask_GetRegisterLevelScriptSymbolsEvent());
    }
    return child;
}

QTask* Serialize_FindChild(ScriptCallContext* args, QTask* task, int32_t depth, int32_t* index) {
    while (task != nullptr && depth > 0) {
        char name[SERIALIZE_NAME_ARG];
        uint16_t type = Serialize_ReadTypeName(args, *index, name, sizeof(name));
        int32_t position = ParamArgs_Int(*index + 1, args);
        *index += 2;
        if (type >= QTASK_MAX_TYPES) {
            *index += 2 * (depth - 1) + 1;
            return nullptr;
        }
        QTask* child = position >= 0 ? Task_FindChild(task, type) : nullptr;
        for (int32_t i = 0; child != nullptr && i < position; i++) {
            child = Task_FindNextSibling(child, type);
        }
        if (child == nullptr) {
            int32_t info[2];
            Serialize_GetInfo(type, info);
            if (depth == 1 && info[1] != 0) {
                return Serialize_CreateMissingChild(args, task, type, index);
            }
            *index += 2 * (depth - 1) + 1;
            return nullptr;
        }
        task = child;
        depth--;
    }
    *index += 1;
    return task;
}

QTask* Serialize_FindAddressedTask(ScriptCallContext* args, int32_t* index) {
    int32_t start = *index;
    int size = Serialize_MeasureAddress(args, start);
    if (size < 3) {
        *index = start + (size > 0 ? size : 0);
        return nullptr;
    }
    QTask* anchor = Serialize_FindTask(args, index);
    int32_t depth = ParamArgs_Int(*index, args);
    *index += 1;
    QTask* task = anchor != nullptr ? Serialize_FindChild(args, anchor, depth, index) : nullptr;
    if (task == nullptr && anchor != nullptr) {
        char name[SERIALIZE_NAME_ARG];
        ParamArgs_String(start + 1, args, name, sizeof(name));
        Serialize_ReportSkip(ParamArgs_Int(start, args), name);
    }
    *index = start + size;
    return task;
}

/*
Serialize_SendEventRecursive: children (each with its subtree) before their
parent. A handler may delete tasks, as restoring state sometimes removes
what the save no longer holds, so the task and the sibling to visit next
are kept on the walk stack: a deleted sibling is passed over for the one
after it, and a task deleted meanwhile gets no further events.
*/
void Serialize_SendEventRecursive(QTask* task, uint16_t event, void* data) {
    if (task == nullptr || event >= QTASK_MAX_EVENTS) {
        return;
    }
    QTask_WalkPush(task);
    QTask* child = Task_GetFirstChild(task);
    while (child != nullptr) {
        QTask_WalkPush(Task_GetNextSibling(child));
        Serialize_SendEventRecursive(child, event, data);
        child = QTask_WalkPop();
        if (QTask_WalkTop() != task) {
            child = nullptr;
        }
    }
    if (QTask_WalkPop() == task) {
        Task_SendEvent(task, event, data);
    }
}

// ---------------------------------------------------------------------------
// Start and end

void Serialize_Init() {
    uint16_t base = QTask_GetTypeID();
    serialize_getListEvent = TaskEvent_Create(base, "GetSerializeParameterList");
    serialize_serializeEvent = TaskEvent_Create(base, "Serialize");
    serialize_deserializeEvent = TaskEvent_Create(base, "DeSerialize");
    serialize_doneEvent = TaskEvent_Create(base, "DeSerializeDone");
    serialize_infoEvent = TaskEvent_Create(base, "SerializeInfo");
    std::memset(serialize_writeByAncestor, 0, sizeof(serialize_writeByAncestor));
    serialize_writeAll = 0;
    Serialize_SetDefaultHandlers(base);
}

void Serialize_Quit() {
    for (uint16_t* event : {&serialize_infoEvent, &serialize_doneEvent, &serialize_deserializeEvent,
                            &serialize_serializeEvent, &serialize_getListEvent}) {
        TaskEvent_DeleteAndClear(event);
    }
}
