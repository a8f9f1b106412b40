// The crawl recording played on the sample player level: kneeling, lying,
// crawling north and east, Fire dropping the crawl to lying still, and
// crouch-moving before standing up again.
#include <algorithm>

#include "human_test_support.h"
#include "player_pose_tool.h"

namespace {

TEST(PlayerPoseToolTest, TheCrawlRecordingKneelsLiesCrawlsAndStandsAgain) {
    const htest::PoseRun r = htest::PlayPoseRecording("crawl", 155);
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    ASSERT_EQ(r.lines.size(), size_t(155)) << r.run.out;
    const std::vector<int> expected = {0, 23, 75, 80, 75, 80, 75, 23, 32, 27, 26, 23, 0};
    EXPECT_EQ(r.visits, expected) << r.run.out;
    // Two seconds' crawl north at 1 m/s from the step onto the floor: just under 2 m.
    const auto lying = std::find_if(r.lines.begin() + 20, r.lines.end(),
                                    [](const htest::PoseWatch& w) { return w.state == 75; });
    ASSERT_NE(lying, r.lines.end());
    EXPECT_GT(lying->y - 92000.0, 0.9 * 2.0 * 4096.0);
    EXPECT_LT(lying->y - 92000.0, 2.0 * 4096.0);
    EXPECT_DOUBLE_EQ(lying->z, 101024.0) << "on the floor";
}

}  // namespace
