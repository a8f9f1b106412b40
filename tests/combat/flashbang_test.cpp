// The flashbang: the event every human gets with the thrower's team and the
// range, the hand-off to the player's handler, the scorch only on ground
// that takes decals, the one step of puffs and sound.
#include <cmath>
#include <cstring>
#include <vector>

#include "../humans/human_test_support.h"
#include "humans/humanplayer.h"
#include "humans/humanview.h"
#include "render/particle2d.h"
#include "weapons/bullethole.h"
#include "weapons/flashbang.h"

namespace {

// World units in a metre; the tests give their long distances in metres and multiply by this.
constexpr double FBTEST_METRE = 4096.0;

// What a listening human heard.
struct FlashBangTestHeard {
    // Tells the listeners apart by address.
    QTask* human;
    Vec3d position;
    float range;
    int32_t team;
};
// In the order heard, which the first test checks. Kept outside the fixture because the handlers
// get no pointer to it.
std::vector<FlashBangTestHeard> flashbangtest_heard;
uint16_t flashbangtest_humanType = QTASK_TYPE_UNDEFINED;
// A human of this type leaves the human list when it hears a flash.
uint16_t flashbangtest_leaverType = QTASK_TYPE_UNDEFINED;

// The event holds the position by pointer, so it is copied here, while the flash is still telling
// its listeners.
void FlashBangTest_Hear(QTask* task, void* data) {
    const FlashBangInfo* info = static_cast<const FlashBangInfo*>(data);
    flashbangtest_heard.push_back({task, *info->position, info->range, info->team});
}

// Records first and leaves afterwards, so that the leaver's own entry is there to be checked.
void FlashBangTest_HearAndLeave(QTask* task, void* data) {
    FlashBangTest_Hear(task, data);
    // This changes the human list while the flash is still going through it, which is the case
    // AHumanLeavingTheListWhileTold is about.
    QTaskList_Remove(Human_GetList(), task);
}

// Ground that takes decals, keeping each CreateBulletHole request.
struct FlashBangTestScorch {
    // The pointer itself is kept, as the test compares it with the result it handed to the flash.
    const TraceResult* result;
    int32_t zero;
    float size;
};
std::vector<FlashBangTestScorch> flashbangtest_scorches;
uint16_t flashbangtest_groundType = QTASK_TYPE_UNDEFINED;
uint16_t flashbangtest_bareType = QTASK_TYPE_UNDEFINED;

// Having a handler for CreateBulletHole_Event is what makes this ground take decals.
void FlashBangTest_Decal(QTask*, void* data) {
    const BulletHoleRequest* r = static_cast<const BulletHoleRequest*>(data);
    flashbangtest_scorches.push_back({r->result, r->zero, r->size});
}

class FlashBangTest : public htest::HumanTest {
protected:
    void SetUp() override {
        HumanTest::SetUp();
        // The one check stands for all four types, which are registered together and last for the
        // whole run of the program.
        if (flashbangtest_humanType == QTASK_TYPE_UNDEFINED) {
            // Derived from the Human type, so that a listener is set up like any human and only
            // its answer to the flash is replaced.
            flashbangtest_humanType = TaskType_Create(0, sizeof(Human), "FlashBangTestHuman", Human_GetTypeID());
            TaskType_SetHandler(flashbangtest_humanType, FlashBang_Event, FlashBangTest_Hear);
            flashbangtest_leaverType = TaskType_Create(0, sizeof(Human), "FlashBangTestLeaver", Human_GetTypeID());
            TaskType_SetHandler(flashbangtest_leaverType, FlashBang_Event, FlashBangTest_HearAndLeave);
            flashbangtest_groundType = TaskType_Create(0, sizeof(QTask), "FlashBangTestGround", QTask_GetTypeID());
            TaskType_SetHandler(flashbangtest_groundType, CreateBulletHole_Event, FlashBangTest_Decal);
            // The same as the ground type but without a decal handler, the one difference the
            // scorch test turns on.
            flashbangtest_bareType = TaskType_Create(0, sizeof(QTask), "FlashBangTestBare", QTask_GetTypeID());
        }
        flashbangtest_heard.clear();
        flashbangtest_scorches.clear();
        // The counters run on between tests, and later checks want exact totals.
        FlashBang_ResetStats();
    }
    Human* Listener(uint16_t type, double x, double y, int32_t team) {
        Human* h = reinterpret_cast<Human*>(Task_Create(type, level_, nullptr));
        std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
        // Model and position go in before the update event, so its handler sees them; team and
        // isInWorld are set after it, so it cannot overwrite them.
        h->Position = Vec3d{x, y, 0.0};
        Task_SendEvent(TaskOf(h), Param_GetUpdateInternalDataEvent(), nullptr);
        h->Team = team;
        h->isInWorld = 1;
        return h;
    }
    static bool Heard(QTask* human) {
        for (const FlashBangTestHeard& h : flashbangtest_heard) {
            if (h.human == human) return true;
        }
        return false;
    }
};

TEST_F(FlashBangTest, EveryHumanHearsItWithTheThrowersTeamAndTheRange) {
    Human* nearBy = Listener(flashbangtest_humanType, 0.0, 0.0, 1);
    // At 1000 m this one is far outside every range below and must still hear the flash: the range
    // travels with the event and the listener has to weigh it.
    Human* farAway = Listener(flashbangtest_humanType, 1000.0 * FBTEST_METRE, 0.0, 2);
    struct Case {
        const char* what;
        int32_t team;
        float range;
    };
    // Grenades pass 30 m (122880 units) for both ranges.
    const Case cases[] = {{"thrown by team 2", 2, 122880.0f}, {"no human thrower", -1, 122880.0f},
                          {"team 0, a short range", 0, 4096.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row expects exactly two entries, so those of the row before must go.
        flashbangtest_heard.clear();
        const Vec3d at{4096.0, -2048.0, 512.0};
        QTask* flash = FlashBang_Spawn(&at, nullptr, c.range, c.range, c.team);
        ASSERT_NE(flash, nullptr);
        // No step has run yet: the humans are told inside FlashBang_Spawn. It is an ASSERT because
        // the next lines index both entries.
        ASSERT_EQ(flashbangtest_heard.size(), 2u);
        // The humans are told in the order they were made.
        EXPECT_EQ(flashbangtest_heard[0].human, TaskOf(nearBy));
        EXPECT_EQ(flashbangtest_heard[1].human, TaskOf(farAway));
        for (const FlashBangTestHeard& h : flashbangtest_heard) {
            EXPECT_EQ(h.team, c.team);
            EXPECT_EQ(h.range, c.range);
            EXPECT_EQ(h.position.x, at.x);
            EXPECT_EQ(h.position.y, at.y);
            EXPECT_EQ(h.position.z, at.z);
        }
        // The returned task is the head of a FlashBang, so the cast reaches its own fields.
        const FlashBang* f = reinterpret_cast<const FlashBang*>(flash);
        EXPECT_EQ(f->team, c.team);
        EXPECT_EQ(f->range, c.range);
        EXPECT_EQ(f->range2, c.range);
        EXPECT_EQ(flash->parent, level_);
        // Lets this row's flash live out its one step before the next is made.
        RunStep();
    }
    EXPECT_EQ(FLASHBANG_GRENADE_RANGE, 122880.0f);
}

TEST_F(FlashBangTest, AHumanLeavingTheListWhileTold) {
    // Made before the other listener, so that it is told first and its leaving falls in the middle
    // of the round.
    Human* leaver = Listener(flashbangtest_leaverType, 0.0, 0.0, 1);
    Human* next = Listener(flashbangtest_humanType, 4096.0, 0.0, 1);
    const Vec3d at{0.0, 0.0, 0.0};
    FlashBang_Spawn(&at, nullptr, FLASHBANG_GRENADE_RANGE, FLASHBANG_GRENADE_RANGE, 1);
    EXPECT_TRUE(Heard(TaskOf(leaver)));
    EXPECT_TRUE(Heard(TaskOf(next))) << "the human after the one that left was skipped";
    // Exactly two: the second human is neither passed over nor told twice.
    EXPECT_EQ(flashbangtest_heard.size(), 2u);
    RunStep();
}

TEST_F(FlashBangTest, TheScorchNeedsGroundThatTakesDecals) {
    QTask* ground = Task_Create(flashbangtest_groundType, level_, nullptr);
    QTask* bare = Task_Create(flashbangtest_bareType, level_, nullptr);
    TraceResult onGround{};
    onGround.object = ground;
    onGround.hit = 1;
    // A copy that differs only in its object, so the two ground rows can come out differently only
    // through the task that was hit.
    TraceResult onBare = onGround;
    onBare.object = bare;
    // All zero, so the result is there but names no task; the flash must cope with that as well as
    // with a null result.
    TraceResult nothing{};
    struct Case {
        const char* what;
        const TraceResult* result;
        size_t scorches;
    };
    const Case cases[] = {{"in mid-air", nullptr, 0u},
                          {"a result without a task", &nothing, 0u},
                          {"ground without decals", &onBare, 0u},
                          {"ground with decals", &onGround, 1u}};
    // One hundredth of a metre above the ground.
    const Vec3d at{0.0, 0.0, 40.96};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        flashbangtest_scorches.clear();
        // The flash itself is made in all four rows; only the scorch depends on the surface.
        ASSERT_NE(FlashBang_Spawn(&at, c.result, FLASHBANG_GRENADE_RANGE, FLASHBANG_GRENADE_RANGE, -1), nullptr);
        ASSERT_EQ(flashbangtest_scorches.size(), c.scorches);
        if (c.scorches == 1) {
            // Half a metre of scorch on the given surface.
            EXPECT_EQ(flashbangtest_scorches[0].result, c.result);
            EXPECT_EQ(flashbangtest_scorches[0].zero, 0);
            EXPECT_EQ(flashbangtest_scorches[0].size, 2048.0f);
        }
        RunStep();
    }
    // The stats are not reset between rows, so this total covers all four flashes: a scorch counts
    // only where the ground took it.
    EXPECT_EQ(FlashBang_GetStats()->scorches, 1);
}

TEST_F(FlashBangTest, OneStepOfThreePuffsAndTheSound) {
    const Vec3d at{1000.0, 2000.0, 3000.0};
    QTask* flash = FlashBang_Spawn(&at, nullptr, FLASHBANG_GRENADE_RANGE, FLASHBANG_GRENADE_RANGE, 3);
    ASSERT_NE(flash, nullptr);
    // The flash holds its smoke through a reference, so the system is looked up by it, and this
    // must happen before the flash is gone.
    Particle2DSystem* smoke =
        reinterpret_cast<Particle2DSystem*>(QTaskRef_GetTask(reinterpret_cast<FlashBang*>(flash)->smoke));
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke->poolSize, 20);
    // 0.6 m: 0.6 * 4096 = 2457.6.
    EXPECT_FLOAT_EQ(smoke->halfWidth, 2457.6f);
    EXPECT_FLOAT_EQ(smoke->scaleGrowth, 0.014583333f);
    // References are taken on both tasks now, so that the test can ask later whether each still
    // exists without touching a pointer to a freed task.
    QTaskRef* kept = Task_NewRef(&smoke->base.obj.task);
    QTaskRef* flashRef = Task_NewRef(flash);
    // Its step as the level runs it, the puffs' system not yet run.
    Task_SendEvent(flash, QTASK_EVENT_RUN, nullptr);
    // The flash ended while handling its run event, so the raw pointer must not be used from here
    // on.
    EXPECT_EQ(QTaskRef_GetTask(flashRef), nullptr) << "a flash lives one step";
    // An ASSERT, since the loop below reads live[0] to live[2].
    ASSERT_EQ(smoke->liveCount, 3);
    for (int i = 0; i < 3; i++) {
        const Particle2D* p = smoke->live[i];
        // Rising at 1.5 to 3 times 37.925926 units a step, scale 0.25 to 0.5, 90 frames, lifetime 30.
        EXPECT_GE(p->velocity.z, 1.5f * 37.925926f - 1e-3f);
        // In numbers, between about 56.9 and 113.8 units a step, with a little room for float
        // rounding.
        EXPECT_LE(p->velocity.z, 3.0f * 37.925926f + 1e-3f);
        EXPECT_GE(p->life, 0.25f - 1e-6f);
        EXPECT_LE(p->life, 0.5f + 1e-6f);
        EXPECT_EQ(p->startDelay, 90);
        EXPECT_FLOAT_EQ(p->decay, 1.0f / 30.0f);
        // Exact equality holds because the puffs' system has not run and so has not moved them.
        EXPECT_EQ(p->position.x, at.x);
        EXPECT_EQ(p->position.z, at.z);
    }
    EXPECT_EQ(FlashBang_GetStats()->puffs, 3);
    EXPECT_EQ(FlashBang_GetStats()->sounds, 1);
    // The puffs outlive the flash.
    RunStep();
    EXPECT_NE(QTaskRef_GetTask(kept), nullptr);
    // Each Task_NewRef above is matched by one release, the flash's too, although its task is
    // gone.
    Task_ReleaseRef(kept);
    Task_ReleaseRef(flashRef);
}

// The player takes the flash through its own handler: within the range a
// flash ahead whites the screen out, beyond it nothing.
TEST_F(FlashBangTest, ThePlayerTakesTheFlashAndItsRange) {
    // A single plane facing up is all the test world holds, so nothing stands between the eyes and
    // a flash at their height.
    surfaces_ = {htest::TestPlane{Vec3{0.0f, 0.0f, 1.0f}, Vec3{0.0f, 0.0f, 1.0f}, 0.0}};
    // A real player type instead of a listener, so that the flash meets the player's own handler.
    HumanPlayer* player = reinterpret_cast<HumanPlayer*>(Task_Create(HumanPlayer_GetTypeID(), level_, nullptr));
    Human* h = &player->human;
    std::snprintf(h->Model, sizeof(h->Model), "%s", "velko_1");
    h->Position = Vec3d{0.0, 0.0, 0.0};
    Task_SendEvent(TaskOf(h), Param_GetUpdateInternalDataEvent(), nullptr);
    // With a limit of 0 the death test would kill the player during the steps.
    h->damage.maxDamage = 100.0f;
    h->isInWorld = 1;
    struct Case {
        const char* what;
        double ahead;  // metres along the view
        float range;
        bool whited;
    };
    // 5 m is 20480 units: inside the 122880 of a grenade, outside 4 * 4096 = 16384. The last row
    // is near enough too, so only the direction of the view can spare the player.
    const Case cases[] = {{"5 m ahead, 30 m range", 5.0, FLASHBANG_GRENADE_RANGE, true},
                          {"5 m ahead, 4 m range", 5.0, 4.0f * 4096.0f, false},
                          {"5 m behind", -5.0, FLASHBANG_GRENADE_RANGE, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Whiteness left from the row before would hide a flash that did nothing.
        player->vFlashBangFlash = 0.0f;
        Vec3d eye = h->bone.model.base.obj.position;
        // Asked anew for each row, because the steps in between may move the player or his eyes.
        Human_GetEyePosition(h, &eye);
        // The player looks along +y, so a positive distance lies straight ahead at eye height and
        // a negative one behind him.
        const Vec3d at{eye.x, eye.y + c.ahead * FBTEST_METRE, eye.z};
        FlashBang_Spawn(&at, nullptr, c.range, c.range, 1);
        if (c.whited) {
            // Read before any step: the handler has already run inside FlashBang_Spawn.
            EXPECT_GT(player->vFlashBangFlash, 0.0f);
        } else {
            EXPECT_EQ(player->vFlashBangFlash, 0.0f);
        }
        RunStep();
    }
}

}  // namespace
