// End to end through tessavoor-tool world: what a human gets when it is made
// and where a script puts it. The player of the range starts with the
// player configuration's ammunition limits on its pools; a player popped off
// the moving platform of the player level by Human_PopPosition stands where
// it was put, and the platform does not carry it on.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// Runs the tool in a fresh folder linked to the sample data; the file `keep`
// the run wrote there is read back into `kept`.
tv::ToolRun HumanPlacement_Run(const std::string& args, const std::string& keep = "", std::string* kept = nullptr) {
    const std::filesystem::path back = std::filesystem::current_path();
    const std::filesystem::path folder = tv::MakeLinkedSampleFolder("tv_humanplacement");
    if (folder.empty()) return tv::ToolRun{-1, "", "mkdtemp"};
    std::filesystem::current_path(folder);
    tv::ToolRun run = tv::RunTool(args);
    std::filesystem::current_path(back);
    if (kept != nullptr) {
        std::ifstream in(folder / keep);
        std::stringstream text;
        text << in.rdbuf();
        *kept = text.str();
    }
    std::filesystem::remove_all(folder);
    return run;
}

TEST(HumanPlacementToolTest, ThePlayerStartsWithTheConfiguredAmmunitionLimits) {
    // The limits of data/humanplayer/humanplayer.qsc ("DefineHumanPlayerAmmoLimit").
    const std::map<std::string, int> limits{
        {"AMMO_ID_9X19", 90}, {"AMMO_ID_9X18", 48}, {"AMMO_ID_556X45", 300}, {"AMMO_ID_HANDGRENADE", 4}, {"AMMO_ID_C4", 2}};
    std::string args = "world levels/range/objects.qsc --common --package world --steps 1 --state state.qsc";
    for (const auto& [name, limit] : limits) args += " --console \"eval " + name + "\"";
    std::string state;
    const tv::ToolRun run = HumanPlacement_Run(args, "state.qsc", &state);
    ASSERT_EQ(run.status, 0) << run.err;
    // The ammunition ids, as the console evaluated their names.
    std::map<int, int> wanted;  // id -> limit
    {
        std::istringstream lines(run.out);
        std::string line, name;
        while (std::getline(lines, line)) {
            if (line.rfind("eval ", 0) == 0) name = line.substr(5);
            double value = 0.0;
            if (!name.empty() && std::sscanf(line.c_str(), "%lf", &value) == 1 && line.find('.') != std::string::npos) {
                wanted[int(value)] = limits.at(name);
                name.clear();
            }
        }
    }
    ASSERT_EQ(wanted.size(), limits.size()) << run.out;
    // The player's weapon handler's saved pools: the count, then {count, limit, id} per pool.
    const std::string head = "DefineTaskState(0, \"HumanPlayer\", 1, \"WeaponHandler\", 0, -1, ";
    const size_t at = state.find(head);
    ASSERT_NE(at, std::string::npos) << state;
    std::istringstream values(state.substr(at + head.size()));
    int pools = 0;
    char comma = 0;
    ASSERT_TRUE(values >> pools >> comma) << state;
    ASSERT_GT(pools, 0);
    int limited = 0;
    for (int i = 0; i < pools; i++) {
        int count = 0, limit = 0, id = 0;
        ASSERT_TRUE(values >> count >> comma >> limit >> comma >> id >> comma) << "pool " << i;
        const auto it = wanted.find(id);
        EXPECT_EQ(limit, it != wanted.end() ? it->second : -1) << "ammunition " << id;
        if (it != wanted.end()) limited++;
        if (limit != -1) {
            EXPECT_GE(count, 0);
            EXPECT_LE(count, limit) << "ammunition " << id;
        }
    }
    EXPECT_EQ(limited, int(limits.size())) << state;
}

TEST(HumanPlacementToolTest, APoppedPlayerStaysWhereItWasPutOffTheMovingPlatform) {
    // The player rides the platform (sliding east 40 units a step) for 20
    // steps, then a script pops it to (100000, 100000) on the floor, in metres.
    const tv::ToolRun run = HumanPlacement_Run(
        "world levels/player/objects.qsc --common --package world --move 0,84000,84500,101638.4,8192 --watch 0 "
        "--steps 20 --console \"eval Human_PopPosition(0, 24.4140625, 24.4140625, 24.6640625)\" --steps 10");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int after = 0;
    double ridden = 0.0;
    while (std::getline(lines, line)) {
        long step = 0;
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(line.c_str(), "watch %ld 0 position %lf %lf %lf", &step, &x, &y, &z) != 4) continue;
        if (step == 20) ridden = x - 84000.0;
        if (step <= 20) continue;
        after++;
        EXPECT_DOUBLE_EQ(x, 100000.0) << line;
        EXPECT_DOUBLE_EQ(y, 100000.0) << line;
        EXPECT_NEAR(z, 101024.0, 0.01) << line;
    }
    EXPECT_GT(ridden, 400.0) << "the platform carried the player first\n" << run.out;
    EXPECT_EQ(after, 10) << run.out;
}

}  // namespace
