// Flat water: its place in the world (always drawn, the floor height), the
// layers' scrolling and textures, and the strips it registers for the
// plane's visible polygon (per-point depth, texture coordinates and fog).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../render/display_test.h"
#include "../world/anim_test.h"
#include "core/levelid.h"
#include "core/param.h"
#include "render/dyngeom.h"
#include "render/palette.h"
#include "environment/flatwater.h"
#include "render/qvertex.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/cubeworld.h"

namespace {

struct FlatWaterStrip {
    QVertexStrip strip;
    std::vector<QVertex> vertices;
    const Texture* texture;
};
std::vector<FlatWaterStrip> flatwater_strips;

int FlatWaterRecordStrip(void* argument) {
    const QVertexStrip* strip = static_cast<const QVertexStrip*>(argument);
    flatwater_strips.push_back(
        {*strip, std::vector<QVertex>(strip->vertices, strip->vertices + strip->count), QVertex_CurrentTexture});
    return 1;
}

constexpr float kWidth = 640.0f, kHeight = 480.0f, kFocal = 320.0f;

// A level with flat water, a render mode that records the strips, and a
// 640 x 480 view with 320 pixels per unit about its centre.
class FlatWaterTest : public AnimTest {
protected:
    FlatWaterTest() { parts |= tv::ENGINE_DEVICES | tv::ENGINE_TYPES; }
    void SetUp() override {
        AnimTest::SetUp();
        int32_t mode = RenderMode_Create("flatwater-record");
        RenderMode_SetMethod(mode, QVertex_GetRegisterStripMethod(), FlatWaterRecordStrip);
        RenderMode_Select(mode);
        Viewport viewport{};
        ViewportRect rect{0, 0, kWidth, kHeight};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Render_SetGlobalLight(0.0f, 0.0f, 0.0f, 0.0f);
        flatwater_strips.clear();
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        AnimTest::TearDown();
    }
    static void Update(QTask* task) { Task_SendEvent(task, Param_GetUpdateInternalDataEvent(), nullptr); }
    FlatWater* Water() { return reinterpret_cast<FlatWater*>(Task_Create(FlatWater_GetTypeID(), level, nullptr)); }
    FlatWaterLayer* Layer(FlatWater* water) {
        return reinterpret_cast<FlatWaterLayer*>(Task_Create(FlatWaterLayer_GetTypeID(), &water->obj.obj.task, nullptr));
    }
    // A camera at (x, y, z) looking along +x (right -y, down -z), pitched
    // down by `pitch` radians.
    static void Camera(double x, double y, double z, float pitch = 0.0f) {
        TransContext context{};
        const float c = std::cos(pitch), s = std::sin(pitch);
        const float rows[9] = {0, -1, 0, -s, 0, -c, c, 0, -s};
        std::memcpy(context.rotation, rows, sizeof(rows));
        context.position = Vec3d{x, y, z};
        context.scaleX = context.scaleY = kFocal;
        context.centreX = kWidth / 2;
        context.centreY = kHeight / 2;
        TransContext_SetActive(&context);
        *TransContext_GetActive() = context;
    }
    static void Draw(FlatWater* water) { Task_SendEvent(&water->obj.obj.task, QTASK_EVENT_ENTER, nullptr); }
};

TEST_F(FlatWaterTest, CreationLinksItAlwaysDrawnAndPointsTheFloorHeightAtItsLevel) {
    FlatWater* water = Water();
    EXPECT_EQ(water->world, world);
    EXPECT_EQ(water->zPos, 5.0);
    EXPECT_EQ(water->distance, 30000.0f);
    EXPECT_NEAR(water->fogAmount, 0.833333f, 1e-6);
    EXPECT_EQ(world->alwaysDrawn, &water->obj);
    ASSERT_NE(world->floorHeight, nullptr);
    EXPECT_EQ(*world->floorHeight, 5.0);
    water->zPos = -20480.0;
    Update(&water->obj.obj.task);
    EXPECT_EQ(*world->floorHeight, -20480.0);
    EXPECT_EQ(FlatWater_GetLevel(), -20480.0);
    // Registration in the cube world passes it by.
    DynCubeObjRegisterData reg{0, world, 2};
    Task_SendEvent(&water->obj.obj.task, DynCubeObjRegister_Event, &reg);
    EXPECT_EQ(water->obj.cube, nullptr);
    // Deleting it gives the world its cubes back.
    Task_Delete(&water->obj.obj.task);
    EXPECT_EQ(world->floorHeight, nullptr);
    EXPECT_EQ(world->alwaysDrawn, nullptr);
}

TEST_F(FlatWaterTest, ParametersInOrderWithTheirRanges) {
    ParamList* list = ParamList_GetForType(FlatWater_GetTypeID());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 4);
    const char* names[] = {"Z Pos", "Distance", "Fog Amount", "Fog Color"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(list->entries[i].name, names[i]);
        EXPECT_EQ(list->entries[i].flags, 7);
    }
    EXPECT_EQ(list->entries[0].type, ParamType_GetReal64());
    ParamList* layers = ParamList_GetForType(FlatWaterLayer_GetTypeID());
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->count, 6);
    const char* layerNames[] = {"Texture File Name", "Scale", "X Speed", "Y Speed", "Alpha", "Color"};
    for (int i = 0; i < 6; i++) {
        EXPECT_STREQ(layers->entries[i].name, layerNames[i]);
    }
}

TEST_F(FlatWaterTest, ColoursAreClampedAndTheMeanLayerColourFollowsTheLayers) {
    FlatWater* water = Water();
    FlatWaterLayer* a = Layer(water);
    FlatWaterLayer* b = Layer(water);
    a->colour[0] = 2.0f;
    a->colour[1] = -1.0f;
    a->colour[2] = 0.5f;
    b->colour[0] = 0.0f;
    b->colour[1] = 1.0f;
    b->colour[2] = 0.25f;
    Update(&a->task);
    Update(&b->task);
    water->fogColour[0] = 1.5f;
    water->fogColour[1] = -0.5f;
    water->fogColour[2] = 0.25f;
    Update(&water->obj.obj.task);
    EXPECT_EQ(a->colour[0], 1.0f);
    EXPECT_EQ(a->colour[1], 0.0f);
    const float* mean = FlatWater_GetMeanColour();
    EXPECT_FLOAT_EQ(mean[0], 0.5f);
    EXPECT_FLOAT_EQ(mean[1], 0.5f);
    EXPECT_FLOAT_EQ(mean[2], 0.375f);
    EXPECT_EQ(water->fogColour[0], 1.0f);
    EXPECT_EQ(water->fogColour[1], 0.0f);
    EXPECT_EQ(water->fogColour[2], 0.25f);
    // Without layers the mean colour stays as it was.
    FlatWater* bare = Water();
    Update(&bare->obj.obj.task);
    EXPECT_FLOAT_EQ(FlatWater_GetMeanColour()[2], 0.375f);
}

TEST_F(FlatWaterTest, LayersScrollThroughTheirParentsRunAndWrapIntoZeroToOne) {
    FlatWater* water = Water();
    FlatWaterLayer* layer = Layer(water);
    layer->xSpeed = 0.3f;
    layer->ySpeed = -0.75f;
    const float u[] = {0.3f, 0.6f, 0.9f, 0.2f};
    const float v[] = {0.25f, 0.5f, 0.75f, 0.0f};
    for (int tick = 0; tick < 4; tick++) {
        Task_SendEventNoArg(&water->obj.obj.task, QTASK_EVENT_RUN);
        EXPECT_NEAR(layer->scrollU, u[tick], 1e-5) << tick;
        EXPECT_NEAR(layer->scrollV, v[tick], 1e-5) << tick;
    }
    // Whole units come off only until the offset is at most 1; a value
    // that is not a number starts again at 0 instead of looping.
    struct Case {
        float start, speed, expected;
    };
    for (const Case& c : {Case{0.5f, 0.5f, 1.0f}, Case{0.0f, 2.5f, 0.5f}, Case{0.0f, -1.0f, 0.0f},
                          Case{0.25f, -3.5f, 0.75f}, Case{0.0f, NAN, 0.0f}, Case{0.0f, INFINITY, 0.0f}}) {
        layer->scrollU = c.start;
        layer->xSpeed = c.speed;
        Task_SendEventNoArg(&layer->task, QTASK_EVENT_RUN);
        EXPECT_NEAR(layer->scrollU, c.expected, 1e-6) << c.start << " + " << c.speed;
    }
}

TEST_F(FlatWaterTest, TextureNamesLeavingTheGameFolderAreRefusedAndMissingOnesKeepTheirNames) {
    FlatWater* water = Water();
    FlatWaterLayer* layer = Layer(water);
    struct Case {
        const char* name;
        int refused, notFound;
    };
    for (const Case& c : {Case{"../secret.tex", 1, 0}, Case{"textures/../../x.tex", 1, 0}, Case{"/etc/passwd", 1, 0},
                          Case{"\\share\\x.tex", 1, 0}, Case{"C:water.tex", 1, 0}, Case{"MISSION:water.tex", 1, 0},
                          Case{"textures/missing_sea.tex", 0, 1}, Case{"File not found", 0, 1}, Case{"", 0, 0}}) {
        reports().warnings.clear();
        std::snprintf(layer->fileName, sizeof(layer->fileName), "%s", c.name);
        Update(&layer->task);
        EXPECT_STREQ(layer->fileName, c.name);
        EXPECT_EQ(layer->refused, c.refused) << c.name;
        EXPECT_EQ(layer->notFound, c.notFound) << c.name;
        EXPECT_EQ(layer->textureLoaded, 0);
        EXPECT_EQ(reports().warnings.size(), size_t(c.refused || c.notFound)) << c.name;
    }
    // The same name again is not looked up again.
    std::snprintf(layer->fileName, sizeof(layer->fileName), "%s", "sea.tex");
    Update(&layer->task);
    reports().warnings.clear();
    Update(&layer->task);
    EXPECT_TRUE(reports().warnings.empty());
    EXPECT_STREQ(layer->loadedName, "LOCAL:sea.tex");
}

TEST_F(FlatWaterTest, NothingIsDrawnNearThePlaneOrWithoutALayer) {
    FlatWater* water = Water();
    water->zPos = 0.0;
    Camera(0, 0, 0.05 * 4096);   // 0.05 m above
    Draw(water);
    EXPECT_TRUE(flatwater_strips.empty());
    // No layer: no strip, not even the fog.
    Camera(0, 0, 2 * 4096);
    Draw(water);
    EXPECT_TRUE(flatwater_strips.empty());
    Layer(water);
    Camera(0, 0, 0.05 * 4096);
    Draw(water);
    EXPECT_TRUE(flatwater_strips.empty());
    Camera(0, 0, -0.05 * 4096);
    Draw(water);
    EXPECT_TRUE(flatwater_strips.empty());
}

// The depth of the plane point seen through screen row y for a level view
// from `above` world units over it: the ray (1, -cx, -cy) meets it at depth above / cy.
float LevelViewDepth(float y, float above) {
    const float cy = (y - kHeight / 2) / kFocal;
    const float depth = above / cy;
    return depth > FLATWATER_MIN_DEPTH ? depth : FLATWATER_MIN_DEPTH;
}

TEST_F(FlatWaterTest, ALayerAndTheFogCoverTheScreenBelowTheFarLine) {
    FlatWater* water = Water();
    water->zPos = 0.0;
    water->distance = 1000.0f;
    water->fogColour[0] = 0.5f;
    FlatWaterLayer* layer = Layer(water);
    layer->alpha = 0.75f;
    layer->colour[1] = 0.5f;
    layer->scale = 0.001f;
    layer->scrollU = 0.25f;
    const float above = 2 * 4096;
    const float haze = 0.05f;
    Render_SetGlobalLight(0.0f, 0.0f, 0.0f, haze);
    Camera(1000.5, -250.25, above);
    Draw(water);
    ASSERT_EQ(flatwater_strips.size(), 2u);
    const FlatWaterStrip& strip = flatwater_strips[0];
    const FlatWaterStrip& fog = flatwater_strips[1];
    EXPECT_EQ(strip.strip.kind, QVERTEX_STRIP_QUADS);
    EXPECT_EQ(strip.strip.flags, 0x51420000u);
    EXPECT_EQ(strip.strip.queue, -1);
    EXPECT_EQ(strip.texture, nullptr);   // no texture loaded
    EXPECT_EQ(fog.strip.flags, 0x51400000u);
    EXPECT_EQ(fog.texture, nullptr);
    ASSERT_GT(strip.vertices.size(), 2u);
    ASSERT_EQ(strip.vertices.size(), fog.vertices.size());
    ASSERT_EQ(strip.vertices.size() % 2, 0u);
    // The far line: D ahead and `above` below, just under the horizon.
    const float farY = kHeight / 2 + kFocal * above / (1000.0f * 4096.0f);
    // Pairs from the far line down to the bottom edge, left edge to right edge.
    const size_t n = strip.vertices.size();
    EXPECT_NEAR(strip.vertices[0].y, farY, 1e-3);
    EXPECT_NEAR(strip.vertices[n - 1].y, kHeight, 1e-3);
    for (size_t i = 0; i < n; i += 2) {
        const QVertex& l = strip.vertices[i];
        const QVertex& r = strip.vertices[i + 1];
        EXPECT_NEAR(l.x, 0.0f, 1e-3) << i;
        EXPECT_NEAR(r.x, kWidth, 1e-3) << i;
        EXPECT_FLOAT_EQ(l.y, r.y) << i;
        if (i > 0) {
            EXPECT_GT(l.y, strip.vertices[i - 2].y) << i;
        }
    }
    // The camera's place on the texture, from the float Scale.
    const double scale = static_cast<double>(0.001f);
    const double u0 = (1000.5 + 1073741824.0) * scale, v0 = (-250.25 + 1073741824.0) * scale;
    for (size_t i = 0; i < n; i++) {
        const QVertex& p = strip.vertices[i];
        const float depth = LevelViewDepth(p.y, above);
        EXPECT_NEAR(p.depth, depth, depth * 1e-4) << i;
        // The plane point is `depth` ahead (x) and (x - cx) / f x depth to the right (-y).
        const float side = -(p.x - kWidth / 2) / kFocal * depth;
        EXPECT_NEAR(p.u, depth * 0.001f + float(u0 - std::floor(u0)) + 0.25f, 2e-3f * (1.0f + depth * 0.001f)) << i;
        EXPECT_NEAR(p.v, side * 0.001f + float(v0 - std::floor(v0)), 2e-3f * (1.0f + depth * 0.001f)) << i;
        EXPECT_EQ(p.alpha, 0.75f);
        EXPECT_EQ(p.red, 1.0f);
        EXPECT_EQ(p.green, 0.5f);
        const QVertex& f = fog.vertices[i];
        EXPECT_EQ(f.x, p.x);
        EXPECT_EQ(f.y, p.y);
        EXPECT_EQ(f.depth, p.depth);
        EXPECT_EQ(f.u, 0.0f);
        EXPECT_EQ(f.v, 0.0f);
        EXPECT_EQ(f.red, 0.5f);
        EXPECT_EQ(f.green, 0.0f);
        EXPECT_FLOAT_EQ(f.alpha, FlatWater_FogAlpha(p.depth, haze)) << i;
    }
    // Far points fog over, near ones do not.
    EXPECT_EQ(fog.vertices[0].alpha, 1.0f);
    EXPECT_EQ(fog.vertices[n - 1].alpha, 0.0f);
}

TEST_F(FlatWaterTest, FogAlphaGrowsWithTheLogOfTheDepth) {
    struct Case {
        float depth, haze, expected;
    };
    // log2 in eighths: 2^16 gives 128, 2^17 gives 136.
    for (const Case& c : {Case{65536.0f, 1.0f, 0.0f}, Case{131072.0f, 0.01f, 6 * 0.01f * 7.8125f},
                          Case{131072.0f, 1.0f, 1.0f}, Case{4096.0f, 1.0f, 0.0f}, Case{1e12f, 0.0f, 0.0f}}) {
        EXPECT_NEAR(FlatWater_FogAlpha(c.depth, c.haze), c.expected, 1e-6) << c.depth << " " << c.haze;
    }
}

TEST_F(FlatWaterTest, SeenFromBelowThePlaneFillsTheScreenAboveTheFarLine) {
    FlatWater* water = Water();
    water->zPos = 0.0;
    water->distance = 1000.0f;
    Layer(water);
    Camera(0, 0, -2 * 4096);
    Draw(water);
    ASSERT_EQ(flatwater_strips.size(), 2u);
    const std::vector<QVertex>& points = flatwater_strips[0].vertices;
    const float farY = kHeight / 2 - kFocal * 2 * 4096 / (1000.0f * 4096.0f);
    EXPECT_NEAR(points.front().y, farY, 1e-3);
    EXPECT_NEAR(points.back().y, 0.0f, 1e-3);
    for (const QVertex& p : points) {
        EXPECT_LE(p.y, farY + 1e-3f);
        EXPECT_GE(p.depth, FLATWATER_MIN_DEPTH);
    }
}

TEST_F(FlatWaterTest, LookingDownTheWholeScreenIsWaterAndLookingUpNoneOfIt) {
    FlatWater* water = Water();
    water->zPos = 0.0;
    water->distance = 1000.0f;
    Layer(water);
    Camera(0, 0, 2 * 4096, 1.2f);
    Draw(water);
    ASSERT_EQ(flatwater_strips.size(), 2u);
    const std::vector<QVertex>& points = flatwater_strips[0].vertices;
    EXPECT_NEAR(points.front().y, 0.0f, 1e-3);
    EXPECT_NEAR(points.back().y, kHeight, 1e-3);
    flatwater_strips.clear();
    Camera(0, 0, 2 * 4096, -1.2f);
    Draw(water);
    EXPECT_TRUE(flatwater_strips.empty());
}

// Drawn by the Direct3D mode: the layer's colour below the far line, the
// fog over its far part, the sky above.
class FlatWaterScene : public DisplayTest {
protected:
    static constexpr int kSize = 64;
    Viewport viewport{};
    CubeWorld* sceneWorld = nullptr;
    FlatWater* water = nullptr;
    void SetUp() override {
        DisplayTest::SetUp();
        // The object layer, the parameters, the level ids and the engine's types.
        tv::Engine_Start(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        SetDirect3DMode(kSize, kSize);
        ASSERT_NE(Direct3D.device, nullptr);
        sceneWorld = CubeWorld_Create(64);
        Game_SetCurrentWorld(sceneWorld);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, kSize, kSize};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        water = reinterpret_cast<FlatWater*>(Task_Create(FlatWater_GetTypeID(), nullptr, nullptr));
    }
    void TearDown() override {
        if (water != nullptr) {
            Task_Delete(&water->obj.obj.task);
        }
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        Game_SetCurrentWorld(nullptr);
        CubeWorld_Free(sceneWorld);
        tv::Engine_Stop(tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES);
        DisplayTest::TearDown();
    }
    // A camera `above` world units over the origin looking along +x, level.
    std::vector<uint32_t> Draw(double above) {
        Matrix33 identity;
        Matrix_SetIdentity(&identity);
        const Vec3d position{0, 0, above};
        TransContext context{};
        TransContext_Setup(&context, &identity, &position, 1.0f);
        const float rows[9] = {0, -1, 0, 0, 0, -1, 1, 0, 0};
        std::memcpy(context.rotation, rows, sizeof(rows));
        TransContext_SetActive(&context);
        Display_SetClearColour(0, 0, 255);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
        Task_SendEvent(&water->obj.obj.task, QTASK_EVENT_ENTER, nullptr);
        return PresentAndSnapshot(kSize, kSize);
    }
};

TEST_F(FlatWaterScene, TheLayerFillsTheViewBelowTheHorizonUnderItsFog) {
    water->zPos = 0.0;
    water->distance = 1000.0f;
    water->fogColour[1] = 1.0f;
    FlatWaterLayer* layer =
        reinterpret_cast<FlatWaterLayer*>(Task_Create(FlatWaterLayer_GetTypeID(), &water->obj.obj.task, nullptr));
    layer->colour[1] = layer->colour[2] = 0.0f;
    Render_SetGlobalLight(0.0f, 0.0f, 0.0f, 0.05f);
    const std::vector<uint32_t> frame = Draw(2 * 4096);
    auto at = [&](int x, int y) { return frame[size_t(y) * kSize + size_t(x)]; };
    for (int x : {1, 32, 62}) {
        EXPECT_EQ(at(x, 10), 0x0000FFu) << x;   // sky
        EXPECT_EQ(at(x, 62), 0xFF0000u) << x;   // near water: the layer's red, no fog
        EXPECT_EQ(at(x, 33), 0x00FF00u) << x;   // far water: all fog
    }
    // Nothing at all 0.05 m above the plane.
    const std::vector<uint32_t> near = Draw(0.05 * 4096);
    EXPECT_EQ(near[size_t(62) * kSize + 32], 0x0000FFu);
}

}  // namespace
