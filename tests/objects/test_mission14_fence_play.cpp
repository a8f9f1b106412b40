// Mission 14's fence and barrage (scripts/mission14_fence.py, written into
// the mission by scripts/make_mission14_level.py): the electric fence stands
// 10 m ahead and 6 m right of the player, so it shows right of the middle of
// his view; the barrage's first shell, called at the start, goes off under
// him 1 s later and the hit flashes his whole view red, while 5 s later the
// view is clear again and he is alive; the fence's clock runs with the level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "objects_play_support.h"

namespace mission14_fence_play {

class Mission14FencePlayTest : public objplay::DataFolderTest {};

// Pixels of a 24-bit Targa shot in the box from the fractions x0, y0 to x1, y1 that pass `test`.
template <typename Test>
int PixelsIn(const std::string& file, double x0, double y0, double x1, double y1, Test test) {
    const std::string image = tv::ReadWholeFile(file);
    if (image.size() < 18) return -1;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.data());
    const int width = bytes[12] | (bytes[13] << 8);
    const int height = bytes[14] | (bytes[15] << 8);
    const size_t first = 18 + bytes[0];
    if (bytes[16] != 24 || image.size() < first + size_t(width) * size_t(height) * 3) return -1;
    int count = 0;
    for (int y = int(y0 * height); y < int(y1 * height); y++) {
        for (int x = int(x0 * width); x < int(x1 * width); x++) {
            const uint8_t* p = bytes + first + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (test(int(p[2]), int(p[1]), int(p[0]))) count++;
        }
    }
    return count;
}

// The fence's galvanised steel, lit: light grey.
bool Steel(int r, int g, int b) { return std::min({r, g, b}) > 110 && std::max({r, g, b}) - std::min({r, g, b}) < 24; }
// The damage flash: red well above green and blue.
bool Flash(int r, int g, int b) { return r > g + 60 && r > b + 60; }

TEST_F(Mission14FencePlayTest, TheFenceShowsRightOfTheSmokeAndTheFirstShellFlashesThePlayersView) {
    const std::string level = tv::ReadWholeFile("missions/m14/objects.qsc");
    if (level.find("\"Fence\"") == std::string::npos) {
        GTEST_SKIP() << "mission 14 has no fence: scripts/mission14_fence.py is not written into it yet";
    }
    const tv::ToolRun play = tv::RunTool("play Level14 --steps 160 --shot 40:blast.tga --shot 160:calm.tga "
                                         "--every 80 --watch LevelTimer_41.nTick --watch \"HumanPlayer_isDead()\"");
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_NE(play.out.find("160: watch LevelTimer_41.nTick = 160.000000"), std::string::npos) << play.out;
    EXPECT_NE(play.out.find("160: watch HumanPlayer_isDead() = 0.000000"), std::string::npos) << play.out;
    // The shell called at step 1 goes off at step 31, under the player.
    EXPECT_GT(PixelsIn("blast.tga", 0.0, 0.0, 1.0, 1.0, Flash), 100000);
    EXPECT_LT(PixelsIn("calm.tga", 0.0, 0.0, 1.0, 1.0, Flash), 1000) << "the next shell is called at step 152";
    // The fence's posts and wires right of the middle, nothing like them in the same box on the left.
    EXPECT_GT(PixelsIn("calm.tga", 0.69, 0.46, 0.92, 0.62, Steel), 500);
    EXPECT_LT(PixelsIn("calm.tga", 0.08, 0.46, 0.31, 0.62, Steel), 50);
}

}  // namespace mission14_fence_play
