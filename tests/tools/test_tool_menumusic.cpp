// The game's music switched by the sample menus, through the running
// program: the entries that start a game switch the music on or off by the
// active profile's music switch, and play --sounds shows what the mixer
// plays once the mission has loaded.
#include <sstream>
#include <string>

#include "tool_run.h"
#include "sample_links.h"

namespace {

class MenuMusicPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

// The keys from the intro to Start Game of a new player's first mission:
// Escape held skips the logos, Single Player, Select Mission, Start Game.
const char* const kStartGame = "--hold 1:Escape --key 40:Down,Enter --key 85:Down,Enter --key 130:Enter ";

/*
A new player's profile has the music on at 0.8: the mission started from the
menus plays "game_music" at 0.8 on both channels of the music line. With
the profile's switch off (set from the console before Start Game, as the
options would set it) the mission is silent of it.
*/
TEST_F(MenuMusicPlayTest, StartGameSwitchesTheMusicByTheProfile) {
    struct Case {
        const char* what;
        const char* extra;
        bool music;
    } cases[] = {
        {"music on", "", true},
        {"music off", "--at '100:eval Config_SoundOptionsSetMusic(0)'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const tv::ToolRun run = tv::RunTool(std::string("play --steps 180 --sounds ") + kStartGame + c.extra);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_NE(run.out.find(": flow event 4 mission 1\n"), std::string::npos) << run.out;
        int lines = 0;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string step, kind, name;
            int key = 0;
            double gain = 0.0;
            if (words >> step >> kind >> name >> key >> gain && kind == "sound" && name == "game_music") {
                EXPECT_NEAR(gain, 0.8 * 0.8, 1e-5) << line;
                lines++;
            }
        }
        if (c.music) {
            EXPECT_GE(lines, 10) << run.out;
        } else {
            EXPECT_EQ(lines, 0) << run.out;
        }
    }
}

}  // namespace
