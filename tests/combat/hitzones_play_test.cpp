// Shots, sight and blasts against the sample soldiers' bodies, through the
// real program: `play` on mission 5 (the player fires at a rifleman 10 m
// away) and `world` on the soldiers and range levels (a head shot, traces
// and sight lines through a body, a blast far away). Each run goes to its
// end before its output is read.
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// A folder of links to the sample game folder for the runs of one test.
class HitZonePlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = std::filesystem::current_path();
        dir_ = tv::MakeLinkedSampleFolder("tv_hitzones");
        ASSERT_FALSE(dir_.empty());
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::filesystem::path old_, dir_;
};

// The value of the watch EXPR after STEP, -1 when the run printed none.
double HitZonePlay_Watch(const std::string& out, long step, const std::string& expr) {
    const std::string head = std::to_string(step) + ": watch " + expr + " = ";
    const size_t at = out.find(head);
    return at == std::string::npos ? -1.0 : std::atof(out.c_str() + at + head.size());
}

// Mission 5's soldier 31 stands idle at (32, 24) m, facing south; the player,
// brought 10 m east of him and facing west along the hall, crouches (Z, one
// stance lower), so that his level aim from the crouched eye, 1 m up, meets
// the soldier's trunk from the front (the chest and the arms that hold his
// rifle across it; standing, it would meet his head). A 5.56 mm round (0.35)
// takes at most 0.42 of a soldier's life where it strikes his trunk or arms
// (the chest's multiplier of 1.2 is the largest below the head's), so one
// round never kills him, nor two; three or more in the trunk do. The player
// fires a round (the rifle starts on single shot), waits a second, fires a
// second, waits again and then fires eight more, a round every ten steps: the
// soldier must be alive before the first round, after the first and after
// the second, and dead within the ten.
TEST_F(HitZonePlayTest, ARiflemanTenMetresAwaySurvivesOneRoundInTheChestAndDiesOfTenAimedThere) {
    constexpr long kRounds[] = {70, 100, 130, 140, 150, 160, 170, 180, 190, 200};
    std::string command =
        "play Level5 --steps 220 --at '20:eval Human_PopPosition(0, 42.0, 24.0, 0.0)' --key 25:z "
        "--every 10 --watch HumanSoldier_31.isDead";
    for (long step : kRounds) command += " --hold " + std::to_string(step) + ":Ctrl";
    const tv::ToolRun run = tv::RunTool(command);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_NE(run.out.find("end 220 running"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(HitZonePlay_Watch(run.out, 60, "HumanSoldier_31.isDead"), 0.0) << "before the first round\n" << run.out;
    EXPECT_EQ(HitZonePlay_Watch(run.out, 90, "HumanSoldier_31.isDead"), 0.0) << "one round killed him\n" << run.out;
    EXPECT_EQ(HitZonePlay_Watch(run.out, 120, "HumanSoldier_31.isDead"), 0.0) << "two rounds killed him\n" << run.out;
    EXPECT_EQ(HitZonePlay_Watch(run.out, 220, "HumanSoldier_31.isDead"), 1.0) << "ten rounds left him alive\n"
                                                                                << run.out;
}


// One `impact SHOOTER OBJECT X Y Z MAT PENETRATION DAMAGE` line of --shots.
struct HitZonePlayImpact {
    int shooter = -1, object = -1, material = -1;
    double x = 0.0, y = 0.0, z = 0.0, penetration = 0.0, damage = 0.0;
};

std::vector<HitZonePlayImpact> HitZonePlay_Impacts(const std::string& out) {
    std::vector<HitZonePlayImpact> impacts;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        HitZonePlayImpact i;
        if (std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d %lf %lf", &i.shooter, &i.object, &i.x, &i.y, &i.z,
                        &i.material, &i.penetration, &i.damage) == 8) {
            impacts.push_back(i);
        }
    }
    return impacts;
}

// The sample soldiers level: the player (id 0) stands at (100000, 92000) facing
// north, rifleman 3 at (100000, 112000), 4.9 m ahead, facing him, with the
// glass wall (id 11) 1.8 m behind. Units are 1/4096 m; the floor is at z 101024.
constexpr double kHitZoneFloorZ = 101024.0;
constexpr double kHitZoneRiflemanY = 112000.0;
constexpr double kHitZoneMetre = 4096.0;

// Two seconds still put the player's eye and aim in place; his first round
// flies level at eye height (1.69 m), into the rifleman's head. The bullet
// stops in the body (material 0 takes all of its penetration power), the head
// is the zone the hit names, and its multiplier of 4 kills at once.
TEST_F(HitZonePlayTest, ARoundAtARiflemansHeadStopsThereAndNamesTheHead) {
    const tv::ToolRun run = tv::RunTool(
        "world levels/soldiers/objects.qsc --common --package world --steps 60 --select 0,WEAPON_ID_RIFLE --shots "
        "--trigger 0,0,10 --steps 20 --human 3");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<HitZonePlayImpact> impacts = HitZonePlay_Impacts(run.out);
    ASSERT_EQ(impacts.size(), 1u) << run.out;
    const HitZonePlayImpact& hit = impacts[0];
    EXPECT_EQ(hit.shooter, 0);
    EXPECT_EQ(hit.object, 3) << "the round meets the rifleman, not the wall behind him";
    EXPECT_EQ(hit.material, 0);
    EXPECT_LT(hit.penetration, 0.0) << "the body stops the round";
    EXPECT_GT(hit.damage, 0.0);
    // On the front of his head: 1.56 to 1.82 m up, within 0.2 m before his centre.
    EXPECT_GT(hit.z - kHitZoneFloorZ, 1.56 * kHitZoneMetre);
    EXPECT_LT(hit.z - kHitZoneFloorZ, 1.82 * kHitZoneMetre);
    EXPECT_GT(hit.y, kHitZoneRiflemanY - 0.2 * kHitZoneMetre);
    EXPECT_LT(hit.y, kHitZoneRiflemanY);
    EXPECT_NE(run.out.find("human 3 HumanSoldier"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\ndead 1\n"), std::string::npos) << run.out;
    double damage = 0.0, limit = 0.0;
    int last = -1;
    const size_t at = run.out.find("\ndamage ");
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "\ndamage %lf max %lf last %d", &damage, &limit, &last), 3);
    EXPECT_EQ(last, 16) << "the head";
    EXPECT_NEAR(damage, 4.0 * hit.damage, 1e-3 * damage) << "the round's damage times the head's multiplier";
    EXPECT_GE(damage, limit);
}

// A trace and a sight line through the rifleman's body stop at its front; the
// same lines half a metre aside (between him and his neighbour) go on to the
// wall and see through.
TEST_F(HitZonePlayTest, TracesAndSightStopAtABody) {
    const tv::ToolRun run = tv::RunTool(
        "world levels/soldiers/objects.qsc --common --package world --steps 60 "
        "--trace '100000,100000,105000,100000,125000,105000;102000,100000,105000,102000,125000,105000' "
        "--los 100000,100000,105000,100000,118000,105000 --los 102000,100000,105000,102000,118000,105000");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::vector<std::string> hits, sights;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("hit ", 0) == 0 || line.rfind("miss ", 0) == 0) hits.push_back(line);
        if (line.rfind("sight ", 0) == 0) sights.push_back(line);
    }
    ASSERT_EQ(hits.size(), 2u) << run.out;
    ASSERT_EQ(sights.size(), 2u) << run.out;
    double x = 0.0, y = 0.0, z = 0.0, nx = 0.0, ny = 0.0, nz = 0.0, dist = 0.0;
    int mat = -2;
    ASSERT_EQ(std::sscanf(hits[0].c_str(), "hit %lf %lf %lf %lf %lf %lf %lf %d", &x, &y, &z, &nx, &ny, &nz, &dist,
                          &mat), 8)
        << hits[0];
    // His belly, 0.97 m up: its front lies 0.1 to 0.15 m before his centre.
    EXPECT_GT(y, kHitZoneRiflemanY - 0.2 * kHitZoneMetre) << hits[0];
    EXPECT_LT(y, kHitZoneRiflemanY) << hits[0];
    EXPECT_LT(ny, 0.0) << "the face turned towards the shooter";
    EXPECT_EQ(mat, 0);
    ASSERT_EQ(std::sscanf(hits[1].c_str(), "hit %lf %lf %lf %lf %lf %lf %lf %d", &x, &y, &z, &nx, &ny, &nz, &dist,
                          &mat), 8)
        << hits[1];
    EXPECT_DOUBLE_EQ(y, 119456.0) << "beside him the trace reaches the glass wall";
    EXPECT_EQ(mat, 4);
    EXPECT_EQ(sights[0], "sight 0 0 -1");
    EXPECT_EQ(sights[1], "sight 1 1 -1");
}

// The range's three targets are plain humans (limit 0, no hit table). A blast
// 394 m south of them reaches none: nobody dies of it. One whose reach takes in
// two of them kills those two (a hit that adds nothing, then the death test)
// and leaves the third, 6 m away, standing.
TEST_F(HitZonePlayTest, ABlastHarmsOnlyWhomItReaches) {
    const tv::ToolRun far = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --explosion 100000,-1500000,101024,4096,4096,60,0,0");
    ASSERT_EQ(far.status, 0) << far.err;
    EXPECT_NE(far.out.find("explosion detonations 1"), std::string::npos) << far.out;
    for (const char* id : {"0", "20", "21", "22"}) {
        EXPECT_NE(far.out.find(std::string("human ") + id + " damage 0 dead 0\n"), std::string::npos) << id << "\n"
                                                                                                      << far.out;
    }
    const tv::ToolRun near = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --explosion 82000,116000,101024,4096,16384,60,0,0");
    ASSERT_EQ(near.status, 0) << near.err;
    EXPECT_NE(near.out.find("human 20 damage 0 dead 1\n"), std::string::npos) << near.out;
    EXPECT_NE(near.out.find("human 21 damage 0 dead 1\n"), std::string::npos) << near.out;
    EXPECT_NE(near.out.find("human 22 damage 0 dead 0\n"), std::string::npos) << near.out;
}

}  // namespace
