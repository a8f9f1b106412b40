// 2D particle systems: life, start delay, scale death, animation, the pool,
// deletion when empty, the byte counters, the emitter's cone, filing by the
// particles' box, the batched and staggered collision traces with the hit
// callback; and the drawing: the near cull, the colours and the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "../world/cubeworld_test.h"
#include "display_test.h"
#include "render/draw2d.h"
#include "render/dyngeom.h"
#include "render/palette.h"
#include "render/particle2d.h"
#include "render/renderobjects.h"
#include "render/qvertex.h"
#include "render/sprite.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "script/textbuffer.h"
#include "world/cubeworld.h"
#include "world/qobj.h"

namespace {

// The ticks a system is given at most before a test gives up waiting.
constexpr int P2D_TICK_LIMIT = 1000;

// Runs particle systems without a display. Make creates a system in the test world, Add puts
// particles in its pool and Tick advances it by one step, so each test controls time exactly. The
// tests read the system's and the particles' fields directly between steps.
class Particle2DTicks : public WorldTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_TYPES;
    uint16_t probeType = QTASK_TYPE_UNDEFINED;
    // Null until FileProbe has run. TearDown takes a non-null pointer as the sign that an object
    // and its type must be cleaned up.
    DynCubeObj* probe = nullptr;
    void SetUp() override {
        WorldTest::SetUp();
        // The engine's types (the particle systems among them) with the devices.
        tv::Engine_Start(kParts);
    }
    void TearDown() override {
        // The order matters: the probe leaves the world first, then its task is deleted, and its
        // type goes last because the object is an instance of it. This happens before the engine
        // parts that supply the parent type are stopped.
        if (probe != nullptr) {
            CubeWorld_Remove(world, probe);
            Task_Delete(&probe->obj.task);
            TaskType_Delete(probeType);
        }
        tv::Engine_Stop(kParts);
        WorldTest::TearDown();
    }
    // A filed object over the whole test area that answers traces with the handler.
    void FileProbe(QTaskHandler handler) {
        // The new type derives from the cube object's type, so an object of it can be filed in the
        // world. Both trace events go to one handler, which therefore has to accept the same data
        // for either.
        probeType = TaskType_Create(0, sizeof(DynCubeObj), "Particle2DProbe", DynCubeObj_GetTypeID());
        TaskType_SetHandler(probeType, QTASK_EVENT_TRACELINES, handler);
        TaskType_SetHandler(probeType, QTASK_EVENT_GETNEXTZ, handler);
        probe = Filed(0, 0, 0, 1.0e6f, probeType);
    }
    // Gravity is zero here, so a particle keeps the velocity it was given and positions can be
    // worked out by hand. The result is null for a pool size that the system refuses, and the pool
    // test relies on that.
    Particle2DSystem* Make(int32_t pool, Particle2DCollisionFn collision = nullptr, float scaleGrowth = 0.0f,
                           const Sprite* sprite = nullptr, int32_t frameDelay = 1) {
        const Vec3 gravity{0, 0, 0};
        const float colour[3] = {128, 128, 128};
        return Particle2D_Create(nullptr, world, sprite, &gravity, colour, 10, 10, 100000, 0, frameDelay, scaleGrowth,
                                 0, pool, collision);
    }
    // Velocity has an x part only, so y stays as given for the whole life of the particle. The
    // collision tests use y to tell the particles apart.
    static Particle2D* Add(Particle2DSystem* system, double x, double y, float vx, float lifetime,
                           int16_t delay = 0, float scale = 1.0f) {
        const Vec3 velocity{vx, 0, 0};
        const Vec3d position{x, y, 0};
        return Particle2D_AddParticle(&velocity, system, &position, 1.0f, 0, 0, scale, delay, lifetime);
    }
    // One run event is one tick. A system that deletes itself when empty may be gone when this
    // returns, so its pointer must not be used after the tick that follows its last death.
    static void Tick(Particle2DSystem* system) { Task_SendEvent(&system->base.obj.task, QTASK_EVENT_RUN, nullptr); }
    // Ticks until the system has no live particle; the ticks taken.
    static int TicksToDeath(Particle2DSystem* system) {
        int ticks = 0;
        // The limit ends the loop for a system that does not empty. The result is then 1000, which
        // fails the caller's comparison instead of hanging the test.
        while (system->liveCount > 0 && ticks < P2D_TICK_LIMIT) {
            Tick(system);
            ticks++;
        }
        return ticks;
    }
};

TEST_F(Particle2DTicks, LifetimeAndStartDelay) {
    struct Case {
        float lifetime;
        int16_t delay;
        int ticks;
    };
    // The delay adds to the lifetime: 10 with a delay of 5 dies on tick 15. A lifetime of 0 still
    // takes one tick. A step such as 1/7 has no exact binary form, so that case also checks that
    // rounding neither adds nor saves a tick.
    const Case cases[] = {{10, 0, 10}, {10, 5, 15}, {0, 0, 1}, {1, 3, 4}, {7, 0, 7}, {100, 0, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lifetime " << c.lifetime << " delay " << c.delay);
        Particle2DSystem* system = Make(4);
        // With deletion off, the emptied system stays until the test's own Task_Delete.
        Particle2D_SetDeleteWhenEmpty(system, 0);
        Particle2D* p = Add(system, 0, 0, 0, c.lifetime, c.delay);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->life, 1.0f);
        // Life starts at 1 and decay is the share lost per tick, so a lifetime of 10 gives 0.1. A
        // lifetime of zero gets a decay of 1 instead of a division by zero.
        EXPECT_EQ(p->decay, c.lifetime != 0 ? 1.0f / c.lifetime : 1.0f);
        EXPECT_EQ(TicksToDeath(system), c.ticks);
        Task_Delete(&system->base.obj.task);
    }
}

TEST_F(Particle2DTicks, ScaleReachingZeroDiesWithLifeLeft) {
    // The scale starts at 1 and loses 0.25 per tick: 0.75, 0.5, 0.25, 0. The particle dies on the
    // fourth tick, although a lifetime of 100 has used up just 4 hundredths of its life by then.
    Particle2DSystem* system = Make(4, nullptr, -0.25f);
    Particle2D_SetDeleteWhenEmpty(system, 0);
    Add(system, 0, 0, 0, 100);
    EXPECT_EQ(TicksToDeath(system), 4);
    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DTicks, MotionUnderGravity) {
    const Vec3 gravity{0, 0, -2};
    const float colour[3] = {0, 0, 0};
    Particle2DSystem* system =
        Particle2D_Create(nullptr, world, nullptr, &gravity, colour, 1, 1, 1000, 0, 1, 0.5f, 0, 2, nullptr);
    const Vec3 velocity{1, 0, 10};
    const Vec3d position{100, 200, 300};
    // The 0.25 is the turn per tick and the 1.0 after it is the starting angle, so two ticks give
    // 1 + 2 x 0.25 = 1.5. The scale grows by the system's 0.5 per tick, from 1 to 2.
    Particle2D* p = Particle2D_AddParticle(&velocity, system, &position, 1.0f, 0.25f, 1.0f, 1.0f, 0, 50);
    Tick(system);
    Tick(system);
    // Gravity changes the velocity before the velocity moves the particle: z speed goes from 10 to
    // 8 and then 6, and the height gains 8 and then 6. Moving first would have gained 10 and 8.
    EXPECT_EQ(p->velocity.z, 6.0f);
    EXPECT_EQ(p->position.x, 102.0);
    EXPECT_EQ(p->position.z, 300.0 + 8.0 + 6.0);
    EXPECT_EQ(p->angle, 1.5f);
    EXPECT_EQ(p->scale, 2.0f);
    // The system was created with flags of 0, so this flag is added by the creation itself.
    EXPECT_EQ(system->drawFlags & PARTICLE2D_FLAG_ALWAYS, PARTICLE2D_FLAG_ALWAYS);
    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DTicks, DeleteWhenEmptyOnTheTickAfterTheLastDeath) {
    Particle2DSystem* system = Make(4);
    // Kept in a local because the system is gone by the time the peak is compared with it.
    const int64_t share = system->bytes;
    EXPECT_EQ(Particle2D_GetModule()->bytes, share);
    EXPECT_EQ(share, static_cast<int64_t>(4 * sizeof(Particle2D) + sizeof(Particle2DSystem)));
    // The reference outlives the task and answers null once the task is deleted. The system
    // pointer itself could not be tested for that.
    QTaskRef* ref = Task_NewRef(&system->base.obj.task);
    Add(system, 0, 0, 0, 2);
    Tick(system);
    Tick(system);  // the particle dies
    EXPECT_EQ(system->liveCount, 0);
    // Fatal on failure, because the next tick goes through the system pointer. The tick of the
    // last death leaves the system in place, which gives its user one more tick to add particles.
    ASSERT_NE(QTaskRef_GetTask(ref), nullptr);
    Tick(system);  // the system deletes itself
    EXPECT_EQ(QTaskRef_GetTask(ref), nullptr);
    Task_ReleaseRef(ref);
    // Deletion gives the bytes back to the module's total, while the peak keeps the highest value
    // reached.
    EXPECT_EQ(Particle2D_GetModule()->bytes, 0);
    EXPECT_EQ(Particle2D_GetModule()->peakBytes, share);
}

TEST_F(Particle2DTicks, FullPoolReturnsNullAndDeadRecordsAreReused) {
    Particle2DSystem* system = Make(3);
    Particle2D_SetDeleteWhenEmpty(system, 0);
    // A lifetime of 1 makes this the first to die, on the next tick, while the other two have four
    // ticks left.
    Particle2D* a = Add(system, 0, 0, 0, 1);
    Particle2D* b = Add(system, 0, 0, 0, 5);
    Particle2D* c = Add(system, 0, 0, 0, 5);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    // Three particles fill the pool of three. A fourth is refused with null and no living particle
    // is pushed out for it.
    EXPECT_EQ(Add(system, 0, 0, 0, 5), nullptr);
    Tick(system);  // a dies
    EXPECT_EQ(system->liveCount, 2);
    Particle2D* d = Add(system, 0, 0, 0, 5);
    EXPECT_EQ(d, a);  // the dead record comes back
    EXPECT_EQ(Add(system, 0, 0, 0, 5), nullptr);
    // The live pointers are the first liveCount entries of the array. The check searches for each
    // one because a death may change their order.
    std::vector<Particle2D*> live(system->live, system->live + system->liveCount);
    EXPECT_EQ(live.size(), 3u);
    for (Particle2D* p : {b, c, d}) {
        EXPECT_NE(std::find(live.begin(), live.end(), p), live.end());
    }
    // Pool sizes the arrays cannot be made for.
    EXPECT_EQ(Make(0), nullptr);
    // One more than the limit is the smallest size refused at the upper end, as zero is at the
    // lower end.
    EXPECT_EQ(Make(PARTICLE2D_MAX_PARTICLES + 1), nullptr);
    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DTicks, SettersAndTranslation) {
    Particle2DSystem* system = Make(4);
    Particle2D* p = Add(system, 10, 20, 0, 5);
    Particle2D* q = Add(system, 30, 40, 0, 5);
    // Sets the life of the particles already in the system, both of which started at 1.
    Particle2D_SetAllValue(system, 0.5f);
    EXPECT_EQ(p->life, 0.5f);
    EXPECT_EQ(q->life, 0.5f);
    const Vec3d by{1, 2, 3};
    Particle2D_Translate(&by, system);
    EXPECT_EQ(q->position.x, 31.0);
    EXPECT_EQ(q->position.z, 3.0);
    Particle2D_SetMaxDistance(system, 77.0f);
    EXPECT_EQ(system->maxDistance, 77.0f);
    // Deletion when empty is on unless it is switched off, which is why the other tests that let a
    // system run empty turn it off first.
    EXPECT_EQ(system->deleteWhenEmpty, 1);
    Particle2D_SetDeleteWhenEmpty(system, 0);
    EXPECT_EQ(system->deleteWhenEmpty, 0);
    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DTicks, AnimationAdvancesEveryFrameDelayAndStopsAtTheLast) {
    // Sprites without textures: the ticks read only their tile maps.
    Sprite sprite{};
    // Three frames, and the table below has one entry for each of them.
    Sprite_Setup(&sprite, 3, 3, 0, 0, 8, 8, 8, 0, nullptr, 0);
    sprite.table = TextBuffer_New(3, 1, &sprite);
    Particle2DSystem* system = Make(2, nullptr, 0.0f, &sprite, 2);
    EXPECT_EQ(system->hasAnimation, 1);
    Particle2D* p = Add(system, 0, 0, 0, 100);
    std::vector<int> frames;
    for (int i = 0; i < 8; i++) {
        Tick(system);
        frames.push_back(p->frame);
    }
    // With a frame delay of 2 the frame goes up on ticks 2 and 4, which gives 0, 1, 1, 2. From
    // there it stays at 2, the last of three frames, and does not start again at 0.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 2, 2, 2}));
    // The system goes before the sprite, since it was created with a pointer to it.
    Task_Delete(&system->base.obj.task);
    Sprite_Free(&sprite);

    Sprite still{};
    Sprite_Setup(&still, 1, 3, 0, 0, 8, 8, 8, 0, nullptr, 0);
    still.table = TextBuffer_New(1, 1, &still);
    Particle2DSystem* single = Make(2, nullptr, 0.0f, &still);
    // A sprite with a single frame has nothing to advance, so the system does not count as
    // animated.
    EXPECT_EQ(single->hasAnimation, 0);
    Task_Delete(&single->base.obj.task);
    Sprite_Free(&still);
}

TEST_F(Particle2DTicks, FiledAtTheOriginThenByTheParticlesBox) {
    Particle2DSystem* system = Make(4);
    // A new system is in the world before it has any particle, at the origin with a fixed radius.
    // The first tick with a live particle replaces both.
    ASSERT_NE(system->base.cube, nullptr);
    EXPECT_EQ(system->base.obj.position.x, 0.0);
    EXPECT_EQ(system->base.obj.radius, PARTICLE2D_CREATE_RADIUS);
    Add(system, 1000, 0, 0, 50);
    Tick(system);
    EXPECT_EQ(system->base.obj.radius, 1.0f);  // one particle: a point
    EXPECT_EQ(system->base.obj.position.x, 1000.0);
    Add(system, 1000 + 3000, 4000, 0, 50);
    Tick(system);
    // The box runs from 1000 to 4000 in x and from 0 to 4000 in y, so its centre is (2500, 2000).
    // Half its diagonal, from half sides of 1500 and 2000, is 2500, and the margin is added to
    // that.
    EXPECT_EQ(system->base.obj.position.x, 2500.0);
    EXPECT_EQ(system->base.obj.position.y, 2000.0);
    EXPECT_FLOAT_EQ(system->base.obj.radius, 2500.0f + PARTICLE2D_FILE_MARGIN);
    EXPECT_EQ(system->boxMax.y, 4000.0);
    // Leaving the world and coming back: the box's centre again.
    DynCubeObjRemoveData removal{world};
    // Removal takes the system out of its cube but leaves the task and its particles alive, so it
    // can be registered again below.
    Task_SendEvent(&system->base.obj.task, DynCubeObjRemove_Event, &removal);
    EXPECT_EQ(system->base.cube, nullptr);
    DynCubeObjRegisterData registration{0, world, 0};
    Task_SendEvent(&system->base.obj.task, DynCubeObjRegister_Event, &registration);
    ASSERT_NE(system->base.cube, nullptr);
    EXPECT_EQ(system->base.obj.position.x, 2500.0);
    Task_Delete(&system->base.obj.task);
    EXPECT_EQ(CubeWorld_NodesUsed(world), 1);
}

TEST_F(Particle2DTicks, EmitInsideTheCone) {
    struct Case {
        Vec3 direction;
        float spread;
    };
    // The third direction is not of unit length, and the last case has no spread, so its particles
    // must follow the direction itself.
    const Case cases[] = {{{0, 0, 1}, 0.4f}, {{1, 0, 0}, 0.4f}, {{0.3f, -2, 0.5f}, 1.0f}, {{0, 1, 0}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction.x << " " << c.direction.y << " "
                                        << c.direction.z);
        Particle2DSystem* system = Make(64);
        // The dot product below has to be divided by both lengths to give a cosine, as the
        // direction need not be normalised.
        const float length = std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y +
                                       c.direction.z * c.direction.z);
        const Vec3d origin{0, 0, 0};
        for (int i = 0; i < 64; i++) {
            Particle2D* p = Particle2D_Emit(&c.direction, system, &origin, 10, 20, c.spread, 1, 0, 0, 1, 0, 10);
            ASSERT_NE(p, nullptr);
            const Vec3& v = p->velocity;
            const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            EXPECT_GE(speed, 10.0f - 1e-3f);
            EXPECT_LE(speed, 20.0f + 1e-3f);
            const float cosine = (v.x * c.direction.x + v.y * c.direction.y + v.z * c.direction.z) / (speed * length);
            // The spread is the full opening of the cone, so a particle may lean by half of it.
            // For 0.4 that is 0.2 radians, a cosine of about 0.980. The small allowance covers
            // float rounding.
            EXPECT_GE(cosine, std::cos(c.spread * 0.5f) - 1e-4f);
        }
        // No tick has passed, so the 64 particles still fill the pool and the emitter returns null
        // like a plain add.
        EXPECT_EQ(Particle2D_Emit(&c.direction, system, &origin, 10, 20, c.spread, 1, 0, 0, 1, 0, 10), nullptr);
        Task_Delete(&system->base.obj.task);
    }
}

// The collision probe: a filed object that records every segment it is
// asked about (by the particle's y) and hits the particles in g_hitYs.
struct P2DTrace {
    int tick;
    // The y of the segment's start, which identifies the particle because it moves along x alone.
    double y;
    Vec3d start, end;
    uint16_t tag;
};
// The handlers are plain functions without access to the fixture, so they record into globals.
// These outlast a test, and each test has to clear what it reads.
std::vector<P2DTrace> g_p2dTraces;
std::vector<double> g_p2dHitYs;
int g_p2dTick;
// Copies of what the callback was given. The y is stored by value because the hit kills the
// particle, and its record may be used again for another one.
struct P2DCallback {
    Particle2DSystem* system;
    Particle2D* particle;
    double y;
    QTask* object;
    Vec3d start, end;
};
std::vector<P2DCallback> g_p2dCallbacks;

void P2DProbe(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    // One query can carry many segments, with starts, ends and results matched by index. Comparing
    // y values exactly works because y does not change after the particle is added.
    for (int i = 0; i < q->count; i++) {
        g_p2dTraces.push_back({g_p2dTick, q->starts[i].y, q->starts[i], q->ends[i], q->tag});
        if (std::find(g_p2dHitYs.begin(), g_p2dHitYs.end(), q->starts[i].y) != g_p2dHitYs.end()) {
            q->results[i].object = task;
            q->results[i].hit = 1;
            // The hit is placed at the end of the segment. Results of segments that miss are left
            // as they came.
            q->results[i].point = q->ends[i];
        }
    }
}

void P2DCollision(Particle2DSystem* system, Particle2D* particle, const TraceResult* result, const Vec3d* start,
                  const Vec3d* end) {
    // Records the call and changes nothing, so any particle that disappears was killed by the
    // system itself.
    g_p2dCallbacks.push_back({system, particle, particle->position.y, result->object, *start, *end});
}

TEST_F(Particle2DTicks, CollisionTracesAreStaggeredEvery15TicksAndHitsKill) {
    FileProbe(P2DProbe);
    g_p2dTraces.clear();
    g_p2dHitYs.clear();
    g_p2dCallbacks.clear();

    Particle2DSystem* system = Make(32, P2DCollision);
    Particle2D_SetDeleteWhenEmpty(system, 0);
    // Sixteen particles get the countdowns 0 to 15 in turn; each moves along x.
    for (int i = 0; i < 16; i++) {
        Particle2D* p = Add(system, 0, 100.0 * i, 10, 1000);
        EXPECT_EQ(p->collisionCountdown, i);
    }
    EXPECT_EQ(Add(system, 0, 5000, 10, 1000)->collisionCountdown, 0);  // the counter wraps
    // The global is the loop counter itself, so the probe stamps each segment with the current
    // tick.
    for (g_p2dTick = 1; g_p2dTick <= 46; g_p2dTick++) {
        Tick(system);
    }
    std::map<double, std::vector<int>> ticks;
    for (const P2DTrace& t : g_p2dTraces) {
        ticks[t.y].push_back(t.tick);
        EXPECT_EQ(t.tag, Particle2D_GetCollisionEvent());
    }
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(testing::Message() << "countdown " << i);
        const int first = i > 0 ? i : 1;  // counting 0 down reaches 0 at once, as 1 does
        std::vector<int> expected;
        // Countdown 2 gives ticks 2, 17 and 32, and countdown 1 gives 1, 16, 31 and 46. The
        // staggering spreads the traces over the ticks instead of tracing every particle at once.
        for (int t = first; t <= 46; t += 15) {
            expected.push_back(t);
        }
        EXPECT_EQ(ticks[100.0 * i], expected);
    }
    // Each segment runs from where the last one ended.
    for (const P2DTrace& t : g_p2dTraces) {
        if (t.y == 300.0) {
            // At 10 units per tick, the first trace on tick 3 covers 30 units and the later ones
            // cover 15 x 10 = 150. No part of the path is left out between traces.
            EXPECT_EQ(t.end.x - t.start.x, t.tick == 3 ? 30.0 : 150.0);
        }
    }
    EXPECT_EQ(Particle2D_GetModule()->debugCount, 0);

    // A hit calls the callback with the segment and the answer, and kills.
    g_p2dHitYs = {700.0};
    const int before = system->liveCount;
    // Fifteen ticks are one full round, so every particle is traced once. The one at y 700 was
    // last traced on tick 37 and is hit on tick 52. The counter carries on from the first loop.
    for (int i = 0; i < 15; i++, g_p2dTick++) {
        Tick(system);
    }
    ASSERT_EQ(g_p2dCallbacks.size(), 1u);
    EXPECT_EQ(g_p2dCallbacks[0].system, system);
    EXPECT_EQ(g_p2dCallbacks[0].y, 700.0);
    EXPECT_EQ(g_p2dCallbacks[0].object, &probe->obj.task);
    EXPECT_EQ(g_p2dCallbacks[0].end.x - g_p2dCallbacks[0].start.x, 150.0);
    EXPECT_EQ(system->liveCount, before - 1);
    for (int32_t i = 0; i < system->liveCount; i++) {
        EXPECT_NE(system->live[i]->position.y, 700.0);
    }
    // The debug record takes in segments that hit: it was 0 after the first 46 ticks, in which
    // nothing was struck.
    EXPECT_EQ(Particle2D_GetModule()->debugCount, 1);
    EXPECT_EQ(Particle2D_GetModule()->debugStarts[0].y, 700.0);

    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DTicks, HitsOfManyParticlesInOneTickEachKillTheirOwn) {
    FileProbe(P2DProbe);
    g_p2dTraces.clear();
    g_p2dCallbacks.clear();
    // 300 particles traced in the same tick: more than one trace call takes.
    Particle2DSystem* system = Make(300, P2DCollision);
    g_p2dHitYs.clear();
    for (int i = 0; i < 300; i++) {
        Particle2D* p = Add(system, 0, i, 10, 1000);
        // Overrides the staggered countdown so that all the particles are due on the next tick.
        p->collisionCountdown = 1;
        if (i % 3 == 0) {
            g_p2dHitYs.push_back(i);
        }
    }
    Tick(system);
    EXPECT_EQ(g_p2dTraces.size(), 300u);
    // The multiples of 3 from 0 to 297 are 100 particles, which leaves 200. A result matched to
    // the wrong particle, or a record skipped as the live array shrinks, would show in the two
    // loops below.
    EXPECT_EQ(g_p2dCallbacks.size(), 100u);
    EXPECT_EQ(system->liveCount, 200);
    for (int32_t i = 0; i < system->liveCount; i++) {
        EXPECT_NE(static_cast<int>(system->live[i]->position.y) % 3, 0);
    }
    for (const P2DCallback& c : g_p2dCallbacks) {
        EXPECT_EQ(static_cast<int>(c.y) % 3, 0);
    }
    Task_Delete(&system->base.obj.task);
}

// ---------------------------------------------------------------------------
// Drawing

constexpr int P2D_SIZE = 64;

// Draws particle systems into a 64 x 64 frame through a camera at the origin that looks along +z.
// Draw sends the enter event to one system by hand, so nothing else in the world takes part.
class Particle2DDraw : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Viewport viewport{};
    Sprite sprite{};
    CubeWorld* world = nullptr;
    void SetUp() override {
        DisplayTest::SetUp();
        // The object layer and the engine's types before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        Texture_SetCompression(0);
        SetDirect3DMode(P2D_SIZE, P2D_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        world = CubeWorld_Create(64);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, P2D_SIZE, P2D_SIZE};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d origin{0, 0, 0};
        TransContext context{};
        TransContext_Setup(&context, &identity, &origin, 1.0f);
        TransContext_SetActive(&context);
        // A white 2 x 2 texture, one frame over all of it.
        Sprite_Setup(&sprite, 1, 3, 0, 0, 2, 2, 2, 0, nullptr, 1);
        // White leaves the particle's own colour unchanged, so the pixels can be compared with it
        // directly.
        const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        Sprite_CreateTexture(&sprite, 0, 8, 2, 2, TEXFMT_A8R8G8B8, 0, 0, pixels);
        Sprite_SetFrame(&sprite, 0, 0, 2, 2, 0, 0, 2, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    void TearDown() override {
        RenderMode_Select(Direct3D_GetModeIndex());
        // The frame list is reset before the viewport submitted to it is freed.
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        Sprite_Free(&sprite);
        CubeWorld_Free(world);
        tv::Engine_Stop(kTypes);
        // The ambient light belongs to the shared scene, so a value set by one test would colour
        // the next one.
        Scene_GetLights()->ambient[0] = Scene_GetLights()->ambient[1] = Scene_GetLights()->ambient[2] = 0.0f;
        DisplayTest::TearDown();
    }
    Particle2DSystem* Make(const float* colour, float light, int32_t flags = 0) {
        const Vec3 gravity{0, 0, 0};
        return Particle2D_Create(nullptr, world, &sprite, &gravity, colour, 2000, 2000, 50000, flags, 1, 0, light, 8,
                                 nullptr);
    }
    // Draws the system alone in a frame; the frame as 0xRRGGBB, top row first.
    std::vector<uint32_t> Draw(Particle2DSystem* system) {
        Display_SetClearColour(0, 0, 0);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
        Task_SendEvent(&system->base.obj.task, QTASK_EVENT_ENTER, nullptr);
        return PresentAndSnapshot(P2D_SIZE, P2D_SIZE);
    }
    // These tests send no ticks, so particles stay where they are put and keep their life until a
    // test changes it.
    static Particle2D* At(Particle2DSystem* system, double x, double y, double z, float life = 1.0f) {
        const Vec3 still{0, 0, 0};
        const Vec3d position{x, y, z};
        return Particle2D_AddParticle(&still, system, &position, life, 0, 0, 1, 0, 10);
    }
};

uint32_t P2DPixel(const std::vector<uint32_t>& p, int x, int y) { return p[y * P2D_SIZE + x]; }
int P2DChannel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST_F(Particle2DDraw, ParticlesNearerThan2048AndBeyondTheDistanceAreNotDrawn) {
    const float red[3] = {128, 0, 0};
    Particle2DSystem* system = Make(red, 0);
    At(system, 0, 0, 1000);     // too near
    At(system, 0, 0, 2048);     // not beyond the nearest depth
    At(system, 0, 0, 60000);    // past the maximum distance
    At(system, 0, 0, -5000);    // behind the camera
    Draw(system);
    EXPECT_EQ(Particle2D_GetModule()->drawnQuads, 0);
    // The near limit is strict: 2048 is left out and 2049 is drawn. The four culled particles are
    // still alive in the pool, so a count of 2 means that just the new ones made quads.
    At(system, 0, 0, 2049);
    At(system, 2000, 0, 30000);
    Draw(system);
    EXPECT_EQ(Particle2D_GetModule()->drawnQuads, 2);
    Task_Delete(&system->base.obj.task);
}

TEST_F(Particle2DDraw, PixelsOfAParticleAndItsColour) {
    // Half size 2000 at depth 10000 with 32 pixels per unit of x / z: 6.4 pixels.
    const float red[3] = {128, 0, 0};
    Particle2DSystem* system = Make(red, 0);
    At(system, 0, 0, 10000);
    std::vector<uint32_t> frame = Draw(system);
    const uint32_t centre = P2DPixel(frame, 32, 32);
    // A colour value of 128 comes out at about full brightness, so the scale is doubled on the way
    // to the screen.
    EXPECT_GE(P2DChannel(centre, 16), 250);
    EXPECT_EQ(P2DChannel(centre, 8), 0);
    // This pixel is 10 below the centre, past the 6.4 that the quad reaches.
    EXPECT_EQ(P2DPixel(frame, 32, 42), 0u);  // beyond the quad
    EXPECT_EQ(P2DPixel(frame, 2, 2), 0u);

    // Without the life-as-alpha flag the colour fades with the life.
    system->live[0]->life = 0.5f;
    frame = Draw(system);
    EXPECT_NEAR(P2DChannel(P2DPixel(frame, 32, 32), 16), 128, 3);
    Task_Delete(&system->base.obj.task);

    // Lit: base + ambient x factor x 255, scaled so that the largest is 127.
    Scene_GetLights()->ambient[0] = 0.5f;
    Scene_GetLights()->ambient[1] = 0.25f;
    const float black[3] = {0, 0, 0};
    Particle2DSystem* lit = Make(black, 1.0f, PARTICLE2D_FLAG_LIFE_ALPHA);
    At(lit, 0, 0, 10000);
    frame = Draw(lit);
    EXPECT_GE(P2DChannel(P2DPixel(frame, 32, 32), 16), 248);
    // Red is 0.5 x 255 = 127.5 and green 63.75. Scaling red down to 127 takes green to 63.5, and
    // doubling gives about 254 and 127 on the screen.
    EXPECT_NEAR(P2DChannel(P2DPixel(frame, 32, 32), 8), 126, 3);
    Task_Delete(&lit->base.obj.task);
}

}  // namespace
