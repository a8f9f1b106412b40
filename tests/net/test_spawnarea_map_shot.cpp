// The spawn areas on the map computer in the real program: a listen server of
// map 30 run headless through tessavoor-tool play on a port of its own; its
// player chooses a spawn area (mode 5), spawns into play (mode 7) and opens
// the map with the map key. The frame shows the team's spawn areas as
// yellow box outlines among the map's marks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game_programs.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class SpawnAreaMapShot : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tv::MakeLinkedSampleFolder("tv_spawnmapshot");
        ASSERT_FALSE(dir_.empty());
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::error_code error;
        std::filesystem::remove_all(dir_, error);
    }
    std::filesystem::path dir_, old_;
};

// An outline pixel of a yellow mark (255, 255, 0 at three quarters over the
// map's pink), never one of the map's own colours or the other marks'.
bool SpawnAreaMap_IsYellow(const tv::TgaShot& shot, int x, int y) {
    return shot.Channel(x, y, 0) >= 180 && shot.Channel(x, y, 1) >= 180 && shot.Channel(x, y, 2) <= 90;
}

// An outline pixel of a green box (0, 200, 0 at three quarters): the player's
// own green triangle is a darker, paler sprite and never passes.
bool SpawnAreaMap_IsGreenBox(const tv::TgaShot& shot, int x, int y) {
    return shot.Channel(x, y, 1) >= 170 && shot.Channel(x, y, 0) <= 70 && shot.Channel(x, y, 2) <= 70;
}

TEST_F(SpawnAreaMapShot, TheTeamsSpawnAreasAreYellowBoxesOnTheMap) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    char arguments[512];
    // In the spawn choice the jump key picks the next area and fire (Ctrl)
    // spawns there; M opens the map.
    std::snprintf(arguments, sizeof(arguments),
                  "play Server Level30 Port%d --steps 430 --at '300:eval NetManager_SetMode(5)' --hold 320:Space "
                  "--hold 345:Ctrl --at '370:eval NetManager_isMode(7)' --key 380:M --shot 430:map.tga",
                  port);
    tv::ToolRun run = tv::RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("370: console 1.000000"), std::string::npos) << "the player is in play\n" << run.out;
    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("map.tga"));
    int yellow = 0, green = 0;
    for (int y = 0; y < shot.height; y++) {
        for (int x = 0; x < shot.width; x++) {
            yellow += SpawnAreaMap_IsYellow(shot, x, y) ? 1 : 0;
            green += SpawnAreaMap_IsGreenBox(shot, x, y) ? 1 : 0;
        }
    }
    // The map's highlights are yellow boxes too (about 110 outline pixels at
    // this scale); the spawn area the player stands in adds its own outline
    // round him, and no area is drawn as a green box.
    EXPECT_GE(yellow, 150) << run.out;
    EXPECT_LT(green, 10) << run.out;
}

}  // namespace
