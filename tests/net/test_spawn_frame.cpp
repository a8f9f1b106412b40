// The spawn choice's view in the real program: a listen server of map 30 run
// headless through tessavoor-tool play on a port of its own, put into the
// spawn selection (mode 5). The view is the chosen spawn area's camera, 8 m
// above the area and looking down the yard: the lower half of the frame shows
// the yard's floor, not the clear colour. Choosing the next spawn area moves
// the view to that area's camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_programs.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class SpawnFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tv::MakeLinkedSampleFolder("tv_spawnframe");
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

// The display's clear colour, what a frame shows where nothing is drawn.
constexpr int SPAWNFRAME_CLEAR[3] = {170, 132, 132};

bool SpawnFrame_IsClear(const tv::TgaShot& shot, int x, int y) {
    for (int c = 0; c < 3; c++) {
        if (std::abs(shot.Channel(x, y, c) - SPAWNFRAME_CLEAR[c]) > 2) return false;
    }
    return true;
}

// The share of a grid of sample points of the rectangle that pass the test.
template <typename Test>
double SpawnFrame_Share(const tv::TgaShot& shot, int x0, int y0, int x1, int y1, Test test) {
    int samples = 0, passed = 0;
    for (int y = y0; y <= y1; y += 8) {
        for (int x = x0; x <= x1; x += 8) {
            if (!shot.Inside(x, y)) continue;
            samples++;
            if (test(x, y)) passed++;
        }
    }
    return samples == 0 ? 0.0 : double(passed) / samples;
}

TEST_F(SpawnFrameTest, SpawnChoiceLooksFromTheChosenArea) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    char arguments[512];
    // The jump key is the spawn choice's "next": held for a step it picks the next area.
    std::snprintf(arguments, sizeof(arguments),
                  "play Server Level30 Port%d --steps 400 --at '300:eval NetManager_SetMode(5)' "
                  "--at '339:eval NetManager_isMode(5)' --shot 340:first.tga --hold 345:Space "
                  "--at '389:eval NetManager_isMode(5)' --shot 390:next.tga",
                  port);
    tv::ToolRun run = tv::RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The listen server's player waits in the spawn choice for both frames.
    ASSERT_NE(run.out.find("339: console 1.000000"), std::string::npos) << run.out;
    ASSERT_NE(run.out.find("389: console 1.000000"), std::string::npos) << run.out;
    tv::TgaShot first, next;
    ASSERT_TRUE(first.Read("first.tga"));
    ASSERT_TRUE(next.Read("next.tga"));
    ASSERT_EQ(first.width, next.width);
    ASSERT_EQ(first.height, next.height);
    const int w = first.width, h = first.height;
    for (const tv::TgaShot* shot : {&first, &next}) {
        const char* which = shot == &first ? "first area" : "next area";
        const auto clear = [shot](int x, int y) { return SpawnFrame_IsClear(*shot, x, y); };
        // Looking down from above the spawn area: the lower half is the yard's floor.
        EXPECT_LT(SpawnFrame_Share(*shot, 0, h / 2, w - 1, h - 1, clear), 0.1) << which;
        // The floor reaches above the middle of the frame, which a level view from
        // above the floor never shows, and the sky is left at the top.
        EXPECT_FALSE(SpawnFrame_IsClear(*shot, w / 2, int(0.4 * h))) << which;
        EXPECT_TRUE(SpawnFrame_IsClear(*shot, w / 2, int(0.1 * h))) << which;
    }
    // The next area's camera stands elsewhere: the frame changes.
    const double moved = SpawnFrame_Share(first, 0, 0, w - 1, h - 1, [&first, &next](int x, int y) {
        int difference = 0;
        for (int c = 0; c < 3; c++) difference += std::abs(first.Channel(x, y, c) - next.Channel(x, y, c));
        return difference > 24;
    });
    EXPECT_GT(moved, 0.05);
}

}  // namespace
