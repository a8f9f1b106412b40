// The impact grenade: its fall and drag, the launch from a launcher's
// request, its parameters, the trail, the burst on contact and its blast's
// reach, the launcher not hit as it leaves him, the launch straight up, and
// a full live-explosives list.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "../humans/human_test_support.h"
#include "render/particle2d.h"
#include "weapons/explosion.h"
#include "weapons/firetype.h"
#include "weapons/gun.h"
#include "weapons/impactgrenade.h"
#include "world/objmessages.h"
#include "world/tagitem.h"
#include "world/trianglequery.h"

namespace {

// Figures of the grenade's flight: 0.5 % drag a step on every axis, and
// 7.84 m/s^2 of gravity (4096 units a metre, 30 steps a second).
constexpr double IGTEST_DRAG = 0.995;
// In units a step squared: 7.84 x 4096 / 30 / 30 = 35.68071. The division by 30 comes twice
// because velocities here are units a step, not units a second.
constexpr double IGTEST_GRAVITY = 35.68071;
constexpr double IGTEST_METRE = 4096.0;
// "Speed (m/s)" to units a step.
constexpr double IGTEST_SPEED_SCALE = 4096.0 / 30.0;

// A body for traces: a 0.3 m sphere 1.2 m above a human's position, which
// asks the trace's filter event first as the world's objects do.
uint16_t igtest_bodyType = QTASK_TYPE_UNDEFINED;

// Finds for each segment the point nearest the sphere's centre and calls it a hit when that point
// lies within the radius. The same handler serves both the line trace and the next-z event. The
// point reported is that nearest one, inside the sphere, not where the segment enters it.
void IGTest_BodyTrace(QTask* task, void* data) {
    const Human* h = reinterpret_cast<const Human*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    if (!TriangleQuery_TagAllows(task, q->tag, q->data)) return;
    const Vec3d& p = h->bone.model.base.obj.position;
    const Vec3d c{p.x, p.y, p.z + 4915.2};
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        const double dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const double len2 = dx * dx + dy * dy + dz * dz;
        // A segment of no length has no direction, and the projection below would divide by zero.
        if (len2 == 0.0) continue;
        // The share of the way along the segment where it comes nearest the centre, held to 0..1
        // so that the point stays on the segment. A segment that starts at the centre gets t = 0
        // and is a hit at distance 0, which the launch from inside the body relies on.
        double t = ((c.x - s.x) * dx + (c.y - s.y) * dy + (c.z - s.z) * dz) / len2;
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const Vec3d n{s.x + t * dx - c.x, s.y + t * dy - c.y, s.z + t * dz - c.z};
        // Squares are compared, so no root is needed: 0.3 m x 4096 = 1228.8 units.
        if (n.x * n.x + n.y * n.y + n.z * n.z > 1228.8 * 1228.8) continue;
        TraceResult& r = q->results[i];
        const double distance = t * std::sqrt(len2);
        // Several bodies and surfaces may write to the same result, so only a nearer hit replaces
        // one already there; at equal distance the first stays.
        if (r.hit && r.distance <= distance) continue;
        r.hit = 1;
        r.object = task;
        r.distance = distance;
        r.point = Vec3d{s.x + t * dx, s.y + t * dy, s.z + t * dz};
    }
}

// A receiver in the explosion list keeping what each ExplosionHit carried.
std::vector<ExplosionHitInfo> igtest_hits;
// The hit's record holds only a pointer to its centre, so the point itself is copied here while
// the event is being handled, at the same index as the hit in igtest_hits.
std::vector<Vec3d> igtest_centres;
uint16_t igtest_probeType = QTASK_TYPE_UNDEFINED;

void IGTest_ProbeHit(QTask*, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    igtest_hits.push_back(*info);
    igtest_centres.push_back(*info->record.centre);
}

// The frame whose second column (the aim) is the unit direction d.
Matrix33 IGTest_Aim(double x, double y, double z) {
    // Any length of direction will do, but not all zeros, which would divide by zero. For (1, 0,
    // 1) the length is 1.4142 and the aim becomes (0.7071, 0, 0.7071).
    const double l = std::sqrt(x * x + y * y + z * z);
    Vec3 d{float(x / l), float(y / l), float(z / l)};
    Matrix33 m;
    Matrix_FromDirection(d, &m);
    return m;
}

// Puts a probe in the explosion list of every test, starts the counters from zero and checks at
// the end that the live-explosives list is back to its old size. Tests launch through Launch or a
// ProjectileRequest, step the level with RunUntilBurst, then call Detonate before they read
// igtest_hits.
class ImpactGrenadeTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The type ids are globals that outlast a single test, so both types are registered once,
        // by whichever test runs first. The body type derives from Human and adds only the two
        // trace handlers.
        if (igtest_bodyType == QTASK_TYPE_UNDEFINED) {
            igtest_bodyType = TaskType_Create(0, sizeof(Human), "ImpactGrenadeTestBody", Human_GetTypeID());
            TaskType_SetHandler(igtest_bodyType, QTASK_EVENT_TRACELINES, IGTest_BodyTrace);
            TaskType_SetHandler(igtest_bodyType, QTASK_EVENT_GETNEXTZ, IGTest_BodyTrace);
            igtest_probeType = TaskType_Create(0, sizeof(QTask), "ImpactGrenadeTestProbe", QTask_GetTypeID());
            TaskType_SetHandler(igtest_probeType, ObjMsg_GetExplosionHitEvent(), IGTest_ProbeHit);
        }
        // These vectors are globals too; without clearing, a test would count the hits of the one
        // before it.
        igtest_hits.clear();
        igtest_centres.clear();
        probe_ = Task_Create(igtest_probeType, level_, nullptr);
        QTaskList_AddUnique(ObjMsg_GetRegistry(0), probe_);
        ImpactGrenade_ResetStats();
        Explosion_ResetStats();
        // Taken after the base set-up, so whatever the list already holds is not blamed on the
        // test's grenades.
        liveBefore_ = ObjMsg_GetRegistry(5)->count;
    }
    void TearDown() override {
        // The probe leaves the list before the base class tears down, so that no entry is left for
        // a task that may be gone. The live count is compared only after that, when the base class
        // has finished.
        QTaskList_Remove(ObjMsg_GetRegistry(0), probe_);
        HumanTest::TearDown();
        EXPECT_EQ(ObjMsg_GetRegistry(5)->count, liveBefore_) << "a grenade stayed in the live-explosives list";
    }
    // The ground: the plane z = 0.
    void AddGround() { surfaces_.push_back(htest::TestPlane{Vec3{0, 0, 1}, Vec3{0, 0, 1}, 0.0}); }
    // A launcher's body at x, y on the ground.
    Human* MakeBody(double x, double y) {
        Human* h = reinterpret_cast<Human*>(Task_Create(igtest_bodyType, level_, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        h->Position = Vec3d{x, y, 0.0};
        // Sent once the model and position are filled in: IGTest_BodyTrace reads the position
        // inside bone.model, not the Position field written above.
        Task_SendEvent(TaskOf(h), Param_GetUpdateInternalDataEvent(), nullptr);
        h->isInWorld = 1;
        return h;
    }
    // The holder is the one the flight passes through, the user the one named as the blast's
    // owner; they are separate so that a test can give one without the other. The result is null
    // when the launch is refused, so callers check it first.
    ImpactGrenade* Launch(const Vec3d& at, const Vec3& velocity, QTask* holder = nullptr, QTask* user = nullptr,
                          float radius = 10.0f, float damage = 0.8f) {
        return reinterpret_cast<ImpactGrenade*>(
            ImpactGrenade_Create(nullptr, level_, holder, user, &at, nullptr, &velocity, "", radius, damage));
    }
    // Runs steps until the grenade has burst (at most `limit`); the steps run.
    int RunUntilBurst(int limit) {
        // Steps are counted from 1, so a burst on the first step gives 1, and -1 means none within
        // the limit. The test is on the running total of bursts: one left from an earlier launch
        // would end the wait after a single step, so a test that launches again resets the
        // counters first.
        for (int n = 1; n <= limit; n++) {
            RunStep();
            if (ImpactGrenade_GetStats()->bursts > 0) return n;
        }
        return -1;
    }
    // Runs steps until the blast has gone off (it follows the burst by a step or two).
    void Detonate() {
        // Gives up quietly after four steps; it is the caller's check on igtest_hits that fails if
        // no blast came.
        for (int k = 0; k < 4 && Explosion_GetStats()->detonations == 0; k++) RunStep();
    }
    // Counts direct children of the level with exactly this type; derived types and deeper tasks
    // are left out.
    int CountOfType(uint16_t type) const {
        int n = 0;
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) n += c->type == type;
        return n;
    }

    QTask* probe_ = nullptr;
    int liveBefore_ = 0;
};

// The flight the grenade's Run makes, step by step, in doubles.
struct IGTestFlight {
    double p[3];
    double v[3];
    void Step() {
        v[0] *= IGTEST_DRAG;
        v[1] *= IGTEST_DRAG;
        // Gravity goes in before the drag, and the position then moves by the new velocity. From
        // rest: (0 - 35.68071) x 0.995 = -35.502306, which is also the first step's fall. Another
        // order would give other figures and drift away from the grenade's path.
        v[2] = (v[2] - IGTEST_GRAVITY) * IGTEST_DRAG;
        for (int k = 0; k < 3; k++) p[k] += v[k];
    }
};

TEST_F(ImpactGrenadeTest, FallsWithDragAndSevenPointEightFourMetresPerSecondSquared) {
    // From rest the first step falls 35.68071 x 0.995 units: 7.84 m/s^2, not the 9.8 of thrown grenades.
    {
        ImpactGrenade* g = Launch(Vec3d{0, 0, 1.0e6}, Vec3{0, 0, 0});
        ASSERT_NE(g, nullptr);
        RunStep();
        EXPECT_NEAR(g->velocity.z, -35.502306f, 1e-4f);
        EXPECT_NEAR(g->rigid.model.base.obj.position.z, 1.0e6 - 35.502306, 1e-3);
        // At 9.8 m/s^2 a step would add 9.8 x 4096 / 900 = 44.600887 units, or 44.38 after drag.
        // The bound lies 1 unit above that, at -43.38, so a grenade falling at that rate fails
        // here.
        EXPECT_GT(g->velocity.z, -44.600887f * 0.995f + 1.0f);
        Task_Delete(&g->rigid.model.base.obj.task);
    }
    struct Case {
        const char* what;
        Vec3 velocity;
        int steps;
    };
    const Case cases[] = {
        {"at rest, 1 s", {0, 0, 0}, 30},
        {"level at 76 m/s, 2 s", {float(76 * IGTEST_SPEED_SCALE), 0, 0}, 60},
        {"up and across, 3 s", {1000.0f, -500.0f, 3000.0f}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // No ground is added and the start is about 2.4 km up, so nothing ends the flight before
        // the steps are done.
        const Vec3d start{0, 0, 1.0e7};
        ImpactGrenade* g = Launch(start, c.velocity);
        ASSERT_NE(g, nullptr);
        IGTestFlight f{{start.x, start.y, start.z}, {c.velocity.x, c.velocity.y, c.velocity.z}};
        for (int n = 0; n < c.steps; n++) {
            RunStep();
            f.Step();
        }
        const Vec3d& p = g->rigid.model.base.obj.position;
        // The grenade keeps its velocity in floats and the model in doubles, hence a relative
        // tolerance; the fixed 1e-3 covers axes whose velocity is zero, where the relative part
        // vanishes.
        EXPECT_NEAR(g->velocity.x, f.v[0], std::fabs(f.v[0]) * 1e-4 + 1e-3);
        EXPECT_NEAR(g->velocity.y, f.v[1], std::fabs(f.v[1]) * 1e-4 + 1e-3);
        EXPECT_NEAR(g->velocity.z, f.v[2], std::fabs(f.v[2]) * 1e-4 + 1e-3);
        EXPECT_NEAR(p.x - start.x, f.p[0] - start.x, 1.0);
        EXPECT_NEAR(p.y - start.y, f.p[1] - start.y, 1.0);
        EXPECT_NEAR(p.z - start.z, f.p[2] - start.z, 1.0);
        Task_Delete(&g->rigid.model.base.obj.task);
    }
    EXPECT_EQ(ImpactGrenade_GetStats()->bursts, 0);
}

// Sends the request a launcher would send and compares the new grenade's velocity, position, blast
// figures and references with it. The parameters are made once from the launcher's tag items and
// serve all three cases, so they are deleted only after the loop.
TEST_F(ImpactGrenadeTest, TheLauncherRequestAimsAlongTheSecondColumnAtTheSpeed) {
    QTask* launcher = Task_Create(QTask_GetTypeID(), level_, nullptr);
    TagItem_CreateReal32("Explosion Damage", launcher, 0.8f);
    TagItem_CreateReal32("Explosion Radius", launcher, 10.0f);
    TagItem_CreateString256("Model Name", launcher, "grenade40_world");
    QTaskRef* params = WeaponType_CreateParameters(launcher, ImpactGrenade_Type);
    ASSERT_NE(params, nullptr);
    ASSERT_NE(QTaskRef_GetTask(params), nullptr);
    Human* user = MakeBody(0, 0);
    QTask* holder = TaskOf(user);
    struct Case {
        const char* what;
        double aim[3];
        float speed;  // m/s
    };
    const Case cases[] = {{"north at 76 m/s", {0, 1, 0}, 76.0f},
                          {"up at 45 degrees east", {1, 0, 1}, 76.0f},
                          {"slow, down and west", {-1, 0.5, -0.25}, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Matrix33 aim = IGTest_Aim(c.aim[0], c.aim[1], c.aim[2]);
        const double muzzle[3] = {100.0, 200.0, 6000.0};
        ProjectileRequest r{};
        r.user = holder;
        r.holder = holder;
        r.position = muzzle;
        r.orientation = &aim;
        r.orientation2 = &aim;
        r.speed = c.speed;
        r.parameters = QTaskRef_GetTask(params);
        const int before = CountOfType(ImpactGrenade_Type);
        TaskType_CallHandler(WeaponCreateProjectile_Event, ImpactGrenade_Type, &r);
        ASSERT_EQ(CountOfType(ImpactGrenade_Type), before + 1);
        ImpactGrenade* g = nullptr;
        // The grenade is looked up among the level's children. Each case deletes its own at the
        // end, so only one of this type is there to find.
        for (QTask* t = Task_GetFirstChild(level_); t != nullptr; t = Task_GetNextSibling(t)) {
            if (t->type == ImpactGrenade_Type) g = reinterpret_cast<ImpactGrenade*>(t);
        }
        ASSERT_NE(g, nullptr);
        const double l = std::sqrt(c.aim[0] * c.aim[0] + c.aim[1] * c.aim[1] + c.aim[2] * c.aim[2]);
        // 76 m/s is 76 x 4096 / 30 = 10376.53 units a step; at 45 degrees east, x and z each get
        // 10376.53 / 1.4142 = 7337.3.
        const double units = c.speed * IGTEST_SPEED_SCALE;
        EXPECT_NEAR(g->velocity.x, c.aim[0] / l * units, 0.05);
        EXPECT_NEAR(g->velocity.y, c.aim[1] / l * units, 0.05);
        EXPECT_NEAR(g->velocity.z, c.aim[2] / l * units, 0.05);
        EXPECT_EQ(g->rigid.model.base.obj.position.x, 100.0);
        EXPECT_EQ(g->rigid.model.base.obj.position.z, 6000.0);
        EXPECT_FLOAT_EQ(g->radius, 10.0f);
        EXPECT_FLOAT_EQ(g->damage, 0.8f);
        EXPECT_EQ(QTaskRef_GetTask(g->user), holder);
        EXPECT_EQ(QTaskRef_GetTask(g->holder), holder);
        EXPECT_EQ(g->rigid.model.base.obj.task.parent, level_);
        Task_Delete(&g->rigid.model.base.obj.task);
    }
    WeaponType_DeleteParameters(&params);
}

TEST_F(ImpactGrenadeTest, ParametersComeFromTheLaunchersTagItemsOrTheirDefaults) {
    struct Case {
        const char* what;
        bool tags;
        const char* model;
        float damage, radius;
        const char* expectModel;
        float expectDamage, expectRadius;
    };
    const Case cases[] = {
        {"set", true, "grenade40_world", 0.8f, 10.0f, "grenade40_world", 0.8f, 10.0f},
        {"missing: made with the defaults", false, nullptr, 0, 0, "", 1.0f, 1.0f},
        {"a long model name is cut to 31", true, "a_model_name_of_forty_characters_long_xx", 0.5f, 2.0f,
         "a_model_name_of_forty_character", 0.5f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTask* launcher = Task_Create(QTask_GetTypeID(), level_, nullptr);
        if (c.tags) {
            TagItem_CreateString256("Model Name", launcher, c.model);
            TagItem_CreateReal32("Explosion Damage", launcher, c.damage);
            TagItem_CreateReal32("Explosion Radius", launcher, c.radius);
        }
        // The result starts null and is filled in by the handler, so the check below shows that
        // the handler ran and made something.
        WeaponParamCreateRequest request{-1, launcher, nullptr};
        TaskType_CallHandler(WeaponTypeCreateParameters_Event, ImpactGrenade_Type, &request);
        ASSERT_NE(request.result, nullptr);
        // The type is checked before the cast further down, which is valid only for a task of the
        // grenade's own parameter type.
        EXPECT_TRUE(TaskType_IsA(request.result->type, ImpactGrenadeParameters_Type));
        EXPECT_TRUE(TaskType_IsA(request.result->type, WeaponTypeParameters_Type));
        const ImpactGrenadeParameters* p = reinterpret_cast<const ImpactGrenadeParameters*>(request.result);
        EXPECT_STREQ(p->modelName, c.expectModel);
        EXPECT_FLOAT_EQ(p->damage, c.expectDamage);
        EXPECT_FLOAT_EQ(p->radius, c.expectRadius);
        // The missing ones are made under the launcher.
        EXPECT_NE(TagItem_Find(launcher, "Explosion Damage"), nullptr);
        EXPECT_NE(TagItem_Find(launcher, "Explosion Radius"), nullptr);
        EXPECT_NE(TagItem_Find(launcher, "Model Name"), nullptr);
        Task_Delete(request.result);
        Task_Delete(launcher);
    }
    EXPECT_EQ(htest::Constant("TASKTYPE_IMPACTGRENADE"), int32_t(ImpactGrenade_Type));
}

TEST_F(ImpactGrenadeTest, BurstsOnContactAndItsBlastIsFullToFiveMetresLinearToTen) {
    AddGround();
    // The user stands 1e6 units away, about 244 m, well off the flight path; he is here only to be
    // named as the blast's owner.
    Human* user = MakeBody(1.0e6, 0);
    const Vec3d start{0, 0, 1000.0};
    ImpactGrenade* g = Launch(start, Vec3{2000.0f, 0.0f, -600.0f}, nullptr, TaskOf(user), 10.0f, 0.8f);
    ASSERT_NE(g, nullptr);
    QTask* task = &g->rigid.model.base.obj.task;
    EXPECT_EQ(ObjMsg_GetRegistry(5)->count, liveBefore_ + 1);
    // The first step ends at z 1000 - 632.5 = 367.5 (above ground), the second goes through it.
    EXPECT_EQ(RunUntilBurst(5), 2);
    EXPECT_FALSE(Alive(task));
    EXPECT_EQ(ObjMsg_GetRegistry(5)->count, liveBefore_);
    const ImpactGrenadeStats* s = ImpactGrenade_GetStats();
    EXPECT_NEAR(s->lastBurst.z, 0.0, 1e-6);
    // The second step falls 664.84 units from z 367.5, so it meets the ground 0.553 of the way
    // along: x = 1990 + 0.553 x 1980 = about 3085. A burst placed at either end of the step would
    // miss the ground's z of 0.
    EXPECT_GT(s->lastBurst.x, 1990.0);
    EXPECT_LT(s->lastBurst.x, 2.0 * 1990.0);
    EXPECT_EQ(s->lastHit, &planes_->obj.obj.task);
    Detonate();
    EXPECT_STREQ(Explosion_GetStats()->lastSound, "explo_proxy");
    ASSERT_EQ(igtest_hits.size(), 1u);
    const ExplosionHitInfo& info = igtest_hits[0];
    EXPECT_FLOAT_EQ(info.record.damage, 0.8f);
    // A radius of 10 m is split in two: full damage to 5 m (20480 units), then a falloff over the
    // next 5 m.
    EXPECT_FLOAT_EQ(info.record.innerRadius, 5.0f * float(IGTEST_METRE));
    EXPECT_FLOAT_EQ(info.record.falloff, 5.0f * float(IGTEST_METRE));
    EXPECT_EQ(info.record.kind, 0);
    EXPECT_EQ(info.owner, TaskOf(user));
    EXPECT_NEAR(igtest_centres[0].x, s->lastBurst.x, 1e-6);
    // "Explosion Radius" 10: the damage at distances from the blast, in metres.
    const Vec3d centre = igtest_centres[0];
    struct Case {
        double metres;
        float share;
    };
    // Beyond 5 m the share is 1 - (metres - 5) / 5: at 7.5 m it is 0.5, so 0.8 x 0.5 = 0.4 damage,
    // and from 10 m on nothing.
    const Case cases[] = {{0.0, 1.0f}, {4.0, 1.0f}, {5.0, 1.0f}, {6.0, 0.8f}, {7.5, 0.5f}, {9.0, 0.2f},
                          {10.0, 0.0f}, {12.0, 0.0f}};
    ExplosionRecord record = info.record;
    // The kept record still points at the centre the blast had during the event, so it is pointed
    // at the saved copy before use.
    record.centre = &centre;
    for (const Case& c : cases) {
        const Vec3d point{centre.x, centre.y + c.metres * IGTEST_METRE, centre.z};
        EXPECT_NEAR(Explosion_DamageAtPoint(&record, &point, nullptr, 0.0f), 0.8f * c.share, 1e-5f) << c.metres;
    }
}

TEST_F(ImpactGrenadeTest, TheLauncherIsNotHitAsItLeavesHimWhenHeIsListed) {
    // Launched level from inside the body: the holder listed, it flies on; not listed, it meets him at once.
    struct Case {
        const char* what;
        bool listed;
        int burstStep;
    };
    const Case cases[] = {{"listed", true, -1}, {"not listed", false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImpactGrenade_ResetStats();
        Human* user = MakeBody(0, 0);
        // The start is the very centre of the body's sphere, 1.2 m up, so the first segment
        // touches it at distance 0 unless the trace's filter lets it through.
        ImpactGrenade* g = Launch(Vec3d{0, 0, 4915.2}, Vec3{0.0f, float(76 * IGTEST_SPEED_SCALE), 0.0f},
                                  c.listed ? TaskOf(user) : nullptr, TaskOf(user));
        ASSERT_NE(g, nullptr);
        QTask* task = &g->rigid.model.base.obj.task;
        EXPECT_EQ(RunUntilBurst(3), c.burstStep);
        if (c.listed) {
            EXPECT_TRUE(Alive(task));
            // This grenade is still flying and would stay in the live-explosives list; the other
            // case's is already gone with its burst.
            Task_Delete(task);
        } else {
            EXPECT_EQ(ImpactGrenade_GetStats()->lastHit, TaskOf(user));
        }
        // Left standing, this body would share its place with the next case's, and lastHit could
        // name either of them.
        Task_Delete(TaskOf(user));
    }
}

TEST_F(ImpactGrenadeTest, LaunchedStraightUpItLandsBesideTheLauncher) {
    AddGround();
    Human* user = MakeBody(8192.0, -4096.0);
    const Matrix33 up = IGTest_Aim(0, 0, 1);
    // The muzzle is 1.6 m up, above the top of the body's sphere at 1.5 m, so the grenade passes
    // through the sphere only on its way down. The holder must therefore still be let through late
    // in the flight, not just at the launch.
    const double muzzle[3] = {8192.0, -4096.0, 6553.6};
    ProjectileRequest r{};
    r.user = TaskOf(user);
    r.holder = TaskOf(user);
    r.position = muzzle;
    r.orientation = &up;
    r.orientation2 = &up;
    r.speed = 76.0f;
    TaskType_CallHandler(WeaponCreateProjectile_Event, ImpactGrenade_Type, &r);
    ASSERT_EQ(ImpactGrenade_GetStats()->launched, 1);
    // The step on which the flight first reaches the ground.
    IGTestFlight f{{muzzle[0], muzzle[1], muzzle[2]}, {0, 0, 76.0 * IGTEST_SPEED_SCALE}};
    // The model flight knows nothing of the ground and simply counts steps until z is 0 or less;
    // the cap of 5000 keeps a wrong figure from looping for ever.
    int expected = 0;
    do {
        f.Step();
        expected++;
    } while (f.p[2] > 0.0 && expected < 5000);
    // Five spare steps let a late burst show up as its own step number instead of -1.
    EXPECT_EQ(RunUntilBurst(expected + 5), expected);
    const ImpactGrenadeStats* s = ImpactGrenade_GetStats();
    EXPECT_EQ(s->lastHit, &planes_->obj.obj.task) << "it came down through its launcher";
    const double dx = s->lastBurst.x - 8192.0, dy = s->lastBurst.y + 4096.0;
    EXPECT_LT(std::sqrt(dx * dx + dy * dy), 0.5 * IGTEST_METRE);
    EXPECT_NEAR(s->lastBurst.z, 0.0, 1e-6);
    Detonate();
    ASSERT_EQ(igtest_hits.size(), 1u);
    EXPECT_EQ(igtest_hits[0].owner, TaskOf(user));
}

TEST_F(ImpactGrenadeTest, TheTrailGetsAPuffAStepAndFadesAfterTheBurst) {
    AddGround();
    ImpactGrenade* g = Launch(Vec3d{0, 0, 40000.0}, Vec3{1000.0f, 0.0f, 0.0f});
    ASSERT_NE(g, nullptr);
    Particle2DSystem* trail = reinterpret_cast<Particle2DSystem*>(QTaskRef_GetTask(g->trail));
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->poolSize, 20);
    // In metres, 614.4 units is 0.15 and 819200 is 200.
    EXPECT_FLOAT_EQ(trail->halfWidth, 614.4f);
    EXPECT_FLOAT_EQ(trail->maxDistance, 819200.0f);
    EXPECT_FLOAT_EQ(trail->scaleGrowth, 0.1f);
    EXPECT_FLOAT_EQ(trail->colour[0], 127.0f);
    // One step of flight as the level runs it, the trail not yet run.
    ImpactGrenade_Run(&g->rigid.model.base.obj.task, nullptr);
    // Only the grenade's Run was called, so the puff still has the values it was made with; a
    // whole level step could have aged it before these checks.
    ASSERT_EQ(trail->liveCount, 1);
    const Particle2D* puff = trail->live[0];
    // Rising at 0.15 to 0.9 of 37.925926 units a step, scale 0.35 to 0.7, 7 frames, lifetime 7.
    EXPECT_GE(puff->velocity.z, 0.15f * 37.925926f - 1e-3f);
    EXPECT_LE(puff->velocity.z, 0.9f * 37.925926f + 1e-3f);
    EXPECT_EQ(puff->velocity.x, 0.0f);
    EXPECT_GE(puff->life, 0.35f - 1e-6f);
    EXPECT_LE(puff->life, 0.7f + 1e-6f);
    EXPECT_FLOAT_EQ(puff->scale, 1.0f);
    EXPECT_EQ(puff->startDelay, 7);
    EXPECT_FLOAT_EQ(puff->decay, 1.0f / 7.0f);
    EXPECT_EQ(puff->position.x, g->rigid.model.base.obj.position.x);
    EXPECT_EQ(puff->position.z, g->rigid.model.base.obj.position.z);
    // The grenade's own reference cannot be read once the burst has deleted it, so the test takes
    // one of its own to watch the trail.
    QTaskRef* kept = Task_NewRef(&trail->base.obj.task);
    EXPECT_GE(RunUntilBurst(200), 1);
    // The trail outlives the grenade only until its last puff has died.
    EXPECT_NE(QTaskRef_GetTask(kept), nullptr);
    for (int n = 0; n < 40; n++) RunStep();
    // A reference gives null once its task is gone, but the reference itself must still be
    // released.
    EXPECT_EQ(QTaskRef_GetTask(kept), nullptr);
    Task_ReleaseRef(kept);
}

TEST_F(ImpactGrenadeTest, AFullLiveExplosivesListOrABadLaunchIsRefused) {
    QTaskList* live = ObjMsg_GetRegistry(5);
    std::vector<QTask*> fillers;
    // Plain tasks fill every free place, so the next launch finds no room, however many entries
    // the level had put there already.
    while (live->count < live->capacity) {
        fillers.push_back(Task_Create(QTask_GetTypeID(), level_, nullptr));
        QTaskList_Add(live, fillers.back());
    }
    const int before = CountOfType(ImpactGrenade_Type);
    EXPECT_EQ(Launch(Vec3d{0, 0, 0}, Vec3{0, 0, 0}), nullptr);
    // The list is emptied of the fillers before the bad launches; otherwise those would be refused
    // for want of room, and the checks on the values would prove nothing.
    for (QTask* t : fillers) QTaskList_Remove(live, t);
    const float nan = std::nanf("");
    EXPECT_EQ(Launch(Vec3d{0, 0, nan}, Vec3{0, 0, 0}), nullptr);
    EXPECT_EQ(Launch(Vec3d{0, 0, 0}, Vec3{std::numeric_limits<float>::infinity(), 0, 0}), nullptr);
    EXPECT_EQ(CountOfType(ImpactGrenade_Type), before);
    // One refusal for the full list, one for the position that is not a number, one for the
    // infinite speed; none of them counts as launched or leaves a task behind.
    EXPECT_EQ(ImpactGrenade_GetStats()->refused, 3);
    EXPECT_EQ(ImpactGrenade_GetStats()->launched, 0);
}

TEST_F(ImpactGrenadeTest, AGrenadeThatMeetsNothingIsDroppedAfterAMinute) {
    ImpactGrenade* g = Launch(Vec3d{0, 0, 0}, Vec3{0, 0, 0});
    ASSERT_NE(g, nullptr);
    QTask* task = &g->rigid.model.base.obj.task;
    // A minute is 60 x 30 = 1800 steps: the grenade must still live after 1799 and be gone after
    // one more, without a burst being counted.
    for (int n = 0; n < 1799; n++) RunStep();
    EXPECT_TRUE(Alive(task));
    RunStep();
    EXPECT_FALSE(Alive(task));
    EXPECT_EQ(ImpactGrenade_GetStats()->bursts, 0);
}

}  // namespace
