// Mission timers: the countdown's states, the clock it shows and keeps up
// to date, pause, expiry and its saved state.
#include <gtest/gtest.h>

#include <string>

#include "logic_test.h"
#include "menus/missiontimer.h"

namespace {

class MissionTimerTest : public tv::LogicTest {
protected:
    MissionTimer* Timer(float seconds, const char* start, const char* pause) {
        MissionTimer* t = New<MissionTimer>(MissionTimer_Type, 50);
        t->timeInSeconds = seconds;
        SetText(&t->startExpr.source, start);
        SetText(&t->pauseExpr.source, pause);
        Update(&t->task);
        return t;
    }
    // The clock's text as it is drawn now, or "none" without a clock.
    static std::string Clock(MissionTimer* t) {
        MissionTimerDrawTask* d = MissionTimer_GetDrawTask(t);
        if (d == nullptr) return "none";
        char text[32];
        MissionTimer_FormatClock(d->ticks, text, sizeof(text));
        return text;
    }
    int32_t pause_ = 0;
};

// 90 s show 01 : 30 at the start; the timer expires one step after the clock shows 00 : 00.
TEST_F(MissionTimerTest, NinetySecondsCountDown) {
    MissionTimer* t = Timer(90.0f, "1", "");
    EXPECT_EQ(t->ticksLeft, 2700);
    EXPECT_EQ(t->status, MISSIONTIMER_WAITING);
    EXPECT_EQ(Clock(t), "none");
    Run(&t->task);
    EXPECT_EQ(t->status, MISSIONTIMER_RUNNING);
    EXPECT_EQ(Clock(t), "01 : 30");
    Run(&t->task);
    EXPECT_EQ(Clock(t), "01 : 29") << "2699 ticks";
    Run(&t->task, 2699);
    EXPECT_EQ(t->ticksLeft, 0);
    EXPECT_EQ(Clock(t), "00 : 00");
    EXPECT_EQ(t->status, MISSIONTIMER_RUNNING);
    Run(&t->task);
    EXPECT_EQ(t->status, MISSIONTIMER_EXPIRED);
    EXPECT_EQ(Clock(t), "none");
    Run(&t->task, 5);
    EXPECT_EQ(t->status, MISSIONTIMER_EXPIRED) << "expired is final";
    EXPECT_EQ(Clock(t), "none");
}

TEST_F(MissionTimerTest, StartPauseAndExpiry) {
    struct Case {
        const char* name;
        float seconds;
        const char* start;
        const char* pause;
        int steps;
        int32_t status;
        int32_t ticks;
    };
    const Case cases[] = {
        {"0 s: expires one step after starting", 0.0f, "1", "", 2, MISSIONTIMER_EXPIRED, 0},
        {"0 s: running in the step it starts", 0.0f, "1", "", 1, MISSIONTIMER_RUNNING, 0},
        {"a true pause holds the value", 90.0f, "1", "1", 100, MISSIONTIMER_RUNNING, 2700},
        {"no start expression never starts", 90.0f, "", "", 10, MISSIONTIMER_WAITING, 2700},
        {"a start expression that does not compile never starts", 90.0f, "1 +", "", 10, MISSIONTIMER_WAITING, 2700},
        {"a false start waits", 90.0f, "0", "", 10, MISSIONTIMER_WAITING, 2700},
        {"0.5 s is 15 ticks", 0.5f, "1", "", 11, MISSIONTIMER_RUNNING, 5},
        {"a fraction of a tick truncates", 0.05f, "0.25", "", 2, MISSIONTIMER_RUNNING, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MissionTimer* t = Timer(c.seconds, c.start, c.pause);
        Run(&t->task, c.steps);
        EXPECT_EQ(t->status, c.status);
        EXPECT_EQ(t->ticksLeft, c.ticks);
        EXPECT_EQ(MissionTimer_GetDrawTask(t) != nullptr, c.status == MISSIONTIMER_RUNNING);
        Task_Delete(&t->task);
    }
}

// While paused the clock stays with the same value; deleting the timer deletes its clock.
TEST_F(MissionTimerTest, PausedClockStaysAndGoesWithTheTimer) {
    Script_RegisterIntVariable("MissionTimerPause", &pause_);
    MissionTimer* t = Timer(90.0f, "1", "MissionTimerPause");
    Run(&t->task, 31);
    EXPECT_EQ(Clock(t), "01 : 29");
    pause_ = 1;
    Run(&t->task, 300);
    EXPECT_EQ(Clock(t), "01 : 29");
    int tasks = Task_GetCount();
    Task_Delete(&t->task);
    EXPECT_EQ(Task_GetCount(), tasks - 2) << "the timer and its clock";
    Script_RemoveSymbol("MissionTimerPause");
}

// "nTicksLeft" and "eStatus" are saved; loading drops the clock, and a running timer makes it
// again at its next step with the saved ticks.
TEST_F(MissionTimerTest, SavedGameRestoresTheCountdown) {
    MissionTimer* t = Timer(90.0f, "1", "");
    Run(&t->task, 101);
    ASSERT_EQ(t->ticksLeft, 2600);
    SaveAndRestore([&] { Run(&t->task, 50); });
    EXPECT_NE(ReadState().find("DefineTaskState(50, \"MissionTimer\", 0, 50, 2600, 1);"), std::string::npos)
        << ReadState();
    EXPECT_EQ(t->status, MISSIONTIMER_RUNNING);
    EXPECT_EQ(t->ticksLeft, 2600);
    EXPECT_EQ(Clock(t), "none");
    Run(&t->task);
    EXPECT_EQ(t->ticksLeft, 2599);
    EXPECT_EQ(Clock(t), "01 : 26");
}

}  // namespace
