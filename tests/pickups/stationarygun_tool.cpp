// tessavoor-tool world on the objective level with the gun recording: the
// player, moved behind the machine gun, mans it and fires it for a
// second at the concrete boxes 2 m north; --shots prints each impact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "data_copy_tool.h"

namespace {

tv::ToolRun GunTool_Run(const std::string& args) { return tv::RunToolInDataCopy("levels/objective", args); }

// One second of fire from the 700-a-minute gun: 10 to 12 rounds, each on the upper box's
// south face (y 108192, concrete: material 3), within the gun's half-degree spread of the
// bore line, the 7.62 mm bullet's 0.6 penetration less the concrete's 0.5, damage 0.5
// hardly reduced over the 2 m.
TEST(PickupsToolTest, TheGunRecordingPrintsItsImpacts) {
    const tv::ToolRun run = GunTool_Run(
        "world levels/objective/objects.qsc --common --package world --move 0,110000,96723.2,101024,8192 --shots "
        "--playback recordings/gun --steps 75");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int impacts = 0;
    while (std::getline(lines, line)) {
        int shooter = -2, object = -2, material = -1;
        double x, y, z, penetration, damage;
        if (std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d %lf %lf", &shooter, &object, &x, &y, &z, &material,
                        &penetration, &damage) != 8) {
            continue;
        }
        impacts++;
        EXPECT_EQ(shooter, 0) << line;
        EXPECT_EQ(object, 61) << line;
        EXPECT_NEAR(y, 108192.0, 0.01) << line;
        EXPECT_LT(std::fabs(x - 110000.0), 4096.0 * 3.0 * std::tan(0.6 * 0.017453292)) << line;
        EXPECT_EQ(material, 3) << line;
        EXPECT_NEAR(penetration, 0.1, 1e-4) << line;
        EXPECT_GT(damage, 0.499) << line;
        EXPECT_LE(damage, 0.5) << line;
    }
    EXPECT_GE(impacts, 10) << run.out;
    EXPECT_LE(impacts, 12) << run.out;
    EXPECT_NE(run.out.find("steps 75\n"), std::string::npos) << run.out;
}

}  // namespace
