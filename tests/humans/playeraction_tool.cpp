// tessavoor-tool world on the shooting range with the weapon-handling
// recordings: the fire recording's ten pulls reach the wall while the
// rifle's clip counts down; the reload recording reloads from the spare
// rounds, and a drive of the cycle keys then turns through the cycle list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// A game folder of its own with the range and the recordings; runs the tool in it.
tv::ToolRun PlayerActionTool_Run(const std::string& args) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const std::filesystem::path back = std::filesystem::current_path();
    char pattern[] = "/tmp/tv_playeraction_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return tv::ToolRun{-1, "", "mkdtemp"};
    const std::filesystem::path folder = pattern;
    for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/range",
                             "levels/world", "input", "recordings", "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
        std::filesystem::create_directories((folder / part).parent_path());
        std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
    }
    std::filesystem::current_path(folder);
    tv::ToolRun run = tv::RunTool(args);
    std::filesystem::current_path(back);
    std::filesystem::remove_all(folder);
    return run;
}

// The lines of the output that start with a word.
std::vector<std::string> PlayerActionTool_Lines(const std::string& out, const std::string& word) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(word + " ", 0) == 0) found.push_back(line);
    }
    return found;
}

TEST(PlayerActionToolTest, TheFireRecordingHitsTheWallWhileTheClipCountsDown) {
    const tv::ToolRun run = PlayerActionTool_Run(
        "world levels/range/objects.qsc --common --package world --shots --playback recordings/fire --steps 60 "
        "--human 0 --steps 60 --human 0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("playback 0 recordings/fire_Human0_Mission0.bin records 120"), std::string::npos) << run.out;
    // The wall's face (the upper concrete block, id 11, material 3) stops every round.
    const std::vector<std::string> impacts = PlayerActionTool_Lines(run.out, "impact");
    ASSERT_EQ(impacts.size(), 10u) << run.out;
    for (const std::string& line : impacts) {
        int shooter = -1, object = -1, material = -1;
        double x = 0.0, y = 0.0, z = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "impact %d %d %lf %lf %lf %d", &shooter, &object, &x, &y, &z, &material), 6);
        EXPECT_EQ(shooter, 0);
        EXPECT_EQ(object, 11);
        EXPECT_EQ(material, 3);
        EXPECT_DOUBLE_EQ(y, 110000.0 - 2048.0);
    }
    // Halfway five rounds are gone from the 30-round magazine, at the end ten.
    const std::vector<std::string> rifle = PlayerActionTool_Lines(run.out, "weapon");
    std::vector<std::string> held;
    for (const std::string& line : rifle) {
        if (line.find("WEAPON_ID_RIFLE") != std::string::npos) held.push_back(line);
    }
    ASSERT_EQ(held.size(), 2u) << run.out;
    EXPECT_EQ(held[0], "weapon WEAPON_ID_RIFLE 25 1 active");
    EXPECT_EQ(held[1], "weapon WEAPON_ID_RIFLE 20 1 active");
    const size_t half = run.out.find("steps 60");
    ASSERT_NE(half, std::string::npos);
    EXPECT_EQ(PlayerActionTool_Lines(run.out.substr(0, half), "impact").size(), 5u) << run.out;
    EXPECT_NE(run.out.find("action 1 ready"), std::string::npos) << run.out;
}

TEST(PlayerActionToolTest, TheReloadRecordingReloadsAndTheCycleKeysTurnThroughTheList) {
    const tv::ToolRun run = PlayerActionTool_Run(
        "world levels/range/objects.qsc --common --package world --shots --playback recordings/reload --watch 0 "
        "--steps 123 --human 0 --drive 0,input/cycle.txt --steps 141 --human 0");
    ASSERT_EQ(run.status, 0) << run.err;
    // Five shots, the reload (state 5), one more shot: 29 rounds left of a full magazine.
    const size_t split = run.out.find("drive 0 input/cycle.txt");
    ASSERT_NE(split, std::string::npos) << run.out;
    const std::string reload = run.out.substr(0, split), cycle = run.out.substr(split);
    EXPECT_EQ(PlayerActionTool_Lines(reload, "impact").size(), 6u) << run.out;
    EXPECT_NE(reload.find(" action 5 "), std::string::npos) << run.out;
    EXPECT_NE(reload.find("weapon WEAPON_ID_RIFLE 29 1 active"), std::string::npos) << run.out;
    // Next from the rifle past the shotgun and grenades not carried round to
    // the knife; previous back to the rifle; the sidearm key to the pistol.
    // Each change passes through state 6.
    int changes = 0;
    int last = -1;
    for (const std::string& line : PlayerActionTool_Lines(cycle, "watch")) {
        const size_t at = line.find(" action ");
        if (at == std::string::npos) continue;
        const int action = std::atoi(line.c_str() + at + 8);
        if (action == 6 && last != 6) changes++;
        last = action;
    }
    EXPECT_EQ(changes, 3) << run.out;
    EXPECT_NE(cycle.find("weapon WEAPON_ID_PISTOL 15 1 active"), std::string::npos) << run.out;
    EXPECT_NE(cycle.find("change -1"), std::string::npos) << run.out;
}

}  // namespace
