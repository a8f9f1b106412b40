// Script services that the engine core calls before the script subsystem is built.
#pragma once

#include <cstdint>

// --- Symbols and natives ------------------------------------------------------------
struct ScriptSymbol;
struct ScriptCallContext;
struct ScriptValue {
    int32_t i;
    double r;
    const char* s;
};
using ScriptNative = ScriptValue* (*)(ScriptValue* result, uintptr_t valueWord, ScriptCallContext* ctx);

void Script_Init();
void Script_FreeSymbolTable();
ScriptSymbol* Script_RegisterIntConstant(const char* name, int32_t value);
ScriptSymbol* Script_RegisterFunction(const char* name, ScriptNative fn, int32_t argCount);
ScriptSymbol* Script_RegisterIntFunction(const char* name, ScriptNative fn, int32_t argCount);
void Script_RemoveSymbol(const char* name);
int32_t Script_GetIntArg(int i, ScriptCallContext* ctx);
ScriptValue* Script_SetIntValue(ScriptValue* value, int32_t i);

// --- Script loading and running ----------------------------------------------------------
struct ScriptProgram;
ScriptProgram* Script_Load(const char* name);
void Script_Run(ScriptProgram* program);
void Script_Free(ScriptProgram* program);
// Lists the scripts of a folder and passes each one's path to the callback.
void Script_DirList(const char* folder, void (*callback)(const char* path));

// --- Consoles ---------------------------------------------------------------------------------
void DebugConsole_Init();
void DebugConsole_Quit();
int32_t DebugConsole_Alloc(const char* name, int32_t capacity);
void DebugConsole_DeAlloc(int32_t id);
int DebugConsole_Push(int32_t id);
void DebugConsole_Pop();
int32_t DebugConsole_GetDefaultID();
void DebugConsole_ClearCurrent(int freeLines);
void DebugConsole_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console_ClearCommandLists();
void Console_SetEcho(int flag);
void Console_RemoveCommand(const char* name);
void Console_FreeCommandTables();

// --- Text entry and the telnet server ---------------------------------------------------------
void TextInput_Init();
void TextInput_RemoveHook();
int TelnetServer_IsRunning();
void TelnetServer_Stop();
