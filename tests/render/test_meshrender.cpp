// The mesh front: its methods and events, the view cache and the sphere test
// against the view, the level choice of skinned and spline objects, texture
// slot redirection, transparency and the mesh-table accessors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/qtask.h"
#include "engine_test.h"
#include "model_files.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/display.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "render/viewport.h"
#include "world/lodsettings.h"

namespace {

// The front over the Direct3D mode's handlers, a 640 x 480 viewport and a
// camera at the origin looking along +z with tangents 1.0 and 0.75.
class MeshFront : public EngineTest {
protected:
    // The same set goes to Engine_Start in SetUp and to Engine_Stop in TearDown, so what a test
    // starts is what it stops.
    static constexpr unsigned kParts = tv::ENGINE_DEVICES | tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    // The order matters. The engine parts start first, then the Direct3D mode is selected and two
    // of its handlers are cleared, and after that the viewport is submitted and a camera
    // activated. Submitting or activating earlier could reach handlers that need a device
    // viewport, and no display mode is set here.
    void SetUp() override {
        EngineTest::SetUp();
        // The devices (no display mode) and the engine's types, the mesh
        // renderer and the Direct3D meshes among them.
        tv::Engine_Start(kParts);
        RenderMode_Select(Direct3D_GetModeIndex());
        // No display mode is set: the Direct3D mode's transform handlers,
        // which set the device's viewport, are left out.
        RenderMode_SetMethod(Direct3D_GetModeIndex(), TransContext_GetSetActiveMethod(), nullptr);
        RenderMode_SetMethod(Direct3D_GetModeIndex(), TransContext_GetNearPlaneMethod(), nullptr);
        Viewport viewport{};
        ViewportRect rect{0, 0, 640, 480};
        Viewport_SetRect(&viewport, &rect);
        Viewport_Submit(&viewport, 0);
        Activate(1);
        // The level-of-detail settings are a global that SettingsAndTriangleCosts overwrites. The
        // copy is taken at the end of SetUp, once the engine has started, and TearDown writes it
        // back.
        savedSettings = LODSettings_Values;
    }
    void TearDown() override {
        LODSettings_Values = savedSettings;
        tv::Engine_Stop(kParts);
        EngineTest::TearDown();
    }
    // Makes a camera with identity rotation at the origin active. The vertical tangent is 0.75 of
    // the horizontal one to match 480 / 640, which lets both axes share one scale. The layer picks
    // the near and far depths that the sphere test works against.
    void Activate(int32_t layer, float tangent = 1.0f) {
        TransContext context{};
        context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
        context.horizontalTangent = tangent;
        context.verticalTangent = tangent * 0.75f;
        // Pixels per unit of slope: half the width divided by the tangent. A tangent of 1.0 gives
        // 320 and 0.5 gives 640. Vertically 240 / (0.75 x tangent) comes to the same number, hence
        // the shared scaleY.
        context.scaleX = 320.0f / tangent;
        context.scaleY = context.scaleX;
        context.centreX = 320.0f;
        context.centreY = 240.0f;
        context.layer = layer;
        TransContext_SetActive(&context);
        // The context's own values, whatever the mode made of them.
        *TransContext_GetActive() = context;
    }
    LODSettingsValues savedSettings{};
};

// Checks the names and handlers that start-up registered, then shuts the module down inside the
// test to see which method ids survive. The module has to be up again when the test ends.
TEST_F(MeshFront, MethodsEventsAndQuit) {
    EXPECT_STREQ(RenderMode_GetMethodName(MeshRender_GetDrawRigidMesh()), "DrawRigidMesh");
    EXPECT_STREQ(RenderMode_GetMethodName(MeshRender_GetExcludeObject()), "ExcludeObject");
    EXPECT_STREQ(RenderMode_GetMethodName(MeshRender_GetDrawLightmapMesh()), "DrawLightmapMesh");
    // No mesh handler draws lightmap meshes in the Direct3D mode (an id left
    // over from an earlier start-up may hold another module's handler).
    const RenderMethodFn lightmap = RenderMode_GetHandler(Direct3D_GetModeIndex(), MeshRender_GetDrawLightmapMesh());
    for (RenderMethodFn handler : {D3DMesh_DrawRigidMesh, D3DMesh_DrawBoneMesh, D3DMesh_DrawSplineMesh}) {
        EXPECT_NE(lightmap, handler);
    }
    EXPECT_EQ(RenderMode_GetHandler(Direct3D_GetModeIndex(), MeshRender_GetDrawRigidMesh()), D3DMesh_DrawRigidMesh);
    EXPECT_NE(MeshRender_GetLightsourcingDataEvent(), QTASK_EVENT_UNDEFINED);
    EXPECT_NE(MeshRender_GetChangeModelEvent(), QTASK_EVENT_UNDEFINED);
    EXPECT_NE(MeshRender_GetCameraFilterTypes(), nullptr);
    EXPECT_EQ(MeshRender_GetFirstPersonFactor(), 1.0f);

    // The Direct3D mode passes generic coordinates through unchanged: 0.25 and 0.75 come out as
    // they went in.
    MeshUVArgs uv{7, 7, 0.25f, 0.75f, 0, 0};
    RenderMode_CallMethod(Direct3D_GetModeIndex(), MeshRender_GetRenderModeUVFromGenericUV(), &uv);
    EXPECT_EQ(uv.outU, 0.25f);
    EXPECT_EQ(uv.outV, 0.75f);

    // The ids are copied before MeshRender_Quit, because the checks after it ask for names by the
    // old ids, including one that has been given back.
    const int32_t forest = MeshRender_GetDrawForest(), transparent = MeshRender_GetIsTransparent();
    const int32_t rigid = MeshRender_GetDrawRigidMesh();
    MeshRender_Quit();
    // DrawForest and IsTransparent stay claimed; the others are given back.
    EXPECT_STREQ(RenderMode_GetMethodName(forest), "DrawForest");
    EXPECT_STREQ(RenderMode_GetMethodName(transparent), "IsTransparent");
    EXPECT_EQ(RenderMode_GetMethodName(rigid), nullptr);
    EXPECT_EQ(MeshRender_GetChangeModelEvent(), QTASK_EVENT_UNDEFINED);
    // Brings the module back to the state SetUp left it in, so TearDown stops an engine whose mesh
    // renderer is initialised.
    MeshRender_Init();
}

// Counts refreshes relative to a starting value, as start-up may already have caused some. SetUp
// has just activated a camera, so the first call computes the cache, and the second finds nothing
// changed and reuses it.
TEST_F(MeshFront, ViewCacheIsComputedOncePerChange) {
    const float centre[3] = {0, 0, 1000};
    const uint32_t before = MeshRender_GetViewCache()->refreshCount;
    MeshRender_ExcludeObject(centre, 10.0f, nullptr);
    MeshRender_ExcludeObject(centre, 10.0f, nullptr);
    EXPECT_EQ(MeshRender_GetViewCache()->refreshCount, before + 1);
    const MeshViewCache* view = MeshRender_GetViewCache();
    EXPECT_FLOAT_EQ(view->tanLeft, -1.0f);
    EXPECT_FLOAT_EQ(view->tanRight, 1.0f);
    EXPECT_FLOAT_EQ(view->tanTop, -0.75f);
    EXPECT_FLOAT_EQ(view->tanBottom, 0.75f);
    // The cosines belong to the angles whose tangents are checked above: 1 / sqrt(1 + 1 x 1) =
    // 0.7071 for the left side and 1 / sqrt(1 + 0.75 x 0.75) = 1 / 1.25 = 0.8 for the bottom.
    EXPECT_FLOAT_EQ(view->cosLeft, std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(view->cosBottom, 0.8f);

    // A new camera, then a new clip rectangle: computed again each time.
    Activate(1);
    // The camera activated here has the same values as before, yet the count rises. Activation
    // itself makes the cache stale, not a difference in the numbers.
    MeshRender_ExcludeObject(centre, 10.0f, nullptr);
    EXPECT_EQ(MeshRender_GetViewCache()->refreshCount, before + 2);
    Viewport viewport{};
    ViewportRect rect{0, 0, 640, 480};
    Viewport_SetRect(&viewport, &rect);
    // Moves the left clip edge to the centre column, so the left tangent becomes (320 - 320) / 320
    // = 0. The temporary vectors live until the end of the full expression, which covers the call
    // that reads their pointers.
    Viewport_SetCorners(&viewport, std::vector<float>{320, 0}.data(), std::vector<float>{640, 480}.data());
    Viewport_Submit(&viewport, 0);
    MeshRender_ExcludeObject(centre, 10.0f, nullptr);
    EXPECT_EQ(MeshRender_GetViewCache()->refreshCount, before + 3);
    EXPECT_FLOAT_EQ(MeshRender_GetViewCache()->tanLeft, 0.0f);
}

// A sphere is measured against the near and far depths and the four sides. For a side, the
// distance to its plane is compared with the radius: the centre (-2000, 0, 1000) lies (-2000 +
// 1000) x 0.7071 = -707 from the left plane, far beyond a radius of 10, while x = -1000 lies on
// the plane and crosses it.
TEST_F(MeshFront, SphereAgainstTheView) {
    struct Case {
        const char* name;
        int32_t layer;  // 1: near 409.6, far 409600; 0: near 204.8, far 6144
        float x, y, z, r;
        // excluded means that no part can be seen; inside means that the sphere crosses no
        // boundary. Both are 0 for a sphere that straddles one, such as z = 6140 with radius 10
        // against a far depth of 6144.
        int32_t excluded, inside;
    };
    const Case cases[] = {
        {"ahead", 1, 0, 0, 1000, 10, 0, 1},
        {"behind the near depth, sides passing", 1, 0, 0, 100, 10, 1, 0},
        {"touching the near depth", 1, 0, 0, 415, 10, 0, 0},
        {"within r + 409.6 but past the near depth", 0, 0, 0, 415, 10, 0, 0},
        {"just beyond r + 409.6", 0, 0, 0, 420, 10, 0, 1},
        {"beyond the far depth", 0, 0, 0, 7000, 10, 1, 0},
        {"across the far depth", 0, 0, 0, 6140, 10, 0, 0},
        {"left of the view", 1, -2000, 0, 1000, 10, 1, 0},
        {"across the left side", 1, -1000, 0, 1000, 10, 0, 0},
        {"below the view", 1, 0, 1000, 1000, 10, 1, 0},
        {"right of the view", 1, 1200, 0, 1000, 100, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Activate(c.layer);
        const float centre[3] = {c.x, c.y, c.z};
        // Starts at a value the test never expects, so a call that returned without writing the
        // result would show up. The second call passes null instead and must reach the same
        // verdict.
        int32_t inside = -1;
        EXPECT_EQ(MeshRender_ExcludeObject(centre, c.r, &inside), c.excluded);
        EXPECT_EQ(inside, c.inside);
        EXPECT_EQ(MeshRender_ExcludeObject(centre, c.r, nullptr), c.excluded);
    }
    // A spline object: its sphere offset moves the centre out of the view.
    MeshObjectSphere sphere{{-5000, 0, 0}, 10};
    // Without a sphere the object's own position counts, and (0, 0, 1000) is in view. With the
    // offset added the centre is (-5000, 0, 1000), about 2828 outside the left plane.
    MeshRenderObject object{{0, 0, 1000}, 50, nullptr, nullptr};
    EXPECT_EQ(MeshRender_ExcludeSplineObject(&object, nullptr), 0);
    object.sphere = &sphere;
    EXPECT_EQ(MeshRender_ExcludeSplineObject(&object, nullptr), 1);
}

// Levels of detail over meshes made in memory: level i has the triangle count given.
class MeshLevels : public MeshFront {
protected:
    // Rebuilds the model that the fixture owns and returns a pointer to it. Both vectors get their
    // full size before any address is taken, because the levels point into them. A second call
    // replaces their contents, so a model from an earlier call must not be kept.
    VirModel* Model(std::vector<int32_t> triangles) {
        model = VirModel{};
        meshes.assign(triangles.size(), Mesh{});
        entries.assign(triangles.size(), MTPModel{});
        for (size_t i = 0; i < triangles.size(); i++) {
            meshes[i].header.triangleCount = triangles[i];
            meshes[i].header.kind = MESH_KIND_SKINNED;
            meshes[i].header.scale = 2.5f;
            entries[i].mesh = &meshes[i];
            model.levels[i] = &entries[i];
        }
        model.levelCount = static_cast<int16_t>(triangles.size());
        return &model;
    }
    VirModel model{};
    std::vector<Mesh> meshes;
    std::vector<MTPModel> entries;
};

// Walks the distance table for three levels. The first two values are the switches to levels 1 and
// 2, and beyond the fifth, 5000, the answer is -1, meaning not drawn.
TEST_F(MeshLevels, ExplicitDistances) {
    VirModel* m = Model({400, 200, 100});
    m->explicitDistances = 1;
    const float distances[5] = {1000, 2000, 3000, 3000, 5000};
    std::copy(distances, distances + 5, m->lodDistances);
    MeshRenderObject object{{0, 0, 0}, 100, nullptr, m};
    struct Case {
        double z;
        int32_t level;
    };
    // w = (depth - radius) x zoom
    const Case cases[] = {{500, 0}, {1100, 0}, {1101.5, 1}, {2500, 2}, {5100, 2}, {5200, -1}};
    // A value equal to a switch distance stays on the nearer side. Depth 1100 gives w = 1000 and
    // level 0, while 1101.5 gives 1001.5 and level 1. At the far end, 5100 gives exactly 5000 and
    // keeps level 2, and 5200 is past it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        object.position.z = c.z;
        EXPECT_EQ(MeshRender_SelectBoneLod(&object), c.level);
    }
    // A first distance of 0.0: level 0 is never used.
    m->lodDistances[0] = 0.0f;
    for (double z : {0.0, 500.0, 1500.0}) {
        object.position.z = z;
        EXPECT_GE(MeshRender_SelectBoneLod(&object), 1) << z;
    }
    // A zoomed-in camera (tangent 0.5) halves the distance; a wide one is held at 1.0.
    m->lodDistances[0] = 1000.0f;
    // Here depth - radius is 2000. With tangent 0.5 w is 1000, which is not past the first switch,
    // so level 0. With tangent 2.0 the factor is held at 1.0 and w = 2000 gives level 1; unheld it
    // would be 4000 and level 2.
    object.position.z = 2100;
    Activate(1, 0.5f);
    EXPECT_EQ(MeshRender_SelectBoneLod(&object), 0);
    Activate(1, 2.0f);
    EXPECT_EQ(MeshRender_SelectBoneLod(&object), 1);
    // The spline choice keeps the wide camera's factor of 2.0.
    object.position.z = 1100;
    // At depth 1100 the difference is 1000. The bone choice leaves it there and stays on level 0,
    // while the spline choice doubles it to 2000, past the first switch.
    EXPECT_EQ(MeshRender_SelectBoneLod(&object), 0);
    EXPECT_EQ(MeshRender_SelectSplineLod(&object), 1);
}

// Without explicit distances the levels follow from the settings and the triangle counts. A
// level's cost falls with the square of its share of the triangles, so half the triangles of level
// 0 give a quarter of its cost, 1/4000 instead of 1/1000.
TEST_F(MeshLevels, SettingsAndTriangleCosts) {
    VirModel* m = Model({400, 200, 100});
    // Ideal radius equal to the object's: w = r = 100; first switch 10 (q = 1 / 1000).
    LODSettings_Values = LODSettingsValues{100.0f, 1.0f, {10.0f, 10.0f, 10.0f}, {50.0f, 50.0f, 50.0f}};
    MeshRenderObject object{{0, 0, 0}, 100, nullptr, m};
    struct Case {
        double z;
        int32_t level;
    };
    // v = depth - 100; cost 1/1000, 1/4000, 1/16000 against 1 / v; culled past 50 w = 5000.
    const Case cases[] = {{50, 0}, {1000, 0}, {1150, 1}, {4000, 1}, {4200, 2}, {5050, 2}, {5200, -1}};
    // The first level whose cost is not above 1 / v is taken. Depth 1000 gives 1/900, which level
    // 0 can meet; depth 1150 gives 1/1050, which it cannot, so level 1. Depth 50 lies within the
    // radius, v is negative, and level 0 is used.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        object.position.z = c.z;
        EXPECT_EQ(MeshRender_SelectBoneLod(&object), c.level);
    }
    // Without a first-switch distance every object past its radius takes the last level.
    LODSettings_Values.firstSwitch[LODSETTINGS_BONE] = 0.0f;
    object.position.z = 150;
    EXPECT_EQ(MeshRender_SelectBoneLod(&object), 2);

    // An object without a model gets level 0 rather than the -1 of a culled one, and a null model
    // has the neutral scale 1.0.
    MeshRenderObject none{{0, 0, 0}, 1, nullptr, nullptr};
    EXPECT_EQ(MeshRender_SelectBoneLod(&none), 0);
    EXPECT_EQ(VirModel_GetScale(nullptr), 1.0f);
    EXPECT_EQ(VirModel_GetScale(m), 2.5f);
}

// A package model of six one-texture slots over a mesh with texture animations.
class SlotRemap : public MeshFront {
protected:
    // Each pair is the slot to change and the slot to take the texture from. The value 10 + i lets
    // a test tell the entries apart. The texture table is reset as well, so every case starts with
    // slot i holding texture i. The mesh points into anims, which must not be resized afterwards.
    void Build(std::vector<std::pair<int32_t, int32_t>> entries) {
        anims.assign(entries.size(), MeshTextureAnim{});
        for (size_t i = 0; i < entries.size(); i++) {
            anims[i].textureSlot = entries[i].first;
            anims[i].sourceSlot = entries[i].second;
            anims[i].value = static_cast<int32_t>(10 + i);
        }
        mesh.textureAnimCount = static_cast<int32_t>(anims.size());
        mesh.textureAnims = anims.empty() ? nullptr : anims.data();
        for (int i = 0; i < 6; i++) {
            table[i] = &textures[i];
        }
        model.mesh = &mesh;
        model.slotCount = 6;
        model.textures = table;
    }
    std::vector<Texture*> Table() const { return std::vector<Texture*>(table, table + 6); }
    Mesh mesh{};
    MTPModel model{};
    std::vector<MeshTextureAnim> anims;
    Texture textures[6]{};
    Texture* table[6]{};
};

// Applying changes the model's table in place and restoring puts the former pointers back. With
// {2, 5} then {2, 1} the later entry wins and slot 2 shows texture 1, yet restoring must bring
// back texture 2, not the 5 of the step between. Entries whose slot or source lies outside 0 to 5
// are skipped.
TEST_F(SlotRemap, ApplyAndRestore) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> entries;  // slot, source
        std::vector<int> during;                           // texture index per slot while applied
    };
    const Case cases[] = {
        {"slot 2 from 5", {{2, 5}}, {0, 1, 5, 3, 4, 5}},
        {"no animations", {}, {0, 1, 2, 3, 4, 5}},
        {"two entries on one slot", {{2, 5}, {2, 1}}, {0, 1, 1, 3, 4, 5}},
        {"slot and source outside the table", {{9, 1}, {1, 6}, {-1, 0}}, {0, 1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(c.entries);
        const std::vector<Texture*> before = Table();
        MeshRender_ApplySlotRemap(&model);
        for (int slot = 0; slot < 6; slot++) {
            EXPECT_EQ(table[slot], &textures[c.during[static_cast<size_t>(slot)]]) << slot;
        }
        MeshRender_RestoreSlotRemap(&model);
        EXPECT_EQ(Table(), before);
    }
}

TEST_F(SlotRemap, SourcesAndAccessors) {
    Build({{2, 5}, {3, 4}});
    // The size is in bytes: two entries of one 32-bit source each. A caller can use it for the
    // buffer that MeshRender_GetRemapSources fills.
    EXPECT_EQ(MeshRender_GetRemapSize(&model), 8u);
    MeshRender_SetTextureAnimSource(&model, 1, 0);
    MeshRender_SetTextureAnimSource(&model, 2, 0);  // no third entry: nothing happens
    int32_t sources[2] = {-1, -1};
    MeshRender_GetRemapSources(&model, sources);
    EXPECT_EQ(sources[0], 5);
    EXPECT_EQ(sources[1], 0);
    // A null buffer is accepted and leaves the sources as they are.
    MeshRender_GetRemapSources(&model, nullptr);
    const int32_t replaced[2] = {1, 2};
    MeshRender_SetRemapSources(&model, replaced);
    EXPECT_EQ(anims[1].sourceSlot, 2);
    EXPECT_EQ(MeshRender_GetTextureAnimCount(&model), 2);
    EXPECT_EQ(MeshRender_GetTextureAnimValue(&model, 1), 11);
    EXPECT_EQ(MeshRender_GetTextureAnimCount(static_cast<const MTPModel*>(nullptr)), 0);

    // Magic vertices and attachments read from the mesh's tables.
    tv::Blob magic;
    // A record is three floats and an integer, 16 bytes, so vertex 1 starts at byte 16 and reads
    // 4, 5, 6. The mesh points straight into these local buffers, which therefore have to live
    // through the lookups below.
    magic.F32(1).F32(2).F32(3).I32(0).F32(4).F32(5).F32(6).I32(1);
    std::string attachments(2 * MESH_ATTACHMENT_SIZE, '\0');
    mesh.header.magicVertexCount = 2;
    mesh.slots.magicVertices = reinterpret_cast<const uint8_t*>(magic.bytes.data());
    mesh.header.attachmentCount = 2;
    mesh.slots.attachments = reinterpret_cast<const uint8_t*>(attachments.data());
    float at[3];
    MeshRender_GetMagicVertexPosition(&model, 1, at);
    EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{4, 5, 6}));
    // Index 2 equals the count and is the first one out of range. The position lookup then writes
    // zeros, while the lookups that return a pointer return null.
    MeshRender_GetMagicVertexPosition(&model, 2, at);
    EXPECT_EQ(std::vector<float>(at, at + 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(MeshRender_GetMagicVertex(&model, 2), nullptr);
    EXPECT_EQ(MeshRender_GetAttachmentCount(&model), 2);
    EXPECT_EQ(MeshRender_GetAttachment(&model, 1), mesh.slots.attachments + MESH_ATTACHMENT_SIZE);
    EXPECT_EQ(MeshRender_GetAttachment(&model, 2), nullptr);

    // Null entries between the two allocated ones show that gaps are passed over. After the call
    // the pointers themselves are cleared, so no stale block stays in the array.
    void* blocks[5] = {Mem_Alloc(16, 32), nullptr, Mem_Alloc(8, 8), nullptr, nullptr};
    MeshRender_FreeCacheBlocks(blocks);
    for (void* block : blocks) {
        EXPECT_EQ(block, nullptr);
    }
}

// Transparency over real mesh images whose first group carries the flags.
TEST_F(MeshFront, TransparentGroupsOfRigidAndLightmappedMeshes) {
    struct Case {
        int32_t kind;
        uint8_t flags;
        int32_t transparent;
    };
    // Either of the flags 0x04 and 0x40 makes a rigid mesh transparent, while 0x21 does not. A
    // skinned mesh answers 0 even with 0x04 set.
    const Case cases[] = {{MESH_KIND_RIGID, 0x00, 0},        {MESH_KIND_RIGID, 0x04, 1},
                          {MESH_KIND_RIGID, 0x40, 1},        {MESH_KIND_RIGID, 0x21, 0},
                          {MESH_KIND_LIGHTMAPPED, 0x04, 1},  {MESH_KIND_LIGHTMAPPED, 0x01, 0},
                          {MESH_KIND_SKINNED, 0x04, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << int(c.flags));
        tv::MeshLayout layout;
        layout.kind = c.kind;
        if (c.kind == MESH_KIND_SKINNED) {
            layout.hierarchy = {0xFF};
        }
        std::string image = tv::MeshImage(layout);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(image.data());
        MeshChunk groups = Mesh_FindChunk(base, MESHCHUNK_REND);
        ASSERT_NE(groups.data, nullptr);
        // The first byte of the chunk's data holds the flags of the first group. The chunk pointer
        // is turned into an index so that the byte is written through the string. The string keeps
        // its size, so base stays valid for the mesh that uses it below.
        image[static_cast<size_t>(groups.data - base)] = static_cast<char>(c.flags);
        Mesh mesh{};
        mesh.container = base;
        mesh.header.kind = c.kind;
        MTPModel entry{};
        entry.mesh = &mesh;
        VirModel model{};
        model.levels[0] = &entry;
        model.levelCount = 1;
        MeshRenderObject object{{0, 0, 0}, 1, nullptr, &model};
        // The last field is the answer and starts at -1, so a handler that wrote nothing would
        // fail the check. The second call reuses the struct, and there an earlier 1 must be
        // overwritten with 0.
        MeshTransparentArgs args{&object, 0, -1};
        RenderMode_CallMethod(Direct3D_GetModeIndex(), MeshRender_GetIsTransparent(), &args);
        EXPECT_EQ(args.transparent, c.transparent);
        args.level = 1;  // no such level
        RenderMode_CallMethod(Direct3D_GetModeIndex(), MeshRender_GetIsTransparent(), &args);
        EXPECT_EQ(args.transparent, 0);
    }
}

}  // namespace
