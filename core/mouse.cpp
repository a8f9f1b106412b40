// Mouse: relative movement and eight buttons with press and release counts,
// so that a click between two polls still shows for one step; in the
// window-message input mode the buttons and the wheel come from messages.
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/input.h"
#include "core/pc_error.h"

// One static state is shared by the whole module, and Mouse_Get hands out a pointer to it. Input
// passes through two stages: Mouse_Poll or Mouse_OnWindowMessage adds presses, releases and wheel
// steps to counters, then Mouse_UpdateButtons uses those counters up to build buttonMask.
// Mouse_Create must run first, since it clears the state, opens the device and registers the
// message callback. The functions at the end turn mask bits, state offsets and DirectInput codes
// into text.
static MouseState mouse;

MouseState* Mouse_Get() { return &mouse; }
int Mouse_IsPresent() { return mouse.present; }

void Mouse_Create() {
    std::memset(&mouse, 0, sizeof(mouse));
    // A dedicated server opens no device: present stays 0, so Mouse_Poll returns at once, and
    // hasDevice stays 0, so Mouse_Release has nothing to undo.
    if (App_GetState()->dedicatedServer) {
        mouse.present = 0;
        mouse.buttonCount = 0;
        return;
    }
    int buttons = 0;
    int32_t result = Plat_MouseOpen(App_GetState()->windowInput ? 0 : 1, &buttons);
    if (result != DI_OK) {
        PC_Fatal("Could not create DirectInput device mouse!");
    }
    mouse.hasDevice = 1;
    mouse.present = 1;
    mouse.buttonCount = static_cast<uint8_t>(buttons);
    App_RegisterWinProcCallback(Mouse_OnWindowMessage);
}

void Mouse_Release() {
    // Clearing hasDevice below makes a second call do nothing, so the device is closed and the
    // callback removed once per successful Mouse_Create.
    if (mouse.hasDevice) {
        Plat_MouseUnacquire();
        Plat_MouseClose();
        mouse.hasDevice = 0;
        App_UnregisterWinProcCallback(Mouse_OnWindowMessage);
    }
}

intptr_t Mouse_OnWindowMessage(PlatWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Outside window-message mode Mouse_Poll counts the buttons and the wheel, so counting them
    // here too would register each click twice.
    if (!App_GetState()->windowInput) {
        return 1;
    }
    switch (message) {
    case WM_LBUTTONDOWN: mouse.pressCount[0]++; break;
    case WM_LBUTTONUP: mouse.releaseCount[0]++; break;
    case WM_RBUTTONDOWN: mouse.pressCount[1]++; break;
    case WM_RBUTTONUP: mouse.releaseCount[1]++; break;
    case WM_MBUTTONDOWN: mouse.pressCount[2]++; break;
    case WM_MBUTTONUP: mouse.releaseCount[2]++; break;
    case WM_MOUSEWHEEL: {
        // The wheel distance is the signed high half of wParam, 120 per notch. The int16_t cast
        // keeps the sign: 0xFF88 becomes -120 and gives -1 notch, while 0x00F0 is 240 and gives 2.
        int notches = static_cast<int16_t>((wParam >> 16) & 0xFFFF) / 120;
        if (notches > 0) {
            mouse.wheelUpCount += notches;
        } else if (notches < 0) {
            mouse.wheelDownCount += -notches;
        }
        break;
    }
    default: break;
    }
    return 1;
}

void Mouse_Poll() {
    if (!mouse.present) {
        return;
    }
    PlatMouseState state;
    int32_t result = Plat_MouseGetState(&state);
    if (result != DI_OK) {
        // A failed read leads to one attempt to acquire the device again. If that fails too, the
        // step passes without movement and the next poll tries again; a read that fails right
        // after a successful acquire is fatal.
        if (Plat_MouseAcquire() != DI_OK) {
            // Buttons and counts stay as they are, but the last step's
            // movement must not repeat in every step until the mouse is back.
            mouse.x = 0.0f;
            mouse.y = 0.0f;
            return;
        }
        result = Plat_MouseGetState(&state);
        if (result != DI_OK) {
            PC_Fatal("Failed get mouse state: %s", DirectInput_GetErrorName(result));
        }
    }
    // Movement replaces the last step's value instead of adding to it, scaled so that 255 device
    // units make 1.0; 51 units give 0.2.
    mouse.x = static_cast<float>(state.lX) * (1.0f / 255.0f);
    mouse.y = static_cast<float>(state.lY) * (1.0f / 255.0f);
    // Movement comes from the device in both modes, but here the window messages have already
    // counted buttons and wheel.
    if (App_GetState()->windowInput) {
        return;
    }
    for (int i = 0; i < MOUSE_BUTTONS; i++) {
        uint8_t pressed = state.rgbButtons[i] != 0 ? 1 : 0;
        // The old state must be saved before it is overwritten, because the comparison below
        // counts only changes: a button held over many polls adds a single press.
        mouse.previousPressed[i] = mouse.currentPressed[i];
        mouse.currentPressed[i] = pressed;
        if (!mouse.previousPressed[i] && pressed) {
            mouse.pressCount[i]++;
        } else if (mouse.previousPressed[i] && !pressed) {
            mouse.releaseCount[i]++;
        }
    }
    // Only the sign of lZ matters here, so each poll adds at most one wheel step.
    if (state.lZ > 0) {
        mouse.wheelUpCount++;
    } else if (state.lZ < 0) {
        mouse.wheelDownCount++;
    }
}

/*
Mouse_UpdateButtons: turns the counts into the mask of this step. A press
whose release has also come clears the bit only once it has shown for a
step, so no click is lost between two polls.
*/
void Mouse_UpdateButtons() {
    uint32_t old = mouse.buttonMask;
    uint32_t mask = old;
    for (int i = 0; i < MOUSE_BUTTONS; i++) {
        uint32_t bit = 1u << i;
        if (mouse.pressCount[i] > 0) {
            // For a click with one press and one release already counted, the first step finds the
            // old bit clear and sets it, leaving both counts at 1; the next step finds it set,
            // takes both down to 0 and clears it. A held button keeps its press count, and so its
            // bit, until a release arrives.
            if ((old & bit) != 0 && mouse.releaseCount[i] > 0) {
                mouse.pressCount[i]--;
                mouse.releaseCount[i]--;
                mask &= ~bit;
            } else {
                mask |= bit;
            }
        } else {
            // A release with no matching press is dropped here, so it cannot cut short a later
            // press.
            if (mouse.releaseCount[i] > 0) {
                mouse.releaseCount[i]--;
            }
            mask &= ~bit;
        }
    }
    // Wheel bits have no release, so they are cleared each step and set again while counts remain:
    // three notches up show in three successive steps.
    mask &= ~(MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN);
    if (mouse.wheelUpCount > 0) {
        mask |= MOUSE_WHEEL_UP;
        mouse.wheelUpCount--;
    }
    if (mouse.wheelDownCount > 0) {
        mask |= MOUSE_WHEEL_DOWN;
        mouse.wheelDownCount--;
    }
    mouse.buttonMask = mask;
}

char* Mouse_GetButtonName(char* out, uint32_t buttonFlag, int length) {
    uint32_t offset;
    // The flag must be exactly one bit of buttonMask; bit i maps to the state offset of button i.
    switch (buttonFlag) {
    case 0x01: offset = MOUSEOFS_BUTTON0 + 0; break;
    case 0x02: offset = MOUSEOFS_BUTTON0 + 1; break;
    case 0x04: offset = MOUSEOFS_BUTTON0 + 2; break;
    case 0x08: offset = MOUSEOFS_BUTTON0 + 3; break;
    case 0x10: offset = MOUSEOFS_BUTTON0 + 4; break;
    case 0x20: offset = MOUSEOFS_BUTTON0 + 5; break;
    case 0x40: offset = MOUSEOFS_BUTTON0 + 6; break;
    case 0x80: offset = MOUSEOFS_BUTTON0 + 7; break;
    case MOUSE_WHEEL_UP:
    case MOUSE_WHEEL_DOWN: offset = MOUSEOFS_Z; break;
    // No offset is set on this path, so the code below relies on PC_Fatal not returning.
    default: PC_Fatal("Unknown button");
    }
    Input_GetDeviceObjectName(INPUT_DEVICE_MOUSE, out, offset, length);
    // Both wheel directions share the Z offset and the name "Wheel", so a suffix tells them apart:
    // "Wheel +" or "Wheel -". It is cut to the room left in the buffer.
    if (buttonFlag == MOUSE_WHEEL_UP || buttonFlag == MOUSE_WHEEL_DOWN) {
        size_t used = std::strlen(out);
        if (length > 0 && used < static_cast<size_t>(length)) {
            std::snprintf(out + used, static_cast<size_t>(length) - used, "%s",
                          buttonFlag == MOUSE_WHEEL_UP ? " +" : " -");
        }
    }
    return out;
}

/*
Input_GetDeviceObjectName: the name of a device object by its offset in the
device's state, cut to `length` characters with the terminator; an empty
text for an object the device does not have.
*/
char* Input_GetDeviceObjectName(int32_t device, char* out, uint32_t offset, int length) {
    // Indexed by button number, so it needs an entry for each of the MOUSE_BUTTONS offsets
    // accepted below.
    static constexpr const char* mouseNames[] = {
        "Left Button", "Right Button", "Middle Button", "Button 4",
        "Button 5",    "Button 6",     "Button 7",      "Button 8",
    };
    const char* name = "";
    if (device == INPUT_DEVICE_MOUSE) {
        if (offset == MOUSEOFS_X) {
            name = "X Axis";
        } else if (offset == MOUSEOFS_Y) {
            name = "Y Axis";
        } else if (offset == MOUSEOFS_Z) {
            name = "Wheel";
        } else if (offset >= MOUSEOFS_BUTTON0 && offset < MOUSEOFS_BUTTON0 + MOUSE_BUTTONS) {
            name = mouseNames[offset - MOUSEOFS_BUTTON0];
        }
    }
    // With a length of zero or less, out is returned untouched.
    if (length > 0) {
        std::snprintf(out, static_cast<size_t>(length), "%s", name);
    }
    return out;
}

const char* DirectInput_GetErrorName(int32_t code) {
    struct ErrorName {
        int32_t code;
        const char* name;
    };
    static constexpr ErrorName names[] = {
        {DIERR_UNSUPPORTED, "DIERR_UNSUPPORTED"},
        {DIERR_NOINTERFACE, "DIERR_NOINTERFACE"},
        {DIERR_GENERIC, "DIERR_GENERIC"},
        {DIERR_NOAGGREGATION, "DIERR_NOAGGREGATION"},
        {DIERR_DEVICENOTREG, "DIERR_DEVICENOTREG"},
        {DIERR_INSUFFICIENTPRIVS, "DIERR_INSUFFICIENTPRIVS"},
        {DIERR_DEVICEFULL, "DIERR_DEVICEFULL"},
        {DIERR_MOREDATA, "DIERR_MOREDATA"},
        {DIERR_NOTDOWNLOADED, "DIERR_NOTDOWNLOADED"},
        {DIERR_HASEFFECTS, "DIERR_HASEFFECTS"},
        {DIERR_NOTEXCLUSIVEACQUIRED, "DIERR_NOTEXCLUSIVEACQUIRED"},
        {DIERR_INCOMPLETEEFFECT, "DIERR_INCOMPLETEEFFECT"},
        {DIERR_NOTBUFFERED, "DIERR_NOTBUFFERED"},
        {DIERR_EFFECTPLAYING, "DIERR_EFFECTPLAYING"},
        {DIERR_UNPLUGGED, "DIERR_UNPLUGGED"},
        {DIERR_REPORTFULL, "DIERR_REPORTFULL"},
        {DIERR_NOTFOUND, "DIERR_NOTFOUND"},
        {DIERR_OTHERAPPHASPRIO, "DIERR_OTHERAPPHASPRIO"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {DIERR_OUTOFMEMORY, "DIERR_OUTOFMEMORY"},
        {DIERR_NOTINITIALIZED, "DIERR_NOTINITIALIZED"},
        {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
        {DIERR_INVALIDPARAM, "DIERR_INVALIDPARAM"},
        {DIERR_BADDRIVERVER, "DIERR_BADDRIVERVER"},
        {DIERR_ACQUIRED, "DIERR_ACQUIRED"},
        {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERSION"},
        {DIERR_BETADIRECTINPUTVERSION, "DIERR_BETADIRECTINPUTVERSION"},
        {DIERR_ALREADYINITIALIZED, "DIERR_ALREADYINITIALIZED"},
    };
    // The result points to a constant string, which the caller must not free; Mouse_Poll puts it
    // in its fatal message.
    for (const ErrorName& entry : names) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "Unknown error";
}
