// tessavoor-tool: the key and mouse options of the play and menu commands.
// Both commands read them here, so that a key name means the same key and
// the same window messages in either.
#include "tools/tool_input.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/window.h"
#include "tools/tool.h"

namespace {

struct ToolNamedKey {
    const char* name;
    ToolKey key;
};

const ToolNamedKey toolInput_namedKeys[] = {
    {"Enter", {VK_RETURN, 0x1C, 13}},    {"Return", {VK_RETURN, 0x1C, 13}}, {"Escape", {VK_ESCAPE, 0x01, 27}},
    {"Esc", {VK_ESCAPE, 0x01, 27}},      {"Space", {VK_SPACE, 0x39, ' '}},  {"Tab", {VK_TAB, 0x0F, 9}},
    {"Backspace", {VK_BACK, 0x0E, 8}},   {"Up", {VK_UP, 0x148, 0}},         {"Down", {VK_DOWN, 0x150, 0}},
    {"Left", {VK_LEFT, 0x14B, 0}},       {"Right", {VK_RIGHT, 0x14D, 0}},   {"Home", {VK_HOME, 0x147, 0}},
    {"End", {VK_END, 0x14F, 0}},         {"PageUp", {VK_PRIOR, 0x149, 0}},  {"PageDown", {VK_NEXT, 0x151, 0}},
    {"Insert", {VK_INSERT, 0x152, 0}},   {"Delete", {VK_DELETE, 0x153, 0}}, {"Shift", {VK_SHIFT, 0x2A, 0}},
    {"Ctrl", {VK_CONTROL, 0x1D, 0}},     {"Alt", {VK_MENU, 0x38, 0}},
};

std::vector<std::string> ToolInput_Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) {
            return parts;
        }
        start = at + 1;
    }
}

int ToolInput_Refuse(const char* command, const std::string& message) {
    std::fprintf(stderr, "tessavoor-tool %s: %s\n", command, message.c_str());
    return 2;
}

}  // namespace

const char TOOLINPUT_KEY_NAMES[] =
    "A-Z, 0-9, F1-F12, Enter, Return, Escape, Esc, Space, Tab, Backspace, Up, Down, Left, Right, Home, End, "
    "PageUp, PageDown, Insert, Delete, Shift, Ctrl, Alt or one printable character";

bool ToolInput_IsOption(const std::string& argument) {
    return argument == "--key" || argument == "--hold" || argument == "--mouse" || argument == "--shot";
}

/*
ToolInput_FindKey: a key by name: the named keys above without regard to
case; a letter, which types itself as written (a or A); a digit; F1-F12;
any other printable character, which only types itself (no key of that
name sends a key message). False for any other name.
*/
bool ToolInput_FindKey(const std::string& name, ToolKey* out) {
    if (name.empty()) {
        return false;
    }
    for (const ToolNamedKey& named : toolInput_namedKeys) {
        if (strcasecmp(named.name, name.c_str()) == 0) {
            *out = named.key;
            return true;
        }
    }
    unsigned char first = static_cast<unsigned char>(name[0]);
    if (name.size() == 1 && std::isalpha(first)) {
        // Scan codes of the letter rows, from Q at 0x10.
        static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
        char upper = static_cast<char>(std::toupper(first));
        unsigned scan = 0;
        for (unsigned i = 0; i < sizeof(rows) - 1; i++) {
            if (rows[i] == upper) {
                scan = 0x10 + i;
            }
        }
        *out = ToolKey{static_cast<uintptr_t>(upper), scan, first};
        return true;
    }
    if (name.size() == 1 && std::isdigit(first)) {
        unsigned digit = first - '0';
        *out = ToolKey{static_cast<uintptr_t>(first), digit == 0 ? 0x0Bu : 0x01u + digit, first};
        return true;
    }
    if ((first == 'F' || first == 'f') && name.size() >= 2 && name.size() <= 3 &&
        std::isdigit(static_cast<unsigned char>(name[1]))) {
        char* end = nullptr;
        long number = std::strtol(name.c_str() + 1, &end, 10);
        if (*end == '\0' && number >= 1 && number <= 12) {
            unsigned scan =
                number <= 10 ? 0x3Au + static_cast<unsigned>(number) : 0x57u + static_cast<unsigned>(number - 11);
            *out = ToolKey{VK_F1 + static_cast<uintptr_t>(number - 1), scan, 0};
            return true;
        }
    }
    if (name.size() == 1 && first > ' ' && first < 127) {
        *out = ToolKey{0, 0, first};
        return true;
    }
    return false;
}

// The tool's one number parser (tools/tool_main.cpp).
bool ToolInput_Number(const std::string& text, long low, long high, long* out) {
    return Tool_ParseLong(text.c_str(), low, high, out);
}

/*
ToolInput_Schedule: every option is checked here, before the command starts
anything: STEP from 1 and not beyond the run, each key name known, mouse
coordinates within the window layer's signed 16 bits, no more entries at
one step than the message queue holds.
*/
int ToolInput_Schedule(const char* command, const std::vector<ToolInputOption>& options, long steps,
                       ToolInputPlan* plan) {
    for (const ToolInputOption& entry : options) {
        size_t colon = entry.value.find(':');
        long step = 0;
        if (colon == std::string::npos || !ToolInput_Number(entry.value.substr(0, colon), 1, LONG_MAX, &step)) {
            return ToolInput_Refuse(command,
                                    "bad " + entry.option + " '" + entry.value + "' (STEP:... with STEP from 1)");
        }
        if (step > steps) {
            return ToolInput_Refuse(command, "bad " + entry.option + " '" + entry.value +
                                                 "': the step is beyond --steps " + std::to_string(steps));
        }
        std::string rest = entry.value.substr(colon + 1);
        ToolInputStep& at = (*plan)[step];
        if (entry.option == "--key" || entry.option == "--hold") {
            std::vector<ToolKey>& list = entry.option == "--key" ? at.keys : at.held;
            for (const std::string& name : ToolInput_Split(rest, ',')) {
                ToolKey key{};
                if (!ToolInput_FindKey(name, &key)) {
                    return ToolInput_Refuse(command, "unknown key name '" + name + "' (" + TOOLINPUT_KEY_NAMES + ")");
                }
                list.push_back(key);
            }
            if (at.keys.size() + at.held.size() > TOOLINPUT_MAX_KEYS_PER_STEP) {
                return ToolInput_Refuse(command, "more than 32 keys at step " + std::to_string(step));
            }
        } else if (entry.option == "--mouse") {
            std::vector<std::string> parts = ToolInput_Split(rest, ',');
            long x = 0;
            long y = 0;
            long buttons = 0;
            if ((parts.size() != 2 && parts.size() != 3) || !ToolInput_Number(parts[0], -32768, 32767, &x) ||
                !ToolInput_Number(parts[1], -32768, 32767, &y) ||
                (parts.size() == 3 && !ToolInput_Number(parts[2], 0, 7, &buttons))) {
                return ToolInput_Refuse(command, "bad --mouse '" + entry.value +
                                                     "' (STEP:X,Y[,BUTTONS]: X and Y from -32768 to 32767, "
                                                     "BUTTONS 0 to 7: 1 left, 2 right, 4 middle)");
            }
            at.mouse.push_back(ToolMouse{static_cast<int>(x), static_cast<int>(y), static_cast<int>(buttons)});
            if (at.mouse.size() > TOOLINPUT_MAX_MICE_PER_STEP) {
                return ToolInput_Refuse(command, "more than 16 --mouse at step " + std::to_string(step));
            }
        } else {
            if (rest.empty()) {
                return ToolInput_Refuse(command, "bad --shot '" + entry.value + "' (STEP:FILE.tga)");
            }
            at.shots.push_back(rest);
        }
    }
    return 0;
}

// The key message's lParam as the window layer builds it: repeat count 1,
// the scan code, the extended bit, the context bit for Alt.
static uint32_t ToolInput_KeyLParam(const ToolKey& key) {
    bool alt = key.virtualKey == VK_MENU;
    return 1u | ((key.scan & 0xFFu) << 16) | ((key.scan & 0x100u) != 0 ? 1u << 24 : 0u) | (alt ? 1u << 29 : 0u);
}

void ToolInput_SendKeyDown(const ToolKey& key, ToolInputSend send) {
    uint32_t lParam = ToolInput_KeyLParam(key);
    if (key.virtualKey != 0) {
        send(key.virtualKey == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN, key.virtualKey,
             static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    }
    if (key.character != 0) {
        send(WM_CHAR, key.character, static_cast<intptr_t>(static_cast<int32_t>(lParam)));
    }
}

void ToolInput_SendKeyUp(const ToolKey& key, ToolInputSend send) {
    if (key.virtualKey == 0) {
        return;
    }
    uint32_t lParam = ToolInput_KeyLParam(key) | (1u << 30) | (1u << 31);
    send(key.virtualKey == VK_MENU ? WM_SYSKEYUP : WM_KEYUP, key.virtualKey,
         static_cast<intptr_t>(static_cast<int32_t>(lParam)));
}

void ToolInput_SendKey(const ToolKey& key, ToolInputSend send) {
    ToolInput_SendKeyDown(key, send);
    ToolInput_SendKeyUp(key, send);
}

void ToolInput_SendMouse(const ToolMouse& mouse, int* buttons, ToolInputSend send) {
    // The window layer's messages, wParam 0 as it sends them; the position word: x in the low, y in the high 16 bits, each signed.
    uint32_t packed = (static_cast<uint32_t>(mouse.x) & 0xFFFFu) | ((static_cast<uint32_t>(mouse.y) & 0xFFFFu) << 16);
    intptr_t position = static_cast<intptr_t>(static_cast<int32_t>(packed));
    send(WM_MOUSEMOVE, 0, position);
    static const struct {
        int bit;
        uint32_t down;
        uint32_t up;
    } messages[] = {{TOOLINPUT_BUTTON_LEFT, WM_LBUTTONDOWN, WM_LBUTTONUP},
                    {TOOLINPUT_BUTTON_RIGHT, WM_RBUTTONDOWN, WM_RBUTTONUP},
                    {TOOLINPUT_BUTTON_MIDDLE, WM_MBUTTONDOWN, WM_MBUTTONUP}};
    for (const auto& entry : messages) {
        bool was = (*buttons & entry.bit) != 0;
        bool is = (mouse.buttons & entry.bit) != 0;
        if (was != is) {
            send(is ? entry.down : entry.up, 0, position);
        }
    }
    *buttons = mouse.buttons;
}

void ToolInput_SendBeforeStep(const ToolInputStep& step, int* buttons, ToolInputSend send) {
    for (const ToolKey& key : step.keys) {
        ToolInput_SendKey(key, send);
    }
    for (const ToolKey& key : step.held) {
        ToolInput_SendKeyDown(key, send);
    }
    for (const ToolMouse& mouse : step.mouse) {
        ToolInput_SendMouse(mouse, buttons, send);
    }
}

void ToolInput_SendAfterStep(const ToolInputStep& step, ToolInputSend send) {
    for (const ToolKey& key : step.held) {
        ToolInput_SendKeyUp(key, send);
    }
}
