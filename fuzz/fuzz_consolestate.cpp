// Fuzz entry: arbitrary bytes as a saved debug console ("debugconsole.qsc"),
// loaded as the game loads it at level start. Unknown task types and missing
// values must not end the program: whatever the file holds, the load gives a
// console with at least one window. The console is then saved and loaded
// again, which must go without a fault.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/script_symbols.h"
#include "script/textinput.h"
#include "engine_start.h"
#include "fatal_guard.h"

namespace {

void Quiet(const char*, void*) {}

void Start() {
    // The state file is read from the current folder: a folder of its own.
    char folder[] = "/tmp/fuzz-consolestate-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::abort();
    }
    tv::Engine_Start(tv::ENGINE_CORE);
    Param_Init();
    QTask_RegisterCore();
    TextInput_Init();
    DebugConsoleWindow_Init();
    DebugConsoleTask_Init();
    DebugConsole_Push(DebugConsole_Alloc("Fuzz", 100));
    DebugConsole_SetOutputCallback(Quiet, nullptr);
    Script_SetErrorHandler(Quiet, nullptr);
    Script_SetWarningHandler(Quiet, nullptr);
    Script_SetMessageHandler(Quiet, nullptr);
}

bool IsConsoleFault(const std::string& text) {
    return text.find("not defined") != std::string::npos || text.find("Too few parameters") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    FILE* file = std::fopen("debugconsole.qsc", "wb");
    if (file == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    QTask* owner = nullptr;
    bool saved = false;
    try {
        owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        QTask* task = DebugConsoleTask_Load(owner);
        if (task == nullptr || task->type != DebugConsoleTask_GetTypeID() ||
            DebugConsoleWindow_GetChildren(task, nullptr, nullptr) == 0) {
            __builtin_trap();
        }
        DebugConsoleTask_Save(task, 1);
        Task_Delete(task);
        saved = true;
        task = DebugConsoleTask_Load(owner);
        if (task == nullptr || task->type != DebugConsoleTask_GetTypeID()) {
            __builtin_trap();
        }
    } catch (const tv::FatalCaught& fatal) {
        // Faults of the kinds the console's load survives, or a file the
        // console wrote itself, must never end the program.
        if (saved || IsConsoleFault(fatal.text)) {
            std::fprintf(stderr, "%s\n", fatal.text.c_str());
            __builtin_trap();
        }
    }
    if (owner != nullptr) {
        Task_Delete(owner);
    }
    Script_SetBreakRequest(0);
    return 0;
}
