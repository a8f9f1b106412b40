// The terrain renderer: the LOD factor, the mesh's counters without a device
// (split limits, batches, the full tables), and drawn terrains probed pixel
// by pixel: material layers, their blend, the lightmap pass, a discard hole,
// a lost and restored device, and the fatal errors of its set-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../render/gfx_test.h"
#include "core/app.h"
#include "engine_test.h"
#include "environment/discard.h"
#include "environment/terrainrender.h"
#include "menus/gfxoptions.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/rendermode.h"
#include "render/palette.h"
#include "render/texture.h"
#include "script/debugconsole.h"
#include "temp_dir.h"
#include "terrain_test.h"
#include "tool_run.h"

namespace {

TEST(TerrainRenderLod, FactorFollowsDetailOptionAndZoom) {
    struct Case {
        float detail, option, zoom, expected;
    } cases[] = {
        {0.2f, 0.5f, 1.0f, 0.2f},
        {0.7f, 0.5f, 1.0f, 0.7f},
        {0.2f, 0.0f, 1.0f, 0.5f},
        {0.9f, 0.0f, 1.0f, 0.5f},
        {0.2f, 1.0f, 1.0f, 0.15f},
        {0.6f, 1.0f, 1.0f, 0.15f},
        {0.2f, 0.5f, 2.0f, 0.2f * std::pow(2.0f, 0.4f)},
        {0.2f, 0.0f, 0.5f, 0.5f * std::pow(0.5f, 0.4f)},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TerrainRender_LodFactor(c.detail, c.option, c.zoom), c.expected, 1e-5)
            << "D " << c.detail << " g " << c.option << " z " << c.zoom;
    }
}

// A terrain of one or more maps, its request filled as the Enter fills it
// and the camera put straight above a point looking down.
class TerrainRenderFixture : public TerrainFixture {
protected:
    Terrain* terrain = nullptr;
    TerrainDrawRequest request{};

    void SetUp() override {
        TerrainFixture::SetUp();
        GfxOptions_SetTerrainDetailLevel(0.5f);
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        TerrainFixture::TearDown();
    }
    // A terrain of `metres` square with one n x n map over it, "Detail" as given.
    TerrainMap* Build(int32_t n, float metres, float detail) {
        terrain = NewTerrain(0, 0, 0, metres, metres);
        terrain->detail = detail;
        terrain->adaption = 0.0f;
        TerrainMap* map = NewMap(terrain, n, n, 0, 0, metres, metres);
        Terrain_BuildCoverage(terrain);
        Terrain_BuildPyramids(terrain);
        return map;
    }
    TerrainMaterial* Material(int32_t id) {
        TerrainMaterial* m = reinterpret_cast<TerrainMaterial*>(Task_Create(TerrainMaterial_Type, TaskOf(terrain), nullptr));
        m->id = id;
        Update(&m->task);
        return m;
    }
    // The request with the camera at (x, y, height) above the terrain's base.
    bool Fill(double x, double y, double height) {
        if (!TerrainRender_FillRequest(terrain, &request)) return false;
        request.position[0] = float(terrain->position.x - x);
        request.position[1] = float(terrain->position.y - y);
        request.position[2] = float(terrain->position.z - height);
        return true;
    }
    // Looking straight down with a right angle of view (tangent 1), as device transforms.
    static void LookDown(GfxMatrix* view, GfxMatrix* projection) {
        *view = GfxMatrix{};
        view->m[0][0] = 1.0f;
        view->m[1][1] = 1.0f;
        view->m[2][2] = -1.0f;
        view->m[3][3] = 1.0f;
        const float nearPlane = 0.4096f, farPlane = 100000.0f, q = farPlane / (farPlane - nearPlane);
        *projection = GfxMatrix{};
        projection->m[0][0] = 1.0f;
        projection->m[1][1] = 1.0f;
        projection->m[2][2] = q;
        projection->m[2][3] = 1.0f;
        projection->m[3][2] = -q * nearPlane;
    }
    // The mesh alone for the request, seen as LookDown sees it.
    void BuildMesh() {
        GfxMatrix view, projection;
        LookDown(&view, &projection);
        float m[4][4];
        TerrainRender_MakeTransform(request.position, &view, &projection, m);
        TerrainRender_BuildMesh(&request, &m[0][0]);
    }
    static void Bumps(Terrain* t, TerrainMap* map, float amplitude) {
        Fill(t, map, [&](int i, int j) { return amplitude * std::sin(i * 0.7f) * std::cos(j * 0.45f); });
    }
    using TerrainFixture::Fill;
};

class TerrainRenderMesh : public TerrainRenderFixture {};

TEST_F(TerrainRenderMesh, EdgesOfHalfAMetreOrLessAreNeverSplit) {
    // 64 samples over 10 m: cells of 640 units, far below the limit of 2048.
    TerrainMap* map = Build(64, 10.0f, 0.001f);
    Bumps(terrain, map, 2000.0f);
    Material(0);
    ASSERT_TRUE(Fill(0, 0, 8192));
    BuildMesh();
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_GT(s->vertices, 4) << "the long edges above the limit split";
    EXPECT_GT(s->shortestSplitLength2, TERRAINRENDER_MIN_SPLIT_LENGTH2);
    // However fine the option asks, nothing gets below the limit.
    GfxOptions_SetTerrainDetailLevel(1.0f);
    terrain->detail = 0.0f;
    ASSERT_TRUE(Fill(0, 0, 100));
    BuildMesh();
    EXPECT_GT(TerrainRender_GetStats()->shortestSplitLength2, TERRAINRENDER_MIN_SPLIT_LENGTH2);
}

TEST_F(TerrainRenderMesh, LightmapBatchesOnlyWhileTheLightmapsAreValid) {
    TerrainMap* map = Build(32, 100.0f, 0.05f);
    Bumps(terrain, map, 4000.0f);
    Material(0);
    for (uint8_t invalid : {uint8_t(1), uint8_t(0)}) {
        terrain->lightmapsInvalid = invalid;
        ASSERT_TRUE(Fill(0, 0, 100000));
        BuildMesh();
        const TerrainRenderStats* s = TerrainRender_GetStats();
        EXPECT_GT(s->batchesByKind[TERRAINRENDER_KIND_FIRST], 0);
        if (invalid) {
            EXPECT_EQ(s->batchesByKind[TERRAINRENDER_KIND_LIGHTMAP], 0);
        } else {
            EXPECT_GT(s->batchesByKind[TERRAINRENDER_KIND_LIGHTMAP], 0);
        }
    }
}

TEST_F(TerrainRenderMesh, AFirstMapWithoutHeightsDrawsNothing) {
    TerrainMap* map = Build(16, 100.0f, 0.2f);
    Material(0);
    ASSERT_TRUE(Fill(0, 0, 100000));
    TerrainMap_FreeGrids(map);
    EXPECT_FALSE(TerrainRender_FillRequest(terrain, &request));
    BuildMesh();
    EXPECT_EQ(TerrainRender_GetStats()->vertices, 0);
    EXPECT_EQ(TerrainRender_GetStats()->batches, 0);
}

// Ten materials scattered so that every triangle touches three layers: the
// fifty batches run out long before the frame ends.
TEST_F(TerrainRenderMesh, AFullPoolDrawsItsLargestBatchFirstAfterTheLowerKinds) {
    TerrainMap* map = Build(256, 400.0f, 0.0005f);
    Bumps(terrain, map, 3000.0f);
    for (int j = 0; j < 256; j++)
        for (int i = 0; i < 256; i++) map->materials[j * 256 + i] = uint8_t((i + 3 * j) % 10);
    for (int id = 0; id < 10; id++) Material(id);
    terrain->lightmapsInvalid = 0;
    ASSERT_TRUE(Fill(0, 0, 600000));
    BuildMesh();
    const TerrainRenderStats* s = TerrainRender_GetStats();
    ASSERT_GT(s->batches, TERRAINRENDER_MAX_BATCHES);
    // The first full batch drawn comes after only batches of lower kinds.
    int first = -1;
    for (int i = 0; i < s->drawnCount && first < 0; i++) {
        if (s->drawn[i].indices == TERRAINRENDER_BATCH_FULL) first = i;
    }
    ASSERT_GE(first, 0);
    for (int i = 0; i < first; i++) {
        EXPECT_LT(s->drawn[i].kind, s->drawn[first].kind) << i;
    }
    for (int i = 0; i < s->drawnCount; i++) {
        EXPECT_LE(s->drawn[i].indices, TERRAINRENDER_BATCH_FULL);
        EXPECT_EQ(s->drawn[i].indices % 3, 0);
    }
}

TEST_F(TerrainRenderMesh, AViewBeyondTheTablesStopsSplittingAndWarnsOnce) {
    TerrainMap* map = Build(1024, 4000.0f, 0.0001f);
    Bumps(terrain, map, 8000.0f);
    Material(0);
    ASSERT_TRUE(Fill(0, 0, 4000000));
    BuildMesh();
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_LE(s->vertices, TERRAINRENDER_MAX_VERTICES);
    EXPECT_LE(s->edges, TERRAINRENDER_MAX_EDGES);
    EXPECT_GT(s->splitsRefused, 0);
    EXPECT_EQ(TerrainRender_WarnedFull(), 1);
    EXPECT_GT(s->triangles, 0) << "the coarser mesh is still drawn";
}

TEST_F(TerrainRenderMesh, MaterialNumbersBeyondTheTableDrawWithNoLayer) {
    TerrainMap* map = Build(32, 100.0f, 0.01f);
    Material(0);
    for (int i = 0; i < 32 * 16; i++) map->materials[i] = 200;   // the lower half: no layer
    ASSERT_TRUE(Fill(0, 0, 100000));
    BuildMesh();
    const TerrainRenderStats* s = TerrainRender_GetStats();
    EXPECT_GT(s->batchesByKind[TERRAINRENDER_KIND_FIRST], 0);
    for (int i = 0; i < s->drawnCount; i++) {
        if (s->drawn[i].kind != TERRAINRENDER_KIND_LIGHTMAP) {
            EXPECT_EQ(s->drawn[i].key, 0);
        }
    }
}

// --- Drawn terrains ------------------------------------------------------------------------------
constexpr int TR_SIZE = 64;
constexpr uint32_t TR_SKY = 0x102030;

class TerrainRenderDraw : public TerrainRenderFixture {
protected:
    void SetUp() override {
        TerrainRenderFixture::SetUp();
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        TerrainTest_OpenDisplay(TR_SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        TerrainRender_Init();
    }
    void TearDown() override {
        TerrainRender_Quit();
        Task_DeleteChildren(level);
        TerrainTest_CloseDisplay();
        TerrainRenderFixture::TearDown();
    }
    // A texture of one colour for a material's colour stage.
    static void Colour(TerrainMaterial* m, uint32_t rgb) {
        std::vector<uint32_t> pixels(16, 0xFF000000u | rgb);
        Texture_Create(&m->textures[0], nullptr, 16, 4, 4, TEXFMT_A8R8G8B8, 0, 0, pixels.data());
        m->textureLoaded[0] = 1;
    }
    // One frame seen from straight above the terrain's centre, read back as 0xRRGGBB.
    std::vector<uint32_t> Frame(double height) {
        Display_SetClearColour((TR_SKY >> 16) & 0xFF, (TR_SKY >> 8) & 0xFF, TR_SKY & 0xFF);
        Display_SwapBuffers();
        Display_Clear();
        GfxViewport viewport{0, 0, TR_SIZE, TR_SIZE, 0.0f, 1.0f};
        Plat_GfxDeviceSetViewport(Direct3D.device, &viewport);
        GfxMatrix view, projection;
        LookDown(&view, &projection);
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_VIEW, &view);
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
        EXPECT_TRUE(Fill(0, 0, height));
        TerrainRender_Draw(&request);
        Display_FlushFrame();
        Display_Present();
        std::vector<uint8_t> bgr(size_t(TR_SIZE) * TR_SIZE * 3);
        Display_Snapshot(bgr.data());
        std::vector<uint32_t> out(size_t(TR_SIZE) * TR_SIZE);
        for (size_t i = 0; i < out.size(); i++) {
            out[i] = (uint32_t(bgr[3 * i + 2]) << 16) | (uint32_t(bgr[3 * i + 1]) << 8) | bgr[3 * i];
        }
        return out;
    }
    static int Channel(uint32_t colour, int shift) { return int((colour >> shift) & 0xFF); }
    static void ExpectNear(uint32_t got, uint32_t want, int tolerance, const char* where) {
        for (int shift : {16, 8, 0}) {
            EXPECT_NEAR(Channel(got, shift), Channel(want, shift), tolerance)
                << where << std::hex << " got " << got << " want " << want;
        }
    }
    // Two materials: A on the columns left of the middle, B from it on; flat ground.
    TerrainMap* TwoMaterials(uint32_t a, uint32_t b) {
        TerrainMap* map = Build(32, 100.0f, 0.001f);
        for (int j = 0; j < 32; j++)
            for (int i = 0; i < 32; i++) map->materials[j * 32 + i] = i < 16 ? 0 : 1;
        Colour(Material(0), a);
        Colour(Material(1), b);
        terrain->lightmapsInvalid = 1;
        return map;
    }
};

TEST_F(TerrainRenderDraw, MaterialColoursAndTheirWeightedSumInTheBlendBand) {
    const uint32_t A = 0x3060C0, B = 0xC06030;
    TwoMaterials(A, B);
    // 100 m seen from 50 m up fills the view: pixel x runs over the map's x.
    const std::vector<uint32_t> pixels = Frame(50.0 * 4096.0);
    const int row = TR_SIZE / 2;
    ExpectNear(pixels[row * TR_SIZE + 8], A, 3, "over material A");
    ExpectNear(pixels[row * TR_SIZE + TR_SIZE - 8], B, 3, "over material B");
    // Across the band the colour runs from A to B as w A + (1 - w) B, never darker.
    bool sawBlend = false;
    for (int x = 20; x < 44; x++) {
        const uint32_t p = pixels[row * TR_SIZE + x];
        const float w = float(Channel(p, 16) - Channel(B, 16)) / float(Channel(A, 16) - Channel(B, 16));
        for (int shift : {8, 0}) {
            const float want = w * Channel(A, shift) + (1.0f - w) * Channel(B, shift);
            EXPECT_NEAR(Channel(p, shift), want, 4.0f) << "x " << x << std::hex << " " << p;
        }
        sawBlend = sawBlend || (w > 0.1f && w < 0.9f);
    }
    EXPECT_TRUE(sawBlend);
}

TEST_F(TerrainRenderDraw, AGreyLightmapKeepsTheColourAndWhiteDoublesIt) {
    const uint32_t A = 0x306090;
    TerrainMap* map = TwoMaterials(A, A);
    struct Case {
        uint32_t light, expected;
    } cases[] = {{0xFF808080u, A}, {0xFFFFFFFFu, 0x60C0FF}};
    for (const Case& c : cases) {
        for (int i = 0; i < 32 * 32; i++) map->lightmap[i] = c.light;
        TerrainMap_UpdateLightmapTexture(map);
        terrain->lightmapsInvalid = 0;
        const std::vector<uint32_t> pixels = Frame(50.0 * 4096.0);
        ExpectNear(pixels[TR_SIZE / 2 * TR_SIZE + TR_SIZE / 2], c.expected, 4, "lit centre");
        ExpectNear(pixels[10 * TR_SIZE + 10], c.expected, 4, "lit corner");
    }
}

// The drawn hole follows the 30 m area the queries remove, at a fine and at a coarse level
// of detail alike: 4 m inside its border the frame shows through, 4 m outside the ground
// (a cell is 3.125 m). Coarse patches dropped only when wholly inside drew no hole at all.
TEST_F(TerrainRenderDraw, ADiscardAreaShowsTheSkyThroughTheHole) {
    const uint32_t A = 0x30A060;
    TwoMaterials(A, A);
    DiscardTask* hole = reinterpret_cast<DiscardTask*>(Task_Create(DiscardTask_GetTypeID(), TaskOf(terrain), nullptr));
    hole->position = {0.0, 0.0, 0.0};
    hole->width = 30.0f;
    hole->height = 30.0f;
    Update(&hole->task);
    // Pixel of a terrain coordinate in metres: 100 m over the 64 pixels from 50 m up.
    auto px = [](double metres) { return int((metres + 50.0) / 100.0 * TR_SIZE); };
    for (float detail : {0.001f, 1.0f}) {
        terrain->detail = detail;
        const std::vector<uint32_t> pixels = Frame(50.0 * 4096.0);
        const int c = TR_SIZE / 2;
        ExpectNear(pixels[c * TR_SIZE + c], TR_SKY, 2, "in the hole");
        for (double at : {-11.0, 11.0}) {
            ExpectNear(pixels[c * TR_SIZE + px(at)], TR_SKY, 2, detail == 1.0f ? "coarse, inside x" : "inside x");
            ExpectNear(pixels[px(at) * TR_SIZE + c], TR_SKY, 2, detail == 1.0f ? "coarse, inside y" : "inside y");
        }
        for (double at : {-19.0, 19.0}) {
            ExpectNear(pixels[c * TR_SIZE + px(at)], A, 3, detail == 1.0f ? "coarse, outside x" : "outside x");
            ExpectNear(pixels[px(at) * TR_SIZE + c], A, 3, detail == 1.0f ? "coarse, outside y" : "outside y");
        }
        ExpectNear(pixels[4 * TR_SIZE + 4], A, 3, "beside the hole");
    }
}

// A coarse view of flat ground is one root patch; a discard area's border divides the
// patches it crosses down to single cells, and only those.
TEST_F(TerrainRenderMesh, ADiscardBorderDividesThePatchesItCrosses) {
    Build(32, 100.0f, 1.0f);
    Material(0);
    ASSERT_TRUE(Fill(0, 0, 400.0 * 4096.0));
    BuildMesh();
    EXPECT_EQ(TerrainRender_GetStats()->discardSplits, 0);
    const int32_t plain = TerrainRender_GetStats()->vertices;
    DiscardTask* hole = reinterpret_cast<DiscardTask*>(Task_Create(DiscardTask_GetTypeID(), TaskOf(terrain), nullptr));
    hole->position = {0.0, 0.0, 0.0};
    hole->width = 30.0f;
    hole->height = 30.0f;
    Update(&hole->task);
    ASSERT_TRUE(Fill(0, 0, 400.0 * 4096.0));
    BuildMesh();
    const TerrainRenderStats* s = TerrainRender_GetStats();
    // Down to cells: log2(32) levels of divisions along the border.
    EXPECT_GE(s->discardSplits, 5);
    EXPECT_GT(s->vertices, plain);
    // The border crosses about 2 x 2 x 30 / 3.125 cells: far fewer vertices than the 33 x 33 grid.
    EXPECT_LT(s->vertices, 33 * 33 / 2);
}

TEST_F(TerrainRenderDraw, ALostAndRestoredDeviceGivesTheSameImage) {
    TerrainMap* map = TwoMaterials(0x3060C0, 0xC06030);
    Bumps(terrain, map, 6000.0f);
    const std::vector<uint32_t> before = Frame(60.0 * 4096.0);
    ASSERT_NE(before[TR_SIZE / 2 * TR_SIZE + TR_SIZE / 2], TR_SKY);
    Plat_GfxGetTestHooks()->losePresents = 1;
    Plat_GfxGetTestHooks()->failResets = 1;
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 1);
    EXPECT_EQ(TerrainRender_Draw(&request), 0) << "nothing to draw with while lost";
    Display_SwapBuffers();
    ASSERT_EQ(Direct3D_IsDeviceLost(), 0);
    const std::vector<uint32_t> after = Frame(60.0 * 4096.0);
    EXPECT_EQ(before, after);
}

TEST_F(TerrainRenderDraw, ABrokenShaderAndAFullMethodTableAreFatal) {
    TerrainRender_Quit();
    // A removed device callback gives no entry back to the pool, which the
    // engine's modules hold nearly whole: every module's entries go, so that
    // each start below finds room as the first did.
    Direct3D_ClearCallbacks();
    Plat_GfxGetTestHooks()->breakShaderAssembly = 1;
    EXPECT_FATAL(TerrainRender_Init(), "Fatal error in vertex shader:\n");
    Plat_GfxGetTestHooks()->breakShaderAssembly = 0;
    TerrainRender_Quit();
    std::vector<int32_t> taken;
    for (int i = 0; i < RENDERMODE_MAX_METHODS; i++) {
        bool full = false;
        try {
            taken.push_back(RenderMode_CreateMethod("Filler"));
        } catch (const tv::FatalCaught&) {
            full = true;
        }
        if (full) break;
    }
    EXPECT_FATAL(TerrainRender_Init(), "RenderMode: Failed to create new method 'DrawTerrain'");
    for (int32_t id : taken) RenderMode_FreeMethod(id);
    TerrainRender_Quit();
    TerrainRender_Init();
}


// The sample terrain level drawn headless by `tessavoor-tool world` with its
// mission folder, seen from straight above, probed in the written Targa.
class TerrainRenderTool : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directories("levels");
        std::filesystem::copy(std::string(TV_SOURCE_DIR) + "/data/levels/terrain", "levels/terrain",
                              std::filesystem::copy_options::recursive);
        tv::WriteWholeFile("material/material.qsc",
                           tv::ReadWholeFile(std::string(TV_SOURCE_DIR) + "/data/material/material.qsc"));
    }
    static uint32_t Pixel(const std::string& image, int width, int x, int y) {
        const size_t at = 18 + (size_t(y) * width + x) * 3;
        return (uint32_t(uint8_t(image[at + 2])) << 16) | (uint32_t(uint8_t(image[at + 1])) << 8) |
               uint8_t(image[at]);
    }
};

TEST_F(TerrainRenderTool, TheTerrainLevelIsDrawnThroughAViewport) {
    // 800 m above the middle, looking down (a half turn about y): the 400 m
    // terrain lies in the middle quarter of the 160-pixel width.
    tv::ToolRun run = tv::RunTool(
        "world levels/terrain/objects.qsc --mission levels/terrain --time 12 --display 160,120 "
        "--shot top.tga,0,0,3276800,0,3.14159265,0");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("mission levels/terrain\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time 12\n"), std::string::npos) << run.out;
    const std::string image = tv::ReadWholeFile("top.tga");
    ASSERT_EQ(image.size(), 18u + 160 * 120 * 3);
    // Ground in the middle: the grass texture (green above red and blue) under its lightmap.
    const uint32_t middle = Pixel(image, 160, 80, 60);
    EXPECT_GT((middle >> 8) & 0xFF, (middle >> 16) & 0xFF) << std::hex << middle;
    EXPECT_GT((middle >> 8) & 0xFF, middle & 0xFF) << std::hex << middle;
    // Beyond the terrain's edge the sky's floor in the horizon colour, not the cleared frame.
    const uint32_t below = Pixel(image, 160, 20, 60);
    EXPECT_NE(below, 0u);
    EXPECT_EQ(Pixel(image, 160, 140, 60), below);
    EXPECT_EQ(Pixel(image, 160, 80, 10), below);
    // A time of day that is no number is refused.
    EXPECT_EQ(tv::RunTool("world levels/terrain/objects.qsc --time noon").status, 2);
}

// The sample's 8 m hole about (40 m, 40 m), seen from 10 m above the ground: 2 m inside
// its border the sky shows (the colour seen beyond the terrain's edge, not the cleared
// frame), 2 m outside the grass; the ground queries agree at the same points.
TEST_F(TerrainRenderTool, TheSampleHoleIsDrawnWhereTheQueriesRemoveTheGround) {
    tv::ToolRun run = tv::RunTool(
        "world levels/terrain/objects.qsc --mission levels/terrain --time 12 --display 160,120 "
        "--shot hole.tga,163840,163840,81920,0,3.14159265,0 --shot top.tga,0,0,3276800,0,3.14159265,0");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string hole = tv::ReadWholeFile("hole.tga"), top = tv::ReadWholeFile("top.tga");
    ASSERT_EQ(hole.size(), 18u + 160 * 120 * 3);
    ASSERT_EQ(top.size(), hole.size());
    const uint32_t sky = Pixel(top, 160, 20, 60);
    ASSERT_NE(sky, 0u);
    // The ground about 10.1 m below: 8 pixels a metre from the middle (80, 60).
    struct Probe {
        int x, y;
        bool inHole;
    } probes[] = {{80, 60, true},  {64, 60, true},   {96, 60, true},   {80, 44, true},  {80, 76, true},
                  {32, 60, false}, {128, 60, false}, {80, 12, false},  {80, 108, false}};
    for (const Probe& p : probes) {
        const uint32_t c = Pixel(hole, 160, p.x, p.y);
        if (p.inHole) {
            EXPECT_EQ(c, sky) << p.x << "," << p.y << std::hex << " " << c;
        } else {
            EXPECT_GT((c >> 8) & 0xFF, (c >> 16) & 0xFF) << p.x << "," << p.y << std::hex << " " << c;
            EXPECT_GT((c >> 8) & 0xFF, c & 0xFF) << p.x << "," << p.y << std::hex << " " << c;
        }
    }
    // 2 m inside the border no ground answers; 2 m outside it does.
    tv::ToolRun z = tv::RunTool(
        "terrain levels/terrain/objects.qsc --z 155648,163840 --z 163840,172032 "
        "--z 139264,163840 --z 163840,188416");
    ASSERT_EQ(z.status, 0) << z.err;
    EXPECT_NE(z.out.find("z 155648 163840 none\n"), std::string::npos) << z.out;
    EXPECT_NE(z.out.find("z 163840 172032 none\n"), std::string::npos) << z.out;
    EXPECT_NE(z.out.find("z 139264 163840 height"), std::string::npos) << z.out;
    EXPECT_NE(z.out.find("z 163840 188416 height"), std::string::npos) << z.out;
}

}  // namespace
