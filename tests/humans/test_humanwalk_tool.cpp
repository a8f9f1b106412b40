// End to end: the world tool plays the sample walk recording on the sample
// player level; the player steps down from the raised start, runs into the
// east wall, which stops it, and slides north along it into the corner.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

// The sample level's sizes (world units, 4096 a metre).
constexpr double kWalkFloorTop = 101024.0;           // the slab's top
constexpr double kWalkStepTop = 101024.0 + 614.4;    // the 0.15 m step under the start
constexpr double kWalkEastFace = 119968.0 - 512.0;   // the east wall's inner face
constexpr double kWalkNorthFace = 119968.0 - 512.0;  // the north wall's inner face
constexpr double kWalkProbeHalfSide = 409.6;         // the wall probe's square

struct HumanWalkLine {
    long step;
    double x, y, z;
    int state;
};

TEST(HumanWalkToolTest, TheWalkRecordingStepsDownAndIsStoppedByTheWalls) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"levels/player", "levels/world", "recordings", "humanplayer"}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(data / folder, folder, over);
    }
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --playback recordings/walk --steps 120 --watch 0");
    for (const char* folder : {"levels", "recordings", "humanplayer"}) std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;

    std::istringstream lines(run.out);
    std::string text;
    HumanWalkLine first{}, last{};
    int count = 0;
    bool steppedDownRunning = false;
    bool stoppedRunningEast = false;
    double maxX = 0.0, maxY = 0.0;
    while (std::getline(lines, text)) {
        HumanWalkLine l{};
        if (std::sscanf(text.c_str(), "watch %ld 0 position %lf %lf %lf heading %*f state %d", &l.step, &l.x, &l.y, &l.z,
                        &l.state) != 5) {
            continue;
        }
        if (count++ == 0) first = l;
        last = l;
        // The body is on the step or on the floor, never between or below: the step is followed down.
        EXPECT_TRUE(std::fabs(l.z - kWalkStepTop) < 0.01 || std::fabs(l.z - kWalkFloorTop) < 0.01) << text;
        if (std::fabs(l.z - kWalkFloorTop) < 0.01 && l.state == 3) steppedDownRunning = true;
        // Running east (state 3 before the turn north), the wall stops the body
        // 0.1 m (the probe square) before its face.
        if (l.step <= 60 && l.state == 3 && std::fabs(l.x - (kWalkEastFace - kWalkProbeHalfSide)) < 0.01) {
            stoppedRunningEast = true;
        }
        maxX = std::fmax(maxX, l.x);
        maxY = std::fmax(maxY, l.y);
    }
    ASSERT_EQ(count, 120) << run.out;
    EXPECT_EQ(first.step, 1);
    EXPECT_NEAR(first.x, 100000.0, 0.01);
    EXPECT_NEAR(first.y, 92000.0, 0.01);
    EXPECT_NEAR(first.z, kWalkStepTop, 0.01) << "the player starts on the step";
    EXPECT_TRUE(steppedDownRunning) << "down the step while running\n" << run.out;
    EXPECT_TRUE(stoppedRunningEast) << run.out;
    EXPECT_LT(maxX, kWalkEastFace) << "never into the east wall\n" << run.out;
    // Sliding north along the wall into the corner, never into the north wall.
    EXPECT_GT(last.y, 115000.0) << run.out;
    EXPECT_LT(maxY, kWalkNorthFace) << run.out;
    EXPECT_NEAR(last.x, kWalkEastFace - kWalkProbeHalfSide, 0.01) << run.out;
}

}  // namespace
