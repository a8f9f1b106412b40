// The in-game menu end to end: tessavoor-tool play on mission 1 presses
// Escape; the level's tick stops while the menu shows, and the frame after
// it shows the menu's page over the level where the frame before showed the
// level alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "tga_shot.h"
#include "tool_run.h"

namespace {

class GameScreenToolTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
    }
};

int GameScreenTool_Sum(const tv::TgaShot& shot, int x, int y) {
    return shot.Channel(x, y, 0) + shot.Channel(x, y, 1) + shot.Channel(x, y, 2);
}

TEST_F(GameScreenToolTest, EscapeShowsTheMenuOverTheStoppedLevel) {
    tv::ToolRun run = tv::RunTool("play Level1 --steps 85 --key 60:Escape --shot 58:level.tga --shot 80:menu.tga "
                                  "--every 5 --watch LevelFlow_1.nTick");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The level's tick by step.
    std::map<long, double> ticks;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        long step = 0;
        double tick = 0.0;
        if (std::sscanf(line.c_str(), "%ld: watch LevelFlow_1.nTick = %lf", &step, &tick) == 2) ticks[step] = tick;
    }
    ASSERT_EQ(ticks.count(55), 1u) << run.out;
    ASSERT_EQ(ticks.count(85), 1u) << run.out;
    EXPECT_LT(ticks[50], ticks[55]) << "the level runs before Escape";
    for (long step = 65; step <= 85; step += 5) EXPECT_EQ(ticks[step], ticks[60]) << "step " << step;
    // The mission (complete at tick 90) has not ended behind the menu.
    EXPECT_NE(run.out.find("end 85 running"), std::string::npos) << run.out;

    tv::TgaShot level, menu;
    ASSERT_TRUE(level.Read("level.tga"));
    ASSERT_TRUE(menu.Read("menu.tga"));
    ASSERT_EQ(menu.width, level.width);
    ASSERT_EQ(menu.height, level.height);
    // Menu-space points (640 x 480 centred on the screen).
    const int ox = menu.width / 2 - 320, oy = menu.height / 2 - 240;
    // Inside the page the level shows darkened under the panel; its title bar is blue.
    for (const auto& [x, y] : {std::pair{320, 250}, std::pair{250, 300}, std::pair{450, 340}}) {
        EXPECT_LT(GameScreenTool_Sum(menu, x + ox, y + oy) * 2, GameScreenTool_Sum(level, x + ox, y + oy) + 30)
            << "page at " << x << "," << y;
    }
    EXPECT_GT(menu.Channel(190 + ox, 140 + oy, 2), menu.Channel(190 + ox, 140 + oy, 0) + 10);
    // Outside the page the stopped level is as it was.
    for (const auto& [x, y] : {std::pair{320, 420}, std::pair{100, 100}, std::pair{600, 50}}) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(menu.Channel(x + ox, y + oy, c), level.Channel(x + ox, y + oy, c), 12)
                << "outside at " << x << "," << y;
        }
    }
}

}  // namespace
