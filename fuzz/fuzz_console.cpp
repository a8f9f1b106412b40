// Fuzz entry: arbitrary command lines through Console_Tokenize and, in the
// script debugger's console, through Console_Execute.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/pc_error.h"
#include "script/console_commands.h"
#include "script/debugconsole.h"
#include "script/script_debugger.h"
#include "script/script_symbols.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

void FuzzOutput(const char*, void*) {}

int32_t g_speed;
double g_ratio;
char g_label[8];

void Start() {
    tv::Engine_Start(tv::ENGINE_MEM | tv::ENGINE_CONSOLES | tv::ENGINE_SCRIPT);
    Script_RegisterIntVariable("Speed", &g_speed);
    Script_RegisterRealVariable("Ratio", &g_ratio);
    Script_RegisterStringVariable("Label", g_label, sizeof(g_label));
    ScriptDebugger_Init();
    // Every input ends by checking that this console is still the current one, so a command line
    // may not leave another on top.
    DebugConsole_Push(ScriptDebugger_GetConsoleID());
    DebugConsole_SetOutputCallback(FuzzOutput, nullptr);
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    // The copy supplies the terminator the raw input lacks. A zero byte inside the input ends the
    // text early, while size() still counts all the bytes, so the bound below holds either way.
    std::string line(reinterpret_cast<const char*>(data), size);
    try {
        int argc = 0;
        char** argv = nullptr;
        Console_Tokenize(line.c_str(), &argc, &argv);
        size_t total = 0;
        for (int i = 0; i < argc; i++) {
            total += std::strlen(argv[i]);
        }
        // Arguments may drop characters of the line but never add any, the array ends with a null
        // entry, and a line without arguments gives a null array.
        if (total > line.size() || (argc > 0 && argv[argc] != nullptr) || (argc == 0 && argv != nullptr)) {
            __builtin_trap();
        }
        Mem_Free(argv);
        Console_Execute(line.c_str());
        ScriptDebugger_UpdateWatch();
        Console_Execute("unwatch");
    } catch (const tv::FatalCaught&) {
    }
    // Reached after a fatal error too. The last of the label's 8 bytes must stay zero, so a script
    // can store at most 7 characters in it.
    if (DebugConsole_GetCurrentID() != ScriptDebugger_GetConsoleID() || g_label[sizeof(g_label) - 1] != '\0') {
        __builtin_trap();
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
