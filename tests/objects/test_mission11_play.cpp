// Mission 11's watch and noise driven from outside: the program itself
// (tessavoor-tool play Level11), the sound mix of the mission's objects and
// the object and state tools, run as separate programs over the sample game
// folder. The values expected are the rules of the objects and the
// mission's own settings (data/missions/m11, scripts/make_mission11_level.py).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects_play_support.h"

namespace {

// A target seen continuously is detected after 90 steps on the default
// difficulty (1); the camera takes the player in its first few steps.
constexpr int M11PLAY_DETECTION_STEPS = 90;

class Mission11PlayTest : public objplay::DataFolderTest {};

using M11PlayPixel = objplay::Pixel;
constexpr auto M11Play_Lines = objplay::Lines;
constexpr auto M11Play_Pixel = objplay::ReadPixel;

bool M11Play_Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The left channel's RMS of `mix FRAMES RMS_LEFT RMS_RIGHT`, or -1.
double M11Play_MixLevel(const std::string& out) {
    for (const std::string& line : M11Play_Lines(out)) {
        long frames = 0;
        double left = 0.0, right = 0.0;
        if (std::sscanf(line.c_str(), "mix %ld %lf %lf", &frames, &left, &right) == 3) return std::max(left, right);
    }
    return -1.0;
}

TEST_F(Mission11PlayTest, TheLobbyCameraRaisesTheAlarmOnThePlayer) {
    // The player stands in the camera's view from the first step: the
    // detection, and with it the alarm panel's alarm, comes after the
    // countdown, between steps 90 and 120, and holds.
    const tv::ToolRun run = tv::RunTool(
        "play Level11 --steps 120 --every 30 --watch AlarmControl_4.isAlarm --watch SCamera_3.isDetection");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M11Play_Lines(run.out);
    const struct {
        int step;
        const char* value;
    } expected[] = {{30, "0.000000"}, {60, "0.000000"}, {M11PLAY_DETECTION_STEPS, "0.000000"}, {120, "1.000000"}};
    EXPECT_TRUE(M11Play_Has(lines, "1: flow event 4 mission 11")) << run.out;
    for (const auto& e : expected) {
        for (const char* variable : {"AlarmControl_4.isAlarm", "SCamera_3.isDetection"}) {
            const std::string line = std::to_string(e.step) + ": watch " + variable + " = " + e.value;
            EXPECT_TRUE(M11Play_Has(lines, line)) << line << "\n" << run.out;
        }
    }
    EXPECT_TRUE(M11Play_Has(lines, "end 120 running")) << run.out;
}

TEST_F(Mission11PlayTest, TheLobbyAlarmLightGlowsRedOnlyOnceTheAlarmIsOn) {
    // From the player's start the lobby light hangs ahead to the left, high
    // on the study's wall: before the alarm the top left corner shows the
    // lamp-lit plaster (a grey with no colour standing out); while the alarm
    // is on the light's red glow fills it: red rises by a clear margin and
    // outweighs green and blue twice over.
    const tv::ToolRun run = tv::RunTool("play Level11 --steps 120 --shot 60:before.tga --shot 120:alarm.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    const struct {
        int x, y;
    } probes[] = {{20, 16}, {40, 40}, {100, 100}};
    for (const auto& p : probes) {
        M11PlayPixel before{}, alarm{};
        ASSERT_TRUE(M11Play_Pixel("before.tga", p.x, p.y, &before));
        ASSERT_TRUE(M11Play_Pixel("alarm.tga", p.x, p.y, &alarm));
        EXPECT_GT(before.r + before.g + before.b, 150) << "the wall is lit, " << p.x << "," << p.y;
        EXPECT_LT(std::abs(before.r - before.g), 20) << p.x << "," << p.y;
        EXPECT_GT(alarm.r, before.r + 30) << p.x << "," << p.y;
        EXPECT_GT(alarm.r, 2 * std::max(alarm.g, alarm.b)) << p.x << "," << p.y;
    }
}

TEST_F(Mission11PlayTest, TheNightOutsideIsLouderInsideItsAreaThanTwentyMetresBeyond) {
    // The night area before the depot reaches 10 m either side of x 100000
    // and fades out over 10 m more; a listener at its middle hears its
    // crickets at once (no pause), one 20 m beyond its edge hears only what
    // every listener hears.
    const struct {
        const char* listener;
        const char* file;
    } places[] = {{"100000,71328,106554", "inside.wav"}, {"222880,71328,106554", "beyond.wav"}};
    double level[2] = {};
    for (int k = 0; k < 2; k++) {
        const tv::ToolRun run =
            tv::RunTool(std::string("mix --folder LOCAL:common/sounds --objects missions/m11/objects.qsc --listener ") +
                        places[k].listener + " " + places[k].file);
        ASSERT_EQ(run.status, 0) << run.err;
        level[k] = M11Play_MixLevel(run.out);
        ASSERT_GE(level[k], 0.0) << run.out;
    }
    EXPECT_GT(level[0], 2.0 * level[1] + 100.0) << "inside " << level[0] << ", beyond " << level[1];
}

TEST_F(Mission11PlayTest, TheObjectAndStateToolsReadTheMissionWhole) {
    // The tools know the watch and noise types through the program's
    // start-up: mission 11 reads back whole and is written as it is read.
    const tv::ToolRun objects = tv::RunTool("objects missions/m11/objects.qsc first.qsc");
    ASSERT_EQ(objects.status, 0) << objects.err;
    const tv::ToolRun again = tv::RunTool("objects first.qsc second.qsc");
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string first = tv::ReadWholeFile("first.qsc");
    EXPECT_EQ(first, tv::ReadWholeFile("second.qsc"));
    const tv::ToolRun state = tv::RunTool("state missions/m11/objects.qsc state.qsc");
    ASSERT_EQ(state.status, 0) << state.err;
    const std::string saved = tv::ReadWholeFile("state.qsc");
    // The sound objects keep no state of their own: they are written to
    // object files but leave no record in a saved state.
    const struct {
        int id;
        const char* type;
        bool saved;
    } objectsOfMission[] = {{3, "SCamera", true},           {4, "AlarmControl", true},
                            {5, "AlarmLight", true},        {6, "AlarmLight", true},
                            {7, "Generator", true},         {8, "Radio", true},
                            {9, "ConditionalSound", false}, {10, "EnvironmentSound", false},
                            {12, "AmbientArea", false},     {13, "AmbientArea", false}};
    for (const auto& o : objectsOfMission) {
        const std::string task = "Task_New(" + std::to_string(o.id) + ", \"" + o.type + "\"";
        EXPECT_NE(first.find(task), std::string::npos) << task << "\n" << first;
        const std::string record = "DefineTaskState(" + std::to_string(o.id) + ", \"" + o.type + "\"";
        EXPECT_EQ(saved.find(record) != std::string::npos, o.saved) << record << "\n" << saved;
    }
}

}  // namespace
