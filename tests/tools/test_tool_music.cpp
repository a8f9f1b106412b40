// The game's music heard through the running program: tessavoor-tool play
// on a sample mission prints, with --sounds, what the mixer plays after each
// step. The music is switched and its volume set from the program's console,
// as menu and level scripts do.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

// One "STEP: sound NAME KEY GAIN" line of the music.
struct MusicLine {
    long step;
    int key;
    double gain;
};

// The music's lines by step; other sounds are left out.
std::map<long, MusicLine> Music_Lines(const std::string& out) {
    std::map<long, MusicLine> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string step, kind, name;
        MusicLine music{};
        if (!(words >> step >> kind >> name >> music.key >> music.gain) || kind != "sound" || name != "game_music" ||
            step.empty() || step.back() != ':') {
            continue;
        }
        music.step = std::strtol(step.c_str(), nullptr, 10);
        lines[music.step] = music;
    }
    return lines;
}

class MusicPlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::LinkSampleData(".");
    }
};

// A new player's profile has the music at 0.8: the music line takes it on
// both channels, and the mixer gives a voice of the music class its
// volume times both channels.
constexpr double kProfileMusic = 0.8;

/*
Mission 1 with the music switched on before it loads: the looped
"game_music" plays from the first steps the mixer may start sounds in, at
the profile's music line, and keeps one voice (one key) all along. Setting
the line from a script changes what is heard at once, and
Game_UpdateVolume brings the profile's line back.
*/
TEST_F(MusicPlayTest, TheMissionPlaysItsMusicOnTheProfilesLine) {
    tv::ToolRun run = tv::RunTool(
        "play Level1 --sounds --steps 40 --at '1:eval Game_EnableMusic()' --at '20:eval Game_SetMusicVolume(0.5)' "
        "--at '30:eval Game_UpdateVolume()'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<long, MusicLine> music = Music_Lines(run.out);
    ASSERT_FALSE(music.empty()) << run.out;
    EXPECT_LE(music.begin()->first, 6) << "the music starts with the level";
    const int key = music.begin()->second.key;
    for (long step = music.begin()->first; step <= 40; step++) {
        auto it = music.find(step);
        ASSERT_NE(it, music.end()) << "no music after step " << step;
        EXPECT_EQ(it->second.key, key) << "step " << step;
        const double line = step >= 20 && step < 30 ? 0.5 : kProfileMusic;
        EXPECT_NEAR(it->second.gain, line * line, 1e-5) << "step " << step;
    }
}

/*
Disabled, the music stops within the mixer's two updates; enabled again it
is a new sound (a new key, a new voice), so it starts from the beginning of
the sample instead of where it had stopped.
*/
TEST_F(MusicPlayTest, DisabledMusicStopsAndStartsAgainFromTheBeginning) {
    tv::ToolRun run = tv::RunTool(
        "play Level1 --sounds --steps 45 --at '1:eval Game_EnableMusic()' --at '20:eval Game_DisableMusic()' "
        "--at '30:eval Game_EnableMusic()'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::map<long, MusicLine> music = Music_Lines(run.out);
    ASSERT_TRUE(music.count(19)) << run.out;
    const int before = music.at(19).key;
    for (long step = 22; step < 30; step++) {
        EXPECT_EQ(music.count(step), 0u) << "music after step " << step << " while disabled";
    }
    ASSERT_TRUE(music.count(31)) << run.out;
    EXPECT_GT(music.at(31).key, before);
    for (long step = 31; step <= 45; step++) {
        ASSERT_TRUE(music.count(step)) << "no music after step " << step;
        EXPECT_EQ(music.at(step).key, music.at(31).key);
        EXPECT_NEAR(music.at(step).gain, kProfileMusic * kProfileMusic, 1e-5);
    }
}

// Without the switch nothing enables the music: a mission is silent of it.
TEST_F(MusicPlayTest, MusicThatWasNeverEnabledDoesNotPlay) {
    tv::ToolRun run = tv::RunTool("play Level1 --sounds --steps 20");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Music_Lines(run.out).empty()) << run.out;
}

}  // namespace
