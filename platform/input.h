// Input layer: keyboard, mouse and joysticks presented in the shapes the
// engine's input devices read (a 256-byte key array by DIK scan code, the
// relative mouse state with eight buttons, the 80-byte joystick state), with
// the device results as DirectInput-style codes.
#pragma once

#include <cstddef>
#include <cstdint>

// Mouse state: relative movement, wheel and eight buttons (bit 7 = down).
struct PlatMouseState {
    int32_t lX, lY, lZ;
    uint8_t rgbButtons[8];
};
static_assert(sizeof(PlatMouseState) == 20, "mouse state layout");

// Joystick state: six axes, two sliders, four hats, 32 buttons (bit 7 = down).
struct PlatJoyState {
    int32_t lX, lY, lZ;
    int32_t lRx, lRy, lRz;
    int32_t rglSlider[2];
    uint32_t rgdwPOV[4];
    uint8_t rgbButtons[32];
};
static_assert(sizeof(PlatJoyState) == 80, "joystick state layout");

// Byte offsets of the joystick axes in PlatJoyState.
constexpr uint32_t JOYOFS_X = 0, JOYOFS_Y = 4, JOYOFS_Z = 8, JOYOFS_RX = 12, JOYOFS_RY = 16, JOYOFS_RZ = 20,
                   JOYOFS_SLIDER0 = 24, JOYOFS_SLIDER1 = 28;
// Byte offsets in PlatMouseState.
constexpr uint32_t MOUSEOFS_X = 0, MOUSEOFS_Y = 4, MOUSEOFS_Z = 8, MOUSEOFS_BUTTON0 = 12;

// Device results.
constexpr int32_t DI_OK = 0;
constexpr int32_t DIERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u);
constexpr int32_t DIERR_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t DIERR_GENERIC = static_cast<int32_t>(0x80004005u);
constexpr int32_t DIERR_NOAGGREGATION = static_cast<int32_t>(0x80040110u);
constexpr int32_t DIERR_DEVICENOTREG = static_cast<int32_t>(0x80040154u);
constexpr int32_t DIERR_INSUFFICIENTPRIVS = static_cast<int32_t>(0x80040200u);
constexpr int32_t DIERR_DEVICEFULL = static_cast<int32_t>(0x80040201u);
constexpr int32_t DIERR_MOREDATA = static_cast<int32_t>(0x80040202u);
constexpr int32_t DIERR_NOTDOWNLOADED = static_cast<int32_t>(0x80040203u);
constexpr int32_t DIERR_HASEFFECTS = static_cast<int32_t>(0x80040204u);
constexpr int32_t DIERR_NOTEXCLUSIVEACQUIRED = static_cast<int32_t>(0x80040205u);
constexpr int32_t DIERR_INCOMPLETEEFFECT = static_cast<int32_t>(0x80040206u);
constexpr int32_t DIERR_NOTBUFFERED = static_cast<int32_t>(0x80040207u);
constexpr int32_t DIERR_EFFECTPLAYING = static_cast<int32_t>(0x80040208u);
constexpr int32_t DIERR_UNPLUGGED = static_cast<int32_t>(0x80040209u);
constexpr int32_t DIERR_REPORTFULL = static_cast<int32_t>(0x8004020Au);
constexpr int32_t DIERR_NOTFOUND = static_cast<int32_t>(0x80070002u);
constexpr int32_t DIERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005u);
constexpr int32_t DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000Cu);
constexpr int32_t DIERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t DIERR_NOTINITIALIZED = static_cast<int32_t>(0x80070015u);
constexpr int32_t DIERR_INPUTLOST = static_cast<int32_t>(0x8007001Eu);
constexpr int32_t DIERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
constexpr int32_t DIERR_BADDRIVERVER = static_cast<int32_t>(0x80070077u);
constexpr int32_t DIERR_ACQUIRED = static_cast<int32_t>(0x800700AAu);
constexpr int32_t DIERR_OLDDIRECTINPUTVERSION = static_cast<int32_t>(0x8007047Eu);
constexpr int32_t DIERR_BETADIRECTINPUTVERSION = static_cast<int32_t>(0x80070481u);
constexpr int32_t DIERR_ALREADYINITIALIZED = static_cast<int32_t>(0x800704DFu);

// --- The layer ------------------------------------------------------------------------
// Starts the event and joystick subsystems and watches the event stream for
// the device states; false (with the reason in `error`) when that fails.
bool Plat_InputOpen(char* error, size_t errorSize);
void Plat_InputClose();

// The DIK scan code of a window-system key (an SDL scancode); 0 when the key
// has none. DIK codes are stored in the players' key bindings, so this table
// is part of the profile file format.
uint8_t Plat_ScancodeToDIK(int scancode);
// The inverse, for tests and key names: the first scancode giving `dik`, or 0.
int Plat_DIKToScancode(uint8_t dik);

// --- Keyboard -------------------------------------------------------------------------------
int32_t Plat_KeyboardAcquire();
void Plat_KeyboardUnacquire();
int32_t Plat_KeyboardGetState(uint8_t keys[256]);

// --- Mouse ------------------------------------------------------------------------------------
// Opens the system mouse; exclusive = relative mode with the cursor captured.
int32_t Plat_MouseOpen(int exclusive, int* buttonCount);
void Plat_MouseClose();
int32_t Plat_MouseAcquire();
void Plat_MouseUnacquire();
// The movement and wheel since the previous read, and the buttons now.
int32_t Plat_MouseGetState(PlatMouseState* state);

// --- Joysticks ----------------------------------------------------------------------------
struct PlatJoystick;
// Calls `device` for each attached joystick in order until it returns false.
void Plat_JoystickEnumerate(bool (*device)(int deviceIndex, void* user), void* user);
PlatJoystick* Plat_JoystickOpen(int deviceIndex);
void Plat_JoystickClose(PlatJoystick* joystick);
int Plat_JoystickGetButtonCount(PlatJoystick* joystick);
const char* Plat_JoystickGetName(PlatJoystick* joystick);
// Axis settings by byte offset in PlatJoyState; DIERR_NOTFOUND for an axis
// the device does not have. Dead zone and saturation in 1/10000 of the range.
int32_t Plat_JoystickSetRange(PlatJoystick* joystick, uint32_t offset, int32_t minimum, int32_t maximum);
int32_t Plat_JoystickSetDeadZone(PlatJoystick* joystick, uint32_t offset, int32_t deadZone);
int32_t Plat_JoystickSetSaturation(PlatJoystick* joystick, int32_t saturation);
int32_t Plat_JoystickSetAutoCenter(PlatJoystick* joystick, int on);
int32_t Plat_JoystickAcquire(PlatJoystick* joystick);
void Plat_JoystickUnacquire(PlatJoystick* joystick);
int32_t Plat_JoystickPoll(PlatJoystick* joystick);
int32_t Plat_JoystickGetState(PlatJoystick* joystick, PlatJoyState* state);
