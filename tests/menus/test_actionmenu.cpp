// The action menu: how offers become the ordered row (the selected one
// first), withdrawal, rotation, the hold counter, the six slots, and the
// icon the menu draws for a known object type.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/qtask.h"
#include "menu_test.h"
#include "menus/actionmenu.h"
#include "menus/statusscreen.h"
#include "objects/levelobjects.h"
#include "render/display.h"

namespace {

class ActionMenuTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        menuTask = ActionMenuScreen_New(parent);
        ASSERT_NE(menuTask, nullptr);
        menu = reinterpret_cast<ActionMenuScreen*>(menuTask);
        ASSERT_EQ(ActionMenu_GetCurrent(), menu);
        for (int i = 0; i < 7; i++) objects.push_back(Task_Create(QTask_GetTypeID(), parent, nullptr));
    }
    // One step: the given objects offer (action 0) in this order, then the update.
    void Step(const std::vector<int>& offering) {
        for (int index : offering) ActionMenu_SetAction(menu, objects[size_t(index)], nullptr, 0);
        ActionMenu_Update(menu);
    }
    // The row as object indices, the selected first.
    std::vector<int> Row() {
        QTask* row[ACTIONMENU_SLOTS] = {};
        const int32_t n = ActionMenu_GetOrder(menu, row, nullptr, ACTIONMENU_SLOTS);
        std::vector<int> out;
        for (int32_t i = 0; i < n; i++) {
            int found = -1;
            for (size_t k = 0; k < objects.size(); k++) {
                if (objects[k] == row[i]) found = int(k);
            }
            out.push_back(found);
        }
        return out;
    }
    QTask* menuTask = nullptr;
    ActionMenuScreen* menu = nullptr;
    std::vector<QTask*> objects;
};

// A, B, C are objects 0, 1, 2.
TEST_F(ActionMenuTest, OffersBecomeTheRowAndTheFirstStaysSelected) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> steps;  // the offers of each step
        int rotate;                            // requested before the last step
        std::vector<int> row;
    };
    const Case cases[] = {
        {"A, B", {{0, 1}}, 0, {0, 1}},
        {"A, B then A, B, C", {{0, 1}, {0, 1, 2}}, 0, {0, 1, 2}},
        {"C offered before A keeps A first", {{0, 1}, {2, 1, 0}}, 0, {0, 1, 2}},
        {"A withdrawn", {{0, 1, 2}, {0, 1, 2}, {1, 2}}, 0, {1, 2}},
        {"rotation 3 turns one place", {{0, 1, 2}, {0, 1, 2}}, 3, {1, 2, 0}},
        {"rotation -1 turns back one place", {{0, 1, 2}, {0, 1, 2}}, -1, {2, 0, 1}},
        {"nothing offered empties the row", {{0, 1}, {}}, 0, {}},
        {"seventh offer ignored", {{0, 1, 2, 3, 4, 5, 6}}, 0, {0, 1, 2, 3, 4, 5}},
        {"a full menu frees a slot only at the update", {{0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}, 0, {1, 2, 3, 4, 5}},
        {"the freed slot takes the next offer",
         {{0, 1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}}, 0, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionMenu_Clear(menu);
        for (size_t s = 0; s < c.steps.size(); s++) {
            if (s + 1 == c.steps.size() && c.rotate != 0) ActionMenu_RequestRotate(menu, c.rotate);
            Step(c.steps[s]);
        }
        EXPECT_EQ(Row(), c.row);
        for (size_t k = 0; k < objects.size(); k++) {
            const bool selected = !c.row.empty() && c.row.front() == int(k);
            EXPECT_EQ(ActionMenu_IsSelected(menu, objects[k], 0), selected ? 1 : 0) << "object " << k;
        }
    }
}

TEST_F(ActionMenuTest, AnOfferIsOneEntryPerObjectAndActionAndOnlyTheSelectedActionCounts) {
    ActionMenu_SetAction(menu, objects[0], nullptr, 4);
    ActionMenu_SetAction(menu, objects[0], nullptr, 4);
    ActionMenu_SetAction(menu, objects[0], nullptr, 7);
    // Before the update the offers are slots, not yet a row.
    QTask* object = nullptr;
    int32_t action = -1;
    EXPECT_EQ(ActionMenu_GetSlot(1, menu, &object, nullptr, &action), 1);
    EXPECT_EQ(object, objects[0]);
    EXPECT_EQ(action, 7);
    EXPECT_EQ(ActionMenu_GetSlot(2, menu, &object, nullptr, &action), 0);
    EXPECT_EQ(ActionMenu_IsSelected(menu, objects[0], 4), 0);
    ActionMenu_Update(menu);
    EXPECT_EQ(Row().size(), 2u);
    EXPECT_EQ(ActionMenu_IsSelected(menu, objects[0], 4), 1);
    EXPECT_EQ(ActionMenu_IsSelected(menu, objects[0], 7), 0);
    // After the update no slot reads as offered until the next offers.
    EXPECT_EQ(ActionMenu_GetSlot(0, menu, &object, nullptr, &action), 0);
}

TEST_F(ActionMenuTest, HoldHidesTheRowForThatManyUpdates) {
    Step({0, 1});
    ActionMenu_SetHold(menu, 5);
    for (int update = 1; update <= 5; update++) {
        ActionMenu_Draw(menu);
        EXPECT_EQ(menu->drawnEntries, 0) << "before update " << update;
        EXPECT_EQ(ActionMenu_IsSelected(menu, objects[0], 0), 0) << "before update " << update;
        Step({0, 1});
    }
    ActionMenu_Draw(menu);
    EXPECT_EQ(menu->drawnEntries, 2);
    EXPECT_EQ(ActionMenu_IsSelected(menu, objects[0], 0), 1);
}

TEST_F(ActionMenuTest, ADeletedObjectDrawsNothingAndItsSlotIsReused) {
    Step({0, 1});
    Task_Delete(objects[0]);
    QTask* gone = objects[0];
    objects[0] = nullptr;
    // Its entry is still in the row until the next update, drawn as nothing.
    ActionMenu_Draw(menu);
    EXPECT_EQ(menu->drawnEntries, 2);
    ActionMenu_SetAction(menu, objects[2], nullptr, 0);
    QTask* object = nullptr;
    EXPECT_EQ(ActionMenu_GetSlot(0, menu, &object, nullptr, nullptr), 1);
    EXPECT_EQ(object, objects[2]);
    (void)gone;
}

TEST_F(ActionMenuTest, ClearEmptiesTheRowAndTheSlots) {
    Step({0, 1, 2});
    ActionMenu_SetHold(menu, 3);
    ActionMenu_RequestRotate(menu, 1);
    ActionMenu_Clear(menu);
    EXPECT_TRUE(Row().empty());
    EXPECT_EQ(menu->hold, 0);
    EXPECT_EQ(menu->rotateRequest, 0);
    for (const ActionMenuEntry& slot : menu->slots) {
        EXPECT_EQ(slot.object, nullptr);
        EXPECT_EQ(slot.drawer, nullptr);
    }
}

TEST_F(ActionMenuTest, ThePulseRunsFromMinusEightToEight) {
    std::vector<int32_t> seen;
    for (int i = 0; i < 17; i++) {
        Task_SendEventNoArg(menuTask, QTASK_EVENT_RUN);
        seen.push_back(ActionMenu_GetPulse());
    }
    // Seventeen steps make one round: every value from -8 to 8 once.
    std::vector<int32_t> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    for (int32_t v = -8; v <= 8; v++) EXPECT_EQ(sorted[size_t(v + 8)], v);
}

// The icon drawn for a cabinet's offer: the search-cabinet sprite of the
// HUD's folder. The menu of a status screen draws the status screen's own
// sprite (one load of the 21 action sprites, not a second one beside it);
// a menu outside a status screen has no icons at all.
TEST_F(ActionMenuTest, ACabinetOfferDrawsTheStatusScreensSearchCabinetIcon) {
    if (!tv::MenuDisplayReady()) GTEST_SKIP() << "no display";
    ASSERT_NE(Cabinet_Type, QTASK_TYPE_UNDEFINED);
    EXPECT_EQ(ActionMenu_GetActionSprite(ACTIONICON_SEARCH_CABINET), nullptr) << "a menu outside a status screen";
    std::filesystem::create_directories("screens/game");
    std::filesystem::copy(std::filesystem::path(TV_SOURCE_DIR) / "data/screens/game/status", "screens/game/status",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    Task_Delete(menuTask);
    QTask* hud = StatusScreen_New(parent);
    ASSERT_NE(hud, nullptr);
    menu = ActionMenu_GetCurrent();
    ASSERT_NE(menu, nullptr);
    menuTask = &menu->task;
    EXPECT_EQ(menuTask->parent, hud);
    for (int32_t i = 0; i < ACTIONMENU_ICON_COUNT; i++) {
        EXPECT_EQ(ActionMenu_GetActionSprite(i), StatusScreen_GetActionSprite(i)) << "icon " << i;
    }
    ASSERT_NE(StatusScreen_GetActionSprite(ACTIONICON_SEARCH_CABINET), nullptr);
    QTask* cabinet = Task_Create(Cabinet_Type, parent, nullptr);
    ASSERT_NE(cabinet, nullptr);
    ActionMenu_SetAction(menu, cabinet, nullptr, 0);
    ActionMenu_Update(menu);
    ActionMenu_Draw(menu);
    EXPECT_EQ(ActionMenu_GetLastDrawnIcon(), StatusScreen_GetActionSprite(ACTIONICON_SEARCH_CABINET));
    const char* drawn = ActionMenu_GetIconName(ActionMenu_GetLastDrawnIcon());
    ASSERT_NE(drawn, nullptr);
    EXPECT_STREQ(drawn, "STATUSSCREEN:action_searchcab.spr");
    // A plain object has no icon of its own: nothing is drawn for it.
    ActionMenu_Clear(menu);
    ActionMenu_SetAction(menu, objects[0], nullptr, 0);
    ActionMenu_Update(menu);
    ActionMenu_Draw(menu);
    EXPECT_EQ(menu->drawnEntries, 1);
    Task_Delete(hud);
    menuTask = nullptr;
    menu = nullptr;
    EXPECT_EQ(ActionMenu_GetLastDrawnIcon(), nullptr);
    std::filesystem::remove_all("screens/game/status");
}

// What a drawer task was asked to draw.
struct ActionMenuDrawn {
    QTask* item;
    float x, y;
};
std::vector<ActionMenuDrawn>& ActionMenu_DrawnLog() {
    static std::vector<ActionMenuDrawn> log;
    return log;
}
void ActionMenuTest_Drawer(QTask*, void* data) {
    ActionItemDrawRecord* record = static_cast<ActionItemDrawRecord*>(data);
    ActionMenu_DrawnLog().push_back({record->item, record->x, record->y});
    record->height = 32.0f;
}

// Each entry goes to its drawer from x 175 in steps of 64, 90 pixels above
// the bottom of the display, the selected one first.
TEST_F(ActionMenuTest, EntriesGoToTheirDrawersAlongTheBottomRow) {
    uint16_t type = TaskType_Create(0, sizeof(QTask), "ActionMenuTestDrawer", QTask_GetTypeID());
    TaskType_SetHandler(type, DrawActionItem_Event, ActionMenuTest_Drawer);
    QTask* drawer = Task_Create(type, parent, nullptr);
    ActionMenu_DrawnLog().clear();
    for (int k : {0, 1, 2}) ActionMenu_SetAction(menu, objects[size_t(k)], drawer, 0);
    ActionMenu_Update(menu);
    ActionMenu_Draw(menu);
    DisplayMode* mode = Display_GetMode();
    const float bottom = float(mode != nullptr ? mode->height : 480) - 90.0f;
    ASSERT_EQ(ActionMenu_DrawnLog().size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(ActionMenu_DrawnLog()[i].item, objects[i]);
        EXPECT_EQ(ActionMenu_DrawnLog()[i].x, 175.0f + 64.0f * float(i));
        EXPECT_EQ(ActionMenu_DrawnLog()[i].y, bottom);
    }
    // Entries whose drawer is gone draw nothing.
    Task_Delete(drawer);
    ActionMenu_DrawnLog().clear();
    ActionMenu_Draw(menu);
    EXPECT_EQ(menu->drawnEntries, 0);
    EXPECT_TRUE(ActionMenu_DrawnLog().empty());
    TaskType_Delete(type);
}

}  // namespace
