// End to end: a blast a fifth of a metre from the middle rifleman's face on the
// sample soldiers level kills him and no other; he falls in a standing
// death thrown away from the blast, and his rifle falls beside him as a
// pickup that the track option follows.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

// The middle rifleman of the sample level stands here (world units).
constexpr double kHitToolSoldierX = 100000.0;
constexpr double kHitToolSoldierY = 112000.0;

TEST(SoldierHitToolTest, ABlastKillsTheRiflemanWhoDropsHisRifle) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    if (!std::filesystem::exists(data / "levels/soldiers/objects.qsc") ||
        !std::filesystem::exists(data / "common/ai/settings.qsc")) {
        GTEST_SKIP() << "the sample soldiers level and AI settings come with the soldiers' other modules";
    }
    const auto over = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"levels/soldiers", "levels/world"}) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(data / folder, folder, over);
    }
    // A fifth of a metre from soldier 3's eye, radius 0.25 m, no falloff: soldiers 2 and 4 stand a metre aside.
    const tv::ToolRun run = tv::RunTool(
        "world levels/soldiers/objects.qsc --common --package world --steps 2 --watch 3 --track GunPickup "
        "--explosion 100000,111488,107400,1024,0,60 --steps 4");
    std::filesystem::remove_all("levels");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;

    std::istringstream lines(run.out);
    std::string text;
    bool killed = false, othersAlive = true, dying = false, dropped = false;
    int deathKind = -1;
    while (std::getline(lines, text)) {
        int id = 0, dead = 0;
        double damage = 0.0;
        if (std::sscanf(text.c_str(), "human %d damage %lf dead %d", &id, &damage, &dead) == 3) {
            if (id == 3) killed = dead == 1;
            if ((id == 2 || id == 4) && dead != 0) othersAlive = false;
            continue;
        }
        long step = 0;
        int state = -1, anim = -1;
        if (std::sscanf(text.c_str(), "watch %ld 3 position %*f %*f %*f heading %*f state %d action %*d anim %d", &step,
                        &state, &anim) == 3) {
            if (state >= 64 && state <= 83) {
                dying = true;
                deathKind = anim;
            }
            continue;
        }
        double x = 0.0, y = 0.0, z = 0.0;
        if (std::sscanf(text.c_str(), "track %ld GunPickup %d position %lf %lf %lf", &step, &id, &x, &y, &z) == 5) {
            // The rifle falls from the dead man's hands, within a metre and a half of where he stood.
            if (std::hypot(x - kHitToolSoldierX, y - kHitToolSoldierY) < 6144.0) dropped = true;
        }
    }
    EXPECT_TRUE(killed) << run.out;
    EXPECT_TRUE(othersAlive) << run.out;
    EXPECT_TRUE(dying) << run.out;
    // A blast from the front: one of the two front-blast deaths.
    EXPECT_TRUE(deathKind == 80 || deathKind == 81) << run.out;
    EXPECT_TRUE(dropped) << run.out;
}

}  // namespace
