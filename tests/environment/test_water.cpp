// Water bodies: the list and its queries, the surface function of one
// layer, ripples and their throttling, spray, the level plane's traces,
// the missing-texture flag and the parameters read from an object file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../world/anim_test.h"
#include "core/file.h"
#include "app/flow.h"
#include "core/mem.h"
#include "environment/billboard.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "environment/water.h"
#include "tool_run.h"
#include "world/physicsobj.h"
#include "world/worldquery.h"

namespace {

constexpr float kMetre = 4096.0f;

class WaterTest : public AnimTest {
protected:
    WaterTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    int materialEntries[CUBEWORLD_MATERIALS] = {};
    void SetUp() override {
        AnimTest::SetUp();
        // Distinct entries, so that a trace names the one it took.
        for (int i = 0; i < CUBEWORLD_MATERIALS; i++) {
            world->materials[i] = reinterpret_cast<QMaterial*>(&materialEntries[i]);
        }
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        for (QMaterial*& m : world->materials) m = nullptr;
        AnimTest::TearDown();
    }
    // A body of half side `size` metres at a position, its parameters applied.
    Water* NewWater(double x, double y, double z, float size = 10.0f) {
        Water* w = reinterpret_cast<Water*>(Task_Create(Water_GetTypeID(), level, nullptr));
        w->position = {x, y, z};
        w->size = size;
        Update(&w->obj.obj.task);
        return w;
    }
    WaterLayer* NewLayer(Water* w, float wavelength, float amplitude, float speed, float angle) {
        WaterLayer* l = reinterpret_cast<WaterLayer*>(Task_Create(WaterLayer_GetTypeID(), &w->obj.obj.task, nullptr));
        l->frequency = wavelength;
        l->amplitudeMetres = amplitude;
        l->speed = speed;
        l->angle = angle;
        Update(&l->task);
        return l;
    }
    static WaterSurfaceSample Eval(Water* w, float x, float y, float z, float viewDepth = 0.0f) {
        WaterSurfaceSample s;
        Water_PrepareLayers(w);
        Water_EvalSurface(x, y, z, viewDepth, &s);
        Water_ClearCurrent();
        return s;
    }
    static void Run(Water* w, int steps) {
        for (int i = 0; i < steps; i++) Task_SendEvent(&w->obj.obj.task, QTASK_EVENT_RUN, nullptr);
    }
    TraceResult Trace(Vec3d from, Vec3d to) {
        TraceResult r{};
        r.point = to;
        World_TraceLines(world, &from, &to, &r, 1, WORLDQUERY_NO_TAG, nullptr, 0xFFFFFFFFu);
        return r;
    }
};

TEST_F(WaterTest, CreateSetsDefaultsFilesTheBodyAndJoinsTheList) {
    Water* w = NewWater(1000, 2000, 3000);
    EXPECT_EQ(Water_GetList()->count, 1);
    EXPECT_EQ(Water_GetBody(0), w);
    EXPECT_EQ(Water_GetBody(1), nullptr);
    EXPECT_TRUE(DynCubeObj_IsFiled(&w->obj));
    EXPECT_EQ(w->obj.drawQueue, 14);
    EXPECT_FLOAT_EQ(w->detail, 0.2f);
    EXPECT_FLOAT_EQ(w->absorption, 3.5f);
    EXPECT_EQ(w->cubemap, 1);
    EXPECT_EQ(w->envResolution, 128);
    // Set at creation; the first update looked for the maps and cleared it.
    EXPECT_EQ(w->pendingLoad, 0);
    EXPECT_FLOAT_EQ(w->phaseOffset, 10.0f * 8192.0f);
    EXPECT_FLOAT_EQ(w->uvFactor, 1.0f / 4096.0f);
    EXPECT_FLOAT_EQ(w->fadeFactor, 0.005f / 4096.0f);
    EXPECT_EQ(w->rippleBounds[0], WATER_NO_BOUND);
    EXPECT_EQ(w->rippleBounds[2], -WATER_NO_BOUND);
    Task_Delete(&w->obj.obj.task);
    EXPECT_EQ(Water_GetList()->count, 0);
}

TEST_F(WaterTest, TheThirtyThirdBodyIsFatal) {
    for (int i = 0; i < WATER_MAX_BODIES; i++) NewWater(i * 100000.0, 0, 0);
    EXPECT_FATAL(Task_Create(Water_GetTypeID(), level, nullptr), "QTaskList is full");
}

// One layer of wavelength 10 m and amplitude 1 m, speed 0 (so the flow's
// time does not enter), on a body of size 10 (its phase offset is two whole
// wavelengths): the height is sin(2 pi d / 10 m) m along the layer's direction.
TEST_F(WaterTest, OneLayerAtKnownPhases) {
    struct Case {
        float angle, x, y, viewDepth, z;
        float height;  // metres
    } cases[] = {
        {0, 0, 0, 0, 0, 0.0f},
        {0, 0, 2.5f, 0, 0, 1.0f},       // a quarter wavelength along y
        {0, 0, 5.0f, 0, 0, 0.0f},
        {0, 0, 7.5f, 0, 0, -1.0f},
        {0, 3.0f, 2.5f, 0, 0, 1.0f},    // x does not enter at angle 0
        {90, 2.5f, 0, 0, 0, 1.0f},      // at 90 degrees the wave runs along x
        {90, 7.5f, 3.0f, 0, 0, -1.0f},
        {0, 0, 2.5f, 0, 0.5f, 0.5f},    // depth output is the height minus z
        {0, 0, 2.5f, 2.0f * 4096.0f / 0.005f, 0, 0.5f},  // faded to a half at that view depth
        {0, 0, 2.5f, 100.0f, 0, 1.0f},  // no fade before the factor reaches 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " at " << c.x << ", " << c.y << " d " << c.viewDepth);
        Task_DeleteChildren(level);
        Water* w = NewWater(0, 0, 0);
        NewLayer(w, 10.0f, 1.0f, 0.0f, c.angle);
        WaterSurfaceSample s = Eval(w, c.x * kMetre, c.y * kMetre, c.z * kMetre, c.viewDepth);
        EXPECT_NEAR(s.depth / kMetre, c.height, 1e-3);
        EXPECT_EQ(s.seeThrough, 0.0f);  // water detail level 0
    }
}

TEST_F(WaterTest, NormalLeansAgainstTheSlope) {
    Water* w = NewWater(0, 0, 0);
    NewLayer(w, 10.0f, 1.0f, 0.0f, 0.0f);
    // At phase 0 the surface rises along y with slope 2 pi / 10.
    WaterSurfaceSample s = Eval(w, 0, 0, 0);
    const float slope = 2.0f * 3.14159265f / 10.0f;
    const float length = std::sqrt(1.0f + slope * slope);
    EXPECT_NEAR(s.normal[0], 0.0f, 1e-4);
    EXPECT_NEAR(s.normal[1], -slope / length, 0.01);
    EXPECT_NEAR(s.normal[2], 1.0f / length, 0.01);
    // On a crest the surface is level.
    s = Eval(w, 0, 2.5f * kMetre, 0);
    EXPECT_NEAR(s.normal[1], 0.0f, 0.02);
    EXPECT_NEAR(s.normal[2], 1.0f, 1e-3);
}

TEST_F(WaterTest, TheWavesMoveWithTheFlowTime) {
    Water* w = NewWater(0, 0, 0);
    NewLayer(w, 10.0f, 1.0f, 2.0f, 0.0f);
    const float t = static_cast<float>(Flow_GetStepCount()) / 60.0f;
    EXPECT_NEAR(Eval(w, 0, 0, 0).depth / kMetre, std::sin(2.0f * t), 1e-3);
}

TEST_F(WaterTest, BodyWithoutLayersIsLevelAndStillRipples) {
    Water* w = NewWater(0, 0, 0);
    WaterSurfaceSample s = Eval(w, 1000, 2000, 300);
    EXPECT_FLOAT_EQ(s.depth, -300.0f);
    EXPECT_FLOAT_EQ(s.normal[0], 0.0f);
    EXPECT_FLOAT_EQ(s.normal[1], 0.0f);
    EXPECT_FLOAT_EQ(s.normal[2], 1.0f);
    // A ripple of largest radius 4 m, half way through its life: its ring
    // runs from 0.8 + 0.5 x 3.2 - 1.6 = 0.8 m to 2.4 m around its centre.
    const Vec3d centre{0, 0, 0};
    Water_AddRipple(w, &centre, 1000.0f, 4.0f * kMetre, 0.0f);
    Run(w, 75);
    // Only points whose step square lies in the ring's square are displaced.
    EXPECT_GT(Eval(w, 1.2f * kMetre, 0, 0).depth, 0.0f);
    EXPECT_FLOAT_EQ(Eval(w, 1.6f * kMetre, 0, 0).depth, 0.0f);
    EXPECT_FLOAT_EQ(Eval(w, 3.0f * kMetre, 0, 0).depth, 0.0f);
    WaterSurfaceSample r = Eval(w, 1.0f * kMetre, 0, 0);
    EXPECT_TRUE(std::isfinite(r.normal[0]) && std::isfinite(r.normal[2]));
}

TEST_F(WaterTest, LayersWithoutWavelengthStayNumbers) {
    Water* w = NewWater(0, 0, 0);
    NewLayer(w, 0.0f, 1.0f, 0.0f, 0.0f);
    WaterSurfaceSample s = Eval(w, 1000, 2000, 0);
    EXPECT_TRUE(std::isfinite(s.depth));
    EXPECT_FLOAT_EQ(s.normal[2], 1.0f);
}

TEST_F(WaterTest, OnlyTheFirstFourLayersTakePart) {
    Water* w = NewWater(0, 0, 0);
    for (int i = 0; i < 4; i++) NewLayer(w, 10.0f, 0.0f, 0.0f, 0.0f);
    NewLayer(w, 10.0f, 5.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(Eval(w, 0, 2.5f * kMetre, 0).depth, 0.0f);
}

TEST_F(WaterTest, FindContainingExcludesTheBorderButATraceThereHits) {
    Water* w = NewWater(0, 0, 0);
    const double edge = 10.0 * kMetre;
    float depth = 0.0f;
    int index = 7;
    const Vec3d border{edge, 0, -100};
    EXPECT_EQ(Water_FindContaining(&border, &depth, &index), 0);
    EXPECT_EQ(index, -1);
    const Vec3d inside{edge - 1, 0, -100};
    EXPECT_EQ(Water_FindContaining(&inside, &depth, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(depth, 100.0f);
    const Vec3d above{0, 0, 100};
    EXPECT_EQ(Water_FindContaining(&above, nullptr, &index), 0);

    // (Vertical batches are asked for the ground below, GetNextZ, which the
    // level plane does not answer: the segments here lean.)
    TraceResult r = Trace({edge - 1000, 0, 1000}, {edge + 1000, 0, -1000});
    ASSERT_EQ(r.hit, 1);
    EXPECT_EQ(r.object, &w->obj.obj.task);
    EXPECT_DOUBLE_EQ(r.point.x, edge);
    EXPECT_DOUBLE_EQ(r.point.z, 0.0);
    EXPECT_NEAR(r.distance, 1000.0 * std::sqrt(2.0), 1e-9);
    EXPECT_EQ(r.normal.z, 1.0f);
    EXPECT_EQ(r.backMaterial, world->materials[2]);
    EXPECT_EQ(r.frontMaterial, nullptr);
    // From below the plane answers alike.
    EXPECT_EQ(Trace({0, 0, -500}, {10, 0, 500}).hit, 1);
}

TEST_F(WaterTest, TraceMissesInThePlaneOutsideAndOnOneSide) {
    NewWater(0, 0, 0);
    const double edge = 10.0 * kMetre;
    struct Case {
        const char* what;
        Vec3d from, to;
    } cases[] = {
        {"in the plane", {-1000, 0, 0}, {1000, 0, 0}},
        {"outside the square", {edge + 1, 0, 1000}, {edge + 2, 0, -1000}},
        {"above", {0, 0, 10}, {10, 0, 1000}},
        {"below", {0, 0, -10}, {10, 0, -1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Trace(c.from, c.to).hit, 0);
    }
    // A segment ending on the plane touches it.
    EXPECT_EQ(Trace({0, 0, 1000}, {10, 0, 0}).hit, 1);
}

TEST_F(WaterTest, APointAboveTheFirstBodyGoesOnToTheNext) {
    NewWater(0, 0, 0);
    NewWater(0, 0, 2000);
    const Vec3d p{0, 0, 1000};
    float depth = 0.0f;
    int index = -1;
    EXPECT_EQ(Water_FindContaining(&p, &depth, &index), 1);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(depth, 1000.0f);
    // Far below a body's level it is not asked.
    Task_DeleteChildren(level);
    NewWater(0, 0, 0);
    const Vec3d deep{0, 0, -WATER_HEIGHT_RANGE - 10};
    EXPECT_EQ(Water_FindContaining(&deep, &depth, &index), 1);
    const Vec3d high{0, 0, WATER_HEIGHT_RANGE};
    EXPECT_EQ(Water_FindContaining(&high, &depth, &index), 0);
}

TEST_F(WaterTest, ASixthRippleReplacesTheOldest) {
    Water* w = NewWater(0, 0, 0);
    for (int i = 0; i < 5; i++) {
        const Vec3d p{i * 10000.0, 0, 0};
        Water_AddRipple(w, &p, 100.0f, 1000.0f, 0.0f);
        w->tick++;
    }
    ASSERT_EQ(Water_GetRippleCount(w), 5);
    EXPECT_FLOAT_EQ(w->rippleBounds[0], -1000.0f);
    const Vec3d p{100000.0, 0, 0};
    EXPECT_EQ(Water_AddRipple(w, &p, 100.0f, 1000.0f, 0.0f), WATER_RIPPLE_TICKS);
    ASSERT_EQ(Water_GetRippleCount(w), 5);
    for (int i = 0; i < 5; i++) EXPECT_NE(Water_GetRipple(w, i)->startTick, 0);
    // The bounds lost the oldest ripple's extent and took the new one's.
    EXPECT_FLOAT_EQ(w->rippleBounds[0], 9000.0f);
    EXPECT_FLOAT_EQ(w->rippleBounds[2], 101000.0f);
}

TEST_F(WaterTest, RipplesEndAfterTheirLifeAndTheBoundsShrink) {
    Water* w = NewWater(0, 0, 0);
    const Vec3d a{-40960, 0, 0}, b{40960, 0, 0};
    Water_AddRipple(w, &a, 100.0f, 16384.0f, 0.0f);
    WaterRipple* r = Water_GetRipple(w, 0);
    EXPECT_FLOAT_EQ(r->halfWidth, 0.2f * 16384.0f);
    EXPECT_FLOAT_EQ(r->outerRadius, r->halfWidth);
    EXPECT_FLOAT_EQ(r->innerRadius, -r->halfWidth);
    EXPECT_FLOAT_EQ(r->amplitude, 100.0f);
    Run(w, 100);
    Water_AddRipple(w, &b, 100.0f, 16384.0f, 0.0f);
    EXPECT_FLOAT_EQ(w->rippleBounds[0], -40960.0f - 16384.0f);
    Run(w, 50);
    EXPECT_EQ(Water_GetRippleCount(w), 2);
    Run(w, 1);  // the run at tick 150: the first ripple's life is over
    ASSERT_EQ(Water_GetRippleCount(w), 1);
    EXPECT_FLOAT_EQ(w->rippleBounds[0], 40960.0f - 16384.0f);
    Run(w, 100);
    EXPECT_EQ(Water_GetRippleCount(w), 0);
    EXPECT_EQ(w->rippleBounds[0], WATER_NO_BOUND);
    EXPECT_EQ(w->rippleBounds[3], -WATER_NO_BOUND);
}

TEST_F(WaterTest, DisturbancesAreThrottledByDistanceAndTime) {
    struct Case {
        double apart;  // metres
        int waited;    // ticks between the two
        int ripples;
    } cases[] = {
        {1.0, 0, 1}, {1.0, 75, 1}, {1.0, 76, 2}, {4.0, 0, 2}, {3.0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.apart << " m apart after " << c.waited << " ticks");
        Task_DeleteChildren(level);
        Water_Unregister();
        Water_Register();  // a fresh memory of the last disturbance
        Water* w = NewWater(0, 0, 0);
        const Vec3d p{0, 0, -100};
        const Vec3d q{c.apart * kMetre, 0, -100};
        Water_Disturb(&p, 0, 0);
        Run(w, c.waited);
        Water_Disturb(&q, 0, 0);
        EXPECT_EQ(Water_GetRippleCount(w), c.ripples);
    }
}

TEST_F(WaterTest, DisturbanceStrengthScalesTheRipple) {
    Water* w = NewWater(0, 0, 0);
    const Vec3d p{0, 0, 0};
    Water_Disturb(&p, 0, 1);
    ASSERT_EQ(Water_GetRippleCount(w), 1);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->startAmplitude, 409.6f);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->largestRadius, 32768.0f);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->deadRadius, 6144.0f);
    Water_Disturb(&p, 5, 0);  // no such body
    Water_Disturb(&p, -1, 0);
    EXPECT_EQ(Water_GetRippleCount(w), 1);
}

TEST_F(WaterTest, LargeSplashThrowsSevenParticlesTheLastInvisible) {
    Water* w = NewWater(0, 0, 1000, 20.0f);
    w->tick = 10;
    const Vec3d p{4096, 8192, 1000};
    Water_Splash(&p, 0);
    ASSERT_EQ(Water_GetSprayCount(w), 7);
    for (int i = 0; i < 7; i++) {
        const WaterSpray* s = Water_GetSpray(w, i);
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s->opacityFactor, i < 6 ? 1.0f : 0.0f);
        EXPECT_EQ(s->startTick, 10 + 8 * i);
        EXPECT_FLOAT_EQ(s->shift, i * 819.2f);
        EXPECT_FLOAT_EQ(s->z, 1000.0f - 2048.0f);
        EXPECT_FLOAT_EQ(s->startWidth, 3.0f);
        EXPECT_EQ(s->fade, 1);
        EXPECT_GE(s->growth, 0.05f * 0.75f);
        EXPECT_LE(s->growth, 0.05f * 1.25f);
        EXPECT_GE(s->rise, 16.0f * 0.85f);
        EXPECT_LE(s->rise, 16.0f * 1.15f);
    }
    // A large body rings with the large ripple, unthrottled.
    ASSERT_EQ(Water_GetRippleCount(w), 1);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->startAmplitude, 6144.0f);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->largestRadius, 81920.0f);
    Water_Splash(&p, 0);
    EXPECT_EQ(Water_GetRippleCount(w), 2);
}

TEST_F(WaterTest, SprayRisesFadesAfterItsApexAndEndsBelowItsStart) {
    Water* w = NewWater(0, 0, 0, 5.0f);
    const Vec3d p{0, 0, 0};
    Water_Splash(&p, 0);
    ASSERT_EQ(Water_GetRippleCount(w), 1);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->largestRadius, 40960.0f);
    WaterSpray* first = Water_GetSpray(w, 0);
    const float rise = first->rise, growth = first->growth;
    Run(w, 1);  // T = 0 for the first particle: nothing moves yet
    EXPECT_FLOAT_EQ(first->height, 0.0f);
    Run(w, 15);  // T = 1
    first = Water_GetSpray(w, 0);
    EXPECT_NEAR(first->width, 3.0f + growth, 1e-5);
    EXPECT_NEAR(first->height, rise - 4.905f, 1e-4);
    EXPECT_FLOAT_EQ(first->bottomOpacity, 1.0f);  // before the apex
    // Every particle falls below its start level within 4 time units.
    Run(w, 60 + 48);
    EXPECT_EQ(Water_GetSprayCount(w), 0);
}

// Enter queues each spray particle as a billboard in the open sorted list:
// shifted toward the camera, in render units relative to it, keyed by its
// depth along the view; the seventh particle of a large splash is invisible.
TEST_F(WaterTest, EnterQueuesTheSprayAsBillboards) {
    Water* w = NewWater(0, 0, 0);
    const Vec3d p{0, 40960, 0};
    Water_Splash(&p, 0);
    Run(w, 40);  // no particle has fallen back yet
    TransContext* camera = TransContext_GetActive();
    const TransContext saved = *camera;
    const float look[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // looking along +y
    std::memcpy(camera->rotation, look, sizeof(look));
    camera->position = {0, 0, 0};
    SortRenderList* list = SortRender_CreateList(16);
    Task_SendEvent(&w->obj.obj.task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(list->count, 0) << "no open list, nothing queued";
    SortRender_Open(list);
    Task_SendEvent(&w->obj.obj.task, QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(list->count, 7);
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        const SortRenderItem& item = list->items[i];
        const WaterSpray* s = Water_GetSpray(w, i);
        const BillboardRecord* b = static_cast<const BillboardRecord*>(item.payload);
        EXPECT_EQ(item.callback, Billboard_Draw);
        EXPECT_NEAR(b->centre[1], (40960.0f - s->shift) * 0.001f, 1e-3);
        EXPECT_NEAR(b->centre[2], s->z * 0.001f, 1e-3);
        EXPECT_FLOAT_EQ(b->width, s->width * 4096.0f);
        EXPECT_FLOAT_EQ(b->height, s->height * 4096.0f);
        EXPECT_FLOAT_EQ(b->topAlpha, i < 6 ? 1.0f : 0.0f);
        float key;
        std::memcpy(&key, &item.key, sizeof(key));
        EXPECT_FLOAT_EQ(key, 40960.0f - s->shift);
    }
    // Without a frame's scratch memory Submit only closes the list.
    RenderScratch_Quit();
    SortRender_Submit(list);
    EXPECT_EQ(SortRender_IsOpen(), 0);
    Mem_Free(list);
    *camera = saved;
}

TEST_F(WaterTest, SmallSplashOnABodyAndOnAnythingElse) {
    Water* w = NewWater(0, 0, 0);
    TraceResult hit{};
    hit.object = &w->obj.obj.task;
    hit.point = {100, 0, 0};
    const Vec3d spray{100, 0, 10};
    Texture sprite{};
    Water_Splash(&hit, &spray, 4.0f, &sprite);
    ASSERT_EQ(Water_GetSprayCount(w), 1);
    const WaterSpray* s = Water_GetSpray(w, 0);
    EXPECT_FLOAT_EQ(s->rise, 2.4f);
    EXPECT_FLOAT_EQ(s->growth, 0.048f);
    EXPECT_EQ(s->sprite, &sprite);
    EXPECT_EQ(s->fade, 0);
    ASSERT_EQ(Water_GetRippleCount(w), 1);
    EXPECT_FLOAT_EQ(Water_GetRipple(w, 0)->startAmplitude, 409.6f);
    // Within 1.5 m and half a life: no second ripple; a weak hit never rings.
    hit.point = {100 + 6000, 0, 0};
    Water_Splash(&hit, &spray, 4.0f, &sprite);
    EXPECT_EQ(Water_GetRippleCount(w), 1);
    hit.point = {100 + 7000, 0, 0};
    Water_Splash(&hit, &spray, 2.0f, &sprite);
    EXPECT_EQ(Water_GetRippleCount(w), 1);
    Water_Splash(&hit, &spray, 4.0f, &sprite);
    EXPECT_EQ(Water_GetRippleCount(w), 2);
    // A negative strength rises not at all rather than by a number that is not one.
    Water_Splash(&hit, &spray, -1.0f, &sprite);
    EXPECT_FLOAT_EQ(Water_GetSpray(w, Water_GetSprayCount(w) - 1)->rise, 0.0f);
    // A hit on something else throws nothing.
    const int count = Water_GetSprayCount(w);
    hit.object = level;
    Water_Splash(&hit, &spray, 4.0f, &sprite);
    EXPECT_EQ(Water_GetSprayCount(w), count);
}

TEST_F(WaterTest, PhysicsBodiesPassThroughThePlane) {
    Water* w = NewWater(0, 0, 0);
    PhysicsObjHitMessage message{nullptr, nullptr, 0};
    Task_SendEvent(&w->obj.obj.task, PhysicsObj_GetHitEvent(), &message);
    EXPECT_EQ(message.answer, 1);
}

TEST_F(WaterTest, MissingTexturesKeepTheirNamesAndAreFlagged) {
    std::filesystem::create_directories("mission/textures");
    File_RegisterAlias("MISSION:", "LOCAL:mission/");
    Water* w = NewWater(0, 0, 0);
    std::snprintf(w->textures[0].fileName, WATER_NAME, "%s", "art\\lake.tex");
    std::snprintf(w->textures[1].fileName, WATER_NAME, "%s", "sky/none.tex");
    Update(&w->obj.obj.task);
    for (const WaterTextureSlot& slot : w->textures) {
        EXPECT_EQ(slot.missing, 1);
        EXPECT_EQ(slot.loaded, 0);
    }
    EXPECT_STREQ(w->textures[0].fileName, "MISSION:textures/lake.tex");
    EXPECT_STREQ(w->textures[1].fileName, "MISSION:textures/none.tex");
    // Emptied, the slot is neither missing nor loaded.
    w->textures[1].fileName[0] = '\0';
    Update(&w->obj.obj.task);
    EXPECT_EQ(w->textures[1].missing, 0);
    File_RemoveAlias("MISSION:");
}

TEST_F(WaterTest, ParametersAndLayersComeFromTheObjectFile) {
    LoadText("water_objects.qsc",
             "Task_DeclareParameters(\"Water\", \"Position\", \"ObjectPos\", \"Size\", \"Real32\", \"Fadeout\", "
             "\"Real32\", \"UV Scale\", \"Real32\", \"Resource list\", \"String16\", \"Environmental map index\", "
             "\"VarString\");\n"
             "Task_DeclareParameters(\"WaterLayer\", \"Frequency\", \"Real32\", \"Amplitude\", \"Real32\", "
             "\"Speed\", \"Real32\", \"Angle\", \"Real32\");\n"
             "Task_New(1, \"Water\", \"Pond\", 100, 200, 300, 25, 0.01, 2, \"7 12\", \"1\",\n"
             "  Task_New(2, \"WaterLayer\", \"Swell\", 20, 0.5, 1.5, 90));\n");
    ASSERT_EQ(Water_GetList()->count, 1);
    Water* w = Water_GetBody(0);
    EXPECT_DOUBLE_EQ(w->position.z, 300.0);
    EXPECT_FLOAT_EQ(w->size, 25.0f);
    EXPECT_FLOAT_EQ(w->phaseOffset, 25.0f * 8192.0f);
    EXPECT_FLOAT_EQ(w->fadeFactor, 0.01f / 4096.0f);
    EXPECT_FLOAT_EQ(w->uvFactor, 1.0f / (2.0f * 4096.0f));
    EXPECT_STREQ(w->resourceList, "7 12");
    const WaterLayer* l =
        reinterpret_cast<const WaterLayer*>(Task_FindChild(&w->obj.obj.task, WaterLayer_GetTypeID()));
    ASSERT_NE(l, nullptr);
    EXPECT_FLOAT_EQ(l->amplitude, 0.5f * 4096.0f);
    EXPECT_FLOAT_EQ(l->k, 6.2831855f / (20.0f * 4096.0f));
    EXPECT_NEAR(l->sinAngle, 1.0f, 1e-6);
    EXPECT_NEAR(l->cosAngle, 0.0f, 1e-6);
    // The map index expression is evaluated every step.
    Run(w, 1);
    EXPECT_EQ(w->selectedMap, 1);
    EXPECT_EQ(w->tick, 1);
}

// tessavoor-tool water on the sample level: the pond's answers, its
// throttled disturbances, the ripples after some steps, a pressed button.
class WaterToolTest : public WaterTest {
protected:
    void SetUp() override {
        WaterTest::SetUp();
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/water", "levels/water",
                              std::filesystem::copy_options::recursive);
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    }
    static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }
};

TEST_F(WaterToolTest, AnswersTheSamplePond) {
    tv::ToolRun run = tv::RunTool(
        "water levels/water/objects.qsc --at 0,0,-8192 --at 0,0,0 --at 122880,0,-8192 --at 122879,0,-8192 "
        "--disturb 0,0,-8192 --disturb 4096,0,-8192 --disturb 20000,0,-8192 --steps 10 --press 'Rebuild env. map'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string& out = run.out;
    EXPECT_TRUE(Has(out, "pressed Rebuild env. map\n")) << out;
    EXPECT_TRUE(Has(out, "water 0 position 0 0 -4096 size 30 layers 2\n")) << out;
    EXPECT_TRUE(Has(out, "texture 0 Texture loaded MISSION:textures/water.tex\n")) << out;
    EXPECT_TRUE(Has(out, "texture 0 Envmap loaded MISSION:textures/waterenv.tex\n")) << out;
    // 1 m under the rest level, give or take the waves (at most 0.14 m).
    const size_t at = out.find("at 0 0 -8192 depth ");
    ASSERT_NE(at, std::string::npos) << out;
    const float depth = std::strtof(out.c_str() + at + std::strlen("at 0 0 -8192 depth "), nullptr);
    EXPECT_NEAR(depth, 4096.0f, 0.15f * kMetre);
    EXPECT_TRUE(Has(out, "index 0\nat 0 0 0 none\n")) << out;
    EXPECT_TRUE(Has(out, "at 122880 0 -8192 none\n")) << "the border is outside";
    EXPECT_TRUE(Has(out, "at 122879 0 -8192 depth ")) << out;
    EXPECT_TRUE(Has(out, "disturb 0 0 -8192 index 0 ripples 1\n")) << out;
    EXPECT_TRUE(Has(out, "disturb 4096 0 -8192 index 0 ripples 1\n")) << "1 m away: throttled";
    EXPECT_TRUE(Has(out, "disturb 20000 0 -8192 index 0 ripples 2\n")) << out;
    EXPECT_TRUE(Has(out, "steps 10\nripples 0 2 bounds -16384 -16384 36384 16384\n")) << out;
    // After a ripple's life every ripple is gone.
    run = tv::RunTool("water levels/water/objects.qsc --disturb 0,0,-8192 --steps 151");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(run.out, "steps 151\nripples 0 0\n")) << run.out;
}

TEST_F(WaterToolTest, BadArgumentsAreRefused) {
    struct Case {
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"water", 2, "usage: tessavoor-tool water"},
        {"water levels/water/objects.qsc --steps -1", 2, "bad option --steps -1"},
        {"water levels/water/objects.qsc --steps 1.5", 2, "bad option --steps 1.5"},
        {"water levels/water/objects.qsc --at 1,2", 2, "bad option --at 1,2"},
        {"water levels/water/objects.qsc --at", 2, "--at needs a value"},
        {"water levels/water/objects.qsc --press Nope", 1, "Water has no button 'Nope'"},
        {"water levels/water/objects.qsc --press Size", 1, "Water has no button 'Size'"},
        {"water levels/none.qsc", 1, "Couldn't load object file"},
        {"water levels/water/objects.qsc --mission nowhere", 1, "mission folder 'nowhere' not found"},
    };
    for (const Case& c : cases) {
        tv::ToolRun run = tv::RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << "\n" << run.err;
    }
}

}  // namespace
