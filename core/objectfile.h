// Object files: scripts of Task_DeclareParameters and Task_New statements
// that build a tree of tasks with their field values, and the writer that
// turns a task tree into such a script. The loader and the level loaders
// run them through the script machine (script/objectfile_load.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct QTask;
struct FileHandle;

// Longest task type name a declaration, a statement or a state record may
// carry; longer names are refused as unknown.
constexpr int OBJECTFILE_TYPE_NAME_MAX = 31;
// Task_New statements nest at most this deep in one file. The loaded tree is
// broadcast to at once (two walk-stack entries a level), and the walk stack
// (64) must hold the tree above it too; a deeper statement is refused (the
// fatal "Tasks nest more than 24 deep in line L of file 'F'", or a load
// fault) rather than overrunning the stack.
constexpr int OBJECTFILE_MAX_NESTING = 24;
// Lines are re-flowed at this many characters.
constexpr int OBJECTFILE_WRAP_COLUMN = 255;

// A growable text: the writer's line buffers. Always terminated.
struct ObjText {
    char* data;
    int32_t length;
    int32_t capacity;
};

void ObjText_Init(ObjText* text, int32_t capacity);
void ObjText_Free(ObjText* text);
void ObjText_Reserve(ObjText* text, int32_t extra);
void ObjText_Append(ObjText* text, const char* s);
void ObjText_AppendN(ObjText* text, const char* s, int32_t n);
void ObjText_Printf(ObjText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ObjText_Clear(ObjText* text);
// A copy of the text in a new engine block.
char* ObjectFile_CopyText(const char* text);
// Appends the value of one parameter-list entry of a record as its type
// prints it (quote flag as given); the text grows until the value fits.
struct ParamListEntry;
void ObjText_AppendParam(ObjText* text, const ParamListEntry* entry, const void* record, int quote);

// What the writer needs of the script machine that reads its files back:
// the longest line the reader holds (lines are laid out to fit it), and
// what follows a completed save (the compile cache). The loader installs it.
struct ObjectFileReader {
    int (*lineBufferSize)();
    void (*saved)(const char* fileName);
};
void ObjectFile_SetReader(const ObjectFileReader* reader);

// --- AllowSaveTask handlers ------------------------------------------------------
void QTask_AllowSaveAll(QTask* task, void* data);
void QTask_AllowSaveNoChildren(QTask* task, void* data);
void QTask_AllowSaveNone(QTask* task, void* data);
void QTask_AllowSaveSkip(QTask* task, void* data);
void TaskType_SetAllowSaveAll(uint16_t type);
void TaskType_SetAllowSaveNoChildren(uint16_t type);
void TaskType_SetAllowSaveNone(uint16_t type);
void TaskType_SetAllowSaveSkip(uint16_t type);

// --- Saving --------------------------------------------------------------------
int Task_SaveObjectFile(const char* fileName, QTask* root, int single, int assignIds);
// Puts the bytes in place of the file: written to "NAME.part" beside it and
// renamed over it only when every write and the close succeeded. 1 on
// success; on failure the file is as it was.
int ObjectFile_ReplaceFile(const char* fileName, const void* data, size_t size);
const char* Task_GetSaveObjectFileError();
void Task_SetSaveObjectFileError(const char* text);
int Task_WriteObjectTree(FileHandle* file, QTask* task, const char* separator, int indent, int single,
                         ObjText* line, ObjText* spare, int assignIds);
// Re-flows a written line in place: breaks "\r\n" plus `indent` blanks at
// blanks outside strings once the line has reached 255 characters. `spare`
// is working space.
void Task_WrapParameterLine(ObjText* text, int indent, ObjText* spare);
// The tokenizer of the re-flow: cuts at separator characters outside double-
// quoted strings (a quote after a backslash does not end a string). A non-NULL
// text restarts; NULL continues. Returns NULL when the text has ended.
char* Task_TokenizeLine(char* text, const char* separators);
QTask* Task_FindNextOfType(QTask* root, QTask* start, uint16_t type, int recurse);
