// The world command's AI options on mission 5's sample level: the cover of
// the nodes behind the crates (and the cover file), the route through the
// door node, and a detector that sees the soldier in front of it.
#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

class ToolAICoverTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        for (const char* item : {"material", "physicsobj", "common", "weapons", "levels/world", "missions/m05"}) {
            std::filesystem::create_directories(std::filesystem::path(item).parent_path().empty()
                                                    ? std::filesystem::path(".")
                                                    : std::filesystem::path(item).parent_path());
            std::filesystem::copy(data / item, item, std::filesystem::copy_options::recursive);
        }
        std::filesystem::copy(data / "magicobjconfig.qsc", "magicobjconfig.qsc");
        std::filesystem::remove("missions/m05/graphs/graphcover5.dat");
    }
    static constexpr const char* kLevel = "world missions/m05/objects.qsc --mission missions/m05 --common --package world";
};

// The masks a 1 m crate row gives: the 0.3 and 0.5 m lines stop, the 1.2 and 1.9 m lines pass.
TEST_F(ToolAICoverTest, CoverRouteAndDetectionOnMissionFive) {
    tv::ToolRun run = tv::RunTool(std::string(kLevel) +
                                  " --cover 5,1 --path 5,12,15 --detect 73728,65536,6963.2,0,0,0,0,4");
    ASSERT_EQ(run.status, 0) << run.err;
    // Nodes 6 and 7 stand 0.75 m south of the crates: north (sector 8) is covered, south (24) open.
    for (const char* node : {"6", "7"}) {
        const size_t at = run.out.find(std::string("cover ") + node + " ");
        ASSERT_NE(at, std::string::npos) << run.out;
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        std::vector<int> masks;
        size_t p = line.find(' ', 6);
        while (p != std::string::npos) {
            masks.push_back(std::stoi(line.substr(p + 1)));
            p = line.find(' ', p + 1);
        }
        ASSERT_EQ(masks.size(), 32u) << line;
        int covering = 0;
        for (int m : masks) {
            EXPECT_TRUE(m == 0 || m == 3) << line;
            covering += m == 3;
        }
        EXPECT_GE(covering, 3) << line;
        EXPECT_EQ(masks[8], 3) << line;
        EXPECT_EQ(masks[24], 0) << line;
    }
    EXPECT_NE(run.out.find("covers 2\nwrote MISSION:graphs/graphcover5.dat\n"), std::string::npos) << run.out;
    // The file written is the sample's.
    const std::string sample =
        tv::ReadWholeFile((std::filesystem::path(TV_SOURCE_DIR) / "data/missions/m05/graphs/graphcover5.dat").string());
    EXPECT_EQ(tv::ReadWholeFile("missions/m05/graphs/graphcover5.dat"), sample);
    // From one side of the glass wall to the other: through the door node 30.
    EXPECT_NE(run.out.find("step 14\nstep 30\nstep 15\n"), std::string::npos) << run.out;
    // Soldier 30 stands 3 m in front of the eye: all three points in view, its eye seen on the first pass.
    EXPECT_NE(run.out.find("enemy 30 1 1 1 1 0 0 1 "), std::string::npos) << run.out;
}

TEST_F(ToolAICoverTest, BadValuesAreRefused) {
    struct Case {
        const char* option;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"--cover 99", 1, "no AI graph with id 99"},
        {"--detect 1,2,3", 2, "--detect needs X,Y,Z,A,B,G,TEAM[,STEPS]"},
    };
    // A level of one empty container: the values are refused before anything is looked up, or no graph is found.
    tv::WriteWholeFile("empty.qsc", "Task_New(1, \"Static\", \"\");\n");
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(std::string("world empty.qsc ") + c.option);
        EXPECT_EQ(run.status, c.status) << c.option;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.option << ": " << run.err;
    }
}

}  // namespace
