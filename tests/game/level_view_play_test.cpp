// The slab-built missions seen through the player's eyes, end to end:
// tessavoor-tool play on missions 4 and 5 writes a frame, and the floor the
// player stands on is drawn in the stone of the world package under the
// level's light, never the bare clear colour of a view that drew nothing.
#include <cstdlib>
#include <string>

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class LevelViewPlayTest : public SampleGameFolderTest {};

struct LevelViewRgb {
    int r, g, b;
};

std::string LevelView_Show(const LevelViewRgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

/*
Whether a pixel shows the world package's stone (120, 120, 110), a neutral
grey a little short of blue, lit by a light of near-white colour: red and
green within 12 of each other, blue not above green, and bright enough not to
be an unlit (black) surface. The clear colour (170, 132, 132) is pink: red
leads green by 38, so it never passes.
*/
bool LevelView_IsLitStone(const LevelViewRgb& c) {
    return std::abs(c.r - c.g) <= 12 && c.b <= c.g + 4 && c.g >= 40;
}

/*
Each mission's frame at step 45: three probes across the lower part of the
screen, where the player standing on a slab looks at the floor before him
(mission 4: the yard under the noon sun; mission 5: the slab of his own under
the hall's warm lamps at night).
*/
TEST_F(LevelViewPlayTest, TheFloorOfTheSlabMissionsIsDrawnInLitStone) {
    const char* const levels[] = {"Level4", "Level5"};
    for (const char* level : levels) {
        SCOPED_TRACE(level);
        const std::string shot = std::string(level) + ".tga";
        tv::ToolRun run = tv::RunTool(std::string("play ") + level + " --steps 46 --shot 45:" + shot);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("shot 45 " + shot + " "), std::string::npos) << run.out;
        tv::TgaShot image;
        ASSERT_TRUE(image.Read(shot));
        for (double fx : {0.3, 0.5, 0.7}) {
            const int x = int(fx * image.width);
            const int y = int(0.85 * image.height);
            const LevelViewRgb at{image.Channel(x, y, 0), image.Channel(x, y, 1), image.Channel(x, y, 2)};
            EXPECT_TRUE(LevelView_IsLitStone(at)) << x << "," << y << ": " << LevelView_Show(at);
        }
    }
}

}  // namespace
