// tessavoor-tool world on the objective sample level, driven by the detonate
// recording: the player half a metre before the concrete pillar's face sticks
// a remote mine to it, which lies in wait (nothing near it sets it off), and
// with the radio detonator in hand he fires it: the mine goes off 9 steps
// after the press and is gone. A run that stops short of the press keeps
// the mine to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "tool_run.h"

namespace {

// The steps of the "track STEP Mine ID ..." lines of the laid mine (the first
// of the ids the run gives, 4000), first and last; false when none.
bool Detonator_MineSteps(const std::string& out, int* first, int* last) {
    std::istringstream lines(out);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        int step = 0, id = -1;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "track %d %63s %d", &step, name, &id) == 3 && std::string(name) == "Mine" &&
            id == 4000) {
            if (!found) *first = step;
            *last = step;
            found = true;
        }
    }
    return found;
}

TEST(DetonatorToolTest, TheRadioDetonatorSetsTheWaitingRemoteMineOff) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_detonator_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/objective",
                             "levels/world", "recordings", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    // The pillar's face looks south (-y) at y 99181; the player stands 0.5 m before it, facing north.
    // The recording lays the mine at step 11; the detonator is put in his hand after step 120 and
    // fired at step 137; the run goes on to step 167.
    const std::string level =
        "world levels/objective/objects.qsc --common --package world --move 0,92400,97133,101024,8192 "
        "--select 0,WEAPON_ID_REMOTEMINE --playback recordings/detonate --track Mine --steps 120 "
        "--select 0,WEAPON_ID_DETONATOR ";
    const tv::ToolRun pressed = tv::RunTool(level + "--steps 47");
    // The same run cut short of the press: the mine still lies there at its end.
    const tv::ToolRun waiting = tv::RunTool(level + "--steps 16");
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);

    ASSERT_EQ(pressed.status, 0) << pressed.err;
    ASSERT_EQ(waiting.status, 0) << waiting.err;
    int first = 0, last = 0;
    ASSERT_TRUE(Detonator_MineSteps(waiting.out, &first, &last)) << waiting.out;
    EXPECT_EQ(last, 136) << "a remote mine waits for its detonator";
    ASSERT_TRUE(Detonator_MineSteps(pressed.out, &first, &last)) << pressed.out;
    EXPECT_LE(first, 12) << "laid at the press of Fire";
    // Pressed in step 137, armed with 9 steps to go: it blows up in step 146 and is gone after it.
    EXPECT_EQ(last, 146) << pressed.out;
}

}  // namespace
