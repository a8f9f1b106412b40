// Sequences of level commands and conditional containers: which command of
// a sequence runs each step and how SequenceCommand_SetCommand moves the
// cursor or stops it; when a container files, runs and removes its
// children and runs its start and stop expressions; both types' saved state.
#include <gtest/gtest.h>

#include "game/conditionalcontainer.h"
#include "game/sequencecommand.h"
#include "logic_test.h"
#include "menus/editvariable.h"
#include "world/qobj.h"

namespace {

// A trace of the commands that ran: each run appends its digit ("EditVariable_900.nValue").
constexpr int SEQTEST_TRACE_ID = 900;

class SequenceTest : public tv::LogicTest {
protected:
    void SetUp() override {
        LogicTest::SetUp();
        trace = New<EditVariable>(EditVariable_Type, SEQTEST_TRACE_ID);
        Update(&trace->base.task);
        group = Task_Create(QTask_GetTypeID(), root, nullptr);
    }
    // A command that appends its digit while it runs, then, when `isNext` holds, runs `next`.
    SequenceCommand* Command(int id, int digit, const char* isNext, const char* next, const char* isRun = "1") {
        SequenceCommand* c = New<SequenceCommand>(SequenceCommand_Type, id, group);
        char run[96];
        std::snprintf(run, sizeof(run), "EditVariable_900.nValue = EditVariable_900.nValue * 10 + %d", digit);
        SetText(&c->isRunExpr.source, isRun);
        SetText(&c->runExpr.source, run);
        SetText(&c->isNextExpr.source, isNext);
        SetText(&c->nextExpr.source, next);
        Update(&c->task);
        return c;
    }
    // One step of the sequence's parent: every command receives Run, as the level runs them.
    void Step(int steps = 1) {
        for (int i = 0; i < steps; i++) Task_SendEventToChildren(group, QTASK_EVENT_RUN, nullptr);
    }
    EditVariable* trace = nullptr;
    QTask* group = nullptr;
};

// [A, B] where B moves on past the last command: A runs again in the next step.
TEST_F(SequenceTest, NextAfterTheLastCommandStartsAgainAtTheLeader) {
    SequenceCommand* a = Command(10, 1, "1", "SequenceCommand_SetCommand()");
    SequenceCommand* b = Command(11, 2, "1", "SequenceCommand_SetCommand(SEQUENCECOMMAND_NEXT)");
    Step();
    EXPECT_EQ(trace->value, 1);
    EXPECT_EQ(SequenceCommand_GetCurrent(a), b);
    Step();
    EXPECT_EQ(trace->value, 12);
    EXPECT_EQ(SequenceCommand_GetCurrent(a), a) << "past the last command the cursor is empty";
    Step(2);
    EXPECT_EQ(trace->value, 1212);
    EXPECT_EQ(SequenceCommand_GetLeader(b), a);
}

// Every argument that names no SequenceCommand stops the sequence for good; an id of one jumps to it.
TEST_F(SequenceTest, SetCommandJumpsOrStops) {
    struct Case {
        const char* name;
        const char* next;
        int traceAfterThreeSteps;
        int stopped;
    };
    const Case cases[] = {
        {"SEQUENCECOMMAND_STOP", "SequenceCommand_SetCommand(SEQUENCECOMMAND_STOP)", 1, 1},
        {"-3", "SequenceCommand_SetCommand(-3)", 1, 1},
        {"an id from 4096 up", "SequenceCommand_SetCommand(4096)", 1, 1},
        {"the id of another type", "SequenceCommand_SetCommand(900)", 1, 1},
        {"an id of no task", "SequenceCommand_SetCommand(77)", 1, 1},
        {"the id of the third command", "SequenceCommand_SetCommand(12)", 133, 0},
        {"the id of the leader itself", "SequenceCommand_SetCommand(10)", 111, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace->value = 0;
        SequenceCommand* a = Command(10, 1, "1", c.next);
        Command(11, 2, "1", "SequenceCommand_SetCommand()");
        Command(12, 3, "0", "");
        Step(3);
        EXPECT_EQ(trace->value, c.traceAfterThreeSteps);
        EXPECT_EQ(a->stopped, c.stopped);
        Task_DeleteChildren(group);
    }
}

// A command after the first runs only as the leader's cursor, and a command without IsRun never runs.
TEST_F(SequenceTest, OnlyTheCursorsCommandRuns) {
    SequenceCommand* a = Command(10, 1, "0", "", "EditVariable_900.nValue < 0");
    SequenceCommand* b = Command(11, 2, "1", "SequenceCommand_SetCommand()");
    Step(3);
    EXPECT_EQ(trace->value, 0) << "the leader's IsRun is false: the sequence waits on it";
    Run(&b->task);
    EXPECT_EQ(trace->value, 0) << "Run on a command that is not the leader does nothing";
    SetText(&a->isRunExpr.source, "");
    Update(&a->task);
    Step(2);
    EXPECT_EQ(trace->value, 0) << "without an IsRun Expression a command never runs";
}

// Outside a command's run the script function does nothing; the constants are the documented values.
TEST_F(SequenceTest, SetCommandOutsideARunDoesNothing) {
    SequenceCommand* a = Command(10, 1, "0", "");
    EXPECT_EQ(Eval("SequenceCommand_SetCommand(-3)"), 0.0);
    EXPECT_EQ(a->stopped, 0);
    EXPECT_EQ(Eval("SEQUENCECOMMAND_NEXT"), -2.0);
    EXPECT_EQ(Eval("SEQUENCECOMMAND_STOP"), -1.0);
    Step();
    EXPECT_EQ(trace->value, 1);
}

// The leader's cursor and stopped flag are its saved state; a saved game puts them back.
TEST_F(SequenceTest, CursorAndStoppedFlagAreSaved) {
    SequenceCommand* a = Command(10, 1, "1", "SequenceCommand_SetCommand()");
    Command(11, 2, "1", "SequenceCommand_SetCommand()");
    SequenceCommand* c = Command(12, 3, "1", "SequenceCommand_SetCommand(-1)");
    Step(2);
    ASSERT_EQ(SequenceCommand_GetCurrent(a), c);
    SaveAndRestore([&] { Step(); });
    EXPECT_EQ(a->stopped, 0);
    EXPECT_EQ(SequenceCommand_GetCurrent(a), c) << ReadState();
    EXPECT_EQ(trace->value, 12) << "the trace is an edit variable: it is restored too";
    Step();
    EXPECT_EQ(trace->value, 123);
    EXPECT_EQ(a->stopped, 1);
    SaveAndRestore([&] { a->stopped = 0; });
    EXPECT_EQ(a->stopped, 1);
    Step();
    EXPECT_EQ(trace->value, 123);
}

// --- Conditional containers ---------------------------------------------------------------

// A child that counts the world events and runs it receives.
struct LogicProbe {
    QTask task;
    int registers;
    int removes;
    int runs;
};
uint16_t g_logicProbeType = QTASK_TYPE_UNDEFINED;

void LogicProbe_Register(QTask* task, void*) { reinterpret_cast<LogicProbe*>(task)->registers++; }
void LogicProbe_Remove(QTask* task, void*) { reinterpret_cast<LogicProbe*>(task)->removes++; }
void LogicProbe_Run(QTask* task, void*) { reinterpret_cast<LogicProbe*>(task)->runs++; }
void LogicProbe_Create(QTask* task, void*) {
    LogicProbe* p = reinterpret_cast<LogicProbe*>(task);
    p->registers = p->removes = p->runs = 0;
}

class ContainerTest : public SequenceTest {
protected:
    static void SetUpTestSuite() {
        LogicTest::SetUpTestSuite();
        g_logicProbeType = TaskType_Create(0, sizeof(LogicProbe), "LogicProbe", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(g_logicProbeType, QTASK_EVENT_CREATE, LogicProbe_Create);
        TaskType_SetHandlerNoArg(g_logicProbeType, QTASK_EVENT_RUN, LogicProbe_Run);
        TaskType_SetHandler(g_logicProbeType, DynCubeObjRegister_Event, LogicProbe_Register);
        TaskType_SetHandler(g_logicProbeType, DynCubeObjRemove_Event, LogicProbe_Remove);
    }
    static void TearDownTestSuite() {
        TaskType_DeleteAndClear(&g_logicProbeType);
        LogicTest::TearDownTestSuite();
    }
    ConditionalContainer* Container(const char* condition, const char* atStart = "", const char* atStop = "") {
        ConditionalContainer* c = New<ConditionalContainer>(ConditionalContainer_Type, 20);
        SetText(&c->condition.source, condition);
        SetText(&c->runAtStart.source, atStart);
        SetText(&c->runAtStop.source, atStop);
        probes[0] = New<LogicProbe>(g_logicProbeType, -1, &c->container.task);
        probes[1] = New<LogicProbe>(g_logicProbeType, -1, &c->container.task);
        Update(&c->container.task);
        return c;
    }
    LogicProbe* probes[2] = {};
};

// A condition false in the first step takes the children out of the world (they start filed).
TEST_F(ContainerTest, FalseInTheFirstStepRemovesTheChildren) {
    ConditionalContainer* c = Container("0", "EditVariable_900.nValue = 5", "EditVariable_900.nValue = 6");
    EXPECT_EQ(c->childrenRegistered, 1);
    Run(&c->container.task);
    for (LogicProbe* p : probes) {
        EXPECT_EQ(p->removes, 1);
        EXPECT_EQ(p->registers, 0);
        EXPECT_EQ(p->runs, 0);
    }
    EXPECT_EQ(c->childrenRegistered, 0);
    EXPECT_EQ(trace->value, 0) << "no edge: neither expression runs";
    Run(&c->container.task, 3);
    EXPECT_EQ(probes[0]->removes, 1) << "removed once";
}

// A condition true in the first step runs "Run at start" in that step and runs the children.
TEST_F(ContainerTest, TrueInTheFirstStepRunsRunAtStart) {
    ConditionalContainer* c = Container("1", "EditVariable_900.nValue = EditVariable_900.nValue + 5");
    Run(&c->container.task);
    EXPECT_EQ(trace->value, 5);
    EXPECT_EQ(Eval("ConditionalContainer_20.isRun"), 1.0);
    for (LogicProbe* p : probes) {
        EXPECT_EQ(p->runs, 1);
        EXPECT_EQ(p->registers, 0) << "already filed";
    }
    Run(&c->container.task, 2);
    EXPECT_EQ(trace->value, 5) << "only on the edge";
    EXPECT_EQ(probes[1]->runs, 3);
}

// The condition going true and false again: filed and "Run at start", removed and "Run at stop";
// a value of 256 is false (narrowed to 8 bits).
TEST_F(ContainerTest, EdgesFileAndRemoveTheChildren) {
    ConditionalContainer* c = Container("EditVariable_900.nValue >= 100 ? 256 : EditVariable_900.nValue",
                                        "EditVariable_900.nValue = EditVariable_900.nValue + 10",
                                        "EditVariable_900.nValue = EditVariable_900.nValue + 1000");
    Run(&c->container.task);
    EXPECT_EQ(probes[0]->removes, 1);
    trace->value = 1;
    Run(&c->container.task);
    EXPECT_EQ(probes[0]->registers, 1);
    EXPECT_EQ(probes[0]->runs, 1);
    EXPECT_EQ(trace->value, 11);
    trace->value = 100;
    Run(&c->container.task);
    EXPECT_EQ(c->isRun, 0);
    EXPECT_EQ(probes[0]->removes, 2);
    EXPECT_EQ(trace->value, 1100);
    // The world taking the container out clears is-run; filing it passes on only while running.
    DynCubeObjRegisterData record{0, nullptr, 2};
    Task_SendEvent(&c->container.task, DynCubeObjRegister_Event, &record);
    EXPECT_EQ(probes[0]->registers, 1);
}

// Saved state: "isChildrenRegistered" then "isRun"; restoring files the children and takes
// them out again when the saved container had them out.
TEST_F(ContainerTest, SavedStateRestoresTheChildren) {
    ConditionalContainer* c = Container("EditVariable_900.nValue");
    Run(&c->container.task);
    ASSERT_EQ(c->childrenRegistered, 0);
    SaveAndRestore([&] {
        c->isRun = 1;
        c->childrenRegistered = 1;
    });
    EXPECT_NE(ReadState().find("\"ConditionalContainer\", 0, 20, FALSE, FALSE);"), std::string::npos) << ReadState();
    EXPECT_EQ(c->isRun, 0);
    EXPECT_EQ(c->childrenRegistered, 0);
    EXPECT_EQ(probes[0]->registers, 1);
    EXPECT_EQ(probes[0]->removes, 2);
}
}  // namespace
