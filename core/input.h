// Input devices: the keyboard, the mouse and up to four joysticks, each with
// a current and a previous state that the rest of the program reads directly;
// the window-message input mode; the ring of typed characters for the menus'
// text fields. Nothing is polled on a dedicated server.
#pragma once

#include <cstdint>

#include "platform/input.h"
#include "platform/window.h"

constexpr int INPUT_MAX_JOYSTICKS = 4;
constexpr int INPUT_JOYSTICK_AXES = 8;
constexpr int INPUT_CHAR_RING = 32;
constexpr int MOUSE_BUTTONS = 8;
constexpr uint32_t MOUSE_WHEEL_UP = 0x100;
constexpr uint32_t MOUSE_WHEEL_DOWN = 0x200;
// Joystick buttons that fit the 32-bit mask after the four direction bits.
constexpr int JOYSTICK_MASK_BUTTONS = 28;

// Special codes of the character ring.
enum : int32_t {
    KEYCHAR_LEFT = -1,
    KEYCHAR_RIGHT = -2,
    KEYCHAR_UP = -3,
    KEYCHAR_DOWN = -4,
    KEYCHAR_BACKSPACE = -5,
    KEYCHAR_DELETE = -6,
    KEYCHAR_RETURN = -7,
    KEYCHAR_ESCAPE = -8,
    KEYCHAR_HOME = -9,
    KEYCHAR_END = -10,
    KEYCHAR_TAB = -11,
};

// Device kinds (as the key bindings number their sources).
enum : int32_t { INPUT_DEVICE_KEYBOARD = 1, INPUT_DEVICE_JOYSTICK = 2, INPUT_DEVICE_MOUSE = 3 };

struct KeyboardState {
    uint8_t blocked;         // current keys read all up while set
    uint8_t available;       // the keyboard device is set up
    uint8_t current[256];
    uint8_t raw[256];
    uint8_t previous[256];
    uint8_t windowMessage[256];
    int32_t acquired;
};

struct MouseState {
    uint8_t present;
    uint8_t buttonCount;
    float x, y;                             // movement since the previous read, / 255
    uint32_t buttonMask;                    // bit i: button i; 0x100 wheel up; 0x200 wheel down
    int32_t pressCount[MOUSE_BUTTONS];      // presses not yet taken by the mask
    int32_t releaseCount[MOUSE_BUTTONS];
    uint8_t previousPressed[MOUSE_BUTTONS];
    uint8_t currentPressed[MOUSE_BUTTONS];
    int32_t wheelUpCount;
    int32_t wheelDownCount;
    int32_t hasDevice;
};

struct JoystickInfo {
    uint8_t present;
    uint8_t stickDirections;
    uint8_t waitForRelease;
    uint8_t buttonCount;
    float x, y;
    float slider0, slider1;
    float twistDown, twistUp;
    uint32_t buttonMask;
    uint32_t previousMask;
};

// --- Start-up and shutdown ---------------------------------------------------------------
void DirectInput_Init();
void DirectInput_Shutdown();
void Mouse_Create();
void Mouse_Release();
void Joystick_InitAll();
void Joystick_ReleaseAll();

// --- Keyboard ------------------------------------------------------------------------------
KeyboardState* Keyboard_Get();
// The keys-taken query: while it answers non-zero (a console that reads the
// keys itself), typed characters are not queued. NULL takes no keys.
using KeyboardTakenFn = int (*)();
void Keyboard_SetTakenQuery(KeyboardTakenFn query);
void Keyboard_Poll();
bool Keyboard_AnyDigitDown();
void Keyboard_SetBlocked(int flag);
void Keyboard_SetAvailable();
int Keyboard_IsAvailable();
// Bit 7 of the key's byte in the current or the previous keys.
int Keyboard_IsDown(int code);
int Keyboard_WasDown(int code);
int Input_VirtualKeyToScanCode(uintptr_t virtualKey, intptr_t lParam);
intptr_t Keyboard_OnWindowMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// --- Character ring ------------------------------------------------------------------------
void Keyboard_InstallCharHook();
void Keyboard_RemoveCharHook();
void Keyboard_PushChar(int32_t code);
int32_t Keyboard_PopChar();
void Keyboard_ClearChars();
bool Keyboard_HasChars();
void Keyboard_SuppressNextEscape();
intptr_t Keyboard_OnKeyMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// --- Mouse ---------------------------------------------------------------------------------
MouseState* Mouse_Get();
int Mouse_IsPresent();
void Mouse_Poll();
void Mouse_UpdateButtons();
intptr_t Mouse_OnWindowMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
char* Mouse_GetButtonName(char* out, uint32_t buttonFlag, int length);
const char* DirectInput_GetErrorName(int32_t code);
char* Input_GetDeviceObjectName(int32_t device, char* out, uint32_t offset, int length);

// --- Joysticks -----------------------------------------------------------------------------
void Joystick_Poll();
bool Joystick_Acquire(int index);
void Joystick_ResetInfo(int index);
void Joystick_SetStickDirections(int flag);
void Joystick_SetDeadZone(float percent);
void Joystick_WaitForReleaseAll();
const PlatJoyState* Joystick_GetState(int index);
const PlatJoyState* Joystick_GetPreviousState(int index);
int Joystick_GetCount();
JoystickInfo* Joystick_GetInfo(int index);
// Whether the axis at this byte offset is still enabled in the axis table.
bool Joystick_IsAxisEnabled(uint32_t offset);
