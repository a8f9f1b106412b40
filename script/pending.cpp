// Neutral stand-ins for the script services, until the script subsystem is built.
#include "script/pending.h"

void Script_Init() {}
void Script_FreeSymbolTable() {}
ScriptSymbol* Script_RegisterIntConstant(const char* name, int32_t value) { return nullptr; }
ScriptSymbol* Script_RegisterFunction(const char* name, ScriptNative fn, int32_t argCount) { return nullptr; }
ScriptSymbol* Script_RegisterIntFunction(const char* name, ScriptNative fn, int32_t argCount) { return nullptr; }
void Script_RemoveSymbol(const char* name) {}
int32_t Script_GetIntArg(int i, ScriptCallContext* ctx) { return 0; }
ScriptValue* Script_SetIntValue(ScriptValue* value, int32_t i) {
    value->i = i;
    value->r = i;
    value->s = "";
    return value;
}

// An empty program: loading succeeds and running it does nothing.
struct ScriptProgram {
    int unused;
};
static ScriptProgram script_emptyProgram;
ScriptProgram* Script_Load(const char* name) { return &script_emptyProgram; }
void Script_Run(ScriptProgram* program) {}
void Script_Free(ScriptProgram* program) {}
void Script_DirList(const char* folder, void (*callback)(const char* path)) {}

static int32_t console_nextID = 1;
void DebugConsole_Init() { console_nextID = 2; }
void DebugConsole_Quit() {}
int32_t DebugConsole_Alloc(const char* name, int32_t capacity) { return console_nextID++; }
void DebugConsole_DeAlloc(int32_t id) {}
int DebugConsole_Push(int32_t id) { return 1; }
void DebugConsole_Pop() {}
int32_t DebugConsole_GetDefaultID() { return 1; }
void DebugConsole_ClearCurrent(int freeLines) {}
void DebugConsole_Printf(const char* format, ...) {}
void Console_ClearCommandLists() {}
void Console_SetEcho(int flag) {}
void Console_RemoveCommand(const char* name) {}
void Console_FreeCommandTables() {}

void TextInput_Init() {}
void TextInput_RemoveHook() {}
int TelnetServer_IsRunning() { return 0; }
void TelnetServer_Stop() {}
