// Mission 14's vehicles and props (written into the mission by
// scripts/make_mission14_level.py and scripts/mission14_props.py), through
// the world tool's printouts: the van of the moving shunter carries its death
// zone under its floor, the trainer carries its two bay doors and four gears,
// the dish turns on top of its 12 m mast, and every prop stands on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "objects_play_support.h"

namespace mission14_vehicles_play {

constexpr double kMetre = 4096.0;

class Mission14VehiclesPlayTest : public objplay::DataFolderTest {};

struct Printed {
    double x = 0, y = 0, z = 0;
    std::vector<std::string> parts;  // "TYPE MODEL" of each magic object
    std::vector<std::vector<double>> partPositions;
};

// The n-th printout (from 0) of object `id` in the world tool's output.
Printed FindObject(const std::string& out, int id, int n) {
    Printed p;
    bool inside = false;
    int seen = -1;
    for (const std::string& line : objplay::Lines(out)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "object") {
            int printed = 0;
            std::string type, label;
            in >> printed >> type >> label;
            inside = printed == id && ++seen == n;
            if (inside) in >> p.x >> p.y >> p.z;
        } else if (inside && word == "magicobj") {
            std::string type, model, label;
            std::vector<double> at(3);
            in >> type >> model >> label >> at[0] >> at[1] >> at[2];
            p.parts.push_back(type + " " + model);
            p.partPositions.push_back(at);
        }
    }
    return p;
}

int Count(const Printed& p, const std::string& part) {
    int n = 0;
    for (const std::string& s : p.parts) n += s == part ? 1 : 0;
    return n;
}

TEST_F(Mission14VehiclesPlayTest, TheVehiclesCarryTheirPartsAndTheShunterMovesItsDeathZone) {
    const tv::ToolRun run = tv::RunTool(
        "world missions/m14/objects.qsc --mission missions/m14 --common --package car --package m14 "
        "--steps 1 --print 71 --print 91 --steps 59 --print 71 --print 91");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Printed van0 = FindObject(run.out, 71, 0), van1 = FindObject(run.out, 71, 1);
    ASSERT_EQ(Count(van0, "DeathZone deathzone_1"), 1) << run.out;
    ASSERT_EQ(Count(van1, "DeathZone deathzone_1"), 1) << run.out;
    // The shunter runs east along its straight rail at 6 km/h: some 3 m in the first 2 s.
    EXPECT_GT(van1.x - van0.x, 2.0 * kMetre);
    EXPECT_LT(van1.x - van0.x, 5.0 * kMetre);
    EXPECT_NEAR(van1.y, van0.y, 1.0);
    // The zone rides 5 m behind the van's front and 0.8 m over its origin, and moves with it.
    for (const Printed* van : {&van0, &van1}) {
        const std::vector<double>& zone = van->partPositions[0];
        EXPECT_NEAR(zone[0], van->x - 5.0 * kMetre, 0.05 * kMetre);
        EXPECT_NEAR(zone[1], van->y, 0.05 * kMetre);
        EXPECT_NEAR(zone[2], van->z + 0.8 * kMetre, 0.05 * kMetre);
    }
    const Printed plane0 = FindObject(run.out, 91, 0), plane1 = FindObject(run.out, 91, 1);
    EXPECT_EQ(Count(plane0, "Hatch planehatch_1"), 2) << run.out;
    EXPECT_EQ(Count(plane0, "Gear planegear_1"), 2) << run.out;
    EXPECT_EQ(Count(plane0, "Gear planegearn_1"), 1) << run.out;
    // 450 km/h north: 250 m in 2 s, give or take the pull.
    EXPECT_NEAR(plane1.y - plane0.y, 250.0 * kMetre, 25.0 * kMetre);
}

TEST_F(Mission14VehiclesPlayTest, ThePropsStandOnTheGroundAndTheDishTopsItsMast) {
    // Each prop, then the ground 1.5 m east of it (the trace from 30 m up).
    std::string arguments =
        "world missions/m14/objects.qsc --mission missions/m14 --common --package car --package m14 --steps 1";
    for (int id : {1401, 1402, 1403}) arguments += " --print " + std::to_string(id);
    const tv::ToolRun first = tv::RunTool(arguments);
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    std::string traces;
    std::vector<Printed> props;
    for (int id : {1401, 1402, 1403}) {
        props.push_back(FindObject(first.out, id, 0));
        const Printed& p = props.back();
        ASSERT_FALSE(p.parts.empty()) << id << "\n" << first.out;
        char trace[128];
        std::snprintf(trace, sizeof(trace), "%s%.0f,%.0f,%.0f,%.0f", traces.empty() ? "" : ";", p.x + 1.5 * kMetre,
                      p.y, p.z + 30.0 * kMetre, -60.0 * kMetre);
        traces += trace;
    }
    EXPECT_EQ(props[0].parts[0], "RadarDish radardish_1");
    EXPECT_EQ(props[1].parts[0], "ExplodeMagicObj fueldrum_1");
    EXPECT_EQ(props[2].parts[0], "GenericPhysicsMagicObj loosecrate_1");
    // The dish sits on the mast's top, 12 m over its foot.
    EXPECT_NEAR(props[0].partPositions[0][2] - props[0].z, 12.0 * kMetre, 0.01 * kMetre);
    const tv::ToolRun ground = tv::RunTool(
        "world missions/m14/objects.qsc --mission missions/m14 --common --package car --package m14 --vtrace '" +
        traces + "'");
    ASSERT_EQ(ground.status, 0) << ground.out << ground.err;
    std::vector<double> heights;
    for (const std::string& line : objplay::Lines(ground.out)) {
        std::istringstream in(line);
        std::string word;
        double x = 0, y = 0, z = 0;
        if (in >> word >> x >> y >> z && word == "hit") heights.push_back(z);
    }
    ASSERT_EQ(heights.size(), props.size()) << ground.out;
    for (size_t i = 0; i < props.size(); i++) {
        EXPECT_NEAR(props[i].z, heights[i], 0.1 * kMetre) << "prop " << i;
    }
}

TEST_F(Mission14VehiclesPlayTest, TheMissionPlaysWithItsVehicles) {
    const tv::ToolRun play = tv::RunTool("play Level14 --steps 90 --every 90 --watch LevelFlow_33.nTick");
    ASSERT_EQ(play.status, 0) << play.out << play.err;
    EXPECT_NE(play.out.find("end 90 running"), std::string::npos) << play.out;
}

}  // namespace mission14_vehicles_play
