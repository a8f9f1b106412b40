// The status line a pickup asks for: until the status display is built, the
// message goes to the debug console's log as one line naming its text,
// sprite, sound and whether the text is language keys.
#include "pickup_test_support.h"

#include <string>

#include "game/pending.h"
#include "script/debugconsole.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"

namespace {

class PickupStatusTest : public ptest::PickupTest {
protected:
    std::string console;
    void SetUp() override {
        ptest::PickupTest::SetUp();
        DebugConsole_SetOutputCallback(
            [](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &console);
    }
    void TearDown() override {
        DebugConsole_ClearOutputCallback();
        ptest::PickupTest::TearDown();
    }
};

// A taken ammunition box logs "PICKEDUPAMMO" with the ammunition sprite, once.
TEST_F(PickupStatusTest, TakenAmmunitionBoxLogsItsMessageOnce) {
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
    console.clear();
    Task_SendEvent(task, Pickup_Event, &query);
    Task_SendEvent(task, Pickup_Event, &query);
    EXPECT_EQ(console, "StatusMessage PICKEDUPAMMO sprite STATUSSCREEN:ammo.spr sound - keys 1\n");
    Task_Delete(task);
}

// Missing parts read "-"; a message is never made yet.
TEST_F(PickupStatusTest, MessageWithoutSpriteOrSoundLogsDashes) {
    console.clear();
    EXPECT_EQ(StatusMessage_New(nullptr, "Game saved", nullptr, "", 0), nullptr);
    EXPECT_EQ(StatusMessage_New(nullptr, nullptr, nullptr, nullptr, 5), nullptr);
    EXPECT_EQ(console, "StatusMessage Game saved sprite - sound - keys 0\nStatusMessage - sprite - sound - keys 1\n");
}

}  // namespace
