// The sky over mission 1, end to end: tessavoor-tool play on Level1 writes a
// frame at dawn, and the top of the picture shows the level's sky dome, not
// the bare clear colour of a frame that drew no sky.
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
    const std::string shot = "sky.tga";
    tv::ToolRun run = tv::RunTool("play Level1 --steps 46 --shot 45:" + shot);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("shot 45 " + shot + " "), std::string::npos) << run.out;
    tv::TgaShot image;
    ASSERT_TRUE(image.Read(shot));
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

}  // namespace
