// The skies over missions 1 and 4, end to end: tessavoor-tool play writes a
// frame of the level (mission 1 at dawn, mission 4 at noon), and the top of
// the picture shows the level's sky dome, not the bare clear colour of a
// frame that drew no sky.
#include <string>

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class LevelSkyPlayTest : public SampleGameFolderTest {};

struct LevelSkyRgb {
    int r, g, b;
};

std::string LevelSky_Show(const LevelSkyRgb& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

LevelSkyRgb LevelSky_At(const tv::TgaShot& image, int x, int y) {
    return {image.Channel(x, y, 0), image.Channel(x, y, 1), image.Channel(x, y, 2)};
}

// Plays the level for 46 steps and reads the frame of step 45.
void LevelSky_Shoot(const std::string& level, tv::TgaShot& image) {
    const std::string shot = level + "_sky.tga";
    tv::ToolRun run = tv::RunTool("play " + level + " --steps 46 --shot 45:" + shot);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("shot 45 " + shot + " "), std::string::npos) << run.out;
    ASSERT_TRUE(image.Read(shot));
}

/*
Mission 1 starts at 6 in the morning. The dawn sky blends from a blue zenith
(0.2, 0.3, 0.5) down to warm colours near the horizon ((0.9, 0.6, 0.4) at the
dome angle, (1, 0.8, 0.6) below it), so the upper part of the picture, which
looks between the two, is warm with blue well short of green, and grows redder
toward the horizon. The clear colour (170, 132, 132) is flat and has blue equal
to green: it passes neither check.
The probes keep to the right of the weapon panel and above the walls.
*/
TEST_F(LevelSkyPlayTest, TheTopOfMissionOneShowsTheDawnSky) {
    tv::TgaShot image;
    ASSERT_NO_FATAL_FAILURE(LevelSky_Shoot("Level1", image));
    const int top = int(0.03 * image.height);
    const int lower = int(0.2 * image.height);
    for (double fx : {0.3, 0.5, 0.7, 0.9}) {
        const int x = int(fx * image.width);
        const LevelSkyRgb high = LevelSky_At(image, x, top);
        const LevelSkyRgb low = LevelSky_At(image, x, lower);
        SCOPED_TRACE(std::to_string(x) + ": " + LevelSky_Show(high) + " above " + LevelSky_Show(low));
        EXPECT_GT(high.r, high.g);
        EXPECT_GE(high.g - high.b, 12);
        EXPECT_GE(low.r - high.r, 10);
    }
}

/*
Mission 4's yard lies under the noon sky: the dome blends from a deep blue
zenith (0.15, 0.3, 0.6) through light blue (0.4, 0.6, 0.85) at the dome angle
to a hazy (0.7, 0.8, 0.9) below it, every one of them blue well above red and
above green, and paler toward the horizon. The player stands in the yard
looking north over the glass walls (3 m high, 18 m away), so the upper part of
the picture is open sky. The clear colour (170, 132, 132) is red above blue,
has blue equal to green and is flat: it fails all three.
*/
TEST_F(LevelSkyPlayTest, TheTopOfMissionFourShowsTheNoonSky) {
    tv::TgaShot image;
    ASSERT_NO_FATAL_FAILURE(LevelSky_Shoot("Level4", image));
    const int top = int(0.03 * image.height);
    const int lower = int(0.3 * image.height);
    for (double fx : {0.3, 0.5, 0.7, 0.9}) {
        const int x = int(fx * image.width);
        const LevelSkyRgb high = LevelSky_At(image, x, top);
        const LevelSkyRgb low = LevelSky_At(image, x, lower);
        SCOPED_TRACE(std::to_string(x) + ": " + LevelSky_Show(high) + " above " + LevelSky_Show(low));
        EXPECT_GE(high.b - high.r, 40);
        EXPECT_GE(high.b - high.g, 15);
        EXPECT_GE(low.r - high.r, 10);
    }
}

}  // namespace
