// The knife: its fan of traces, what a blow answers the weapon handler, the
// sounds of a stab, a punch and a miss, and the shared animation cycle.
#include <cmath>
#include <cstring>

#include "../humans/human_test_support.h"
#include "weapons/firetype.h"
#include "weapons/knife.h"

namespace {

// Each test fires a blow by sending an event to a Knife task, then reads the outcome from two
// places: the request record, which the handler fills in, and the statistics record, which tells
// how many traces were made and which sounds were chosen. The statistics are not tied to one
// knife, so they are reset before each test and between blows that are compared. Humans are met
// through a replacement trace handler and walls through the fixture's surface list. The animation
// counter is shared too but not reset, so its test works from whatever value it finds.
constexpr float KNIFETEST_DEG = 0.017453292f;

// A human whose body, for traces, is a 0.3 m sphere 1.2 m above its position:
// a blow's trace meets it without posing a skinned model.
uint16_t knifetest_humanType = QTASK_TYPE_UNDEFINED;

// Finds the point of each segment closest to the sphere's centre and reports a hit if it lies
// within the radius. Lengths are in units of 4096 to the metre: 1.2 m is 4915.2 and 0.3 m is
// 1228.8. The reported point and distance are those of the closest approach, not of the entry into
// the sphere.
void KnifeTest_HumanTrace(QTask* task, void* data) {
    const Human* h = reinterpret_cast<const Human*>(task);
    const SegmentQuery* q = static_cast<const SegmentQuery*>(data);
    const Vec3d& p = h->bone.model.base.obj.position;
    const Vec3d c{p.x, p.y, p.z + 4915.2};
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        const double dx = e.x - s.x, dy = e.y - s.y, dz = e.z - s.z;
        const double len2 = dx * dx + dy * dy + dz * dz;
        // A segment of no length would divide by zero below.
        if (len2 == 0.0) continue;
        double t = ((c.x - s.x) * dx + (c.y - s.y) * dy + (c.z - s.z) * dz) / len2;
        // Keeps the closest point on the segment, so a sphere behind the start or past the end is
        // judged from that end.
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
        const Vec3d n{s.x + t * dx - c.x, s.y + t * dy - c.y, s.z + t * dz - c.z};
        if (n.x * n.x + n.y * n.y + n.z * n.z > 1228.8 * 1228.8) continue;
        TraceResult& r = q->results[i];
        const double distance = t * std::sqrt(len2);
        // The result may already hold another object's hit; only a nearer one replaces it, and a
        // tie keeps the earlier.
        if (r.hit && r.distance <= distance) continue;
        r.hit = 1;
        r.object = task;
        r.distance = distance;
        r.point = Vec3d{s.x + t * dx, s.y + t * dy, s.z + t * dz};
    }
}

class KnifeTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        knife_ = reinterpret_cast<Knife*>(Task_Create(Knife_Type, level_, nullptr));
        Knife_ResetStats();
    }
    // A blow from 1.2 m above the origin looking along +y.
    WeaponFireRequest Blow(WeaponHandler* handler, QTask* holder, WeaponType* weapon) {
        WeaponFireRequest r{};
        r.handler = handler;
        r.holder = holder;
        r.user = holder;
        r.position[0] = 0.0;
        r.position[1] = 0.0;
        r.position[2] = 4915.2;
        Matrix_SetIdentity(&r.orientation);
        r.weapon = weapon;
        // A delay is never negative, so a request the handler left alone cannot pass for one it
        // answered.
        r.busySteps = -1;
        return r;
    }
    void Fire(WeaponFireRequest* r) { Task_SendEvent(&knife_->task, WeaponFire_Event, r); }

    Knife* knife_ = nullptr;
};

TEST_F(KnifeTest, CreatedWithTheDefaults) {
    EXPECT_EQ(knife_->traces, 3);
    EXPECT_FLOAT_EQ(knife_->traceFov, 30.0f);
    EXPECT_FLOAT_EQ(knife_->delay, 0.5f);
    EXPECT_FLOAT_EQ(knife_->damageFactor, 0.3f);
    EXPECT_STREQ(knife_->fireAnim1st[0], "fire_knife_1st");
    EXPECT_STREQ(knife_->fireAnim1st[1], "fire_knife1_1st");
    EXPECT_STREQ(knife_->fireAnim1st[2], "fire_knife2_1st");
    EXPECT_EQ(knife_->animCount, 3);
    ParamList* list = ParamList_GetForType(Knife_Type);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 9);
    EXPECT_EQ(htest::Constant("TASKTYPE_KNIFE"), Knife_Type);
}

TEST_F(KnifeTest, TheFanStartsAtMinusHalfTheFieldOfView) {
    // The expected angle is compared with the direction of the last trace. Three traces over 30
    // degrees are 10 apart, so the last is at -15 + 2 * 10 = 5; two over 90 end at -45 + 45 = 0. A
    // count of 0 is expected to act as 1.
    struct Case {
        int32_t traces;
        float fov;
        float firstAngle;  // degrees, of the one trace a miss with "Traces" 1 makes
        int32_t made;
    };
    // A miss makes every trace; the last one's angle is -FOV/2 + (n - 1) FOV/n.
    const Case cases[] = {{1, 30.0f, -15.0f, 1}, {3, 30.0f, 5.0f, 3}, {2, 90.0f, 0.0f, 2}, {0, 30.0f, -15.0f, 1}};
    for (const Case& c : cases) {
        Knife_ResetStats();
        knife_->traces = c.traces;
        knife_->traceFov = c.fov;
        WeaponFireRequest r = Blow(nullptr, nullptr, nullptr);
        Fire(&r);
        const KnifeStats* s = Knife_GetStats();
        EXPECT_EQ(s->traces, c.made) << c.traces;
        // Turned about the vertical: still level, at the angle from +y.
        EXPECT_NEAR(s->lastDirection.z, 0.0f, 1e-6f);
        EXPECT_NEAR(s->lastDirection.y, std::cos(c.firstAngle * KNIFETEST_DEG), 1e-5f) << c.traces;
        // Absolute values leave open to which side the fan turns first.
        EXPECT_NEAR(std::fabs(s->lastDirection.x), std::fabs(std::sin(c.firstAngle * KNIFETEST_DEG)), 1e-5f);
    }
}

TEST_F(KnifeTest, AMissStillCostsTheDelayAndPlaysTheSound) {
    // Stands about 24 m behind the blow, which looks along +y, so it lends its weapon handler
    // without being hit.
    Human* h = MakeHuman("velko_1", 0.0, -100000.0, 0.0);
    std::snprintf(knife_->fireSound, sizeof(knife_->fireSound), "%s", "knife_swing");
    knife_->delay = 0.5f;
    WeaponFireRequest r = Blow(h->pWeaponHandler, TaskOf(h), nullptr);
    Fire(&r);
    EXPECT_EQ(Knife_GetStats()->hitsSent, 0);
    EXPECT_EQ(r.roundsUsed, 0);
    // Half a second at 30 steps a second.
    EXPECT_EQ(r.busySteps, 15);
    EXPECT_FLOAT_EQ(r.kickDamping, 0.1f);
    EXPECT_FLOAT_EQ(r.crosshairDamping, 0.01f);
    EXPECT_FLOAT_EQ(r.alphaKick, 0.01f);
    EXPECT_EQ(Knife_GetStats()->fireSounds, 1);
}

TEST_F(KnifeTest, ABlowOnAHumanStabsWithAKnifeAndPunchesWithAnotherWeapon) {
    // The type is kept in a global, so it is registered only once however often the test runs in
    // one process.
    if (knifetest_humanType == QTASK_TYPE_UNDEFINED) {
        knifetest_humanType = TaskType_Create(0, sizeof(Human), "KnifeTestHuman", Human_GetTypeID());
        TaskType_SetHandler(knifetest_humanType, QTASK_EVENT_TRACELINES, KnifeTest_HumanTrace);
    }
    Human* target = reinterpret_cast<Human*>(Task_Create(knifetest_humanType, level_, nullptr));
    std::snprintf(target->Model, sizeof(target->Model), "%s", "velko_1");
    target->Position = Vec3d{0.0, 2048.0, 0.0};
    // The trace handler reads the model's position, not the Position field set above, so this
    // event has to come before the blow.
    Task_SendEvent(TaskOf(target), Param_GetUpdateInternalDataEvent(), nullptr);
    target->isInWorld = 1;
    knife_->traces = 1;
    // With one trace and no spread the angle is 0: the blow runs straight along +y through the
    // sphere's centre, 0.5 m ahead.
    knife_->traceFov = 0.0f;
    WeaponType* knifeWeapon = WeaponType_GetFromIDText("WEAPON_ID_KNIFE");
    WeaponType* rifle = WeaponType_GetFromIDText("WEAPON_ID_RIFLE");
    ASSERT_NE(knifeWeapon, nullptr);
    ASSERT_NE(rifle, nullptr);

    WeaponFireRequest stab = Blow(nullptr, nullptr, knifeWeapon);
    Fire(&stab);
    ASSERT_EQ(Knife_GetStats()->traces, 1);
    EXPECT_STREQ(Knife_GetStats()->lastHitSound, "stab_01");

    Knife_ResetStats();
    WeaponFireRequest punch = Blow(nullptr, nullptr, rifle);
    Fire(&punch);
    const std::string sound = Knife_GetStats()->lastHitSound;
    EXPECT_TRUE(sound == "punched_01" || sound == "punched_02") << sound;
}

TEST_F(KnifeTest, ABlowOnAWallSendsTheHitAndNeedsNoHuman) {
    // A wall 1 m ahead facing the blow.
    surfaces_ = {htest::TestPlane{Vec3{0.0f, -1.0f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, -4096.0}};
    WeaponFireRequest r = Blow(nullptr, nullptr, nullptr);
    Fire(&r);
    EXPECT_EQ(Knife_GetStats()->traces, 1);  // the first trace hit: no more
    EXPECT_EQ(Knife_GetStats()->lastHitSound[0], '\0');  // the test surface has no game material
    EXPECT_EQ(r.busySteps, 15);
}

TEST_F(KnifeTest, BlowsCycleThroughTheFirstPersonNames) {
    Knife* second = reinterpret_cast<Knife*>(Task_Create(Knife_Type, level_, nullptr));
    std::snprintf(second->fireAnim1st[2], KNIFE_NAME_SIZE, "%s", "");
    // The names are counted on this event, so blanking the third one only shows in animCount
    // afterwards.
    Task_SendEvent(&second->task, Param_GetUpdateInternalDataEvent(), nullptr);
    EXPECT_EQ(second->animCount, 2);
    WeaponAnimRequest request{};
    request.kind = WEAPONANIM_1ST_FIRE;
    // Earlier requests in the process may have moved the counter, so the expectation is built from
    // its present value.
    const int32_t start = Knife_GetAnimCounter();
    Task_SendEvent(&knife_->task, WeaponTypeGetAnim_Event, &request);
    const int32_t afterFirst = Knife_GetAnimCounter();
    EXPECT_EQ(afterFirst, (start < 0 || start >= 3 ? 0 : start) + 1);
    // Both knives advance the one counter; the shorter list wraps it.
    Task_SendEvent(&second->task, WeaponTypeGetAnim_Event, &request);
    Task_SendEvent(&second->task, WeaponTypeGetAnim_Event, &request);
    // With two names a counter of 3 wraps to 0 and the two requests leave 1, then 2; from 1 they
    // leave 2, then 1.
    EXPECT_LE(Knife_GetAnimCounter(), 2);
    EXPECT_GE(Knife_GetAnimCounter(), 1);
}

}  // namespace
