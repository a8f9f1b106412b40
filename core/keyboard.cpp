// Keyboard: the input layer's start-up and shutdown, the 256-byte key states
// by DIK scan code (device or window messages), and the ring of typed
// characters that the menus' text fields read.
#include <cstring>

#include "core/app.h"
#include "core/input.h"
#include "core/pc_error.h"

static KeyboardState keyboard;

namespace {
struct CharRing {
    int32_t codes[INPUT_CHAR_RING];
    int32_t readIndex;
    int32_t count;
    int32_t hookInstalled;
    int32_t escapeSuppressed;
};
CharRing keyboard_ring;
}  // namespace

KeyboardState* Keyboard_Get() { return &keyboard; }

/*
DirectInput_Init: opens the input layer and the keyboard. A dedicated server
has no input devices: the keyboard stays blocked and unavailable.
*/
void DirectInput_Init() {
    if (App_GetState()->dedicatedServer) {
        std::memset(keyboard.windowMessage, 0, sizeof(keyboard.windowMessage));
        keyboard.acquired = 0;
        keyboard.available = 0;
        keyboard.blocked = 1;
        return;
    }
    char error[256] = "";
    if (!Plat_InputOpen(error, sizeof(error))) {
        PC_Fatal("Failed to load dinput8.dll\nPlease reinstall Microsoft DirectX");
    }
    keyboard.acquired = Plat_KeyboardAcquire() == DI_OK ? 1 : 0;
    keyboard.available = 1;
    keyboard.blocked = 0;
    std::memset(keyboard.windowMessage, 0, sizeof(keyboard.windowMessage));
    App_RegisterWinProcCallback(Keyboard_OnWindowMessage);
}

void DirectInput_Shutdown() {
    if (App_GetState()->dedicatedServer) {
        return;
    }
    Plat_KeyboardUnacquire();
    Plat_InputClose();
    App_UnregisterWinProcCallback(Keyboard_OnWindowMessage);
    keyboard.acquired = 0;
    keyboard.available = 0;
}

/*
Input_VirtualKeyToScanCode: the scan code of a key message. The cursor keys
are named by their virtual key; Control and Alt add the extended bit so the
right-hand keys stay apart; every other key takes the plain scan code of
lParam, so the cursor block's Home, End, Insert and Delete read as the
keypad's codes.
*/
int Input_VirtualKeyToScanCode(uintptr_t virtualKey, intptr_t lParam) {
    int scan = static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0x7F);
    switch (virtualKey) {
    case VK_CONTROL:
    case VK_MENU:
        return scan + (((static_cast<uint32_t>(lParam) >> 24) & 1) != 0 ? 0x80 : 0);
    case VK_PRIOR: return 0xC9;
    case VK_NEXT: return 0xD1;
    case VK_LEFT: return 0xCB;
    case VK_UP: return 0xC8;
    case VK_RIGHT: return 0xCD;
    case VK_DOWN: return 0xD0;
    default: return scan;
    }
}

// Keys pressed by a window message since the last poll (0x80), whatever came after.
static uint8_t keyboard_pressedSincePoll[256];

intptr_t Keyboard_OnWindowMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        const int code = Input_VirtualKeyToScanCode(wParam, lParam) & 0xFF;
        keyboard.windowMessage[code] = 0x80;
        keyboard_pressedSincePoll[code] = 0x80;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        keyboard.windowMessage[Input_VirtualKeyToScanCode(wParam, lParam) & 0xFF] = 0;
    }
    return 1;
}

void Keyboard_Poll() {
    if (!keyboard.available) {
        return;
    }
    if (!keyboard.acquired) {
        if (Plat_KeyboardAcquire() != DI_OK) {
            return;
        }
        keyboard.acquired = 1;
    }
    std::memcpy(keyboard.previous, keyboard.current, sizeof(keyboard.current));
    if (App_GetState()->windowInput) {
        // A key pressed and let go again between two polls reads down once,
        // so a quick tap is never lost.
        for (int code = 0; code < 256; code++) {
            keyboard.raw[code] = uint8_t(keyboard.windowMessage[code] | keyboard_pressedSincePoll[code]);
        }
        std::memset(keyboard_pressedSincePoll, 0, sizeof(keyboard_pressedSincePoll));
    } else if (Plat_KeyboardGetState(keyboard.raw) != DI_OK) {
        if (Plat_KeyboardAcquire() != DI_OK || Plat_KeyboardGetState(keyboard.raw) != DI_OK) {
            std::memset(keyboard.raw, 0, sizeof(keyboard.raw));
        }
    }
    if (keyboard.blocked) {
        std::memset(keyboard.current, 0, sizeof(keyboard.current));
    } else {
        std::memcpy(keyboard.current, keyboard.raw, sizeof(keyboard.current));
    }
}

bool Keyboard_AnyDigitDown() {
    for (int code = 2; code <= 11; code++) {
        if (keyboard.current[code] & 0x80) {
            return true;
        }
    }
    static constexpr uint8_t keypad[] = {0x47, 0x48, 0x49, 0x4B, 0x4C, 0x4D, 0x4F, 0x50, 0x51, 0x52};
    for (uint8_t code : keypad) {
        if (keyboard.current[code] & 0x80) {
            return true;
        }
    }
    return false;
}

void Keyboard_SetBlocked(int flag) { keyboard.blocked = static_cast<uint8_t>(flag); }
void Keyboard_SetAvailable() { keyboard.available = 1; }
int Keyboard_IsAvailable() { return keyboard.available; }

int Keyboard_IsDown(int code) { return code >= 0 && code < 256 && (keyboard.current[code] & 0x80) != 0; }
int Keyboard_WasDown(int code) { return code >= 0 && code < 256 && (keyboard.previous[code] & 0x80) != 0; }

// ---------------------------------------------------------------------------
// Character ring

void Keyboard_PushChar(int32_t code) {
    if (keyboard_ring.count >= INPUT_CHAR_RING - 1) {
        return;
    }
    keyboard_ring.codes[(keyboard_ring.readIndex + keyboard_ring.count) % INPUT_CHAR_RING] = code;
    keyboard_ring.count++;
}

int32_t Keyboard_PopChar() {
    if (keyboard_ring.count == 0) {
        return 0;
    }
    int32_t code = keyboard_ring.codes[keyboard_ring.readIndex];
    keyboard_ring.readIndex = (keyboard_ring.readIndex + 1) % INPUT_CHAR_RING;
    keyboard_ring.count--;
    return code;
}

void Keyboard_ClearChars() {
    keyboard_ring.readIndex = 0;
    keyboard_ring.count = 0;
}

bool Keyboard_HasChars() { return keyboard_ring.count != 0; }

void Keyboard_SuppressNextEscape() { keyboard_ring.escapeSuppressed = 1; }

void Keyboard_InstallCharHook() {
    Keyboard_ClearChars();
    keyboard_ring.hookInstalled = 1;
    keyboard_ring.escapeSuppressed = 0;
    App_RegisterWinProcCallback(Keyboard_OnKeyMessage);
}

void Keyboard_RemoveCharHook() {
    App_UnregisterWinProcCallback(Keyboard_OnKeyMessage);
    keyboard_ring.hookInstalled = 0;
}

static KeyboardTakenFn keyboard_takenQuery;

void Keyboard_SetTakenQuery(KeyboardTakenFn query) { keyboard_takenQuery = query; }

/*
Keyboard_OnKeyMessage: queues typed characters and the special codes of the
editing keys. While the debug console is active it takes the keys itself,
and the message goes no further.
*/
intptr_t Keyboard_OnKeyMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (keyboard_takenQuery != nullptr && keyboard_takenQuery()) {
        return 0;
    }
    if (message == WM_KEYDOWN) {
        switch (wParam) {
        case VK_BACK: Keyboard_PushChar(KEYCHAR_BACKSPACE); break;
        case VK_TAB: Keyboard_PushChar(KEYCHAR_TAB); break;
        case VK_END: Keyboard_PushChar(KEYCHAR_END); break;
        case VK_HOME: Keyboard_PushChar(KEYCHAR_HOME); break;
        case VK_LEFT: Keyboard_PushChar(KEYCHAR_LEFT); break;
        case VK_UP: Keyboard_PushChar(KEYCHAR_UP); break;
        case VK_RIGHT: Keyboard_PushChar(KEYCHAR_RIGHT); break;
        case VK_DOWN: Keyboard_PushChar(KEYCHAR_DOWN); break;
        case VK_DELETE: Keyboard_PushChar(KEYCHAR_DELETE); break;
        default: break;
        }
    } else if (message == WM_KEYUP) {
        if (wParam == VK_RETURN) {
            Keyboard_PushChar(KEYCHAR_RETURN);
        } else if (wParam == VK_ESCAPE) {
            if (!keyboard_ring.escapeSuppressed) {
                Keyboard_PushChar(KEYCHAR_ESCAPE);
            }
            keyboard_ring.escapeSuppressed = 0;
        }
    } else if (message == WM_CHAR) {
        if (wParam != 8 && wParam != 13 && wParam != 27) {
            Keyboard_PushChar(static_cast<int32_t>(wParam));
        }
    }
    return 1;
}
