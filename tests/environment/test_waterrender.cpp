// The water renderer: the mesh without a device (the camera's side, the
// view rejection, the half-metre floor and the capacity), the detail level
// against the device's cube-texture support, and drawn bodies probed pixel
// by pixel at both levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../render/gfx_test.h"
#include "core/app.h"
#include "engine_test.h"
#include "environment/globallight.h"
#include "environment/water.h"
#include "environment/waterrender.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/envmap.h"
#include "render/palette.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "temp_dir.h"
#include "terrain_test.h"
#include "tool_run.h"

namespace {

// The surface the tests draw: a still plane at the body's level whose
// normal and see-through factor the test chooses.
float waterrender_testNormal[3] = {0.0f, 0.0f, 1.0f};
float waterrender_testSeeThrough = 0.0f;
void WaterRenderTest_Surface(float x, float y, float z, float viewDepth, WaterSurfaceSample* out) {
    out->depth = 0.0f - z;
    out->seeThrough = waterrender_testSeeThrough;
    for (int k = 0; k < 3; k++) out->normal[k] = waterrender_testNormal[k];
}

// Looking straight down: right +x, down -y, forward -z; a right angle of view.
WaterRenderView WaterRenderTest_LookDown() {
    WaterRenderView view{};
    const float rows[9] = {1, 0, 0, 0, -1, 0, 0, 0, -1};
    std::copy(rows, rows + 9, view.rotation);
    view.tangentX = view.tangentY = 1.0f;
    view.nearDistance = 409.6f;
    return view;
}

// A body of `halfMetres` half side whose centre lies `height` metres below
// the camera (negative: above it), offset sideways by `side` metres.
WaterDrawRequest WaterRenderTest_Request(float halfMetres, float height, float detail, float side = 0.0f) {
    WaterDrawRequest q{};
    q.surface = WaterRenderTest_Surface;
    q.relativePosition[0] = side * 4096.0f;
    q.relativePosition[1] = 0.0f;
    q.relativePosition[2] = -height * 4096.0f;
    q.halfSide = halfMetres * 4096.0f;
    q.detail = detail;
    q.alpha = 0.5f;
    q.uvFactor = 1.0f / 4096.0f;
    q.envScale = 0.5f;
    return q;
}

class WaterRenderMesh : public ::testing::Test {
protected:
    void SetUp() override {
        waterrender_testNormal[0] = waterrender_testNormal[1] = 0.0f;
        waterrender_testNormal[2] = 1.0f;
        waterrender_testSeeThrough = 0.0f;
    }
    void Build(const WaterDrawRequest& q) {
        const WaterRenderView view = WaterRenderTest_LookDown();
        WaterRender_BuildMesh(&q, &view, indices.data());
    }
    const float* Vertex(int i) { return WaterRender_GetVertices() + WATERRENDER_VERTEX_FLOATS * i; }
    static float Squared(const float* a, const float* b) {
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
    // Every index names a written vertex and the list is whole triangles.
    void ExpectWellFormed() {
        const WaterRenderStats* s = WaterRender_GetStats();
        EXPECT_LE(s->vertices, WATERRENDER_MAX_VERTICES);
        EXPECT_LE(s->indices, WATERRENDER_MAX_INDICES);
        EXPECT_EQ(s->indices % 3, 0);
        for (int i = 0; i < s->indices; i++) ASSERT_LT(indices[i], s->vertices) << "index " << i;
    }
    std::vector<uint16_t> indices = std::vector<uint16_t>(WATERRENDER_MAX_INDICES);
};

TEST_F(WaterRenderMesh, TheCameraSideTurnsTheNormals) {
    struct Case {
        float height;  // metres of the camera above the body
        int side;
    } cases[] = {{20.0f, 1}, {-20.0f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Build(WaterRenderTest_Request(10.0f, c.height, 0.2f));
        const WaterRenderStats* s = WaterRender_GetStats();
        EXPECT_EQ(s->side, c.side);
        for (int i = 0; i < s->vertices; i++) ASSERT_FLOAT_EQ(Vertex(i)[5], float(c.side)) << "vertex " << i;
    }
}

TEST_F(WaterRenderMesh, ASquareWhollyOutsideTheViewDrawsNothing) {
    // 10 m half side, 200 m to the right of a camera 20 m up: past every edge of the view.
    Build(WaterRenderTest_Request(10.0f, 20.0f, 0.2f, 200.0f));
    EXPECT_EQ(WaterRender_GetStats()->indices, 0);
    EXPECT_EQ(WaterRender_GetStats()->vertices, 4) << "the corners only: nothing was refined";
    // The same body under the camera is drawn.
    Build(WaterRenderTest_Request(10.0f, 20.0f, 0.2f));
    EXPECT_GT(WaterRender_GetStats()->indices, 0);
}

TEST_F(WaterRenderMesh, DetailZeroSplitsEveryVisibleEdgeDownToHalfAMetre) {
    // 4 m square seen whole from 10 m: every drawn edge ends up at 2048 units or less.
    Build(WaterRenderTest_Request(2.0f, 10.0f, 0.0f));
    ExpectWellFormed();
    const WaterRenderStats* s = WaterRender_GetStats();
    EXPECT_EQ(s->stoppedSplits, 0);
    // Two triangles of 16384-unit legs quarter three times to legs of 2048,
    // whose 2896-unit hypotenuses split once more: 2 x 4 x 4 x 4 x 2 triangles.
    EXPECT_EQ(s->indices, 256 * 3);
    for (int t = 0; t < s->indices; t += 3) {
        for (int e = 0; e < 3; e++) {
            const float l2 = Squared(Vertex(indices[t + e]), Vertex(indices[t + (e + 1) % 3]));
            EXPECT_LE(l2, WATERRENDER_MIN_SPLIT_SQUARED) << "triangle " << t / 3;
        }
    }
}

TEST_F(WaterRenderMesh, ARefinementPastTheCapacityStopsSplitting) {
    struct Case {
        float halfMetres, height, detail;
    } cases[] = {
        {50.0f, 60.0f, 0.0f},       // "Detail" 0 over a 100 m square seen whole: 80000 triangles wanted
        {300.0f, 400.0f, 0.001f},  // fine detail over a 600 m square seen whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfMetres);
        Build(WaterRenderTest_Request(c.halfMetres, c.height, c.detail));
        ExpectWellFormed();
        const WaterRenderStats* s = WaterRender_GetStats();
        EXPECT_GT(s->stoppedSplits, 0);
        // Filled to one of the two limits, within a split's worth.
        EXPECT_TRUE(s->vertices > WATERRENDER_MAX_VERTICES - 3 || s->indices > WATERRENDER_MAX_INDICES - 12)
            << s->vertices << " vertices " << s->indices << " indices";
    }
}

TEST_F(WaterRenderMesh, TheMorphWeightBlendsAMidpointTowardItsEdge) {
    // A tilted normal at every evaluation: corners keep it whole, while a
    // midpoint with a weight below 1 lies between its own and its ends'
    // normals, so every normal keeps its length no longer than 1.
    waterrender_testNormal[0] = 0.6f;
    waterrender_testNormal[2] = 0.8f;
    Build(WaterRenderTest_Request(50.0f, 30.0f, 0.3f));
    ExpectWellFormed();
    const WaterRenderStats* s = WaterRender_GetStats();
    for (int i = 0; i < s->vertices; i++) {
        const float* v = Vertex(i);
        EXPECT_NEAR(v[3], 0.6f, 1e-5f);
        EXPECT_NEAR(v[5], 0.8f, 1e-5f);
        EXPECT_NEAR(v[2], -30.0f * 4096.0f, 1e-2f) << "a still surface at the body's level";
    }
}

// --- Drawn -----------------------------------------------------------------------------------

constexpr int WR_SIZE = 64;
constexpr uint32_t WR_BACKGROUND = 0x406080;

class WaterRenderDraw : public TerrainFixture {
protected:
    void SetUp() override {
        TerrainFixture::SetUp();
        waterrender_testNormal[0] = waterrender_testNormal[1] = 0.0f;
        waterrender_testNormal[2] = 1.0f;
        waterrender_testSeeThrough = 0.0f;
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        TerrainTest_OpenDisplay(WR_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        WaterRender_SetDetail(0);
        Environment_Fog.enabled = 0;
        TransContext* active = TransContext_GetActive();
        savedContext = *active;
        const WaterRenderView view = WaterRenderTest_LookDown();
        std::copy(view.rotation, view.rotation + 9, active->rotation);
        active->horizontalTangent = active->verticalTangent = 1.0f;
    }
    void TearDown() override {
        *TransContext_GetActive() = savedContext;
        WaterRender_SetDetail(0);
        Free(&base);
        Free(&reflection);
        if (cube != nullptr) Plat_GfxTextureRelease(cube);
        TerrainTest_CloseDisplay();
        TerrainFixture::TearDown();
    }
    static void Colour(Texture* texture, uint32_t rgb) {
        std::vector<uint32_t> pixels(16, 0xFF000000u | rgb);
        Texture_Create(texture, nullptr, 16, 4, 4, TEXFMT_A8R8G8B8, 0, 0, pixels.data());
    }
    static void Free(Texture* texture) {
        if (texture->bindTexture != nullptr || texture->deviceTexture != nullptr) Texture_DeAlloc(texture);
    }
    // A cube map of one colour on every face.
    void OneColourCube(uint32_t rgb) {
        ASSERT_EQ(Plat_GfxDeviceCreateCubeTexture(Direct3D.device, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube),
                  GFX_OK);
        std::vector<uint32_t> pixels(16, 0xFF000000u | rgb);
        for (uint32_t face = 0; face < GFX_CUBE_FACES; face++) {
            PlatGfxSurface* surface = nullptr;
            ASSERT_EQ(Plat_GfxCubeTextureGetCubeMapSurface(cube, face, 0, &surface), GFX_OK);
            ASSERT_EQ(Plat_GfxSurfaceLoadPixels(surface, pixels.data(), 16, 4, 4), GFX_OK);
            Plat_GfxSurfaceRelease(surface);
        }
        map = Envmap{};
        map.texture = cube;
        map.type = ENVMAP_CUBE;
        map.rendered = 1;
    }
    // One frame of the request seen from straight above (or below with
    // `up`), read back as 0xRRGGBB.
    std::vector<uint32_t> Frame(WaterDrawRequest* q, int* drawn, bool up = false) {
        TransContext* active = TransContext_GetActive();
        active->rotation[4] = up ? 1.0f : -1.0f;
        active->rotation[8] = up ? 1.0f : -1.0f;
        Display_SetClearColour((WR_BACKGROUND >> 16) & 0xFF, (WR_BACKGROUND >> 8) & 0xFF, WR_BACKGROUND & 0xFF);
        Display_SwapBuffers();
        Display_Clear();
        GfxViewport viewport{0, 0, WR_SIZE, WR_SIZE, 0.0f, 1.0f};
        Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
        GfxMatrix view{}, projection{};
        view.m[0][0] = 1.0f;
        view.m[1][1] = up ? -1.0f : 1.0f;
        view.m[2][2] = up ? 1.0f : -1.0f;
        view.m[3][3] = 1.0f;
        const float nearPlane = 0.4096f, farPlane = 100000.0f, f = farPlane / (farPlane - nearPlane);
        projection.m[0][0] = 1.0f;
        projection.m[1][1] = 1.0f;
        projection.m[2][2] = f;
        projection.m[2][3] = 1.0f;
        projection.m[3][2] = -f * nearPlane;
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_VIEW, &view);
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
        Plat_GfxDeviceSetRenderState(Direct3D.device, D3DRS_AMBIENT, ambient);
        q->envmap = &map;
        q->textures[0] = base.bindTexture != nullptr ? &base : nullptr;
        q->textures[1] = reflection.bindTexture != nullptr ? &reflection : nullptr;
        *drawn = WaterRender_Draw(q);
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(size_t(WR_SIZE) * WR_SIZE * 3);
        Display_Snapshot(bgr.data());
        std::vector<uint32_t> out(size_t(WR_SIZE) * WR_SIZE);
        for (size_t i = 0; i < out.size(); i++) {
            out[i] = (uint32_t(bgr[3 * i + 2]) << 16) | (uint32_t(bgr[3 * i + 1]) << 8) | bgr[3 * i];
        }
        return out;
    }
    static int Channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }
    uint32_t Centre(const std::vector<uint32_t>& pixels) { return pixels[WR_SIZE / 2 * WR_SIZE + WR_SIZE / 2]; }

    TransContext savedContext{};
    Texture base{};
    Texture reflection{};
    PlatGfxTexture* cube = nullptr;
    Envmap map{};
    uint32_t ambient = 0xFFFFFFFFu;
};

// Level 0: the lit base texture plus the reflection texture, blended over
// what lies below by the view cosine plus "Alpha" (0.5 looking straight down).
TEST_F(WaterRenderDraw, LevelZeroBlendsItsTwoTexturesOverTheGround) {
    const uint32_t A = 0x4080A0, B = 0x201008;
    Colour(&base, A);
    Colour(&reflection, B);
    WaterDrawRequest q = WaterRenderTest_Request(60.0f, 100.0f, 0.2f);
    int drawn = 0;
    const std::vector<uint32_t> pixels = Frame(&q, &drawn);
    ASSERT_EQ(drawn, 1);
    for (int shift : {16, 8, 0}) {
        const float water = std::min(255, Channel(A, shift) + Channel(B, shift));
        const float want = 0.5f * water + 0.5f * Channel(WR_BACKGROUND, shift);
        EXPECT_NEAR(Channel(Centre(pixels), shift), want, 5.0f) << std::hex << Centre(pixels);
    }
    // Beyond the square (60 m of the 100 m half view) the ground shows unchanged.
    EXPECT_EQ(pixels[WR_SIZE / 2 * WR_SIZE + 1], WR_BACKGROUND);
    EXPECT_EQ(WaterRender_GetCullMode(), uint32_t(D3DCULL_CW));
}

// Level 1 with a one-colour cube map: F x colour over the ground weighted by
// (1 - F) x see-through, F the Schlick term of the view cosine (0.2 here).
TEST_F(WaterRenderDraw, LevelOneDrawsTheFresnelWeightedCubeColour) {
    ASSERT_EQ(WaterRender_SetDetail(1), 1);
    ASSERT_EQ(WaterRender_GetDetail(), 1);
    const uint32_t K = 0xFFC080;
    OneColourCube(K);
    ambient = 0;
    waterrender_testNormal[0] = std::sqrt(1.0f - 0.04f);
    waterrender_testNormal[2] = 0.2f;
    waterrender_testSeeThrough = 0.5f;
    WaterDrawRequest q = WaterRenderTest_Request(60.0f, 100.0f, 0.2f);
    int drawn = 0;
    const std::vector<uint32_t> pixels = Frame(&q, &drawn);
    ASSERT_EQ(drawn, 1);
    auto schlick = [](float c) { return 0.020367199f + 0.97963279f * std::pow(1.0f - c, 5.0f); };
    // Around the centre the eye ray is within 0.05 rad of straight up: the cosine stays in 0.2 +- 0.05.
    const float lowF = schlick(0.25f), highF = schlick(0.15f);
    for (int shift : {16, 8, 0}) {
        const float k = Channel(K, shift), g = Channel(WR_BACKGROUND, shift);
        const float lo = lowF * k + (1.0f - highF) * 0.5f * g, hi = highF * k + (1.0f - lowF) * 0.5f * g;
        const int got = Channel(Centre(pixels), shift);
        EXPECT_GE(got, int(lo) - 2) << std::hex << Centre(pixels);
        EXPECT_LE(got, int(hi) + 2) << std::hex << Centre(pixels);
    }
}

TEST_F(WaterRenderDraw, LevelOneWithoutAValidMapDrawsNothing) {
    ASSERT_EQ(WaterRender_SetDetail(1), 1);
    WaterDrawRequest q = WaterRenderTest_Request(60.0f, 100.0f, 0.2f);
    int drawn = 0;
    const std::vector<uint32_t> pixels = Frame(&q, &drawn);  // the map record is empty
    EXPECT_EQ(drawn, 0);
    EXPECT_EQ(Centre(pixels), WR_BACKGROUND);
    // A cube map that was released is not valid either.
    OneColourCube(0xFFFFFF);
    map.rendered = 0;
    EXPECT_EQ(Centre(Frame(&q, &drawn)), WR_BACKGROUND);
    EXPECT_EQ(drawn, 0);
}

TEST_F(WaterRenderDraw, ACameraUnderTheWaterCullsCounterClockwise) {
    Colour(&base, 0x808080);
    WaterDrawRequest q = WaterRenderTest_Request(60.0f, -20.0f, 0.2f);
    int drawn = 0;
    const std::vector<uint32_t> pixels = Frame(&q, &drawn, true);
    ASSERT_EQ(drawn, 1);
    ASSERT_EQ(WaterRender_GetStats()->side, -1);
    EXPECT_NE(Centre(pixels), WR_BACKGROUND) << "the surface seen from below is not culled";
    EXPECT_EQ(WaterRender_GetCullMode(), uint32_t(D3DCULL_CCW));
    uint32_t cull = 0;
    Plat_GfxDeviceGetRenderState(Direct3D.device, D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, uint32_t(D3DCULL_CCW));
}

// The highest level follows the device's cube-texture bit.
TEST_F(WaterRenderDraw, TheDetailLevelIsHeldToWhatTheDeviceSupports) {
    struct Case {
        bool cubes;
        int32_t asked, returned, stored;
    } cases[] = {{false, 1, 0, 0}, {true, 1, 1, 1}, {true, 3, 1, 1}, {true, -1, 1, 0}, {false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        GfxCaps caps{};
        Plat_GfxDeviceGetCaps(Direct3D.device, &caps);
        if (!c.cubes) caps.textureCaps &= ~D3DPTEXTURECAPS_CUBEMAP;
        Plat_GfxGetTestHooks()->overrideCaps = 1;
        Plat_GfxGetTestHooks()->caps = caps;
        EXPECT_EQ(WaterRender_SetDetail(c.asked), c.returned);
        EXPECT_EQ(WaterRender_GetDetail(), c.stored);
        EXPECT_EQ(WaterRender_GetMaxDetail(), c.returned);
        EXPECT_EQ(WaterRender_GetDetail(), c.stored) << "asking for the highest keeps the level";
        Plat_GfxGetTestHooks()->overrideCaps = 0;
    }
}

// The world tool takes the level for its shots and refuses any other.
class WaterRenderTool : public TempDirTest {};

TEST_F(WaterRenderTool, TheWorldToolTakesTheWaterDetailForItsShots) {
    std::filesystem::create_directories("levels");
    std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/terrain", "levels/terrain",
                          std::filesystem::copy_options::recursive);
    tv::WriteWholeFile("material/material.qsc",
                       tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    tv::ToolRun run = tv::RunTool(
        "world levels/terrain/objects.qsc --mission levels/terrain --water-detail 1 --display 32,32 "
        "--shot a.tga,0,0,3276800,0,3.14159265,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("water-detail 1\n"), std::string::npos) << run.out;
    for (const char* bad : {"2", "-1", "one", "0.5"}) {
        tv::ToolRun refused = tv::RunTool(std::string("world levels/terrain/objects.qsc --water-detail ") + bad);
        EXPECT_EQ(refused.status, 2) << bad;
        EXPECT_NE(refused.err.find("water detail level"), std::string::npos) << refused.err;
    }
}

}  // namespace
