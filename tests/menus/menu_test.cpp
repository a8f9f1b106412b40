// Test support for the menu suites (see menu_test.h).
#include "menu_test.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/startup.h"
#include "core/app.h"
#include "core/input.h"
#include "core/levelid.h"
#include "core/pc_error.h"
#include "engine_test.h"
#include "render/display.h"
#include "render/screen.h"
#include "game_folder.h"
#include "menu_setup.h"
#include "temp_dir.h"

namespace {

// Builds and drives small menus for the menu suites. The environment makes a scratch game folder,
// starts the program and opens a display once, and the state here carries the results over to its
// teardown and the helpers. A test writes a menu script with WriteMenuScript, loads it under a
// fresh parent task through the Load functions, and moves it on with Step or Settle. The script
// paths are relative, so they depend on the scratch folder being the current one.
std::filesystem::path menu_dir;
std::filesystem::path menu_oldDir;
bool menu_display;

class MenuEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        menu_oldDir = std::filesystem::current_path();
        menu_dir = tv::MenuSetup_EnterScratchFolder("tv_menus");
        // A fatal failure leaves SetUp at once, so nothing is written or started without a scratch
        // folder.
        ASSERT_FALSE(menu_dir.empty());
        std::filesystem::create_directories(menu_dir / "menus");
        std::filesystem::create_directories(menu_dir / "menusystem/sound");
        tv::ProvideWeaponsArchive(menu_dir);
        App_StartProfile(APP_PROFILE_TOOL);
        tv::InstallCaptureHandlers();
        ASSERT_TRUE(tv::MenuSetup_WriteArchives("LOCAL:menusystem/test.res", false));
        menu_display = tv::MenuSetup_OpenDisplay("menus", 1024, 768, true);
    }
    void TearDown() override {
        // Only a display that was opened is closed, and that happens before the program is
        // stopped.
        if (menu_display) {
            Display_UnsetMode(nullptr);
        }
        App_StopProfile(APP_PROFILE_TOOL);
        PC_ClearHandlers();
        // The old folder becomes current again before the scratch folder, which was the current
        // one, is deleted.
        std::filesystem::current_path(menu_oldDir);
        std::filesystem::remove_all(menu_dir);
    }
};

const ::testing::Environment* const menu_environment =
    ::testing::AddGlobalTestEnvironment(new MenuEnvironment);

}  // namespace

namespace tv {

// False until the environment has opened the display, and also when opening failed; menus then
// still run but no frame is flushed.
bool MenuDisplayReady() { return menu_display; }

// After the type's name come pairs of parameter name and type. Task_New gives its values in the
// same order, after the id, the type and one more string, so a change here must be matched in
// every script below.
const char* MenuScriptDeclarations() {
    return "Task_DeclareParameters(\"MenuManager\", \"Resource path\", \"String256\", "
           "\"Default menuscreen expression\", \"VarString\", \"Enable demo expression\", \"VarString\");\n"
           "Task_DeclareParameters(\"MenuScreen\", \"Frame x0\", \"Int32\", \"Frame y0\", \"Int32\", "
           "\"Frame x1\", \"Int32\", \"Frame y1\", \"Int32\", \"On Press Escape\", \"VarString\", "
           "\"Ticks to Timeout\", \"Int32\", \"Timeout Screen\", \"Int32\", \"Right Justify?\", \"bool8\", "
           "\"Background\", \"String32\");\n"
           "Task_DeclareParameters(\"MenuFrame\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", \"Int32\", "
           "\"Height\", \"Int32\", \"LineUpMode\", \"Int32\", \"Is Selectable\", \"bool8\");\n";
}

// Puts the declarations before the body, so callers must not repeat them, and returns the path in
// the LOCAL: form that the loader is given.
std::string WriteMenuScript(const std::string& name, const std::string& body) {
    tv::WriteWholeFile(std::filesystem::path("menus") / (name + ".qsc"), std::string(MenuScriptDeclarations()) + body);
    return "LOCAL:menus/" + name + ".qsc";
}

}  // namespace tv

void MenuTest::SetUp() {
    tv::CapturedReports() = tv::Reports{};
    Keyboard_ClearChars();
    parent = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
}

// The parent goes first, taking the menu tasks below it along. Then the defined ids, a pending
// flow event and typed characters are dropped, so none reaches the next test.
void MenuTest::TearDown() {
    Task_Delete(parent);
    LevelQTaskID_ClearAllDefined();
    MenuManager_TakeRequestedFlowEvent();
    Keyboard_ClearChars();
}

MenuManager* MenuTest::Load(const std::string& name, const std::string& body, int demo) {
    std::string path = tv::WriteMenuScript(name, body);
    return MenuManager_Load(parent, path.c_str(), 0, 1, demo);
}

MenuManager* MenuTest::LoadScreen(const std::string& name, const std::string& declarations,
                                  const std::string& widgets) {
    // The widgets text follows a comma inside screen 900, so it must be one or more Task_New calls
    // separated by commas, without a comma at the end. The manager's default screen expression,
    // "900", selects that screen.
    std::string body = declarations +
                       "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n" +
                       widgets + "));\n";
    MenuManager* m = Load(name, body);
    if (m != nullptr) {
        Settle();
    }
    return m;
}

void MenuTest::Step() {
    MenuManager* m = MenuManager_Get();
    if (m == nullptr) {
        return;
    }
    Task_SendEventNoArg(&m->task, QTASK_EVENT_RUN);
    // Fetched again because the run event may have removed the manager, and the old pointer must
    // not be used for drawing.
    m = MenuManager_Get();
    if (m != nullptr) {
        Task_SendEventNoArg(&m->task, Screen_GetDrawEvent());
        if (tv::MenuDisplayReady()) {
            Display_FlushFrame();
        }
    }
}

// Returns the number of steps taken, 0 if the menu is already interactive or there is no manager.
// The state is checked before each step and not after the last, so a result equal to limit does
// not show that the menu settled.
int MenuTest::Settle(int limit) {
    for (int i = 0; i < limit; i++) {
        MenuManager* m = MenuManager_Get();
        if (m == nullptr || m->action == MENUACTION_INTERACTIVE) {
            return i;
        }
        Step();
    }
    return limit;
}

// screenExtra becomes the "On Press Escape" expression of screen 900 and lands inside a quoted
// string. Unlike LoadScreen, this does not settle the menu. Screen 900 has three selectable
// frames, 917 one and 919 none; the three are 30 high and start 40 apart, which leaves gaps of 10.
MenuManager* MenuTest::LoadStandard(const std::string& screenExtra, int demo) {
    std::string body =
        "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
        "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"" + screenExtra + "\", -1, -1, 0, \"\",\n"
        "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1),\n"
        "    Task_New(-1, \"MenuFrame\", \"\", 100, 140, 200, 30, 0, 1),\n"
        "    Task_New(-1, \"MenuFrame\", \"\", 100, 180, 200, 30, 0, 1)),\n"
        "  Task_New(917, \"MenuScreen\", \"\", 20, 20, 620, 460, \"\", -1, -1, 0, \"\",\n"
        "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1)),\n"
        "  Task_New(919, \"MenuScreen\", \"\", 40, 40, 600, 440, \"\", -1, -1, 0, \"\"));\n";
    return Load("standard", body, demo);
}
