// tessavoor-tool objects and state, run as a separate program.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tool_run.h"
#include "game_folder.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

using tv::ToolRun;
const auto Tool = tv::RunTool;

const char* const kLevel =
    "Task_New(1, \"Static\", \"\");\n"
    "Task_New(2, \"Dynamic\", \"\", Task_New(5, \"Idle\", \"\", Task_New(-1, \"CameraBase\", \"\")),\n"
    "  Task_New(6, \"Static\", \"\"));\n"
    "Task_New(3, \"Idle\", \"\");\n"
    "Task_New(4, \"CameraBase\", \"\");\n";

class ToolObjectsTest : public TempDirTest {};

TEST_F(ToolObjectsTest, ObjectsWritesTheTreeBackAndItsOutputIsAFixedPoint) {
    WriteWholeFile("level/objects.qsc", kLevel);
    ToolRun first = Tool("objects level/objects.qsc out1.qsc");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(ReadWholeFile("out1.qsc"),
              "Task_New(1, \"Static\", \"\");\r\n"
              "Task_New(2, \"Dynamic\", \"\",\r\n"
              "  Task_New(5, \"Idle\", \"\",\r\n"
              "    Task_New(-1, \"CameraBase\", \"\")),\r\n"
              "  Task_New(6, \"Static\", \"\"));\r\n"
              "Task_New(3, \"Idle\", \"\");\r\n"
              "Task_New(4, \"CameraBase\", \"\");\r\n");
    ToolRun second = Tool("objects out1.qsc out2.qsc");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(ReadWholeFile("out1.qsc"), ReadWholeFile("out2.qsc"));
    // No compiled image is left beside either file.
    EXPECT_FALSE(std::filesystem::exists("out1.qvm"));
    EXPECT_FALSE(std::filesystem::exists("level/objects.qvm"));
}

TEST_F(ToolObjectsTest, StateWritesTheRecordsOfTheTree) {
    WriteWholeFile("objects.qsc", kLevel);
    ToolRun run = Tool("state objects.qsc state.qsc");
    ASSERT_EQ(run.status, 0) << run.err;
    // The base types keep no saved fields: a valid, empty state file.
    EXPECT_TRUE(std::filesystem::exists("state.qsc"));
    EXPECT_EQ(ReadWholeFile("state.qsc"), "");
}

TEST_F(ToolObjectsTest, FailuresExitNonZeroWithTheEnginesMessage) {
    struct Case {
        const char* args;
        const char* file;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"objects missing.qsc out.qsc", nullptr, nullptr, "Couldn't load object file: missing.qsc"},
        {"objects bad.qsc out.qsc", "bad.qsc", "Task_New(1, \"NoSuchType\", \"\");\n",
         "QTask type \"NoSuchType\" not defined"},
        {"objects syntax.qsc out.qsc", "syntax.qsc", "Task_New(1, \"Idle\", \"\"\n", "syntax.qsc"},
        {"state bad.qsc out.qsc", "bad.qsc", "Task_New(1, \"NoSuchType\", \"\");\n",
         "QTask type \"NoSuchType\" not defined"},
        {"objects only-one-argument", nullptr, nullptr, "usage"},
        {"objects objects.qsc .", "objects.qsc", "Task_New(1, \"Idle\", \"\");\n", "Failed to write to file '.'"},
    };
    for (const Case& c : cases) {
        if (c.file != nullptr) {
            WriteWholeFile(c.file, c.text);
        }
        ToolRun run = Tool(c.args);
        EXPECT_NE(run.status, 0) << c.args;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
}

// The sample player configuration names weapon and ammunition constants in
// its scripts: they resolve only with the definitions loaded first, and then
// the writer gives back the sample file as it is kept.
TEST_F(ToolObjectsTest, DefinitionsLetAConfigurationsScriptsNameWeaponConstants) {
    const std::filesystem::path data = std::filesystem::path(TV_SOURCE_DIR) / "data";
    for (const char* folder : {"weapons", "humanplayer"}) {
        std::filesystem::copy(data / folder, folder, std::filesystem::copy_options::recursive);
    }
    ToolRun plain = Tool("objects humanplayer/src/humanplayer.qsc plain.qsc");
    EXPECT_NE(plain.status, 0);
    EXPECT_NE(plain.err.find("Unknown identifier 'WEAPON_ID_KNIFE'"), std::string::npos) << plain.err;
    ToolRun defined = Tool("objects --definitions humanplayer/src/humanplayer.qsc out.qsc");
    ASSERT_EQ(defined.status, 0) << defined.err;
    EXPECT_EQ(ReadWholeFile("out.qsc"), ReadWholeFile("humanplayer/humanplayer.qsc"));
    ToolRun usage = Tool("objects --definitions out.qsc");
    EXPECT_NE(usage.status, 0);
    EXPECT_NE(usage.err.find("usage"), std::string::npos) << usage.err;
}

// A save that cannot be written whole exits non-zero with the engine's
// message and leaves the previous output as it was: a file-size limit (with
// SIGXFSZ ignored, so that the write fails instead of ending the tool), and
// a target that is a device rather than a file.
TEST_F(ToolObjectsTest, FailedSavesExitNonZeroAndKeepThePreviousFile) {
    std::string big;
    for (int i = 0; i < 6000; i++) {
        big += "Task_New(-1, \"Idle\", \"\");\n";
    }
    WriteWholeFile("big.qsc", big);
    WriteWholeFile("out.qsc", "previous\n");
    tv::ProvideWeaponsArchive(".");  // the start-up keeps it resident
    std::string command = std::string("trap '' XFSZ; ulimit -f 64; exec ") + TV_TOOL_PATH +
                          " objects big.qsc out.qsc > tool.out 2> tool.err";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_NE(ReadWholeFile("tool.err").find("Failed to write to backup file"), std::string::npos)
        << ReadWholeFile("tool.err");
    EXPECT_EQ(ReadWholeFile("out.qsc"), "previous\n");
    EXPECT_FALSE(std::filesystem::exists("out.qsc.part"));

    // A device is not replaced by a file: both writers refuse it.
    ToolRun objects = Tool("objects big.qsc /dev/full");
    EXPECT_NE(objects.status, 0);
    EXPECT_NE(objects.err.find("Failed to write to file '/dev/full'"), std::string::npos) << objects.err;
    ToolRun state = Tool("state big.qsc /dev/full");
    EXPECT_NE(state.status, 0);
    EXPECT_NE(state.err.find("Couldn't save file: '/dev/full'"), std::string::npos) << state.err;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_FALSE(std::filesystem::exists("/dev/full.part"));
}

}  // namespace
