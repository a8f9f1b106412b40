// Input ports: bindings to flags and bits, newly pressed words, hold
// counters and the ramped axes, driven by synthetic SDL input.
#include <SDL.h>

#include <vector>

#include "core/app.h"
#include "core/input.h"
#include "core/inputport.h"
#include "core/qtask.h"
#include "engine_test.h"

namespace {

// Feeds synthetic key, mouse and virtual joystick input to an input port task and checks the state
// each port publishes. The fixture starts the engine parts and creates the task; a test then binds
// a port with Define, queues input and calls Run, and reads the outcome through State and Axis.
// Queued SDL events have no effect on a port until the next Run, so the order is always define,
// push, run, check. Key state lasts between steps, so one key-down event serves any number of
// them.
constexpr float FLOW_MAX = 0.03f;
// At 0.001 a step, an axis needs 30 steps to cover 0 to 0.03, which is where the step counts in
// the ramp tests come from.
constexpr float FLOW_RAMP = 0.001f;
constexpr float FLOW_DECAY = 0.001f;

void PushPortKey(SDL_Scancode scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means an event filter dropped it.
    // A failed ASSERT leaves this helper, not the calling test.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

class InputPortTest : public EngineTest {
protected:
    // Shared by Engine_Start and Engine_Stop so that set-up and tear-down name the same parts.
    static constexpr unsigned kParts =
        tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES | tv::ENGINE_PERIPHERALS;
    QTask* port = nullptr;
    // Device indexes in the order of attaching; entry i belongs to handles[i].
    std::vector<int> attached;
    std::vector<SDL_Joystick*> handles;

    void SetUp() override {
        EngineTest::SetUp();
        App_ClearWinProcCallbacks();
        App_SetRunning(1);
        // An earlier test in this process may have left a dead zone the
        // devices refuse, which would drop every joystick at set-up.
        Joystick_SetDeadZone(0.0f);
        // The input devices, and the input port's type with the engine's types.
        tv::Engine_Start(kParts);
        port = InputPort_CreateTask(nullptr);
    }
    void AttachJoysticks(int count) {
        for (int i = 0; i < count; i++) {
            // Six axes, eight buttons and no hats; the joystick test moves axis 5, so fewer axes
            // would not do.
            int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 6, 8, 0);
            ASSERT_GE(index, 0) << SDL_GetError();
            attached.push_back(index);
            // SDL's virtual setters take an open joystick rather than a device index, so each
            // handle is kept until TearDown.
            handles.push_back(SDL_JoystickOpen(index));
        }
    }
    void TearDown() override {
        Task_Delete(port);
        tv::Engine_Stop(kParts);
        for (SDL_Joystick* handle : handles) {
            SDL_JoystickClose(handle);
        }
        // Detached from the last to the first because SDL's device indexes move down when a lower
        // device goes: after detaching 0, the former 1 would be 0 and its stored index stale.
        for (size_t i = attached.size(); i-- > 0;) {
            SDL_JoystickDetachVirtual(attached[i]);
        }
        EngineTest::TearDown();
    }
    // Gives all four axes the same maximum, ramp and decay. The tests pass source 0 for key-ramped
    // axes alone, 2 for a joystick and 3 for the mouse.
    void Define(int index, const std::vector<InputBinding>& bindings, int source = 0) {
        InputPort_DefinePort(index, static_cast<int>(bindings.size()), bindings.data(), source, FLOW_MAX, FLOW_RAMP,
                             FLOW_DECAY, FLOW_MAX, FLOW_RAMP, FLOW_DECAY, FLOW_MAX, FLOW_RAMP, FLOW_DECAY, FLOW_MAX,
                             FLOW_RAMP, FLOW_DECAY);
        InputPort_SetDefined(index, 1);
    }
    // One game step: the task's Run handler polls and updates.
    void Run(int steps = 1) {
        for (int i = 0; i < steps; i++) {
            Task_SendEvent(port, QTASK_EVENT_RUN, nullptr);
        }
    }
    static InputPortState* State(int index = 0) { return InputPort_GetState(index); }
    static float Axis(int axis, int index = 0) { return InputPort_GetSlot(index)->axisOffset[axis]; }
};

}  // namespace

TEST_F(InputPortTest, TheTaskTypeIsRegisteredWithItsRunHandler) {
    EXPECT_EQ(TaskType_FindNoFail("InputPort"), InputPort_Type);
    EXPECT_NE(QTask_GetHandler(QTASK_EVENT_RUN, InputPort_Type), nullptr);
    for (int i = 0; i < INPUTPORT_COUNT; i++) {
        EXPECT_EQ(InputPort_IsDefined(i), 0);
    }
}

TEST_F(InputPortTest, AxisRampsToTheMaximumInThirtyUpdatesAndBack) {
    // A binding holds a flag mask, a bit mask, a source (1 keyboard, 2 joystick, 3 mouse) and a
    // code within that source. Flag 0x20 drives the first axis upwards.
    std::vector<InputBinding> bindings = {{0x20, 0, 1, 0x1E}};
    Define(0, bindings);
    PushPortKey(SDL_SCANCODE_A, true);
    // After 29 steps the offset is about 0.029; the thirtieth must land on the maximum exactly, as
    // the comparison has no tolerance.
    Run(29);
    EXPECT_LT(Axis(0), FLOW_MAX);
    Run();
    EXPECT_EQ(Axis(0), FLOW_MAX);
    EXPECT_EQ(State()->X, FLOW_MAX);
    Run(10);
    EXPECT_EQ(Axis(0), FLOW_MAX) << "held at the maximum";
    PushPortKey(SDL_SCANCODE_A, false);
    Run(29);
    EXPECT_GT(Axis(0), 0.0f);
    Run();
    EXPECT_EQ(Axis(0), 0.0f);
    EXPECT_EQ(State()->X, 0.0f);
}

TEST_F(InputPortTest, OppositeKeysRampTowardTheNegativeEnd) {
    std::vector<InputBinding> bindings = {
        {0x10, 0, 1, 0x1E}, {0x20, 0, 1, 0x20},   // A and D on axis 1
        {0x40, 0, 1, 0x11}, {0x80, 0, 1, 0x1F},   // W and S on axis 2
    };
    Define(0, bindings);
    PushPortKey(SDL_SCANCODE_A, true);
    PushPortKey(SDL_SCANCODE_D, true);
    PushPortKey(SDL_SCANCODE_W, true);
    PushPortKey(SDL_SCANCODE_S, true);
    // With both keys of an axis held the negative flag wins; the two do not cancel out.
    Run(30);
    EXPECT_EQ(Axis(0), -FLOW_MAX);
    EXPECT_EQ(Axis(1), -FLOW_MAX);
    EXPECT_EQ(State()->Y, -FLOW_MAX);
    // From -max the positive key alone walks the offset over to +max.
    PushPortKey(SDL_SCANCODE_A, false);
    // Thirty steps of 0.001 up from -0.03 end near zero, but float rounding may leave a residue,
    // hence the tolerance here and not at the limits.
    Run(30);
    EXPECT_NEAR(Axis(0), 0.0f, 1e-6f);
    Run(30);
    EXPECT_EQ(Axis(0), FLOW_MAX);
}

TEST_F(InputPortTest, FlagsBitsNewlyPressedAndHoldCounters) {
    std::vector<InputBinding> bindings = {
        {0x1, 0, 1, 0x39},          // Space
        {0x1, 0, 1, 0x1C},          // Return: the same logical button
        {0, 0x4, 1, 0x2A},          // left Shift: a bit
        {0x100, 0, 4, 0x39},        // unknown source: never active
        {0x200, 0, 1, 300},         // scan code outside the key array: never active
        {0x400, 0, 1, -1},
    };
    Define(0, bindings);
    PushPortKey(SDL_SCANCODE_SPACE, true);
    PushPortKey(SDL_SCANCODE_LSHIFT, true);
    Run();
    EXPECT_EQ(State()->flags, 0x1u);
    EXPECT_EQ(State()->bits, 0x4u);
    EXPECT_EQ(State()->newFlags, 0x1u);
    EXPECT_EQ(State()->newBits, 0x4u);
    EXPECT_EQ(State()->holdCounters[0], 1);
    // The first 32 counters follow flags and the next 32 follow bits, so bit 0x4 (1 << 2) is
    // counted at 32 + 2.
    EXPECT_EQ(State()->holdCounters[32 + 2], 1);
    PushPortKey(SDL_SCANCODE_RETURN, true);
    Run();
    EXPECT_EQ(State()->flags, 0x1u) << "two keys on one button give the same flags";
    // Return adds no new flag because Space already held the button; a flag is new only if the
    // previous step lacked it.
    EXPECT_EQ(State()->newFlags, 0u);
    EXPECT_EQ(State()->previousFlags, 0x1u);
    EXPECT_EQ(State()->holdCounters[0], 2);
    PushPortKey(SDL_SCANCODE_SPACE, false);
    Run();
    EXPECT_EQ(State()->flags, 0x1u) << "releasing one keeps the button held";
    EXPECT_EQ(State()->holdCounters[0], 3);
    PushPortKey(SDL_SCANCODE_RETURN, false);
    PushPortKey(SDL_SCANCODE_LSHIFT, false);
    Run();
    EXPECT_EQ(State()->flags, 0u);
    EXPECT_EQ(State()->bits, 0u);
    EXPECT_EQ(State()->holdCounters[0], 0);
    EXPECT_EQ(State()->holdCounters[34], 0);
}

TEST_F(InputPortTest, HoldCounterWrapsAndAReleaseResetsIt) {
    std::vector<InputBinding> bindings = {{0x8000, 0, 1, 0x39}};
    Define(0, bindings);
    PushPortKey(SDL_SCANCODE_SPACE, true);
    Run();
    // Updates without polling, so Space stays down from the Run above. That Run plus 69999 calls
    // makes 70000 updates, and the 16-bit counter shows 70000 - 65536 = 4464.
    for (int i = 1; i < 70000; i++) {
        InputPort_UpdateAllButtons(port);
    }
    EXPECT_EQ(State()->holdCounters[15], static_cast<uint16_t>(70000));
    PushPortKey(SDL_SCANCODE_SPACE, false);
    Run();
    EXPECT_EQ(State()->holdCounters[15], 0);
}

TEST_F(InputPortTest, JoystickBindingsReadTheJoystickOfThePort) {
    AttachJoysticks(2);
    // The joysticks were attached after SetUp started the devices, so they have to be enumerated
    // before the count is checked.
    Joystick_InitAll();
    ASSERT_EQ(Joystick_GetCount(), 2);
    std::vector<InputBinding> bindings = {{0x1, 0, 2, 0x10}};   // joystick button 0
    Define(0, bindings, 2);
    Define(1, bindings, 2);
    // Only the second joystick's button is pressed, so a port reading the wrong device would show
    // up in the flags.
    SDL_JoystickSetVirtualButton(handles[1], 0, 1);
    SDL_JoystickSetVirtualAxis(handles[0], 0, 32767);
    SDL_JoystickSetVirtualAxis(handles[1], 5, -32768);   // full twist down
    Run();
    EXPECT_EQ(State(0)->flags, 0u);
    EXPECT_EQ(State(1)->flags, 0x1u);
    // Joystick axes skip the ramp: one step reaches 1.0, far above FLOW_MAX. Axis 5 arrives in Z
    // with its sign turned, -32768 giving +1.
    EXPECT_FLOAT_EQ(State(0)->X, 1.0f);
    EXPECT_FLOAT_EQ(State(1)->X, 0.0f);
    EXPECT_FLOAT_EQ(State(1)->Z, 1.0f);
    EXPECT_FLOAT_EQ(State(1)->W, 0.0f);
}

TEST_F(InputPortTest, MouseSourceAddsTheStepsMovementToTheAxis) {
    std::vector<InputBinding> bindings = {{0x20, 0, 1, 0x1E}, {0x2, 0, 3, 0x1}};
    Define(0, bindings, 3);
    Run();  // acquires the mouse
    PushPortKey(SDL_SCANCODE_A, true);
    Run(10);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // Movement is scaled by 1/255: 51 gives 0.2, and 765 gives 3, which is cut to 1.
    motion.motion.xrel = 51;
    motion.motion.yrel = 255 * 3;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    ASSERT_EQ(SDL_PushEvent(&click), 1);
    Run();
    // The key's eleventh ramp step (0.011) is added to the mouse's 0.2.
    EXPECT_NEAR(State()->X, 0.2f + 0.011f, 1e-5f);
    EXPECT_FLOAT_EQ(State()->Y, 1.0f) << "limited to 1";
    EXPECT_EQ(State()->flags, 0x22u);
    Run();
    // Only the ramped offset carries over, now at its twelfth step; the mouse part lasts a single
    // step.
    EXPECT_NEAR(State()->X, 0.012f, 1e-5f) << "no movement in this step";
}

TEST_F(InputPortTest, UndefinedPortsKeepTheirStateAndDefiningClearsIt) {
    std::vector<InputBinding> bindings = {{0x20, 0x1, 1, 0x1E}};
    Define(0, bindings);
    PushPortKey(SDL_SCANCODE_A, true);
    Run(5);
    // A copy, since State points at the live state and would otherwise be compared with itself.
    InputPortState before = *State();
    InputPort_SetDefined(0, 0);
    PushPortKey(SDL_SCANCODE_A, false);
    Run(5);
    EXPECT_EQ(State()->flags, before.flags);
    EXPECT_EQ(State()->X, before.X);
    EXPECT_EQ(State()->holdCounters[0], before.holdCounters[0]);
    Define(0, bindings);
    // Checked before any Run, so the clearing must come from defining the port and not from an
    // update that saw the key released.
    EXPECT_EQ(State()->flags, 0u);
    EXPECT_EQ(State()->holdCounters[5], 0);
    EXPECT_EQ(Axis(0), 0.0f);
    EXPECT_EQ(InputPort_GetSlot(0)->callback, InputPort_DefaultUpdate);
    // Out-of-range ports are ignored.
    InputPort_DefinePort(4, 1, bindings.data(), 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    InputPort_SetDefined(-1, 1);
    EXPECT_EQ(InputPort_GetState(4), nullptr);
}
