// Haze layers: the fog along a sight line through a layer, the edge fade,
// the fog factor and its once-a-frame copy, the gathering through camera
// cubes and drawing, and the placed EditHazinglayer's box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/mathlib.h"
#include "environment/hazinglayers.h"
#include "render/renderobjects.h"
#include "weather_test.h"

namespace {

// Builds one layer filling heights 1000 to 3000 of a wide box, and checks the fog it gives along
// segments between an eye and a target. Each test gets a fresh layer from SetUp, mostly reads the
// amount through Fog, and compares it with a value worked out from segment length, slab share and
// density. The later tests drive the layer with task events, which stage it, and then follow the
// staged layers into the table that the fog factor uses. That table and the staged count are
// global, so those tests call Hazinglayers_ResetGathered before counting. The last test places a
// layer through an EditHazinglayer task and Update.
constexpr double HZ_MIN = 1000.0, HZ_MAX = 3000.0;   // the test layer's slab
constexpr float HZ_DENSITY = 2.0f;

class HazeTest : public WeatherTest {
protected:
    Hazinglayers* layer = nullptr;
    // The box reaches from height 0 to 8192, well past the slab on top, so heights inside the box
    // but outside 1000 to 3000 can be tested for no fog.
    void SetUp() override {
        WeatherTest::SetUp();
        const Vec3d lo{-8192, -8192, 0}, hi{8192, 8192, 8192};
        const float colour[3] = {0.5f, 0.25f, 1.0f};
        layer = Hazinglayers_Create(&lo, &hi, colour, nullptr, HZ_DENSITY, HZ_MIN, HZ_MAX);
    }
    // The layer goes before the base fixture, the reverse of the order in SetUp.
    void TearDown() override {
        Hazinglayers_Destroy(layer);
        WeatherTest::TearDown();
    }
    // Returns the amount for the single test layer. It starts at -1, which is no valid amount, so
    // a call that wrote nothing would fail the comparisons.
    float Fog(const Vec3d& eye, const Vec3d& target, float* colour = nullptr) {
        float amount = -1.0f, c[3];
        Hazinglayers_FogAlongSegment(&eye, &target, &layer, 1, &amount, colour != nullptr ? colour : c);
        return amount;
    }
    // Subtracts in double and narrows only the difference, so large coordinates do not cost
    // precision before the length is taken.
    static double Length(const Vec3d& a, const Vec3d& b) {
        const Vec3 d{float(a.x - b.x), float(a.y - b.y), float(a.z - b.z)};
        return Vec3_FastLength(d);
    }
};

TEST_F(HazeTest, ALayerIsFiledAsItsBoxAndKeepsItsValues) {
    EXPECT_TRUE(DynCubeObj_IsFiled(&layer->base));
    EXPECT_EQ(layer->world, world);
    EXPECT_EQ(layer->minHeight, HZ_MIN);
    EXPECT_EQ(layer->maxHeight, HZ_MAX);
    EXPECT_EQ(layer->colour[1], 0.25f);
    EXPECT_EQ(layer->gathered, 0);
}

TEST_F(HazeTest, ASightLineWhollyInsideGetsItsLengthTimesTheDensity) {
    // Both heights lie in the slab, so no part is cut off: the offset (4000, 3000, 1000) is about
    // 5099 long and gives about 10198. With one layer, the mixed colour is simply that layer's
    // own.
    const Vec3d eye{0, 0, 1500}, target{4000, 3000, 2500};
    float colour[3];
    EXPECT_NEAR(Fog(eye, target, colour), Length(eye, target) * HZ_DENSITY, 1e-2);
    EXPECT_FLOAT_EQ(colour[0], 0.5f);
    EXPECT_FLOAT_EQ(colour[2], 1.0f);
    // Level: no height difference, still the length.
    EXPECT_NEAR(Fog({0, 0, 2000}, {5000, 0, 2000}), 5000.0 * HZ_DENSITY, 1e-2);
}

TEST_F(HazeTest, ASightLineThroughTheSlabGetsTheThicknessShare) {
    // The offset is a 3-4-5 triangle of length 5000. The slab covers 2000 of the 4000 units of
    // height, so 2500 units lie in fog and the amount is 5000.
    const Vec3d below{0, 0, 0}, above{3000, 0, 4000};
    const double expected = Length(below, above) * (HZ_MAX - HZ_MIN) / 4000.0 * HZ_DENSITY;
    EXPECT_NEAR(Fog(below, above), expected, 1e-2);
    // From above down: the same share, faded by nothing since the target lies below.
    EXPECT_NEAR(Fog(above, below), expected, 1e-2);
    // From inside out through the top: the part from the eye to the top.
    const Vec3d inside{0, 0, 2000}, high{1000, 0, 6000};
    // Of the 4000 units climbed, only 2000 to 3000 are in the slab, hence the quarter.
    EXPECT_NEAR(Fog(inside, high), Length(inside, high) * 1000.0 / 4000.0 * HZ_DENSITY, 1e-2);
    // And out through the bottom.
    const Vec3d low{0, 1000, -2000};
    EXPECT_NEAR(Fog(inside, low), Length(inside, low) * 1000.0 / 4000.0 * HZ_DENSITY, 1e-2);
}

TEST_F(HazeTest, AnEyeAboveSeesTheLayerFadeInOverItsTopThirtyPercent) {
    const Vec3d eye{0, 0, 5000};
    struct Case {
        // The fade band is 30 % of the thickness of 2000, so 600 units: from 0 at height 3000 to
        // full at 2400. A target at 2700 is halfway, so it gets 0.5.
        double z;        // the target's height
        double fade;     // the share of the layer's fog seen
    } cases[] = {{3000.0, 0.0}, {2700.0, 0.5}, {2400.0, 1.0}, {1500.0, 1.0}};
    for (const Case& c : cases) {
        const Vec3d target{500, 0, c.z};
        // The part of the segment below the slab's top, by height. For a target at 2400 that is
        // 600 of 2600 units.
        const double unfaded = Length(eye, target) * (HZ_MAX - c.z) / (eye.z - c.z) * HZ_DENSITY;
        EXPECT_NEAR(Fog(eye, target), unfaded * c.fade, 1e-2) << c.z;
    }
    // Likewise from below, over the bottom 30 %.
    EXPECT_NEAR(Fog({0, 0, 0}, {0, 300, 1300}), Length({0, 0, 0}, {0, 300, 1300}) * 300.0 / 1300.0 * HZ_DENSITY * 0.5,
                1e-2);
}

TEST_F(HazeTest, NoEndPointCombinationIsALogicError) {
    // Heights below, on, just inside, within and above the slab, plus NAN, are paired in both
    // directions.
    const double heights[] = {-500.0, HZ_MIN, 1001.0, 2000.0, 2999.0, HZ_MAX, 3500.0, NAN};
    for (double a : heights) {
        for (double b : heights) {
            // With dx 0 the line is vertical, or has no length at all when both heights are equal,
            // which would expose a division by a zero length or height.
            for (double dx : {0.0, 700.0}) {
                float amount = -1.0f, colour[3];
                const Vec3d eye{0, 0, a}, target{dx, 0, b};
                Hazinglayers_FogAlongSegment(&eye, &target, &layer, 1, &amount, colour);
                // NAN inputs promise no particular amount; they only have to pass without a fatal
                // report.
                if (!std::isnan(a) && !std::isnan(b)) {
                    EXPECT_GE(amount, 0.0f) << a << " " << b << " " << dx;
                }
            }
        }
    }
    EXPECT_TRUE(reports().fatals.empty());
    // Outside the slab on one side, or no length: nothing.
    EXPECT_EQ(Fog({0, 0, 4000}, {100, 0, 5000}), 0.0f);
    EXPECT_EQ(Fog({0, 0, 2000}, {0, 0, 2000}), 0.0f);
}

TEST_F(HazeTest, ColoursMixByAmount) {
    const Vec3d lo{-8192, -8192, 0}, hi{8192, 8192, 8192};
    const float red[3] = {1, 0, 0};
    Hazinglayers* second = Hazinglayers_Create(&lo, &hi, red, nullptr, 3 * HZ_DENSITY, HZ_MIN, HZ_MAX);
    // The null in the middle must be skipped without ending the loop over the array.
    Hazinglayers* both[] = {layer, nullptr, second};
    float amount = 0.0f, colour[3];
    const Vec3d eye{0, 0, 2000}, target{1000, 0, 2000};
    Hazinglayers_FogAlongSegment(&eye, &target, both, 3, &amount, colour);
    // Both layers cover the whole 1000 units: 2000 from the first and 6000 from the second, 8000
    // together. The colour weights are therefore 0.25 and 0.75, and red comes to 0.875.
    EXPECT_NEAR(amount, 1000.0f * 4 * HZ_DENSITY, 1e-2);
    EXPECT_NEAR(colour[0], 0.25f * 0.5f + 0.75f * 1.0f, 1e-6);
    EXPECT_NEAR(colour[2], 0.25f * 1.0f, 1e-6);
    // TearDown destroys only the fixture's own layer.
    Hazinglayers_Destroy(second);
}

TEST_F(HazeTest, GatheringStagesLayersThroughCameraCubesAndDrawing) {
    Hazinglayers_ResetGathered();
    QTask* task = &layer->base.obj.task;
    Task_SendEvent(task, QTASK_EVENT_ENTERCAMERACUBE, nullptr);
    EXPECT_EQ(layer->gathered, 1);
    Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);   // already gathered: not again
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 1);
    int32_t count = 0;
    // The staged layers are copied into the table from the given first index, here 0 after the
    // reset, and the in-use count moves on past them.
    Hazinglayers** taken = Hazinglayers_TakeGathered(Hazinglayers_GetInUse(), &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(taken[0], layer);
    EXPECT_EQ(Hazinglayers_GetInUse(), 1);
    Task_SendEvent(task, QTASK_EVENT_LEAVE, nullptr);   // gathered: stays staged
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 1);
    // Leaving the camera cube clears the gathered flag and takes the layer off the staged list,
    // which the plain leave above did not do.
    Task_SendEvent(task, QTASK_EVENT_LEAVECAMERACUBE, nullptr);
    EXPECT_EQ(layer->gathered, 0);
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 0);
    Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 1);
    Task_SendEvent(task, QTASK_EVENT_LEAVE, nullptr);
    Task_SendEvent(task, QTASK_EVENT_LEAVE, nullptr);   // an unmatched leave stays at 0
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 0);
    // The table never grows past its end.
    Task_SendEvent(task, QTASK_EVENT_ENTER, nullptr);
    // Starting at the table's end leaves no room, so nothing is copied even though a layer is
    // staged.
    Hazinglayers_TakeGathered(HAZINGLAYERS_TABLE, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Hazinglayers_GetInUse(), HAZINGLAYERS_TABLE);
    // The reset also drops the layer that was staged above and never got its leave event.
    Hazinglayers_ResetGathered();
    EXPECT_EQ(Hazinglayers_GetInUse(), 0);
    EXPECT_EQ(Hazinglayers_GetStagedCount(), 0);
}

TEST_F(HazeTest, TheFogFactorCopiesTheStagedLayersOncePerFrame) {
    Hazinglayers_ResetGathered();
    RenderCameraState* camera = Render_GetCamera();
    // The camera position is the eye for the fog factor, so the sight line is 1000 units, level
    // and inside the slab.
    camera->position = {0, 0, 2000};
    Task_SendEvent(&layer->base.obj.task, QTASK_EVENT_ENTERCAMERACUBE, nullptr);
    const Vec3d point{1000, 0, 2000};
    float factor = -1.0f;
    // More calls than the table has places: if each call made its own copy, the table would run
    // full. A null array makes the function use the staged layers.
    for (int i = 0; i < 3 * HAZINGLAYERS_TABLE; i++) {
        Hazinglayers_FogFactor(nullptr, 0, &factor, &point, 1.0f, 0.0f);
    }
    EXPECT_EQ(Hazinglayers_GetInUse(), 1);
    // The fog amount is divided by 65536: 2000 / 65536 is about 0.0305. The weight of 0 removes
    // the distance term.
    EXPECT_NEAR(factor, 1000.0f * HZ_DENSITY / 65536.0f, 1e-6);
    // A new frame number triggers one more copy, added after the first and not over it.
    camera->frame++;
    Hazinglayers_FogFactor(nullptr, 0, &factor, &point, 1.0f, 0.0f);
    EXPECT_EQ(Hazinglayers_GetInUse(), 2);
    Task_SendEvent(&layer->base.obj.task, QTASK_EVENT_LEAVECAMERACUBE, nullptr);
    Hazinglayers_ResetGathered();
}

TEST_F(HazeTest, TheFogFactorAddsTheDistanceTermAndClamps) {
    Render_GetCamera()->position = {0, 0, 10000};
    const Vec3d point{0, 0, 10000};   // no layer on the way
    struct Case {
        float distance, weight, factor;
    } cases[] = {
        {1048576.0f, 65536.0f / 30.0f, 1.0f},        // L = 160: 30 eighths over 130
        {1048576.0f, 65536.0f / 60.0f, 0.5f},
        {0.5f, 1.0f, 0.0f},                          // below 1: L = 0, clamped at 0
        {1048576.0f, 1e9f, 1.0f},                    // clamped at 1
    };
    // An array with one null entry is passed, so the staged layers are not consulted.
    Hazinglayers* none = nullptr;
    for (const Case& c : cases) {
        float factor = -1.0f;
        Hazinglayers_FogFactor(&none, 1, &factor, &point, c.distance, c.weight);
        EXPECT_NEAR(factor, c.factor, 1e-5) << c.distance << " " << c.weight;
    }
}

TEST_F(HazeTest, EditHazinglayerKeepsALayerInItsAlignedBox) {
    Vec3d lo, hi;
    { const Vec3d p{3000.4, -5000.0, 100.0}; EditHazinglayer_Box(&p, 20, &lo, &hi); }
    // A level 20 box has a side of 2 to the power 31 - 20, or 2048. The corner is rounded down,
    // not towards zero, so -5000 gives -6144.
    EXPECT_EQ(lo.x, 2048.0);
    EXPECT_EQ(lo.y, -6144.0);
    EXPECT_EQ(lo.z, 0.0);
    EXPECT_EQ(hi.x - lo.x, 2048.0);
    EXPECT_EQ(hi.z, 2048.0);
    // Out-of-range levels stay inside the cube tree.
    { const Vec3d p{1, 1, 1}; EditHazinglayer_Box(&p, 99, &lo, &hi); }
    // Level 99 is held at 30, for a side of 2; level -4 is held at 0, for a side of 2 to the 31st.
    EXPECT_EQ(hi.x - lo.x, 2.0);
    { const Vec3d p{1, 1, 1}; EditHazinglayer_Box(&p, -4, &lo, &hi); }
    EXPECT_EQ(hi.x - lo.x, 2147483648.0);

    EditHazinglayer* edit =
        reinterpret_cast<EditHazinglayer*>(Task_Create(EditHazinglayer_GetTypeID(), nullptr, nullptr));
    EXPECT_EQ(edit->density, 100.0f);
    EXPECT_EQ(edit->layer, nullptr);
    edit->position = {3000.4, -5000.0, 500.0};
    edit->level = 20;
    // Min Z and Max Z are offsets from the position's height: 500 - 200 gives 300 and 500 + 300
    // gives 800.
    edit->minZ = -200.0;
    edit->maxZ = 300.0;
    // The task has no layer until this first Update creates it.
    Update(&edit->base.task);
    ASSERT_NE(edit->layer, nullptr);
    EXPECT_EQ(edit->layer->minHeight, 300.0);
    EXPECT_EQ(edit->layer->maxHeight, 800.0);
    EXPECT_EQ(edit->layer->density, 100.0f);
    EXPECT_EQ(edit->layer->owner, &edit->base.task);
    EXPECT_EQ(edit->layer->boxMin.x, 2048.0);
    EXPECT_TRUE(DynCubeObj_IsFiled(&edit->layer->base));
    Hazinglayers* kept = edit->layer;
    edit->position.z = 4200.0;
    // A later Update changes the same layer in place, so pointers to it stay good. The box moves
    // up to the next 2048 step, while minHeight of 4000 is not clamped to the box's bottom at
    // 4096.
    Update(&edit->base.task);
    EXPECT_EQ(edit->layer, kept);
    EXPECT_EQ(kept->minHeight, 4000.0);
    EXPECT_EQ(kept->boxMin.z, 4096.0);
    // Starts at 7 so that an event nobody handles cannot pass for an answer of 0.
    int32_t answer = 7;
    Task_SendEvent(&edit->base.task, DynCubeObjInGameEval_Event, &answer);
    EXPECT_EQ(answer, 0);
    Task_Delete(&edit->base.task);
    ParamList* list = ParamList_GetForType(EditHazinglayer_GetTypeID());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 5);
    EXPECT_STREQ(list->entries[0].name, "Position");
    EXPECT_STREQ(list->entries[4].name, "Max Z");
}

}  // namespace
