// The end of the single-player campaign played through the real program:
// tessavoor-tool play drives the player of missions 6, 14 and 21 with the
// recorded play-throughs of data/recordings/ (the Playback: switch), and the
// level flow ends each mission as a player would see it: the next mission of
// the list loads, or after the last one the congratulations picture with the
// final score table comes and Escape leads to the main menu. One recording
// fails mission 6 instead: the in-game menu shows the failure page over the
// level with the objective that failed, and Restart Level starts the
// mission again.
// Every run works in a game folder of links to data/, so that what the
// program writes stays out of the sample.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class CampaignLatePlayTest : public SampleGameFolderTest {};

bool CampaignLate_HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Each watched EXPR's values by step.
std::map<std::string, std::map<long, double>> CampaignLate_Watches(const std::string& out) {
    std::map<std::string, std::map<long, double>> watches;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        long step = 0;
        char expr[128] = {};
        double value = 0.0;
        if (std::sscanf(line.c_str(), "%ld: watch %127[^=]= %lf", &step, expr, &value) == 3) {
            std::string name = expr;
            while (!name.empty() && name.back() == ' ') name.pop_back();
            watches[name][step] = value;
        }
    }
    return watches;
}

// The step at which the run's flow carried out EVENT for MISSION, -1 when it
// never did.
long CampaignLate_EventStep(const std::string& out, int event, int mission) {
    char tail[64];
    std::snprintf(tail, sizeof(tail), ": flow event %d mission %d", event, mission);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find(tail);
        if (at != std::string::npos && at + std::strlen(tail) == line.size()) return std::atol(line.c_str());
    }
    return -1;
}

// Pixels of a rectangle whose three channels all reach `least`.
int CampaignLate_Lit(const tv::TgaShot& shot, int x0, int y0, int x1, int y1, int least) {
    int n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            n += shot.Channel(x, y, 0) >= least && shot.Channel(x, y, 1) >= least && shot.Channel(x, y, 2) >= least;
        }
    }
    return n;
}

/*
Each mission's recorded play-through reaches its goal and the game moves on
to the next mission of the list (6, then 14, then 21): mission 6's player
runs behind the gate squad's backs through the doorway with the alarm never
raised; mission 14's rifleman keeps moving under the barrage, goes round the
rail's end and reaches the radar mast alive. The level's failure flag stays
clear until the mission ends. Mission 6 run without the recording does not
end: its goal takes play.
*/
TEST_F(CampaignLatePlayTest, RecordedPlayThroughsCompleteMissionsSixAndFourteen) {
    struct Case {
        const char* what;
        int mission;
        int next;
        const char* flow;
        int steps;
        long earliest;
        const char* extra;
    } cases[] = {
        {"mission 6", 6, 14, "LevelFlow_2", 200, 120, "--watch AlarmControl_60.isAlarm"},
        {"mission 14", 14, 21, "LevelFlow_33", 330, 250, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char arguments[512];
        std::snprintf(arguments, sizeof(arguments),
                      "play Level%d Playback:recordings/campaign_m%02d --steps %d --every 5 --watch %s.isFailed "
                      "--watch HumanPlayer_0.isDead %s",
                      c.mission, c.mission, c.steps, c.flow, c.extra);
        tv::ToolRun run = tv::RunTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const long done = CampaignLate_EventStep(run.out, 4, c.next);
        ASSERT_GT(done, 0) << "the mission never completed\n" << run.out;
        EXPECT_GE(done, c.earliest) << "completed before the player got there\n" << run.out;
        auto watches = CampaignLate_Watches(run.out);
        const std::string failed = std::string(c.flow) + ".isFailed";
        for (long step = 5; step < done; step += 5) {
            EXPECT_EQ(watches[failed][step], 0.0) << "failed at step " << step;
            EXPECT_EQ(watches["HumanPlayer_0.isDead"][step], 0.0) << "dead at step " << step;
            if (c.mission == 6) {
                EXPECT_EQ(watches["AlarmControl_60.isAlarm"][step], 0.0) << "alarm at " << step;
            }
        }
    }
    // Without the recording the player stands at his start and mission 6 goes on.
    tv::ToolRun idle = tv::RunTool("play Level6 --steps 200 --every 200 --watch LevelFlow_2.isComplete");
    ASSERT_EQ(idle.status, 0) << idle.err;
    EXPECT_EQ(CampaignLate_EventStep(idle.out, 4, 14), -1) << idle.out;
    EXPECT_TRUE(CampaignLate_HasLine(idle.out, "200: watch LevelFlow_2.isComplete = 0.000000")) << idle.out;
    EXPECT_TRUE(CampaignLate_HasLine(idle.out, "end 200 running")) << idle.out;
}

/*
Mission 21, the last of the list: the recorded player crosses the vehicle
yard to the west gate, and the game ends with the congratulations picture
(flow event 8) with the mission's score table drawn over it (its rows, left
half of the frame, lit), not the bare picture; Escape then leads to the main
menu (flow event 3).
*/
TEST_F(CampaignLatePlayTest, TheLastMissionEndsTheCampaignWithItsScoreAndTheMainMenu) {
    tv::ToolRun run = tv::RunTool(
        "play Level21 Playback:recordings/campaign_m21 --steps 400 --every 10 --watch LevelFlow_33.isFailed "
        "--shot 390:end.tga --hold 395:Escape");
    ASSERT_EQ(run.status, 0) << run.err;
    const long done = CampaignLate_EventStep(run.out, 8, 21);
    ASSERT_GT(done, 300) << "the campaign did not end when the player reached the gate\n" << run.out;
    auto watches = CampaignLate_Watches(run.out);
    for (long step = 10; step < done; step += 10) EXPECT_EQ(watches["LevelFlow_33.isFailed"][step], 0.0) << step;
    EXPECT_EQ(CampaignLate_EventStep(run.out, 4, 21), 1) << run.out;
    const long menu = CampaignLate_EventStep(run.out, 3, 21);
    EXPECT_GE(menu, 395) << "Escape on the final picture leads to the main menu\n" << run.out;

    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("end.tga"));
    // The score table: white text on the picture's dark olive, its rows from
    // a third of the way down; the picture alone has no white there.
    const int x0 = shot.width / 10, x1 = shot.width / 2;
    const int y0 = shot.height * 45 / 100, y1 = shot.height * 75 / 100;
    EXPECT_GT(CampaignLate_Lit(shot, x0, y0, x1, y1, 200), 500) << "no score table over the picture";
}

/*
Mission 6 failed by play: the recorded player runs out in front of the gate
squad, who shoot him dead; the level's failure comes from his death (the
alarm is not raised by then). Escape, once the HUD has typed the reason,
opens the in-game menu on the failure page (screen 901): the failure line
under its title and, below it, the objective that failed ("Stay alive"), in
white; beside it the HUD's status message says why too. Enter on Restart
Level starts mission 6 again (flow event 5): its tick starts again, the
player lives and the level has not failed.
*/
TEST_F(CampaignLatePlayTest, AFailedMissionSaysWhyAndRestarts) {
    tv::ToolRun run = tv::RunTool(
        "play Level6 Playback:recordings/campaign_m06_fail --steps 290 --every 5 --watch LevelFlow_2.isFailed "
        "--watch LevelFlow_2.nTick --watch HumanPlayer_0.isDead --watch AlarmControl_60.isAlarm "
        "--watch 'MenuManager_GetActiveMenuScreen()' --key 250:Escape --shot 260:failed.tga --key 270:Enter");
    ASSERT_EQ(run.status, 0) << run.err;
    auto watches = CampaignLate_Watches(run.out);
    auto& failed = watches["LevelFlow_2.isFailed"];
    auto& dead = watches["HumanPlayer_0.isDead"];
    long failedAt = -1;
    for (const auto& [step, value] : failed) {
        if (value != 0.0) {
            failedAt = step;
            break;
        }
    }
    ASSERT_GT(failedAt, 60) << "the squad did not kill the player\n" << run.out;
    ASSERT_LT(failedAt, 200) << run.out;
    EXPECT_EQ(dead[failedAt], 1.0) << "the failure is the player's death";
    EXPECT_EQ(watches["AlarmControl_60.isAlarm"][failedAt], 0.0);
    EXPECT_EQ(watches["MenuManager_GetActiveMenuScreen()"][265], 901.0) << "the failure page";
    const long restart = CampaignLate_EventStep(run.out, 5, 6);
    EXPECT_GE(restart, 270) << run.out;
    EXPECT_EQ(failed[290], 0.0) << "the restarted level has not failed";
    EXPECT_EQ(dead[290], 0.0) << "the restarted player lives";
    EXPECT_LT(watches["LevelFlow_2.nTick"][290], 25.0) << "the level started again";

    tv::TgaShot shot;
    ASSERT_TRUE(shot.Read("failed.tga"));
    ASSERT_EQ(shot.width, 1024);
    const int ox = shot.width / 2 - 320, oy = shot.height / 2 - 240;
    // The failure line under the page's title (menu rows 174 to 190).
    EXPECT_GE(CampaignLate_Lit(shot, 200 + ox, 174 + oy, 440 + ox, 190 + oy, 120), 30);
    // The failed objective's text in white on its box (menu rows 196 to 222).
    EXPECT_GE(CampaignLate_Lit(shot, 192 + ox, 196 + oy, 448 + ox, 222 + oy, 200), 60) << "no reason on the page";
    // The HUD's status messages (top left, left of the page): the briefing
    // and, below it, the reason, typed in light blue on their boxes.
    int typed = 0;
    for (int y = 215; y < 235; y++) {
        for (int x = 38; x < 270; x++) typed += shot.Channel(x, y, 2) > 150 && shot.Channel(x, y, 0) < 150;
    }
    EXPECT_GT(typed, 40) << "no failure message on the HUD";
}

/*
Every text key that the three levels show (objective names, HQ's briefings,
the failure messages) and each mission's name and description are in the
tables of all six languages.
*/
TEST_F(CampaignLatePlayTest, EveryTextTheMissionsShowIsInSixLanguages) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    const char* languages[] = {"ENGLISH", "USA", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"};
    for (const char* mission : {"06", "14", "21"}) {
        std::ifstream in(data / "missions" / (std::string("m") + mission) / "objects.qsc");
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        std::set<std::string> keys = {std::string("Mission ") + mission + " Name",
                                      std::string("Mission ") + mission + " Desc"};
        const std::regex key(std::string("m") + mission + "_[a-z0-9_]+");
        for (auto it = std::sregex_iterator(source.begin(), source.end(), key); it != std::sregex_iterator(); ++it) {
            keys.insert(it->str());
        }
        EXPECT_GE(keys.size(), 6u) << "mission " << mission << " shows too few texts";
        for (const char* language : languages) {
            std::string tables;
            for (const char* table : {"missions", "objectives", "messages"}) {
                std::ifstream t(data / "language" / "src" / language / (std::string(table) + ".txt"));
                std::stringstream all;
                all << t.rdbuf();
                tables += "\n" + all.str();
            }
            for (const std::string& k : keys) {
                EXPECT_NE(tables.find("\n" + k + " = "), std::string::npos) << language << " lacks " << k;
            }
        }
    }
}

}  // namespace
