// The scoreboard, radar and statistics overlay in the real program: a listen
// server of map 30 run headless through tessavoor-tool play on a port of its
// own, put into the spawn selection (mode 5, where the radar shows) with the
// statistics overlay on, and two frames: one with the scores key held, one
// without. The frames' pixels are read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "game_programs.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class ScoreboardShot : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tv::MakeLinkedSampleFolder("tv_scoreshot");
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

struct ShotRgb {
    int r, g, b;
};

ShotRgb ScoreShot_At(const tv::TgaShot& shot, int x, int y) {
    return ShotRgb{shot.Channel(x, y, 0), shot.Channel(x, y, 1), shot.Channel(x, y, 2)};
}

// Whether some pixel of the rectangle passes the test.
template <typename Test>
bool ScoreShot_Any(const tv::TgaShot& shot, int x0, int y0, int x1, int y1, Test test) {
    for (int y = y0; y <= y1; y++) {
        for (int x = x0; x <= x1; x++) {
            if (shot.Inside(x, y) && test(ScoreShot_At(shot, x, y))) return true;
        }
    }
    return false;
}

bool ScoreShot_Yellow(const ShotRgb& c) { return c.r > 150 && c.g > 150 && c.b < 100; }
bool ScoreShot_LightBlue(const ShotRgb& c) { return c.b > 150 && c.b > c.r + 50; }
bool ScoreShot_Red(const ShotRgb& c) { return c.r > 170 && c.g < 90 && c.b < 90; }

TEST_F(ScoreboardShot, ScoreboardRadarAndOverlayInTheProgram) {
    const int port = Join_FreePort();
    ASSERT_GT(port, 0);
    char arguments[512];
    std::snprintf(arguments, sizeof(arguments),
                  "play Server Level30 Port%d --steps 400 --at '300:eval NetManager_SetMode(5)' "
                  "--at '300:eval netstats(1)' --at '389:eval NetManager_isMode(5)' --hold 348:Tab --hold 349:Tab "
                  "--hold 350:Tab --shot 350:scores.tga --shot 390:radar.tga",
                  port);
    tv::ToolRun run = tv::RunTool(arguments);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_NE(run.out.find("shot 350 scores.tga 1024 768"), std::string::npos) << run.out;
    ASSERT_NE(run.out.find("300: console 1.000000"), std::string::npos) << run.out;  // netstats(1) answered true
    // The waiting player (its human lives, not yet spawned) stays in the spawn choice.
    ASSERT_NE(run.out.find("389: console 1.000000"), std::string::npos) << run.out;
    tv::TgaShot scores, radar;
    ASSERT_TRUE(scores.Read("scores.tga"));
    ASSERT_TRUE(radar.Read("radar.tga"));
    const int w = scores.width, h = scores.height;
    // The team 0 title row (yellow) at the block's top left, only with the key held.
    const int left = int(0.5 * w - 0.3 * w), top = int(0.04 * h);
    EXPECT_TRUE(ScoreShot_Any(scores, left, top, left + 150, top + 16, ScoreShot_Yellow));
    EXPECT_FALSE(ScoreShot_Any(radar, left, top, left + 150, top + 16, ScoreShot_Yellow));
    // The local player (team 1, the listen server's id 0) in light blue in the lower table.
    EXPECT_TRUE(ScoreShot_Any(scores, left, int(0.5 * h), left + 150, int(0.75 * h), ScoreShot_LightBlue));
    // The panel darkens the middle of the screen by its alpha of 0.3.
    const ShotRgb under = ScoreShot_At(radar, w / 2, int(0.7 * h));
    const ShotRgb over = ScoreShot_At(scores, w / 2, int(0.7 * h));
    EXPECT_LT(over.r, under.r * 0.8) << under.r << " " << over.r;
    EXPECT_LT(over.g, under.g * 0.8) << under.g << " " << over.g;
    // The radar: the bezel's north mark on its rim around the centre (0.91 w, 0.115 h), in
    // both frames; the bezel turns with the player's heading, so the mark may sit anywhere
    // on the rim, but never inside the face.
    const int cx = int(0.91 * w), cy = int(0.115 * h);
    const auto onRim = [cx, cy](const tv::TgaShot& shot, int inner, int outer) {
        for (int y = cy - outer; y <= cy + outer; y++) {
            for (int x = cx - outer; x <= cx + outer; x++) {
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 < inner * inner || d2 > outer * outer || !shot.Inside(x, y)) continue;
                if (ScoreShot_Red(ScoreShot_At(shot, x, y))) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(onRim(radar, 55, 82));
    EXPECT_TRUE(onRim(scores, 55, 82));
    // The overlay's black lines at y 80 and 105 from x0 + 10 to x0 + 270 (x0 = w - 303).
    const int x0 = w - 303;
    for (int y : {80, 105}) {
        EXPECT_TRUE(ScoreShot_Any(radar, x0 + 100, y - 1, x0 + 100, y, [](const ShotRgb& c) {
            return c.r < 40 && c.g < 40 && c.b < 40;
        })) << y;
    }
}

}  // namespace
