// The swim recording played on the sample player level (one suite with the
// crawl recording, so one program start for both): the player runs
// down the pool's ramp, treads water and swims at 1.4 m of wading depth,
// turns round and climbs out standing.
#include <algorithm>
#include <cmath>

#include "human_test_support.h"
#include "player_pose_tool.h"

namespace {

TEST(PlayerPoseToolTest, TheSwimRecordingTreadsSwimsAndStandsAgain) {
    const htest::PoseRun r = htest::PlayPoseRecording("swim", 170);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.lines.size(), size_t(170)) << r.run.out;
    // Standing and turning, running west, then the water: treading (21), swimming
    // forward (19), treading while turning round, swimming back and standing (0).
    const std::vector<int> water = {3, 21, 19, 21, 19, 0};
    const auto found = std::search(r.visits.begin(), r.visits.end(), water.begin(), water.end());
    EXPECT_NE(found, r.visits.end()) << r.run.out;
    EXPECT_EQ(r.visits.back(), 0);
    // The pool's surface is level with the floor (z 101024): a swimmer's feet
    // are 1.4 m (5734.4 units) under it when it starts to swim.
    const auto swim = std::find_if(r.lines.begin(), r.lines.end(), [](const htest::PoseWatch& w) { return w.state == 19; });
    ASSERT_NE(swim, r.lines.end());
    EXPECT_NEAR(swim->z, 101024.0 - 5734.4, 4.1);
    EXPECT_LT(swim->x, 79520.0) << "inside the pool";
    // Out of the water on the ramp's upper part, east of where it is 1.4 m deep.
    EXPECT_GT(r.lines.back().x, 56520.0);
    EXPECT_GT(r.lines.back().z, 101024.0 - 5734.4);
}

}  // namespace
