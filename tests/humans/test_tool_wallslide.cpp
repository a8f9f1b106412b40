// End to end through tessavoor-tool world on the obstacles level
// (levels/obstacles, data/README.txt): the player, turned a little off
// north, runs at the 1 m crate and slides along its south face. Its body's
// square, turned against the face, meets it first with a corner: the body
// stops where that corner touches and keeps that distance while it slides,
// instead of being let in by a side's length and pushed out again each step.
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

constexpr double kSlideFloorTop = 101024.0;
constexpr double kSlideCrateSouthFace = 98000.0 - 2048.0;  // the crate's south face
constexpr double kSlideHalfSide = 409.6;                  // the body's square: 0.1 m about its centre
constexpr double kSlideCrateEastEnd = 108000.0 + 2048.0;  // the crate's east face

struct SlideLine {
    long step;
    double x, y, z;
    int state;
};

TEST(WallSlideToolTest, ABodyTurnedAgainstAFaceSlidesAlongItWithoutShaking) {
    const std::filesystem::path back = std::filesystem::current_path();
    const std::filesystem::path folder = tv::MakeLinkedSampleFolder("tv_wallslide");
    ASSERT_FALSE(folder.empty());
    // Half a second standing, a slight turn to the east, then running.
    std::ofstream(folder / "slide.txt") << "15 13=-1\n4 0=0.03 13=-1\n40 4=1 13=-1\n";
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/obstacles/objects.qsc --common --package world --move 0,106000,92000,101024,8192 "
        "--drive 0,slide.txt --steps 45 --watch 0");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<SlideLine> lines;
    std::istringstream in(run.out);
    for (std::string text; std::getline(in, text);) {
        SlideLine l{};
        if (std::sscanf(text.c_str(), "watch %ld 0 position %lf %lf %lf heading %*f state %d", &l.step, &l.x, &l.y,
                        &l.z, &l.state) == 5) {
            lines.push_back(l);
        }
    }
    ASSERT_EQ(lines.size(), 45u) << run.out;
    // The steps running along the face: those nearer to it than 0.2 m, short of the crate's east end.
    std::vector<SlideLine> along;
    for (const SlideLine& l : lines) {
        EXPECT_NEAR(l.z, kSlideFloorTop, 0.01) << "step " << l.step;
        if (l.x > kSlideCrateEastEnd) continue;  // past the crate it runs on north
        EXPECT_LT(l.y, kSlideCrateSouthFace - kSlideHalfSide + 0.01) << "never into the crate, step " << l.step;
        if (l.state == 3 && l.y > kSlideCrateSouthFace - 2 * kSlideHalfSide) along.push_back(l);
    }
    ASSERT_GE(along.size(), 5u) << run.out;
    for (size_t k = 1; k < along.size(); k++) {
        // Held at one distance from the face while sliding on east at the run's pace.
        EXPECT_NEAR(along[k].y, along[0].y, 0.01) << "step " << along[k].step << "\n" << run.out;
        EXPECT_GT(along[k].x - along[k - 1].x, 200.0) << "step " << along[k].step;
    }
    // The turned square's corner is farther out than its side: the body stops short of the side's 0.1 m.
    EXPECT_LT(along[0].y, kSlideCrateSouthFace - kSlideHalfSide - 1.0) << run.out;
}

}  // namespace
