// Base task types: the level clock, current instances, the Dynamic pause
// with its delayed runs, the Static pass-on of the cube-world events, and
// the core registration.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "objects_test.h"

namespace {

// Collects what the trace handlers and step routines do in one list, so a test can check the order
// between them as well as the calls themselves.
std::vector<std::string> g_trace;

// Tasks are named by their level id, so a task needs an id before it is sent an event, or the
// trace cannot tell which one ran.
void TraceRun(QTask* task, void*) { g_trace.push_back("run " + std::to_string(LevelQTaskID_Find(task))); }
void TraceDelayed(QTask* task, void*) { g_trace.push_back("delayed " + std::to_string(LevelQTaskID_Find(task))); }
// Reads the event data as an int, so the sender must pass a valid pointer to one.
void TraceRegister(QTask* task, void* data) {
    g_trace.push_back("register " + std::to_string(LevelQTaskID_Find(task)) + " " +
                      std::to_string(*static_cast<int*>(data)));
}

// Adds a type whose instances log each event they get, which shows whether and in what order a
// container passes events on.
class QTaskCoreTest : public ObjectsTest {
protected:
    uint16_t traced = QTASK_TYPE_UNDEFINED;
    void SetUp() override {
        ObjectsTest::SetUp();
        g_trace.clear();
        traced = TaskType_Create(0, sizeof(QTask), "Traced", QTask_GetTypeID());
        TaskType_SetHandlerNoArg(traced, QTASK_EVENT_RUN, TraceRun);
        TaskType_SetHandlerNoArg(traced, RunDelayed_Event, TraceDelayed);
        // The register event carries data and uses the plain setter. The run and delayed-run
        // events above carry none and use the NoArg form.
        TaskType_SetHandler(traced, DynCubeObjRegister_Event, TraceRegister);
    }
    QTask* Traced(QTask* parent, int id) {
        QTask* task = Task_Create(traced, parent, nullptr);
        LevelQTaskID_Define(task, id);
        return task;
    }
};

TEST_F(QTaskCoreTest, RegistrationCreatesTypesEventsAndNatives) {
    for (const char* name : {"Level", "Static", "Dynamic", "Idle", "CameraBase"}) {
        uint16_t type = TaskType_FindNoFail(name);
        // A failed look-up returns an id that is not below the limit. The assert stops the test
        // before such an id is used.
        ASSERT_LT(type, QTASK_MAX_TYPES) << name;
        EXPECT_TRUE(TaskType_IsA(type, QTask_GetTypeID()));
    }
    EXPECT_EQ(TaskType_FindNoFail("Level"), Level_GetTypeID());
    for (uint16_t event : {QTask_GetPrintQTaskInfoEvent(), QTask_GetUniqueQTaskNameEvent(), QTask_GetSaveTaskEvent(),
                           QTask_GetAllowSaveTaskEvent(), QTask_GetLevelQTaskRangeEvent()}) {
        EXPECT_LT(event, QTASK_MAX_EVENTS);
        EXPECT_TRUE(TaskEvent_TakesData(event));
    }
    EXPECT_FALSE(TaskEvent_TakesData(QTask_GetUpdateInternalDataAfterLoadEvent()));
    EXPECT_TRUE(Script_FindSymbol("Task_New", nullptr));
    EXPECT_TRUE(Script_FindSymbol("Task_DeclareParameters", nullptr));
    EXPECT_TRUE(Script_FindSymbol("DefineTaskState", nullptr));
    EXPECT_GE(ParamType_Find("SerializeQTaskRef"), 0);
    EXPECT_GE(ParamType_Find("Real32x9Exact"), 0);
}

TEST_F(QTaskCoreTest, LevelClockTicks) {
    QTask* level = NewLevel();
    EXPECT_EQ(Level_GetCurrent(), level);
    Level_ResetClock(30);
    // The tick length is 1000 / 30 in whole milliseconds, so 33. The lost remainder is not made
    // up: 30 ticks give 990, not 1000.
    EXPECT_EQ(Level_GetTickLength(), 33);
    for (int i = 0; i < 30; i++) {
        Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    }
    EXPECT_EQ(Level_GetTime(), 990);
    EXPECT_EQ(Level_GetTicks(), 30);
    // A rate of zero or less cannot be divided by, and gives a tick of 1000 instead. Resetting
    // also puts the time back to 0.
    for (int rate : {0, -5}) {
        Level_ResetClock(rate);
        EXPECT_EQ(Level_GetTickLength(), 1000);
        EXPECT_EQ(Level_GetTime(), 0);
    }
}

TEST_F(QTaskCoreTest, LevelRunsChildrenBeforeTheClock) {
    QTask* level = NewLevel();
    Level_ResetClock(10);
    Traced(level, 1);
    Traced(level, 2);
    Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    // Children run in the order they were created. At rate 10 the single run moves the time on by
    // 1000 / 10 = 100.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"run 1", "run 2"}));
    EXPECT_EQ(Level_GetTime(), 100);
}

// The step routines run once per level run, after the level's objects and
// before the clock, whether or not a container runs what it holds: a Static
// runs none of its children.
void StepA() { g_trace.push_back("step a " + std::to_string(Level_GetTicks())); }
void StepB() { g_trace.push_back("step b"); }
// Never added as a step routine; it serves as the unknown one in the removal check.
void StepFill() {}

TEST_F(QTaskCoreTest, StepRoutinesRunAfterTheObjectsAndBeforeTheClock) {
    QTask* level = NewLevel();
    Level_ResetClock(10);
    QTask* s = Task_Create(Static_GetTypeID(), level, nullptr);
    Traced(s, 1);  // a Static's child does not run
    Traced(level, 2);
    ASSERT_EQ(Level_AddStepRoutine(StepA), 1);
    ASSERT_EQ(Level_AddStepRoutine(StepB), 1);
    // A repeated add still reports success, but the trace below has "step a" only once per run.
    EXPECT_EQ(Level_AddStepRoutine(StepA), 1);  // stored once
    EXPECT_EQ(Level_AddStepRoutine(nullptr), 0);
    Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    // "step a 0" shows that the tick count had not moved when the routine ran; it reads 1 only
    // after the whole run.
    EXPECT_EQ(g_trace, (std::vector<std::string>{"run 2", "step a 0", "step b"}));
    EXPECT_EQ(Level_GetTicks(), 1);
    // A removed routine runs no more; removing an unknown one changes nothing.
    g_trace.clear();
    Level_RemoveStepRoutine(StepA);
    Level_RemoveStepRoutine(StepFill);
    Task_SendEventNoArg(level, QTASK_EVENT_RUN);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"run 2", "step b"}));
    // StepA went earlier, so this takes out the last routine the test added.
    Level_RemoveStepRoutine(StepB);
}

TEST_F(QTaskCoreTest, StepRoutineSlotsAreLimited) {
    // Distinct routines: one function per index, each with its own body.
    using Routine = LevelStepRoutine;
    // N is a template constant, so the lambda inside can use it without a capture and still
    // convert to a plain function pointer. Each N yields its own function, which matters because
    // adding the same routine twice would not use a second slot.
    auto make = []<int N>(std::integral_constant<int, N>) -> Routine {
        return [] { g_trace.push_back("fill " + std::to_string(N)); };
    };
    std::vector<Routine> routines;
    // Expands the indices 0 to LEVEL_STEP_ROUTINES, one more than there are slots. The comma fold
    // runs left to right, so routines[i] is the function made for i.
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (routines.push_back(make(std::integral_constant<int, I>{})), ...);
    }(std::make_integer_sequence<int, LEVEL_STEP_ROUTINES + 1>{});
    for (int i = 0; i < LEVEL_STEP_ROUTINES; i++) EXPECT_EQ(Level_AddStepRoutine(routines[i]), 1) << i;
    EXPECT_EQ(Level_AddStepRoutine(routines[LEVEL_STEP_ROUTINES]), 0);
    // A freed slot takes the next one.
    Level_RemoveStepRoutine(routines[3]);
    EXPECT_EQ(Level_AddStepRoutine(routines[LEVEL_STEP_ROUTINES]), 1);
    // Routine 3 is already out, which does no harm, as removing an unknown routine changes
    // nothing.
    for (Routine r : routines) Level_RemoveStepRoutine(r);
}

TEST_F(QTaskCoreTest, CurrentInstancesFollowCreateAndDelete) {
    QTask* level = NewLevel();
    QTask* s1 = Task_Create(Static_GetTypeID(), level, nullptr);
    QTask* s2 = Task_Create(Static_GetTypeID(), level, nullptr);
    // Static keeps the first instance as the current one, while Dynamic below switches to the
    // newest. Deleting the current one clears the entry, and deleting another leaves it alone.
    EXPECT_EQ(Static_GetCurrent(), s1);  // a second Static leaves the first current
    Task_Delete(s2);
    EXPECT_EQ(Static_GetCurrent(), s1);  // deleting a non-current one keeps it
    Task_Delete(s1);
    EXPECT_EQ(Static_GetCurrent(), nullptr);

    QTask* d1 = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    QTask* d2 = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    EXPECT_EQ(Dynamic_GetCurrent(), d2);
    Task_Delete(d1);
    EXPECT_EQ(Dynamic_GetCurrent(), d2);
    QTask* idle = Task_Create(Idle_GetTypeID(), level, nullptr);
    QTask* camera = Task_Create(CameraBase_GetTypeID(), level, nullptr);
    EXPECT_EQ(Idle_GetCurrent(), idle);
    EXPECT_EQ(CameraBase_GetCurrent(), camera);
    // Emptied first so that the list cannot keep a pointer to the level deleted on the next line.
    roots.clear();
    // The remaining Dynamic, the Idle and the camera are children of the level and go with it,
    // which must clear their current entries too.
    Task_Delete(level);
    EXPECT_EQ(Level_GetCurrent(), nullptr);
    EXPECT_EQ(Dynamic_GetCurrent(), nullptr);
    EXPECT_EQ(Idle_GetCurrent(), nullptr);
    EXPECT_EQ(CameraBase_GetCurrent(), nullptr);
}

TEST_F(QTaskCoreTest, PausedDynamicRunsNeitherChildrenNorDelayedRuns) {
    QTask* level = NewLevel();
    QTask* dynamic = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    QTask* a = Traced(dynamic, 1);
    QTask* b = Traced(dynamic, 2);
    // Queued in the reverse of the creation order, so the trace can tell the order of the queue
    // from that of the children.
    RunDelayed_Queue(b);
    RunDelayed_Queue(a);

    Dynamic_SetPaused(1);
    // Run-anyway changes what Dynamic_IsRunning reports but does not lift the pause: the run event
    // still reaches no child, and both delayed runs stay queued.
    Dynamic_SetRunAnyway(1);
    EXPECT_EQ(Dynamic_IsRunning(), 1);
    Task_SendEventNoArg(dynamic, QTASK_EVENT_RUN);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(RunDelayed_GetCount(), 2);
    Dynamic_SetRunAnyway(0);
    EXPECT_EQ(Dynamic_IsRunning(), 0);

    Dynamic_SetPaused(0);
    // Children run first, in creation order, then the queue is worked off in the order it was
    // filled, leaving it empty.
    Task_SendEventNoArg(dynamic, QTASK_EVENT_RUN);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"run 1", "run 2", "delayed 2", "delayed 1"}));
    EXPECT_EQ(RunDelayed_GetCount(), 0);

    // A task deleted after it was queued gets no delayed run.
    g_trace.clear();
    RunDelayed_Queue(a);
    Task_Delete(a);
    Task_SendEventNoArg(dynamic, QTASK_EVENT_RUN);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"run 2"}));
}

TEST_F(QTaskCoreTest, StaticPassesCubeWorldEventsToEachChild) {
    QTask* level = NewLevel();
    QTask* s = Task_Create(Static_GetTypeID(), level, nullptr);
    QTask* a = Traced(s, 1);
    Traced(a, 3);  // a grandchild gets nothing: the pass goes one level down
    Traced(s, 2);
    int value = 5;
    // Each direct child gets the same data pointer, hence the 5 in both entries. A child that
    // receives the event does not hand it on, so task 3 stays out of the trace.
    Task_SendEvent(s, DynCubeObjRegister_Event, &value);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"register 1 5", "register 2 5"}));
    EXPECT_NE(QTask_GetHandler(DynCubeObjRemove_Event, Static_GetTypeID()), nullptr);
}

TEST_F(QTaskCoreTest, DeletingObjectsClearsDefinedIds) {
    // Without a current level the flags are still cleared.
    QTask* loose = Task_Create(Idle_GetTypeID(), nullptr, nullptr);
    // This task has no parent that would delete it, so it is entered in the list of roots by hand.
    roots.push_back(loose);
    LevelQTaskID_Define(loose, 9);
    Level_DeleteObjects();
    EXPECT_FALSE(LevelQTaskID_IsDefined(9));

    QTask* level = NewLevel();
    QTask* dynamic = Task_Create(Dynamic_GetTypeID(), level, nullptr);
    LevelQTaskID_Define(dynamic, 1);
    Traced(dynamic, 5);
    // Clears what is below the Dynamic, including the id of child 5. The Dynamic itself stays, and
    // so does its own id 1.
    Dynamic_DeleteObjects();
    EXPECT_EQ(Task_GetFirstChild(dynamic), nullptr);
    EXPECT_FALSE(LevelQTaskID_IsDefined(5));
    EXPECT_TRUE(LevelQTaskID_IsDefined(1));
    // One level up the same rule holds: the Dynamic now goes and id 1 with it, while the level
    // remains and can still be asked for its children.
    Level_DeleteObjects();
    EXPECT_EQ(Task_GetFirstChild(level), nullptr);
    EXPECT_FALSE(LevelQTaskID_IsDefined(1));
}

}  // namespace
