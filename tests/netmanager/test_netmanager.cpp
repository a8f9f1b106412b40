// The network manager: the network step's once-a-millisecond rule, Run while
// loading, late-step log thresholds, the late-run average, the quit request
// and the guarded buffering stack.
#include "netmanager_test.h"

namespace tv {
namespace {

// Drives the network manager by hand on a fake clock: a case moves netmanagertest_clock, calls a
// step, Run, the main update or the interrupt, then reads the manager's counters or the captured
// log. SetUp has already pushed one 0 on the buffering stack, so cases start at depth 0 and
// imitate a load by pushing 1. The environment is registered while statics are initialised because
// googletest needs it before the tests run; googletest then owns and deletes it.
const ::testing::Environment* const netmanager_environment =
    ::testing::AddGlobalTestEnvironment(new NetManagerEnvironment);

// Goes through the task event, so the type's Run handler is reached by the same dispatch as for
// other tasks.
void NetManagerTest_Run(NetManager* manager) { Task_SendEvent(&manager->header, QTASK_EVENT_RUN, nullptr); }

TEST_F(NetManagerTest, SecondStepInTheSameMillisecondDoesNothing) {
    EXPECT_EQ(NetManager_NetworkStep("first"), 1);
    // The clock still reads 100000, so this call returns 0 and leaves stepCount alone; one
    // millisecond is enough to allow the next step.
    EXPECT_EQ(NetManager_NetworkStep("second"), 0);
    EXPECT_EQ(manager->stepCount, 1);
    netmanagertest_clock += 1;
    EXPECT_EQ(NetManager_NetworkStep("third"), 1);
    EXPECT_EQ(manager->stepCount, 2);
}

TEST_F(NetManagerTest, RestingStateAfterTheRootPush) {
    // Depth is the index of the top entry: 0 means one entry, the fixture's, and -1 means an empty
    // stack.
    EXPECT_EQ(NetManager_GetBufferingDepth(), 0);
    EXPECT_EQ(NetManager_IsBuffering(), 0);
    EXPECT_EQ(manager->spectatedClientID, -1);
    EXPECT_EQ(manager->inInterrupt, 0);
}

TEST_F(NetManagerTest, WhileLoadingRunStepsOnceWithoutMainUpdateAndTheInterruptDoesNothing) {
    NetManager_PushInterruptState(&manager->header, 1);
    NetManagerTest_Run(manager);
    EXPECT_EQ(manager->stepCount, 1);
    EXPECT_EQ(manager->mainUpdates, 0);
    netmanagertest_clock += 50;
    NetManager_RunNetworkInterrupt();
    EXPECT_EQ(manager->stepCount, 1);
    // The interrupt must leave the stack as it found it, here with the load's 1 on top.
    EXPECT_EQ(NetManager_GetBufferingDepth(), 1);
    NetManager_PopInterruptState(&manager->header);

    // Loaded: Run steps, updates, and its second step falls in the same millisecond.
    NetManagerTest_Run(manager);
    // The clock moved 50 ms since the loading step, so the first of Run's two steps counts and the
    // second does not.
    EXPECT_EQ(manager->stepCount, 2);
    EXPECT_EQ(manager->mainUpdates, 1);
    // The main update waits 16 ms; the interrupt steps once the clock moved.
    netmanagertest_clock += 15;
    NetManagerTest_Run(manager);
    EXPECT_EQ(manager->mainUpdates, 1);
    EXPECT_EQ(manager->stepCount, 3);
    netmanagertest_clock += 1;
    NetManagerTest_Run(manager);
    EXPECT_EQ(manager->mainUpdates, 2);
    netmanagertest_clock += 1;
    NetManager_RunNetworkInterrupt();
    // One step while loading, three from the later Runs and this one from the interrupt make five.
    EXPECT_EQ(manager->stepCount, 5);
    EXPECT_EQ(NetManager_GetBufferingDepth(), 0);
    EXPECT_EQ(manager->inInterrupt, 0);
}

TEST_F(NetManagerTest, SinglePlayerRunDoesNoNetworkStep) {
    NetManager_SetMultiplayer(0);
    NetManagerTest_Run(manager);
    EXPECT_EQ(manager->stepCount, 0);
    NetManager_RunNetworkInterrupt();
    EXPECT_EQ(manager->stepCount, 0);
}

// Gaps between steps: loading logs above 1000 ms, otherwise above 200 ms.
TEST_F(NetManagerTest, LateStepThresholds) {
    struct Row {
        bool loading;
        uint32_t gap;
        const char* line;  // NULL: nothing logged
    };
    // Both limits are exclusive: gaps of exactly 1000 and 200 ms log nothing. The 300 ms gap
    // appears twice to show that loading alone decides which limit applies. The two texts differ
    // by a space before the bracket, and Logged compares whole lines.
    const Row rows[] = {
        {true, 1500, "Late network (> 1000ms): 1500ms\n"},
        {true, 1000, nullptr},
        {true, 300, nullptr},
        {false, 300, "Late network(> 200ms): 300ms\n"},
        {false, 200, nullptr},
        {false, 150, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.gap);
        // The clock has not moved since the previous row's second step, so without this reset step
        // "a" would fall in the same millisecond and return 0.
        NetManager_ResetTiming();
        if (row.loading) NetManager_PushInterruptState(&manager->header, 1);
        ASSERT_EQ(NetManager_NetworkStep("a"), 1);
        netmanagertest_log.clear();
        netmanagertest_clock += row.gap;
        ASSERT_EQ(NetManager_NetworkStep("b"), 1);
        if (row.line != nullptr) {
            EXPECT_TRUE(Logged(row.line));
        } else {
            EXPECT_FALSE(LoggedContaining("Late network"));
        }
        // Undoes this row's push, so the next row starts from the resting depth.
        if (row.loading) NetManager_PopInterruptState(&manager->header);
    }
}

TEST_F(NetManagerTest, LateRunAverageNeedsThirtyLateRuns) {
    EXPECT_EQ(NetManager_GetLateRunAverage(), -1);
    // Gives the first late run a time to be measured from.
    ASSERT_EQ(NetManager_NetworkStep("start"), 1);
    for (int run = 1; run <= 30; run++) {
        netmanagertest_clock += 25;
        ASSERT_EQ(NetManager_NetworkStep("late"), 1);
        if (run < 30) {
            EXPECT_EQ(NetManager_GetLateRunAverage(), -1) << run;
        }
    }
    // Thirty gaps of 25 ms average 25; with 29 the answer was still -1.
    EXPECT_EQ(NetManager_GetLateRunAverage(), 25);
    // Gaps of 20 ms or less are not late runs.
    netmanagertest_clock += 20;
    ASSERT_EQ(NetManager_NetworkStep("prompt"), 1);
    EXPECT_EQ(NetManager_GetLateRunAverage(), 25);
    NetManager_ResetTiming();
    EXPECT_EQ(NetManager_GetLateRunAverage(), -1);
}

TEST_F(NetManagerTest, QuitRequestLeavesBeforeAnythingElse) {
    NetManager_RequestQuit();
    NetManager_MainUpdate();
    EXPECT_EQ(manager->quitRequest, 0);
    EXPECT_EQ(manager->mainUpdates, 0);
    // The clock stands still between the two calls, so the pass that took the quit request has not
    // used up the time of a normal update.
    NetManager_MainUpdate();
    EXPECT_EQ(manager->mainUpdates, 1);
}

TEST_F(NetManagerTest, BufferingStackIsGuarded) {
    // At rest the root's 0 is on the stack; nine more fit.
    for (int i = 0; i < 9; i++) NetManager_PushInterruptState(&manager->header, 1);
    EXPECT_EQ(NetManager_GetBufferingDepth(), 9);
    EXPECT_FALSE(LoggedContaining("stack full"));
    // The eleventh entry is refused. IsBuffering still answers 1 below, which shows that the
    // pushed 0 did not replace the top.
    NetManager_PushInterruptState(&manager->header, 0);
    EXPECT_TRUE(LoggedContaining("NetManager_PushInterruptState: stack full"));
    EXPECT_EQ(NetManager_GetBufferingDepth(), 9);
    EXPECT_EQ(NetManager_IsBuffering(), 1);
    // The refused push's pop pairs with it: the stack stays balanced.
    NetManager_PopInterruptState(&manager->header);
    EXPECT_EQ(NetManager_GetBufferingDepth(), 9);
    // Ten pops take the depth from 9 to -1 without a complaint; the one after that is logged and
    // changes nothing.
    for (int i = 0; i < 10; i++) NetManager_PopInterruptState(&manager->header);
    EXPECT_EQ(NetManager_GetBufferingDepth(), -1);
    EXPECT_FALSE(LoggedContaining("stack empty"));
    NetManager_PopInterruptState(&manager->header);
    EXPECT_TRUE(LoggedContaining("NetManager_PopInterruptState: stack empty"));
    EXPECT_EQ(NetManager_GetBufferingDepth(), -1);
    EXPECT_EQ(NetManager_IsBuffering(), 0);
}

TEST_F(NetManagerTest, TrafficIsSampledAtMostThirtyTimesASecond) {
    NetManager_CountTraffic(NETTRAFFIC_MESSAGES_SENT, 3);
    NetManager_MainUpdate();
    // A sample moves the running counts into the next history slot and sets them back to 0.
    EXPECT_EQ(manager->trafficHistory[0][NETTRAFFIC_MESSAGES_SENT], 3);
    EXPECT_EQ(manager->traffic[NETTRAFFIC_MESSAGES_SENT], 0);
    NetManager_CountTraffic(NETTRAFFIC_MESSAGES_SENT, 2);
    // A thirtieth of a second is 33.3 ms, so 33 ms is too early and the count of 2 stays; at 34 ms
    // it goes to slot 1.
    netmanagertest_clock += 33;
    NetManager_MainUpdate();
    EXPECT_EQ(manager->traffic[NETTRAFFIC_MESSAGES_SENT], 2);
    netmanagertest_clock += 1;
    NetManager_MainUpdate();
    EXPECT_EQ(manager->trafficHistory[1][NETTRAFFIC_MESSAGES_SENT], 2);
}

TEST_F(NetManagerTest, VersionLineAtCreation) {
    netmanagertest_log.clear();
    // SetUp cleared the log after creating its own manager, so a second one is needed to see the
    // lines of creation.
    QTask* second = Task_Create(NetManager_GetTypeID(), root, nullptr);
    ASSERT_FALSE(netmanagertest_log.empty());
    // rfind from position 0 compares the beginning alone; what follows "GMT " is left open.
    EXPECT_EQ(netmanagertest_log[0].rfind("VARNEX2 v.0.0 GMT ", 0), 0u) << netmanagertest_log[0];
    Task_Delete(second);
    EXPECT_TRUE(Logged("Winsock closed and cleaned up\n"));
}

}  // namespace
}  // namespace tv
