// The controls menu end to end: tessavoor-tool menu runs a menu of its own
// in a game folder of its own, a key cell is clicked and a key held, and
// the screen's escape script applies and saves the options; the options
// file the run leaves is read back with tessavoor-tool config.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "game_folder.h"
#include "temp_dir.h"

namespace {

// Screen 900 holds the controls menu alone; Escape leaves the menus with
// apply and saves the options.
const char* const kControlsMenu =
    "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", \"Default menuscreen expression\", "
    "\"VarString\", \"isOwnDisplay\", \"bool8\");\n"
    "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", \"Frame x1\", \"Int32\", "
    "\"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\");\n"
    "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", 1,\n"
    "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480,\n"
    "    \"MenuManager_LeaveMenus(900, MENUMANAGER_QUIT, 1) + Config_SaveConfig()\",\n"
    "    Task_New(-1, \"ControlsMenu\", \"\")));\n";

struct ToolResult {
    int status;
    std::string out, err;
};

// The tool in a folder, its output collected.
ToolResult RunToolIn(const std::filesystem::path& folder, const std::string& arguments) {
    std::string command = "cd '" + folder.string() + "' && " + TV_TOOL_PATH + " " + arguments +
                          " > tool.out 2> tool.err";
    int status = std::system(command.c_str());
    return ToolResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, tv::ReadWholeFile(folder / "tool.out"),
               tv::ReadWholeFile(folder / "tool.err")};
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

class ControlsToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tv_controls_XXXXXX";
        dir = mkdtemp(pattern);
        // The menu archives and language archives of the suite's game folder.
        for (const char* folder : {"menusystem", "language"}) {
            std::filesystem::copy(folder, dir / folder, std::filesystem::copy_options::recursive);
        }
        tv::ProvideRequiredScripts(dir);
        std::filesystem::create_directories(dir / "menus");
        tv::WriteWholeFile(dir / "menus" / "controls.qsc", kControlsMenu);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(ControlsToolTest, ARebindIsSavedWhenEscapeAppliesTheScreen) {
    // The widget is centred on the 640 by 480 page: (53, 140), rows 20 high;
    // the second row is MoveForwards, its first key cell from x 247 to 417.
    const std::string select = "--mouse 25:300,170 --mouse 26:300,170,1 --mouse 27:300,170,0 --hold 29:K";
    struct Case {
        const char* what;
        std::string keys;
        bool escaped;
    } cases[] = {
        {"Escape applies and saves", select + " --key 32:Escape", true},
        {"no Escape: the rows are never applied", select, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "config.qsc");
        std::filesystem::remove(dir / "config.qvm");
        ToolResult run = RunToolIn(dir, "menu LOCAL:menus/controls.qsc --steps 70 " + c.keys);
        ASSERT_EQ(run.status, 0) << run.err;
        // Interactive from step 19; the click makes the menu ignore keys
        // (action 4) until the held key is taken.
        EXPECT_TRUE(HasLine(run.out, "step 27 action 4")) << run.out;
        EXPECT_TRUE(HasLine(run.out, "step 29 action 3")) << run.out;
        EXPECT_EQ(HasLine(run.out, "step 32 action 7"), c.escaped) << run.out;
        EXPECT_EQ(run.out.find(" flow 1\n") != std::string::npos, c.escaped) << run.out;

        ToolResult config = RunToolIn(dir, "config");
        ASSERT_EQ(config.status, 0) << config.err;
        const char* forwards = c.escaped ? "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_K"
                                         : "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_W";
        EXPECT_TRUE(HasLine(config.out, forwards)) << config.out;
        EXPECT_TRUE(HasLine(config.out, "binding 0 MoveForwards INPUTPORT_DEVICE_KEYBOARD KEY_UP")) << config.out;
        EXPECT_EQ(HasLine(config.out, "binding 0 ChangeTeams INPUTPORT_DEVICE_KEYBOARD KEY_K"), !c.escaped)
            << config.out;
    }
}

}  // namespace
