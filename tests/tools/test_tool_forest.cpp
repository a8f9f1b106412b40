// tessavoor-tool forest, run as a separate program in a game folder with the
// sample materials, the world package and the forest level.
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

class ToolForestTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
        std::filesystem::create_directories("levels");
        for (const char* level : {"world", "forest"}) {
            std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/" + level, std::string("levels/") + level,
                                  std::filesystem::copy_options::recursive);
        }
    }
    static constexpr const char* kForest = "forest levels/forest/objects.qsc --package forest ";
};

// The sample's 200 trees come from its data file; a vertical probe and a
// segment down onto the first tree stop on its top, answered by the forest;
// beside the trees nothing answers.
TEST_F(ToolForestTest, SampleAnswersQueriesOnItsTrees) {
    tv::ToolRun run = tv::RunTool(std::string(kForest) +
                                  "--z -18056.25,-169537.5 --z 500000,500000 "
                                  "--trace -18056.25,-169537.5,3000000,-18056.25,-169537.5,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "forest 2 trees 200 depth 7 z 2048000 2084864 model tree0\n"
              "tree -18056.25 -169537.5 2048000\n"
              "z -18056.25 -169537.5 height 2064384 by Forest\n"
              "z 500000 500000 none\n"
              "hit -18056.25 -169537.5 2064384 0 0 1 935616.01638793945 by Forest\n");
}

// "Randomize area" plants new trees and saving writes them: a second run
// reads the same trees back from the file.
TEST_F(ToolForestTest, PressRandomizeWritesTheDataFile) {
    const std::string before = tv::ReadWholeFile("levels/forest/forest_2.dat");
    tv::ToolRun press = tv::RunTool(std::string(kForest) + "--press 'Randomize area'");
    ASSERT_EQ(press.status, 0) << press.err;
    EXPECT_NE(press.out.find("forest 2 trees 200 depth 7"), std::string::npos) << press.out;
    EXPECT_NE(press.out.find("wrote MISSION:forest_2.dat\n"), std::string::npos) << press.out;
    const std::string after = tv::ReadWholeFile("levels/forest/forest_2.dat");
    EXPECT_EQ(after.size(), 4u + 10u + 200u * 40u);
    EXPECT_EQ(after, before) << "the generator starts from the same seed in a new process";
    tv::ToolRun again = tv::RunTool(kForest);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out.substr(0, again.out.find("wrote")), press.out.substr(0, press.out.find("wrote")));
}

TEST_F(ToolForestTest, BadButtonAndMissingForestFail) {
    tv::ToolRun button = tv::RunTool(std::string(kForest) + "--press Nothing");
    EXPECT_EQ(button.status, 1);
    EXPECT_NE(button.err.find("tessavoor-tool forest: Forest has no button 'Nothing'"), std::string::npos) << button.err;
    tv::ToolRun empty = tv::RunTool("forest levels/world/objects.qsc --package world");
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("holds no Forest"), std::string::npos) << empty.err;
    EXPECT_EQ(tv::RunTool(std::string(kForest) + "--z 1").status, 2);
}

}  // namespace
