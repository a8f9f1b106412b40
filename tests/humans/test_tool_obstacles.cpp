// End to end through tessavoor-tool world on the obstacles level
// (levels/obstacles, data/README.txt): the player runs at a 0.35 m kerb, a
// 0.15 m step and a 1 m crate. What is higher than the 0.2 m the feet step
// over stops the body 0.1 m before its face, however little of the body's
// square meets it; the step is stepped onto; the crate holds the body still.
// A level with a second Dynamic container runs the player exactly as one
// with a single container.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// The level's sizes (world units, 4096 a metre).
constexpr double kObstFloorTop = 101024.0;
constexpr double kObstStepTop = kObstFloorTop + 614.4;  // the 0.15 m step
constexpr double kObstSouthFace = 98000.0 - 2048.0;     // the south faces of the kerb, step and crate
constexpr double kObstProbeHalfSide = 409.6;            // the body's square: 0.1 m about its centre
constexpr double kObstKerbWest = 100000.0 - 2048.0;     // the kerb's west face

struct ObstacleLine {
    long step;
    double x, y, z;
    int state;
};

// Runs the tool in a fresh folder linked to the sample data; `extra` files
// (relative path, text) are written there first.
tv::ToolRun Obstacles_Run(const std::string& args,
                          const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    const std::filesystem::path back = std::filesystem::current_path();
    const std::filesystem::path folder = tv::MakeLinkedSampleFolder("tv_obstacles");
    if (folder.empty()) return tv::ToolRun{-1, "", "mkdtemp"};
    for (const auto& [path, text] : extra) {
        std::filesystem::create_directories((folder / path).parent_path());
        std::ofstream(folder / path) << text;
    }
    std::filesystem::current_path(folder);
    tv::ToolRun run = tv::RunTool(args);
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    return run;
}

std::vector<ObstacleLine> Obstacles_Watch(const std::string& out) {
    std::vector<ObstacleLine> lines;
    std::istringstream in(out);
    std::string text;
    while (std::getline(in, text)) {
        ObstacleLine l{};
        if (std::sscanf(text.c_str(), "watch %ld 0 position %lf %lf %lf heading %*f state %d", &l.step, &l.x, &l.y,
                        &l.z, &l.state) == 5) {
            lines.push_back(l);
        }
    }
    return lines;
}

// The sample run drive: half a second standing, two seconds running north.
std::string Obstacles_RunNorth(double x, int steps) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "world levels/obstacles/objects.qsc --common --package world --move 0,%.1f,92000,101024,8192 "
                  "--drive 0,input/run.txt --steps %d --watch 0",
                  x, steps);
    return text;
}

TEST(ObstaclesToolTest, WhatIsHigherThanAStepStopsTheBodyBeforeItsFace) {
    struct Case {
        const char* what;
        double x;         // the lane the player runs north in
        double standsOn;  // the height the body ends at
    };
    const Case cases[] = {
        // Straight at the kerb's middle.
        {"kerb, middle", 100000.0, kObstFloorTop},
        // The body's centre passes west of the kerb; 0.04 m of its square meets it.
        {"kerb, square's edge", kObstKerbWest - kObstProbeHalfSide + 160.0, kObstFloorTop},
        // The crate, 1 m high: the three upper heights of the probe saw it already.
        {"crate", 108000.0, kObstFloorTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tv::ToolRun run = Obstacles_Run(Obstacles_RunNorth(c.x, 60));
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<ObstacleLine> lines = Obstacles_Watch(run.out);
        ASSERT_EQ(lines.size(), 60u) << run.out;
        int stillAtFace = 0;
        for (const ObstacleLine& l : lines) {
            // Never up onto the obstacle, never into it.
            EXPECT_NEAR(l.z, c.standsOn, 0.01) << "step " << l.step;
            EXPECT_LE(l.y, kObstSouthFace - kObstProbeHalfSide + 0.01) << "step " << l.step;
            EXPECT_NEAR(l.x, c.x, 0.01) << "step " << l.step;
            // Held still 0.1 m before the face while still running (state 3): no jitter.
            if (l.state == 3 && std::fabs(l.y - (kObstSouthFace - kObstProbeHalfSide)) < 0.01) stillAtFace++;
        }
        EXPECT_GE(stillAtFace, 30) << run.out;
    }
}

TEST(ObstaclesToolTest, TheFeetStepOntoAStepLowerThanTheirStep) {
    const tv::ToolRun run = Obstacles_Run(Obstacles_RunNorth(92000.0, 40));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ObstacleLine> lines = Obstacles_Watch(run.out);
    ASSERT_EQ(lines.size(), 40u) << run.out;
    bool onStep = false;
    for (const ObstacleLine& l : lines) {
        EXPECT_TRUE(std::fabs(l.z - kObstFloorTop) < 0.01 || std::fabs(l.z - kObstStepTop) < 0.01) << l.step;
        if (std::fabs(l.z - kObstStepTop) < 0.01) {
            onStep = true;
            EXPECT_GT(l.y, kObstSouthFace - kObstProbeHalfSide) << l.step;
        }
    }
    EXPECT_TRUE(onStep) << run.out;
    EXPECT_GT(lines.back().y, 100000.0) << "running on over the step\n" << run.out;
}

TEST(ObstaclesToolTest, ASecondDynamicContainerLeavesThePlayerAsItWas) {
    // The obstacles level with a second Dynamic container made after the
    // player's, holding a level timer that counts each step.
    std::ifstream in(std::filesystem::path(TV_SOURCE_DIR) / "data/levels/obstacles/objects.qsc");
    std::stringstream level;
    level << in.rdbuf();
    ASSERT_FALSE(level.str().empty());
    const std::string second = level.str() +
                               "Task_DeclareParameters(\"LevelTimer\", \"Position\", \"ObjectPos\", \"Initial run\", "
                               "\"bool8\", \"On\", \"VarString\");\n"
                               "Task_New(7, \"Dynamic\", \"\",\n"
                               "  Task_New(11, \"LevelTimer\", \"Clock\", 84000, 84500, 101024, 1, \"1\"));\n";
    const std::string args = " --common --package world --drive 0,input/run.txt --steps 45 --watch 0";
    const tv::ToolRun one = Obstacles_Run("world levels/obstacles/objects.qsc" + args);
    const tv::ToolRun two = Obstacles_Run("world twodynamic/objects.qsc" + args +
                                              " --console \"eval LevelTimer_11.nTick\"",
                                          {{"twodynamic/objects.qsc", second}});
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(two.status, 0) << two.err;
    // The second container runs: its timer counted every step.
    EXPECT_NE(two.out.find("\n45.000000\n"), std::string::npos) << two.out;
    // The player's every line (place, state, action, animation and its
    // position, velocity, room) is the same in both levels.
    std::vector<std::string> a, b;
    for (const auto& [out, lines] : {std::pair{&one.out, &a}, std::pair{&two.out, &b}}) {
        std::istringstream text(*out);
        std::string line;
        while (std::getline(text, line)) {
            if (line.rfind("watch ", 0) == 0 && line != "watch 0") lines->push_back(line);
        }
    }
    ASSERT_EQ(a.size(), 45u) << one.out;
    EXPECT_EQ(a, b) << two.out;
    // And the player did move: it ran north and stopped at the kerb.
    const std::vector<ObstacleLine> lines = Obstacles_Watch(two.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines.back().y, kObstSouthFace - kObstProbeHalfSide, 0.01) << two.out;
}

}  // namespace
