// Parameter types, parameter lists and enum parameter types.
//
// A parameter type says how one kind of task field is printed into script
// text, read back from the arguments of a script call, copied in and out,
// sized and counted. A parameter list names a task type's fields, each with a
// parameter type, an offset into the task instance, optional extra data and
// flags. Object files, saved states and the editor go through both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/list.h"
#include "core/pattern.h"

struct ScriptCallContext;
struct ParamListEntry;

constexpr int PARAM_MAX_TYPES = 64;
constexpr int PARAM_MAX_EVENTS = 16;
// The number a parameter-event variable holds while its event is not taken.
constexpr int PARAM_EVENT_UNDEFINED = 255;
// The segment limit of the string writer as the print handlers use it.
constexpr int PARAM_STRING_SEGMENT = 2044;

// Every parameter handler: value points at the field inside the instance,
// context depends on the event (see the context records below).
using ParamHandler = void (*)(void* value, void* context);

struct ParamType {
    const char* name;      // the registering module's text, not copied
    int32_t parent;        // -1 for a root type
    ParamHandler handlers[PARAM_MAX_EVENTS];
    int32_t inUse;
};

// Print context. The handler writes its text, terminated, at `output`; room
// counts the bytes it may use, terminator included.
struct ParamPrintContext {
    const ParamListEntry* entry;
    int32_t quote;        // 1: strings are written quoted and escaped
    char* output;
    int32_t room;
    int32_t reserved;     // always 0
};

// Read cursor over a native call's arguments.
struct ParamCursor {
    int32_t index;                 // the next argument to read
    ScriptCallContext* args;
    const char* fileName;          // for messages
    int32_t line;                  // for messages
    const ParamListEntry* entry;   // the entry being read, or NULL
};

// --- Argument readers --------------------------------------------------------
// Values are read from the arguments of a running script call. The script
// machine lends its readers at start-up (Param_SetArgReader); until then,
// and after it stops, a call has no arguments.
using ParamConstantVisitor = void (*)(const char* name, int32_t value, void* user);
struct ParamArgReader {
    int (*count)(const ScriptCallContext* args);
    int32_t (*getInt)(int index, ScriptCallContext* args);
    double (*getReal)(int index, ScriptCallContext* args);
    void (*getString)(int index, ScriptCallContext* args, char* buffer, int size);
    // A string literal's whole text, held by the script; NULL for any other
    // expression, which is read through getString.
    const char* (*getLiteral)(int index, const ScriptCallContext* args);
    // Every integer constant the scripts know, by name.
    void (*forEachIntConstant)(ParamConstantVisitor visit, void* user);
};
void Param_SetArgReader(const ParamArgReader* reader);
int ParamArgs_Count(const ScriptCallContext* args);
int32_t ParamArgs_Int(int index, ScriptCallContext* args);
double ParamArgs_Real(int index, ScriptCallContext* args);
// Writes the argument's text, terminated and cut to size bytes.
void ParamArgs_String(int index, ScriptCallContext* args, char* buffer, int size);
const char* ParamArgs_Literal(int index, const ScriptCallContext* args);
void ParamArgs_ForEachIntConstant(ParamConstantVisitor visit, void* user);
// A real converted to an integer as scripts convert it: toward zero,
// saturating at the 32-bit limits, NaN as 0.
int32_t Param_RealToInt(double value);
// A level's time in seconds as steps of the 30-a-second simulation: toward
// zero (or to the nearest step), saturating at the 32-bit limits, NaN as 0.
// Every seconds-to-steps value of a level goes through these, so that no
// value a file may hold overflows on its way to a countdown.
constexpr int32_t PARAM_STEPS_PER_SECOND = 30;
int32_t Param_SecondsToSteps(double seconds);
int32_t Param_SecondsToStepsRounded(double seconds);
// A level's 32-bit real is multiplied as a 32-bit real, as it always was.
int32_t Param_SecondsToSteps(float seconds);
int32_t Param_SecondsToStepsRounded(float seconds);
int32_t Param_WholeSecondsToSteps(int64_t seconds);

// --- Registry and events -----------------------------------------------------
void Param_Init();
void Param_Quit();

int ParamType_Create(int parent, const char* name);
void ParamType_Delete(int index);
int ParamType_Find(const char* name);
int ParamType_GetParent(int index);
ParamType* ParamType_GetRecord(int index);
// The type's name, or "" for an index that is not in use.
const char* ParamType_GetName(int index);
void ParamType_SetHandler(int index, int event, ParamHandler handler);
ParamHandler ParamType_GetHandler(int index, int event);
bool ParamType_DerivesFrom(int index, int base);
bool ParamType_ShareAncestor(int a, int b);
void ParamType_CallHandler(int index, int event, void* value, void* context);

int ParamEvent_Alloc();
void ParamEvent_Free(int number);

int Param_GetPrintEvent();
int Param_GetReadEvent();
int Param_GetGetEvent();
int Param_GetSetEvent();
int Param_GetSizeEvent();
int Param_GetCountEvent();
uint16_t Param_GetParameterListEvent();
uint16_t Param_GetUpdateInternalDataEvent();

// Fatal "Too few parameters in line %d of file '%s'" unless n arguments
// remain from the cursor's index.
void ParamCursor_Require(ParamCursor* cursor, int n);

// Convenience wrappers over the six events; a type without the handler
// leaves the outputs as they were (size and count 0, empty text).
int Param_Print(int type, const ParamListEntry* entry, const void* value, int quote, char* output, int room);
void Param_Read(int type, ParamCursor* cursor, void* value);
int32_t Param_GetSize(int type, const void* value);
// The count event gets NULL as its value here; a caller that holds the
// argument cursor (an object-file reader skipping a value) passes it instead.
int32_t Param_GetCount(int type);

// Writes a real as the print handlers do: "%.20G", with ".0" after a whole
// number beyond the 32-bit integers so that it reads back as a real;
// infinities, NaN and a negative zero in forms that read back the same.
int Param_FormatReal(char* output, size_t size, double v);

// --- Built-in types -------------------------------------------------------------
// Creates the 28 built-in types in their fixed order; the task system's core
// registration calls it. The unregister function deletes them again.
void Param_RegisterBuiltinTypes();
void Param_UnregisterBuiltinTypes();

int ParamType_GetQuat32();
int ParamType_GetReal32();
int ParamType_GetReal32x3();
int ParamType_GetReal32x9();
int ParamType_GetReal64();
int ParamType_GetReal64x3();
int ParamType_GetInt32();
int ParamType_GetInt16();
int ParamType_GetVarString();
int ParamType_GetFixedString();
int ParamType_GetString16();
int ParamType_GetString32();
int ParamType_GetString256();
int ParamType_GetLevelExpression();
int ParamType_GetQTaskNote();
int ParamType_GetBool8();
int ParamType_GetGraph();
int ParamType_GetGraphEnvelope();
int ParamType_GetScriptFile();
int ParamType_GetBitfield();
int ParamType_GetPitchGraph();
int ParamType_GetRGB();
int ParamType_GetAngle();
int ParamType_GetDegrees();
int ParamType_GetObjectPos();
// The world-origin shift the ObjectPos type prints with: the address of the
// origin's own position (printed unchanged, NULL when there is no origin)
// and the three shift words added to every other position. The world's
// origin object sets them.
extern const double* Param_OriginPosition;
extern int32_t Param_OriginOffset[3];
int ParamType_GetPushButton();
int ParamType_GetDropDownCombo();
int ParamType_GetReal32x9Exact();

// The bytes of a fixed-length text field of the type (16, 32 or 256 for the
// types derived from String16, String32 or String256), 0 for other types.
int ParamType_GetFixedStringSize(int type);

// --- Parameter lists -------------------------------------------------------------
struct ParamListEntry {
    int32_t offset;        // bytes from the start of the task instance
    int32_t type;          // parameter type index
    void* extra;           // range, enumeration or serializer data; NULL when none
    uint8_t flags;         // bit 0: written to object files
    const char* name;      // not copied
};

constexpr uint8_t PARAM_FLAG_SAVE = 1;

struct ParamList {
    int32_t count;
    int32_t capacity;
    ParamListEntry* entries;   // the entries follow the header in the same block
};

// A range: minimum then maximum; an entry's extra points at the minimum.
struct ParamRange {
    double minimum;
    double maximum;
};

ParamList* ParamList_Create(int capacity);
void ParamList_Free(ParamList* list);
ParamListEntry* ParamList_Add(ParamList* list, const char* name, int type, int offset, uint8_t flags, void* extra);
ParamListEntry* ParamList_AddRanged(ParamList* list, int offset, int type, const char* name, uint8_t flags,
                                    double minimum, double maximum);
void ParamList_AddNumbered(ParamList* list, int baseOffset, int type, const char* name, uint8_t flags, void* extra,
                           int stride, int n);
ParamList* ParamList_CopyExtend(const ParamList* list, int n);
ParamList* ParamList_CreateFromType(uint16_t taskType, int n);
ParamListEntry* ParamList_FindEntry(const ParamList* list, const char* name);
// The list a task type hands out through GetParameterList, or NULL.
ParamList* ParamList_GetForType(uint16_t taskType);

const ParamRange* ParamRange_Positive();
const ParamRange* ParamRange_Unit();
const ParamRange* ParamRange_Two();
const ParamRange* ParamRange_Percent();
// The range an entry carries, or NULL (only for entries whose extra data is a range).
const ParamRange* ParamListEntry_GetRange(const ParamListEntry* entry);

// --- Enum parameter types ----------------------------------------------------------
struct ParamEnumeration;
struct ParamEnumVisitor;

// A candidate (name, value) offered by an enumerator.
struct ParamEnumCandidate {
    int32_t type;          // parameter type of the value (Int32 or Real32)
    const char* name;
    const void* value;
};

using ParamEnumMatchFn = int (*)(ParamEnumVisitor* visitor, const ParamEnumCandidate* candidate);
using ParamEnumeratorFn = void (*)(ParamEnumVisitor* visitor);

struct ParamEnumeration {
    ListHeader patterns;
    ParamEnumeratorFn enumerator;   // NULL: no candidates
};

struct ParamEnumPattern {
    ListNode node;
    PatternProgram program;
    const char* text;               // not copied
};

struct ParamEnumQuery {
    const ParamEnumeration* enumeration;
    int32_t type;                   // Int32, Real32 or String16 for the three kinds
    char* output;
    int32_t room;
    int32_t found;
    int32_t integer;
    float real;
    const char* text;
};

struct ParamEnumVisitor {
    const ParamEnumeration* enumeration;
    ParamEnumMatchFn match;
    ParamEnumQuery* query;
};

void EnumParam_RegisterTypes();
void EnumParam_UnregisterTypes();
int EnumParam_GetInt32Type();
int EnumParam_GetReal32Type();
int EnumParam_GetString16Type();
int EnumParam_GetString32Type();
int EnumParam_GetString256Type();

void Enumeration_Init(ParamEnumeration* enumeration, ParamEnumeratorFn enumerator);
// 1 when the pattern compiled and was added; a malformed pattern is reported
// as a warning and left out.
int Enumeration_AddPattern(ParamEnumeration* enumeration, const char* pattern);
ParamEnumPattern* Enumeration_MatchName(const ParamEnumeration* enumeration, const char* name);
void Enumeration_Enumerate(const ParamEnumeration* enumeration, ParamEnumMatchFn match, ParamEnumQuery* query);
// Frees the pattern nodes of an enumeration.
void Enumeration_Free(ParamEnumeration* enumeration);
void EnumParam_AllScriptConstants(ParamEnumVisitor* visitor);
bool EnumParam_IsTextType(int type);
// The standard match function of the enum print handler.
int EnumParam_Match(ParamEnumVisitor* visitor, const ParamEnumCandidate* candidate);

// Unlinks and frees (Mem_Free) every node of a list.
void List_FreeNodes(ListHeader* list);
