// The gun shot trace in the process (the program's start-up is the weapon
// suite's environment): walls, panels and terrain as plane objects of the
// always-tested list, each with a game material of its own, and one weapon
// handler whose emitter takes the shots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/humanai.h"
#include "ai/aievent.h"
#include "ai/actionstack.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "environment/terrain.h"
#include "game/game.h"
#include "menus/config.h"
#include "menus/gfxoptions.h"
#include "sound/sound.h"
#include "sound/sounddef.h"
#include "temp_dir.h"
#include "weapons/gunshot.h"
#include "weapons/gunshoteffect.h"
#include "weapons/weaponhandler.h"
#include "world/cubeworld.h"
#include "world/gamematerial.h"
#include "world/objmessages.h"
#include "world/worldquery.h"

namespace {

// A plane y = const across the whole world, answering every segment that crosses it going +y.
struct GunShotTestPlane {
    // The header has to stay the first member, because the handlers receive a QTask* and cast it
    // to this struct. The type is registered with sizeof(GunShotTestPlane), so y (in world units)
    // and material live in the same allocation as the task.
    QTask header;
    double y;
    int32_t material;
};

// A copy of what one WeaponHit message carried, taken while it was delivered, so a test can check
// it after the step has ended.
struct GunShotTestHit {
    QTask* object;
    float damage;
    Vec3d point;
    QTask* shooter;
};

// Task handlers are plain functions without access to the fixture, so they report through these
// globals. Entries stand in the order of delivery, and SetUp empties both lists.
std::vector<GunShotTestHit> g_gunshotHits;
std::vector<int32_t> g_gunshotEffects;  // penetrated flag of each CreateEffect
// The three types are registered by the first SetUp and keep their ids for the rest of the
// process, so later tests reuse them.
uint16_t g_gunshotPlaneType = QTASK_TYPE_UNDEFINED;
uint16_t g_gunshotTerrainType = QTASK_TYPE_UNDEFINED;
uint16_t g_gunshotEffectType = QTASK_TYPE_UNDEFINED;

// Serves the whole batch of a segment query. Every plane on the always-tested list works on the
// same results array, so each may only improve a result, never reset it.
void GunShotTest_Trace(QTask* task, void* data) {
    const GunShotTestPlane* plane = reinterpret_cast<const GunShotTestPlane*>(task);
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    for (int i = 0; i < q->count; i++) {
        const Vec3d& s = q->starts[i];
        const Vec3d& e = q->ends[i];
        // The start counts as on the plane and the end does not: a segment ending exactly at the
        // plane misses it, and the next one starting there hits it. Passing this test also means
        // e.y is greater than s.y, so the division below cannot be by zero.
        if (!(s.y <= plane->y && e.y > plane->y)) {
            continue;
        }
        // The fraction of the segment at the crossing: a wall at 10 m on a 100 m path gives 0.1.
        // The point takes its y from the plane itself instead of interpolating it, so it carries
        // no rounding error and can be compared with 10 * 4096.
        const double t = (plane->y - s.y) / (e.y - s.y);
        const Vec3d p{s.x + (e.x - s.x) * t, plane->y, s.z + (e.z - s.z) * t};
        const double len = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
        TraceResult& r = q->results[i];
        // The nearest plane wins whatever the order in the list, and at equal distance the earlier
        // answer stays. The distance is compared only once hit is set.
        if (r.hit && r.distance <= t * len) {
            continue;
        }
        r.hit = 1;
        r.object = task;
        r.point = p;
        r.distance = t * len;
        // The normal points back along -y, against the direction of the shots.
        r.normal = Vec3{0.0f, -1.0f, 0.0f};
        r.backMaterial = &GameMaterial_Get(plane->material)->q;
        r.frontMaterial = nullptr;
    }
}

// The trace is reached through a pointer in the message, so the point is copied out here instead
// of keeping the pointer.
void GunShotTest_Hit(QTask* task, void* data) {
    const WeaponHitInfo* hit = static_cast<const WeaponHitInfo*>(data);
    g_gunshotHits.push_back({task, hit->damage, hit->trace->point, hit->shooter});
}

void GunShotTest_Effect(QTask*, void* data) {
    g_gunshotEffects.push_back(int32_t(static_cast<const ImpactEffectRequest*>(data)->penetrated));
}

// Game materials of the tests: the last slots of the table, cleared again afterwards.
constexpr int kGunShotWallMaterial = 61;
constexpr int kGunShotPanelMaterial = 62;
constexpr int kGunShotGroundMaterial = 63;

// Each test places planes in an otherwise empty world, queues shots with Shoot, and then sends
// QTASK_EVENT_RUN to the emitter. That event does the tracing and delivers hits, effects and AI
// events, so results are checked after it.
class GunShotTraceTest : public ::testing::Test {
protected:
    CubeWorld* world = nullptr;
    QTask* level = nullptr;
    QTask* holder = nullptr;
    WeaponHandler* handler = nullptr;
    GunShot* emitter = nullptr;
    // Holds the materials in the order of the ids arrays in SetUp and TearDown; both arrays must
    // list the same slots in the same order, or a material is restored into the wrong slot.
    GameMaterial saved[3];

    void SetUp() override {
        if (g_gunshotPlaneType == QTASK_TYPE_UNDEFINED) {
            g_gunshotPlaneType = TaskType_Create(0, sizeof(GunShotTestPlane), "GunShotTestPlane", QTask_GetTypeID());
            TaskType_SetHandler(g_gunshotPlaneType, QTASK_EVENT_TRACELINES, GunShotTest_Trace);
            TaskType_SetHandler(g_gunshotPlaneType, WeaponHit_Event, GunShotTest_Hit);
            // The type derives from Terrain_Type and has its full size, but answers traces and
            // hits with the same handlers as the planes. Create and delete do nothing, so a test
            // can make one without any terrain data.
            g_gunshotTerrainType = TaskType_Create(0, sizeof(Terrain), "GunShotTestTerrain", Terrain_Type);
            TaskType_SetHandlerNoArg(g_gunshotTerrainType, QTASK_EVENT_CREATE, QTask_Nothing);
            TaskType_SetHandlerNoArg(g_gunshotTerrainType, QTASK_EVENT_DELETE, QTask_Nothing);
            TaskType_SetHandler(g_gunshotTerrainType, QTASK_EVENT_TRACELINES, GunShotTest_Trace);
            TaskType_SetHandler(g_gunshotTerrainType, WeaponHit_Event, GunShotTest_Hit);
            g_gunshotEffectType = TaskType_Create(0, sizeof(QTask), "GunShotTestEffect", QTask_GetTypeID());
            TaskType_SetHandler(g_gunshotEffectType, CreateEffect_Event, GunShotTest_Effect);
        }
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        world->alwaysTested = QTaskList_New(8);
        Game_SetCurrentWorld(world);
        level = Level_Create(nullptr);
        holder = Task_Create(QTask_GetTypeID(), level, nullptr);
        handler = WeaponHandler_Create(holder, 0);
        ASSERT_NE(handler, nullptr);
        // The handler brings its own emitter, held as a task reference, so it is looked up here
        // and not created.
        emitter = reinterpret_cast<GunShot*>(QTaskRef_GetTask(handler->shotEmitter));
        ASSERT_NE(emitter, nullptr);
        const int ids[3] = {kGunShotWallMaterial, kGunShotPanelMaterial, kGunShotGroundMaterial};
        for (int i = 0; i < 3; i++) {
            saved[i] = *GameMaterial_Get(ids[i]);
            GameMaterial* m = GameMaterial_Get(ids[i]);
            // Effects of these materials go to the recording handler. The zeroed sound names keep
            // hits silent, and OneImpactSoundPerStep fills them in for itself.
            m->effect1Type = g_gunshotEffectType;
            m->effect1Params = nullptr;
            std::memset(m->bulletHitSounds, 0, sizeof(m->bulletHitSounds));
        }
        GameMaterial_Get(kGunShotWallMaterial)->penetration = 10.0f;  // concrete: stops a rifle bullet
        GameMaterial_Get(kGunShotPanelMaterial)->penetration = 0.5f;   // half a bullet of power 1
        GameMaterial_Get(kGunShotGroundMaterial)->penetration = 0.1f;
        g_gunshotHits.clear();
        g_gunshotEffects.clear();
        HumanAI_ClearSentEvents();
        // The switch is global and one test turns it off, so it is set again for each test.
        GunShot_SetImpactEffects(1);
    }
    void TearDown() override {
        const int ids[3] = {kGunShotWallMaterial, kGunShotPanelMaterial, kGunShotGroundMaterial};
        for (int i = 0; i < 3; i++) {
            *GameMaterial_Get(ids[i]) = saved[i];
        }
        // The planes are created without a parent, so deleting the level would not reach them.
        // They are deleted one by one while the list still exists.
        for (int i = 0; i < world->alwaysTested->count; i++) {
            Task_Delete(world->alwaysTested->items[i]);
        }
        QTaskList_Delete(world->alwaysTested);
        // Cleared before the level and the world go, so neither can find the freed list through
        // the world.
        world->alwaysTested = nullptr;
        Task_Delete(level);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(world);
    }

    // Takes metres and stores world units at 4096 per metre, so 10 m becomes 40960. The list entry
    // is what TearDown uses to delete the task.
    QTask* Plane(double yMetres, int material) {
        QTask* task = Task_Create(g_gunshotPlaneType, nullptr, nullptr);
        GunShotTestPlane* plane = reinterpret_cast<GunShotTestPlane*>(task);
        plane->y = yMetres * 4096.0;
        plane->material = material;
        QTaskList_Add(world->alwaysTested, task);
        return task;
    }
    // A shot along +y from the origin.
    void Shoot(float rangeMetres, float damage, float penetration) {
        // Only queues the shot. The start is in world units while the range is passed on in
        // metres.
        const Vec3d start{0.0, 0.0, 0.0};
        const Vec3 direction{0.0f, 1.0f, 0.0f};
        GunShot_AddShot(emitter, &start, &direction, rangeMetres, damage, penetration, nullptr, nullptr);
    }
    int CountEvents(int32_t type) {
        int n = 0;
        // The number sent can be larger than the number kept, so the loop stops at whichever is
        // smaller.
        for (int i = 0; i < HumanAI_GetSentEventCount() && i < AI_SENT_EVENTS_KEPT; i++) {
            const AIEvent* e = HumanAI_GetSentEvent(i);
            n += e != nullptr && e->type == type ? 1 : 0;
        }
        return n;
    }
};

}  // namespace

// Walls, panels, ranges and zero penetration, against the shot's damage law.
TEST_F(GunShotTraceTest, PenetrationTable) {
    struct Case {
        const char* what;
        double planes[2];          // metres; 0: none
        int materials[2];
        float penetration;
        int hits;                  // WeaponHit count
        // Worked out for a factor of 2 and a range of 100 m: the wall at 10 m takes 2 x 0.97 =
        // 1.94. The first panel takes the same, and the second, at 20 m with half the power left,
        // 2 x 0.94 x 0.5 = 0.94.
        float damages[2];          // expected
        int effects;
        // Checked only when an effect is expected. It is 0 for the panels too, because the second
        // one uses up the remaining 0.5.
        int lastPenetrated;
    };
    // damage = factor x (1 - 0.3 x distance / range) x (left / initial)
    const Case cases[] = {
        {"wall at 10 m of 100, power at least the bullet's", {10, 0}, {kGunShotWallMaterial, 0}, 1.0f, 1,
         {2.0f * (1.0f - 0.3f * 10.0f / 100.0f), 0}, 1, 0},
        {"two panels of half the power", {10, 20}, {kGunShotPanelMaterial, kGunShotPanelMaterial}, 1.0f, 2,
         {2.0f * (1.0f - 0.3f * 0.1f), 2.0f * (1.0f - 0.3f * 0.2f) * 0.5f}, 2, 0},
        {"nothing within range", {150, 0}, {kGunShotWallMaterial, 0}, 1.0f, 0, {0, 0}, 0, 0},
        {"penetration 0 hits nothing", {10, 0}, {kGunShotWallMaterial, 0}, 0.0f, 0, {0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case runs in the world gtest has already set up. Each later one rebuilds it,
        // so no plane, hit or effect carries over.
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        for (int i = 0; i < 2; i++) {
            if (c.planes[i] != 0) {
                Plane(c.planes[i], c.materials[i]);
            }
        }
        Shoot(100.0f, 2.0f, c.penetration);
        Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
        // A wrong count must end the test here, since the loop below indexes the list up to
        // c.hits.
        ASSERT_EQ(int(g_gunshotHits.size()), c.hits);
        for (int i = 0; i < c.hits; i++) {
            EXPECT_NEAR(g_gunshotHits[i].damage, c.damages[i], 1e-4) << i;
            EXPECT_EQ(g_gunshotHits[i].shooter, holder) << "without a user the holder fires";
        }
        ASSERT_EQ(int(g_gunshotEffects.size()), c.effects);
        if (c.effects > 0) {
            EXPECT_EQ(g_gunshotEffects.back(), c.lastPenetrated);
        }
        // The queue is emptied even when the shot hit nothing or had no penetration.
        EXPECT_EQ(emitter->pendingCount, 0);
    }
}

// Terrain stops a shot that still has penetration left.
TEST_F(GunShotTraceTest, TerrainStopsTheShot) {
    // Made directly and not through Plane, which creates only the plane type.
    QTask* ground = Task_Create(g_gunshotTerrainType, nullptr, nullptr);
    // The trace handler reads the plane fields right after the task header.
    GunShotTestPlane plane{};
    plane.y = 5.0 * 4096.0;
    plane.material = kGunShotGroundMaterial;
    // Only the two fields are copied, since copying the whole struct would overwrite the live task
    // header. They land inside the Terrain part of the task, which must be large enough to hold
    // them.
    std::memcpy(reinterpret_cast<char*>(ground) + offsetof(GunShotTestPlane, y), &plane.y, sizeof(plane.y));
    std::memcpy(reinterpret_cast<char*>(ground) + offsetof(GunShotTestPlane, material), &plane.material,
                sizeof(plane.material));
    QTaskList_Add(world->alwaysTested, ground);
    // A witness behind the ground: the shot would still have 5.0 - 0.1 = 4.9 left, far more than
    // the panel's 0.5, so a second hit would show that the terrain let it through.
    Plane(10.0, kGunShotPanelMaterial);
    Shoot(100.0f, 1.0f, 5.0f);
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    ASSERT_EQ(g_gunshotHits.size(), 1u);
    EXPECT_EQ(g_gunshotHits[0].object, ground);
    ASSERT_EQ(g_gunshotEffects.size(), 1u);
    EXPECT_EQ(g_gunshotEffects[0], 1) << "penetration was left, terrain stopped it anyway";
}

// Fifteen shots a step: the sixteenth request is counted and dropped.
TEST_F(GunShotTraceTest, SixteenthRequestIsDropped) {
    Plane(10.0, kGunShotWallMaterial);
    for (int i = 0; i < 16; i++) {
        Shoot(100.0f, 1.0f, 1.0f);
    }
    // pendingCount stops at the limit while requested goes on counting, which is how a dropped
    // shot shows.
    EXPECT_EQ(emitter->pendingCount, 15);
    EXPECT_EQ(emitter->requested, 16);
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    EXPECT_EQ(g_gunshotHits.size(), 15u);
    EXPECT_EQ(emitter->pendingCount, 0);
}

// Three hits of a step: three impact events; effects off: no CreateEffect, the rest as usual.
TEST_F(GunShotTraceTest, ImpactEventsAndEffectsOption) {
    Plane(10.0, kGunShotWallMaterial);
    for (int i = 0; i < 3; i++) {
        Shoot(100.0f, 1.0f, 1.0f);
    }
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    EXPECT_EQ(CountEvents(AIEVENT_BULLETIMPACT), 3);
    const AIEvent* e = HumanAI_GetSentEvent(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags, 0x402);
    // 40960 units are 10 m.
    EXPECT_FLOAT_EQ(e->range, 40960.0f);
    EXPECT_FLOAT_EQ(e->direction.y, -1.0f) << "the reversed shot direction";
    EXPECT_DOUBLE_EQ(e->position->y, 10.0 * 4096.0);
    EXPECT_EQ(g_gunshotEffects.size(), 3u);

    // Emptied so that the counts below belong to the shot with effects off alone.
    g_gunshotEffects.clear();
    g_gunshotHits.clear();
    HumanAI_ClearSentEvents();
    GunShot_SetImpactEffects(0);
    Shoot(100.0f, 1.0f, 1.0f);
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    EXPECT_TRUE(g_gunshotEffects.empty());
    EXPECT_EQ(g_gunshotHits.size(), 1u);
    EXPECT_EQ(CountEvents(AIEVENT_BULLETIMPACT), 1);

    // The switch is the applied option: a graphics set edited on an options
    // page but not applied changes nothing.
    GunShot_SetImpactEffects(1);
    if (GfxOptionSet* set = GfxOptions_GetCurrentSet()) {
        // The option set outlives this test and TearDown does not restore it, so the value is put
        // back by hand. Without a current set this part is skipped.
        const int32_t kept = set->bulletHitEffects;
        set->bulletHitEffects = 0;
        g_gunshotEffects.clear();
        Shoot(100.0f, 1.0f, 1.0f);
        Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
        EXPECT_EQ(g_gunshotEffects.size(), 1u);
        set->bulletHitEffects = kept;
    }
}

// Three hits of a step with sounds: one impact sound, from the first hit.
TEST_F(GunShotTraceTest, OneImpactSoundPerStep) {
    tv::WriteWholeFile("gunshothits/sounds.qsc",
                       "DefineSound(\"gunshot_hit\", \"x\", 0, 0, 0, 0.8, 0, 50, 0, -1, -1, -1, FALSE);\r\n");
    // Created under the level, so it has no deletion of its own here. The script must be written
    // first, and the lookup below confirms that it was read.
    QTask* system = SoundSys_Create(level, "LOCAL:gunshothits");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(SoundDef_Find("gunshot_hit"), nullptr);
    GameMaterial* wall = GameMaterial_Get(kGunShotWallMaterial);
    // Every name is filled, so the sound is found whichever entry a hit picks.
    for (auto& name : wall->bulletHitSounds) {
        std::snprintf(name, sizeof(name), "gunshot_hit");
    }
    Plane(10.0, kGunShotWallMaterial);
    // Taken before the shots, so the check counts only the instances this step adds.
    const int before = SoundSys_GetInstanceList()->count;
    for (int i = 0; i < 3; i++) {
        Shoot(100.0f, 1.0f, 1.0f);
    }
    Task_SendEventNoArg(&emitter->header, QTASK_EVENT_RUN);
    EXPECT_EQ(SoundSys_GetInstanceList()->count - before, 1);
    EXPECT_EQ(CountEvents(AIEVENT_BULLETIMPACT), 3);
}

// Near misses: a point 1.9 m beside the middle of a 100 m path gets that point; 2.1 m nothing.
TEST_F(GunShotTraceTest, NearMisses) {
    // No run event follows: the search works on the shot while it is still queued.
    Shoot(100.0f, 1.0f, 1.0f);
    GunShotNearMiss out[4];
    // 7782.4 units to the side of the path. The nearest point is straight across, at x = 0 and y =
    // 50 m; the far point below is 8601.6 units away.
    const Vec3d near{1.9 * 4096.0, 50.0 * 4096.0, 0.0};
    ASSERT_EQ(GunShot_FindNearMisses(&emitter->header, &near, GUNSHOT_NEAR_MISS_RADIUS, out, 4), 1);
    EXPECT_NEAR(out[0].nearPoint.x, 0.0, 1e-6);
    EXPECT_NEAR(out[0].nearPoint.y, 50.0 * 4096.0, 1e-3);
    const Vec3d far{2.1 * 4096.0, 50.0 * 4096.0, 0.0};
    EXPECT_EQ(GunShot_FindNearMisses(&emitter->header, &far, GUNSHOT_NEAR_MISS_RADIUS, out, 4), 0);
    // Near the muzzle the start itself is reported; max 0 writes nothing.
    const Vec3d muzzle{0.0, -1.0 * 4096.0, 0.0};
    // One metre behind the start, the nearest point on the endless line would be y = -4096. The
    // result is held to the path, so it is the start, y = 0.
    ASSERT_EQ(GunShot_FindNearMisses(&emitter->header, &muzzle, GUNSHOT_NEAR_MISS_RADIUS, out, 4), 1);
    EXPECT_DOUBLE_EQ(out[0].nearPoint.y, 0.0);
    EXPECT_EQ(GunShot_FindNearMisses(&emitter->header, &near, GUNSHOT_NEAR_MISS_RADIUS, out, 0), 0);
}

// An emitter whose handler is gone drops its shots untraced; the impact cap holds at 50.
TEST_F(GunShotTraceTest, OrphanedEmitterAndImpactCap) {
    // The wall stands in the path so that a shot traced by mistake would leave a hit.
    Plane(10.0, kGunShotWallMaterial);
    GunShot* orphan = GunShot_Create(level, nullptr);
    ASSERT_NE(orphan, nullptr);
    const Vec3d start{0.0, 0.0, 0.0};
    const Vec3 direction{0.0f, 1.0f, 0.0f};
    GunShot_AddShot(orphan, &start, &direction, 100.0f, 1.0f, 1.0f, nullptr, nullptr);
    Task_SendEventNoArg(&orphan->header, QTASK_EVENT_RUN);
    // The shot has left the queue although nothing was traced, so shots do not pile up in an
    // emitter without a handler.
    EXPECT_EQ(orphan->pendingCount, 0);
    EXPECT_TRUE(g_gunshotHits.empty());
    // A request above the limit is lowered to it, so 500 becomes 50.
    GunShot_SetMaxImpacts(orphan, 500);
    EXPECT_EQ(orphan->maxImpacts, GUNSHOT_MAX_IMPACTS);
    GunShot_Release(orphan);
}
