// Billboard particles: the sorted-list callback that turns each record into
// a camera-facing quad, batching consecutive quads of one texture into one
// dynamic-geometry batch.
#include "environment/billboard.h"

#include <cstring>

#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/dyngeom.h"
#include "render/texture.h"
#include "render/transcontext.h"

namespace {

// Vertex pool 1 holds the position, diffuse colour and one texture pair (24 bytes).
constexpr int32_t BILLBOARD_VERTEX_POOL = 1;
constexpr uint16_t BILLBOARD_INDICES[6] = {0, 2, 1, 1, 2, 3};
static_assert(sizeof(BillboardVertex) == 24, "position, colour, one texture pair");

// The textures of the current and the previous billboard, used alternately.
Texture* billboard_textures[2];
int32_t billboard_current;
DynGeomHandle billboard_handle;
int32_t billboard_stageEntry = -1;
int32_t billboard_batches;

// A channel of 0..1 as a byte, truncated.
uint32_t Billboard_Channel(float value) {
    return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFFu;
}

/*
Billboard_StageStates: the texture modulated by the vertex colour in colour
and alpha, filtered linearly, clamped at the edges; stage 1 off.
*/
void Billboard_StageStates(void*) {
    D3DMesh_TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    D3DMesh_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DMesh_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DMesh_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMesh_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

}  // namespace

uint32_t Billboard_PackColour(float red, float green, float blue, float alpha) {
    const float a = alpha < 1.0f ? alpha : 1.0f;
    return (Billboard_Channel(a) << 24) | (Billboard_Channel(red) << 16) | (Billboard_Channel(green) << 8) |
           Billboard_Channel(blue);
}

/*
Billboard_ComputeQuad: the quad stands on its centre, spans +-width along
the camera's right axis and rises by height against its down axis (both
scaled to render units); the base takes the bottom alpha, the top the top
alpha.
*/
void Billboard_ComputeQuad(const BillboardRecord* record, BillboardVertex* out) {
    const float* r = TransContext_GetActive()->rotation;
    float X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        X[i] = r[i] * TRANSCONTEXT_DEVICE_SCALE;
        Y[i] = r[3 + i] * TRANSCONTEXT_DEVICE_SCALE;
    }
    const uint32_t bottom =
        Billboard_PackColour(record->colour[0], record->colour[1], record->colour[2], record->bottomAlpha);
    const uint32_t top = Billboard_PackColour(record->colour[0], record->colour[1], record->colour[2], record->topAlpha);
    const float side[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    const float up[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int k = 0; k < 4; k++) {
        float p[3];
        for (int i = 0; i < 3; i++) {
            p[i] = record->centre[i] + side[k] * record->width * X[i] - up[k] * record->height * Y[i];
        }
        out[k] = BillboardVertex{p[0], p[1], p[2], k < 2 ? bottom : top, k == 1 || k == 3 ? 1.0f : 0.0f,
                                 k < 2 ? 1.0f : 0.0f};
    }
}

/*
Billboard_Draw: a change of texture draws the open batch first (with the
texture it was built with); a null record draws the open batch.
*/
void Billboard_Draw(void* argument) {
    Texture*& current = billboard_textures[billboard_current];
    Texture* previous = billboard_textures[billboard_current ^ 1];
    if (argument == nullptr) {
        DynGeom_Flush(&billboard_handle, previous);
        return;
    }
    const BillboardRecord* record = static_cast<const BillboardRecord*>(argument);
    current = record->sprite;
    if (billboard_handle != nullptr && current != previous) {
        DynGeom_Flush(&billboard_handle, previous);
    }
    uint8_t* write = nullptr;
    int32_t first = 0;
    // A batch that overflows is drawn with the texture it was built with.
    DynGeom_Begin(BILLBOARD_VERTEX_POOL, 0, 4, 1, BILLBOARD_INDICES, 0, nullptr,
                  billboard_handle != nullptr ? previous : current, Billboard_BeginBatch, 2, &write, &first,
                  &billboard_handle);
    if (write != nullptr) {
        Billboard_ComputeQuad(record, reinterpret_cast<BillboardVertex*>(write) + first);
    }
    billboard_current ^= 1;
}

/*
Billboard_BeginBatch: the billboard stage entry; the mesh renderer's unlit
material entry (re-selected next time, since depth writes, lighting and fog
are turned off behind its back) and the clipping default; translucent
blending with the alpha test passing alpha above 1; the batch's texture.
*/
void Billboard_BeginBatch(DynGeomBatchInfo* info) {
    billboard_batches++;
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    if (Direct3D_StageSwitch != nullptr) {
        StateSwitch_Apply(Direct3D_StageSwitch, billboard_stageEntry, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialUnlit, nullptr);
        StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
        Direct3D_MaterialSwitch->current = -1;
        StateSwitch_Apply(Direct3D_BlendSwitch, e.blendAlpha, nullptr);
    }
    D3DMesh_RS(D3DRS_ZWRITEENABLE, 0);
    D3DMesh_RS(D3DRS_LIGHTING, 0);
    D3DMesh_RS(D3DRS_FOGENABLE, 0);
    const Texture* texture = info != nullptr ? static_cast<const Texture*>(info->data) : nullptr;
    PlatGfxTexture* bind = texture != nullptr ? static_cast<PlatGfxTexture*>(texture->bindTexture) : nullptr;
    if (Direct3D_Cache.texture[0] != reinterpret_cast<intptr_t>(bind)) {
        Direct3D_SetTexture(0, bind);
    }
}

void Billboard_Init() {
    billboard_textures[0] = billboard_textures[1] = nullptr;
    billboard_current = 0;
    billboard_handle = nullptr;
    billboard_batches = 0;
    if (Direct3D_StageSwitch != nullptr) {
        billboard_stageEntry = StateSwitch_Register(Direct3D_StageSwitch, Billboard_StageStates);
    }
}

// The entry does nothing once the module is gone; the last one of the list is given back.
void Billboard_Quit() {
    StateSwitch* list = Direct3D_StageSwitch;
    if (list != nullptr && billboard_stageEntry >= 0 && billboard_stageEntry < list->count &&
        list->slots[billboard_stageEntry] == Billboard_StageStates) {
        list->slots[billboard_stageEntry] = [](void*) {};
        if (billboard_stageEntry == list->count - 1) {
            list->count--;
        }
        list->current = -1;
    }
    billboard_stageEntry = -1;
    billboard_handle = nullptr;
    billboard_textures[0] = billboard_textures[1] = nullptr;
}

int32_t Billboard_GetBatchCount() { return billboard_batches; }
void Billboard_ResetBatchCount() { billboard_batches = 0; }
