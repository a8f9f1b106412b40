// tessavoor-tool objects on the sample missions: spline paths kept, MISSION:
// files resolved through --mission.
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

}  // namespace
