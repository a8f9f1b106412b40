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

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class GameScreenToolTest : public SampleGameFolderTest {};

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
    // The mission has not ended behind the menu.
    EXPECT_NE(run.out.find("end 85 running"), std::string::npos) << run.out;

    tv::TgaShot level, menu;
    ASSERT_TRUE(level.Read("level.tga"));
    ASSERT_TRUE(menu.Read("menu.tga"));
    ASSERT_EQ(menu.width, level.width);
    ASSERT_EQ(menu.height, level.height);
    // Menu-space points (640 x 480 centred on the screen).
    const int ox = menu.width / 2 - 320, oy = menu.height / 2 - 240;
    // Inside the page, beside its centred entries, the level shows darkened under the panel.
    for (const auto& [x, y] : {std::pair{205, 250}, std::pair{205, 300}, std::pair{450, 340}}) {
        EXPECT_LT(GameScreenTool_Sum(menu, x + ox, y + oy) * 4, GameScreenTool_Sum(level, x + ox, y + oy) * 3)
            << "page at " << x << "," << y;
    }
    // The title bar is see-through: it tints what lies behind it (here the
    // warm dawn sky) toward blue.
    const int tx = 190 + ox, ty = 140 + oy;
    EXPECT_GT(menu.Channel(tx, ty, 2) - menu.Channel(tx, ty, 0),
              level.Channel(tx, ty, 2) - level.Channel(tx, ty, 0) + 10);
    // Outside the page the stopped level is as it was.
    for (const auto& [x, y] : {std::pair{320, 420}, std::pair{100, 100}, std::pair{600, 50}}) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(menu.Channel(x + ox, y + oy, c), level.Channel(x + ox, y + oy, c), 12)
                << "outside at " << x << "," << y;
        }
    }
}

// The page's entries chosen with the arrow keys and Enter: each asks the
// flow for its event; a restarted level runs again from its start, and the
// main menu takes the display (640 x 480) in place of the level.
TEST_F(GameScreenToolTest, ThePagesEntriesRestartTheLevelOrQuitToTheMainMenu) {
    struct Case {
        const char* name;
        const char* keys;
        int event;
        bool levelRuns;  // the level runs again (else the main menu shows)
    };
    const Case cases[] = {
        // The entries: Resume Game, Save Game, Load Game, Restart Level, Quit to Main Menu.
        {"restart", "--key 57:Down --key 59:Down --key 61:Down --key 63:Enter", 5, true},
        {"quit to the main menu", "--key 57:Down --key 59:Down --key 61:Down --key 63:Down --key 66:Enter", 3,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tv::ToolRun run = tv::RunTool(std::string("play Level1 --steps 120 --key 40:Escape ") + c.keys +
                                      " --shot 120:end.tga --every 120 --watch LevelFlow_1.nTick");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        long asked = 0;
        int event = 0;
        std::istringstream lines(run.out);
        double tick = -1.0;
        for (std::string line; std::getline(lines, line);) {
            long step = 0;
            int e = 0;
            if (std::sscanf(line.c_str(), "flow %d %ld", &e, &step) == 2 && step > 1) {
                event = e;
                asked = step;
            }
            std::sscanf(line.c_str(), "120: watch LevelFlow_1.nTick = %lf", &tick);
        }
        EXPECT_EQ(event, c.event) << run.out;
        EXPECT_GT(asked, 63) << run.out;
        tv::TgaShot end;
        ASSERT_TRUE(end.Read("end.tga"));
        if (c.levelRuns) {
            EXPECT_GE(tick, 0.0) << run.out;
            EXPECT_LT(tick, 120.0 - double(asked) + 1.0) << run.out;
            EXPECT_NE(end.width, 640);
        } else {
            EXPECT_EQ(end.width, 640);
            EXPECT_EQ(end.height, 480);
        }
    }
}

}  // namespace
