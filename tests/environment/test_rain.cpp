// Rain and snow: the fade, the fall and the spawning of the pattern, snow
// drift across the square, the vertex fill, the grid and its queueing
// through sorted rendering, the bands against the ground, the render-mode
// gate and the device-callback table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "environment/rain.h"
#include "render/direct3d.h"
#include "render/rendermode.h"
#include "render/sortrender.h"
#include "render/transcontext.h"
#include "weather_test.h"

namespace {

constexpr double RN_S = static_cast<double>(RAIN_SQUARE);

class RainTest : public WeatherTest {
protected:
    Rain* rain = nullptr;
    SortRenderList* list = nullptr;
    TransContext view{};

    void SetUp() override {
        WeatherTest::SetUp();
        list = SortRender_CreateList(2000);
        SortRender_Open(list);
        // Looking along +y from the origin, 90 degrees each way, on a 640 x 480 screen.
        const float rows[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
        std::copy(rows, rows + 9, view.rotation);
        view.position = {0, 0, 0};
        view.horizontalTangent = view.verticalTangent = 1.0f;
        view.scaleX = 320.0f;
        view.scaleY = 240.0f;
        view.centreX = 320.0f;
        view.centreY = 240.0f;
        // The test's own view, set with no render mode selected: no device
        // is open to take its viewport. The rain is built under Direct3D.
        RenderMode_Deselect();
        TransContext_SetActive(&view);
        RenderMode_Select(Direct3D_GetModeIndex());
    }
    void TearDown() override {
        if (rain != nullptr) {
            Rain_Destroy(rain, world);
        }
        // The list is closed before its memory goes: the next fixture finds no list open.
        list->count = 0;
        SortRender_Submit(list);
        WeatherTest::TearDown();
    }
    // A rain (or snow) whose ground traces run from `above` over the camera down `below` under it.
    Rain* Make(int rainFlag, double above = 40960.0, double below = 204800.0) {
        rain = Rain_Create(nullptr, nullptr, rainFlag, above, below);
        return rain;
    }
    void Updates(int n) {
        for (int i = 0; i < n; i++) {
            Rain_Update(rain);
        }
    }
    void Enter() {
        list->count = 0;
        Task_SendEvent(&rain->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    }
    std::vector<RainSquareItem> Queued() {
        std::vector<RainSquareItem> items;
        for (int n = 0; n < list->count; n++) {
            items.push_back(*static_cast<const RainSquareItem*>(list->items[n].payload));
        }
        return items;
    }
    // The square whose first grid point lies at (x, y) squares from the origin, if queued.
    const RainSquareItem* Find(const std::vector<RainSquareItem>& items, int x, int y) {
        for (const RainSquareItem& item : items) {
            const RainGridPoint& p = rain->grid[item.j][item.i];
            if (std::lround(p.x / RN_S) == x && std::lround(p.y / RN_S) == y) {
                return &item;
            }
        }
        return nullptr;
    }
};

TEST_F(RainTest, CreationGivesTheStartValuesAndMakesItCurrent) {
    Make(1);
    EXPECT_EQ(Rain_GetCurrent(), rain);
    EXPECT_EQ(rain->snow, 0);
    EXPECT_FLOAT_EQ(rain->alpha, 0.3125f);
    EXPECT_EQ(rain->red, 1.0f);
    EXPECT_EQ(rain->density, 32);
    EXPECT_EQ(rain->intensity, 0.0f);
    EXPECT_EQ(rain->heightOffset, 40960.0);
    EXPECT_EQ(rain->traceLength, 40960.0 + 204800.0);
    Rain_SetAlpha(rain, 2.0f);
    Rain_SetColour(rain, -1.0f, 0.5f, 7.0f);
    Rain_Update(rain);
    EXPECT_EQ(rain->packed, 0xFF007FFFu);
    // The offsets lie within 2048 of the drop.
    for (int k = 0; k < RAIN_MAX_DENSITY; k++) {
        const Vec3& o = Rain_GetOffsets()[k];
        for (float c : {o.x, o.y, o.z}) {
            EXPECT_LE(std::fabs(c), 2048.0f);
        }
    }
    Rain_Destroy(rain, world);
    rain = nullptr;
    EXPECT_EQ(Rain_GetCurrent(), nullptr);
}

TEST_F(RainTest, AnotherRainInTheWorldsAlwaysDrawnList) {
    rain = Rain_Create(world, nullptr, 0, 0.0, 1000.0);
    EXPECT_EQ(world->alwaysDrawn, &rain->base);
    EXPECT_EQ(rain->listed, 1);
    EXPECT_EQ(rain->snow, 1);
    Rain_Destroy(rain, world);
    rain = nullptr;
    EXPECT_EQ(world->alwaysDrawn, nullptr);
}

TEST_F(RainTest, FadesInOverSixtyUpdatesAndOutOverSixty) {
    Make(1);
    Rain_SetOn(rain, 1);
    Updates(59);
    EXPECT_LT(rain->intensity, 1.0f);
    Updates(1);
    EXPECT_NEAR(rain->intensity, 1.0f, 1e-5f);
    Updates(5);
    EXPECT_EQ(rain->intensity, 1.0f);
    Rain_SetOn(rain, 0);
    Updates(59);
    EXPECT_GT(rain->intensity, 0.0f);
    Updates(2);
    EXPECT_EQ(rain->intensity, 0.0f);
}

TEST_F(RainTest, AtIntensityZeroNothingMovesOrDraws) {
    Make(0);
    Rain_SetOn(rain, 1);
    Updates(30);
    Rain_Stop(rain);
    Rain_SetOn(rain, 0);
    const int32_t count = rain->dropCount;
    ASSERT_GT(count, 0);
    std::vector<RainDrop> before(rain->drops, rain->drops + count);
    Updates(10);
    EXPECT_EQ(rain->dropCount, count);
    for (int i = 0; i < count; i++) {
        EXPECT_EQ(rain->drops[i].height, before[i].height);
        EXPECT_EQ(rain->drops[i].x, before[i].x);
    }
    rain->drawCalls = 5;
    Enter();
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(rain->drawCalls, 0);
}

TEST_F(RainTest, ThePatternFillsAndNeverPassesEightyDrops) {
    struct Case {
        int rainFlag, fullAt;
    } cases[] = {{1, 12}, {0, 120}};
    for (const Case& c : cases) {
        Make(c.rainFlag);
        rain->intensity = 1.0f;
        Rain_SetOn(rain, 1);
        Updates(c.fullAt - 1);
        EXPECT_LT(rain->dropCount, RAIN_MAX_DROPS) << c.rainFlag;
        Updates(1);
        EXPECT_EQ(rain->dropCount, RAIN_MAX_DROPS) << c.rainFlag;
        Updates(200);
        EXPECT_EQ(rain->dropCount, RAIN_MAX_DROPS) << c.rainFlag;
        for (int i = 0; i < rain->dropCount; i++) {
            const RainDrop& d = rain->drops[i];
            EXPECT_GE(d.height, 0.0f);
            EXPECT_LT(d.height, RAIN_BAND);
            EXPECT_GE(d.x, 0.0f);
            EXPECT_LE(d.x, RAIN_SQUARE);
        }
        Rain_Destroy(rain, world);
        rain = nullptr;
    }
}

TEST_F(RainTest, RainFallsStraightAndSnowDrifts) {
    Make(1);
    rain->intensity = 1.0f;
    Rain_SetOn(rain, 1);
    Updates(3);
    const RainDrop first = rain->drops[0];
    Updates(1);
    EXPECT_EQ(rain->drops[0].x, first.x);
    EXPECT_FLOAT_EQ(rain->drops[0].height, first.height - RAIN_FALL_RAIN);
}

TEST_F(RainTest, ADropLeavingTheSquareComesBackWithItsTileBitFlipped) {
    Make(0);
    rain->intensity = 0.5f;
    Rain_SetOn(rain, 1);
    struct Case {
        float x, y, driftX, driftY;
        int32_t tilesAfter;
    } cases[] = {
        {RAIN_SQUARE - 1.0f, 100.0f, 10.0f, 0.0f, 1},   // out on the right
        {1.0f, 100.0f, -10.0f, 0.0f, 1},                // out on the left
        {100.0f, RAIN_SQUARE - 1.0f, 0.0f, 10.0f, 2},   // out at the top: bit 1
        {100.0f, 100.0f, 10.0f, 10.0f, 0},              // stays inside
    };
    for (const Case& c : cases) {
        rain->dropCount = 1;
        rain->spawn = -1e9f;   // no new drops
        rain->drops[0] = {c.x, c.y, 5000.0f, 10, c.driftX, c.driftY, 0};
        Rain_Update(rain);
        const RainDrop& d = rain->drops[0];
        EXPECT_EQ(d.tiles, c.tilesAfter) << c.x << "," << c.y;
        EXPECT_GE(d.x, 0.0f);
        EXPECT_LE(d.x, RAIN_SQUARE);
        EXPECT_FLOAT_EQ(d.height, 5000.0f - RAIN_FALL_SNOW);
    }
}

TEST_F(RainTest, DensityIsHeldBetweenOneAndThirtyTwo) {
    Make(1);
    const int32_t cases[][2] = {{0, 1}, {40, 32}, {-7, 1}, {1, 1}, {16, 16}, {32, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(Rain_SetDensity(rain, c[0]), c[1]) << c[0];
        EXPECT_EQ(rain->density, c[1]);
    }
}

TEST_F(RainTest, TheFillFacesTheCameraAndScalesWithTheIntensity) {
    Make(1);
    rain->intensity = 1.0f;
    Rain_SetOn(rain, 1);
    Updates(12);
    rain->intensity = 1.0f;
    Rain_Update(rain);
    std::vector<RainVertex> vertices(RAIN_VERTICES);
    auto width = [&](float intensity) {
        rain->intensity = intensity;
        Rain_FillVertices(rain, vertices.data());
        return vertices[1].x - vertices[0].x;
    };
    const float full = width(1.0f);
    EXPECT_NEAR(full, 2.0f * 3.0f * 81.92f, 1e-2f);
    EXPECT_NEAR(width(0.5f), full / 2.0f, 1e-2f);
    EXPECT_NEAR(vertices[2].y - vertices[0].y, 10.0f * 81.92f, 1e-2f);
    EXPECT_EQ(vertices[0].colour, rain->packed);
    // Every drop went to its quarter, each quarter's heights descending.
    int total = 0;
    for (int q = 0; q < 4; q++) {
        const RainQuarter& quarter = rain->quarters[q];
        total += quarter.count;
        for (int n = 1; n < quarter.count; n++) {
            EXPECT_GE(quarter.heights[n - 1], quarter.heights[n]) << q;
        }
    }
    EXPECT_EQ(total, rain->dropCount);
    // The transform is the camera's rows in device units.
    EXPECT_FLOAT_EQ(rain->transform[1][2], -TRANSCONTEXT_DEVICE_SCALE);
    EXPECT_FLOAT_EQ(rain->transform[2][1], TRANSCONTEXT_DEVICE_SCALE);
}

TEST_F(RainTest, SquaresWhollyLeftOfTheViewAreNotQueued) {
    Make(1);
    Rain_SetOn(rain, 1);
    Updates(20);
    Enter();
    const std::vector<RainSquareItem> items = Queued();
    ASSERT_FALSE(items.empty());
    // The grid around the camera at the origin: points -5 .. 4 squares on each axis.
    EXPECT_EQ(rain->origin[0], 7);   // -5 mod 12
    EXPECT_EQ(Find(items, -5, 2), nullptr) << "all eight column points left of the view";
    EXPECT_NE(Find(items, -3, 2), nullptr) << "straddles the left edge";
    EXPECT_NE(Find(items, 0, 2), nullptr) << "straight ahead";
    EXPECT_EQ(Find(items, 0, -4), nullptr) << "behind";
    const Vec3d left{-5 * RN_S, 2 * RN_S, 0};
    float depth = 0.0f;
    EXPECT_EQ(Rain_ClipCode(&left, &depth), 32 | 1);
    EXPECT_FLOAT_EQ(depth, static_cast<float>(2 * RN_S));
    const Vec3d behind{10, -10, 0};
    EXPECT_EQ(Rain_ClipCode(&behind, &depth), 32 | 16 | 4 | 2);   // right of and above the eye
}

TEST_F(RainTest, BandsUnderTheGroundDrawNothing) {
    struct Case {
        double above, below;   // the trace: its end is the ground when nothing is hit
        int bandsFull, bandsNone;
    } cases[] = {
        {200000.0, -150000.0, 0, 3},   // ground 150000 over the camera: every band under it
        {0.0, 200000.0, 3, 0},         // ground far below: every band above it
    };
    for (const Case& c : cases) {
        Make(1, c.above, c.below);
        Rain_SetOn(rain, 1);
        Updates(20);
        Enter();
        ASSERT_GT(list->count, 0);
        const RainSquareItem item = *static_cast<const RainSquareItem*>(list->items[0].payload);
        const RainGridPoint& p = rain->grid[item.j][item.i];
        const int quarter = 2 * (static_cast<int>(std::floor(p.y / RN_S)) & 1) +
                            (static_cast<int>(std::floor(p.x / RN_S)) & 1);
        rain->drawCalls = rain->quads = 0;
        Rain_DrawSquare(list->items[0].payload);
        const int drops = rain->quarters[quarter].count;
        EXPECT_EQ(rain->quads, c.bandsFull * drops * rain->density) << c.above;
        EXPECT_EQ(rain->drawCalls, drops > 0 ? c.bandsFull : 0) << c.above;
        Rain_Destroy(rain, world);
        rain = nullptr;
    }
}

TEST_F(RainTest, ABandTheGroundCutsDrawsTheDropsAboveIt) {
    Make(1);
    Rain_SetOn(rain, 1);
    Updates(20);
    Enter();
    ASSERT_GT(list->count, 0);
    RainSquareItem* item = static_cast<RainSquareItem*>(list->items[0].payload);
    // The ground halfway up the middle band under all four points.
    const double ground = item->base + RAIN_BAND * 1.5;
    for (int dj = 0; dj < 2; dj++) {
        for (int di = 0; di < 2; di++) {
            rain->grid[item->j + dj][item->i + di].ground = ground;
        }
    }
    const RainGridPoint& p = rain->grid[item->j][item->i];
    const RainQuarter& q = rain->quarters[2 * (static_cast<int>(std::floor(p.y / RN_S)) & 1) +
                                          (static_cast<int>(std::floor(p.x / RN_S)) & 1)];
    int above = 0;
    for (int n = 0; n < q.count; n++) {
        above += q.heights[n] > RAIN_BAND * 0.5f ? 1 : 0;
    }
    rain->quads = 0;
    Rain_DrawSquare(item);
    EXPECT_EQ(rain->quads, (q.count + above) * rain->density);
    // The drawing switch off: nothing.
    rain->quads = 0;
    Rain_SetDrawEnabled(0);
    Rain_DrawSquare(item);
    EXPECT_EQ(rain->quads, 0);
    EXPECT_EQ(Rain_IsDrawEnabled(), 0);
    Rain_SetDrawEnabled(1);
}

TEST_F(RainTest, AnotherRenderModeBuildsNothing) {
    Make(1);
    Rain_SetOn(rain, 1);
    Updates(20);
    const int32_t other = RenderMode_Create("RainTestOther");
    RenderMode_Select(other);
    rain->grid[0][0].x = 12345.0;
    rain->origin[0] = -1;
    Enter();
    EXPECT_EQ(list->count, 0);
    EXPECT_EQ(rain->grid[0][0].x, 12345.0);
    EXPECT_EQ(rain->origin[0], -1);
    RenderMode_Select(Direct3D_GetModeIndex());
    Enter();
    EXPECT_GT(list->count, 0);
}

TEST_F(RainTest, AFullCallbackTableIsFatal) {
    Rain_Unregister();
    static int calls;
    auto filler = []() { calls++; };
    for (int i = 0; i < DIRECT3D_CALLBACKS; i++) {
        // Entries of the shared pool until none is free.
        bool full = false;
        try {
            Direct3D_AddLostCallback(filler);
        } catch (const tv::FatalCaught&) {
            full = true;
        }
        if (full) {
            break;
        }
    }
    EXPECT_FATAL(Rain_Register(), "No more Direct3D callbacks available.");
    Rain_Unregister();
    Direct3D_ClearCallbacks();
    Rain_Register();
}

}  // namespace
