// Placed bombs and mines: the bomb's arming and explosion countdowns and its
// beeps, damage that does or does not set a charge off, the mine's trigger
// zone (clear at arming, behind its surface, remote mines), the network item
// records and who registers them, the full lists, and the saved state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "effects_test.h"
#include "game/computerobject.h"
#include "game/gamestate.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "net/networkconfig.h"
#include "objects/levelobjects.h"
#include "weapons/bomb.h"
#include "weapons/explosion.h"
#include "weapons/explosive.h"
#include "weapons/gunshot.h"
#include "world/editrigidobj.h"
#include "world/modelobj.h"
#include "world/objmessages.h"
#include "game/netmission.h"

namespace {

// A metre in world units.
constexpr double kBombTestMetre = 4096.0;

class BombTest : public effects_test::EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        Game_SetMode(0);
        NetManager_SetServer(0);
        NetworkGameItem_ResetStandIns();
        Bomb_SetNextNetID(0);
        Mine_SetNextNetID(0);
        Bomb_ResetStats();
        Matrix_SetIdentity(&identity_);
    }
    void TearDown() override {
        Explosive_DeleteAll();
        NetworkGameItem_ResetStandIns();
        Game_SetMode(0);
        NetManager_SetServer(0);
        EffectsTest::TearDown();
    }
    // A bomb as the bomb sites make them: damage never sets it off.
    Bomb* PlaceBomb(float armSeconds, float explodeSeconds, Vec3d at = {0, 0, 0}, int remote = 0) {
        QTask* t = Bomb_Create(level, &at, &identity_, nullptr, armSeconds, explodeSeconds, 2.0f, 0.0f, -1.0f, remote);
        return Bomb_FromTask(t);
    }
    // A mine stuck to a surface whose normal is the orientation's y axis.
    Mine* LayMine(int32_t armingSteps, float countdown, float radius, int remote = 0, const Matrix33* o = nullptr,
                  Vec3d at = {0, 0, 0}) {
        QTask* t = Mine_Create(level, &at, o != nullptr ? o : &identity_, nullptr, armingSteps, countdown, radius, 3.0f,
                               remote);
        return Mine_FromTask(t);
    }
    static QTask* TaskOf(Bomb* b) { return reinterpret_cast<QTask*>(b); }
    static QTask* TaskOf(Mine* m) { return reinterpret_cast<QTask*>(m); }
    void Step(QTask* task) { Task_SendEvent(task, QTASK_EVENT_RUN, nullptr); }
    bool Alive(QTask* task) const {
        for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) {
            if (c == task) return true;
        }
        return false;
    }
    // A body at an offset from the mine (world units), of the given bounding radius.
    void Notify(Mine* m, Vec3d offset, float radius = 0.0f) {
        const Vec3d& at = reinterpret_cast<ModelObj*>(m)->base.obj.position;
        NotifyRecord r{nullptr, Vec3d{at.x + offset.x, at.y + offset.y, at.z + offset.z}, radius};
        Task_SendEvent(TaskOf(m), Notify_Event, &r);
    }

    Matrix33 identity_{};
};

// The explode countdowns (steps) at which a bomb beeps: 30, 20 and 10 seconds
// left, then every second from 9 down to 1.
std::vector<int32_t> BombTestBeepSeconds() { return {30, 20, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}; }

TEST_F(BombTest, DefaultsArmInStep151AndFlagInStep1501BeepingOnTheWay) {
    Bomb* b = PlaceBomb(5.0f, 45.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->nTimeBeforeArm, 150);
    EXPECT_EQ(b->nTimeBeforeExplode, 1350);
    int armedStep = 0, flagStep = 0;
    std::vector<int32_t> beeps;
    for (int step = 1; step <= 1501; step++) {
        const int32_t before = Bomb_GetStats()->beeps;
        Step(TaskOf(b));
        if (Bomb_GetStats()->beeps != before) beeps.push_back(b->nTimeBeforeExplode);
        if (b->isArmed && armedStep == 0) armedStep = step;
        if (b->explode.isExplode && flagStep == 0) flagStep = step;
    }
    EXPECT_EQ(armedStep, 151);
    EXPECT_EQ(flagStep, 1501);
    std::vector<int32_t> want;
    for (int32_t s : BombTestBeepSeconds()) want.push_back(s * 30);
    EXPECT_EQ(beeps, want);
    // It goes off in the next step and is gone after it.
    QTask* t = TaskOf(b);
    Step(t);
    EXPECT_FALSE(Alive(t));
    EXPECT_EQ(Bomb_GetList()->count, 0);
}

TEST_F(BombTest, ExplodeTimesAtTheEdgesOfTheCountdown) {
    struct Case {
        float explodeSeconds;
        int beepingArmSteps;   // arming steps (of 150) that beep
        int flagStep;          // the step that sets the explode flag
    };
    // 30 s: the countdown holds 900 through the whole arming, so every
    // arming step beeps; 0 s: the flag comes in the step that arms it.
    const Case cases[] = {{30.0f, 150, 151 + 900}, {0.0f, 0, 151}, {45.0f, 0, 151 + 1350}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.explodeSeconds);
        Bomb_ResetStats();
        Bomb* b = PlaceBomb(5.0f, c.explodeSeconds);
        ASSERT_NE(b, nullptr);
        int flagStep = 0;
        for (int step = 1; step <= c.flagStep; step++) {
            Step(TaskOf(b));
            if (step == 150) {
                EXPECT_EQ(Bomb_GetStats()->beeps, c.beepingArmSteps);
            }
            if (step == 151 && c.beepingArmSteps > 0) {
                EXPECT_EQ(Bomb_GetStats()->beeps, c.beepingArmSteps) << "armed, the countdown leaves 900";
            }
            if (b->explode.isExplode && flagStep == 0) flagStep = step;
        }
        EXPECT_EQ(flagStep, c.flagStep);
        Task_Delete(TaskOf(b));
    }
}

TEST_F(BombTest, TimesBecomeStepsByTruncation) {
    struct Case {
        float seconds;
        int32_t steps;
    };
    const Case cases[] = {{5.0f, 150}, {45.0f, 1350}, {0.05f, 1}, {0.02f, 0}, {-3.0f, 0}, {90.0f, 2700}};
    for (const Case& c : cases) {
        Bomb* b = PlaceBomb(c.seconds, c.seconds);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->nTimeBeforeArm, c.steps) << c.seconds;
        EXPECT_EQ(b->nTimeBeforeExplode, c.steps) << c.seconds;
        Mine* m = LayMine(0, c.seconds, 1.5f);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->nTimeBeforeExplode, c.steps) << c.seconds;
        Task_Delete(TaskOf(b));
        Task_Delete(TaskOf(m));
    }
}

TEST_F(BombTest, ADisarmedBombNeverArms) {
    Bomb* b = PlaceBomb(5.0f, 45.0f);
    ASSERT_NE(b, nullptr);
    Bomb_Disarm(TaskOf(b));
    EXPECT_EQ(b->nTimeBeforeArm, 9999999);
    for (int step = 0; step < 400; step++) Step(TaskOf(b));
    EXPECT_FALSE(b->isArmed);
    EXPECT_FALSE(b->explode.isExplode);
}

// Damage: a bomb made with damage scale -1 ignores every shot and blast; a
// mine (damage scale 1) goes off in its next step once hit hard enough.
TEST_F(BombTest, DamageSetsOffAMineButNeverABombOfScaleMinusOne) {
    TraceResult trace{};
    WeaponHitInfo shot{};
    shot.trace = &trace;
    const Vec3d centre{0, 0, 0};
    ExplosionHitInfo blast{};
    blast.record.centre = &centre;
    blast.record.damage = 1000.0f;
    blast.record.innerRadius = 8192.0f;
    blast.record.falloff = 16384.0f;
    struct Case {
        const char* what;
        bool bomb;
        bool byBlast;
        float shotDamage;
        int hits;
        bool goesOff;
    };
    const Case cases[] = {
        {"bomb shot", true, false, 500.0f, 1, false},
        {"bomb in a blast", true, true, 0.0f, 1, false},
        {"remote mine shot", false, false, 500.0f, 1, true},
        {"remote mine in a blast", false, true, 0.0f, 1, true},
        {"two small shots", false, false, 0.4f, 2, false},
        {"three small shots", false, false, 0.4f, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTask* t = c.bomb ? TaskOf(PlaceBomb(5.0f, 45.0f)) : TaskOf(LayMine(60, 0.5f, 1.5f, 1));
        ASSERT_NE(t, nullptr);
        shot.damage = c.shotDamage;
        for (int i = 0; i < c.hits; i++) {
            Task_SendEvent(t, c.byBlast ? ExplosionHit_Event : WeaponHit_Event, c.byBlast ? static_cast<void*>(&blast)
                                                                                           : static_cast<void*>(&shot));
        }
        if (c.bomb) {
            EXPECT_FLOAT_EQ(Bomb_FromTask(t)->explode.vDamage, 0.0f);
        }
        Step(t);
        EXPECT_EQ(!Alive(t), c.goesOff);
        if (Alive(t)) Task_Delete(t);
    }
}

TEST_F(BombTest, AMineWaitsForAClearZoneThenArmsAndGoesOff) {
    Mine* m = LayMine(60, 0.5f, 1.5f);
    ASSERT_NE(m, nullptr);
    // A body stands 1 m in front of it for 100 steps, well past the arming time.
    for (int step = 0; step < 100; step++) {
        Notify(m, Vec3d{0, kBombTestMetre, 0}, 0.0f);
        Step(TaskOf(m));
        ASSERT_FALSE(m->isArmable) << step;
    }
    EXPECT_EQ(Bomb_GetStats()->armSounds, 0);
    EXPECT_FALSE(m->isArmed) << "in the zone before it was armable";
    // The first clear step makes it armable, with its sound once.
    Step(TaskOf(m));
    EXPECT_TRUE(m->isArmable);
    EXPECT_EQ(Bomb_GetStats()->armSounds, 1);
    Step(TaskOf(m));
    EXPECT_EQ(Bomb_GetStats()->armSounds, 1);
    // The next body in the zone arms it; it goes off after its countdown whether or not he stays.
    Notify(m, Vec3d{0, kBombTestMetre, 0}, 0.0f);
    EXPECT_TRUE(m->isArmed);
    const int32_t countdown = int32_t(0.5f * 30.0f);
    for (int step = 1; step <= countdown; step++) {
        Step(TaskOf(m));
        EXPECT_FALSE(m->explode.isExplode) << step;
    }
    Step(TaskOf(m));
    EXPECT_TRUE(m->explode.isExplode);
    QTask* t = TaskOf(m);
    Step(t);
    EXPECT_FALSE(Alive(t)) << "an exploded mine goes in its next step";
}

// Who is in the zone: closer than the arm radius plus the body's radius, and on the outer side.
TEST_F(BombTest, TheZoneIsTheArmRadiusOnTheOuterSideOfTheSurface) {
    Matrix33 ceiling;  // stuck to a ceiling: the surface normal (y axis) points down
    Matrix_SetIdentity(&ceiling);
    ceiling.m[4] = -1.0f;
    ceiling.m[8] = -1.0f;
    struct Case {
        const char* what;
        const Matrix33* orientation;  // NULL: the identity (normal +y)
        Vec3d offset;
        float radius;
        bool inZone;
    };
    const double r = 1.5 * kBombTestMetre;
    const Case cases[] = {
        {"in front", nullptr, {0, r - 1.0, 0}, 0.0f, true},
        {"at the radius", nullptr, {0, r, 0}, 0.0f, false},
        {"beyond, reached by its own radius", nullptr, {0, r + 100.0, 0}, 101.0f, true},
        {"beyond its own radius", nullptr, {0, r + 100.0, 0}, 99.0f, false},
        {"right behind", nullptr, {0, -10.0, 0}, 0.0f, false},
        {"in the surface's plane", nullptr, {100.0, 0.0, 0}, 0.0f, false},
        {"below a ceiling mine", &ceiling, {0, -kBombTestMetre, 0}, 0.0f, true},
        {"above a ceiling mine", &ceiling, {0, kBombTestMetre, 0}, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mine* m = LayMine(0, 0.5f, 1.5f, 0, c.orientation);
        ASSERT_NE(m, nullptr);
        Step(TaskOf(m));  // armable: nothing was in the zone
        ASSERT_TRUE(m->isArmable);
        Notify(m, c.offset, c.radius);
        EXPECT_EQ(m->bFlags & MINE_FLAG_OCCUPIED, c.inZone ? MINE_FLAG_OCCUPIED : 0);
        EXPECT_EQ(bool(m->isArmed), c.inZone);
        Task_Delete(TaskOf(m));
    }
}

TEST_F(BombTest, BehindItsSurfaceNothingEverSetsAMineOff) {
    Mine* m = LayMine(0, 0.5f, 1.5f);
    ASSERT_NE(m, nullptr);
    for (int step = 0; step < 200; step++) {
        Notify(m, Vec3d{0, -1.0 - step, 0}, 2000.0f);
        Step(TaskOf(m));
    }
    EXPECT_TRUE(m->isArmable);
    EXPECT_FALSE(m->isArmed);
    EXPECT_FALSE(m->explode.isExplode);
}

TEST_F(BombTest, ARemoteMineIsNeverSetOffByProximity) {
    Mine* m = LayMine(10, 0.5f, 1.5f, 1);
    ASSERT_NE(m, nullptr);
    for (int step = 0; step < 60; step++) {
        Notify(m, Vec3d{0, 100.0, 0}, 500.0f);
        EXPECT_EQ(m->bFlags, 0);
        Step(TaskOf(m));
    }
    EXPECT_TRUE(m->isArmable) << "a body beside it does not hold it back";
    EXPECT_FALSE(m->isArmed);
    EXPECT_FALSE(m->explode.isExplode);
}

TEST_F(BombTest, ArmingStepsRunOutBeforeTheMineBecomesArmable) {
    Mine* m = LayMine(60, 0.5f, 1.5f);
    ASSERT_NE(m, nullptr);
    for (int step = 1; step <= 60; step++) {
        Notify(m, Vec3d{0, kBombTestMetre, 0});
        EXPECT_FALSE(m->isArmed);
        Step(TaskOf(m));
    }
    EXPECT_FALSE(m->isArmable) << "60 steps of arming time, and the zone was not clear yet";
    Step(TaskOf(m));
    EXPECT_TRUE(m->isArmable);
}

// The item records: 48 bytes of a bomb and 40 of a mine after the 6-byte header.
TEST_F(BombTest, ItemRecordsHaveTheirSizesAndFieldsInPlace) {
    Matrix33 turned;
    Matrix_FromAngles(&turned, 0.5f, 0.25f, 1.0f);
    const Vec3d at{123456.5, -7890.25, 101024.0};
    QTask* bomb = Bomb_Create(level, &at, &turned, nullptr, 5.0f, 45.0f, 2.0f, 0.0f, -1.0f, 0);
    QTask* mine = Mine_Create(level, &at, &turned, nullptr, 60, 0.5f, 1.5f, 3.0f, 0);
    ASSERT_NE(bomb, nullptr);
    ASSERT_NE(mine, nullptr);
    for (int i = 0; i < 10; i++) Step(bomb);  // arm countdown 140 left, explode 1350

    BombItemData bd{};
    Task_SendEvent(bomb, NetworkGIGetItemData_Event, &bd);
    uint8_t bytes[64];
    std::memset(bytes, 0xAB, sizeof(bytes));
    ASSERT_EQ(Bomb_WriteItemRecord(17, &bd, bytes, sizeof(bytes)), 6 + 48);
    EXPECT_EQ(Byte_ReadU16LE(bytes), 17);
    EXPECT_EQ(Byte_ReadU16LE(bytes + 2), 48);
    EXPECT_EQ(Byte_ReadU16LE(bytes + 4), Bomb_Type);
    EXPECT_EQ(Byte_ReadF64LE(bytes + 6), at.x);
    EXPECT_EQ(Byte_ReadF64LE(bytes + 14), at.y);
    EXPECT_EQ(Byte_ReadF64LE(bytes + 22), at.z);
    EXPECT_EQ(Byte_ReadF32LE(bytes + 30), turned.m[1]);
    EXPECT_EQ(Byte_ReadF32LE(bytes + 34), turned.m[4]);
    EXPECT_EQ(Byte_ReadF32LE(bytes + 38), turned.m[7]);
    EXPECT_FLOAT_EQ(Byte_ReadF32LE(bytes + 42), 140.0f * 0.033333335f);
    EXPECT_FLOAT_EQ(Byte_ReadF32LE(bytes + 46), 1350.0f * 0.033333335f);
    EXPECT_EQ(Byte_ReadU32LE(bytes + 50), 0u) << "reserved";
    EXPECT_EQ(bytes[54], 0xAB) << "nothing past the record";

    MineItemData md{};
    Task_SendEvent(mine, NetworkGIGetItemData_Event, &md);
    std::memset(bytes, 0xAB, sizeof(bytes));
    ASSERT_EQ(Mine_WriteItemRecord(3, &md, bytes, sizeof(bytes)), 6 + 40);
    EXPECT_EQ(Byte_ReadU16LE(bytes + 2), 40);
    EXPECT_EQ(Byte_ReadU16LE(bytes + 4), Mine_Type);
    EXPECT_EQ(Byte_ReadF64LE(bytes + 22), at.z);
    EXPECT_EQ(Byte_ReadF32LE(bytes + 34), turned.m[4]);
    EXPECT_EQ(Byte_ReadU32LE(bytes + 42), 0u) << "reserved";
    EXPECT_EQ(bytes[46], 0xAB);

    // Read back; a record of another size or type, or with a value that is not finite, is refused.
    MineItemData back{};
    int32_t id = -1;
    ASSERT_EQ(Mine_ReadItemRecord(bytes, 46, &id, &back), 1);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(back.position.y, at.y);
    EXPECT_EQ(Mine_ReadItemRecord(bytes, 45, &id, &back), 0);
    BombItemData bback{};
    EXPECT_EQ(Bomb_ReadItemRecord(bytes, 46, &id, &bback), 0) << "a mine's record is no bomb's";
    Byte_WriteF64LE(bytes + 6, std::nan(""));
    EXPECT_EQ(Mine_ReadItemRecord(bytes, 46, &id, &back), 0);
    EXPECT_EQ(Bomb_WriteItemRecord(1, &bd, bytes, 53), 0) << "room short";
}

// In a network game the server registers bombs; every machine registers mines, under the id given.
TEST_F(BombTest, ClientsRegisterMinesButNotBombs) {
    struct Case {
        int server;
        bool bombRegistered;
    };
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.server);
        NetworkGameItem_ResetStandIns();
        Game_SetMode(1);
        NetManager_SetServer(c.server);
        Bomb_SetNextNetID(9);
        Mine_SetNextNetID(7);
        QTask* bomb = TaskOf(PlaceBomb(5.0f, 45.0f));
        QTask* mine = TaskOf(LayMine(60, 0.5f, 1.5f));
        EXPECT_EQ(Bomb_GetNetItemID(bomb), c.bombRegistered ? 9 : -1);
        EXPECT_EQ(NetworkGameItem_GetObject(9), c.bombRegistered ? bomb : nullptr);
        EXPECT_EQ(Mine_GetNetItemID(mine), 7);
        EXPECT_EQ(NetworkGameItem_GetObject(7), mine);
        // The pending id is used once; the next mine takes a new one.
        QTask* next = TaskOf(LayMine(60, 0.5f, 1.5f));
        EXPECT_NE(Mine_GetNetItemID(next), 7);
        EXPECT_GE(Mine_GetNetItemID(next), 0);
        Task_Delete(mine);
        Task_Delete(bomb);
        EXPECT_EQ(NetworkGameItem_GetObject(7), nullptr) << "the item leaves with the mine";
        EXPECT_EQ(NetworkGameItem_GetObject(9), nullptr);
        Task_Delete(next);
    }
    // Outside a network game nothing is registered.
    Game_SetMode(0);
    NetManager_SetServer(1);
    EXPECT_EQ(Bomb_GetNetItemID(TaskOf(PlaceBomb(5.0f, 45.0f))), -1);
    EXPECT_EQ(Mine_GetNetItemID(TaskOf(LayMine(60, 0.5f, 1.5f))), -1);
}

// The item table sends a charge's record from its own answer; the bomb time is the server's setting.
TEST_F(BombTest, TheItemTableWritesTheChargesRecordsAndKeepsTheBombTime) {
    Game_SetMode(1);
    NetManager_SetServer(1);
    const Vec3d at{4096.0, 8192.0, 101024.0};
    QTask* bomb = Bomb_Create(level, &at, &identity_, nullptr, 5.0f, 45.0f, 2.0f, 0.0f, -1.0f, 0);
    QTask* mine = Mine_Create(level, &at, &identity_, nullptr, 60, 0.5f, 1.5f, 3.0f, 0);
    ASSERT_NE(bomb, nullptr);
    ASSERT_NE(mine, nullptr);
    uint8_t bytes[64];
    ASSERT_EQ(NetworkGameItem_WriteRecord(Bomb_GetNetItemID(bomb), bytes, sizeof(bytes)), 54);
    EXPECT_EQ(Byte_ReadU16LE(bytes), Bomb_GetNetItemID(bomb));
    EXPECT_FLOAT_EQ(Byte_ReadF32LE(bytes + 42), 150.0f * 0.033333335f);
    ASSERT_EQ(NetworkGameItem_WriteRecord(Mine_GetNetItemID(mine), bytes, sizeof(bytes)), 46);
    EXPECT_EQ(Byte_ReadF64LE(bytes + 14), 8192.0);
    EXPECT_EQ(NetworkGameItem_WriteRecord(200, bytes, sizeof(bytes)), 0) << "no item";

    const int32_t old = ServerConfig_GetBombTime();
    ServerConfig_SetBombTime(45);
    EXPECT_EQ(ServerConfig_GetBombTime(), 45);
    ServerConfig_SetBombTime(old);
}

// A full list refuses the next charge instead of stopping the program, and nothing is made.
TEST_F(BombTest, FullListsRefuseThePlacement) {
    for (int i = 0; i < 64; i++) ASSERT_NE(LayMine(60, 0.5f, 1.5f), nullptr) << i;
    EXPECT_EQ(Mine_HasRoom(), 0);
    const int children = [&] {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) n++;
        return n;
    }();
    EXPECT_EQ(LayMine(60, 0.5f, 1.5f), nullptr);
    int after = 0;
    for (QTask* c = Task_GetFirstChild(level); c != nullptr; c = Task_GetNextSibling(c)) after++;
    EXPECT_EQ(after, children);
    EXPECT_EQ(Mine_GetList()->count, 64);
    EXPECT_EQ(Bomb_GetStats()->refused, 1);

    for (int i = 0; i < 64; i++) ASSERT_NE(PlaceBomb(5.0f, 45.0f), nullptr) << i;
    EXPECT_EQ(Bomb_HasRoom(), 0);
    EXPECT_EQ(PlaceBomb(5.0f, 45.0f), nullptr);
    EXPECT_EQ(Bomb_GetList()->count, 64);
    Mine_DeleteAll();
    EXPECT_EQ(Mine_GetList()->count, 0);
    EXPECT_EQ(Bomb_GetList()->count, 64) << "only the mines go";
    Explosive_DeleteAll();
    EXPECT_EQ(Bomb_GetList()->count, 0);
    EXPECT_EQ(Explosive_GetList()->count, 0);
}

TEST_F(BombTest, AFullLiveExplosivesListRefusesBombsAndMines) {
    QTaskList* live = Explosive_GetList();
    ASSERT_NE(live, nullptr);
    std::vector<QTask*> fillers;
    while (live->count < live->capacity) {
        QTask* t = Task_Create(QTask_GetTypeID(), level, nullptr);
        ASSERT_EQ(Explosive_Add(t), 1);
        fillers.push_back(t);
    }
    EXPECT_EQ(PlaceBomb(5.0f, 45.0f), nullptr);
    EXPECT_EQ(LayMine(60, 0.5f, 1.5f), nullptr);
    EXPECT_EQ(Bomb_GetList()->count, 0);
    EXPECT_EQ(Mine_GetList()->count, 0);
    for (QTask* t : fillers) {
        Explosive_Remove(t);
        Task_Delete(t);
    }
    EXPECT_NE(PlaceBomb(5.0f, 45.0f), nullptr);
}

// The mine's saved state: the ExplodeObject's list, then its eight fields in order.
TEST_F(BombTest, TheMineSavesItsEightFieldsAfterTheExplodeObjects) {
    const ParamList* base = Serialize_GetParameterList(ExplodeObject_Type);
    const ParamList* mine = Serialize_GetParameterList(Mine_Type);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(mine, nullptr);
    const char* names[] = {"bFlags",    "nTimeBeforeArm", "nTimeBeforeExplode", "vTimeBeforeExplode",
                           "vDetectionRadius", "isArmed", "isArmable", "isRemoteMine"};
    ASSERT_EQ(mine->count, base->count + 8);
    for (int i = 0; i < base->count; i++) EXPECT_STREQ(mine->entries[i].name, base->entries[i].name);
    for (int i = 0; i < 8; i++) EXPECT_STREQ(mine->entries[base->count + i].name, names[i]);
    int32_t info[2] = {0, 0};
    Serialize_GetInfo(Mine_Type, info);
    EXPECT_EQ(info[0], 1);
    EXPECT_EQ(info[1], 1);
    // The properties: the ExplodeObject's, then each charge's own.
    const ParamList* explodeProps = ParamList_GetForType(ExplodeObject_Type);
    ASSERT_NE(explodeProps, nullptr);
    EXPECT_NE(ParamList_FindEntry(explodeProps, "Damage scale"), nullptr);
    for (const char* p : {"Time before arm (s)", "Time Before explode (s)", "Damage scale", "Model"}) {
        EXPECT_NE(ParamList_FindEntry(ParamList_GetForType(Bomb_Type), p), nullptr) << p;
    }
    for (const char* p : {"Time Before Explode (s)", "Arm Radius (m)", "Explosion radius"}) {
        EXPECT_NE(ParamList_FindEntry(ParamList_GetForType(Mine_Type), p), nullptr) << p;
    }
}

// Creation: the placed model, the defaults, the explosion of each kind.
TEST_F(BombTest, CreationSetsThePlaceModelAndExplosion) {
    const Vec3d at{1000.0, 2000.0, 3000.0};
    QTask* bomb = Bomb_Create(level, &at, &identity_, "", 5.0f, 45.0f, 4.0f, 6.0f, -1.0f, 1);
    QTask* mine = Mine_Create(level, &at, &identity_, "box", 60, 0.5f, 1.5f, 3.0f, 0);
    ASSERT_NE(bomb, nullptr);
    ASSERT_NE(mine, nullptr);
    const Bomb* b = Bomb_FromTask(bomb);
    const Mine* m = Mine_FromTask(mine);
    EXPECT_STREQ(b->explode.object.modelName, "136_01_1");
    EXPECT_STREQ(m->explode.object.modelName, "box");
    EXPECT_EQ(reinterpret_cast<ModelObj*>(bomb)->base.obj.position.y, 2000.0);
    EXPECT_STREQ(b->explode.sound, "explo_proxy");
    EXPECT_FLOAT_EQ(b->explode.explosionRadius, 4.0f);
    EXPECT_FLOAT_EQ(b->explode.falloffRadius, 6.0f);
    EXPECT_FLOAT_EQ(b->explode.explosionDamage, 1.3f);
    EXPECT_EQ(b->explode.fragments, 5);
    EXPECT_EQ(b->explode.fireballs, 1);
    EXPECT_TRUE(b->isRemote);
    EXPECT_FLOAT_EQ(m->explode.explosionRadius, 3.0f);
    EXPECT_FLOAT_EQ(m->explode.falloffRadius, 0.0f);
    EXPECT_FLOAT_EQ(m->explode.explosionDamage, 1.0f);
    EXPECT_FLOAT_EQ(m->vDetectionRadius, 1.5f);
    EXPECT_EQ(m->nTimeBeforeArm, 60);
    // Made by type alone (as a level file does), the defaults hold.
    QTask* plain = Task_Create(Mine_Type, level, nullptr);
    EXPECT_FLOAT_EQ(Mine_FromTask(plain)->vTimeBeforeExplode, 0.75f);
    EXPECT_FLOAT_EQ(Mine_FromTask(plain)->vDetectionRadius, 3.0f);
    EXPECT_FLOAT_EQ(Mine_FromTask(plain)->explode.explosionRadius, 2.0f);
    QTask* plainBomb = Task_Create(Bomb_Type, level, nullptr);
    EXPECT_EQ(Bomb_FromTask(plainBomb)->nTimeBeforeArm, 150);
    EXPECT_EQ(Bomb_FromTask(plainBomb)->nTimeBeforeExplode, 1350);
    EXPECT_FLOAT_EQ(Bomb_FromTask(plainBomb)->explode.damageScale, 1.0f);
}

// In a network game the mission's bomb indicator hangs 2 m over the bomb, every step.
TEST_F(BombTest, TheMissionsBombIndicatorHangsOverTheBomb) {
    Matrix33 identity;
    Matrix_SetIdentity(&identity);
    const Vec3d start{0.0, 0.0, 0.0};
    EditRigidObj* indicator = EditRigidObj_Create(level, "", &start, &identity);
    ASSERT_NE(indicator, nullptr);
    NetworkMission_SetBombIndicator(reinterpret_cast<QTask*>(indicator));
    const Vec3d at{40960.0, -8192.0, 101024.0};
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Game_SetMode(mode);
        QTask* bomb = Bomb_Create(level, &at, &identity_, nullptr, 5.0f, 45.0f, 2.0f, 0.0f, -1.0f, 0);
        ASSERT_NE(bomb, nullptr);
        Step(bomb);
        const Vec3d& p = indicator->rigid.model.base.obj.position;
        if (mode == 1) {
            EXPECT_EQ(p.x, at.x);
            EXPECT_EQ(p.y, at.y);
            EXPECT_EQ(p.z, at.z + 2.0 * kBombTestMetre);
        } else {
            EXPECT_EQ(p.z, 0.0) << "only in a network game";
        }
        Task_Delete(bomb);
    }
    NetworkMission_SetBombIndicator(nullptr);
}

// The map computer: place and size; without a model the size is 1.
TEST_F(BombTest, TheMapMarkerTakesThePlaceAndSize) {
    const Vec3d at{500.0, 600.0, 700.0};
    QTask* mine = Mine_Create(level, &at, &identity_, "nomodel", 0, 0.5f, 1.5f, 3.0f, 1);
    ASSERT_NE(mine, nullptr);
    ComputerObjectDrawInfo info{};
    info.objectSize = -5.0f;
    Task_SendEvent(mine, DrawComputerObject_Event, &info);
    EXPECT_EQ(info.objectPosition.x, 500.0);
    EXPECT_EQ(info.objectPosition.z, 700.0);
    EXPECT_FLOAT_EQ(info.objectSize, 1.0f);
    EXPECT_EQ(info.sprite, nullptr) << "the icon is cleared after drawing";
}

}  // namespace
