// The player level's ladder, climbed with its recording through
// tessavoor-tool world: over its top the player steps onto the terrace
// behind the north wall and stands there, rather than over nothing.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

struct LadderTopWatch {
    int step = 0;
    double y = 0.0;
    double z = 0.0;
    int state = -1;
};

// "watch STEP 0 position X Y Z heading H state S ..." lines of the player.
std::vector<LadderTopWatch> LadderTop_Watches(const std::string& out) {
    std::vector<LadderTopWatch> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word, position, heading, state;
        LadderTopWatch w;
        int id = -1;
        double x = 0.0, h = 0.0;
        if (!(words >> word) || word != "watch") continue;
        if (!(words >> w.step >> id >> position >> x >> w.y >> w.z >> heading >> h >> state >> w.state)) continue;
        if (position != "position" || state != "state") continue;
        // Each step's line comes once per --watch of it: keep the first.
        if (!rows.empty() && rows.back().step == w.step) continue;
        rows.push_back(w);
    }
    return rows;
}

TEST(ToolLadderTopTest, OverTheLadderTopThePlayerStandsOnTheTerrace) {
    const std::filesystem::path folder = tv::MakeLinkedSampleFolder("tv_laddertop");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --move 0,108000,117000,101024,8192 "
        "--playback recordings/climb --watch 0 --steps 100");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<LadderTopWatch> rows = LadderTop_Watches(run.out);
    ASSERT_EQ(rows.size(), 100u) << run.out;
    // Up the ladder (45), over its top (47), then standing (0) 1.5 m beyond
    // the ladder, behind the north wall (its far face at y 120480), 2.6 m up:
    // on the terrace, whose top is level with the wall's.
    int over = -1;
    for (const LadderTopWatch& w : rows) {
        if (w.state == 47 && over < 0) over = w.step;
    }
    ASSERT_GT(over, 0) << run.out;
    bool landed = false;
    for (const LadderTopWatch& w : rows) {
        if (w.step <= over || w.state == 47) continue;
        landed = true;
        SCOPED_TRACE(w.step);
        EXPECT_GT(w.y, 120480.0);
        EXPECT_NEAR(w.z, 101024.0 + 10700.8, 1.0) << "the player left the terrace's top";
        EXPECT_NE(w.state, 37) << "falling";
    }
    EXPECT_TRUE(landed) << run.out;
}

}  // namespace
