// Tests of the player's pickup scan: a weapon of a free category is taken,
// the player's own weapon type gives its rounds, a category already filled
// is offered as a swap of each carried weapon of it (once per weapon type and
// carried weapon, only in reach and with no activation target, never while
// a weapon change is under way), and a newly pressed key on the selected
// offer drops the carried weapon and takes the pickup.
#include <algorithm>
#include <cstring>
#include <string_view>
#include <initializer_list>
#include <vector>

#include "human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanquery.h"
#include "humans/playeraction.h"
#include "humans/playeractivation.h"
#include "humans/playerweapon.h"
#include "humans/staterecord.h"
#include "weapons/gunpickup.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"

namespace {

// The program's start-up is the environment test_human.cpp adds.

constexpr double PSCAN_M = 4096.0;  // a metre in world units

struct PickupScanOffer {
    QTask* pickup;
    const char* carried;  // the carried weapon offered in exchange
    bool operator==(const PickupScanOffer&) const = default;
};

class PickupScanTest : public htest::PlayerTest {
protected:
    void SetUp() override {
        htest::PlayerTest::SetUp();
        ActionMenu_Clear();
        ActionMenu_Update();
    }
    void TearDown() override {
        ActionMenu_Clear();
        ActionMenu_Update();
        htest::PlayerTest::TearDown();
    }
    WeaponHandler* Handler() { return H()->pWeaponHandler; }
    void Carry(std::initializer_list<const char*> ids, const char* held) {
        for (const char* id : ids) ASSERT_TRUE(WeaponHandler_GiveWeapon(Handler(), id, 1)) << id;
        if (held != nullptr) WeaponHandler_Activate(Handler(), held, 0);
    }
    // A weapon lying `metres` ahead of the player (along +y), at rest.
    QTask* Lying(const char* id, double metres) {
        GunPickupRequest r{};
        r.weaponType = WeaponType_GetFromIDText(id);
        EXPECT_NE(r.weaponType, nullptr) << id;
        r.position = Vec3d{0.0, metres * PSCAN_M, 400.0};
        Matrix_SetIdentity(&r.orientation);
        r.clip = 5;
        QTask* task = GunPickup_Create(&r);
        EXPECT_NE(task, nullptr) << id;
        return task;
    }
    // The activate key this step; `newly` when it was up in the last one.
    void Key(bool down, bool newly) {
        H()->avChannel[HPACTIVATION_CHANNEL] = down ? 1.0f : 0.0f;
        H()->avLastChannel[HPACTIVATION_CHANNEL] = down && !newly ? 1.0f : 0.0f;
    }
    // One scan, then the menu takes up the offers it made.
    std::vector<PickupScanOffer> Scan() {
        HumanPlayer_ScanActivatables(player_);
        ActionMenu_Update();
        std::vector<PickupScanOffer> out;
        for (int i = 0; i < ACTIONMENU_SLOTS; i++) {
            ActionMenuSlot slot{};
            if (!ActionMenu_GetSlot(i, &slot) || slot.object == nullptr) continue;
            out.push_back({slot.object, slot.secondWeapon != nullptr ? slot.secondWeapon->weaponId : ""});
        }
        return out;
    }
    static bool Taken(QTask* pickup) { return reinterpret_cast<GunPickup*>(pickup)->isDelete != 0; }
};

bool PickupScan_SameOffers(const std::vector<PickupScanOffer>& got, const std::vector<PickupScanOffer>& want) {
    if (got.size() != want.size()) return false;
    for (size_t i = 0; i < got.size(); i++) {
        if (got[i].pickup != want[i].pickup || std::strcmp(got[i].carried, want[i].carried) != 0) return false;
    }
    return true;
}

TEST_F(PickupScanTest, AFreeCategoryTakesTheWeaponTheOwnTypeGivesRoundsAFilledOneIsOfferedInReachOnly) {
    struct Case {
        const char* name;
        std::vector<const char*> carried;
        const char* pickup;
        double metres;  // ahead of the player
        bool taken;
        std::vector<const char*> offered;  // carried weapons offered in exchange, in order
    };
    const Case cases[] = {
        {"free category", {"WEAPON_ID_PISTOL"}, "WEAPON_ID_RIFLE", 0.5, true, {}},
        {"own weapon type", {"WEAPON_ID_RIFLE"}, "WEAPON_ID_RIFLE", 0.5, true, {}},
        {"category filled", {"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL"}, "WEAPON_ID_SHOTGUN", 0.5, false, {"WEAPON_ID_RIFLE"}},
        {"two carried of it", {"WEAPON_ID_RIFLE", "WEAPON_ID_SNIPERRIFLE"}, "WEAPON_ID_SHOTGUN", 0.5, false,
         {"WEAPON_ID_RIFLE", "WEAPON_ID_SNIPERRIFLE"}},
        {"out of reach", {"WEAPON_ID_RIFLE"}, "WEAPON_ID_SHOTGUN", 3.0, false, {}},
        {"free but out of reach", {"WEAPON_ID_PISTOL"}, "WEAPON_ID_RIFLE", 3.0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponHandler_TakeAllWeapons(Handler());
        for (const char* id : c.carried) ASSERT_TRUE(WeaponHandler_GiveWeapon(Handler(), id, 1)) << id;
        WeaponHandler_Activate(Handler(), c.carried.front(), 0);
        QTask* pickup = Lying(c.pickup, c.metres);
        ASSERT_NE(pickup, nullptr);
        Key(false, false);
        const std::vector<PickupScanOffer> offers = Scan();
        EXPECT_EQ(Taken(pickup), c.taken);
        EXPECT_EQ(WeaponHandler_IsCarried(Handler(), WeaponType_GetFromIDText(c.pickup)->weaponId) != 0,
                  c.taken || std::find(c.carried.begin(), c.carried.end(), std::string_view(c.pickup)) != c.carried.end());
        std::vector<PickupScanOffer> want;
        for (const char* id : c.offered) want.push_back({pickup, id});
        EXPECT_TRUE(PickupScan_SameOffers(offers, want)) << offers.size() << " offers";
        Task_Delete(pickup);
        ActionMenu_Clear();
        ActionMenu_Update();
    }
}

TEST_F(PickupScanTest, NoWeaponIsWeighedDuringAWeaponChangeAndNoSwapOfferedWithAnActivationTarget) {
    Carry({"WEAPON_ID_RIFLE"}, "WEAPON_ID_RIFLE");
    QTask* free = Lying("WEAPON_ID_PISTOL", 0.5);
    QTask* other = Lying("WEAPON_ID_SHOTGUN", 0.5);
    Key(false, false);
    // A weapon change under way: nothing is taken or offered.
    player_->Action.nStateState = HPACTION_CHANGE;
    EXPECT_TRUE(Scan().empty());
    EXPECT_FALSE(Taken(free));
    player_->Action.nStateState = HUMANPLAYER_ACTION_READY;
    // Something to use ahead: the swap is not offered, the free category still takes its weapon.
    QTask* target = Task_Create(QTask_GetTypeID(), level_, nullptr);
    Human_SetActivationTarget(H(), target);
    EXPECT_TRUE(Scan().empty());
    EXPECT_TRUE(Taken(free));
    EXPECT_FALSE(Taken(other));
    Human_SetActivationTarget(H(), nullptr);
    Task_Delete(target);
    const std::vector<PickupScanOffer> offers = Scan();
    EXPECT_TRUE(PickupScan_SameOffers(offers, {{other, "WEAPON_ID_RIFLE"}}));
}

TEST_F(PickupScanTest, AnOfferIsMadeOncePerWeaponTypeAndCarriedWeapon) {
    Carry({"WEAPON_ID_RIFLE"}, "WEAPON_ID_RIFLE");
    QTask* first = Lying("WEAPON_ID_SHOTGUN", 0.5);
    Key(false, false);
    ASSERT_TRUE(PickupScan_SameOffers(Scan(), {{first, "WEAPON_ID_RIFLE"}}));
    // With the rifle already offered for a shotgun, a second shotgun is not offered for it and
    // the first stays one entry; a weapon of another type is offered.
    QTask* second = Lying("WEAPON_ID_SHOTGUN", 0.6);
    QTask* marksman = Lying("WEAPON_ID_SNIPERRIFLE", 0.7);
    HumanPlayer_ScanActivatables(player_);
    ActionMenuSlot slot{};
    bool secondOffered = false, marksmanOffered = false;
    int firstEntries = 0;
    // The offers this scan made are the menu's slots after its next update.
    ActionMenu_Update();
    for (int i = 0; i < ACTIONMENU_SLOTS; i++) {
        if (!ActionMenu_GetSlot(i, &slot) || slot.object == nullptr) continue;
        firstEntries += slot.object == first ? 1 : 0;
        secondOffered |= slot.object == second;
        marksmanOffered |= slot.object == marksman;
    }
    EXPECT_EQ(firstEntries, 1);
    EXPECT_FALSE(secondOffered);
    EXPECT_TRUE(marksmanOffered);
}

TEST_F(PickupScanTest, ANewlyPressedKeyOnTheSelectedOfferDropsTheCarriedWeaponAndTakesThePickup) {
    struct Case {
        const char* name;
        const char* held;
        bool newly;
        bool swapped;
    };
    const Case cases[] = {
        {"held weapon swapped", "WEAPON_ID_RIFLE", true, true},
        {"a weapon not in hand swapped", "WEAPON_ID_PISTOL", true, true},
        {"key held from before", "WEAPON_ID_RIFLE", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponHandler_TakeAllWeapons(Handler());
        Carry({"WEAPON_ID_RIFLE", "WEAPON_ID_PISTOL"}, c.held);
        player_->nChangeWeaponID = -1;
        QTask* pickup = Lying("WEAPON_ID_SHOTGUN", 0.5);
        Key(false, false);
        ASSERT_TRUE(PickupScan_SameOffers(Scan(), {{pickup, "WEAPON_ID_RIFLE"}}));
        ASSERT_EQ(ActionMenu_GetSelectedSlot(), 0);
        const int made = GunPickup_GetCreateCount();
        Key(true, c.newly);
        HumanPlayer_ScanActivatables(player_);
        EXPECT_EQ(Taken(pickup), c.swapped);
        EXPECT_EQ(WeaponHandler_IsCarried(Handler(), "WEAPON_ID_SHOTGUN") != 0, c.swapped);
        EXPECT_EQ(WeaponHandler_IsCarried(Handler(), "WEAPON_ID_RIFLE") != 0, !c.swapped);
        EXPECT_EQ(GunPickup_GetCreateCount(), made + (c.swapped ? 1 : 0));
        if (c.swapped) {
            // The rifle falls as a pickup of its own; the hand changes to the new weapon only
            // when the rifle was in it.
            const GunPickupRequest* dropped = GunPickup_GetLastRequest();
            ASSERT_NE(dropped, nullptr);
            EXPECT_EQ(dropped->weaponType, WeaponType_GetFromIDText("WEAPON_ID_RIFLE"));
            EXPECT_EQ(dropped->falling, 1);
            const bool inHand = std::strcmp(c.held, "WEAPON_ID_RIFLE") == 0;
            EXPECT_EQ(player_->nChangeWeaponID, inHand ? WeaponType_GetFromIDText("WEAPON_ID_SHOTGUN")->id : -1);
        }
        Task_Delete(pickup);
        ActionMenu_Clear();
        ActionMenu_Update();
    }
}

}  // namespace
