// Glow sprites of meshes: one camera-facing quad per glow point, gathered
// in one dynamic-geometry batch and drawn additively with the glow texture.
#include "render/meshglow.h"

#include <cmath>
#include <cstring>

#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/dyngeom.h"
#include "render/texture.h"
#include "render/transcontext.h"

namespace {

// Pool 1 holds FVF 0x142: position, diffuse colour, one texture pair.
constexpr int32_t MESHGLOW_VERTEX_POOL = 1;
constexpr float MESHGLOW_NEAR = 0.001f * 409.6f;  // the near distance in device units
constexpr uint16_t MESHGLOW_INDICES[6] = {0, 1, 2, 1, 3, 2};

struct GlowVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(GlowVertex) == 24, "FVF 0x142 layout");

DynGeomHandle meshglow_handle;

uint32_t MeshGlow_Channel(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f)) & 0xFF; }

}  // namespace

/*
MeshGlow_ComputeQuad: the sprite is pulled toward the camera by its size,
but never nearer than the near distance, and spans the camera's right and
down axes with a half size shrunk by the same factor.
*/
void MeshGlow_ComputeQuad(const MeshGlowItem* item, float* corners, uint32_t* colour) {
    *colour = 0xFF000000u | (MeshGlow_Channel(item->red) << 16) | (MeshGlow_Channel(item->green) << 8) |
              MeshGlow_Channel(item->blue);
    const float* p = item->position;
    const float d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const float s = 0.001f * item->size;
    float f = 1.0f;
    if (d >= MESHGLOW_NEAR) {
        const float u = d >= MESHGLOW_NEAR + s ? s : d - MESHGLOW_NEAR;
        f = (d - u) / d;
    }
    const float* r = TransContext_GetActive()->rotation;
    const float w = f * 0.001f * item->size;
    const float ab[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        for (int i = 0; i < 3; i++) {
            corners[k * 3 + i] = p[i] * f + w * (ab[k][0] * r[i] + ab[k][1] * r[3 + i]);
        }
    }
}

void MeshGlow_Draw(void* argument) {
    if (argument == nullptr) {
        DynGeom_Flush(&meshglow_handle, nullptr);
        return;
    }
    const MeshGlowItem* item = static_cast<const MeshGlowItem*>(argument);
    uint8_t* write = nullptr;
    int32_t first = 0;
    DynGeom_Begin(MESHGLOW_VERTEX_POOL, 0, 4, 1, MESHGLOW_INDICES, 0, nullptr, nullptr, MeshGlow_SetStates, 2, &write,
                  &first, &meshglow_handle);
    if (write == nullptr) {
        return;
    }
    float corners[12];
    uint32_t colour = 0;
    MeshGlow_ComputeQuad(item, corners, &colour);
    GlowVertex* out = reinterpret_cast<GlowVertex*>(write) + first;
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int k = 0; k < 4; k++) {
        out[k] = GlowVertex{corners[k * 3], corners[k * 3 + 1], corners[k * 3 + 2], colour, uv[k][0], uv[k][1]};
    }
}

/*
MeshGlow_SetStates: textured, unlit and additive with clipping on; the
material switch forgets its entry since depth writes, lighting and fog are
turned off behind its back; the glow texture on stage 0.
*/
void MeshGlow_SetStates(DynGeomBatchInfo*) {
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    StateSwitch_Apply(Direct3D_StageSwitch, e.stageTextured, nullptr);
    StateSwitch_Apply(Direct3D_MaterialSwitch, e.materialUnlit, nullptr);
    StateSwitch_Apply(Direct3D_BlendSwitch, e.blendAdditive, nullptr);
    StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
    if (Direct3D_MaterialSwitch != nullptr) {
        Direct3D_MaterialSwitch->current = -1;
    }
    D3DMesh_RS(D3DRS_ZWRITEENABLE, 0);
    D3DMesh_RS(D3DRS_LIGHTING, 0);
    D3DMesh_RS(D3DRS_FOGENABLE, 0);
    const Texture* glow = D3DMesh_GetEffectTexture(D3DMESH_EFFECT_GLOW);
    Direct3D_SetTexture(0, glow != nullptr ? static_cast<PlatGfxTexture*>(glow->bindTexture) : nullptr);
}
