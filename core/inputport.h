// Input ports: turn the device states into what the game and the menus read
// (two words of logical buttons, their newly pressed versions, hold counters
// and four analogue values), through a list of key bindings. One `InputPort`
// task under the Flow root polls the devices and updates the ports once per
// step.
#pragma once

#include <cstdint>

struct QTask;

constexpr int INPUTPORT_COUNT = 4;
constexpr int INPUTPORT_HOLD_COUNTERS = 64;

// Binding flags that drive the two ramped axes.
constexpr uint32_t INPUTPORT_AXIS1_NEGATIVE = 0x10;
constexpr uint32_t INPUTPORT_AXIS1_POSITIVE = 0x20;
constexpr uint32_t INPUTPORT_AXIS2_NEGATIVE = 0x40;
constexpr uint32_t INPUTPORT_AXIS2_POSITIVE = 0x80;

// Analogue sources (also the binding sources).
enum : int32_t { INPUTPORT_SOURCE_KEYBOARD = 1, INPUTPORT_SOURCE_JOYSTICK = 2, INPUTPORT_SOURCE_MOUSE = 3 };

// One key binding (an array owned by the caller).
struct InputBinding {
    uint32_t flags;   // OR-ed into the flags word while active
    uint32_t bits;    // OR-ed into the bits word while active
    int32_t source;   // 1 keyboard, 2 joystick, 3 mouse; others never activate
    int32_t code;     // keyboard: a scan code; joystick and mouse: a button mask
};
static_assert(sizeof(InputBinding) == 16, "the profiles' binding record");

// The part of a port that readers use.
struct InputPortState {
    float X, Y, Z, W;
    uint32_t newFlags, newBits;
    uint32_t previousFlags, previousBits;
    uint32_t flags, bits;
    uint16_t holdCounters[INPUTPORT_HOLD_COUNTERS];
};

using InputPortCallback = void (*)(InputPortState* state, QTask* task);

struct InputPortSlot {
    int32_t defined;
    int32_t bindingCount;
    const InputBinding* bindings;
    int32_t analogueSource;
    float axisOffset[4];
    float axisMaximum[4];
    float axisRamp[4];
    float axisDecay[4];
    InputPortCallback callback;
    InputPortState state;
};

extern uint16_t InputPort_Type;

void InputPort_Register();
void InputPort_Unregister();
QTask* InputPort_CreateTask(QTask* parent);
void InputPort_DefinePort(int port, int bindingCount, const InputBinding* bindings, int analogueSource,
                          float maximum1, float ramp1, float decay1, float maximum2, float ramp2, float decay2,
                          float maximum3, float ramp3, float decay3, float maximum4, float ramp4, float decay4);
void InputPort_Run(QTask* task, void* data);
void InputPort_UpdateAllButtons(QTask* task);
void InputPort_UpdateButtons(InputPortState* state, QTask* task);
void InputPort_DefaultUpdate(InputPortState* state, QTask* task);

// Whoever defines a port sets its defined flag after defining it.
void InputPort_SetDefined(int port, int flag);
int InputPort_IsDefined(int port);
InputPortState* InputPort_GetState(int port);
InputPortSlot* InputPort_GetSlot(int port);
