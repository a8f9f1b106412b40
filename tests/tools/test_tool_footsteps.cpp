// Foot steps through the running program: the walk and run cycles' foot
// triggers play the ground material's step sounds, and a step is heard in
// the room the human stands in. tessavoor-tool play --sounds prints each
// sound the mixer plays and, for one placed in a room, "sound-room KEY ROOM".
#include <map>
#include <sstream>
#include <string>

#include "tool_run.h"
#include "sample_links.h"

namespace {

class FootStepPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

/*
Mission 12's recorded play-through: the player runs over the yard's concrete
(steps with no room), then into the lobby, where its steps are placed in the
lobby. Every room line names the key of the sound printed just before it.
*/
TEST_F(FootStepPlayTest, TheRecordedRunIsHeardOutsideAndThenInTheLobby) {
    const tv::ToolRun run = tv::RunTool("play Level12 Playback:recordings/campaign_m12 --steps 272 --sounds");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::map<int, std::string> stepKeys;  // foot-step sounds by key: their room, "" for none
    std::string lastSound;
    int lastKey = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string step, kind, name;
        int key = 0;
        if (!(words >> step >> kind)) continue;
        if (kind == "sound" && words >> name >> key) {
            lastSound = name;
            lastKey = key;
            if (name.rfind("CONCRETE_RUN", 0) == 0 || name.rfind("CONCRETE_WALK", 0) == 0) {
                stepKeys.emplace(key, "");
            }
        } else if (kind == "sound-room" && words >> key >> name) {
            EXPECT_EQ(key, lastKey) << line;
            if (stepKeys.count(key) != 0) stepKeys[key] = name;
            EXPECT_EQ(lastSound.rfind("CONCRETE_", 0), 0u) << "only the foot steps are placed in rooms: " << line;
        }
    }
    ASSERT_GE(stepKeys.size(), 4u) << "the player's run sounds on the concrete\n" << run.out;
    EXPECT_EQ(stepKeys.begin()->second, "") << "the first steps are in the yard";
    EXPECT_EQ(stepKeys.rbegin()->second, "lobby") << "the last steps are in the lobby\n" << run.out;
}

}  // namespace
