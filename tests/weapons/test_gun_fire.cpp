// The gun fire type in the process (the program's start-up is the weapon
// suite's environment): one Gun with a recording projectile type, fired
// through its Weapon_Fire handler with a handler-built request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/random.h"
#include "engine_test.h"
#include "game/game.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"

namespace {

std::vector<Vec3> g_gunDirections;
std::vector<float> g_gunRanges;
uint16_t g_gunProjectileType = QTASK_TYPE_UNDEFINED;

void GunTest_Projectile(QTask*, void* data) {
    const ProjectileRequest* p = static_cast<const ProjectileRequest*>(data);
    const float* m = p->orientation->m;
    g_gunDirections.push_back(Vec3{m[1], m[4], m[7]});
    g_gunRanges.push_back(p->range);
}

// Draws between two random states (at most `limit`), -1 when the second is not reached.
int GunTest_Draws(RandomState from, const RandomState& to, int limit) {
    for (int n = 0; n <= limit; n++) {
        if (from.s0 == to.s0 && from.s1 == to.s1 && from.s2 == to.s2) {
            return n;
        }
        Random_Next(&from);
    }
    return -1;
}

class GunFireTest : public ::testing::Test {
protected:
    QTask* holder = nullptr;
    WeaponHandler* handler = nullptr;
    Gun* gun = nullptr;
    WeaponItem item{};

    void SetUp() override {
        if (g_gunProjectileType == QTASK_TYPE_UNDEFINED) {
            g_gunProjectileType = TaskType_Create(0, sizeof(QTask), "GunTestProjectile", QTask_GetTypeID());
            TaskType_SetHandler(g_gunProjectileType, WeaponCreateProjectile_Event, GunTest_Projectile);
        }
        holder = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
        handler = WeaponHandler_Create(holder, 0);
        gun = reinterpret_cast<Gun*>(Task_Create(Gun_Type, nullptr, nullptr));
        gun->projectileType = g_gunProjectileType;
        item.clip[0] = 30;
        handler->active = &item;
        handler->activeSlot = 0;
        g_gunDirections.clear();
        g_gunRanges.clear();
        HumanAI_ClearSentEvents();
        tv::CapturedReports().warnings.clear();
    }
    void TearDown() override {
        handler->active = nullptr;
        Task_Delete(&gun->header);
        Task_Delete(holder);
    }
    // One shot straight along +y (identity frame).
    WeaponFireRequest Fire(int32_t roundsBefore = 0) {
        WeaponFireRequest request{};
        request.handler = handler;
        request.holder = holder;
        request.stepsSincePull = 1;  // no fire sound
        request.roundsBefore = roundsBefore;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(request.orientation.m, identity, sizeof(identity));
        Task_SendEvent(&gun->header, WeaponFire_Event, &request);
        return request;
    }
};

}  // namespace

// Busy steps: 1800 / rate rounded; a rate of 0 or less counts as 1 with a warning.
TEST_F(GunFireTest, RoundsPerMinuteGiveBusySteps) {
    const struct {
        int32_t rpm;
        int32_t steps;
    } cases[] = {{600, 3}, {700, 3}, {1800, 1}, {1, 1800}};
    for (const auto& c : cases) {
        gun->roundsPerMinute = c.rpm;
        EXPECT_EQ(Fire().busySteps, c.steps) << c.rpm;
    }
    EXPECT_TRUE(tv::CapturedReports().warnings.empty());
    for (int32_t rpm : {0, -5}) {
        gun->roundsPerMinute = rpm;
        EXPECT_EQ(Fire().busySteps, 1800) << rpm;
    }
    EXPECT_EQ(tv::CapturedReports().warnings.size(), 2u);
}

// Eight pellets at 5 degrees: eight requests within the cone, all different, one round
// (eight when each pellet counts, never more than the clip holds).
TEST_F(GunFireTest, PelletsSpreadWithinTheCone) {
    gun->bulletsPerRound = 8;
    gun->spreadDegrees = 5.0f;
    gun->effectiveRange = 30.0f;
    WeaponFireRequest r = Fire();
    ASSERT_EQ(g_gunDirections.size(), 8u);
    EXPECT_EQ(r.roundsUsed, 1);
    const double cosLimit = std::cos(5.0 * 0.017453292) - 1e-6;
    for (size_t i = 0; i < g_gunDirections.size(); i++) {
        const Vec3& d = g_gunDirections[i];
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1.0, 1e-5);
        EXPECT_GE(d.y, cosLimit) << i;
        EXPECT_FLOAT_EQ(g_gunRanges[i], 30.0f);
        for (size_t j = 0; j < i; j++) {
            EXPECT_FALSE(d.x == g_gunDirections[j].x && d.z == g_gunDirections[j].z) << i << " " << j;
        }
    }
    EXPECT_FLOAT_EQ(r.orientation.m[4], 1.0f) << "the request's frame is given back unchanged";
    gun->countBulletsAsRounds = 1;
    EXPECT_EQ(Fire().roundsUsed, 8);
    item.clip[0] = 3;
    g_gunDirections.clear();
    EXPECT_EQ(Fire().roundsUsed, 3);
    EXPECT_EQ(g_gunDirections.size(), 3u);
}

// One pellet draws no random numbers for its direction: only the two kick fractions.
TEST_F(GunFireTest, OnePelletDrawsOnlyTheKick) {
    RandomState* random = Game_GetLevelRandom();
    ASSERT_NE(random, nullptr);
    RandomState before = *random;
    Fire();
    ASSERT_EQ(g_gunDirections.size(), 1u);
    EXPECT_FLOAT_EQ(g_gunDirections[0].y, 1.0f);
    EXPECT_EQ(GunTest_Draws(before, *random, 64), 2);
    gun->bulletsPerRound = 2;
    before = *random;
    Fire();
    EXPECT_EQ(GunTest_Draws(before, *random, 64), 2 * 2 + 2);
}

// The first round of a pull kicks with the floor; after the attack time in full.
TEST_F(GunFireTest, KickBuildsUpFromTheFloor) {
    gun->minAlpha = gun->maxAlpha = 2.0f;
    gun->minGamma = gun->maxGamma = -1.0f;
    gun->kickFloor = 0.25f;
    gun->kickAttack = 4.0f;
    gun->kickAcceleration = 2.0f;
    WeaponFireRequest first = Fire(0);
    EXPECT_FLOAT_EQ(first.alphaKick, 2.0f * 0.25f);
    EXPECT_FLOAT_EQ(first.gammaKick, -1.0f * 0.25f);
    EXPECT_FLOAT_EQ(first.kickDamping, 0.2f);
    EXPECT_FLOAT_EQ(first.crosshairDamping, 0.2f);
    // Two of four rounds: (2/4)^2 + 0.25 = 0.5.
    EXPECT_FLOAT_EQ(Fire(2).alphaKick, 2.0f * 0.5f);
    EXPECT_FLOAT_EQ(Fire(9).alphaKick, 2.0f) << "the factor is at most 1";
}

// The visual gunshot event (150 m) only above the silenced detection range of 5 m.
TEST_F(GunFireTest, AIGunshotEvents) {
    const struct {
        float range;
        std::vector<int32_t> types;
    } cases[] = {
        {409600.0f, {AIEVENT_VISUAL_GUNSHOT, AIEVENT_GUNSHOT, AIEVENT_FRIENDLY_GUNSHOT}},
        {20480.0f, {AIEVENT_GUNSHOT, AIEVENT_FRIENDLY_GUNSHOT}},
    };
    for (const auto& c : cases) {
        HumanAI_ClearSentEvents();
        gun->aiDetectionRange = c.range;
        Fire();
        ASSERT_EQ(HumanAI_GetSentEventCount(), int(c.types.size())) << c.range;
        for (size_t i = 0; i < c.types.size(); i++) {
            const AIEvent* e = HumanAI_GetSentEvent(int(i));
            EXPECT_EQ(e->type, c.types[i]);
            EXPECT_FLOAT_EQ(e->range, c.types[i] == AIEVENT_VISUAL_GUNSHOT ? 614400.0f : c.range);
            EXPECT_EQ(e->flags, c.types[i] == AIEVENT_VISUAL_GUNSHOT ? 0x2C2
                                : c.types[i] == AIEVENT_GUNSHOT      ? 0x442
                                                                     : 0x522);
            EXPECT_FLOAT_EQ(e->direction.y, 100.0f * 4096.0f) << "travel axis x range";
        }
    }
}

// Without a projectile type the gun does not fire and uses nothing.
TEST_F(GunFireTest, NoProjectileTypeNoShot) {
    gun->projectileType = 512;
    WeaponFireRequest r = Fire();
    EXPECT_TRUE(g_gunDirections.empty());
    EXPECT_EQ(r.roundsUsed, 0);
    EXPECT_EQ(r.busySteps, 0);
    EXPECT_EQ(HumanAI_GetSentEventCount(), 0);
}

// A received shot's origin 2 m or less from the eye stands; farther (or not a number) it is the eye.
TEST(GunShotOrigin, FarOriginsFireFromTheEye) {
    const double eye[3] = {1000.0, 2000.0, 3000.0};
    const struct {
        double offset;
        int replaced;
    } cases[] = {{0.0, 0}, {8191.0, 0}, {8192.0, 0}, {8193.0, 1}, {1e9, 1}, {std::nan(""), 1}};
    for (const auto& c : cases) {
        double position[3] = {eye[0] + c.offset, eye[1], eye[2]};
        EXPECT_EQ(Gun_CheckShotOrigin(position, eye), c.replaced) << c.offset;
        if (c.replaced) {
            EXPECT_EQ(position[0], eye[0]);
        }
    }
}
