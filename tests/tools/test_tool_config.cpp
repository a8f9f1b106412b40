// tessavoor-tool config and missions, run as a separate program: the options
// file written from no file and rewritten byte for byte, the printed
// profile lines, and the sample missions.
#include <algorithm>
#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

using tv::RunTool;

// Runs the options and mission commands in an empty folder and compares their printed lines and
// written files with exact text. The options test feeds the tool its own output, so defaults,
// writer and reader are checked in one chain. The missions test first uses a small hand-written
// folder, then a copy of the sample data.
class ToolConfigTest : public TempDirTest {};

// Counts a match only at the start of the text or just after a newline. The prefix must not be
// empty, since the search advances by its length.
int CountLines(const std::string& text, const std::string& prefix) {
    int count = 0;
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') count++;
        at += prefix.size();
    }
    return count;
}

TEST_F(ToolConfigTest, NoFileGivesTheDefaultProfileAndARewriteIsByteForByte) {
    tv::ToolRun run = RunTool("config --write first.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    std::string first = tv::ReadWholeFile("first.qsc");
    // Searching backwards from position 0 can match only there, so this is a test of how the file
    // starts.
    EXPECT_EQ(first.rfind("GOVersion(5);\r\nBreakScript();\r\nGOStart(0);\r\nGOContentControlPW(\"\");\r\n"
                          "GOPlayer(\"Arlen Velko\");\r\n",
                          0),
              0u);
    EXPECT_EQ(CountLines(first, "GOActiveMission("), 3);
    EXPECT_EQ(CountLines(first, "GOInRemap("), 83);
    // Without a parenthesis the prefix takes in a whole family of calls, not one.
    EXPECT_EQ(CountLines(first, "GfxOptions_"), 14);
    // The closing call is 13 characters and its line end 2, hence 15.
    EXPECT_EQ(first.substr(first.size() - 15), "GOComplete();\r\n");
    EXPECT_NE(run.out.find("profiles 1 0\npassword none\nprofile 0 Arlen Velko\ndifficulty 0 1\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_W\n"), std::string::npos);
    EXPECT_NE(run.out.find("binding 0 Fire INPUTPORT_DEVICE_MOUSE MOUSE_BUTTON_1\n"), std::string::npos);
    // One printed binding for each of the 83 remap lines in the file.
    EXPECT_EQ(CountLines(run.out, "binding 0 "), 83);
    EXPECT_NE(run.out.find("written first.qsc\n"), std::string::npos);

    run = RunTool("config first.qsc --write second.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tv::ReadWholeFile("second.qsc"), first);
    // Two file names are refused.
    EXPECT_NE(RunTool("config a b").status, 0);
}

TEST_F(ToolConfigTest, MissionsOfAFolderAndOfTheSampleData) {
    std::filesystem::create_directories("m/x");
    // The four short strings are joined into the code "abcd"; the level line prints the 11th and
    // 13th arguments.
    tv::WriteWholeFile("m/x/mission.qsc", "DefineMission(5, \"a\", \"b\", \"c\", \"d\", \"Name Five\", \"Desc\", \"t\", "
                                          "\"missions/x\", \"locations/town\", \"levels/terrain\", \"town\", "
                                          "\"terrain\", \"p.jpg\");\n");
    // Mission 6 is listed but defined nowhere, so only entry 0 may be printed.
    tv::WriteWholeFile("m/list.qsc", "DefineMissionListItem(5);\nDefineMissionListItem(6);\n");
    tv::ToolRun run = RunTool("missions m");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("mission 5 code abcd\nmission 5 name Name Five\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mission 5 level levels/terrain terrain\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("list 0 5\n"), std::string::npos);
    EXPECT_EQ(run.out.find("list 1"), std::string::npos);

    // The sample game folder: the program runs its compiled images only.
    std::filesystem::create_directories("game/missions");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/missions", "game/missions",
                          std::filesystem::copy_options::recursive);
    // With the sources gone, the missions can only come from the compiled images.
    for (const char* source : {"game/missions/list.qsc", "game/missions/m01/mission.qsc", "game/missions/m02/mission.qsc"}) {
        std::filesystem::remove(source);
    }
    // The tool inherits this process's working folder and, given no argument, looks for the
    // missions there. The folder is restored before the assertion, which would otherwise leave the
    // test still inside "game" on failure.
    std::filesystem::current_path("game");
    run = RunTool("missions");
    std::filesystem::current_path("..");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("mission 1 folder missions/m01\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("mission 2 folder missions/m02\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("list 0 1\nlist 1 2\n"), std::string::npos) << run.out;
}

}  // namespace
