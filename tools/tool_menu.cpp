// tessavoor-tool menu: runs a menu script as the program would (the engine
// through its start-up list, the Flow root task, the menu under the flow's
// screen with its own display), feeding keys and the mouse through the
// window layer's messages, and prints what changes step by step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/flow.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "menus/menumanager.h"
#include "menus/menuwindow.h"
#include "platform/window.h"
#include "render/display.h"
#include "render/screen.h"
#include "tools/tool.h"

namespace {

struct MenuKeyEvent {
    int step;
    std::string name;
    bool hold;  // down before the step, up after it (else pressed and released before it)
};
struct MenuMouseEvent {
    int step;
    int x, y;
    uint32_t buttons;
};
struct MenuShot {
    int step;
    std::string file;
};

struct MenuKeyName {
    const char* name;
    uintptr_t virtualKey;
};
const MenuKeyName menu_keys[] = {
    {"Up", VK_UP},         {"Down", VK_DOWN},     {"Left", VK_LEFT},     {"Right", VK_RIGHT},
    {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},       {"Backspace", VK_BACK},
    {"Delete", VK_DELETE}, {"Home", VK_HOME},     {"End", VK_END},       {"Space", VK_SPACE},
};

// "STEP:REST" with STEP a whole number from 1; false when it is not.
bool Menu_SplitStep(const char* text, int* step, std::string* rest) {
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text) {
        return false;
    }
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end != colon || value < 1 || value > 10000000) {
        return false;
    }
    *step = static_cast<int>(value);
    *rest = colon + 1;
    return true;
}

// A key by name (or one character) through the window messages: key down,
// the character, key up, as the window layer sends them.
bool Menu_SendKey(const std::string& name) {
    PlatWindow* window = App_GetWindow();
    for (const MenuKeyName& key : menu_keys) {
        if (name == key.name) {
            App_WindowProc(window, WM_KEYDOWN, key.virtualKey, 0);
            if (key.virtualKey == VK_SPACE) {
                App_WindowProc(window, WM_CHAR, ' ', 0);
            }
            App_WindowProc(window, WM_KEYUP, key.virtualKey, 0);
            return true;
        }
    }
    if (name.size() == 1 && name[0] > ' ' && name[0] < 127) {
        App_WindowProc(window, WM_CHAR, static_cast<uintptr_t>(name[0]), 0);
        return true;
    }
    return false;
}

/*
Menu_HeldKey: the virtual key and scan code of a key that --hold names: a
letter, a digit, or one of the named keys. The scan code goes into the
message as the window layer puts it, so the polled key state sees it.
*/
bool Menu_HeldKey(const std::string& name, uintptr_t* virtualKey, uint32_t* scan) {
    static const char letterScans[] = "\x1E\x30\x2E\x20\x12\x21\x22\x23\x17\x24\x25\x26\x32\x31\x18\x19\x10"
                                      "\x13\x1F\x14\x16\x2F\x11\x2D\x15\x2C";
    static const struct {
        const char* name;
        uint32_t scan;
    } named[] = {{"Escape", 0x01}, {"Enter", 0x1C}, {"Tab", 0x0F},    {"Backspace", 0x0E}, {"Space", 0x39},
                 {"Up", 0x48},     {"Down", 0x50},  {"Left", 0x4B},   {"Right", 0x4D},     {"Home", 0x47},
                 {"End", 0x4F},    {"Delete", 0x53}};
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') {
        *virtualKey = static_cast<uintptr_t>(name[0]);
        *scan = static_cast<uint8_t>(letterScans[name[0] - 'A']);
        return true;
    }
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
        *virtualKey = static_cast<uintptr_t>(name[0]);
        *scan = name[0] == '0' ? 0x0Bu : static_cast<uint32_t>(name[0] - '1' + 2);
        return true;
    }
    for (const auto& key : named) {
        if (name == key.name) {
            for (const MenuKeyName& k : menu_keys) {
                if (name == k.name) {
                    *virtualKey = k.virtualKey;
                }
            }
            *scan = key.scan;
            return true;
        }
    }
    return false;
}

// Presses (down) or releases a held key through the window messages; a
// press also types its character (a letter in lower case).
void Menu_HoldKey(const std::string& name, bool down) {
    uintptr_t virtualKey = 0;
    uint32_t scan = 0;
    if (!Menu_HeldKey(name, &virtualKey, &scan)) {
        return;
    }
    PlatWindow* window = App_GetWindow();
    intptr_t lParam = static_cast<intptr_t>(1u | (scan << 16));
    if (!down) {
        App_WindowProc(window, WM_KEYUP, virtualKey, lParam);
        return;
    }
    App_WindowProc(window, WM_KEYDOWN, virtualKey, lParam);
    if (name.size() == 1) {
        char c = name[0] >= 'A' && name[0] <= 'Z' ? static_cast<char>(name[0] - 'A' + 'a') : name[0];
        App_WindowProc(window, WM_CHAR, static_cast<uintptr_t>(c), lParam);
    } else if (name == "Space") {
        App_WindowProc(window, WM_CHAR, ' ', lParam);
    }
}

void Menu_SendMouse(const MenuMouseEvent& event) {
    PlatWindow* window = App_GetWindow();
    intptr_t position = static_cast<intptr_t>((static_cast<uint32_t>(event.y & 0xFFFF) << 16) |
                                              static_cast<uint32_t>(event.x & 0xFFFF));
    App_WindowProc(window, WM_MOUSEMOVE, event.buttons, position);
    Mouse_Get()->buttonMask = event.buttons;
}

// What the tool reports when it changes.
struct MenuState {
    bool exists;
    int action, screen, depth, item, fade;
};

MenuState Menu_ReadState() {
    MenuManager* m = MenuManager_Get();
    if (m == nullptr) {
        return MenuState{false, 0, 0, 0, 0, 0};
    }
    int item = -1;
    for (int i = 0; i < m->itemCount; i++) {
        if (m->items[i] == m->activeItem) {
            item = i;
        }
    }
    return MenuState{true, m->action, m->currentScreenId, m->stackDepth, item, m->fadeLevel};
}

void Menu_PrintChanges(int step, const MenuState& before, const MenuState& now, bool first) {
    if (before.exists && !now.exists) {
        std::printf("step %d deleted\n", step);
        return;
    }
    if (!now.exists) {
        return;
    }
    if (first || now.action != before.action) std::printf("step %d action %d\n", step, now.action);
    if (first || now.screen != before.screen) std::printf("step %d screen %d\n", step, now.screen);
    if (first || now.depth != before.depth) std::printf("step %d depth %d\n", step, now.depth);
    if (first || now.item != before.item) std::printf("step %d item %d\n", step, now.item);
    if (first || now.fade != before.fade) std::printf("step %d fade %d\n", step, now.fade);
}

bool Menu_WriteShot(const std::string& file) {
    const DisplayMode* mode = Display_GetMode();
    if (mode == nullptr || !Display_IsModeSet()) {
        std::fprintf(stderr, "tessavoor-tool: no display for %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(mode->width) * mode->height * 3);
    Display_Present();
    Display_Snapshot(pixels.data());
    if (!Tool_WriteTarga(file.c_str(), pixels.data(), mode->width, mode->height)) {
        std::fprintf(stderr, "tessavoor-tool: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

int Menu_Usage(const char* problem) {
    std::fprintf(stderr,
                 "tessavoor-tool menu: %s\nusage: tessavoor-tool menu SCRIPT [--steps N] [--key STEP:NAME[,NAME]...]... "
                 "[--mouse STEP:X,Y[,BUTTONS]]... [--demo] [--shot STEP:FILE.tga]...\n",
                 problem);
    return 2;
}

}  // namespace

int Tool_Menu(int argc, char** argv) {
    const char* script = nullptr;
    int steps = 100;
    int demo = 0;
    std::vector<MenuKeyEvent> keys;
    std::vector<MenuMouseEvent> mice;
    std::vector<MenuShot> shots;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--steps" && hasValue) {
            char* end = nullptr;
            long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 10000000) {
                return Menu_Usage("--steps takes a whole number from 0 to 10000000");
            }
            steps = static_cast<int>(value);
        } else if (arg == "--demo") {
            demo = 1;
        } else if ((arg == "--key" || arg == "--hold") && hasValue) {
            int step = 0;
            std::string rest;
            bool hold = arg == "--hold";
            if (!Menu_SplitStep(argv[++i], &step, &rest) || rest.empty()) {
                return Menu_Usage(hold ? "--hold takes STEP:NAME[,NAME]..." : "--key takes STEP:NAME[,NAME]...");
            }
            size_t start = 0;
            while (start <= rest.size()) {
                size_t comma = rest.find(',', start);
                std::string name = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (name.empty()) {
                    return Menu_Usage("--key: an empty key name");
                }
                keys.push_back(MenuKeyEvent{step, name, hold});
                if (comma == std::string::npos) {
                    break;
                }
                start = comma + 1;
            }
        } else if (arg == "--mouse" && hasValue) {
            int step = 0;
            std::string rest;
            MenuMouseEvent event{};
            unsigned buttons = 0;
            char tail = 0;
            if (!Menu_SplitStep(argv[++i], &step, &rest)) {
                return Menu_Usage("--mouse takes STEP:X,Y[,BUTTONS]");
            }
            int n = std::sscanf(rest.c_str(), "%d,%d,%u%c", &event.x, &event.y, &buttons, &tail);
            if (n != 2 && n != 3) {
                return Menu_Usage("--mouse takes STEP:X,Y[,BUTTONS]");
            }
            event.step = step;
            event.buttons = buttons;
            mice.push_back(event);
        } else if (arg == "--shot" && hasValue) {
            int step = 0;
            std::string rest;
            if (!Menu_SplitStep(argv[++i], &step, &rest) || rest.empty()) {
                return Menu_Usage("--shot takes STEP:FILE.tga");
            }
            shots.push_back(MenuShot{step, rest});
        } else if (!arg.empty() && arg[0] != '-' && script == nullptr) {
            script = argv[i];
        } else {
            return Menu_Usage(("unknown argument '" + arg + "'").c_str());
        }
    }
    if (script == nullptr) {
        return Menu_Usage("no menu script given");
    }
    for (const MenuKeyEvent& key : keys) {
        if (key.hold) {
            uintptr_t virtualKey = 0;
            uint32_t scan = 0;
            if (!Menu_HeldKey(key.name, &virtualKey, &scan)) {
                return Menu_Usage(("unknown key name '" + key.name + "'").c_str());
            }
            continue;
        }
        bool known = key.name.size() == 1 && key.name[0] > ' ' && key.name[0] < 127;
        for (const MenuKeyName& name : menu_keys) {
            known = known || key.name == name.name;
        }
        if (!known) {
            return Menu_Usage(("unknown key name '" + key.name + "'").c_str());
        }
    }
    if (!Tool_OpenDisplay(640, 480)) {
        return 1;
    }
    App_SetRunning(1);
    // Keys come from the window messages, as with the program's WinInput switch.
    App_SetWindowInput(1);
    Task_Create(Flow_GetTypeID(), nullptr, nullptr);
    FlowTask* flow = Flow_GetRoot();
    if (flow == nullptr || flow->screen == nullptr) {
        std::fprintf(stderr, "tessavoor-tool: the flow did not start\n");
        return 1;
    }
    MenuManager_Load(flow->screen, script, 1, 1, demo);
    MenuState state = Menu_ReadState();
    Menu_PrintChanges(0, state, state, true);
    int result = 0;
    for (int step = 1; step <= steps; step++) {
        for (const MenuKeyEvent& key : keys) {
            if (key.step == step) {
                if (key.hold) {
                    Menu_HoldKey(key.name, true);
                } else {
                    Menu_SendKey(key.name);
                }
            }
        }
        for (const MenuMouseEvent& mouse : mice) {
            if (mouse.step == step) {
                Menu_SendMouse(mouse);
            }
        }
        // The held keys as the program's input port reads them each step.
        Keyboard_Poll();
        Task_SendEventNoArg(flow->screen, QTASK_EVENT_RUN);
        Task_SendEventNoArg(flow->screen, Screen_GetDrawEvent());
        for (const MenuKeyEvent& key : keys) {
            if (key.step == step && key.hold) {
                Menu_HoldKey(key.name, false);
            }
        }
        MenuState now = Menu_ReadState();
        Menu_PrintChanges(step, state, now, false);
        state = now;
        int event = MenuManager_TakeRequestedFlowEvent();
        if (event != 0) {
            std::printf("step %d flow %d\n", step, event);
            // The tool reports the event; the flow does not carry it out.
            flow->requestedEvent = 0;
        }
        for (const MenuShot& shot : shots) {
            if (shot.step == step) {
                if (Menu_WriteShot(shot.file)) {
                    std::printf("step %d shot %s\n", step, shot.file.c_str());
                } else {
                    result = 1;
                }
            }
        }
    }
    Task_Delete(&flow->header);
    return result;
}
