// Dialog windows (the opening frame and the popup's swapped arrow keys) and
// slot categories (the slot lines a slot selector shows, empty and enabled slots).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/input.h"
#include "core/levelid.h"
#include "menu_test.h"
#include "core/param.h"
#include "menus/dialogwindow.h"
#include "menus/menubutton.h"
#include "menus/menutext.h"
#include "menus/slotcategory.h"
#include "menus/menuwindow.h"
#include "script/script_expr.h"

// ---------------------------------------------------------------------------
// DialogWindow

class DialogWindowTest : public MenuTest {
protected:
    // A screen with one item and the dialog 920 with two items side by side.
    MenuManager* LoadWithDialog(int swapKeys) {
        // The dialog is a sibling of screen 900 under the manager, so its items are separate from
        // the screen's one item. Its two frames share y 200 and differ in x, 140 and 300, the
        // side-by-side layout for which the arrow keys are swapped. SwapKeys is the last declared
        // parameter, so swapKeys must stay the last value before the child tasks.
        std::string body =
            "Task_DeclareParameters(\"DialogWindow\", \"X-Pos\", \"Int32\", \"Y-Pos\", \"Int32\", \"Width\", "
            "\"Int32\", \"Height\", \"Int32\", \"SwapKeys\", \"bool8\");\n"
            "Task_New(-1, \"MenuManager\", \"\", \"LOCAL:menusystem/test.res\", \"900\", \"1\",\n"
            "  Task_New(900, \"MenuScreen\", \"\", 0, 0, 640, 480, \"\", -1, -1, 0, \"\",\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 100, 100, 200, 30, 0, 1)),\n"
            "  Task_New(920, \"DialogWindow\", \"\", 120, 140, 400, 200, " +
            std::to_string(swapKeys) +
            ",\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 140, 200, 100, 30, 0, 1),\n"
            "    Task_New(-1, \"MenuFrame\", \"\", 300, 200, 100, 30, 0, 1)));\n";
        return Load("dialog" + std::to_string(swapKeys), body);
    }
};

TEST_F(DialogWindowTest, CreatedCentredNotSelectableWithSwapKeys) {
    QTask* task = Task_Create(DialogWindow_GetTypeID(), parent, nullptr);
    ASSERT_NE(task, nullptr);
    DialogWindow* d = reinterpret_cast<DialogWindow*>(task);
    EXPECT_EQ(d->window.hAlign, ALIGNMODE_CENTRE);
    EXPECT_EQ(d->window.vAlign, 1);
    EXPECT_EQ(d->window.selectable, 0);
    EXPECT_EQ(DialogWindow_GetSwapKeys(task), 1);
    // The getter accepts a task of another type and answers 0, so a caller can ask it about a
    // popup without checking the type first.
    EXPECT_EQ(DialogWindow_GetSwapKeys(parent), 0);  // not a dialog
    Task_Delete(task);
}

TEST_F(DialogWindowTest, FrameOpensFromItsCentreOverTheFirstHalfOfTheFade) {
    QTask* task = Task_Create(DialogWindow_GetTypeID(), parent, nullptr);
    DialogWindow* d = reinterpret_cast<DialogWindow*>(task);
    d->window.x = 100;
    d->window.width = 200;
    // The left edge is converted to screen space, while the width of 200 is used as it is, which
    // puts the centre 100 to the right of the edge.
    const float left = static_cast<float>(MenuWindow_ToScreenX(100));
    const float centre = left + 100.0f;
    struct Case {
        // The width grows as 200 * fade / 8 and stops at 200 from fade 8 on. At fade 4 it is 100,
        // with the edges at left + 50 and left + 150: both move outwards by the same amount, so
        // the centre must be the same at all levels.
        int fade;
        float width;
    } cases[] = {{0, 0.0f}, {4, 100.0f}, {8, 200.0f}, {12, 200.0f}, {16, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("fade " + std::to_string(c.fade));
        float l = 0.0f, r = 0.0f;
        DialogWindow_FrameEdges(d, c.fade, &l, &r);
        EXPECT_FLOAT_EQ(r - l, c.width);
        EXPECT_FLOAT_EQ((l + r) / 2.0f, centre);
    }
    Task_Delete(task);
}

// The popup starts on items[1], the last of two. With the swap, Left acts as Up and goes from 1 to
// 0, and Right acts as Down and wraps from 1 to 0. Since both end on item 0, the cases without the
// swap are needed to show that Left alone would stay on 1 and Down would move.
TEST_F(DialogWindowTest, SwapKeysMakeDownActAsRightAndLeftAsUpWhileItIsThePopup) {
    struct Case {
        int swapKeys;
        int32_t key;
        int activeAfter;  // index of the active item after the key (the popup starts on its last item)
    } cases[] = {
        {1, KEYCHAR_DOWN, 1},   // Right: handed to the item, the selection stays
        {1, KEYCHAR_LEFT, 0},   // Up: the previous item
        {1, KEYCHAR_RIGHT, 0},  // Down: the next item, wrapping to the first
        {0, KEYCHAR_DOWN, 0},   // no swap: Down wraps to the first
        {0, KEYCHAR_LEFT, 1},   // no swap: Left stays with the item
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("swap " + std::to_string(c.swapKeys) + " key " + std::to_string(c.key));
        MenuManager* m = LoadWithDialog(c.swapKeys);
        ASSERT_NE(m, nullptr);
        Settle();
        // Evaluating the expression asks for the popup, the step lets the manager act on it, and
        // Settle runs until the fade is over. A key pushed earlier could arrive before the popup's
        // items are in place.
        Script_EvalIntText("MenuManager_ActivatePopupScreen(920)");
        Step();
        Settle();
        // These are preconditions for the key: with another popup, item count or starting item,
        // the expected indices would mean nothing, so the test stops here.
        ASSERT_EQ(m->popup, LevelQTaskID_GetTask(920));
        ASSERT_EQ(m->itemCount, 2);
        ASSERT_EQ(m->activeItem, m->items[1]);
        Keyboard_PushChar(c.key);
        Step();
        EXPECT_EQ(m->activeItem, m->items[c.activeAfter]);
        EXPECT_TRUE(m->items[c.activeAfter]->highlighted);
        // The fixture is rebuilt by hand so that the next case can load tasks 900 and 920 again.
        // The order matters: the loop must end with SetUp, because the framework calls TearDown
        // once more after the test body.
        TearDown();
        SetUp();
    }
}

TEST_F(DialogWindowTest, DrawsAtEveryFadeLevelWithoutAFault) {
    MenuManager* m = LoadWithDialog(1);
    ASSERT_NE(m, nullptr);
    Settle();
    Script_EvalIntText("MenuManager_ActivatePopupScreen(920)");
    // Single steps replace Settle here so that the popup is drawn while it is still fading in.
    // Pixels are not compared; the test passes if drawing completes and the dialog is still the
    // popup.
    for (int i = 0; i < 14; i++) {
        Step();  // popup fade-in: drawn fade levels 0 to 16
    }
    EXPECT_EQ(m->popup, LevelQTaskID_GetTask(920));
}

// ---------------------------------------------------------------------------
// SlotCategory

namespace {

struct Collected {
    std::string text;
    // The id starts at -2 because -1 is a real result, given for empty and out-of-range slots. A
    // value of -2 therefore means that Collect was not called.
    int32_t id = -2;
    int calls = 0;
};

// The context is the Collected passed in the collector. The text is copied into a string, so it
// can be checked after the formatter's buffer is gone.
void Collect(void* context, const char* text, int32_t id) {
    Collected* c = static_cast<Collected*>(context);
    c->text = text;
    c->id = id;
    c->calls++;
}

// The enabled test receives a slot value and no context, so its calls are counted in a global. A
// test that checks the count must set it to 0 first.
int enabledCalls = 0;
int EvenEnabled(int32_t value) {
    enabledCalls++;
    return value % 2 == 0;
}

// SlotText has no context either and reads its line from this shared string. A test that changes
// it puts the usual text back for those that follow.
std::string slotText = "Bridge at dawn";
void SlotText(int32_t, char text[SLOTCATEGORY_TEXT_SIZE]) {
    std::snprintf(text, SLOTCATEGORY_TEXT_SIZE, "%s", slotText.c_str());
}

// The body is empty because the tests just compare the callback's address.
void Clicked(QTask*, SlotCategory*, int32_t*, int32_t) {}

}  // namespace

class SlotCategoryTest : public MenuTest {
protected:
    SlotCategory* NewCategory(const char* name = "Saves") {
        SlotCategoryCreateData data{};
        std::snprintf(data.name, sizeof(data.name), "%s", name);
        data.key = 7;
        data.click = Clicked;
        data.enabled = EvenEnabled;
        data.text = SlotText;
        return SlotCategory_New(&data, parent);
    }
    // FormatSlot as the collecting menu text receives it.
    Collected Format(SlotCategory* c, int index) {
        Collected got;
        // The collector is a local that is reached indirectly, as SlotCategory_FormatSlot takes no
        // collector of its own. The formatting must therefore lie between begin and end, and the
        // end must come before this function returns.
        MenuTextCollector collector{Collect, &got, nullptr};
        MenuText_BeginCollect(&collector);
        SlotCategory_FormatSlot(c, index);
        MenuText_EndCollect(&collector);
        return got;
    }
};

TEST_F(SlotCategoryTest, ANewCategoryIsEmptyAndNeverAsksTheEnabledTest) {
    SlotCategory* c = NewCategory();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->key, 7);
    EXPECT_STREQ(c->name, "Saves");
    EXPECT_EQ(SlotCategory_GetClickCallback(c), &Clicked);
    enabledCalls = 0;
    EXPECT_EQ(SlotCategory_IsEmpty(c), 1);
    for (int i = 0; i < SLOTCATEGORY_SLOTS; i++) {
        EXPECT_EQ(SlotCategory_IsSlotEmpty(c, i), 1);
        EXPECT_EQ(SlotCategory_IsSlotEnabled(c, i), 0);
        EXPECT_EQ(SlotCategory_GetSlot(c, i), nullptr);
    }
    // Emptiness is decided before the callback is asked: the loop queries the enabled state of all
    // the slots, yet the count stays 0. A callback thus need not handle the value of an empty
    // slot.
    EXPECT_EQ(enabledCalls, 0);
}

TEST_F(SlotCategoryTest, FilledSlotsAskTheEnabledTestWithTheirValue) {
    SlotCategory* c = NewCategory();
    const int32_t even = 12, odd = 13;
    SlotCategory_SetSlot(c, 2, &even);
    SlotCategory_SetSlot(c, 9, &odd);
    enabledCalls = 0;
    EXPECT_EQ(SlotCategory_IsEmpty(c), 0);
    EXPECT_EQ(SlotCategory_IsSlotEnabled(c, 2), 1);
    EXPECT_EQ(SlotCategory_IsSlotEnabled(c, 9), 0);
    // One call for each of the two enabled queries: 12 is even and gives 1, 13 is odd and gives 0.
    // SlotCategory_IsEmpty adds none.
    EXPECT_EQ(enabledCalls, 2);
    ASSERT_NE(SlotCategory_GetSlot(c, 2), nullptr);
    EXPECT_EQ(*SlotCategory_GetSlot(c, 2), 12);
    EXPECT_EQ(SlotCategory_IsSlotEmpty(c, 9), 0);
    // Writing -1 empties a slot again, so -1 cannot be used as the value of a filled one.
    const int32_t empty = -1;
    SlotCategory_SetSlot(c, 9, &empty);
    EXPECT_EQ(SlotCategory_IsSlotEmpty(c, 9), 1);
}

TEST_F(SlotCategoryTest, ANameLongerThanItsFieldIsCut) {
    SlotCategory* c = NewCategory("A category name well over thirty-one characters");
    // One byte of the field is kept for the terminator: a size of 32 leaves 31 characters of the
    // name.
    EXPECT_EQ(std::strlen(c->name), static_cast<size_t>(SLOTCATEGORY_NAME_SIZE - 1));
    EXPECT_EQ(std::string(c->name), std::string("A category name well over thirty-one characters").substr(0, 31));
}

TEST_F(SlotCategoryTest, FormatSlotGivesTheCollectingTextItsLineAndValue) {
    SlotCategory* c = NewCategory();
    const int32_t value = 42;
    SlotCategory_SetSlot(c, 3, &value);
    slotText = "Bridge at dawn";
    struct Case {
        int index;
        const char* line;
        int32_t id;
    } cases[] = {
        {3, "3. Bridge at dawn", 42},
        {10, "Out of range:10", -1},
        {-1, "Out of range:-1", -1},
        {4, "----EMPTY----", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.index);
        Collected got = Format(c, k.index);
        EXPECT_EQ(got.calls, 1);
        EXPECT_EQ(got.text, k.line);
        EXPECT_EQ(got.id, k.id);
    }
}

TEST_F(SlotCategoryTest, LinesAreCutTo59Characters) {
    SlotCategory* c = NewCategory();
    const int32_t value = 8;
    SlotCategory_SetSlot(c, 3, &value);
    slotText = std::string(70, 'x');  // the callback's own buffer holds 59 of them
    Collected got = Format(c, 3);
    ASSERT_EQ(got.text.size(), static_cast<size_t>(SLOTCATEGORY_LINE_LENGTH));
    // The limit of 59 counts the prefix too: "3. " takes 3 characters, which leaves 56 of the x's.
    // The id is passed separately and is not affected by the cut.
    EXPECT_EQ(got.text, "3. " + std::string(56, 'x'));
    EXPECT_EQ(got.id, 8);
    slotText = "Bridge at dawn";
}

TEST_F(SlotCategoryTest, FormatSlotOutsideACollectExpressionDoesNothing) {
    SlotCategory* c = NewCategory();
    Collected got;
    MenuTextCollector collector{Collect, &got, nullptr};
    // A collector is attached and detached again before the call, so a count of 0 shows that
    // MenuText_EndCollect really ends the collecting and the formatter no longer reaches the old
    // collector.
    MenuText_BeginCollect(&collector);
    MenuText_EndCollect(&collector);
    SlotCategory_FormatSlot(c, 3);
    EXPECT_EQ(got.calls, 0);
}

// ---------------------------------------------------------------------------
// MenuButton

TEST_F(DialogWindowTest, AButtonWithoutASpriteTakesNoRoomAndHasNoActionOfItsOwn) {
    // The fixture is used just for its parent task; no menu is loaded, which is why the button has
    // no manager. It starts at 320, 240, the middle of the 640 by 480 page.
    MenuButton* b = MenuButton_New(parent);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->window.x, 320);
    EXPECT_EQ(b->window.y, 240);
    EXPECT_EQ(b->window.manager, nullptr);
    int32_t loaded = 1;
    // The update event is sent by hand with a pointer to an int, as no menu load does it here.
    // With no sprite to measure, both sizes become 0.
    Task_SendEvent(&b->window.task, Param_GetUpdateInternalDataEvent(), &loaded);
    EXPECT_EQ(b->sprite, nullptr);
    EXPECT_EQ(b->window.width, 0);
    EXPECT_EQ(b->window.height, 0);
    // Without a manager the mouse test does nothing: no flag is set by a run.
    Task_SendEventNoArg(&b->window.task, QTASK_EVENT_RUN);
    EXPECT_EQ(b->window.hovered, 0);
    EXPECT_EQ(b->window.clicked, 0);
}
