// Menu items: moving the activation between neighbours, the hit boxes of
// the MenuItemTask and the illegal direction.
#include <gtest/gtest.h>

#include <vector>

#include "engine_test.h"
#include "menu_test.h"
#include "menus/menuitem.h"

namespace {

// An item that registers one hit box of its own.
struct BoxItem {
    // The base must stay the first member: a task pointer is cast straight to BoxItem, and
    // MenuItem's own code works on the same memory.
    MenuItem base;
    MenuHitBox box;
};

uint16_t boxItemType = QTASK_TYPE_UNDEFINED;

// Puts the item's box into the list that arrives as data and points the box back at its item. The
// list node lies inside the item, so the entry is valid only while the item lives.
void BoxItem_RegisterHitbox(QTask* task, void* data) {
    BoxItem* item = reinterpret_cast<BoxItem*>(task);
    item->box.item = task;
    List_AddTail(&item->box.node, static_cast<ListHeader*>(data));
}

// up and down hold the ids of the neighbours, not indexes into the items; 0 means no neighbour on
// that side.
struct ItemSpec {
    int32_t id, up, down;
    bool disabled;
};

class MenuItemTest : public MenuTest {
protected:
    // The base SetUp goes first, since the menu is created under its parent. The type is created
    // with the size of BoxItem, which leaves room for the box behind the MenuItem part.
    void SetUp() override {
        MenuTest::SetUp();
        boxItemType = TaskType_Create(0, sizeof(BoxItem), "TestBoxItem", MenuItem_GetTypeID());
        TaskType_SetHandler(boxItemType, MenuItem_GetRegisterHitboxEvent(), BoxItem_RegisterHitbox);
        menu = Task_Create(QTask_GetTypeID(), parent, nullptr);
    }
    void TearDown() override {
        MenuTest::TearDown();
        TaskType_DeleteAndClear(&boxItemType);
    }
    MenuItem* Add(QTask* owner, const ItemSpec& spec) {
        MenuItem* item = reinterpret_cast<MenuItem*>(Task_Create(MenuItem_GetTypeID(), owner, nullptr));
        item->item.id = spec.id;
        item->item.up = spec.up;
        item->item.down = spec.down;
        item->item.disabled = spec.disabled;
        return item;
    }
    void Build(const std::vector<ItemSpec>& specs) {
        for (const ItemSpec& spec : specs) {
            items.push_back(Add(menu, spec));
        }
    }
    // The pass after an activation that makes the pending item active.
    void Update() { Task_SendEventToChildren(menu, MenuItem_GetUpdateActiveEvent(), nullptr); }
    // Gives 0 when no item is active, so the items built here need ids other than 0.
    int ActiveId() {
        MenuItem* active = MenuItem_FindActive(menu);
        return active != nullptr ? active->item.id : 0;
    }
    QTask* menu = nullptr;
    std::vector<MenuItem*> items;
};

}  // namespace

TEST_F(MenuItemTest, DownOverDisabledItemsLandsOnTheFirstEnabledOne) {
    Build({{1, 0, 2, false}, {2, 1, 3, true}, {3, 2, 4, true}, {4, 3, 0, false}});
    items[0]->item.active = 1;
    // The walk follows down from item 1 over the disabled 2 and 3 to 4. The result 1 only says
    // that a target was found; item 4 becomes active in Update.
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, menu), 1);
    Update();
    EXPECT_EQ(ActiveId(), 4);
    EXPECT_FALSE(items[0]->item.active);
}

TEST_F(MenuItemTest, AChainEndingInNothingLeavesTheActivation) {
    Build({{1, 0, 2, false}, {2, 1, 0, true}});
    items[0]->item.active = 1;
    // Item 2 is disabled and its down is 0, so the walk runs out without a target and gives 0.
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, menu), 0);
    Update();
    EXPECT_EQ(ActiveId(), 1);
}

TEST_F(MenuItemTest, ARingOfDisabledNeighboursEndsTheMove) {
    // The map computer disables all its tabs while dragging: a ring.
    Build({{1, 3, 2, false}, {2, 1, 3, true}, {3, 2, 2, true}});
    // From item 1 the walk goes 2, 3, 2, 3 and never meets item 1 again, so a stop on reaching the
    // start would not be enough to end it.
    items[0]->item.active = 1;
    EXPECT_EQ(MenuItem_Move(MENUITEM_DOWN, menu), 0);
    items[0]->item.disabled = 1;
    items[0]->item.down = 2;
    // Upwards the ring runs through the start itself: 3, 2, 1, all disabled by now.
    EXPECT_EQ(MenuItem_Move(MENUITEM_UP, menu), 0);
}

TEST_F(MenuItemTest, WithNoActiveItemAnyDirectionActivatesTheFirst) {
    for (int32_t direction : {MENUITEM_UP, MENUITEM_DOWN, MENUITEM_LEFT, MENUITEM_RIGHT}) {
        SCOPED_TRACE(direction);
        // Each direction needs a menu with no active item. The old pointers in items go as well,
        // since their tasks are deleted.
        Task_DeleteChildren(menu);
        items.clear();
        Build({{5, 0, 6, false}, {6, 5, 0, false}});
        EXPECT_EQ(MenuItem_Move(direction, menu), 1);
        Update();
        EXPECT_EQ(ActiveId(), 5);
    }
}

TEST_F(MenuItemTest, AnIdActivatesThatItemUnlessDisabled) {
    Build({{1, 0, 0, false}, {2, 0, 0, false}, {3, 0, 0, true}});
    EXPECT_EQ(MenuItem_Move(2, menu), 1);
    Update();
    EXPECT_EQ(ActiveId(), 2);
    // A disabled item and an id that no item has are refused alike: the result is 0 and item 2
    // stays active.
    EXPECT_EQ(MenuItem_Move(3, menu), 0);
    EXPECT_EQ(MenuItem_Move(9, menu), 0);
    Update();
    EXPECT_EQ(ActiveId(), 2);
}

TEST_F(MenuItemTest, AnIllegalDirectionIsFatal) {
    Build({{1, 0, 0, false}});
    for (int32_t direction : {-5, -6, -100}) {
        EXPECT_FATAL(MenuItem_Move(direction, menu), "MenuItem_Move() called with illegal direction parameter.");
    }
}

TEST_F(MenuItemTest, ADirectionBitInTheRecordMovesTheActivation) {
    Build({{1, 0, 2, false}, {2, 1, 0, false}});
    items[0]->item.active = 1;
    MenuActivation record{1, 0, 0, 0, 0, 2, 2};
    Task_SendEvent(&items[0]->task, MenuItem_GetActivateEvent(), &record);
    Update();
    EXPECT_EQ(ActiveId(), 2);
}

// Hit boxes: both edges count, after truncating the box to whole units.
TEST_F(MenuItemTest, HitBoxEdgesAreInclusiveAfterTruncation) {
    struct Point {
        int x, y;
        bool inside;
    };
    // The right edge is the truncated sum, 10.7 + 5.5 = 16.2, so 16. Truncating the parts first
    // would give 10 + 5 = 15, and the point 16,24 would miss.
    const Point points[] = {{10, 20, true}, {16, 24, true}, {13, 22, true}, {17, 22, false},
                            {9, 22, false}, {13, 19, false}, {13, 25, false}};
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        // A new root and item for each point, so that no activation carries over from the point
        // before.
        MenuItemTask* root = MenuItemTask_New(parent);
        BoxItem* item = reinterpret_cast<BoxItem*>(Task_Create(boxItemType, &root->task, nullptr));
        item->base.item.id = 7;
        item->box.x = 10.7f;
        item->box.y = 20.2f;
        item->box.width = 5.5f;   // right edge 16.2: 16 after truncation
        item->box.height = 3.9f;  // bottom edge 24.1: 24
        MenuItemInput start{0, 0, 0};
        MenuItemTask_SendInput(root, &start);
        MenuItemInput at{p.x, p.y, 0};
        MenuItemTask_SendInput(root, &at);
        Task_SendEventNoArg(&root->task, QTASK_EVENT_RUN);
        MenuItemTask_SendInput(root, &at);
        Task_SendEventNoArg(&root->task, QTASK_EVENT_RUN);
        EXPECT_EQ(item->base.item.active != 0, p.inside);
        Task_Delete(&root->task);
    }
}

TEST_F(MenuItemTest, MovingOffEveryHitBoxDeactivatesTheItems) {
    MenuItemTask* root = MenuItemTask_New(parent);
    BoxItem* item = reinterpret_cast<BoxItem*>(Task_Create(boxItemType, &root->task, nullptr));
    item->base.item.id = 3;
    // The list links and the item pointer start as null; BoxItem_RegisterHitbox fills them in when
    // the box is registered.
    item->box = MenuHitBox{{nullptr, nullptr}, 0.0f, 0.0f, 10.0f, 10.0f, nullptr};
    MenuItemInput in{5, 5, 0};
    MenuItemTask_SendInput(root, &in);
    Task_SendEventNoArg(&root->task, QTASK_EVENT_RUN);
    MenuItemTask_SendInput(root, &in);
    Task_SendEventNoArg(&root->task, QTASK_EVENT_RUN);
    // Without an active item at this stage, the last check would pass without showing a
    // deactivation.
    ASSERT_TRUE(item->base.item.active);
    MenuItemInput away{50, 50, 0};
    MenuItemTask_SendInput(root, &away);
    Task_SendEventNoArg(&root->task, QTASK_EVENT_RUN);
    EXPECT_FALSE(item->base.item.active);
}
