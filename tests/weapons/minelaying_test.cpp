// Mine laying: the two fire types' defaults and parameters, the laying
// trace (what takes a mine and what does not, and that a refused laying
// spends nothing), the mine's frame on floors, walls and ceilings, the
// default mine's timing once laid, the remote mine kept out of network
// games, the full mine list, the network id a server's mine takes, and the
// re-creation of proximity mines from their game item records.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "game/gamestate.h"
#include "minelaying_support.h"
#include "net/gameitem.h"
#include "net/netmanager.h"
#include "objects/levelobjects.h"
#include "render/modelres.h"
#include "weapons/bomb.h"
#include "weapons/firetype.h"
#include "weapons/proximitymine.h"
#include "weapons/weaponhandler.h"
#include "world/objmessages.h"

namespace {

// A surface of the tests: the plane n . x = d, hit from its front, answering
// with `hitNormal` and naming `reportAs` (itself when NULL) as what was hit.
struct MineTestSurface {
    // Has to stay the first member: the task the engine creates and hands to the trace handler is
    // cast straight to MineTestSurface.
    DynCubeObj obj;
    // The plane's own normal decides where the plane lies and which side is its front; hitNormal
    // is only what a trace is told. They are kept apart so that a case can report a normal that is
    // too long or zero without moving the plane.
    Vec3 normal;
    Vec3 hitNormal;
    double d;
    QTask* reportAs;
};
// Valid only between SetUpTestSuite and TearDownTestSuite; Surface() creates its tasks with it.
uint16_t minetest_surfaceType = QTASK_TYPE_UNDEFINED;

// Answers a batch of segments against this one plane. It is set for both the line trace and the
// next-Z event, so the data of either is read as a SegmentQuery. Results that another object has
// already filled in are replaced only by a nearer hit, which makes the order in which surfaces are
// asked irrelevant.
void MineTest_SurfaceTrace(QTask* task, void* data) {
    const MineTestSurface* self = reinterpret_cast<const MineTestSurface*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // a and b are the distances of start and end from the plane, positive in front of it. With
        // the floor at d = 0, a segment from z 2048 down to z -2048 gives a = 2048 and b = -2048,
        // so t is 0.5 and the hit lies 2048 units along.
        const double a = self->normal.x * s.x + self->normal.y * s.y + self->normal.z * s.z - self->d;
        const double b = self->normal.x * e.x + self->normal.y * e.y + self->normal.z * e.z - self->d;
        // Only a crossing from front to back counts: a start exactly on the plane is a hit, an end
        // exactly on it is not. Passing this test also means a - b is above zero, so the division
        // below cannot be by zero.
        if (!(a >= 0.0 && b < 0.0)) continue;
        const double t = a / (a - b);
        const double length = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        TraceResult& r = q->results[i];
        // On equal distance the earlier answer stays.
        if (r.hit && r.distance <= t * length) continue;
        r.hit = 1;
        // Naming another task lets a plain plane stand for a human, a door or glass, without any
        // such object having to trace by itself.
        r.object = self->reportAs != nullptr ? self->reportAs : task;
        r.distance = t * length;
        r.point = Vec3d{s.x + t * (e.x - s.x), s.y + t * (e.y - s.y), s.z + t * (e.z - s.z)};
        // Passed on as given, neither checked nor made unit length, because the layer's handling
        // of odd normals is what some cases look at.
        r.normal = self->hitNormal;
    }
}

// A task that only is of a type: its creation and deletion do nothing.
void MineTest_Nothing(QTask*, void*) {}

// Fixture for all the laying tests. Each test gets an empty mine list and two fresh layers with
// default parameters, puts up planes with Surface(), builds a request with Request() and sends it
// with Fire(). The outcome is then read from two places: the mine list, and the fields the layer
// wrote back into the request.
class MineLayingTest : public htest::HumanTest {
protected:
    static void SetUpTestSuite() {
        minelaying_support::SampleData_Load();
        minetest_surfaceType = TaskType_Create(0, sizeof(MineTestSurface), "MineTestSurface", QTask_GetTypeID());
        // Both events share one handler, so a plane answers either query in the same way.
        TaskType_SetHandler(minetest_surfaceType, QTASK_EVENT_TRACELINES, MineTest_SurfaceTrace);
        TaskType_SetHandler(minetest_surfaceType, QTASK_EVENT_GETNEXTZ, MineTest_SurfaceTrace);
        // The type derives from the plain QTask, so the rigid object class flag has to be set by
        // hand.
        TaskType_SetFlags(minetest_surfaceType, RIGIDOBJ_CLASS_FLAG);
    }
    // Undoes SetUpTestSuite in reverse order: the surface type goes before the sample data it was
    // created after.
    static void TearDownTestSuite() {
        TaskType_DeleteAndClear(&minetest_surfaceType);
        minelaying_support::SampleData_Unload();
    }
    void SetUp() override {
        HumanTest::SetUp();
        // The tests expect exact mine counts, so none may be left over from an earlier test.
        Mine_DeleteAll();
        // Both layers are created without a parent, so they belong to no level and TearDown
        // deletes them itself. Being new for each test, they can have their parameters changed
        // without affecting the next one.
        params_ = Task_Create(ProximityMine_Type, nullptr, nullptr);
        remote_ = Task_Create(RemoteMine_Type, nullptr, nullptr);
    }
    // The order matters: surfaces leave the world while the base fixture still holds it, target
    // tasks are deleted before the types they were made from, and the base's own TearDown comes
    // last.
    void TearDown() override {
        for (MineTestSurface* s : placed_) CubeWorld_Remove(world_, &s->obj);
        placed_.clear();
        Mine_DeleteAll();
        Task_Delete(params_);
        Task_Delete(remote_);
        for (QTask* t : targets_) Task_Delete(t);
        targets_.clear();
        // Taken by reference because the call also clears the variable it is given.
        for (uint16_t& type : targetTypes_) TaskType_DeleteAndClear(&type);
        targetTypes_.clear();
        NetworkGameItem_ResetStandIns();
        HumanTest::TearDown();
    }

    // Puts up the plane normal . x = d under the level. For a plane facing down or south d is
    // negative: normal (0, 0, -1) with d = -4096 is a ceiling at z 4096. The surface is remembered
    // in placed_, so a test that removes one early must also take it off that list.
    MineTestSurface* Surface(Vec3 normal, double d, Vec3 hitNormal, QTask* reportAs = nullptr) {
        MineTestSurface* s = reinterpret_cast<MineTestSurface*>(Task_Create(minetest_surfaceType, level_, nullptr));
        s->normal = normal;
        s->hitNormal = hitNormal;
        s->d = d;
        s->reportAs = reportAs;
        const Vec3d centre{0.0, 0.0, 0.0};
        // Filed at the origin whatever d is; the large radius, not the position, is what lets
        // traces reach it.
        CubeWorld_Insert(&s->obj, &centre, world_, float(htest::TEST_PLANES_RADIUS));
        placed_.push_back(s);
        return s;
    }
    // A bare task of a type derived from `base` (nothing of the base is run).
    QTask* Target(uint16_t base, const char* name, QTask* parent = nullptr) {
        const uint16_t type = TaskType_Create(0, 4096, name, base);
        TaskType_SetHandler(type, QTASK_EVENT_CREATE, MineTest_Nothing);
        TaskType_SetHandler(type, QTASK_EVENT_DELETE, MineTest_Nothing);
        targetTypes_.push_back(type);
        QTask* task = Task_Create(type, parent, nullptr);
        // Only tasks without a parent are listed. A child goes with its parent, and listing it as
        // well would delete it twice.
        if (parent == nullptr) targets_.push_back(task);
        return task;
    }

    // A laying from `from` along `direction` (a unit vector: the frame's y axis).
    static WeaponFireRequest Request(Vec3d from, Vec3 direction, WeaponType* weapon = nullptr) {
        // Zeroed first: the tests of refused layings read roundsUsed and busySteps back and expect
        // the 0 they started from.
        WeaponFireRequest r{};
        r.position[0] = from.x;
        r.position[1] = from.y;
        r.position[2] = from.z;
        Matrix_FromDirection(direction, &r.orientation);
        r.orientation.counter = 0;
        r.weapon = weapon;
        return r;
    }
    // The layer answers in the request itself (roundsUsed, busySteps and the kick values), so the
    // same object is inspected after the call.
    static void Fire(QTask* params, WeaponFireRequest* r) { Task_SendEvent(params, WeaponFire_Event, r); }

    // The list may not exist yet, which counts as no mines.
    static int32_t MineCount() { return Mine_GetList() != nullptr ? Mine_GetList()->count : 0; }
    // Takes the last item of the list, or gives NULL when there is none; callers check MineCount()
    // first.
    static Mine* LastMine() {
        QTaskList* list = Mine_GetList();
        return list != nullptr && list->count > 0 ? Mine_FromTask(list->items[list->count - 1]) : nullptr;
    }
    // The second column of the matrix, which is the direction the mine faces: away from the
    // surface it is stuck to.
    static Vec3 YAxis(const Mine* m) {
        const Matrix33& o = m->explode.object.rigid.model.orientation;
        return Vec3{o.m[1], o.m[4], o.m[7]};
    }
    static Vec3d Where(const Mine* m) { return m->explode.object.rigid.model.base.obj.position; }
    ProximityMine* Params() { return reinterpret_cast<ProximityMine*>(params_); }

    QTask* params_ = nullptr;
    QTask* remote_ = nullptr;
    // Holds just the surfaces still filed in the world, since TearDown removes each one listed
    // here.
    std::vector<MineTestSurface*> placed_;
    // Root targets only, deleted before targetTypes_ is cleared.
    std::vector<QTask*> targets_;
    std::vector<uint16_t> targetTypes_;
};

constexpr Vec3 MINETEST_DOWN{0.0f, 0.0f, -1.0f};

// The remote layer's type derives from the proximity layer's, so one structure, one set of
// defaults and one parameter list are checked for both.
TEST_F(MineLayingTest, BothLayersStartWithTheDefaultsAndShareTheParameterList) {
    for (QTask* task : {params_, remote_}) {
        const ProximityMine* m = reinterpret_cast<const ProximityMine*>(task);
        EXPECT_EQ(m->ammoTypeId, -1);
        EXPECT_EQ(m->roundsPerMinute, 1);
        EXPECT_FLOAT_EQ(m->effectiveRange, 1.0f);
        EXPECT_FLOAT_EQ(m->timeBeforeArming, 2.0f);
        EXPECT_FLOAT_EQ(m->countdownTime, 0.5f);
        EXPECT_FLOAT_EQ(m->activateRadius, 1.5f);
        EXPECT_FLOAT_EQ(m->explosionRadius, 3.0f);
        EXPECT_STREQ(m->firstFireAnim, "");
        EXPECT_STREQ(m->thirdFireAnim, "");
        EXPECT_STREQ(m->fireSound, "");
    }
    const char* names[] = {"AmmoType",
                           "Rounds Per Minute",
                           "Effective Range (meters)",
                           "Time before arming (seconds)",
                           "Countdown time (seconds)",
                           "Activate radius (meters)",
                           "Explosion radius (meters)",
                           "1st Fire Anim",
                           "3rd Fire Anim",
                           "Fire Sound"};
    for (uint16_t type : {ProximityMine_Type, RemoteMine_Type}) {
        ParamList* list = ParamList_GetForType(type);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count, int32_t(std::size(names)));
        // Compared by position, so a reordered list fails as well as a renamed entry.
        for (int i = 0; i < list->count; i++) EXPECT_STREQ(list->entries[i].name, names[i]);
    }
    EXPECT_TRUE(TaskType_IsA(RemoteMine_Type, ProximityMine_Type));
    EXPECT_TRUE(TaskType_IsA(ProximityMine_Type, FireType_Type));
    EXPECT_EQ(htest::Constant("TASKTYPE_PROXIMITYMINE"), ProximityMine_Type);
    EXPECT_EQ(htest::Constant("TASKTYPE_REMOTEMINE"), RemoteMine_Type);
}

TEST_F(MineLayingTest, TheDefaultMineIsLaidOnTheFloorAndArmsTriggersAndGoesOffOnTime) {
    Surface({0.0f, 0.0f, 1.0f}, 0.0, {0.0f, 0.0f, 1.0f});
    // 0.5 m above the floor looking straight down: within the 1 m reach.
    WeaponFireRequest r = Request({1000.0, 2000.0, 2048.0}, MINETEST_DOWN);
    Fire(params_, &r);
    ASSERT_EQ(MineCount(), 1);
    Mine* mine = LastMine();
    ASSERT_NE(mine, nullptr);
    EXPECT_NEAR(Where(mine).x, 1000.0, 1e-6);
    EXPECT_NEAR(Where(mine).y, 2000.0, 1e-6);
    EXPECT_NEAR(Where(mine).z, 0.0, 1e-6);
    EXPECT_NEAR(YAxis(mine).z, 1.0f, 1e-6f) << "facing out of the floor";
    // Times are kept in steps, 30 to the second: 2.0 s gives 60 here and 0.5 s gives 15 below.
    EXPECT_EQ(mine->nTimeBeforeArm, 60) << "2 s";
    EXPECT_EQ(mine->nTimeBeforeExplode, 15) << "0.5 s";
    EXPECT_FLOAT_EQ(mine->vDetectionRadius, 1.5f);
    EXPECT_FLOAT_EQ(mine->explode.explosionRadius, 3.0f);
    EXPECT_EQ(mine->isRemoteMine, 0);
    EXPECT_EQ(r.roundsUsed, 1);
    // 60 s for one round a minute, times 30 steps.
    EXPECT_EQ(r.busySteps, 1800) << "one a minute";
    EXPECT_FLOAT_EQ(r.kickDamping, 0.1f);
    EXPECT_FLOAT_EQ(r.alphaKick, 0.01f);
    EXPECT_FLOAT_EQ(r.gammaKick, 0.01f);

    // Run it: armable after its 60 steps; a body 1.4 m away on its outer side arms it,
    // and 15 steps later it asks to explode.
    QTask* task = &mine->explode.object.rigid.model.base.obj.task;
    // The 60 steps only run the wait down; the mine becomes armable in the step after them, the
    // 61st.
    for (int k = 0; k < 60; k++) RunStep();
    EXPECT_EQ(mine->isArmable, 0);
    RunStep();
    EXPECT_EQ(mine->isArmable, 1);
    // 4096 units make a metre, so 5734.4 is 1.4 m, just inside the 1.5 m radius (6144 units). The
    // 10 units of height put the body on the outer side of the floor, the side the mine faces.
    NotifyRecord near{nullptr, Vec3d{1000.0 + 0.0, 2000.0 + 5734.4, 0.0 + 10.0}, 0.0f};
    Task_SendEvent(task, ObjMsg_GetNotifyEvent(), &near);
    EXPECT_EQ(mine->isArmed, 1);
    // The same pattern as for arming: 15 steps count down and the 16th sets isExplode.
    for (int k = 0; k < 15; k++) RunStep();
    EXPECT_EQ(mine->explode.isExplode, 0);
    RunStep();
    EXPECT_EQ(mine->explode.isExplode, 1);
}

TEST_F(MineLayingTest, TheMineFacesOutOfTheSurfaceItIsStuckTo) {
    struct Case {
        const char* what;
        Vec3 planeNormal;
        double d;
        Vec3 hitNormal;
        Vec3 look;
        Vec3 expectedY;
    };
    // Each request starts at z 2048 and meets its plane 2048 units away: the floor at z 0, the
    // ceiling at z 4096, the wall at y 2048. The last two rows vary only the reported normal: 2.5
    // long must still give a unit axis, and a zero normal must give the opposite of the look
    // direction.
    const Case cases[] = {
        {"floor", {0, 0, 1}, 0.0, {0, 0, 1}, {0, 0, -1}, {0, 0, 1}},
        {"ceiling", {0, 0, -1}, -4096.0, {0, 0, -1}, {0, 0, 1}, {0, 0, -1}},
        {"wall facing south", {0, -1, 0}, -2048.0, {0, -1, 0}, {0, 1, 0}, {0, -1, 0}},
        {"a normal longer than one", {0, 0, 1}, 0.0, {0, 0, 2.5f}, {0, 0, -1}, {0, 0, 1}},
        {"a surface without a normal: back towards the layer", {0, 0, 1}, 0.0, {0, 0, 0}, {0, 0, -1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        MineTestSurface* s = Surface(c.planeNormal, c.d, c.hitNormal);
        WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, c.look);
        Fire(params_, &r);
        ASSERT_EQ(MineCount(), 1) << c.what;
        const Vec3 y = YAxis(LastMine());
        EXPECT_NEAR(y.x, c.expectedY.x, 1e-5f) << c.what;
        EXPECT_NEAR(y.y, c.expectedY.y, 1e-5f) << c.what;
        EXPECT_NEAR(y.z, c.expectedY.z, 1e-5f) << c.what;
        // Proximity from behind the surface never counts: a body beyond it, 0.5 m away, is ignored.
        Mine* mine = LastMine();
        const Vec3d at = Where(mine);
        // 2048 units against the mine's y axis, well inside the 1.5 m radius, so distance cannot
        // be the reason it is ignored.
        NotifyRecord behind{nullptr, Vec3d{at.x - y.x * 2048.0, at.y - y.y * 2048.0, at.z - y.z * 2048.0}, 0.0f};
        // Skips the arming wait, so that isArmed staying 0 is down to the side the body is on and
        // not to the mine being too young.
        mine->nTimeBeforeArm = 0;
        mine->isArmable = 1;
        Task_SendEvent(&mine->explode.object.rigid.model.base.obj.task, ObjMsg_GetNotifyEvent(), &behind);
        EXPECT_EQ(mine->isArmed, 0) << c.what;
        // Each case must start with no mine and no surface, or the next trace could meet the old
        // plane. The surface leaves the world before it is deleted, and pop_back drops the right
        // entry because it was the last one put up.
        Mine_DeleteAll();
        CubeWorld_Remove(world_, &s->obj);
        placed_.pop_back();
        Task_Delete(reinterpret_cast<QTask*>(s));
    }
}

// Runs the same shot at the same plane and changes only the task the trace names as hit, so any
// difference in outcome comes from that task's type or its parents.
TEST_F(MineLayingTest, AimingAtHumansGlassDoorsOrVehiclesLaysNothingAndSpendsNothing) {
    QTask* human = Target(Human_GetTypeID(), "MineTestHuman");
    struct Case {
        const char* what;
        QTask* hit;
        bool laid;
    };
    // The second row hits a plain task whose parent is the human, so the refusal has to look up
    // the chain of parents. The last row passes NULL, which makes the surface report itself.
    const Case cases[] = {
        {"a human", human, false},
        {"a task under a human", Target(QTask_GetTypeID(), "MineTestGear", human), false},
        {"glass", Target(Glass_Type, "MineTestGlass"), false},
        {"a door", Target(Door_Type, "MineTestDoor"), false},
        {"a vehicle", Target(TaskType_FindNoFail("Vehicle"), "MineTestVehicle"), false},
        {"a placed model", Target(EditRigidObj_Type, "MineTestCrate"), true},
        {"level geometry", nullptr, true},
    };
    for (const Case& c : cases) {
        MineTestSurface* s = Surface({0, 0, 1}, 0.0, {0, 0, 1}, c.hit);
        WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN);
        // A value no laying would produce: finding -7 again shows that a refusal leaves busySteps
        // untouched, rather than setting it to 0.
        r.busySteps = -7;
        Fire(params_, &r);
        EXPECT_EQ(MineCount(), c.laid ? 1 : 0) << c.what;
        EXPECT_EQ(r.roundsUsed, c.laid ? 1 : 0) << c.what;
        EXPECT_EQ(r.busySteps, c.laid ? 1800 : -7) << c.what;
        EXPECT_FLOAT_EQ(r.kickDamping, 0.1f) << c.what << ": the layer kicks either way";
        EXPECT_FLOAT_EQ(r.gammaKick, 0.01f) << c.what;
        Mine_DeleteAll();
        CubeWorld_Remove(world_, &s->obj);
        placed_.pop_back();
        Task_Delete(reinterpret_cast<QTask*>(s));
    }
}

// From z 4200 a reach of 4096 units ends at z 104, short of the floor. With 1.5 m it ends at z
// -1944 and crosses it, so the same request then lays a mine.
TEST_F(MineLayingTest, ASurfaceBeyondTheReachTakesNoMine) {
    Surface({0, 0, 1}, 0.0, {0, 0, 1});
    WeaponFireRequest r = Request({0.0, 0.0, 4200.0}, MINETEST_DOWN);
    Fire(params_, &r);
    EXPECT_EQ(MineCount(), 0) << "1.03 m above the floor, 1 m of reach";
    EXPECT_EQ(r.roundsUsed, 0);
    Params()->effectiveRange = 1.5f;
    Fire(params_, &r);
    EXPECT_EQ(MineCount(), 1);
}

TEST_F(MineLayingTest, ARemoteMineIsLaidOnlyOutsideNetworkGamesAndNeverByProximity) {
    Surface({0, 0, 1}, 0.0, {0, 0, 1});
    WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN);
    Fire(remote_, &r);
    ASSERT_EQ(MineCount(), 1);
    Mine* mine = LastMine();
    EXPECT_EQ(mine->isRemoteMine, 1);
    EXPECT_EQ(r.roundsUsed, 1);
    // Made armable and given a body 4096 units (1 m) in front of it, a proximity mine would arm;
    // the remote one must not.
    mine->nTimeBeforeArm = 0;
    mine->isArmable = 1;
    NotifyRecord onTop{nullptr, Vec3d{0.0, 0.0, 4096.0}, 0.5f};
    Task_SendEvent(&mine->explode.object.rigid.model.base.obj.task, ObjMsg_GetNotifyEvent(), &onTop);
    EXPECT_EQ(mine->isArmed, 0);
    // Clears the remote mine, so the counts of 0 and then 1 below belong to the network game
    // alone.
    Mine_DeleteAll();

    // From here on the same shot is fired as the server of a network game.
    Game_SetMode(1);
    NetManager_SetServer(1);
    WeaponFireRequest net = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN);
    Fire(remote_, &net);
    EXPECT_EQ(MineCount(), 0);
    EXPECT_EQ(net.roundsUsed, 0);
    EXPECT_EQ(net.busySteps, 0);
    EXPECT_FLOAT_EQ(net.alphaKick, 0.01f) << "the kick comes in every game";
    EXPECT_FLOAT_EQ(net.gammaKick, 0.01f);
    // The proximity layer works in a network game.
    Fire(params_, &net);
    EXPECT_EQ(MineCount(), 1);
}

// Asks both layers for animations by kind. The fire kinds give the records named in the parameters
// and other kinds give none; in network games the remote layer gives none at all, in line with its
// refusal to lay there.
TEST_F(MineLayingTest, TheLayingAnimationsAndTheRemoteLayersSilenceInNetworkGames) {
    Human* h = MakeHuman("velko_1");
    const uint8_t* model = h->bone.boneTree;
    ASSERT_NE(model, nullptr);
    // Looked up directly in the model, so that the layers' answers can be compared as pointers to
    // the very same records.
    AnimRecord* first = ModelRes_FindAnim(model, "fire_grenade_1st");
    AnimRecord* third = ModelRes_FindAnim(model, "fire_grenade");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    for (QTask* task : {params_, remote_}) {
        ProximityMine* m = reinterpret_cast<ProximityMine*>(task);
        std::snprintf(m->firstFireAnim, sizeof(m->firstFireAnim), "%s", "fire_grenade_1st");
        std::snprintf(m->thirdFireAnim, sizeof(m->thirdFireAnim), "%s", "fire_grenade");
    }
    struct Case {
        int mode;
        QTask* layer;
        int32_t kind;
        AnimRecord* expected;
    };
    // Columns are game mode, layer, animation kind and expected record. Mode 1 has a proximity row
    // as well, to show that the silence there is the remote layer's own.
    const Case cases[] = {
        {0, params_, WEAPONANIM_1ST_FIRE, first},  {0, params_, WEAPONANIM_3RD_FIRE, third},
        {0, params_, WEAPONANIM_1ST_STAND, nullptr}, {0, params_, WEAPONANIM_3RD_RELOAD_START, nullptr},
        {0, remote_, WEAPONANIM_1ST_FIRE, first},  {0, remote_, WEAPONANIM_3RD_FIRE, third},
        {1, params_, WEAPONANIM_1ST_FIRE, first},  {1, remote_, WEAPONANIM_1ST_FIRE, nullptr},
        {1, remote_, WEAPONANIM_3RD_FIRE, nullptr},
    };
    for (const Case& c : cases) {
        Game_SetMode(c.mode);
        // Zeroed for each case, so an animation found earlier cannot pass for this one's answer.
        WeaponAnimRequest request{};
        request.model = model;
        request.kind = c.kind;
        request.slot = -1;
        request.speed = 1.0f;
        Task_SendEvent(c.layer, WeaponTypeGetAnim_Event, &request);
        EXPECT_EQ(request.result, c.expected) << "mode " << c.mode << " kind " << c.kind
                                              << (c.layer == remote_ ? " remote" : " proximity");
    }
}

TEST_F(MineLayingTest, AFullMineListRefusesTheLayingAndNothingIsSpent) {
    Surface({0, 0, 1}, 0.0, {0, 0, 1});
    Matrix33 up;
    Matrix_FromDirection(Vec3{0.0f, 0.0f, 1.0f}, &up);
    up.counter = 0;
    // Fills the list through Mine_Create directly, without the layer. The mines stand 2 m apart in
    // a row 10 m off the spot used below, and the assertion ends the loop should a creation fail
    // before the list is full.
    while (Mine_HasRoom()) {
        const Vec3d at{double(MineCount()) * 8192.0, 40960.0, 0.0};
        ASSERT_NE(Mine_Create(level_, &at, &up, nullptr, 60, 0.5f, 1.5f, 3.0f, 0), nullptr);
    }
    EXPECT_LE(MineCount(), 64);
    // The refusal is checked against the count actually reached, so it does not depend on the
    // exact limit.
    const int32_t before = MineCount();
    WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN);
    Fire(params_, &r);
    EXPECT_EQ(MineCount(), before);
    EXPECT_EQ(r.roundsUsed, 0);
    EXPECT_EQ(r.busySteps, 0);
}

// Covers the two conversions to steps, with their rounding and their handling of unusable input.
TEST_F(MineLayingTest, BusyTimeAfterALayingFollowsTheRateAndANonPositiveRateCountsAsOne) {
    struct Case {
        int32_t rate;
        int32_t steps;
    };
    // 60 / rate seconds, 30 steps a second, truncated.
    for (const Case& c : {Case{1, 1800}, Case{20, 90}, Case{60, 30}, Case{7, 257}, Case{1800, 1}, Case{0, 1800},
                          Case{-5, 1800}}) {
        EXPECT_EQ(ProximityMine_RefireSteps(c.rate), c.steps) << c.rate;
    }
    struct Time {
        float seconds;
        int32_t steps;
    };
    // 0.05 s is 1.5 steps and becomes 1. Negative and NaN times give 0 steps.
    for (const Time& t : {Time{2.0f, 60}, Time{0.5f, 15}, Time{0.0f, 0}, Time{-1.0f, 0}, Time{NAN, 0}, Time{0.05f, 1}}) {
        EXPECT_EQ(ProximityMine_SecondsToSteps(t.seconds), t.steps) << t.seconds;
    }
}

// Uses the layers that came with the sample weapon definitions instead of the fixture's own, whose
// ammoTypeId is -1.
TEST_F(MineLayingTest, TheSampleLayersCarryTheirAmmunitionAndLayTheirModel) {
    WeaponType* weapon = WeaponType_GetFromIDText("WEAPON_ID_PROXIMITYMINE");
    ASSERT_NE(weapon, nullptr);
    ProximityMine* params = ProximityMine_GetParameters();
    ASSERT_NE(params, nullptr);
    WeaponAmmoInfoEntry info{};
    Task_SendEvent(&params->header, WeaponTypeGetAmmoInfo_Event, &info);
    ASSERT_NE(info.ammoType, nullptr);
    EXPECT_STREQ(info.ammoType->ammoId, "AMMO_ID_PROXIMITYMINE");
    EXPECT_EQ(info.roundsPerShot, 1);
    EXPECT_EQ(info.bulletsPerRound, 1);
    EXPECT_EQ(info.clipSize, 1);

    Surface({0, 0, 1}, 0.0, {0, 0, 1});
    // The weapon is passed in the request here, since the laid mine takes its model name from that
    // weapon's fixedModel.
    WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN, weapon);
    Fire(&params->header, &r);
    ASSERT_EQ(MineCount(), 1);
    EXPECT_STREQ(LastMine()->explode.object.modelName, weapon->fixedModel);

    WeaponType* remote = WeaponType_GetFromIDText("WEAPON_ID_REMOTEMINE");
    ASSERT_NE(remote, nullptr);
    QTask* remoteParams = WeaponType_GetSlotObject(remote, 0);
    ASSERT_NE(remoteParams, nullptr);
    EXPECT_EQ(remoteParams->type, RemoteMine_Type);
}

// The id travels from the request to the mine and into the table of network objects, so it is
// checked from both ends: the mine gives 9, and 9 gives the mine.
TEST_F(MineLayingTest, AServersMineTakesTheShotsNetworkId) {
    Game_SetMode(1);
    NetManager_SetServer(1);
    Surface({0, 0, 1}, 0.0, {0, 0, 1});
    WeaponFireRequest r = Request({0.0, 0.0, 2048.0}, MINETEST_DOWN);
    r.netId = 9;
    Fire(params_, &r);
    ASSERT_EQ(MineCount(), 1);
    QTask* mine = Mine_GetList()->items[0];
    EXPECT_EQ(Mine_GetNetItemID(mine), 9);
    EXPECT_EQ(NetworkGameItem_GetObject(9), mine);
}

// Follows a mine's record as a client would receive it: written to bytes, applied once to make the
// mine, then applied again without making a second.
TEST_F(MineLayingTest, AClientReCreatesAProximityMineOnceFromItsItemRecord) {
    Game_SetMode(1);
    NetManager_SetServer(0);
    const ProximityMine* sample = ProximityMine_GetParameters();
    ASSERT_NE(sample, nullptr);
    MineItemData item{};
    item.position = Vec3d{12288.0, -4096.0, 2048.0};
    // Three units long on purpose, to show that the axis is normalised on the client.
    item.direction = Vec3{0.0f, -3.0f, 0.0f};
    uint8_t bytes[64] = {};
    const int32_t size = Mine_WriteItemRecord(42, &item, bytes, int32_t(sizeof(bytes)));
    ASSERT_EQ(size, 6 + 40);
    EXPECT_EQ(ProximityMine_ApplyItemRecord(bytes, size), 1);
    ASSERT_EQ(MineCount(), 1);
    Mine* mine = LastMine();
    EXPECT_EQ(NetworkGameItem_GetObject(42), &mine->explode.object.rigid.model.base.obj.task);
    EXPECT_NEAR(Where(mine).x, 12288.0, 1e-6);
    EXPECT_NEAR(Where(mine).z, 2048.0, 1e-6);
    EXPECT_NEAR(YAxis(mine).y, -1.0f, 1e-6f) << "the record's direction, made unit length";
    // The record built here sets only a position and a direction; the times and the radius are
    // expected from the client's own sample parameters, converted at 30 steps a second.
    EXPECT_EQ(mine->nTimeBeforeArm, int32_t(sample->timeBeforeArming * 30.0f)) << "arming afresh";
    EXPECT_FLOAT_EQ(mine->vDetectionRadius, sample->activateRadius);
    EXPECT_EQ(mine->isRemoteMine, 0);
    // The list arrives again: a known id makes nothing; a short record is refused.
    EXPECT_EQ(ProximityMine_ApplyItemRecord(bytes, size), 0);
    EXPECT_EQ(ProximityMine_ApplyItemRecord(bytes, size - 1), 0);
    EXPECT_EQ(MineCount(), 1);
    // A record without a direction stands its mine upright.
    MineItemData flat{};
    flat.position = Vec3d{0.0, 0.0, 0.0};
    // A new id, 43, because an id that already has an object would make nothing.
    QTask* upright = ProximityMine_CreateFromNetwork(&flat, 43);
    ASSERT_NE(upright, nullptr);
    EXPECT_NEAR(YAxis(Mine_FromTask(upright)).z, 1.0f, 1e-6f);
}

}  // namespace
