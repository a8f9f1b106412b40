// The way from the sample main menu into a mission and the way out of a
// failed one, through the real program: tessavoor-tool play walks by keys
// from the main page to the mission page and presses Start Game, and the
// game loads the mission chosen in the list; a mission id that no mission
// has brings the player back to the main page instead of stopping the
// program; a failed mission's in-game menu says so and restarts the level.
// Each test works in a game folder of its own, as a new player (no options
// file), so that what the program writes stays there.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

using tv::ReadWholeFile;

class StartGamePlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            // The player's options and saves are made here, not in data/.
            std::string name = entry.path().filename().string();
            if (name == "config.qvm" || name == "config.qsc" || name == "savegames") {
                continue;
            }
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
    }
};

bool StartGameHasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The mission that the first "flow event 4" line of a run loads, -1 for none.
int StartGameFirstMission(const std::string& out) {
    const std::string mark = ": flow event 4 mission ";
    size_t at = out.find(mark);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + mark.size());
}

// Pixels of a rectangle of a 24-bit frame W wide whose channels all reach
// `least`.
int StartGameBrightPixels(const std::string& image, int width, int x0, int y0, int x1, int y1, int least) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            size_t at = 18u + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3u;
            const unsigned char* p = reinterpret_cast<const unsigned char*>(image.data()) + at;
            n += p[0] >= least && p[1] >= least && p[2] >= least ? 1 : 0;
        }
    }
    return n;
}

// The keys from the intro to the mission page: Escape held skips the
// logos, the main page's second entry is Single Player, that page's second
// item is Select Mission; each page is interactive 40 steps after the key
// that asks for it.
const char* const kToMissions = "--hold 1:Escape --key 40:Down,Enter --key 85:Down,Enter ";

/*
A new player's list holds the first mission of data/missions/list.qsc
(mission 1) only: Start Game loads it, and the frame after the load is the
level at the game's display mode (1024 x 768 for a new player), not a menu
page (640 x 480). Once mission 1 is complete the list also holds mission 2,
the mission reached, which the page chooses: Start Game loads it, and the
list (Tab, then Up) chooses mission 1 again, which Enter in the list loads.
*/
TEST_F(StartGamePlayTest, StartGameLoadsTheMissionChosenInTheList) {
    tv::ToolRun first = tv::RunTool(std::string("play --steps 360 Playback:recordings/campaign_m01 ") + kToMissions +
                                    "--key 130:Enter --shot 170:level.tga");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(StartGameFirstMission(first.out), 1) << first.out;
    EXPECT_TRUE(StartGameHasLine(first.out, "shot 170 level.tga 1024 768")) << first.out;
    // Mission 1, played through by its recording, completes and the next of the list loads.
    EXPECT_NE(first.out.find(": flow event 4 mission 2\n"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("flow 3 ", first.out.find(": flow event 4")), std::string::npos) << first.out;

    struct Case {
        const char* what;
        const char* keys;
        int mission;
    } cases[] = {
        {"the mission reached, chosen by the page", "--key 130:Enter", 2},
        {"the first mission, chosen in the list", "--key 130:Tab --key 132:Up --key 134:Enter", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tv::ToolRun run = tv::RunTool(std::string("play --steps 180 ") + kToMissions + c.keys);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(StartGameFirstMission(run.out), c.mission) << run.out;
        EXPECT_NE(run.out.find("\nflow 4 "), std::string::npos) << run.out;
    }
}

/*
A mission id that no mission has, left to start from the main page, is
refused with a warning, and the main page takes the keys again: Quit and
the popup's Yes end the program.
*/
TEST_F(StartGamePlayTest, AMissionThatDoesNotExistLeavesThePlayerInTheMenu) {
    tv::ToolRun run = tv::RunTool(
        "play --steps 200 --hold 1:Escape --at '45:eval Game_SetMission(99)' "
        "--at '45:eval MenuManager_LeaveMenus(900, MENUMANAGER_STARTGAME, 0)' "
        "--key 120:Up,Enter --key 160:Up,Enter");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("\nflow 4 "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the mission ID 99 does not exist."), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("\nflow 1 "), std::string::npos) << run.out;
}

/*
Mission 2's level failed (its failed flag set from the console): the
in-game menu opens on the failure page (screen 901), by Escape or by itself
after five seconds, with the mission-failed line under its title where the
pause page has nothing; Enter on its first item restarts the level (flow
event 5). The pause page (screen 900) is what Escape opens while the level
runs.
*/
TEST_F(StartGamePlayTest, AFailedMissionShowsTheFailurePageAndRestarts) {
    struct Case {
        const char* what;
        std::string arguments;
        int screen;
        int restartAt;
    } cases[] = {
        {"running: the pause page", "--key 20:Escape --shot 60:page.tga", 900, -1},
        {"failed: Escape opens the failure page",
         "--at '10:eval LevelFlow_1.isFailed = 1' --key 20:Escape --shot 60:page.tga --key 70:Enter", 901, 70},
        {"failed: the failure page opens by itself", "--at '10:eval LevelFlow_1.isFailed = 1' --shot 230:page.tga",
         901, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("page.tga");
        tv::ToolRun run = tv::RunTool("play Level2 --steps 240 --every 60 --watch 'MenuManager_GetActiveMenuScreen()' " +
                                      c.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        int shotStep = c.restartAt >= 0 || c.screen == 900 ? 60 : 240;
        if (c.restartAt >= 0) {
            // Watched before the restart: the page that was open.
            EXPECT_TRUE(StartGameHasLine(run.out, "60: watch MenuManager_GetActiveMenuScreen() = 901.000000"))
                << run.out;
            EXPECT_NE(run.out.find(": flow event 5 mission 2\n"), std::string::npos) << run.out;
        } else {
            char line[96];
            std::snprintf(line, sizeof(line), "%d: watch MenuManager_GetActiveMenuScreen() = %d.000000", shotStep,
                          c.screen);
            EXPECT_TRUE(StartGameHasLine(run.out, line)) << run.out;
            EXPECT_EQ(run.out.find(": flow event 5"), std::string::npos) << run.out;
        }
        // The line under the title (menu rows 172 to 192, the menu's 640 x
        // 480 centred on the 1024 x 768 frame) is lit on the failure page.
        std::string image = ReadWholeFile("page.tga");
        ASSERT_EQ(image.size(), 18u + 1024u * 768u * 3u);
        int lit = StartGameBrightPixels(image, 1024, 192 + 200, 144 + 174, 192 + 440, 144 + 190, 120);
        if (c.screen == 901) {
            EXPECT_GE(lit, 30);
        } else {
            EXPECT_EQ(lit, 0);
        }
    }
}

}  // namespace
