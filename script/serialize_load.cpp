// Saved task state files: scripts of DefineTaskState statements, run with
// only the names a state file needs, and the native that hands each record
// to its task.
#include "script/serialize_load.h"

#include <cstring>

#include "core/pc_error.h"
#include "core/qtask.h"
#include "core/serialize.h"
#include "core/unwind.h"
#include "script/debugconsole.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

static ScriptSymbolFilter serialize_savedFilter;
static int serialize_restrictDepth;

// ---------------------------------------------------------------------------
// Restricted symbols

static int Serialize_SymbolAllowed(const ScriptSymbol* symbol) {
    if (symbol->kind == SCRIPT_SYMBOL_CONSTANT) {
        return 1;
    }
    static const char* const allowed[] = {"DefineTaskState", "SaveGameInfo", "BreakScript", "GlassContainer"};
    for (const char* name : allowed) {
        if (std::strcmp(symbol->name, name) == 0) {
            return 1;
        }
    }
    return 0;
}

/*
Serialize_BeginRestricted: a save game may come from anywhere; while its
state script loads and runs, scripts see only constants and the natives a
state file uses (the glass container's lines among them), so that it cannot write files, open URLs or
change settings. Nested calls keep the outermost filter.
*/
void Serialize_BeginRestricted() {
    if (serialize_restrictDepth++ == 0) {
        serialize_savedFilter = Script_GetSymbolFilter();
        Script_SetSymbolFilter(Serialize_SymbolAllowed);
    }
}

void Serialize_EndRestricted() {
    if (serialize_restrictDepth > 0 && --serialize_restrictDepth == 0) {
        Script_SetSymbolFilter(serialize_savedFilter);
        serialize_savedFilter = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Reading

/*
DefineTaskState (anchor id, anchor type, depth, path..., own id, values...):
finds the saved task and lets it read its values. A record that names an
unknown type, a missing task or a path that does not fit the arguments is
skipped with the debug-console line.
*/
static ScriptValue* Serialize_NativeDefineTaskState(ScriptValue* result, uintptr_t value, ScriptCallContext* ctx) {
    Script_SetIntValue(result, 0);
    char anchorName[SERIALIZE_NAME_ARG];
    anchorName[0] = '\0';
    int count = Script_GetArgCount(ctx);
    int32_t anchorId = count > 0 ? Script_GetIntArg(0, ctx) : -1;
    if (count > 1) {
        Script_GetStringArg(1, ctx, anchorName, sizeof(anchorName));
    }
    int size = Serialize_MeasureAddress(ctx, 0);
    if (size < 4) {
        Serialize_ReportSkip(anchorId, anchorName);
        return result;
    }
    int32_t index = 0;
    QTask* anchor = Serialize_FindTask(ctx, &index);
    if (anchor == nullptr) {
        return result;
    }
    int32_t depth = Script_GetIntArg(index, ctx);
    index++;
    QTask* task = Serialize_FindChild(ctx, anchor, depth, &index);
    if (task == nullptr) {
        Serialize_ReportSkip(anchorId, anchorName);
        return result;
    }
    SerializeReader reader = {ctx, size, anchorId, anchorName};
    Task_SendEvent(task, Serialize_GetDeSerializeEvent(), &reader);
    return result;
}

void Serialize_RunLoaded(ScriptProgram* script, QTask* task) {
    Serialize_BeginRestricted();
    {
        // A fatal error inside the state script must not leave the filter on.
        Unwind_Guard lift([] { Serialize_EndRestricted(); });
        Script_Run(script);
    }
    Serialize_EndRestricted();
    Serialize_SendEventRecursive(task, Serialize_GetDeSerializeDoneEvent(), nullptr);
}

void Serialize_DeSerialize(const char* fileName, QTask* task) {
    Serialize_BeginRestricted();
    ScriptProgram* program = Script_LoadSource(fileName);
    if (program == nullptr) {
        Serialize_EndRestricted();
        PC_Fatal("Serialize_DeSerialize() : File not found: '%s'", fileName);
    }
    {
        // A fatal error inside the state script lifts the filter and frees the program.
        Unwind_Guard release([&] {
            Serialize_EndRestricted();
            Script_Free(program);
        });
        Script_Run(program);
    }
    Serialize_EndRestricted();
    Serialize_SendEventRecursive(task, Serialize_GetDeSerializeDoneEvent(), nullptr);
    Script_Free(program);
}

// ---------------------------------------------------------------------------
// Start and end

// Skipped records are reported on the debug console.
static void Serialize_PrintSkip(int32_t anchorId, const char* anchorType) {
    DebugConsole_Printf("Failed to de-serialize task (or child of task) id %d (%s), task does not exist or has changed.\n",
                        anchorId, anchorType);
}

void Serialize_RegisterNatives() {
    serialize_restrictDepth = 0;
    serialize_savedFilter = nullptr;
    Serialize_SetSkipReporter(Serialize_PrintSkip);
    Script_RegisterIntFunction("DefineTaskState", Serialize_NativeDefineTaskState, -1);
}

void Serialize_RemoveNatives() {
    Script_RemoveSymbol("DefineTaskState");
    Serialize_SetSkipReporter(nullptr);
}
