// Script debugger.
#include "script/script_debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/mem.h"
#include "core/pattern.h"
#include "core/ptrarray.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"

// Console commands that list, show, change and watch script symbols, plus the redraw of the watch
// window. The ls, inspect, set and watch output goes through one path: a ScriptDebugQuery is
// handed to Script_ForEachSymbol, and ScriptDebugger_Visit filters by wildcard, optionally
// assigns, then prints. The watch commands only edit a shared list of patterns, which
// ScriptDebugger_UpdateWatch later runs as queries. ScriptDebugger_Init must come first, since it
// creates both consoles and the list; ScriptDebugger_Quit undoes this.
constexpr int SCRIPTDEBUGGER_CONSOLE_LINES = 100;
constexpr int SCRIPTDEBUGGER_STRING_SHOWN = 255;

// Both IDs are -1 before Init and after Quit.
static int32_t scriptdebugger_consoleID = -1;
static int32_t scriptdebugger_watchConsoleID = -1;
// Owns heap copies of the pattern texts, each released with Mem_Free on removal. Null outside the
// span from Init to Quit, which the entry points test for.
static PtrArray* scriptdebugger_watches;

// Travels through the symbol walk as its user pointer. argc and argv are the command's own words
// and are read only when set is nonzero.
struct ScriptDebugQuery {
    const char* pattern;
    int showValue;
    int set;
    int argc;
    char** argv;
};

// Stores the value text in the variable, read as the variable's type. The
// value is never built into an expression, so a quote in it cannot inject
// one.
static void ScriptDebugger_Assign(const ScriptSymbol* symbol, const char* value) {
    switch (symbol->valueType) {
        case SCRIPT_TYPE_INT:
            // Parsing stops at the first character that is not part of a number, so "1+2" stores 1
            // and "abc" stores 0. Going through uint32_t keeps the low 32 bits: 4294967295 is
            // stored as -1.
            Script_WriteIntVariable(symbol, static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(value, nullptr, 10))));
            break;
        case SCRIPT_TYPE_REAL: {
            // Through "%f" text, as the value is shown and typed.
            char text[512];
            // Rounds to six decimals, so 0.1234567 is stored as 0.123457. The largest double needs
            // 309 digits before the point, which fits the buffer.
            std::snprintf(text, sizeof(text), "%f", std::strtod(value, nullptr));
            Script_WriteRealVariable(symbol, std::strtod(text, nullptr));
            break;
        }
        case SCRIPT_TYPE_STRING:
            Script_WriteStringVariable(symbol, value);
            break;
        default:
            break;
    }
}

static void ScriptDebugger_Show(const char* name, const ScriptSymbol* symbol) {
    ScriptValue value;
    Script_ReadSymbol(symbol, &value);
    switch (symbol->valueType) {
        case SCRIPT_TYPE_INT:
            DebugConsole_Printf("%s = %d\n", name, value.i);
            break;
        case SCRIPT_TYPE_REAL:
            DebugConsole_Printf("%s = %f\n", name, value.r);
            break;
        case SCRIPT_TYPE_STRING:
            // The precision cuts the printed text at 255 characters; the variable itself is
            // untouched.
            DebugConsole_Printf("%s = \"%.*s\"\n", name, SCRIPTDEBUGGER_STRING_SHOWN, value.s);
            break;
        default:
            DebugConsole_Printf("%s\n", name);
            break;
    }
}

// Runs once per symbol visited. Assignment comes before printing, so "set" echoes the value now
// held.
static void ScriptDebugger_Visit(const char* name, ScriptSymbol* symbol, void* user) {
    ScriptDebugQuery* query = static_cast<ScriptDebugQuery*>(user);
    if (!Pattern_MatchWildcard(query->pattern, nullptr, nullptr, name, 0)) {
        return;
    }
    if (query->set) {
        if (symbol->kind != SCRIPT_SYMBOL_VARIABLE) {
            // No return here: a refused symbol is still listed below.
            DebugConsole_Print("ERROR: Can't assign to function or constant.\n");
        } else if (query->argc > 2) {
            // Accepts both "set x = 5", with the value in argv[3], and "set x 5", with it in
            // argv[2]. "set x =" leaves value null and changes nothing. Further words are ignored.
            const char* value = nullptr;
            if (std::strcmp(query->argv[2], "=") == 0) {
                if (query->argc >= 4) {
                    value = query->argv[3];
                }
            } else {
                value = query->argv[2];
            }
            if (value != nullptr) {
                ScriptDebugger_Assign(symbol, value);
            }
        }
    }
    // Functions are listed by name alone, even under "inspect"; constants and variables get their
    // value.
    if (query->showValue && symbol->kind != SCRIPT_SYMBOL_FUNCTION) {
        ScriptDebugger_Show(name, symbol);
    } else {
        DebugConsole_Printf("%s\n", name);
    }
}

static void ScriptDebugger_Query(int argc, char** argv, int showValue, int set) {
    DebugConsole_Print("\n");
    // Without a pattern every symbol matches, so a bare "ls" lists them all.
    ScriptDebugQuery query = {argc > 1 ? argv[1] : "*", showValue, set, argc, argv};
    Script_ForEachSymbol(&query, ScriptDebugger_Visit);
}

static void ScriptDebugger_CmdLs(int argc, char** argv, void* user) { ScriptDebugger_Query(argc, argv, 0, 0); }
static void ScriptDebugger_CmdInspect(int argc, char** argv, void* user) { ScriptDebugger_Query(argc, argv, 1, 0); }
static void ScriptDebugger_CmdSet(int argc, char** argv, void* user) { ScriptDebugger_Query(argc, argv, 1, 1); }

static void ScriptDebugger_CmdEval(int argc, char** argv, void* user) {
    DebugConsole_Print("\n");
    if (argc < 2) {
        return;
    }
    // The words are joined with nothing between them: "eval 7 / 2" evaluates "7/2" and prints
    // 3.500000. Two names separated only by a space would become one.
    size_t length = 0;
    for (int i = 1; i < argc; i++) {
        length += std::strlen(argv[i]);
    }
    char* text = static_cast<char*>(Mem_Alloc(1, length + 1));
    text[0] = '\0';
    size_t used = 0;
    for (int i = 1; i < argc; i++) {
        size_t n = std::strlen(argv[i]);
        std::memcpy(text + used, argv[i], n);
        used += n;
    }
    text[used] = '\0';
    // Script_EvalRealText leaves its output alone when the text does not parse, so this start
    // value is what gets printed then.
    double value = 0.0;
    Script_EvalRealText(text, &value);
    Mem_Free(text);
    DebugConsole_Printf("%f\n", value);
}

// Compares the pattern texts exactly, not as wildcards: "a*" finds only a watch written "a*". The
// list must exist.
static int ScriptDebugger_FindWatch(const char* pattern) {
    for (int i = 0; i < scriptdebugger_watches->count; i++) {
        if (std::strcmp(static_cast<const char*>(scriptdebugger_watches->items[i]), pattern) == 0) {
            return i;
        }
    }
    return -1;
}

// Refusing a pattern already present keeps the list free of duplicates.
static void ScriptDebugger_CmdWatch(int argc, char** argv, void* user) {
    if (argc < 2 || scriptdebugger_watches == nullptr || ScriptDebugger_FindWatch(argv[1]) >= 0) {
        return;
    }
    size_t length = std::strlen(argv[1]);
    // The list outlives the command's arguments, so it stores its own copy.
    char* pattern = static_cast<char*>(Mem_Alloc(1, length + 1));
    std::memcpy(pattern, argv[1], length + 1);
    PtrArray_Add(scriptdebugger_watches, pattern);
}

// Takes entries from the end until none are left, detaching each before freeing it. The array
// itself stays usable.
static void ScriptDebugger_ClearWatches() {
    while (scriptdebugger_watches->count > 0) {
        void* pattern = scriptdebugger_watches->items[scriptdebugger_watches->count - 1];
        PtrArray_Remove(scriptdebugger_watches, pattern);
        Mem_Free(pattern);
    }
}

static void ScriptDebugger_CmdUnwatch(int argc, char** argv, void* user) {
    if (scriptdebugger_watches == nullptr) {
        return;
    }
    if (argc < 2) {
        ScriptDebugger_ClearWatches();
        return;
    }
    // Looks the pattern up afresh after each removal, as indexes may have shifted. "unwatch *"
    // removes only the watch written "*", not all of them.
    for (int i; (i = ScriptDebugger_FindWatch(argv[1])) >= 0;) {
        void* pattern = scriptdebugger_watches->items[i];
        PtrArray_Remove(scriptdebugger_watches, pattern);
        Mem_Free(pattern);
    }
}

void ScriptDebugger_Init() {
    scriptdebugger_consoleID = DebugConsole_Alloc("ScriptDebugger", SCRIPTDEBUGGER_CONSOLE_LINES);
    scriptdebugger_watchConsoleID = DebugConsole_Alloc("Watch Window", SCRIPTDEBUGGER_CONSOLE_LINES);
    DebugConsole_Push(scriptdebugger_consoleID);
    Console_AddCommand("ls", "[pattern]", "Display a list of script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebugger_CmdLs, nullptr);
    Console_AddCommand("inspect", "[pattern]", "Inspect script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebugger_CmdInspect, nullptr);
    Console_AddCommand("set", "[pattern] = [value]", "Set script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebugger_CmdSet, nullptr);
    Console_AddCommand("eval", "[expression]", "Evaluate expression.", ScriptDebugger_CmdEval, nullptr);
    Console_AddCommand("watch", "[pattern]", "Watch script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebugger_CmdWatch, nullptr);
    Console_AddCommand("unwatch", "[pattern]", "Remove [pattern] from watch list. No [pattern] will remove all.",
                       ScriptDebugger_CmdUnwatch, nullptr);
    DebugConsole_Pop();
    // The watch window gets its own watch and unwatch, sharing handlers and list with the main
    // console.
    DebugConsole_Push(scriptdebugger_watchConsoleID);
    Console_AddCommand("watch", "[pattern]", "Watch script symbols matching [pattern]. Use * as wildcard.",
                       ScriptDebugger_CmdWatch, nullptr);
    Console_AddCommand("unwatch", "[pattern]", "Remove [pattern] from watch list. No [pattern] will remove all.",
                       ScriptDebugger_CmdUnwatch, nullptr);
    DebugConsole_Pop();
    scriptdebugger_watches = PtrArray_Create(32, 32, 1);
}

void ScriptDebugger_Quit() {
    // The patterns must be freed before the array that holds their pointers. Clearing the pointer
    // makes a second Quit skip this step.
    if (scriptdebugger_watches != nullptr) {
        ScriptDebugger_ClearWatches();
        PtrArray_Destroy(scriptdebugger_watches);
        scriptdebugger_watches = nullptr;
    }
    if (DebugConsole_Exists(scriptdebugger_consoleID)) {
        DebugConsole_Push(scriptdebugger_consoleID);
        // Must name every command that Init adds to this console.
        for (const char* name : {"ls", "inspect", "set", "eval", "watch", "unwatch"}) {
            Console_RemoveCommand(name);
        }
        DebugConsole_Pop();
        DebugConsole_DeAlloc(scriptdebugger_consoleID);
    }
    if (DebugConsole_Exists(scriptdebugger_watchConsoleID)) {
        DebugConsole_Push(scriptdebugger_watchConsoleID);
        Console_RemoveCommand("watch");
        Console_RemoveCommand("unwatch");
        DebugConsole_Pop();
        DebugConsole_DeAlloc(scriptdebugger_watchConsoleID);
    }
    scriptdebugger_consoleID = -1;
    scriptdebugger_watchConsoleID = -1;
}

// Redraws the whole window from current values. A symbol matching two patterns appears twice: "ab"
// under both "a*" and "*b".
void ScriptDebugger_UpdateWatch() {
    if (scriptdebugger_watches == nullptr) {
        return;
    }
    DebugConsole_Push(scriptdebugger_watchConsoleID);
    DebugConsole_ClearCurrent(1);
    for (int i = 0; i < scriptdebugger_watches->count; i++) {
        // Zero argc and null argv are fine because set is 0, so Visit never reads them.
        ScriptDebugQuery query = {static_cast<const char*>(scriptdebugger_watches->items[i]), 1, 0, 0, nullptr};
        Script_ForEachSymbol(&query, ScriptDebugger_Visit);
    }
    DebugConsole_Pop();
}

int32_t ScriptDebugger_GetConsoleID() { return scriptdebugger_consoleID; }
int32_t ScriptDebugger_GetWatchConsoleID() { return scriptdebugger_watchConsoleID; }
int ScriptDebugger_GetWatchCount() { return scriptdebugger_watches != nullptr ? scriptdebugger_watches->count : 0; }

// The returned text still belongs to the list and is valid only until that pattern is unwatched or
// Quit runs.
const char* ScriptDebugger_GetWatch(int index) {
    if (scriptdebugger_watches == nullptr || index < 0 || index >= scriptdebugger_watches->count) {
        return nullptr;
    }
    return static_cast<const char*>(scriptdebugger_watches->items[index]);
}
