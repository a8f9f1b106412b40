// Level files through the tool on the sample missions: a guard's patrol
// delay ends in a level without a level flow (mission 5 with its flow taken
// out), the objects command keeps the tasks' notes and names a squad's type
// (mission 6) so that its output reads back to itself, a fan's spin is part
// of the level's saved state (mission 12), and a level id given twice in one
// file is reported with the file and both lines.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

constexpr double kFlowlessMetre = 4096.0;

// The sample data/ linked into a private folder; the missions named are real copies.
class LevelFlowlessToolTest : public ::testing::Test {
protected:
    std::optional<tv::PrivateWorkingFolder> folder;
    void SetUp() override {
        folder.emplace();
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const auto& entry : std::filesystem::directory_iterator(data)) {
            if (entry.path().filename() == "missions") continue;
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
        std::filesystem::create_directory("missions");
        for (const auto& entry : std::filesystem::directory_iterator(data / "missions")) {
            std::filesystem::create_symlink(entry.path(), "missions" / entry.path().filename());
        }
    }
    void TearDown() override { folder.reset(); }
    static void CopyMission(const std::string& name) {
        const std::filesystem::path target = std::filesystem::path("missions") / name;
        std::filesystem::remove(target);
        std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / target, target,
                              std::filesystem::copy_options::recursive);
    }
};

struct FlowlessWatch {
    int step;
    double x, y;
};

// The `watch STEP ID position X Y Z ...` lines of the run.
std::vector<FlowlessWatch> Flowless_Watches(const std::string& out) {
    std::vector<FlowlessWatch> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string tag, position;
        FlowlessWatch w{};
        int id = 0;
        if (words >> tag >> w.step >> id >> position >> w.x >> w.y && tag == "watch" && position == "position") {
            lines.push_back(w);
        }
    }
    return lines;
}

TEST_F(LevelFlowlessToolTest, APatrolDelayEndsInALevelWithoutAFlow) {
    // Mission 5's guard (soldier 30) walks to node 1, to node 2, waits 30
    // steps there, looks at node 3 and starts the round again. Without the
    // level flow the level has no Tick: the wait must still end.
    CopyMission("m05");
    const std::string level = tv::ReadWholeFile("missions/m05/objects.qsc");
    std::string flowless;
    std::istringstream in(level);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"LevelFlow\", \"Flow\"") == std::string::npos) flowless += line + "\n";
    }
    ASSERT_LT(flowless.size(), level.size()) << "the flow's statement was found";
    tv::WriteWholeFile("missions/m05/objects.qsc", flowless);
    std::filesystem::remove("missions/m05/objects.qvm");

    const tv::ToolRun run = tv::RunTool(
        "world missions/m05/objects.qsc --mission missions/m05 --common --package world --watch 30 --steps 520");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<FlowlessWatch> watches = Flowless_Watches(run.out);
    ASSERT_EQ(watches.size(), 520u) << run.out;
    // The far end of the round: the guard's easternmost point, where he stands and waits.
    double east = watches[0].x;
    for (const FlowlessWatch& w : watches) east = std::max(east, w.x);
    size_t far = 0;
    while (far < watches.size() && watches[far].x < east - 1.0) far++;
    ASSERT_LT(far + 1, watches.size());
    // He stood there for the wait (at least the 30 steps of the delay) ...
    size_t still = far;
    while (still + 1 < watches.size() && std::fabs(watches[still + 1].x - watches[far].x) < 1.0) still++;
    EXPECT_GE(still - far, 30u) << "stood from step " << watches[far].step;
    // ... and then set off on his round again, well away from that point.
    double furthest = 0.0;
    for (size_t i = still; i < watches.size(); i++) {
        furthest = std::max(furthest, std::hypot(watches[i].x - watches[far].x, watches[i].y - watches[far].y));
    }
    EXPECT_GT(furthest, 2 * kFlowlessMetre) << "left the waiting point after step " << watches[still].step;
}

TEST_F(LevelFlowlessToolTest, TheObjectsCommandKeepsNotesAndNamesTheSquadTypes) {
    CopyMission("m06");
    const tv::ToolRun first =
        tv::RunTool("objects --definitions --mission missions/m06 missions/m06/objects.qsc first.qsc");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string written = tv::ReadWholeFile("first.qsc");
    for (const char* part : {"Task_New(40, \"AISquad\", \"Hall squad\", 2, AIType_Offensive,",
                             "Task_New(41, \"AISquad\", \"Gate squad\", 2, AIType_Defensive,",
                             "\"Hall leader\"", "\"Gate leader\""}) {
        EXPECT_NE(written.find(part), std::string::npos) << part << "\n" << written;
    }
    const tv::ToolRun again = tv::RunTool("objects --definitions --mission missions/m06 first.qsc second.qsc");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(written, tv::ReadWholeFile("second.qsc"));
}

TEST_F(LevelFlowlessToolTest, TheFansSpinIsPartOfTheSavedState) {
    // Mission 12's ceiling fan (57) turns 360 degrees a second about z from
    // the start: after 10 steps it stands at 120 degrees. Its state record
    // ends with the wanted spin, the spin, the angles and the destroyed flag.
    CopyMission("m12");
    const tv::ToolRun run = tv::RunTool(
        "world missions/m12/objects.qsc --mission missions/m12 --common --package building --package objects "
        "--steps 10 --state state.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string state = tv::ReadWholeFile("state.qsc");
    const size_t at = state.find("DefineTaskState(57, \"RotatingObject\"");
    ASSERT_NE(at, std::string::npos) << state;
    const std::string record = state.substr(at, state.find(";", at) - at);
    EXPECT_NE(record.find(", 0, 0, 360, 0, 0, 360, 0, 0, 120, FALSE)"), std::string::npos) << record;
}

TEST_F(LevelFlowlessToolTest, AnIdGivenTwiceInOneFileIsReportedWithItsLines) {
    tv::WriteWholeFile("twice.qsc",
                       "Task_New(7, \"Idle\", \"one\");\nTask_New(8, \"Idle\", \"two\");\nTask_New(7, \"Idle\", \"three\");\n");
    const tv::ToolRun run = tv::RunTool("world twice.qsc --track Idle");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("LevelQTaskID 7 given again in line 3 of file 'twice.qsc' (first in line 1)"),
              std::string::npos)
        << run.err;
    // The later task holds the id, the earlier none.
    EXPECT_NE(run.out.find("track 0 Idle 7\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("track 0 Idle 8\n"), std::string::npos) << run.out;
}

}  // namespace
