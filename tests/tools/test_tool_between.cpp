// Frames drawn between two steps, through the running program: tessavoor-tool
// play --between N asks for N more frames in each step's time and prints the
// flow's frame count after each step. The player asks the flow for such
// frames while it is in the world; in them the camera sees the player where
// it is predicted to be by then, and nothing of the simulation moves on.
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

// "STEP: frames COUNT" lines by step.
std::map<long, long> Between_Frames(const std::string& out) {
    std::map<long, long> frames;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string step, kind;
        long count = 0;
        if (words >> step >> kind >> count && kind == "frames" && !step.empty() && step.back() == ':') {
            frames[std::stol(step)] = count;
        }
    }
    return frames;
}

// The lines of a run without its frame counts and shots (whose files are named apart).
std::vector<std::string> Between_OtherLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.find(": frames ") == std::string::npos && line.rfind("shot ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

class BetweenPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

/*
In the menus nobody asks for frames between the steps: one frame a step. In
mission 12 the player does: each step is followed by its own frame and the
one asked for between.
*/
TEST_F(BetweenPlayTest, ThePlayerInTheWorldAsksForFramesBetweenTheSteps) {
    const tv::ToolRun menus = tv::RunTool("play --between 2 --steps 4");
    ASSERT_EQ(menus.status, 0) << menus.err;
    const std::map<long, long> menuFrames = Between_Frames(menus.out);
    ASSERT_TRUE(menuFrames.count(2) && menuFrames.count(4)) << menus.out;
    EXPECT_EQ(menuFrames.at(4) - menuFrames.at(2), 2) << menus.out;

    const tv::ToolRun level = tv::RunTool("play Level12 --between 2 --steps 8");
    ASSERT_EQ(level.status, 0) << level.err;
    const std::map<long, long> frames = Between_Frames(level.out);
    for (long step = 3; step <= 8; step++) {
        ASSERT_TRUE(frames.count(step - 1) && frames.count(step)) << level.out;
        EXPECT_EQ(frames.at(step) - frames.at(step - 1), 3) << "step " << step << "\n" << level.out;
    }
}

/*
Mission 12's recorded play-through with a frame between the steps and
without: the player's place every step is the same in both (a frame between
steps moves nothing of the game on). While the player stands (step 10) the
frame between shows what the step's frame showed; while it runs (step 40)
it shows the view from further along its way.
*/
TEST_F(BetweenPlayTest, AFrameBetweenStepsSeesThePlayerAheadAndMovesNothing) {
    const std::string run = "play Level12 Playback:recordings/campaign_m12 --steps 40 --body 0";
    const tv::ToolRun stepped = tv::RunTool(run + " --shot 10:still0.tga --shot 40:run0.tga");
    const tv::ToolRun between = tv::RunTool(run + " --between 1 --shot 10:still1.tga --shot 40:run1.tga");
    ASSERT_EQ(stepped.status, 0) << stepped.err;
    ASSERT_EQ(between.status, 0) << between.err;
    EXPECT_EQ(Between_OtherLines(stepped.out), Between_OtherLines(between.out)) << between.out;
    ASSERT_NE(between.out.find("40: body 0 at"), std::string::npos) << between.out;
    const std::map<long, long> frames = Between_Frames(between.out);
    ASSERT_TRUE(frames.count(39) && frames.count(40)) << between.out;
    EXPECT_EQ(frames.at(40) - frames.at(39), 2) << "the shot at 40 is the frame between";
    const std::string still0 = tv::ReadWholeFile("still0.tga"), still1 = tv::ReadWholeFile("still1.tga");
    const std::string run0 = tv::ReadWholeFile("run0.tga"), run1 = tv::ReadWholeFile("run1.tga");
    ASSERT_FALSE(still0.empty());
    ASSERT_FALSE(run0.empty());
    EXPECT_EQ(still0, still1) << "a player standing still is seen where the step left it";
    EXPECT_NE(run0, run1) << "a running player is seen further along between the steps";
}

}  // namespace
