// Failure reports: fatal errors, warnings, messages and debug prints go
// through replaceable handlers behind fixed headings; the warning log
// collects distinct warning texts for "warninglog.txt".
#pragma once

#include <cstdarg>
#include <cstddef>

using PC_TextHandler = void (*)(const char* text);
using PC_AfterFatalHandler = void (*)(const char* format, va_list args);

constexpr size_t PC_MESSAGE_BUFFER = 1024;

void PC_FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PC_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PC_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PC_DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// PC_FatalError followed by the end of the process: the call-site convention
// of every fatal error in the engine.
[[noreturn]] void PC_Fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process after a fatal error that no after-fatal handler took over.
[[noreturn]] void PC_AbortProcess();

void PC_AssertSetup(const char* file, const char* expression, int line, int doNotShow, int continueAfter);
void PC_AssertFail(const char* format, ...);

void PC_SetFatalHandler(PC_TextHandler handler);
void PC_SetWarningHandler(PC_TextHandler handler);
void PC_SetMessageHandler(PC_TextHandler handler);
void PC_SetDebugHandler(PC_TextHandler handler);
void PC_SetAfterFatalHandler(PC_AfterFatalHandler handler);
void PC_SetDebugEnabled(int flag);
void PC_SetAllHandlers(PC_TextHandler textHandler, PC_AfterFatalHandler afterFatal);
void PC_ClearHandlers();
PC_AfterFatalHandler PC_GetAfterFatalHandler();
char* PC_GetMessageBuffer();

void PC_MessageBox(const char* text);
[[noreturn]] void PC_ExitAfterFatal(const char* format, va_list args);
void PC_SetupMessageHandlers();
void PC_ResetMessageHandlers();
int PC_IsQuiet();

void WarningLog_Init();
void WarningLog_Add(const char* text, int show);
void WarningLog_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningLog_SetRepeat(int flag);
void WarningLog_Write();
int WarningLog_Count();
