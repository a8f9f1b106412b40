// The water renderer: the mesh built on the CPU every frame, its one
// discard-locked copy and one draw, the three shaders and the detail level.
#include "environment/waterrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/pc_error.h"
#include "environment/globallight.h"
#include "environment/water.h"
#include "platform/gfx.h"
#include "platform/gfx/vswater.h"
#include "render/direct3d.h"
#include "render/envmap.h"
#include "render/light.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"

namespace {

// --- Shaders -----------------------------------------------------------------------------------
// Inputs: v0 the camera-relative position, v1 the normal, v2 the
// see-through factor. The device holds the GLSL of each text (vsasm.cpp).

// A: lit base texture and the reflection looked up by the reflected view ray;
// B: a plane map with the integer-power fog; C: a cube map along the
// reflected eye ray (y and z exchanged), specular fading with the see-through
// factor. B and C weight by Schlick's Fresnel term with a specular power of 9.
const char* const WATERRENDER_SHADER_A = VSASM_WATER_A;
const char* const WATERRENDER_SHADER_B = VSASM_WATER_B;
const char* const WATERRENDER_SHADER_C = VSASM_WATER_C;

enum { WATERRENDER_A, WATERRENDER_B, WATERRENDER_C, WATERRENDER_SHADERS };
const float WATERRENDER_BLACK[3] = {0.0f, 0.0f, 0.0f};

// --- Module state ----------------------------------------------------------------------------

// One entry of the triangle stack: three vertex numbers.
struct WRTriangle {
    uint16_t v[3];
};

struct WRVertexInfo {
    uint32_t clip;
    float viewDepth;
};

float waterrender_vertices[WATERRENDER_MAX_VERTICES][WATERRENDER_VERTEX_FLOATS];
WRVertexInfo waterrender_info[WATERRENDER_MAX_VERTICES];
// Every stacked triangle will become at least one drawn triangle, so the
// stack never holds more than the index capacity's triangles.
WRTriangle waterrender_stack[WATERRENDER_MAX_INDICES / 3];

struct WRFrame {
    const WaterDrawRequest* request;
    WaterRenderView view;
    uint16_t* indices;
    WRTriangle* stack;
    int32_t vertexCount;
    int32_t stackCount;
    int32_t indexCount;
    // Triangles drawn or still on the stack: each split adds (pieces - 1).
    int32_t committed;
    float side;
    int32_t cameraAbove;
};
WRFrame waterrender_frame;
WaterRenderStats waterrender_stats;

int32_t waterrender_detail = 0;
int32_t waterrender_method = -1;
int32_t waterrender_up = 0;
int32_t waterrender_stageEntry = -1;
int32_t waterrender_blendEntry = -1;
int32_t waterrender_stateEntry = -1;
// The level the state entries set up for (the draw's level).
int32_t waterrender_drawLevel = 0;
uint32_t waterrender_cull = D3DCULL_CW;

PlatGfxVertexBuffer* waterrender_vb = nullptr;
PlatGfxIndexBuffer* waterrender_ib = nullptr;
uint32_t waterrender_shaders[WATERRENDER_SHADERS] = {};

// --- The mesh ---------------------------------------------------------------------------------

/*
WaterRender_ClipCode: bits 0-3 outside the left, top, right and bottom
view planes, 16 before the near distance.
*/
uint32_t WaterRender_ClipCode(const float* p) {
    const WaterRenderView& v = waterrender_frame.view;
    const float x = v.rotation[0] * p[0] + v.rotation[1] * p[1] + v.rotation[2] * p[2];
    const float y = v.rotation[3] * p[0] + v.rotation[4] * p[1] + v.rotation[5] * p[2];
    const float z = v.rotation[6] * p[0] + v.rotation[7] * p[1] + v.rotation[8] * p[2];
    if (z < v.nearDistance) return 16;
    uint32_t code = 0;
    if (x < -v.tangentX * z) code |= 1;
    if (y < -v.tangentY * z) code |= 2;
    if (x > v.tangentX * z) code |= 4;
    if (y > v.tangentY * z) code |= 8;
    return code;
}

// Evaluates the surface under vertex `n`, whose x and y (camera-relative)
// are set: its height relative to the camera, normal and see-through factor.
void WaterRender_Evaluate(int32_t n) {
    const WaterDrawRequest* q = waterrender_frame.request;
    float* out = waterrender_vertices[n];
    WaterSurfaceSample sample{};
    q->surface(out[0] - q->relativePosition[0], out[1] - q->relativePosition[1], -q->relativePosition[2],
               waterrender_info[n].viewDepth, &sample);
    out[2] = sample.depth;
    out[3] = sample.normal[0];
    out[4] = sample.normal[1];
    out[5] = sample.normal[2];
    out[6] = sample.seeThrough;
}

// Step 7: the normal turned to the camera's side, the blend toward the
// mean of the edge's ends for a weight below 1, and the clip code.
void WaterRender_Finish(int32_t n, int32_t a, int32_t b, float weight) {
    float* out = waterrender_vertices[n];
    for (int k = 3; k < 6; k++) out[k] *= waterrender_frame.side;
    if (weight < 1.0f) {
        for (int k = 0; k < WATERRENDER_VERTEX_FLOATS; k++) {
            const float mean = (waterrender_vertices[a][k] + waterrender_vertices[b][k]) * 0.5f;
            out[k] = mean + weight * (out[k] - mean);
        }
    }
    waterrender_info[n].clip = WaterRender_ClipCode(out);
}

bool WaterRender_Rejected(const WRTriangle& t) {
    return (waterrender_info[t.v[0]].clip & waterrender_info[t.v[1]].clip & waterrender_info[t.v[2]].clip) != 0;
}

/*
WaterRender_SplitTest: step 5 for the edge a -> b. Split when its squared
length passes both (Detail x distance of its nearest point)^2 and the
half-metre floor; the morph weight grows from 0 at the threshold.
*/
bool WaterRender_SplitTest(int32_t a, int32_t b, float* weight) {
    const float* pa = waterrender_vertices[a];
    const float* pb = waterrender_vertices[b];
    const float e[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const float l2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
    if (!(l2 > WATERRENDER_MIN_SPLIT_SQUARED)) return false;
    const float t = -(e[0] * pa[0] + e[1] * pa[1] + e[2] * pa[2]) / l2;
    float nearest[3];
    for (int k = 0; k < 3; k++) nearest[k] = t < 0.0f ? pa[k] : t > 1.0f ? pb[k] : pa[k] + t * e[k];
    const float d2 = nearest[0] * nearest[0] + nearest[1] * nearest[1] + nearest[2] * nearest[2];
    const float detail = waterrender_frame.request->detail;
    const float threshold = detail * detail * d2;
    if (!(l2 > threshold)) return false;
    // A threshold of 0 ("Detail" 0) gives an infinite ratio: full weight.
    *weight = threshold > 0.0f ? std::min(1.0f, (l2 / threshold - 1.0f) * 0.3f) : 1.0f;
    return true;
}

int32_t WaterRender_Midpoint(int32_t a, int32_t b, float weight) {
    const int32_t n = waterrender_frame.vertexCount++;
    float* out = waterrender_vertices[n];
    out[0] = (waterrender_vertices[a][0] + waterrender_vertices[b][0]) * 0.5f;
    out[1] = (waterrender_vertices[a][1] + waterrender_vertices[b][1]) * 0.5f;
    waterrender_info[n].viewDepth = (waterrender_info[a].viewDepth + waterrender_info[b].viewDepth) * 0.5f;
    WaterRender_Evaluate(n);
    WaterRender_Finish(n, a, b, weight);
    return n;
}

void WaterRender_Push(uint16_t a, uint16_t b, uint16_t c) {
    WRFrame& f = waterrender_frame;
    const WRTriangle t{{a, b, c}};
    if (WaterRender_Rejected(t)) {
        f.committed--;
        return;
    }
    f.stack[f.stackCount++] = t;
}

void WaterRender_Emit(const WRTriangle& t) {
    WRFrame& f = waterrender_frame;
    for (uint16_t v : t.v) f.indices[f.indexCount++] = v;
}

/*
WaterRender_Refine: steps 5 and 6 for one popped triangle. A split that
would pass the vertex capacity, or make more triangles than the index
capacity holds, is not made: the triangle is drawn as it is.
*/
void WaterRender_Refine(const WRTriangle& t) {
    WRFrame& f = waterrender_frame;
    bool split[3];
    float weight[3] = {1.0f, 1.0f, 1.0f};
    int32_t count = 0;
    for (int e = 0; e < 3; e++) {
        split[e] = WaterRender_SplitTest(t.v[e], t.v[(e + 1) % 3], &weight[e]);
        count += split[e] ? 1 : 0;
    }
    if (count > 0 && (f.vertexCount + count > WATERRENDER_MAX_VERTICES ||
                      f.committed + count > WATERRENDER_MAX_INDICES / 3)) {
        waterrender_stats.stoppedSplits++;
        count = 0;
    }
    if (count == 0) {
        WaterRender_Emit(t);
        return;
    }
    // The pieces (one more than the splits) replace the triangle; the
    // rejected ones are taken off again as they are pushed.
    f.committed += count;
    uint16_t m[3] = {};
    for (int e = 0; e < 3; e++) {
        if (split[e]) m[e] = uint16_t(WaterRender_Midpoint(t.v[e], t.v[(e + 1) % 3], weight[e]));
    }
    const uint16_t* c = t.v;
    if (count == 1) {
        const int e = split[0] ? 0 : split[1] ? 1 : 2;
        const uint16_t a = c[e], b = c[(e + 1) % 3], o = c[(e + 2) % 3], mid = m[e];
        if (waterrender_info[a].viewDepth < waterrender_info[b].viewDepth) {
            WaterRender_Push(o, a, mid);
            WaterRender_Push(b, o, mid);
        } else {
            WaterRender_Push(b, o, mid);
            WaterRender_Push(o, a, mid);
        }
    } else if (count == 2) {
        const int i = !split[0] ? 0 : !split[1] ? 1 : 2;
        const uint16_t p = c[i], qv = c[(i + 1) % 3], r = c[(i + 2) % 3];
        const uint16_t ma = m[(i + 1) % 3], mb = m[(i + 2) % 3];
        WaterRender_Push(r, mb, ma);
        WaterRender_Push(ma, mb, p);
        WaterRender_Push(ma, p, qv);
    } else {
        WaterRender_Push(m[0], m[1], m[2]);
        WaterRender_Push(c[0], m[0], m[2]);
        WaterRender_Push(c[1], m[1], m[0]);
        WaterRender_Push(c[2], m[2], m[1]);
    }
}

}  // namespace

void WaterRender_BuildMesh(const WaterDrawRequest* q, const WaterRenderView* view, uint16_t* indices) {
    WRFrame& f = waterrender_frame;
    waterrender_stats = WaterRenderStats{};
    f = WRFrame{};
    f.request = q;
    f.view = *view;
    f.indices = indices;
    f.stack = waterrender_stack;
    // Step 2: the side of the surface the camera is on.
    WaterSurfaceSample atCamera{};
    q->surface(-q->relativePosition[0], -q->relativePosition[1], -q->relativePosition[2], 0.0f, &atCamera);
    f.cameraAbove = atCamera.depth < 0.0f ? 1 : 0;
    f.side = f.cameraAbove ? 1.0f : -1.0f;
    waterrender_stats.side = f.cameraAbove ? 1 : -1;
    // Step 4: the corners, depth along the forward axis at the rest level.
    const float* forward = &view->rotation[6];
    for (int32_t j = 0; j < 4; j++) {
        float* out = waterrender_vertices[j];
        out[0] = q->relativePosition[0] + ((j & 1) ? q->halfSide : -q->halfSide);
        out[1] = q->relativePosition[1] + ((j & 2) ? q->halfSide : -q->halfSide);
        waterrender_info[j].viewDepth = forward[0] * out[0] + forward[1] * out[1] + forward[2] * q->relativePosition[2];
        WaterRender_Evaluate(j);
        WaterRender_Finish(j, j, j, 1.0f);
    }
    f.vertexCount = 4;
    f.committed = 2;
    WaterRender_Push(0, 1, 2);
    WaterRender_Push(3, 2, 1);
    while (f.stackCount > 0) {
        const WRTriangle t = f.stack[--f.stackCount];
        WaterRender_Refine(t);
    }
    waterrender_stats.vertices = f.vertexCount;
    waterrender_stats.indices = f.indexCount;
}

const WaterRenderStats* WaterRender_GetStats() { return &waterrender_stats; }
const float* WaterRender_GetVertices() { return &waterrender_vertices[0][0]; }
uint32_t WaterRender_GetCullMode() { return waterrender_cull; }

void WaterRender_ActiveView(WaterRenderView* out) {
    const TransContext* context = TransContext_GetActive();
    std::memcpy(out->rotation, context->rotation, sizeof(out->rotation));
    out->tangentX = context->horizontalTangent;
    out->tangentY = context->verticalTangent;
    out->nearDistance = TransContext_GetNearDistance();
}

// --- The detail level -------------------------------------------------------------------------

int32_t WaterRender_SetDetail(int32_t level) {
    GfxCaps caps = *Direct3D_GetCaps();
    if (Direct3D.device != nullptr) Plat_GfxDeviceGetCaps(Direct3D.device, &caps);
    const int32_t highest = (caps.textureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0 ? 1 : 0;
    waterrender_detail = std::clamp(level, 0, highest);
    return highest;
}

int32_t WaterRender_GetDetail() { return waterrender_detail; }

int32_t WaterRender_GetMaxDetail() {
    const int32_t previous = waterrender_detail;
    const int32_t highest = WaterRender_SetDetail(3);
    waterrender_detail = previous;
    return highest;
}

namespace {

// --- State entries -----------------------------------------------------------------------------

[[noreturn]] void WaterRender_Fail(GfxResult result, int line) {
    Direct3D_FatalResultIn("Error occured in d3d water renderer", result, "pc_waterrender", line);
}
#define WATERRENDER_CHECK(call)                                     \
    do {                                                            \
        const GfxResult waterrender_result = (call);                \
        if (waterrender_result != GFX_OK) WaterRender_Fail(waterrender_result, __LINE__); \
    } while (0)

void WaterRender_RS(uint32_t state, uint32_t value) {
    WATERRENDER_CHECK(Plat_GfxDeviceSetRenderState(Direct3D.device, state, value));
}
void WaterRender_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    WATERRENDER_CHECK(Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value));
}

uint32_t WaterRender_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/*
WaterRender_StageSetup: stage 0 lit base texture (level 0, repeating) or
the Fresnel-weighted map (level 1, clamped); stage 1 adds the reflection
texture (level 0) or the specular colour (level 1); stage 2 off.
*/
void WaterRender_StageSetup(void*) {
    const bool high = waterrender_drawLevel != 0;
    for (uint32_t stage = 0; stage < 2; stage++) {
        const uint32_t address = stage == 0 && !high ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
        WaterRender_TSS(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        WaterRender_TSS(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        WaterRender_TSS(stage, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        WaterRender_TSS(stage, D3DTSS_ADDRESSU, address);
        WaterRender_TSS(stage, D3DTSS_ADDRESSV, address);
        WaterRender_TSS(stage, D3DTSS_TEXCOORDINDEX, stage);
        WaterRender_TSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }
    WaterRender_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    WaterRender_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    WaterRender_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    WaterRender_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    WaterRender_TSS(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    WaterRender_TSS(1, D3DTSS_COLOROP, D3DTOP_ADD);
    WaterRender_TSS(1, D3DTSS_COLORARG1, high ? D3DTA_SPECULAR : D3DTA_TEXTURE);
    WaterRender_TSS(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    WaterRender_TSS(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    WaterRender_TSS(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    WaterRender_TSS(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    WaterRender_TSS(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    WaterRender_TSS(2, D3DTSS_TEXCOORDINDEX, 2);
    WaterRender_TSS(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Level 0 blends by the diffuse alpha; level 1 adds its colour to what
// shows through, weighted by (1 - F) x see-through.
void WaterRender_BlendSetup(void*) {
    WaterRender_RS(D3DRS_ALPHABLENDENABLE, 1);
    WaterRender_RS(D3DRS_SRCBLEND, waterrender_drawLevel != 0 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
    WaterRender_RS(D3DRS_DESTBLEND, waterrender_drawLevel != 0 ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA);
}

void WaterRender_StateSetup(void*) {
    GfxMaterial white{};
    white.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    white.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    WATERRENDER_CHECK(Plat_GfxDeviceSetMaterial(Direct3D.device, &white));
    uint32_t fogColour = 0xFF000000u;
    for (int k = 0; k < 3; k++) {
        const float v = std::clamp(Environment_Fog.colour[k], 0.0f, 1.0f);
        fogColour |= static_cast<uint32_t>(v * 255.0f) << (16 - 8 * k);
    }
    WaterRender_RS(D3DRS_CLIPPING, 1);
    WaterRender_RS(D3DRS_FOGCOLOR, fogColour);
    WaterRender_RS(D3DRS_FOGDENSITY, WaterRender_FloatBits(Environment_Fog.density));
    WaterRender_RS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    WaterRender_RS(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    WaterRender_RS(D3DRS_FOGENABLE, Environment_Fog.enabled ? 1 : 0);
    WaterRender_RS(D3DRS_SPECULARENABLE, 0);
    WaterRender_RS(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2);
    WaterRender_RS(D3DRS_CULLMODE, waterrender_cull);
    WaterRender_RS(D3DRS_COLORVERTEX, 0);
    WaterRender_RS(D3DRS_DITHERENABLE, 1);
    WaterRender_RS(D3DRS_ALPHATESTENABLE, 0);
    const int32_t depthTest = Direct3D_GetDepthTestValue();
    WaterRender_RS(D3DRS_ZENABLE, static_cast<uint32_t>(depthTest != 0 ? depthTest : 1));
    WaterRender_RS(D3DRS_ZWRITEENABLE, 1);
    WaterRender_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    WaterRender_RS(D3DRS_LIGHTING, 0);
}

// --- Device objects ------------------------------------------------------------------------------

uint32_t WaterRender_Usage() {
    uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (!Direct3D_IsHardwareVP()) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

void WaterRender_ReleaseObjects() {
    if (waterrender_vb != nullptr) Plat_GfxVertexBufferRelease(waterrender_vb);
    if (waterrender_ib != nullptr) Plat_GfxIndexBufferRelease(waterrender_ib);
    waterrender_vb = nullptr;
    waterrender_ib = nullptr;
    for (uint32_t& handle : waterrender_shaders) {
        if (handle != 0 && Direct3D.device != nullptr) Plat_GfxDeviceDeleteVertexShader(Direct3D.device, handle);
        handle = 0;
    }
}

// Mode set and restore: the two buffers and the three shaders.
void WaterRender_CreateObjects() {
    if (Direct3D.device == nullptr) return;
    WaterRender_ReleaseObjects();
    WATERRENDER_CHECK(Plat_GfxDeviceCreateVertexBuffer(Direct3D.device,
                                                       WATERRENDER_MAX_VERTICES * WATERRENDER_VERTEX_BYTES,
                                                       WaterRender_Usage(), 0, D3DPOOL_DEFAULT, &waterrender_vb));
    WATERRENDER_CHECK(Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, WATERRENDER_MAX_INDICES * 2,
                                                      WaterRender_Usage(), D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                      &waterrender_ib));
    const GfxVertexElement declaration[3] = {
        {0, 0, D3DVSDT_FLOAT3, 0}, {0, 1, D3DVSDT_FLOAT3, 12}, {0, 2, D3DVSDT_FLOAT1, 24}};
    const char* const texts[WATERRENDER_SHADERS] = {WATERRENDER_SHADER_A, WATERRENDER_SHADER_B,
                                                    WATERRENDER_SHADER_C};
    for (int k = 0; k < WATERRENDER_SHADERS; k++) {
        const char* glsl = nullptr;
        char errors[2048] = "";
        if (Plat_GfxDeviceAssembleShader(Direct3D.device, texts[k], std::strlen(texts[k]), &glsl, errors,
                                         sizeof(errors)) != GFX_OK) {
            PC_Fatal("Fatal error in vertex shader:\n%s", errors);
        }
        WATERRENDER_CHECK(Plat_GfxDeviceCreateVertexShader(Direct3D.device, declaration, 3, glsl,
                                                           &waterrender_shaders[k]));
    }
}

bool WaterRender_MapValid(const Envmap* map) {
    return map != nullptr && map->rendered != 0 && map->texture != nullptr &&
           (map->type == ENVMAP_PLANE || map->type == ENVMAP_CUBE);
}

PlatGfxTexture* WaterRender_DeviceTexture(const Texture* texture) {
    return texture != nullptr ? static_cast<PlatGfxTexture*>(texture->bindTexture) : nullptr;
}

void WaterRender_Constant(uint32_t reg, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    WATERRENDER_CHECK(Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, reg, values, 1));
}

// Step 11: the constants c0-c21.
void WaterRender_SetConstants(const WaterDrawRequest* q, int32_t level) {
    GfxMatrix view, projection;
    WATERRENDER_CHECK(Plat_GfxDeviceGetTransform(Direct3D.device, D3DTS_VIEW, &view));
    WATERRENDER_CHECK(Plat_GfxDeviceGetTransform(Direct3D.device, D3DTS_PROJECTION, &projection));
    // world x view x projection with the world a uniform scale (w kept).
    float m[4][4];
    for (int r = 0; r < 4; r++) {
        const float s = r < 3 ? TRANSCONTEXT_DEVICE_SCALE : 1.0f;
        for (int c = 0; c < 4; c++) {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++) sum += view.m[r][k] * projection.m[k][c];
            m[r][c] = s * sum;
        }
    }
    float transposed[4][4];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) transposed[r][c] = m[c][r];
    WATERRENDER_CHECK(Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 0, &transposed[0][0], 4));
    // The haze turns the exponential fog e^(-density x distance) into powers
    // of two of the clip w (device units).
    const float haze =
        Environment_Fog.enabled ? Environment_Fog.density * TRANSCONTEXT_DEVICE_INVERSE * 1.44269504f : 0.0f;
    WaterRender_Constant(4, transposed[3][0] * haze, transposed[3][1] * haze, transposed[3][2] * haze,
                         transposed[3][3] * haze);
    WaterRender_Constant(5, 0.0f, 0.5f, 1.0f, 2.0f);
    WaterRender_Constant(6, level == 0 ? q->alpha + 1.0f : -q->alpha, 0.0f, 0.0f, 0.0f);
    WaterRender_Constant(7, q->relativePosition[0], q->relativePosition[1], q->relativePosition[2], 0.0f);
    const Lightsource* sun = Scene_GetLights()->sun;
    if (sun != nullptr) {
        WaterRender_Constant(8, sun->direction[0], sun->direction[1], sun->direction[2], 0.0f);
        WaterRender_Constant(9, sun->colour[0], sun->colour[1], sun->colour[2], 0.0f);
    } else {
        WaterRender_Constant(8, 0.0f, 0.0f, 0.0f, 0.0f);
        WaterRender_Constant(9, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    uint32_t ambient = 0;
    WATERRENDER_CHECK(Plat_GfxDeviceGetRenderState(Direct3D.device, D3DRS_AMBIENT, &ambient));
    WaterRender_Constant(10, ((ambient >> 16) & 0xFF) / 255.0f, ((ambient >> 8) & 0xFF) / 255.0f,
                         (ambient & 0xFF) / 255.0f, 0.0f);
    WaterRender_Constant(11, q->envScale, q->envScale, 0.0f, 0.0f);
    WaterRender_Constant(12, 0.5f, 0.5f, 0.0f, 1.0f);
    WaterRender_Constant(13, q->uvFactor, q->uvFactor, 0.0f, 1.0f);
    WaterRender_Constant(14, 0.020367199f, 0.97963279f, q->maxReflectionCos, 1.0f);
    WATERRENDER_CHECK(Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 15, &view.m[0][0], 4));
    const float* diffuse = q->diffuse != nullptr ? q->diffuse : WATERRENDER_BLACK;
    const float* specular = q->specular != nullptr ? q->specular : WATERRENDER_BLACK;
    WaterRender_Constant(20, diffuse[0], diffuse[1], diffuse[2], 0.0f);
    WaterRender_Constant(21, specular[0], specular[1], specular[2], 0.0f);
}

}  // namespace

/*
WaterRender_Draw: the method. The mesh is built straight into the locked
index buffer and copied into the vertex buffer in one discard lock; one
draw of the chosen shader follows.
*/
int WaterRender_Draw(void* argument) {
    const WaterDrawRequest* q = static_cast<const WaterDrawRequest*>(argument);
    if (q == nullptr || q->surface == nullptr || Direct3D.device == nullptr || Direct3D_IsDeviceLost() ||
        waterrender_vb == nullptr || waterrender_ib == nullptr || waterrender_shaders[WATERRENDER_A] == 0) {
        return 0;
    }
    // Step 1: the shader of the level; level 1 needs a valid map.
    const int32_t level = waterrender_detail;
    int shader = WATERRENDER_A;
    if (level != 0) {
        if (!WaterRender_MapValid(q->envmap)) return 0;
        shader = q->envmap->type == ENVMAP_CUBE ? WATERRENDER_C : WATERRENDER_B;
    }
    void* indices = nullptr;
    if (Plat_GfxIndexBufferLock(waterrender_ib, 0, 0, &indices, D3DLOCK_DISCARD) != GFX_OK || indices == nullptr) {
        return 0;
    }
    WaterRenderView view;
    WaterRender_ActiveView(&view);
    WaterRender_BuildMesh(q, &view, static_cast<uint16_t*>(indices));
    Plat_GfxIndexBufferUnlock(waterrender_ib);
    const WRFrame& f = waterrender_frame;
    const uint32_t vertexBytes = static_cast<uint32_t>(f.vertexCount) * WATERRENDER_VERTEX_BYTES;
    void* vertices = nullptr;
    if (Plat_GfxVertexBufferLock(waterrender_vb, 0, vertexBytes, &vertices, D3DLOCK_DISCARD) != GFX_OK ||
        vertices == nullptr) {
        return 0;
    }
    std::memcpy(vertices, waterrender_vertices, vertexBytes);
    Plat_GfxVertexBufferUnlock(waterrender_vb);
    if (f.indexCount == 0) return 0;
    // Step 10: the entries are made again for this draw's level and side.
    waterrender_drawLevel = level;
    waterrender_cull = f.cameraAbove ? D3DCULL_CW : D3DCULL_CCW;
    Direct3D_ResetStateCache();
    for (StateSwitch* list : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (list != nullptr) list->current = -1;
    }
    const bool software = !Direct3D_IsHardwareVP();
    if (software) WaterRender_RS(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    StateSwitch_Apply(Direct3D_StageSwitch, waterrender_stageEntry, nullptr);
    StateSwitch_Apply(Direct3D_BlendSwitch, waterrender_blendEntry, nullptr);
    StateSwitch_Apply(Direct3D_MaterialSwitch, waterrender_stateEntry, nullptr);
    if (Direct3D_ClipSwitch != nullptr) StateSwitch_Apply(Direct3D_ClipSwitch, DIRECT3D_CLIP_ON, nullptr);
    WaterRender_SetConstants(q, level);
    // Step 12: the textures.
    if (level == 0) {
        Direct3D_SetTexture(0, WaterRender_DeviceTexture(q->textures[0]));
        Direct3D_SetTexture(1, WaterRender_DeviceTexture(q->textures[1]));
    } else {
        Direct3D_SetTexture(0, q->envmap->texture);
        Direct3D_SetTexture(1, nullptr);
    }
    // Step 13: one draw.
    Direct3D_SetStreamSource(0, waterrender_vb, WATERRENDER_VERTEX_BYTES);
    Direct3D_SetIndices(waterrender_ib, 0);
    Direct3D_SetVertexShader(waterrender_shaders[shader]);
    Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<uint32_t>(f.vertexCount), 0,
                                  static_cast<uint32_t>(f.indexCount / 3));
    if (software) WaterRender_RS(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    Direct3D_SetTexture(0, nullptr);
    Direct3D_SetTexture(1, nullptr);
    Direct3D_ResetStateCache();
    return 1;
}

int32_t WaterRender_GetMethod() { return waterrender_method; }

/*
WaterRender_Init: claims "DrawWater" in the Direct3D mode, appends the
three state entries and links the device callbacks (made now when a
device is up).
*/
void WaterRender_Init() {
    waterrender_method = RenderMode_CreateMethod("DrawWater");
    waterrender_up = 1;
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0) RenderMode_SetMethod(mode, waterrender_method, WaterRender_Draw);
    if (Direct3D_StageSwitch != nullptr) {
        waterrender_stageEntry = StateSwitch_Register(Direct3D_StageSwitch, WaterRender_StageSetup);
        waterrender_blendEntry = StateSwitch_Register(Direct3D_BlendSwitch, WaterRender_BlendSetup);
        waterrender_stateEntry = StateSwitch_Register(Direct3D_MaterialSwitch, WaterRender_StateSetup);
    }
    Direct3D_AddModeSetCallback(WaterRender_CreateObjects);
    Direct3D_AddRestoreCallback(WaterRender_CreateObjects);
    Direct3D_AddReleaseCallback(WaterRender_ReleaseObjects);
    Direct3D_AddLostCallback(WaterRender_ReleaseObjects);
    if (Direct3D.device != nullptr && !Direct3D_IsDeviceLost()) WaterRender_CreateObjects();
}

void WaterRender_Quit() {
    if (!waterrender_up) return;
    waterrender_up = 0;
    WaterRender_ReleaseObjects();
    // Our entries do nothing once we are gone; the last ones of their lists are given back.
    for (StateSwitch* list : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (list == nullptr) continue;
        for (int32_t i = 0; i < list->count; i++) {
            if (list->slots[i] == WaterRender_StageSetup || list->slots[i] == WaterRender_BlendSetup ||
                list->slots[i] == WaterRender_StateSetup) {
                list->slots[i] = [](void*) {};
                if (i == list->count - 1) list->count--;
            }
        }
        list->current = -1;
    }
    waterrender_stageEntry = waterrender_blendEntry = waterrender_stateEntry = -1;
    Direct3D_RemoveModeSetCallback(WaterRender_CreateObjects);
    Direct3D_RemoveRestoreCallback(WaterRender_CreateObjects);
    Direct3D_RemoveReleaseCallback(WaterRender_ReleaseObjects);
    Direct3D_RemoveLostCallback(WaterRender_ReleaseObjects);
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0 && waterrender_method >= 0) RenderMode_SetMethod(mode, waterrender_method, nullptr);
    if (waterrender_method >= 0) RenderMode_FreeMethod(waterrender_method);
    waterrender_method = -1;
}
