// A switch's press is dated by the level's own clock, which a saved game
// carries: mission 10's light switch (Switch_9) pressed and saved late in
// one run, loaded early in another, lets go of the press three ticks on and
// toggles again at the next press, through the program itself.
#include <string>

#include "objects_play_support.h"

namespace {

class SwitchTickPlayTest : public objplay::DataFolderTest {};

/*
The first run presses the switch at step 59 (on) and saves at step 60. The
second run loads the save at its step 5, where the level's tick is 60 again,
and presses at step 20 (tick 75): the press of the save was let go by then,
so this one switches the light off. Dated by the engine's steps of the
second run, the old press would have held until that run's step 62 and the
new one would have changed nothing.
*/
TEST_F(SwitchTickPlayTest, APressSavedLateLetsGoAfterALoadEarlyInAnotherRun) {
    const tv::ToolRun saved =
        tv::RunTool("play Level10 --steps 60 --at '59:eval Switch_Press(9)' --save 60:0 --every 60 --watch Switch_9.isOn");
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(objplay::HasLine(saved.out, "60: save 0 ok")) << saved.out;
    ASSERT_TRUE(objplay::HasLine(saved.out, "60: watch Switch_9.isOn = 1.000000")) << saved.out;

    const tv::ToolRun loaded = tv::RunTool(
        "play Level10 --steps 25 --load 5:0 --at '20:eval Switch_Press(9)' --every 5 --watch Switch_9.isPressed "
        "--watch Switch_9.isOn --watch LevelFlow_1.nTick");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    for (const char* line : {"5: load 0 ok", "5: watch LevelFlow_1.nTick = 60.000000",
                             "15: watch Switch_9.isPressed = 0.000000", "15: watch Switch_9.isOn = 1.000000",
                             "20: watch LevelFlow_1.nTick = 75.000000", "20: watch Switch_9.isPressed = 1.000000",
                             "25: watch Switch_9.isPressed = 0.000000", "25: watch Switch_9.isOn = 0.000000"}) {
        EXPECT_TRUE(objplay::HasLine(loaded.out, line)) << line << "\n" << loaded.out;
    }
}

}  // namespace
