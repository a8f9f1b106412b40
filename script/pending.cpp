// Neutral stand-ins for the script services, until the script subsystem is built.
#include "script/pending.h"

// An empty program: loading succeeds and running it does nothing.
struct ScriptProgram {
    int unused;
};
static ScriptProgram script_emptyProgram;
ScriptProgram* Script_Load(const char* name) { return &script_emptyProgram; }
void Script_Run(ScriptProgram* program) {}
void Script_Free(ScriptProgram* program) {}
void Script_DirList(const char* folder, void (*callback)(const char* path)) {}

int Script_GetNativeArg(int i, ScriptCallContext* ctx, void* out, int size, int32_t valueType) { return 0; }

void TextInput_Init() {}
void TextInput_RemoveHook() {}
int TelnetServer_IsRunning() { return 0; }
void TelnetServer_Stop() {}

int DebugConsoleTask_IsActive() { return 0; }
