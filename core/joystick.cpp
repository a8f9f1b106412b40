// Joysticks: up to four, each with its current and previous state and an
// information record (stick and twist as -1..1, sliders, and a button mask
// with the stick directions in the low four bits).
#include <cstring>

#include "core/app.h"
#include "core/input.h"
#include "core/pc_error.h"

namespace {
// Opens the attached joysticks into a fixed table, polls them and turns their raw states into the
// records that the input ports read. Enumeration fills the slots from the front, and a device
// dropped later leaves its slot in place, so the others keep their index. Slot 0's present flag
// decides whether polling happens at all. The axis table and the dead zone are shared by all
// slots. Initialisation must come before polling, and the dead zone may be set before or after it.
struct Joystick {
    PlatJoystick* device;
    int buttonCount;            // the capabilities' button count
    PlatJoyState state;
    PlatJoyState previous;
    JoystickInfo info;
};
// One table serves all devices: an axis that one device lacks is also skipped for those enumerated
// after it, until Joystick_InitAll enables it again.
struct JoystickAxis {
    uint32_t offset;
    int32_t enabled;
};

Joystick joysticks[INPUT_MAX_JOYSTICKS];
int joystick_count;
// In units of 1/10000 of the range. Joystick_InitAll does not reset it, so a value set earlier
// applies to the devices it opens.
int32_t joystick_deadZone;
JoystickAxis joystick_axes[INPUT_JOYSTICK_AXES] = {
    {JOYOFS_RX, 1}, {JOYOFS_RY, 1}, {JOYOFS_RZ, 1},      {JOYOFS_X, 1},
    {JOYOFS_Y, 1},  {JOYOFS_Z, 1},  {JOYOFS_SLIDER0, 1}, {JOYOFS_SLIDER1, 1},
};
}  // namespace

// Closes the device; a joystick without one reads all zero.
static void Joystick_Drop(Joystick& j) {
    Plat_JoystickClose(j.device);
    j.device = nullptr;
    // A slot still within the count is read by the next Joystick_Poll, which turns these zeros
    // into an empty mask and centred axes.
    std::memset(&j.state, 0, sizeof(j.state));
    std::memset(&j.previous, 0, sizeof(j.previous));
}

/*
Joystick_OnEnumDevice: sets up the joystick in the slot at the current
count. The tables hold four: enumeration stops there, and a fifth device is
left alone. A device that refuses a setting is skipped without taking the
slot, so the next one takes its place.
*/
static bool Joystick_OnEnumDevice(int deviceIndex, void*) {
    if (joystick_count >= INPUT_MAX_JOYSTICKS) {
        return false;
    }
    Joystick& j = joysticks[joystick_count];
    j.device = Plat_JoystickOpen(deviceIndex);
    if (j.device == nullptr) {
        PC_Fatal("Failed to create device.");
    }
    for (JoystickAxis& axis : joystick_axes) {
        if (!axis.enabled) {
            continue;
        }
        // Joystick_Poll divides by 128 to get -1..1, so this range and that divisor must change
        // together.
        int32_t result = Plat_JoystickSetRange(j.device, axis.offset, -128, 128);
        if (result == DIERR_NOTFOUND) {
            axis.enabled = 0;
        } else if (result != DI_OK) {
            Joystick_Drop(j);
            return true;
        }
    }
    // Neither of these two calls can cost the device its slot, unlike the range above and the dead
    // zone below.
    Plat_JoystickSetAutoCenter(j.device, 1);
    Plat_JoystickSetSaturation(j.device, 10000);
    // A second pass, so that axes found missing above are already off and a refusal here is a real
    // one.
    for (const JoystickAxis& axis : joystick_axes) {
        if (axis.enabled && Plat_JoystickSetDeadZone(j.device, axis.offset, joystick_deadZone) != DI_OK) {
            Joystick_Drop(j);
            return true;
        }
    }
    // Counted only once every setting is accepted; until then the slot is free for the next
    // device.
    joystick_count++;
    return true;
}

void Joystick_InitAll() {
    for (Joystick& j : joysticks) {
        // Devices from an earlier initialisation are closed first, as the memset would lose their
        // pointers.
        if (j.device != nullptr) {
            Joystick_Drop(j);
        }
        std::memset(&j, 0, sizeof(j));
    }
    joystick_count = 0;
    for (JoystickAxis& axis : joystick_axes) {
        axis.enabled = 1;
    }
    if (App_GetState()->dedicatedServer) {
        joysticks[0].info.present = 0;
        return;
    }
    Plat_JoystickEnumerate(Joystick_OnEnumDevice, nullptr);
    for (int i = 0; i < joystick_count; i++) {
        Joystick& j = joysticks[i];
        Plat_JoystickAcquire(j.device);
        // Has to precede Joystick_ResetInfo, which copies the count into the information record.
        j.buttonCount = Plat_JoystickGetButtonCount(j.device);
        if (j.buttonCount < 0) {
            PC_Fatal("Could not get capabilities for one or more joysticks .");
        }
        Joystick_ResetInfo(i);
    }
}

void Joystick_ReleaseAll() {
    for (Joystick& j : joysticks) {
        if (j.device != nullptr) {
            Plat_JoystickUnacquire(j.device);
            Joystick_Drop(j);
        }
    }
    joystick_count = 0;
}

void Joystick_Poll() {
    // Slots fill from 0, so an empty first slot means there are no joysticks, as on a dedicated
    // server.
    if (!joysticks[0].info.present) {
        return;
    }
    for (Joystick& j : joysticks) {
        if (j.device == nullptr) {
            continue;
        }
        j.previous = j.state;
        Plat_JoystickPoll(j.device);
        int32_t result = Plat_JoystickGetState(j.device, &j.state);
        if (result != DI_OK) {
            // The device is acquired again but not read again, so its buttons look released for
            // this poll and return with the next successful read.
            if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
                Plat_JoystickAcquire(j.device);
            }
            std::memset(&j.state, 0, sizeof(j.state));
        }
    }
    for (int i = 0; i < joystick_count; i++) {
        Joystick& j = joysticks[i];
        JoystickInfo& info = j.info;
        info.previousMask = info.buttonMask;
        uint32_t mask = 0;
        // Buttons 28 to 31 have no bit left in the mask and are not shown.
        for (int b = 0; b < JOYSTICK_MASK_BUTTONS; b++) {
            if (j.state.rgbButtons[b] & 0x80) {
                // Button 0 becomes 0x10 and button 27 the top bit. With the stick left of centre
                // and button 2 down the mask is 0x41.
                mask |= 1u << (4 + b);
            }
        }
        if (info.stickDirections) {
            if (j.state.lX < 0) mask |= 1u;
            if (j.state.lX > 0) mask |= 2u;
            if (j.state.lY < 0) mask |= 4u;
            if (j.state.lY > 0) mask |= 8u;
        }
        // Holds the mask at zero until a poll finds nothing pressed, stick directions included if
        // they are on. A button held through a menu change is thus ignored until let go; the axes
        // are not held back.
        if (info.waitForRelease) {
            if (mask == 0) {
                info.waitForRelease = 0;
            }
            mask = 0;
        }
        info.buttonMask = mask;
        info.x = static_cast<float>(j.state.lX) / 128.0f;
        info.y = static_cast<float>(j.state.lY) / 128.0f;
        float twist = static_cast<float>(j.state.lRz) / 128.0f;
        // Splits the signed twist into two values that are never negative: a raw -64 gives
        // twistDown 0.5 and twistUp 0.
        if (twist > 0.0f) {
            info.twistUp = twist;
            info.twistDown = 0.0f;
        } else {
            info.twistDown = -twist;
            info.twistUp = 0.0f;
        }
        // Not divided by 128, unlike the stick and the twist.
        info.slider0 = static_cast<float>(j.state.rglSlider[0]);
        info.slider1 = static_cast<float>(j.state.rglSlider[1]);
    }
}

bool Joystick_Acquire(int index) {
    if (index < 0 || index >= INPUT_MAX_JOYSTICKS || !joysticks[0].info.present ||
        joysticks[index].device == nullptr) {
        return false;
    }
    return Plat_JoystickAcquire(joysticks[index].device) == DI_OK;
}

// Refreshes only these three fields; the masks, the axes and a pending wait for release are kept.
void Joystick_ResetInfo(int index) {
    if (index < 0 || index >= INPUT_MAX_JOYSTICKS) {
        return;
    }
    Joystick& j = joysticks[index];
    j.info.present = j.device != nullptr ? 1 : 0;
    j.info.stickDirections = 1;
    j.info.buttonCount = static_cast<uint8_t>(j.buttonCount);
}

// Joystick_InitAll turns the directions back on for each joystick it finds, so switching them off
// has to follow it.
void Joystick_SetStickDirections(int flag) {
    for (Joystick& j : joysticks) {
        j.info.stickDirections = static_cast<uint8_t>(flag);
    }
}

void Joystick_SetDeadZone(float percent) {
    // 5 percent becomes 500. Stored even with no device open, for later enumeration.
    joystick_deadZone = static_cast<int32_t>(percent * 10000.0f * 0.01f);
    for (Joystick& j : joysticks) {
        if (j.device == nullptr) {
            continue;
        }
        for (const JoystickAxis& axis : joystick_axes) {
            if (axis.enabled && Plat_JoystickSetDeadZone(j.device, axis.offset, joystick_deadZone) != DI_OK) {
                Plat_JoystickUnacquire(j.device);
                Joystick_Drop(j);
                // The device is closed and null now, so the remaining axes must not be tried. The
                // count stays the same.
                break;
            }
        }
    }
}

// Each joystick ends its own wait in Joystick_Poll, at the first poll where its mask is empty.
void Joystick_WaitForReleaseAll() {
    for (Joystick& j : joysticks) {
        j.info.waitForRelease = 1;
    }
}

const PlatJoyState* Joystick_GetState(int index) {
    return (index >= 0 && index < INPUT_MAX_JOYSTICKS) ? &joysticks[index].state : nullptr;
}

const PlatJoyState* Joystick_GetPreviousState(int index) {
    return (index >= 0 && index < INPUT_MAX_JOYSTICKS) ? &joysticks[index].previous : nullptr;
}

// Slots filled by enumeration, including any whose device was dropped since.
int Joystick_GetCount() { return joystick_count; }

// Points at the live record, which Joystick_Poll rewrites in place; null only for an index outside
// the table.
JoystickInfo* Joystick_GetInfo(int index) {
    return (index >= 0 && index < INPUT_MAX_JOYSTICKS) ? &joysticks[index].info : nullptr;
}

bool Joystick_IsAxisEnabled(uint32_t offset) {
    for (const JoystickAxis& axis : joystick_axes) {
        if (axis.offset == offset) {
            return axis.enabled != 0;
        }
    }
    // An offset that is not in the table counts as disabled.
    return false;
}
