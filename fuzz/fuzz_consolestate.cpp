// Fuzz entry: arbitrary bytes as a saved debug console ("debugconsole.qsc"),
// loaded as the game loads it at level start. Unknown task types and missing
// values must not end the program: whatever the file holds, the load gives a
// console with at least one window. The console is then saved and loaded
// again, which must go without a fault, and saved once more: the two saved
// files agree (once per saved text: one read back before is not read
// again). The state lives in a RAM: file, so no input touches the disk.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/app.h"
#include "core/file.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/script_symbols.h"
#include "script/textinput.h"
#include "engine_start.h"
#include "fuzz_quiet.h"
#include "fatal_guard.h"
#include "fuzz_live.h"
#include "fuzz_seen.h"

namespace {

void Quiet(const char*, void*) {}

constexpr const char* kStateFile = "RAM:debugconsole.qsc";

void Start() {
    App_ResetState();
    App_SetCompileScripts(0);  // no compiled copies of the saved file
    tv::Engine_Start(tv::ENGINE_CORE);
    DebugConsoleTask_SetStateFile(kStateFile);
    tv::Engine_Start(tv::ENGINE_PARAMS);
    TextInput_Init();
    DebugConsoleWindow_Init();
    DebugConsoleTask_Init();
    DebugConsole_Push(DebugConsole_Alloc("Fuzz", 100));
    DebugConsole_SetOutputCallback(Quiet, nullptr);
    Script_SetErrorHandler(fuzzquiet::ScriptError, nullptr);
    Script_SetWarningHandler(nullptr, nullptr);
    Script_SetMessageHandler(nullptr, nullptr);
}

// The bytes of a RAM: file ("" when there is none).
std::string ReadRamFile(const char* name) {
    if (!File_Exists(name)) {
        return std::string();
    }
    size_t size = 0;
    void* data = File_Load(name, &size);
    std::string text(static_cast<const char*>(data), size);
    File_Free(data);
    return text;
}

// A RAM: file opened for writing keeps the bytes it held: the old file goes first.
void WriteRamFile(const char* name, const uint8_t* data, size_t size) {
    if (File_Exists(name)) {
        File_Delete(name);
    }
    FileHandle* file = File_Open("w", name);
    if (file == nullptr) {
        std::abort();
    }
    if (size > 0) {
        File_Write(file, data, size);
    }
    File_Close(file);
}

bool IsConsoleFault(const std::string& text) {
    return text.find("not defined") != std::string::npos || text.find("Too few parameters") != std::string::npos;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    WriteRamFile(kStateFile, data, size);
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
        const std::string first = ReadRamFile(kStateFile);
        Task_Delete(task);
        // A saved file read back once before needs no second reading.
        if (!fuzzseen::SeenBefore(first)) {
            saved = true;
            task = DebugConsoleTask_Load(owner);
            if (task == nullptr || task->type != DebugConsoleTask_GetTypeID()) {
                __builtin_trap();
            }
            // What was saved, loaded and saved again is the same file.
            DebugConsoleTask_Save(task, 1);
            const std::string second = ReadRamFile(kStateFile);
            if (second != first) {
                std::fprintf(stderr, "saved:\n%s\nloaded and saved again:\n%s\n", first.c_str(), second.c_str());
                __builtin_trap();
            }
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
    if (File_Exists(kStateFile)) {
        File_Delete(kStateFile);
    }
    Script_SetBreakRequest(0);
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
