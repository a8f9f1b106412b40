// The held weapon put away by the weapon handler: the local player's weapon
// change sees the new weapon in hand once the handler drew it, and starts
// again from putting away when the handler empties his hands; a thermal
// sight put away that way turns the infrared view off.
#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/playeraction.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/zoomoverlay.h"

namespace {

class WeaponPutAwayTest : public htest::PlayerTest {
protected:
    void TearDown() override {
        InfraredViewFlag = 0;
        htest::PlayerTest::TearDown();
    }
    WeaponHandler* Handler() { return H()->pWeaponHandler; }
};

TEST_F(WeaponPutAwayTest, TheChangeSeesTheDrawnWeaponAndStartsAgainWhenTheHandsAreEmptied) {
    ASSERT_EQ(HumanPlayer_GetLocal(), player_);
    WeaponHandler* handler = Handler();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_KNIFE", 1));
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_PISTOL", 1));
    WeaponHandler_Activate(handler, "WEAPON_ID_KNIFE", 0);

    // The change asked for the pistol: the handler draws it and says so.
    player_->eWeaponStatus = HPWEAPONSTATUS_TO_DRAW;
    WeaponHandler_Activate(handler, "WEAPON_ID_PISTOL", 0);
    EXPECT_EQ(player_->eWeaponStatus, HPWEAPONSTATUS_ACTIVATED);

    // Waiting for a weapon when the hands are emptied: the change starts from putting away.
    player_->eWeaponStatus = HPWEAPONSTATUS_TO_DRAW;
    WeaponHandler_Clear(handler);
    EXPECT_EQ(player_->eWeaponStatus, HPWEAPONSTATUS_NONE);
    EXPECT_EQ(handler->active, nullptr);
}

TEST_F(WeaponPutAwayTest, AThermalSightEmptiedFromTheHandsTurnsTheInfraredViewOff) {
    WeaponHandler* handler = Handler();
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_THERMICAL", 1));
    WeaponHandler_Activate(handler, "WEAPON_ID_THERMICAL", 0);
    ASSERT_NE(handler->active, nullptr);
    WeaponHandler_Fire(handler, 0);  // the sight's trigger: zoom in, infrared on
    ASSERT_EQ(InfraredViewFlag, 1);
    ASSERT_EQ(handler->infrared, 1);

    WeaponHandler_Clear(handler);  // a death or a team change empties the hands
    EXPECT_EQ(InfraredViewFlag, 0);
    EXPECT_EQ(handler->infrared, 0);
    EXPECT_EQ(handler->zoomState, 0);
}

}  // namespace
