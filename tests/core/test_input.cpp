// Input devices driven by synthetic SDL events and window messages: no
// display, keyboard or joystick is needed.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/input.h"
#include "engine_test.h"

namespace {

// Feeds made-up input to the keyboard, mouse and joystick layer and checks the state it reports
// after each poll. Input travels by two routes: SDL events that the devices read when polled, and
// window messages passed to App_WindowProc, which count when windowInput is set. The fixtures
// reset the shared application state, and Start then opens the devices, so flags such as
// dedicatedServer go in before it. A test queues events, polls once per simulated step and
// compares the current state with the previous one. Joysticks are virtual SDL devices whose axes
// and buttons are set directly.
void PushKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a negative
    // value on error. A failed ASSERT leaves just this helper; the calling test runs on, marked as
    // failed.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushMouseButton(uint8_t button, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Sets just the relative movement; the absolute position stays 0, so a reader has to work from
// xrel and yrel.
void PushMotion(int dx, int dy) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// Positive notches mean the wheel turned away from the user, which the tests expect as
// MOUSE_WHEEL_UP.
void PushWheel(int notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void PushFocus(bool gained) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

// A key message as the window layer makes it: the virtual key in wParam,
// the set-1 scan code in bits 16-23 of lParam, the extended flag in bit 24.
intptr_t KeyLParam(uint8_t scan, bool extended, bool up) {
    // The low word is the repeat count, here 1. Scan code 0x48 with the extended flag gives
    // 0x01480001.
    uint32_t lParam = 1u | (static_cast<uint32_t>(scan) << 16) | (extended ? 1u << 24 : 0u);
    if (up) {
        // A key-up message carries bits 30 and 31, the key was down before and is now being
        // released: 0x1E going up gives 0xC01E0001.
        lParam |= 3u << 30;
    }
    // Going through int32_t extends the sign on 64-bit builds, so bit 31 fills the upper half as
    // it does in a real signed lParam.
    return static_cast<intptr_t>(static_cast<int32_t>(lParam));
}

// Calls the window procedure directly, so no message queue, window or pump is involved.
void SendKey(uintptr_t vk, uint8_t scan, bool extended, bool down) {
    App_WindowProc(nullptr, down ? WM_KEYDOWN : WM_KEYUP, vk, KeyLParam(scan, extended, !down));
}

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Callbacks left from an earlier test would otherwise still receive this test's messages.
        App_ClearWinProcCallbacks();
        App_SetRunning(1);
    }
    // Kept apart from SetUp so that a test can first set windowInput or dedicatedServer, or attach
    // joysticks in its own way.
    void Start() {
        DirectInput_Init();
        Mouse_Create();
        Joystick_InitAll();
    }
    // Releases in the reverse order of Start, devices before DirectInput itself. It also runs for
    // tests that never called Start, so each release must cope with a device that was not created.
    void TearDown() override {
        Joystick_ReleaseAll();
        Mouse_Release();
        DirectInput_Shutdown();
        EngineTest::TearDown();
    }
    // Bit 0x80 marks a key as down, as in a DirectInput keyboard state.
    static bool Down(uint8_t code) { return (Keyboard_Get()->current[code] & 0x80) != 0; }
    static bool WasDown(uint8_t code) { return (Keyboard_Get()->previous[code] & 0x80) != 0; }
    // One simulated step of the mouse: the poll gathers input, then the button update turns it
    // into the mask. Calling it again with no new input shows what lasts longer than one step.
    static uint32_t Step() {
        Mouse_Poll();
        Mouse_UpdateButtons();
        return Mouse_Get()->buttonMask;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The key table

TEST(InputKeymap, KnownKeysGiveTheirDIKCodes) {
    struct Case {
        SDL_Scancode scancode;
        uint8_t dik;
    };
    // Keys with an extended scan code carry 0x80 on top of the base code: right Ctrl is 0x1D +
    // 0x80 = 0x9D, Up is 0x48 + 0x80 = 0xC8. A scancode without a DIK code gives 0.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},   {SDL_SCANCODE_1, 0x02},        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_Q, 0x10},        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_RETURN, 0x1C},   {SDL_SCANCODE_LCTRL, 0x1D},    {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_LSHIFT, 0x2A},   {SDL_SCANCODE_RSHIFT, 0x36},   {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_RALT, 0xB8},     {SDL_SCANCODE_SPACE, 0x39},    {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F9, 0x43},       {SDL_SCANCODE_F10, 0x44},      {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},      {SDL_SCANCODE_KP_7, 0x47},     {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_HOME, 0xC7},     {SDL_SCANCODE_UP, 0xC8},       {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},     {SDL_SCANCODE_RIGHT, 0xCD},    {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},     {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},   {SDL_SCANCODE_GRAVE, 0x29},    {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_LGUI, 0xDB},     {SDL_SCANCODE_UNKNOWN, 0x00},  {SDL_SCANCODE_F24, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Plat_ScancodeToDIK(c.scancode), c.dik) << SDL_GetScancodeName(c.scancode);
    }
    // One below and one past the valid scancodes: both must give 0 rather than index outside the
    // table.
    EXPECT_EQ(Plat_ScancodeToDIK(-1), 0);
    EXPECT_EQ(Plat_ScancodeToDIK(SDL_NUM_SCANCODES), 0);
}

TEST(InputKeymap, EveryCodeOfTheTableMapsBack) {
    int mapped = 0;
    // Starts at 1 because 0 stands for no key in both directions. Two DIK codes sharing one
    // scancode would fail here, as the way back can give just one of them.
    for (int dik = 1; dik < 256; dik++) {
        int scancode = Plat_DIKToScancode(static_cast<uint8_t>(dik));
        if (scancode != 0) {
            EXPECT_EQ(Plat_ScancodeToDIK(scancode), dik);
            mapped++;
        }
    }
    // Every key of a full-size keyboard has a code.
    EXPECT_GE(mapped, 104);
}

TEST(InputKeymap, VirtualKeyToScanCode) {
    struct Case {
        uintptr_t vk;
        uint8_t scan;
        bool extended;
        int expected;
    };
    // The extended flag alone does not decide the result. Up becomes 0x48 + 0x80 = 0xC8, but Home
    // stays 0x47 with the same flag set, while the device table above gives 0xC7 for it.
    const Case cases[] = {
        {0x41, 0x1E, false, 0x1E},          // 'A'
        {VK_HOME, 0x47, true, 0x47},        // cursor-block Home reads as keypad 7
        {VK_END, 0x4F, true, 0x4F},
        {VK_DELETE, 0x53, true, 0x53},
        {VK_UP, 0x48, true, 0xC8},          {VK_LEFT, 0x4B, true, 0xCB},
        {VK_RIGHT, 0x4D, true, 0xCD},       {VK_DOWN, 0x50, true, 0xD0},
        {VK_PRIOR, 0x49, true, 0xC9},       {VK_NEXT, 0x51, true, 0xD1},
        {VK_CONTROL, 0x1D, false, 0x1D},    {VK_CONTROL, 0x1D, true, 0x9D},
        {VK_MENU, 0x38, true, 0xB8},        {VK_RETURN, 0x1C, true, 0x1C},   // keypad Enter: no extended bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Input_VirtualKeyToScanCode(c.vk, KeyLParam(c.scan, c.extended, false)), c.expected)
            << std::hex << c.vk;
    }
}

// ---------------------------------------------------------------------------
// Keyboard

TEST_F(InputTest, KeyDownReadsAsItsDIKCodeWithTheDownBit) {
    Start();
    ASSERT_TRUE(Keyboard_IsAvailable());
    PushKey(SDL_SCANCODE_A, true);
    Keyboard_Poll();
    EXPECT_EQ(Keyboard_Get()->current[0x1E], 0x80);
    EXPECT_FALSE(WasDown(0x1E));
    // No event came in between: the key stays down and the state of the last poll moves into
    // previous, which ends the newly pressed condition.
    Keyboard_Poll();
    EXPECT_TRUE(Down(0x1E));
    EXPECT_TRUE(WasDown(0x1E));
    PushKey(SDL_SCANCODE_A, false);
    // Right Ctrl must show under its own code and leave the left Ctrl code 0x1D untouched.
    PushKey(SDL_SCANCODE_RCTRL, true);
    Keyboard_Poll();
    EXPECT_FALSE(Down(0x1E));
    EXPECT_TRUE(Down(0x9D));
    EXPECT_FALSE(Down(0x1D));
}

// A key pressed and let go again before the next poll (a quick tap) reads down
// for exactly one poll, from the device and from window messages alike.
TEST_F(InputTest, KeyTapBetweenPollsReadsDownForExactlyOnePoll) {
    Start();
    for (int windowInput : {0, 1}) {
        SCOPED_TRACE(windowInput);
        // The route is switched after Start, so the keyboard must look at the flag while running
        // and not just when it is created.
        App_GetState()->windowInput = windowInput;
        if (windowInput) {
            SendKey(0x4D, 0x32, false, true);  // M
            SendKey(0x4D, 0x32, false, false);
        } else {
            PushKey(SDL_SCANCODE_M, true);
            PushKey(SDL_SCANCODE_M, false);
        }
        // Press and release are both waiting at this poll. Applying them straight to the state
        // would lose the tap, so the release has to wait for the next poll. The third poll clears
        // previous too and leaves M up for the second round.
        Keyboard_Poll();
        EXPECT_TRUE(Down(0x32));
        Keyboard_Poll();
        EXPECT_FALSE(Down(0x32));
        EXPECT_TRUE(WasDown(0x32));
        Keyboard_Poll();
        EXPECT_FALSE(WasDown(0x32));
    }
}

TEST_F(InputTest, BlockedKeysReadUpAndShowAsNewlyPressedOnUnblocking) {
    Start();
    PushKey(SDL_SCANCODE_W, true);
    Keyboard_SetBlocked(1);
    Keyboard_Poll();
    Keyboard_Poll();
    EXPECT_FALSE(Down(0x11));
    // Blocking hides the key from current but not from raw, which goes on following the device.
    EXPECT_EQ(Keyboard_Get()->raw[0x11], 0x80);
    // W was held all along and no new event arrives. It comes back from raw while previous still
    // reads up, so it looks like a fresh press.
    Keyboard_SetBlocked(0);
    Keyboard_Poll();
    EXPECT_TRUE(Down(0x11));
    EXPECT_FALSE(WasDown(0x11));
}

TEST_F(InputTest, LosingTheFocusReleasesKeysAndStopsPolling) {
    Start();
    PushKey(SDL_SCANCODE_S, true);
    Keyboard_Poll();
    EXPECT_TRUE(Down(0x1F));
    PushFocus(false);
    Keyboard_Poll();  // the device is lost and cannot be acquired again: all up
    EXPECT_FALSE(Down(0x1F));
    EXPECT_TRUE(WasDown(0x1F));
    PushFocus(true);
    // Getting the focus back does not restore a key held before the loss; it takes a new key-down
    // event to read down again.
    Keyboard_Poll();
    EXPECT_FALSE(Down(0x1F));
    PushKey(SDL_SCANCODE_S, true);
    Keyboard_Poll();
    EXPECT_TRUE(Down(0x1F));
}

TEST_F(InputTest, AnyDigitDown) {
    Start();
    struct Case {
        SDL_Scancode key;
        bool digit;
    };
    // Keypad minus (0x4A) and plus (0x4E) lie between the keypad digit codes 0x47 to 0x52, so a
    // plain range test would wrongly count them as digits.
    const Case cases[] = {
        {SDL_SCANCODE_1, true},    {SDL_SCANCODE_0, true},     {SDL_SCANCODE_KP_7, true},
        {SDL_SCANCODE_KP_0, true}, {SDL_SCANCODE_KP_5, true},  {SDL_SCANCODE_KP_MINUS, false},
        {SDL_SCANCODE_KP_PLUS, false}, {SDL_SCANCODE_MINUS, false}, {SDL_SCANCODE_A, false},
    };
    for (const Case& c : cases) {
        PushKey(c.key, true);
        Keyboard_Poll();
        EXPECT_EQ(Keyboard_AnyDigitDown(), c.digit) << SDL_GetScancodeName(c.key);
        // Released before the next case so that a digit still held cannot make a later non-digit
        // pass for one.
        PushKey(c.key, false);
        Keyboard_Poll();
        EXPECT_FALSE(Keyboard_AnyDigitDown());
    }
}

TEST_F(InputTest, WindowInputModeReadsKeysFromMessages) {
    App_GetState()->windowInput = 1;
    Start();
    struct Case {
        uintptr_t vk;
        uint8_t scan;
        bool extended;
        uint8_t code;
    };
    // Home arrives with the extended flag and still reads as keypad 7, code 0x47; the arrows move
    // to their 0x80 codes.
    const Case cases[] = {
        {VK_HOME, 0x47, true, 0x47}, {VK_UP, 0x48, true, 0xC8},    {VK_LEFT, 0x4B, true, 0xCB},
        {VK_RIGHT, 0x4D, true, 0xCD}, {VK_DOWN, 0x50, true, 0xD0}, {0x41, 0x1E, false, 0x1E},
        {VK_CONTROL, 0x1D, true, 0x9D},
    };
    for (const Case& c : cases) {
        SendKey(c.vk, c.scan, c.extended, true);
        Keyboard_Poll();
        EXPECT_TRUE(Down(c.code)) << std::hex << c.vk;
        SendKey(c.vk, c.scan, c.extended, false);
        Keyboard_Poll();
        EXPECT_FALSE(Down(c.code)) << std::hex << c.vk;
    }
    // Alt-held keys come as system key messages.
    App_WindowProc(nullptr, WM_SYSKEYDOWN, 0x46, KeyLParam(0x21, false, false));
    Keyboard_Poll();
    EXPECT_TRUE(Down(0x21));
    // The device's own keys are not read in this mode.
    PushKey(SDL_SCANCODE_B, true);
    // The B event sits in SDL's queue, where just the device route would pick it up, so its code
    // 0x30 stays up.
    Keyboard_Poll();
    EXPECT_FALSE(Down(0x30));
}

// The whole way from SDL events through the window layer's messages and the
// window procedure's callbacks, on SDL's display-less video driver.
class WindowInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // SDL chooses its video driver when video is initialised, so the variable has to be set
        // before Plat_InitVideo.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(Plat_InitVideo()) << SDL_GetError();
        App_GetState()->windowInput = 1;
        Start();
    }
    void TearDown() override {
        // The input devices go first, while the video layer that feeds them still exists.
        InputTest::TearDown();
        Plat_QuitVideo();
    }
    // Stands in for the program's message loop: empties the queue and hands each message to the
    // window procedure. Without it pushed SDL events never reach the keyboard in windowInput mode.
    static void Pump() {
        PlatMessage message;
        while (Plat_PeekMessage(&message)) {
            App_WindowProc(nullptr, message.message, message.wParam, message.lParam);
        }
    }
    // Unlike PushKey this fills in the key symbol as well, as a real SDL key event does, looked up
    // from SDL's current layout.
    static void PushSdlKey(SDL_Scancode scancode, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

TEST_F(WindowInputTest, SdlKeysReadThroughWindowMessages) {
    struct Case {
        SDL_Scancode key;
        uint8_t code;
    };
    const Case cases[] = {
        {SDL_SCANCODE_HOME, 0x47}, {SDL_SCANCODE_UP, 0xC8},   {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_LCTRL, 0x1D},
    };
    for (const Case& c : cases) {
        PushSdlKey(c.key, true);
        // Pump must run between push and poll: it turns the SDL event into a window message, and
        // the poll then sees what the window procedure recorded.
        Pump();
        Keyboard_Poll();
        EXPECT_TRUE(Down(c.code)) << SDL_GetScancodeName(c.key);
        PushSdlKey(c.key, false);
        Pump();
        Keyboard_Poll();
        EXPECT_FALSE(Down(c.code)) << SDL_GetScancodeName(c.key);
    }
}

TEST_F(WindowInputTest, SdlClickBetweenPollsAndTwoWheelNotches) {
    PushMouseButton(SDL_BUTTON_LEFT, true);
    PushMouseButton(SDL_BUTTON_LEFT, false);
    Pump();
    // The press and release were both pumped before this step, yet the click shows for one step
    // and is gone in the next.
    EXPECT_EQ(Step() & 1u, 1u);
    EXPECT_EQ(Step() & 1u, 0u);
    // One event with two notches is spread over two successive steps, with no empty step between
    // them.
    PushWheel(2);
    Pump();
    EXPECT_EQ(Step(), MOUSE_WHEEL_UP);
    EXPECT_EQ(Step(), MOUSE_WHEEL_UP);
    EXPECT_EQ(Step(), 0u);
}

TEST_F(WindowInputTest, TypedKeysReachTheCharacterRing) {
    Keyboard_InstallCharHook();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The two bytes C3 A9 are the UTF-8 form of one character, so the ring must receive the single
    // code 0xE9.
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "h\xC3\xA9");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    PushSdlKey(SDL_SCANCODE_LEFT, true);
    // Return and Escape queue their code on release, so both halves are pushed; Left queues on the
    // press and needs no release.
    PushSdlKey(SDL_SCANCODE_RETURN, true);
    PushSdlKey(SDL_SCANCODE_RETURN, false);
    PushSdlKey(SDL_SCANCODE_ESCAPE, true);
    PushSdlKey(SDL_SCANCODE_ESCAPE, false);
    Pump();
    // The closing 0 is what Keyboard_PopChar gives for an empty ring, and shows that nothing extra
    // was queued.
    const int32_t expected[] = {'h', 0xE9, KEYCHAR_LEFT, KEYCHAR_RETURN, KEYCHAR_ESCAPE, 0};
    for (int32_t code : expected) {
        EXPECT_EQ(Keyboard_PopChar(), code);
    }
    Keyboard_RemoveCharHook();
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(InputTest, WindowInputClickBetweenPollsShowsForExactlyOneStep) {
    App_GetState()->windowInput = 1;
    Start();
    // For mouse messages wParam holds the buttons down after the change: 1 for left, 2 for right,
    // 0x10 for middle, 0 once released.
    App_WindowProc(nullptr, WM_LBUTTONDOWN, 1, 0);
    App_WindowProc(nullptr, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(Step() & 1u, 1u);
    EXPECT_EQ(Step() & 1u, 0u);
    EXPECT_EQ(Step() & 1u, 0u);
    // A held button stays until released.
    App_WindowProc(nullptr, WM_RBUTTONDOWN, 2, 0);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Step() & 2u, 2u);
    }
    App_WindowProc(nullptr, WM_RBUTTONUP, 0, 0);
    EXPECT_EQ(Step() & 2u, 0u);
    App_WindowProc(nullptr, WM_MBUTTONDOWN, 0x10, 0);
    // Compares the whole mask, so a left or right bit that had stayed behind would fail here.
    EXPECT_EQ(Step(), 4u);
}

TEST_F(InputTest, WindowInputWheelNotchesShowOneStepEach) {
    App_GetState()->windowInput = 1;
    Start();
    // The wheel amount sits in the high word of wParam at 120 per notch, so 240 is two notches and
    // shows in two steps.
    App_WindowProc(nullptr, WM_MOUSEWHEEL, static_cast<uintptr_t>(240) << 16, 0);
    EXPECT_EQ(Step(), MOUSE_WHEEL_UP);
    EXPECT_EQ(Step(), MOUSE_WHEEL_UP);
    EXPECT_EQ(Step(), 0u);
    // The cast to uint16_t keeps the sign from spreading above the high word: -120 becomes 0xFF88,
    // shifted to 0xFF880000.
    App_WindowProc(nullptr, WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(-120)) << 16, 0);
    App_WindowProc(nullptr, WM_MOUSEWHEEL, static_cast<uintptr_t>(60) << 16, 0);  // less than a notch
    EXPECT_EQ(Step(), MOUSE_WHEEL_DOWN);
    EXPECT_EQ(Step(), 0u);
}

TEST_F(InputTest, DeviceMouseReadsMovementButtonsAndWheel) {
    Start();
    ASSERT_TRUE(Mouse_Get()->present);
    Step();  // acquires the device
    // Movement adds up until the poll and is divided by 255: 255 + 255 gives 2.0, and -51 gives
    // -0.2.
    PushMotion(255, -51);
    PushMotion(255, 0);
    PushMouseButton(SDL_BUTTON_RIGHT, true);
    PushWheel(3);
    EXPECT_EQ(Step(), 2u | MOUSE_WHEEL_UP);
    EXPECT_FLOAT_EQ(Mouse_Get()->x, 2.0f);
    EXPECT_FLOAT_EQ(Mouse_Get()->y, -0.2f);
    EXPECT_EQ(Step(), 2u);  // one wheel step per poll, whatever the amount
    EXPECT_FLOAT_EQ(Mouse_Get()->x, 0.0f);
    PushMouseButton(SDL_BUTTON_RIGHT, false);
    // The X1 button is the fourth and takes bit 0x08; the right button's bit must vanish in the
    // same step.
    PushMouseButton(SDL_BUTTON_X1, true);
    PushWheel(-1);
    EXPECT_EQ(Step(), 8u | MOUSE_WHEEL_DOWN);

    // Without the focus the mouse cannot be read: no movement, buttons kept.
    PushMotion(100, 100);
    Step();
    PushMotion(100, 100);
    PushFocus(false);
    EXPECT_EQ(Step(), 8u);
    EXPECT_EQ(Mouse_Get()->x, 0.0f);
    EXPECT_EQ(Mouse_Get()->y, 0.0f);
    PushFocus(true);
    PushMotion(51, 0);
    Step();  // acquires again; movement from before is not reported
    EXPECT_EQ(Mouse_Get()->x, 0.0f);
    // Sent after the device was acquired again, so this movement counts: 51 / 255 = 0.2.
    PushMotion(51, 0);
    Step();
    EXPECT_FLOAT_EQ(Mouse_Get()->x, 0.2f);
}

TEST_F(InputTest, ButtonNamesAndErrorNames) {
    Start();
    struct Case {
        uint32_t flag;
        const char* name;
    };
    const Case cases[] = {
        {0x01, "Left Button"}, {0x02, "Right Button"}, {0x04, "Middle Button"}, {0x80, "Button 8"},
        {0x100, "Wheel +"},    {0x200, "Wheel -"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_STREQ(Mouse_GetButtonName(out, c.flag, sizeof(out)), c.name);
    }
    // Room for three characters and the terminator, so the name is cut to "Lef" and still ends
    // properly.
    char small[4];
    EXPECT_STREQ(Mouse_GetButtonName(small, 0x01, sizeof(small)), "Lef");
    char out[64];
    // 0x400 lies above the two wheel flags and 0x03 combines two buttons. The function names
    // exactly one flag, and other values are a fatal error, not an empty name.
    EXPECT_FATAL(Mouse_GetButtonName(out, 0x400, sizeof(out)), "Unknown button");
    EXPECT_FATAL(Mouse_GetButtonName(out, 0x03, sizeof(out)), "Unknown button");
    EXPECT_STREQ(DirectInput_GetErrorName(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    EXPECT_STREQ(DirectInput_GetErrorName(DIERR_NOTACQUIRED), "DIERR_NOTACQUIRED");
    EXPECT_STREQ(DirectInput_GetErrorName(DIERR_ALREADYINITIALIZED), "DIERR_ALREADYINITIALIZED");
    EXPECT_STREQ(DirectInput_GetErrorName(0x1234), "Unknown error");
}

// ---------------------------------------------------------------------------
// Character ring

TEST_F(InputTest, CharacterRingHoldsThirtyOneCodes) {
    Keyboard_ClearChars();
    // 0 means the ring is empty, so 0 cannot serve as a character code.
    EXPECT_EQ(Keyboard_PopChar(), 0);
    EXPECT_FALSE(Keyboard_HasChars());
    // Two more than fit. A full ring drops the new codes and keeps the old, so 1 to 31 come out in
    // order.
    for (int i = 1; i <= 33; i++) {
        Keyboard_PushChar(i);
    }
    for (int i = 1; i <= 31; i++) {
        EXPECT_EQ(Keyboard_PopChar(), i);
    }
    EXPECT_EQ(Keyboard_PopChar(), 0) << "the 32nd and 33rd were dropped";
    // The ring wraps.
    for (int round = 0; round < 3; round++) {
        // Three rounds of 20 make 60 pushes, more than the ring holds, so the positions must wrap
        // while the order stays intact.
        for (int i = 0; i < 20; i++) {
            Keyboard_PushChar(100 + i);
        }
        for (int i = 0; i < 20; i++) {
            EXPECT_EQ(Keyboard_PopChar(), 100 + i);
        }
    }
    Keyboard_PushChar('a');
    Keyboard_ClearChars();
    EXPECT_EQ(Keyboard_PopChar(), 0);
}

TEST_F(InputTest, KeyMessagesQueueCharactersAndSpecialCodes) {
    Start();
    Keyboard_InstallCharHook();
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        int32_t code;  // 0: nothing queued
    };
    // Special keys queue negative codes, which cannot clash with typed characters such as 0xE9.
    // Backspace, Return and Escape also arrive as WM_CHAR 8, 13 and 27; those are ignored, or one
    // key stroke would queue two codes.
    const Case cases[] = {
        {WM_KEYDOWN, VK_LEFT, -1},    {WM_KEYDOWN, VK_RIGHT, -2},  {WM_KEYDOWN, VK_UP, -3},
        {WM_KEYDOWN, VK_DOWN, -4},    {WM_KEYDOWN, VK_BACK, -5},   {WM_KEYDOWN, VK_DELETE, -6},
        {WM_KEYDOWN, VK_HOME, -9},    {WM_KEYDOWN, VK_END, -10},   {WM_KEYDOWN, VK_TAB, -11},
        {WM_KEYUP, VK_RETURN, -7},    {WM_KEYDOWN, VK_RETURN, 0},  {WM_KEYUP, VK_ESCAPE, -8},
        {WM_KEYDOWN, VK_ESCAPE, 0},   {WM_KEYUP, VK_LEFT, 0},      {WM_CHAR, 'x', 'x'},
        {WM_CHAR, 0xE9, 0xE9},        {WM_CHAR, 8, 0},             {WM_CHAR, 13, 0},
        {WM_CHAR, 27, 0},             {WM_KEYDOWN, 0x41, 0},
    };
    for (const Case& c : cases) {
        App_WindowProc(nullptr, c.message, c.wParam, 0);
        EXPECT_EQ(Keyboard_PopChar(), c.code) << c.message << " " << c.wParam;
        // A second pop shows that the message queued no more than one code.
        EXPECT_EQ(Keyboard_PopChar(), 0);
    }
    // The request swallows a single Escape release; the next one queues -8 again.
    Keyboard_SuppressNextEscape();
    App_WindowProc(nullptr, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(Keyboard_PopChar(), 0);
    App_WindowProc(nullptr, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_EQ(Keyboard_PopChar(), -8);
    Keyboard_RemoveCharHook();
    App_WindowProc(nullptr, WM_CHAR, 'y', 0);
    EXPECT_EQ(Keyboard_PopChar(), 0);
}

// ---------------------------------------------------------------------------
// Dedicated server

TEST_F(InputTest, DedicatedServerHasNoInputDevices) {
    // Set before Start because it decides whether the devices and window callbacks are set up at
    // all.
    App_GetState()->dedicatedServer = 1;
    Start();
    EXPECT_EQ(Keyboard_Get()->blocked, 1);
    EXPECT_EQ(Keyboard_IsAvailable(), 0);
    EXPECT_EQ(Mouse_Get()->present, 0);
    EXPECT_EQ(Joystick_GetCount(), 0);
    EXPECT_EQ(App_GetWinProcCallbackCount(), 0);
    // A key is planted by hand in raw. The keyboard is blocked, so polling must not carry it into
    // current, and the other polls must run without any device.
    Keyboard_Get()->raw[0x1E] = 0x80;
    Keyboard_Poll();
    Mouse_Poll();
    Mouse_UpdateButtons();
    Joystick_Poll();
    EXPECT_FALSE(Down(0x1E));
    EXPECT_EQ(Mouse_Get()->buttonMask, 0u);
}

// ---------------------------------------------------------------------------
// Joysticks, through SDL's virtual joysticks

namespace {

// Adds virtual joysticks to the fixture. Axis and Button take an index into handles, in order of
// attachment, which is not always the slot number that Joystick_GetInfo expects.
class JoystickTest : public InputTest {
protected:
    // Device indices in order of attachment, matching handles entry for entry.
    std::vector<int> attached;
    // The test's own handles, kept to drive the virtual devices; they are separate from what the
    // input layer opens.
    std::vector<SDL_Joystick*> handles;

    // Attaches virtual joysticks after the input layer is open, then sets
    // the joysticks up.
    void StartWith(const std::vector<std::pair<int, int>>& axesAndButtons) {
        // The dead zone is module state that outlives a test: start from
        // the program's own value, whatever an earlier test set.
        Joystick_SetDeadZone(0.0f);
        // Opens the input layer before any device is attached; Joystick_InitAll comes last because
        // it has to find the devices already present.
        DirectInput_Init();
        Mouse_Create();
        for (auto [axes, buttons] : axesAndButtons) {
            int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, 1);
            ASSERT_GE(index, 0) << SDL_GetError();
            attached.push_back(index);
            SDL_Joystick* handle = SDL_JoystickOpen(index);
            ASSERT_NE(handle, nullptr);
            handles.push_back(handle);
        }
        Joystick_InitAll();
    }
    // Undoes StartWith from the inside out: the input layer lets go, the test's handles close, the
    // devices are detached, and the base class shuts DirectInput down last. The base calls
    // Joystick_ReleaseAll again, so a second release must do no harm.
    void TearDown() override {
        Joystick_ReleaseAll();
        Joystick_SetDeadZone(0.0f);
        for (SDL_Joystick* handle : handles) {
            SDL_JoystickClose(handle);
        }
        // Goes from the last device to the first, since detaching one moves the indices of those
        // after it. The decrement inside the test lets the unsigned index reach 0 without
        // wrapping: two devices give 1, then 0.
        for (size_t i = attached.size(); i-- > 0;) {
            SDL_JoystickDetachVirtual(attached[i]);
        }
        InputTest::TearDown();
    }
    void Axis(int joystick, int axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(handles[joystick], axis, value);
    }
    void Button(int joystick, int button, bool down) {
        SDL_JoystickSetVirtualButton(handles[joystick], button, down ? 1 : 0);
    }
};

}  // namespace

TEST_F(JoystickTest, AFifthJoystickIsIgnored) {
    StartWith({{8, 32}, {8, 32}, {8, 32}, {8, 32}, {8, 32}});
    EXPECT_EQ(Joystick_GetCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Joystick_GetInfo(i)->present, 1);
        EXPECT_EQ(Joystick_GetInfo(i)->buttonCount, 32);
    }
    // Uses the last slot that exists. The low four mask bits are stick directions, so button 0 is
    // bit 4, 0x10.
    Button(3, 0, true);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(3)->buttonMask, 0x10u);
    EXPECT_EQ(Joystick_GetInfo(4), nullptr);
}

TEST_F(JoystickTest, StickTwistAndButtonsMakeTheMask) {
    StartWith({{8, 32}});
    ASSERT_EQ(Joystick_GetCount(), 1);
    // Full right sets 0x2 and full up sets 0x4. Button 27 lands on bit 4 + 27 = 31, 0x80000000,
    // the last one a 32-bit mask has.
    Axis(0, 0, 32767);    // x right
    Axis(0, 1, -32768);   // y up
    Axis(0, 5, 16384);    // twist
    Button(0, 0, true);
    Button(0, 27, true);
    Joystick_Poll();
    JoystickInfo* info = Joystick_GetInfo(0);
    EXPECT_FLOAT_EQ(info->x, 1.0f);
    EXPECT_FLOAT_EQ(info->y, -1.0f);
    // 16384 is half of the axis range, and a positive twist fills twistUp alone; twisting sets no
    // mask bit.
    EXPECT_NEAR(info->twistUp, 0.5f, 0.01f);
    EXPECT_EQ(info->twistDown, 0.0f);
    EXPECT_EQ(info->buttonMask, 0x2u | 0x4u | 0x10u | 0x80000000u);
    // The device range is -128 to 128, so both ends of the SDL axis reach the full value.
    EXPECT_EQ(Joystick_GetState(0)->lX, 128);
    EXPECT_EQ(Joystick_GetState(0)->lY, -128);

    // Buttons 28 to 31 have no bit; the mask does not change.
    Button(0, 28, true);
    Button(0, 31, true);
    Joystick_Poll();
    EXPECT_EQ(info->buttonMask, 0x2u | 0x4u | 0x10u | 0x80000000u);
    EXPECT_EQ(info->previousMask, info->buttonMask);
    EXPECT_EQ(Joystick_GetState(0)->rgbButtons[31], 0x80);

    Axis(0, 5, -32768);
    // The stick is still held right and up, so the loss of 0x2 and 0x4 comes from this setting
    // alone; the axis values and twist go on being read.
    Joystick_SetStickDirections(0);
    Joystick_Poll();
    EXPECT_EQ(info->buttonMask, 0x10u | 0x80000000u);
    EXPECT_FLOAT_EQ(info->twistDown, 1.0f);
    EXPECT_EQ(info->twistUp, 0.0f);
}

TEST_F(JoystickTest, LosingTheFocusReadsAllZeroUntilReacquired) {
    StartWith({{2, 4}});
    Button(0, 0, true);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0x10u);
    PushFocus(false);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0u);
    EXPECT_EQ(Joystick_GetState(0)->rgbButtons[0], 0);
    Joystick_Poll();  // no focus: acquiring fails
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0u);
    // The virtual button was never released, so after acquiring, its bit returns without a new
    // press.
    PushFocus(true);
    EXPECT_TRUE(Joystick_Acquire(0));
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0x10u);
    // Slot 1 holds no joystick, so acquiring it reports failure.
    EXPECT_FALSE(Joystick_Acquire(1));
}

TEST_F(JoystickTest, WaitForReleaseHidesButtonsUntilAllAreUp) {
    StartWith({{2, 4}});
    Button(0, 1, true);
    // Called with button 1 held, as when a press that closed one screen must not act in the next.
    // The mask stays 0 until a poll finds the buttons up; that poll clears waitForRelease, and the
    // next press counts again as 0x20.
    Joystick_WaitForReleaseAll();
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0u);
    EXPECT_EQ(Joystick_GetInfo(0)->waitForRelease, 1);
    Button(0, 1, false);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->waitForRelease, 0);
    Button(0, 1, true);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0x20u);
}

TEST_F(JoystickTest, DeadZoneAndMissingAxes) {
    StartWith({{2, 4}, {8, 4}});
    // The first joystick has no Z, rotation or slider axes: they are
    // disabled for every joystick.
    EXPECT_TRUE(Joystick_IsAxisEnabled(JOYOFS_X));
    EXPECT_TRUE(Joystick_IsAxisEnabled(JOYOFS_Y));
    EXPECT_FALSE(Joystick_IsAxisEnabled(JOYOFS_Z));
    EXPECT_FALSE(Joystick_IsAxisEnabled(JOYOFS_SLIDER1));
    EXPECT_EQ(Joystick_GetCount(), 2);

    Joystick_SetDeadZone(50.0f);
    // With a dead zone of 50 %, 30 % reads as 0. The rest is stretched over the full range: (75 -
    // 50) / (100 - 50) = 0.5, and 0.5 x 128 = 64. Positive y is down, which gives 0x8.
    Axis(0, 0, 9830);     // 30 %: inside the dead zone
    Axis(0, 1, 24575);    // 75 %: half way between dead zone and end
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetState(0)->lX, 0);
    EXPECT_NEAR(Joystick_GetState(0)->lY, 64, 1);
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 0x8u);
    // The new dead zone takes effect on joysticks already set up, so 30 % of 128 now reads as
    // about 38.
    Joystick_SetDeadZone(0.0f);
    Joystick_Poll();
    EXPECT_NEAR(Joystick_GetState(0)->lX, 38, 1);
    // A dead zone the device refuses releases the joystick.
    Joystick_SetDeadZone(150.0f);
    EXPECT_FALSE(Joystick_Acquire(0));
    EXPECT_FALSE(Joystick_Acquire(1));
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetState(0)->lX, 0);
}

TEST_F(JoystickTest, AJoystickThatRefusesItsSettingsTakesNoSlot) {
    // Set up by hand, since StartWith would put the dead zone back to 0 and so remove the refusal
    // this test needs.
    DirectInput_Init();
    Mouse_Create();
    // The first device has axes and refuses a dead zone above 100 %; the
    // second has no axes, so no dead zone is asked of it.
    for (auto [axes, buttons] : {std::pair{2, 4}, std::pair{0, 6}}) {
        int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, axes, buttons, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        handles.push_back(SDL_JoystickOpen(index));
    }
    // Must come before Joystick_InitAll, which applies the dead zone while it sets each device up.
    Joystick_SetDeadZone(150.0f);
    Joystick_InitAll();
    // The refused device leaves no gap: the second one moves into slot 0, recognised by its 6
    // buttons, and slot 1 stays empty.
    EXPECT_EQ(Joystick_GetCount(), 1);
    EXPECT_EQ(Joystick_GetInfo(0)->present, 1);
    EXPECT_EQ(Joystick_GetInfo(0)->buttonCount, 6);
    EXPECT_EQ(Joystick_GetInfo(1)->present, 0);
    // Handle 1 is the device that now sits in slot 0. Its button 5 becomes bit 4 + 5 = 9, even
    // though it has no axes to fill the direction bits.
    Button(1, 5, true);
    Joystick_Poll();
    EXPECT_EQ(Joystick_GetInfo(0)->buttonMask, 1u << (4 + 5));
}
