// Gun pickups: how a dropped weapon is laid and thrown, how it falls, lands,
// slides, sinks or floats, who may take it and what taking gives, and the
// C4 bomb's return to the attackers' spawn area in a network game.
#include "pickup_test_support.h"

#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/weaponhandler.h"
#include "weapons/weaponinventory.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "game/gamestate.h"
#include "game/netmission.h"
#include "net/networkclient.h"
#include "net/spawnarea.h"

namespace {

using ptest::kPi;

class GunPickupTest : public ptest::PickupTest {
protected:
    void Floor(Vec3 n = Vec3{0.0f, 0.0f, 1.0f}, double z = 0.0) {
        floor_ = {Ground(n, z)};
        AddSurface(0, &floor_);
    }
    Human* Taker(double x, double y, double z) {
        Human* h = MakeHuman("velko_1", x, y, z);
        h->isInWorld = 1;
        return h;
    }
    // A multiplayer mission under the holder with objective 1 and one spawn
    // area of the team whose one spawn point stands at `at`.
    void SpawnAreaOfTeam(int32_t team, const Vec3d& at) {
        QTask* mission = Task_Create(Network_Mission_Type, holder_, nullptr);
        QTask* objective = Task_Create(Network_Objective_Type, mission, nullptr);
        reinterpret_cast<Network_Objective*>(objective)->orderNumber = 1;
        QTask* area = Task_Create(SpawnArea_Type, objective, nullptr);
        reinterpret_cast<SpawnArea*>(area)->team = team;
        reinterpret_cast<SpawnPoint*>(Task_Create(SpawnPoint_Type, area, nullptr))->Position = at;
    }
    std::vector<htest::TestPlane> floor_;
    std::vector<htest::TestPlane> water_;
};

// How a thrown weapon is turned: on its side unless it is the C4 bomb, which stays upright.
TEST_F(GunPickupTest, ThrownWeaponLiesOnItsSideAndTheBombUpright) {
    struct Case {
        const char* weapon;
        float a, b, g;              // the thrower's orientation
        float wantA, wantB, wantG;  // the pickup's
        float offsetZ;
    };
    const Case cases[] = {
        {"WEAPON_ID_RIFLE", 0.3f, 0.2f, 1.0f, 0.0f, kPi / 2, 1.0f, 0.0f},
        {"WEAPON_ID_RIFLE", 2.5f, 0.2f, 1.0f, kPi, kPi / 2, 1.0f, 0.0f},
        {"WEAPON_ID_RIFLE", -0.3f, -0.2f, 1.0f, 0.0f, -kPi / 2, 1.0f, 0.0f},
        {"WEAPON_ID_C4BOMB", 0.3f, 0.4f, 1.0f, 0.3f, 0.0f, 1.0f, 614.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.weapon);
        GunPickupRequest r{};
        r.weaponType = WeaponType_GetFromIDText(c.weapon);
        ASSERT_NE(r.weaponType, nullptr);
        r.position = Vec3d{0.0, 0.0, 4096.0};
        Matrix_FromAngles(&r.orientation, c.a, c.b, c.g);
        QTask* task = GunPickup_Create(&r);
        ASSERT_NE(task, nullptr);
        Matrix33 want;
        Matrix_FromAngles(&want, c.wantA, c.wantB, c.wantG);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(AsGun(task)->placedOrientation.m[i], want.m[i], 1e-4f) << i;
        EXPECT_FLOAT_EQ(AsGun(task)->modelOffset.z, c.offsetZ);
        Task_Delete(task);
    }
}

TEST_F(GunPickupTest, ThrowSpeedFollowsTheYawAndIsGentleOnRequest) {
    struct Case {
        float yaw;
        int gentle;
        Vec3 want;
    };
    const Case cases[] = {
        {0.0f, 0, Vec3{0.0f, 614.4f, 273.06668f}},
        {kPi / 2, 0, Vec3{-614.4f, 0.0f, 273.06668f}},
        {0.0f, 1, Vec3{0.0f, 153.6f, 68.26667f}},
    };
    for (const Case& c : cases) {
        QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 4096.0}, c.yaw, 1, c.gentle);
        ASSERT_NE(task, nullptr);
        const Vec3& v = AsGun(task)->tVelocity;
        EXPECT_NEAR(v.x, c.want.x, 1e-2f);
        EXPECT_NEAR(v.y, c.want.y, 1e-2f);
        EXPECT_NEAR(v.z, c.want.z, 1e-3f);
        EXPECT_EQ(AsGun(task)->nAmmoInClip, 30);
        Task_Delete(task);
    }
}

TEST_F(GunPickupTest, PlacedPickupTakesTheWeaponsRoundsAndNoWeaponGivesNoModel) {
    QTask* task = Task_Create(GunPickup_Type, level_, nullptr);
    GunPickup* p = AsGun(task);
    EXPECT_EQ(p->iWeaponID, 12);
    std::snprintf(p->zWeaponID, sizeof(p->zWeaponID), "%s", "WEAPON_ID_RIFLE");
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(p->iWeaponID, WeaponType_GetFromIDText("WEAPON_ID_RIFLE")->id);
    EXPECT_EQ(p->nAmmoInClip, 30);  // the rifle's magazine
    EXPECT_EQ(p->anAmmoForFiretype[0], 0);
    EXPECT_EQ(p->nRespawnTime, 10 * 30);
    std::snprintf(p->zWeaponID, sizeof(p->zWeaponID), "%s", "WEAPON_ID_NOSUCH");
    p->nAmmoInClip = 0;
    Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(p->rigid.model.model, nullptr);
    EXPECT_EQ(p->nAmmoInClip, 0);
    EXPECT_EQ(GunPickup_GetWeaponType(task), nullptr);
}

// A rifle dropped 1 m above the ground cannot be taken while it falls; it
// lands, comes to rest 3 cm above the ground on its side and can be taken.
TEST_F(GunPickupTest, DroppedRifleRestsOnItsSideAndIsTakenOnlyOnceLanded) {
    Floor();
    QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 4096.0});
    ASSERT_NE(task, nullptr);
    GunPickup* p = AsGun(task);
    RunStep();
    const Vec3d beside{p->tFallPos.x, p->tFallPos.y, p->tFallPos.z};
    EXPECT_TRUE(p->isMoving);
    EXPECT_FALSE(GunPickup_CanPickUp(task, &beside, 0.0f, 0)) << "taken while falling";
    const int steps = StepUntilRest(task);
    ASSERT_LT(steps, 300);
    EXPECT_TRUE(p->isLanded);
    EXPECT_NEAR(p->tFallPos.z, 122.88, 1e-3);
    const Matrix33& o = p->rigid.model.orientation;
    EXPECT_NEAR(std::fabs(o.m[6]), 1.0f, 1e-4f) << "the weapon's length axis lies flat";
    EXPECT_NEAR(o.m[8], 0.0f, 1e-4f);
    const Vec3d at = p->tFallPos;
    EXPECT_TRUE(GunPickup_CanPickUp(task, &at, 0.0f, 0));
}

TEST_F(GunPickupTest, DroppedBombStaysUprightAndIsDrawnAboveItsRestingPoint) {
    Floor();
    QTask* task = Drop("WEAPON_ID_C4BOMB", Vec3d{0.0, 0.0, 4096.0});
    ASSERT_NE(task, nullptr);
    ASSERT_LT(StepUntilRest(task), 300);
    GunPickup* p = AsGun(task);
    EXPECT_NEAR(p->tFallPos.z, 122.88, 1e-3);
    EXPECT_NEAR(p->rigid.model.base.obj.position.z, 122.88 + 614.4, 1e-3);
    EXPECT_NEAR(p->rigid.model.orientation.m[8], 1.0f, 1e-4f) << "upright";
}

// Ground whose normal's z is 0.8 or less makes the weapon slide.
TEST_F(GunPickupTest, SteepGroundSlidesAndGentleGroundStops) {
    struct Case {
        float nz;
        bool slides;
    };
    const Case cases[] = {{0.6f, true}, {0.8f, true}, {0.81f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nz);
        const float nx = std::sqrt(1.0f - c.nz * c.nz);
        Floor(Vec3{nx, 0.0f, c.nz});
        QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 2048.0}, 0.0f, 1, 1);
        ASSERT_NE(task, nullptr);
        GunPickup* p = AsGun(task);
        for (int i = 0; i < 60; i++) RunStep();
        EXPECT_TRUE(p->isLanded);
        EXPECT_EQ(bool(p->isMoving), c.slides);
        const double x0 = p->tFallPos.x;
        RunStep();
        if (c.slides) {
            EXPECT_GT(p->tFallPos.x, x0) << "slides down the slope";
        } else {
            EXPECT_EQ(p->tFallPos.x, x0);
        }
        Task_Delete(task);
        for (htest::TestPlanes* s : surfaceObjects_) CubeWorld_Remove(world_, &s->obj);
        surfaceObjects_.clear();
    }
}

// Water 2 m deep: a weapon sinks to the bottom; the C4 bomb floats 3 cm above
// the surface, also when it starts under it.
TEST_F(GunPickupTest, WeaponSinksInWaterAndTheBombFloats) {
    struct Case {
        const char* weapon;
        double startZ;
        double restZ;
    };
    const Case cases[] = {
        {"WEAPON_ID_RIFLE", 2048.0, -8192.0 + 122.88},
        {"WEAPON_ID_C4BOMB", 2048.0, 122.88},
        {"WEAPON_ID_C4BOMB", -4096.0, 122.88},
    };
    floor_ = {Ground(Vec3{0.0f, 0.0f, 1.0f}, -8192.0)};
    AddSurface(0, &floor_);
    water_ = {Ground(Vec3{0.0f, 0.0f, 1.0f}, 0.0),
              htest::TestPlane{Vec3{0.0f, 0.0f, -1.0f}, Vec3{0.0f, 0.0f, -1.0f}, 0.0}};
    AddSurface(1, &water_);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " from " << c.startZ);
        QTask* task = Drop(c.weapon, Vec3d{0.0, 0.0, c.startZ}, 0.0f, 1, 1);
        ASSERT_NE(task, nullptr);
        for (int i = 0; i < 90; i++) RunStep();
        EXPECT_NEAR(AsGun(task)->tFallPos.z, c.restZ, 1e-3);
        Task_Delete(task);
    }
}

TEST_F(GunPickupTest, ReachIsHorizontalDistanceAndAHeightBand) {
    QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    ASSERT_NE(task, nullptr);
    const double reach = Pickup_GetReach(&AsGun(task)->rigid);
    EXPECT_GE(reach, 4096.0);
    struct Case {
        Vec3d at;
        int can;
    };
    const Case cases[] = {
        {Vec3d{reach - 1.0, 0.0, 0.0}, 1},
        {Vec3d{reach, 0.0, 0.0}, 0},
        {Vec3d{0.0, 0.0, reach + 8192.0 - 1.0}, 1},
        {Vec3d{0.0, 0.0, reach + 8192.0 + 1.0}, 0},
        {Vec3d{0.0, 0.0, -(reach + 8192.0) + 1.0}, 1},
        {Vec3d{0.0, 0.0, -(reach + 8192.0) - 1.0}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GunPickup_CanPickUp(task, &c.at, 0.0f, 0), c.can) << c.at.x << " " << c.at.z;
    }
    const Vec3d far{reach + 100.0, 0.0, 0.0};
    EXPECT_EQ(GunPickup_CanPickUp(task, &far, 200.0f, 0), 1) << "extra reach";
}

// Grenades whose ammunition is at its limit are refused; a rifle is taken.
TEST_F(GunPickupTest, GrenadesAtTheirLimitAreRefusedARifleIsTaken) {
    WeaponType* grenade = WeaponType_GetFromIDText("WEAPON_ID_GRENADE");
    ASSERT_NE(grenade, nullptr);
    WeaponAmmoInfo info{};
    WeaponType_QueryAmmoInfo(grenade, &info);
    // Definitions whose grenade throws without a fire type of its own get a
    // one-round barrel of hand grenades for this test.
    QTask* barrel = nullptr;
    if (info.slot[0].ammoType == nullptr) {
        barrel = Task_Create(Gun_Type, holder_, nullptr);
        Gun* g = reinterpret_cast<Gun*>(barrel);
        AmmoType* grenades = AmmoType_GetFromIDText("AMMO_ID_HANDGRENADE");
        ASSERT_NE(grenades, nullptr);
        g->ammoTypeId = grenades->id;
        g->roundsPerClip = 1;
        grenade->slots[0].parameters = Task_NewRef(barrel);
        WeaponType_QueryAmmoInfo(grenade, &info);
    }
    ASSERT_NE(info.slot[0].ammoType, nullptr);
    Human* h = Taker(0.0, 0.0, 0.0);
    WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_GRENADE", 0);
    const char* ammoId = info.slot[0].ammoType->ammoId;
    WeaponHandler_SetAmmoLimit(ammoId, h->pWeaponHandler, 3);
    WeaponHandler_AddAmmo(ammoId, h->pWeaponHandler, 3);
    QTask* nade = Drop("WEAPON_ID_GRENADE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    QTask* rifle = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    EXPECT_EQ(Pickup_SendFrom(TaskOf(h), nade, 1), 0);
    EXPECT_EQ(Pickup_SendFrom(TaskOf(h), rifle, 1), 1);
    WeaponHandler_AddAmmo(ammoId, h->pWeaponHandler, -1);
    EXPECT_EQ(Pickup_SendFrom(TaskOf(h), nade, 1), 1) << "below the limit";
    if (barrel != nullptr) {
        Task_DeleteRef(&grenade->slots[0].parameters);  // deletes the barrel too
    }
}

// A second identical rifle adds its rounds to the pool; the weapons stay as they were.
TEST_F(GunPickupTest, SecondIdenticalRifleAddsAmmunitionOnly) {
    Human* h = Taker(0.0, 0.0, 0.0);
    WeaponHandler* handler = h->pWeaponHandler;
    WeaponHandler_GiveWeapon(handler, "WEAPON_ID_RIFLE", 1);
    const int32_t items = WeaponHandler_GetItemCount(handler);
    WeaponItem* item = WeaponHandler_FindWeapon(handler, "WEAPON_ID_RIFLE");
    ASSERT_NE(item, nullptr);
    const int32_t clip = item->clip[0];
    AmmoItem* pool = WeaponHandler_FindAmmo(handler, "AMMO_ID_556X45");
    ASSERT_NE(pool, nullptr);
    pool->limit = -1;
    const int32_t before = pool->count;
    QTask* task = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    ASSERT_EQ(Pickup_SendFrom(TaskOf(h), task, 0), 1);
    EXPECT_EQ(WeaponHandler_GetItemCount(handler), items);
    EXPECT_EQ(item->clip[0], clip);
    EXPECT_EQ(pool->count, before + 30);
    EXPECT_TRUE(AsGun(task)->isDelete);
    RunStep();
    EXPECT_FALSE(Alive(task)) << "gone on the step after it was taken";
}

// In a network game the local player asks the server for a rifle with one
// 'RQPU'; carrying another weapon of the rifle's category it swaps instead:
// the pickup becomes the player's pending swap and nothing is sent. Another
// player's human asks nothing on this machine.
TEST_F(GunPickupTest, NetworkTakeAsksTheServerOrLeavesAPendingSwap) {
    Game_SetMode(1);
    // This machine is the client with id 2.
    QTask* manager = Task_Create(TaskType_Find("NetManager"), nullptr, nullptr);
    ASSERT_NE(manager, nullptr);
    NetManager_SetLocalClientID(2);
    struct Case {
        const char* what;
        const char* carried;  // besides the knife; nullptr none
        bool local;
        int sent;
        bool swap;
    };
    const Case cases[] = {
        {"nothing of the category", "WEAPON_ID_PISTOL", true, 1, false},
        {"the same rifle: its rounds", "WEAPON_ID_RIFLE", true, 1, false},
        {"another rifle: a swap", "WEAPON_ID_SNIPERRIFLE", true, 0, true},
        {"another player's human", "WEAPON_ID_PISTOL", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkClient_SetPendingSwap(-1, -1);
        Human* h = Taker(0.0, 0.0, 0.0);
        ASSERT_TRUE(WeaponHandler_GiveWeapon(h->pWeaponHandler, "WEAPON_ID_KNIFE", 0));
        ASSERT_TRUE(WeaponHandler_GiveWeapon(h->pWeaponHandler, c.carried, 0));
        NetManager_SetClientHuman(2, c.local ? TaskOf(h) : nullptr);
        QTask* rifle = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
        ASSERT_NE(rifle, nullptr);
        NetManager_ClearSent();
        EXPECT_EQ(Pickup_SendFrom(TaskOf(h), rifle, 0), 1) << "in reach";
        EXPECT_EQ(NetManager_GetSentCount(), c.sent);
        int32_t item = -1, weapon = -1;
        EXPECT_EQ(NetworkClient_GetPendingSwap(&item, &weapon) == 1, c.swap);
        if (c.swap) {
            EXPECT_EQ(item, GunPickup_GetItemID(rifle));
            EXPECT_EQ(weapon, WeaponType_GetFromIDText("WEAPON_ID_RIFLE")->id);
        }
        EXPECT_FALSE(AsGun(rifle)->isDelete) << "a network take waits for the server";
        NetManager_SetClientHuman(2, nullptr);
        Task_Delete(rifle);
    }
    Task_Delete(manager);
}

TEST_F(GunPickupTest, OnlyTheAttackingTeamTakesTheBomb) {
    Game_SetMode(1);
    NetworkMission_SetAttackingTeam(1);
    QTask* bomb = Drop("WEAPON_ID_C4BOMB", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    QTask* rifle = Drop("WEAPON_ID_RIFLE", Vec3d{0.0, 0.0, 0.0}, 0.0f, 0);
    ASSERT_NE(bomb, nullptr);
    const Vec3d at{0.0, 0.0, 0.0};
    struct Case {
        QTask* pickup;
        int32_t team;
        int can;
    };
    const Case cases[] = {{bomb, 0, 0}, {bomb, 1, 1}, {rifle, 0, 1}, {rifle, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(GunPickup_CanPickUp(c.pickup, &at, 0.0f, c.team), c.can) << c.team;
    Game_SetMode(0);
    EXPECT_EQ(GunPickup_CanPickUp(bomb, &at, 0.0f, 0), 1) << "single player";
}

// With a reset time of 1 s the bomb goes to the attackers' spawn area on the
// 30th step, once; left lying there it is not moved again.
TEST_F(GunPickupTest, BombReturnsToTheSpawnAreaOnce) {
    Game_SetMode(1);
    Floor();
    NetworkMission_SetAttackingTeam(1);
    NetworkMission_SetBombResetTime(1);
    SpawnAreaOfTeam(1, Vec3d{40960.0, 0.0, 0.0});
    QTask* task = Drop("WEAPON_ID_C4BOMB", Vec3d{0.0, 0.0, 122.88}, 0.0f, 0);
    GunPickup* p = AsGun(task);
    for (int i = 0; i < 29; i++) RunStep();
    EXPECT_EQ(p->tFallPos.x, 0.0);
    RunStep();
    EXPECT_EQ(p->tFallPos.x, 40960.0);
    EXPECT_TRUE(p->isMoving);
    ASSERT_LT(StepUntilRest(task), 300);
    EXPECT_NEAR(p->tFallPos.z, 122.88, 1e-3);
    for (int i = 0; i < 90; i++) RunStep();
    EXPECT_EQ(p->tFallPos.x, 40960.0);
    EXPECT_FALSE(p->isMoving);
}

// Without a spawn area of the attackers the bomb stays where it lies.
TEST_F(GunPickupTest, BombWithoutAttackersSpawnAreaStays) {
    Game_SetMode(1);
    NetworkMission_SetAttackingTeam(1);
    NetworkMission_SetBombResetTime(1);
    SpawnAreaOfTeam(0, Vec3d{40960.0, 0.0, 0.0});
    QTask* task = Drop("WEAPON_ID_C4BOMB", Vec3d{0.0, 0.0, 122.88}, 0.0f, 0);
    for (int i = 0; i < 40; i++) RunStep();
    EXPECT_EQ(AsGun(task)->tFallPos.x, 0.0);
    EXPECT_FALSE(AsGun(task)->isMoving);
    EXPECT_TRUE(Alive(task));
}

// A dying human's drop is a real pickup that lies where it falls.
TEST_F(GunPickupTest, DyingHumansDropIsARealPickup) {
    Floor();
    Human* h = Taker(0.0, 0.0, 0.0);
    WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    const int before = GunPickup_GetCreateCount();
    Human_DropWeapon(rifle, &h->pWeaponHandler->header);
    ASSERT_EQ(GunPickup_GetCreateCount(), before + 1);
    QTaskList* list = Pickup_GetList();
    ASSERT_NE(list, nullptr);
    QTask* found = nullptr;
    for (int i = 0; i < list->count; i++) {
        if (list->items[i] != nullptr && list->items[i]->type == GunPickup_Type) found = list->items[i];
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(GunPickup_GetWeaponID(found), rifle->id);
    ASSERT_LT(StepUntilRest(found), 300);
    EXPECT_NEAR(AsGun(found)->tFallPos.z, 122.88, 1e-3);
}

}  // namespace
