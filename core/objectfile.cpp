// Object files: the writer that turns a task tree into a script of
// Task_DeclareParameters and Task_New statements, and the AllowSaveTask
// answers. The script machine's loader runs such files (script/objectfile_load).
#include "core/objectfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/app.h"
#include "core/file.h"
#include "core/levelid.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/qtask_core.h"

// First size of the writer's line buffers, which grow for longer lines (most
// lines are far shorter: a save need not draw and fill large buffers).
constexpr int OBJECTFILE_LINE_BUFFER = 512;
constexpr int OBJECTFILE_PATH = 260;
// The script reader's line size until a reader is installed.
constexpr int32_t OBJECTFILE_DEFAULT_READER_LINE = 2048;

static char* objfile_saveError;
static const ObjectFileReader* objfile_reader;

void ObjectFile_SetReader(const ObjectFileReader* reader) { objfile_reader = reader; }

// The longest line the reader holds, terminator and line end included.
static int32_t ObjectFile_ReaderLineSize() {
    return objfile_reader != nullptr ? objfile_reader->lineBufferSize() : OBJECTFILE_DEFAULT_READER_LINE;
}

char* ObjectFile_CopyText(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(Mem_Alloc(8, n));
    std::memcpy(copy, text, n);
    return copy;
}

// ---------------------------------------------------------------------------
// Growable text

void ObjText_Init(ObjText* text, int32_t capacity) {
    if (capacity < 16) {
        capacity = 16;
    }
    text->data = static_cast<char*>(Mem_Alloc(8, static_cast<size_t>(capacity)));
    text->data[0] = '\0';
    text->length = 0;
    text->capacity = capacity;
}

void ObjText_Free(ObjText* text) {
    if (text->data != nullptr) {
        Mem_Free(text->data);
    }
    text->data = nullptr;
    text->length = 0;
    text->capacity = 0;
}

/*
ObjText_Reserve: makes room for `extra` more characters and the terminator;
texts past 1 GiB are refused, since their length would no longer fit.
*/
void ObjText_Reserve(ObjText* text, int32_t extra) {
    int64_t need = static_cast<int64_t>(text->length) + extra + 1;
    if (need <= text->capacity) {
        return;
    }
    if (need > (int64_t{1} << 30)) {
        PC_Fatal("Object text too long (%lld characters).", static_cast<long long>(need));
    }
    int64_t capacity = text->capacity > 0 ? text->capacity : 16;
    while (capacity < need) {
        capacity *= 2;
    }
    char* data = static_cast<char*>(Mem_Alloc(8, static_cast<size_t>(capacity)));
    std::memcpy(data, text->data, static_cast<size_t>(text->length) + 1);
    Mem_Free(text->data);
    text->data = data;
    text->capacity = static_cast<int32_t>(capacity);
}

void ObjText_AppendN(ObjText* text, const char* s, int32_t n) {
    ObjText_Reserve(text, n);
    std::memcpy(text->data + text->length, s, static_cast<size_t>(n));
    text->length += n;
    text->data[text->length] = '\0';
}

void ObjText_Append(ObjText* text, const char* s) { ObjText_AppendN(text, s, static_cast<int32_t>(std::strlen(s))); }

void ObjText_Printf(ObjText* text, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        ObjText_Reserve(text, n);
        std::vsnprintf(text->data + text->length, static_cast<size_t>(n) + 1, format, args);
        text->length += n;
    }
    va_end(args);
}

void ObjText_Clear(ObjText* text) {
    text->length = 0;
    if (text->data != nullptr) {
        text->data[0] = '\0';
    }
}

// How close to its room a printed value may come and still be known whole:
// the string writer never splits an escape and always closes its segment,
// so a text it had to cut can end up to five characters short of the room.
constexpr int32_t OBJTEXT_PRINT_MARGIN = 8;

/*
ObjText_AppendParam: the print handlers write within the room they are
given; when a value comes near filling it, the text grows and the value is
printed again, so that no value is cut however long it is.
*/
void ObjText_AppendParam(ObjText* text, const ParamListEntry* entry, const void* record, int quote) {
    const void* value = static_cast<const char*>(record) + entry->offset;
    int32_t want = 256;
    for (;;) {
        ObjText_Reserve(text, want);
        int32_t room = text->capacity - text->length;
        int n = Param_Print(entry->type, entry, value, quote, text->data + text->length, room);
        if (n < room - OBJTEXT_PRINT_MARGIN) {
            text->length += n;
            text->data[text->length] = '\0';
            return;
        }
        text->data[text->length] = '\0';
        want = room * 2;
    }
}

// ---------------------------------------------------------------------------
// AllowSaveTask

static void ObjectFile_Answer(void* data, int a, int b, int c) {
    AllowSaveAnswer* answer = static_cast<AllowSaveAnswer*>(data);
    if (answer != nullptr) {
        answer->flags[0] = a;
        answer->flags[1] = b;
        answer->flags[2] = c;
    }
}

void QTask_AllowSaveAll(QTask* task, void* data) { ObjectFile_Answer(data, 1, 1, 1); }
void QTask_AllowSaveNoChildren(QTask* task, void* data) { ObjectFile_Answer(data, 1, 1, 0); }
void QTask_AllowSaveNone(QTask* task, void* data) { ObjectFile_Answer(data, 0, 0, 0); }
void QTask_AllowSaveSkip(QTask* task, void* data) { ObjectFile_Answer(data, 1, 0, 0); }

void TaskType_SetAllowSaveAll(uint16_t type) {
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveAll);
}
void TaskType_SetAllowSaveNoChildren(uint16_t type) {
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNoChildren);
}
void TaskType_SetAllowSaveNone(uint16_t type) {
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveNone);
}
void TaskType_SetAllowSaveSkip(uint16_t type) {
    TaskType_SetHandler(type, QTask_GetAllowSaveTaskEvent(), QTask_AllowSaveSkip);
}

// ---------------------------------------------------------------------------
// Saving

const char* Task_GetSaveObjectFileError() { return objfile_saveError != nullptr ? objfile_saveError : ""; }

void Task_SetSaveObjectFileError(const char* text) {
    if (objfile_saveError != nullptr) {
        Mem_Free(objfile_saveError);
        objfile_saveError = nullptr;
    }
    if (text != nullptr) {
        objfile_saveError = ObjectFile_CopyText(text);
    }
}

static void ObjectFile_SetSaveError(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void ObjectFile_SetSaveError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Task_SetSaveObjectFileError(text);
}

// The bytes that end a stretch of a token outside a string when the
// separator is a blank: the end, a quote and the blank.
struct ObjectFileStops {
    uint8_t stop[256];
};

static constexpr ObjectFileStops ObjectFile_BlankStops() {
    ObjectFileStops stops{};
    stops.stop[0] = 1;
    stops.stop[static_cast<unsigned char>('"')] = 1;
    stops.stop[static_cast<unsigned char>(' ')] = 1;
    return stops;
}

static constexpr ObjectFileStops objectfile_blankStops = ObjectFile_BlankStops();

/*
Task_TokenizeLine: like strtok, but a separator inside a double-quoted
string does not cut. Inside a string a backslash escapes the next
character, so that neither an escaped quote nor an escaped backslash before
the closing quote confuses where the string ends.
*/
char* Task_TokenizeLine(char* text, const char* separators) {
    static char* next;
    if (text != nullptr) {
        next = text;
    }
    if (next == nullptr) {
        return nullptr;
    }
    // One separator (the writer's blank) is compared directly; a set is searched.
    const char only = separators[0] != '\0' && separators[1] == '\0' ? separators[0] : '\0';
    auto cuts = [&](char c) { return only != '\0' ? c == only : std::strchr(separators, c) != nullptr; };
    char* p = next;
    while (*p != '\0' && cuts(*p)) {
        p++;
    }
    if (*p == '\0') {
        next = nullptr;
        return nullptr;
    }
    char* token = p;
    bool inString = false;
    if (only != '\0') {
        // A stretch outside a string stops only at a quote, the separator or
        // the end (for the writer's blank, one look in a table a byte); one
        // inside at a quote, a backslash or the end.
        for (;;) {
            if (!inString) {
                if (only == ' ') {
                    while (objectfile_blankStops.stop[static_cast<unsigned char>(*p)] == 0) {
                        p++;
                    }
                } else {
                    while (*p != '\0' && *p != '"' && *p != only) {
                        p++;
                    }
                }
                if (*p != '"') {
                    break;  // the separator or the end
                }
                inString = true;
                p++;
            } else {
                while (*p != '\0' && *p != '"' && *p != '\\') {
                    p++;
                }
                if (*p == '\\') {
                    p += p[1] != '\0' ? 2 : 1;
                } else if (*p == '"') {
                    inString = false;
                    p++;
                } else {
                    break;  // the end
                }
            }
        }
    } else {
        for (; *p != '\0'; p++) {
            if (inString) {
                if (*p == '\\' && p[1] != '\0') {
                    p++;
                } else if (*p == '"') {
                    inString = false;
                }
            } else if (*p == '"') {
                inString = true;
            } else if (cuts(*p)) {
                break;
            }
        }
    }
    if (*p != '\0') {
        *p = '\0';
        next = p + 1;
    } else {
        next = nullptr;
    }
    return token;
}

// A place where a token may be cut into two without changing what the
// script reads: outside strings, next to a quote or a punctuation mark.
static bool ObjectFile_IsCutMark(char c) { return c == '"' || c == ',' || c == '(' || c == ')' || c == ';'; }

/*
ObjectFile_TokenPiece: the length of the first piece of a token that is
longer than the reader's line. The piece ends at the last place within the
room where the token may be cut (outside strings, at a quote or a
punctuation mark); the whole token when there is none. So a string segment
followed by the closing of its call (`"..."` and `);`) is written as two
pieces on two lines.
*/
static int32_t ObjectFile_TokenPiece(const char* token, int32_t length, int32_t room) {
    if (length <= room) {
        return length;
    }
    int32_t cut = 0;
    bool inString = false;
    for (int32_t i = 0; i < length && i <= room; i++) {
        // Position i lies between token[i - 1] and token[i].
        if (i > 0 && !inString && (ObjectFile_IsCutMark(token[i - 1]) || ObjectFile_IsCutMark(token[i]))) {
            cut = i;
        }
        char c = token[i];
        if (inString) {
            if (c == '\\' && i + 1 < length) {
                i++;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        }
    }
    return cut > 0 ? cut : length;
}

/*
Task_WrapParameterLine: the tokens (cut at blanks outside strings) are
joined again with one blank; once the current output line has reached the
wrap column after a token, a line break and the indentation follow instead.
The indentation does not count towards the column.

The script reader holds lines of a bounded length and cuts longer ones at a
blank, which may fall inside a string. So a token that would carry its line
past what the reader holds starts a line of its own, without indentation
when even that would not fit; a token longer than a whole line (a string
segment with the end of its call) is cut outside its strings into pieces
that each fit. Lines of ordinary length are not affected.
*/
void Task_WrapParameterLine(ObjText* text, int indent, ObjText* spare) {
    const int32_t readerRoom = ObjectFile_ReaderLineSize() - 2;
    ObjText_Clear(spare);
    ObjText_Reserve(spare, text->length + 16);
    int32_t lineStart = 0;   // where the text of the current line begins
    // Blanks at the start of the current line: the first line is written
    // after the statement's own indentation, two less than its continuation.
    int32_t lineIndent = indent >= 2 ? indent - 2 : 0;
    bool first = true;
    for (char* token = Task_TokenizeLine(text->data, " "); token != nullptr; token = Task_TokenizeLine(nullptr, " ")) {
        int32_t length = static_cast<int32_t>(std::strlen(token));
        // A line break ending the text is not part of what the line holds.
        int32_t trailer = 0;
        while (trailer < length && (token[length - 1 - trailer] == '\n' || token[length - 1 - trailer] == '\r')) {
            trailer++;
        }
        int32_t content = length - trailer;
        do {
            int32_t piece = ObjectFile_TokenPiece(token, content, readerRoom);
            int32_t written = piece == content ? piece + trailer : piece;
            if (!first) {
                int32_t lineLength = spare->length - lineStart;
                bool wrap = lineLength >= OBJECTFILE_WRAP_COLUMN || lineIndent + lineLength + 1 + piece > readerRoom;
                if (wrap) {
                    ObjText_Append(spare, "\r\n");
                    lineIndent = indent + piece <= readerRoom ? indent : 0;
                    for (int i = 0; i < lineIndent; i++) {
                        ObjText_AppendN(spare, " ", 1);
                    }
                    lineStart = spare->length;
                } else {
                    ObjText_AppendN(spare, " ", 1);
                }
            }
            ObjText_AppendN(spare, token, written);
            first = false;
            token += piece;
            content -= piece;
        } while (content > 0);
    }
    ObjText_Clear(text);
    ObjText_AppendN(text, spare->data, spare->length);
}

// What the statement writer has done to its file: the column the next
// character lands in (characters since the last line break), the bytes
// written and whether any write failed.
struct ObjWriteState {
    int32_t column;
    int64_t bytes;
    int failed;
};
static ObjWriteState objfile_out;

static void ObjectFile_WriteText(FileHandle* file, const char* text, int32_t length) {
    if (length <= 0) {
        return;
    }
    if (!objfile_out.failed) {
        if (File_Write(file, text, static_cast<size_t>(length)) == 0) {
            objfile_out.failed = 1;
        } else {
            objfile_out.bytes += length;
        }
    }
    int32_t column = objfile_out.column;
    for (int32_t i = 0; i < length; i++) {
        column = (text[i] == '\n' || text[i] == '\r') ? 0 : column + 1;
    }
    objfile_out.column = column;
}

static void ObjectFile_WriteBlanks(FileHandle* file, int n) {
    static const char blanks[] = "                                ";
    while (n > 0) {
        int k = n < 32 ? n : 32;
        ObjectFile_WriteText(file, blanks, k);
        n -= k;
    }
}

/*
ObjectFile_WriteOnLine: writes text whose first `visible` characters join
the current line (the closing of a call, or the comma before a child). When
they would carry the line past what the script reader holds, a line break
and the indentation come first: the last value of a statement may already
fill its line.
*/
static void ObjectFile_WriteOnLine(FileHandle* file, const char* text, int32_t visible, int indent) {
    const int32_t readerRoom = ObjectFile_ReaderLineSize() - 2;
    if (objfile_out.column > 0 && objfile_out.column + visible > readerRoom) {
        ObjectFile_WriteText(file, "\r\n", 2);
        ObjectFile_WriteBlanks(file, indent + visible <= readerRoom ? indent : 0);
    }
    ObjectFile_WriteText(file, text, static_cast<int32_t>(std::strlen(text)));
}

/*
Task_WriteObjectTree: one statement per task allowed to be written, its
children nested inside its call after ",\r\n" and two more blanks.

The AllowSaveTask and SaveTask handlers may delete tasks (the task itself,
its next sibling or others), so the task and the sibling to write next are
kept on the walk stack, which deleting a task repairs: a task deleted
before its statement was begun is passed over, one deleted meanwhile still
gets its statement closed.
*/
int Task_WriteObjectTree(FileHandle* file, QTask* task, const char* separator, int indent, int single, ObjText* line,
                         ObjText* spare, int assignIds) {
    int written = 0;
    QTask* current = single ? task : Task_GetFirstChild(task);
    while (current != nullptr) {
        QTask_WalkPush(single ? nullptr : Task_GetNextSibling(current));
        QTask_WalkPush(current);
        AllowSaveAnswer answer = {{0, 0, 0}};
        uint16_t allowEvent = QTask_GetAllowSaveTaskEvent();
        QTaskHandler allow = allowEvent < QTASK_MAX_EVENTS ? QTask_GetHandler(allowEvent, current->type) : nullptr;
        if (allow != nullptr) {
            allow(current, &answer);
        }
        bool write = allow != nullptr && answer.flags[1] != 0 && QTask_WalkTop() == current;
        ParamList* list = nullptr;
        if (write) {
            list = ParamList_GetForType(current->type);
            Task_SendEvent(current, QTask_GetSaveTaskEvent(), nullptr);
            write = QTask_WalkTop() == current;
        }
        if (write) {
            if (separator[0] != '\0') {
                // The comma joins the line of the previous statement.
                ObjectFile_WriteOnLine(file, separator, 1, indent);
            }
            ObjectFile_WriteBlanks(file, indent);

            if (assignIds && LevelQTaskID_FindDefined(current) < 0) {
                LevelQTaskID_Allocate(current);
            }
            int id = LevelQTaskID_FindDefined(current);

            ObjText_Clear(line);
            ObjText_Printf(line, "Task_New(%d, \"%s\", \"", id, TaskType_GetName(current->type));
            for (const char* c = QTaskNote_GetText(current); c != nullptr && *c != '\0'; c++) {
                if (*c == '"' || *c == '\\') {
                    ObjText_AppendN(line, "\\", 1);
                }
                ObjText_AppendN(line, c, 1);
            }
            ObjText_AppendN(line, "\"", 1);
            for (int i = 0; list != nullptr && i < list->count; i++) {
                const ParamListEntry* entry = &list->entries[i];
                if ((entry->flags & PARAM_FLAG_SAVE) == 0) {
                    continue;
                }
                ObjText_Append(line, ", ");
                ObjText_AppendParam(line, entry, current, 1);
            }
            Task_WrapParameterLine(line, indent + 2, spare);
            ObjectFile_WriteText(file, line->data, line->length);

            if (answer.flags[2] != 0 && QTask_WalkTop() == current) {
                Task_WriteObjectTree(file, current, ",\r\n", indent + 2, 0, line, spare, assignIds);
            }
            if (indent > 0) {
                ObjectFile_WriteOnLine(file, ")", 1, indent);
            } else {
                ObjectFile_WriteOnLine(file, ");\r\n", 2, indent);
            }
            written = 1;
        }
        QTask_WalkPop();
        current = QTask_WalkPop();
    }
    return written;
}

// The next task in depth-first order below root; with skipChildren the
// subtree of `task` is passed over.
static QTask* ObjectFile_NextInTree(QTask* root, QTask* task, bool skipChildren) {
    if (!skipChildren) {
        QTask* child = Task_GetFirstChild(task);
        if (child != nullptr) {
            return child;
        }
    }
    while (task != nullptr && task != root) {
        QTask* sibling = Task_GetNextSibling(task);
        if (sibling != nullptr) {
            return sibling;
        }
        task = task->parent;
    }
    return nullptr;
}

QTask* Task_FindNextOfType(QTask* root, QTask* start, uint16_t type, int recurse) {
    if (root == nullptr) {
        return nullptr;
    }
    QTask* current = start == nullptr ? Task_GetFirstChild(root) : ObjectFile_NextInTree(root, start, true);
    while (current != nullptr) {
        if (current->type == type) {
            return current;
        }
        current = ObjectFile_NextInTree(root, current, !recurse);
    }
    return nullptr;
}

// The temporary file: "temptask.txt" on the device (or alias) of the target.
static void ObjectFile_TempName(const char* fileName, char* out, size_t size) {
    const char* colon = std::strchr(fileName, ':');
    if (colon != nullptr) {
        std::snprintf(out, size, "%.*stemptask.txt", static_cast<int>(colon - fileName + 1), fileName);
    } else {
        std::snprintf(out, size, "temptask.txt");
    }
}

static void ObjectFile_WriteHeaders(FileHandle* file, QTask* root, ObjText* line, ObjText* spare) {
    // Which types the tree holds, from one walk of it (the root counts too).
    std::vector<bool> present(QTASK_MAX_TYPES, false);
    for (QTask* t = root; t != nullptr; t = ObjectFile_NextInTree(root, t, false)) {
        if (t->type < QTASK_MAX_TYPES) {
            present[t->type] = true;
        }
    }
    for (int type = 0; type < QTASK_MAX_TYPES; type++) {
        if (!present[type] || !TaskType_IsDefined(type)) {
            continue;
        }
        ParamList* list = ParamList_GetForType(static_cast<uint16_t>(type));
        if (list == nullptr) {
            continue;
        }
        ObjText_Clear(line);
        ObjText_Printf(line, "Task_DeclareParameters(\"%s\"", TaskType_GetName(static_cast<uint16_t>(type)));
        for (int i = 0; i < list->count; i++) {
            const ParamListEntry* entry = &list->entries[i];
            if ((entry->flags & PARAM_FLAG_SAVE) != 0) {
                ObjText_Printf(line, ", \"%s\", \"%s\"", entry->name, ParamType_GetName(entry->type));
            }
        }
        ObjText_Append(line, ");\n");
        Task_WrapParameterLine(line, 2, spare);
        ObjectFile_WriteText(file, line->data, line->length);
    }
}

/*
ObjectFile_ReplaceFile: writes the bytes to the ".part" file beside the
target, and renames it over the target only when every write and the close
succeeded; on failure the part file is removed and the target is as it
was. 1 on success.
*/
int ObjectFile_ReplaceFile(const char* fileName, const void* data, size_t size) {
    FileHandle* part = File_OpenReplacement(fileName);
    if (part != nullptr && size > 0) {
        File_Write(part, data, size);
    }
    return File_CloseReplacement(part, fileName, 1);
}

/*
Task_SaveObjectFile: writes the whole text to "temptask.txt" first, checking
every write and the close, and puts it in place of the target only when
that is complete (ObjectFile_ReplaceFile), so that a failed save reports
its failure and never leaves a half-written object file.
*/
int Task_SaveObjectFile(const char* fileName, QTask* root, int single, int assignIds) {
    Task_SetSaveObjectFileError(nullptr);
    char tempName[OBJECTFILE_PATH * 2];
    ObjectFile_TempName(fileName, tempName, sizeof(tempName));
    FileHandle* file = File_Open("w", tempName);
    if (file == nullptr) {
        ObjectFile_SetSaveError("Failed to write to backup file: '%s'. \nObject file '%s' not saved.", tempName,
                                fileName);
        return 0;
    }
    ObjText line;
    ObjText spare;
    ObjText_Init(&line, OBJECTFILE_LINE_BUFFER);
    ObjText_Init(&spare, OBJECTFILE_LINE_BUFFER);
    ObjWriteState outer = objfile_out;  // a SaveTask handler may save a file of its own
    objfile_out = ObjWriteState{0, 0, 0};
    ObjectFile_WriteHeaders(file, root, &line, &spare);
    Task_WriteObjectTree(file, root, "", 0, single, &line, &spare, assignIds);
    ObjWriteState done = objfile_out;
    objfile_out = outer;
    int closed = File_Close(file);
    ObjText_Free(&line);
    ObjText_Free(&spare);
    if (done.failed || !closed) {
        ObjectFile_SetSaveError("Failed to write to backup file: '%s'. \nObject file '%s' not saved.", tempName,
                                fileName);
        return 0;
    }

    size_t size = 0;
    void* data = File_Load(tempName, &size);
    if (data == nullptr) {
        ObjectFile_SetSaveError("Failed to write to backup file: '%s'. \nObject file '%s' not saved.", tempName,
                                fileName);
        return 0;
    }
    // A device that keeps the old bytes of a file opened for writing (RAM:)
    // may hold more than this save wrote; less means the backup was cut.
    if (size < static_cast<size_t>(done.bytes)) {
        File_Free(data);
        ObjectFile_SetSaveError("Failed to write to backup file: '%s'. \nObject file '%s' not saved.", tempName,
                                fileName);
        return 0;
    }
    size = static_cast<size_t>(done.bytes);
    int replaced = ObjectFile_ReplaceFile(fileName, data, size);
    File_Free(data);
    if (!replaced) {
        ObjectFile_SetSaveError("Failed to write to file '%s'\nSaved to backup file: '%s'", fileName, tempName);
        return 0;
    }
    if (objfile_reader != nullptr && objfile_reader->saved != nullptr) {
        objfile_reader->saved(fileName);
    }
    return 1;
}
