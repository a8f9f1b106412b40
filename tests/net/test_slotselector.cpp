// The slot selector: the chosen category, slot visibility and texts, clicks,
// and the callbacks each category keeps from its creation.
#include <string>
#include <vector>

#include "menus/menutext.h"
#include "net/slotselector.h"
#include "script/script_expr.h"
#include "team_test.h"

namespace {

// Checks the slot selector through its C functions and through script expressions, with test
// callbacks that record clicks and supply slot states and texts. Fill creates or re-chooses
// category 3 with two filled slots, and most tests start from it. Clicks gather in a global list,
// because the callbacks are plain functions that receive no pointer to the fixture; SetUp empties
// it. What the selector would display is caught by Text, which collects menu text for the length
// of one call.
struct Click {
    int32_t key, value, slot;
};
std::vector<Click> clicks;
int enabledAsked = 0;

// Copies the value out of the pointer at once, so the checks do not depend on the slot keeping it
// after the click.
void RecordClick(QTask*, SlotCategory* category, int32_t* value, int32_t slot) {
    clicks.push_back({category->key, *value, slot});
}
// The limit lies between the two values Fill uses: 7 is enabled and 12 is not.
int EnabledBelowTen(int32_t value) {
    enabledAsked++;
    return value < 10 ? 1 : 0;
}
void ValueText(int32_t value, char text[SLOTCATEGORY_TEXT_SIZE]) { std::snprintf(text, SLOTCATEGORY_TEXT_SIZE, "v%d", value); }
// These two answer differently from the pair above for the same value: 1 would be enabled and read
// "v1" there, but is disabled and reads "other" here. That shows which pair a category uses.
int OtherEnabled(int32_t) { return 0; }
void OtherText(int32_t, char text[SLOTCATEGORY_TEXT_SIZE]) { std::snprintf(text, SLOTCATEGORY_TEXT_SIZE, "other"); }

// Replaces what was collected before, so a call that emits several texts leaves only the last.
void CollectText(void* context, const char* text, int32_t) { *static_cast<std::string*>(context) = text; }

class SlotSelectorTest : public teamtest::TeamFixture {
protected:
    void SetUp() override {
        // The base comes first because the selector is created under its manager_.
        TeamFixture::SetUp();
        clicks.clear();
        enabledAsked = 0;
        const SlotSelectorCreateData callbacks{RecordClick, EnabledBelowTen, ValueText};
        selector_ = SlotSelector_New(&callbacks, manager_);
    }
    // Category 3 "SMGs" with value 7 in slot 2 and value 12 in slot 4.
    SlotCategory* Fill() {
        SlotCategory* c = SlotSelector_SetCategory(3, "SMGs");
        const int32_t seven = 7, twelve = 12;
        SlotCategory_SetSlot(c, 2, &seven);
        SlotCategory_SetSlot(c, 4, &twelve);
        return c;
    }
    template <typename F>
    std::string Text(F call) {
        // Stays as it is when the call emits no text, which keeps that case apart from an empty
        // text.
        std::string got = "(none)";
        MenuTextCollector collector{CollectText, &got, nullptr};
        MenuText_BeginCollect(&collector);
        call();
        MenuText_EndCollect(&collector);
        return got;
    }
    SlotSelector* selector_ = nullptr;
};

TEST_F(SlotSelectorTest, ANewSelectorIsCurrentWithNoCategoryChosen) {
    ASSERT_NE(selector_, nullptr);
    EXPECT_EQ(SlotSelector_GetCurrent(), selector_);
    Fill();
    // Needed because Fill leaves its category chosen; the slots are filled, and only the missing
    // choice makes them invisible.
    SlotSelector_Deselect();
    EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
    for (int32_t slot : {0, 2, 4, 9}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(SlotSelector_IsSlotVisible(slot), 0);
        EXPECT_EQ(SlotSelector_IsSlotEnabled(slot), 0);
        EXPECT_EQ(Text([slot] { SlotSelector_SetSlotText(slot); }), "No active category");
    }
    EXPECT_EQ(Text([] { SlotSelector_SetSlotCategoryName(); }), "(No category selected)");
    EXPECT_EQ(Script_EvalIntText("SlotSelector_isCategorySelected()"), 0);
}

TEST_F(SlotSelectorTest, SlotsOfTheChosenCategory) {
    Fill();
    ASSERT_EQ(SlotSelector_GetActiveKey(), 3);
    struct Case {
        int32_t slot;
        int visible, enabled;
        const char* text;
    };
    // Slots 0 to 9 are in range, so an unfilled 9 reads as empty while 12 and -1 are out of range.
    // Slot 4 is visible yet disabled, since its value of 12 is not below 10.
    const Case cases[] = {
        {2, 1, 1, "2. v7"},          {4, 1, 0, "4. v12"},           {0, 0, 0, "----EMPTY----"},
        {9, 0, 0, "----EMPTY----"},  {12, 0, 0, "Out of range:12"}, {-1, 0, 0, "Out of range:-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(SlotSelector_IsSlotVisible(c.slot), c.visible);
        EXPECT_EQ(SlotSelector_IsSlotEnabled(c.slot), c.enabled);
        EXPECT_EQ(Text([&c] { SlotSelector_SetSlotText(c.slot); }), c.text);
    }
    EXPECT_EQ(Text([] { SlotSelector_SetSlotCategoryName(); }), "SMGs");
}

TEST_F(SlotSelectorTest, KeysSelectOnlyExistingCategories) {
    Fill();
    // Creating a category also chooses it, so the choice is now 5 and selecting 3 on the next line
    // is a real change.
    SlotSelector_SetCategory(5, "SHOTGUNS");
    SlotSelector_SelectCategory(3);
    EXPECT_EQ(SlotSelector_GetActiveKey(), 3);
    SlotSelector_SelectCategory(99);  // no such key: the choice stays
    EXPECT_EQ(SlotSelector_GetActiveKey(), 3);
    struct Case {
        const char* expression;
        int32_t expected;
    };
    // A key that does not exist counts as empty, just like category 5, which has no slots. A
    // second argument makes isThisCategorySelected answer 0 even for the chosen key, and 1 + 1 is
    // worked out to slot 2 first.
    const Case cases[] = {
        {"SlotSelector_isCategoryEmpty(99)", 1}, {"SlotSelector_isCategoryEmpty(5)", 1},
        {"SlotSelector_isCategoryEmpty(3)", 0},  {"SlotSelector_isThisCategorySelected(3)", 1},
        {"SlotSelector_isThisCategorySelected(5)", 0}, {"SlotSelector_isThisCategorySelected(3, 3)", 0},
        {"SlotSelector_isCategorySelected()", 1}, {"SlotSelector_isSlotVisible(1 + 1)", 1},
        {"SlotSelector_isSlotEnabled(4)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Script_EvalIntText(c.expression), c.expected) << c.expression;
    // Creating a category that exists only chooses it: no second child.
    SlotSelector_SetCategory(3, "other name");
    int children = 0;
    // Categories are child tasks of the selector, so counting its children finds a duplicate that
    // a lookup by key could miss.
    for (QTask* t = Task_GetFirstChild(&selector_->task); t != nullptr; t = Task_GetNextSibling(t)) children++;
    EXPECT_EQ(children, 2);
    EXPECT_EQ(SlotSelector_FindCategory(3)->name, std::string("SMGs"));
}

TEST_F(SlotSelectorTest, EveryClickEndsTheChoiceAndOnlyFilledSlotsCallBack) {
    struct Case {
        int32_t slot;
        bool called;
    };
    // Slot 4 is disabled and still calls back: a click depends on the slot being filled, not on
    // its being enabled.
    const Case cases[] = {{2, true}, {0, false}, {12, false}, {-3, false}, {4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Repeated in each round because the click before it ended the choice.
        Fill();
        clicks.clear();
        SlotSelector_ItemClicked(c.slot);
        EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
        // Fatal on a mismatch, since the lines below read the first click and need it to be there.
        ASSERT_EQ(clicks.size(), c.called ? 1u : 0u);
        if (c.called) {
            EXPECT_EQ(clicks[0].key, 3);
            EXPECT_EQ(clicks[0].slot, c.slot);
            EXPECT_EQ(clicks[0].value, c.slot == 2 ? 7 : 12);
        }
    }
}

TEST_F(SlotSelectorTest, ACategoryKeepsTheCallbacksOfItsCreation) {
    SlotCategory* early = Fill();
    const SlotSelectorCreateData other{nullptr, OtherEnabled, OtherText};
    // Made between the two categories: the one from Fill goes on with the first callbacks, and the
    // one created next takes these.
    SlotSelector_SetCallbacks(selector_, &other);
    SlotCategory* late = SlotSelector_SetCategory(6, "late");
    const int32_t one = 1;
    SlotCategory_SetSlot(late, 1, &one);
    EXPECT_EQ(Text([] { SlotSelector_SetSlotText(1); }), "1. other");
    EXPECT_EQ(SlotSelector_IsSlotEnabled(1), 0);
    SlotSelector_ItemClicked(1);  // no picked callback: nothing called
    EXPECT_TRUE(clicks.empty());
    SlotSelector_SelectCategory(early->key);
    EXPECT_EQ(Text([] { SlotSelector_SetSlotText(2); }), "2. v7");
    EXPECT_EQ(SlotSelector_IsSlotEnabled(2), 1);
}

TEST_F(SlotSelectorTest, NoCurrentSelectorAnswersNone) {
    Fill();
    SlotSelector_MakeCurrent(nullptr);
    EXPECT_EQ(SlotSelector_GetActiveKey(), -1);
    EXPECT_EQ(SlotSelector_SetCategory(1, "x"), nullptr);
    EXPECT_EQ(SlotSelector_IsCategoryEmpty(3), 1);
    EXPECT_EQ(Text([] { SlotSelector_SetSlotText(2); }), "No active category");
    SlotSelector_ItemClicked(2);
    EXPECT_TRUE(clicks.empty());
    // A deleted selector stops being current.
    SlotSelector_MakeCurrent(selector_);
    Task_Delete(&selector_->task);
    EXPECT_EQ(SlotSelector_GetCurrent(), nullptr);
}

}  // namespace
