// Input boxes: editing through the key queue, the length limit, numeric
// input, the characters never taken, silent no-op edits, Escape and Enter,
// and the text given by a get-data script's native.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/levelid.h"
#include "menus/inputbox.h"
#include "platform/window.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "widget_test.h"

namespace {

// State shared between the fixture and the two script natives below: Keep copies its script
// argument into kept, and FillName hands fillText to the box. Script functions are plain functions
// with no access to the fixture, so both strings live at namespace scope and SetUp resets them for
// each run.
std::string kept;
std::string fillText;

ScriptValue* Keep(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    // Larger than the longest box text, 255 characters and a terminating zero, so a full field
    // arrives uncut.
    char text[300] = "";
    Script_GetStringArg(0, ctx, text, sizeof(text));
    kept = text;
    return Script_SetIntValue(result, 1);
}

// Works only when called from a box's get-data script: InputBox_SetText takes no box argument and
// ignores calls made at other times.
ScriptValue* FillName(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    InputBox_SetText(fillText.c_str());
    return Script_SetIntValue(result, 1);
}

class InputBoxTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        Script_RegisterIntFunction("WidgetTest_FillName", FillName, 0);
        Script_RegisterIntFunction("WidgetTest_Keep", Keep, 1);
        // A marker rather than an empty string, so a set-data script that never ran can be told
        // from one that stored an empty text.
        kept = "(nothing)";
        fillText = "Mara Quill";
    }
    void TearDown() override {
        WidgetTest::TearDown();
        Script_RemoveSymbol("WidgetTest_FillName");
        Script_RemoveSymbol("WidgetTest_Keep");
    }
    // A screen with input box 930 (the screen's only item).
    MenuManager* LoadBox(int length, int numeric, const std::string& getData = "") {
        // getData is pasted between quotes without escaping, so it must not contain a double quote
        // itself. The scripts after it store the text (Keep) and count a confirmed edit (Hit).
        return LoadScreen("input", "    Task_New(930, \"InputBox\", \"\", 200, " + std::to_string(length) + ", \"" +
                                       getData + "\", \"WidgetTest_Keep(this.zData)\", \"WidgetTest_Hit(1)\", 0, " +
                                       std::to_string(numeric) + ")");
    }
    // Looked up by task ID on each call, because loading another screen replaces the box and a
    // stored pointer would go stale.
    static InputBox* Box() { return reinterpret_cast<InputBox*>(LevelQTaskID_GetTask(930)); }
    // Enter starts editing (the box is the active item).
    void StartEditing() {
        // A failed ASSERT here leaves only this helper; the calling test carries on.
        Keyboard_PushChar(KEYCHAR_RETURN);
        Step();
        ASSERT_EQ(Box()->editing, 1);
        ASSERT_EQ(MenuManager_Get()->action, MENUACTION_NOMOUSE);
    }
    // Queues all the codes first and then runs a single step, so the box has to work through the
    // whole queue in that step.
    void Type(const std::vector<int32_t>& codes) {
        for (int32_t code : codes) {
            Keyboard_PushChar(code);
        }
        Step();
    }
    void Type(const std::string& text) {
        std::vector<int32_t> codes;
        // The unsigned type keeps bytes from 0x80 up positive; a signed char would turn 0xE9 into
        // -23.
        for (unsigned char c : text) {
            codes.push_back(c);
        }
        Type(codes);
    }
};

TEST_F(InputBoxTest, StringLengthTwentyTakesNineteenCharactersAndRefusesTheTwentiethSilently) {
    ASSERT_NE(LoadBox(20, 0), nullptr);
    StartEditing();
    // Reading the sound count also resets it, so this call drops the sounds made so far and the
    // next reads cover only the typing between them.
    tv::SoundsPlayed();
    Type(std::string(19, 'k'));
    EXPECT_EQ(std::string(Box()->text), std::string(19, 'k'));
    EXPECT_EQ(tv::SoundsPlayed(), 19);
    Type("z");
    EXPECT_EQ(std::string(Box()->text), std::string(19, 'k'));
    EXPECT_EQ(tv::SoundsPlayed(), 0);
}

TEST_F(InputBoxTest, WhichTypedCodesAreTaken) {
    struct Case {
        const char* what;
        int numeric;
        std::vector<int32_t> codes;
        const char* text;
    } cases[] = {
        {"numeric takes digits and the full stop", 1, {'1', '2', '.', '5'}, "12.5"},
        {"numeric refuses the minus sign and letters", 1, {'-', 'a', 'Z', '7', ' '}, "7"},
        {"the double quote never", 0, {'a', '"', 'b'}, "ab"},
        {"printable ASCII", 0, {' ', '~', '!', 'Q', '0'}, " ~!Q0"},
        {"control codes and DEL", 0, {9, 10, 127, 'x'}, "x"},
        {"bytes from 0x80", 0, {0x80, 0xE9, 0xFF, 'y'}, "y"},
        {"Up, Down and Tab are ignored", 0, {KEYCHAR_UP, KEYCHAR_DOWN, KEYCHAR_TAB, 'w'}, "w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(LoadBox(20, c.numeric), nullptr);
        StartEditing();
        Type(c.codes);
        EXPECT_EQ(std::string(Box()->text), c.text);
        for (int32_t code : c.codes) {
            // The expected text doubles as the list of accepted codes. The range test is needed
            // because the cast to char cuts larger codes down to one byte, which could match a
            // character by accident.
            bool taken = std::string(c.text).find(static_cast<char>(code)) != std::string::npos && code > 0 &&
                         code < 0x80;
            EXPECT_EQ(InputBox_Accepts(code, c.numeric), taken) << code;
        }
        // Each row gets a fresh screen and fixture. The last SetUp is matched by the TearDown that
        // the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(InputBoxTest, TypedTextReachesTheBoxThroughTheKeyQueueAsSingleBytes) {
    ASSERT_NE(LoadBox(20, 0), nullptr);
    StartEditing();
    // Character messages as the window layer posts them: one byte each (Latin-1).
    for (uintptr_t code : {uintptr_t{'O'}, uintptr_t{'k'}, uintptr_t{0xE9}, uintptr_t{'!'}}) {
        Keyboard_OnKeyMessage(nullptr, WM_CHAR, code, 1);
    }
    Step();
    EXPECT_EQ(std::string(Box()->text), "Ok!");
}

// Only edits that change the text make a sound; moving the caret is silent. For "insert at the
// caret", Home gives 0, Right gives 1, and X goes in at 1: "aXbc", caret 2, one sound.
TEST_F(InputBoxTest, EditingKeysAndTheirSounds) {
    struct Case {
        const char* what;
        std::vector<int32_t> keys;  // after typing "abc" (caret at the end)
        const char* text;
        int32_t caret;
        int sounds;
    } cases[] = {
        {"Backspace at the start does nothing", {KEYCHAR_HOME, KEYCHAR_BACKSPACE}, "abc", 0, 0},
        {"Delete at the end does nothing", {KEYCHAR_DELETE}, "abc", 3, 0},
        {"Backspace removes the character before the caret", {KEYCHAR_LEFT, KEYCHAR_BACKSPACE}, "ac", 1, 1},
        {"Delete removes the character at the caret", {KEYCHAR_HOME, KEYCHAR_DELETE}, "bc", 0, 1},
        {"Left stops at 0, Right at the end", {KEYCHAR_LEFT, KEYCHAR_LEFT, KEYCHAR_LEFT, KEYCHAR_LEFT}, "abc", 0, 0},
        {"Right at the end stays", {KEYCHAR_RIGHT}, "abc", 3, 0},
        {"insert at the caret", {KEYCHAR_HOME, KEYCHAR_RIGHT, 'X'}, "aXbc", 2, 1},
        {"End after Home", {KEYCHAR_HOME, KEYCHAR_END, 'Y'}, "abcY", 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(LoadBox(20, 0), nullptr);
        StartEditing();
        Type("abc");
        // Discards the three sounds from typing "abc".
        tv::SoundsPlayed();
        Type(c.keys);
        EXPECT_EQ(std::string(Box()->text), c.text);
        EXPECT_EQ(Box()->caret, c.caret);
        EXPECT_EQ(tv::SoundsPlayed(), c.sounds);
        TearDown();
        SetUp();
    }
}

TEST_F(InputBoxTest, EscapeAndEnterEndEditingKeepingTheTextAndOnlyEnterRunsTheModifyScript) {
    struct Case {
        int32_t key;
        size_t modified;
    } cases[] = {{KEYCHAR_ESCAPE, 0}, {KEYCHAR_RETURN, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key));
        ASSERT_NE(LoadBox(20, 0, "WidgetTest_FillName()"), nullptr);
        EXPECT_EQ(std::string(Box()->text), "Mara Quill");
        StartEditing();
        EXPECT_EQ(Box()->caret, 10);
        // Five Backspaces cut the ten characters to "Mara ", five letters make "Mara Arlen", and
        // the closing key ends the edit within the same step.
        Type(std::vector<int32_t>{KEYCHAR_BACKSPACE, KEYCHAR_BACKSPACE, KEYCHAR_BACKSPACE, KEYCHAR_BACKSPACE, KEYCHAR_BACKSPACE,
              'A', 'r', 'l', 'e', 'n', c.key});
        EXPECT_EQ(Box()->editing, 0);
        EXPECT_EQ(MenuManager_Get()->action, MENUACTION_INTERACTIVE);
        EXPECT_EQ(std::string(Box()->text), "Mara Arlen");
        EXPECT_EQ(tv::WidgetHits().size(), c.modified);
        // Only leaving with apply stores it, through the set-data script reading "%s.zData".
        EXPECT_EQ(kept, "(nothing)");
        MenuManager_Leave(1, MENUMANAGER_IDLE, 900);
        // Holds for the Escape row too: Escape skips the modify script but does not bring the old
        // text back.
        EXPECT_EQ(kept, "Mara Arlen");
        TearDown();
        SetUp();
    }
}

TEST_F(InputBoxTest, SetTextWritesOnlyWhileAGetDataScriptRuns) {
    ASSERT_NE(LoadBox(20, 0, "WidgetTest_FillName()"), nullptr);
    EXPECT_EQ(std::string(Box()->text), "Mara Quill");
    InputBox_SetText("outside");
    EXPECT_EQ(std::string(Box()->text), "Mara Quill");
    // The field holds at most 255 characters and the terminating zero.
    fillText = std::string(400, 'n');
    // Sending the event again reruns the get-data script on the loaded box. The result is cut to
    // the field's 255 characters, not to the 19 that typing allows with length 20.
    Task_SendEventNoArg(LevelQTaskID_GetTask(930), MenuWindow_GetInitDataEvent());
    EXPECT_EQ(std::string(Box()->text), std::string(255, 'n'));
}

}  // namespace
