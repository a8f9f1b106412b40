// tessavoor-tool world on the shooting range sample: the rifleman's thirty
// steps of automatic fire stop in the concrete wall, one impact a round with the
// damage of the distance law, and a blast among the targets reaches each
// of them; in a network game the pull's messages are logged. One tool
// process runs all three.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

struct RangeToolImpact {
    int shooter, object;
    double x, y, z;
    int material;
    double penetration, damage;
};

// The "impact ..." lines of the tool's output, in order.
std::vector<RangeToolImpact> RangeTool_Impacts(const std::string& out) {
    std::vector<RangeToolImpact> impacts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        RangeToolImpact i{};
        if (std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d %lf %lf", &i.shooter, &i.object, &i.x, &i.y, &i.z,
                        &i.material, &i.penetration, &i.damage) == 8) {
            impacts.push_back(i);
        }
    }
    return impacts;
}

TEST(RangeToolTest, RifleFireStopsInTheConcreteWallAndTheBlastReachesTheTargets) {
    // A game folder of its own: the sample weapons, common package,
    // materials, physics types, player configuration and the two levels.
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_range_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    const tv::ToolRun run = tv::RunTool(
        "world levels/range/objects.qsc --common --package world --steps 60 --shots --trigger 0,1,1 --steps 1 "
        "--trigger 0,1,1 --steps 1 --trigger 0,0,30 --human 0 "
        "--explosion 82000,116000,101024,4096,16384,60,3,10 --game-mode 1 --net-log --trigger 0,0,2 --human 0 "
        "--select 0,WEAPON_ID_PISTOL --trigger 0,0,1 --human 0 --select 0,WEAPON_ID_KNIFE --trigger 0,0,1 --human 0");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(run.status, 0) << run.err;

    // The rifle: 750 rounds a minute (busy 2 steps of 30 a second, a round
    // every other step), 400 m effective range, damage factor 0.35, penetration
    // power 0.4; concrete's power is 0.5, so each bullet stops at the wall's
    // face with 0.4 - 0.5 left. The eye stands 1.69 m above the step's top
    // (z 101638.4), the wall's face (the upper block, id 11) 0.5 m short of
    // its centre at y 110000.
    constexpr double kUnitsPerMetre = 4096.0;
    const double eyeZ = 101638.4 + 1.69 * kUnitsPerMetre;
    const double faceY = 110000.0 - 0.5 * kUnitsPerMetre;
    const double distance = (faceY - 82000.0) / kUnitsPerMetre;
    const double damage = 0.35 * (1.0 - 0.3 * distance / 400.0);
    // Two pulls of the second trigger (the fire selector) turn single shot
    // to burst to automatic; the 30 steps of automatic fire then empty about
    // half the 30-round magazine, a round each busy time of 2 steps.
    int rounds = -1, clip = -1;
    const size_t pulled = run.out.find("trigger 0 0 30 rounds ");
    ASSERT_NE(pulled, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + pulled, "trigger 0 0 30 rounds %d clip %d", &rounds, &clip), 2);
    EXPECT_GE(rounds, 15);
    EXPECT_LE(rounds, 16);
    EXPECT_EQ(rounds + clip, 30);
    const std::string shots = run.out.substr(0, run.out.find("explosion "));
    const std::vector<RangeToolImpact> impacts = RangeTool_Impacts(shots);
    // Two seconds standing still have put the eye in place and taken the
    // spread away: every round fired meets the wall once, on the line of
    // sight, and goes no further.
    ASSERT_EQ(impacts.size(), size_t(rounds)) << run.out;
    for (const RangeToolImpact& i : impacts) {
        EXPECT_EQ(i.shooter, 0);
        EXPECT_EQ(i.object, 11);
        EXPECT_EQ(i.material, 3);
        EXPECT_NEAR(i.x, 100000.0, 1.0);
        EXPECT_NEAR(i.y, faceY, 1.0);
        EXPECT_NEAR(i.z, eyeZ, 1.0);
        EXPECT_NEAR(i.penetration, 0.4 - 0.5, 1e-5);
        EXPECT_NEAR(i.damage, damage, 1e-5);
    }

    // The blast: one detonation, a hit sent to each of the four humans
    // (the rifleman among them), one line per human after it.
    EXPECT_NE(run.out.find("explosion detonations 1 fireballs 3 smokes 1 fragments 10 hits 4\n"), std::string::npos)
        << run.out;
    for (const char* id : {"0", "20", "21", "22"}) {
        EXPECT_NE(run.out.find(std::string("human ") + id + " damage "), std::string::npos) << id << "\n" << run.out;
    }

    // In a network game the pull sends its fire message: logged as its size
    // and its bytes in hex, one message a line, after "net-log on".
    const size_t logged = run.out.find("net-log on\n");
    ASSERT_NE(logged, std::string::npos) << run.out;
    std::istringstream log(run.out.substr(logged));
    std::string line;
    int sent = 0;
    while (std::getline(log, line)) {
        int size = 0;
        char hex[600] = {};
        if (std::sscanf(line.c_str(), "sent %d %599s", &size, hex) == 2) {
            sent++;
            EXPECT_GT(size, 0);
            EXPECT_EQ(std::strlen(hex), size_t(size) * 2) << line;
            EXPECT_EQ(std::strspn(hex, "0123456789abcdef"), std::strlen(hex)) << line;
        }
    }
    EXPECT_GE(sent, 1) << run.out;

    // The mission score's accuracy counts the rifleman's shots: every round of
    // his rifle and pistol (ammunition used for the score, a gun and a pistol)
    // counts, in single player and in a network game alike; the fire
    // selector's pulls fire nothing, and the knife's blow is no shot. At the
    // wall he hits nobody.
    std::istringstream lines(run.out);
    int fired = 0, counted = 0;
    bool knife = false;
    while (std::getline(lines, line)) {
        int slot = 0, steps = 0, r = 0, c = 0, shotCount = 0, hits = 0;
        if (line.rfind("select 0 WEAPON_ID_KNIFE", 0) == 0) knife = true;
        if (std::sscanf(line.c_str(), "trigger 0 %d %d rounds %d clip %d", &slot, &steps, &r, &c) == 4 && !knife) {
            fired += r;
        }
        if (std::sscanf(line.c_str(), "shots %d hits %d", &shotCount, &hits) == 2) {
            counted++;
            EXPECT_EQ(shotCount, fired) << line << "\n" << run.out;
            EXPECT_EQ(hits, 0) << line;
        }
    }
    EXPECT_EQ(counted, 4) << run.out;
    EXPECT_GT(fired, rounds) << "the network game's pull and the pistol fired too\n" << run.out;
}

}  // namespace
