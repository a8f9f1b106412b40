// The world tool's --track on the sample shooting range: the rifleman throws
// the sample hand grenade at the concrete wall ahead; the track shows it
// flying, rebounding from the wall, landing and lying until its fuse runs
// out, and the blast it makes.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../humans/human_test_support.h"
#include "tool_run.h"

namespace {

std::string GrenadeToolTest_Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GrenadeToolTest, ATrackedGrenadeBouncesAndGoesOff) {
    const std::filesystem::path out = htest::GameDir() / "grenade_track.out";
    const std::filesystem::path err = htest::GameDir() / "grenade_track.err";
    const std::string command = std::string("cd '") + TV_SOURCE_DIR + "/data' && '" + TV_TOOL_PATH +
                                "' world levels/range/objects.qsc --common --package world --steps 60 "
                                "--select 0,WEAPON_ID_GRENADE --trigger 0,0,1 --track Grenade --steps 125 > '" +
                                out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    const std::string text = GrenadeToolTest_Read(out);
    ASSERT_EQ(status, 0) << GrenadeToolTest_Read(err);
    EXPECT_NE(text.find("trigger 0 0 1 rounds 1 clip 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("track Grenade\n"), std::string::npos) << text;
    // Thrown level at 0.75 of 15 m/s: 1536 units a step along the aim, 4 s of fuse less the throw's step.
    EXPECT_NE(text.find("track 62 Grenade 0 position 100000 85072 "), std::string::npos) << text;
    EXPECT_NE(text.find("velocity 0 1536 -89.20"), std::string::npos) << text;
    EXPECT_NE(text.find("fuse 118 contacts 0\n"), std::string::npos) << text;
    // The wall sends it back at 0.3 of its speed.
    EXPECT_NE(text.find(" -460.80"), std::string::npos) << text;
    // It goes off once its fuse is spent, with the sample grenade's blast: a full life (1) to 5 m, none beyond 15.
    EXPECT_NE(text.find(" fuse 0 contacts "), std::string::npos) << text;
    EXPECT_NE(text.find("blast 181 position "), std::string::npos) << text;
    EXPECT_NE(text.find(" damage 1 radius 20480 falloff 40960\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("track 182 Grenade"), std::string::npos) << "gone after the blast";
}

}  // namespace
