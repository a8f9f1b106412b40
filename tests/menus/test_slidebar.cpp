// Slide bars: option steps and the index variable, the held arrow's
// repeat, the wheel only for the focus task, the get-data value placed in
// its option's share and snapped at the next step, and the size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input.h"
#include "core/levelid.h"
#include "menus/menubutton.h"
#include "menus/slidebar.h"
#include "render/screen.h"
#include "render/sprite.h"
#include "script/script_expr.h"
#include "widget_test.h"

namespace {

// Runs a bar inside a loaded menu and checks its value, its index, the sounds and the modify
// script's hits. Tests load bar 930, then either push keys through whole menu steps or write the
// pointer state into the manager and run the bar alone. Pointer tests need the arrows sized and
// placed first, because the pointer is aimed at their rectangles. Value runs from 0 to 1: an empty
// options text leaves it continuous, a number divides it into that many options.
class SlideBarTest : public WidgetTest {
protected:
    // A screen with a selectable frame holding slide bar 930.
    MenuManager* LoadBar(const std::string& getData, const std::string& options) {
        // The modify script records a hit, so a test can count how often the value changed through
        // tv::WidgetHits().
        return LoadInFrame("slide", "Task_New(930, \"SlideBar\", \"\", \"slide\", 50, \"" + getData +
                                        "\", \"\", \"WidgetTest_Hit(1)\", \"" + options + "\")");
    }
    // Looks the bar up by its level ID on every call, so it follows a reload. The cast relies on
    // the task being at the start of the bar's structure.
    static SlideBar* Bar() { return reinterpret_cast<SlideBar*>(LevelQTaskID_GetTask(930)); }
    // Reads the index the way a menu script would, by evaluating "<unique name>.nValue", so it
    // also checks that the variable is registered and up to date.
    static int32_t Index() {
        char name[64];
        QTask_GetUniqueName(LevelQTaskID_GetTask(930), name, sizeof(name));
        return Script_EvalIntText((std::string(name) + ".nValue").c_str());
    }
    // Gives the arrows a size (the fixture has no sprites) and places them as drawing does.
    static void SizeArrows(SlideBar* b) {
        for (MenuButton* arrow : {b->decrease, b->increase}) {
            arrow->window.width = 10;
            arrow->window.height = 10;
        }
        // The draw event positions the arrows, so the sizes have to be set before it is sent.
        Task_SendEventNoArg(&b->window.task, Screen_GetDrawEvent());
    }
    // One run of the bar alone, with the pointer as given.
    static void RunWithPointer(MenuManager* m, SlideBar* b, const MenuWindow& over, bool held, bool pressed) {
        // Only the bar gets the run event, so the pointer state written here reaches it as given.
        // The wheel is not reset: a value set in m->wheel acts again on each run until the test
        // changes it.
        m->firstRun = 0;
        m->mouseX = over.x + over.width / 2;
        m->mouseY = over.y + over.height / 2;
        m->mouseHeld = held;
        m->mousePressed = pressed;
        m->mouseReleased = 0;
        Task_SendEventNoArg(&b->window.task, QTASK_EVENT_RUN);
    }
};

// With three options a step is 1 / (3 - 1) = 0.5, so indexes 0, 1 and 2 stand at 0, 0.5 and 1. A
// key pressed at either end changes nothing and makes no sound.
TEST_F(SlideBarTest, ThreeOptionsStepThroughNoughtHalfAndOneWithIndexes) {
    ASSERT_NE(LoadBar("0", "3"), nullptr);
    SlideBar* b = Bar();
    ASSERT_NE(b, nullptr);
    EXPECT_DOUBLE_EQ(b->value, 0.0);
    EXPECT_EQ(Index(), 0);
    struct Case {
        int32_t key;
        double value;
        int32_t index;
        int sounds;
    } steps[] = {
        {KEYCHAR_RIGHT, 0.5, 1, 1}, {KEYCHAR_RIGHT, 1.0, 2, 1}, {KEYCHAR_RIGHT, 1.0, 2, 0},
        {KEYCHAR_LEFT, 0.5, 1, 1},  {KEYCHAR_LEFT, 0.0, 0, 1},  {KEYCHAR_LEFT, 0.0, 0, 0},
    };
    for (const Case& c : steps) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " to " + std::to_string(c.value));
        // Reading the count also restarts it, so this call drops earlier sounds and the one below
        // sees this key's alone.
        tv::SoundsPlayed();
        Keyboard_PushChar(c.key);
        Step();
        EXPECT_DOUBLE_EQ(b->value, c.value);
        EXPECT_EQ(Index(), c.index);
        EXPECT_EQ(SlideBar_GetIndex(b), c.index);
        EXPECT_EQ(tv::SoundsPlayed(), c.sounds);
    }
}

TEST_F(SlideBarTest, AHeldArrowActsAtOnceThenAfterThirtyStepsThenEveryFour) {
    MenuManager* m = LoadBar("0", "");
    ASSERT_NE(m, nullptr);
    SlideBar* b = Bar();
    SizeArrows(b);
    std::vector<int> changedAt;
    // Steps 0 to 42 take in the first action, the wait of thirty and three repeats four apart.
    // Only step 0 reports a fresh press; the rest are a plain hold.
    for (int step = 0; step < 43; step++) {
        double before = b->value;
        RunWithPointer(m, b, b->increase->window, true, step == 0);
        if (b->value != before) {
            changedAt.push_back(step);
        }
    }
    EXPECT_EQ(changedAt, (std::vector<int>{0, 30, 34, 38, 42}));
    // Five changes of the continuous bar's 0.05 step give 0.25.
    EXPECT_NEAR(b->value, 5 * 0.05, 1e-6);
    EXPECT_EQ(MenuManager_GetFocusTask(m), &b->window.task);
    // Released, then held again: at once again.
    RunWithPointer(m, b, b->increase->window, false, false);
    // Taken after the release run, so the difference below comes from the new press alone, without
    // another wait of thirty steps.
    double before = b->value;
    RunWithPointer(m, b, b->decrease->window, true, true);
    EXPECT_NEAR(b->value, before - 0.05, 1e-6);
}

TEST_F(SlideBarTest, TheWheelMovesTheBarOnlyOnceItIsTheFocusTask) {
    MenuManager* m = LoadBar("0", "");
    ASSERT_NE(m, nullptr);
    SlideBar* b = Bar();
    SizeArrows(b);
    // Clears whatever focus loading left, so that the first wheel run meets a bar without it.
    MenuManager_SetFocusTask(m, nullptr);
    // A window of no size, so the pointer lands exactly on 600, 20, away from the bar.
    MenuWindow nowhere{};
    nowhere.x = 600;
    nowhere.y = 20;
    m->wheel = 1;
    RunWithPointer(m, b, nowhere, false, false);
    EXPECT_DOUBLE_EQ(b->value, 0.0);
    // An arrow makes it the focus task (and acts once).
    m->wheel = 0;
    // The wheel is at 0 here, so the 0.05 checked below comes from the arrow alone.
    RunWithPointer(m, b, b->increase->window, true, true);
    RunWithPointer(m, b, nowhere, false, false);
    ASSERT_NEAR(b->value, 0.05, 1e-6);
    m->wheel = 1;
    RunWithPointer(m, b, nowhere, false, false);
    EXPECT_NEAR(b->value, 0.10, 1e-6);
    m->wheel = -1;
    // Three notches down from 0.10: 0.05, 0, and one more that has to stay at 0.
    RunWithPointer(m, b, nowhere, false, false);
    RunWithPointer(m, b, nowhere, false, false);
    RunWithPointer(m, b, nowhere, false, false);
    EXPECT_DOUBLE_EQ(b->value, 0.0);  // clamped at the end
}

// Option i of n is first placed at (i + 0.5) / n, the middle of its share, and snaps to i / (n -
// 1). Option 2 of 3 starts at 2.5 / 3 = 5/6 and snaps to 1; option 1 of 4 goes from 3/8 to 1/3.
TEST_F(SlideBarTest, AGetDataOptionIsPlacedInItsShareAndSnapsAtTheNextStep) {
    struct Case {
        const char* getData;
        const char* options;
        double initial;
        double snapped;
        int32_t index;
    } cases[] = {
        {"2", "3", 5.0 / 6.0, 1.0, 2},
        {"0", "3", 1.0 / 6.0, 0.0, 0},
        {"1", "4", 3.0 / 8.0, 1.0 / 3.0, 1},
        {"0.3", "", 0.3, 0.3, 0},  // continuous: the result itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("get-data ") + c.getData + " options '" + c.options + "'");
        MenuManager* m = LoadBar(c.getData, c.options);
        ASSERT_NE(m, nullptr);
        SlideBar* b = Bar();
        // Loading has already let the bar step and snap, so the data is fetched again to see the
        // value before snapping.
        Task_SendEventNoArg(&b->window.task, MenuWindow_GetInitDataEvent());
        EXPECT_DOUBLE_EQ(b->value, c.initial);
        Step();
        EXPECT_NEAR(b->value, c.snapped, 1e-12);
        EXPECT_EQ(Index(), c.index);
        // Gives the next case a fresh menu, as each one loads its own bar 930. The last SetUp is
        // matched by the fixture's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(SlideBarTest, DraggingTheKnobMakesTheValueFollowThePointerClampedAtBothEnds) {
    MenuManager* m = LoadBar("0", "");
    ASSERT_NE(m, nullptr);
    SlideBar* b = Bar();
    SizeArrows(b);
    // A knob 10 wide and 8 high (the fixture's archive has no sprites): the
    // track starts 3 past the decrease arrow and the knob travels size - 10.
    SpriteFrame knobFrame{};
    knobFrame.width = 10;
    knobFrame.height = 8;
    Sprite knob{};
    knob.frames = &knobFrame;
    b->knob = &knob;
    // The value is (x - start) / travel, clamped: 30 along gives 30 / 40 = 0.75, while 45 would
    // give 1.125 and stops at 1.
    const int32_t start = b->window.x + 10 + 3;
    const double travel = 50 - 10;
    const int32_t y = b->window.y + 2 + 4;
    struct Case {
        const char* what;
        int32_t x;
        bool held;
        bool pressed;
        bool released;
        double value;
    } steps[] = {
        {"down on the knob", start + 5, true, true, false, 5 / travel},
        {"dragged along", start + 30, true, false, false, 30 / travel},
        {"dragged past the knob's travel", start + 45, true, false, false, 1.0},
        {"dragged off the track to the left", start - 20, true, false, false, 0.0},
        {"dragged back onto it", start + 12, true, false, false, 12 / travel},
        {"dragged far to the right", start + 400, true, false, false, 1.0},
        {"released", start + 20, false, false, true, 1.0},
        {"moved with the button up", start + 8, false, false, false, 1.0},
    };
    size_t hitsBefore = tv::WidgetHits().size();
    for (const Case& c : steps) {
        SCOPED_TRACE(c.what);
        // Set by hand instead of through RunWithPointer, which aims at a window's centre and never
        // reports a release.
        m->firstRun = 0;
        m->mouseX = c.x;
        m->mouseY = y;
        m->mouseHeld = c.held;
        m->mousePressed = c.pressed;
        m->mouseReleased = c.released;
        Task_SendEventNoArg(&b->window.task, QTASK_EVENT_RUN);
        EXPECT_NEAR(b->value, c.value, 1e-9);
    }
    // The drag made the bar the focus task, and each change ran the modify script.
    EXPECT_EQ(MenuManager_GetFocusTask(m), &b->window.task);
    // Six held steps each change the value: 0.125, 0.75, 1, 0, 0.3 and 1. The release and the move
    // after it leave it at 1 and add no hit.
    EXPECT_EQ(tv::WidgetHits().size() - hitsBefore, 6u);
    // The knob and its frame live on this test's stack, while the bar lasts until TearDown, so the
    // pointer must not outlive them.
    b->knob = nullptr;
}

TEST_F(SlideBarTest, SizeAndIndexHelpers) {
    ASSERT_NE(LoadBar("0", ""), nullptr);
    SlideBar* b = Bar();
    // Without sprites: the track and the six units of margin; four high.
    EXPECT_EQ(b->window.width, 50 + 6);
    EXPECT_EQ(b->window.height, 4);
    SlideBar* scroll = SlideBar_New(LevelQTaskID_GetTask(900));
    EXPECT_EQ(scroll->options, 3);
    EXPECT_EQ(scroll->size, 50);
    SlideBar_SetGeometry(scroll, 10, 20, 100, 7);
    // The width given covers the whole bar, so the track is what remains after the six units of
    // margin: 94.
    EXPECT_EQ(scroll->size, 100 - 6);
    EXPECT_EQ(scroll->options, 7);
    SlideBar_SetIndex(scroll, 3);
    // The index is placed in the middle of its share, 3.5 / 7 = 0.5, and reading it back gives 3
    // again.
    EXPECT_DOUBLE_EQ(scroll->value, 3.5 / 7.0);
    EXPECT_EQ(SlideBar_GetIndex(scroll), 3);
    Task_Delete(&scroll->window.task);
}

}  // namespace
