// The sample missions as the program meets them: every mission's level loads
// through `tessavoor-tool play Level<N>` with its level flow running and no
// declaration that has drifted from the registered task types; the
// single-player list holds the missions where fights happen, in the order a
// new player takes them, and each listed mission has its picture and its
// briefing texts in every language.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sample_game_folder.h"
#include "tool_run.h"

namespace {

class SampleMissionsTest : public SampleGameFolderTest {};

struct SampleMission {
    int id;
    int flow;  // the level id of its LevelFlow
};

// Every single-player sample mission and its level flow's id.
const SampleMission kSampleMissions[] = {
    {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 2}, {10, 1}, {11, 1}, {12, 1}, {13, 33}, {14, 33}, {20, 33}, {21, 33},
};

// The single-player order: moving and climbing, devices, weapons, guards,
// patrols, an alarm, squads in combat, a minefield, vehicles.
const int kListOrder[] = {1, 2, 12, 10, 13, 4, 5, 11, 6, 14, 21};

TEST_F(SampleMissionsTest, EveryMissionLoadsWithItsLevelFlowAndCurrentDeclarations) {
    for (const SampleMission& m : kSampleMissions) {
        SCOPED_TRACE("mission " + std::to_string(m.id));
        const std::string arguments = "play Level" + std::to_string(m.id) + " --steps 2 --every 2 --watch LevelFlow_" +
                                      std::to_string(m.flow) + ".nTick";
        const tv::ToolRun run = tv::RunTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("1: flow event 4 mission " + std::to_string(m.id) + "\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("end 2 running"), std::string::npos) << run.out;
        // The flow ticks once a step from the first.
        EXPECT_NE(run.out.find("2: watch LevelFlow_" + std::to_string(m.flow) + ".nTick = 2.000000"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.err.find("Object file '"), std::string::npos) << run.err;
        // A mission of the list starts without a single warning.
        if (std::find(std::begin(kListOrder), std::end(kListOrder), m.id) != std::end(kListOrder)) {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST_F(SampleMissionsTest, TheListHoldsTheFightingMissionsInTheOrderANewPlayerTakesThem) {
    const tv::ToolRun run = tv::RunTool("missions");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected;
    for (size_t i = 0; i < std::size(kListOrder); i++) {
        expected += "list " + std::to_string(i) + " " + std::to_string(kListOrder[i]) + "\n";
    }
    const size_t at = run.out.find("list 0 ");
    ASSERT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(at), expected);
    // The mission selection shows each listed mission's picture.
    const std::string pictures = tv::ReadWholeFile("menusystem/missionsprites.res");
    for (int id : kListOrder) {
        const std::string head = "mission " + std::to_string(id) + " picture ";
        const size_t line = run.out.find(head);
        ASSERT_NE(line, std::string::npos) << run.out;
        const std::string picture = run.out.substr(line + head.size(), run.out.find('\n', line) - line - head.size());
        EXPECT_NE(pictures.find("LOCAL:menusystem/missionsprites/" + picture), std::string::npos)
            << "mission " << id << ": " << picture;
    }
}

// The briefing names a mission by "Mission NN Name" and describes it by
// "Mission NN Desc": both are members of every language's mission archive,
// each with a text.
TEST_F(SampleMissionsTest, EveryListedMissionHasItsBriefingTextsInEveryLanguage) {
    for (const char* language : {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"}) {
        const std::string archive = tv::ReadWholeFile(std::string("language/") + language + "/missions.res");
        ASSERT_FALSE(archive.empty()) << language;
        const std::string table = tv::ReadWholeFile(std::string("language/src/") + language + "/missions.txt");
        for (int id : kListOrder) {
            for (const char* part : {"Name", "Desc"}) {
                char key[32];
                std::snprintf(key, sizeof(key), "Mission %02d %s", id, part);
                EXPECT_NE(archive.find(std::string("LOCAL:") + language + "/" + key), std::string::npos)
                    << language << ": " << key;
                const size_t line = table.find(std::string("\n") + key + " = ");
                ASSERT_NE(line, std::string::npos) << language << ": " << key;
                const size_t end = table.find('\n', line + 1);
                EXPECT_GT(end, line + std::string(key).size() + 4) << language << ": " << key << " has no text";
            }
        }
    }
}

}  // namespace
