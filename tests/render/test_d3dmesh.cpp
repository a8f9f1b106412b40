// The Direct3D object renderer's model side: static batches and buffers
// across a lost device and a mode change, lightmap coordinates fitted to the
// granted texture size, skinned influences, the refusals of bad meshes, the
// filtering mode, the per-object fog range and the glow sprite's quad.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/byteorder.h"
#include "display_test.h"
#include "model_files.h"
#include "render/d3dmesh.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshglow.h"
#include "render/meshrender.h"
#include "render/modelres.h"
#include "render/mtp.h"
#include "render/transcontext.h"
#include "environment/globallight.h"

namespace {

// Width and height of the square frame: pixel (x, y) of a frame read back is at y * SIZE + x.
constexpr int SIZE = 64;

// The data of chunk `id` inside a built image, writable before registration.
uint8_t* ChunkIn(std::string& image, uint32_t id) {
    // The lookup returns a read-only pointer, so its offset is applied to the string's own
    // writable bytes. The result is null when the chunk is absent, and it holds only until the
    // string is resized or copied.
    const MeshChunk chunk = Mesh_FindChunk(reinterpret_cast<const uint8_t*>(image.data()), id);
    return chunk.data != nullptr ? reinterpret_cast<uint8_t*>(image.data()) + (chunk.data - reinterpret_cast<const uint8_t*>(image.data()))
                                 : nullptr;
}

// A rigid quad over the middle of the view: clip-space positions at
// identity transforms, normals towards the viewer.
std::string CentreQuad() {
    std::string image = tv::MeshImage(tv::MeshLayout{});
    uint8_t* v = ChunkIn(image, MESHCHUNK_VRTX);
    // Half of clip space in each direction covers pixels 16 to 48 of the 64, so (32, 32) lies
    // inside the quad and (2, 2) outside.
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; i++) {
        Byte_WriteF32LE(v + 32 * i, corners[i][0]);
        Byte_WriteF32LE(v + 32 * i + 4, corners[i][1]);
        Byte_WriteF32LE(v + 32 * i + 8, 0.5f);
        // Byte 20 of the 32-byte vertex is the normal's z. The file stores normals a thousand
        // times too long, so -1000 is a unit normal after loading.
        Byte_WriteF32LE(v + 32 * i + 20, -1000.0f);
    }
    return image;
}

// Gives each test a started engine and a 64 x 64 device. Tests build a model image, patch its
// chunks if needed, and pass it to Load. A loaded mesh first waits in a pending batch; InitModels
// or a full batch moves it into a static buffer, which DrawStatic can then draw.
class D3DMeshTest : public DisplayTest {
protected:
    static constexpr unsigned kTypes = tv::ENGINE_OBJECT_LAYER | tv::ENGINE_TYPES;
    std::list<std::string> images;  // registered in place: never moved
    void SetUp() override {
        DisplayTest::SetUp();
        // The engine's types (packages, lights, the mesh renderer and the
        // Direct3D meshes among them) before the mode, as at start-up.
        tv::Engine_Start(kTypes);
        SetDirect3DMode(SIZE, SIZE);
        // An assertion, because the tests and DrawStatic use the device without checking it.
        ASSERT_NE(Direct3D.device, nullptr);
    }
    void TearDown() override {
        // The texture check and the graphics switch are globals that single tests change.
        // Resetting them here works even when a test stops early.
        D3DMesh_SetTextureCheck(nullptr);
        App_SetGraphicsEnabled(1);
        tv::Engine_Stop(kTypes);
        Mesh_ResetOwners();
        DisplayTest::TearDown();
    }
    // Keeps its own copy of the image, registers it under the models folder and loads it by its
    // bare name. The tests use a new name for each mesh and free it with MTP_FreeMesh.
    Mesh* Load(const std::string& name, const std::string& image) {
        // The copy must come before the registration, which refers to the bytes inside the list.
        images.push_back(image);
        tv::AddResource("LOCAL:models/" + name + ".mef", images.back());
        return MTP_LoadMesh(name.c_str());
    }
    // Draws the mesh's static range white on black with identity transforms
    // and reads the frame back.
    std::vector<uint32_t> DrawStatic(const Mesh* mesh) {
        PlatGfxDevice* d = Direct3D.device;
        Plat_GfxDeviceBeginScene(d);
        Plat_GfxDeviceClear(d, 1, 0xFF000000u, 1.0f, 0);
        // The vertices are already in clip space, so all three transforms must leave them alone.
        GfxMatrix identity{};
        for (int i = 0; i < 4; i++) identity.m[i][i] = 1.0f;
        for (uint32_t state : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
            Plat_GfxDeviceSetTransform(d, state, &identity);
        }
        // Depth, culling, lighting, blending and fog are off so that none of them can hide or tint
        // the quad, whichever way its triangles wind.
        Plat_GfxDeviceSetRenderState(d, D3DRS_ZENABLE, 0);
        Plat_GfxDeviceSetRenderState(d, D3DRS_CULLMODE, D3DCULL_NONE);
        Plat_GfxDeviceSetRenderState(d, D3DRS_LIGHTING, 0);
        Plat_GfxDeviceSetRenderState(d, D3DRS_ALPHABLENDENABLE, 0);
        Plat_GfxDeviceSetRenderState(d, D3DRS_FOGENABLE, 0);
        // Stage 0 passes on the diffuse colour alone. Rigid vertices carry none, and Direct3D then
        // uses opaque white.
        Plat_GfxDeviceSetTextureStageState(d, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        Plat_GfxDeviceSetTextureStageState(d, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        Plat_GfxDeviceSetTextureStageState(d, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // The states above went straight to the device. Without the reset the cache could take an
        // old value for the current one and skip a call that is needed.
        Direct3D_ResetStateCache();
        const D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
        // A mesh that is not placed yet, or whose device buffer is lost, draws nothing and the
        // frame stays black. The record and the device buffer inside it can be missing separately,
        // so both are tested.
        if (data->stream->buffer != nullptr && data->stream->buffer->buffer != nullptr) {
            Direct3D_SetStreamSource(0, data->stream->buffer->buffer, 32);
            // A mesh's indices count from its own first vertex. The base index moves them to its
            // place in the shared buffer.
            Direct3D_SetIndices(data->indices->buffer, data->stream->firstVertex);
            Direct3D_SetVertexShader(D3DMESH_FVF_RIGID);
            // The default model image: four vertices and two triangles.
            Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2);
        }
        return tv::GfxTestPresentAndRead(d, SIZE);
    }
};

TEST_F(D3DMeshTest, LargeMeshesGoIntoTheirOwnBuffers) {
    tv::MeshLayout big;
    big.vertices = 40000;
    Mesh* first = Load("big0", tv::MeshImage(big));
    // Loading only queues the mesh; no device buffer exists yet.
    EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), 1);
    EXPECT_EQ(D3DMesh_GetStaticBufferCount(), 0);
    // 80000 vertices do not fit one buffer: the first batch is written out first.
    Mesh* second = Load("big1", tv::MeshImage(big));
    EXPECT_EQ(D3DMesh_GetStaticBufferCount(), 1);
    EXPECT_EQ(D3DMesh_GetPendingVertices(D3DMESH_FORMAT_RIGID), 40000);
    // Writes out what is still pending, here the second mesh.
    InitModels();
    ASSERT_EQ(D3DMesh_GetStaticBufferCount(), 2);
    EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), 0);
    for (int i = 0; i < 2; i++) {
        const D3DMeshStream* stream = D3DMesh_GetRenderData(i == 0 ? first : second)->stream;
        EXPECT_EQ(stream->buffer, D3DMesh_GetStaticBuffer(i));
        // Each mesh is the first in its own buffer. In a shared one the second would start at
        // 40000.
        EXPECT_EQ(stream->firstVertex, 0);
        EXPECT_EQ(stream->placed, 1);
        EXPECT_EQ(D3DMesh_GetStaticBuffer(i)->size, 40000u * 32u);
        EXPECT_EQ(D3DMesh_GetStaticBuffer(i)->fvf, D3DMESH_FVF_RIGID);
    }
    // Releases the static buffers but not the meshes. Their streams go back to unplaced, and the
    // meshes still have to be freed below.
    DeinitModels();
    EXPECT_EQ(D3DMesh_GetStaticBufferCount(), 0);
    EXPECT_EQ(D3DMesh_GetRenderData(first)->stream->placed, 0);
    MTP_FreeMesh(first);
    MTP_FreeMesh(second);
}

TEST_F(D3DMeshTest, TheThousandthPendingMeshWritesItsBatchAtOnce) {
    // One image serves all the meshes, since Load copies it and each copy gets its own name.
    const std::string image = tv::MeshImage(tv::MeshLayout{});
    std::vector<Mesh*> meshes;
    for (int i = 0; i < D3DMESH_BATCH_MESHES; i++) {
        meshes.push_back(Load("small" + std::to_string(i), image));
        // One mesh before the limit the whole batch must still be waiting.
        if (i == D3DMESH_BATCH_MESHES - 2) {
            EXPECT_EQ(D3DMesh_GetStaticBufferCount(), 0);
            EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), D3DMESH_BATCH_MESHES - 1);
        }
    }
    // No InitModels was called: reaching the limit wrote the batch.
    EXPECT_EQ(D3DMesh_GetStaticBufferCount(), 1);
    EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), 0);
    // Placed one behind the other in loading order.
    EXPECT_EQ(D3DMesh_GetRenderData(meshes[999])->stream->firstVertex, 999 * 4);
    // Each freed mesh takes its stream off the buffer's list, while the buffer itself stays.
    for (Mesh* mesh : meshes) {
        MTP_FreeMesh(mesh);
    }
    // The buffer's list is empty again: freed meshes leave it.
    EXPECT_TRUE(List_IsEmpty(&D3DMesh_GetStaticBuffer(0)->streams));
}

// The buffer table grows past its first 208 records.
TEST_F(D3DMeshTest, StaticBufferTableGrows) {
    const std::string image = tv::MeshImage(tv::MeshLayout{});
    std::vector<Mesh*> meshes;
    for (int i = 0; i < D3DMESH_STATIC_BUFFERS + 2; i++) {
        meshes.push_back(Load("level" + std::to_string(i), image));
        // Called after every load, so that each mesh gets a buffer of its own and the table gains
        // one record per turn.
        InitModels();
    }
    ASSERT_EQ(D3DMesh_GetStaticBufferCount(), D3DMESH_STATIC_BUFFERS + 2);
    // A stream points at its buffer's record, so the pointer must still match the table after it
    // has grown.
    EXPECT_EQ(D3DMesh_GetRenderData(meshes.back())->stream->buffer, D3DMesh_GetStaticBuffer(D3DMESH_STATIC_BUFFERS + 1));
    for (Mesh* mesh : meshes) {
        MTP_FreeMesh(mesh);
    }
}

// Without the files in the game folder no effect texture loads, and nothing is said.
TEST_F(D3DMeshTest, MissingEffectTexturesStayUnloaded) {
    D3DMesh_LoadEffectTextures();
    for (int32_t i = 0; i < D3DMESH_EFFECT_TEXTURES; i++) {
        EXPECT_EQ(D3DMesh_GetEffectTexture(i), nullptr) << i;
    }
    // Called with nothing loaded, which must do no harm.
    D3DMesh_FreeEffectTextures();
}

TEST_F(D3DMeshTest, MeshFreedWhilePendingLeavesItsBatch) {
    Mesh* a = Load("a", tv::MeshImage(tv::MeshLayout{}));
    Mesh* b = Load("b", tv::MeshImage(tv::MeshLayout{}));
    // Its four vertices leave the pending batch along with it.
    MTP_FreeMesh(a);
    EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), 1);
    EXPECT_EQ(D3DMesh_GetPendingVertices(D3DMESH_FORMAT_RIGID), 4);
    InitModels();
    // The gap is closed: b was queued behind a at vertex 4 and is now placed at 0.
    EXPECT_EQ(D3DMesh_GetRenderData(b)->stream->firstVertex, 0);
    MTP_FreeMesh(b);
}

TEST_F(D3DMeshTest, LostDeviceRestoreAndModeChangeKeepTheFrame) {
    Mesh* mesh = Load("quad", CentreQuad());
    InitModels();
    // The reference frame. The later draws are compared with it pixel for pixel.
    const std::vector<uint32_t> before = DrawStatic(mesh);
    ASSERT_EQ(before.size(), static_cast<size_t>(SIZE * SIZE));
    // The mask drops the top byte, so only the colour is compared.
    EXPECT_EQ(before[32 * SIZE + 32] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(before[2 * SIZE + 2] & 0xFFFFFF, 0u);

    Direct3D_RunCallbacks(Direct3D.lostList);
    // Losing the device drops the device buffer but keeps the record, so the mesh still knows its
    // place.
    EXPECT_EQ(D3DMesh_GetStaticBuffer(0)->buffer, nullptr);
    EXPECT_EQ(DrawStatic(mesh)[32 * SIZE + 32] & 0xFFFFFF, 0u);  // nothing left to draw
    // The buffer is filled again from vertices kept in memory; the model is not loaded a second
    // time.
    Direct3D_RunCallbacks(Direct3D.restoreList);
    EXPECT_EQ(DrawStatic(mesh), before);

    // A mode change during a level makes the buffers again with their vertices.
    Direct3D_RunCallbacks(Direct3D.lostList);
    // The restore callbacks do not run here, so the mode-set callbacks alone must bring the
    // vertices back.
    Direct3D_RunCallbacks(Direct3D.modeSetList);
    EXPECT_EQ(DrawStatic(mesh), before);
    MTP_FreeMesh(mesh);
}

TEST_F(D3DMeshTest, NormalsAreScaledIntoTheVertexCopy) {
    Mesh* mesh = Load("quad", CentreQuad());
    const float* vertices = reinterpret_cast<const float*>(D3DMesh_GetRenderData(mesh)->vertices);
    // Float 5 is the normal's z: -1000 * 0.001 = -1. The position beside it is not scaled.
    EXPECT_FLOAT_EQ(vertices[5], -1.0f);
    EXPECT_FLOAT_EQ(vertices[0], -0.5f);
    // The file keeps its bytes.
    EXPECT_EQ(Byte_ReadF32LE(D3DMesh_GetRenderData(mesh)->fileVertices + 20), -1000.0f);
    MTP_FreeMesh(mesh);
}

TEST_F(D3DMeshTest, LightmapCoordinatesFollowTheGrantedSize) {
    tv::MeshLayout layout;
    layout.kind = MESH_KIND_LIGHTMAPPED;
    std::string image = tv::MeshImage(layout);
    uint8_t* ltmp = ChunkIn(image, MESHCHUNK_LTMP);
    // The lightmap is 300 wide and 200 high, a size the texture check below does not grant.
    Byte_WriteU16LE(ltmp, 300);
    Byte_WriteU16LE(ltmp + 2, 200);
    uint8_t* v = ChunkIn(image, MESHCHUNK_VRTX);
    for (int i = 0; i < 4; i++) {
        // A lightmapped vertex is 28 bytes: position at 0, texture coordinates at 12, lightmap
        // coordinates at 20 and 24.
        Byte_WriteF32LE(v + 28 * i + 12, 0.25f);  // texture u stays
        Byte_WriteF32LE(v + 28 * i + 20, 0.5f);
        Byte_WriteF32LE(v + 28 * i + 24, 1.0f);
    }
    // Stands in for the device's answer and grants 256 x 256 whatever was asked for.
    D3DMesh_SetTextureCheck([](uint32_t* width, uint32_t* height) {
        *width = 256;
        *height = 256;
    });
    Mesh* mesh = Load("lit", image);
    const float* out = reinterpret_cast<const float*>(D3DMesh_GetRenderData(mesh)->vertices);
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(out[7 * i + 3], 0.25f);
        // The lightmap keeps its texels inside the granted texture, so its coordinates are scaled
        // by asked over granted size: 0.5 * 300 / 256 = 0.586 across and 200 / 256 = 0.781 down.
        EXPECT_FLOAT_EQ(out[7 * i + 5], 0.5f * 300.0f / 256.0f);
        EXPECT_FLOAT_EQ(out[7 * i + 6], 200.0f / 256.0f);
    }
    InitModels();
    // Lightmapped vertices have their own format and go into a buffer of that format, 4 * 28 = 112
    // bytes here.
    EXPECT_EQ(D3DMesh_GetStaticBuffer(0)->fvf, D3DMESH_FVF_LIGHTMAPPED);
    EXPECT_EQ(D3DMesh_GetStaticBuffer(0)->size, 4u * 28u);
    MTP_FreeMesh(mesh);
}

TEST_F(D3DMeshTest, WithoutDisplayModelsLoadWithoutDeviceResources) {
    // Must come before the load, which is when the index buffer would be made and the mesh queued.
    // TearDown switches graphics on again.
    App_SetGraphicsEnabled(0);
    Mesh* mesh = Load("quad", CentreQuad());
    const D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    ASSERT_NE(data, nullptr);
    // The parts held in memory, vertices and groups, are still built.
    EXPECT_NE(data->vertices, nullptr);
    EXPECT_EQ(data->indices->buffer, nullptr);
    EXPECT_EQ(D3DMesh_GetPendingMeshes(D3DMESH_FORMAT_RIGID), 0);
    EXPECT_EQ(data->groupCount, 1);
    MTP_FreeMesh(mesh);
}

/*
A vertex with four influences: a fifth of weight 0.1 (25 as a byte)
replaces the smallest weight only when that weight is 25 or less.
*/
TEST_F(D3DMeshTest, FifthInfluenceReplacesOnlyASmallEnoughWeight) {
    struct Case {
        float weights[4];  // own bone, then three extra influences
        // One byte per influence, with the vertex's own bone lowest: 0x03020100 means bones 0, 1,
        // 2 and 3.
        uint32_t wantBones;
        // Weights in the same byte order, each times 255 and cut off: 0.5 gives 127 (0x7F), 0.3
        // gives 76 (0x4C), 0.2 gives 51 (0x33).
        uint32_t wantWeights;
    };
    // In the first case the smallest weight is 0.11, or 28, which is above 25, so bone 4 is
    // dropped. In the second it is 0.1, or 25, so bone 4 takes the place of bone 3.
    const Case cases[] = {
        {{0.5f, 0.3f, 0.2f, 0.11f}, 0x03020100u, 0x1C334C7Fu},
        {{0.5f, 0.3f, 0.2f, 0.1f}, 0x04020100u, 0x19334C7Fu},
    };
    for (size_t c = 0; c < std::size(cases); c++) {
        SCOPED_TRACE(c);
        tv::MeshLayout layout;
        layout.kind = MESH_KIND_SKINNED;
        layout.vertices = 5;  // one vertex and four influence records
        layout.vertexBones = {0, 1, 2, 3, 4};
        // The number of children per bone: bone 0 has the other four below it.
        layout.hierarchy = {4, 0, 0, 0, 0};
        // Only vertex 0 is a real vertex, so no face may use another index, and the group below
        // covers one face and one vertex.
        layout.faces = {0, 0, 0};
        layout.groups = {{0, 1, 0, 1}};
        std::string image = tv::MeshImage(layout);
        uint8_t* d3dr = ChunkIn(image, MESHCHUNK_D3DR);
        // Splits the five records into four influences and one vertex, to match the layout above.
        Byte_WriteU32LE(d3dr + 0x0C, 4);
        Byte_WriteU32LE(d3dr + 0x10, 1);
        uint8_t* v = ChunkIn(image, MESHCHUNK_VRTX);
        for (int r = 0; r < 5; r++) {
            // Record 0 is the vertex with its own weight and the next three are the extra
            // influences. The last always gets 0.1, the fifth influence under test.
            Byte_WriteF32LE(v + 40 * r + 32, r < 4 ? cases[c].weights[r] : 0.1f);
            Byte_WriteU16LE(v + 40 * r + 36, 0);
        }
        Mesh* mesh = Load("skin" + std::to_string(c), image);
        const D3DMeshSkinning* s = D3DMesh_GetRenderData(mesh)->skinning;
        ASSERT_NE(s, nullptr);
        // Three influences beyond the vertex's own bone. The fifth replaces one or is dropped, so
        // the count stays at 3 in both cases.
        EXPECT_EQ(D3DMesh_GetInfluenceCounter(s, 0), 3);
        EXPECT_EQ(s->vertices[0].bones, cases[c].wantBones);
        EXPECT_EQ(s->vertices[0].weights, cases[c].wantWeights);
        MTP_FreeMesh(mesh);
    }
}

// Weights that are no number or out of any integer's range count as 0.
TEST_F(D3DMeshTest, WeightsOutsideAnyByteCountAsZero) {
    // Converting NaN or 1.0e20 to an integer is undefined in C++, so such weights have to be
    // caught before the conversion.
    const float weights[] = {std::nanf(""), -1.0f, 1.0e20f, 2.0f};
    // 2.0 gives 510, which an integer can hold, so it is not zeroed but keeps its low byte, 254.
    const uint32_t want[] = {0, 0, 0, (2 * 255) & 0xFF};
    for (size_t c = 0; c < std::size(weights); c++) {
        tv::MeshLayout layout;
        layout.kind = MESH_KIND_SKINNED;
        layout.hierarchy = {0};
        std::string image = tv::MeshImage(layout);
        Byte_WriteF32LE(ChunkIn(image, MESHCHUNK_VRTX) + 32, weights[c]);
        Mesh* mesh = Load("weight" + std::to_string(c), image);
        EXPECT_EQ(D3DMesh_GetRenderData(mesh)->skinning->vertices[0].weights, want[c]) << c;
        MTP_FreeMesh(mesh);
    }
}

TEST_F(D3DMeshTest, BonesRestAtTheirParentsPlusTheirOffsets) {
    tv::MeshLayout layout;
    layout.kind = MESH_KIND_SKINNED;
    layout.vertexBones = {0, 1, 2, 2};
    layout.hierarchy = {2, 0, 0};  // bone 0 with children 1 and 2
    std::string image = tv::MeshImage(layout);
    // The offsets, three floats per bone, start 4 bytes into the chunk here, behind the child
    // counts.
    uint8_t* hier = ChunkIn(image, MESHCHUNK_HIER) + 4;
    const float offsets[3][3] = {{1, 2, 3}, {10, 0, 0}, {0, 20, 0}};
    for (int b = 0; b < 3; b++) {
        for (int i = 0; i < 3; i++) Byte_WriteF32LE(hier + 12 * b + 4 * i, offsets[b][i]);
    }
    Mesh* mesh = Load("bones", image);
    const D3DMeshSkinning* s = D3DMesh_GetRenderData(mesh)->skinning;
    // Bone 1 rests at (1 + 10, 2, 3) and bone 2 at (1, 2 + 20, 3): each child adds its offset to
    // its parent's rest position.
    const float want[3][3] = {{1, 2, 3}, {11, 2, 3}, {1, 22, 3}};
    for (int b = 0; b < 3; b++) {
        for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(s->boneRest[3 * b + i], want[b][i]) << b;
    }
    // A vertex rests at its file position (0 here) plus its bone's rest position.
    EXPECT_FLOAT_EQ(s->vertices[2].position[1], 22.0f);
    // A single influence: bone 2 in the lowest byte with the full weight, 255.
    EXPECT_EQ(s->vertices[2].bones, 2u);
    EXPECT_EQ(s->vertices[2].weights, 255u);
    MTP_FreeMesh(mesh);
}

// LoadModel reached with a bad container refuses it before writing anything.
TEST_F(D3DMeshTest, BadMeshesAreRefusedByName) {
    struct Case {
        const char* what;
        tv::MeshLayout layout;
        // The chunk to damage once the image is built, for faults that are not made through the
        // layout. The value goes to patchAt bytes into the chunk's data.
        uint32_t patchChunk;  // 0: none
        uint32_t patchAt;
        uint32_t patchValue;
        const char* message;
    };
    tv::MeshLayout kind2;
    kind2.kind = 2;
    tv::MeshLayout badFace;
    // Four vertices are numbered 0 to 3, so 4 is the first index out of range.
    badFace.faces = {0, 1, 4};
    tv::MeshLayout badRange;
    // A group holds first face, face count, first vertex and vertex count. Three faces are one
    // more than the mesh has.
    badRange.groups = {{0, 3, 0, 4}};
    tv::MeshLayout badVertexRange;
    // Four vertices from vertex 2 end at 6, past the mesh's four, while the face range is in
    // order.
    badVertexRange.groups = {{0, 2, 2, 4}};
    tv::MeshLayout lightmapped;
    lightmapped.kind = MESH_KIND_LIGHTMAPPED;
    tv::MeshLayout skinned;
    skinned.kind = MESH_KIND_SKINNED;
    skinned.hierarchy = {0};
    // One bone exists, so the last vertex's bone 1 is just out of range.
    skinned.vertexBones = {0, 0, 0, 1};
    const Case cases[] = {
        {"kind 2", kind2, 0, 0, 0, "Mesh format not supported"},
        {"word 0x28", tv::MeshLayout{}, MESHCHUNK_MESH, 0x28, 1, "Mesh format not supported"},
        {"face index", badFace, 0, 0, 0, "FACE index 4"},
        {"index range", badRange, 0, 0, 0, "past FACE"},
        {"vertex range", badVertexRange, 0, 0, 0, "past VRTX"},
        {"lightmap index", lightmapped, MESHCHUNK_REND, 26, 1, "lightmap 1"},
        {"bone", skinned, 0, 0, 0, "bone 1 of 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = tv::MeshImage(c.layout);
        // The REND field has 16 bits; a 32-bit write would also change the two bytes behind it.
        if (c.patchChunk == MESHCHUNK_REND) {
            Byte_WriteU16LE(ChunkIn(image, c.patchChunk) + c.patchAt, static_cast<uint16_t>(c.patchValue));
        } else if (c.patchChunk != 0) {
            Byte_WriteU32LE(ChunkIn(image, c.patchChunk) + c.patchAt, c.patchValue);
        }
        // The loader is called directly instead of through MTP_LoadMesh, so the container and the
        // header have to be filled in here first.
        Mesh mesh{};
        mesh.container = reinterpret_cast<const uint8_t*>(image.data());
        Mesh_ReadHeader(Mesh_FindChunk(mesh.container, MESHCHUNK_MESH).data, &mesh.header);
        MeshModelArgs args{&mesh, mesh.container, "bad"};
        EXPECT_FATAL(D3DMesh_LoadModel(&args), c.message);
        EXPECT_EQ(mesh.slots.renderData, nullptr);
    }
}

TEST_F(D3DMeshTest, FilteringModes) {
    struct Case {
        int32_t mode;
        uint32_t mip;
        uint32_t anisotropy;
    };
    // The two modes differ only in how mip levels are chosen: the nearest one or a blend of two.
    // The minifying filter is linear in both.
    const Case cases[] = {{D3DMESH_FILTER_BILINEAR, D3DTEXF_POINT, 1}, {D3DMESH_FILTER_TRILINEAR, D3DTEXF_LINEAR, 1}};
    for (const Case& c : cases) {
        Direct3DRender_ForceFilterMode(c.mode);
        Direct3DRender_SetStageFilter(1);
        uint32_t value = 0;
        Plat_GfxDeviceGetTextureStageState(Direct3D.device, 1, D3DTSS_MIPFILTER, &value);
        EXPECT_EQ(value, c.mip);
        Plat_GfxDeviceGetTextureStageState(Direct3D.device, 1, D3DTSS_MINFILTER, &value);
        EXPECT_EQ(value, D3DTEXF_LINEAR);
        Plat_GfxDeviceGetTextureStageState(Direct3D.device, 1, D3DTSS_MAXANISOTROPY, &value);
        EXPECT_EQ(value, c.anisotropy);
    }
    // Forcing stores the mode unchecked, so the bad value comes to light only when a stage filter
    // is set from it.
    Direct3DRender_ForceFilterMode(-1);
    EXPECT_FATAL(Direct3DRender_SetStageFilter(0), "Direct3DRender: Texture filtering type unknown");
    // Asking for more than the device has gives the best it has.
    Direct3DRender_SetFilterMode(99);
    // Not an exact match, because a device may offer a mode above trilinear.
    EXPECT_GE(Direct3DRender_GetFilterMode(), D3DMESH_FILTER_TRILINEAR);
    Direct3DRender_SetFilterMode(D3DMESH_FILTER_BILINEAR);
    EXPECT_EQ(Direct3DRender_GetFilterMode(), D3DMESH_FILTER_BILINEAR);
}

TEST_F(D3DMeshTest, SwitchEntriesAreRegisteredInOrderAndClearedAtQuit) {
    // A copy, because D3DMesh_Quit sets the entries to -1 and the slot number is needed afterwards
    // to see that the slot was emptied.
    const D3DMeshSwitchEntries e = D3DMesh_Entries;
    // Each group of entries takes consecutive slots, so an entry is found as the first one plus a
    // fixed offset. A changed registration order would break that.
    EXPECT_EQ(e.blendAlphaTest, e.blendOpaque + 1);
    EXPECT_EQ(e.blendAdditive, e.blendOpaque + 3);
    EXPECT_EQ(e.stageNormalRamp, e.stageTextured + 2);
    EXPECT_EQ(e.materialUnlit, e.materialLit + 1);
    EXPECT_EQ(e.materialLitVertexColour, e.materialLit + 4);
    // An alpha-tested group's blend entry.
    D3DMesh_ApplyGroupBlend(D3DMESH_GROUP_ALPHATEST);
    uint32_t value = 0;
    Plat_GfxDeviceGetRenderState(Direct3D.device, D3DRS_ALPHAREF, &value);
    EXPECT_EQ(value, 0x40u);
    D3DMesh_Quit();
    EXPECT_EQ(Direct3D_BlendSwitch->slots[e.blendOpaque], nullptr);
    EXPECT_EQ(D3DMesh_Entries.materialLit, -1);
}

TEST(D3DMeshFog, DensityZeroFogsNothing) {
    float start = 0, end = 0;
    D3DMesh_ComputeFogRange(5000.0f, 100.0f, 0.0f, &start, &end);
    // The start is 0.95 * 2^31 and the end 2^31, far beyond any depth drawn. The bits are compared
    // because the value must match exactly.
    EXPECT_EQ(std::bit_cast<uint32_t>(start), 0x4EF33333u);
    EXPECT_EQ(start, 2040109440.0f);
    EXPECT_EQ(end, 2147483648.0f);
}

// The linear factor (end - d) / (end - start) at the near and far side of
// the object equals the exponential fog there.
TEST(D3DMeshFog, LinearRangeMatchesTheExponentialFogAtBothSides) {
    struct Case {
        // Depth of the object's centre, its radius and the fog density. For 20000 and 2000 the two
        // sides are at 18000 and 22000.
        float z, r, density;
    };
    const Case cases[] = {{20000.0f, 2000.0f, 0.05f}, {4000.0f, 500.0f, 0.2f}, {100000.0f, 10000.0f, 0.01f}};
    for (const Case& c : cases) {
        float start = 0, end = 0;
        D3DMesh_ComputeFogRange(c.z, c.r, c.density, &start, &end);
        // The range comes back in render units, so the depths are scaled before they are compared
        // with it.
        const float s = D3DMESH_RENDER_SCALE;
        // Two points fix a line, so start and end can match the exponential curve at both sides.
        // Between them the fog is only close to it.
        auto factor = [&](float depth) { return (end - depth * s) / (end - start); };
        EXPECT_NEAR(factor(c.z - c.r), std::exp(-s * (c.z - c.r) * c.density), 1e-3f) << c.z;
        EXPECT_NEAR(factor(c.z + c.r), std::exp(-s * (c.z + c.r) * c.density), 1e-3f) << c.z;
    }
    // So dense that nothing is seen: both ends 0.
    float start = 1, end = 1;
    D3DMesh_ComputeFogRange(1.0e6f, 10.0f, 1000.0f, &start, &end);
    // Both exponentials come out as zero, so there is no slope to divide by. Both values were 1
    // before the call, which shows that they are written.
    EXPECT_EQ(start, 0.0f);
    EXPECT_EQ(end, 0.0f);
}

TEST_F(D3DMeshTest, ObjectFogSetsTheDeviceRange) {
    TransContext context{};
    // With no rotation and the view at the origin, the object's depth is simply its z.
    context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
    *TransContext_GetActive() = context;
    // The fog settings are global, so they are put back at the end for later tests.
    const FogSettings saved = Environment_Fog;
    Environment_Fog.density = 0.0f;
    const double centre[3] = {0, 0, 10000};
    D3DMesh_SetObjectFog(centre, 100.0f);
    uint32_t start = 0, end = 0;
    Plat_GfxDeviceGetRenderState(Direct3D.device, D3DRS_FOGSTART, &start);
    Plat_GfxDeviceGetRenderState(Direct3D.device, D3DRS_FOGEND, &end);
    // Fog start and end are floats passed as raw bits in an integer render state. With density 0
    // they are the range that fogs nothing.
    EXPECT_EQ(start, 0x4EF33333u);
    EXPECT_EQ(std::bit_cast<float>(end), 2147483648.0f);
    Environment_Fog = saved;
}

TEST(MeshGlow, QuadMovesTowardsTheCameraButNotPastTheNearDistance) {
    TransContext context{};
    context.rotation[0] = context.rotation[4] = context.rotation[8] = 1.0f;
    *TransContext_GetActive() = context;
    struct Case {
        // A size of 1000 gives half-width 1 and a pull of 1. From z = 10 the quad moves to 9 and
        // shrinks to 0.9, which keeps its size on screen. At 0.3 it is already inside the near
        // distance and stays. From 0.9 it would end behind the camera, so it stops at 0.4096 with
        // half-width 0.455.
        float z, size, wantCentreZ, wantHalf;
    };
    // Far away: pulled by its size (0.001 x size); near: no closer than 0.4096.
    const Case cases[] = {{10.0f, 1000.0f, 9.0f, 0.9f}, {0.3f, 1000.0f, 0.3f, 1.0f}, {0.9f, 1000.0f, 0.4096f, 0.4096f / 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        MeshGlowItem item{{0.0f, 0.0f, c.z}, c.size, 1.0f, 0.5f, 0.25f};
        // Four corners of x, y and z each: index 4 is corner 1's y and index 9 is corner 3's x.
        // The corners lie left, up and right of the centre, so the quad stands on its point.
        float corners[12];
        uint32_t colour = 0;
        MeshGlow_ComputeQuad(&item, corners, &colour);
        // Opaque, with each part times 255 and cut off: 1.0 gives 0xFF, 0.5 gives 127 (0x7F) and
        // 0.25 gives 63 (0x3F).
        EXPECT_EQ(colour, 0xFFFF7F3Fu);
        EXPECT_NEAR(corners[2], c.wantCentreZ, 1e-4f);
        EXPECT_NEAR(corners[0], -c.wantHalf, 1e-4f);   // left of centre
        EXPECT_NEAR(corners[4], -c.wantHalf, 1e-4f);   // corner 1: up (down is +y)
        EXPECT_NEAR(corners[9], c.wantHalf, 1e-4f);    // corner 3: right
    }
}

}  // namespace
