// The spent case a gun throws out, through the world tool on the sample
// shooting range: the player fires one round and --track GunCasing follows
// the case from the weapon in his hands until it is gone; a blade throws
// none. Each run goes to its end before its output is read.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// A folder of links to the sample game folder for the runs of one test.
class CasingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = tv::MakeLinkedSampleFolder("tv_casing");
        ASSERT_FALSE(dir_.empty());
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

struct CasingPoint {
    long step;
    double x, y, z;
};

// The "track STEP GunCasing ID position X Y Z" lines of a run, by the case's id.
std::map<int, std::vector<CasingPoint>> Casing_Tracks(const std::string& out) {
    std::map<int, std::vector<CasingPoint>> tracks;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        CasingPoint p{};
        int id = -1;
        if (std::sscanf(line.c_str(), "track %ld GunCasing %d position %lf %lf %lf", &p.step, &id, &p.x, &p.y,
                        &p.z) == 5) {
            tracks[id].push_back(p);
        }
    }
    return tracks;
}

// The numbers after each line that begins with `head`, in the order printed.
std::vector<std::vector<double>> Casing_Lines(const std::string& out, const std::string& head) {
    std::vector<std::vector<double>> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(head, 0) != 0) continue;
        std::istringstream rest(line.substr(head.size()));
        std::vector<double> numbers;
        double value = 0.0;
        while (rest >> value) numbers.push_back(value);
        found.push_back(numbers);
    }
    return found;
}

constexpr double CASING_UNITS_PER_METRE = 4096.0;
// 9.8 m/s^2 at 30 steps a second, in world units a step a step.
constexpr double CASING_GRAVITY = 9.8 * CASING_UNITS_PER_METRE / (30.0 * 30.0);

/*
The range's player stands facing north (+y), so that his right is +x. After
half a second he fires one round of the weapon given (the rifle on single
shot, the 9 mm pistol) or makes one blow of the knife, and the run goes on
for 30 steps more, a second. A gun's round throws out one case, in the step
it is fired, at the weapon in his hands: on his right, between the hip and
the shoulder. From there it flies off to his right, falling as any body
falls (its fall grows by g each step), and it is gone within its 19 steps
of life, long before the second is over. The knife has no case to throw.
*/
TEST_F(CasingToolTest, AGunsRoundThrowsOutACaseThatFallsAwayAndIsGone) {
    struct Row {
        const char* weapon;
        int cases;
    };
    const Row rows[] = {{"WEAPON_ID_RIFLE", 1}, {"WEAPON_ID_PISTOL", 1}, {"WEAPON_ID_KNIFE", 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.weapon);
        const tv::ToolRun run = tv::RunTool(std::string("world levels/range/objects.qsc --common --package world "
                                                        "--steps 30 --select 0,") +
                                            row.weapon + " --human 0 --track GunCasing --trigger 0,0,1 --steps 30");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::vector<double>> positions = Casing_Lines(run.out, "position ");
        const std::vector<std::vector<double>> heading = Casing_Lines(run.out, "heading ");
        ASSERT_EQ(positions.size(), 1u) << run.out;
        ASSERT_EQ(positions[0].size(), 3u) << run.out;
        ASSERT_EQ(heading.size(), 1u) << run.out;
        ASSERT_EQ(heading[0], std::vector<double>{0.0}) << "the player faces north";
        const std::vector<double>& at = positions[0];
        ASSERT_NE(run.out.find("trigger 0 0 1 rounds "), std::string::npos) << run.out;
        const std::map<int, std::vector<CasingPoint>> tracks = Casing_Tracks(run.out);
        EXPECT_EQ(static_cast<int>(tracks.size()), row.cases) << run.out;
        for (const auto& [id, track] : tracks) {
            ASSERT_GE(track.size(), 3u) << run.out;
            const CasingPoint& first = track.front();
            EXPECT_EQ(first.step, 31) << "thrown out in the step of the round";
            const double right = (first.x - at[0]) / CASING_UNITS_PER_METRE;
            const double ahead = (first.y - at[1]) / CASING_UNITS_PER_METRE;
            const double up = (first.z - at[2]) / CASING_UNITS_PER_METRE;
            EXPECT_GT(right, 0.0) << "on his right: " << run.out;
            EXPECT_LT(right, 0.6) << run.out;
            EXPECT_LT(std::fabs(ahead), 0.6) << run.out;
            EXPECT_GT(up, 0.7) << "above the hip: " << run.out;
            EXPECT_LT(up, 1.6) << "below the shoulder: " << run.out;
            for (size_t i = 1; i < track.size(); i++) {
                EXPECT_EQ(track[i].step, track[i - 1].step + 1) << run.out;
                EXPECT_GT(track[i].x, track[i - 1].x) << "away to his right, step " << track[i].step;
                EXPECT_LT(track[i].z, track[i - 1].z) << "falling, step " << track[i].step;
                if (i >= 2) {
                    const double fall = (track[i].z - track[i - 1].z) - (track[i - 1].z - track[i - 2].z);
                    EXPECT_NEAR(fall, -CASING_GRAVITY, 0.01) << "step " << track[i].step;
                }
            }
            EXPECT_LE(track.back().step, first.step + 19) << "gone after its life";
        }
    }
}

/*
A case leaves the gun with the gun's own movement. The player fires the
rifle once standing, and once after half a second of running north (the
drive file input/run.txt): running, the case's northward movement each step
is the standing case's plus the player's own (his position before and after
three steps of the flight); its fall and its throw to the side are the same.
*/
TEST_F(CasingToolTest, ARunningShootersCaseRunsAlongWithHim) {
    std::vector<CasingPoint> flights[2];
    double runStep = 0.0;
    for (int running = 0; running < 2; running++) {
        SCOPED_TRACE(running ? "running" : "standing");
        const tv::ToolRun run = tv::RunTool(
            std::string("world levels/range/objects.qsc --common --package world ") +
            (running ? "--drive 0,input/run.txt " : "") +
            "--steps 30 --select 0,WEAPON_ID_RIFLE --human 0 --track GunCasing --trigger 0,0,1 --steps 3 --human 0");
        ASSERT_EQ(run.status, 0) << run.err;
        const std::map<int, std::vector<CasingPoint>> tracks = Casing_Tracks(run.out);
        ASSERT_EQ(tracks.size(), 1u) << run.out;
        flights[running] = tracks.begin()->second;
        // The step of the round (the trigger's) and the three after it.
        ASSERT_EQ(flights[running].size(), 4u) << run.out;
        const std::vector<std::vector<double>> positions = Casing_Lines(run.out, "position ");
        ASSERT_EQ(positions.size(), 2u) << run.out;
        if (running) {
            runStep = (positions[1][1] - positions[0][1]) / 3.0;
            EXPECT_GT(runStep / CASING_UNITS_PER_METRE * 30.0, 3.0) << "a run, not a walk: " << run.out;
        }
    }
    // Compared over the steps of --steps, where the drive runs the player.
    for (size_t i = 2; i < 4; i++) {
        const CasingPoint* s[2] = {&flights[0][i], &flights[1][i]};
        const CasingPoint* b[2] = {&flights[0][i - 1], &flights[1][i - 1]};
        EXPECT_NEAR(s[1]->y - b[1]->y, s[0]->y - b[0]->y + runStep, 4.0) << "step " << s[1]->step;
        EXPECT_NEAR(s[1]->x - b[1]->x, s[0]->x - b[0]->x, 4.0) << "step " << s[1]->step;
        EXPECT_NEAR(s[1]->z - b[1]->z, s[0]->z - b[0]->z, 4.0) << "step " << s[1]->step;
    }
}

}  // namespace
