// End to end with tessavoor-tool world on the sample player level: the
// climb recording takes the player up the ladder a rung at a time and over
// its top (states 45 and 47, the height rising), and the lock-pick recording
// shot with --hud while the lock is being picked shows the progress bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

// A scratch folder with what the player level needs, made current; left and removed on destruction.
struct ActivityToolFolder {
    std::filesystem::path back, folder;
    bool ok = false;
    ActivityToolFolder() {
        back = std::filesystem::current_path();
        char pattern[] = "/tmp/tv_activitytool_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder = pattern;
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const char* part : {"weapons", "common", "material", "physicsobj", "humanplayer", "levels/player",
                                 "levels/world", "screens/game/status", "recordings", "animtrigger",
                                 "magicobjconfig.qsc", "magicobjconfig.qvm"}) {
            std::filesystem::create_directories((folder / part).parent_path());
            std::filesystem::copy(data / part, folder / part, std::filesystem::copy_options::recursive);
        }
        std::filesystem::current_path(folder);
        ok = true;
    }
    ~ActivityToolFolder() {
        std::filesystem::current_path(back);
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

// One `watch` line of the player: the step, the height and the movement state.
struct ActivityToolWatch {
    int step = 0;
    double z = 0.0;
    int state = -1;
};

std::vector<ActivityToolWatch> ActivityTool_Watches(const std::string& out) {
    std::vector<ActivityToolWatch> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        ActivityToolWatch w;
        double x = 0.0, y = 0.0, heading = 0.0;
        if (std::sscanf(line.c_str(), "watch %d 0 position %lf %lf %lf heading %lf state %d", &w.step, &x, &y, &w.z,
                        &heading, &w.state) == 6) {
            rows.push_back(w);
        }
    }
    return rows;
}

// A shot read back, with a colour test at one pixel.
struct ActivityToolShot : tv::TgaShot {
    bool Near(int x, int y, double r, double g, double b, double tolerance) const {
        return std::abs(Channel(x, y, 0) - r) <= tolerance && std::abs(Channel(x, y, 1) - g) <= tolerance &&
               std::abs(Channel(x, y, 2) - b) <= tolerance;
    }
};

// The ladder: the player stands on the floor before its foot, facing it (the level's own heading).
TEST(PlayerActivityToolTest, TheClimbRecordingGoesUpTheLadderAndOverItsTop) {
    ActivityToolFolder scratch;
    ASSERT_TRUE(scratch.ok);
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --move 0,108000,117000,101024,8192 "
        "--playback recordings/climb --steps 61 --watch 0");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<ActivityToolWatch> rows = ActivityTool_Watches(run.out);
    ASSERT_EQ(rows.size(), 61u) << run.out;
    const double floor = 101024.0;
    EXPECT_EQ(rows.front().state, 0);
    EXPECT_DOUBLE_EQ(rows.front().z, floor);
    // On the ladder (45) the body only rises, a rung (0.3 m) at a time; the top's animation (47)
    // takes over when 6 of the ladder's 8 rungs are left, 2 rungs up.
    double last = floor, onLadder = 0.0;
    bool climbed = false, overTop = false;
    for (const ActivityToolWatch& w : rows) {
        if (w.state == 45) {
            climbed = true;
            EXPECT_FALSE(overTop) << "step " << w.step;
            EXPECT_GE(w.z, last - 1e-3) << "step " << w.step;
            last = w.z;
            onLadder = w.z;
        } else if (w.state == 47) {
            overTop = true;
        }
    }
    ASSERT_TRUE(climbed) << run.out;
    ASSERT_TRUE(overTop) << run.out;
    EXPECT_NEAR(onLadder - floor, 2.0 * 1228.8, 0.3 * 1228.8);
    // Past the top's animation the body stands 1.5 m ahead (north) and 2 m up, in its pose of before.
    const ActivityToolWatch& end = rows.back();
    EXPECT_EQ(end.state, 0);
    EXPECT_NEAR(end.z, onLadder + 8192.0, 1.0);
}

// The lock: the player stands 0.75 m before the locked door's front, facing its handle; 100
// steps in, the lock is being picked (state 38) and the shot shows the progress bar.
TEST(PlayerActivityToolTest, TheLockPickRecordingShotWithTheHudShowsTheProgressBar) {
    ActivityToolFolder scratch;
    ASSERT_TRUE(scratch.ok);
    const tv::ToolRun run = tv::RunTool(
        "world levels/player/objects.qsc --common --package world --move 0,84723.2,110000,101024,8192 "
        "--playback recordings/pick --camera 0 --steps 100 --watch 0 --steps 1 --hud --shot pick.tga");
    ActivityToolShot shot;
    const bool read = shot.Read(scratch.folder / "pick.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(read) << run.out;
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    const std::vector<ActivityToolWatch> rows = ActivityTool_Watches(run.out);
    ASSERT_FALSE(rows.empty()) << run.out;
    EXPECT_EQ(rows.back().state, 38) << "picking the lock";
    // The lock's 5 s are 150 steps; Activate came at step 11, so 90 of them are done: the fill
    // (white, from 0.315625 W, 0.36875 W at full) reaches 0.6 of its length at 0.8375 H + half
    // its 0.010416667 H; the box (0.3125 W, 0.8333333 H, 0.375 W by 0.01875 H) is framed in
    // (0.51, 0.63, 0.98).
    const double w = 640.0, h = 480.0;
    const double fillX = 0.315625 * w, fillFull = 0.36875 * w, fillY = 0.8375 * h + 0.010416667 * h / 2.0;
    const double done = 90.0 / 150.0;
    for (const double share : {0.05, 0.5, done - 0.05}) {
        EXPECT_TRUE(shot.Near(int(fillX + share * fillFull), int(fillY), 255, 255, 255, 3)) << "fill at " << share;
    }
    for (const double share : {done + 0.05, 0.95}) {
        EXPECT_FALSE(shot.Near(int(fillX + share * fillFull), int(fillY), 255, 255, 255, 40)) << "beyond " << share;
    }
    const double x0 = 0.3125 * w, x1 = x0 + 0.375 * w, y0 = 0.8333333 * h, y1 = y0 + 0.01875 * h;
    const double lr = 0.51 * 255, lg = 0.63 * 255, lb = 0.98 * 255;
    auto framed = [&](int x, int y) {
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                if (shot.Near(x + dx, y + dy, lr, lg, lb, 6)) return true;
            }
        }
        return false;
    };
    const int midX = int((x0 + x1) / 2.0), midY = int((y0 + y1) / 2.0);
    EXPECT_TRUE(framed(midX, int(y0))) << "top";
    EXPECT_TRUE(framed(midX, int(y1))) << "bottom";
    EXPECT_TRUE(framed(int(x0), midY)) << "left";
    EXPECT_TRUE(framed(int(x1), midY)) << "right";
}

}  // namespace
