// Input layer over SDL: an event watch keeps the keyboard and mouse states as
// events arrive (so they are current whoever pumps the events), joysticks are
// read through SDL's joystick interface with our own range, dead zone and
// saturation. Acquisition follows the window's input focus.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/input.h"

namespace {
bool input_open;
bool input_joysticks;   // the joystick subsystem started
bool input_hasFocus = true;
// Counts focus losses: a joystick acquired before the latest loss is lost.
uint32_t input_focusLosses;

// Keyboard
bool keyboard_acquired;
uint8_t keyboard_keys[256];
// Keys pressed since the last state read (0x80): a tap within one read still reads down once.
uint8_t keyboard_pressed[256];

// Mouse
bool mouse_open;
bool mouse_exclusive;
bool mouse_acquired;
int32_t mouse_dx, mouse_dy, mouse_dz;
uint8_t mouse_buttons[8];
}  // namespace

struct PlatJoystick {
    SDL_Joystick* joystick;
    SDL_JoystickID id;
    bool acquired;
    uint32_t acquiredAt;      // focus losses counted when acquired
    int32_t minimum[8];
    int32_t maximum[8];
    int32_t deadZone[8];
    int32_t saturation;
};

// DirectInput button order (left, right, middle, X1, X2, ...) of an SDL button.
static int Input_MouseButtonIndex(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return button >= 6 && button <= 8 ? button - 1 : -1;
    }
}

/*
Input_Watch: sees every event as it is queued (also events pushed by
SDL_PushEvent), and keeps the device states from them.
*/
static int SDLCALL Input_Watch(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        uint8_t dik = Plat_ScancodeToDIK(event->key.keysym.scancode);
        if (dik != 0) {
            keyboard_keys[dik] = event->type == SDL_KEYDOWN ? 0x80 : 0;
            if (event->type == SDL_KEYDOWN) keyboard_pressed[dik] = 0x80;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (event->motion.which != SDL_TOUCH_MOUSEID) {
            mouse_dx += event->motion.xrel;
            mouse_dy += event->motion.yrel;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int index = Input_MouseButtonIndex(event->button.button);
        if (index >= 0) {
            mouse_buttons[index] = event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t notches = event->wheel.y;
        if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
            notches = -notches;
        }
        mouse_dz += notches * 120;
        break;
    }
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Foreground devices are lost with the focus.
            input_hasFocus = false;
            input_focusLosses++;
            keyboard_acquired = false;
            std::memset(keyboard_keys, 0, sizeof(keyboard_keys));
            std::memset(keyboard_pressed, 0, sizeof(keyboard_pressed));
            Plat_MouseUnacquire();
        } else if (event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            input_hasFocus = true;
        }
        break;
    default:
        break;
    }
    return 1;
}

bool Plat_InputOpen(char* error, size_t errorSize) {
    if (input_open) {
        return true;
    }
    // The program handles its own quit signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        std::snprintf(error, errorSize, "%s", SDL_GetError());
        return false;
    }
    // Without joystick support the program runs with keyboard and mouse.
    input_joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
    std::memset(keyboard_keys, 0, sizeof(keyboard_keys));
    std::memset(keyboard_pressed, 0, sizeof(keyboard_pressed));
    std::memset(mouse_buttons, 0, sizeof(mouse_buttons));
    mouse_dx = mouse_dy = mouse_dz = 0;
    keyboard_acquired = false;
    input_hasFocus = true;
    SDL_AddEventWatch(Input_Watch, nullptr);
    input_open = true;
    return true;
}

void Plat_InputClose() {
    if (!input_open) {
        return;
    }
    Plat_MouseClose();
    SDL_DelEventWatch(Input_Watch, nullptr);
    if (input_joysticks) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        input_joysticks = false;
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    keyboard_acquired = false;
    input_open = false;
}

// ---------------------------------------------------------------------------
// Keyboard

int32_t Plat_KeyboardAcquire() {
    if (!input_open) {
        return DIERR_NOTINITIALIZED;
    }
    if (!input_hasFocus) {
        return DIERR_OTHERAPPHASPRIO;
    }
    keyboard_acquired = true;
    return DI_OK;
}

void Plat_KeyboardUnacquire() { keyboard_acquired = false; }

int32_t Plat_KeyboardGetState(uint8_t keys[256]) {
    if (!keyboard_acquired) {
        return DIERR_NOTACQUIRED;
    }
    for (int code = 0; code < 256; code++) keys[code] = uint8_t(keyboard_keys[code] | keyboard_pressed[code]);
    std::memset(keyboard_pressed, 0, sizeof(keyboard_pressed));
    return DI_OK;
}

// ---------------------------------------------------------------------------
// Mouse

int32_t Plat_MouseOpen(int exclusive, int* buttonCount) {
    if (!input_open) {
        return DIERR_NOTINITIALIZED;
    }
    mouse_open = true;
    mouse_exclusive = exclusive != 0;
    mouse_acquired = false;
    mouse_dx = mouse_dy = mouse_dz = 0;
    std::memset(mouse_buttons, 0, sizeof(mouse_buttons));
    // SDL reports up to five buttons by name; the state has room for eight.
    *buttonCount = 8;
    return DI_OK;
}

void Plat_MouseClose() {
    Plat_MouseUnacquire();
    mouse_open = false;
}

int32_t Plat_MouseAcquire() {
    if (!mouse_open) {
        return DIERR_NOTINITIALIZED;
    }
    if (!input_hasFocus) {
        return DIERR_OTHERAPPHASPRIO;
    }
    if (!mouse_acquired && mouse_exclusive && SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetKeyboardFocus() != nullptr) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
    }
    if (!mouse_acquired) {
        // Movement from before the acquisition is not reported.
        mouse_dx = mouse_dy = mouse_dz = 0;
    }
    mouse_acquired = true;
    return DI_OK;
}

void Plat_MouseUnacquire() {
    if (mouse_acquired && mouse_exclusive && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    mouse_acquired = false;
}

int32_t Plat_MouseGetState(PlatMouseState* state) {
    if (!mouse_acquired) {
        return DIERR_NOTACQUIRED;
    }
    state->lX = mouse_dx;
    state->lY = mouse_dy;
    state->lZ = mouse_dz;
    std::memcpy(state->rgbButtons, mouse_buttons, sizeof(mouse_buttons));
    mouse_dx = mouse_dy = mouse_dz = 0;
    return DI_OK;
}

// ---------------------------------------------------------------------------
// Joysticks

void Plat_JoystickEnumerate(bool (*device)(int deviceIndex, void* user), void* user) {
    if (!input_open || !input_joysticks) {
        return;
    }
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (!device(i, user)) {
            return;
        }
    }
}

PlatJoystick* Plat_JoystickOpen(int deviceIndex) {
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) {
        return nullptr;
    }
    PlatJoystick* j = new PlatJoystick{};
    j->joystick = joystick;
    j->id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < 8; i++) {
        j->minimum[i] = -32768;
        j->maximum[i] = 32767;
    }
    j->saturation = 10000;
    return j;
}

void Plat_JoystickClose(PlatJoystick* joystick) {
    if (joystick == nullptr) {
        return;
    }
    SDL_JoystickClose(joystick->joystick);
    delete joystick;
}

int Plat_JoystickGetButtonCount(PlatJoystick* joystick) { return SDL_JoystickNumButtons(joystick->joystick); }

const char* Plat_JoystickGetName(PlatJoystick* joystick) {
    const char* name = SDL_JoystickName(joystick->joystick);
    return name != nullptr ? name : "";
}

// The axis slot of a byte offset: SDL axes 0-7 are X, Y, Z, Rx, Ry, Rz and the two sliders.
static int Input_AxisIndex(PlatJoystick* joystick, uint32_t offset) {
    if (offset % 4 != 0 || offset / 4 >= 8) {
        return -1;
    }
    int index = static_cast<int>(offset / 4);
    return index < SDL_JoystickNumAxes(joystick->joystick) ? index : -1;
}

int32_t Plat_JoystickSetRange(PlatJoystick* joystick, uint32_t offset, int32_t minimum, int32_t maximum) {
    int index = Input_AxisIndex(joystick, offset);
    if (index < 0) {
        return DIERR_NOTFOUND;
    }
    if (minimum >= maximum) {
        return DIERR_INVALIDPARAM;
    }
    joystick->minimum[index] = minimum;
    joystick->maximum[index] = maximum;
    return DI_OK;
}

int32_t Plat_JoystickSetDeadZone(PlatJoystick* joystick, uint32_t offset, int32_t deadZone) {
    int index = Input_AxisIndex(joystick, offset);
    if (index < 0) {
        return DIERR_NOTFOUND;
    }
    if (deadZone < 0 || deadZone > 10000) {
        return DIERR_INVALIDPARAM;
    }
    joystick->deadZone[index] = deadZone;
    return DI_OK;
}

int32_t Plat_JoystickSetSaturation(PlatJoystick* joystick, int32_t saturation) {
    if (saturation < 0 || saturation > 10000) {
        return DIERR_INVALIDPARAM;
    }
    joystick->saturation = saturation;
    return DI_OK;
}

// There is no force feedback centring here; the setting is accepted.
int32_t Plat_JoystickSetAutoCenter(PlatJoystick*, int) { return DI_OK; }

int32_t Plat_JoystickAcquire(PlatJoystick* joystick) {
    if (!SDL_JoystickGetAttached(joystick->joystick)) {
        return DIERR_UNPLUGGED;
    }
    if (!input_hasFocus) {
        return DIERR_OTHERAPPHASPRIO;
    }
    joystick->acquired = true;
    joystick->acquiredAt = input_focusLosses;
    return DI_OK;
}

void Plat_JoystickUnacquire(PlatJoystick* joystick) { joystick->acquired = false; }

int32_t Plat_JoystickPoll(PlatJoystick* joystick) {
    if (!joystick->acquired) {
        return DIERR_NOTACQUIRED;
    }
    SDL_JoystickUpdate();
    return DI_OK;
}

/*
Input_ScaleAxis: an SDL axis value into the axis's range, with the dead
zone around the centre and the saturation at both ends (both in 1/10000 of
the half range): |v| <= dead zone reads the centre, |v| >= saturation reads
the end, and between them the values spread linearly over the whole range.
*/
static int32_t Input_ScaleAxis(const PlatJoystick* joystick, int index, int16_t raw) {
    double v = raw < 0 ? raw / 32768.0 : raw / 32767.0;
    double magnitude = std::fabs(v) * 10000.0;
    double dead = joystick->deadZone[index];
    double saturation = joystick->saturation;
    double scaled;
    if (magnitude <= dead) {
        scaled = 0.0;
    } else if (magnitude >= saturation || saturation <= dead) {
        scaled = 1.0;
    } else {
        scaled = (magnitude - dead) / (saturation - dead);
    }
    double centre = (static_cast<double>(joystick->minimum[index]) + joystick->maximum[index]) / 2.0;
    double half = (static_cast<double>(joystick->maximum[index]) - joystick->minimum[index]) / 2.0;
    return static_cast<int32_t>(centre + (v < 0 ? -scaled : scaled) * half);
}

int32_t Plat_JoystickGetState(PlatJoystick* joystick, PlatJoyState* state) {
    if (!joystick->acquired) {
        return DIERR_NOTACQUIRED;
    }
    if (joystick->acquiredAt != input_focusLosses || !SDL_JoystickGetAttached(joystick->joystick)) {
        joystick->acquired = false;
        return DIERR_INPUTLOST;
    }
    std::memset(state, 0, sizeof(*state));
    int32_t* axes[8] = {&state->lX,  &state->lY,  &state->lZ,           &state->lRx,
                        &state->lRy, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    int axisCount = SDL_JoystickNumAxes(joystick->joystick);
    for (int i = 0; i < 8 && i < axisCount; i++) {
        *axes[i] = Input_ScaleAxis(joystick, i, SDL_JoystickGetAxis(joystick->joystick, i));
    }
    int hatCount = SDL_JoystickNumHats(joystick->joystick);
    for (int i = 0; i < 4; i++) {
        uint32_t pov = 0xFFFFFFFFu;
        if (i < hatCount) {
            switch (SDL_JoystickGetHat(joystick->joystick, i)) {
            case SDL_HAT_UP: pov = 0; break;
            case SDL_HAT_RIGHTUP: pov = 4500; break;
            case SDL_HAT_RIGHT: pov = 9000; break;
            case SDL_HAT_RIGHTDOWN: pov = 13500; break;
            case SDL_HAT_DOWN: pov = 18000; break;
            case SDL_HAT_LEFTDOWN: pov = 22500; break;
            case SDL_HAT_LEFT: pov = 27000; break;
            case SDL_HAT_LEFTUP: pov = 31500; break;
            default: break;
            }
        }
        state->rgdwPOV[i] = pov;
    }
    int buttonCount = SDL_JoystickNumButtons(joystick->joystick);
    for (int i = 0; i < 32 && i < buttonCount; i++) {
        state->rgbButtons[i] = SDL_JoystickGetButton(joystick->joystick, i) ? 0x80 : 0;
    }
    return DI_OK;
}
