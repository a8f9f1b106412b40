// Explosions: what a blast shows and whom it reaches, the smoke's life, the
// water test, the falloff kinds and the missing fireball model.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../humans/human_test_support.h"
#include "core/core.h"
#include "core/qtask.h"
#include "environment/water.h"
#include "world/objmessages.h"
#include "weapons/explosion.h"
#include "weapons/gunshoteffect.h"

namespace {

// A receiver in the explosion list that keeps each ExplosionHitInfo it gets.
struct ExplosionProbe {
    // The task is the first and only member, so the memory made with sizeof(ExplosionProbe) can be
    // handled through a plain QTask pointer everywhere.
    QTask task;
};
// The hits live outside the fixture because the event handler is handed only a task and a data
// pointer; SetUp empties them before each test.
std::vector<ExplosionHitInfo> explosiontest_hits;
// Entry i is the centre of hit i. It is kept by value because the record holds only a pointer to
// its centre.
std::vector<Vec3d> explosiontest_centres;
// Survives from test to test, so the type is registered once in a run of the program.
uint16_t explosiontest_probeType = QTASK_TYPE_UNDEFINED;

// Copies the struct and the centre behind its pointer while the event is being handled, so that
// the tests can read both after the blast's own data may be gone.
void ExplosionTest_ProbeHit(QTask*, void* data) {
    const ExplosionHitInfo* info = static_cast<const ExplosionHitInfo*>(data);
    explosiontest_hits.push_back(*info);
    explosiontest_centres.push_back(*info->record.centre);
}

class ExplosionTest : public htest::HumanTest {
protected:
    // The base set-up comes first, since the probe is made as a child of level_.
    void SetUp() override {
        HumanTest::SetUp();
        if (explosiontest_probeType == QTASK_TYPE_UNDEFINED) {
            explosiontest_probeType = TaskType_Create(0, sizeof(ExplosionProbe), "ExplosionTestProbe", QTask_GetTypeID());
            TaskType_SetHandler(explosiontest_probeType, ObjMsg_GetExplosionHitEvent(), ExplosionTest_ProbeHit);
        }
        // The vectors outlive the fixture; hits left by an earlier test would spoil the exact
        // counts.
        explosiontest_hits.clear();
        explosiontest_centres.clear();
        probe_ = Task_Create(explosiontest_probeType, level_, nullptr);
        // From here on the probe is one of the blast's receivers, so it adds one to hitsSent in
        // every test of this fixture that sends a hit.
        QTaskList_AddUnique(ObjMsg_GetRegistry(0), probe_);
        // The counters are shared by all tests, and Detonate() waits for detonations to leave
        // zero.
        Explosion_ResetStats();
    }
    void TearDown() override {
        // Taken off the list before the base tear-down, so that the registry does not keep a
        // pointer to a probe that goes with its level.
        QTaskList_Remove(ObjMsg_GetRegistry(0), probe_);
        HumanTest::TearDown();
    }
    // A blast at the origin: no owner, surface, sound or AI event unless set.
    static ExplosionRequest Blast(float radius, float falloff, float damage, int32_t fireballs, int32_t fragments) {
        // Value-initialised, so fields not named below, such as delay, extraWord and falloffKind,
        // are zero until a test sets them.
        ExplosionRequest r{};
        r.centre = {0.0, 0.0, 0.0};
        r.detonations = 1;
        r.radius = radius;
        r.falloff = falloff;
        r.damage = damage;
        r.fireballs = fireballs;
        r.fragments = fragments;
        r.fragmentModel = "1009_01_1";
        r.sound = "";
        r.aiEvent = -1;
        return r;
    }
    // Runs steps until the blast has gone off (at most a few).
    void Detonate() {
        // Runs no step at all if the counter is already above zero, so a test that detonates
        // repeatedly must reset the stats before each blast. If nothing goes off it returns
        // quietly after three steps and leaves it to the caller's checks to notice.
        for (int k = 0; k < 3 && Explosion_GetStats()->detonations == 0; k++) RunStep();
    }
    int CountOfType(uint16_t type) const {
        int n = 0;
        // Looks at direct children of the level only and wants the exact type; a task of a derived
        // type or deeper in the tree is not counted.
        for (QTask* c = Task_GetFirstChild(level_); c != nullptr; c = Task_GetNextSibling(c)) n += c->type == type;
        return n;
    }

    QTask* probe_ = nullptr;
};

TEST_F(ExplosionTest, ABlastWithoutSizeShowsAndHurtsNothing) {
    Human* h = MakeHuman("velko_1", 0.0, 0.0, 0.0);
    // The human stands at the very centre, so its zero damage below cannot be put down to
    // distance.
    h->isInWorld = 1;
    ExplosionRequest r = Blast(0.0f, 0.0f, 100.0f, 3, 5);
    ASSERT_NE(Explosion_Spawn(&r), nullptr);
    // Detonate() waits for a counter that stays at zero here, so the steps are run outright.
    RunStep();
    RunStep();
    const ExplosionStats* s = Explosion_GetStats();
    EXPECT_EQ(s->detonations, 0);
    EXPECT_EQ(s->fireballs, 0);
    EXPECT_EQ(s->smokes, 0);
    EXPECT_EQ(s->fragments, 0);
    EXPECT_TRUE(explosiontest_hits.empty());
    EXPECT_EQ(h->damage.damage, 0.0f);
    // The controller is gone after its one detonation.
    EXPECT_EQ(CountOfType(Explosion0_Type), 0);
}

TEST_F(ExplosionTest, DamageZeroThrowsFragmentsButSendsNoHit) {
    // The blast has a size, unlike the one above; only its damage is zero, which stops the hit but
    // not the six fragments.
    ExplosionRequest r = Blast(409.6f, 409.6f, 0.0f, 0, 6);
    ASSERT_NE(Explosion_Spawn(&r), nullptr);
    Detonate();
    EXPECT_EQ(Explosion_GetStats()->detonations, 1);
    EXPECT_EQ(Explosion_GetStats()->fragments, 6);
    EXPECT_TRUE(explosiontest_hits.empty());
}

TEST_F(ExplosionTest, TheHitCarriesTheBlastAndReachesHumans) {
    // 2048 lies inside the radius of 4096, while 200000 is far past the end of the falloff at 4096
    // + 4096 = 8192.
    Human* near = MakeHuman("velko_1", 2048.0, 0.0, 0.0);
    Human* far = MakeHuman("velko_1", 200000.0, 0.0, 0.0);
    near->isInWorld = far->isInWorld = 1;
    ExplosionRequest r = Blast(4096.0f, 4096.0f, 60.0f, 0, 0);
    // An arbitrary mark that has to arrive unchanged in the hit.
    r.extraWord = 77;
    r.falloffKind = 1;
    ASSERT_NE(Explosion_Spawn(&r), nullptr);
    Detonate();
    ASSERT_EQ(explosiontest_hits.size(), 1u);
    const ExplosionHitInfo& info = explosiontest_hits[0];
    EXPECT_EQ(info.record.damage, 60.0f);
    EXPECT_EQ(info.record.innerRadius, 4096.0f);
    EXPECT_EQ(info.record.falloff, 4096.0f);
    EXPECT_EQ(info.record.kind, 1);
    EXPECT_EQ(info.constant, 90);
    EXPECT_EQ(info.extraWord, 77);
    EXPECT_EQ(info.owner, nullptr);
    // Without an owner the hit carries this type and team -1.
    EXPECT_EQ(info.ownerType, 512);
    EXPECT_EQ(info.ownerTeam, -1);
    EXPECT_EQ(explosiontest_centres[0].x, 0.0);
    // Inside the radius the human near by takes the full blast (times its chest multiplier); the far one nothing.
    EXPECT_GT(near->damage.damage, 0.0f);
    EXPECT_EQ(far->damage.damage, 0.0f);
    // The probe and both humans: the far one is sent the hit too and takes no damage from it.
    EXPECT_EQ(Explosion_GetStats()->hitsSent, 3);
}

TEST_F(ExplosionTest, SquaredFalloffHalfWayGivesAQuarter) {
    const Vec3d centre{0.0, 0.0, 0.0};
    struct Case {
        int32_t kind;
        double distance;  // beyond the radius
        float expected;   // share of the damage
    };
    // The share left is 1 - distance / falloff, and kind 1 squares it: at 2048 of 4096 that is
    // 0.5, squared 0.25. Kinds 0 and 7 stay linear, so 1024 gives 0.75. Distance 0 is the edge of
    // the radius, still full; 4096 is the end, nothing.
    const Case cases[] = {{1, 2048.0, 0.25f}, {0, 2048.0, 0.5f}, {1, 0.0, 1.0f}, {1, 4096.0, 0.0f}, {7, 1024.0, 0.75f}};
    for (const Case& c : cases) {
        ExplosionHitInfo info{};
        info.record = ExplosionRecord{&centre, 80.0f, 8192.0f, 4096.0f, c.kind, {1, {nullptr, nullptr, nullptr}, 1.0f}};
        // Distances count from the edge of the radius, so the first row's point is at 8192 + 2048
        // = 10240 and takes 80 * 0.25 = 20.
        const Vec3d point{8192.0 + c.distance, 0.0, 0.0};
        EXPECT_FLOAT_EQ(Explosion_DamageAtPoint(&info.record, &point, nullptr, 0.0f), 80.0f * c.expected)
            << "kind " << c.kind << " at " << c.distance;
    }
}

TEST_F(ExplosionTest, SmokeLivesLongerWithMoreFireballs) {
    struct Case {
        int32_t fireballs;
        int32_t smokeLife;
    };
    // One fireball: 60 steps; n of them: trunc(119 - 60 / n).
    const Case cases[] = {{1, 60}, {2, 89}, {5, 107}, {0, 0}};
    // The formula gives 119 - 30 = 89 for two fireballs and 119 - 12 = 107 for five. For one it
    // would give 59, so the 60 is a case of its own; with none there is no smoke and the life
    // stays 0.
    for (const Case& c : cases) {
        // Otherwise Detonate() would see the last row's detonation and run no step.
        Explosion_ResetStats();
        ExplosionRequest r = Blast(4096.0f, 4096.0f, 0.0f, c.fireballs, 0);
        ASSERT_NE(Explosion_Spawn(&r), nullptr);
        Detonate();
        EXPECT_EQ(Explosion_GetStats()->fireballs, c.fireballs);
        EXPECT_EQ(Explosion_GetStats()->smokes, c.fireballs > 0 ? 1 : 0);
        EXPECT_EQ(Explosion_GetStats()->lastSmokeLife, c.smokeLife) << c.fireballs << " fireballs";
    }
    // Everything a blast makes ends on its own.
    for (int k = 0; k < 130; k++) RunStep();
    // The longest smoke above lives 107 steps, so 130 outlast them all.
    EXPECT_EQ(CountOfType(FireBall_Type), 0);
    EXPECT_EQ(CountOfType(ExplosionSmoke_Type), 0);
}

TEST_F(ExplosionTest, TheLingeringSmokeFadesInThenOut) {
    const int32_t t = 60;
    // The second argument is the life left, so time runs downwards here: the strength climbs from
    // 54 to 30 and sinks from 30 to 0.
    EXPECT_FLOAT_EQ(ExplosionSmoke_Strength(t, 54), 0.0f);   // 0.9 T: it starts
    EXPECT_FLOAT_EQ(ExplosionSmoke_Strength(t, 30), 0.3f);   // T/2: full
    EXPECT_FLOAT_EQ(ExplosionSmoke_Strength(t, 15), 0.15f);  // half-way out
    EXPECT_FLOAT_EQ(ExplosionSmoke_Strength(t, 0), 0.0f);
}

TEST_F(ExplosionTest, AGrenadeBlastUnderWaterSplashesWithoutFireballs) {
    Water* w = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level_, nullptr));
    // The surface the rows are measured against: z 0 is below it, z 20000 above.
    w->position = {0.0, 0.0, 4096.0};
    w->size = 10.0f;
    Task_SendEvent(&w->obj.obj.task, Param_GetUpdateInternalDataEvent(), nullptr);
    struct Case {
        int32_t aiEvent;
        double z;
        const char* sound;
        int32_t fireballs;
    };
    const Case cases[] = {
        {20, 0.0, "explo_water", 0},       // under the surface
        {21, 0.0, "grenade_blast", 2},     // another event is never under water
        {20, 20000.0, "grenade_blast", 2}, // above it
    };
    for (const Case& c : cases) {
        Explosion_ResetStats();
        ExplosionRequest r = Blast(4096.0f, 4096.0f, 0.0f, 2, 0);
        r.centre.z = c.z;
        r.aiEvent = c.aiEvent;
        r.sound = "grenade_blast";
        ASSERT_NE(Explosion_Spawn(&r), nullptr);
        // The sound and the AI event are settled by the time Explosion_Spawn returns, so they are
        // checked before any step; the fireballs come with the detonation.
        EXPECT_STREQ(Explosion_GetStats()->lastSound, c.sound) << c.aiEvent << " at " << c.z;
        EXPECT_EQ(Explosion_GetStats()->aiEvents, 1);
        EXPECT_EQ(Explosion_GetStats()->lastAiEvent, c.aiEvent);
        Detonate();
        EXPECT_EQ(Explosion_GetStats()->fireballs, c.fireballs) << c.aiEvent << " at " << c.z;
    }
    Task_Delete(&w->obj.obj.task);
}

TEST_F(ExplosionTest, FurtherDetonationsWithoutDelayFollowAtOnce) {
    ExplosionRequest r = Blast(4096.0f, 0.0f, 10.0f, 0, 0);
    r.detonations = 3;
    r.delay = 0;
    ASSERT_NE(Explosion_Create(&r), nullptr);
    for (int k = 0; k < 5; k++) RunStep();
    EXPECT_EQ(Explosion_GetStats()->detonations, 3);
    // One hit for each detonation, as each carries damage.
    EXPECT_EQ(explosiontest_hits.size(), 3u);
    EXPECT_EQ(CountOfType(Explosion0_Type), 0);
}

// Away from any level (a tool, or a shot during teardown) nothing would run a
// blast or free it: an impact's sparks and a direct blast make no task and
// hold no reference, however often they come.
TEST(ExplosionWithoutLevelTest, ImpactSparksAndBlastsLeaveNothingBehind) {
    // A plain TEST without the fixture, which would bring a level; these two checks make sure that
    // no earlier test left one.
    ASSERT_EQ(Level_GetCurrent(), nullptr);
    ASSERT_EQ(Core_GetEffectsParent(), nullptr);
    const int tasks = Task_GetCount();
    const int refs = QTaskRef_GetLiveCount();
    GunShotEffectParameters p{};
    p.sparks = 1;
    p.smoke = 1;
    std::snprintf(p.sparkModel, sizeof(p.sparkModel), "%s", "1009_01_1");
    TraceResult hit{};
    hit.normal = {0.0f, 0.0f, 1.0f};
    // The request points at hit and p, so both must live as long as the loop.
    ImpactEffectRequest impact{&hit, &p, {0.0f, 0.0f, 1.0f}, 2048.0f, 1.0f, 1};
    ExplosionRequest blast{};
    blast.detonations = 1;
    blast.radius = 4096.0f;
    blast.fragments = 2;
    blast.fragmentModel = "1009_01_1";
    blast.sound = "";
    blast.aiEvent = -1;
    for (int k = 0; k < 4; k++) {
        // Nothing is read back from this call, so the task and reference counts are what shows
        // that the sparks left nothing.
        GunShotEffect_CreateEffectHandler(nullptr, &impact);
        EXPECT_EQ(Explosion_Create(&blast), nullptr);
        EXPECT_EQ(Task_GetCount(), tasks) << "impact " << k;
        EXPECT_EQ(QTaskRef_GetLiveCount(), refs) << "impact " << k;
    }
}

}  // namespace
