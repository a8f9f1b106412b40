// Level scripts, level timers and breakpoints.
#include <gtest/gtest.h>

#include "core/mem.h"
#include "level_test.h"
#include "platform/window.h"

namespace {

// A script step that answers done after a number of asks.
struct StepTask {
    // The task stands first so that the QTask pointer a handler receives can be cast back to its
    // StepTask.
    QTask task;
    // Counts the RunScript events received, which shows whether a script reached this step and how
    // often.
    int32_t asks;
    // The ask from which the step answers done: 1 finishes at once, 3 holds the script for two
    // asks.
    int32_t needed;
};
// Valid only between SetUp and TearDown, because the type is registered anew for each test.
uint16_t g_stepType = QTASK_TYPE_UNDEFINED;
// Answers RunScript by setting done only once asks has reached needed. With needed 3, the first
// two asks leave the caller's record untouched and the third sets done to 1.
void Step_RunScript(QTask* task, void* data) {
    StepTask* step = reinterpret_cast<StepTask*>(task);
    step->asks++;
    if (step->asks >= step->needed) static_cast<RunScriptData*>(data)->done = 1;
}

// Registers the counting step type for each test on top of the level that LevelTest sets up. Tests
// build scripts, timers and breakpoints, drive them with Run, Update or direct events, then read
// the fields those left behind.
class LevelLogic : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The instance size is that of StepTask, not QTask, so the two counters have room behind
        // the task.
        g_stepType = TaskType_Create(0, sizeof(StepTask), "TestStep", QTask_GetTypeID());
        TaskType_SetHandler(g_stepType, LevelScript_GetRunScriptEvent(), Step_RunScript);
    }
    void TearDown() override {
        // Steps may hang directly under the level, so they have to go before the type they were
        // made from is deleted.
        Task_DeleteChildren(level);
        TaskType_DeleteAndClear(&g_stepType);
        LevelTest::TearDown();
    }
    // Adds a step under the given parent, which need not be a script: the breakpoint tests put one
    // under the level as a plain target for events.
    StepTask* AddStep(QTask* script, int needed) {
        StepTask* step = New<StepTask>(g_stepType, script);
        step->asks = 0;
        step->needed = needed;
        return step;
    }
};

TEST_F(LevelLogic, ScriptRunsDoneChildrenInOneStepAndStaysFinished) {
    LevelScript* script = New<LevelScript>(LevelScript_GetTypeID());
    StepTask* a = AddStep(&script->task, 1);
    StepTask* b = AddStep(&script->task, 1);
    StepTask* c = AddStep(&script->task, 1);
    // Each step answers done on its first ask, so one run passes through all three: 1 + 1 + 1 = 3.
    Run(&script->task);
    EXPECT_EQ(a->asks + b->asks + c->asks, 3);
    // A script that started over on each run would bring the sum to 12 here.
    Run(&script->task, 3);
    EXPECT_EQ(a->asks + b->asks + c->asks, 3) << "a finished script asks nothing more";
}

TEST_F(LevelLogic, ScriptWaitsOnAStepThatIsNotDone) {
    LevelScript* script = New<LevelScript>(LevelScript_GetTypeID());
    StepTask* a = AddStep(&script->task, 3);
    StepTask* b = AddStep(&script->task, 1);
    // After two asks the first step is still short of its three, so the script must not have
    // reached the second.
    Run(&script->task, 2);
    EXPECT_EQ(a->asks, 2);
    EXPECT_EQ(b->asks, 0);
    Run(&script->task);
    EXPECT_EQ(a->asks, 3);
    EXPECT_EQ(b->asks, 1) << "the next step runs in the step the first one finished";
}

// A child that does not answer RunScript cannot stall the script: it counts as done, with a warning.
TEST_F(LevelLogic, ChildWithoutRunScriptCountsAsDone) {
    LevelScript* script = New<LevelScript>(LevelScript_GetTypeID());
    // Placed ahead of the counting step, so that step is asked only if the script gets past this
    // child.
    New<QTask>(LevelInfo_GetTypeID(), &script->task);
    StepTask* b = AddStep(&script->task, 1);
    // Cleared after the setup, so the count below covers the run alone.
    reports().warnings.clear();
    Run(&script->task);
    EXPECT_EQ(b->asks, 1);
    ASSERT_EQ(reports().warnings.size(), 1u);
    EXPECT_NE(reports().warnings[0].find("does not answer RunScript"), std::string::npos);
}

TEST_F(LevelLogic, TimerCountsWhileItsConditionHolds) {
    struct Case {
        int8_t initialRun;
        // An empty text leaves that expression unset, which differs from an expression that
        // evaluates to 0.
        const char* on;
        const char* reset;
        int32_t ticks;
    } cases[] = {
        {0, "", "", 0},        // neither Initial run nor On: never counts
        {1, "", "", 5},        // Initial run alone
        {0, "1", "", 5},       // On switches it on
        {1, "0", "", 0},       // On switches it off
        {1, "", "1", 1},       // reset every step, then counted once
    };
    for (const Case& c : cases) {
        LevelTimer* timer = New<LevelTimer>(LevelTimer_GetTypeID());
        timer->run = c.initialRun;
        if (c.on[0] != '\0') SetText(&timer->on.source, c.on);
        if (c.reset[0] != '\0') SetText(&timer->reset.source, c.reset);
        // The fields were written directly, so the update comes after them and before the first
        // step.
        Update(&timer->task);
        Run(&timer->task, 5);
        // The last case also fixes the order within a step: counting before the reset would end at
        // 0 instead of 1.
        EXPECT_EQ(timer->tick, c.ticks) << "on '" << c.on << "' reset '" << c.reset << "'";
        Task_Delete(&timer->task);
    }
}

// Loaded from an object file, a timer publishes "<name>.nTick" and "<name>.isRun" for scripts.
TEST_F(LevelLogic, TimerPublishesItsTickForScripts) {
    // Only two parameters are declared, so FALSE is Initial run and "1" is On. The timer therefore
    // runs because of On alone.
    LoadText("timer.qsc",
             "Task_DeclareParameters(\"LevelTimer\", \"Initial run\", \"bool8\", \"On\", \"VarString\");\n"
             "Task_New(5, \"LevelTimer\", \"\", FALSE, \"1\");\n");
    QTask* timer = LevelQTaskID_GetTask(5);
    ASSERT_NE(timer, nullptr);
    // The variables are registered by this event, so it has to be sent before a script expression
    // can name them.
    Task_SendEventNoArg(timer, QTask_GetRegisterLevelScriptSymbolsEvent());
    Run(timer, 7);
    // The prefix joins the type name and the id 5 from the file; seven steps with On holding give
    // 7.
    EXPECT_EQ(Eval("LevelTimer_5.nTick"), 7.0);
    EXPECT_EQ(Eval("LevelTimer_5.isRun"), 1.0);
    Task_Delete(timer);
    ScriptSymbol* symbol = nullptr;
    EXPECT_FALSE(Script_FindSymbol("LevelTimer_5.nTick", &symbol)) << "deleting the timer removes its variables";
}

TEST_F(LevelLogic, BreakPointNamesItsEventOrUnknown) {
    StepTask* target = AddStep(level, 1);
    // Only id 40 is defined in this test, so the case with 41 finds no task.
    LevelQTaskID_Define(&target->task, 40);
    // The first two fields are put into the breakpoint; the other three are expected after its
    // update.
    struct Case {
        const char* event;
        int32_t taskId;
        const char* name;
        int32_t number;
        int32_t id;
    } cases[] = {
        {"run", 40, "run", QTASK_EVENT_RUN, 40},          // names compared without case
        {"NoSuchEvent", 40, "(unknown)", -1, 40},
        {"Delete", 41, "Delete", QTASK_EVENT_DELETE, -1},  // an id that names no task
    };
    for (const Case& c : cases) {
        BreakPoint* point = New<BreakPoint>(BreakPoint_GetTypeID());
        std::snprintf(point->eventName, sizeof(point->eventName), "%s", c.event);
        point->taskId = c.taskId;
        // The update resolves event and task independently: an unknown event still keeps id 40,
        // and an unknown id becomes -1 while the event Delete is still found.
        Update(&point->task);
        EXPECT_STREQ(point->eventName, c.name);
        EXPECT_EQ(point->eventNumber, c.number) << c.event;
        EXPECT_EQ(point->taskId, c.id) << c.event;
        Task_Delete(&point->task);
    }
}

// The event send shows a breakpoint's box; headless it goes to standard error and answers OK.
TEST_F(LevelLogic, BreakPointStopsTheEventSendWhileTheSwitchIsOn) {
    StepTask* target = AddStep(level, 1);
    LevelQTaskID_Define(&target->task, 41);
    BreakPoint* point = New<BreakPoint>(BreakPoint_GetTypeID());
    std::snprintf(point->eventName, sizeof(point->eventName), "Run");
    point->taskId = 41;
    // With once set, the first hit clears enabled, so the second send passes without a box.
    point->once = 1;
    Update(&point->task);
    BreakPoint_SetEnabled(1);
    // The capture spans both sends and the text is compared whole, so a second box would show as a
    // repeated line.
    testing::internal::CaptureStderr();
    Task_SendEventNoArg(&target->task, QTASK_EVENT_RUN);
    Task_SendEventNoArg(&target->task, QTASK_EVENT_RUN);  // Once: the box came the first time only
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(shown, "QTask breakpoint: BreakPoint reached, press cancel to disable all breakpoints.\n");
    EXPECT_EQ(point->enabled, 0);
    EXPECT_EQ(BreakPoint_IsEnabled(), 1) << "OK keeps the switch on";

    // Enabled again by hand, so that only the switch can account for the silence that follows.
    point->enabled = 1;
    BreakPoint_SetEnabled(0);
    testing::internal::CaptureStderr();
    Task_SendEventNoArg(&target->task, QTASK_EVENT_RUN);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "switched off: no check at all";
}

// The send reaches the check only for an event an enabled breakpoint names while the switch is on.
TEST_F(LevelLogic, OnlyTheEventsOfEnabledBreakPointsAreMarkedForTheCheck) {
    // The test does not set enabled at first, so the first expectation also relies on a new
    // breakpoint starting enabled.
    BreakPoint* point = New<BreakPoint>(BreakPoint_GetTypeID());
    std::snprintf(point->eventName, sizeof(point->eventName), "Run");
    Update(&point->task);
    BreakPoint_SetEnabled(1);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_RUN], 1);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_DELETE], 0) << "other events pay nothing";
    // No update follows this call: the switch itself has to clear the marks, and to set them again
    // when it goes back on.
    BreakPoint_SetEnabled(0);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_RUN], 0) << "switched off";
    // Back on, so the next zero can come only from the breakpoint's own enabled field.
    BreakPoint_SetEnabled(1);
    point->enabled = 0;
    Update(&point->task);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_RUN], 0) << "disabled";
    point->enabled = 1;
    std::snprintf(point->eventName, sizeof(point->eventName), "Delete");
    Update(&point->task);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_RUN], 0) << "moved to another event";
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_DELETE], 1);
    Task_Delete(&point->task);
    EXPECT_EQ(QTask_BreakPointEvents[QTASK_EVENT_DELETE], 0) << "deleted";
    BreakPoint_SetEnabled(0);
}

// Shift+F2 flips the switch once per press.
TEST_F(LevelLogic, ShiftF2TogglesBreakPoints) {
    // The keys are polled when a breakpoint runs, so one must exist even though it names no event
    // or task.
    BreakPoint* point = New<BreakPoint>(BreakPoint_GetTypeID());
    BreakPoint_SetEnabled(1);
    KeyboardState* keys = Keyboard_Get();
    keys->current[0x2A] = 0x80;
    // Down in current but not in previous counts as a new press, which is what flips the switch.
    keys->current[0x3C] = 0x80;
    Run(&point->task);
    EXPECT_EQ(BreakPoint_IsEnabled(), 0);
    keys->previous[0x3C] = 0x80;
    // Three steps, an odd number: flipping on each of them would end at 1 and be noticed, while
    // two flips would cancel out.
    Run(&point->task, 3);
    EXPECT_EQ(BreakPoint_IsEnabled(), 0) << "held: no further flips";
    // A release has to be seen before the next press counts, so both states are cleared and one
    // step is run.
    keys->current[0x3C] = keys->previous[0x3C] = 0;
    Run(&point->task);
    keys->current[0x3C] = 0x80;
    Run(&point->task);
    EXPECT_EQ(BreakPoint_IsEnabled(), 1);
    // The keyboard state is shared, so the keys are let go for whatever runs next.
    keys->current[0x2A] = keys->current[0x3C] = keys->previous[0x3C] = 0;
}

}  // namespace
