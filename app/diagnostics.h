// Where the program's diagnostics go: the one place that decides how
// warnings, script errors and debug texts reach the user (the "Default"
// console channel, standard error with `quiet`, the warning log for faults,
// a message box for warnings without `quiet`). The start-up installs these handlers for every
// entry point; modules report through PC_Warning, Script_Error,
// Script_Warning and PC_DebugPrintf and never decide this themselves.
#pragma once

enum DiagKind {
    DIAG_WARNING = 0,
    DIAG_SCRIPT_ERROR = 1,
    DIAG_SCRIPT_WARNING = 2,
    DIAG_DEBUG = 3,
};

// The handlers themselves (PC_TextHandler and ScriptOutputHandler shapes).
void Diag_Warning(const char* text);
void Diag_Debug(const char* text);
void Diag_ScriptError(const char* text, void* user);
void Diag_ScriptWarning(const char* text, void* user);

// Installs the warning and debug handlers of the failure reports (with the
// core's failure handlers), and the script system's error and warning
// handlers (after the script start-up, which clears them).
void Diag_InstallHandlers();
void Diag_InstallScriptHandlers();
