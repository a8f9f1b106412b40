// tessavoor-tool world on the pickups level with the drop recording: the
// rifle is thrown forwards, falls, comes to rest 3 cm above the floor on its
// side, and --pickup gives it back to the player.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "data_copy_tool.h"

namespace {

tv::ToolRun PickupsTool_Run(const std::string& args) { return tv::RunToolInDataCopy("levels/pickups", args); }

// One parsed track line. The flags start at -1, a value that neither the 0 nor the 1 expected
// below would accept.
struct PickupsToolTrack {
    int step = -1;
    double x = 0, y = 0, z = 0;
    int moving = -1, landed = -1, side = -1;
};

TEST(PickupsToolTest, DroppedRifleRestsOnItsSideAndIsTakenBack) {
    const tv::ToolRun run = PickupsTool_Run(
        "world levels/pickups/objects.qsc --common --package world --track GunPickup --playback recordings/drop "
        "--steps 93 --move 0,102238,104500,101024,8192 --pickup 0,4000 --steps 1 --human 0");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<PickupsToolTrack> dropped;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        PickupsToolTrack t;
        int id = -1;
        double vx, vy, vz;
        // All eleven conversions must succeed: step, id, three position values, three velocity
        // values and three flags. The velocity is read just to get past it to the flags, and id
        // 4000 singles out the dropped rifle.
        if (std::sscanf(line.c_str(),
                        "track %d GunPickup %d position %lf %lf %lf velocity %lf %lf %lf moving %d landed %d side %d",
                        &t.step, &id, &t.x, &t.y, &t.z, &vx, &vy, &vz, &t.moving, &t.landed, &t.side) == 11 &&
            id == 4000) {
            dropped.push_back(t);
        }
    }
    // Stops the test on a short track, since front() and back() have no valid result on an empty
    // vector.
    ASSERT_GE(dropped.size(), 10u) << run.out;
    const PickupsToolTrack& first = dropped.front();
    const PickupsToolTrack& last = dropped.back();
    EXPECT_EQ(first.landed, 0);
    // 4096 units are one metre, so the rifle has to travel more than 1 m along y.
    EXPECT_GT(last.y, first.y + 4096.0) << "thrown forwards (north)";
    EXPECT_EQ(last.landed, 1);
    EXPECT_EQ(last.side, 1) << "lies on its side";
    // 0.03 m times 4096 gives the 122.88 added to the floor's 101024.
    EXPECT_NEAR(last.z, 101024.0 + 122.88, 1e-3) << "3 cm above the floor's top";
    // The answer alone would not show that the rifle arrived, so the player's weapon line is
    // checked as well.
    EXPECT_NE(run.out.find("pickup 0 4000 GunPickup answer 1"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("weapon WEAPON_ID_RIFLE 30"), std::string::npos) << run.out;
}

}  // namespace
