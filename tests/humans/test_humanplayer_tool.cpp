// Tests of the world tool's --drive and --watch: a player driven from a file
// step by step and watched, and drive files refused with file and line.
#include <fstream>
#include <sstream>
#include <string>

#include "human_test_support.h"
#include "tool_run.h"

namespace {

// A floor and a player "velko_1" with level id 0.
void HumanPlayerToolTest_WriteLevel() {
    std::ofstream(htest::GameDir() / "player_tool.qsc")
        << "Task_DeclareParameters(\"HumanPlayer\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
           "\"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
           "Task_DeclareParameters(\"Human\", \"Position\", \"ObjectPos\", \"Gamma\", \"Angle\", \"Model\", "
           "\"String16\", \"Team\", \"Int32\", \"Weapon\", \"VarString\");\n"
           "Task_New(1, \"Static\", \"\");\n"
           "Task_New(2, \"Dynamic\", \"\",\n"
           "  Task_New(0, \"HumanPlayer\", \"Player\", 100000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 0, \"\"),\n"
           "  Task_New(3, \"Human\", \"Other\", 104000.0, 100000.0, 100000.0, 0.0, \"velko_1\", 1, \"\"));\n";
}

void HumanPlayerToolTest_WriteFile(const char* name, const std::string& text) {
    std::ofstream(htest::GameDir() / name) << text;
}

TEST(HumanPlayerToolTest, DriveSendsTheLinesChannelsAndWatchPrintsEachStep) {
    HumanPlayerToolTest_WriteLevel();
    // Two steps of the debug key 51 (invincible, then not), a step of NaN
    // turn (read as 0), then two steps past the end of the file.
    HumanPlayerToolTest_WriteFile("drive_ok.txt",
                                  "# a comment line\n\n2 51=1 13=-1   # the key held\n1 0=nan 4=inf 13=-1\n");
    const tv::ToolRun run =
        tv::RunTool("world player_tool.qsc --common --drive 0,drive_ok.txt --watch 0 --watch 3 --steps 5 --human 0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("drive 0 drive_ok.txt lines 2 steps 3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("watch 0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("watch 3\n"), std::string::npos) << run.out;
    int lines = 0;
    std::istringstream out(run.out);
    std::string line;
    while (std::getline(out, line)) {
        if (line.rfind("watch ", 0) != 0 || line.find(" position ") == std::string::npos) continue;
        lines++;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_NE(line.find(" room "), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 10) << "a line per step for each watched human\n" << run.out;
    // The player starts standing (movement 0) with its weapon ready (action 1);
    // without a configuration its damage limit is 0, so it is dead at once and,
    // with no floor under it, falls by gravity (9.8 m/s2: 44.600887 units in
    // the first step); the plain Human has no action machine and steers nothing.
    EXPECT_NE(run.out.find("watch 1 0 position 100000 100000 99955.3991 heading 0 state 0 action 1 "),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("watch 5 3 position 104000 100000 100000 heading 0 state 0 action -1 anim -1 - 0.000 velocity 0 0 0"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("steps 5\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("human 0 HumanPlayer model velko_1"), std::string::npos) << run.out;
}

TEST(HumanPlayerToolTest, BadDriveFilesAreRefusedWithFileAndLine) {
    HumanPlayerToolTest_WriteLevel();
    HumanPlayerToolTest_WriteFile("drive_good.txt", "1 4=1\n");
    struct Case {
        const char* text;  // the drive file (NULL: none written)
        const char* message;
    };
    const Case cases[] = {
        {"x 4=1\n", "drive_bad.txt:1: a line starts with a step count"},
        {"0 4=1\n", "drive_bad.txt:1: a line starts with a step count"},
        {"1000001\n", "drive_bad.txt:1: a line starts with a step count"},
        {"1.5 4=1\n", "drive_bad.txt:1: a line starts with a step count"},
        {"# fine\n10 4=1\n10 63=1\n", "drive_bad.txt:3: channel 63 is outside 0..62"},
        {"10 -1=1\n", "drive_bad.txt:1: channel -1 is outside 0..62"},
        {"10 4\n", "drive_bad.txt:1: '4' is not CHANNEL=VALUE"},
        {"10 =1\n", "drive_bad.txt:1: '=1' is not CHANNEL=VALUE"},
        {"10 four=1\n", "drive_bad.txt:1: 'four=1' is not CHANNEL=VALUE"},
        {"10 4=abc\n", "drive_bad.txt:1: channel 4 has no number ('abc')"},
        {"10 4=\n", "drive_bad.txt:1: channel 4 has no number ('')"},
        {"10 4=1x\n", "drive_bad.txt:1: channel 4 has no number ('1x')"},
        {"\n\n10 4=1 4=0\n", "drive_bad.txt:3: channel 4 is given twice"},
        {nullptr, "drive_bad.txt: cannot be read"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(htest::GameDir() / "drive_bad.txt");
        if (c.text != nullptr) HumanPlayerToolTest_WriteFile("drive_bad.txt", c.text);
        const tv::ToolRun run = tv::RunTool("world player_tool.qsc --drive 0,drive_bad.txt --steps 1");
        EXPECT_EQ(run.status, 2) << (c.text ? c.text : "(none)") << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << (c.text ? c.text : "(none)") << "\n" << run.err;
        EXPECT_EQ(run.out.find("steps"), std::string::npos) << "nothing ran";
    }
    struct OptionCase {
        const char* options;
        int status;
        const char* message;
    };
    const OptionCase options[] = {
        {"--drive drive_good.txt", 2, "--drive needs ID,FILE"},
        {"--drive 0,", 2, "--drive needs ID,FILE"},
        {"--drive 5000,drive_good.txt", 2, "--drive needs ID,FILE"},
        {"--drive 9,drive_good.txt", 1, "no human with id 9"},
        {"--watch 9", 1, "no human with id 9"},
        {"--watch x", 2, "--watch needs ID"},
    };
    for (const OptionCase& c : options) {
        // With the common package: a level holding the player needs its models.
        const tv::ToolRun run = tv::RunTool(std::string("world player_tool.qsc --common ") + c.options);
        EXPECT_EQ(run.status, c.status) << c.options << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.options << "\n" << run.err;
    }
}

}  // namespace
