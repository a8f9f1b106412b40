// Rigid objects' drawing: the per-frame draw through sector openings, the
// environment-map pass and enumeration, the bounding sphere, the triangle
// clipper and the nearest visible depth.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../world/cubeworld_test.h"
#include "core/indexedpool.h"
#include "environment/bsptree.h"
#include "environment/portal.h"
#include "environment/sector.h"
#include "model_files.h"
#include "render/direct3d.h"
#include "render/frustum.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/magicobj.h"
#include "world/cameracube.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "world/magicobjcontainer.h"
#include "world/rigidobj.h"

namespace {

// What the watched calls saw.
struct Seen {
    std::vector<std::array<float, 4>> modelDraws;  // the clip rectangle at each model draw
    std::vector<MeshDrawRecord> rigidMeshes;
    int magicEnters = 0;
    int modelDrawResult = 0;
};
Seen* seen;

int WatchModelDraw(QTask*) {
    const ViewportClip& c = Viewport_GetCurrent()->clip;
    seen->modelDraws.push_back({c.left, c.top, c.right, c.bottom});
    return seen->modelDrawResult;
}
int WatchDrawRigidMesh(void* argument) {
    seen->rigidMeshes.push_back(*static_cast<MeshDrawRecord*>(argument));
    return 1;
}
void WatchMagicEnter(QTask*, void*) { seen->magicEnters++; }

// A rigid mesh image from model-space points and triangles (one group).
std::string RigidMesh(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& faces) {
    tv::Blob d3dr, vrtx, face, rend, header;
    uint32_t triangles = static_cast<uint32_t>(faces.size() / 3);
    d3dr.Zero(4).U32(triangles).U32(1).I32(static_cast<int32_t>(points.size())).Zero(0x14);
    for (const auto& p : points) vrtx.F32(p[0]).F32(p[1]).F32(p[2]).Zero(20);
    for (uint32_t i : faces) face.U16(i);
    rend.U8(0).Zero(15).U16(0).U16(triangles).U16(0).U16(static_cast<uint32_t>(points.size())).U16(0).U16(0).U16(0xFFFF).U16(0);
    header.Zero(MESH_HEADER_SIZE);
    return tv::KzffImage({{MESHCHUNK_MESH, header.bytes},
                          {MESHCHUNK_D3DR, d3dr.bytes},
                          {MESHCHUNK_VRTX, vrtx.bytes},
                          {MESHCHUNK_FACE, face.bytes},
                          {MESHCHUNK_REND, rend.bytes}});
}

}  // namespace

// The Direct3D mode with the mesh front, a 640 x 480 viewport, a camera at
// the origin looking along +z (320 pixels per unit of x / z), the rigid and
// sector types with their render handlers, and the watches above.
class RigidRender : public WorldTest {
protected:
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_TYPES;
    Seen watched;
    uint16_t attachedType = QTASK_TYPE_UNDEFINED;
    std::string image;
    Mesh mesh{};
    MTPModel level{};
    VirModel model{};
    std::vector<QTask*> made;

    void SetUp() override {
        WorldTest::SetUp();
        seen = &watched;
        // The devices (no display mode) and the engine's types: the mesh
        // renderer, model, rigid and magic objects, sectors and the rest.
        tv::Engine_Start(kParts);
        RenderMode_Select(Direct3D_GetModeIndex());
        // No display mode is set: the Direct3D mode's transform handlers,
        // which set the device's viewport, are left out.
        RenderMode_SetMethod(Direct3D_GetModeIndex(), TransContext_GetSetActiveMethod(), nullptr);
        RenderMode_SetMethod(Direct3D_GetModeIndex(), TransContext_GetNearPlaneMethod(), nullptr);
        RenderMode_SetMethod(Direct3D_GetModeIndex(), MeshRender_GetDrawRigidMesh(), WatchDrawRigidMesh);
        Viewport viewport{};
        ViewportRect rect{0, 0, 640, 480};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        TransContext context{};
        context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
        context.horizontalTangent = 1.0f;
        context.verticalTangent = 0.75f;
        context.scaleX = context.scaleY = 320.0f;
        context.centreX = 320.0f;
        context.centreY = 240.0f;
        TransContext_SetActive(&context);
        *TransContext_GetActive() = context;
        attachedType = TaskType_Create(0, sizeof(QTask), "TestAttached", QTask_GetTypeID());
        TaskType_SetHandler(attachedType, MagicObjEnter_Event, WatchMagicEnter);
        RigidObj_SetModelDraw(WatchModelDraw);
    }
    void TearDown() override {
        try { TearDownAll(); } catch (const tv::FatalCaught& f) { ADD_FAILURE() << f.text; }
        WorldTest::TearDown();
    }
    void TearDownAll() {
        for (QTask* task : made) Task_Delete(task);
        RigidObj_SetModelDraw(nullptr);
        TaskType_DeleteAndClear(&attachedType);
        tv::Engine_Stop(kParts);
        Frustum_FrameEnd();
        seen = nullptr;
    }
    void UseMesh(const std::vector<std::array<float, 3>>& points, const std::vector<uint32_t>& faces,
                 std::array<float, 3> centre, float radius) {
        image = RigidMesh(points, faces);
        mesh.container = reinterpret_cast<const uint8_t*>(image.data());
        mesh.header.kind = MESH_KIND_RIGID;
        mesh.header.vertexCount = static_cast<int32_t>(points.size());
        for (int i = 0; i < 3; i++) mesh.header.sphereCentre[i] = centre[i];
        mesh.header.sphereRadius = radius;
        level.mesh = &mesh;
        model.levels[0] = &level;
        model.levelCount = 1;
    }
    // A rigid object of the type with an attached child that counts MagicObjEnter.
    RigidDynCubeObj* NewObject(uint16_t type, Vec3d position = {0, 0, 0}) {
        QTask* task = Task_Create(type, nullptr, nullptr);
        made.push_back(task);
        RigidDynCubeObj* object = reinterpret_cast<RigidDynCubeObj*>(task);
        RigidObj_Reset(object, world);
        object->model.base.obj.position = position;
        object->model.scale = {1, 1, 1};
        Task_Create(attachedType, task, nullptr);
        return object;
    }
    static QTask* T(RigidDynCubeObj* object) { return &object->model.base.obj.task; }
};

TEST_F(RigidRender, InteriorObjectsDrawOncePerVisibleOpening) {
    RigidDynCubeObj* object = NewObject(SectorInteriorObject_Type);
    QTask* sectorTask = Task_Create(Sector_Type, nullptr, nullptr);
    made.push_back(sectorTask);
    Sector* room = Sector_From(sectorTask);
    const SectorRect rects[2] = {{10, 20, 100, 200}, {300, 40, 400, 240}};
    for (const SectorRect& rect : rects) Sector_AddSeenRect(room, &rect);
    object->model.base.sector = sectorTask;

    // Not visible: nothing drawn, no magic object entered.
    Task_SendEvent(T(object), QTASK_EVENT_ENTER, nullptr);
    EXPECT_TRUE(watched.modelDraws.empty());
    EXPECT_TRUE(watched.rigidMeshes.empty());
    EXPECT_EQ(watched.magicEnters, 0);

    // Through two openings: two model draws, each clipped to its opening, the
    // clip rectangle restored, then the rigid mesh once with the normal pass.
    Sector_MarkDrawn(room);
    uint32_t changes = Viewport_GetChangeCount();
    Task_SendEvent(T(object), QTASK_EVENT_ENTER, nullptr);
    ASSERT_EQ(watched.modelDraws.size(), 2u);
    EXPECT_EQ(watched.modelDraws[0], (std::array<float, 4>{10, 20, 100, 200}));
    EXPECT_EQ(watched.modelDraws[1], (std::array<float, 4>{300, 40, 400, 240}));
    const ViewportClip& clip = Viewport_GetCurrent()->clip;
    EXPECT_EQ((std::array<float, 4>{clip.left, clip.top, clip.right, clip.bottom}),
              (std::array<float, 4>{0, 0, 640, 480}));
    EXPECT_EQ(Viewport_GetChangeCount(), changes + 3);
    ASSERT_EQ(watched.rigidMeshes.size(), 1u);
    EXPECT_EQ(watched.rigidMeshes[0].pass, RIGIDOBJ_PASS_NORMAL);
    EXPECT_EQ(watched.rigidMeshes[0].object, T(object));
    EXPECT_EQ(watched.magicEnters, 1);

    // Every model draw took the object over: no rigid mesh, magic objects still entered.
    watched = {};
    watched.modelDrawResult = 1;
    Task_SendEvent(T(object), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(watched.modelDraws.size(), 2u);
    EXPECT_TRUE(watched.rigidMeshes.empty());
    EXPECT_EQ(watched.magicEnters, 1);
}

TEST_F(RigidRender, OtherObjectsDrawOnceOrGoStraightToTheMesh) {
    RigidDynCubeObj* plain = NewObject(RigidDynCubeObj_Type);
    Task_SendEvent(T(plain), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(watched.modelDraws.size(), 1u);
    EXPECT_EQ(watched.rigidMeshes.size(), 1u);

    // A first data word skips the model draws.
    watched = {};
    int32_t skip = 1;
    Task_SendEvent(T(plain), QTASK_EVENT_ENTER, &skip);
    EXPECT_TRUE(watched.modelDraws.empty());
    EXPECT_EQ(watched.rigidMeshes.size(), 1u);
    EXPECT_EQ(watched.magicEnters, 1);

    // An interior object without a sector or clip rectangles: once, unless interior drawing is off.
    RigidDynCubeObj* interior = NewObject(SectorInteriorObject_Type);
    watched = {};
    Task_SendEvent(T(interior), QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(watched.modelDraws.size(), 1u);
    Sector_InteriorDrawing = 0;
    watched = {};
    Task_SendEvent(T(interior), QTASK_EVENT_ENTER, nullptr);
    Sector_InteriorDrawing = 1;
    EXPECT_TRUE(watched.modelDraws.empty());
    EXPECT_EQ(watched.magicEnters, 0);

    // The environment-map pass: the rigid mesh with pass 2, no deferred groups.
    watched = {};
    Task_SendEvent(T(plain), DrawEnvmap_Event, nullptr);
    ASSERT_EQ(watched.rigidMeshes.size(), 1u);
    EXPECT_EQ(watched.rigidMeshes[0].pass, RIGIDOBJ_PASS_ENVMAP);
    EXPECT_EQ(watched.rigidMeshes[0].allowDeferred, 0);
}

TEST_F(RigidRender, EnumerationCollectsOnlyWhenAskedAndStopsAtCapacity) {
    RigidDynCubeObj* object = NewObject(RigidDynCubeObj_Type);
    EnvmapEntry items[1]{};
    EnvmapEntryList list{items, 0, 1};
    EnvmapEnumeration record{&list, 0, 0};
    Task_SendEvent(T(object), EnumerateEnvmap_Event, &record);
    EXPECT_EQ(list.count, 0);
    record.flags = ENVMAP_ENUM_COLLECT;
    Task_SendEvent(T(object), EnumerateEnvmap_Event, &record);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(items[0].object, T(object));
    EXPECT_EQ(items[0].kind, 2);
    Task_SendEvent(T(object), EnumerateEnvmap_Event, &record);
    EXPECT_EQ(list.count, 1);
}

TEST_F(RigidRender, BoundingSphereTurnsTheMeshCentre) {
    UseMesh({{0, 0, 0}}, {}, {100, 0, 0}, 50);
    RigidDynCubeObj* object = NewObject(RigidDynCubeObj_Type, {1000, 2000, 3000});
    BoundingSphereAnswer answer{{-1, -1, -1}, -1};
    Task_SendEvent(T(object), QObj_GetBoundingSphereEvent(), &answer);
    EXPECT_EQ(answer.radius, -1.0f);  // no model: untouched
    RigidObj_SetModel(&model, object);
    object->model.orientation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0};  // x turns to y
    object->model.scale = {3, 3, 3};                                  // the radius stays unscaled
    Task_SendEvent(T(object), QObj_GetBoundingSphereEvent(), &answer);
    EXPECT_DOUBLE_EQ(answer.centre[0], 1000);
    EXPECT_DOUBLE_EQ(answer.centre[1], 2100);
    EXPECT_DOUBLE_EQ(answer.centre[2], 3000);
    EXPECT_EQ(answer.radius, 50.0f);
}

// The clipper on single triangles in camera space (near distance 409.6).
TEST_F(RigidRender, ClipperFindsTheNearestVisibleDepth) {
    struct Case {
        const char* name;
        std::array<std::array<float, 3>, 3> points;
        float best;      // before
        float expected;  // after
    };
    const Case cases[] = {
        // One vertex behind the near plane, the crossing in view: the near depth.
        {"near crossing", {{{0, 0, 100}, {-100, 0, 2000}, {100, 50, 2000}}}, 1e9f, 409.6f},
        // Two vertices behind it.
        {"two near", {{{0, 0, 100}, {10, 0, 200}, {0, 50, 2000}}}, 1e9f, 409.6f},
        // Wholly left of the viewport (x / z < -1), even though nearer than the best.
        {"left", {{{-3000, 0, 1000}, {-2500, 100, 1000}, {-2600, 0, 1200}}}, 1e9f, 1e9f},
        // Reaching in from the left: the nearest visible point lies on the left edge.
        {"left edge", {{{-2000, 0, 1000}, {0, 0, 2000}, {0, 100, 2000}}}, 1e9f, 0.0f},
        // Nothing nearer than the best depth stays: unchanged.
        {"behind best", {{{0, 0, 100}, {-100, 0, 2000}, {100, 50, 2000}}}, 300.0f, 300.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipVertex v[3];
        for (int i = 0; i < 3; i++) {
            v[i] = {c.points[i][0], c.points[i][1], c.points[i][2], 0, 0, 0, 0};
            Clip_ProjectVertex(&v[i], 409.6f);
        }
        float best = c.best;
        Clip_ResetMaxDepth();
        Clip_NearestDepth(&v[0], &v[1], &v[2], &best, 409.6f);
        if (c.expected == 0.0f) {
            // On the left edge x / z = -1 of the segment from (-2000, 1000) to (0, 2000): z = 4000 / 3.
            EXPECT_NEAR(best, 4000.0f / 3.0f, 1.0f);
        } else {
            EXPECT_NEAR(best, c.expected, 0.01f);
        }
        EXPECT_LE(Clip_GetMaxDepth(), 6);
    }
}

TEST_F(RigidRender, ClosestVertexLooksOnlyAtSpheresInFrontOfTheBest) {
    // One triangle crossing the near plane in view; vertex 3 alone lies in view at depth 5000.
    UseMesh({{0, 0, 100}, {-100, 0, 2000}, {100, 50, 2000}, {0, 0, 5000}}, {0, 1, 2}, {0, 0, 1000}, 2000);
    RigidDynCubeObj* object = NewObject(RigidDynCubeObj_Type);
    RigidObj_SetModel(&model, object);
    object->model.orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    object->model.scale = {1, 1, 1};
    ClosestVertexQuery query{0, 0, 1e9f};

    // The draw state word must be 1.
    Task_SendEvent(T(object), GetClosestVertex_Event, &query);
    EXPECT_EQ(query.depth, 1e9f);
    object->word2 = 1;
    Task_SendEvent(T(object), GetClosestVertex_Event, &query);
    EXPECT_NEAR(query.depth, 409.6f, 0.01f);

    // A declared sphere wholly behind the best depth: the triangles are not looked at.
    mesh.header.sphereCentre[2] = 9000;
    mesh.header.sphereRadius = 10;
    query.depth = 3000;
    Task_SendEvent(T(object), GetClosestVertex_Event, &query);
    EXPECT_EQ(query.depth, 3000.0f);
    // A sphere reaching in front of the best depth: the triangles are clipped again.
    mesh.header.sphereCentre[2] = 4000;
    mesh.header.sphereRadius = 5000;
    query.depth = 6000;
    Task_SendEvent(T(object), GetClosestVertex_Event, &query);
    EXPECT_NEAR(query.depth, 409.6f, 0.01f);
}
