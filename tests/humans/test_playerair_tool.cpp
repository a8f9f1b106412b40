// End to end: the world tool drops the sample player from 9.6 m above its
// start and plays the jump recording on the sample player level: the fall
// lands with damage on the chest, and the running jump that follows lands
// without any.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

struct PlayerAirToolLine {
    long step;
    double z;
    int state;
};

TEST(PlayerAirToolTest, TheDropLandsWithDamageAndTheJumpWithout) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"levels/player", "levels/world", "recordings", "humanplayer"}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(data / folder, folder, over);
    }
    // The start's top is 101638.4; 9.6 m (39321.6 units) above it.
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --move 0,100000,92000,140960,8192 "
        "--playback recordings/jump --watch 0 --steps 40 --human 0 --steps 35 --human 0");
    for (const char* folder : {"levels", "recordings", "humanplayer"}) std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;

    std::istringstream lines(run.out);
    std::string text;
    std::vector<PlayerAirToolLine> watch;
    std::vector<double> damage, limit;
    std::vector<int> last;
    while (std::getline(lines, text)) {
        PlayerAirToolLine l{};
        double d = 0.0, max = 0.0;
        int part = 0;
        if (std::sscanf(text.c_str(), "watch %ld 0 position %*f %*f %lf heading %*f state %d", &l.step, &l.z,
                        &l.state) == 3) {
            watch.push_back(l);
        } else if (std::sscanf(text.c_str(), "damage %lf max %lf last %d", &d, &max, &part) == 3) {
            damage.push_back(d);
            limit.push_back(max);
            last.push_back(part);
        }
    }
    ASSERT_EQ(watch.size(), 75u) << run.out;
    ASSERT_EQ(damage.size(), 2u) << run.out;
    // Falling (37) from the first step, down onto the start.
    EXPECT_EQ(watch[1].state, 37) << run.out;
    bool landed = false, jumped = false, jumpLanded = false;
    for (const PlayerAirToolLine& l : watch) {
        if (l.step <= 40 && l.state != 37 && std::fabs(l.z - 101638.4) < 0.01) landed = true;
        if (l.state == 36) jumped = true;
        if (jumped && l.state != 36) jumpLanded = true;
    }
    EXPECT_TRUE(landed) << run.out;
    EXPECT_TRUE(jumped) << run.out;
    EXPECT_TRUE(jumpLanded) << run.out;
    // The sample player's maximum is the engine's 1. About 19 m/s at the landing:
    // (v - 16.5) x 0.07 of the maximum, on the chest: between 0.1 and 0.3 of it.
    EXPECT_EQ(limit[0], 1.0) << run.out;
    EXPECT_GT(damage[0], 0.1 * limit[0]) << run.out;
    EXPECT_LT(damage[0], 0.3 * limit[0]) << run.out;
    EXPECT_EQ(last[0], 13);
    EXPECT_EQ(damage[1], damage[0]) << "the running jump's landing is far below 16.5 m/s";
}

}  // namespace
