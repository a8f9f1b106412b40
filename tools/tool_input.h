// The key and mouse options that the play and menu commands share: one
// parser for --key, --hold, --mouse and --shot, one table of key names, and
// the window messages a key or the mouse becomes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// At most this many keys and mouse entries at one step: the window layer's
// message queue (256) must hold them all, or some would be lost.
constexpr size_t TOOLINPUT_MAX_KEYS_PER_STEP = 32;
constexpr size_t TOOLINPUT_MAX_MICE_PER_STEP = 16;
constexpr int TOOLINPUT_BUTTON_LEFT = 1;
constexpr int TOOLINPUT_BUTTON_RIGHT = 2;
constexpr int TOOLINPUT_BUTTON_MIDDLE = 4;

// A key the tools can press: its virtual key, scan code (set 1, 0x100 for
// the extended keys) and the character it types (0 for none). A printable
// character without a key of its own has virtual key 0: only its character
// message is sent.
struct ToolKey {
    uintptr_t virtualKey;
    unsigned scan;
    unsigned character;
};

struct ToolMouse {
    int x;
    int y;
    int buttons;  // 1 left, 2 right, 4 middle
};

// What one step of a run is given: keys pressed and released before it,
// keys held down during it, mouse entries before it, frames written after it.
struct ToolInputStep {
    std::vector<ToolKey> keys;
    std::vector<ToolKey> held;
    std::vector<ToolMouse> mouse;
    std::vector<std::string> shots;
};
using ToolInputPlan = std::map<long, ToolInputStep>;

// One option as given on the command line, kept until --steps is known.
struct ToolInputOption {
    std::string option;
    std::string value;
};

// The key names for messages and the README: one list for both commands.
extern const char TOOLINPUT_KEY_NAMES[];

// True for the options this parser takes (--key, --hold, --mouse, --shot).
bool ToolInput_IsOption(const std::string& argument);

// A key by name: see ToolInput_FindKey in tool_input.cpp. False for a name
// that is no key.
bool ToolInput_FindKey(const std::string& name, ToolKey* out);

/*
Puts the collected options into plan, steps 1 to steps. Returns 0, or 2
with "tessavoor-tool COMMAND: ..." on standard error for the first bad one.
*/
int ToolInput_Schedule(const char* command, const std::vector<ToolInputOption>& options, long steps,
                       ToolInputPlan* plan);

// A whole decimal number within [low, high] as the whole of text.
bool ToolInput_Number(const std::string& text, long low, long high, long* out);

// Where the messages go: posted to the window layer's queue (play) or
// handed to the window procedure at once (menu).
using ToolInputSend = void (*)(uint32_t message, uintptr_t wParam, intptr_t lParam);

// A key's press and release as the window layer sends them: key-down, the
// character it types, key-up (system key messages for Alt).
void ToolInput_SendKey(const ToolKey& key, ToolInputSend send);
// Half of it: the key-down with its character, or the key-up alone.
void ToolInput_SendKeyDown(const ToolKey& key, ToolInputSend send);
void ToolInput_SendKeyUp(const ToolKey& key, ToolInputSend send);
// A mouse move, then a button message for each button whose state changed
// from *buttons; *buttons becomes the entry's buttons.
void ToolInput_SendMouse(const ToolMouse& mouse, int* buttons, ToolInputSend send);

// What a step of the plan sends before it runs (its keys, its held keys
// going down, its mouse entries) and after it (its held keys going up).
void ToolInput_SendBeforeStep(const ToolInputStep& step, int* buttons, ToolInputSend send);
void ToolInput_SendAfterStep(const ToolInputStep& step, ToolInputSend send);
