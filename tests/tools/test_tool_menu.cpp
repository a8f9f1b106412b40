// tessavoor-tool menu, run as a separate program on a small menu of its own.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game_folder.h"
#include "tool_run.h"

namespace {

using tv::ReadWholeFile;
using tv::WriteWholeFile;

// Screen 900 with two selectable frames and an escape that starts the game;
// the manager takes its own display, so fades are 16 steps.
const char* const kMenu =
    "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", \"Default menuscreen expression\", "
    "\"VarString\", \"isOwnDisplay\", \"bool8\");\n"
    "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", \"Int32\", "
    "\"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\");\n"
    "Task_DeclareParameters(\"MenuFrame\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
    "\"Height\", \"Int32\", \"Is Selectable\", \"bool8\");\n"
    "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", 1,\n"
    "  Task_New(900, \"MenuScreen\", \"\", 40, 40, 600, 440, \"MenuManager_LeaveMenus(900, MENUMANAGER_STARTGAME, 0)\",\n"
    "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 1),\n"
    "    Task_New(-1, \"MenuFrame\", \"\", 100, 140, 200, 30, 1),\n"
    "    Task_New(-1, \"BackgroundFX\", \"\")));\n";

class ToolMenuTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        tv::ProvideRequiredScripts(dir);
        // The menu manager finds or loads its archives and the languages'
        // archives; none of this menu's items reads a member, so each is an
        // archive without members, as the pack command writes one.
        for (const char* archive : {"menusystem/test.res", "menusystem/missionsprites.res"}) {
            WriteWholeFile(archive, tv::EmptyResourceArchive());
        }
        for (const char* language : {"ENGLISH", "USA", "GERMAN", "FRENCH", "SPANISH", "ITALIAN"}) {
            for (const char* file : {"menusystem", "missions"}) {
                WriteWholeFile(std::string("language/") + language + "/" + file + ".res", tv::EmptyResourceArchive());
            }
        }
        WriteWholeFile("menus/m.qsc", kMenu);
    }
};

bool HasLine(const std::string& out, const std::string& line) {
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

}  // namespace

TEST_F(ToolMenuTest, StepsTheMenuAndPrintsWhatChangesAndTheFlowEvent) {
    // The menus start only a mission that exists: mission 0, the game's
    // mission before any is chosen, is defined here.
    WriteWholeFile("missions/m0/mission.qsc",
                   "DefineMission(0, \"S\", \"P\", \"T\", \"X\", \"Test\", \"\", \"\", \"missions/m0\", "
                   "\"missions/m0\", \"missions/m0\", \"\", \"\", \"\");\n");
    tv::ToolRun compile = tv::RunTool("compile missions/m0/mission.qsc");
    ASSERT_EQ(compile.status, 0) << compile.err;
    tv::ToolRun run = tv::RunTool("menu LOCAL:menus/m.qsc --steps 80 --key 30:Down --key 40:Escape --shot 25:m.tga");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line : {"step 0 action 0", "step 0 screen 900", "step 0 depth 0", "step 0 item -1",
                             "step 0 fade 0", "step 1 action 6", "step 1 item 0", "step 2 fade 1", "step 17 fade 16",
                             // Own display: 16 steps and two draws, then interactive.
                             "step 19 action 3", "step 25 shot m.tga", "step 30 item 1",
                             // Escape runs the screen's script: fade out, then the game is asked for.
                             "step 40 action 7", "step 41 fade 15"}) {
        EXPECT_TRUE(HasLine(run.out, line)) << line << "\n" << run.out;
    }
    EXPECT_NE(run.out.find(" deleted\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" flow 4\n"), std::string::npos) << run.out;
    std::string shot = ReadWholeFile("m.tga");
    ASSERT_GE(shot.size(), 18u + 640u * 480u * 3u);
    EXPECT_EQ(static_cast<unsigned char>(shot[12]) | (static_cast<unsigned char>(shot[13]) << 8), 640);
    EXPECT_EQ(static_cast<unsigned char>(shot[14]) | (static_cast<unsigned char>(shot[15]) << 8), 480);
}

TEST_F(ToolMenuTest, BadArgumentsAndAMissingScriptFail) {
    struct Case {
        const char* args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"menu", 2, "no menu script given"},
        {"menu LOCAL:menus/m.qsc --steps x", 2, "--steps"},
        {"menu LOCAL:menus/m.qsc --key 0:Down", 2, "--key"},
        {"menu LOCAL:menus/m.qsc --key 3:Sideways", 2, "unknown key name 'Sideways'"},
        {"menu LOCAL:menus/m.qsc --mouse 3:1", 2, "--mouse"},
        {"menu LOCAL:menus/m.qsc --shot 3:", 2, "--shot"},
        {"menu LOCAL:menus/m.qsc --kill 0", 2, "--kill takes a step from 1"},
        {"menu LOCAL:menus/none.qsc --steps 1", -2, "Failed to load menumanager: 'LOCAL:menus/none.qsc'"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.args);
        if (c.status >= 0) {
            EXPECT_EQ(run.status, c.status) << c.args;
        } else {
            EXPECT_NE(run.status, 0) << c.args;
        }
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << ": " << run.err;
    }
}

TEST_F(ToolMenuTest, MenuAndPlayReadKeysAndTheMouseAlike) {
    // One parser for both commands: the same bad value gives the same
    // refusal, named after the command, before anything starts.
    const char* const commands[] = {"play", "menu LOCAL:menus/m.qsc"};
    struct Case {
        const char* options;
        const char* message;
    } cases[] = {
        {"--key 3:F5,Nokey", "unknown key name 'Nokey'"},
        {"--hold 11:PageDown", "bad --hold '11:PageDown': the step is beyond --steps 10"},
        {"--mouse 2:1,2,8", "bad --mouse '2:1,2,8' (STEP:X,Y[,BUTTONS]"},
        {"--shot 0:a.tga", "bad --shot '0:a.tga' (STEP:... with STEP from 1)"},
    };
    for (const char* command : commands) {
        std::string name = std::string(command).substr(0, 4);
        for (const Case& c : cases) {
            std::string args = std::string(command) + " --steps 10 " + c.options;
            SCOPED_TRACE(args);
            tv::ToolRun run = tv::RunTool(args);
            EXPECT_EQ(run.status, 2);
            EXPECT_NE(run.err.find("tessavoor-tool " + name + ": " + c.message), std::string::npos) << run.err;
        }
    }
}

TEST_F(ToolMenuTest, NamedKeysOfPlayReachTheMenu) {
    // Keys that only play knew before (PageDown, F1, Alt) are taken; Down
    // given in lower case still moves to the second frame.
    tv::ToolRun run = tv::RunTool("menu LOCAL:menus/m.qsc --steps 32 --key 25:PageDown,F1,Alt,a,. --key 30:down");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(HasLine(run.out, "step 19 action 3")) << run.out;
    EXPECT_TRUE(HasLine(run.out, "step 30 item 1")) << run.out;
}
