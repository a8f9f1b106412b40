// Fatal errors, warnings, messages and the warning log.
#include "core/pc_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/app.h"
#include "core/commandline.h"
#include "core/file.h"
#include "core/hash.h"
#include "core/crash.h"
#include "core/mem.h"
#include "core/ptrarray.h"
#include "platform/window.h"

static char pc_messageBuffer[PC_MESSAGE_BUFFER];
static PC_TextHandler pc_fatalHandler;
static PC_TextHandler pc_warningHandler;
static PC_TextHandler pc_messageHandler;
static PC_TextHandler pc_debugHandler;
static PC_AfterFatalHandler pc_afterFatalHandler;
static int pc_debugEnabled;
static int pc_quiet;

static struct {
    const char* file;
    const char* expression;
    int line;
    int doNotShow;
    int continueAfter;
} pc_assert;

/*
PC_Format: heading then the formatted text, cut to the 1024-byte buffer.
*/
static void PC_Format(const char* heading, const char* format, va_list args) {
    size_t used = static_cast<size_t>(std::snprintf(pc_messageBuffer, sizeof(pc_messageBuffer), "%s", heading));
    if (used >= sizeof(pc_messageBuffer)) {
        return;
    }
    std::vsnprintf(pc_messageBuffer + used, sizeof(pc_messageBuffer) - used, format, args);
}

static void PC_FatalErrorV(const char* format, va_list args) {
    if (pc_fatalHandler != nullptr) {
        va_list copy;
        va_copy(copy, args);
        PC_Format("Fatal error:\n\n", format, copy);
        va_end(copy);
        pc_fatalHandler(pc_messageBuffer);
    }
    if (pc_afterFatalHandler != nullptr) {
        pc_afterFatalHandler(format, args);
    }
}

void PC_FatalError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PC_FatalErrorV(format, args);
    va_end(args);
}

void PC_AbortProcess() {
    // The exit code of the runtime's abnormal termination, without a signal:
    // on this system a signal always means a crash.
    std::fflush(nullptr);
    std::_Exit(3);
}

void PC_Fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PC_FatalErrorV(format, args);
    va_end(args);
    PC_AbortProcess();
}

void PC_Warning(const char* format, ...) {
    if (pc_warningHandler == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    PC_Format("Warning:\n\n", format, args);
    va_end(args);
    pc_warningHandler(pc_messageBuffer);
}

void PC_Message(const char* format, ...) {
    if (pc_messageHandler == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    PC_Format("Message:\n\n", format, args);
    va_end(args);
    pc_messageHandler(pc_messageBuffer);
}

void PC_DebugPrintf(const char* format, ...) {
    if (!pc_debugEnabled || pc_debugHandler == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(pc_messageBuffer, sizeof(pc_messageBuffer), format, args);
    va_end(args);
    pc_debugHandler(pc_messageBuffer);
}

void PC_AssertSetup(const char* file, const char* expression, int line, int doNotShow, int continueAfter) {
    pc_assert.file = file;
    pc_assert.expression = expression;
    pc_assert.line = line;
    pc_assert.doNotShow = doNotShow;
    pc_assert.continueAfter = continueAfter;
}

void PC_AssertFail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (pc_fatalHandler != nullptr) {
        int used = std::snprintf(pc_messageBuffer, sizeof(pc_messageBuffer), "Assertion failed:\n\nExpression '%s' (%s/%d).\n",
                                 pc_assert.expression ? pc_assert.expression : "", pc_assert.file ? pc_assert.file : "",
                                 pc_assert.line);
        if (format != nullptr && used >= 0 && static_cast<size_t>(used) < sizeof(pc_messageBuffer)) {
            size_t at = static_cast<size_t>(used);
            at += static_cast<size_t>(std::snprintf(pc_messageBuffer + at, sizeof(pc_messageBuffer) - at, "\n"));
            if (at < sizeof(pc_messageBuffer)) {
                va_list copy;
                va_copy(copy, args);
                std::vsnprintf(pc_messageBuffer + at, sizeof(pc_messageBuffer) - at, format, copy);
                va_end(copy);
            }
        }
        if (!pc_assert.doNotShow) {
            pc_fatalHandler(pc_messageBuffer);
        }
    }
    if (!pc_assert.continueAfter && pc_afterFatalHandler != nullptr) {
        pc_afterFatalHandler(format ? format : "", args);
    }
    va_end(args);
}

void PC_SetFatalHandler(PC_TextHandler handler) { pc_fatalHandler = handler; }
void PC_SetWarningHandler(PC_TextHandler handler) { pc_warningHandler = handler; }
void PC_SetMessageHandler(PC_TextHandler handler) { pc_messageHandler = handler; }
void PC_SetDebugHandler(PC_TextHandler handler) { pc_debugHandler = handler; }
void PC_SetAfterFatalHandler(PC_AfterFatalHandler handler) { pc_afterFatalHandler = handler; }
void PC_SetDebugEnabled(int flag) { pc_debugEnabled = flag; }

void PC_SetAllHandlers(PC_TextHandler textHandler, PC_AfterFatalHandler afterFatal) {
    pc_fatalHandler = textHandler;
    pc_debugHandler = textHandler;
    pc_warningHandler = textHandler;
    pc_messageHandler = textHandler;
    pc_afterFatalHandler = afterFatal;
}

void PC_ClearHandlers() {
    pc_fatalHandler = nullptr;
    pc_warningHandler = nullptr;
    pc_messageHandler = nullptr;
    pc_debugHandler = nullptr;
    pc_afterFatalHandler = nullptr;
    pc_debugEnabled = 0;
}

PC_AfterFatalHandler PC_GetAfterFatalHandler() { return pc_afterFatalHandler; }
char* PC_GetMessageBuffer() { return pc_messageBuffer; }

/*
PC_MessageBox: the game hides the cursor while it runs; the box needs it, and
it goes away again afterwards.
*/
void PC_MessageBox(const char* text) {
    Plat_ShowCursor(1);
    Plat_MessageBox(App_GetTitle(), text);
    Plat_ShowCursor(0);
}

void PC_ExitAfterFatal(const char* format, va_list args) {
    std::fflush(nullptr);
    if (App_GetCrashOnFatal()) {
        // The crash report as for a fault, written from here.
        CrashHandler_ReportFatal();
    }
    std::exit(1);
}

static void PC_SetQuiet(const char* value) { pc_quiet = 1; }

int PC_IsQuiet() { return pc_quiet; }

void PC_SetupMessageHandlers() {
    pc_afterFatalHandler = PC_ExitAfterFatal;
    pc_fatalHandler = PC_MessageBox;
    CommandLine_ParseStoredSwitch(PC_SetQuiet, "quiet");
    if (!pc_quiet) {
        pc_warningHandler = PC_MessageBox;
        pc_messageHandler = PC_MessageBox;
    }
}

void PC_ResetMessageHandlers() {
    PC_ClearHandlers();
    PC_SetupMessageHandlers();
}

// ---------------------------------------------------------------------------
// Warning log: distinct warning texts in order of arrival. The table finds a
// text again; the array keeps the arrival order and owns the copies.

static constexpr uint32_t WARN_BUCKETS = 1023;
static constexpr int WARN_GROW_STEP = 32;

static HashTable* warn_table;
static PtrArray* warn_texts;
static int warn_repeat;

void WarningLog_Init() {
    warn_table = HashTable_Create(WARN_BUCKETS, Hash_String, HashTable_CompareString, nullptr, 1);
    warn_texts = PtrArray_Create(0, WARN_GROW_STEP, 1);
}

void WarningLog_Add(const char* text, int show) {
    if (warn_table == nullptr) {
        if (show) {
            PC_Warning("%s", text);
        }
        return;
    }
    if (HashTable_Lookup(warn_table, text) != nullptr) {
        if (warn_repeat && show) {
            PC_Warning("%s", text);
        }
        return;
    }
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(copy, text, length + 1);
    PtrArray_Add(warn_texts, copy);
    HashTable_Insert(warn_table, copy, copy);
    if (show) {
        PC_Warning("%s", copy);
    }
}

void WarningLog_Printf(const char* format, ...) {
    char buffer[PC_MESSAGE_BUFFER];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    WarningLog_Add(buffer, 1);
}

void WarningLog_SetRepeat(int flag) { warn_repeat = flag; }

int WarningLog_Count() { return warn_texts != nullptr ? PtrArray_Count(warn_texts) : 0; }

/*
WarningLog_Write: at core shutdown, each text and "\r\n" in arrival order to
"warninglog.txt" in the player's folder through the file layer; the texts
are freed even when the file cannot be opened, or when the entry point
keeps no logs. Afterwards the log is gone and texts are only shown.
*/
void WarningLog_Write() {
    if (warn_table == nullptr) {
        return;
    }
    const bool keep = File_GetPlayerLogs() != 0;
    FileHandle* file = keep && File_IsInitialised() ? File_Open("w", "PLAYER:warninglog.txt") : nullptr;
    // Without the file layer (shut down already, or never started) the log
    // still reaches a player's folder on the disk through the runtime's streams.
    FILE* stream = nullptr;
    const char* player = File_GetPlayerPath();
    if (keep && !File_IsInitialised() && std::strncmp(player, "LOCAL:", 6) == 0) {
        char path[FILE_NAME_MAX];
        std::snprintf(path, sizeof(path), "%swarninglog.txt", player + 6);
        stream = std::fopen(path, "wb");
    }
    for (int i = 0; i < PtrArray_Count(warn_texts); i++) {
        char* text = static_cast<char*>(PtrArray_Get(warn_texts, i));
        if (file != nullptr) {
            File_Write(file, text, std::strlen(text));
            File_Write(file, "\r\n", 2);
        } else if (stream != nullptr) {
            std::fputs(text, stream);
            std::fputs("\r\n", stream);
        }
        HashTable_RemoveKey(warn_table, text);
        Mem_Free(text);
    }
    // Written at shutdown, when nothing is left to show a message box: a log
    // that did not reach its file is only reported on the debug channel.
    bool written = !keep || file != nullptr || stream != nullptr;
    if (file != nullptr) {
        written = File_Close(file) != 0;
    }
    if (stream != nullptr) {
        written = !std::ferror(stream);
        written = std::fclose(stream) == 0 && written;
    }
    HashTable_Destroy(warn_table);
    PtrArray_Destroy(warn_texts);
    warn_table = nullptr;
    warn_texts = nullptr;
    // After the log is gone: the debug handler may feed the log itself.
    if (!written) {
        PC_DebugPrintf("Failed to write warninglog.txt\n");
    }
}
