// Fuzz entry: MTP_LoadMesh, then the Direct3D renderer's D3DMesh_LoadModel
// with the display disabled (a dedicated server: every table, no device
// resources). The input is the mesh file "LOCAL:models/fuzz.mef"; the
// render data that loads is read through and unloaded again.
#include "core/app.h"
#include "fuzz_models_support.h"
#include "render/d3dmesh.h"
#include "fuzz_live.h"

namespace {

uint32_t TouchRenderData(const D3DMeshRenderData* data) {
    uint32_t sum = 0;
    if (data->vertices != nullptr) {
        const size_t stride = data->kind == MESH_KIND_LIGHTMAPPED ? 28 : 32;
        sum += fuzz::Touch(data->vertices, static_cast<size_t>(data->vertexCount) * stride);
    }
    for (int32_t g = 0; g < data->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, g, &group);
        sum += group.textureSlot + group.minimumVertex;
    }
    if (data->skinning != nullptr) {
        const D3DMeshSkinning* s = data->skinning;
        sum += fuzz::Touch(s->vertices, sizeof(D3DMeshSkinnedVertex) * static_cast<size_t>(s->vertexCount));
        sum += fuzz::Touch(s->boneVertices, sizeof(D3DMeshBoneVertex) * static_cast<size_t>(s->vertexCount));
        sum += fuzz::Touch(s->boneRest, sizeof(float) * 3 * static_cast<size_t>(s->boneCount));
        sum += fuzz::Touch(s->counters, sizeof(uint32_t) * static_cast<size_t>(s->counterWords));
    }
    return sum;
}

}  // namespace

static int TestOneInput(const uint8_t* data, size_t size) {
    fuzz::Begin();
    App_SetGraphicsEnabled(0);
    std::vector<uint8_t>* copy = fuzz::Register("LOCAL:models/fuzz.mef", data, size);
    try {
        Mesh* mesh = MTP_LoadMesh("fuzz");
        MeshModelArgs args{mesh, mesh->container, mesh->name};
        D3DMesh_LoadModel(&args);
        volatile uint32_t sum = TouchRenderData(D3DMesh_GetRenderData(mesh));
        (void)sum;
        D3DMesh_UnloadModel(&args);
        MTP_FreeMesh(mesh);
        Resource_FreeAll();
    } catch (const fuzz::Fatal&) {
        // The refused mesh was on the owner list already.
        Mesh_ResetOwners();
        fuzz::Recover();
    }
    delete copy;
    return 0;
}

FUZZ_LIVE_ENTRY(TestOneInput)
