// Mission 12's sub-level driven from outside: the object-file writer, the
// world command and the program itself on the sample game folder. The
// crates and the switch of the study live in missions/m12/sub.qsc, which
// the level names through SubLevel_40 (scripts/make_mission12_level.py).
#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

// The sample data/ linked into a private working folder (the suite's engine
// is already up: the shared sample-folder fixture would start another).
class Mission12PlayTest : public ::testing::Test {
protected:
    std::optional<tv::PrivateWorkingFolder> folder;
    void SetUp() override {
        folder.emplace();
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TV_SOURCE_DIR) / "data")) {
            std::filesystem::create_symlink(entry.path(), entry.path().filename());
        }
    }
    void TearDown() override { folder.reset(); }
};

std::vector<std::string> M12_Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t M12_Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST_F(Mission12PlayTest, TheWrittenLevelKeepsTheSubLevelLineAndNoneOfItsTasks) {
    const tv::ToolRun run = tv::RunTool("objects missions/m12/objects.qsc written.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string written = tv::ReadWholeFile("written.qsc");
    EXPECT_EQ(M12_Count(written, ", \"SubLevel\", \""), 1u) << written;
    EXPECT_EQ(M12_Count(written, "\"missions/m12/sub.qsc\""), 1u) << written;
    for (const char* type : {", \"ExplodeObject\", \"", ", \"Switch\", \""}) {
        EXPECT_EQ(M12_Count(written, type), 0u) << type << "\n" << written;
    }
}

TEST_F(Mission12PlayTest, TheSubLevelsTasksExistInTheWorldAndInPlay) {
    const tv::ToolRun world = tv::RunTool(
        "world missions/m12/objects.qsc --mission missions/m12 --common --package building --package objects "
        "--print 41 --print 42 --print 43");
    ASSERT_EQ(world.status, 0) << world.err;
    const std::vector<std::string> lines = M12_Lines(world.out);
    // The two crates 0.1 m apart in the study and the switch on the lobby's east wall, as the sub-level file places them.
    for (const char* start : {"object 41 ExplodeObject position 97747", "object 42 ExplodeObject position 102253",
                              "object 43 Switch position 108090"}) {
        const bool found = std::any_of(lines.begin(), lines.end(),
                                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
        EXPECT_TRUE(found) << start << "\n" << world.out;
    }

    const tv::ToolRun play = tv::RunTool("play Level12 --steps 3 --watch Switch_43.isOn --watch ExplodeObject_41.isExploded");
    ASSERT_EQ(play.status, 0) << play.err;
    const std::vector<std::string> played = M12_Lines(play.out);
    for (const char* line : {"1: flow event 4 mission 12", "3: watch Switch_43.isOn = 0.000000",
                             "3: watch ExplodeObject_41.isExploded = 0.000000", "end 3 running"}) {
        EXPECT_NE(std::find(played.begin(), played.end(), line), played.end()) << line << "\n" << play.out;
    }
}

TEST_F(Mission12PlayTest, TheGoodsLiftClimbsItsStopsOneTripAtATime) {
    // Always sent up, the lift leaves stop 0 on the first step; a 3 m trip at
    // 2 m/s takes at least 45 steps (more with the start and the slow-down
    // of the last tenth), so it is still under way at step 30, stands at
    // stop 1 on some later watch and at the last stop, 2, by step 150,
    // where sending it up changes nothing.
    const tv::ToolRun run = tv::RunTool("play Level12 --steps 150 --every 30 --watch Lift_5.nCurrentFloor");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = M12_Lines(run.out);
    for (const char* line : {"30: watch Lift_5.nCurrentFloor = 0.000000", "150: watch Lift_5.nCurrentFloor = 2.000000",
                             "end 150 running"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    }
    const bool atFirst = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("watch Lift_5.nCurrentFloor = 1.000000") != std::string::npos;
    });
    EXPECT_TRUE(atFirst) << run.out;
}

}  // namespace
