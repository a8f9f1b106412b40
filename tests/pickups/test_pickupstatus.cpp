// The status line a pickup asks for: a status message under the level
// naming its text, sprite and whether the text is language keys.
#include "pickup_test_support.h"

#include <cstring>
#include <string>

#include "core/qtask_core.h"
#include "game/gamestate.h"
#include "game/statusmessage.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

namespace {

class PickupStatusTest : public ptest::PickupTest {
protected:
    // The status messages under the level, in order.
    std::vector<StatusMessage*> Messages() {
        std::vector<StatusMessage*> out;
        for (QTask* t = Task_GetFirstChild(Level_GetCurrent()); t != nullptr; t = Task_GetNextSibling(t)) {
            if (TaskType_IsA(t->type, StatusMessage_Type)) out.push_back(reinterpret_cast<StatusMessage*>(t));
        }
        return out;
    }
};

// A taken ammunition box shows "PICKEDUPAMMO" with the ammunition sprite, once.
TEST_F(PickupStatusTest, TakenAmmunitionBoxShowsItsMessageOnce) {
    ASSERT_NE(Level_GetCurrent(), nullptr);
    Game_SetMode(0);
    for (StatusMessage* m : Messages()) Task_Delete(&m->task);
    Human* h = MakeHuman();
    h->isInWorld = 1;
    WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_RIFLE", 0);
    QTask* task = Task_Create(AmmoPickup_Type, level_, nullptr);
    AmmoPickup* box = reinterpret_cast<AmmoPickup*>(task);
    std::snprintf(box->idText, sizeof(box->idText), "%s", "AMMO_ID_556X45");
    box->ammo = 30;
    box->position = Vec3d{0.0, 0.0, 10000.0};
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    PickupQuery query{};
    query.picker = TaskOf(h);
    query.position = Vec3d{0.0, 0.0, 10000.0};
    Task_SendEvent(task, Pickup_Event, &query);
    Task_SendEvent(task, Pickup_Event, &query);
    const std::vector<StatusMessage*> messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0]->text, "PICKEDUPAMMO");
    EXPECT_STREQ(messages[0]->sprite, "STATUSSCREEN:ammo.spr");
    EXPECT_EQ(messages[0]->keys, 1);
    EXPECT_EQ(messages[0]->isForceSend, 1);
    EXPECT_EQ(messages[0]->isSendOnce, 1);
    Task_Delete(&messages[0]->task);
    Task_Delete(task);
}

// Without a parent no message is made.
TEST_F(PickupStatusTest, MessageWithoutParentIsNotMade) {
    EXPECT_EQ(StatusMessage_New(nullptr, "Game saved", nullptr, "", 0), nullptr);
    EXPECT_EQ(StatusMessage_New(nullptr, nullptr, nullptr, nullptr, 5), nullptr);
}

}  // namespace
