// Menu texts: click scripts and the enabled rule, visibility, the number
// keys of a text selection, and the highlight at the end of a fade-in.
#include <gtest/gtest.h>

#include <string>

#include "core/input.h"
#include "core/levelid.h"
#include "menus/menutext.h"
#include "menus/menubutton.h"
#include "menus/slidebar.h"
#include "script/script_expr.h"
#include "script/script_symbols.h"
#include "widget_test.h"

namespace {

// Fixture for texts loaded in a screen and worked by keys. The tests set key states by hand, take
// a Step and count the hits that the click scripts report. The keyboard state is global, so both
// halves of it are cleared after the base class has torn down; a key left down would still be seen
// by the next test.
class MenuTextTest : public WidgetTest {
protected:
    void TearDown() override {
        WidgetTest::TearDown();
        KeyboardState* k = Keyboard_Get();
        for (int i = 0; i < 256; i++) {
            k->current[i] = k->previous[i] = 0;
        }
    }
    // A key that went down this step (down now, up in the last step).
    static void PressKey(int code) {
        // A press is an edge: down in current and up in previous. Both are set, since a key still
        // down in previous would count as held and not as newly pressed.
        KeyboardState* k = Keyboard_Get();
        k->previous[code] = 0;
        k->current[code] = 0x80;
    }
    // Moves the current state into previous and lifts all keys, as the start of a new step would.
    // The step that follows sees a release and not a second press.
    static void ReleaseKeys() {
        KeyboardState* k = Keyboard_Get();
        for (int i = 0; i < 256; i++) {
            k->previous[i] = k->current[i];
            k->current[i] = 0;
        }
    }
};

// Looks the task up by its level ID and casts it without a check of its type, so callers pass the
// ID of a MenuText and test the result for null.
MenuText* TextOf(int id) { return reinterpret_cast<MenuText*>(LevelQTaskID_GetTask(id)); }

TEST_F(MenuTextTest, AClickScriptMakesATextSelectableButOnlyTheEnabledExpressionLetsItReact) {
    struct Case {
        const char* enabled;
        int selectable;
        size_t hits;  // after Enter and after its number key
    } cases[] = {
        {"", 1, 0},   // selectable (the keys can highlight it) but enabled stays 0
        {"1", 1, 2},  // enabled: Enter and the number key both click
        {"0", 0, 0},  // disabled: not an item at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("enabled expression '") + c.enabled + "'");
        // The expression under test is the argument after the text's empty third string, and the
        // click script comes two arguments later. The click script stays the same in all cases, so
        // the enabled expression alone makes the difference.
        MenuManager* m = LoadScreen("click", std::string("    Task_New(-1, \"MenuTextSelection\", \"\",\n"
                                                         "      Task_New(930, \"MenuText\", \"\", \"Back\", \"\", \"") +
                                                 c.enabled + "\", \"\", \"WidgetTest_Hit(7)\", \"\"))\n");
        ASSERT_NE(m, nullptr);
        MenuText* t = TextOf(930);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->window.selectable, c.selectable);
        // The manager counts selectable texts as items, so the one text here gives 1 or 0, the
        // same number as its flag.
        EXPECT_EQ(m->itemCount, c.selectable);
        // Enter arrives as a typed character while the number key is read from the key states, so
        // the two clicks test separate input paths.
        Keyboard_PushChar(KEYCHAR_RETURN);
        Step();
        PressKey(0x02);  // '1'
        Step();
        // Without this the key would still look newly pressed in the next step and could add a
        // third hit.
        ReleaseKeys();
        Step();
        EXPECT_EQ(tv::WidgetHits().size(), c.hits);
        tv::WidgetHits().clear();
        // Each case needs a fresh menu, so the fixture is taken down and set up again by hand. The
        // last SetUp is matched by the TearDown that the test framework calls itself.
        TearDown();
        SetUp();
    }
}

TEST_F(MenuTextTest, NumberKeysChooseAmongTheSelectionsTexts) {
    struct Case {
        const char* what;
        // The codes of the digit row are the digit plus one, so '1' is 0x02 and '3' is 0x04, while
        // '0' comes after '9' at 0x0B and stands for the tenth text.
        std::vector<int> keys;  // key codes that go down in one step
        std::vector<int32_t> hits;
    } cases[] = {
        {"'2' chooses the second", {0x03}, {2}},
        {"keypad 1 chooses the first", {0x4F}, {1}},
        {"'3' in a selection of two does nothing", {0x04}, {}},
        {"'0' chooses the tenth, of which there is none", {0x0B}, {}},
        {"of 1 and 2 together the later counts", {0x02, 0x03}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuManager* m = LoadScreen("selection",
                                    "    Task_New(-1, \"MenuTextSelection\", \"\",\n"
                                    "      Task_New(930, \"MenuText\", \"\", \"One\", \"\", \"1\", \"\", "
                                    "\"WidgetTest_Hit(1)\", \"\"),\n"
                                    "      Task_New(931, \"MenuText\", \"\", \"Two\", \"\", \"1\", \"\", "
                                    "\"WidgetTest_Hit(2)\", \"\"))\n");
        ASSERT_NE(m, nullptr);
        // All keys of a case go down before the one Step, so the selection sees them in the same
        // pass and has to choose between them.
        for (int key : c.keys) {
            PressKey(key);
        }
        Step();
        ReleaseKeys();
        Step();
        // The whole list is compared, so both a wrong text and an extra click would fail, and an
        // empty list means that no script ran.
        EXPECT_EQ(tv::WidgetHits(), c.hits);
        TearDown();
        SetUp();
    }
}

TEST_F(MenuTextTest, AnInvisibleTextDrawsNothingNotEvenItsChildrenButStillRuns) {
    struct Case {
        const char* visible;
        bool childDrawn;
    } cases[] = {{"0", false}, {"1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("visible ") + c.visible);
        MenuManager* m = LoadScreen("visible", std::string("    Task_New(930, \"MenuText\", \"\", \"Back\", \"\", \"\", \"") +
                                                   c.visible +
                                                   "\", \"\", \"WidgetTest_Hit(3)\",\n"
                                                   "      Task_New(931, \"SlideBar\", \"\", \"\", 50, \"\", \"\", "
                                                   "\"\", \"\"))\n");
        ASSERT_NE(m, nullptr);
        // The slide bar is a child of the text, and its arrow's position serves as the sign of
        // drawing.
        SlideBar* bar = reinterpret_cast<SlideBar*>(LevelQTaskID_GetTask(931));
        ASSERT_NE(bar, nullptr);
        // A drawn slide bar places its decrease arrow 2 units inside its corner.
        bar->decrease->window.x = -100;
        // Loading may already have run the collect expression, so the count starts from zero just
        // before the two counted steps.
        tv::WidgetHits().clear();
        Step();
        Step();
        // The arrow was put at -100, so it equals the bar's x plus 2 only if drawing has placed it
        // again.
        EXPECT_EQ(bar->decrease->window.x == bar->window.x + 2, c.childDrawn);
        // The collect expression runs every step, shown or not.
        EXPECT_EQ(tv::WidgetHits().size(), 2u);
        TearDown();
        SetUp();
    }
}

TEST_F(MenuTextTest, TheHighlightColourAndGlowShowOnlyAtTheEndOfAFadeIn) {
    // The text is created without a screen, because the style function takes the fade as an
    // argument and needs no running menu.
    QTask* task = Task_Create(MenuText_GetTypeID(), parent, nullptr);
    MenuText* t = reinterpret_cast<MenuText*>(task);
    // Colours are scaled to 128 as full. Alpha is 0 through the first half of the fade and then
    // rises by an eighth per step: fade 12 gives (12 - 8) / 8 = 0.5 and 15 gives 0.875. The
    // half-alpha bit, or being disabled with dimming on, halves it.
    struct Case {
        const char* what;
        int32_t fade;
        uint8_t highlighted;
        int32_t colourIndex;
        int32_t enabled;
        uint8_t dimmed;
        float red, green, blue, alpha;
        int highlight;
    } cases[] = {
        {"highlighted at 16", 16, 1, TEXT_ORANGE, 1, 1, 115.2f, 115.2f, 128.0f, 1.0f, 1},
        {"highlighted at 15", 15, 1, TEXT_ORANGE, 1, 1, 128.0f, 96.0f, 0.0f, 0.875f, 0},
        {"not highlighted at 16", 16, 0, TEXT_GREEN, 1, 1, 51.2f, 76.8f, 128.0f, 1.0f, 0},
        {"white, half way", 12, 0, TEXT_WHITE, 1, 1, 128.0f, 128.0f, 128.0f, 0.5f, 0},
        {"black, first half of a fade-in", 6, 0, TEXT_BLACK, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0},
        {"half-alpha bit", 16, 0, TEXT_WHITE | MENUTEXT_HALF_ALPHA, 1, 1, 128.0f, 128.0f, 128.0f, 0.5f, 0},
        {"disabled and dimmed", 16, 0, TEXT_WHITE, 0, 1, 128.0f, 128.0f, 128.0f, 0.5f, 0},
        {"disabled, not dimmed", 16, 0, TEXT_WHITE, 0, 0, 128.0f, 128.0f, 128.0f, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One text serves all the cases, so all four inputs are written each time and nothing
        // carries over from the case before.
        t->window.highlighted = c.highlighted;
        t->colourIndex = c.colourIndex;
        t->enabled = c.enabled;
        t->dimmedWhenDisabled = c.dimmed;
        // The style starts zeroed, so a field that the function left unset would not keep a value
        // from an earlier case.
        MenuTextStyle style{};
        MenuText_GetStyle(t, c.fade, &style);
        EXPECT_FLOAT_EQ(style.red, c.red);
        EXPECT_FLOAT_EQ(style.green, c.green);
        EXPECT_FLOAT_EQ(style.blue, c.blue);
        EXPECT_FLOAT_EQ(style.alpha, c.alpha);
        EXPECT_EQ(style.highlight, c.highlight);
    }
    Task_Delete(task);
}

TEST_F(MenuTextTest, TheCollectExpressionFillsTheTextAndItsIdOutsideNothingHappens) {
    MenuManager* m = LoadScreen("collect", "    Task_New(930, \"MenuText\", \"\", \"Back\", \"\", \"\", \"\", \"\", "
                                           "\"Config_GetLanguageName(2)\")\n");
    ASSERT_NE(m, nullptr);
    MenuText* t = TextOf(930);
    ASSERT_NE(t, nullptr);
    // While a text's collect expression runs, that text is the active one, so the script function
    // can pass the language number 2 on as its id.
    EXPECT_EQ(t->id, 2);
    char name[64];
    // The generated name lets a script reach this very task, which shows that the id is also
    // readable as nID.
    QTask_GetUniqueName(&t->window.task, name, sizeof(name));
    EXPECT_EQ(Script_EvalIntText((std::string(name) + ".nID").c_str()), 2);
    // No collect expression is running here, so there is no active text to receive the 5 and the
    // id stays 2.
    MenuText_SetActiveText("nobody collects", 5);
    EXPECT_EQ(t->id, 2);
}

TEST_F(MenuTextTest, ASelectionsTextsAreLinedUpByTheWindowAroundIt) {
    // A frame 90 high lining its children up in the centre: two texts of no
    // height leave three gaps of 30 (the selection itself is no window).
    MenuManager* m = LoadScreen("lineup", "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 90, 2, 0,\n"
                                          "      Task_New(-1, \"MenuTextSelection\", \"\",\n"
                                          "        Task_New(930, \"MenuText\", \"\", \"One\", \"\", \"1\", \"\", "
                                          "\"WidgetTest_Hit(1)\", \"\"),\n"
                                          "        Task_New(931, \"MenuText\", \"\", \"Two\", \"\", \"1\", \"\", "
                                          "\"WidgetTest_Hit(2)\", \"\")))\n");
    ASSERT_NE(m, nullptr);
    // With 90 units and no text height, the gap is 90 / (2 + 1) = 30, giving 100 + 30 = 130 and
    // then 160. The texts are counted although the frame is not their direct parent.
    EXPECT_EQ(TextOf(930)->window.y, 130);
    EXPECT_EQ(TextOf(931)->window.y, 160);
    EXPECT_EQ(m->itemCount, 2);
}

}  // namespace
