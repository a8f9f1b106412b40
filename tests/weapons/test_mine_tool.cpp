// tessavoor-tool world on the objective sample: the player runs north over
// the proximity mine on his path; the mine, armable from its first step
// (nobody near), is armed by him when he comes into its zone and sets its
// explode flag when its half-second countdown has run out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

struct MineToolLine {
    int arm, explode, armable, armed, flag, exploded;
};

// The "track STEP Mine 21 ..." lines of the tool's output by step.
std::map<int, MineToolLine> MineTool_Lines(const std::string& out) {
    std::map<int, MineToolLine> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        int step = 0;
        double x = 0, y = 0, z = 0;
        MineToolLine m{};
        if (std::sscanf(line.c_str(),
                        "track %d Mine 21 position %lf %lf %lf arm %d explode %d armable %d armed %d explodeflag %d "
                        "exploded %d",
                        &step, &x, &y, &z, &m.arm, &m.explode, &m.armable, &m.armed, &m.flag, &m.exploded) == 10) {
            lines[step] = m;
        }
    }
    return lines;
}

TEST(MineToolTest, AHumanWalkingOverTheMineSetsItsExplodeFlag) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_mine_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "input/run.txt",
                             "levels/objective", "levels/world", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/objective/objects.qsc --common --package world --track Mine --drive 0,input/run.txt --steps 90");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;

    const std::map<int, MineToolLine> lines = MineTool_Lines(run.out);
    ASSERT_FALSE(lines.empty()) << run.out;
    // Nobody within its 1.5 m: the first step makes it armable, not armed.
    ASSERT_TRUE(lines.count(1));
    EXPECT_EQ(lines.at(1).armable, 1);
    EXPECT_EQ(lines.at(1).armed, 0);
    // The step the player comes into the zone arms it; the countdown of
    // 0.5 s (15 steps) runs from that step on and sets the flag 15 steps later.
    int armedStep = -1, flagStep = -1;
    for (const auto& [step, m] : lines) {
        if (m.armed && armedStep < 0) armedStep = step;
        if (m.flag && flagStep < 0) flagStep = step;
    }
    ASSERT_GT(armedStep, 1) << run.out;
    EXPECT_EQ(flagStep, armedStep + 15) << run.out;
    EXPECT_EQ(lines.at(flagStep).exploded, 0);
    // It goes off in the next step and is gone after it.
    EXPECT_EQ(lines.count(flagStep + 1), 0u);
    EXPECT_EQ(lines.rbegin()->first, flagStep);
}

}  // namespace
