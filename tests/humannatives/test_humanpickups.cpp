// Human natives and pickups: equipping a human from its "Weapon" text, the
// answers of Human_AddAmmo, and guns and ammunition picked up.
#include <gtest/gtest.h>

#include <memory>

#include "../weaponhandler/weapon_test_support.h"
#include "humans/human.h"
#include "humans/humannatives.h"
#include "script/script_expr.h"

namespace {

// Ammunition ids in definition order: AMMO_ID_T556, AMMO_ID_T9MM, AMMO_ID_TGRENADE.
constexpr int32_t kHumanPickup9mm = 1;

// Gives a human weapons and ammunition along two paths, script text run through the natives and
// pickup data passed to the pickup code, and checks what its weapon handler then holds. Script
// natives reach the handler through a context set around each evaluation, while pickups reach it
// through the human's own pointer. Pools carry over from step to step within a test, so most
// checks compare a count with the one read just before.
class HumanPickupTest : public wtest::WeaponTest {
protected:
    std::unique_ptr<Human> human;
    // True only when SetUp registered the natives itself, so that TearDown leaves a registration
    // made elsewhere in place.
    bool registeredNatives = false;

    void SetUp() override {
        WeaponTest::SetUp();
        // The natives come with the Human type's registration; a start-up without it gets them here.
        ScriptSymbol* symbol = nullptr;
        if (!Script_FindSymbol("Human_AddAmmo", &symbol)) {
            Human_RegisterNatives();
            registeredNatives = true;
        }
        human = std::make_unique<Human>();
        human->pWeaponHandler = handler_;
        human->bone.model.base.obj.position = {4096.0, 0.0, 0.0};
    }
    void TearDown() override {
        // The context goes first and the base fixture last, so no native still points at the
        // handler when the base tears down.
        Human_SetNativeContext(nullptr);
        if (registeredNatives) Human_RemoveNatives();
        WeaponTest::TearDown();
    }
    // The cast relies on the task record lying at the very start of Human.
    QTask* Task() { return reinterpret_cast<QTask*>(human.get()); }
    // -1 means the handler has no entry for the id, as distinct from 0 for an empty pool.
    int32_t Pool(const char* ammoId) {
        AmmoItem* pool = WeaponHandler_FindAmmo(handler_, ammoId);
        return pool != nullptr ? pool->count : -1;
    }
    // A weapon is found here even before it is given; its carried flag tells whether the human has
    // it.
    WeaponItem* Item(const char* weaponId) { return WeaponHandler_FindWeapon(handler_, weaponId); }
    // Evaluates a "Weapon" text with the natives bound to the human's handler, as the carry-over does.
    int32_t Equip(const char* text, WeaponHandler* context) {
        Human_SetNativeContext(context);
        const int32_t value = Script_EvalIntText(text);
        Human_SetNativeContext(nullptr);
        return value;
    }
};

}  // namespace

// The answer depends on the argument count alone: two arguments answer 2 even when a missing
// context or a network game keeps the pool unchanged, so answer and pool are checked separately.
TEST_F(HumanPickupTest, AddAmmoAnswersByArgumentCountContextAndGameMode) {
    struct Case {
        const char* what;
        const char* text;
        int32_t mode;
        bool context;
        int32_t answer;
        int32_t added;
    };
    const Case cases[] = {
        {"two arguments", "Human_AddAmmo(AMMO_ID_T556, 40)", 0, true, 2, 40},
        {"the id as text", "Human_AddAmmo(\"AMMO_ID_T556\", 5)", 0, true, 2, 5},
        {"one argument", "Human_AddAmmo(AMMO_ID_T556)", 0, true, 0, 0},
        {"three arguments", "Human_AddAmmo(AMMO_ID_T556, 40, 1)", 0, true, 0, 0},
        {"no context", "Human_AddAmmo(AMMO_ID_T556, 40)", 0, false, 2, 0},
        {"network game", "Human_AddAmmo(AMMO_ID_T556, 40)", 1, true, 2, 0},
    };
    for (const Case& c : cases) {
        Game_SetMode(c.mode);
        const int32_t before = Pool("AMMO_ID_T556");
        EXPECT_EQ(Equip(c.text, c.context ? handler_ : nullptr), c.answer) << c.what;
        EXPECT_EQ(Pool("AMMO_ID_T556") - before, c.added) << c.what;
        // The mode outlives the row, so it goes back to single player before the next one.
        Game_SetMode(0);
    }
}

// The native answers 1 whether or not it gives anything, so only the carried flag shows the
// effect. The refused calls come first because a weapon stays carried once given.
TEST_F(HumanPickupTest, AddWeaponGivesTheWeaponWithItsAmmunitionOnlyInSinglePlayer) {
    Game_SetMode(1);
    EXPECT_EQ(Equip("Human_AddWeapon(WEAPON_ID_TPISTOL)", handler_), 1);
    EXPECT_FALSE(Item("WEAPON_ID_TPISTOL")->carried) << "network game: nothing";
    Game_SetMode(0);
    EXPECT_EQ(Equip("Human_AddWeapon(WEAPON_ID_TPISTOL)", nullptr), 1);
    EXPECT_FALSE(Item("WEAPON_ID_TPISTOL")->carried) << "no context: nothing";
    EXPECT_EQ(Equip("Human_AddWeapon(WEAPON_ID_TPISTOL)", handler_), 1);
    EXPECT_TRUE(Item("WEAPON_ID_TPISTOL")->carried);
    EXPECT_EQ(handler_->active, Item("WEAPON_ID_TPISTOL")) << "the first weapon given is held";
    // Read after the pistol is given, so any rounds that came with it are not counted among the 3
    // added next.
    const int32_t given = Pool("AMMO_ID_T9MM");
    EXPECT_EQ(Equip("Human_AddAmmo(AMMO_ID_T9MM, 3)", handler_), 2);
    EXPECT_EQ(Pool("AMMO_ID_T9MM"), given + 3);
    // The id as text names the same weapon.
    EXPECT_EQ(Equip("Human_AddWeapon(\"WEAPON_ID_TRIFLE\")", handler_), 1);
    EXPECT_TRUE(Item("WEAPON_ID_TRIFLE")->carried);

    // Ammunition for a weapon's fire type: the id is evaluated, the fire type clamped to 0..1.
    Item("WEAPON_ID_TRIFLE")->carried = 0;
    // The rifle is no longer marked as carried, yet its pool still grows: by 12, then to 24 in
    // total with fire type -5 clamped to 0. The answer is 0 in each case, so only the pool tells
    // them apart.
    const int32_t before = Pool("AMMO_ID_T556");
    EXPECT_EQ(Equip("Human_AddAmmoForWeapon(WEAPON_ID_TRIFLE, 12)", handler_), 0);
    EXPECT_EQ(Pool("AMMO_ID_T556") - before, 12);
    EXPECT_EQ(Equip("Human_AddAmmoForWeapon(WEAPON_ID_TRIFLE, 12, -5)", handler_), 0);
    EXPECT_EQ(Pool("AMMO_ID_T556") - before, 24);
    EXPECT_EQ(Equip("Human_AddAmmoForWeapon(WEAPON_ID_TRIFLE)", handler_), 0);
    EXPECT_EQ(Pool("AMMO_ID_T556") - before, 24) << "one argument adds nothing";
}

// The first pickup answers 1 and sets a clip of 30 and a pool of 60. The second answers 0 and
// turns both of its amounts into pool rounds: 60 + 60 + 30 = 150.
TEST_F(HumanPickupTest, ASecondIdenticalRifleAddsItsAmmunitionOnly) {
    HumanGunPickupData rifle{30, 60, wtest::RIFLE, 0, 0, nullptr};
    EXPECT_EQ(Human_PickUpWeapon(human.get(), wtest::Weapon(wtest::RIFLE), &rifle), 1);
    WeaponItem* item = Item("WEAPON_ID_TRIFLE");
    ASSERT_TRUE(item->carried);
    EXPECT_EQ(item->clip[0], 30);
    const int32_t pool = Pool("AMMO_ID_T556");
    EXPECT_EQ(pool, 60);

    // 7 differs from the lying weapon's 30, so a clip refilled or replaced by the second pickup
    // would show.
    item->clip[0] = 7;  // some rounds fired
    HumanGunPickupData second{30, 60, wtest::RIFLE, 0, 0, nullptr};
    EXPECT_EQ(Human_PickUpWeapon(human.get(), wtest::Weapon(wtest::RIFLE), &second), 0);
    EXPECT_EQ(item->clip[0], 7) << "the clip in hand stays";
    EXPECT_EQ(Pool("AMMO_ID_T556"), pool + 60 + 30) << "its pool and the lying weapon's clip";
}

// Clip and pool both hold 1 here; added up as for the rifle they would give 2, but the pool must
// grow by 1.
TEST_F(HumanPickupTest, ASecondGrenadeAddsItsCountOnce) {
    HumanGunPickupData grenade{1, 1, wtest::GRENADE, 0, 0, nullptr};
    EXPECT_EQ(Human_PickUpWeapon(human.get(), wtest::Weapon(wtest::GRENADE), &grenade), 1);
    const int32_t pool = Pool("AMMO_ID_TGRENADE");
    HumanGunPickupData second{1, 1, wtest::GRENADE, 0, 0, nullptr};
    EXPECT_EQ(Human_PickUpWeapon(human.get(), wtest::Weapon(wtest::GRENADE), &second), 0);
    EXPECT_EQ(Pool("AMMO_ID_TGRENADE"), pool + 1);
}

TEST_F(HumanPickupTest, DeadHumansTakeNothingUnlessThePickupIsForced) {
    struct Case {
        const char* what;
        uint8_t dead;
        int32_t forced;
        int32_t added;
    };
    const Case cases[] = {{"alive", 0, 0, 5}, {"dead", 1, 0, 0}, {"dead, forced", 1, 1, 5}};
    for (const Case& c : cases) {
        human->isDead = c.dead;
        const int32_t before = Pool("AMMO_ID_T9MM");
        HumanAmmoPickupData ammo{kHumanPickup9mm, 5, c.forced, nullptr};
        Human_AmmoPickupHandler(Task(), &ammo);
        EXPECT_EQ(Pool("AMMO_ID_T9MM") - before, c.added) << c.what;

        HumanGunPickupData pistol{15, 0, wtest::PISTOL, 0, c.forced, nullptr};
        // A pistol taken in an earlier row is still carried, so the expected state is either held
        // before or taken now; c.added > 0 marks the rows in which the human may take things.
        const bool had = Item("WEAPON_ID_TPISTOL")->carried != 0;
        Human_GunPickupHandler(Task(), &pistol);
        EXPECT_EQ(Item("WEAPON_ID_TPISTOL")->carried != 0, had || c.added > 0) << c.what;
    }
    // Without a weapon handler nothing is taken.
    human->pWeaponHandler = nullptr;
    // The last row left the human dead; alive again, only the missing handler can be the reason
    // for a refusal.
    human->isDead = 0;
    HumanAmmoPickupData ammo{kHumanPickup9mm, 5, 0, nullptr};
    Human_AmmoPickupHandler(Task(), &ammo);
    EXPECT_EQ(ammo.answer, nullptr);
}

// -1 and 4096 fall outside the table, 4095 is just inside it but gets no task here, and 5 names a
// task that is not a human.
TEST_F(HumanPickupTest, PopPositionOutsideTheLevelTableOrOfANonHumanDoesNothing) {
    QTask* other = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    // With the id defined, the lookup for 5 finds a task, so the refusal has to come from its
    // type.
    LevelQTaskID_Define(other, 5);
    for (const char* text : {"Human_PopPosition(4096, 1, 2, 3)", "Human_PopPosition(-1, 1, 2, 3)",
                             "Human_PopPosition(5, 1, 2, 3)", "Human_PopPosition(4095, 1, 2, 3)"}) {
        EXPECT_EQ(Script_EvalIntText(text), 0) << text;
    }
    // The id is cleared while the task still exists, so the level table keeps no pointer to a
    // deleted task.
    LevelQTaskID_ClearDefined(other);
    Task_Delete(other);
}
