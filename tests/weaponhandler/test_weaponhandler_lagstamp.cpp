// The network time of a shot: a network fire message's time is what the
// server judges the shot's targets by (the humans' lag rewind); each shot
// keeps its own firing time, and once it is traced the stamp is cleared, so
// that no later trace is judged in the past.
#include "core/byteorder.h"
#include "weapon_test_support.h"
#include "weapons/gunshot.h"

using namespace wtest;

namespace {

class WeaponLagStampTest : public WeaponTest {
protected:
    void TearDown() override {
        Human_SetLagShotTime(-1);
        WeaponTest::TearDown();
    }
    // Carries out a fire message of the held rifle sent at network time `ms`.
    static void FireAt(WeaponHandler* handler, int32_t ms) {
        const float metres[3] = {1.0f, 2.0f, 3.0f};
        const float angles[3] = {0.0f, 0.0f, 0.0f};
        WeaponNetMessage msg;
        WeaponMsg_BuildFire(&msg, handler->active->weapon->id, 0, 0, metres, angles);
        Byte_WriteU32LE(&msg.bytes[4], uint32_t(ms));
        Weapon_SingleFireHandler(&handler->header, &msg);
    }
    static GunShot* Emitter(WeaponHandler* handler) {
        return reinterpret_cast<GunShot*>(QTaskRef_GetTask(handler->shotEmitter));
    }
    // A bullet of the handler's emitter, as the gun's projectile type adds it after a shot.
    static void AddBullet(WeaponHandler* handler) {
        const Vec3d start{0.0, 0.0, 0.0};
        const Vec3 direction{0.0f, 1.0f, 0.0f};
        GunShot_AddShot(Emitter(handler), &start, &direction, 10.0f, 1.0f, 1.0f, nullptr, nullptr);
    }
};

TEST_F(WeaponLagStampTest, EachShotIsTracedAtItsOwnTimeAndTheStampIsClearedAfterwards) {
    Game_SetMode(1);
    WeaponHandler_BindGameModeHandlers();
    ASSERT_EQ(handler_->lastFireNetTime, -1);  // no shot yet
    Draw("WEAPON_ID_TRIFLE");
    ASSERT_NE(handler_->active, nullptr);
    handler_->active->clip[0] = 30;
    WeaponHandler* second = WeaponHandler_Create(&holder_->header, 8);
    ASSERT_NE(second, nullptr);
    WeaponHandler_GiveWeapon(second, "WEAPON_ID_TRIFLE", 1);
    WeaponHandler_Activate(second, "WEAPON_ID_TRIFLE", 1);
    ASSERT_NE(second->active, nullptr);
    second->active->clip[0] = 30;

    // Two players' shots in one step, fired at different times.
    FireAt(handler_, 50000);
    AddBullet(handler_);
    EXPECT_EQ(handler_->lastFireNetTime, 50000);
    EXPECT_EQ(Human_GetLagShotTime(), 50000);
    FireAt(second, 50400);
    AddBullet(second);
    EXPECT_EQ(Human_GetLagShotTime(), 50400);
    ASSERT_EQ(Emitter(handler_)->pendingCount, 1);
    ASSERT_EQ(Emitter(second)->pendingCount, 1);
    EXPECT_EQ(Emitter(handler_)->pending[0]->netTime, 50000);
    EXPECT_EQ(Emitter(second)->pending[0]->netTime, 50400);

    // Traced: the stamps are gone.
    GunShot_Trace(Emitter(handler_));
    EXPECT_EQ(Human_GetLagShotTime(), -1);
    EXPECT_EQ(handler_->lastFireNetTime, -1);
    EXPECT_EQ(second->lastFireNetTime, 50400);
    GunShot_Trace(Emitter(second));
    EXPECT_EQ(second->lastFireNetTime, -1);
    EXPECT_EQ(Human_GetLagShotTime(), -1);
    Task_Delete(&second->header);
}

TEST_F(WeaponLagStampTest, OutsideNetworkGamesAShotCarriesNoTime) {
    Draw("WEAPON_ID_TRIFLE");
    handler_->active->clip[0] = 30;
    WeaponHandler_Fire(handler_, 0);  // single player: the message's header stays unfilled
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(handler_->lastFireNetTime, 0);
    EXPECT_EQ(Human_GetLagShotTime(), 0);  // a time of 0 rewinds nobody
}

}  // namespace
