// Key bindings: the name tables, the default bindings and the binding rules.
#include "menus/keybindings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "menus/config.h"
#include "menus/language.h"
#include "script/script_symbols.h"

namespace {

// Three constant tables drive this code: actions with a mask split over two words, keys with
// device and code packed into one value, and default pairs that name a row in each. Bindings reach
// a profile's list either as a whole set, by copying the defaults, or singly through the add rule.
// Scripts see the same rows as integer constants, registered and removed as one set. An action's
// row number is both its constant's value and the number the add rule takes, so inserting or
// moving a row renumbers the actions after it. Rows with both masks zero are headings and cannot
// be bound.
constexpr KeyBindingAction KEYBINDING_ACTION_TABLE[KEYBINDING_ACTIONS] = {
    {"TAB-Movement", 0, 0},
    {"MoveForwards", 0x4, 0},
    {"MoveBackwards", 0x8, 0},
    {"MoveLeft", 0x1, 0},
    {"MoveRight", 0x2, 0},
    {"TurnLeft", 0x100, 0},
    {"TurnRight", 0x200, 0},
    {"Jump", 0x800, 0},
    {"Crouch", 0x400, 0},
    {"RaiseStance", 0x1000, 0},
    {"LowerStance", 0x2000, 0},
    {"ToggleStandLie", 0, 0x400000},
    {"ToggleWalkRun", 0x4000, 0},
    {"ModifyWalkRun", 0x8000, 0},
    {"TAB-Actions & Equipment", 0, 0},
    {"Activate", 0x20000, 0},
    {"Peek", 0x10000, 0},
    {"Binoculars", 0x1000000, 0},
    {"ZoomIn", 0x2000000, 0},
    {"ZoomOut", 0x4000000, 0},
    {"Thermal", 0x8000000, 0},
    {"ComputerMap", 0x10000000, 0},
    {"ComputerLog", 0, 0x1000},
    {"ComputerObjectives", 0, 0x2000},
    {"ComputerVARNEXHQ", 0, 0x4000},
    {"QuickLoad", 0, 0x400},
    {"TAB-Combat", 0, 0},
    {"Fire", 0x80000, 0},
    {"AlternateFire", 0x100000, 0},
    {"NextWeapon", 0x200000, 0},
    {"PrevWeapon", 0x400000, 0},
    {"Reload", 0x40000, 0},
    {"DropWeapon", 0x800000, 0},
    {"WeaponCategory3", 0, 0x4},
    {"WeaponCategory2", 0, 0x2},
    {"WeaponCategory1", 0, 0x1},
    {"WeaponCategory4", 0, 0x8},
    {"WeaponCategory5", 0, 0x10},
    {"WeaponCategory6", 0, 0x20},
    {"WeaponCategory7", 0, 0x40},
    {"WeaponCategory9", 0, 0x100},
    {"Inventory", 0, 0x40000},
    {"TAB-Multiplayer", 0, 0},
    {"Shop", 0, 0x200},
    {"Radio", 0x20000000, 0},
    {"SquadRadio", 0, 0x200000},
    {"Say", 0x40000000, 0},
    {"TeamSay", 0x80000000, 0},
    {"ChangeTeams", 0, 0x8000},
    {"Scores", 0, 0x10000},
    {"Console", 0, 0x20000},
    {"BuyPrimaryAmmo", 0, 0x80000},
    {"BuySecondaryAmmo", 0, 0x100000},
};

// The device class fills the top two bits and the code the low 30. Class 1 is the keyboard, so
// KEY_W with scan code 0x11 becomes 0x40000011.
constexpr uint32_t KB(uint32_t dik) { return (1u << 30) | dik; }
// Class 3 is the mouse and sets both top bits: MB(0x100) gives 0xC0000100. The shift is done
// unsigned because 3 << 30 does not fit a signed 32-bit int.
constexpr uint32_t MB(uint32_t bit) { return (3u << 30) | bit; }

// The key rows: keyboard rows carry the DIK scan code of the key they name
// (the codes config.qsc stores), mouse rows a button bit.
constexpr KeyBindingKey KEYBINDING_KEY_TABLE[KEYBINDING_KEYS] = {
    {"KEY_ANGLE", KB(0x56)},
    {"KEY_A", KB(0x1E)}, {"KEY_B", KB(0x30)}, {"KEY_C", KB(0x2E)}, {"KEY_D", KB(0x20)}, {"KEY_E", KB(0x12)},
    {"KEY_F", KB(0x21)}, {"KEY_G", KB(0x22)}, {"KEY_H", KB(0x23)}, {"KEY_I", KB(0x17)}, {"KEY_J", KB(0x24)},
    {"KEY_K", KB(0x25)}, {"KEY_L", KB(0x26)}, {"KEY_M", KB(0x32)}, {"KEY_N", KB(0x31)}, {"KEY_O", KB(0x18)},
    {"KEY_P", KB(0x19)}, {"KEY_Q", KB(0x10)}, {"KEY_R", KB(0x13)}, {"KEY_S", KB(0x1F)}, {"KEY_T", KB(0x14)},
    {"KEY_U", KB(0x16)}, {"KEY_V", KB(0x2F)}, {"KEY_W", KB(0x11)}, {"KEY_X", KB(0x2D)}, {"KEY_Y", KB(0x15)},
    {"KEY_Z", KB(0x2C)},
    {"KEY_0", KB(0x0B)}, {"KEY_1", KB(0x02)}, {"KEY_2", KB(0x03)}, {"KEY_3", KB(0x04)}, {"KEY_4", KB(0x05)},
    {"KEY_5", KB(0x06)}, {"KEY_6", KB(0x07)}, {"KEY_7", KB(0x08)}, {"KEY_8", KB(0x09)}, {"KEY_9", KB(0x0A)},
    {"KEY_SEPARATOR", KB(0x34)},
    {"KEY_DECIMAL", KB(0x53)},
    {"KEY_COMMA", KB(0x33)},
    {"KEY_SLASH", KB(0x35)},
    {"KEY_CAPITAL", KB(0x3A)},
    {"KEY_BACKSLASH", KB(0x2B)},
    {"KEY_BACKSPACE", KB(0x0E)},
    {"KEY_UNDERLINE", KB(0x93)},
    {"KEY_NUMLOCK", KB(0x45)},
    {"KEY_SCROLL", KB(0x46)},
    {"KEY_TAB", KB(0x0F)},
    {"KEY_RETURN", KB(0x1C)},
    {"KEY_LEFT_SHIFT", KB(0x2A)},
    {"KEY_RIGHT_SHIFT", KB(0x36)},
    {"KEY_LEFT_CTRL", KB(0x1D)},
    {"KEY_RIGHT_CTRL", KB(0x9D)},
    {"KEY_DIVIDE", KB(0xB5)},
    {"KEY_MULTIPLY", KB(0x37)},
    {"KEY_SUBTRACT", KB(0x4A)},
    {"KEY_ADD", KB(0x4E)},
    {"KEY_MINUS", KB(0x0C)},
    {"KEY_EQUALS", KB(0x0D)},
    {"KEY_LEFT_BRACKET", KB(0x1A)},
    {"KEY_RIGHT_BRACKET", KB(0x1B)},
    {"KEY_SEMICOLON", KB(0x27)},
    {"KEY_APOSTROPHE", KB(0x28)},
    {"KEY_GRAVE", KB(0x29)},
    {"KEY_SPACE", KB(0x39)},
    {"KEY_END", KB(0xCF)},
    {"KEY_HOME", KB(0xC7)},
    {"KEY_LEFT", KB(0xCB)},
    {"KEY_UP", KB(0xC8)},
    {"KEY_RIGHT", KB(0xCD)},
    {"KEY_DOWN", KB(0xD0)},
    {"KEY_INSERT", KB(0xD2)},
    {"KEY_DELETE", KB(0xD3)},
    {"KEY_PAGEUP", KB(0xC9)},
    {"KEY_PAGEDOWN", KB(0xD1)},
    {"KEY_F1", KB(0x3B)}, {"KEY_F2", KB(0x3C)}, {"KEY_F3", KB(0x3D)}, {"KEY_F4", KB(0x3E)}, {"KEY_F5", KB(0x3F)},
    {"KEY_F6", KB(0x40)}, {"KEY_F7", KB(0x41)}, {"KEY_F8", KB(0x42)}, {"KEY_F9", KB(0x43)}, {"KEY_F10", KB(0x44)},
    {"KEY_F11", KB(0x57)}, {"KEY_F12", KB(0x58)}, {"KEY_F13", KB(0x64)}, {"KEY_F14", KB(0x65)},
    {"KEY_F15", KB(0x66)},
    {"KEY_NUMPAD0", KB(0x52)}, {"KEY_NUMPAD1", KB(0x4F)}, {"KEY_NUMPAD2", KB(0x50)}, {"KEY_NUMPAD3", KB(0x51)},
    {"KEY_NUMPAD4", KB(0x4B)}, {"KEY_NUMPAD5", KB(0x4C)}, {"KEY_NUMPAD6", KB(0x4D)}, {"KEY_NUMPAD7", KB(0x47)},
    {"KEY_NUMPAD8", KB(0x48)}, {"KEY_NUMPAD9", KB(0x49)},
    {"KEY_NUMPADENTER", KB(0x9C)},
    {"KEY_NUMPADCOMMA", KB(0xB3)},
    {"KEY_NUMPADEQUALS", KB(0x8D)},
    {"MOUSE_BUTTON_1", MB(0x1)}, {"MOUSE_BUTTON_2", MB(0x2)}, {"MOUSE_BUTTON_3", MB(0x4)},
    {"MOUSE_BUTTON_4", MB(0x8)}, {"MOUSE_BUTTON_5", MB(0x10)}, {"MOUSE_BUTTON_6", MB(0x20)},
    {"MOUSE_BUTTON_7", MB(0x40)}, {"MOUSE_BUTTON_8", MB(0x80)},
    {"MOUSE_WHEEL_UP", MB(0x100)},
    {"MOUSE_WHEEL_DOWN", MB(0x200)},
};

// A default binding: action name and key name, looked up in the tables.
struct KeyBindingDefault {
    // Must equal a name in the action table exactly, case included, and should be a row with a
    // mask, not a heading.
    const char* action;
    // Must equal a name in the key table exactly; keyboard and mouse rows may be mixed for one
    // action.
    const char* key;
};
// These rows are copied without passing KeyBinding_Add, so the table itself has to keep each key
// to one action. Order matters within an action: Config_GetKeyForAction returns the first match,
// so MoveForwards reports KEY_W and not KEY_UP. ToggleStandLie and ModifyWalkRun have no row and
// start unbound.
constexpr KeyBindingDefault KEYBINDING_DEFAULT_TABLE[KEYBINDING_DEFAULTS] = {
    {"MoveForwards", "KEY_W"}, {"MoveForwards", "KEY_UP"},
    {"MoveBackwards", "KEY_S"}, {"MoveBackwards", "KEY_DOWN"},
    {"MoveLeft", "KEY_A"}, {"MoveLeft", "KEY_LEFT"},
    {"MoveRight", "KEY_D"}, {"MoveRight", "KEY_RIGHT"},
    {"TurnLeft", "KEY_X"},
    {"TurnRight", "KEY_C"},
    {"Jump", "KEY_SPACE"}, {"Jump", "KEY_NUMPAD0"},
    {"Crouch", "KEY_LEFT_SHIFT"}, {"Crouch", "KEY_RIGHT_CTRL"},
    {"RaiseStance", "KEY_Q"}, {"RaiseStance", "KEY_INSERT"},
    {"LowerStance", "KEY_Z"}, {"LowerStance", "KEY_DELETE"},
    {"ToggleWalkRun", "KEY_CAPITAL"}, {"ToggleWalkRun", "KEY_END"},
    {"Activate", "KEY_E"}, {"Activate", "KEY_RIGHT_SHIFT"},
    {"Peek", "KEY_ANGLE"}, {"Peek", "KEY_DECIMAL"},
    {"Binoculars", "KEY_B"}, {"Binoculars", "KEY_HOME"},
    {"ZoomIn", "KEY_H"}, {"ZoomIn", "MOUSE_WHEEL_UP"},
    {"ZoomOut", "KEY_N"}, {"ZoomOut", "MOUSE_WHEEL_DOWN"},
    {"Thermal", "KEY_T"}, {"Thermal", "KEY_PAGEUP"},
    {"ComputerMap", "KEY_M"}, {"ComputerMap", "KEY_NUMPADENTER"},
    {"ComputerLog", "KEY_L"},
    {"ComputerObjectives", "KEY_O"},
    {"ComputerVARNEXHQ", "KEY_I"},
    {"QuickLoad", "KEY_F7"},
    {"Fire", "KEY_LEFT_CTRL"}, {"Fire", "MOUSE_BUTTON_1"},
    {"AlternateFire", "MOUSE_BUTTON_2"},
    {"NextWeapon", "KEY_F"}, {"NextWeapon", "KEY_RIGHT_BRACKET"},
    {"PrevWeapon", "KEY_V"}, {"PrevWeapon", "KEY_BACKSLASH"},
    {"Reload", "KEY_R"}, {"Reload", "KEY_RETURN"},
    {"DropWeapon", "KEY_G"}, {"DropWeapon", "KEY_PAGEDOWN"},
    {"WeaponCategory3", "KEY_1"}, {"WeaponCategory3", "KEY_NUMPAD1"},
    {"WeaponCategory2", "KEY_2"}, {"WeaponCategory2", "KEY_NUMPAD2"},
    {"WeaponCategory1", "KEY_3"}, {"WeaponCategory1", "KEY_NUMPAD3"},
    {"WeaponCategory4", "KEY_4"}, {"WeaponCategory4", "KEY_NUMPAD4"},
    {"WeaponCategory5", "KEY_5"}, {"WeaponCategory5", "KEY_NUMPAD5"},
    {"WeaponCategory6", "KEY_6"}, {"WeaponCategory6", "KEY_NUMPAD6"},
    {"WeaponCategory7", "KEY_7"}, {"WeaponCategory7", "KEY_NUMPAD7"},
    {"WeaponCategory9", "KEY_9"}, {"WeaponCategory9", "KEY_NUMPAD9"},
    {"Inventory", "KEY_0"}, {"Inventory", "KEY_DIVIDE"},
    {"Shop", "KEY_J"}, {"Shop", "KEY_ADD"},
    {"Radio", "KEY_Y"}, {"Radio", "KEY_MULTIPLY"},
    {"SquadRadio", "KEY_U"}, {"SquadRadio", "KEY_SUBTRACT"},
    {"Say", "KEY_SEPARATOR"},
    {"TeamSay", "KEY_SLASH"},
    {"ChangeTeams", "KEY_K"},
    {"Scores", "KEY_TAB"}, {"Scores", "KEY_BACKSPACE"},
    {"Console", "KEY_GRAVE"},
    {"BuyPrimaryAmmo", "KEY_F1"}, {"BuyPrimaryAmmo", "KEY_F11"},
    {"BuySecondaryAmmo", "KEY_F2"}, {"BuySecondaryAmmo", "KEY_F12"},
};

// Stored from index 0 while device numbers start at 1, so readers subtract one.
constexpr const char* KEYBINDING_DEVICE_NAMES[3] = {"INPUTPORT_DEVICE_KEYBOARD", "INPUTPORT_DEVICE_JOYPAD",
                                                    "INPUTPORT_DEVICE_MOUSE"};

// A linear, case-sensitive search; the name must not be null. Its -1 is no valid row, and
// KeyBinding_SetDefaults indexes with the result directly.
int KeyBinding_ActionByName(const char* name) {
    for (int i = 0; i < KEYBINDING_ACTIONS; i++) {
        if (std::strcmp(KEYBINDING_ACTION_TABLE[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

// Works like KeyBinding_ActionByName but over the key rows, with the same -1 for an unknown name.
int KeyBinding_KeyByName(const char* name) {
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        if (std::strcmp(KEYBINDING_KEY_TABLE[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed. An index out of range gives null, which lets a caller walk the rows until null.
const KeyBindingAction* KeyBinding_GetAction(int index) {
    return (index >= 0 && index < KEYBINDING_ACTIONS) ? &KEYBINDING_ACTION_TABLE[index] : nullptr;
}

// Gives null outside 0 to KEYBINDING_KEYS - 1; Config_GetKeyName relies on that to reject a bad
// index.
const KeyBindingKey* KeyBinding_GetKey(int index) {
    return (index >= 0 && index < KEYBINDING_KEYS) ? &KEYBINDING_KEY_TABLE[index] : nullptr;
}

// Device 0 is a possible class value but has no name, so it gives null like 4 and above.
const char* KeyBinding_GetDeviceName(int32_t device) {
    return (device >= 1 && device <= 3) ? KEYBINDING_DEVICE_NAMES[device - 1] : nullptr;
}

// Both words must match exactly; a mask combining two actions finds nothing. Action masks are
// unique in the table, so the row found is the only one, except for the pair 0, 0, which stops at
// the first heading, row 0.
int KeyBinding_FindAction(uint32_t maskLow, uint32_t maskHigh) {
    for (int i = 0; i < KEYBINDING_ACTIONS; i++) {
        if (KEYBINDING_ACTION_TABLE[i].maskLow == maskLow && KEYBINDING_ACTION_TABLE[i].maskHigh == maskHigh) {
            return i;
        }
    }
    return -1;
}

// Rebuilds the packed value and compares it with the rows: device 1 and code 0x11 give 0x40000011,
// which is KEY_W at row 23. Device 2 passes the range check but no row has that class, so it ends
// in -1.
int KeyBinding_FindKey(int32_t device, int32_t code) {
    uint32_t value = (static_cast<uint32_t>(device) << 30) | (static_cast<uint32_t>(code) & 0x3FFFFFFFu);
    // Without this check a bad argument could alias a real key: device 5 shifted left by 30 loses
    // its upper bit in 32 bits and would look like device 1.
    if (device < 0 || device > 3 || code < 0 || code > 0x3FFFFFFF) {
        return -1;
    }
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        if (KEYBINDING_KEY_TABLE[i].value == value) {
            return i;
        }
    }
    return -1;
}

/*
KeyBinding_SetDefaults: the default rows, looked up by name in the action
and key tables once (a profile takes its defaults at every options load and
reset, and the lookups are most of that cost); each call copies them.
*/
int KeyBinding_SetDefaults(InputBinding* out) {
    // A function-local static is built on the first call only, and C++ makes that initialisation
    // happen once even with several threads. Later calls go straight to the copy.
    static const std::array<InputBinding, KEYBINDING_DEFAULTS> keybinding_defaults = [] {
        std::array<InputBinding, KEYBINDING_DEFAULTS> rows{};
        for (int i = 0; i < KEYBINDING_DEFAULTS; i++) {
            // The lookup result is used as an index unchecked, so a default row naming an unknown
            // action would read before the table. The same holds for the key on the next lookup.
            const KeyBindingAction& action =
                KEYBINDING_ACTION_TABLE[KeyBinding_ActionByName(KEYBINDING_DEFAULT_TABLE[i].action)];
            uint32_t value = KEYBINDING_KEY_TABLE[KeyBinding_KeyByName(KEYBINDING_DEFAULT_TABLE[i].key)].value;
            rows[i].flags = action.maskLow;
            rows[i].bits = action.maskHigh;
            // Unpacks the value again: MOUSE_WHEEL_UP, 0xC0000100, gives source 3 and code 0x100.
            rows[i].source = static_cast<int32_t>(value >> 30);
            rows[i].code = static_cast<int32_t>(value & 0x3FFFFFFFu);
        }
        return rows;
    }();
    // Overwrites the first 83 entries and leaves any later ones as they were; the caller takes the
    // returned number as its new count.
    std::copy(keybinding_defaults.begin(), keybinding_defaults.end(), out);
    return KEYBINDING_DEFAULTS;
}

/*
KeyBinding_Add: the binding rule of config.qsc. The first binding of a key
wins; actions past the table's last row and headers name nothing to bind,
and a full list keeps what it holds.
*/
int KeyBinding_Add(InputBinding* list, int32_t* count, int32_t action, int32_t device, int32_t key) {
    // KEYBINDING_QUICKSAVE is -1 and is therefore refused here too. The count test comes before
    // any write: at 127 the last slot is filled and the count becomes 128, after which nothing
    // more is added.
    if (action < 0 || action >= KEYBINDING_ACTIONS || *count < 0 || *count >= KEYBINDING_MAX) {
        return 0;
    }
    const KeyBindingAction& row = KEYBINDING_ACTION_TABLE[action];
    // A heading has no mask bits, so a binding to it could never trigger an action.
    if (row.maskLow == 0 && row.maskHigh == 0) {
        return 0;
    }
    // Drops the device class, so a packed key constant and a bare code give the same result:
    // 0xC0000001 for MOUSE_BUTTON_1 becomes 1. The device comes from its own argument, not from
    // these bits.
    int32_t code = key & 0x3FFFFFFF;
    for (int i = 0; i < *count; i++) {
        // Source and code are compared together because codes overlap between devices: code 2 is
        // KEY_1 on the keyboard and MOUSE_BUTTON_2 on the mouse. The action is not compared, so
        // one action may have several keys.
        if (list[i].source == device && list[i].code == code) {
            return 0;
        }
    }
    // The count grows only after every refusal has been passed, so a refused call leaves list and
    // count untouched.
    InputBinding& binding = list[(*count)++];
    binding.flags = row.maskLow;
    binding.bits = row.maskHigh;
    binding.source = device;
    binding.code = code;
    return 1;
}

// KeyBinding_RemoveConstants must name the same set, so a constant added here needs its removal
// there.
void KeyBinding_RegisterConstants() {
    for (int i = 0; i < KEYBINDING_ACTIONS; i++) {
        const KeyBindingAction& row = KEYBINDING_ACTION_TABLE[i];
        // For a row with a mask the search returns its own index, for example 1 for MoveForwards
        // and 27 for Fire. The four headings share the mask 0, 0 and so all get the value 0.
        Script_RegisterIntConstant(row.name, KeyBinding_FindAction(row.maskLow, row.maskHigh));
    }
    // QuickSave has no row in the action table, so the loop above does not cover it.
    Script_RegisterIntConstant("QuickSave", KEYBINDING_QUICKSAVE);
    for (int32_t device = 1; device <= 3; device++) {
        Script_RegisterIntConstant(KEYBINDING_DEVICE_NAMES[device - 1], device);
    }
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        // Mouse values have the top bit set and turn negative as int32_t; the bits are kept, and
        // KeyBinding_Add masks them back to the code.
        Script_RegisterIntConstant(KEYBINDING_KEY_TABLE[i].name, static_cast<int32_t>(KEYBINDING_KEY_TABLE[i].value));
    }
}

void KeyBinding_RemoveConstants() {
    for (int i = 0; i < KEYBINDING_ACTIONS; i++) {
        Script_RemoveSymbol(KEYBINDING_ACTION_TABLE[i].name);
    }
    Script_RemoveSymbol("QuickSave");
    for (const char* name : KEYBINDING_DEVICE_NAMES) {
        Script_RemoveSymbol(name);
    }
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        Script_RemoveSymbol(KEYBINDING_KEY_TABLE[i].name);
    }
}

// Only the code comes back, not its device, so 2 can mean KEY_1 or MOUSE_BUTTON_2. Both words must
// match exactly, and the list order decides between several keys.
int32_t Config_GetKeyForAction(uint32_t maskLow, uint32_t maskHigh) {
    // Starting at zero keeps the loop from touching the list if no count is filled in.
    int count = 0;
    const InputBinding* bindings = Config_GetActiveProfileBindings(&count);
    for (int i = 0; i < count; i++) {
        if (bindings[i].flags == maskLow && bindings[i].bits == maskHigh) {
            return bindings[i].code;
        }
    }
    return 0;
}

// Takes a row number of the key table, not a scan code; KeyBinding_FindKey turns a device and code
// into one. A key with no text in the current language shows its table name, such as KEY_W,
// because Language_GetText falls back to the key.
void Config_GetKeyName(int keyIndex, char* buffer, int length) {
    if (buffer == nullptr || length <= 0) {
        return;
    }
    // Set first so that an index out of range leaves an empty string instead of the buffer's old
    // contents.
    buffer[0] = '\0';
    const KeyBindingKey* key = KeyBinding_GetKey(keyIndex);
    if (key != nullptr) {
        std::strncpy(buffer, Language_GetText(key->name), static_cast<size_t>(length) - 1);
        // strncpy writes no terminator when the text fills the space given, so the last byte is
        // set here. With length 1 nothing is copied and the result is empty.
        buffer[length - 1] = '\0';
    }
}
