// Mission 21's vehicle yard run from outside: the world tool over the
// mission's level and the program itself (tessavoor-tool play Level21), as
// separate programs over the sample game folder. The values expected follow
// from the train's and the driver's rules and the mission's own layout
// (data/missions/m21, scripts/make_mission21_level.py): the shunter at 0.3 of
// its 60 km/h from 40 m along its rail, its van coupled behind its 12 m, and
// the hatchback's driver told 30 km/h round the eight nodes of its road loop.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "../objects/objects_play_support.h"
#include "../support/tga_shot.h"

namespace {

class Mission21PlayTest : public objplay::DataFolderTest {};

constexpr double M21PLAY_METRE = 4096.0;
const char* const M21PLAY_LEVEL =
    "world missions/m21/objects.qsc --mission missions/m21 --common --package car --package yard";

struct M21PlayPose {
    double x, y, z;
    double m[9];  // orientation by rows: world = m x body
};

// Every `--print ID` answer for one object, in order.
std::vector<M21PlayPose> M21Play_Poses(const std::string& out, int id) {
    std::vector<M21PlayPose> poses;
    char head[40];
    std::snprintf(head, sizeof(head), "object %d ", id);
    bool open = false;
    for (const std::string& line : objplay::Lines(out)) {
        M21PlayPose p{};
        char type[40] = {};
        double radius = 0.0;
        if (line.rfind(head, 0) == 0 &&
            std::sscanf(line.c_str() + std::string(head).size(), "%39s position %lf %lf %lf radius %lf", type, &p.x,
                        &p.y, &p.z, &radius) == 5) {
            poses.push_back(p);
            open = true;
        } else if (open) {
            // The orientation line follows its object's line.
            double* m = poses.back().m;
            std::sscanf(line.c_str(), "orientation %lf %lf %lf %lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3],
                        &m[4], &m[5], &m[6], &m[7], &m[8]);
            open = false;
        }
    }
    return poses;
}

double M21Play_Distance(const M21PlayPose& a, const M21PlayPose& b) {
    return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
}

TEST_F(Mission21PlayTest, TheShunterAndItsVanAdvanceAlongTheRailAtShuntingSpeed) {
    const tv::ToolRun run = tv::RunTool(std::string(M21PLAY_LEVEL) +
                                        " --print 70 --print 71 --print 80 --steps 60 --print 70 --print 71"
                                        " --steps 60 --print 70 --print 71 --print 80");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21PlayPose> head = M21Play_Poses(run.out, 70);
    const std::vector<M21PlayPose> van = M21Play_Poses(run.out, 71);
    const std::vector<M21PlayPose> sentry = M21Play_Poses(run.out, 80);
    ASSERT_EQ(head.size(), 3u) << run.out;
    ASSERT_EQ(van.size(), 3u) << run.out;
    ASSERT_EQ(sentry.size(), 2u) << run.out;
    // Thrust 0.3 of 60 km/h: 0.3 x 60 x 37.925926 = 682.67 units a step,
    // 40,960 units (10 m) along the rail in 60 steps. The rail's western
    // part is all but straight, so the chord is the distance run to within
    // half a percent.
    constexpr double run60 = 0.3 * 60.0 * 37.925926 * 60.0;
    for (size_t i = 1; i < head.size(); i++) {
        EXPECT_NEAR(M21Play_Distance(head[i - 1], head[i]), run60, 0.005 * run60) << "head, leg " << i << "\n" << run.out;
        EXPECT_NEAR(M21Play_Distance(van[i - 1], van[i]), run60, 0.005 * run60) << "van, leg " << i << "\n" << run.out;
        // The locomotive runs along its own forward axis (its second column), eastwards.
        const double dx = head[i].x - head[i - 1].x, dy = head[i].y - head[i - 1].y;
        const double along = (dx * head[i].m[1] + dy * head[i].m[4]) / std::hypot(dx, dy);
        EXPECT_GT(along, 0.999) << run.out;
        EXPECT_GT(dx, 0.0) << run.out;
    }
    for (size_t i = 0; i < head.size(); i++) {
        // The van's front coupling stands one locomotive length (12 m over
        // the buffers) behind the locomotive's, on the rail: west of it.
        EXPECT_NEAR(M21Play_Distance(head[i], van[i]), 12.0 * M21PLAY_METRE, 0.005 * 12.0 * M21PLAY_METRE) << run.out;
        EXPECT_LT(van[i].x, head[i].x) << run.out;
        // The rail's first leg runs from (-170 m, 188 m) to (-100 m, 191.2 m)
        // over level ground: both cars stay on it, upright.
        for (const M21PlayPose* car : {&head[i], &van[i]}) {
            EXPECT_GT(car->x, -170.0 * M21PLAY_METRE) << run.out;
            EXPECT_LT(car->x, -100.0 * M21PLAY_METRE) << run.out;
            EXPECT_NEAR(car->y, 189.6 * M21PLAY_METRE, 1.6 * M21PLAY_METRE) << run.out;
            EXPECT_GT(car->m[8], 0.999) << run.out;
        }
    }
    // The sentry, the rocket pod's target, stands where the level put it.
    EXPECT_DOUBLE_EQ(sentry[0].x, 168.0 * M21PLAY_METRE);
    EXPECT_DOUBLE_EQ(sentry[0].y, 125.0 * M21PLAY_METRE);
    EXPECT_NEAR(M21Play_Distance(sentry[0], sentry[1]), 0.0, 0.1 * M21PLAY_METRE) << run.out;
}

TEST_F(Mission21PlayTest, TheDriverTakesTheCarRoundItsRoadLoopInOrder) {
    // The road loop's nodes (metres) as the level's graph has them; the car
    // starts on node 0 facing node 1 and its driver is sent to nodes 1 to 7
    // and back to 0. A node counts as reached when the car comes within the
    // driver's arrival box (3 m ahead, 8 m aside) of it.
    const double nodes[8][2] = {{150, 40}, {150, 62}, {158, 78}, {172, 82},
                                {183, 72}, {184, 52}, {176, 38}, {162, 33}};
    std::string options = std::string(M21PLAY_LEVEL) + " --print 31";
    constexpr int every = 10, samples = 130;
    for (int i = 0; i < samples; i++) options += " --steps " + std::to_string(every) + " --print 31";
    const tv::ToolRun run = tv::RunTool(options);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21PlayPose> car = M21Play_Poses(run.out, 31);
    ASSERT_EQ(car.size(), size_t(samples + 1)) << run.out;
    EXPECT_DOUBLE_EQ(car[0].x, nodes[0][0] * M21PLAY_METRE);
    EXPECT_DOUBLE_EQ(car[0].y, nodes[0][1] * M21PLAY_METRE);
    // The first 120 steps: off towards node 1, straight up the road (+y).
    const M21PlayPose& early = car[120 / every];
    EXPECT_GT(early.y - car[0].y, 3.0 * M21PLAY_METRE) << run.out;
    EXPECT_LT(std::fabs(early.x - car[0].x), 0.5 * M21PLAY_METRE) << run.out;
    // Then each node in turn, node 0 last.
    size_t at = 0;
    for (int k = 1; k <= 8; k++) {
        const double* node = nodes[k % 8];
        bool reached = false;
        for (; at < car.size() && !reached; at++) {
            reached = std::hypot(car[at].x - node[0] * M21PLAY_METRE, car[at].y - node[1] * M21PLAY_METRE) <
                      8.0 * M21PLAY_METRE;
        }
        EXPECT_TRUE(reached) << "node " << k % 8 << " not reached in order\n" << run.out;
    }
    // All the while on its wheels over the flat grass: upright, its centre of
    // mass within 0.5 m of its height at rest (0.55 m).
    for (const M21PlayPose& pose : car) {
        EXPECT_GT(pose.m[8], 0.98) << run.out;
        EXPECT_NEAR(pose.z, 0.55 * M21PLAY_METRE, 0.5 * M21PLAY_METRE) << run.out;
    }
}

TEST_F(Mission21PlayTest, TheProgramLoadsTheYardAndRunsIt) {
    // The program itself loads mission 21 by its switch: the train's track
    // counts one tick a step and the driver lives.
    const tv::ToolRun run =
        tv::RunTool("play Level21 --steps 60 --every 30 --watch AnimTask_72.nTick --watch CarAI_34.isDead");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(objplay::HasLine(run.out, "1: flow event 4 mission 21")) << run.out;
    for (int step : {30, 60}) {
        char tick[80];
        std::snprintf(tick, sizeof(tick), "%d: watch AnimTask_72.nTick = %d.000000", step, step);
        char alive[80];
        std::snprintf(alive, sizeof(alive), "%d: watch CarAI_34.isDead = 0.000000", step);
        EXPECT_TRUE(objplay::HasLine(run.out, tick)) << tick << "\n" << run.out;
        EXPECT_TRUE(objplay::HasLine(run.out, alive)) << alive << "\n" << run.out;
    }
    EXPECT_TRUE(objplay::HasLine(run.out, "end 60 running")) << run.out;
}

TEST_F(Mission21PlayTest, TheTrainerFliesNorthOverTheYardAtItsCruisingSpeed) {
    // The plane starts 150 m up, 300 m south of the player, at 450 km/h
    // (125 m/s, 30 steps a second) northwards; its track holds 45 % thrust,
    // a gentle pull from tick 30 and full power only from tick 90.
    const tv::ToolRun run =
        tv::RunTool(std::string(M21PLAY_LEVEL) + " --print 91 --steps 30 --print 91 --steps 30 --print 91");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21PlayPose> plane = M21Play_Poses(run.out, 91);
    ASSERT_EQ(plane.size(), 3u) << run.out;
    EXPECT_DOUBLE_EQ(plane[0].y, -278.0 * M21PLAY_METRE);
    EXPECT_DOUBLE_EQ(plane[0].z, 150.0 * M21PLAY_METRE);
    constexpr double second = 125.0 * M21PLAY_METRE;
    for (size_t i = 1; i < plane.size(); i++) {
        const double run30 = M21Play_Distance(plane[i - 1], plane[i]);
        EXPECT_NEAR(run30, second, 0.1 * second) << "leg " << i << "\n" << run.out;
        EXPECT_GT(plane[i].y - plane[i - 1].y, 0.95 * run30) << run.out;
        // Still in the air over the yard, well above its 10 m hills.
        EXPECT_GT(plane[i].z, 100.0 * M21PLAY_METRE) << run.out;
    }
}

TEST_F(Mission21PlayTest, TheHelicopterHoversAndItsPodFiresOnlyOnceAllowed) {
    // The helicopter hangs 15 m over the grass at (165 m, 70 m); its pod may
    // fire from tick 60, and the sentry ahead of it (55 m north, team 2)
    // is an enemy to its crew. No rocket before tick 60; looked for every
    // 10 steps, one in the air within four seconds of it (a rocket flies
    // the 57 m to the sentry in about a second and a half).
    std::string options = std::string(M21PLAY_LEVEL) + " --print 95 --steps 60 --tree --print 95";
    for (int i = 0; i < 12; i++) options += " --steps 10 --tree";
    const tv::ToolRun run = tv::RunTool(options + " --print 95");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21PlayPose> heli = M21Play_Poses(run.out, 95);
    ASSERT_EQ(heli.size(), 3u) << run.out;
    for (const M21PlayPose& pose : heli) {
        EXPECT_NEAR(pose.x, 165.0 * M21PLAY_METRE, 0.5 * M21PLAY_METRE) << run.out;
        EXPECT_NEAR(pose.y, 70.0 * M21PLAY_METRE, 0.5 * M21PLAY_METRE) << run.out;
        EXPECT_NEAR(pose.z, heli[0].z, 0.5 * M21PLAY_METRE) << run.out;
        EXPECT_GT(pose.m[8], 0.99) << run.out;
    }
    const size_t later = run.out.find("steps 10");
    ASSERT_NE(later, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(0, later).find("Missile(700_10_1)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Missile(700_10_1)", later), std::string::npos) << run.out;
}

TEST_F(Mission21PlayTest, ThePodsGuidedRocketComesDownOntoTheSentry) {
    // The pod hangs level 14.3 m over the grass, 54 m south of the sentry
    // and 4 m to his west: a rocket flying straight would pass 13 m over his
    // head. The pod's rocket is steered along the line to him, so where it
    // crosses the line through him east-west it is at his body: within a
    // shoulder's width of him and between his feet and the top of his head
    // (1.8 m); or, where his body stops it, it goes off at him.
    const tv::ToolRun run =
        tv::RunTool(std::string(M21PLAY_LEVEL) + " --print 80 --steps 100 --track Missile --steps 60");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M21PlayPose> sentry = M21Play_Poses(run.out, 80);
    ASSERT_EQ(sentry.size(), 1u) << run.out;
    struct Point {
        double x, y, z;
    };
    std::vector<Point> path;  // the first rocket's positions, a step apart
    int rocket = -1;
    for (const std::string& line : objplay::Lines(run.out)) {
        int step = 0, id = 0;
        Point p{};
        if (std::sscanf(line.c_str(), "track %d Missile %d position %lf %lf %lf", &step, &id, &p.x, &p.y, &p.z) == 5) {
            if (rocket < 0) rocket = id;
            if (id == rocket) path.push_back(p);
        }
    }
    ASSERT_GE(path.size(), 2u) << "no rocket fired\n" << run.out;
    bool crossed = false;
    for (size_t i = 1; i < path.size() && !crossed; i++) {
        const Point& a = path[i - 1];
        const Point& b = path[i];
        if (a.y < sentry[0].y && b.y >= sentry[0].y) {
            crossed = true;
            const double t = (sentry[0].y - a.y) / (b.y - a.y);
            const double x = a.x + t * (b.x - a.x), z = a.z + t * (b.z - a.z);
            EXPECT_NEAR(x, sentry[0].x, 0.5 * M21PLAY_METRE) << run.out;
            EXPECT_GT(z, sentry[0].z) << run.out;
            EXPECT_LT(z, sentry[0].z + 1.8 * M21PLAY_METRE) << run.out;
        }
    }
    if (!crossed) {
        // A body that stops the rocket: it went off at him.
        const Point& last = path.back();
        const double reach = std::sqrt((last.x - sentry[0].x) * (last.x - sentry[0].x) +
                                       (last.y - sentry[0].y) * (last.y - sentry[0].y) +
                                       (last.z - sentry[0].z - 0.9 * M21PLAY_METRE) *
                                           (last.z - sentry[0].z - 0.9 * M21PLAY_METRE));
        EXPECT_LT(reach, 1.5 * M21PLAY_METRE) << "the rocket ended short of the sentry\n" << run.out;
    }
}

TEST_F(Mission21PlayTest, TheShotShowsTheHoveringRotorsBladesAgainstTheSky) {
    const tv::ToolRun run = tv::RunTool("play Level21 --steps 92 --shot 90:heli.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(objplay::HasLine(run.out, "shot 90 heli.tga 1024 768")) << run.out;
    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("heli.tga"));
    // The player looks north from (150 m, 22 m) with a 90 degree wide view
    // (512 pixels to tan 45 degrees) from some 1.7 m over the ground; the
    // rotor head stands 1.3 m over the helicopter's centre, 16.3 m up at
    // (165 m, 70.2 m): 48.2 m ahead, 15 m to the right, 14.6 m above the eye.
    const double focal = shot.width / 2.0, ahead = 48.2;
    const int column = int(shot.width / 2.0 + focal * 15.0 / ahead);
    const int row = int(shot.height / 2.0 - focal * 14.6 / ahead);
    // The blades (10.2 m tip to tip, drawn in several copies round the hub)
    // span some 100 pixels at that distance; the airframe alone, its 1.5 m
    // cabin and its boom seen from behind, under half of that. So the dark
    // pixels round the hub, against the bright sky, reach 80 pixels across
    // only where the blades are.
    auto dark = [&](int x, int y) {
        return shot.Channel(x, y, 0) + shot.Channel(x, y, 1) + shot.Channel(x, y, 2) < 450;
    };
    int left = shot.width, right = -1;
    for (int y = row - 15; y <= row + 15; y++) {
        for (int x = column - 100; x <= column + 100; x++) {
            if (shot.Inside(x, y) && dark(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_GE(right - left, 80) << "dark pixels from " << left << " to " << right << " round " << column << ", "
                                << row;
    // The band round the hub lies in the sky: bright at its far ends.
    for (int x : {column - 150, column + 150}) {
        EXPECT_FALSE(dark(x, row)) << x << ", " << row;
    }
}

}  // namespace
