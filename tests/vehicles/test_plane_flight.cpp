// The sample plane flown from outside: the world tool over its test level
// (data/levels/plane, scripts/make_plane_models.py), a separate program over
// the sample game folder. The values expected follow from the level: the
// plane starts 300 m up at 450 km/h along +y, its track rolls it to the
// right from tick 60 for 20 ticks, and its model carries four gears, two
// tailplane halves, a canopy, an afterburner and two gear-bay hatches.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "../objects/objects_play_support.h"

namespace {

class PlaneFlightToolTest : public objplay::DataFolderTest {};

constexpr double PLANEFLIGHT_METRE = 4096.0;
constexpr double PLANEFLIGHT_START_Z = 300.0 * PLANEFLIGHT_METRE;
constexpr double PLANEFLIGHT_KMH = 37.925926;  // units per step

struct PlaneFlightPose {
    double x, y, z;
    double m[9];
    std::map<std::string, int> parts;
};

std::vector<PlaneFlightPose> PlaneFlight_Poses(const std::string& out) {
    std::vector<PlaneFlightPose> poses;
    for (const std::string& line : objplay::Lines(out)) {
        PlaneFlightPose p{};
        double radius = 0.0;
        char type[32] = {};
        if (std::sscanf(line.c_str(), "object 41 Plane position %lf %lf %lf radius %lf", &p.x, &p.y, &p.z, &radius) == 4) {
            poses.push_back(p);
        } else if (!poses.empty() &&
                   std::sscanf(line.c_str(), "orientation %lf %lf %lf %lf %lf %lf %lf %lf %lf", &poses.back().m[0],
                               &poses.back().m[1], &poses.back().m[2], &poses.back().m[3], &poses.back().m[4],
                               &poses.back().m[5], &poses.back().m[6], &poses.back().m[7], &poses.back().m[8]) == 9) {
        } else if (!poses.empty() && std::sscanf(line.c_str(), "magicobj %31s", type) == 1) {
            poses.back().parts[type]++;
        }
    }
    return poses;
}

TEST_F(PlaneFlightToolTest, TheTrackFliesThePlaneForwardWithItsPartsAndRollsItRight) {
    const tv::ToolRun run = tv::RunTool(
        "world levels/plane/objects.qsc --package plane --print 41 --steps 30 --print 41 --steps 60 --print 41");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<PlaneFlightPose> p = PlaneFlight_Poses(run.out);
    ASSERT_EQ(p.size(), 3u) << run.out;
    EXPECT_DOUBLE_EQ(p[0].z, PLANEFLIGHT_START_Z);
    const std::map<std::string, int> parts{{"Gear", 4}, {"Rudder", 2}, {"CockpitShield", 1}, {"Afterburner", 1},
                                          {"Hatch", 2}};
    for (const PlaneFlightPose& pose : p) EXPECT_EQ(pose.parts, parts) << run.out;
    // 30 steps forward at no less than 400 and no more than 600 km/h, still in the air.
    const double ahead = p[1].y - p[0].y;
    EXPECT_GT(ahead, 30 * 400.0 * PLANEFLIGHT_KMH) << run.out;
    EXPECT_LT(ahead, 30 * 600.0 * PLANEFLIGHT_KMH) << run.out;
    EXPECT_LT(std::fabs(p[1].x - p[0].x), 0.05 * ahead) << run.out;
    EXPECT_GT(p[2].z, 0.0) << run.out;
    // Level at the start; after the roll to the right the right wing (the x axis) points down.
    EXPECT_NEAR(p[0].m[6], 0.0, 1e-6) << run.out;
    EXPECT_LT(p[2].m[6], -0.05) << run.out;
}

}  // namespace
