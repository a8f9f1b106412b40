// Mission 12 (Depot Stores) of the sample campaign played through the real
// program: tessavoor-tool play with its recorded play-through (the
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
#include "tool_run.h"

namespace {

class CampaignStoresPlayTest : public SampleGameFolderTest {
protected:
    void SetUp() override {
        SampleGameFolderTest::SetUp();
        setenv("LP_NUM_THREADS", "0", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
};

std::vector<std::string> CampaignStores_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool CampaignStores_Has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The step of the first line "STEP: flow event 4 mission MISSION", or -1.
long CampaignStores_LoadStep(const std::vector<std::string>& lines, int mission) {
    const std::string tail = ": flow event 4 mission " + std::to_string(mission);
    for (const std::string& line : lines) {
        if (line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return -1;
}

// The values "STEP: watch EXPR = VALUE" of one expression before step `before`, in step order.
std::vector<double> CampaignStores_Watched(const std::vector<std::string>& lines, const std::string& expr, long before) {
    std::vector<double> values;
    const std::string middle = ": watch " + expr + " = ";
    for (const std::string& line : lines) {
        const size_t at = line.find(middle);
        if (at != std::string::npos && std::strtol(line.c_str(), nullptr, 10) < before) {
            values.push_back(std::strtod(line.c_str() + at + middle.size(), nullptr));
        }
    }
    return values;
}

// The step of the first watch of EXPR showing 1, or -1.
long CampaignStores_FirstSet(const std::vector<std::string>& lines, const std::string& expr) {
    const std::string wanted = ": watch " + expr + " = 1.000000";
    for (const std::string& line : lines) {
        if (line.size() > wanted.size() && line.compare(line.size() - wanted.size(), wanted.size(), wanted) == 0) {
            return std::strtol(line.c_str(), nullptr, 10);
        }
    }
    return -1;
}

/*
Mission 12 (Depot Stores) played through: the player drops from the water
tank's roof into the yard behind the soldier on watch, runs along the yard's
south side into the depot, searches the lobby's filing cabinet for the
stores manifest (3 s held), goes out round the depot's south-east corner and
climbs the ladder on its east wall onto the roof, which completes the
mission some twenty-one seconds in. The roof alone completes nothing (the
manifest comes first), and the mission is never failed on the way. The next step loads mission 10, the list's next,
and the options hold mission 12's score.
*/
TEST_F(CampaignStoresPlayTest, Mission12PlayedThroughGoesOnToMission10) {
    tv::ToolRun run = tv::RunTool("play Level12 Playback:recordings/campaign_m12 --steps 660 --every 5 "
                                  "--watch Cabinet_63.isSearched --watch AreaActivate_67.nActive "
                                  "--watch LevelFlow_1.isFailed");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<std::string> lines = CampaignStores_Lines(run.out);
    ASSERT_TRUE(CampaignStores_Has(lines, "1: flow event 4 mission 12")) << run.out;
    const long next = CampaignStores_LoadStep(lines, 10);
    // Not at load, nor by a timer: the drop, the search and the climb take their time.
    ASSERT_GT(next, 500) << run.out;
    ASSERT_LT(next, 660) << run.out;
    EXPECT_EQ(run.out.find(": flow event 4 mission 12", run.out.find("mission 10")), std::string::npos) << run.out;

    const std::vector<double> searched = CampaignStores_Watched(lines, "Cabinet_63.isSearched", next);
    ASSERT_FALSE(searched.empty()) << run.out;
    EXPECT_EQ(searched.front(), 0.0) << run.out;
    EXPECT_EQ(searched.back(), 1.0) << run.out;
    // The manifest is found in the lobby well before the player reaches the roof.
    const long found = CampaignStores_FirstSet(lines, "Cabinet_63.isSearched");
    const long roof = CampaignStores_FirstSet(lines, "AreaActivate_67.nActive");
    ASSERT_GT(found, 0) << run.out;
    ASSERT_GT(roof, found + 150) << run.out;
    EXPECT_LT(roof, next) << run.out;
    for (double failed : CampaignStores_Watched(lines, "LevelFlow_1.isFailed", next)) EXPECT_EQ(failed, 0.0);

    tv::ToolRun config = tv::RunTool("config");
    ASSERT_EQ(config.status, 0) << config.err;
    // Mission 12's score on Medium: its time in steps, never spotted, full health.
    EXPECT_TRUE(CampaignStores_Has(CampaignStores_Lines(config.out),
                                   "score 0 12 1 " + std::to_string(next - 1) + " 0 0 0 100"))
        << config.out;
}

/*
Mission 12 fails when the relief watch comes, five minutes in: there and
then, and it stays failed (the level keeps running for the menus) and no
next mission loads. The level tick is set through the console to the last
tick before the watch comes rather than played for minutes: the step after
it the mission has failed.
*/
TEST_F(CampaignStoresPlayTest, Mission12FailsWhenTheReliefWatchComes) {
    {
        tv::ToolRun run = tv::RunTool("play Level12 --steps 30 --at '20:eval LevelFlow_1.nTick = 8999' "
                                      "--every 1 --watch LevelFlow_1.isFailed");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::vector<std::string> lines = CampaignStores_Lines(run.out);
        EXPECT_TRUE(CampaignStores_Has(lines, "20: watch LevelFlow_1.isFailed = 0.000000")) << run.out;
        EXPECT_TRUE(CampaignStores_Has(lines, "21: watch LevelFlow_1.isFailed = 1.000000")) << run.out;
        EXPECT_TRUE(CampaignStores_Has(lines, "30: watch LevelFlow_1.isFailed = 1.000000")) << run.out;
        EXPECT_EQ(run.out.find("mission 10"), std::string::npos) << run.out;
        EXPECT_TRUE(CampaignStores_Has(lines, "end 30 running")) << run.out;
    }
}

/*
Every text key mission 12 shows (its briefing page, status messages and
objectives) is in each language's table, so that the player never reads a
raw key.
*/
TEST(CampaignStoresTexts, EveryShownKeyHasATextInEveryLanguage) {
    struct Table {
        const char* file;
        std::vector<const char*> keys;
    };
    const std::vector<Table> tables = {
        {"messages.txt", {"m12_hq_briefing1", "m12_hq_briefing2", "m12_hq_found"}},
        {"objectives.txt", {"m12_obj_manifest", "m12_obj_roof"}},
        {"missions.txt", {"Mission 12 Name", "Mission 12 Desc"}},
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
