// Debug console channels: named output channels with bounded line lists, a
// cursor and an optional output callback, selected through a stack of
// console IDs. DebugConsole_Printf writes to the console on top.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/list.h"
#include "core/strbuf.h"

using DebugConsoleOutputFn = void (*)(const char* text, void* user);

constexpr int DEBUGCONSOLE_STACK_SIZE = 15;
constexpr int DEBUGCONSOLE_NAME_SIZE = 64;
constexpr int DEBUGCONSOLE_PRINTF_SIZE = 1024;

struct DebugConsoleLine {
    ListNode node;
    StrBuf text;
};

struct DebugConsole {
    ListNode node;
    ListHeader lines;        // oldest first
    StrBuf scratch;          // used while writing
    int32_t id;
    DebugConsoleOutputFn output;
    void* outputUser;
    int32_t lineCount;
    int32_t capacity;        // -1 unlimited, 0 keeps no lines
    int32_t column;
    int32_t row;
    int32_t appendMode;
    char name[DEBUGCONSOLE_NAME_SIZE];
};

void DebugConsole_Init();
void DebugConsole_Quit();
int32_t DebugConsole_Alloc(const char* name, int32_t capacity);
void DebugConsole_DeAlloc(int32_t id);
int DebugConsole_Push(int32_t id);
void DebugConsole_Pop();
int32_t DebugConsole_GetCurrentID();
int32_t DebugConsole_GetDefaultID();
int32_t DebugConsole_GetFirstID();
int32_t DebugConsole_GetNextID(int32_t id);
int DebugConsole_Exists(int32_t id);
int DebugConsole_IsActive(int32_t id);
const char* DebugConsole_GetName();
void DebugConsole_SetName(const char* name);
int DebugConsole_GetLineCount();
// The console record of an ID, NULL when none has it; the current console.
DebugConsole* DebugConsole_Find(int32_t id);
DebugConsole* DebugConsole_GetCurrent();
DebugConsoleLine* DebugConsole_GetLine(DebugConsole* console, int row, int create);
void DebugConsole_SetCursor(int column, int row);
int DebugConsole_GetColumn();
int DebugConsole_GetRow();
void DebugConsole_SetAppendMode(int flag);
void DebugConsole_SetOutputCallback(DebugConsoleOutputFn fn, void* user);
void DebugConsole_ClearOutputCallback();
void DebugConsole_Clear(DebugConsole* console, int freeLines);
void DebugConsole_ClearCurrent(int freeLines);
void DebugConsole_ClearLine();
void DebugConsole_ClearToEnd();
void DebugConsole_WriteText(DebugConsole* console, const char* text);
void DebugConsole_Print(const char* text);
void DebugConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugConsole_VPrintf(va_list args, const char* format);
// Copies the text of a line into out (at most size - 1 bytes and a NUL); its length.
int DebugConsole_GetLineText(const DebugConsoleLine* line, char* out, int size);
