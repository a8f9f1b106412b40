// Menu windows: the layout of a window's children by line-up and align
// modes, and the mouse test of a rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "menu_test.h"
#include "menus/cursor.h"
#include "menus/menuwindow.h"

namespace {

// A window type that does not answer FormatEvent: it is placed, but adds
// nothing to the line-up's count and sizes.
uint16_t silentType = QTASK_TYPE_UNDEFINED;

// One child of a layout case: its size, whether it answers the format event and so takes part in
// the count, and where it should end up. A position of 0 on the axis that the mode does not touch
// means it was left alone.
struct ChildCase {
    int w, h;
    bool answers;
    int expectX, expectY;
};

// The cases fill this by position, so the order of the fields matters; the two align modes come
// last because most cases leave them at their defaults.
struct LayoutCase {
    const char* name;
    int mode;
    int x, y, w, h, sx, sy;
    std::vector<ChildCase> children;
    int hAlign = ALIGNMODE_NONE;  // given to every child
    int vAlign = 0;
};

class MenuLayoutTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // The type derives from the menu window and has its size, so its tasks can be laid out
        // like any other. Replacing the one handler below is what makes it silent.
        silentType = TaskType_Create(0, sizeof(MenuWindow), "TestSilentWindow", MenuWindow_GetTypeID());
        TaskType_SetHandler(silentType, MenuWindow_GetFormatEvent(), QTask_Nothing);
    }
    // The type goes last, after the base class has torn down, since tasks of that type need it for
    // as long as they exist.
    void TearDown() override {
        MenuTest::TearDown();
        TaskType_DeleteAndClear(&silentType);
    }
};

}  // namespace

TEST_F(MenuLayoutTest, LineUpAndAlignModes) {
    // Fillout shares the free space between the children: 200 - 8 - 90 = 102 over two gaps is 51.
    // Centre also leaves a gap at both ends, (100 - 40) / 3 = 20. Bottom works back from the edge:
    // 100 - 5 - 30 = 65, then 65 - 5 - 20 = 40. An odd remainder when aligning is cut, so 201 - 50
    // gives 75.
    const LayoutCase cases[] = {
        // One child: the step is the whole free height (d = 1); a silent
        // child after it shows where the cursor went.
        {"vert fillout, one child", LINEUPMODE_VERT_FILLOUT, 0, 10, 100, 200, 4, 4,
         {{50, 30, true, 0, 14}, {10, 10, false, 0, 14 + 30 + (200 - 8 - 30)}}},
        {"vert fillout, three children", LINEUPMODE_VERT_FILLOUT, 0, 0, 100, 200, 4, 4,
         {{10, 20, true, 0, 4}, {10, 30, true, 0, 4 + 20 + 51}, {10, 40, true, 0, 4 + 20 + 51 + 30 + 51}}},
        // The last child ends exactly y spacing above the bottom.
        {"vert bottom", LINEUPMODE_VERT_BOTTOM, 0, 0, 100, 100, 5, 5, {{10, 20, true, 0, 40}, {10, 30, true, 0, 65}}},
        // No valid child: n is 0 and the centre modes divide by 1.
        {"vert centre, no valid child", LINEUPMODE_VERT_CENTRE, 0, 10, 100, 100, 4, 4, {{10, 10, false, 0, 110}}},
        {"hor centre, no valid child", LINEUPMODE_HOR_CENTRE, 20, 0, 200, 50, 4, 4, {{10, 10, false, 220, 0}}},
        {"vert centre", LINEUPMODE_VERT_CENTRE, 0, 0, 100, 100, 4, 4, {{10, 20, true, 0, 20}, {10, 20, true, 0, 60}}},
        {"vert top", LINEUPMODE_VERT_TOP, 0, 7, 100, 100, 2, 2, {{10, 10, true, 0, 9}, {10, 20, true, 0, 21}}},
        {"hor left", LINEUPMODE_HOR_LEFT, 10, 0, 100, 100, 3, 3, {{40, 10, true, 13, 0}, {50, 10, true, 56, 0}}},
        {"hor right", LINEUPMODE_HOR_RIGHT, 0, 0, 300, 50, 6, 6, {{40, 10, true, 198, 0}, {50, 10, true, 244, 0}}},
        {"hor fillout", LINEUPMODE_HOR_FILLOUT, 0, 0, 200, 50, 4, 4,
         {{20, 10, true, 4, 0}, {30, 10, true, 75, 0}, {40, 10, true, 156, 0}}},
        // Without a line-up the children's own align modes place them.
        {"align centre", LINEUPMODE_NONE, 100, 50, 200, 100, 4, 4, {{50, 20, true, 175, 90}}, ALIGNMODE_CENTRE, 1},
        {"align centre, odd", LINEUPMODE_NONE, 100, 50, 201, 101, 4, 4, {{50, 20, true, 175, 90}}, ALIGNMODE_CENTRE,
         1},
        {"align left", LINEUPMODE_NONE, 100, 50, 200, 100, 4, 4, {{50, 20, true, 100, 0}}, ALIGNMODE_LEFT, 0},
        {"no modes keeps positions", LINEUPMODE_NONE, 100, 50, 200, 100, 4, 4, {{50, 20, true, 0, 0}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        MenuWindow* window = reinterpret_cast<MenuWindow*>(MenuWindow_New(parent, nullptr));
        window->x = c.x;
        window->y = c.y;
        window->width = c.w;
        window->height = c.h;
        // The spacing is set for each case, because a new window brings its own default.
        window->xSpacing = c.sx;
        window->ySpacing = c.sy;
        window->lineUpMode = c.mode;
        std::vector<MenuWindow*> children;
        for (const ChildCase& child : c.children) {
            // The silent type still gets a size and a position, but the line-up does not count it,
            // which is how a case can show where the next child would go.
            QTask* task = Task_Create(child.answers ? MenuWindow_GetTypeID() : silentType, &window->task, nullptr);
            MenuWindow* w = reinterpret_cast<MenuWindow*>(task);
            w->width = child.w;
            w->height = child.h;
            w->hAlign = c.hAlign;
            w->vAlign = c.vAlign;
            children.push_back(w);
        }
        // The size event does the layout, so it is sent once all children exist and have their
        // sizes.
        Task_SendEventNoArg(&window->task, MenuWindow_GetSizeEvent());
        for (size_t i = 0; i < children.size(); i++) {
            EXPECT_EQ(children[i]->x, c.children[i].expectX) << "child " << i;
            EXPECT_EQ(children[i]->y, c.children[i].expectY) << "child " << i;
        }
        // Deleting the window takes its children with it, so the pointers in the vector end here
        // too.
        Task_Delete(&window->task);
    }
}

TEST_F(MenuLayoutTest, TheTreeIsLaidOutTopDown) {
    MenuWindow* outer = reinterpret_cast<MenuWindow*>(MenuWindow_New(parent, nullptr));
    outer->y = 0;
    outer->height = 100;
    outer->lineUpMode = LINEUPMODE_VERT_TOP;
    MenuWindow* middle = reinterpret_cast<MenuWindow*>(MenuWindow_New(&outer->task, nullptr));
    middle->height = 50;
    middle->lineUpMode = LINEUPMODE_VERT_TOP;
    MenuWindow* inner = reinterpret_cast<MenuWindow*>(MenuWindow_New(&middle->task, nullptr));
    inner->height = 10;
    // One event to the outermost window lays out the whole tree. With the default spacing of 4,
    // the middle window goes to 0 + 4 and the inner one to 4 + 4 = 8; placing the inner one first
    // would have used the middle's old position.
    Task_SendEventNoArg(&outer->task, MenuWindow_GetSizeEvent());
    EXPECT_EQ(middle->y, 4);
    EXPECT_EQ(inner->y, 8) << "placed from its parent's new position";
}

TEST_F(MenuLayoutTest, AWindowOutsideAMenuHasNoManager) {
    MenuWindow* window = reinterpret_cast<MenuWindow*>(MenuWindow_New(parent, nullptr));
    EXPECT_EQ(window->manager, nullptr);
    window->width = 100;
    window->height = 100;
    // 7 is a marker: had the function gone on to report the pointer, it would have overwritten it.
    // The y result is not wanted, and null may be passed for it.
    int32_t mx = 7;
    MenuWindow_GetMouseState(window, 0, 0, 100, 100, &mx, nullptr);
    EXPECT_EQ(mx, 7) << "no manager: nothing happens";
    EXPECT_FALSE(window->hovered);
}

namespace {

// A pointer position, whether the cursor counts as moved, and whether the rectangle from (100,
// 100) to (150, 120) should then report it as inside.
struct MouseCase {
    int x, y;
    int moved;
    bool inside;
};

}  // namespace

// Strict on all four edges, and only while the pointer moved or a button acted.
TEST(MenuMouseTest, StrictOnAllEdgesAndARestingPointerIsNotInside) {
    // The manager, cursor and window are built by hand with zeroed fields and no task tree, so the
    // mouse fields set here are the only input.
    auto manager = std::make_unique<MenuManager>();
    Cursor cursor{};
    manager->cursor = &cursor.task;
    MenuWindow window{};
    window.manager = manager.get();
    // The edges themselves are outside, so x may be 101 to 149 and y 101 to 119. The last case
    // repeats the point of the first one with moved at 0, which alone turns the result to false.
    const MouseCase cases[] = {
        {120, 110, 1, true},  {100, 110, 1, false}, {101, 110, 1, true}, {149, 110, 1, true},
        {150, 110, 1, false}, {120, 100, 1, false}, {120, 101, 1, true}, {120, 119, 1, true},
        {120, 120, 1, false}, {120, 110, 0, false},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " moved " << c.moved);
        manager->mouseX = c.x;
        manager->mouseY = c.y;
        cursor.moved = c.moved;
        // Reset by hand, so that a true result from the previous case cannot stand in for this
        // one.
        window.hovered = 0;
        int32_t mx = 0, my = 0;
        MenuWindow_GetMouseState(&window, 100, 100, 50, 20, &mx, &my);
        EXPECT_EQ(window.hovered != 0, c.inside);
        // The pointer position is handed back in all cases, even when it is outside or at rest.
        EXPECT_EQ(mx, c.x);
        EXPECT_EQ(my, c.y);
    }
}

TEST(MenuMouseTest, PressHoldAndReleaseMakeAClick) {
    auto manager = std::make_unique<MenuManager>();
    Cursor cursor{};
    manager->cursor = &cursor.task;
    MenuWindow window{};
    window.manager = manager.get();
    // The point lies inside the rectangle for the whole test and cursor.moved stays 0, so hovering
    // here comes from the button and not from movement.
    manager->mouseX = 120;
    manager->mouseY = 110;
    // Press inside.
    manager->mousePressed = 1;
    // Pressed stands for the step in which the button goes down, held for as long as it stays
    // down, so the first step has both set.
    manager->mouseHeld = 1;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    EXPECT_TRUE(window.held);
    EXPECT_TRUE(window.hovered);
    EXPECT_FALSE(window.clicked);
    // Still held.
    manager->mousePressed = 0;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    EXPECT_TRUE(window.held);
    // The window remembers its last state: wasHovered is the hovered of the call before, so the
    // calls have to follow one another as steps do.
    EXPECT_TRUE(window.wasHovered);
    // Released inside: a click.
    manager->mouseHeld = 0;
    manager->mouseReleased = 1;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    // The click needs the hold that the earlier calls stored in the window; the release also ends
    // that hold, so the next call reports no second click.
    EXPECT_TRUE(window.clicked);
    EXPECT_FALSE(window.held);
    // Resting afterwards: no longer hovered until the pointer moves.
    manager->mouseReleased = 0;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    EXPECT_FALSE(window.hovered);
    EXPECT_FALSE(window.clicked);
}

TEST(MenuMouseTest, ThePressMustStartInsideToHold) {
    auto manager = std::make_unique<MenuManager>();
    Cursor cursor{};
    manager->cursor = &cursor.task;
    MenuWindow window{};
    window.manager = manager.get();
    // The press starts at (10, 10), outside the rectangle, so no hold may begin although both
    // button flags are set.
    manager->mouseX = 10;
    manager->mouseY = 10;
    manager->mousePressed = 1;
    manager->mouseHeld = 1;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    EXPECT_FALSE(window.held);
    // Dragged in with the button down: inside, but not hovered while another press holds.
    manager->mousePressed = 0;
    manager->mouseX = 120;
    manager->mouseY = 110;
    // Movement is reported, so a resting pointer cannot be the reason that hovered stays false
    // below.
    cursor.moved = 1;
    MenuWindow_GetMouseState(&window, 100, 100, 50, 20, nullptr, nullptr);
    // A hold starts from the press itself and not from a button that is already down, so dragging
    // into the window cannot lead to a click on release.
    EXPECT_FALSE(window.held);
    EXPECT_FALSE(window.hovered);
}
