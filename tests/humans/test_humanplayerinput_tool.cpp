// Tests of the tool's makeinput and of world's --record and --playback: a
// recording made from a drive text, played while it is recorded again, and
// the new recording played back to the same end.
#include <fstream>
#include <sstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

// A player "velko_1" with level id 0 and its input task.
void HumanPlayerInputToolTest_WriteLevel() {
    std::ofstream(htest::GameDir() / "input_tool.qsc")
        << "Task_DeclareParameters(\"HumanPlayer\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
           "\"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
           "Task_DeclareParameters(\"HumanPlayerInput\", \"Mapcomputer on expression\", \"VarString\", "
           "\"Mapcomputer unavailable expression\", \"VarString\");\n"
           "Task_New(1, \"Static\", \"\");\n"
           "Task_New(2, \"Dynamic\", \"\",\n"
           "  Task_New(0, \"HumanPlayer\", \"Player\", 100000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 0, \"\",\n"
           "    Task_New(-1, \"HumanPlayerInput\", \"\", \"\", \"\")));\n";
}

// The last --watch line of a run ("" without one).
std::string HumanPlayerInputToolTest_LastWatch(const std::string& out) {
    std::istringstream lines(out);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (line.rfind("watch ", 0) == 0 && line.find(" position ") != std::string::npos) last = line;
    }
    return last;
}

TEST(HumanPlayerInputToolTest, ARecordedRunPlayedBackEndsWhereItEnded) {
    HumanPlayerInputToolTest_WriteLevel();
    // Turning and walking forwards, then standing: 40 steps.
    std::ofstream(htest::GameDir() / "input_walk.txt") << "# a short walk\n10 13=-1\n20 0=0.02 4=1 13=-1\n10 13=-1\n";
    const tv::ToolRun made = tv::RunTool("makeinput input_walk.txt made_Human0_Mission0.bin");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "makeinput made_Human0_Mission0.bin steps 40 bytes 10080\n");

    const tv::ToolRun first =
        tv::RunTool("world input_tool.qsc --common --playback made --record again --watch 0 --steps 45");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("playback 0 made_Human0_Mission0.bin records 40\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("record 0 again_Human0_Mission0.bin\n"), std::string::npos) << first.out;
    std::ifstream again(htest::GameDir() / "again_Human0_Mission0.bin", std::ios::binary | std::ios::ate);
    EXPECT_EQ(int(again.tellg()), 45 * 252) << "a record each step, live ones after the recording";

    const tv::ToolRun second = tv::RunTool("world input_tool.qsc --common --playback again --watch 0 --steps 45");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("playback 0 again_Human0_Mission0.bin records 45\n"), std::string::npos) << second.out;
    const std::string end = HumanPlayerInputToolTest_LastWatch(first.out);
    ASSERT_NE(end.find("watch 45 0 position "), std::string::npos) << first.out;
    EXPECT_EQ(HumanPlayerInputToolTest_LastWatch(second.out), end) << second.out;

    // Refused: a text line that is no run, a base too long for its buffer.
    std::ofstream(htest::GameDir() / "input_bad.txt") << "10 13=-1\nforwards\n";
    const tv::ToolRun bad = tv::RunTool("makeinput input_bad.txt bad.bin");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("input_bad.txt:2:"), std::string::npos) << bad.err;
    const tv::ToolRun longBase = tv::RunTool("world input_tool.qsc --record " + std::string(300, 'x') + " --steps 1");
    EXPECT_EQ(longBase.status, 2);
    EXPECT_NE(longBase.err.find("--record needs a BASE of 1 to 255 characters"), std::string::npos) << longBase.err;
}

}  // namespace
