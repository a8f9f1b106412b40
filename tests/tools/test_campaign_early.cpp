// The first missions of the sample campaign played through the real program:
// tessavoor-tool play with each mission's recorded play-through (the
// `Playback:` switch), on a game folder of links to the sample data/ so that
// the options, the carry-over files and the frames stay in the test's folder.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sample_game_folder.h"
#include "tga_shot.h"
#include "tool_run.h"

namespace {

class CampaignEarlyPlayTest : public SampleGameFolderTest {
protected:
    void SetUp() override {
        SampleGameFolderTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
};

std::vector<std::string> CampaignEarly_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool CampaignEarly_Has(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const std::string& line : lines) {
        if (line == wanted) return true;
    }
    return false;
}

// The step of the first line "STEP: flow event 4 mission MISSION", or -1.
long CampaignEarly_LoadStep(const std::vector<std::string>& lines, int mission) {
    const std::string tail = ": flow event 4 mission " + std::to_string(mission);
    for (const std::string& line : lines) {
        if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return -1;
}

// The values "STEP: watch EXPR = VALUE" of one expression, in step order.
std::vector<double> CampaignEarly_Watched(const std::vector<std::string>& lines, const std::string& expr) {
    std::vector<double> values;
    const std::string middle = ": watch " + expr + " = ";
    for (const std::string& line : lines) {
        const size_t at = line.find(middle);
        if (at != std::string::npos) values.push_back(std::strtod(line.c_str() + at + middle.size(), nullptr));
    }
    return values;
}

// Near-white pixels in the frame's top left tenth: the weapon bar's picture
// and name of a carried weapon (nothing else of these levels is that bright).
int CampaignEarly_WeaponBarPixels(const std::string& file) {
    tv::TgaShot shot;
    if (!shot.Read(file)) return -1;
    int bright = 0;
    for (int y = 0; y < shot.height / 10; y++) {
        for (int x = 0; x < shot.width / 10; x++) {
            if (shot.Channel(x, y, 0) > 200 && shot.Channel(x, y, 1) > 200 && shot.Channel(x, y, 2) > 200) bright++;
        }
    }
    return bright;
}

/*
Mission 1 (Quiet Lantern) played through: the player crosses the yard,
climbs the ladder on the north wall (the climb objective's latch turns 1),
drops into the lane and reaches the signal house, which completes the
mission about seven seconds in, never failed on the way. The next step
loads mission 2, the list's next, whose player starts empty-handed in its
objects and carries the knife mission 1 ended with: its weapon bar shows
the knife, which the same mission loaded on its own does not show. The
options written then hold mission 1's score and mission 2 reached.
*/
TEST_F(CampaignEarlyPlayTest, Mission1PlayedThroughGoesOnToMission2WithTheKnife) {
    tv::ToolRun run = tv::RunTool("play Level1 Playback:recordings/campaign_m01 --steps 215 --every 5 "
                                  "--watch EditVariable_31.nValue --watch LevelFlow_1.isFailed --shot 214:next.tga");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = CampaignEarly_Lines(run.out);
    ASSERT_TRUE(CampaignEarly_Has(lines, "1: flow event 4 mission 1")) << run.out;
    const long next = CampaignEarly_LoadStep(lines, 2);
    // Not at load, nor by a timer: the way over the wall and to the house takes its time.
    ASSERT_GT(next, 150) << run.out;
    ASSERT_LT(next, 214) << run.out;
    EXPECT_EQ(run.out.find(": flow event 4 mission 1", run.out.find("mission 2")), std::string::npos) << run.out;

    // Mission 1's watches, up to its end: the climb latched once, never failed.
    std::vector<std::string> mission1(lines.begin(), lines.end());
    mission1.erase(std::remove_if(mission1.begin(), mission1.end(),
                                  [&](const std::string& line) { return std::strtol(line.c_str(), nullptr, 10) >= next; }),
                   mission1.end());
    const std::vector<double> climbed = CampaignEarly_Watched(mission1, "EditVariable_31.nValue");
    ASSERT_FALSE(climbed.empty()) << run.out;
    EXPECT_EQ(climbed.front(), 0.0) << run.out;
    EXPECT_EQ(climbed.back(), 1.0) << run.out;
    for (double failed : CampaignEarly_Watched(mission1, "LevelFlow_1.isFailed")) EXPECT_EQ(failed, 0.0) << run.out;

    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    const std::vector<std::string> options = CampaignEarly_Lines(config.out);
    EXPECT_TRUE(CampaignEarly_Has(options, "reached 0 1 1 0")) << config.out;
    // Mission 1's score on Medium: its time in steps, never spotted, full health.
    EXPECT_TRUE(CampaignEarly_Has(options, "score 0 1 1 " + std::to_string(next - 1) + " 0 0 0 100")) << config.out;

    const int carried = CampaignEarly_WeaponBarPixels("next.tga");
    std::filesystem::remove_all("savegames");
    tv::ToolRun alone = tv::RunTool("play Level2 --steps 12 --shot 12:alone.tga");
    ASSERT_EQ(alone.status, 0) << alone.out << alone.err;
    const int empty = CampaignEarly_WeaponBarPixels("alone.tga");
    ASSERT_GE(empty, 0);
    // The knife's picture and its name: some hundred pixels at the least.
    EXPECT_GT(carried - empty, 100) << carried << " " << empty;
}

/*
Mission 2 (Iron Depot) played through: the player walks into the study,
searches the filing cabinet for the ledger (3 s held), and brings it back
to the loading bay, which completes the mission some ten seconds in; the
next step loads mission 12, the list's next, and the options hold mission
2's score. The loading bay alone completes nothing: the player starts in it.
*/
TEST_F(CampaignEarlyPlayTest, Mission2PlayedThroughGoesOnToMission12) {
    tv::ToolRun run = tv::RunTool("play Level2 Playback:recordings/campaign_m02 --steps 320 --every 5 "
                                  "--watch Cabinet_7.isSearched --watch AreaActivate_8.nActive "
                                  "--watch LevelFlow_1.isFailed");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = CampaignEarly_Lines(run.out);
    ASSERT_TRUE(CampaignEarly_Has(lines, "1: flow event 4 mission 2")) << run.out;
    EXPECT_TRUE(CampaignEarly_Has(lines, "5: watch AreaActivate_8.nActive = 1.000000")) << run.out;
    const long next = CampaignEarly_LoadStep(lines, 12);
    ASSERT_GT(next, 200) << run.out;
    ASSERT_LT(next, 320) << run.out;

    std::vector<std::string> mission2(lines.begin(), lines.end());
    mission2.erase(std::remove_if(mission2.begin(), mission2.end(),
                                  [&](const std::string& line) { return std::strtol(line.c_str(), nullptr, 10) >= next; }),
                   mission2.end());
    const std::vector<double> searched = CampaignEarly_Watched(mission2, "Cabinet_7.isSearched");
    ASSERT_FALSE(searched.empty()) << run.out;
    EXPECT_EQ(searched.front(), 0.0) << run.out;
    EXPECT_EQ(searched.back(), 1.0) << run.out;
    for (double failed : CampaignEarly_Watched(mission2, "LevelFlow_1.isFailed")) EXPECT_EQ(failed, 0.0) << run.out;

    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    EXPECT_TRUE(CampaignEarly_Has(CampaignEarly_Lines(config.out),
                                  "score 0 2 1 " + std::to_string(next - 1) + " 0 0 0 100"))
        << config.out;
}

/*
Mission 10 (Depot Devices) played through: the player turns from the study
door, goes to the desk computer and hacks it (6 s held), which unlocks the
front door; then he crosses the lobby and opens the front door, which
completes the mission some fourteen seconds in. The front door stays locked
until the hack. The next step loads mission 13, the list's next.
*/
TEST_F(CampaignEarlyPlayTest, Mission10PlayedThroughGoesOnToMission13) {
    tv::ToolRun run = tv::RunTool("play Level10 Playback:recordings/campaign_m10 --steps 440 --every 5 "
                                  "--watch Terminal_7.isHacked --watch Door_4.isLocked --watch Door_4.isOpen "
                                  "--watch LevelFlow_1.isFailed");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = CampaignEarly_Lines(run.out);
    ASSERT_TRUE(CampaignEarly_Has(lines, "1: flow event 4 mission 10")) << run.out;
    const long next = CampaignEarly_LoadStep(lines, 13);
    ASSERT_GT(next, 300) << run.out;
    ASSERT_LT(next, 440) << run.out;

    std::vector<std::string> mission10(lines.begin(), lines.end());
    mission10.erase(std::remove_if(mission10.begin(), mission10.end(),
                                   [&](const std::string& line) { return std::strtol(line.c_str(), nullptr, 10) >= next; }),
                    mission10.end());
    const std::vector<double> hacked = CampaignEarly_Watched(mission10, "Terminal_7.isHacked");
    const std::vector<double> locked = CampaignEarly_Watched(mission10, "Door_4.isLocked");
    const std::vector<double> open = CampaignEarly_Watched(mission10, "Door_4.isOpen");
    ASSERT_FALSE(hacked.empty()) << run.out;
    ASSERT_EQ(locked.size(), hacked.size()) << run.out;
    ASSERT_EQ(open.size(), hacked.size()) << run.out;
    EXPECT_EQ(hacked.front(), 0.0) << run.out;
    EXPECT_EQ(hacked.back(), 1.0) << run.out;
    for (size_t k = 0; k < hacked.size(); k++) {
        // Locked until the hack (the lock follows a step behind), never open while locked.
        if (hacked[k] == 0.0) {
            EXPECT_EQ(locked[k], 1.0) << "watch " << k << "\n" << run.out;
        }
        if (locked[k] != 0.0) {
            EXPECT_EQ(open[k], 0.0) << "watch " << k << "\n" << run.out;
        }
    }
    for (double failed : CampaignEarly_Watched(mission10, "LevelFlow_1.isFailed")) EXPECT_EQ(failed, 0.0) << run.out;
}

/*
The missions' clocks: mission 1 fails when the patrol changes at dawn,
three minutes in, mission 2 when the watchman comes round, four minutes in,
mission 10 when the night shift comes, five minutes in.
The mission fails there and then and stays failed: the level keeps running
for the menus, and no next mission loads. The level tick is set through the
console to the last tick before the clock runs out rather than played for
minutes: the step after it fails.
*/
TEST_F(CampaignEarlyPlayTest, TheMissionsFailWhenTheirClockRunsOut) {
    struct Case {
        const char* mission;
        const char* lastTick;
        const char* next;
    } cases[] = {
        {"1", "5399", "mission 2"},
        {"2", "7199", "mission 12"},
        {"10", "8999", "mission 13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        tv::ToolRun run = tv::RunTool(std::string("play Level") + c.mission + " --steps 30 --at '20:eval LevelFlow_1.nTick = " +
                                      c.lastTick + "' --every 1 --watch LevelFlow_1.isFailed");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<std::string> lines = CampaignEarly_Lines(run.out);
        EXPECT_TRUE(CampaignEarly_Has(lines, "20: watch LevelFlow_1.isFailed = 0.000000")) << run.out;
        EXPECT_TRUE(CampaignEarly_Has(lines, "21: watch LevelFlow_1.isFailed = 1.000000")) << run.out;
        EXPECT_TRUE(CampaignEarly_Has(lines, "30: watch LevelFlow_1.isFailed = 1.000000")) << run.out;
        EXPECT_EQ(run.out.find(c.next), std::string::npos) << run.out;
        EXPECT_TRUE(CampaignEarly_Has(lines, "end 30 running")) << run.out;
    }
}

/*
Every text key the early missions show (status messages and objectives) is
in each language's table, so that the player never reads a raw key.
*/
TEST(CampaignEarlyTexts, EveryShownKeyHasATextInEveryLanguage) {
    struct Table {
        const char* file;
        std::vector<const char*> keys;
    };
    const std::vector<Table> tables = {
        {"messages.txt",
         {"m01_hq_briefing1", "m01_hq_briefing2", "m01_hint_ladder", "m01_hq_lane", "m02_hq_briefing1",
          "m02_hq_briefing2", "m02_hq_found", "m10_hq_briefing1", "m10_hq_briefing2", "m10_hq_unlocked"}},
        {"objectives.txt",
         {"m01_obj_ladder", "m01_obj_signal", "m02_obj_ledger", "m02_obj_out", "m10_obj_hack", "m10_obj_door"}},
        {"missions.txt",
         {"Mission 01 Name", "Mission 01 Desc", "Mission 02 Name", "Mission 02 Desc", "Mission 10 Name",
          "Mission 10 Desc"}},
    };
    const std::filesystem::path src = std::filesystem::path(TV_SOURCE_DIR) / "data/language/src";
    for (const char* language : {"ENGLISH", "USA", "FRENCH", "GERMAN", "ITALIAN", "SPANISH"}) {
        for (const Table& table : tables) {
            std::ifstream in(src / language / table.file);
            ASSERT_TRUE(in) << language << " " << table.file;
            std::vector<std::string> keys;
            for (std::string line; std::getline(in, line);) {
                const size_t eq = line.find(" = ");
                if (eq != std::string::npos && eq + 3 < line.size()) keys.push_back(line.substr(0, eq));
            }
            for (const char* key : table.keys) {
                EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << language << " " << key;
            }
        }
    }
}

}  // namespace
