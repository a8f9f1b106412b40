// Stencil shadow volumes: the extrusion of synthetic sections, the cast
// length fitted to the ground, the stencil support rule, distance culling,
// the casters' answers and the loader's refusal of sections too large.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "platform/gfx.h"
#include "display_test.h"
#include "model_test.h"
#include "render/direct3d.h"
#include "render/display.h"
#include "render/mesh.h"
#include "render/shadowvolume.h"
#include "render/transcontext.h"
#include "world/cameracube.h"
#include "world/cubeworld.h"
#include "world/modelobj.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/worldquery.h"

namespace {

// A section held in memory in the file's layout.
struct SectionBytes {
    std::vector<uint8_t> faces, vertices, edges;
    ShadowSection section{};

    SectionBytes(const std::vector<std::array<float, 3>>& points, const std::vector<std::array<uint32_t, 2>>& edgeList,
                 const std::vector<std::array<uint32_t, 3>>& faceList, const std::vector<float>& normalZ) {
        for (const auto& p : points) {
            for (float c : p) Put(&vertices, std::bit_cast<uint32_t>(c));
        }
        for (const auto& e : edgeList) {
            Put(&edges, e[0]);
            Put(&edges, e[1]);
        }
        for (size_t i = 0; i < faceList.size(); i++) {
            const auto& f = faceList[i];
            uint32_t mask = 0;
            for (size_t j = 0; j < edgeList.size(); j++) {
                const auto& e = edgeList[j];
                auto has = [&f](uint32_t v) { return f[0] == v || f[1] == v || f[2] == v; };
                if (has(e[0]) && has(e[1])) mask |= 1u << j;
            }
            for (uint32_t v : f) Put(&faces, v);
            Put(&faces, mask);
            Put(&faces, std::bit_cast<uint32_t>(0.0f));
            Put(&faces, std::bit_cast<uint32_t>(0.0f));
            Put(&faces, std::bit_cast<uint32_t>(normalZ[i]));
        }
        section = ShadowSection{faces.data(), vertices.data(), edges.data(), static_cast<int32_t>(faceList.size()),
                                static_cast<int32_t>(points.size()), 0, -1};
    }
    static void Put(std::vector<uint8_t>* out, uint32_t value) {
        uint8_t b[4];
        Byte_WriteU32LE(b, value);
        out->insert(out->end(), b, b + 4);
    }
};

// Normal +z faces away from the light (the light vector below is +z): dark.
constexpr float DARK = 1.0f, LIT = -1.0f;

struct Extruded {
    int32_t indices;
    int32_t silhouette;
    std::vector<uint16_t> list;
};

Extruded Extrude(const SectionBytes& s, uint16_t base = 0) {
    ShadowTransform t{};
    t.matrix[0] = t.matrix[4] = t.matrix[8] = 1.0f;
    t.extrusion[2] = 10.0f;
    const Vec3 away{0, 0, 1};
    std::vector<float> vertices(6 * SHADOWVOLUME_SECTION_VERTICES + 6 * base);
    std::vector<uint16_t> indices(SHADOWVOLUME_SECTION_RESERVE);
    Extruded out{};
    out.indices = ShadowVolume_ExtrudeSection(&s.section, &away, &t, base, vertices.data() + 3 * base,
                                              indices.data(), &out.silhouette);
    if (out.indices > 0) out.list.assign(indices.begin(), indices.begin() + out.indices);
    return out;
}

// The side quads join a vertex (even) to a neighbour's copy (odd): true when a
// side triangle holds both ends of the edge (a, b).
bool SideJoins(const Extruded& e, int32_t caps, uint16_t a, uint16_t b) {
    for (size_t i = static_cast<size_t>(caps); i + 2 < e.list.size(); i += 3) {
        int found = 0;
        for (size_t k = 0; k < 3; k++) {
            if (e.list[i + k] / 2 == a || e.list[i + k] / 2 == b) found |= e.list[i + k] / 2 == a ? 1 : 2;
        }
        if (found == 3) return true;
    }
    return false;
}

const std::vector<std::array<float, 3>> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Edge 0 is the diagonal the two triangles share.
const std::vector<std::array<uint32_t, 2>> kQuadEdges = {{0, 2}, {0, 1}, {1, 2}, {2, 3}, {3, 0}};
const std::vector<std::array<uint32_t, 3>> kQuadFaces = {{0, 1, 2}, {0, 2, 3}};

TEST(ShadowSections, AllFacesLitGiveTheExtrudedCapsOnly) {
    SectionBytes s(kQuad, kQuadEdges, kQuadFaces, {LIT, LIT});
    Extruded e = Extrude(s, 4);
    EXPECT_EQ(e.silhouette, 0);
    ASSERT_EQ(e.indices, 6);
    // Every index names an extruded copy, with the winding reversed.
    EXPECT_EQ(e.list, (std::vector<uint16_t>{5, 9, 7, 5, 11, 9}));
}

TEST(ShadowSections, TwoDarkFacesSharingAnEdgeCancelIt) {
    SectionBytes s(kQuad, kQuadEdges, kQuadFaces, {DARK, DARK});
    Extruded e = Extrude(s);
    EXPECT_EQ(e.silhouette, 4);
    ASSERT_EQ(e.indices, 6 + 4 * 6);
    EXPECT_EQ(std::vector<uint16_t>(e.list.begin(), e.list.begin() + 6), (std::vector<uint16_t>{0, 4, 2, 0, 6, 4}));
    EXPECT_FALSE(SideJoins(e, 6, 0, 2));
    for (auto [a, b] : {std::pair<uint16_t, uint16_t>{0, 1}, {1, 2}, {2, 3}, {3, 0}}) {
        EXPECT_TRUE(SideJoins(e, 6, a, b)) << a << "-" << b;
    }
}

TEST(ShadowSections, DarkAndLitFacesSharingAnEdgeMakeItASilhouette) {
    SectionBytes s(kQuad, kQuadEdges, kQuadFaces, {DARK, LIT});
    Extruded e = Extrude(s);
    EXPECT_EQ(e.silhouette, 3);
    ASSERT_EQ(e.indices, 6 + 3 * 6);
    EXPECT_TRUE(SideJoins(e, 6, 0, 2));
    EXPECT_FALSE(SideJoins(e, 6, 2, 3));
}

TEST(ShadowSections, AVertexWithAThirdSilhouetteEdgeDropsTheSection) {
    // Two dark triangles meeting only at vertex 0: four silhouette edges there.
    SectionBytes s({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}},
                   {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {3, 4}, {4, 0}}, {{0, 1, 2}, {0, 3, 4}}, {DARK, DARK});
    EXPECT_EQ(Extrude(s).indices, -1);
}

TEST(ShadowSections, AClosedBoxLitFromAboveCastsItsTopOutline) {
    // The sample cube's volume: 8 corners, 12 edges, 12 faces; the light
    // vector +z sees the top (z = -1) lit and the rest dark.
    std::vector<std::array<float, 3>> corners;
    for (float z : {-1.0f, 1.0f})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) corners.push_back({x, y, z});
    const std::vector<std::array<uint32_t, 2>> edges = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                                        {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const std::vector<std::array<uint32_t, 3>> faces = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7},
                                                        {0, 4, 1}, {1, 4, 5}, {2, 3, 6}, {3, 7, 6},
                                                        {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
    std::vector<float> normals = {LIT, LIT, DARK, DARK, 0, 0, 0, 0, 0, 0, 0, 0};
    SectionBytes s(corners, edges, faces, normals);
    Extruded e = Extrude(s);
    EXPECT_EQ(e.silhouette, 4);
    EXPECT_EQ(e.indices, 36 + 24);
    for (auto [a, b] : {std::pair<uint16_t, uint16_t>{0, 1}, {1, 3}, {3, 2}, {2, 0}}) {
        EXPECT_TRUE(SideJoins(e, 36, a, b)) << a << "-" << b;
    }
}

// A section of two separate closed boxes lit from above: its silhouette is
// two loops, and both get their sides, each edge once.
TEST(ShadowSections, EverySilhouetteLoopGetsItsSides) {
    std::vector<std::array<float, 3>> corners;
    std::vector<std::array<uint32_t, 2>> edges;
    std::vector<std::array<uint32_t, 3>> faces;
    std::vector<float> normals;
    const std::vector<std::array<uint32_t, 2>> boxEdges = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                                           {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const std::vector<std::array<uint32_t, 3>> boxFaces = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7},
                                                           {0, 4, 1}, {1, 4, 5}, {2, 3, 6}, {3, 7, 6},
                                                           {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
    for (uint32_t box = 0; box < 2; box++) {
        for (float z : {-1.0f, 1.0f})
            for (float y : {-1.0f, 1.0f})
                for (float x : {-1.0f, 1.0f}) corners.push_back({x + 4.0f * static_cast<float>(box), y, z});
        for (auto e : boxEdges) edges.push_back({e[0] + 8 * box, e[1] + 8 * box});
        for (auto f : boxFaces) faces.push_back({f[0] + 8 * box, f[1] + 8 * box, f[2] + 8 * box});
        for (float n : {LIT, LIT, DARK, DARK, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}) normals.push_back(n);
    }
    SectionBytes s(corners, edges, faces, normals);
    Extruded e = Extrude(s);
    EXPECT_EQ(e.silhouette, 8);
    ASSERT_EQ(e.indices, 72 + 8 * 6);
    for (uint16_t box = 0; box < 2; box++) {
        const uint16_t o = static_cast<uint16_t>(8 * box);
        for (auto [a, b] : {std::pair<uint16_t, uint16_t>{0, 1}, {1, 3}, {3, 2}, {2, 0}}) {
            EXPECT_TRUE(SideJoins(e, 72, static_cast<uint16_t>(a + o), static_cast<uint16_t>(b + o)))
                << "box " << box << " " << a << "-" << b;
        }
    }
}

// ---------------------------------------------------------------------------
// The module with the world objects it meets

int g_hitAt;  // distance along the trace at which the probe answers; 0: none

void ProbeTrace(QTask* task, void* data) {
    SegmentQuery* q = static_cast<SegmentQuery*>(data);
    if (g_hitAt <= 0) {
        return;
    }
    const Vec3d& s = q->starts[0];
    const Vec3d& e = q->ends[0];
    const double length = std::sqrt((e.x - s.x) * (e.x - s.x) + (e.y - s.y) * (e.y - s.y) + (e.z - s.z) * (e.z - s.z));
    if (g_hitAt > length) {
        return;
    }
    const double f = g_hitAt / length;
    q->results[0].object = task;
    q->results[0].hit = 1;
    q->results[0].point = {s.x + (e.x - s.x) * f, s.y + (e.y - s.y) * f, s.z + (e.z - s.z) * f};
}

class ShadowModule : public EngineTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    CubeWorld* world = nullptr;
    uint16_t probeType = QTASK_TYPE_UNDEFINED;
    QTask* probe = nullptr;
    const float light[3] = {0.0f, 0.0f, 1.0f};  // toward the light: casts go along -z

    void SetUp() override {
        EngineTest::SetUp();
        // The devices, the object layer and the engine's types (shadow
        // volumes and model objects among them).
        tv::Engine_Start(kParts);
        world = CubeWorld_Create(CUBEWORLD_LEVEL_NODES);
        probeType = TaskType_Create(0, sizeof(QTask), "ShadowProbe", QTask_GetTypeID());
        TaskType_SetHandler(probeType, QTASK_EVENT_TRACELINES, ProbeTrace);
        probe = Task_Create(probeType, nullptr, nullptr);
        world->alwaysTested = QTaskList_New(4);
        QTaskList_Add(world->alwaysTested, probe);
        g_hitAt = 0;
        std::memset(TransContext_GetActive(), 0, sizeof(TransContext));
        Shadow_SetState(1, 0.5f, light);
    }
    void TearDown() override {
        QTaskList_Delete(world->alwaysTested);
        world->alwaysTested = nullptr;
        CubeWorld_Free(world);
        Task_Delete(probe);
        TaskType_DeleteAndClear(&probeType);
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
    // A volume with a mesh of no sections, not filed.
    ShadowVolume* NewVolume(QTask* parent, ShadowVolumeMesh* mesh) {
        ShadowVolume* v = reinterpret_cast<ShadowVolume*>(Task_Create(ShadowVolume_GetTypeID(), parent, nullptr));
        v->mesh = mesh;
        v->world = world;
        return v;
    }
};

TEST_F(ShadowModule, CastLengthIsClampedAndFittedToTheGround) {
    const Vec3d at{1000, 2000, 3000};
    struct Case {
        float length;
        int hitAt;
        float expected;
    } cases[] = {{5000, 0, 12288}, {100000, 0, 81920}, {100000, 3000, 12288}, {81920, 20000, 20000}};
    for (const Case& c : cases) {
        g_hitAt = c.hitAt;
        EXPECT_NEAR(ShadowVolume_GetCastLength(&at, world, c.length), c.expected, 0.01f) << c.length << " " << c.hitAt;
    }
    // Without a sun nothing is traced.
    Shadow_SetState(1, 0.5f, nullptr);
    g_hitAt = 3000;
    EXPECT_EQ(ShadowVolume_GetCastLength(&at, world, 50000), 50000.0f);
}

TEST(ShadowStencil, SupportFollowsTheCapsAndTheDepthFormat) {
    struct Case {
        uint32_t caps;
        int32_t format;
        int supported;
    } cases[] = {{0x1D, D3DFMT_D24S8, 1},  {0x1D, D3DFMT_D24X4S4, 1}, {0xFF, D3DFMT_D24S8, 1},
                 {0x1D, D3DFMT_D24X8, 0},  {0x1D, D3DFMT_D32, 0},     {0x1D, D3DFMT_D16, 0},
                 {0x0D, D3DFMT_D24S8, 0},  {0x15, D3DFMT_D24S8, 0},   {0x19, D3DFMT_D24S8, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(Shadow_StencilFormatSupported(c.caps, c.format), c.supported) << std::hex << c.caps << " " << c.format;
    }
}

class ShadowDevice : public DisplayTest {};

TEST_F(ShadowDevice, TheDeviceOffersStencilShadows) {
    SetDirect3DMode(64, 64);
    ASSERT_NE(Direct3D.device, nullptr);
    EXPECT_EQ(Direct3D_GetDepthFormat(), D3DFMT_D24S8);
    EXPECT_EQ(Shadow_StencilSupported(), 1);
}

TEST_F(ShadowModule, VolumesFromFarAwayAreNotDrawn) {
    ShadowVolumeMesh mesh{};
    ShadowVolume* near = NewVolume(nullptr, &mesh);
    ShadowVolume* far = NewVolume(nullptr, &mesh);
    for (ShadowVolume* v : {near, far}) {
        v->info = ShadowInfo{SHADOWVOLUME_MIN_CAST, SHADOWVOLUME_MIN_CAST, 0, 1, nullptr};
    }
    near->base.obj.position = {307199.0, 0, 0};
    far->base.obj.position = {0, 307200.0, 0};
    Task_SendEvent(&near->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    Task_SendEvent(&far->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(near->info.drawn, 1);
    EXPECT_EQ(far->info.drawn, 0);
    // With the shadows off nothing is drawn at all.
    near->info.drawn = 0;
    Shadow_SetState(0, 0.5f, light);
    Task_SendEvent(&near->base.obj.task, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(near->info.drawn, 0);
    // The layer queued by the near volume leaves its slot (drawing nothing with the shadows off).
    World_RunDrawSlots();
    ShadowVolume_FrameEnd();
    Task_Delete(&near->base.obj.task);
    Task_Delete(&far->base.obj.task);
}

TEST_F(ShadowModule, ModelCasterAnswersAndTheVolumeIsFiledWithItsCastLength) {
    ModelObj* caster = reinterpret_cast<ModelObj*>(Task_Create(ModelObj_Type, nullptr, nullptr));
    ModelObj_Reset(caster, world);
    caster->base.obj.position = {0, 0, 0};
    ShadowVolumeMesh mesh{};
    ShadowVolume* v = NewVolume(&caster->base.obj.task, &mesh);
    v->info = ShadowInfo{SHADOWVOLUME_MIN_CAST, SHADOWVOLUME_MAX_CAST, 1, 0, &v->base.obj.task};
    g_hitAt = 30000;
    ShadowVolume_Update(v, 1);
    // Without a model the caster adds 1 to the fitted length.
    EXPECT_EQ(v->info.enabled, 1);
    EXPECT_EQ(v->info.boneObject, nullptr);
    EXPECT_EQ(v->info.drawn, 0);
    EXPECT_NEAR(v->info.castLength, 30001.0f, 0.01f);
    EXPECT_TRUE(DynCubeObj_IsFiled(&v->base));
    EXPECT_NEAR(v->base.obj.radius, 30001.0f, 0.01f);
    // Not drawn since: the length stays as it was.
    g_hitAt = 15000;
    ShadowVolume_Update(v, 0);
    EXPECT_NEAR(v->info.castLength, 30001.0f, 0.01f);
    Task_SendEvent(&v->base.obj.task, QTASK_EVENT_DELETE, nullptr);
    EXPECT_FALSE(DynCubeObj_IsFiled(&v->base));
    Task_Delete(&caster->base.obj.task);
}

TEST_F(ShadowModule, WithoutACasterTheVolumeIsNotEnabled) {
    ShadowVolumeMesh mesh{};
    ShadowVolume* v = NewVolume(nullptr, &mesh);
    v->info = ShadowInfo{SHADOWVOLUME_MIN_CAST, SHADOWVOLUME_MAX_CAST, 1, 1, nullptr};
    ShadowVolume_Update(v, 0);
    EXPECT_EQ(v->info.enabled, 0);
    EXPECT_FALSE(DynCubeObj_IsFiled(&v->base));
    Task_Delete(&v->base.obj.task);
}

TEST_F(ShadowModule, EnablingFollowsStencilSupportAndKeepsTheStrength) {
    // A request turns the shadows on only where the device's depth buffer has a
    // stencil (none before any device was made; the caps of the last one after
    // an earlier test of the process made one); no request leaves them off.
    Shadow_SetEnabled(1, 0.3f);
    EXPECT_EQ(Shadow_IsEnabled(), Shadow_StencilSupported() ? 1 : 0);
    EXPECT_FLOAT_EQ(Shadow_GetStrength(), 0.3f);
    Shadow_SetEnabled(0, 0.4f);
    EXPECT_EQ(Shadow_IsEnabled(), 0);
    EXPECT_FLOAT_EQ(Shadow_GetStrength(), 0.4f);
}

class ShadowVolumeFiles : public ModelTest {};

TEST_F(ShadowVolumeFiles, SectionsOverTheIndexReserveAreRefused) {
    // 101 faces need 303 cap indices; 94 faces and 3 edges fit exactly (282 +
    // 18): 47 copies of a closed two-sided triangle.
    std::vector<std::array<uint32_t, 4>> faces(101, {0, 1, 2, 0});
    files.Mesh("big", tv::ShadowImage({{0, 0, 0, 101, 3}}, faces, 3, 0));
    EXPECT_FATAL(MTP_LoadShadowVolume("big"),
                 "Mesh file 'LOCAL:models/big.mef': SMES section 0 needs up to 303 indices, over the reserve of 300");
    std::vector<std::array<uint32_t, 4>> fitting;
    for (int i = 0; i < 47; i++) {
        fitting.push_back({0, 1, 2, 7});
        fitting.push_back({0, 2, 1, 7});
    }
    files.Mesh("fits", tv::ShadowImage({{0, 0, 0, 94, 3}}, fitting, 3, 3, {{{0, 1}}, {{1, 2}}, {{2, 0}}}));
    ShadowVolumeMesh* volume = MTP_LoadShadowVolume("fits");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->sectionCount, 1);
    MTP_FreeShadowVolume(volume);
}

// A section must be a closed surface whose masks give its whole silhouette;
// the refusal names the section. The diagonal of a flat quad needs no edge.
TEST_F(ShadowVolumeFiles, OpenSectionsAreRefusedWithTheirNumber) {
    const std::vector<std::array<uint32_t, 2>> triangle = {{0, 1}, {1, 2}, {2, 0}};
    struct Case {
        const char* name;
        std::vector<std::array<uint32_t, 5>> sections;
        std::vector<std::array<uint32_t, 4>> faces;
        const char* error;  // "" when the file loads
    };
    const Case cases[] = {
        {"two-sided triangle", {{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 7}}, ""},
        {"one-sided triangle", {{0, 0, 0, 1, 3}}, {{0, 1, 2, 7}},
         "SMES section 0 is not closed: side 0-1 is crossed 1 more times one way"},
        {"second section open",
         {{0, 0, 0, 2, 3}, {2, 0, 0, 1, 3}},
         {{0, 1, 2, 7}, {0, 2, 1, 7}, {0, 1, 2, 7}},
         "SMES section 1 is not closed"},
        {"both faces wound alike", {{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {1, 2, 0, 7}}, "SMES section 0 is not closed"},
        {"a side in one mask only", {{0, 0, 0, 2, 3}}, {{0, 1, 2, 3}, {0, 2, 1, 7}},
         "SMES section 0: side 0-2 is an edge in the masks of only some of its faces"},
        {"a mask naming no side", {{0, 0, 0, 2, 3}}, {{0, 1, 2, 7}, {0, 2, 1, 15}}, "names edge 3"},
    };
    std::vector<std::array<uint32_t, 2>> edges = triangle;
    edges.push_back({0, 0});
    // A flat two-sided quad (vertices 0-3, diagonal 0-2 left out of the
    // edges): its diagonal joins pairs of faces of one normal, never a
    // silhouette; folded there, it would lose its silhouette.
    const std::vector<std::array<uint32_t, 2>> quadEdges = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    const std::vector<std::array<uint32_t, 4>> quadFaces = {{0, 1, 2, 3}, {0, 2, 3, 12}, {0, 2, 1, 3}, {0, 3, 2, 12}};
    const std::vector<std::array<float, 3>> flat = {{0, 0, -1}, {0, 0, -1}, {0, 0, 1}, {0, 0, 1}};
    const std::vector<std::array<float, 3>> folded = {{0, 0, -1}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}};
    files.Mesh("flatquad", tv::ShadowImage({{0, 0, 0, 4, 4}}, quadFaces, 4, 4, quadEdges, flat));
    ShadowVolumeMesh* quad = MTP_LoadShadowVolume("flatquad");
    ASSERT_NE(quad, nullptr);
    MTP_FreeShadowVolume(quad);
    files.Mesh("foldedquad", tv::ShadowImage({{0, 0, 0, 4, 4}}, quadFaces, 4, 4, quadEdges, folded));
    EXPECT_FATAL(MTP_LoadShadowVolume("foldedquad"),
                 "SMES section 0: side 0-2 is no edge, but face 0 there has no partner of its normal");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "open" + std::to_string(n++);
        files.Mesh(name, tv::ShadowImage(c.sections, c.faces, 3, 4, edges));
        if (c.error[0] == '\0') {
            ShadowVolumeMesh* volume = MTP_LoadShadowVolume(name.c_str());
            ASSERT_NE(volume, nullptr);
            MTP_FreeShadowVolume(volume);
        } else {
            EXPECT_FATAL(MTP_LoadShadowVolume(name.c_str()), c.error);
        }
    }
}

}  // namespace
