// The plant recording played on the objective level in a network game on
// this machine as its own server: the player in bomb site A holds Activate,
// the C4 fires, the plant completes after 142 steps with the BOMB record
// sent, and the bomb lies in the site counting down.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

TEST(C4BombToolTest, ThePlantRecordingSendsTheBombRecordAndTheBombCountsDown) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    std::filesystem::create_directories("levels/objective");
    std::filesystem::create_directories("recordings");
    std::filesystem::create_directories("humanplayer");
    std::filesystem::copy(data / "levels/objective/objects.qsc", "levels/objective/objects.qsc", over);
    std::filesystem::copy(data / "levels/world", "levels/world", over);
    std::filesystem::copy(data / "recordings/plant_Human0_Mission0.bin", "recordings/plant_Human0_Mission0.bin", over);
    std::filesystem::copy(data / "humanplayer/humanplayer.qsc", "humanplayer/humanplayer.qsc", over);
    const tv::ToolRun run = tv::RunTool(
        "world levels/objective/objects.qsc --common --package world --game-mode 1 --net-log "
        "--move 0,100000,108000,101024,0 --select 0,WEAPON_ID_C4BOMB --track C4BombArea "
        "--playback recordings/plant --steps 186");
    for (const char* folder : {"levels/objective", "levels/world", "recordings", "humanplayer"}) {
        std::filesystem::remove_all(folder);
    }
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::string record;
    long inUseFrom = -1, sentAt = -1, lastStep = 0;
    std::vector<int> arms;
    while (std::getline(lines, line)) {
        long step = 0;
        int arm = 0, explode = 0, armed = 0, active = 0, inside = 0, inUse = 0;
        if (std::sscanf(line.c_str(), "track %ld C4BombArea 30 active %d inside %d inuse %d", &step, &active, &inside,
                        &inUse) == 4) {
            lastStep = step;
            if (inUse == 1 && inUseFrom < 0) inUseFrom = step;
        }
        if (line.rfind("sent 136 ", 0) == 0 && record.empty()) {
            record = line.substr(9);
            sentAt = lastStep + 1;
        }
        const size_t at = line.find(" bomb arm ");
        if (line.rfind("track ", 0) == 0 && at != std::string::npos &&
            std::sscanf(line.c_str() + at, " bomb arm %d explode %d armed %d", &arm, &explode, &armed) == 3) {
            arms.push_back(arm);
        }
    }
    ASSERT_EQ(record.size(), 272u) << run.out;
    EXPECT_EQ(record.substr(0, 8), "424d4f42") << "the code 'BOMB' reads BMOB";
    EXPECT_EQ(record.substr(24, 8), "1e000000") << "bomb site A's level id, 30";
    EXPECT_EQ(record.substr(32, 8), "00000000") << "a plant, not a defuse";
    ASSERT_GE(inUseFrom, 0) << run.out;
    EXPECT_GE(sentAt - inUseFrom, 142) << "planting takes 142 steps";
    EXPECT_LE(sentAt - inUseFrom, 144);
    // The planted bomb: 5 s to arm (150 steps), counting down one a step.
    ASSERT_GE(arms.size(), 10u) << run.out;
    EXPECT_LE(arms.front(), 150);
    for (size_t i = 1; i < arms.size(); i++) EXPECT_EQ(arms[i], arms[i - 1] - 1) << i;
}

}  // namespace
