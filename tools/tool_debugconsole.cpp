// tessavoor-tool debugconsole: the in-game debug console, headless. The
// console is made as the game session makes it (its saved state from
// "debugconsole.qsc" in the game folder when there is one), opened on the
// "Default" channel as the player's console key opens it, and standard input
// is typed into it. The last frame is written as a Targa image and the lines
// of the current window's channel go to standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/objectfile.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/resource.h"
#include "platform/window.h"
#include "render/debugfont.h"
#include "render/display.h"
#include "render/viewport.h"
#include "script/consolewindow.h"
#include "script/debugconsole.h"
#include "script/debugconsoletask.h"
#include "script/textinput.h"
#include "tools/tool.h"

namespace {

constexpr int kEscape = 1;  // scan code, also the toggle key

// Window-message values the text-entry hook reads.
constexpr uint32_t kKeyDown = 256;
constexpr uint32_t kKeyUp = 257;
constexpr uint32_t kChar = 258;
constexpr uintptr_t kVkReturn = 0x0D;
constexpr uintptr_t kVkEscape = 0x1B;
constexpr uintptr_t kVkLeft = 0x25;
constexpr uintptr_t kVkUp = 0x26;
constexpr uintptr_t kVkRight = 0x27;
constexpr uintptr_t kVkDown = 0x28;
constexpr intptr_t kExtended = intptr_t{1} << 24;

// One key pressed and released through the hook, as the window sends it.
void PressKey(uintptr_t virtualKey, int scanCode, bool extended) {
    intptr_t lParam = (static_cast<intptr_t>(scanCode) << 16) | 1 | (extended ? kExtended : 0);
    TextInput_WinProcHook(nullptr, kKeyDown, virtualKey, lParam);
    TextInput_WinProcHook(nullptr, kKeyUp, virtualKey, lParam | (intptr_t{3} << 30));
}

void TypeChar(unsigned char c) { TextInput_WinProcHook(nullptr, kChar, c, 1); }

// The console's Run, then one frame with the console drawn after the
// frame's viewports.
void Tick(QTask* console) {
    Task_SendEvent(console, QTASK_EVENT_RUN, nullptr);
    Display_SwapBuffers();
    Display_FlushFrame();
}

// Types one line of standard input: characters, and the escapes \e \u \d
// \l \r for Escape and the arrows (\\ for a backslash); a line end is Enter.
// The console takes the keys every so often, so that no line overfills the
// key queue.
void TypeLine(QTask* console, const std::string& line, bool enter) {
    for (size_t i = 0; i < line.size(); i++) {
        if (i % 64 == 63) {
            Task_SendEvent(console, QTASK_EVENT_RUN, nullptr);
        }
        if (line[i] == '\\' && i + 1 < line.size()) {
            char e = line[++i];
            switch (e) {
            case 'e': PressKey(kVkEscape, kEscape, false); continue;
            case 'u': PressKey(kVkUp, 0x48, true); continue;
            case 'd': PressKey(kVkDown, 0x50, true); continue;
            case 'l': PressKey(kVkLeft, 0x4B, true); continue;
            case 'r': PressKey(kVkRight, 0x4D, true); continue;
            case '\\': TypeChar('\\'); continue;
            default: TypeChar('\\'); TypeChar(static_cast<unsigned char>(e)); continue;
            }
        }
        TypeChar(static_cast<unsigned char>(line[i]));
    }
    if (enter) {
        PressKey(kVkReturn, 0x1C, false);
        TypeChar('\r');
    }
}

void PrintChannel(int32_t id) {
    if (!DebugConsole_Push(id)) {
        return;
    }
    DebugConsole* channel = DebugConsole_GetCurrent();
    for (int i = 0; channel != nullptr && i < DebugConsole_GetLineCount(); i++) {
        char text[1024];
        DebugConsole_GetLineText(DebugConsole_GetLine(channel, i, 0), text, sizeof(text));
        std::printf("%s\n", text);
    }
    DebugConsole_Pop();
}

}  // namespace

int Tool_DebugConsole(int argc, char** argv) {
    const char* out = nullptr;
    int width = 640;
    int height = 480;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (!Tool_ParseSize(argv[++i], 1, 8192, &width, &height)) {
                std::fprintf(stderr, "tessavoor-tool debugconsole: bad --size '%s' (WIDTHxHEIGHT, each a whole number from 1 to 8192)\n",
                             argv[i]);
                return 2;
            }
        } else if (out == nullptr) {
            out = argv[i];
        } else {
            out = nullptr;
            break;
        }
    }
    if (out == nullptr) {
        return Tool_UsageError("debugconsole");
    }
    if (!Tool_OpenDisplay(width, height)) {
        return 1;
    }

    QTask* root = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    int32_t channel = DebugConsole_GetDefaultID();
    DebugConsole_Push(channel);
    QTask* console = DebugConsoleTask_Load(root);
    int result = 0;
    if (console == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: no debug console\n");
        result = 1;
    } else {
        DebugConsoleTask_Open(channel, kEscape);
        Tick(console);
        std::string line;
        for (int c; (c = std::fgetc(stdin)) != EOF;) {
            if (c == '\n') {
                TypeLine(console, line, true);
                line.clear();
                Tick(console);
            } else if (c != '\r') {
                line.push_back(static_cast<char>(c));
            }
        }
        if (!line.empty()) {
            TypeLine(console, line, false);
        }
        Tick(console);
        const DisplayMode* mode = Display_GetMode();
        std::vector<uint8_t> pixels(static_cast<size_t>(mode->width) * mode->height * 3);
        Display_Present();
        Display_Snapshot(pixels.data());
        if (!Tool_WriteTarga(out, pixels.data(), mode->width, mode->height)) {
            std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", out);
            result = 1;
        }
        DebugConsoleWindow* window = DebugConsoleTask_GetCurrentWindow();
        PrintChannel(window != nullptr ? window->consoleID : channel);
        std::fflush(stdout);
    }
    Task_Delete(root);
    DebugConsole_Pop();
    Viewport_ResetFrameList();
    // The window stays up until the process ends, as with the draw command.
    Display_UnsetMode(nullptr);
    return result;
}
