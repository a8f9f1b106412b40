// tessavoor-tool play --save/--load and tessavoor-tool savegame, run as
// separate programs on the sample game folder: mission 3's level logic is
// saved at step 100 and loaded back at step 200, and the slot's header is
// read back check-only.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"
#include "sample_links.h"

namespace {

class ToolSaveGameTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
        tv::LinkSampleData(".");
    }
};

// The value printed for a watch at a step, "" when there is no such line.
std::string SaveGameTool_Watch(const std::string& out, long step, const std::string& expression) {
    std::istringstream in(out);
    const std::string prefix = std::to_string(step) + ": watch " + expression + " = ";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return line.substr(prefix.size());
        }
    }
    return "";
}

/*
Mission 3 with its alarm brought forward (the sequence moves on to its
countdown, which starts the mission timer): after the load at step 200 the
edit variable, the level flow's tick and the sequence's stage are those of
step 100 again; the slot is an image ending in its tag, and its header reads
version 63, mission 3, valid.
*/
TEST_F(ToolSaveGameTest, Mission3SavedAtStep100LoadsBackAtStep200) {
    const char* watches[] = {"EditVariable_30.nValue", "LevelFlow_1.nTick", "EditVariable_31.nValue"};
    std::string command = "play Level3 --steps 200 --every 100 --at '2:eval EditVariable_30.nValue = 299' "
                          "--save 100:0 --load 200:0";
    for (const char* watch : watches) {
        command += std::string(" --watch ") + watch;
    }
    tv::ToolRun run = tv::RunTool(command);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("100: save 0 ok\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("200: load 0 ok\n"), std::string::npos) << run.out;
    EXPECT_EQ(SaveGameTool_Watch(run.out, 100, "LevelFlow_1.nTick"), "100.000000") << run.out;
    // One step after the eval the variable reached 300; it grows by 1 a step.
    EXPECT_EQ(SaveGameTool_Watch(run.out, 100, "EditVariable_30.nValue"), "398.000000") << run.out;
    EXPECT_EQ(SaveGameTool_Watch(run.out, 100, "EditVariable_31.nValue"), "3.000000") << run.out;
    for (const char* watch : watches) {
        EXPECT_EQ(SaveGameTool_Watch(run.out, 200, watch), SaveGameTool_Watch(run.out, 100, watch)) << watch;
    }
    const std::string slot = "savegames/0-1-3-0.varnex2save";
    ASSERT_TRUE(std::filesystem::exists(slot));
    std::string bytes = tv::ReadWholeFile(slot);
    ASSERT_GT(bytes.size(), 7u);
    EXPECT_EQ(bytes.substr(bytes.size() - 7), std::string("Yohoo!", 7));

    tv::ToolRun header = tv::RunTool("savegame " + slot);
    ASSERT_EQ(header.status, 0) << header.err;
    EXPECT_EQ(header.out, "version 63\nmission 3\ntime 100\nvalid 1\n");

    // Text that is no image: its zero record, not valid, status 1.
    tv::WriteWholeFile("savegames/0-1-3-1.varnex2save", "SaveGameInfo(63, 3, 0);\r\nBreakScript();\r\n");
    tv::ToolRun text = tv::RunTool("savegame savegames/0-1-3-1.varnex2save");
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.out, "version 0\nmission 0\ntime 0\nvalid 0\n");
}

}  // namespace
