// Key bindings: the name tables against the controls tables, the default
// bindings, the binding rule of config.qsc and the platform's key codes.
#include <cstring>

#include "options_test.h"
#include "menus/controlsmenu.h"
#include "platform/input.h"

namespace {

int ActionIndex(const char* name) {
    for (int i = 0; i < KEYBINDING_ACTIONS; i++) {
        if (std::strcmp(KeyBinding_GetAction(i)->name, name) == 0) return i;
    }
    return -1;
}

uint32_t KeyValue(const char* name) {
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        if (std::strcmp(KeyBinding_GetKey(i)->name, name) == 0) return KeyBinding_GetKey(i)->value;
    }
    return 0;
}

}  // namespace

TEST_F(OptionsTest, KeyTableCodes) {
    // The codes the controls tables name (DIK scan codes, mouse bits).
    struct Case {
        const char* name;
        uint32_t value;
    } cases[] = {
        {"KEY_A", (1u << 30) | 0x1E},        {"KEY_F1", (1u << 30) | 0x3B},       {"KEY_NUMPADENTER", (1u << 30) | 0x9C},
        {"KEY_ANGLE", (1u << 30) | 0x56},    {"KEY_SEPARATOR", (1u << 30) | 0x34}, {"KEY_DECIMAL", (1u << 30) | 0x53},
        {"KEY_COMMA", (1u << 30) | 0x33},    {"KEY_SLASH", (1u << 30) | 0x35},     {"KEY_UNDERLINE", (1u << 30) | 0x93},
        {"KEY_DIVIDE", (1u << 30) | 0xB5},   {"KEY_CAPITAL", (1u << 30) | 0x3A},   {"KEY_GRAVE", (1u << 30) | 0x29},
        {"KEY_F13", (1u << 30) | 0x64},      {"KEY_F15", (1u << 30) | 0x66},       {"KEY_NUMPADCOMMA", (1u << 30) | 0xB3},
        {"KEY_NUMPADEQUALS", (1u << 30) | 0x8D}, {"MOUSE_BUTTON_1", (3u << 30) | 0x1}, {"MOUSE_BUTTON_8", (3u << 30) | 0x80},
        {"MOUSE_WHEEL_UP", (3u << 30) | 0x100},  {"MOUSE_WHEEL_DOWN", (3u << 30) | 0x200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyValue(c.name), c.value) << c.name;
        EXPECT_EQ(Eval(c.name), static_cast<int32_t>(c.value)) << c.name;  // also a script constant
    }
    // Every keyboard row is a key of the platform's scancode table (the DIK
    // codes stored in config.qsc); the NEC underline key has none on PC keyboards.
    for (int i = 0; i < KEYBINDING_KEYS; i++) {
        const KeyBindingKey* key = KeyBinding_GetKey(i);
        if ((key->value >> 30) != 1 || std::strcmp(key->name, "KEY_UNDERLINE") == 0) continue;
        uint8_t dik = static_cast<uint8_t>(key->value & 0xFF);
        int scancode = Plat_DIKToScancode(dik);
        EXPECT_NE(scancode, 0) << key->name;
        EXPECT_EQ(Plat_ScancodeToDIK(scancode), dik) << key->name;
    }
}

TEST_F(OptionsTest, ActionConstantsAndDefaults) {
    EXPECT_EQ(Eval("MoveForwards"), 1);
    EXPECT_EQ(Eval("BuySecondaryAmmo"), 52);
    EXPECT_EQ(Eval("QuickSave"), -1);
    EXPECT_EQ(Eval("INPUTPORT_DEVICE_MOUSE"), 3);
    // The masks of a few rows, from the action table.
    struct Mask {
        const char* name;
        uint32_t low, high;
    } masks[] = {{"MoveForwards", 0x4, 0},        {"ToggleStandLie", 0, 0x400000}, {"ComputerVARNEXHQ", 0, 0x4000},
                 {"TeamSay", 0x80000000, 0},      {"Scores", 0, 0x10000},          {"WeaponCategory9", 0, 0x100}};
    for (const Mask& m : masks) {
        const KeyBindingAction* a = KeyBinding_GetAction(ActionIndex(m.name));
        ASSERT_NE(a, nullptr) << m.name;
        EXPECT_EQ(a->maskLow, m.low) << m.name;
        EXPECT_EQ(a->maskHigh, m.high) << m.name;
    }
    InputBinding defaults[KEYBINDING_MAX];
    ASSERT_EQ(KeyBinding_SetDefaults(defaults), 83);
    // First, a mouse one and the last, in the order of the default list.
    EXPECT_EQ(defaults[0].flags, 0x4u);
    EXPECT_EQ(defaults[0].source, INPUTPORT_DEVICE_KEYBOARD);
    EXPECT_EQ(defaults[0].code, 0x11);  // W
    EXPECT_EQ(defaults[1].code, 0xC8);  // Up
    EXPECT_EQ(defaults[27].source, INPUTPORT_DEVICE_MOUSE);  // ZoomIn, wheel up
    EXPECT_EQ(defaults[27].code, 0x100);
    EXPECT_EQ(defaults[82].bits, 0x100000u);  // BuySecondaryAmmo F12
    EXPECT_EQ(defaults[82].code, 0x58);
    for (int i = 0; i < 83; i++) {
        for (int j = 0; j < i; j++) {
            EXPECT_FALSE(defaults[i].source == defaults[j].source && defaults[i].code == defaults[j].code) << i;
        }
    }
}

TEST_F(OptionsTest, RemapRules) {
    Config_Load("config.qsc");
    tv::WriteWholeFile("r.qsc",
                       "GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOPlayer(\"R\");\r\n"
                       "GOInRemap(MoveForwards,INPUTPORT_DEVICE_KEYBOARD,KEY_K);\r\n"
                       "GOInRemap(ChangeTeams,INPUTPORT_DEVICE_KEYBOARD,KEY_K);\r\n"
                       "GOInRemap(QuickSave,INPUTPORT_DEVICE_KEYBOARD,KEY_Q);\r\n"
                       "GOInRemap(26,INPUTPORT_DEVICE_KEYBOARD,KEY_Z);\r\n"  // the "TAB-Combat" header row
                       "GOInRemap(Fire,INPUTPORT_DEVICE_MOUSE,MOUSE_BUTTON_1);\r\n"
                       "GOComplete();\r\n");
    Config_Load("r.qsc");
    int count = 0;
    const InputBinding* b = Config_GetActiveProfileBindings(&count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(b[0].flags, 0x4u);  // the first action of K wins
    EXPECT_EQ(b[0].code, 0x25);
    EXPECT_EQ(b[1].flags, 0x80000u);
    EXPECT_EQ(b[1].source, INPUTPORT_DEVICE_MOUSE);
    EXPECT_EQ(b[1].code, 1);
    EXPECT_EQ(Config_GetKeyForAction(0x80000, 0), 1);
    EXPECT_EQ(Config_GetKeyForAction(0, 0x8000), 0);
    char name[8];
    Config_GetKeyName(1, name, sizeof(name));  // KEY_A has no text loaded: its key, cut to the buffer
    EXPECT_STREQ(name, "KEY_A");
    Config_GetKeyName(KEYBINDING_KEYS - 1, name, sizeof(name));
    EXPECT_STREQ(name, "MOUSE_W");
}

TEST_F(OptionsTest, ControlsMenuOffsetConversions) {
    ControlsMenu_RegisterConversions();
    static double real;
    Script_RegisterRealVariable("r", &real);
    RunText("r = ControlsMenu_ConvertFloatFromOffset(43);\n");
    EXPECT_DOUBLE_EQ(real, 1.0);
    RunText("r = ControlsMenu_ConvertOffsetFromFloat(0.5);\n");
    EXPECT_DOUBLE_EQ(real, 22.0);
    EXPECT_EQ(Eval("ControlsMenu_ConvertOffsetFromFloat(0.5)"), 22);
    EXPECT_EQ(Eval("ControlsMenu_ConvertFloatFromOffset(22)"), 1);
    Script_RemoveSymbol("r");
    ControlsMenu_RemoveConvertFloatFromOffset();
    ControlsMenu_RemoveConvertOffsetFromFloat();
}
