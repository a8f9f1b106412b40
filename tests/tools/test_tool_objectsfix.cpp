// tessavoor-tool objects on the sample missions (spline paths kept, MISSION:
// files resolved through --mission) and lifts seen through the world
// command: one without stops stays put and reports nothing, the goods lift
// of mission 12 still sets off.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// The sample data/ linked into a private working folder, except that the
// missions named are real copies: writing a mission's level also writes the
// files its objects keep beside it (an AI graph's), which must not touch the
// sample.
class ObjectsFixToolTest : public ::testing::Test {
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
    // Replaces the link of one mission by a copy of its folder.
    static void CopyMission(const std::string& name) {
        const std::filesystem::path target = std::filesystem::path("missions") / name;
        std::filesystem::remove(target);
        std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data" / target, target,
                              std::filesystem::copy_options::recursive);
    }
};

size_t ObjFix_Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The answers the console printed to `eval` lines, in order: the first
// non-empty line after each echoed "eval ..." line.
std::vector<std::string> ObjFix_EvalAnswers(const std::string& out) {
    std::vector<std::string> answers;
    std::istringstream in(out);
    bool waiting = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("eval ", 0) == 0) {
            waiting = true;
        } else if (waiting && !line.empty()) {
            answers.push_back(line);
            waiting = false;
        }
    }
    return answers;
}

// The path of an elevator (mission 12) or of a train (missions 14 and 21)
// is written with all its waypoints and none of the segments they build,
// and the written file reads back to the same text.
TEST_F(ObjectsFixToolTest, WrittenMissionLevelsKeepTheirPathsAndAreAFixedPoint) {
    const struct {
        const char* mission;
        const char* path;      // the path's statement as written
        const char* waypoint;  // the last waypoint's position, as the source gives it
    } cases[] = {
        {"m12", "Task_New(50, \"SplineObj\", \"", "165536, 104096, 136864"},
        {"m14", "Task_New(60, \"SplineObj\", \"", "839680, 61440, 1638.4"},
        {"m21", "Task_New(60, \"SplineObj\", \"", "-122880, 789709, 1638.4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mission);
        CopyMission(c.mission);
        const std::string folderName = std::string("missions/") + c.mission;
        const std::string options = "objects --definitions --mission " + folderName + " ";
        const std::string source = tv::ReadWholeFile(folderName + "/objects.qsc");
        const size_t waypoints = ObjFix_Count(source, ", \"SplineObjWaypoint\", \"");
        ASSERT_GT(waypoints, 1u);

        const tv::ToolRun first = tv::RunTool(options + folderName + "/objects.qsc first.qsc");
        ASSERT_EQ(first.status, 0) << first.err;
        const std::string written = tv::ReadWholeFile("first.qsc");
        EXPECT_EQ(ObjFix_Count(written, c.path), 1u) << written;
        EXPECT_EQ(ObjFix_Count(written, ", \"SplineObjWaypoint\", \""), waypoints) << written;
        EXPECT_NE(written.find(c.waypoint), std::string::npos) << written;
        EXPECT_EQ(written.find("SplineObjSegment"), std::string::npos) << written;

        const tv::ToolRun second = tv::RunTool(options + "first.qsc second.qsc");
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(tv::ReadWholeFile("second.qsc"), written);
    }
}

// Without the mission folder, the AI graph of mission 21 has no file to read.
TEST_F(ObjectsFixToolTest, MissionFilesNeedTheMissionFolder) {
    CopyMission("m21");
    const tv::ToolRun run = tv::RunTool("objects --definitions missions/m21/objects.qsc out.qsc");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("MISSION:graphs/graph"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists("out.qsc"));
}

// Two lifts without a Floor, sent up and down for ever: neither sets off,
// moves or waits, first step or three hundredth.
TEST_F(ObjectsFixToolTest, ALiftWithoutFloorsNeverMovesNorReportsATrip) {
    tv::WriteWholeFile("bare/objects.qsc",
                       "Task_DeclareParameters(\"Lift\", \"Model\", \"String16\", \"Max speed\", \"Real32\", "
                       "\"Floor up\", \"VarString\", \"Floor down\", \"VarString\", \"Can start\", \"VarString\");\n"
                       "Task_New(31, \"Dynamic\", \"\",\n"
                       "  Task_New(9, \"Lift\", \"Sent up\", \"lift_1\", 2.0, \"1\", \"0\", \"1\"),\n"
                       "  Task_New(10, \"Lift\", \"Sent down\", \"lift_1\", 2.0, \"0\", \"1\", \"1\"));\n");
    std::string evals;
    for (const char* lift : {"Lift_9", "Lift_10"}) {
        for (const char* flag : {"isStart", "isMoving", "isStop", "nInactive", "nCurrentFloor"}) {
            evals += std::string(" --console 'eval ") + lift + "." + flag + "'";
        }
    }
    const tv::ToolRun run = tv::RunTool("world bare/objects.qsc --common --package objects --track Lift --steps 1" +
                                        evals + " --steps 1" + evals + " --steps 298" + evals);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> answers = ObjFix_EvalAnswers(run.out);
    ASSERT_EQ(answers.size(), 30u) << run.out;
    for (size_t i = 0; i < answers.size(); i++) {
        EXPECT_EQ(answers[i], "0.000000") << "answer " << i << "\n" << run.out;
    }
    // Both stand at the origin from creation to the last step.
    std::istringstream in(run.out);
    int tracked = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("track ", 0) != 0 || line == "track Lift") continue;
        tracked++;
        EXPECT_NE(line.find(" position 0 0 0"), std::string::npos) << line;
    }
    EXPECT_EQ(tracked, 2 * 301);
}

// The goods lift of mission 12, always sent up, still leaves its first stop
// on the first step and climbs.
TEST_F(ObjectsFixToolTest, TheGoodsLiftOfMission12StillSetsOffAndClimbs) {
    const tv::ToolRun run = tv::RunTool(
        "world missions/m12/objects.qsc --mission missions/m12 --common --package building --package objects"
        " --steps 1 --console 'eval Lift_5.isStart' --console 'eval Lift_5.isMoving' --steps 30"
        " --console 'eval Lift_5.isMoving' --print 5");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> answers = ObjFix_EvalAnswers(run.out);
    ASSERT_EQ(answers.size(), 3u) << run.out;
    EXPECT_EQ(answers[0], "1.000000");
    EXPECT_EQ(answers[1], "1.000000");
    EXPECT_EQ(answers[2], "1.000000");
    const size_t at = run.out.find("object 5 Lift position ");
    ASSERT_NE(at, std::string::npos) << run.out;
    double x = 0, y = 0, z = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at, "object 5 Lift position %lf %lf %lf", &x, &y, &z), 3) << run.out;
    // Between stop 0 (z 100000) and stop 1 (3 m above it), straight up.
    EXPECT_EQ(x, 140960.0);
    EXPECT_EQ(y, 104096.0);
    EXPECT_GT(z, 100000.0);
    EXPECT_LT(z, 112288.0);
}

}  // namespace
