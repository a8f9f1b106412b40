// Debug console channels.
#include "script/debugconsole.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/mem.h"
#include "core/pc_error.h"

// Keeps a list of output channels and a stack of their IDs, and turns printed text into lines of
// the channel on top of the stack. Printf formats into a fixed buffer and passes it to Print,
// which hands the text to the channel's callback, if set, and then to WriteText, which splits it
// at control characters and edits lines at the channel's own cursor. The setters, clearers and
// cursor calls without a console argument act on the top channel too and do nothing when there is
// none. Init must run first, and a channel must be off the stack before it is deallocated.
static ListHeader debugconsole_list;
// Goes up by one for each console and is not wound back when one is freed, so a stale ID finds
// nothing rather than a newer console. Init starts it at 1 again.
static int32_t debugconsole_nextID = 1;
// Holds IDs rather than pointers, so an entry is looked up again when Pop uncovers it.
static int32_t debugconsole_stack[DEBUGCONSOLE_STACK_SIZE];
static int debugconsole_depth;
// Cached lookup of the top stack entry, renewed by Push and Pop. It is null while the stack is
// empty and also when the top ID named no console at that time.
static DebugConsole* debugconsole_current;
static int32_t debugconsole_defaultID = -1;
// Guards the list header, which cannot be walked before List_Init has linked it: while this is
// false, Find reports no console and GetFirstID gives -1.
static bool debugconsole_ready;

// The buffer starts without storage. Zeroing the record around it is not enough, since growStep
// must be nonzero.
static void DebugConsole_InitStrBuf(StrBuf* buffer) {
    buffer->growStep = 64;
    buffer->capacity = 0;
    buffer->data = nullptr;
    buffer->owned = nullptr;
    buffer->length = 0;
}

static void DebugConsole_FreeLine(DebugConsoleLine* line) {
    StrBuf_Free(&line->text);
    Mem_Free(line);
}

// The caller must already have taken the console off the list. Its lines go first because each
// owns a text buffer of its own. The casts from node to record here and below rely on node being
// the first member.
static void DebugConsole_FreeConsole(DebugConsole* console) {
    while (!List_IsEmpty(&console->lines)) {
        DebugConsole_FreeLine(reinterpret_cast<DebugConsoleLine*>(List_RemHead(&console->lines)));
    }
    StrBuf_Free(&console->scratch);
    Mem_Free(console);
}

// Starts the console system afresh; state left by a start-up without its
// shutdown is dropped, not freed (the memory manager may have freed it).
void DebugConsole_Init() {
    List_Init(&debugconsole_list);
    debugconsole_nextID = 1;
    debugconsole_depth = 0;
    debugconsole_current = nullptr;
    debugconsole_ready = true;
    // The list and the ready flag must be set before this: Alloc appends to the list, and Push
    // would find no console and leave the current one null while ready is false.
    debugconsole_defaultID = DebugConsole_Alloc("Default", 100);
    DebugConsole_Push(debugconsole_defaultID);
}

/*
DebugConsole_Quit: pops "Default" and frees it; consoles that their modules
left behind are freed too, so that a later start-up begins clean.
*/
void DebugConsole_Quit() {
    if (!debugconsole_ready) {
        return;
    }
    // The stack and the cached pointer are dropped before the records are freed, so neither refers
    // to a console that is gone.
    debugconsole_depth = 0;
    debugconsole_current = nullptr;
    while (!List_IsEmpty(&debugconsole_list)) {
        DebugConsole_FreeConsole(reinterpret_cast<DebugConsole*>(List_RemHead(&debugconsole_list)));
    }
    debugconsole_defaultID = -1;
    debugconsole_ready = false;
}

// The console starts with no lines, since GetLine makes them on demand, and it is not made
// current. Any capacity below -1 becomes -1 (unlimited), and a null name becomes an empty one.
// Longer names are cut to 63 characters and a NUL.
int32_t DebugConsole_Alloc(const char* name, int32_t capacity) {
    DebugConsole* console = static_cast<DebugConsole*>(Mem_Alloc(alignof(DebugConsole), sizeof(DebugConsole)));
    std::memset(console, 0, sizeof(DebugConsole));
    List_Init(&console->lines);
    DebugConsole_InitStrBuf(&console->scratch);
    console->id = debugconsole_nextID++;
    console->capacity = capacity < -1 ? -1 : capacity;
    std::snprintf(console->name, sizeof(console->name), "%s", name != nullptr ? name : "");
    List_AddTail(&console->node, &debugconsole_list);
    return console->id;
}

DebugConsole* DebugConsole_Find(int32_t id) {
    if (!debugconsole_ready) {
        return nullptr;
    }
    LIST_FOREACH(node, &debugconsole_list) {
        DebugConsole* console = reinterpret_cast<DebugConsole*>(node);
        if (console->id == id) {
            return console;
        }
    }
    return nullptr;
}

DebugConsole* DebugConsole_GetCurrent() { return debugconsole_current; }

// A console counts as active at any depth of the stack, not just on top, because a later Pop would
// make it current again. Its pushes must be popped first.
void DebugConsole_DeAlloc(int32_t id) {
    if (DebugConsole_IsActive(id)) {
        PC_Fatal("DebugConsole_DeAlloc() : Cannot deallocate active console.");
    }
    DebugConsole* console = DebugConsole_Find(id);
    if (console == nullptr) {
        PC_Fatal("DebugConsole_DeAlloc() : Cannot find console ID: %d", id);
    }
    List_Remove(&console->node);
    DebugConsole_FreeConsole(console);
}

// Returns the new depth, so a successful push is at least 1 and can be tested as true. An ID that
// names no console is still pushed: prints are then dropped until the matching Pop, which keeps
// pushes and pops paired.
int DebugConsole_Push(int32_t id) {
    if (debugconsole_depth >= DEBUGCONSOLE_STACK_SIZE) {
        // Defends the fixed stack against unpaired pushes.
        PC_Fatal("DebugConsole_Push() : Console stack overflow (%d consoles).", DEBUGCONSOLE_STACK_SIZE);
    }
    debugconsole_stack[debugconsole_depth++] = id;
    debugconsole_current = DebugConsole_Find(id);
    return debugconsole_depth;
}

void DebugConsole_Pop() {
    if (debugconsole_depth <= 0) {
        return;
    }
    debugconsole_depth--;
    debugconsole_current = debugconsole_depth > 0 ? DebugConsole_Find(debugconsole_stack[debugconsole_depth - 1]) : nullptr;
}

int32_t DebugConsole_GetCurrentID() { return debugconsole_depth > 0 ? debugconsole_stack[debugconsole_depth - 1] : -1; }
int32_t DebugConsole_GetDefaultID() { return debugconsole_defaultID; }

int32_t DebugConsole_GetFirstID() {
    if (!debugconsole_ready || List_IsEmpty(&debugconsole_list)) {
        return -1;
    }
    return reinterpret_cast<DebugConsole*>(debugconsole_list.head)->id;
}

// The list ends in a tail sentinel whose ptNext is null, so a console whose successor has no
// successor is the last one. Both that case and an unknown ID give -1, which ends a walk begun
// with GetFirstID.
int32_t DebugConsole_GetNextID(int32_t id) {
    DebugConsole* console = DebugConsole_Find(id);
    if (console == nullptr || console->node.ptNext->ptNext == nullptr) {
        return -1;
    }
    return reinterpret_cast<DebugConsole*>(console->node.ptNext)->id;
}

int DebugConsole_Exists(int32_t id) { return DebugConsole_Find(id) != nullptr; }

int DebugConsole_IsActive(int32_t id) {
    for (int i = 0; i < debugconsole_depth; i++) {
        if (debugconsole_stack[i] == id) {
            return 1;
        }
    }
    return 0;
}

// Returns the record's own storage, not a copy: SetName changes it in place and it is gone once
// the console is deallocated.
const char* DebugConsole_GetName() { return debugconsole_current != nullptr ? debugconsole_current->name : ""; }

void DebugConsole_SetName(const char* name) {
    if (debugconsole_current != nullptr) {
        std::snprintf(debugconsole_current->name, sizeof(debugconsole_current->name), "%s", name != nullptr ? name : "");
    }
}

int DebugConsole_GetLineCount() { return debugconsole_current != nullptr ? debugconsole_current->lineCount : 0; }

static bool DebugConsole_RoomForLine(const DebugConsole* console) {
    return console->capacity < 0 || console->lineCount < console->capacity;
}

static DebugConsoleLine* DebugConsole_NewLine() {
    DebugConsoleLine* line = static_cast<DebugConsoleLine*>(Mem_Alloc(alignof(DebugConsoleLine), sizeof(DebugConsoleLine)));
    std::memset(line, 0, sizeof(DebugConsoleLine));
    DebugConsole_InitStrBuf(&line->text);
    return line;
}

// With create set, empty lines are appended until the row exists or the capacity is reached. With
// capacity 100 and 3 lines, asking for row 5 adds three lines and returns the sixth; asking for
// row 100 fills up to 100 lines and still returns null. WriteText takes that null as its sign to
// reuse the oldest line.
DebugConsoleLine* DebugConsole_GetLine(DebugConsole* console, int row, int create) {
    if (console == nullptr || row < 0) {
        return nullptr;
    }
    if (create) {
        while (console->lineCount <= row && DebugConsole_RoomForLine(console)) {
            List_AddTail(&DebugConsole_NewLine()->node, &console->lines);
            console->lineCount++;
        }
    }
    if (row >= console->lineCount) {
        return nullptr;
    }
    int index = 0;
    LIST_FOREACH(node, &console->lines) {
        if (index++ == row) {
            return reinterpret_cast<DebugConsoleLine*>(node);
        }
    }
    return nullptr;
}

void DebugConsole_SetCursor(int column, int row) {
    DebugConsole* console = debugconsole_current;
    if (console == nullptr) {
        return;
    }
    // A line never grows past the largest text buffer: a cursor beyond it stays there.
    console->column = std::clamp(column, 0, STRBUF_MAX_CAPACITY);
    if (row < 0) {
        row = 0;
    }
    // With capacity 100, row 250 becomes 99; a console that keeps no lines stays at row 0. No line
    // is made here, the next write does that.
    if (console->capacity >= 0 && row >= console->capacity) {
        row = console->capacity > 0 ? console->capacity - 1 : 0;
    }
    console->row = row;
}

int DebugConsole_GetColumn() { return debugconsole_current != nullptr ? debugconsole_current->column : 0; }
int DebugConsole_GetRow() { return debugconsole_current != nullptr ? debugconsole_current->row : 0; }

// Nonzero makes text go in at the cursor and a line feed split the line there. Zero makes written
// text replace the rest of the line, and a line feed just moves to the next row.
void DebugConsole_SetAppendMode(int flag) {
    if (debugconsole_current != nullptr) {
        debugconsole_current->appendMode = flag;
    }
}

void DebugConsole_SetOutputCallback(DebugConsoleOutputFn fn, void* user) {
    if (debugconsole_current != nullptr) {
        debugconsole_current->output = fn;
        debugconsole_current->outputUser = user;
    }
}

void DebugConsole_ClearOutputCallback() { DebugConsole_SetOutputCallback(nullptr, nullptr); }

// With freeLines zero the lines are emptied but stay in the list, so lineCount does not change and
// later writes reuse them. The cursor goes home either way.
void DebugConsole_Clear(DebugConsole* console, int freeLines) {
    if (console == nullptr) {
        return;
    }
    if (freeLines) {
        while (!List_IsEmpty(&console->lines)) {
            DebugConsole_FreeLine(reinterpret_cast<DebugConsoleLine*>(List_RemHead(&console->lines)));
        }
        console->lineCount = 0;
    } else {
        LIST_FOREACH(node, &console->lines) {
            StrBuf_Truncate(&reinterpret_cast<DebugConsoleLine*>(node)->text, 0);
        }
    }
    console->column = 0;
    console->row = 0;
}

void DebugConsole_ClearCurrent(int freeLines) { DebugConsole_Clear(debugconsole_current, freeLines); }

// Creates the cursor's line if there is room and it does not exist yet. The column stays where it
// was.
void DebugConsole_ClearLine() {
    DebugConsole* console = debugconsole_current;
    DebugConsoleLine* line = DebugConsole_GetLine(console, console != nullptr ? console->row : 0, 1);
    if (line != nullptr) {
        StrBuf_Truncate(&line->text, 0);
    }
}

void DebugConsole_ClearToEnd() {
    DebugConsole* console = debugconsole_current;
    // No line is created here, as a missing one has nothing to cut.
    DebugConsoleLine* line = DebugConsole_GetLine(console, console != nullptr ? console->row : 0, 0);
    if (line != nullptr) {
        StrBuf_Truncate(&line->text, console->column);
    }
}

// Takes the oldest line off the front, empties it and appends it at the end.
static DebugConsoleLine* DebugConsole_RecycleOldest(DebugConsole* console) {
    // The list must not be empty. lineCount stays the same, but each remaining line moves up one
    // row, so a caller at the last row keeps its row number and is on the emptied line.
    DebugConsoleLine* line = reinterpret_cast<DebugConsoleLine*>(List_RemHead(&console->lines));
    StrBuf_Truncate(&line->text, 0);
    List_AddTail(&line->node, &console->lines);
    return line;
}

// Writes a segment of ordinary characters at the cursor.
static void DebugConsole_WriteSegment(DebugConsole* console, DebugConsoleLine* line, const char* text, int length) {
    // An empty segment must not reach the truncation below: in "abc\r\n" nothing stands between
    // the two control characters, so "abc" survives, whereas "abc\rx" leaves just "x".
    if (length <= 0) {
        return;
    }
    if (line != nullptr) {
        if (!console->appendMode) {
            StrBuf_Truncate(&line->text, console->column);
        }
        // The text passes through the scratch buffer because the insertion takes its source from a
        // StrBuf.
        StrBuf_SetText(&console->scratch, text, length);
        StrBuf_InsertRange(&line->text, console->column, length, &console->scratch, 0);
    }
    // Bounded like the cursor itself, so that a long text cannot wrap the column.
    console->column = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(console->column) + length, STRBUF_MAX_CAPACITY));
}

/*
DebugConsole_WriteText: writes a text at the cursor, handling backspace,
carriage return and line feed. The line capacity bounds the memory: when it
is reached, the oldest line is reused as the new last line.
*/
void DebugConsole_WriteText(DebugConsole* console, const char* text) {
    if (console == nullptr || text == nullptr) {
        return;
    }
    // Null when the console keeps no lines; the loop then still moves the cursor but stores
    // nothing.
    DebugConsoleLine* line = DebugConsole_GetLine(console, console->row, 1);
    const char* segment = text;
    for (const char* p = text;; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != '\0' && c != '\b' && c != '\r' && c != '\n') {
            continue;
        }
        // Flushes the ordinary characters gathered since the last control character, before that
        // character acts on the cursor.
        DebugConsole_WriteSegment(console, line, segment, static_cast<int>(p - segment));
        segment = p + 1;
        if (c == '\0') {
            return;
        }
        if (c == '\b') {
            // Backspace deletes the character before the cursor in both modes. Past the end of the
            // text there is nothing to delete and just the column moves; at column 0 nothing
            // happens, so lines are not joined.
            if (console->column > 0) {
                console->column--;
                if (line != nullptr && console->column < line->text.length) {
                    StrBuf_Delete(&line->text, console->column, 1);
                }
            }
        } else if (c == '\r') {
            console->column = 0;
        } else if (console->appendMode) {
            DebugConsoleLine* next;
            // Below the last allowed row, a new line goes in right after this one and takes the
            // text from the cursor on: "abcd" split at column 2 gives "ab" and "cd".
            if (console->capacity < 0 || console->row + 1 < console->capacity) {
                next = DebugConsole_NewLine();
                if (line != nullptr) {
                    List_InsertAfter(&next->node, &line->node);
                } else {
                    List_AddTail(&next->node, &console->lines);
                }
                console->lineCount++;
                console->row++;
            } else if (line != nullptr) {
                // Keep the rest of the line before the oldest line (maybe this
                // one) is emptied for reuse.
                StrBuf_Split(&line->text, console->column, &console->scratch);
                // With a capacity of 1 the line recycled is the very one just split, which is why
                // its tail waits in scratch. The row stays at the last one, and the continue skips
                // the ordinary split below, already done here.
                next = DebugConsole_RecycleOldest(console);
                StrBuf_Assign(&next->text, &console->scratch);
                line = next;
                console->column = 0;
                continue;
            } else {
                next = nullptr;
            }
            if (line != nullptr && next != nullptr) {
                StrBuf_Split(&line->text, console->column, &next->text);
            }
            line = next;
            console->column = 0;
        } else {
            // At capacity 100 and row 99, row 100 cannot be made, so the row steps back to 99 and
            // the oldest line, emptied, takes that place.
            console->row++;
            DebugConsoleLine* next = DebugConsole_GetLine(console, console->row, 1);
            if (next == nullptr) {
                console->row--;
                next = console->lineCount > 0 ? DebugConsole_RecycleOldest(console) : nullptr;
            }
            line = next;
            console->column = 0;
        }
    }
}

void DebugConsole_Print(const char* text) {
    DebugConsole* console = debugconsole_current;
    if (console == nullptr || text == nullptr) {
        return;  // printing with no current console is not allowed; drop it
    }
    if (console->output != nullptr) {
        console->output(text, console->outputUser);
    }
    // The callback above gets the text even from a console of capacity 0, which can thus serve as
    // a pure relay.
    if (console->capacity != 0) {
        DebugConsole_WriteText(console, text);
    }
}

void DebugConsole_VPrintf(va_list args, const char* format) {
    char text[DEBUGCONSOLE_PRINTF_SIZE];
    // Output longer than the buffer is cut to 1023 characters and a NUL. The caller keeps
    // ownership of args and must call va_end itself.
    std::vsnprintf(text, sizeof(text), format, args);
    DebugConsole_Print(text);
}

void DebugConsole_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    DebugConsole_VPrintf(args, format);
    va_end(args);
}

int DebugConsole_GetLineText(const DebugConsoleLine* line, char* out, int size) {
    // With no room even for the NUL, out is left untouched. Otherwise it ends up terminated, and a
    // null line gives an empty string.
    if (size <= 0) {
        return 0;
    }
    int n = line != nullptr ? StrBuf_GetText(&line->text, out, size - 1) : 0;
    out[n] = '\0';
    return n;
}
