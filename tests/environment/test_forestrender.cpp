// The forest renderer: the level choice with its cross-fade band, the model
// storage's limit and its wind lists, the fatal bad command, and the sample
// tree drawn headless: light-map mode's black leaves, the levels the wind
// reaches, and frames that move with the wind and stand still without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "../render/display_test.h"
#include "core/mem.h"
#include "core/param.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "engine_start.h"
#include "environment/forest.h"
#include "environment/forestrender.h"
#include "environment/wind.h"
#include "render/d3dmesh.h"
#include "render/dyngeom.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/palette.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/rigidobj.h"

namespace {

// A model of `levels` levels with switch factors (none: stepped levels).
VirModel FactorModel(int16_t levels, std::vector<float> factors) {
    VirModel model{};
    model.levelCount = levels;
    model.explicitDistances = factors.empty() ? 0 : 1;
    for (size_t i = 0; i < factors.size() && i < MTP_MAX_LEVELS; i++) {
        model.lodDistances[i] = factors[i];
    }
    return model;
}

TEST(ForestRenderLevel, SwitchDistancesAndCrossFade) {
    struct Case {
        const char* what;
        int16_t levels;
        std::vector<float> factors;
        float distance, scale;
        ForestLevelChoice expected;
    } cases[] = {
        {"well inside level 0", 2, {1000}, 400, 1, {0, -1, 0}},
        {"inside the band before A f0", 2, {1000}, 750, 1, {0, 1, 0.5f}},
        {"exactly at A f0: the next level", 2, {1000}, 1000, 1, {1, -1, 0}},
        {"exactly at A f1 with scale 2", 3, {1000, 2000}, 4000, 2, {2, -1, 0}},
        {"scale widens the distances", 3, {1000, 2000}, 2000, 2, {1, -1, 0}},
        {"band of level 1 is A f0 / 2 wide", 3, {1000, 2000}, 1750, 1, {1, 2, 0.5f}},
        {"past the last distance the last level stays", 3, {1000, 2000}, 1e7f, 1, {2, -1, 0}},
        {"one level: no cross-fade anywhere", 1, {1000}, 999, 1, {0, -1, 0}},
        {"one level far away", 1, {1000}, 1e7f, 1, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        const VirModel model = FactorModel(c.levels, c.factors);
        const ForestLevelChoice got = ForestRender_ChooseLevel(&model, c.distance, c.scale);
        EXPECT_EQ(got.level, c.expected.level) << c.what;
        EXPECT_EQ(got.next, c.expected.next) << c.what;
        EXPECT_NEAR(got.blend, c.expected.blend, 1e-5f) << c.what;
    }
}

// Without level factors: equal steps up to 10 x radius x A, the last level beyond.
TEST(ForestRenderLevel, SteppedLevelsWithoutFactors) {
    Mesh mesh{};
    mesh.header.sphereRadius = 100.0f;
    MTPModel first{};
    first.mesh = &mesh;
    VirModel model = FactorModel(4, {});
    model.levels[0] = &first;
    const struct {
        float distance;
        int32_t level;
    } cases[] = {{100, 0}, {250, 0}, {251, 1}, {600, 2}, {999, 3}, {5000, 3}};
    for (const auto& c : cases) {
        const ForestLevelChoice got = ForestRender_ChooseLevel(&model, c.distance, 1.0f);
        EXPECT_EQ(got.level, c.level) << c.distance;
        EXPECT_EQ(got.next, -1);
    }
}

class ForestRenderStorage : public EngineTest {
protected:
    void TearDown() override {
        for (const VirModel& m : models) ForestRender_FreeModel(&m);
        EngineTest::TearDown();
    }
    static VirModel models[FORESTRENDER_MAX_MODELS + 1];
};
VirModel ForestRenderStorage::models[FORESTRENDER_MAX_MODELS + 1];

TEST_F(ForestRenderStorage, TwentyModelsFitTheTwentyFirstIsFatal) {
    for (int i = 0; i < FORESTRENDER_MAX_MODELS; i++) {
        ASSERT_NE(ForestRender_BuildModelStorage(&models[i], 0), nullptr);
    }
    EXPECT_EQ(ForestRender_GetModelCount(), FORESTRENDER_MAX_MODELS);
    // A model already stored is found again, not stored twice.
    EXPECT_EQ(ForestRender_BuildModelStorage(&models[3], 0), ForestRender_FindModel(&models[3]));
    EXPECT_FATAL(ForestRender_BuildModelStorage(&models[FORESTRENDER_MAX_MODELS], 0),
                 "Forest renderer: BSP storage full");
    // Dropping one moves the last into its place and makes room.
    ForestRender_FreeModel(&models[3]);
    EXPECT_EQ(ForestRender_GetModelCount(), FORESTRENDER_MAX_MODELS - 1);
    EXPECT_EQ(ForestRender_FindModel(&models[3]), nullptr);
    EXPECT_NE(ForestRender_FindModel(&models[FORESTRENDER_MAX_MODELS - 1]), nullptr);
    EXPECT_NE(ForestRender_BuildModelStorage(&models[FORESTRENDER_MAX_MODELS], 0), nullptr);
}

TEST_F(ForestRenderStorage, UnknownCommandIsFatal) {
    RigidDynCubeObj tree{};
    tree.model.model = &models[0];
    for (int32_t bad : {-1, 3, 100}) {
        ForestCommand command{&tree, nullptr, 0, 0, 0, bad, FOREST_MODE_NORMAL, 0};
        EXPECT_FATAL(ForestRender_Draw(&command), "Forest renderer: command unknown");
    }
}

// ---------------------------------------------------------------------------
// The sample tree drawn

constexpr int SIZE = 96;

class ForestRenderDraw : public DisplayTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    Viewport viewport{};
    SortRenderList* sorted = nullptr;
    VirModel* model = nullptr;
    RigidDynCubeObj tree{};
    TransContext view{};
    QTask* wind = nullptr;

    void SetUp() override {
        DisplayTest::SetUp();
        SetDirect3DMode(SIZE, SIZE);
        ASSERT_NE(Direct3D.device, nullptr);
        // The object layer (lights) and the engine's types: models, mesh
        // drawing, the forest renderer and the wind.
        tv::Engine_Start(kParts);
        Viewport_Setup(&viewport, 2);
        ViewportRect rect{0, 0, SIZE, SIZE};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        sorted = SortRender_CreateList(64);
        std::filesystem::current_path(std::string(TV_SOURCE_DIR) + "/data");
        MTP_SetPathPrefix("LOCAL:levels/forest/");
        ASSERT_NE(MTP_Load("forest"), nullptr);
        model = MTP_GetVirModel("tree0");
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->levelCount, 2);
        // The camera 10 m in front of the tree (along -y), at the crown's middle, looking along +y.
        Matrix33 look{{1, 0, 0, 0, 0, 1, 0, -1, 0}, 0};
        const Vec3d eye{0, -40960, 24576};
        TransContext_Setup(&view, &look, &eye, 1.0f);
        TransContext_SetActive(&view);
        Matrix_SetIdentity(&tree.model.orientation);
        tree.model.model = model;
        tree.model.scale = {1, 1, 1};
        tree.model.base.obj.radius = VirModel_GetRadius(model);
    }
    void TearDown() override {
        if (wind != nullptr) Task_Delete(wind);
        std::filesystem::current_path(dir);
        Mem_Free(sorted);
        Viewport_ResetFrameList();
        Viewport_Free(&viewport);
        tv::Engine_Stop(kParts);
        Mesh_ResetOwners();
        ForestRender_SetSortedLeaves(1);
        ForestRender_SetWind(1);
        DisplayTest::TearDown();
    }
    void Send(int32_t command, int32_t mode, int32_t windLods, uint32_t light = 0xFFFFFF) {
        ForestCommand record{&tree, &view, 1, 7, windLods, command, mode, light};
        ForestRender_Draw(&record);
    }
    // One frame with the tree at `position`: begin, tree, end, then the sorted leaves.
    std::vector<uint32_t> Frame(int32_t mode, int32_t windLods, Vec3d position = {0, 0, 0}) {
        tree.model.base.obj.position = position;
        Display_SetClearColour(255, 255, 255);
        Display_SwapBuffers();
        Display_Clear();
        Viewport_Submit(&viewport, 1);
        SortRender_Open(sorted);
        Send(FOREST_COMMAND_BEGIN, mode, windLods);
        Send(FOREST_COMMAND_TREE, mode, windLods);
        Send(FOREST_COMMAND_END, mode, windLods);
        SortRender_Submit(sorted);
        return PresentAndSnapshot(SIZE, SIZE);
    }
    void MakeWind() {
        wind = Task_Create(Wind_GetTypeID(), nullptr, nullptr);
        Task_SendEvent(wind, Param_GetUpdateInternalDataEvent(), nullptr);
        ASSERT_EQ(Wind_GetCurrent(), reinterpret_cast<Wind*>(wind));
    }
    void Blow(int steps) {
        for (int i = 0; i < steps; i++) Wind_Step();
    }
    static uint32_t Centre(const std::vector<uint32_t>& pixels) { return pixels[(SIZE / 2) * SIZE + SIZE / 2]; }
};

TEST_F(ForestRenderDraw, SampleTreeHasALeafPartAndWindGroups) {
    ForestModelStorage* storage = ForestRender_BuildModelStorage(model, 1);
    ASSERT_NE(storage, nullptr);
    ASSERT_EQ(storage->levelCount, 2);
    for (int32_t level = 0; level < 2; level++) {
        EXPECT_EQ(storage->levels[level].leafPart, 1) << level;
        EXPECT_GT(storage->levels[level].leafTriangleCount, 0) << level;
    }
    // The sort point of p, q, r is p/4 + q/4 + r/2, not the centroid.
    const ForestLeafTriangle& t = storage->levels[0].leafTriangles[0];
    const Mesh* mesh = VirModel_GetLevelMesh(model, 0);
    const D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    auto position = [&](uint32_t v, int k) { return reinterpret_cast<const float*>(data->vertices + 32 * v)[k]; };
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(t.sortPoint[k], position(t.vertices[0], k) / 4 + position(t.vertices[1], k) / 4 +
                                            position(t.vertices[2], k) / 2);
    }
}

// Levels at or above the forest's wind level count get no wind lists; with
// the wind switch off no level gets any.
TEST_F(ForestRenderDraw, LevelsAtOrAboveTheWindCountNeverSway) {
    struct Case {
        int32_t windLods, windSwitch;
        bool level0, level1;
    } cases[] = {{0, 1, false, false}, {1, 1, true, false}, {2, 1, true, true}, {5, 1, true, true}, {2, 0, false, false}};
    for (const Case& c : cases) {
        ForestRender_SetWind(c.windSwitch);
        ForestModelStorage* storage = ForestRender_BuildModelStorage(model, c.windLods);
        const bool has0 = storage->levels[0].wind[0].total + storage->levels[0].wind[1].total > 0;
        const bool has1 = storage->levels[1].wind[0].total + storage->levels[1].wind[1].total > 0;
        EXPECT_EQ(has0, c.level0) << c.windLods << " " << c.windSwitch;
        EXPECT_EQ(has1, c.level1) << c.windLods << " " << c.windSwitch;
        // The leaf part (part 1) sways on both groups.
        if (c.level0) {
            EXPECT_GT(storage->levels[0].wind[1].counts[0], 0);
            EXPECT_GT(storage->levels[0].wind[1].counts[1], 0);
        }
        ForestRender_FreeModel(model);
    }
    // Drawn: with one wind level a tree at level 0 bends, at level 1 nothing does.
    MakeWind();
    ForestRender_SetWind(1);
    model->explicitDistances = 1;
    model->lodDistances[0] = 1e7f;
    ForestRender_ClearStats();
    Frame(FOREST_MODE_NORMAL, 1, {0, 0, 0});
    EXPECT_EQ(ForestRender_GetStats()->trees, 1);
    EXPECT_EQ(ForestRender_GetStats()->lastChoice.level, 0);
    EXPECT_EQ(ForestRender_GetStats()->lastChoice.next, -1);
    EXPECT_GT(ForestRender_GetStats()->swayedVertices, 0);
    ForestRender_ClearStats();
    Frame(FOREST_MODE_NORMAL, 1, {0, 1e8, 0});
    EXPECT_EQ(ForestRender_GetStats()->trees, 1);
    EXPECT_EQ(ForestRender_GetStats()->lastChoice.level, 1);
    EXPECT_EQ(ForestRender_GetStats()->swayedVertices, 0);
    model->explicitDistances = 0;
}

// Light-map mode draws level 0 at any distance, its leaves opaque black
// and the other parts with colour 0.
TEST_F(ForestRenderDraw, LightmapModeDrawsLevelZeroWithBlackLeaves) {
    ForestRender_ClearStats();
    std::vector<uint32_t> pixels = Frame(FOREST_MODE_LIGHTMAP, 0, {0, 400000, 0});
    const ForestRenderStats* stats = ForestRender_GetStats();
    EXPECT_EQ(stats->trees, 1);
    EXPECT_EQ(stats->lastChoice.level, 0);
    EXPECT_EQ(stats->lastLeafColour, 0xFF000000u);
    EXPECT_EQ(stats->lastPartColour, 0u);
    EXPECT_EQ(stats->sortedItems, 0) << "leaves are drawn directly outside normal mode";
    pixels = Frame(FOREST_MODE_LIGHTMAP, 0);
    EXPECT_EQ(Centre(pixels), 0x000000u) << std::hex << Centre(pixels);
    // Normal mode shows the leaves green on the white clear colour.
    pixels = Frame(FOREST_MODE_NORMAL, 0);
    const uint32_t c = Centre(pixels);
    EXPECT_GT((c >> 8) & 0xFF, (c >> 16) & 0xFF) << std::hex << c;
    EXPECT_EQ(ForestRender_GetStats()->sortedItems, 1);
    // The grey of the other parts is the integer mean of the light's channels.
    Send(FOREST_COMMAND_BEGIN, FOREST_MODE_ENVMAP, 0);
    Send(FOREST_COMMAND_TREE, FOREST_MODE_ENVMAP, 0, 0x00102030);
    Send(FOREST_COMMAND_END, FOREST_MODE_ENVMAP, 0);
    EXPECT_EQ(ForestRender_GetStats()->lastPartColour, 0x00202020u);
    EXPECT_EQ(ForestRender_GetStats()->lastLeafColour, 0xFF102030u);
}

// Two frames some wind steps apart differ while the wind switch is on and
// are the same with it off.
TEST_F(ForestRenderDraw, WindMovesTheTreeBetweenFrames) {
    MakeWind();
    for (int32_t sortedLeaves : {1, 0}) {
        ForestRender_SetSortedLeaves(sortedLeaves);
        ForestRender_SetWind(1);
        ForestRender_FreeModel(model);
        std::vector<uint32_t> first = Frame(FOREST_MODE_NORMAL, 2);
        Blow(20);
        std::vector<uint32_t> second = Frame(FOREST_MODE_NORMAL, 2);
        EXPECT_NE(first, second) << "sorted leaves " << sortedLeaves;
        ForestRender_SetWind(0);
        first = Frame(FOREST_MODE_NORMAL, 2);
        Blow(20);
        second = Frame(FOREST_MODE_NORMAL, 2);
        EXPECT_EQ(first, second) << "sorted leaves " << sortedLeaves;
    }
}

}  // namespace
