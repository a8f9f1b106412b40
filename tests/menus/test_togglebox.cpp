// Toggle boxes: the keys and halves that switch them, silence when nothing
// changes, and the value reaching the player profile and config.qsc when
// the menu is left with apply.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/input.h"
#include "core/levelid.h"
#include "menus/config.h"
#include "menus/togglebox.h"
#include "script/script_expr.h"
#include "temp_dir.h"
#include "widget_test.h"

namespace {

class ToggleBoxTest : public WidgetTest {
protected:
    // A screen with a selectable frame holding toggle box 930.
    MenuManager* LoadToggle(const std::string& getData, const std::string& setData) {
        // The modify script records a hit whenever the box reports a change, which lets tests
        // count changes. The last value, the enabled expression, is empty, and the box still takes
        // its keys.
        return LoadInFrame("toggle", "Task_New(930, \"ToggleBox\", \"\", \"" + getData + "\", \"" + setData +
                                         "\", \"WidgetTest_Hit(1)\", \"\")");
    }
};

// Looked up on each call, because a pointer kept from before a TearDown would belong to a box that
// is gone.
ToggleBox* Toggle() { return reinterpret_cast<ToggleBox*>(LevelQTaskID_GetTask(930)); }

TEST_F(ToggleBoxTest, LeftTurnsOnRightTurnsOffAndAKeyThatChangesNothingIsSilent) {
    // Left and Right set a fixed value and do not flip the box, so a key can ask for the state it
    // already has. Then neither the sound nor the modify script may run.
    struct Case {
        const char* getData;
        int32_t key;
        int32_t on;
        int sounds;  // "menu_high" on a change only
        size_t modified;
    } cases[] = {
        {"0", KEYCHAR_LEFT, 1, 1, 1},
        {"0", KEYCHAR_RIGHT, 0, 0, 0},  // Right on a box already off
        {"1", KEYCHAR_RIGHT, 0, 1, 1},
        {"1", KEYCHAR_LEFT, 1, 0, 0},   // Left on a box already on
        {"7", KEYCHAR_RIGHT, 0, 1, 1},  // any non-zero value is on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("get-data ") + c.getData + " key " + std::to_string(c.key));
        MenuManager* m = LoadToggle(c.getData, "");
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->action, MENUACTION_INTERACTIVE);
        ASSERT_NE(Toggle(), nullptr);
        // Called only to restart the count, so that sounds made while the menu loaded are not
        // taken for the key's. The hits are emptied for the same reason.
        tv::SoundsPlayed();
        tv::WidgetHits().clear();
        // The key is only queued here; the box sees it during the following step.
        Keyboard_PushChar(c.key);
        Step();
        EXPECT_EQ(Toggle()->on, c.on);
        EXPECT_EQ(tv::SoundsPlayed(), c.sounds);
        EXPECT_EQ(tv::WidgetHits().size(), c.modified);
        TearDown();
        SetUp();
    }
}

TEST_F(ToggleBoxTest, ADisabledBoxIgnoresItsKeys) {
    // The script is written out in full because LoadToggle leaves the enabled expression empty,
    // while this box needs "0" there.
    std::string body = std::string(tv::WidgetScriptDeclarations()) +
                       "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
                       "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
                       "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1,\n"
                       "      Task_New(930, \"ToggleBox\", \"\", \"0\", \"\", \"\", \"0\"))));\n";
    ASSERT_NE(Load("toggledisabled", body), nullptr);
    Settle();
    Keyboard_PushChar(KEYCHAR_LEFT);
    Step();
    EXPECT_EQ(Toggle()->on, 0);
    EXPECT_EQ(Toggle()->enabled, 0);
}

TEST_F(ToggleBoxTest, LeftOnInvertMouseThenLeavingWithApplyReachesConfig) {
    Config_Load("config.qsc");
    // The rest of the test relies on starting from off, since Left must cause a real change.
    ASSERT_EQ(Script_EvalIntText("Config_GameOptionsInputGetInvertMouse()"), 0);
    MenuManager* m = LoadToggle("Config_GameOptionsInputGetInvertMouse()",
                                "Config_GameOptionsInputSetInvertMouse(this.isOn)");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Toggle()->on, 0);
    Keyboard_PushChar(KEYCHAR_LEFT);
    Step();
    ASSERT_EQ(Toggle()->on, 1);
    // Not stored before the menu is left with apply.
    EXPECT_EQ(Script_EvalIntText("Config_GameOptionsInputGetInvertMouse()"), 0);
    // Leaving runs the set-data script, which passes the box's isOn to the config. Up to here the
    // new value lived in the box alone.
    MenuManager_Leave(1, MENUMANAGER_IDLE, 900);
    EXPECT_EQ(Script_EvalIntText("Config_GameOptionsInputGetInvertMouse()"), 1);
    Config_Save("config.qsc");
    std::string text = tv::ReadWholeFile("config.qsc");
    // The file holds 0 although the getter has just returned 1, so the stored number is the
    // opposite of the option's value in the game.
    EXPECT_NE(text.find("GOInMouInv(0);"), std::string::npos) << text;
    // The next start reads it back into the box.
    Config_Load("config.qsc");
    // A fresh menu is needed, as the old box was already on and would prove nothing about the
    // loaded value.
    TearDown();
    SetUp();
    ASSERT_NE(LoadToggle("Config_GameOptionsInputGetInvertMouse()", ""), nullptr);
    EXPECT_EQ(Toggle()->on, 1);
    // The config outlives this fixture, so the defaults are put back and the file is removed to
    // keep later tests from starting with the mouse inverted.
    Config_SetDefaults();
    std::filesystem::remove("config.qsc");
}

TEST_F(ToggleBoxTest, IsOnIsAScriptVariableOfTheBox) {
    ASSERT_NE(LoadToggle("1", ""), nullptr);
    char name[64];
    // The box was created with an empty name, so the script has to reach it through the unique
    // name the task system gives it.
    QTask_GetUniqueName(LevelQTaskID_GetTask(930), name, sizeof(name));
    EXPECT_EQ(Script_EvalIntText((std::string(name) + ".isOn").c_str()), 1);
    Keyboard_PushChar(KEYCHAR_RIGHT);
    Step();
    // The same expression now gives the new state, so the variable follows the box and is not a
    // copy made at load.
    EXPECT_EQ(Script_EvalIntText((std::string(name) + ".isOn").c_str()), 0);
}

TEST_F(ToggleBoxTest, AClickOnAHalfSetsItsValue) {
    MenuManager* m = LoadToggle("1", "");
    ASSERT_NE(m, nullptr);
    ToggleBox* b = Toggle();
    // A click: the button goes down and comes up again over the point.
    auto click = [&](int32_t x, int32_t y) {
        m->firstRun = 0;
        m->mouseX = x;
        m->mouseY = y;
        m->mouseHeld = 1;
        m->mousePressed = 1;
        m->mouseReleased = 0;
        Task_SendEventNoArg(&b->window.task, QTASK_EVENT_RUN);
        m->mouseHeld = 0;
        m->mousePressed = 0;
        m->mouseReleased = 1;
        Task_SendEventNoArg(&b->window.task, QTASK_EVENT_RUN);
    };
    const int32_t middle = b->window.y + b->window.height / 2;
    // The rows build on each other: the box starts on, the first click turns it off, the second on
    // again, and the third must leave that alone. For a box 80 wide the clicks are 60, 20 and 100
    // pixels from its left edge.
    struct Case {
        const char* what;
        int32_t x;
        int32_t on;
    } cases[] = {
        {"the no half (right)", b->window.x + 3 * b->window.width / 4, 0},
        {"the yes half (left)", b->window.x + b->window.width / 4, 1},
        {"outside the box", b->window.x + b->window.width + 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        click(c.x, middle);
        EXPECT_EQ(b->on, c.on);
    }
}

}  // namespace
