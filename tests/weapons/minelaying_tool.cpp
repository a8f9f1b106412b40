// tessavoor-tool world on the objective sample level, driven by the lay and
// place recordings: the player half a metre before the concrete pillar's
// face sticks a proximity mine to it at eye height, and using the placing
// spot on that face runs the surface action and puts the cutting charge on
// the face at the spot.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// The last "track STEP TYPE ID position X Y Z" line of an object; false when none.
bool MineLayTool_LastTrack(const std::string& out, const char* type, int id, double xyz[3]) {
    std::istringstream lines(out);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        int step = 0, seen = -1;
        char name[64] = {};
        double p[3];
        if (std::sscanf(line.c_str(), "track %d %63s %d position %lf %lf %lf", &step, name, &seen, &p[0], &p[1],
                        &p[2]) == 6 &&
            std::string(name) == type && (id < 0 || seen == id)) {
            xyz[0] = p[0];
            xyz[1] = p[1];
            xyz[2] = p[2];
            found = true;
        }
    }
    return found;
}

TEST(MineLayingToolTest, TheLayAndPlaceRecordingsPutAMineAndTheChargeOnThePillar) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_minelay_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/objective",
                             "levels/world", "recordings", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    // The pillar's face looks south (-y) at y 99181; the player stands 0.5 m before it, facing north.
    const tv::ToolRun lay = tv::RunTool(
        "world levels/objective/objects.qsc --common --package world --move 0,92400,97133,101024,8192 "
        "--select 0,WEAPON_ID_PROXIMITYMINE --playback recordings/lay --steps 106 --track Mine");
    const tv::ToolRun place = tv::RunTool(
        "world levels/objective/objects.qsc --common --package world --move 0,92000,97133,101024,8192 "
        "--playback recordings/place --steps 180 --watch 0 --track EditRigidObj");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);

    ASSERT_EQ(lay.status, 0) << lay.err;
    double mine[3] = {};
    ASSERT_TRUE(MineLayTool_LastTrack(lay.out, "Mine", -1, mine)) << lay.out;
    EXPECT_NEAR(mine[0], 92400.0, 1.0);
    EXPECT_NEAR(mine[1], 99181.0, 1.0) << "on the pillar's face";
    EXPECT_NEAR(mine[2], 101024.0 + 6922.24, 50.0) << "at the standing eye's height";

    ASSERT_EQ(place.status, 0) << place.err;
    EXPECT_NE(place.out.find(" state 44 "), std::string::npos) << "the timed action at a surface";
    double charge[3] = {};
    ASSERT_TRUE(MineLayTool_LastTrack(place.out, "EditRigidObj", 41, charge)) << place.out;
    EXPECT_NEAR(charge[0], 92000.0, 1.0);
    EXPECT_NEAR(charge[1], 99181.0, 1.0) << "on the pillar's face";
    EXPECT_NEAR(charge[2], 101024.0 + 5939.0, 1.0) << "at the spot, 1.45 m up";
}

}  // namespace
