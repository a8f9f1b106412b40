// The hemicube renderer on the headless device and the terrain's lightmap
// calculation (preview and full, batches, waiting without a light).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "../render/gfx_test.h"
#include "core/app.h"
#include "core/param.h"
#include "environment/dirlight.h"
#include "environment/globallight.h"
#include "environment/hemicube.h"
#include "environment/lightmap.h"
#include "environment/terrainlightcalc.h"
#include "environment/wind.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/light.h"
#include "render/palette.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "world/qobj.h"
#include "terrain_test.h"

namespace {

uint32_t Channel(uint32_t texel, int c) { return (texel >> (16 - 8 * c)) & 0xFFu; }

// A light straight overhead (toward +z) of colour 1.
Dirlight* Overhead(QTask* parent) {
    Dirlight* light = reinterpret_cast<Dirlight*>(Task_Create(Dirlight_GetTypeID(), parent, nullptr));
    DirlightKeyframe* k =
        reinterpret_cast<DirlightKeyframe*>(Task_Create(DirlightKeyframe_GetTypeID(), &light->obj.obj.task, nullptr));
    k->beta = MATH_PI_F / 2.0f;
    k->frontColour[0] = k->frontColour[1] = k->frontColour[2] = 1.0f;
    Task_SendEvent(&k->task, Param_GetUpdateInternalDataEvent(), nullptr);
    FirstPersonView camera;
    FirstPerson_ResetView(&camera);
    Dirlight_ViewportRoutine(&camera);
    return light;
}

class HemicubeBase : public TerrainFixture {
protected:
    void SetUp() override {
        TerrainFixture::SetUp();
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        Light_FreeMethods();
        TerrainFixture::TearDown();
    }
};

// --- The terrain calculation (no device needed) -------------------------------------------------

class TerrainLightCalc : public HemicubeBase {
protected:
    void SetUp() override {
        HemicubeBase::SetUp();
        Light_Init();
        for (float& c : Environment_Light.terrain.ambient) c = 0.2f;
    }
    void TearDown() override {
        for (float& c : Environment_Light.terrain.ambient) c = 0.0f;
        HemicubeBase::TearDown();
    }
    // One level step: the terrain list's calculations step from there, not
    // from the terrain's place in the tree.
    void Run(Terrain*) { Task_SendEventNoArg(level, QTASK_EVENT_RUN); }
};

TEST_F(TerrainLightCalc, PreviewOfFlatGroundGivesSixTenthsAndEnds) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 8, 8, 0, 0, 100, 100);
    Overhead(level);
    Terrain_StartLightmaps(t, 1);
    ASSERT_EQ(t->lightmapCalc.busy, 1);
    EXPECT_EQ(t->lightmapCalc.samplesTotal, 64);
    EXPECT_EQ(map->lightmap[0], TERRAIN_WHITE);  // the old light until the step writes the new one
    Run(t);
    for (int k = 0; k < 64; k++) ASSERT_EQ(map->lightmap[k], 0xFF999999u) << k;
    EXPECT_EQ(t->lightmapCalc.busy, 0);
    EXPECT_EQ(t->lightmapCalc.samplesDone, 64);
    // Idle again: a new calculation starts.
    Terrain_StartLightmaps(t, 1);
    EXPECT_EQ(t->lightmapCalc.busy, 1);
    EXPECT_EQ(t->lightmapCalc.samplesDone, 0);
}

TEST_F(TerrainLightCalc, WithoutDirectionalLightTheCalculationWaits) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 4, 4, 0, 0, 100, 100);
    std::fill_n(map->lightmap, 16, 0xFF606060u);
    Terrain_StartLightmaps(t, 1);
    for (int step = 0; step < 3; step++) Run(t);
    EXPECT_EQ(t->lightmapCalc.busy, 1);
    EXPECT_EQ(t->lightmapCalc.samplesDone, 0);
    for (int k = 0; k < 16; k++) EXPECT_EQ(map->lightmap[k], 0xFF606060u) << "the old light stays";
    // The light appears: the calculation goes on.
    Overhead(level);
    Run(t);
    EXPECT_EQ(t->lightmapCalc.busy, 0);
    EXPECT_EQ(map->lightmap[5], 0xFF999999u);
}

TEST_F(TerrainLightCalc, TerrainWithoutMapsDoesNothing) {
    Terrain* t = NewTerrain();
    Overhead(level);
    t->calcPreviewLightmaps = 1;
    Update(TaskOf(t));
    EXPECT_EQ(t->lightmapCalc.busy, 0);
    EXPECT_EQ(t->calcPreviewLightmaps, 0);
}

TEST_F(TerrainLightCalc, ButtonsStartAndAreIgnoredWhileBusy) {
    Terrain* t = NewTerrain();
    NewMap(t, 4, 4, 0, 0, 100, 100);
    t->calcLightmaps = 1;
    Update(TaskOf(t));
    EXPECT_EQ(t->lightmapCalc.busy, 1);
    EXPECT_EQ(t->lightmapCalc.preview, 0);
    t->calcPreviewLightmaps = 1;
    Update(TaskOf(t));
    EXPECT_EQ(t->lightmapCalc.preview, 0);  // still the full calculation
}

// A full calculation lights 20 samples a step, map after map; each texel is
// written (without graphics from empty faces: half the ambient colour).
TEST_F(TerrainLightCalc, FullCalculationRunsInBatchesOverEveryMap) {
    Terrain* t = NewTerrain();
    TerrainMap* first = NewMap(t, 8, 4, 0, 0, 100, 100);  // 32 samples: 20, 12
    TerrainMap* second = NewMap(t, 4, 4, 0, 0, 50, 50);   // 16 samples
    Overhead(level);
    Terrain_StartLightmaps(t, 0);
    EXPECT_EQ(t->lightmapCalc.samplesTotal, 48);
    const int32_t done[] = {20, 32, 48};
    const int32_t mapAfter[] = {0, 1, 1};
    for (int step = 0; step < 3; step++) {
        Run(t);
        EXPECT_EQ(t->lightmapCalc.samplesDone, done[step]) << step;
        if (step < 2) {
            EXPECT_EQ(t->lightmapCalc.map, mapAfter[step]) << step;
        }
    }
    EXPECT_EQ(t->lightmapCalc.busy, 0);
    const uint32_t half = 0xFF000000u | (25u << 16) | (25u << 8) | 25u;  // 0.1 x 255
    for (int k = 0; k < 32; k++) EXPECT_NEAR(double(Channel(first->lightmap[k], 0)), 25.0, 1.0) << k;
    EXPECT_NEAR(double(Channel(second->lightmap[15], 1)), double(Channel(half, 1)), 1.0);
}

// While a full calculation runs, the samples not lit yet keep their light
// for the ground queries: a point over a texel of the second batch answers
// the old light after the first step and the new one after the second.
TEST_F(TerrainLightCalc, SamplesKeepTheirOldLightUntilTheirNewTexelIsWritten) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 8, 4, 0, 0, 100, 100);  // 32 samples: 20, then 12
    const uint32_t old = 0xFFB0B0B0u;                     // light (176 x 2 / 255)
    std::fill_n(map->lightmap, 32, old);
    TerrainMap_UpdateLightmapTexture(map);
    Terrain_SetCurrent(t);
    Overhead(level);
    // Sample 29 (column 5, row 3) at its map position: a corner of the grid.
    const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
    const float x = float(g.x - g.w / 2.0 + 5.5 * g.cx), y = float(g.y - g.h / 2.0 + 3.5 * g.cy);
    auto light = [&] {
        TerrainPoint p{};
        EXPECT_EQ(Terrain_QueryPoint(x, y, &p), 1);
        return Terrain_State.light;
    };
    const float before = light();
    EXPECT_NEAR(before, 176.0f * 2.0f / 255.0f, 1e-6);
    struct Step {
        int32_t done;
        bool written;  // sample 29 holds its new texel
    } steps[] = {{0, false}, {20, false}, {32, true}};
    for (const Step& s : steps) {
        if (s.done == 0) {
            Terrain_StartLightmaps(t, 0);
        } else {
            Run(t);
        }
        SCOPED_TRACE(s.done);
        EXPECT_EQ(t->lightmapCalc.samplesDone, s.done);
        for (int k = s.done; k < 32; k++) EXPECT_EQ(map->lightmap[k], old) << k;
        for (int k = 0; k < s.done; k++) EXPECT_NE(map->lightmap[k], old) << k;
        if (s.written) {
            EXPECT_LT(light(), before);
        } else {
            EXPECT_FLOAT_EQ(light(), before);
        }
    }
    EXPECT_EQ(t->lightmapCalc.busy, 0);
}

TEST_F(TerrainLightCalc, SampleNormalFromCentralDifferences) {
    Terrain* t = NewTerrain();
    TerrainMap* map = NewMap(t, 4, 4, 0, 0, 4, 4);  // 1 m cells
    Fill(t, map, [](int i, int) { return float(i) * 4096.0f; });        // rises 1 m per metre along x
    Vec3 n;
    // Inner sample: difference over two cells; the edge is clamped to one cell.
    EXPECT_FLOAT_EQ(TerrainMap_SampleNormal(map, 1, 1, &n), 4096.0f);
    EXPECT_NEAR(n.x, -1.0f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(n.z, 1.0f / std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(n.y, 0.0f, 1e-6);
    TerrainMap_SampleNormal(map, 0, 0, &n);
    EXPECT_NEAR(n.x, -1.0f / std::sqrt(5.0f), 1e-5);
    EXPECT_NEAR(n.z, 2.0f / std::sqrt(5.0f), 1e-5);
}

// Level files as the samples write them: the terrain and the wind among the
// objects of a container. Whatever runs or does not run the container's
// children, each level step lights one batch and moves the wind clock by
// one step, no more.
class StepPlacement : public TerrainLightCalc {
protected:
    void SetUp() override {
        TerrainLightCalc::SetUp();
    }
    void TearDown() override {
        Task_DeleteChildren(level);
        TerrainLightCalc::TearDown();
    }
};

TEST_F(StepPlacement, PreviewAndWindStepWhereverTheLevelFilePutsThem) {
    struct Case {
        const char* container;  // NULL: straight under the level
        int firstId;
    };
    const Case cases[] = {{"Static", 10}, {"Dynamic", 20}, {nullptr, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.container != nullptr ? c.container : "Level");
        const std::string ids[] = {std::to_string(c.firstId), std::to_string(c.firstId + 1),
                                   std::to_string(c.firstId + 2), std::to_string(c.firstId + 3),
                                   std::to_string(c.firstId + 4)};
        const std::string objects =
            "Task_New(" + ids[1] + ", \"Terrain\", \"Ground\", 0, 0, 0, 100, 100,\n"
            "  Task_New(" + ids[2] + ", \"TerrainMap\", \"Base\", 0, 8, 8, 0, 0, 0, 100, 100),\n"
            "  Task_New(" + ids[3] + ", \"TerrainMap\", \"Detail\", 1, 4, 4, 0, 0, 0, 50, 50))";
        const std::string wind = "Task_New(" + ids[4] + ", \"Wind\", \"Breeze\")";
        std::string text =
            "Task_DeclareParameters(\"Terrain\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\",\n"
            "  \"World height\", \"Real32\");\n"
            "Task_DeclareParameters(\"TerrainMap\", \"ID\", \"Int32\", \"Map width\", \"Int32\", \"Map height\",\n"
            "  \"Int32\", \"Position\", \"ObjectPos\", \"World width\", \"Real32\", \"World height\", \"Real32\");\n";
        if (c.container != nullptr) {
            text += "Task_New(" + ids[0] + ", \"" + c.container + "\", \"\",\n  " + objects + ",\n  " + wind + ");\n";
        } else {
            text += objects + ";\n" + wind + ";\n";
        }
        ASSERT_NE(LoadText("placed.qsc", text), nullptr);
        ASSERT_EQ(Terrain_State.terrains->count, 1);
        Terrain* t = reinterpret_cast<Terrain*>(Terrain_State.terrains->items[0]);
        TerrainMap* maps[TERRAIN_MAX_MAPS];
        ASSERT_EQ(Terrain_GetMaps(t, maps, TERRAIN_MAX_MAPS, 0), 2);
        ASSERT_NE(Wind_GetCurrent(), nullptr);
        Overhead(level);
        t->calcPreviewLightmaps = 1;
        Update(TaskOf(t));
        ASSERT_EQ(t->lightmapCalc.busy, 1);
        const int64_t clock = Wind_GetClockSteps();

        // A preview lights a whole map a step: the 64 base samples, then the 16 of the detail map.
        Run(t);
        EXPECT_EQ(t->lightmapCalc.busy, 1);
        EXPECT_EQ(t->lightmapCalc.map, 1);
        EXPECT_EQ(t->lightmapCalc.samplesDone, 64);
        EXPECT_EQ(Wind_GetClockSteps() - clock, 1);
        Run(t);
        EXPECT_EQ(t->lightmapCalc.busy, 0);
        EXPECT_EQ(t->lightmapCalc.samplesDone, 80);
        EXPECT_EQ(Wind_GetClockSteps() - clock, 2);
        // Flat ground under an overhead light of 1 with ambient 0.2: (1 + 0.2) x 0.5 = 0.6, 153.
        for (int k = 0; k < 64; k++) ASSERT_EQ(maps[0]->lightmap[k], 0xFF999999u) << k;
        for (int k = 0; k < 16; k++) ASSERT_NEAR(double(Channel(maps[1]->lightmap[k], 1)), 153.0, 1.0) << k;
        // Idle: further steps light nothing, while the wind keeps moving.
        Run(t);
        EXPECT_EQ(t->lightmapCalc.samplesDone, 80);
        EXPECT_EQ(Wind_GetClockSteps() - clock, 3);
        Task_DeleteChildren(level);
    }
}

TEST(HemicubeShape, NoLightGivesHalfTheBaseColour) {
    const float base[3] = {0.4f, 0.6f, 0.8f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const uint32_t texel = HemicubeRenderer_ShapeTexel(zero, 1.0f, 1000.0f, 0.8f, base);
    EXPECT_NEAR(double(Channel(texel, 0)), 51.0, 1.0);
    EXPECT_NEAR(double(Channel(texel, 1)), 76.0, 1.0);
    EXPECT_NEAR(double(Channel(texel, 2)), 102.0, 1.0);
    EXPECT_EQ(texel >> 24, 0xFFu);
    // A bright gather is limited to a value of 1 after the averaging; the
    // base colour's tint stays.
    const float bright[3] = {50.0f, 50.0f, 50.0f};
    const uint32_t limited = HemicubeRenderer_ShapeTexel(bright, 1.0f, 1000.0f, 0.8f, base);
    EXPECT_EQ(Channel(limited, 2), 255u);
    EXPECT_GE(Channel(limited, 0), 250u);
    EXPECT_LT(Channel(limited, 0), 255u);
    // The sun disc covers its share of the top face: an empty disc has no normalisation.
    EXPECT_EQ(HemicubeRenderer_SunNormalisation(64, 0.0f), 0.0f);
    EXPECT_GT(HemicubeRenderer_SunNormalisation(64, 0.18f), 1.0f);
}

// --- The renderer on the headless device -------------------------------------------------------------

// A roof for the tests: a black square 2 m above the sample, 200 m wide,
// that lists itself and draws itself as the rigid objects do.
uint16_t hemicube_roofType = QTASK_TYPE_UNDEFINED;

void Roof_Enumerate(QTask* task, void* data) {
    static_cast<EnumerateLightmapArgs*>(data)->list->items.push_back(task);
}

void Roof_Draw(QTask*, void* data) {
    const DrawLightmapArgs* args = static_cast<const DrawLightmapArgs*>(data);
    if (!args->opaque) return;
    struct V {
        float x, y, z;
    };
    const float s = 100.0f * 4.096f, z = 2.0f * 4.096f;  // device units
    const V quad[6] = {{-s, -s, z}, {s, -s, z}, {s, s, z}, {-s, -s, z}, {s, s, z}, {-s, s, z}};
    GfxMatrix world{};
    for (int i = 0; i < 4; i++) world.m[i][i] = 1.0f;
    Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_WORLD, &world);
    Plat_GfxDeviceSetVertexShader(Direct3D.device, D3DFVF_XYZ);
    Plat_GfxDeviceDrawPrimitiveUP(Direct3D.device, D3DPT_TRIANGLELIST, 2, quad, sizeof(V));
}

class HemicubeDraw : public HemicubeBase {
protected:
    void SetUp() override {
        HemicubeBase::SetUp();
        ASSERT_NE(tv::GfxTestWindow(), nullptr);
        TerrainTest_OpenDisplay(64);
        ASSERT_NE(Direct3D.device, nullptr);
        Light_Init();
        hemicube_roofType = TaskType_Create(0, sizeof(QTask), "HemicubeTestRoof", QTask_GetTypeID());
        TaskType_SetHandler(hemicube_roofType, LightmapDraw_GetEnumerateEvent(), Roof_Enumerate);
        TaskType_SetHandler(hemicube_roofType, LightmapDraw_GetDrawEvent(), Roof_Draw);
        tables = LightHemicube_Create(A);
    }
    void TearDown() override {
        LightHemicube_Free(tables);
        Task_DeleteChildren(level);
        TaskType_DeleteAndClear(&hemicube_roofType);
        TerrainTest_CloseDisplay();
        HemicubeBase::TearDown();
    }
    static constexpr int A = 32;
    LightHemicube* tables = nullptr;
    const float base[3] = {0.4f, 0.6f, 0.8f};
    void Begin() {
        HemicubeRenderer_Begin(base, A, level, 1000.0f, 0.8f, 20.0f, 0.18f, tables->topFactors, tables->sideFactors, 1,
                               nullptr);
    }
    static Matrix33 Up() {
        Matrix33 m;
        Matrix_SetIdentity(&m);
        return m;
    }
};

TEST_F(HemicubeDraw, NoLightAndNoGlowGivesHalfTheBaseColour) {
    Begin();
    uint32_t texel = 0;
    HemicubeRenderer_Gather(Up(), &texel, Vec3d{0, 0, 0});
    HemicubeRenderer_End();
    EXPECT_NEAR(double(Channel(texel, 0)), 51.0, 1.0);
    EXPECT_NEAR(double(Channel(texel, 1)), 76.0, 1.0);
    EXPECT_NEAR(double(Channel(texel, 2)), 102.0, 1.0);
}

TEST_F(HemicubeDraw, SunOverheadIsBrighterInTheOpenThanUnderARoof) {
    Overhead(level);
    Begin();
    uint32_t open = 0;
    HemicubeRenderer_Gather(Up(), &open, Vec3d{0, 0, 0});
    HemicubeRenderer_End();
    Task_Create(hemicube_roofType, level, nullptr);
    Begin();
    uint32_t roofed = 0;
    HemicubeRenderer_Gather(Up(), &roofed, Vec3d{0, 0, 0});
    HemicubeRenderer_End();
    for (int c = 0; c < 3; c++) {
        EXPECT_GT(Channel(open, c), Channel(roofed, c) + 10) << c;
    }
    // Under the roof nothing but the base colour reaches the sample.
    EXPECT_NEAR(double(Channel(roofed, 0)), 51.0, 1.0);
}

TEST_F(HemicubeDraw, EachTexelIsWrittenAtTheNextGatherOrTheEnd) {
    Overhead(level);
    for (int immediate : {0, 1}) {
        HemicubeRenderer_SetImmediateReadback(immediate);
        Begin();
        uint32_t texels[3] = {0, 0, 0};
        HemicubeRenderer_Gather(Up(), &texels[0], Vec3d{0, 0, 0});
        EXPECT_EQ(texels[0] != 0, immediate == 1);
        HemicubeRenderer_Gather(Up(), &texels[1], Vec3d{0, 0, 0});
        EXPECT_NE(texels[0], 0u);
        EXPECT_EQ(texels[1] != 0, immediate == 1);
        HemicubeRenderer_Gather(Up(), &texels[2], Vec3d{0, 0, 0});
        EXPECT_NE(texels[1], 0u);
        HemicubeRenderer_End();
        EXPECT_NE(texels[2], 0u);
        // The same sample gives the same texel whenever it is read.
        EXPECT_EQ(texels[0], texels[1]);
        EXPECT_EQ(texels[1], texels[2]);
    }
    HemicubeRenderer_SetImmediateReadback(0);
}

}  // namespace
