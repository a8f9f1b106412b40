// The controls menu end to end: tessavoor-tool menu runs a menu of its own
// in a game folder of its own, a key cell is clicked and a key held, and
// the screen's escape script applies and saves the options; the options
// file the run leaves is read back with tessavoor-tool config. Also a
// picture box's frame, drawn from the sample menu archive's crosshairs.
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

// A pixel of a 640 by 480 Targa frame, top row first, as (r, g, b).
struct Rgb {
    double r, g, b;
};
Rgb Pixel(const std::string& image, int x, int y) {
    size_t at = 18 + (static_cast<size_t>(y) * 640 + static_cast<size_t>(x)) * 3;
    return Rgb{static_cast<double>(static_cast<unsigned char>(image[at + 2])),
               static_cast<double>(static_cast<unsigned char>(image[at + 1])),
               static_cast<double>(static_cast<unsigned char>(image[at]))};
}

/*
ExpectRowsDrawn: the frame after the fade-in. The first row is the
movement header, a bar in (15.36, 35.84, 98.56) of 128 at full alpha; the
rows below are shaded at half alpha over the page, the key cells by
(3.2, 8, 16) of 128 brighter than the label cell on odd and even rows alike.
*/
void ExpectRowsDrawn(const std::string& image) {
    ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
    const double scale = 255.0 / 128.0;
    for (int x : {100, 300, 500}) {
        Rgb bar = Pixel(image, x, 150);
        EXPECT_NEAR(bar.r, 15.36 * scale, 2.0) << x;
        EXPECT_NEAR(bar.g, 35.84 * scale, 2.0) << x;
        EXPECT_NEAR(bar.b, 98.56 * scale, 2.0) << x;
    }
    for (int y : {170, 190}) {
        Rgb label = Pixel(image, 150, y);
        for (int x : {300, 500}) {
            Rgb key = Pixel(image, x, y);
            EXPECT_NEAR(key.r - label.r, 3.2 * scale * 0.5, 2.0) << x << "," << y;
            EXPECT_NEAR(key.g - label.g, 8.0 * scale * 0.5, 2.0) << x << "," << y;
            EXPECT_NEAR(key.b - label.b, 16.0 * scale * 0.5, 2.0) << x << "," << y;
        }
    }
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
        ToolResult run = RunToolIn(dir, "menu LOCAL:menus/controls.qsc --steps 70 --shot 20:controls.tga " + c.keys);
        ASSERT_EQ(run.status, 0) << run.err;
        // Interactive from step 19; the click makes the menu ignore keys
        // (action 4) until the held key is taken.
        EXPECT_TRUE(HasLine(run.out, "step 27 action 4")) << run.out;
        EXPECT_TRUE(HasLine(run.out, "step 29 action 3")) << run.out;
        EXPECT_EQ(HasLine(run.out, "step 32 action 7"), c.escaped) << run.out;
        EXPECT_EQ(run.out.find(" flow 1\n") != std::string::npos, c.escaped) << run.out;

        ExpectRowsDrawn(tv::ReadWholeFile(dir / "controls.tga"));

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

// The picture box on the sample menu archive: the thick crosshair (key 1)
// tinted red by the profile's colour, stretched over the 132 x 132 box
// inset by two pixels (four pixels to a sprite pixel); a key no picture has
// draws nothing inside the frame.
TEST_F(ControlsToolTest, APictureBoxDrawsTheChosenCrosshairTinted) {
    std::filesystem::copy_file(std::filesystem::path(TV_SOURCE_DIR) / "data" / "menusystem" / "mainmenu.res",
                               dir / "menusystem" / "sample.res", std::filesystem::copy_options::overwrite_existing);
    const std::string red =
        "Config_GetCrossHairs() + Config_GraphicOptionsSetCrossHairColourR(1) + "
        "Config_GraphicOptionsSetCrossHairColourG(0) + Config_GraphicOptionsSetCrossHairColourB(0) + "
        "Config_GraphicOptionsSetCrossHairAlpha(1)";
    struct Case {
        const char* key;
        bool drawn;
    } cases[] = {{"1", true}, {"7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string menu =
            "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
            "\"Default menuscreen expression\", \"VarString\", \"isOwnDisplay\", \"bool8\");\n"
            "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", "
            "\"Frame x1\", \"Int32\", \"Frame y1\", \"Int32\");\n"
            "Task_DeclareParameters(\"PictureBox\", \"Width\", \"Int32\", \"Height\", \"Int32\", "
            "\"Collect Items\", \"VarString\", \"Get Active Picture\", \"VarString\", \"Get RGBA\", "
            "\"VarString\");\n"
            "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/sample.res\", \"900\", 1,\n"
            "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480,\n"
            "    Task_New(-1, \"PictureBox\", \"\", 132, 132, \"" + red + "\", \"" + c.key +
            "\", \"Config_GetRGBA()\")));\n";
        tv::WriteWholeFile(dir / "menus" / "picture.qsc", menu);
        ToolResult run = RunToolIn(dir, "menu LOCAL:menus/picture.qsc --steps 24 --shot 24:picture.tga");
        ASSERT_EQ(run.status, 0) << run.err;
        std::string image = tv::ReadWholeFile(dir / "picture.tga");
        ASSERT_EQ(image.size(), 18u + 640u * 480u * 3u);
        // The box is centred: (254, 174); the picture from (256, 176).
        const int left = 256, top = 176;
        Rgb stroke = Pixel(image, left + 64, top + 32);  // sprite (16, 8): the thick stroke's second column
        Rgb beside = Pixel(image, left + 8, top + 32);   // sprite (2, 8): transparent, on the same row
        Rgb gap = Pixel(image, left + 64, top + 64);     // sprite (16, 16): the gap in the middle
        Rgb gapRow = Pixel(image, left + 8, top + 64);
        if (c.drawn) {
            EXPECT_GE(stroke.r - stroke.g, 100.0);
            EXPECT_GE(stroke.r - stroke.b, 100.0);
        } else {
            EXPECT_NEAR(stroke.r, beside.r, 3.0);
            EXPECT_NEAR(stroke.g, beside.g, 3.0);
            EXPECT_NEAR(stroke.b, beside.b, 3.0);
        }
        EXPECT_NEAR(gap.r, gapRow.r, 3.0);
        EXPECT_NEAR(gap.g, gapRow.g, 3.0);
        EXPECT_NEAR(gap.b, gapRow.b, 3.0);
    }
}

}  // namespace
