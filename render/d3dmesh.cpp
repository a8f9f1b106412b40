// The Direct3D object renderer's model side: handlers of the render mode,
// mesh loading into device resources, static vertex batches and buffers,
// device callbacks, state-switch entries, texture filtering and the effect
// textures.
#include "render/d3dmesh.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/app.h"
#include "core/byteorder.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "core/ptrarray.h"
#include "core/resource.h"
#include "environment/forestrender.h"
#include "render/direct3d.h"
#include "render/light.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "environment/globallight.h"

namespace {

// Meshes loaded but not yet written to a vertex buffer, one record per static vertex format.
// `vertices` is the sum of the vertex counts of the listed meshes, and both counts go back to 0
// when D3DMesh_FlushStaticBatch writes the batch out. The pointers are borrowed, so a mesh that is
// unloaded first has to be taken out by D3DMesh_DropFromBatches.
struct StaticBatch {
    Mesh* meshes[D3DMESH_BATCH_MESHES];
    int32_t count;
    int32_t vertices;
};

// One slot of the effect texture table. `texture` holds something usable only while `loaded` is
// nonzero; D3DMesh_GetEffectTexture tests that flag before handing out a pointer into the table.
struct EffectTexture {
    char name[256];
    int32_t loaded;
    Texture texture;
};

// The position in this list is the index callers pass to D3DMesh_GetEffectTexture, so the order
// has to stay in step with the D3DMESH_EFFECT_ constants. The last name is outside the range that
// D3DMesh_LoadEffectTextures walks.
constexpr const char* D3DMESH_EFFECT_NAMES[D3DMESH_EFFECT_TEXTURES] = {
    "LOCAL:common/textures/infra_scale2.tex", "LOCAL:common/textures/glowsprite.tex",
    "LOCAL:common/textures/megasplash.tex",   "LOCAL:common/textures/linefilter1.tga",
    "LOCAL:common/textures/linefilter2.tga",  "LOCAL:common/textures/linefilter3.tga",
    "LOCAL:common/textures/linefilter4.tga",  "LOCAL:common/textures/infra_scale8.tex",
};
// The records D3DMesh_LoadEffectTextures loads (all but the last).
constexpr int32_t D3DMESH_EFFECTS_LOADED = 7;

StaticBatch d3dmesh_batches[D3DMESH_FORMATS];
// Created by the first flush that has something to write and NULL again after
// D3DMesh_DeinitModels. The array owns its records; the streams linked into a record belong to
// their meshes.
PtrArray* d3dmesh_buffers;  // D3DMeshStaticBuffer*, in creation order
EffectTexture d3dmesh_effects[D3DMESH_EFFECT_TEXTURES];
// Read each time a stage entry sets its filters, so a change shows on the device when such an
// entry next runs, not at once.
int32_t d3dmesh_filterMode = D3DMESH_FILTER_BILINEAR;
int32_t d3dmesh_infrared;
// When set, this answers the lightmap size question in place of the device (see
// D3DMesh_CheckLightmapSize).
D3DMeshTextureCheck d3dmesh_textureCheck;

}  // namespace

// Slot numbers handed out by StateSwitch_Register in D3DMesh_Init; -1 means not registered, which
// is also what D3DMesh_Quit puts back.
D3DMeshSwitchEntries D3DMesh_Entries = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Decides whether loading touches the device at all: without graphics the mesh data is still
// decoded in memory, but no batch, index buffer or lightmap fitting follows.
static int D3DMesh_WithDisplay() { return App_IsGraphicsEnabled(); }

// Without a device this does nothing, so the state entries below can run before a device exists or
// after it has gone.
void D3DMesh_RS(uint32_t state, uint32_t value) {
    if (Direct3D.device != nullptr) {
        Plat_GfxDeviceSetRenderState(Direct3D.device, state, value);
    }
}

void D3DMesh_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    if (Direct3D.device != nullptr) {
        Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
    }
}

// Direct3D takes render states as 32-bit words, so a float state such as the fog density is passed
// as its bit pattern. A numeric cast would turn 0.5 into 0 instead of 0x3F000000.
static uint32_t D3DMesh_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// ---------------------------------------------------------------------------
// State-switch entries

static void D3DMesh_BlendOpaque(void*) {
    D3DMesh_RS(D3DRS_ALPHABLENDENABLE, 0);
    D3DMesh_RS(D3DRS_ALPHATESTENABLE, 0);
}

// Cut-out drawing: pixels are either written whole or dropped, so no blending is needed. With
// GREATER against 0x40, an alpha of 64 is dropped and 65 is kept.
static void D3DMesh_BlendAlphaTest(void*) {
    D3DMesh_RS(D3DRS_ALPHABLENDENABLE, 0);
    D3DMesh_RS(D3DRS_ALPHAREF, 0x40);
    D3DMesh_RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    D3DMesh_RS(D3DRS_ALPHATESTENABLE, 1);
}

// Shared by the two blended entries, which differ in the destination factor alone. The alpha test
// with reference 1 drops pixels of alpha 0 and 1, which add next to nothing to the picture, before
// they reach blending or the depth buffer.
static void D3DMesh_BlendWith(uint32_t destination) {
    D3DMesh_RS(D3DRS_ALPHABLENDENABLE, 1);
    D3DMesh_RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    D3DMesh_RS(D3DRS_DESTBLEND, destination);
    D3DMesh_RS(D3DRS_ALPHAREF, 1);
    D3DMesh_RS(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    D3DMesh_RS(D3DRS_ALPHATESTENABLE, 1);
}

static void D3DMesh_BlendAlpha(void*) { D3DMesh_BlendWith(D3DBLEND_INVSRCALPHA); }
static void D3DMesh_BlendAdditive(void*) { D3DMesh_BlendWith(D3DBLEND_ONE); }

// The fog colour word: each channel times 255, truncated.
static uint32_t D3DMesh_FogColour() {
    // The mask keeps a channel out of its neighbours' bits, but it wraps and does not clamp: 1.01
    // gives 257, which becomes 1. In range, the colour 1.0, 0.5, 0.25 gives 255, 127, 63 and so
    // the word 0xFF7F3F.
    const FogSettings& fog = Environment_Fog;
    const uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(fog.colour[0] * 255.0f)) & 0xFF;
    const uint32_t g = static_cast<uint32_t>(static_cast<int32_t>(fog.colour[1] * 255.0f)) & 0xFF;
    const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(fog.colour[2] * 255.0f)) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

/*
D3DMesh_MaterialStates: what every material-and-fog entry sets: the level's
fog as linear vertex fog, no depth bias, no specular, counter-clockwise
culling and the layer's depth test; the material (white diffuse and ambient
with alpha 0) where the entry lights.
*/
static void D3DMesh_MaterialStates(int setMaterial, uint32_t lighting, uint32_t colourVertex, uint32_t zwrite) {
    // The fog values are read from Environment_Fog at the moment the entry runs. A later change to
    // the level's fog reaches the device when a material entry is run again, apart from the enable
    // flag, which D3DMesh_EndGroupBlend also sets.
    D3DMesh_RS(D3DRS_FOGCOLOR, D3DMesh_FogColour());
    D3DMesh_RS(D3DRS_FOGDENSITY, D3DMesh_FloatBits(Environment_Fog.density));
    D3DMesh_RS(D3DRS_FOGENABLE, Environment_Fog.enabled != 0 ? 1 : 0);
    D3DMesh_RS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    D3DMesh_RS(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    D3DMesh_RS(D3DRS_ZBIAS, 0);
    D3DMesh_RS(D3DRS_SPECULARENABLE, 0);
    D3DMesh_RS(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DMesh_RS(D3DRS_DITHERENABLE, 1);
    D3DMesh_RS(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
    D3DMesh_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Direct3D uses the material in its lighting sum, so the unlit entries leave the device's
    // material as it was.
    if (setMaterial && Direct3D.device != nullptr) {
        GfxMaterial material{};
        material.diffuse = GfxColourValue{1.0f, 1.0f, 1.0f, 0.0f};
        material.ambient = GfxColourValue{1.0f, 1.0f, 1.0f, 0.0f};
        Plat_GfxDeviceSetMaterial(Direct3D.device, &material);
    }
    D3DMesh_RS(D3DRS_LIGHTING, lighting);
    D3DMesh_RS(D3DRS_COLORVERTEX, colourVertex);
    D3DMesh_RS(D3DRS_ZWRITEENABLE, zwrite);
}

static void D3DMesh_MaterialLit(void*) { D3DMesh_MaterialStates(1, 1, 0, 1); }
// The one entry that takes the diffuse colour from the vertices. The colour source set here stays
// on the device afterwards, but the other lit entries switch COLORVERTEX off, and then Direct3D
// takes the material's colour whatever the source says.
static void D3DMesh_MaterialLitVertexColour(void*) {
    D3DMesh_MaterialStates(1, 1, 1, 1);
    D3DMesh_RS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
}
static void D3DMesh_MaterialUnlit(void*) { D3DMesh_MaterialStates(0, 0, 0, 1); }
static void D3DMesh_MaterialLitNoDepthWrite(void*) { D3DMesh_MaterialStates(1, 1, 0, 0); }
static void D3DMesh_MaterialUnlitNoDepthWrite(void*) { D3DMesh_MaterialStates(0, 0, 0, 0); }

static void D3DMesh_NoTextureTransform(uint32_t stage) { D3DMesh_TSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE); }

// Stage 0 filtered by the mode, wrapped, on the first coordinate set.
static void D3DMesh_StageZeroBase() {
    // The filter comes from the current mode, so stage entries that start here follow
    // Direct3DRender_SetFilterMode, while D3DMesh_StageNormalRamp fixes its own filters.
    Direct3DRender_SetStageFilter(0);
    D3DMesh_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
}

// One texture multiplied by the vertex or lighting colour. SELECTARG2 makes the alpha that of the
// texture alone; the texture factor in argument 1 has no effect until the alpha operation is
// changed to one that reads it.
static void D3DMesh_StageTextured(void*) {
    D3DMesh_StageZeroBase();
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    D3DMesh_NoTextureTransform(0);
    // Stage 1 is prepared for a reflection layer and left off.
    Direct3DRender_SetStageFilter(1);
    // Direct3D stops at the first stage whose colour operation is DISABLE, so everything set up
    // here lies idle until stage 1's COLOROP is changed. Stage 2 is disabled as well, so that
    // turning stage 1 on does not let an older stage 2 setting through.
    D3DMesh_TSS(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    D3DMesh_TSS(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMesh_TSS(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1);
    D3DMesh_TSS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    D3DMesh_TSS(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
    D3DMesh_TSS(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    D3DMesh_TSS(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    D3DMesh_TSS(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMesh_TSS(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// The base texture passes stage 0 without any lighting colour, and stage 1 multiplies it by the
// lightmap and doubles the result. A lightmap value of 0.5 therefore leaves the texture unchanged,
// and 0.75 on a texel of 0.6 gives 0.9. The alpha of the base texture is carried through stage 1
// untouched.
static void D3DMesh_StageLightmapped(void*) {
    D3DMesh_StageZeroBase();
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DMesh_NoTextureTransform(0);
    // Clamping stops the linear filter from mixing in texels of the opposite edge at the
    // lightmap's border. No mip levels are used, which fits the single level asked for in
    // D3DMesh_CheckLightmapSize.
    D3DMesh_TSS(1, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DMesh_TSS(1, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DMesh_TSS(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    D3DMesh_TSS(1, D3DTSS_TEXCOORDINDEX, 1);
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DMesh_TSS(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    D3DMesh_TSS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    D3DMesh_TSS(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    D3DMesh_NoTextureTransform(1);
    D3DMesh_TSS(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMesh_TSS(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

/*
D3DMesh_StageNormalRamp: texture 0 looked up by the camera-space normal's z:
the texture transform maps it to u = z + 1, v = 0 (the infrared ramp).
*/
static void D3DMesh_StageNormalRamp(void*) {
    D3DMesh_TSS(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    D3DMesh_TSS(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // The transform below gives u from 0 to 2, and mirroring folds the part above 1 back. Normals
    // with z = -0.5 and z = 0.5 thus give u = 0.5 and 1.5 and read the same texel, and z = 0 reads
    // the far end of the ramp.
    D3DMesh_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_MIRROR);
    D3DMesh_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    D3DMesh_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    if (Direct3D.device != nullptr) {
        // Direct3D multiplies the row (x, y, z, 1) by this matrix. Row 2 brings z into u and row 3
        // adds the 1, while the zero second column makes v 0. The transform flag above asks for
        // two output coordinates, so the rest of the matrix does not matter.
        GfxMatrix ramp{};
        ramp.m[2][0] = 1.0f;
        ramp.m[3][0] = 1.0f;
        Plat_GfxDeviceSetTransform(Direct3D.device, D3DTS_TEXTURE0, &ramp);
    }
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

// The tests are made in order, so alpha testing wins over transparency when a group carries both
// flags. Unlit has an effect here only together with transparent. Call D3DMesh_EndGroupBlend with
// the same flags after drawing the group.
void D3DMesh_ApplyGroupBlend(uint8_t flags) {
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    if ((flags & D3DMESH_GROUP_ALPHATEST) != 0) {
        StateSwitch_Apply(Direct3D_BlendSwitch, e.blendAlphaTest, nullptr);
    } else if ((flags & D3DMESH_GROUP_TRANSPARENT) != 0 && (flags & D3DMESH_GROUP_UNLIT) != 0) {
        StateSwitch_Apply(Direct3D_BlendSwitch, e.blendAdditive, nullptr);
        // These three states belong to the material and stage entries and are set past their
        // switches, which do not learn of the change. D3DMesh_EndGroupBlend has to set them back,
        // or the next group would be drawn with them. Fog is off because it would add its own
        // colour on top of an additive layer.
        D3DMesh_RS(D3DRS_LIGHTING, 0);
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        D3DMesh_RS(D3DRS_FOGENABLE, 0);
    } else if ((flags & D3DMESH_GROUP_TRANSPARENT) != 0) {
        StateSwitch_Apply(Direct3D_BlendSwitch, e.blendAlpha, nullptr);
    } else {
        StateSwitch_Apply(Direct3D_BlendSwitch, e.blendOpaque, nullptr);
    }
}

// Puts back lighting, the stage 0 colour operation and the level's fog setting. The blend entry
// itself is left as it is, since the next group chooses its own through D3DMesh_ApplyGroupBlend.
void D3DMesh_EndGroupBlend(uint8_t flags) {
    if ((flags & D3DMESH_GROUP_UNLIT) != 0) {
        D3DMesh_RS(D3DRS_LIGHTING, 1);
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        D3DMesh_RS(D3DRS_FOGENABLE, Environment_Fog.enabled != 0 ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// Texture filtering

void Direct3DRender_SetFilterMode(int32_t requested) {
    // A copy that starts as zeros: when no capabilities are available, every test below fails and
    // `best` stays -1.
    GfxCaps caps{};
    if (const GfxCaps* device = Direct3D_GetCaps(); device != nullptr) {
        caps = *device;
    }
    const uint32_t f = caps.textureFilterCaps;
    const uint32_t linear = D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR;
    // The tests run from the plainest mode to the richest and a later hit replaces an earlier one,
    // so `best` ends as the richest mode supported.
    int32_t best = -1;
    if ((f & (linear | D3DPTFILTERCAPS_MIPFPOINT)) == (linear | D3DPTFILTERCAPS_MIPFPOINT)) {
        best = D3DMESH_FILTER_BILINEAR;
    }
    if ((f & (linear | D3DPTFILTERCAPS_MIPFLINEAR)) == (linear | D3DPTFILTERCAPS_MIPFLINEAR)) {
        best = D3DMESH_FILTER_TRILINEAR;
    }
    if (caps.maxAnisotropy >= 2 && (caps.rasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0 &&
        (f & D3DPTFILTERCAPS_MIPFLINEAR) != 0) {
        best = D3DMESH_FILTER_ANISOTROPIC;
    }
    // The lower of the two wins, so a request is reduced to what the device can do but never
    // raised. This needs the filter constants to rise in the order bilinear, trilinear,
    // anisotropic. With `best` at -1 the mode becomes -1, for which Direct3DRender_SetStageFilter
    // stops with a fatal error.
    d3dmesh_filterMode = requested < best ? requested : best;
}

int32_t Direct3DRender_GetFilterMode() { return d3dmesh_filterMode; }
// Stores the mode without the capability check made in Direct3DRender_SetFilterMode; the caller
// answers for its value.
void Direct3DRender_ForceFilterMode(int32_t mode) { d3dmesh_filterMode = mode; }

void Direct3DRender_SetStageFilter(uint32_t stage) {
    switch (d3dmesh_filterMode) {
        case D3DMESH_FILTER_BILINEAR:
        case D3DMESH_FILTER_TRILINEAR:
            D3DMesh_TSS(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
            D3DMesh_TSS(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
            D3DMesh_TSS(stage, D3DTSS_MIPFILTER,
                        d3dmesh_filterMode == D3DMESH_FILTER_BILINEAR ? D3DTEXF_POINT : D3DTEXF_LINEAR);
            // Set back to 1 because the anisotropic case may have left a higher value on this
            // stage.
            D3DMesh_TSS(stage, D3DTSS_MAXANISOTROPY, 1);
            return;
        case D3DMESH_FILTER_ANISOTROPIC: {
            const GfxCaps* caps = Direct3D_GetCaps();
            // The mode can be forced, so minification and magnification are each checked against
            // the capabilities again and fall back to linear one by one.
            const uint32_t f = caps != nullptr ? caps->textureFilterCaps : 0;
            D3DMesh_TSS(stage, D3DTSS_MAXANISOTROPY, caps != nullptr ? caps->maxAnisotropy : 1);
            D3DMesh_TSS(stage, D3DTSS_MINFILTER,
                        (f & D3DPTFILTERCAPS_MINFANISOTROPIC) != 0 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            D3DMesh_TSS(stage, D3DTSS_MAGFILTER,
                        (f & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0 ? D3DTEXF_ANISOTROPIC : D3DTEXF_LINEAR);
            D3DMesh_TSS(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
            return;
        }
        default: PC_Fatal("Direct3DRender: Texture filtering type unknown");
    }
}

void D3DMesh_SetInfrared(int32_t flag) { d3dmesh_infrared = flag; }
int32_t D3DMesh_GetInfrared() { return d3dmesh_infrared; }

// ---------------------------------------------------------------------------
// Static batches and buffers

int32_t D3DMesh_GetPendingMeshes(int32_t format) { return d3dmesh_batches[format].count; }
// The index is used unchecked and must be one of the static formats, below D3DMESH_FORMATS.
int32_t D3DMesh_GetPendingVertices(int32_t format) { return d3dmesh_batches[format].vertices; }
int32_t D3DMesh_GetStaticBufferCount() { return d3dmesh_buffers != nullptr ? PtrArray_Count(d3dmesh_buffers) : 0; }

// An index outside the table gives NULL. The record stays owned by the table and is freed in
// D3DMesh_DeinitModels.
D3DMeshStaticBuffer* D3DMesh_GetStaticBuffer(int32_t index) {
    if (index < 0 || index >= D3DMesh_GetStaticBufferCount()) {
        return nullptr;
    }
    return static_cast<D3DMeshStaticBuffer*>(PtrArray_Get(d3dmesh_buffers, index));
}

// Direct3D wants buffers that are drawn with software vertex processing to be created for it, so
// the flag follows the device's mode. Write-only means that the contents cannot be read back;
// refills come from the vertices kept in system memory.
static uint32_t D3DMesh_BufferUsage() {
    return D3DUSAGE_WRITEONLY | (Direct3D_IsHardwareVP() ? 0u : D3DUSAGE_SOFTWAREPROCESSING);
}

// Creates the record's vertex buffer from its kept description (NULL on failure).
static void D3DMesh_CreateBuffer(D3DMeshStaticBuffer* record) {
    // Cleared first so that any failure leaves NULL, which D3DMesh_FillBuffer and
    // D3DMesh_ReleaseBuffer accept. The record survives, and the next restore tries to make the
    // buffer again.
    record->buffer = nullptr;
    if (Direct3D.device == nullptr || record->size == 0) {
        return;
    }
    PlatGfxVertexBuffer* buffer = nullptr;
    if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, record->size, record->usage, record->fvf, record->pool,
                                         &buffer) == GFX_OK) {
        record->buffer = buffer;
    }
}

static void D3DMesh_ReleaseBuffer(D3DMeshStaticBuffer* record) {
    if (record->buffer != nullptr) {
        Plat_GfxVertexBufferRelease(record->buffer);
        record->buffer = nullptr;
    }
}

// Copies every placed stream's vertices to its place in the locked buffer.
static void D3DMesh_FillBuffer(D3DMeshStaticBuffer* record) {
    void* data = nullptr;
    if (record->buffer == nullptr || Plat_GfxVertexBufferLock(record->buffer, 0, 0, &data, 0) != GFX_OK ||
        data == nullptr) {
        return;
    }
    // The list yields nodes that are read as streams, so `node` has to remain the first member of
    // D3DMeshStream.
    LIST_FOREACH(node, &record->streams) {
        const D3DMeshStream* stream = reinterpret_cast<const D3DMeshStream*>(node);
        // The stream's place is stored in vertices and turned into bytes here: first vertex 100
        // with a stride of 32 starts at byte 3200. A stream that would run past the end of the
        // buffer is left out.
        const size_t at = static_cast<size_t>(stream->firstVertex) * static_cast<size_t>(stream->stride);
        const size_t bytes = static_cast<size_t>(stream->vertexCount) * static_cast<size_t>(stream->stride);
        if (stream->placed && at + bytes <= record->size) {
            std::memcpy(static_cast<uint8_t*>(data) + at, stream->source, bytes);
        }
    }
    Plat_GfxVertexBufferUnlock(record->buffer);
}

/*
D3DMesh_FlushStaticBatch: the pending meshes of a format go into one new
static buffer, each at the running vertex total, in the order they came.
The buffer record keeps its description so the buffer can be made again
after a device loss.
*/
void D3DMesh_FlushStaticBatch(int32_t format) {
    StaticBatch& batch = d3dmesh_batches[format];
    if (batch.count == 0) {
        return;
    }
    if (d3dmesh_buffers == nullptr) {
        d3dmesh_buffers = PtrArray_Create(D3DMESH_STATIC_BUFFERS, D3DMESH_STATIC_BUFFERS, 1);
    }
    const int32_t stride = format == D3DMESH_FORMAT_RIGID ? D3DMESH_STRIDE_RIGID : D3DMESH_STRIDE_LIGHTMAPPED;
    D3DMeshStaticBuffer* record = static_cast<D3DMeshStaticBuffer*>(Mem_Alloc(8, sizeof(D3DMeshStaticBuffer)));
    std::memset(record, 0, sizeof(*record));
    // The size is fixed from the batch's running total, which must equal the sum of the streams'
    // counts; a smaller total would make D3DMesh_FillBuffer leave out the last streams.
    record->size = static_cast<uint32_t>(batch.vertices) * static_cast<uint32_t>(stride);
    record->usage = D3DMesh_BufferUsage();
    record->fvf = format == D3DMESH_FORMAT_RIGID ? D3DMESH_FVF_RIGID : D3DMESH_FVF_LIGHTMAPPED;
    record->pool = D3DPOOL_DEFAULT;
    record->stride = stride;
    List_Init(&record->streams);
    // The record enters the table even if the buffer cannot be created, so the device callbacks
    // can find it and make the buffer later.
    PtrArray_Add(d3dmesh_buffers, record);
    D3DMesh_CreateBuffer(record);

    int32_t total = 0;
    for (int32_t i = 0; i < batch.count; i++) {
        const Mesh* mesh = batch.meshes[i];
        D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
        if (data == nullptr || (data->kind != MESH_KIND_RIGID && data->kind != MESH_KIND_LIGHTMAPPED)) {
            PC_Fatal("Mesh format not supported");
        }
        D3DMeshStream* stream = data->stream;
        // Each mesh starts where the previous one ended: counts of 100, 0 and 50 give first
        // vertices 0, 100 and 100, and a total of 150. The field has 16 bits, so the batch limit
        // must keep the total within that range.
        stream->firstVertex = static_cast<uint16_t>(total);
        stream->buffer = record;
        stream->placed = 1;
        // A stream without vertices is not linked into the list. D3DMesh_FreeStream makes the same
        // test before it removes a node, and the two have to agree.
        if (stream->vertexCount != 0) {
            List_AddTail(&stream->node, &record->streams);
            total += stream->vertexCount;
        }
    }
    // Filled after the loop, because the copy walks the list the loop has just built. From here on
    // the buffer no longer depends on the batch.
    D3DMesh_FillBuffer(record);
    batch.count = 0;
    batch.vertices = 0;
}

static void D3DMesh_AddToBatch(int32_t format, Mesh* mesh, int32_t n) {
    StaticBatch& batch = d3dmesh_batches[format];
    // The batch is written out before the mesh is added if its vertices would not fit, so a mesh
    // is never split between buffers. D3DMesh_LoadModel has already refused a mesh larger than a
    // whole batch. A full mesh list is flushed right after the add, which leaves a free slot on
    // entry.
    if (batch.vertices + n > D3DMESH_BATCH_VERTICES) {
        D3DMesh_FlushStaticBatch(format);
    }
    batch.meshes[batch.count++] = mesh;
    batch.vertices += n;
    if (batch.count == D3DMESH_BATCH_MESHES) {
        D3DMesh_FlushStaticBatch(format);
    }
}

// A mesh unloaded before its batch was written out leaves the batch.
static void D3DMesh_DropFromBatches(const Mesh* mesh, int32_t n) {
    // `n` must be the count the mesh was added with, or the batch total no longer matches its
    // meshes. A mesh already written out, or never added because there is no display, is not found
    // and nothing changes.
    for (StaticBatch& batch : d3dmesh_batches) {
        for (int32_t i = 0; i < batch.count; i++) {
            if (batch.meshes[i] == mesh) {
                std::memmove(&batch.meshes[i], &batch.meshes[i + 1],
                             sizeof(batch.meshes[0]) * static_cast<size_t>(batch.count - i - 1));
                batch.count--;
                batch.vertices -= n;
                return;
            }
        }
    }
}

// Direct3D refuses to reset a device while buffers in the default pool exist, so they are released
// here. The records and the streams' vertices stay for D3DMesh_RestoreCallback. The index buffers
// are in the managed pool, which Direct3D restores itself, and need no such step.
void D3DMesh_LostCallback() {
    for (int32_t i = 0; i < D3DMesh_GetStaticBufferCount(); i++) {
        D3DMesh_ReleaseBuffer(D3DMesh_GetStaticBuffer(i));
    }
}

void D3DMesh_RestoreCallback() {
    for (int32_t i = 0; i < D3DMesh_GetStaticBufferCount(); i++) {
        D3DMeshStaticBuffer* record = D3DMesh_GetStaticBuffer(i);
        // Releasing first makes this work whether or not the lost callback ran before, which
        // D3DMesh_ModeSetCallback relies on. The order matters: creating would overwrite the old
        // pointer, and filling needs the new buffer.
        D3DMesh_ReleaseBuffer(record);
        D3DMesh_CreateBuffer(record);
        D3DMesh_FillBuffer(record);
    }
}

/*
D3DMesh_ModeSetCallback: after a display mode change the buffers are made
again and filled as after a restore, so that a mode change during a level
keeps every static mesh drawable.
*/
void D3DMesh_ModeSetCallback() { D3DMesh_RestoreCallback(); }

// The infrared and glow textures are given up together with the vertex buffers. Clearing `loaded`
// makes D3DMesh_GetEffectTexture return NULL for them until they are loaded again.
void D3DMesh_ReleaseCallback() {
    if (D3DMesh_WithDisplay()) {
        for (int32_t index : {D3DMESH_EFFECT_INFRARED, D3DMESH_EFFECT_GLOW}) {
            EffectTexture& effect = d3dmesh_effects[index];
            if (effect.loaded) {
                Texture_DeAlloc(&effect.texture);
                effect.loaded = 0;
            }
        }
    }
    D3DMesh_LostCallback();
}

/*
D3DMesh_DeinitModels: every static buffer goes; the streams placed in them
are unplaced, so that meshes freed afterwards touch no buffer record.
*/
int D3DMesh_DeinitModels(void*) {
    for (int32_t i = 0; i < D3DMesh_GetStaticBufferCount(); i++) {
        D3DMeshStaticBuffer* record = D3DMesh_GetStaticBuffer(i);
        D3DMesh_ReleaseBuffer(record);
        // The streams are detached before the record is freed, because the list head lies inside
        // the record. Their NULL buffer then tells D3DMesh_FreeStream that there is no list to
        // leave.
        while (!List_IsEmpty(&record->streams)) {
            D3DMeshStream* stream = reinterpret_cast<D3DMeshStream*>(List_RemHead(&record->streams));
            stream->placed = 0;
            stream->buffer = nullptr;
        }
        Mem_Free(record);
    }
    if (d3dmesh_buffers != nullptr) {
        PtrArray_Destroy(d3dmesh_buffers);
        d3dmesh_buffers = nullptr;
    }
    return 1;
}

// Writes out what is still waiting in partly filled batches. Until then, the last meshes loaded
// may have no place in a buffer, so this has to run after the level's meshes are loaded and before
// they are drawn.
int D3DMesh_InitModels(void*) {
    D3DMesh_FlushStaticBatch(D3DMESH_FORMAT_RIGID);
    D3DMesh_FlushStaticBatch(D3DMESH_FORMAT_LIGHTMAPPED);
    return 1;
}

void InitModels() { RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MTP_GetInitModelsMethod(), nullptr); }
void DeinitModels() { RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), MTP_GetDeinitModelsMethod(), nullptr); }

// ---------------------------------------------------------------------------
// Loading

D3DMeshRenderData* D3DMesh_GetRenderData(const Mesh* mesh) {
    // NULL for a NULL mesh and for one whose model has not been loaded or has been unloaded, as
    // D3DMesh_UnloadModel clears the slot.
    return mesh != nullptr ? static_cast<D3DMeshRenderData*>(mesh->slots.renderData) : nullptr;
}

// Unpacks one little-endian group record field by field, so neither the alignment of the file data
// nor the machine's byte order matters. The index is not checked and must be below `groupCount`.
void D3DMesh_ReadGroup(const D3DMeshRenderData* data, int32_t index, D3DMeshGroup* out) {
    const uint8_t* g = data->groups + static_cast<size_t>(index) * data->groupSize;
    std::memset(out, 0, sizeof(*out));
    out->flags = g[0];
    // The two layouts agree up to the texture slot and differ after it. A lightmapped record has
    // its lightmap index at byte 26; the others have a second texture slot at 28 and its blend at
    // 30, bytes that must not be read as such in a lightmapped record.
    const bool lightmapped = data->kind == MESH_KIND_LIGHTMAPPED;
    out->transparency = lightmapped ? 0 : g[3];
    for (int i = 0; i < 3; i++) {
        out->centre[i] = Byte_ReadF32LE(g + 4 + 4 * i);
    }
    out->startIndex = Byte_ReadU16LE(g + 16);
    out->triangleCount = Byte_ReadU16LE(g + 18);
    out->minimumVertex = Byte_ReadU16LE(g + 20);
    out->vertexCount = Byte_ReadU16LE(g + 22);
    out->textureSlot = Byte_ReadU16LE(g + 24);
    if (lightmapped) {
        out->secondSlot = D3DMESH_NO_SLOT;
        out->lightmapIndex = Byte_ReadU16LE(g + 26);
    } else {
        out->secondSlot = Byte_ReadU16LE(g + 28);
        out->secondBlend = g[30];
    }
}

void D3DMesh_SetTextureCheck(D3DMeshTextureCheck check) { d3dmesh_textureCheck = check; }

// The size the device would give a lightmap texture of this size.
static void D3DMesh_CheckLightmapSize(uint32_t* width, uint32_t* height) {
    // Both sizes are passed in as the wanted values and come back as the granted ones. The hook
    // replaces the device query completely, so fitting can work without asking the device.
    if (d3dmesh_textureCheck != nullptr) {
        d3dmesh_textureCheck(width, height);
        return;
    }
    uint32_t levels = 1;
    int32_t format = D3DFMT_A8R8G8B8;
    Plat_GfxCheckTextureRequirements(Direct3D.device, width, height, &levels, 0, &format, D3DPOOL_MANAGED);
}

// The mesh's index buffer from FACE (the holder stays empty when it cannot be made).
static void D3DMesh_CreateIndexBuffer(D3DMeshRenderData* data) {
    if (data->triangleCount <= 0 || Direct3D.device == nullptr) {
        return;
    }
    // Three 16-bit indices make a triangle, so the loop below copies bytes / 2 values. They are
    // read as little-endian words and stored in the machine's own order.
    const uint32_t bytes = static_cast<uint32_t>(data->triangleCount) * MESH_FACE_SIZE;
    PlatGfxIndexBuffer* buffer = nullptr;
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, bytes, D3DMesh_BufferUsage(), D3DFMT_INDEX16,
                                        D3DPOOL_MANAGED, &buffer) != GFX_OK) {
        return;
    }
    void* target = nullptr;
    if (Plat_GfxIndexBufferLock(buffer, 0, 0, &target, 0) == GFX_OK && target != nullptr) {
        uint16_t* indices = static_cast<uint16_t*>(target);
        for (uint32_t i = 0; i < bytes / 2; i++) {
            indices[i] = Byte_ReadU16LE(data->faces + 2 * i);
        }
        Plat_GfxIndexBufferUnlock(buffer);
    }
    data->indices->buffer = buffer;
}

// The vertices as floats in the device layout: `floats` per vertex, the
// normal (floats 3..5) scaled when asked.
static uint8_t* D3DMesh_DecodeVertices(const uint8_t* source, int32_t count, int32_t floats, int scaleNormal) {
    const size_t size = static_cast<size_t>(count) * static_cast<size_t>(floats) * sizeof(float);
    // At least one float is allocated, so a mesh without vertices still gets a block that
    // D3DMesh_UnloadModel can free like the others.
    float* out = static_cast<float*>(Mem_Alloc(8, size > 0 ? size : sizeof(float)));
    for (size_t i = 0; i < static_cast<size_t>(count) * static_cast<size_t>(floats); i++) {
        out[i] = Byte_ReadF32LE(source + 4 * i);
    }
    // Done only for rigid meshes. In the lightmapped layout of seven floats, float 5 is a lightmap
    // coordinate, and scaling it would move the lightmap.
    for (int32_t v = 0; scaleNormal && v < count; v++) {
        for (int i = 3; i < 6; i++) {
            out[static_cast<size_t>(v) * floats + i] *= D3DMESH_RENDER_SCALE;
        }
    }
    return reinterpret_cast<uint8_t*>(out);
}

// The stream keeps the pointer to the vertices without copying them. The block has to outlive the
// stream, since each refill after a device loss reads it again.
static D3DMeshStream* D3DMesh_NewStream(const uint8_t* source, int32_t count, int32_t stride) {
    D3DMeshStream* stream = static_cast<D3DMeshStream*>(Mem_Alloc(8, sizeof(D3DMeshStream)));
    std::memset(stream, 0, sizeof(*stream));
    stream->vertexCount = static_cast<uint16_t>(count);
    stream->source = source;
    stream->stride = stride;
    return stream;
}

/*
D3DMesh_BoneRestPositions: bone 0 sits at its own offset; walking the bones
in order, each bone's children (the next unassigned bones, as many as its
child count) sit at its position plus their own offsets.
*/
static void D3DMesh_BoneRestPositions(const Mesh* mesh, float* out, int32_t bones) {
    const MeshChunk hierarchy = Mesh_FindChunk(mesh->container, MESHCHUNK_HIER);
    const uint8_t* counts = hierarchy.data;
    const uint8_t* offsets = mesh->slots.boneOffsets;
    auto offset = [&](int32_t b, int i) { return Byte_ReadF32LE(offsets + 12 * b + 4 * i); };
    for (int i = 0; i < 3; i++) {
        out[i] = offset(0, i);
    }
    // `next` is the first bone without a parent yet, so children are handed out breadth first.
    // With child counts 2, 1, 0, 0 and x offsets 1, 2, 4, 8, bones 1 and 2 hang on bone 0 and sit
    // at 3 and 5, and bone 3 hangs on bone 1 and sits at 11. Both loops stop at `bones`, so too
    // large a count cannot write past the array.
    int32_t next = 1;
    for (int32_t p = 0; p < bones && next < bones; p++) {
        for (int32_t c = 0; c < counts[p] && next < bones; c++, next++) {
            for (int i = 0; i < 3; i++) {
                out[3 * next + i] = out[3 * p + i] + offset(next, i);
            }
        }
    }
}

/*
D3DMesh_WeightByte: a weight as a byte, trunc(w x 255) & 0xFF; a weight
that is no number, negative or too large for an integer counts as 0.
*/
static uint32_t D3DMesh_WeightByte(float weight) {
    // For example 0.5 gives 127 and 1.0 gives 255, while 2.0 gives 510, which the mask wraps to
    // 254. The negated comparison also catches a NaN, for which each ordered comparison is false,
    // and the upper bound keeps the cast to int32_t defined.
    const double scaled = static_cast<double>(weight) * 255.0;
    if (!(scaled >= 0.0) || scaled >= 2147483648.0) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFF;
}

/*
D3DMesh_BuildSkinning: the skinned vertices at their absolute rest
positions with their own bone and weight, then the extra influences: the
first three go into the free bytes; a further one replaces the smallest
weight it is not below.
*/
static D3DMeshSkinning* D3DMesh_BuildSkinning(const Mesh* mesh, const D3DMeshRenderData* data) {
    const int32_t v = data->vertexCount;
    const int32_t bones = mesh->header.boneCount;
    D3DMeshSkinning* s = static_cast<D3DMeshSkinning*>(Mem_Alloc(8, sizeof(D3DMeshSkinning)));
    std::memset(s, 0, sizeof(*s));
    s->vertexCount = v;
    s->extraCount = data->extraCount;
    s->boneCount = bones;
    s->fileVertices = data->fileVertices;
    // Two bits per vertex, sixteen vertices to a word: 40 vertices need 40 / 16 + 1 = 3 words. The
    // extra word covers the remainder and makes the array nonempty for a mesh without vertices.
    s->counterWords = v / 16 + 1;
    s->counters = static_cast<uint32_t*>(Mem_Alloc(4, sizeof(uint32_t) * static_cast<size_t>(s->counterWords)));
    std::memset(s->counters, 0, sizeof(uint32_t) * static_cast<size_t>(s->counterWords));
    s->boneRest = static_cast<float*>(Mem_Alloc(4, sizeof(float) * 3 * static_cast<size_t>(bones > 0 ? bones : 1)));
    std::memset(s->boneRest, 0, sizeof(float) * 3 * static_cast<size_t>(bones > 0 ? bones : 1));
    if (bones > 0) {
        D3DMesh_BoneRestPositions(mesh, s->boneRest, bones);
    }
    const size_t count = static_cast<size_t>(v > 0 ? v : 1);
    s->vertices = static_cast<D3DMeshSkinnedVertex*>(Mem_Alloc(8, sizeof(D3DMeshSkinnedVertex) * count));
    s->boneVertices = static_cast<D3DMeshBoneVertex*>(Mem_Alloc(8, sizeof(D3DMeshBoneVertex) * count));
    // Each vertex is kept twice: bone-relative as in the file, and moved by its bone's rest
    // position. The rest pose consists of offsets without rotation, so the normal is the same in
    // both. The file's bone number indexes `boneRest` directly and must be below the bone count.
    for (int32_t i = 0; i < v; i++) {
        const uint8_t* r = data->fileVertices + static_cast<size_t>(i) * MESH_VERTEX_SIZE_SKINNED;
        D3DMeshSkinnedVertex& out = s->vertices[i];
        D3DMeshBoneVertex& local = s->boneVertices[i];
        const uint32_t bone = Byte_ReadU16LE(r + 38);
        for (int k = 0; k < 3; k++) {
            local.position[k] = Byte_ReadF32LE(r + 4 * k);
            local.normal[k] = Byte_ReadF32LE(r + 12 + 4 * k) * D3DMESH_RENDER_SCALE;
            out.position[k] = local.position[k] + s->boneRest[3 * bone + k];
            out.normal[k] = local.normal[k];
        }
        local.u = out.u = Byte_ReadF32LE(r + 24);
        local.v = out.v = Byte_ReadF32LE(r + 28);
        // Four influences are packed into two words, with bone and weight at the same byte
        // position. The vertex's own influence takes the lowest byte, and the zeros above it are
        // the free places for the extras.
        out.bones = bone & 0xFF;
        out.weights = D3DMesh_WeightByte(Byte_ReadF32LE(r + 32));
    }
    for (int32_t e = 0; e < data->extraCount; e++) {
        // The extra influences follow the vertices in the same file array and have the same record
        // size. Of such a record, just the weight at byte 32, the target vertex at 36 and the bone
        // at 38 are used.
        const uint8_t* r = data->fileVertices + static_cast<size_t>(v + e) * MESH_VERTEX_SIZE_SKINNED;
        const int32_t m = Byte_ReadU16LE(r + 36);
        const uint32_t bone = Byte_ReadU16LE(r + 38) & 0xFF;
        const uint32_t weight = D3DMesh_WeightByte(Byte_ReadF32LE(r + 32));
        D3DMeshSkinnedVertex& target = s->vertices[m];
        const int32_t c = D3DMesh_GetInfluenceCounter(s, m);
        // The counter tells how many extras the vertex already has, so the next one goes into byte
        // c + 1. For vertex 18 with c = 0, that is bits 8 to 15, and its counter becomes 1 in word
        // 1 at bit 4. At 3 the two bits are full and so are the four bytes.
        if (c < 3) {
            const int shift = 8 * (c + 1);
            target.bones = (target.bones & ~(0xFFu << shift)) | (bone << shift);
            target.weights = (target.weights & ~(0xFFu << shift)) | (weight << shift);
            const int counterShift = (m & 15) * 2;
            s->counters[m >> 4] = (s->counters[m >> 4] & ~(3u << counterShift)) | (uint32_t(c + 1) << counterShift);
            continue;
        }
        // The strict comparison picks the lowest byte among equal weights. With weights 200, 30,
        // 20 and 5, a new weight of 5 or more replaces the last one together with its bone, and 4
        // is dropped. The remaining weights are not rescaled to make up for the one lost.
        int smallest = 0;
        for (int k = 1; k < D3DMESH_MAX_INFLUENCES; k++) {
            if (((target.weights >> (8 * k)) & 0xFF) < ((target.weights >> (8 * smallest)) & 0xFF)) {
                smallest = k;
            }
        }
        if (weight >= ((target.weights >> (8 * smallest)) & 0xFF)) {
            const int shift = 8 * smallest;
            target.bones = (target.bones & ~(0xFFu << shift)) | (bone << shift);
            target.weights = (target.weights & ~(0xFFu << shift)) | (weight << shift);
        }
    }
    return s;
}

/*
D3DMesh_FitLightmaps: each group's lightmap coordinates follow the size the
device grants its lightmap texture, so that the lightmap's texels land
where they were baked.
*/
static void D3DMesh_FitLightmaps(D3DMeshRenderData* data) {
    float* vertices = reinterpret_cast<float*>(data->vertices);
    for (int32_t g = 0; g < data->groupCount; g++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, g, &group);
        const uint8_t* entry = data->lightmaps + static_cast<size_t>(group.lightmapIndex) * MESH_LIGHTMAP_SIZE;
        const int32_t width = static_cast<int16_t>(Byte_ReadU16LE(entry));
        const int32_t height = static_cast<int16_t>(Byte_ReadU16LE(entry + 2));
        // A lightmap entry without a size has nothing to fit, and the check keeps the granted size
        // from being asked for with a zero or negative value.
        if (width <= 0 || height <= 0) {
            continue;
        }
        uint32_t grantedWidth = static_cast<uint32_t>(width), grantedHeight = static_cast<uint32_t>(height);
        D3DMesh_CheckLightmapSize(&grantedWidth, &grantedHeight);
        if ((grantedWidth == static_cast<uint32_t>(width) && grantedHeight == static_cast<uint32_t>(height)) ||
            grantedWidth == 0 || grantedHeight == 0) {
            continue;
        }
        // A 48 x 32 lightmap granted as 64 x 32 gives su = 0.75 and sv = 1, so a coordinate of 1.0
        // becomes 0.75, the edge of the original picture inside the larger texture. The scaling is
        // done in place, so it must run once per load and needs groups whose vertex ranges do not
        // overlap.
        const float su = static_cast<float>(width) / static_cast<float>(grantedWidth);
        const float sv = static_cast<float>(height) / static_cast<float>(grantedHeight);
        for (int32_t i = group.minimumVertex; i < group.minimumVertex + group.vertexCount; i++) {
            vertices[static_cast<size_t>(i) * 7 + 5] *= su;
            vertices[static_cast<size_t>(i) * 7 + 6] *= sv;
        }
    }
}

/*
D3DMesh_LoadModel: the mesh's render data by kind. The mesh is checked
again here, before anything is written, since the method may be reached
with any container: a fault is fatal and names the mesh.
*/
int D3DMesh_LoadModel(void* argument) {
    MeshModelArgs* args = static_cast<MeshModelArgs*>(argument);
    Mesh* mesh = args->mesh;
    const int32_t kind = mesh->header.kind;
    if ((kind != MESH_KIND_RIGID && kind != MESH_KIND_SKINNED && kind != MESH_KIND_LIGHTMAPPED) ||
        mesh->header.formatWord != 0) {
        PC_Fatal("Mesh format not supported");
    }
    char error[256];
    if (!Mesh_Check(args->container, &mesh->header, error, sizeof(error))) {
        PC_Fatal("Mesh \"%s\": %s", args->name != nullptr ? args->name : mesh->name, error);
    }
    const MeshChunk d3dr = Mesh_FindChunk(args->container, MESHCHUNK_D3DR);
    D3DMeshRenderData* data = static_cast<D3DMeshRenderData*>(Mem_Alloc(8, sizeof(D3DMeshRenderData)));
    std::memset(data, 0, sizeof(*data));
    data->kind = kind;
    data->d3dr = d3dr.data;
    // These pointers lead into the container and are not copied. The container has to stay in
    // memory as long as the render data, and D3DMesh_UnloadModel does not free them.
    data->fileVertices = Mesh_FindChunk(args->container, MESHCHUNK_VRTX).data;
    data->faces = Mesh_FindChunk(args->container, MESHCHUNK_FACE).data;
    data->groups = Mesh_FindChunk(args->container, MESHCHUNK_REND).data;
    data->groupSize = kind == MESH_KIND_LIGHTMAPPED ? MESH_GROUP_SIZE_LIGHTMAPPED : MESH_GROUP_SIZE;
    auto word = [&](uint32_t at) { return static_cast<int32_t>(Byte_ReadU32LE(d3dr.data + at)); };
    data->indices = static_cast<D3DMeshIndexHolder*>(Mem_Alloc(8, sizeof(D3DMeshIndexHolder)));
    std::memset(data->indices, 0, sizeof(D3DMeshIndexHolder));
    // Stored before the mesh is batched, because adding it can flush the batch at once, and the
    // flush fetches the render data and its stream through this slot.
    mesh->slots.renderData = data;
    const int display = D3DMesh_WithDisplay();

    if (kind == MESH_KIND_RIGID || kind == MESH_KIND_LIGHTMAPPED) {
        const bool rigid = kind == MESH_KIND_RIGID;
        // The count words are at different offsets for each kind: the lightmapped header has its
        // triangle count one word later than the rigid one.
        data->triangleCount = rigid ? word(0x04) : word(0x08);
        data->groupCount = rigid ? word(0x08) : word(0x0C);
        data->vertexCount = rigid ? word(0x0C) : word(0x10);
        if (data->vertexCount > D3DMESH_BATCH_VERTICES) {
            PC_Fatal("Mesh \"%s\": %d vertices, a static mesh holds at most %d", mesh->name, data->vertexCount,
                     D3DMESH_BATCH_VERTICES);
        }
        const int32_t stride = rigid ? D3DMESH_STRIDE_RIGID : D3DMESH_STRIDE_LIGHTMAPPED;
        data->vertices = D3DMesh_DecodeVertices(data->fileVertices, data->vertexCount, stride / 4, rigid ? 1 : 0);
        data->stream = D3DMesh_NewStream(data->vertices, data->vertexCount, stride);
        if (!rigid) {
            const MeshChunk lightmaps = Mesh_FindChunk(args->container, MESHCHUNK_LTMP);
            data->lightmaps = lightmaps.data;
            data->lightmapCount = static_cast<int32_t>(lightmaps.length / MESH_LIGHTMAP_SIZE);
        }
        if (display) {
            if (!rigid) {
                // Must come before the mesh joins a batch: a flush copies the vertices into the
                // buffer, and coordinates changed after that would not reach it.
                D3DMesh_FitLightmaps(data);
            }
            D3DMesh_AddToBatch(rigid ? D3DMESH_FORMAT_RIGID : D3DMESH_FORMAT_LIGHTMAPPED, mesh, data->vertexCount);
            D3DMesh_CreateIndexBuffer(data);
        }
        return 1;
    }
    data->triangleCount = word(0x04);
    data->groupCount = word(0x08);
    data->extraCount = word(0x0C);
    data->vertexCount = word(0x10);
    // Skinned meshes join no static batch and get no stream; their vertices live in the skinning
    // block, and only the index buffer is made on the device.
    data->skinning = D3DMesh_BuildSkinning(mesh, data);
    if (display) {
        D3DMesh_CreateIndexBuffer(data);
    }
    return 1;
}

static void D3DMesh_FreeIndices(D3DMeshRenderData* data) {
    if (data->indices == nullptr) {
        return;
    }
    if (data->indices->buffer != nullptr) {
        Plat_GfxIndexBufferRelease(data->indices->buffer);
    }
    if (data->indices->block != nullptr) {
        Mem_Free(data->indices->block);
    }
    Mem_Free(data->indices);
    data->indices = nullptr;
}

// A stream leaves its buffer's list (so a later restore does not copy it) and is freed.
static void D3DMesh_FreeStream(D3DMeshRenderData* data) {
    if (data->stream == nullptr) {
        return;
    }
    // Both tests are needed: a stream not yet flushed, or detached by D3DMesh_DeinitModels, has no
    // buffer, and an empty stream was never linked although its buffer may be set.
    if (data->stream->buffer != nullptr && data->stream->vertexCount != 0) {
        List_Remove(&data->stream->node);
    }
    Mem_Free(data->stream);
    data->stream = nullptr;
}

int D3DMesh_UnloadModel(void* argument) {
    MeshModelArgs* args = static_cast<MeshModelArgs*>(argument);
    Mesh* mesh = args->mesh;
    D3DMeshRenderData* data = D3DMesh_GetRenderData(mesh);
    // A mesh without render data is accepted, so a second unload does nothing and still reports
    // success.
    if (data == nullptr) {
        return 1;
    }
    switch (data->kind) {
        // Rigid meshes are first dropped from the forest renderer and then share the remaining
        // steps with lightmapped ones.
        case MESH_KIND_RIGID: Forest_DropMesh(mesh); [[fallthrough]];
        case MESH_KIND_LIGHTMAPPED:
            // The batch entry goes first, since a later flush would follow the mesh pointer into
            // freed data. The stream is freed before the vertices it points to.
            D3DMesh_DropFromBatches(mesh, data->vertexCount);
            D3DMesh_FreeIndices(data);
            D3DMesh_FreeStream(data);
            Mem_Free(data->vertices);
            break;
        case MESH_KIND_SKINNED:
            D3DMesh_FreeIndices(data);
            if (data->skinning != nullptr) {
                Mem_Free(data->skinning->vertices);
                Mem_Free(data->skinning->boneVertices);
                Mem_Free(data->skinning->boneRest);
                Mem_Free(data->skinning->counters);
                Mem_Free(data->skinning);
            }
            break;
        default: PC_Fatal("Mesh format not supported");
    }
    Mem_Free(data);
    mesh->slots.renderData = nullptr;
    return 1;
}

// ---------------------------------------------------------------------------
// Effect textures

Texture* D3DMesh_GetEffectTexture(int32_t index) {
    // Callers have to expect NULL, as a texture whose file was not found is never marked loaded.
    // The pointer leads into the static table and stops being valid for drawing when the effect is
    // freed or loaded again.
    if (index < 0 || index >= D3DMESH_EFFECT_TEXTURES || !d3dmesh_effects[index].loaded) {
        return nullptr;
    }
    return &d3dmesh_effects[index].texture;
}

static void D3DMesh_FreeEffect(EffectTexture& effect) {
    if (!effect.loaded) {
        return;
    }
    if (D3DMesh_WithDisplay()) {
        Texture_DeAlloc(&effect.texture);
    }
    // Cleared even without a display, so the next load starts from an empty texture and not from
    // handles already given up.
    std::memset(&effect.texture, 0, sizeof(effect.texture));
    effect.loaded = 0;
}

/*
D3DMesh_LoadEffectTextures: each record but the last, from the resource
manager or a file; a texture that is in neither stays unloaded.
*/
void D3DMesh_LoadEffectTextures() {
    for (int32_t i = 0; i < D3DMESH_EFFECTS_LOADED; i++) {
        EffectTexture& effect = d3dmesh_effects[i];
        // Freeing first allows repeated calls: the old texture is released before its record is
        // filled again, and a file that has disappeared leaves the record unloaded.
        D3DMesh_FreeEffect(effect);
        std::snprintf(effect.name, sizeof(effect.name), "%s", D3DMESH_EFFECT_NAMES[i]);
        if (!Resource_Exists(effect.name) && !File_Exists(effect.name)) {
            continue;
        }
        Texture_Load(effect.name, nullptr, &effect.texture);
        effect.loaded = 1;
    }
}

void D3DMesh_FreeEffectTextures() {
    for (EffectTexture& effect : d3dmesh_effects) {
        D3DMesh_FreeEffect(effect);
    }
}

// ---------------------------------------------------------------------------
// Start-up

static void D3DMesh_EmptyBlit(void*) {}

/*
D3DMesh_Init: the renderer's handlers in the Direct3D mode, empty batches
and buffer table, the state-switch entries in their fixed order, the device
callbacks, the empty blit hook and the spline segments' vertex query.
*/
void D3DMesh_Init() {
    const int32_t mode = Direct3D_GetModeIndex();
    const struct {
        int32_t method;
        RenderMethodFn handler;
    } handlers[] = {
        {MeshRender_GetDrawRigidMesh(), D3DMesh_DrawRigidMesh},
        {MeshRender_GetDrawBoneMesh(), D3DMesh_DrawBoneMesh},
        {MeshRender_GetDrawSplineMesh(), D3DMesh_DrawSplineMesh},
        {MeshRender_GetGenericUVFromRenderModeUV(), D3DMesh_CopyUV},
        {MeshRender_GetRenderModeUVFromGenericUV(), D3DMesh_CopyUV},
        {MeshRender_GetExcludeObject(), D3DMesh_ExcludeObject},
        {MeshRender_GetIsTransparent(), D3DMesh_IsTransparent},
        {MeshRender_GetUpdateMesh(), D3DMesh_UpdateMesh},
        {MTP_GetLoadModelMethod(), D3DMesh_LoadModel},
        {MTP_GetUnloadModelMethod(), D3DMesh_UnloadModel},
        {MTP_GetInitModelsMethod(), D3DMesh_InitModels},
        {MTP_GetDeinitModelsMethod(), D3DMesh_DeinitModels},
        {Light_GetAddMethod(), D3DMesh_AddLightsource},
        {Light_GetRemoveMethod(), D3DMesh_RemoveLightsource},
        {MeshRender_GetMarkBoneHit(), D3DMesh_MarkBoneHit},
    };
    for (const auto& h : handlers) {
        // A negative mode or method number means that it is not registered, and that handler is
        // then skipped without stopping the others.
        if (mode >= 0 && h.method >= 0) {
            RenderMode_SetMethod(mode, h.method, h.handler);
        }
    }
    for (StaticBatch& batch : d3dmesh_batches) {
        batch.count = 0;
        batch.vertices = 0;
    }
    D3DMeshSwitchEntries& e = D3DMesh_Entries;
    // The test of the blend switch stands for all three switches, so they have to be created
    // together and before this call. Otherwise the entries stay at -1.
    if (Direct3D_BlendSwitch != nullptr) {
        e.blendOpaque = StateSwitch_Register(Direct3D_BlendSwitch, D3DMesh_BlendOpaque);
        e.blendAlphaTest = StateSwitch_Register(Direct3D_BlendSwitch, D3DMesh_BlendAlphaTest);
        e.blendAlpha = StateSwitch_Register(Direct3D_BlendSwitch, D3DMesh_BlendAlpha);
        e.blendAdditive = StateSwitch_Register(Direct3D_BlendSwitch, D3DMesh_BlendAdditive);
        e.stageTextured = StateSwitch_Register(Direct3D_StageSwitch, D3DMesh_StageTextured);
        e.stageLightmapped = StateSwitch_Register(Direct3D_StageSwitch, D3DMesh_StageLightmapped);
        e.stageNormalRamp = StateSwitch_Register(Direct3D_StageSwitch, D3DMesh_StageNormalRamp);
        e.materialLit = StateSwitch_Register(Direct3D_MaterialSwitch, D3DMesh_MaterialLit);
        e.materialUnlit = StateSwitch_Register(Direct3D_MaterialSwitch, D3DMesh_MaterialUnlit);
        e.materialLitNoDepthWrite = StateSwitch_Register(Direct3D_MaterialSwitch, D3DMesh_MaterialLitNoDepthWrite);
        e.materialUnlitNoDepthWrite = StateSwitch_Register(Direct3D_MaterialSwitch, D3DMesh_MaterialUnlitNoDepthWrite);
        e.materialLitVertexColour = StateSwitch_Register(Direct3D_MaterialSwitch, D3DMesh_MaterialLitVertexColour);
    }
    // Clears buffers left from an earlier run before the callbacks are registered, so the device
    // callbacks start with an empty table.
    D3DMesh_DeinitModels(nullptr);
    Direct3D_AddRestoreCallback(D3DMesh_RestoreCallback);
    Direct3D_AddLostCallback(D3DMesh_LostCallback);
    Direct3D_AddModeSetCallback(D3DMesh_ModeSetCallback);
    Direct3D_AddReleaseCallback(D3DMesh_ReleaseCallback);
    Direct3D_SetBlitHook(D3DMesh_EmptyBlit);
    D3DMesh_InstallSplineHandlers();
}

/*
D3DMesh_Quit: the entries' functions are cleared (the switches keep their
slots), the callbacks leave their lists and the blit hook goes.
*/
void D3DMesh_Quit() {
    D3DMeshSwitchEntries& e = D3DMesh_Entries;
    const struct {
        StateSwitch* stateSwitch;
        int32_t* entry;
    } entries[] = {
        {Direct3D_BlendSwitch, &e.blendOpaque},
        {Direct3D_BlendSwitch, &e.blendAlphaTest},
        {Direct3D_BlendSwitch, &e.blendAlpha},
        {Direct3D_BlendSwitch, &e.blendAdditive},
        {Direct3D_StageSwitch, &e.stageTextured},
        {Direct3D_StageSwitch, &e.stageLightmapped},
        {Direct3D_StageSwitch, &e.stageNormalRamp},
        {Direct3D_MaterialSwitch, &e.materialLit},
        {Direct3D_MaterialSwitch, &e.materialUnlit},
        {Direct3D_MaterialSwitch, &e.materialLitNoDepthWrite},
        {Direct3D_MaterialSwitch, &e.materialUnlitNoDepthWrite},
        {Direct3D_MaterialSwitch, &e.materialLitVertexColour},
    };
    for (const auto& entry : entries) {
        // The range check skips entries never registered and numbers the switch no longer holds.
        // Where a removed entry was the current one, `current` is set to -1 so that it does not
        // name an empty slot.
        if (entry.stateSwitch != nullptr && *entry.entry >= 0 && *entry.entry < entry.stateSwitch->count) {
            entry.stateSwitch->slots[*entry.entry] = nullptr;
            if (entry.stateSwitch->current == *entry.entry) {
                entry.stateSwitch->current = -1;
            }
        }
        *entry.entry = -1;
    }
    Direct3D_RemoveRestoreCallback(D3DMesh_RestoreCallback);
    Direct3D_RemoveLostCallback(D3DMesh_LostCallback);
    Direct3D_RemoveModeSetCallback(D3DMesh_ModeSetCallback);
    Direct3D_RemoveReleaseCallback(D3DMesh_ReleaseCallback);
    Direct3D_SetBlitHook(nullptr);
    // Last, after the callbacks are gone, so that none of them can run on records being freed.
    // Streams of meshes still loaded are detached here and can be unloaded afterwards.
    D3DMesh_DeinitModels(nullptr);
}
