// Fuzz entry: key words and command lines typed into a debug console whose
// window tree is split three ways, then the tree drawn into a character
// grid with guard bytes around every row.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"
#include "engine_start.h"
#include "fatal_guard.h"
#include "fuzz_live.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 60;
constexpr int kGuard = 8;

void FuzzOutput(const char*, void*) {}

// Runs once per process, since the engine and the task types outlast an input. The console pushed
// here is the one whose ID the windows of every input are opened with.
void Start() {
    tv::Engine_Start(tv::ENGINE_CORE);
    tv::Engine_Start(tv::ENGINE_PARAMS);
    TextInput_Init();
    DebugConsoleWindow_Init();
    DebugConsoleTask_Init();
    DebugConsole_Push(DebugConsole_Alloc("Fuzz", 100));
    DebugConsole_SetOutputCallback(FuzzOutput, nullptr);
}

// The special keys a byte at or above 0xf0 stands for; bit 3 adds Alt.
const uint32_t kSpecial[8] = {1u << 8, 200u << 8, 203u << 8, 205u << 8, 208u << 8, 211u << 8, 13, 8};

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    static bool started = false;
    if (!started) {
        Start();
        started = true;
    }
    tv::FatalGuard_InstallQuiet();
    QTask* owner = nullptr;
    // Each row takes 8 + 80 + 8 = 96 bytes, all '#' at first. The grid is declared outside the try
    // block so that the guards can still be checked after a fatal error.
    std::vector<char> grid(static_cast<size_t>(kRows) * (kColumns + 2 * kGuard), '#');
    try {
        owner = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        QTask* task = DebugConsoleTask_Load(owner);
        DebugConsoleTask_SetVisible(1);
        DebugConsoleTask_SetActive(1);
        DebugConsoleTask_OpenWindow(1, DebugConsole_GetCurrentID());
        DebugConsoleTask_OpenWindow(0, DebugConsole_GetCurrentID());
        DebugConsoleWindow_SetCommands(1);
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
        DebugConsoleTask* console = DebugConsoleTask_Get();
        // A typed command may end the console task, so its pointer is compared before each key and
        // focus is read only while the task is the same one.
        for (size_t i = 0; i < size && DebugConsoleTask_Get() == console; i++) {
            // Bytes below 0xf0 are passed on as they are. 0xf6 picks entry 6, which is 13, without
            // Alt; 0xfb picks entry 3, 205 << 8, and has bit 3 set, so Alt is added.
            uint32_t key = data[i] >= 0xf0 ? kSpecial[data[i] & 7] | ((data[i] & 8) ? TEXTINPUT_ALT : 0) : data[i];
            // Without a focus the key would have nowhere to go: the console is made active again
            // and run once, and the key is dropped if that gives no focus.
            if (console->focus == 0) {
                DebugConsoleTask_SetActive(1);
                Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
            }
            if (console->focus != 0) {
                TextInput_PutKey(console->focus, key);
            }
            // The run event lets the console act on the entered line before the next key arrives.
            if (key == 13) {
                Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
            }
        }
        Task_SendEvent(task, QTASK_EVENT_RUN, nullptr);
        std::vector<char*> rows;
        for (int row = 0; row < kRows; row++) {
            // Each pointer skips the left guard, so row 1 starts at byte 96 + 8 = 104 of the grid.
            rows.push_back(grid.data() + static_cast<size_t>(row) * (kColumns + 2 * kGuard) + kGuard);
        }
        DebugConsoleWindow* root = nullptr;
        // The run event above may also have ended the task, so it is compared once more before its
        // windows are looked up.
        if (DebugConsoleTask_Get() == console &&
            DebugConsoleWindow_GetChildren(&console->task, &root, nullptr) > 0) {
            ConsoleDrawResult result{};
            DebugConsoleWindow* current = DebugConsoleTask_GetCurrentWindow();
            ConsoleDrawInfo info{rows.data(), 0, 0, kColumns, kRows, 1, 1, DebugConsoleTask_IsMaximised(),
                                 current != nullptr ? &current->task : nullptr, &result};
            Task_SendEvent(&root->task, DebugConsoleWindow_GetDrawEvent(), &info);
            // The reported rectangle may touch the grid's edge but not pass it: x + width of 80 is
            // accepted, 81 traps.
            if (result.cursorColumn < 0 || result.x + result.width > kColumns || result.y + result.height > kRows) {
                __builtin_trap();
            }
        }
    } catch (const tv::FatalCaught&) {
    }
    // Done on both paths, normal and fatal; owner is null only when creating it failed.
    if (owner != nullptr) {
        Task_Delete(owner);
    }
    for (int row = 0; row < kRows; row++) {
        const char* line = grid.data() + static_cast<size_t>(row) * (kColumns + 2 * kGuard);
        // Checks bytes 0 to 7 and 88 to 95 of the row, so a write just before or just after the 80
        // columns is caught even if the drawing was cut short.
        for (int i = 0; i < kGuard; i++) {
            if (line[i] != '#' || line[kGuard + kColumns + i] != '#') {
                __builtin_trap();
            }
        }
    }
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
