// Script services that other modules call before the script loader, the
// bytecode machine, text entry and the telnet server are built.
#pragma once

#include <cstdint>

struct ScriptCallContext;

// --- Script loading and running ----------------------------------------------------------
struct ScriptProgram;
ScriptProgram* Script_Load(const char* name);
void Script_Run(ScriptProgram* program);
void Script_Free(ScriptProgram* program);
// Lists the scripts of a folder and passes each one's path to the callback.
void Script_DirList(const char* folder, void (*callback)(const char* path));

// --- The bytecode machine -------------------------------------------------------------------
// Runs the code of argument i of a native called from bytecode and stores
// its result of the given value type in out (size bytes); non-zero when it
// produced a value.
int Script_GetNativeArg(int i, ScriptCallContext* ctx, void* out, int size, int32_t valueType);

// --- Text entry and the telnet server ---------------------------------------------------------
void TextInput_Init();
void TextInput_RemoveHook();
int TelnetServer_IsRunning();
void TelnetServer_Stop();

// Whether the debug console takes the keyboard (its Console-active flag).
int DebugConsoleTask_IsActive();
