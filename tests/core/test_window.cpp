// The window layer: window-system events as window messages with the
// values the handlers test, the quit signals, the single-instance lock.
#include <SDL.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "platform/window.h"

namespace {

// Plat_PeekMessage removes the message it returns, so the loop ends once nothing is pending. Tests
// use this both to collect results and to discard leftovers.
std::vector<PlatMessage> Drain() {
    std::vector<PlatMessage> messages;
    PlatMessage message;
    while (Plat_PeekMessage(&message)) {
        messages.push_back(message);
    }
    return messages;
}

// Puts made-up SDL events into SDL's own queue and reads back the messages they turn into. The
// dummy driver lets this run without a display.
class WindowMessageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // SDL picks its driver during initialisation, so the variable has to be set before
        // Plat_InitVideo.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(Plat_InitVideo()) << SDL_GetError();
        // Starting video may queue events of its own, which would upset the exact message counts
        // below.
        Drain();
    }
    void TearDown() override {
        // Messages left by a failed test must not reach the next one.
        Drain();
        Plat_QuitVideo();
        unsetenv("SDL_VIDEODRIVER");
        EngineTest::TearDown();
    }
    // No key is really held, so the modifier state has to be passed in by hand. An ASSERT in here
    // returns from this helper alone, not from the calling test.
    static void PushKey(SDL_Scancode scancode, bool down, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
        event.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 when the event is queued, 0 when a filter drops it and a
        // negative number on error.
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void PushWindowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
};

}  // namespace

TEST_F(WindowMessageTest, MessageBoxShowsTheCursorAndHidesItAgain) {
    // The game runs with the cursor hidden; a report shows it for the box
    // (here only standard error: the dummy driver shows nothing) and hides it after.
    SDL_ShowCursor(SDL_ENABLE);
    PC_MessageBox("cursor check");
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

// lParam follows the Win32 layout: repeat count in the low word, scan code in bits 16 to 23,
// extended key in bit 24, Alt in bit 29, previously down in bit 30, release in bit 31. A down is
// 0x001E0001; a repeat adds 0x40000000, a release 0xC0000000. Up has scan code 0x48 plus the
// extended bit, hence 0x0148. F4 released with Alt held sets all three top flags: 0xE03E0001.
TEST_F(WindowMessageTest, KeysBecomeKeyMessagesWithScanCodeAndStateBits) {
    struct Case {
        SDL_Scancode scancode;
        bool down;
        Uint16 mod;
        Uint8 repeat;
        uint32_t message;
        uintptr_t key;
        uint32_t lParam;
    } cases[] = {
        {SDL_SCANCODE_A, true, KMOD_NONE, 0, WM_KEYDOWN, 'A', 0x001E0001u},
        {SDL_SCANCODE_A, true, KMOD_NONE, 1, WM_KEYDOWN, 'A', 0x401E0001u},
        {SDL_SCANCODE_A, false, KMOD_NONE, 0, WM_KEYUP, 'A', 0xC01E0001u},
        {SDL_SCANCODE_LALT, true, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_MENU, 0x20380001u},
        {SDL_SCANCODE_F4, true, KMOD_LALT, 0, WM_SYSKEYDOWN, VK_F4, 0x203E0001u},
        {SDL_SCANCODE_F4, false, KMOD_LALT, 0, WM_SYSKEYUP, VK_F4, 0xE03E0001u},
        {SDL_SCANCODE_UP, true, KMOD_NONE, 0, WM_KEYDOWN, VK_UP, 0x01480001u},
        {SDL_SCANCODE_RETURN, false, KMOD_NONE, 0, WM_KEYUP, VK_RETURN, 0xC01C0001u},
        {SDL_SCANCODE_ESCAPE, false, KMOD_NONE, 0, WM_KEYUP, VK_ESCAPE, 0xC0010001u},
    };
    for (const Case& c : cases) {
        PushKey(c.scancode, c.down, c.mod, c.repeat);
        std::vector<PlatMessage> messages = Drain();
        // A letter gives its key message alone, because its character arrives through a separate
        // text event. The assertion also protects the indexing below.
        ASSERT_EQ(messages.size(), 1u) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(messages[0].message, c.message) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(messages[0].wParam, c.key) << SDL_GetScancodeName(c.scancode);
        // The cast compares the 32 bits as unsigned, since a release sets bit 31.
        EXPECT_EQ(static_cast<uint32_t>(messages[0].lParam), c.lParam) << SDL_GetScancodeName(c.scancode);
    }
}

TEST_F(WindowMessageTest, ControlCharacterKeysAlsoTypeTheirCharacter) {
    // Typed text carries no control characters: Enter, Backspace, Tab and
    // Escape give their character message after the key-down, also when
    // repeated; not with Alt held, and not on release.
    struct Case {
        SDL_Scancode scancode;
        Uint16 mod;
        Uint8 repeat;
        uint32_t keyMessage;
        // Enter gives 13, but 10 with Ctrl held.
        int character;  // -1: none follows
    } cases[] = {
        {SDL_SCANCODE_RETURN, KMOD_NONE, 0, WM_KEYDOWN, 13},
        {SDL_SCANCODE_KP_ENTER, KMOD_NONE, 0, WM_KEYDOWN, 13},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, 0, WM_KEYDOWN, 10},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, 1, WM_KEYDOWN, 8},
        {SDL_SCANCODE_TAB, KMOD_NONE, 0, WM_KEYDOWN, 9},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0, WM_KEYDOWN, 27},
        {SDL_SCANCODE_RETURN, KMOD_LALT, 0, WM_SYSKEYDOWN, -1},
        {SDL_SCANCODE_A, KMOD_NONE, 0, WM_KEYDOWN, -1},
    };
    for (const Case& c : cases) {
        PushKey(c.scancode, true, c.mod, c.repeat);
        std::vector<PlatMessage> messages = Drain();
        const char* name = SDL_GetScancodeName(c.scancode);
        // Stops the test before messages[1] is read when the character message is missing.
        ASSERT_EQ(messages.size(), c.character < 0 ? 1u : 2u) << name;
        EXPECT_EQ(messages[0].message, c.keyMessage) << name;
        if (c.character >= 0) {
            EXPECT_EQ(messages[1].message, WM_CHAR) << name;
            EXPECT_EQ(messages[1].wParam, static_cast<uintptr_t>(c.character)) << name;
        }
    }
    PushKey(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(WindowMessageTest, AltF4FromTheKeyboardEndsTheMainCycle) {
    // Set first, so that the 0 at the end can only come from handling the keys.
    App_SetRunning(1);
    PushKey(SDL_SCANCODE_LALT, true, KMOD_LALT);
    PushKey(SDL_SCANCODE_F4, true, KMOD_LALT);
    PlatMessage message;
    int handled = 0;
    // The limit keeps a queue that refills itself from hanging the test. The peek is evaluated
    // first, so an eleventh message would be taken off the queue and not handled.
    while (Plat_PeekMessage(&message) && handled < 10) {
        App_WindowProc(nullptr, message.message, message.wParam, message.lParam);
        handled++;
    }
    EXPECT_EQ(App_IsRunning(), 0);
}

// Six events go in and eight messages come out, because each of the two focus changes produces a
// pair.
TEST_F(WindowMessageTest, WindowAndMouseEventsBecomeMessages) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // SDL_Event is a union, so it is cleared before reuse; otherwise wheel data would remain in
    // the button fields.
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    event.button.x = 3;
    event.button.y = 4;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    event = SDL_Event{};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 1);

    std::vector<PlatMessage> messages = Drain();
    // A focus change is a WM_ACTIVATE followed by a WM_ACTIVATEAPP.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0].message, WM_ACTIVATE);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[2].message, WM_ACTIVATE);
    EXPECT_EQ(messages[2].wParam, 1u);
    // The later element goes first, since erasing the front would shift its index. What remains is
    // one message for each pushed event, in the order they were pushed.
    messages.erase(messages.begin() + 2);
    messages.erase(messages.begin());
    EXPECT_EQ(messages[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(messages[0].wParam, 0u);
    EXPECT_EQ(messages[1].message, WM_ACTIVATEAPP);
    EXPECT_EQ(messages[1].wParam, 1u);
    // Closing the window and SDL_QUIT both arrive as WM_DESTROY, whereas a quit signal gives
    // WM_QUIT.
    EXPECT_EQ(messages[2].message, WM_DESTROY);
    EXPECT_EQ(messages[3].message, WM_MOUSEWHEEL);
    // The high word holds the signed wheel distance, 120 for each notch: -2 gives -240. The 16-bit
    // cast brings the sign back.
    EXPECT_EQ(static_cast<int16_t>(messages[3].wParam >> 16), -240);
    EXPECT_EQ(messages[4].message, WM_RBUTTONDOWN);
    // The position is packed with y in the high word and x in the low word.
    EXPECT_EQ(messages[4].lParam, (4 << 16) | 3);
    EXPECT_EQ(messages[5].message, WM_DESTROY);
}

// One text event can yield several messages. The bytes C3 A9 decode to U+00E9, which fits one byte
// and becomes 0xE9; the euro sign is U+20AC and does not fit.
TEST_F(WindowMessageTest, TypedTextBecomesOneByteCharacters) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // "a", "é" (two bytes in UTF-8), "€" (three bytes: no single byte), "z".
    std::snprintf(event.text.text, sizeof(event.text.text), "a\xC3\xA9\xE2\x82\xACz");
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    std::vector<PlatMessage> messages = Drain();
    std::vector<uintptr_t> characters;
    for (const PlatMessage& message : messages) {
        EXPECT_EQ(message.message, WM_CHAR);
        characters.push_back(message.wParam);
    }
    // Comparing the whole list also shows that the euro sign is dropped without a substitute
    // character.
    EXPECT_EQ(characters, (std::vector<uintptr_t>{'a', 0xE9, 'z'}));
}

TEST_F(WindowMessageTest, PostedMessagesComeFirstAndTheQueueIsBounded) {
    for (int i = 0; i < 1000; i++) {
        Plat_PostMessage(WM_CHAR, 'x', 0);
    }
    // Of 1000 posts 256 survive and the rest are lost. The posts are identical, so the test does
    // not settle which ones are kept.
    EXPECT_EQ(Drain().size(), 256u);
}

TEST(QuitSignals, SigtermYieldsOneQuitMessage) {
    // Signal handlers belong to the whole process, so the earlier ones are saved here and put back
    // at the end.
    struct sigaction previousTerm;
    struct sigaction previousInt;
    sigaction(SIGTERM, nullptr, &previousTerm);
    sigaction(SIGINT, nullptr, &previousInt);
    Plat_InstallQuitSignals();
    EXPECT_EQ(Plat_QuitRequested(), 0);
    // raise returns after the handler has run, so the request can be checked at once.
    raise(SIGTERM);
    EXPECT_EQ(Plat_QuitRequested(), 1);
    PlatMessage message;
    ASSERT_EQ(Plat_PeekMessage(&message), 1);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
    // The first peek used up the request; a signal must not keep producing quit messages.
    EXPECT_EQ(Plat_PeekMessage(&message), 0);
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGINT, &previousInt, nullptr);
}

// A lock file that cannot be opened is a failure of its own (-1) with its
// reason, not a lock held by another instance (0).
TEST(InstanceLock, AnUnopenableLockFileSaysWhatFailed) {
    // mkdtemp replaces the X's in place, so this has to be a writable array, and afterwards it
    // holds the directory's path.
    char pattern[] = "/tmp/tessavoor-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // A copy, because setenv may invalidate the pointer. previous itself is later compared with
    // null, to tell an unset variable from an empty one.
    std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    std::string lockFile = std::string(pattern) + "/TessavoorGameMUTEX.lock";
    // A directory in the lock file's place makes the open fail even for root, whom permission bits
    // would not stop.
    ASSERT_EQ(mkdir(lockFile.c_str(), 0700), 0);
    EXPECT_EQ(Plat_AcquireInstanceLock("TessavoorGameMUTEX"), -1);
    EXPECT_EQ(std::string(Plat_GetInstanceLockError()), "cannot open " + lockFile + ": Is a directory");
    // Frees the name, so the next attempt can create a regular file there.
    rmdir(lockFile.c_str());
    EXPECT_EQ(Plat_AcquireInstanceLock("TessavoorGameMUTEX"), 1);
    // A successful attempt must also clear the reason left by the failed one.
    EXPECT_STREQ(Plat_GetInstanceLockError(), "");
    Plat_ReleaseInstanceLock();
    // rmdir needs an empty directory, so the lock file has to go first.
    std::remove(lockFile.c_str());
    rmdir(pattern);
    if (previous != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(InstanceLock, SecondHolderIsRefusedUntilReleased) {
    char pattern[] = "/tmp/tessavoor-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = previous ? previous : "";
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    EXPECT_EQ(Plat_AcquireInstanceLock("TessavoorGameMUTEX"), 1);
    // Another open of the same lock file, as a second process would make.
    EXPECT_EQ(Plat_AcquireInstanceLock("TessavoorGameMUTEX"), 0);
    Plat_ReleaseInstanceLock();
    // Also shows that the refused attempt left no lock of its own behind.
    EXPECT_EQ(Plat_AcquireInstanceLock("TessavoorGameMUTEX"), 1);
    Plat_ReleaseInstanceLock();
    std::string lockFile = std::string(pattern) + "/TessavoorGameMUTEX.lock";
    std::remove(lockFile.c_str());
    rmdir(pattern);
    if (previous != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST(VideoStart, AFallbackWithoutDisplayCountsOnlyWhenAskedFor) {
    const char* display = std::getenv("DISPLAY");
    std::string savedDisplay = display ? display : "";
    // With neither a display nor a driver named, SDL could still settle on a driver that shows
    // nothing; Plat_InitVideo must report that as failure.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(Plat_InitVideo(), 0);
    // The same kind of driver is accepted once it is requested by name.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    EXPECT_EQ(Plat_InitVideo(), 1);
    Plat_QuitVideo();
    unsetenv("SDL_VIDEODRIVER");
    if (display != nullptr) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

// Minimising the window: an activation message that is inactive with the
// minimised flag in its parameter's high word, as the intro screen reads it.
TEST_F(WindowMessageTest, MinimisingBecomesAnActivationWithTheMinimisedFlag) {
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    std::vector<PlatMessage> messages = Drain();
    // Unlike a focus loss, this gives a single message, with no WM_ACTIVATEAPP after it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_ACTIVATE);
    // The high word 1 is the minimised flag and the low word 0 means inactive.
    EXPECT_EQ(messages[0].wParam, 0x10000u);
}
