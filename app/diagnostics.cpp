// Where the program's diagnostics go: warnings, script errors and warnings
// and debug texts are decided here, once, for every entry point; the
// modules only report them (PC_Warning, Script_Error, PC_DebugPrintf).
#include "app/diagnostics.h"

#include <cstdio>
#include <cstring>

#include "core/pc_error.h"
#include "script/debugconsole.h"
#include "script/script_symbols.h"

constexpr int DIAG_TEXT_SIZE = 1024;

/*
Diag_Trim: a copy of the report without the heading a reporting function
put before it and without its line ends at either end, so that the warning
log (which ends each text itself) and standard error hold it on one line
and a repeat of the same report is the same text.
*/
static void Diag_Trim(const char* text, const char* heading, char* out, size_t size) {
    size_t headingLength = heading != nullptr ? std::strlen(heading) : 0;
    if (headingLength > 0 && std::strncmp(text, heading, headingLength) == 0) {
        text += headingLength;
    }
    while (*text == '\r' || *text == '\n') {
        text++;
    }
    std::snprintf(out, size, "%s", text);
    size_t length = std::strlen(out);
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n')) {
        out[--length] = '\0';
    }
}

/*
Diag_ToConsole: the text as a line of the "Default" channel, the one the
in-game debug console shows. It is written into the channel's lines only:
an output callback set on the channel (a tool's echo) is not called, since
standard error below already carries the text where there is no screen.
*/
static void Diag_ToConsole(const char* prefix, const char* body) {
    DebugConsole* console = DebugConsole_Find(DebugConsole_GetDefaultID());
    if (console == nullptr || console->capacity == 0) {
        return;  // the consoles are not up (a start-up without them)
    }
    char line[DIAG_TEXT_SIZE + 32];
    std::snprintf(line, sizeof(line), "%s%s\n", prefix, body);
    DebugConsole_WriteText(console, line);
}

// Standard error: where the tool and the dedicated server (quiet) show
// what has no screen.
static void Diag_ToStandardError(const char* prefix, const char* body) {
    std::fprintf(stderr, "%s%s\n", prefix, body);
    std::fflush(stderr);
}

/*
Diag_Report: the one rule. Every report goes to the console, and with
`quiet` to standard error. Faults (warnings, script errors and warnings)
also join the warning log, each distinct text once, written to
"warninglog.txt" at shutdown; debug texts report no fault (a debug key's
answer, the sound system's log lines) and stay out of it. A warning is also
shown in a message box without `quiet`, as the failure handlers always did;
script errors are not (a script error of an AI script repeats every step,
and a box would stop the game each time): they stay in the console. A
script error or warning that only repeats one already reported is not
shown again.
*/
static void Diag_Report(DiagKind kind, const char* text) {
    static const char* const headings[] = {"Warning:\n\n", nullptr, nullptr, nullptr};
    static const char* const prefixes[] = {"Warning: ", "Script error: ", "Script warning: ", ""};
    char body[DIAG_TEXT_SIZE];
    Diag_Trim(text, headings[kind], body, sizeof(body));
    if (body[0] == '\0') {
        return;
    }
    if (kind != DIAG_DEBUG) {
        const int logged = WarningLog_Count();
        WarningLog_Add(body, 0);
        const bool repeated = logged > 0 && WarningLog_Count() == logged;  // the log kept no new text
        if (repeated && kind != DIAG_WARNING) {
            return;
        }
    }
    Diag_ToConsole(prefixes[kind], body);
    if (PC_IsQuiet()) {
        Diag_ToStandardError(prefixes[kind], body);
    } else if (kind == DIAG_WARNING) {
        PC_MessageBox(text);
    }
}

void Diag_Warning(const char* text) { Diag_Report(DIAG_WARNING, text); }
void Diag_Debug(const char* text) { Diag_Report(DIAG_DEBUG, text); }
void Diag_ScriptError(const char* text, void*) { Diag_Report(DIAG_SCRIPT_ERROR, text); }
void Diag_ScriptWarning(const char* text, void*) { Diag_Report(DIAG_SCRIPT_WARNING, text); }

// The warning and debug handlers of the failure reports, with debug printing on.
void Diag_InstallHandlers() {
    PC_SetWarningHandler(Diag_Warning);
    PC_SetDebugHandler(Diag_Debug);
    PC_SetDebugEnabled(1);
}

/*
Diag_InstallScriptHandlers: the script system's error and warning handlers
(its front end, code generator and assembler at once). The script start-up
clears them, so this runs after it. Script messages (the compiler's progress
lines) stay unhandled: they report no fault.
*/
void Diag_InstallScriptHandlers() {
    Script_SetErrorHandler(Diag_ScriptError, nullptr);
    Script_SetWarningHandler(Diag_ScriptWarning, nullptr);
}
