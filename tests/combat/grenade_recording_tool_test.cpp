// The grenade recording on the sample shooting range: the rifleman pulls the
// pin, the throwing arm reaches the release and the grenade leaves the hand;
// the track follows it to the concrete wall, back off it and bouncing on the
// floor, until it goes off well away from the thrower.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../humans/human_test_support.h"
#include "tool_run.h"

namespace {

std::string GrenadeRecordingTest_Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct GrenadeRecordingTrack {
    int step;
    double y, z, vy, vz;
    int fuse, contacts;
};

TEST(GrenadeToolTest, TheRecordedThrowLeavesTheHandAndBouncesBeforeTheBlast) {
    const std::filesystem::path out = htest::GameDir() / "grenade_recording.out";
    const std::filesystem::path err = htest::GameDir() / "grenade_recording.err";
    const std::string command = std::string("cd '") + TV_SOURCE_DIR + "/data' && '" + TV_TOOL_PATH +
                                "' world levels/range/objects.qsc --common --package world --playback recordings/grenade "
                                "--select 0,WEAPON_ID_GRENADE --track Grenade --steps 174 > '" +
                                out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    const std::string text = GrenadeRecordingTest_Read(out);
    ASSERT_EQ(status, 0) << GrenadeRecordingTest_Read(err);
    std::vector<GrenadeRecordingTrack> track;
    std::istringstream lines(text);
    std::string line;
    double blastY = 0.0;
    int blastStep = -1;
    while (std::getline(lines, line)) {
        GrenadeRecordingTrack t{};
        int id = -1;
        double x, vx, bx, bz;
        if (std::sscanf(line.c_str(), "track %d Grenade %d position %lf %lf %lf velocity %lf %lf %lf fuse %d contacts %d",
                        &t.step, &id, &x, &t.y, &t.z, &vx, &t.vy, &t.vz, &t.fuse, &t.contacts) == 10) {
            track.push_back(t);
        }
        std::sscanf(line.c_str(), "blast %d position %lf %lf %lf", &blastStep, &bx, &blastY, &bz);
    }
    // The player stands at y 82000 facing north; the throw comes after the pin is out and the
    // arm has swung through, and flies north at the thrown speed.
    ASSERT_GE(track.size(), 30u) << text;
    const GrenadeRecordingTrack& first = track.front();
    EXPECT_GT(first.step, 24) << "thrown after Fire is let go";
    EXPECT_GT(first.vy, 1000.0);
    EXPECT_GT(first.fuse, 0);
    EXPECT_LT(first.fuse, 120) << "the pin came out before the throw";
    bool rebound = false;
    int bounces = 0;
    for (size_t i = 1; i < track.size(); i++) {
        EXPECT_EQ(track[i].fuse, track[i - 1].fuse - 1) << "one step less each step";
        rebound = rebound || (track[i - 1].vy > 0.0 && track[i].vy < 0.0);
        bounces += track[i].contacts > 0 && track[i - 1].contacts == 0 ? 1 : 0;
    }
    EXPECT_TRUE(rebound) << "back off the wall";
    EXPECT_GE(bounces, 2) << "the wall and the floor";
    ASSERT_GT(blastStep, first.step) << text;
    EXPECT_EQ(blastStep, track.back().step + 1);
    EXPECT_GT(blastY, 82000.0 + 4.0 * 4096.0) << "goes off metres away, not in the hand";
    EXPECT_NE(text.find(" damage 1 radius 20480 falloff 40960\n"), std::string::npos) << text;
}

}  // namespace
