// Keyboard text entry and the window-message hook.
#include <vector>

#include "core/app.h"
#include "core/input.h"
#include "engine_test.h"
#include "script/textinput.h"

namespace {

// Drives keyboard text entry by passing window messages to App_WindowProc and reading back the key
// words that TextInput queues. A test takes a focus with TextInput_PushFocus, sends messages
// through Send or Type, reads the words with Drain and gives the focus back. The focus stack, the
// queue and the keyboard's blocked flag live outside the fixture, so SetUp and TearDown reset them
// around each test.
class TextInputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Must come before TextInput_Init, which registers the hook; clearing afterwards would
        // unlink it and no key would arrive.
        App_ClearWinProcCallbacks();
        App_SetRunning(1);
        TextInput_Init();
    }
    void TearDown() override {
        TextInput_Quit();
        Keyboard_SetBlocked(0);
        App_SetRunning(0);
        EngineTest::TearDown();
    }
    // Sends a message through the window procedure, as the window would.
    static void Send(uint32_t message, uintptr_t wParam, intptr_t lParam = 0) {
        App_WindowProc(nullptr, message, wParam, lParam);
    }
    // A key stroke as the window layer delivers it: key-down, the character, key-up.
    static void Type(uintptr_t vk, int scan, int character) {
        // The scan code sits from bit 16 of lParam above a repeat count of 1, so scan 30 gives
        // 0x1E0001.
        Send(WM_KEYDOWN, vk, static_cast<intptr_t>(scan) << 16 | 1);
        if (character != 0) {
            Send(WM_CHAR, static_cast<uintptr_t>(character), 1);
        }
        // Bits 30 and 31 mark a key that was down and is now released.
        Send(WM_KEYUP, vk, static_cast<intptr_t>((scan << 16) | 1 | (3u << 30)));
    }
    static std::vector<uint32_t> Drain(int focus) {
        std::vector<uint32_t> keys;
        // A zero word ends the loop. A focus that is not on top also reads zero, so draining it
        // gives an empty list.
        for (uint32_t k; (k = TextInput_GetKey(focus)) != 0;) keys.push_back(k);
        return keys;
    }
};

TEST_F(TextInputTest, KeyStrokesBecomeKeyWords) {
    // A key word holds the scan code from bit 8 and the modifiers above it: 0x10000 for Shift,
    // 0x20000 for Ctrl, 0x40000 for Alt. Scan 30 with Shift is therefore 0x11E00. The character
    // follows as a word of its own, except under Ctrl, Alt or the left button.
    struct Case {
        const char* what;
        uintptr_t modifierVk;   // 0: none
        intptr_t modifierLParam;
        bool leftButton;
        int character;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"plain a", 0, 0, false, 'a', {0x1E00, 0x61}},
        {"Shift a", 16, 0x2A << 16, false, 'A', {0x11E00, 0x41}},
        {"Ctrl a", 17, 0x1D << 16, false, 1, {0x21E00}},
        {"Alt a", 18, 0x38 << 16, false, 'a', {0x41E00}},
        {"left button a", 0, 0, true, 'a', {0x1E00}},
    };
    for (const Case& c : cases) {
        int focus = TextInput_PushFocus();
        // Windows reports Alt through the SYSKEY messages. The modifier goes down before the
        // stroke and up after it, so it cannot carry over into the next case.
        if (c.modifierVk != 0) Send(c.modifierVk == 18 ? WM_SYSKEYDOWN : WM_KEYDOWN, c.modifierVk, c.modifierLParam);
        if (c.leftButton) Send(WM_LBUTTONDOWN, 0);
        Type('A', 30, c.character);
        if (c.modifierVk != 0) Send(c.modifierVk == 18 ? WM_SYSKEYUP : WM_KEYUP, c.modifierVk, c.modifierLParam);
        if (c.leftButton) Send(WM_LBUTTONUP, 0);
        EXPECT_EQ(Drain(focus), c.expected) << c.what;
        TextInput_PopFocus(focus);
    }
}

TEST_F(TextInputTest, CursorKeysUseTheirDirectInputCodes) {
    int focus = TextInput_PushFocus();
    // Left has scan 0x4B, which is 75, and 75 + 128 gives 203 even without the extended bit.
    // Delete, scan 83, becomes 211 only when bit 24 is set.
    Send(WM_KEYDOWN, 0x25, 0x4B << 16);  // left
    Send(WM_KEYDOWN, 0x21, 0x49 << 16);  // page up
    Send(WM_KEYDOWN, 0x255, 0);           // beyond the key range: ignored
    Send(WM_KEYDOWN, 0x2E, 0x53 << 16 | 1 << 24);  // the cursor block's Delete (extended)
    Send(WM_KEYDOWN, 0x2E, 0x53 << 16);            // keypad '.' with Num Lock off
    EXPECT_EQ(Drain(focus), (std::vector<uint32_t>{203u << 8, 201u << 8, 211u << 8, 83u << 8}));
    TextInput_PopFocus(focus);
}

TEST_F(TextInputTest, FocusStackReleasesOutOfOrder) {
    EXPECT_FALSE(TextInput_HasFocus());
    int first = TextInput_PushFocus();
    int second = TextInput_PushFocus();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(Keyboard_Get()->blocked, 1);
    // Only the top focus receives keys.
    Type('A', 30, 'a');
    // The refused read must leave the word queued, since the next line still gets it.
    EXPECT_EQ(TextInput_GetKey(first), 0u);
    EXPECT_EQ(TextInput_GetKey(second), 0x1E00u);
    TextInput_PutKey(second, 7);
    TextInput_PutKeyFront(second, 5);
    TextInput_PutKey(first, 9);  // not the top: dropped
    // 0x1E00 was already read, leaving 0x61; 7 went behind it and 5 in front.
    EXPECT_EQ(Drain(second), (std::vector<uint32_t>{5, 0x61, 7}));
    // Popping returns the focus now on top. Releasing 1 leaves 2 there; releasing 2 then skips the
    // already released 1 and returns 0.
    EXPECT_EQ(TextInput_PopFocus(first), 2);
    EXPECT_TRUE(TextInput_HasFocus());
    EXPECT_EQ(TextInput_PopFocus(second), 0);
    EXPECT_FALSE(TextInput_HasFocus());
    EXPECT_EQ(Keyboard_Get()->blocked, 0);
    EXPECT_EQ(TextInput_PopFocus(4), 0);  // not held: nothing happens
}

TEST_F(TextInputTest, PushingAFocusEmptiesTheQueueAndAFullQueueDropsKeys) {
    Type('A', 30, 'a');
    int focus = TextInput_PushFocus();
    EXPECT_EQ(TextInput_GetKey(focus), 0u);
    // The count only proves the limit while 300 exceeds TEXTINPUT_QUEUE_SIZE.
    for (int i = 0; i < 300; i++) Send(WM_CHAR, 'x');
    EXPECT_EQ(TextInput_GetQueue()->count, TEXTINPUT_QUEUE_SIZE);
    TextInput_PopFocus(focus);
    for (int i = 0; i < TEXTINPUT_MAX_FOCUS; i++) TextInput_PushFocus();
    EXPECT_FATAL(TextInput_PushFocus(), "more than 15");
}

TEST_F(TextInputTest, LostActivationReleasesCtrlAndAlt) {
    int focus = TextInput_PushFocus();
    Send(WM_KEYDOWN, 17, 0x1D << 16);
    Send(WM_SYSKEYDOWN, 18, 0x38 << 16);
    // A wParam of 0 means deactivation. No key-up follows for Ctrl or Alt, so if they stuck, the
    // stroke would read 0x61E00 and lose its character.
    Send(WM_ACTIVATE, 0);
    Type('A', 30, 'a');
    EXPECT_EQ(Drain(focus), (std::vector<uint32_t>{0x1E00, 0x61}));
    TextInput_PopFocus(focus);
}

TEST_F(TextInputTest, ResetHookRegistersOnceAndQuitUnlinks) {
    // Already includes the hook registered in SetUp, so both resets must leave the count as it is.
    int before = App_GetWinProcCallbackCount();
    TextInput_ResetHook();
    TextInput_ResetHook();
    EXPECT_EQ(App_GetWinProcCallbackCount(), before);
    // TearDown calls TextInput_Quit again, so this test also runs it twice in a row.
    TextInput_Quit();
    EXPECT_EQ(App_GetWinProcCallbackCount(), before - 1);
}

}  // namespace
