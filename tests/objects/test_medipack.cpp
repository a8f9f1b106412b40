// The medipack fire type: a round heals a share of the user's maximum
// damage and spends one round, an unhurt or non-human user spends nothing,
// damage never goes below 0, the delay follows the rate (0 or less counts
// as one a minute), the kick of a used round, its ammunition answer; and
// the sample medipack used through a human's weapon handler.
#include <gtest/gtest.h>

#include "../humans/human_test_support.h"
#include "objects/medipack.h"
#include "weapons/firetype.h"
#include "core/rundelayed.h"
#include "weapons/weaponinventory.h"
#include "weapons/weaponhandler.h"
#include "world/objmessages.h"

namespace {

class MedipackTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        owner_ = Task_Create(QTask_GetTypeID(), level_, nullptr);
        ref_ = WeaponType_CreateParameters(owner_, Medipack_Type);
        ASSERT_NE(QTaskRef_GetTask(ref_), nullptr);
        medipack_ = reinterpret_cast<Medipack*>(QTaskRef_GetTask(ref_));
    }
    void TearDown() override {
        Task_ReleaseRef(ref_);
        HumanTest::TearDown();
    }
    // One round fired by the user; the handler presets the second kick value.
    WeaponFireRequest Fire(QTask* user, QTask* holder = nullptr) {
        WeaponFireRequest r{};
        r.user = user;
        r.holder = holder != nullptr ? holder : user;
        r.roundsUsed = -7;
        r.crosshairDamping = 0.75f;
        r.kickDamping = r.alphaKick = r.gammaKick = -1.0f;
        Task_SendEvent(&medipack_->task, WeaponFire_Event, &r);
        return r;
    }

    QTask* owner_ = nullptr;
    QTaskRef* ref_ = nullptr;
    Medipack* medipack_ = nullptr;
};

TEST_F(MedipackTest, DefaultsHealOnePercentWithAMinuteBetweenRounds) {
    EXPECT_FLOAT_EQ(medipack_->healFactor, 0.01f);
    EXPECT_EQ(medipack_->roundsPerMinute, 1);
    EXPECT_EQ(medipack_->ammoType, -1);
    Human* h = MakeHuman();
    h->damage.maxDamage = 200.0f;
    h->damage.damage = 50.0f;
    const WeaponFireRequest r = Fire(TaskOf(h));
    EXPECT_FLOAT_EQ(h->damage.damage, 48.0f) << "1 % of 200";
    EXPECT_EQ(r.roundsUsed, 1);
    EXPECT_EQ(r.busySteps, 1800);
    EXPECT_FLOAT_EQ(r.kickDamping, 0.1f);
    EXPECT_FLOAT_EQ(r.crosshairDamping, 0.75f) << "left as the handler set it";
    EXPECT_FLOAT_EQ(r.alphaKick, 0.01f);
    EXPECT_FLOAT_EQ(r.gammaKick, 0.01f);
}

TEST_F(MedipackTest, WithoutAUserTheHolderIsHealed) {
    Human* h = MakeHuman();
    h->damage.damage = 30.0f;
    QTask* stranger = Task_Create(QTask_GetTypeID(), level_, nullptr);
    // A human's own handler names no user: the holder is healed.
    EXPECT_EQ(Fire(nullptr, TaskOf(h)).roundsUsed, 1);
    EXPECT_FLOAT_EQ(h->damage.damage, 29.0f);
    // A named user is the one healed, whoever holds the weapon.
    EXPECT_EQ(Fire(TaskOf(h), stranger).roundsUsed, 1);
    EXPECT_FLOAT_EQ(h->damage.damage, 28.0f);
    EXPECT_EQ(Fire(stranger, TaskOf(h)).roundsUsed, 0);
    EXPECT_FLOAT_EQ(h->damage.damage, 28.0f);
}

TEST_F(MedipackTest, HealingStopsAtZeroDamage) {
    const struct {
        float factor, damage, after;
    } cases[] = {{0.01f, 0.5f, 0.0f}, {0.5f, 30.0f, 0.0f}, {1.0f, 100.0f, 0.0f}, {0.25f, 80.0f, 55.0f}};
    Human* h = MakeHuman();
    for (const auto& c : cases) {
        medipack_->healFactor = c.factor;
        h->damage.damage = c.damage;
        const WeaponFireRequest r = Fire(TaskOf(h));
        EXPECT_FLOAT_EQ(h->damage.damage, c.after) << c.factor << " of 100 from " << c.damage;
        EXPECT_EQ(r.roundsUsed, 1);
    }
}

TEST_F(MedipackTest, NothingIsUsedWithoutDamageOrWithoutAHuman) {
    Human* h = MakeHuman();
    h->damage.damage = 0.0f;
    QTask* stranger = Task_Create(QTask_GetTypeID(), level_, nullptr);
    for (QTask* user : {TaskOf(h), stranger, static_cast<QTask*>(nullptr)}) {
        const WeaponFireRequest r = Fire(user);
        EXPECT_EQ(r.roundsUsed, 0);
        EXPECT_EQ(r.busySteps, 1800) << "the delay runs either way";
        EXPECT_FLOAT_EQ(r.kickDamping, 0.0f);
        EXPECT_FLOAT_EQ(r.crosshairDamping, 0.75f);
        EXPECT_FLOAT_EQ(r.alphaKick, 0.0f);
        EXPECT_FLOAT_EQ(r.gammaKick, 0.0f);
    }
    EXPECT_FLOAT_EQ(h->damage.damage, 0.0f);
}

TEST_F(MedipackTest, TheDelayFollowsTheRateAndNoRateCountsAsOne) {
    const struct {
        int32_t rate, steps;
    } cases[] = {{1, 1800}, {60, 30}, {7, 257}, {600, 3}, {2000, 0}, {0, 1800}, {-5, 1800}};
    Human* h = MakeHuman();
    for (const auto& c : cases) {
        medipack_->roundsPerMinute = c.rate;
        h->damage.damage = 10.0f;
        EXPECT_EQ(Fire(TaskOf(h)).busySteps, c.steps) << c.rate << " a minute";
    }
}

TEST_F(MedipackTest, AmmunitionIsOneRoundOfItsType) {
    WeaponAmmoInfoEntry entry{};
    medipack_->ammoType = -1;
    Task_SendEvent(&medipack_->task, WeaponTypeGetAmmoInfo_Event, &entry);
    EXPECT_EQ(entry.ammoType, nullptr);
    EXPECT_EQ(entry.roundsPerShot, 1);
    EXPECT_EQ(entry.bulletsPerRound, 1);
    EXPECT_EQ(entry.clipSize, 1);
}

// The sample weapons' medipack (a quarter of the maximum a round, 12 a
// minute, one field dressing kit a round) in a hurt human's hands.
TEST_F(MedipackTest, TheSampleMedipackHealsThroughTheWeaponHandlerAndSpendsKits) {
    Human* h = MakeHuman();
    h->isInWorld = 1;
    WeaponHandler* handler = h->pWeaponHandler;
    ASSERT_NE(handler, nullptr);
    ASSERT_TRUE(WeaponHandler_GiveWeapon(handler, "WEAPON_ID_MEDIPACK", 0));
    AmmoItem* kits = WeaponHandler_AddAmmo("AMMO_ID_MEDIPACK", handler, 0);
    ASSERT_NE(kits, nullptr);
    kits->count = 3;
    WeaponHandler_Activate(handler, "WEAPON_ID_MEDIPACK", 1);
    ASSERT_EQ(WeaponHandler_GetActiveWeaponType(handler), WeaponType_GetFromIDText("WEAPON_ID_MEDIPACK"));
    h->damage.damage = 40.0f;
    WeaponHandler_Fire(handler, 0);
    EXPECT_FLOAT_EQ(h->damage.damage, 15.0f);
    EXPECT_EQ(kits->count, 2);
    EXPECT_EQ(handler->busy, 150) << "12 a minute: 5 s";
    // Unhurt, the next round spends no kit.
    h->damage.damage = 0.0f;
    handler->busy = 0;
    WeaponHandler_Release(handler);
    Task_SendEventNoArg(&handler->header, RunDelayed_Event);
    WeaponHandler_Fire(handler, 0);
    EXPECT_FLOAT_EQ(h->damage.damage, 0.0f);
    EXPECT_EQ(kits->count, 2);
}

}  // namespace
