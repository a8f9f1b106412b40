// Mission 20's test drive run from outside: the world tool over the
// mission's level and the program itself (tessavoor-tool play Level20), as
// separate programs over the sample game folder. The values expected follow
// from the car's rules and the mission's own track (data/missions/m20,
// scripts/make_mission20_level.py): full thrust from tick 1, the wheel 0.6
// to the right from tick 26, straight with the thrust off and the brake on
// from tick 56.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../objects/objects_play_support.h"

namespace {

class Mission20PlayTest : public objplay::DataFolderTest {};

// The car's start in the level file: on the east plain, facing +y, 0.55 m
// (its centre of mass above the ground at rest) over the flat ground at z 0.
constexpr double M20PLAY_START_X = 655360.0;
constexpr double M20PLAY_START_Y = 122880.0;
constexpr double M20PLAY_START_Z = 2252.8;
constexpr double M20PLAY_METRE = 4096.0;

const char* const M20PLAY_LEVEL = "world missions/m20/objects.qsc --mission missions/m20 --common --package car";

struct M20PlayPose {
    double x, y, z;
    double m[9];  // orientation by rows: world = m x body
};

// Every `--print 31` answer of the output, in order.
std::vector<M20PlayPose> M20Play_Poses(const std::string& out) {
    std::vector<M20PlayPose> poses;
    bool open = false;
    for (const std::string& line : objplay::Lines(out)) {
        M20PlayPose p{};
        double radius = 0.0;
        if (std::sscanf(line.c_str(), "object 31 Car position %lf %lf %lf radius %lf", &p.x, &p.y, &p.z, &radius) == 4) {
            poses.push_back(p);
            open = true;
        } else if (open && std::sscanf(line.c_str(), "orientation %lf %lf %lf %lf %lf %lf %lf %lf %lf", &poses.back().m[0],
                                       &poses.back().m[1], &poses.back().m[2], &poses.back().m[3], &poses.back().m[4],
                                       &poses.back().m[5], &poses.back().m[6], &poses.back().m[7],
                                       &poses.back().m[8]) == 9) {
            open = false;
        }
    }
    return poses;
}

double M20Play_Distance(const M20PlayPose& a, const M20PlayPose& b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool M20Play_Has(const std::string& out, const std::string& line) {
    for (const std::string& l : objplay::Lines(out)) {
        if (l == line) return true;
    }
    return false;
}

TEST_F(Mission20PlayTest, TheTrackDrivesTheCarForwardTurnsItRightAndBrakesIt) {
    const tv::ToolRun run = tv::RunTool(std::string(M20PLAY_LEVEL) +
                                        " --print 31 --steps 25 --print 31 --steps 25 --print 31 --steps 5 --print 31"
                                        " --steps 30 --print 31 --steps 5 --print 31");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<M20PlayPose> p = M20Play_Poses(run.out);
    ASSERT_EQ(p.size(), 6u) << run.out;
    const M20PlayPose &start = p[0], &straight = p[1], &turning = p[2], &turned = p[3], &braking = p[4],
                      &end = p[5];
    EXPECT_DOUBLE_EQ(start.x, M20PLAY_START_X);
    EXPECT_DOUBLE_EQ(start.y, M20PLAY_START_Y);
    // Ticks 1 to 25 at full thrust, wheels straight: forward along the car's
    // own y axis (+y), at least a quarter metre, and no more than a twentieth
    // of that across.
    EXPECT_GT(straight.y - start.y, 0.25 * M20PLAY_METRE) << run.out;
    EXPECT_LT(std::fabs(straight.x - start.x), 0.05 * (straight.y - start.y)) << run.out;
    // With the wheel turned right the car's forward axis swings towards +x
    // (its right) and it leaves its straight line to the right.
    EXPECT_GT(turned.m[1], straight.m[1] + 0.02) << run.out;
    EXPECT_GT(turned.x, straight.x + 0.05 * M20PLAY_METRE) << run.out;
    EXPECT_GT(turned.y, straight.y) << run.out;
    // Braking from tick 56: five steps at the end cover less than half of
    // the five before the brake.
    EXPECT_LT(M20Play_Distance(braking, end), 0.5 * M20Play_Distance(turning, turned)) << run.out;
    // All the while it rides on its springs over the flat ground: its centre
    // of mass within 0.3 m of its height at rest, never sunk nor thrown up.
    for (const M20PlayPose& pose : p) {
        EXPECT_NEAR(pose.z, M20PLAY_START_Z, 0.3 * M20PLAY_METRE) << run.out;
        EXPECT_GT(pose.m[8], 0.99) << "the car stays upright\n" << run.out;
    }
}

// The red paint's and the dark pixels of a shot within `box` of its middle.
struct M20PlayColours {
    int red = 0, dark = 0;
};
M20PlayColours M20Play_Count(const std::string& file, int box) {
    M20PlayColours count;
    for (int y = 60 - box; y <= 60 + box; y++) {
        for (int x = 80 - box; x <= 80 + box; x++) {
            objplay::Pixel px{};
            if (!objplay::ReadPixel(file, x, y, &px)) return M20PlayColours{-1, -1};
            if (px.r > 80 && px.r > 2 * px.g && px.r > 2 * px.b) count.red++;
            if (px.r + px.g + px.b < 120) count.dark++;
        }
    }
    return count;
}

TEST_F(Mission20PlayTest, OnlyARocketWrecksTheCarAndTheWreckLiesInItsPlace) {
    // The hit comes after the track's first step (tick 0 makes the car
    // whole). A rocket's blast destroys it; with its two explosion vertices
    // the wreck replaces it 30 steps later, where the car then stood. A
    // grenade's blast does nothing. Seen from 10 m straight above once the
    // fires are out, the car's red paint has given way to the black wreck
    // (about 16 x 35 pixels of 160 x 120 under a field of view of 1).
    const struct {
        const char* weapon;
        const char* exploded;
        bool wreck;
    } cases[] = {{"WEAPON_ID_RPG7", "1.000000", true}, {"WEAPON_ID_GRENADE", "0.000000", false}};
    for (const auto& c : cases) {
        char hit[160];
        std::snprintf(hit, sizeof(hit), " --steps 1 --explosion-hit %.1f,%.1f,%.1f,4096,4096,3,%s --steps 40",
                      M20PLAY_START_X, M20PLAY_START_Y, M20PLAY_START_Z, c.weapon);
        char shot[160];
        std::snprintf(shot, sizeof(shot), " --time 12 --display 160,120 --shot wreck.tga,%.1f,%.1f,%.1f,0,3.14159265,0",
                      M20PLAY_START_X, M20PLAY_START_Y + 0.3 * M20PLAY_METRE, M20PLAY_START_Z + 10 * M20PLAY_METRE);
        const tv::ToolRun run = tv::RunTool(std::string(M20PLAY_LEVEL) + hit +
                                            " --console 'eval Car_31.isExploded' --steps 110" + shot);
        ASSERT_EQ(run.status, 0) << c.weapon << "\n" << run.err;
        EXPECT_TRUE(M20Play_Has(run.out, c.exploded)) << c.weapon << "\n" << run.out;
        const M20PlayColours near = M20Play_Count("wreck.tga", 25);
        ASSERT_GE(near.red, 0) << c.weapon;
        if (c.wreck) {
            EXPECT_EQ(near.red, 0) << c.weapon;
            EXPECT_GT(near.dark, 200) << c.weapon;
        } else {
            EXPECT_GT(near.red, 100) << c.weapon;
        }
    }
}

// The red paint in a 24-bit Targa shot (top row first): how many pixels and their mean column.
struct M20PlayRed {
    long count = 0;
    double meanX = 0.0;
};
M20PlayRed M20Play_RedIn(const std::string& file) {
    M20PlayRed red;
    const std::string image = tv::ReadWholeFile(file);
    if (image.size() < 18) return red;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const size_t start = 18 + bytes[0];
    if (bytes[16] != 24 || image.size() < start + size_t(width) * size_t(height) * 3) return red;
    double sumX = 0.0;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const uint8_t* px = bytes + start + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const int b = px[0], g = px[1], r = px[2];
            if (r > 60 && r > 2 * g && r > 2 * b) {
                red.count++;
                sumX += x;
            }
        }
    }
    if (red.count > 0) red.meanX = sumX / double(red.count);
    return red;
}

TEST_F(Mission20PlayTest, TheProgramPlaysTheSameDrive) {
    // The program itself loads mission 20 by its switch and runs the track:
    // its tick counts one a step and the car stays whole. The player stands
    // 20 m down the road facing back at the car: at step 20 the car is ahead
    // in the middle of the view; by step 60 it has come nearer (more of its
    // red paint) and turned off to its right, the player's left.
    const tv::ToolRun run = tv::RunTool(
        "play Level20 --steps 60 --every 20 --watch AnimTask_32.nTick --watch Car_31.isExploded"
        " --shot 20:near.tga --shot 60:turned.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(M20Play_Has(run.out, "1: flow event 4 mission 20")) << run.out;
    for (int step : {20, 40, 60}) {
        char tick[80];
        std::snprintf(tick, sizeof(tick), "%d: watch AnimTask_32.nTick = %d.000000", step, step);
        char whole[80];
        std::snprintf(whole, sizeof(whole), "%d: watch Car_31.isExploded = 0.000000", step);
        EXPECT_TRUE(M20Play_Has(run.out, tick)) << tick << "\n" << run.out;
        EXPECT_TRUE(M20Play_Has(run.out, whole)) << whole << "\n" << run.out;
    }
    EXPECT_TRUE(M20Play_Has(run.out, "end 60 running")) << run.out;
    const M20PlayRed near = M20Play_RedIn("near.tga");
    const M20PlayRed turned = M20Play_RedIn("turned.tga");
    ASSERT_GT(near.count, 100) << "the car is in view";
    EXPECT_GT(turned.count, near.count) << "it comes nearer";
    EXPECT_LT(turned.meanX, near.meanX - 5.0) << "it turns off to the player's left";
}

}  // namespace
