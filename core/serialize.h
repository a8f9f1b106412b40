// Saved task state: DefineTaskState records that find each saved task again
// by the level task id of the task or of an ancestor and a path of typed
// child positions, and restore its saved fields; and the four serializer
// parameter types that let a saved-field list hold raw bytes, nested
// records, lists of records and task references.
#pragma once

#include <cstdint>

#include "core/list.h"
#include "core/objectfile.h"

struct QTask;
struct FileHandle;
struct ScriptCallContext;
struct ParamList;
struct ParamCursor;

// Deepest path a record or a saved reference may describe.
constexpr int SERIALIZE_MAX_DEPTH = 64;
constexpr int SERIALIZE_RECORD_BUFFER = 16384;
constexpr int SERIALIZELIST_MAX_TYPES = 32;

// What the Serialize handlers write into: the record text (it grows as
// needed) and the open file.
struct SerializeWriter {
    ObjText text;
    FileHandle* file;
    int32_t failed;  // a write to the file failed
};

// What the DeSerialize handlers read from: the DefineTaskState call's
// arguments and the index of the next one; the anchor names the record in
// messages.
struct SerializeReader {
    ScriptCallContext* args;
    int32_t index;
    int32_t anchorId;
    const char* anchorType;
};

// --- Start and end -------------------------------------------------------------
void Serialize_Init();
void Serialize_Quit();

// --- Writing -------------------------------------------------------------------
// Writes the state file: 1 on success. On failure (the file cannot be made,
// a write or the close fails) the previous file is left as it was, the
// message is kept for Serialize_GetSaveError and 0 is returned.
int Serialize_Serialize(const char* fileName, QTask* task);
const char* Serialize_GetSaveError();
// 1 when every write to the file succeeded.
int Serialize_WriteTree(QTask* task, FileHandle* file);
void Serialize_WriteTaskState(SerializeWriter* writer, QTask* task, QTask* anchor);
// Appends the address of a task: anchor id, quoted anchor type, depth, a
// quoted type and a position per level, own id.
void Serialize_WriteTaskAddress(QTask* anchor, ObjText* output, QTask* task);
// Appends ", " and each entry's value (quote flag 1) for every entry.
void Serialize_WriteParameters(const ParamList* list, const void* record, ObjText* output);
void Serialize_SetWriteByAncestor(uint16_t type);
void Serialize_SetWriteAllByAncestor(int flag);

// --- Reading -------------------------------------------------------------------
void Serialize_ReadParameters(const ParamList* list, void* record, SerializeReader* reader);
void Serialize_SendEventRecursive(QTask* task, uint16_t event, void* data);
void Serialize_SetDefaultHandlers(uint16_t type);
// The address readers. Each reads from the arguments at *index and advances
// it; NULL when the task is not found (the skip is reported).
QTask* Serialize_FindTask(ScriptCallContext* args, int32_t* index);
QTask* Serialize_FindChild(ScriptCallContext* args, QTask* task, int32_t depth, int32_t* index);
QTask* Serialize_FindAddressedTask(ScriptCallContext* args, int32_t* index);
// The number of arguments the address at `index` occupies, or -1 when it is
// malformed or runs past the arguments.
int Serialize_MeasureAddress(ScriptCallContext* args, int32_t index);
// The number of arguments a saved-field list reads from `index` on, or -1
// when its counts do not fit the fields or the arguments.
int Serialize_MeasureParameters(const ParamList* list, ScriptCallContext* args, int32_t index);
// The saved-field list of a task type, or NULL.
ParamList* Serialize_GetParameterList(uint16_t type);
// The two SerializeInfo words of a type (both 0 when it does not answer).
void Serialize_GetInfo(uint16_t type, int32_t info[2]);

// Type names of records are read into this many bytes; names longer than
// OBJECTFILE_TYPE_NAME_MAX are refused rather than cut, so that a cut name
// never matches another type.
constexpr int SERIALIZE_NAME_ARG = 256;

// Who hears of a record that was skipped (its anchor's id and type name):
// the state-file runner installs the debug console's line.
using SerializeSkipReporter = void (*)(int32_t anchorId, const char* anchorType);
void Serialize_SetSkipReporter(SerializeSkipReporter reporter);
void Serialize_ReportSkip(int32_t anchorId, const char* anchorType);


// Event numbers.
uint16_t Serialize_GetSerializeEvent();
uint16_t Serialize_GetDeSerializeEvent();
uint16_t Serialize_GetDeSerializeDoneEvent();
uint16_t Serialize_GetSerializeParameterListEvent();
uint16_t Serialize_GetSerializeInfoEvent();

// --- Serializer parameter types ----------------------------------------------------
struct SerializeListType;
using SerializeListCreateFn = void* (*)(SerializeListType* type);
using SerializeListFreeFn = void (*)(SerializeListType* type, void* element);
using SerializeListAfterReadFn = void (*)(SerializeListType* type, void* element);

// An element begins with its two list links, followed by its fields.
struct SerializeListType {
    ParamList* elementList;
    int32_t elementSize;
    char name[32];
    int32_t inUse;
    SerializeListCreateFn create;
    SerializeListFreeFn free;
    SerializeListAfterReadFn afterRead;
};

void SerializeArray_Register();
void SerializeStruct_Register();
void SerializeList_Register();
void SerializeQTaskRef_Register();
void SerializeArray_Unregister();
void SerializeStruct_Unregister();
void SerializeList_Unregister();
void SerializeQTaskRef_Unregister();
int SerializeArray_GetType();
int SerializeStruct_GetType();
int SerializeList_GetType();
int SerializeQTaskRef_GetType();

void ParamList_AddSerializeArray(ParamList* list, const char* name, int offset, uint8_t flags, int count,
                                 int elementSize);
void ParamList_AddSerializeStruct(ParamList* list, const char* name, int offset, uint8_t flags, ParamList* fields);
SerializeListType* SerializeList_CreateType(const char* name, ParamList* elementList, int elementSize,
                                            SerializeListCreateFn create, SerializeListFreeFn free,
                                            SerializeListAfterReadFn afterRead);
void SerializeList_DeleteType(SerializeListType* type);
// Frees every element of a list field with its list type's free function.
void SerializeList_FreeElements(SerializeListType* type, ListHeader* list);
