// Input ports and the `InputPort` task type.
#include "core/inputport.h"

#include <cstring>

#include "core/input.h"
#include "core/qtask.h"

// Each run of the task polls the devices, then walks the port slots and updates those marked
// defined. For each, the slot's callback writes the current button words and axis values, and the
// code around it derives the newly pressed words and hold counters. The callback is given only the
// state, so the slot table and the current port number carry everything else and must be set up
// before the call. Defining a port fills its slot but does not switch it on; that takes the
// separate defined flag.
uint16_t InputPort_Type = QTASK_TYPE_UNDEFINED;

static InputPortSlot inputport_slots[INPUTPORT_COUNT];
// The port whose callback is running; the default update finds its slot by it.
static int inputport_current;

// Must run before InputPort_CreateTask, which needs the type number made here. Only the defined
// flags are cleared, so a port set up earlier has to be marked defined again.
void InputPort_Register() {
    InputPort_Type = TaskType_Create(0, sizeof(QTask), "InputPort", QTask_GetTypeID());
    TaskType_SetHandler(InputPort_Type, QTASK_EVENT_RUN, InputPort_Run);
    for (InputPortSlot& slot : inputport_slots) {
        slot.defined = 0;
    }
}

void InputPort_Unregister() {
    TaskType_DeleteAndClear(&InputPort_Type);
}

QTask* InputPort_CreateTask(QTask* parent) { return Task_Create(InputPort_Type, parent, nullptr); }

// Clearing the flag freezes a port and does not reset it: InputPort_GetState still returns the
// last buttons and axes.
void InputPort_SetDefined(int port, int flag) {
    if (port >= 0 && port < INPUTPORT_COUNT) {
        inputport_slots[port].defined = flag;
    }
}

int InputPort_IsDefined(int port) { return (port >= 0 && port < INPUTPORT_COUNT) ? inputport_slots[port].defined : 0; }

InputPortState* InputPort_GetState(int port) {
    return (port >= 0 && port < INPUTPORT_COUNT) ? &inputport_slots[port].state : nullptr;
}

InputPortSlot* InputPort_GetSlot(int port) {
    return (port >= 0 && port < INPUTPORT_COUNT) ? &inputport_slots[port] : nullptr;
}

/*
InputPort_DefinePort: fills a slot and clears its state. The second axis is
limited by the first axis's maximum, so the second maximum is not kept; the
third and fourth triples are stored only. The defined flag is left alone.
*/
void InputPort_DefinePort(int port, int bindingCount, const InputBinding* bindings, int analogueSource,
                          float maximum1, float ramp1, float decay1, float maximum2, float ramp2, float decay2,
                          float maximum3, float ramp3, float decay3, float maximum4, float ramp4, float decay4) {
    if (port < 0 || port >= INPUTPORT_COUNT) {
        return;
    }
    InputPortSlot& slot = inputport_slots[port];
    // A count of 0 for a null array or a negative count keeps the update loop from touching the
    // pointer.
    slot.bindingCount = bindings != nullptr && bindingCount > 0 ? bindingCount : 0;
    // The array is not copied, so it must live as long as the slot can be updated with it.
    slot.bindings = bindings;
    slot.analogueSource = analogueSource;
    slot.axisMaximum[0] = maximum1;
    slot.axisRamp[0] = ramp1;
    slot.axisDecay[0] = decay1;
    (void)maximum2;
    slot.axisRamp[1] = ramp2;
    slot.axisDecay[1] = decay2;
    slot.axisMaximum[2] = maximum3;
    slot.axisRamp[2] = ramp3;
    slot.axisDecay[2] = decay3;
    slot.axisMaximum[3] = maximum4;
    slot.axisRamp[3] = ramp4;
    slot.axisDecay[3] = decay4;
    slot.axisOffset[0] = 0.0f;
    slot.axisOffset[1] = 0.0f;
    slot.axisOffset[2] = 0.0f;
    // With the previous words cleared too, a key held down across this call counts as newly
    // pressed at the next update.
    std::memset(&slot.state, 0, sizeof(slot.state));
    // Replaces whatever callback the slot had, so a custom one must be set after this call.
    slot.callback = InputPort_DefaultUpdate;
}

void InputPort_UpdateAllButtons(QTask* task) {
    for (int port = 0; port < INPUTPORT_COUNT; port++) {
        if (inputport_slots[port].defined) {
            // Set before the call, because InputPort_UpdateButtons takes the callback from this
            // slot and the default update takes its bindings and joystick number from it.
            inputport_current = port;
            InputPort_UpdateButtons(&inputport_slots[port].state, task);
        }
    }
}

void InputPort_Run(QTask* task, void* data) {
    Keyboard_Poll();
    Mouse_Poll();
    Mouse_UpdateButtons();
    Joystick_Poll();
    InputPort_UpdateAllButtons(task);
}

void InputPort_UpdateButtons(InputPortState* state, QTask* task) {
    // Saved first, since the callback overwrites the current words. Without a callback the words
    // stay as they are: nothing is new and the counters of set bits go on rising.
    state->previousFlags = state->flags;
    state->previousBits = state->bits;
    InputPortCallback callback = inputport_slots[inputport_current].callback;
    if (callback != nullptr) {
        callback(state, task);
    }
    // Keeps the bits that are set now and were clear before: previous 0x11 and current 0x30 give
    // 0x20, as 0x10 was already held.
    state->newFlags = state->flags & ~state->previousFlags;
    state->newBits = state->bits & ~state->previousBits;
    // Counters 0 to 31 follow flags and 32 to 63 follow bits, so bit 2 of bits drives counter 34.
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32.
    uint64_t word = static_cast<uint64_t>(state->flags) | (static_cast<uint64_t>(state->bits) << 32);
    for (int i = 0; i < INPUTPORT_HOLD_COUNTERS; i++) {
        if ((word >> i) & 1u) {
            state->holdCounters[i] = static_cast<uint16_t>(state->holdCounters[i] + 1);
        } else {
            state->holdCounters[i] = 0;
        }
    }
}

// Moves v toward t by s without passing it.
static float InputPort_MoveToward(float v, float t, float s) {
    if (v < t) {
        v += s;
        // A step from 0.9 by 0.25 toward 1 reaches 1.15 and is cut to 1; without the cut a decay
        // toward 0 would swing from side to side.
        if (v > t) {
            v = t;
        }
    } else if (v > t) {
        v -= s;
        if (v < t) {
            v = t;
        }
    }
    return v;
}

static float InputPort_Limit(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

/*
InputPort_BindingActive: a keyboard binding while its key is down; a
joystick or mouse binding while the device's button mask shares a bit with
the code. A scan code outside the key array never activates (bindings come
from the players' profiles).
*/
static bool InputPort_BindingActive(const InputBinding& binding, int port) {
    switch (binding.source) {
    case INPUTPORT_SOURCE_KEYBOARD:
        return binding.code >= 0 && binding.code < 256 && (Keyboard_Get()->current[binding.code] & 0x80) != 0;
    case INPUTPORT_SOURCE_JOYSTICK:
        // The port number doubles as the joystick index. Both tables have four places, so a valid
        // port gets a record and not null.
        return (Joystick_GetInfo(port)->buttonMask & static_cast<uint32_t>(binding.code)) != 0;
    case INPUTPORT_SOURCE_MOUSE:
        return (Mouse_Get()->buttonMask & static_cast<uint32_t>(binding.code)) != 0;
    default:
        return false;
    }
}

void InputPort_DefaultUpdate(InputPortState* state, QTask* task) {
    InputPortSlot& slot = inputport_slots[inputport_current];
    uint32_t flags = 0;
    uint32_t bits = 0;
    for (int i = 0; i < slot.bindingCount; i++) {
        const InputBinding& binding = slot.bindings[i];
        if (InputPort_BindingActive(binding, inputport_current)) {
            // Several bindings may set the same bit, which then stays set until the last of them
            // is released.
            flags |= binding.flags;
            bits |= binding.bits;
        }
    }

    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f, w0 = 0.0f;
    // Any other source leaves the analogue part at zero, so the ramps alone move the axes; the
    // mouse supplies only X and Y.
    if (slot.analogueSource == INPUTPORT_SOURCE_JOYSTICK) {
        const JoystickInfo* joystick = Joystick_GetInfo(inputport_current);
        x0 = joystick->x;
        y0 = joystick->y;
        z0 = joystick->twistDown;
        w0 = joystick->twistUp;
    } else if (slot.analogueSource == INPUTPORT_SOURCE_MOUSE) {
        x0 = Mouse_Get()->x;
        y0 = Mouse_Get()->y;
    }

    float maximum = slot.axisMaximum[0];
    // Negative wins when both directions are held. With maximum 1 and ramp 0.25 a held key takes
    // four updates from rest to full deflection, and a reversal ramps back from the present offset
    // without a jump.
    if (flags & INPUTPORT_AXIS1_NEGATIVE) {
        slot.axisOffset[0] = InputPort_MoveToward(slot.axisOffset[0], -maximum, slot.axisRamp[0]);
    } else if (flags & INPUTPORT_AXIS1_POSITIVE) {
        slot.axisOffset[0] = InputPort_MoveToward(slot.axisOffset[0], maximum, slot.axisRamp[0]);
    } else {
        slot.axisOffset[0] = InputPort_MoveToward(slot.axisOffset[0], 0.0f, slot.axisDecay[0]);
    }
    if (flags & INPUTPORT_AXIS2_NEGATIVE) {
        slot.axisOffset[1] = InputPort_MoveToward(slot.axisOffset[1], -maximum, slot.axisRamp[1]);
    } else if (flags & INPUTPORT_AXIS2_POSITIVE) {
        slot.axisOffset[1] = InputPort_MoveToward(slot.axisOffset[1], maximum, slot.axisRamp[1]);
    } else {
        slot.axisOffset[1] = InputPort_MoveToward(slot.axisOffset[1], 0.0f, slot.axisDecay[1]);
    }

    // Device and key ramp add up before the limit: a stick at 0.5 with a ramp at 0.75 reads 1.
    state->X = InputPort_Limit(x0 + slot.axisOffset[0], -1.0f, 1.0f);
    state->Y = InputPort_Limit(y0 + slot.axisOffset[1], -1.0f, 1.0f);
    state->Z = InputPort_Limit(z0 + slot.axisOffset[2], 0.0f, 1.0f);
    state->W = w0 + slot.axisOffset[3];
    state->flags = flags;
    state->bits = bits;
}
