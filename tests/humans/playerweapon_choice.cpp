// Tests of the player's weapon choice: slot keys and the grenade key's
// circle, the cycle list, requests naming no weapon, the binocular key, the
// drop key, and where shots leave a human whose view was never placed.
#include <cmath>
#include <limits>

#include "playeraction_test_support.h"
#include "humans/humanquery.h"
#include "humans/humanview.h"
#include "weapons/gunpickup.h"

namespace {

using htest::ActionTest;

class PlayerWeaponTest : public ActionTest {
protected:
    // The slot keys' request for the held weapon, with one key newly pressed.
    float RequestWith(int channel) {
        ClearChannels();
        Press(channel);
        HumanPlayer_RequestWeaponByCategory(player_);
        return H()->avChannel[HPACHANNEL_WEAPON_REQUEST];
    }
    // One cycle with a key newly pressed (-1: none) and a request.
    int32_t CycleWith(int channel, float request = -1.0f) {
        ClearChannels();
        if (channel >= 0) Press(channel);
        H()->avChannel[HPACHANNEL_WEAPON_REQUEST] = request;
        player_->nChangeWeaponID = -1;
        HumanPlayer_CycleWeapon(player_, 0);
        return player_->nChangeWeaponID;
    }
};

// The grenade key turns grenade -> flash -> smoke -> grenade from the held one.
TEST_F(PlayerWeaponTest, TheGrenadeKeyCyclesGrenadeFlashAndSmoke) {
    Give("WEAPON_ID_GRENADE");
    Give("WEAPON_ID_FLASHBANG");
    Give("WEAPON_ID_SMOKEGRENADE");
    Give("WEAPON_ID_RIFLE");
    const struct {
        const char* held;
        const char* chosen;
    } rows[] = {{"WEAPON_ID_RIFLE", "WEAPON_ID_GRENADE"},
                {"WEAPON_ID_GRENADE", "WEAPON_ID_FLASHBANG"},
                {"WEAPON_ID_FLASHBANG", "WEAPON_ID_SMOKEGRENADE"},
                {"WEAPON_ID_SMOKEGRENADE", "WEAPON_ID_GRENADE"}};
    for (const auto& row : rows) {
        handler_->active = WeaponHandler_FindWeapon(handler_, row.held);
        EXPECT_EQ(RequestWith(29), float(Id(row.chosen))) << row.held;
    }
}

TEST_F(PlayerWeaponTest, WithFlashGrenadesOnlyTheGrenadeKeySelectsThem) {
    Give("WEAPON_ID_PISTOL");
    Hold("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_FLASHBANG");
    EXPECT_EQ(RequestWith(29), float(Id("WEAPON_ID_FLASHBANG")));
    handler_->active = WeaponHandler_FindWeapon(handler_, "WEAPON_ID_FLASHBANG");
    EXPECT_EQ(RequestWith(29), float(Id("WEAPON_ID_FLASHBANG")));
}

TEST_F(PlayerWeaponTest, SlotKeysChooseByCategoryTheLaterKeyWinning) {
    Give("WEAPON_ID_KNIFE");
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    Give("WEAPON_ID_SHOTGUN");
    Hold("WEAPON_ID_KNIFE");
    EXPECT_EQ(RequestWith(26), float(Id("WEAPON_ID_KNIFE")));
    EXPECT_EQ(RequestWith(27), float(Id("WEAPON_ID_PISTOL")));
    // Two primaries: the key turns from the held one to the next.
    EXPECT_EQ(RequestWith(28), float(Id("WEAPON_ID_RIFLE")));
    Hold("WEAPON_ID_RIFLE");
    EXPECT_EQ(RequestWith(28), float(Id("WEAPON_ID_SHOTGUN")));
    Hold("WEAPON_ID_SHOTGUN");
    EXPECT_EQ(RequestWith(28), float(Id("WEAPON_ID_RIFLE")));
    ClearChannels();
    Press(27);
    Press(28);
    HumanPlayer_RequestWeaponByCategory(player_);
    EXPECT_EQ(H()->avChannel[HPACHANNEL_WEAPON_REQUEST], float(Id("WEAPON_ID_RIFLE")));
    // Held from the step before: not newly pressed, no request.
    ClearChannels();
    Press(27, true);
    HumanPlayer_RequestWeaponByCategory(player_);
    EXPECT_EQ(H()->avChannel[HPACHANNEL_WEAPON_REQUEST], -1.0f);
    // A category nothing carried belongs to: no request.
    EXPECT_EQ(RequestWith(30), -1.0f);
}

TEST_F(PlayerWeaponTest, NextAndPreviousFollowTheCycleList) {
    ASSERT_EQ(Script_EvalIntText(
                  "DefineHumanPlayerWeaponCycle(WEAPON_ID_KNIFE, WEAPON_ID_PISTOL, WEAPON_ID_RIFLE, WEAPON_ID_SHOTGUN)"),
              1);
    Give("WEAPON_ID_KNIFE");
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    const struct {
        const char* held;
        int channel;
        const char* chosen;
    } rows[] = {
        {"WEAPON_ID_PISTOL", HPCHANNEL_NEXT_WEAPON, "WEAPON_ID_RIFLE"},
        {"WEAPON_ID_RIFLE", HPCHANNEL_NEXT_WEAPON, "WEAPON_ID_KNIFE"},       // the shotgun is not carried
        {"WEAPON_ID_KNIFE", HPCHANNEL_PREVIOUS_WEAPON, "WEAPON_ID_RIFLE"},   // below the start to the end
        {"WEAPON_ID_PISTOL", HPCHANNEL_PREVIOUS_WEAPON, "WEAPON_ID_KNIFE"},
    };
    for (const auto& row : rows) {
        Hold(row.held);
        EXPECT_EQ(CycleWith(row.channel), Id(row.chosen)) << row.held << " " << row.channel;
    }
    // Without a key nothing moves.
    Hold("WEAPON_ID_PISTOL");
    EXPECT_EQ(CycleWith(-1), -1);
    // A usable request is taken and places the cycle on its entry.
    EXPECT_EQ(CycleWith(-1, float(Id("WEAPON_ID_KNIFE"))), Id("WEAPON_ID_KNIFE"));
    EXPECT_EQ(player_->nWeaponCycle, 0);
}

TEST_F(PlayerWeaponTest, AnEmptyCycleListKeepsTheRequestedWeapon) {
    ASSERT_EQ(HumanPlayer_GetWeaponCycleCount(), 0);
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_PISTOL");
    EXPECT_EQ(CycleWith(-1, float(Id("WEAPON_ID_RIFLE"))), Id("WEAPON_ID_RIFLE"));
    EXPECT_EQ(CycleWith(HPCHANNEL_NEXT_WEAPON), -1);
    EXPECT_EQ(CycleWith(HPCHANNEL_PREVIOUS_WEAPON), -1);
    // A request for what is held changes nothing.
    EXPECT_EQ(CycleWith(-1, float(Id("WEAPON_ID_PISTOL"))), -1);
}

// A request for a weapon that is not carried counts as none.
TEST_F(PlayerWeaponTest, ARequestForAWeaponNotCarriedCountsAsNone) {
    ASSERT_EQ(Script_EvalIntText("DefineHumanPlayerWeaponCycle(WEAPON_ID_PISTOL, WEAPON_ID_RIFLE)"), 1);
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_PISTOL");
    EXPECT_EQ(CycleWith(HPCHANNEL_NEXT_WEAPON, float(Id("WEAPON_ID_SHOTGUN"))), Id("WEAPON_ID_RIFLE"));
}

// A change to an id that names no weapon is ignored, however large the id.
TEST_F(PlayerWeaponTest, AChangeToAnIdNamingNoWeaponIsIgnored) {
    ASSERT_EQ(Script_EvalIntText("DefineHumanPlayerWeaponCycle(WEAPON_ID_PISTOL, WEAPON_ID_RIFLE)"), 1);
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_PISTOL");
    const float ids[] = {float(WeaponType_GetCreatedCount()), 99.0f, 100.0f, 5000.0f, 1e30f, -7.0f,
                         -std::numeric_limits<float>::infinity()};
    for (float id : ids) {
        EXPECT_EQ(CycleWith(HPCHANNEL_NEXT_WEAPON, id), -1) << id;
        EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon("WEAPON_ID_PISTOL"));
    }
    // Set by anything else, the ready state drops it.
    for (int32_t id : {WeaponType_GetCreatedCount(), 99, 100, 1 << 30, -5}) {
        player_->nChangeWeaponID = id;
        Step();
        EXPECT_EQ(Action(), HPACTION_READY) << id;
        EXPECT_EQ(player_->nChangeWeaponID, -1) << id;
    }
}

TEST_F(PlayerWeaponTest, TheBinocularKeyTakesThemOutAndBringsTheWeaponBack) {
    Give("WEAPON_ID_BINOCULARS");
    Give("WEAPON_ID_THERMICAL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_RIFLE");
    ClearChannels();
    Press(HPACHANNEL_BINOCULARS);
    HumanPlayer_ToggleBinoculars(player_, 0);
    EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon("WEAPON_ID_BINOCULARS"));
    EXPECT_EQ(player_->returnWeapon, Weapon("WEAPON_ID_RIFLE"));
    // The thermal key swaps viewers and keeps the weapon to come back to.
    ClearChannels();
    Press(HPACHANNEL_THERMAL);
    HumanPlayer_ToggleBinoculars(player_, 0);
    EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon("WEAPON_ID_THERMICAL"));
    EXPECT_EQ(player_->returnWeapon, Weapon("WEAPON_ID_RIFLE"));
    ClearChannels();
    Press(HPACHANNEL_THERMAL);
    HumanPlayer_ToggleBinoculars(player_, 0);
    EXPECT_EQ(player_->nChangeWeaponID, Id("WEAPON_ID_RIFLE"));
    EXPECT_EQ(player_->returnWeapon, nullptr);
}

TEST_F(PlayerWeaponTest, WithoutBinocularsTheKeysDoNothing) {
    Give("WEAPON_ID_THERMICAL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_RIFLE");
    ClearChannels();
    Press(HPACHANNEL_THERMAL);
    HumanPlayer_ToggleBinoculars(player_, 0);
    EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon("WEAPON_ID_RIFLE"));
}

TEST_F(PlayerWeaponTest, TheDropKeyLeavesThePistolAndDrawsTheRifle) {
    Give("WEAPON_ID_PISTOL");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_PISTOL");
    const int before = GunPickup_GetCreateCount();
    Step({{HPACHANNEL_DROP, 1.0f}});
    EXPECT_EQ(player_->nChangeWeaponID, Id("WEAPON_ID_RIFLE"));
    int guard = 0;
    while (!(Action() == HPACTION_READY && player_->nChangeWeaponID == -1) && guard++ < 200) Step();
    EXPECT_EQ(HumanPlayer_GetHeldWeapon(player_), Weapon("WEAPON_ID_RIFLE"));
    EXPECT_FALSE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_PISTOL"));
    ASSERT_EQ(GunPickup_GetCreateCount(), before + 1);
    const GunPickupRequest* dropped = GunPickup_GetLastRequest();
    EXPECT_EQ(dropped->weaponType, Weapon("WEAPON_ID_PISTOL"));
    EXPECT_EQ(dropped->falling, 1);
    EXPECT_EQ(dropped->clip, 15);
}

TEST_F(PlayerWeaponTest, AWeaponThatMayNotBeDroppedStays) {
    Give("WEAPON_ID_KNIFE");
    Give("WEAPON_ID_RIFLE");
    Hold("WEAPON_ID_KNIFE");
    ASSERT_FALSE(Weapon("WEAPON_ID_KNIFE")->droppableInSinglePlayer);
    Steps(5, {{HPACHANNEL_DROP, 1.0f}});
    EXPECT_TRUE(WeaponHandler_IsCarried(handler_, "WEAPON_ID_KNIFE"));
    EXPECT_EQ(player_->weaponValues[HPWEAPON_DROP], 0);
}

// A human whose view has not been placed yet fires from its eye height, not from the origin.
TEST_F(PlayerWeaponTest, BeforeTheViewIsPlacedShotsLeaveTheEye) {
    HumanView* view = reinterpret_cast<HumanView*>(H()->pHumanView);
    ASSERT_NE(view, nullptr);
    view->tPos = Vec3d{0.0, 0.0, 0.0};
    H()->bone.model.base.obj.position = Vec3d{8192.0, -4096.0, 100.0};
    for (int pose = 0; pose < 3; pose++) {
        H()->ePose = pose;
        const double heights[3] = {6922.24, 4096.0, 1228.8};
        for (QTaskHandler handler : {HumanPlayer_GetParentParametersHandler, Human_GetParentParametersHandler}) {
            WeaponParentParameters q{};
            handler(Task(), &q);
            EXPECT_DOUBLE_EQ(q.position[0], 8192.0);
            EXPECT_DOUBLE_EQ(q.position[1], -4096.0);
            EXPECT_DOUBLE_EQ(q.position[2], 100.0 + heights[pose]) << pose;
        }
    }
}

}  // namespace
