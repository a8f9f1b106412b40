// The running program around a level and a video: the intro's clip paced by
// the flow on the real clock, and the player's input port as a level load
// leaves it after the menus. Both run the program's own start-up in this
// process (tests/support/program_session.h).
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdio>

#include "app/flow.h"
#include "core/inputport.h"
#include "core/qtask.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/video.h"
#include "menus/introscreen.h"
#include "menus/menumanager.h"
#include "program_session.h"

namespace {

// The sample clip (data/screens/intro/sample.avi): 3 s at 30 frames a second.
constexpr double kClipSeconds = 3.0;
constexpr double kClipFrameSeconds = 1.0 / 30.0;

double VideoPace_ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class VideoPaceTest : public ::testing::Test {
protected:
    void SetUp() override { tv::ProgramSession_Start("quiet Window WinInput", "tv_videopace"); }
    void TearDown() override {
        Flow_SetTimeSource(nullptr);
        Flow_SetSleepFunction(nullptr);
        tv::ProgramSession_Stop();
    }
};

/*
The intro's list with the sample clip, played by the program's frame loop
on the machine's clock, as the game plays it: the clip lasts at least its
length, and the flow takes no more steps (each with its frame) than the
clip has frames in the time it ran; unpaced it took one every pass, as
fast as the machine went. The processor time per second of clip is
printed (the decoder's thread included), not asserted.
*/
TEST_F(VideoPaceTest, TheIntroClipIsPacedToItsFrames) {
    ASSERT_NE(Flow_GetRoot(), nullptr);
    if (QTask* intro = Task_FindChild(Flow_GetScreen(), IntroScreen_Type)) {
        Task_Delete(intro);
    }
    static const char* const clip[1] = {"sample.avi"};
    IntroScreenData data{1, clip, 0};
    ASSERT_NE(Task_Create(IntroScreen_Type, Flow_GetScreen(), &data), nullptr);
    // From here the program runs on the real clock and really sleeps.
    Flow_SetTimeSource(nullptr);
    Flow_SetSleepFunction(nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!Video_IsPlaying() && std::chrono::steady_clock::now() < deadline) {
        App_RunFrame();
    }
    ASSERT_TRUE(Video_IsPlaying()) << "the clip did not start";
    // The steps are counted by the flow's counter moving on (a display
    // mode set for the intro restarts the counter).
    int32_t steps = 0;
    const auto start = std::chrono::steady_clock::now();
    const double processStart = VideoPace_ProcessSeconds();
    while (Video_IsPlaying() && std::chrono::steady_clock::now() < deadline) {
        const int32_t before = Flow_GetRoot()->stepCount;
        App_RunFrame();
        if (Flow_GetRoot() != nullptr && Flow_GetRoot()->stepCount != before) {
            steps++;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double processor = VideoPace_ProcessSeconds() - processStart;
    ASSERT_FALSE(Video_IsPlaying()) << "the clip did not end";
    EXPECT_GE(wall, kClipSeconds - kClipFrameSeconds);
    EXPECT_LE(steps, static_cast<int32_t>(wall / kClipFrameSeconds) + 2) << steps << " steps in " << wall << " s";
    EXPECT_GT(steps, 0);
    std::printf("video pace: %d steps in %.3f s of wall time, %.3f s of processor time per second of clip\n", steps,
                wall, processor / kClipSeconds);
    RecordProperty("processor_seconds_per_clip_second", std::to_string(processor / kClipSeconds));
}

class LevelPortTest : public ::testing::Test {
protected:
    void SetUp() override { tv::ProgramSession_Start("quiet Window WinInput", "tv_levelport"); }
    void TearDown() override { tv::ProgramSession_Stop(); }
};

/*
The main menu defines the player's port with its own mouse smoothing; a
mission started from it defines the port again from the active profile
with the game's, as the program's start-up did.
*/
TEST_F(LevelPortTest, AMissionStartedFromTheMenuHasTheGamesPort) {
    Flow_SetRequestedEvent(FLOW_EVENT_MAINMENU);
    tv::ProgramSession_Steps(3);
    ASSERT_EQ(InputPort_IsDefined(0), 1);
    const float menuMaximum = InputPort_GetSlot(0)->axisMaximum[0];
    ASSERT_NE(menuMaximum, 0.03f) << "the menus define the port as the game does";
    // Start Game leaves the menus before the game event, as here.
    ASSERT_NE(MenuManager_Get(), nullptr);
    Task_Delete(reinterpret_cast<QTask*>(MenuManager_Get()));
    Game_SetMissionID(1);
    Flow_SetRequestedEvent(FLOW_EVENT_GAME);
    for (int step = 0; step < 5 && Game_GetCurrent() == nullptr; step++) {
        tv::ProgramSession_Step();
    }
    ASSERT_NE(Game_GetCurrent(), nullptr);
    const InputPortSlot* slot = InputPort_GetSlot(0);
    EXPECT_EQ(InputPort_IsDefined(0), 1);
    // The second axis is limited by the first's maximum and keeps none of its own.
    for (int axis = 0; axis < 4; axis++) {
        if (axis != 1) {
            EXPECT_FLOAT_EQ(slot->axisMaximum[axis], 0.03f) << "axis " << axis;
        }
        EXPECT_FLOAT_EQ(slot->axisRamp[axis], 0.001f) << "axis " << axis;
        EXPECT_FLOAT_EQ(slot->axisDecay[axis], 0.001f) << "axis " << axis;
    }
    EXPECT_GT(slot->bindingCount, 0);
}

}  // namespace
