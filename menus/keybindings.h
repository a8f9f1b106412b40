// Key bindings: the action, input-device and key name tables that scripts
// and config.qsc use, the 83 default bindings of a profile, the binding
// loader of config.qsc and the lookups other modules make. A profile's
// binding is the input port's InputBinding: the action mask's low word is
// the port's flags word, the high word its bits word, the device its source
// and the code a DIK scan code (keyboard) or a button bit (mouse).
#pragma once

#include <cstdint>

#include "core/inputport.h"

constexpr int KEYBINDING_ACTIONS = 53;
constexpr int KEYBINDING_KEYS = 113;
constexpr int KEYBINDING_DEFAULTS = 83;
constexpr int KEYBINDING_MAX = 128;  // bindings a profile holds
constexpr int32_t KEYBINDING_QUICKSAVE = -1;

enum : int32_t {
    INPUTPORT_DEVICE_KEYBOARD = 1,
    INPUTPORT_DEVICE_JOYPAD = 2,
    INPUTPORT_DEVICE_MOUSE = 3,
};

struct KeyBindingAction {
    const char* name;
    uint32_t maskLow;
    uint32_t maskHigh;
};
struct KeyBindingKey {
    const char* name;
    uint32_t value;  // device class << 30 | code
};

const KeyBindingAction* KeyBinding_GetAction(int index);
const KeyBindingKey* KeyBinding_GetKey(int index);
// The name of an input device constant ("INPUTPORT_DEVICE_..."), NULL for others.
const char* KeyBinding_GetDeviceName(int32_t device);
// The first action row with a mask pair, -1 when none (headers have mask 0).
int KeyBinding_FindAction(uint32_t maskLow, uint32_t maskHigh);
// The key row whose value is device << 30 | code, -1 when none.
int KeyBinding_FindKey(int32_t device, int32_t code);

// The 83 default bindings into out (room for KEYBINDING_MAX); returns 83.
int KeyBinding_SetDefaults(InputBinding* out);
/*
Adds the binding (row action's mask, device, key value without its class
bits) to a binding list of *count entries: refused (0) for a negative or
too large action, a header row, a full list or a device and code already
bound in the list.
*/
int KeyBinding_Add(InputBinding* list, int32_t* count, int32_t action, int32_t device, int32_t key);

// Registers the action, QuickSave, device and key constants.
void KeyBinding_RegisterConstants();
void KeyBinding_RemoveConstants();

// The code of the active profile's first binding with exactly this mask, 0 when none.
int32_t Config_GetKeyForAction(uint32_t maskLow, uint32_t maskHigh);
// The language text of a key row's name into buffer (length bytes, always terminated).
void Config_GetKeyName(int keyIndex, char* buffer, int length);
