// Skinned and spline meshes through the Direct3D object renderer: the size
// limit of skinned meshes, hit marking and the nearest visible depth of
// spline segments.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/byteorder.h"
#include "display_test.h"
#include "model_files.h"
#include "render/d3dmesh.h"
#include "render/d3dskin.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/rigidobjrender.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/boneobj.h"
#include "world/cameracube.h"
#include "world/splinesegment.h"
#include "world/qobj.h"
#include "world/tagitem.h"
#include "render/renderobjects.h"

namespace {

// The data of chunk `id` inside a built image, writable before registration.
uint8_t* WritableChunk(std::string& image, uint32_t id) {
    const MeshChunk chunk = Mesh_FindChunk(reinterpret_cast<const uint8_t*>(image.data()), id);
    return reinterpret_cast<uint8_t*>(image.data()) + (chunk.data - reinterpret_cast<const uint8_t*>(image.data()));
}

}  // namespace

// The Direct3D mode on a 64 x 64 display with the mesh renderer and the
// world types the drawing asks for; a camera at the origin looking along +z
// (32 pixels per unit of x / z).
class SkinDrawTest : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    std::list<std::string> images;  // registered in place: never moved
    std::vector<std::unique_ptr<MTPModel>> levels;
    std::vector<std::unique_ptr<VirModel>> models;
    std::vector<Mesh*> meshes;  // freed at the end with their device buffers

    void SetUp() override {
        DisplayTest::SetUp();
        // The object layer and the engine's types (model, bone, rigid and
        // spline objects, packages, the mesh renderer and the Direct3D
        // meshes among them) before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        SetDirect3DMode(64, 64);
        ASSERT_NE(Direct3D.device, nullptr);
        Viewport viewport{};
        ViewportRect rect{0, 0, 64, 64};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        TransContext context{};
        context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
        context.horizontalTangent = context.verticalTangent = 1.0f;
        context.scaleX = context.scaleY = 32.0f;
        context.centreX = context.centreY = 32.0f;
        TransContext_SetActive(&context);
        *TransContext_GetActive() = context;
    }
    void TearDown() override {
        for (Mesh* mesh : meshes) MTP_FreeMesh(mesh);
        tv::Engine_Stop(kTypes);
        Mesh_ResetOwners();
        DisplayTest::TearDown();
    }
    Mesh* Load(const std::string& name, const std::string& image) {
        images.push_back(image);
        tv::AddResource("LOCAL:models/" + name + ".mef", images.back());
        Mesh* mesh = MTP_LoadMesh(name.c_str());
        if (mesh != nullptr) meshes.push_back(mesh);
        return mesh;
    }
    // A one-level model of the mesh, with per-bone vertex lists for skinned meshes.
    VirModel* ModelOf(Mesh* mesh, const char* name) {
        levels.push_back(std::make_unique<MTPModel>());
        levels.back()->mesh = mesh;
        models.push_back(std::make_unique<VirModel>());
        VirModel* model = models.back().get();
        model->levels[0] = levels.back().get();
        model->levelCount = 1;
        std::strcpy(model->name, name);
        return model;
    }
};

TEST_F(SkinDrawTest, SkinnedMeshesOfMoreThan4000VerticesAreRefused) {
    struct Case {
        int32_t vertices;
        bool fatal;
    };
    for (const Case c : {Case{4000, false}, Case{4001, true}}) {
        SCOPED_TRACE(c.vertices);
        tv::MeshLayout layout;
        layout.kind = MESH_KIND_SKINNED;
        layout.vertices = c.vertices;
        layout.hierarchy = {0};
        const std::string name = "skin" + std::to_string(c.vertices);
        Mesh* mesh = Load(name, tv::MeshImage(layout));
        ASSERT_NE(mesh, nullptr);
        VirModel* model = ModelOf(mesh, name.c_str());
        static BoneDynCubeObj object;
        std::memset(&object, 0, sizeof(object));
        object.model.base.obj.task.type = BoneDynCubeObj_GetTypeID();
        object.model.base.obj.position = {0, 0, 5000};
        object.model.base.obj.radius = 1e6f;  // near enough for level 0
        object.model.orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
        object.model.scale = {1, 1, 1};
        object.model.model = model;
        object.model.trailing[0] = 1;
        MeshDrawRecord record{&object.model.base.obj.task, nullptr, 0, nullptr, 0, 0, 1, 0};
        const int32_t before = Direct3D_DynamicVBs[4].next;
        if (c.fatal) {
            EXPECT_FATAL(D3DMesh_DrawBoneMesh(&record), "Bone model too large. Model skin4001 has 4001 vertices.");
        } else {
            D3DMesh_DrawBoneMesh(&record);
            // Weighted skinning wrote every vertex into the coloured dynamic buffer.
            EXPECT_EQ((Direct3D_DynamicVBs[4].next - before + Direct3D_DynamicVBs[4].capacity) %
                          Direct3D_DynamicVBs[4].capacity,
                      4000);
            // The colours the draw read are the object's own.
            EXPECT_EQ(object.vertexColourCount, 4000);
        }
        BoneObj_FreeVertexColours(&object);
    }
}

TEST_F(SkinDrawTest, HitMarkingColoursTheBonesVerticesNearTheHit) {
    tv::MeshLayout layout;
    layout.kind = MESH_KIND_SKINNED;
    layout.vertices = 4;
    layout.hierarchy = {0};
    std::string image = tv::MeshImage(layout);
    // Vertices 0 and 1 at the origin, 2 and 3 a metre (4096) along x.
    uint8_t* v = WritableChunk(image, MESHCHUNK_VRTX);
    Byte_WriteF32LE(v + 40 * 2, 4096.0f);
    Byte_WriteF32LE(v + 40 * 3, 4096.0f);
    Mesh* mesh = Load("hit", image);
    ASSERT_NE(mesh, nullptr);
    VirModel* model = ModelOf(mesh, "hit");
    std::vector<VirModelBoneList> lists(MTP_MAX_BONE_LISTS);
    static const int32_t bone0[] = {0, 2, 9999};  // a vertex number past the mesh is passed over
    static const int32_t bone49[] = {1};
    lists[0] = {3, bone0};
    lists[49] = {1, bone49};
    model->boneLists = lists.data();
    static BoneDynCubeObj object;
    std::memset(&object, 0, sizeof(object));
    object.model.base.obj.task.type = BoneDynCubeObj_GetTypeID();
    object.model.base.obj.position = {1000, 0, 0};
    object.model.orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    object.model.model = model;
    const uint32_t* colours = BoneObj_GetVertexColours(&object, 4);

    struct Case {
        float x;  // hit position (world)
        int32_t bone;
        std::array<uint32_t, 4> after;
    };
    const uint32_t W = 0xFFFFFFFFu, R = D3DSKIN_HIT_COLOUR;
    const Case cases[] = {
        {1000 + 491, 50, {W, W, W, W}},   // bone 50: past the lists, ignored
        {1000 + 491, -1, {W, W, W, W}},
        {1000 + 492, 0, {W, W, W, W}},    // just beyond reach of vertex 0
        {1000 + 491, 0, {R, W, W, W}},    // within reach of vertex 0 only
        {1000 + 100, 49, {R, R, W, W}},   // bone 49's list holds vertex 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " bone " << c.bone);
        D3DMeshBoneHit hit{&object.model.base.obj.task, {c.x, 0, 0}, c.bone};
        RenderMode_CallMethod(Direct3D_GetModeIndex(), MeshRender_GetMarkBoneHit(), &hit);
        for (int i = 0; i < 4; i++) EXPECT_EQ(colours[i], c.after[size_t(i)]) << i;
    }
    EXPECT_EQ(object.vertexColours, colours);  // marked in the object itself
    BoneObj_FreeVertexColours(&object);
}

TEST_F(SkinDrawTest, SplineSegmentsReportTheirNearestVisibleDepth) {
    tv::MeshLayout layout;
    layout.faces = {0, 1, 2};
    layout.groups = {{0, 1, 0, 4}};
    std::string image = tv::MeshImage(layout);
    // A triangle crossing the near plane in view, and a vertex alone at 5000.
    const float points[4][3] = {{0, 0, 100}, {-100, 0, 2000}, {100, 50, 2000}, {0, 0, 5000}};
    uint8_t* v = WritableChunk(image, MESHCHUNK_VRTX);
    for (int i = 0; i < 4; i++) {
        for (int k = 0; k < 3; k++) Byte_WriteF32LE(v + 32 * i + 4 * k, points[i][k]);
    }
    Mesh* mesh = Load("bent", image);
    ASSERT_NE(mesh, nullptr);
    InitModels();
    VirModel* model = ModelOf(mesh, "bent");
    static SplineObjSegment object;
    std::memset(&object, 0, sizeof(object));
    ModelObj& m = object.rigid.model;
    m.base.obj.task.type = SplineObjSegment_Type;
    m.base.obj.radius = 6000;
    m.orientation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
    m.model = model;
    object.straight = 1;  // the points as they are: M (x - 0, y, z)
    ClosestVertexQuery query{0, 0, 1e9f};
    D3DMesh_SplineGetClosestVertex(&m.base.obj.task, &query);
    EXPECT_NEAR(query.depth, 409.6f, 0.01f);
    // A sphere whose near side is beyond the best depth: not looked at.
    m.base.obj.position = {0, 0, 20000};
    m.base.obj.radius = 100;
    query.depth = 3000;
    D3DMesh_SplineGetClosestVertex(&m.base.obj.task, &query);
    EXPECT_EQ(query.depth, 3000.0f);
    // Behind the camera: excluded.
    m.base.obj.radius = 6000;
    m.base.obj.position = {0, 0, -50000};
    query.depth = 1e9f;
    D3DMesh_SplineGetClosestVertex(&m.base.obj.task, &query);
    EXPECT_EQ(query.depth, 1e9f);
}
