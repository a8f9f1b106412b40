// The remote explosives' switches: a RemoteBomb's parameters place their bomb
// on the surface in front (a C4Bomb's do not: its charges go into the bomb
// sites), and the radio detonator sets off the remote mines that lie in
// wait, each 9 steps later, and nothing else.
#include <cmath>

#include "core/qtask_core.h"
#include "game/gamestate.h"
#include "minelaying_support.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/proximitymine.h"
#include "weapons/weaponhandler.h"

namespace {

// A floor: the plane z = 0, hit from above.
struct RemoteTestFloor {
    // Has to stay the first member: SetUp casts the QTask that Task_Create returns straight to
    // this struct.
    DynCubeObj obj;
};
uint16_t remotetest_floorType = QTASK_TYPE_UNDEFINED;

// Answers a batch of segments in one call, writing into the result with the same index as its
// segment. Both events registered in SetUpTestSuite carry this query, so one handler serves them.
void RemoteTest_FloorTrace(QTask* task, void* data) {
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // Only a segment that starts on or above the plane and ends strictly below it counts. That
        // also keeps the divisor in the next step above zero, so level and upward segments never
        // reach it.
        if (!(s.z >= 0.0 && e.z < 0.0)) continue;
        // The fraction of the segment above the floor: from z = 4096 to z = -4096 it is 4096 /
        // 8192 = 0.5.
        const double t = s.z / (s.z - e.z);
        const double length = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        TraceResult& r = q->results[i];
        // Results are shared with whatever else answered the query, so a hit already recorded at
        // the same distance or nearer stays.
        if (r.hit && r.distance <= t * length) continue;
        r.hit = 1;
        r.object = task;
        r.distance = t * length;
        r.point = Vec3d{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), 0.0};
        r.normal = Vec3{0.0f, 0.0f, 1.0f};
    }
}

class RemoteExplosivesTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() {
        minelaying_support::SampleData_Load();
        remotetest_floorType = TaskType_Create(0, sizeof(RemoteTestFloor), "RemoteTestFloor", QTask_GetTypeID());
        TaskType_SetHandler(remotetest_floorType, QTASK_EVENT_TRACELINES, RemoteTest_FloorTrace);
        TaskType_SetHandler(remotetest_floorType, QTASK_EVENT_GETNEXTZ, RemoteTest_FloorTrace);
        TaskType_SetFlags(remotetest_floorType, RIGIDOBJ_CLASS_FLAG);
    }
    static void TearDownTestSuite() {
        TaskType_DeleteAndClear(&remotetest_floorType);
        minelaying_support::SampleData_Unload();
    }
    void SetUp() override {
        HumanTest::SetUp();
        // The detonator test counts on no mines but its own, so any left over go first.
        Mine_DeleteAll();
        floor_ = reinterpret_cast<RemoteTestFloor*>(Task_Create(remotetest_floorType, level_, nullptr));
        const Vec3d centre{0.0, 0.0, 0.0};
        // The trace handler puts no sideways limit on the plane; the radius passed here is the
        // floor's only extent.
        CubeWorld_Insert(&floor_->obj, &centre, world_, float(htest::TEST_PLANES_RADIUS));
    }
    void TearDown() override {
        // Taken out of the world before the base class tears down, while world_ and the floor are
        // still there.
        CubeWorld_Remove(world_, &floor_->obj);
        Mine_DeleteAll();
        // The game mode outlives a test, so it goes back to 0 or later tests would run as a
        // network game.
        Game_SetMode(0);
        HumanTest::TearDown();
    }
    // A request from 1 m above the floor, straight down.
    static WeaponFireRequest Down() {
        // Zeroed, so the roundsUsed, busySteps and alphaKick read after an event are what the
        // handler left there.
        WeaponFireRequest r{};
        r.position[2] = 4096.0;
        Matrix_FromDirection(Vec3{0.0f, 0.0f, -1.0f}, &r.orientation);
        r.orientation.counter = 0;
        return r;
    }
    static Mine* LayMine(int remote, Vec3d at) {
        Matrix33 up;
        Matrix_FromDirection(Vec3{0.0f, 0.0f, 1.0f}, &up);
        return Mine_FromTask(Mine_Create(Level_GetCurrent(), &at, &up, "136_01_1", 0, 0.5f, 1.5f, 3.0f, remote));
    }
    RemoteTestFloor* floor_ = nullptr;
};

TEST_F(RemoteExplosivesTest, ARemoteBombIsStuckToTheSurfaceInFrontAndAC4ChargeIsNot) {
    QTask* remote = Task_Create(RemoteBomb_Type, nullptr, nullptr);
    QTask* plain = Task_Create(C4Bomb_Type, nullptr, nullptr);
    EXPECT_EQ(reinterpret_cast<C4Bomb*>(remote)->remotePlacement, 1);
    EXPECT_EQ(reinterpret_cast<C4Bomb*>(plain)->remotePlacement, 0);
    QTaskList* bombs = Bomb_GetList();
    // The list may be null while no bomb exists, which counts as zero.
    const int32_t before = bombs != nullptr ? bombs->count : 0;

    WeaponFireRequest r = Down();
    Task_SendEvent(remote, WeaponFire_Event, &r);
    ASSERT_EQ(r.roundsUsed, 1) << "no bomb was placed";
    // Fetched again, since the pointer read before the shot may have been null.
    bombs = Bomb_GetList();
    ASSERT_NE(bombs, nullptr);
    ASSERT_EQ(bombs->count, before + 1);
    // The newest bomb is taken to be the last item; the count check above guarantees there is one.
    QTask* placed = bombs->items[bombs->count - 1];
    Bomb* bomb = Bomb_FromTask(placed);
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->isRemote, 1);
    // At 4096 units to the metre, a tolerance of 1 is about a quarter of a millimetre.
    EXPECT_NEAR(reinterpret_cast<const QObj*>(placed)->position.z, 0.0, 1.0) << "on the floor";
    EXPECT_EQ(r.alphaKick, 0.0f);
    Task_Delete(placed);
    Task_Delete(remote);
    Task_Delete(plain);
}

TEST_F(RemoteExplosivesTest, TheDetonatorSetsOffTheWaitingRemoteMinesOnlyOutsideNetworkGames) {
    // All four mines are laid before the switch to network mode, in which remote ones could not
    // be.
    Mine* waiting = LayMine(1, Vec3d{0.0, 0.0, 0.0});
    Mine* second = LayMine(1, Vec3d{40960.0, 0.0, 0.0});  // 10 m away: the radio reaches it too
    Mine* proximity = LayMine(0, Vec3d{-40960.0, 0.0, 0.0});
    Mine* counting = LayMine(1, Vec3d{0.0, 40960.0, 0.0});
    ASSERT_TRUE(waiting != nullptr && second != nullptr && proximity != nullptr && counting != nullptr);
    counting->isArmed = 1;
    // Differs from the detonator's fuse of 9 steps, so a restarted countdown would show.
    counting->nTimeBeforeExplode = 3;
    QTask* detonator = Task_Create(RemoteDetonator_Type, nullptr, nullptr);
    ASSERT_NE(detonator, nullptr);

    // In a network game no remote mine is laid, and the detonator does nothing.
    Game_SetMode(1);
    WeaponFireRequest r = Down();
    Task_SendEvent(detonator, WeaponFire_Event, &r);
    EXPECT_EQ(waiting->isArmed, 0);
    EXPECT_EQ(r.busySteps, 0);

    Game_SetMode(0);
    // A fresh request, so the checks below see only the second press.
    r = Down();
    Task_SendEvent(detonator, WeaponFire_Event, &r);
    for (Mine* m : {waiting, second}) {
        EXPECT_EQ(m->isArmed, 1);
        EXPECT_EQ(m->nTimeBeforeExplode, REMOTEDETONATOR_FUSE_STEPS);
    }
    EXPECT_EQ(proximity->isArmed, 0) << "a proximity mine has no radio fuze";
    EXPECT_EQ(counting->nTimeBeforeExplode, 3) << "a countdown under way is not put back";
    EXPECT_EQ(r.roundsUsed, 0);
    // One press a second at 30 steps a second gives 30 busy steps; the 9-step fuse is then 0.3 s.
    EXPECT_EQ(r.busySteps, 30) << "60 presses a minute";
    EXPECT_EQ(r.alphaKick, 0.0f);
    Task_Delete(detonator);
}

}  // namespace
