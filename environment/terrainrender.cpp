// The terrain renderer: patches, edges, vertices and batches of one frame,
// the Direct3D buffers and shaders, the passes and the device callbacks.
#include "environment/terrainrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/app.h"
#include "core/core.h"
#include "core/mathlib.h"
#include "core/pc_error.h"
#include "core/qtask.h"
#include "environment/discard.h"
#include "environment/globallight.h"
#include "environment/terrain.h"
#include "menus/gfxoptions.h"
#include "platform/gfx.h"
#include "render/direct3d.h"
#include "render/renderobjects.h"
#include "render/rendermode.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "script/debugconsole.h"

namespace {

// Edge flags.
constexpr uint8_t EDGE_SPLIT = 1;
constexpr uint8_t EDGE_NO_SPLIT = 2;
constexpr uint8_t EDGE_EMITTED = 4;
constexpr uint8_t EDGE_SPLIT_BY_NEIGHBOUR = 8;
constexpr uint8_t EDGE_REVERSED = 0x10;

struct TRVertex {
    float x, y, z;        // relative to the terrain; z is the drawn height
    float height;         // the real height
    int32_t gx, gy;       // grid position in finest-grid units
    uint16_t mask;        // layer bits
    uint8_t material;
    uint8_t discarded;
};

struct TREdge {
    int32_t child[2];     // -1: none
    int32_t v[2];
    int32_t mid;          // -1: not split
    int32_t opposite;
    uint16_t morph;
    uint8_t flags;
};

struct TRPatch {
    int32_t x, y, size;   // finest-grid units
    int32_t level;        // coverage level of its map
    int32_t map;
    int32_t corner[4];    // (x0, y0), (x1, y0), (x1, y1), (x0, y1)
    int32_t edge[4];      // corner k to corner k + 1
};

struct TRBatch {
    int32_t live;
    int32_t kind;
    int32_t key;
    int32_t count;
    int32_t minVertex, maxVertex;
};

// --- Module state: fixed tables, allocated once -----------------------------------------
TRVertex terrainrender_vertices[TERRAINRENDER_MAX_VERTICES];
float terrainrender_weights[TERRAINRENDER_MATERIALS][TERRAINRENDER_MAX_VERTICES];
TREdge terrainrender_edges[TERRAINRENDER_MAX_EDGES];
TRPatch terrainrender_stack[TERRAINRENDER_MAX_PATCHES];
TRBatch terrainrender_batches[TERRAINRENDER_MAX_BATCHES];
int32_t terrainrender_lookup[4][TERRAINRENDER_MATERIALS];   // by kind and key: batch slot, -1 none
// Where the frame's vertices and indices go: the locked buffers, or these
// while there is no device (the mesh alone).
float terrainrender_cpuVertices[TERRAINRENDER_MAX_VERTICES * 4];
uint16_t terrainrender_cpuIndices[TERRAINRENDER_MAX_BATCHES * TERRAINRENDER_BATCH_INDICES];

struct TRFrame {
    const TerrainDrawRequest* request;
    float m[4][4];              // terrain space (world units) to clip space, row vectors
    float planes[4][4];         // the frustum's side planes, inside >= 0
    float fogDensity;
    int32_t vertexCount;
    int32_t edgeCount;
    int32_t stackCount;
    int32_t map;                // the current map
    float* vertexData;
    uint16_t* indexData;
    int32_t device;             // 1: buffers locked, batches drawn
    int32_t failed;             // a lock failed: the rest of the frame is dropped
    uint8_t weightsCopied[TERRAINRENDER_MATERIALS];
    // The discard rectangles of the drawn terrain (relative to it): x0, y0, x1, y1.
    float discard[DISCARDTASK_LIST_CAPACITY][4];
    int32_t discardCount;
};
TRFrame terrainrender_frame;
TerrainRenderStats terrainrender_stats;

// --- Device objects --------------------------------------------------------------------------
PlatGfxVertexBuffer* terrainrender_vb;
PlatGfxIndexBuffer* terrainrender_ib;
PlatGfxVertexBuffer* terrainrender_weightVBs[TERRAINRENDER_MATERIALS];
int32_t terrainrender_weightVBCount;
uint32_t terrainrender_materialShaders[3];
uint32_t terrainrender_lightmapShader;
int32_t terrainrender_method = -1;
int32_t terrainrender_stageEntry = -1, terrainrender_blendEntry = -1, terrainrender_materialEntry = -1;
int32_t terrainrender_biasZ, terrainrender_biasB;
int32_t terrainrender_warned;
int32_t terrainrender_up;

// The vs.1.1 texts of the three material shaders (one per mapping style)
// and the lightmap shader.
#define TERRAINRENDER_POSITION_ASM \
    "dp3 r0.x, v0, c0\n"           \
    "dp3 r0.y, v0, c1\n"           \
    "dp3 r0.z, v0, c2\n"           \
    "dp3 r0.w, v0, c3\n"           \
    "add oPos, r0, c14\n"
#define TERRAINRENDER_MATERIAL_ASM(ab)  \
    "vs.1.1\n" TERRAINRENDER_POSITION_ASM \
    "mov oD0, v1.wwwx\n"                \
    "mov oFog.x, v0.w\n"                \
    "mul oT0.xy, v0." ab ", c11.xy\n"   \
    "mul oT1.xy, v0." ab ", c12.xy\n"
const char* const TERRAINRENDER_MATERIAL_SHADERS[3] = {
    TERRAINRENDER_MATERIAL_ASM("xy"),
    TERRAINRENDER_MATERIAL_ASM("xz"),
    TERRAINRENDER_MATERIAL_ASM("yz"),
};
const char* const TERRAINRENDER_LIGHTMAP_SHADER =
    "vs.1.1\n" TERRAINRENDER_POSITION_ASM
    "mov oFog.x, v0.w\n"
    "sub r1, v0, c11\n"
    "mul oT0.xy, r1.xy, c12.xy\n";

void TerrainRender_RS(uint32_t state, uint32_t value) { Plat_GfxDeviceSetRenderState(Direct3D.device, state, value); }
void TerrainRender_TSS(uint32_t stage, uint32_t state, uint32_t value) {
    Plat_GfxDeviceSetTextureStageState(Direct3D.device, stage, state, value);
}

uint32_t TerrainRender_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The terrain's fog as the global light publishes it, else the level's fog.
const float* TerrainRender_FogRGB() {
    return Environment_Light.published ? Environment_Light.terrain.fogColour : Environment_Fog.colour;
}

// The fog colour as a device colour, each channel 0..1 times `scale`, truncated.
uint32_t TerrainRender_FogColour(float scale) {
    uint32_t packed = 0xFF000000u;
    const float* rgb = TerrainRender_FogRGB();
    for (int k = 0; k < 3; k++) {
        float v = rgb[k];
        v = v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
        packed |= static_cast<uint32_t>(v * scale) << (16 - 8 * k);
    }
    return packed;
}

// --- State-setup callbacks ---------------------------------------------------------------------

// Stage 0: texture x diffuse, alpha of the diffuse; stage 1: texture x
// previous; stage 2 off with linear filtering and clamped coordinates 2.
void TerrainRender_StageSetup(void*) {
    for (uint32_t stage = 0; stage < 2; stage++) {
        TerrainRender_TSS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        TerrainRender_TSS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        TerrainRender_TSS(stage, D3DTSS_TEXCOORDINDEX, stage);
        TerrainRender_TSS(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        TerrainRender_TSS(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        TerrainRender_TSS(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        TerrainRender_TSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        TerrainRender_TSS(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        TerrainRender_TSS(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        TerrainRender_TSS(stage, D3DTSS_COLORARG2, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
        TerrainRender_TSS(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        TerrainRender_TSS(stage, D3DTSS_ALPHAARG2, stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
    }
    TerrainRender_TSS(2, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    TerrainRender_TSS(2, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    TerrainRender_TSS(2, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    TerrainRender_TSS(2, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    TerrainRender_TSS(2, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    TerrainRender_TSS(2, D3DTSS_TEXCOORDINDEX, 2);
    TerrainRender_TSS(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    TerrainRender_TSS(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Blending on (each pass sets its factors), alpha test off.
void TerrainRender_BlendSetup(void*) {
    TerrainRender_RS(D3DRS_ALPHABLENDENABLE, 1);
    TerrainRender_RS(D3DRS_ALPHATESTENABLE, 0);
    TerrainRender_RS(D3DRS_TEXTUREFACTOR, 0xFF000000u);
}

// A white material, clipping, the level's fog per vertex from the shaders,
// no lighting, clockwise faces culled, less-or-equal depth with writes.
void TerrainRender_MaterialSetup(void*) {
    GfxMaterial white{};
    white.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    white.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    Plat_GfxDeviceSetMaterial(Direct3D.device, &white);
    TerrainRender_RS(D3DRS_CLIPPING, 1);
    TerrainRender_RS(D3DRS_FOGENABLE, 1);
    TerrainRender_RS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    TerrainRender_RS(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    TerrainRender_RS(D3DRS_FOGCOLOR, TerrainRender_FogColour(255.0f));
    TerrainRender_RS(D3DRS_FOGDENSITY, TerrainRender_FloatBits(terrainrender_frame.fogDensity));
    TerrainRender_RS(D3DRS_LIGHTING, 0);
    TerrainRender_RS(D3DRS_SPECULARENABLE, 0);
    TerrainRender_RS(D3DRS_CULLMODE, D3DCULL_CW);
    TerrainRender_RS(D3DRS_COLORVERTEX, 0);
    TerrainRender_RS(D3DRS_DITHERENABLE, 1);
    const int32_t depthTest = Direct3D_GetDepthTestValue();
    TerrainRender_RS(D3DRS_ZENABLE, static_cast<uint32_t>(depthTest != 0 ? depthTest : 1));
    TerrainRender_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    TerrainRender_RS(D3DRS_ZWRITEENABLE, 1);
}

// --- Device objects ------------------------------------------------------------------------------

uint32_t TerrainRender_Usage() {
    uint32_t usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (!Direct3D_IsHardwareVP()) usage |= D3DUSAGE_SOFTWAREPROCESSING;
    return usage;
}

void TerrainRender_ReleaseWeightBuffers() {
    for (PlatGfxVertexBuffer*& buffer : terrainrender_weightVBs) {
        if (buffer != nullptr) Plat_GfxVertexBufferRelease(buffer);
        buffer = nullptr;
    }
    terrainrender_weightVBCount = 0;
}

// One weight buffer per material layer; made again when the count changes.
void TerrainRender_MakeWeightBuffers(int32_t count) {
    if (count == terrainrender_weightVBCount || Direct3D.device == nullptr) return;
    TerrainRender_ReleaseWeightBuffers();
    for (int32_t k = 0; k < count; k++) {
        if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, TERRAINRENDER_WEIGHT_BYTES, TerrainRender_Usage(), 0,
                                             D3DPOOL_DEFAULT, &terrainrender_weightVBs[k]) != GFX_OK) {
            terrainrender_weightVBs[k] = nullptr;
        }
    }
    terrainrender_weightVBCount = count;
}

uint32_t TerrainRender_MakeShader(const char* text, const GfxVertexElement* elements, uint32_t count) {
    const char* glsl = nullptr;
    char errors[2048] = "";
    if (Plat_GfxDeviceAssembleShader(Direct3D.device, text, std::strlen(text), &glsl, errors, sizeof(errors)) !=
        GFX_OK) {
        PC_Fatal("Fatal error in vertex shader:\n%s", errors);
    }
    uint32_t handle = 0;
    if (Plat_GfxDeviceCreateVertexShader(Direct3D.device, elements, count, glsl, &handle) != GFX_OK) {
        PC_Fatal("Failed to create vertex shader");
    }
    return handle;
}

void TerrainRender_ReleaseObjects() {
    if (terrainrender_vb != nullptr) Plat_GfxVertexBufferRelease(terrainrender_vb);
    if (terrainrender_ib != nullptr) Plat_GfxIndexBufferRelease(terrainrender_ib);
    terrainrender_vb = nullptr;
    terrainrender_ib = nullptr;
    TerrainRender_ReleaseWeightBuffers();
    for (uint32_t* handle : {&terrainrender_materialShaders[0], &terrainrender_materialShaders[1],
                             &terrainrender_materialShaders[2], &terrainrender_lightmapShader}) {
        if (*handle != 0 && Direct3D.device != nullptr) Plat_GfxDeviceDeleteVertexShader(Direct3D.device, *handle);
        *handle = 0;
    }
}

// Mode set and restore: the two frame buffers and the four shaders.
void TerrainRender_CreateObjects() {
    if (Direct3D.device == nullptr) return;
    TerrainRender_ReleaseObjects();
    if (Plat_GfxDeviceCreateVertexBuffer(Direct3D.device, TERRAINRENDER_MAX_VERTICES * TERRAINRENDER_VERTEX_BYTES,
                                         TerrainRender_Usage(), 0, D3DPOOL_DEFAULT, &terrainrender_vb) != GFX_OK) {
        terrainrender_vb = nullptr;
    }
    if (Plat_GfxDeviceCreateIndexBuffer(Direct3D.device, TERRAINRENDER_INDEX_BYTES, TerrainRender_Usage(),
                                        D3DFMT_INDEX16, D3DPOOL_DEFAULT, &terrainrender_ib) != GFX_OK) {
        terrainrender_ib = nullptr;
    }
    const GfxVertexElement material[2] = {{0, 0, D3DVSDT_FLOAT4, 0}, {1, 1, D3DVSDT_FLOAT1, 0}};
    for (int style = 0; style < 3; style++) {
        terrainrender_materialShaders[style] = TerrainRender_MakeShader(TERRAINRENDER_MATERIAL_SHADERS[style], material, 2);
    }
    terrainrender_lightmapShader = TerrainRender_MakeShader(TERRAINRENDER_LIGHTMAP_SHADER, material, 1);
}

// --- Frame helpers ----------------------------------------------------------------------------------

void TerrainRender_WarnFull() {
    terrainrender_stats.splitsRefused++;
    if (terrainrender_warned) return;
    terrainrender_warned = 1;
    if (DebugConsole_Push(RenderInfo_GetLogChannel())) {
        DebugConsole_Printf("Terrain: more than %d vertices or %d edges in a view; the mesh stays coarser\n",
                            TERRAINRENDER_MAX_VERTICES, TERRAINRENDER_MAX_EDGES);
        DebugConsole_Pop();
    }
}

const TerrainMap* TerrainRender_Map(int32_t index) { return terrainrender_frame.request->maps[index].map; }

// Step 9: height and material of grid row r, column c, extrapolated past the last sample.
void TerrainRender_GridLookup(const TerrainMap* map, int32_t r, int32_t c, float* height, uint8_t* material) {
    const int32_t n = map->loadedWidth, m = map->loadedHeight;
    const float* h = map->heights;
    r = std::max(r, 0);
    c = std::max(c, 0);
    const int32_t rc = std::min(r, m - 1), cc = std::min(c, n - 1);
    *material = map->materials != nullptr ? map->materials[rc * n + cc] : 0;
    auto at = [&](int32_t row, int32_t col) { return h[std::max(row, 0) * n + std::max(col, 0)]; };
    const bool pastColumn = c >= n, pastRow = r >= m;
    if (!pastColumn && !pastRow) {
        *height = at(r, c);
    } else if (pastColumn && !pastRow) {
        *height = 2.0f * at(r, n - 1) - at(r, n - 2);
    } else if (!pastColumn) {
        *height = 2.0f * at(m - 1, c) - at(m - 2, c);
    } else {
        *height = 3.0f * at(m - 1, n - 1) - at(m - 1, n - 2) - at(m - 2, n - 1);
    }
}

void TerrainRender_LookupVertex(TRVertex* v, int32_t mapIndex) {
    const TerrainMap* map = TerrainRender_Map(mapIndex);
    const int32_t shift = std::clamp(map->levelShift, 0, 30);
    TerrainRender_GridLookup(map, (v->gy - map->offsetY) >> shift, (v->gx - map->offsetX) >> shift, &v->height,
                             &v->material);
    v->z = v->height;
}

/*
TerrainRender_CollectDiscards: the rectangles of the discard areas under the
drawn terrain, taken once a frame for the vertex flags, the drop test and
the splits along their borders (as DiscardArea_ContainsPoint finds them).
*/
void TerrainRender_CollectDiscards(TRFrame& f) {
    f.discardCount = 0;
    const QTaskList* list = DiscardTask_GetList();
    const Terrain* terrain = f.request->terrain;
    if (terrain == nullptr || list == nullptr) return;
    for (int32_t i = 0; i < list->count && f.discardCount < DISCARDTASK_LIST_CAPACITY; i++) {
        const DiscardTask* d = reinterpret_cast<const DiscardTask*>(list->items[i]);
        if (d->task.parent != &terrain->base.obj.task) continue;
        float* r = f.discard[f.discardCount++];
        r[0] = d->rectMinX;
        r[1] = d->rectMinY;
        r[2] = d->rectMaxX;
        r[3] = d->rectMaxY;
    }
}

// A point (relative to the terrain) in one of the frame's discard rectangles, edges included.
bool TerrainRender_InDiscard(float x, float y) {
    const TRFrame& f = terrainrender_frame;
    for (int32_t i = 0; i < f.discardCount; i++) {
        const float* r = f.discard[i];
        if (r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3]) return true;
    }
    return false;
}

/*
TerrainRender_StraddlesDiscard: a patch part inside and part outside a
discard rectangle. Such patches are divided down to single cells of their
map, so that the drawn hole follows the rectangle the queries remove to
within a cell; whole patches far larger than the hole kept it undrawn.
*/
bool TerrainRender_StraddlesDiscard(const TRPatch& p) {
    const TRFrame& f = terrainrender_frame;
    const TRVertex& a = terrainrender_vertices[p.corner[0]];
    const TRVertex& c = terrainrender_vertices[p.corner[2]];
    const float x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x);
    const float y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    for (int32_t i = 0; i < f.discardCount; i++) {
        const float* r = f.discard[i];
        const bool meets = x0 < r[2] && x1 > r[0] && y0 < r[3] && y1 > r[1];
        const bool inside = x0 >= r[0] && x1 <= r[2] && y0 >= r[1] && y1 <= r[3];
        if (meets && !inside) return true;
    }
    return false;
}

// Step 8: geomorph, discard flag, fog factor and layer weights of vertex p.
void TerrainRender_Finish(int32_t p, int32_t a, int32_t b, float morph) {
    TRFrame& f = terrainrender_frame;
    const TerrainDrawRequest* q = f.request;
    TRVertex& v = terrainrender_vertices[p];
    const float d = std::min(2.0f * morph, 1.0f);
    if (morph < 1.0f) {
        const float mean = (terrainrender_vertices[a].z + terrainrender_vertices[b].z) * 0.5f;
        v.z = mean + (1.0f - std::cos(morph * MATH_PI_F)) * 0.5f * (v.height - mean);
    } else {
        v.z = v.height;
    }
    v.discarded = TerrainRender_InDiscard(v.x, v.y) ? 1 : 0;
    const float w = v.x * f.m[0][3] + v.y * f.m[1][3] + v.z * f.m[2][3] + f.m[3][3];
    float* out = f.vertexData + 4 * p;
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = std::exp(-f.fogDensity * w);
    const uint16_t parents = terrainrender_vertices[a].mask | terrainrender_vertices[b].mask;
    uint16_t mask = 0;
    for (int32_t k = 0; k < q->layerCount; k++) {
        float weight = 0.0f;
        if (parents & (1u << k)) {
            weight = (terrainrender_weights[k][a] + terrainrender_weights[k][b]) * 0.5f * (1.0f - d);
        }
        terrainrender_weights[k][p] = weight;
        if (weight > 0.0f) mask |= uint16_t(1u << k);
    }
    const int32_t own = v.material < TERRAINRENDER_MATERIALS ? q->layerOf[v.material] : -1;
    if (d > 0.0f && own >= 0) {
        terrainrender_weights[own][p] += d;
        mask |= uint16_t(1u << own);
    }
    v.mask = mask;
}

int32_t TerrainRender_NewVertex() {
    TRFrame& f = terrainrender_frame;
    if (f.vertexCount >= TERRAINRENDER_MAX_VERTICES) return -1;
    const int32_t p = f.vertexCount++;
    std::memset(&terrainrender_vertices[p], 0, sizeof(TRVertex));
    return p;
}

int32_t TerrainRender_NewEdge(int32_t a, int32_t b, int32_t opposite) {
    TRFrame& f = terrainrender_frame;
    if (f.edgeCount >= TERRAINRENDER_MAX_EDGES) return -1;
    const int32_t e = f.edgeCount++;
    terrainrender_edges[e] = {{-1, -1}, {a, b}, -1, opposite, 0, 0};
    return e;
}

// --- Batches --------------------------------------------------------------------------------------

void TerrainRender_LockBuffers(uint32_t flags) {
    TRFrame& f = terrainrender_frame;
    void* vertices = nullptr;
    void* indices = nullptr;
    if (Plat_GfxVertexBufferLock(terrainrender_vb, 0, 0, &vertices, flags) != GFX_OK || vertices == nullptr) {
        PC_Fatal("Lost vertexbuffer");
    }
    if (Plat_GfxIndexBufferLock(terrainrender_ib, 0, 0, &indices, flags) != GFX_OK || indices == nullptr) {
        PC_Fatal("Lost indexbuffer");
    }
    f.vertexData = static_cast<float*>(vertices);
    f.indexData = static_cast<uint16_t*>(indices);
}

void TerrainRender_SetPassStates(const TRBatch& batch) {
    const TerrainDrawRequest* q = terrainrender_frame.request;
    const int32_t z = terrainrender_biasZ;
    if (batch.kind == TERRAINRENDER_KIND_LIGHTMAP) {
        const TerrainDrawMap& map = q->maps[batch.key];
        Direct3D_SetVertexShader(terrainrender_lightmapShader);
        const float corner[4] = {map.corner[0], map.corner[1], 0.0f, 0.0f};
        const float inverse[4] = {map.inverseExtent[0], map.inverseExtent[1], 0.0f, 1.0f};
        Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 11, corner, 1);
        Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 12, inverse, 1);
        Direct3D_SetTexture(0, map.lightmap != nullptr ? static_cast<PlatGfxTexture*>(map.lightmap->bindTexture)
                                                       : nullptr);
        Direct3D_SetTexture(1, nullptr);
        TerrainRender_TSS(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        TerrainRender_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        TerrainRender_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        TerrainRender_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        TerrainRender_RS(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        TerrainRender_RS(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);
        TerrainRender_RS(D3DRS_FOGCOLOR, 0xFFFFFFFFu);
        TerrainRender_RS(D3DRS_ZWRITEENABLE, 0);
        // Z XOR C, with the adapter term C = 0 on this device.
        TerrainRender_RS(D3DRS_ZBIAS, static_cast<uint32_t>(z));
        return;
    }
    const TerrainMaterial* material = q->materials[batch.key];
    const int32_t layer = q->layerOf[batch.key];
    PlatGfxVertexBuffer* weights = terrainrender_weightVBs[layer];
    if (weights != nullptr) {
        TRFrame& f = terrainrender_frame;
        const uint32_t offset = uint32_t(batch.minVertex) * 4u;
        const uint32_t size = uint32_t(batch.maxVertex - batch.minVertex + 1) * 4u;
        void* data = nullptr;
        const uint32_t flags = f.weightsCopied[layer] ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD;
        if (Plat_GfxVertexBufferLock(weights, offset, size, &data, flags) != GFX_OK || data == nullptr) {
            PC_Fatal("Lost vertexbuffer");
        }
        std::memcpy(data, &terrainrender_weights[layer][batch.minVertex], size);
        Plat_GfxVertexBufferUnlock(weights);
        f.weightsCopied[layer] = 1;
    }
    Direct3D_SetStreamSource(1, weights, 4);
    const int32_t style = std::clamp(material->mappingStyle, 0, 2);
    Direct3D_SetVertexShader(terrainrender_materialShaders[style]);
    const float scale = 1.0f / (material->textureScale * TERRAIN_WORLD_METER);
    const float detail = 1.0f / (material->detailTextureScale * TERRAIN_WORLD_METER);
    const float c11[4] = {scale, scale, 0.0f, 1.0f};
    const float c12[4] = {detail, detail, 0.0f, 1.0f};
    Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 11, c11, 1);
    Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 12, c12, 1);
    for (uint32_t stage = 0; stage < 2; stage++) {
        const Texture* texture = material->textureLoaded[stage] ? &material->textures[stage] : nullptr;
        Direct3D_SetTexture(stage, texture != nullptr ? static_cast<PlatGfxTexture*>(texture->bindTexture) : nullptr);
        TerrainRender_TSS(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
        TerrainRender_TSS(stage, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        TerrainRender_TSS(stage, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    }
    TerrainRender_RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    TerrainRender_RS(D3DRS_FOGCOLOR, TerrainRender_FogColour(127.0f));
    if (batch.kind == TERRAINRENDER_KIND_FIRST) {
        TerrainRender_RS(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        TerrainRender_RS(D3DRS_ZWRITEENABLE, 1);
        TerrainRender_RS(D3DRS_ZBIAS, 0);
    } else {
        TerrainRender_RS(D3DRS_DESTBLEND, D3DBLEND_ONE);
        TerrainRender_RS(D3DRS_ZWRITEENABLE, 0);
        // (Z XOR A) x B, with the adapter term A = 0 on this device.
        TerrainRender_RS(D3DRS_ZBIAS, static_cast<uint32_t>(z * terrainrender_biasB));
    }
}

void TerrainRender_Record(const TRBatch& batch) {
    TerrainRenderStats& s = terrainrender_stats;
    s.batches++;
    s.batchesByKind[batch.kind]++;
    if (s.drawnCount < TERRAINRENDER_TRACKED_DRAWS) {
        s.drawn[s.drawnCount++] = {batch.kind, batch.key, batch.count};
    }
}

// Draws one batch and takes it out of the pool.
void TerrainRender_DrawBatch(int32_t slot) {
    TRFrame& f = terrainrender_frame;
    TRBatch& batch = terrainrender_batches[slot];
    const TerrainDrawRequest* q = f.request;
    const bool dropped = batch.kind != TERRAINRENDER_KIND_LIGHTMAP && q->materials[batch.key] == nullptr;
    if (!dropped && batch.count > 0) {
        TerrainRender_Record(batch);
        if (f.device) {
            Plat_GfxVertexBufferUnlock(terrainrender_vb);
            Plat_GfxIndexBufferUnlock(terrainrender_ib);
            TerrainRender_SetPassStates(batch);
            if (Render_DebugWireframe) TerrainRender_RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
            Direct3D_DrawIndexedPrimitive(D3DPT_TRIANGLELIST, uint32_t(batch.minVertex),
                                          uint32_t(batch.maxVertex - batch.minVertex + 1),
                                          uint32_t(slot * TERRAINRENDER_BATCH_INDICES), uint32_t(batch.count / 3));
            if (Render_DebugWireframe) TerrainRender_RS(D3DRS_FILLMODE, D3DFILL_SOLID);
            TerrainRender_LockBuffers(D3DLOCK_NOOVERWRITE);
        }
    }
    if (terrainrender_lookup[batch.kind][batch.key] == slot) terrainrender_lookup[batch.kind][batch.key] = -1;
    batch.live = 0;
}

// Draws every live batch of one kind, in pool order.
void TerrainRender_DrawKind(int32_t kind) {
    for (int32_t slot = 0; slot < TERRAINRENDER_MAX_BATCHES; slot++) {
        if (terrainrender_batches[slot].live && terrainrender_batches[slot].kind == kind) {
            TerrainRender_DrawBatch(slot);
        }
    }
}

/*
TerrainRender_TakeBatch: a free slot for (kind, key). With all fifty in use
the batch holding the most indices (the first of equals) is drawn to make
room, after every batch of a lower kind, so that layers still go on top of
what lies below them.
*/
int32_t TerrainRender_TakeBatch(int32_t kind, int32_t key) {
    int32_t free = -1;
    for (int32_t slot = 0; slot < TERRAINRENDER_MAX_BATCHES && free < 0; slot++) {
        if (!terrainrender_batches[slot].live) free = slot;
    }
    if (free < 0) {
        int32_t largest = 0;
        for (int32_t slot = 1; slot < TERRAINRENDER_MAX_BATCHES; slot++) {
            if (terrainrender_batches[slot].count > terrainrender_batches[largest].count) largest = slot;
        }
        for (int32_t lower = TERRAINRENDER_KIND_FIRST; lower < terrainrender_batches[largest].kind; lower++) {
            TerrainRender_DrawKind(lower);
        }
        if (terrainrender_batches[largest].live) TerrainRender_DrawBatch(largest);
        free = largest;
    }
    terrainrender_batches[free] = {1, kind, key, 0, TERRAINRENDER_MAX_VERTICES, -1};
    terrainrender_lookup[kind][key] = free;
    return free;
}

void TerrainRender_AddToBatch(int32_t kind, int32_t key, const int32_t* v) {
    int32_t slot = terrainrender_lookup[kind][key];
    if (slot < 0 || terrainrender_batches[slot].count + 3 > TERRAINRENDER_BATCH_FULL) {
        slot = TerrainRender_TakeBatch(kind, key);
    }
    TRBatch& batch = terrainrender_batches[slot];
    uint16_t* out = terrainrender_frame.indexData + slot * TERRAINRENDER_BATCH_INDICES + batch.count;
    for (int k = 0; k < 3; k++) {
        out[k] = static_cast<uint16_t>(v[k]);
        batch.minVertex = std::min(batch.minVertex, v[k]);
        batch.maxVertex = std::max(batch.maxVertex, v[k]);
    }
    batch.count += 3;
}

/*
TerrainRender_AddTriangle: a triangle into the batches of its layers and of
the current map (step 10). A triangle whose centre lies in a discard area is
dropped: with the patches along a hole's border divided to single cells
(TerrainRender_StraddlesDiscard), the drawn hole then matches the area the
queries remove to within half a cell, where dropping only the triangles with
all three corners inside left a rim of drawn ground over the hole.
*/
void TerrainRender_AddTriangle(int32_t a, int32_t b, int32_t c) {
    TRFrame& f = terrainrender_frame;
    const TerrainDrawRequest* q = f.request;
    const TRVertex* V = terrainrender_vertices;
    if (V[a].discarded && V[b].discarded && V[c].discarded) return;
    if (f.discardCount > 0 &&
        TerrainRender_InDiscard((V[a].x + V[b].x + V[c].x) / 3.0f, (V[a].y + V[b].y + V[c].y) / 3.0f)) {
        return;
    }
    terrainrender_stats.triangles++;
    const int32_t v[3] = {a, b, c};
    const uint16_t mask = V[a].mask | V[b].mask | V[c].mask;
    int32_t kind = TERRAINRENDER_KIND_FIRST;
    for (int32_t k = 0; k < q->layerCount; k++) {
        if (mask & (1u << k)) {
            TerrainRender_AddToBatch(kind, q->layers[k], v);
            kind = TERRAINRENDER_KIND_LAYER;
        }
    }
    if (!q->lightmapsInvalid) TerrainRender_AddToBatch(TERRAINRENDER_KIND_LIGHTMAP, f.map, v);
}

// --- Patches -----------------------------------------------------------------------------------------

int32_t TerrainRender_Log2(int32_t value) {
    int32_t log = 0;
    while (value > 1) {
        value >>= 1;
        log++;
    }
    return log;
}

// The range [lo, hi] of the heights under a patch, for the frustum test; 0 when it is never culled.
int TerrainRender_PatchRange(const TRPatch& p, int32_t mapIndex, float* lo, float* hi) {
    const TerrainMap* map = TerrainRender_Map(mapIndex);
    const int32_t shift = std::clamp(map->levelShift, 0, 30);
    const int32_t cells = p.size >> shift;
    if (cells < 1 || map->pyramidLevels < 1) return 0;
    const int32_t level = map->pyramidLevels - TerrainRender_Log2(cells) - 1;
    if (level >= map->pyramidLevels - 1) return 0;   // the finest level: never culled
    const float* h0 = &terrainrender_vertices[p.corner[0]].height;
    if (level >= 0 && level <= 7) {
        // The first map's pyramid cell at the patch's place holds the finer maps lying over it.
        const TerrainMap* first = TerrainRender_Map(0);
        const int32_t s0 = std::clamp(first->levelShift, 0, 30);
        const int32_t cells0 = p.size >> s0;
        if (cells0 < 1 || first->pyramidLevels < 1) return 0;
        const int32_t l0 = std::clamp(first->pyramidLevels - TerrainRender_Log2(cells0) - 1, 0,
                                      first->pyramidLevels - 1);
        const int32_t span = std::max(1, (1 << (first->pyramidLevels - 1 - l0)) << s0);
        const int32_t cols = first->pyramidColumns[l0], rows = first->pyramidRows[l0];
        if (first->pyramid[l0] == nullptr || cols < 1 || rows < 1) return 0;
        const int32_t col = std::clamp(p.x / span, 0, cols - 1), row = std::clamp(p.y / span, 0, rows - 1);
        const float* cell = first->pyramid[l0] + 2 * (size_t(row) * cols + col);
        *lo = cell[0];
        *hi = cell[1];
    } else {
        const int32_t l = std::clamp(level, 0, TERRAIN_MAX_LEVELS - 1);
        *lo = *h0 - map->pyramidRange[l];
        *hi = *h0 + map->pyramidRange[l];
    }
    for (int k = 0; k < 4; k++) {
        const float h = terrainrender_vertices[p.corner[k]].height;
        *lo = std::min(*lo, h);
        *hi = std::max(*hi, h);
    }
    return 1;
}

// Step 5: culled when all eight box corners lie outside one side plane.
bool TerrainRender_Culled(const TRPatch& p, int32_t mapIndex) {
    float lo, hi;
    if (!TerrainRender_PatchRange(p, mapIndex, &lo, &hi)) return false;
    const TRVertex& a = terrainrender_vertices[p.corner[0]];
    const TRVertex& c = terrainrender_vertices[p.corner[2]];
    const float xs[2] = {a.x, c.x}, ys[2] = {a.y, c.y}, zs[2] = {lo, hi};
    for (const float* plane : terrainrender_frame.planes) {
        bool allOutside = true;
        for (int k = 0; k < 8 && allOutside; k++) {
            const float d = plane[0] * xs[k & 1] + plane[1] * ys[(k >> 1) & 1] + plane[2] * zs[k >> 2] + plane[3];
            allOutside = d < 0.0f;
        }
        if (allOutside) return true;
    }
    return false;
}

// Step 4: a patch goes to a finer map where the coverage says so, and is pushed unless culled.
void TerrainRender_Push(TRPatch p) {
    TRFrame& f = terrainrender_frame;
    const TerrainDrawRequest* q = f.request;
    const TerrainMap* map = TerrainRender_Map(p.map);
    if (p.level >= 0 && p.level < map->coverageLevels && map->coverage[p.level] != nullptr && p.size > 0) {
        const int32_t col = (p.x - map->offsetX) / p.size, row = (p.y - map->offsetY) / p.size;
        const int32_t cols = map->coverageColumns[p.level], rows = map->coverageRows[p.level];
        const uint8_t finer =
            col >= 0 && row >= 0 && col < cols && row < rows ? map->coverage[p.level][size_t(row) * cols + col] : 0;
        if (finer > p.map && finer < q->mapCount && TerrainRender_Map(finer)->heights != nullptr) {
            const TerrainMap* fm = TerrainRender_Map(finer);
            const int32_t cells = p.size >> std::clamp(fm->levelShift, 0, 30);
            if (cells >= 1) {
                p.map = finer;
                p.level = fm->coverageLevels - TerrainRender_Log2(std::max(fm->loadedWidth, fm->loadedHeight) / cells) - 1;
            }
        }
    }
    if (TerrainRender_Culled(p, p.map)) return;
    if (f.stackCount >= TERRAINRENDER_MAX_PATCHES) return;
    terrainrender_stack[f.stackCount++] = p;
    terrainrender_stats.patches++;
}

// Step 6a: the split test of one edge; the geomorph value goes to *morph.
bool TerrainRender_TestEdge(const TREdge& e, uint16_t* morph) {
    const TRFrame& f = terrainrender_frame;
    const TerrainDrawRequest* q = f.request;
    const TRVertex& A = terrainrender_vertices[e.v[0]];
    const TRVertex& B = terrainrender_vertices[e.v[1]];
    const float ax = A.x + q->position[0], ay = A.y + q->position[1], az = A.z + q->position[2];
    const float dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z;
    const float L = dx * dx + dy * dy + dz * dz;
    float t = L > 0.0f ? -(ax * dx + ay * dy + az * dz) / L : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float cx = ax + t * dx, cy = ay + t * dy, cz = az + t * dz;
    // The relative error of the straight edge at its midpoint sample.
    const TerrainMap* map = TerrainRender_Map(f.map);
    const int32_t shift = std::clamp(map->levelShift, 0, 30);
    const int32_t mc = (((A.gx + B.gx) >> 1) - map->offsetX) >> shift;
    const int32_t mr = (((A.gy + B.gy) >> 1) - map->offsetY) >> shift;
    float error = 0.0f;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (mc >= 0 && mr >= 0 && mc < map->loadedWidth && mr < map->loadedHeight && length > 0.0f) {
        error = std::fabs(map->heights[size_t(mr) * map->loadedWidth + mc] - (A.height + B.height) * 0.5f) / length;
    }
    const float k = q->lodFactor / (1.0f + 0.5f * q->adaption * error);
    const float T = (cx * cx + cy * cy + cz * cz) * k * k;
    const float hd = std::fabs(B.height - A.height);
    const bool steepOk = hd <= 10.0f * std::fabs(dx) || hd <= 10.0f * std::fabs(dy);
    const bool split = steepOk && L > T && L > TERRAINRENDER_MIN_SPLIT_LENGTH2;
    if (split) {
        const float value = T > 0.0f ? (L / T - 1.0f) * 0.5f : 1.0f;
        *morph = value >= 1.0f ? uint16_t(65535) : uint16_t(value * 65535.0f);
        TerrainRenderStats& s = terrainrender_stats;
        if (s.shortestSplitLength2 == 0.0f || L < s.shortestSplitLength2) s.shortestSplitLength2 = L;
    } else {
        *morph = 0;
    }
    return split;
}

// Step 7: a split edge's fan against the straight edge of the patch emitted beside it.
void TerrainRender_EmitFan(int32_t edgeIndex, int32_t depth) {
    TREdge& e = terrainrender_edges[edgeIndex];
    if (e.mid < 0 || depth > 40) return;
    TRVertex& M = terrainrender_vertices[e.mid];
    const TRVertex& A = terrainrender_vertices[e.v[0]];
    const TRVertex& B = terrainrender_vertices[e.v[1]];
    const TRVertex& O = terrainrender_vertices[e.opposite >= 0 ? e.opposite : e.mid];
    const float mx = (A.x + B.x) * 0.5f, my = (A.y + B.y) * 0.5f;
    M.x = mx + (O.x - mx) * 0.01f;
    M.y = my + (O.y - my) * 0.01f;
    TerrainRender_Finish(e.mid, e.v[0], e.v[1], e.morph / 65535.0f);
    if (e.flags & EDGE_REVERSED) {
        TerrainRender_AddTriangle(e.v[0], e.mid, e.v[1]);
    } else {
        TerrainRender_AddTriangle(e.v[1], e.mid, e.v[0]);
    }
    for (int32_t c : e.child) {
        if (c < 0) continue;
        terrainrender_edges[c].flags |= uint8_t(e.flags & (EDGE_REVERSED | EDGE_EMITTED));
        if (terrainrender_edges[c].mid >= 0) TerrainRender_EmitFan(c, depth + 1);
    }
}

// A vertex at the midpoint of two others, looked up in the current map and finished.
int32_t TerrainRender_Midpoint(int32_t a, int32_t b, uint16_t morph) {
    const int32_t p = TerrainRender_NewVertex();
    if (p < 0) return -1;
    TRVertex& v = terrainrender_vertices[p];
    const TRVertex& A = terrainrender_vertices[a];
    const TRVertex& B = terrainrender_vertices[b];
    v.x = (A.x + B.x) * 0.5f;
    v.y = (A.y + B.y) * 0.5f;
    v.gx = (A.gx + B.gx) >> 1;
    v.gy = (A.gy + B.gy) >> 1;
    TerrainRender_LookupVertex(&v, terrainrender_frame.map);
    TerrainRender_Finish(p, a, b, morph / 65535.0f);
    return p;
}

// Room for one division: five vertices and twelve edges at most.
bool TerrainRender_RoomToDivide() {
    const TRFrame& f = terrainrender_frame;
    return f.vertexCount + 5 <= TERRAINRENDER_MAX_VERTICES && f.edgeCount + 12 <= TERRAINRENDER_MAX_EDGES;
}

void TerrainRender_Emit(const TRPatch& p) {
    for (int32_t e : p.edge) {
        TREdge& edge = terrainrender_edges[e];
        if (edge.flags & EDGE_SPLIT_BY_NEIGHBOUR) TerrainRender_EmitFan(e, 0);
        edge.flags |= EDGE_EMITTED;
    }
    TerrainRender_AddTriangle(p.corner[0], p.corner[1], p.corner[3]);
    TerrainRender_AddTriangle(p.corner[3], p.corner[1], p.corner[2]);
}

// Step 6b: four quarters, sharing midpoints and child edges with the neighbours.
void TerrainRender_Divide(const TRPatch& p, const uint16_t* morph, const bool* pass) {
    int32_t mid[4];
    int32_t halves[4][2];   // per outer edge: the child from corner k, the child to corner k + 1
    for (int k = 0; k < 4; k++) {
        TREdge& e = terrainrender_edges[p.edge[k]];
        const bool forward = e.v[0] == p.corner[k];
        e.flags |= EDGE_SPLIT_BY_NEIGHBOUR;
        e.flags = uint8_t(forward ? (e.flags & ~EDGE_REVERSED) : (e.flags | EDGE_REVERSED));
        if (e.mid < 0) {
            // The fan's midpoint leans into the patch that split the edge, so
            // that the fan's winding (this patch's) faces the same way.
            e.opposite = p.corner[(k + 2) & 3];
            e.mid = TerrainRender_Midpoint(e.v[0], e.v[1], pass[k] ? e.morph : 0);
            e.child[0] = TerrainRender_NewEdge(e.v[0], e.mid, e.opposite);
            e.child[1] = TerrainRender_NewEdge(e.mid, e.v[1], e.opposite);
            if (e.flags & EDGE_EMITTED) {
                // The neighbour drew this edge straight already: close the gap now.
                TerrainRender_EmitFan(p.edge[k], 0);
            }
        }
        mid[k] = e.mid;
        halves[k][0] = forward ? e.child[0] : e.child[1];
        halves[k][1] = forward ? e.child[1] : e.child[0];
    }
    const int32_t centre = TerrainRender_Midpoint(p.corner[1], p.corner[3], pass[4] ? morph[4] : 0);
    int32_t inner[4];
    for (int k = 0; k < 4; k++) inner[k] = TerrainRender_NewEdge(centre, mid[k], p.corner[k]);
    const int32_t half = p.size >> 1;
    const int32_t xs[4] = {p.x, p.x + half, p.x + half, p.x};
    const int32_t ys[4] = {p.y, p.y, p.y + half, p.y + half};
    // Quarter k holds corner k: corners (corner k, mid k, centre, mid k-1) rotated into place.
    for (int k = 0; k < 4; k++) {
        const int32_t prev = (k + 3) & 3;
        TRPatch q{};
        q.x = xs[k];
        q.y = ys[k];
        q.size = half;
        q.level = p.level - 1;
        q.map = p.map;
        int32_t corners[4] = {p.corner[k], mid[k], centre, mid[prev]};
        int32_t edges[4] = {halves[k][0], inner[k], inner[prev], halves[prev][1]};
        // Rotated into place: the parent's corner k is the quarter's corner k.
        for (int j = 0; j < 4; j++) {
            q.corner[(j + k) & 3] = corners[j];
            q.edge[(j + k) & 3] = edges[j];
        }
        TerrainRender_Push(q);
    }
}

// Step 6: the main loop over the patch stack.
void TerrainRender_ProcessPatches() {
    TRFrame& f = terrainrender_frame;
    while (f.stackCount > 0) {
        const TRPatch p = terrainrender_stack[--f.stackCount];
        f.map = p.map;
        const TerrainMap* map = TerrainRender_Map(p.map);
        const int32_t cells = p.size >> std::clamp(map->levelShift, 0, 30);
        bool any = false;
        bool pass[5] = {false, false, false, false, false};
        uint16_t morph[5] = {0, 0, 0, 0, 0};
        if (cells > 1) {
            for (int k = 0; k < 4; k++) {
                TREdge& e = terrainrender_edges[p.edge[k]];
                if (e.flags & (EDGE_SPLIT | EDGE_NO_SPLIT)) {
                    pass[k] = (e.flags & EDGE_SPLIT) != 0;
                    morph[k] = e.morph;
                } else {
                    pass[k] = TerrainRender_TestEdge(e, &morph[k]);
                    e.morph = morph[k];
                    e.flags |= pass[k] ? EDGE_SPLIT : EDGE_NO_SPLIT;
                }
                any = any || pass[k];
            }
            const TREdge diagonal{{-1, -1}, {p.corner[1], p.corner[3]}, -1, -1, 0, 0};
            pass[4] = TerrainRender_TestEdge(diagonal, &morph[4]);
            any = any || pass[4];
            if (!any && f.discardCount > 0 && TerrainRender_StraddlesDiscard(p)) {
                // Divided for the hole's border; the centre at its true height.
                any = pass[4] = true;
                morph[4] = 65535;
                terrainrender_stats.discardSplits++;
            }
        }
        if (any && !TerrainRender_RoomToDivide()) {
            TerrainRender_WarnFull();
            any = false;
        }
        if (any) {
            TerrainRender_Divide(p, morph, pass);
        } else {
            TerrainRender_Emit(p);
        }
    }
}

/*
TerrainRender_Root: the four corners of a square over the first map (side
the larger of its sample counts, corners half a cell off its centre), its
four edges and the root patch.
*/
void TerrainRender_Root() {
    TRFrame& f = terrainrender_frame;
    const TerrainDrawMap& first = f.request->maps[0];
    const TerrainMap* map = first.map;
    const int32_t S = std::max(map->loadedWidth, map->loadedHeight);
    const int32_t shift = std::clamp(map->levelShift, 0, 30);
    const float cx = first.position[0] + first.cell[0] * 0.5f, cy = first.position[1] + first.cell[1] * 0.5f;
    const float hx = S * first.cell[0] * 0.5f, hy = S * first.cell[1] * 0.5f;
    const int32_t g = S << shift;
    const float xs[4] = {cx - hx, cx + hx, cx + hx, cx - hx};
    const float ys[4] = {cy - hy, cy - hy, cy + hy, cy + hy};
    const int32_t gxs[4] = {0, g, g, 0}, gys[4] = {0, 0, g, g};
    TRPatch root{};
    root.size = g;
    root.level = map->coverageLevels - 1;
    root.map = 0;
    for (int k = 0; k < 4; k++) {
        const int32_t p = TerrainRender_NewVertex();
        TRVertex& v = terrainrender_vertices[p];
        v.x = xs[k];
        v.y = ys[k];
        v.gx = gxs[k];
        v.gy = gys[k];
        TerrainRender_LookupVertex(&v, 0);
        for (int32_t layer = 0; layer < TERRAINRENDER_MATERIALS; layer++) terrainrender_weights[layer][p] = 0.0f;
        TerrainRender_Finish(p, p, p, 1.0f);
        root.corner[k] = p;
    }
    for (int k = 0; k < 4; k++) {
        root.edge[k] = TerrainRender_NewEdge(root.corner[k], root.corner[(k + 1) & 3], root.corner[(k + 2) & 3]);
    }
    TerrainRender_Push(root);
}

// The four side planes of the view in terrain space, from the transform's columns.
void TerrainRender_Planes(TRFrame& f) {
    for (int side = 0; side < 4; side++) {
        const int column = side >> 1;
        const float sign = (side & 1) ? -1.0f : 1.0f;
        for (int r = 0; r < 4; r++) f.planes[side][r] = f.m[r][3] + sign * f.m[r][column];
    }
}

// Everything of a frame but the device: the mesh, the batches and their draws.
void TerrainRender_RunFrame() {
    TRFrame& f = terrainrender_frame;
    terrainrender_stats = TerrainRenderStats{};
    std::memset(terrainrender_lookup, 0xFF, sizeof(terrainrender_lookup));
    for (TRBatch& batch : terrainrender_batches) batch.live = 0;
    std::memset(f.weightsCopied, 0, sizeof(f.weightsCopied));
    f.vertexCount = f.edgeCount = f.stackCount = 0;
    f.map = 0;
    TerrainRender_Planes(f);
    TerrainRender_CollectDiscards(f);
    TerrainRender_Root();
    TerrainRender_ProcessPatches();
    for (int32_t kind = TERRAINRENDER_KIND_FIRST; kind <= TERRAINRENDER_KIND_LIGHTMAP; kind++) {
        TerrainRender_DrawKind(kind);
    }
    terrainrender_stats.vertices = f.vertexCount;
    terrainrender_stats.edges = f.edgeCount;
}

bool TerrainRender_Drawable(const TerrainDrawRequest* q) {
    if (q == nullptr || q->mapCount < 1) return false;
    const TerrainMap* first = q->maps[0].map;
    return first != nullptr && first->heights != nullptr && first->loadedWidth >= 2 && first->loadedHeight >= 2;
}

void TerrainRender_SetFrameFog() {
    if (Environment_Light.published) {
        terrainrender_frame.fogDensity = Environment_Light.terrain.fogDensity;
    } else {
        terrainrender_frame.fogDensity = Environment_Fog.enabled ? Environment_Fog.density : 0.0f;
    }
}

}  // namespace

float TerrainRender_LodFactor(float detail, float option, float zoom) {
    const float g = option;
    float factor = g * ((1.3f - 4.0f * detail) * g + 4.0f * detail - 1.65f) + 0.5f;
    if (zoom != 1.0f && zoom > 0.0f && std::isfinite(zoom)) factor *= std::pow(zoom, 0.4f);
    return factor;
}

int TerrainRender_FillRequest(Terrain* terrain, TerrainDrawRequest* q) {
    std::memset(q, 0, sizeof(*q));
    if (terrain == nullptr) return 0;
    TerrainMap* maps[TERRAIN_MAX_MAPS];
    const int count = Terrain_GetMaps(terrain, maps, TERRAINRENDER_MAX_MAPS, 0);
    if (count < 1 || maps[0]->heights == nullptr) return 0;
    const Vec3d camera = Render_GetCamera()->position;
    q->query = Terrain_QueryPoint;
    q->position[0] = float(terrain->position.x - camera.x);
    q->position[1] = float(terrain->position.y - camera.y);
    q->position[2] = float(terrain->position.z - camera.z);
    q->adaption = terrain->adaption;
    q->lodFactor = TerrainRender_LodFactor(terrain->detail, GfxOptions_GetTerrainDetailLevel(), Render_GetCamera()->zoomX);
    q->worldWidth = terrain->worldWidth * TERRAIN_WORLD_METER;
    q->worldHeight = terrain->worldHeight * TERRAIN_WORLD_METER;
    for (int i = 0; i < count; i++) {
        const TerrainMap* map = maps[i];
        const TerrainMapGeometry g = TerrainMap_GetGeometry(map);
        TerrainDrawMap& d = q->maps[i];
        d.map = map;
        d.lightmap = map->textureExists ? const_cast<Texture*>(&map->lightmapTexture) : nullptr;
        d.position[0] = float(g.x - terrain->position.x);
        d.position[1] = float(g.y - terrain->position.y);
        d.position[2] = float(g.z - terrain->position.z);
        d.extent[0] = float(g.w);
        d.extent[1] = float(g.h);
        d.corner[0] = float(g.x - g.w / 2 - terrain->position.x);
        d.corner[1] = float(g.y - g.h / 2 - terrain->position.y);
        d.inverseExtent[0] = g.w != 0.0 ? float(1.0 / g.w) : 0.0f;
        d.inverseExtent[1] = g.h != 0.0 ? float(1.0 / g.h) : 0.0f;
        d.cell[0] = float(g.cx);
        d.cell[1] = float(g.cy);
    }
    q->mapCount = count;
    for (int32_t& layer : q->layerOf) layer = -1;
    QTask* self = &terrain->base.obj.task;
    for (QTask* child = Task_GetFirstChild(self); child != nullptr; child = Task_GetNextSibling(child)) {
        if (!TaskType_IsA(child->type, TerrainMaterial_GetTypeID())) continue;
        TerrainMaterial* material = reinterpret_cast<TerrainMaterial*>(child);
        // Only numbers the 16-entry tables hold take a layer; grid samples of other numbers draw with none.
        if (material->id < 0 || material->id >= TERRAINRENDER_MATERIALS || q->materials[material->id] != nullptr) {
            continue;
        }
        q->materials[material->id] = material;
        q->layerOf[material->id] = q->layerCount;
        q->layers[q->layerCount++] = material->id;
    }
    q->lightmapsInvalid = terrain->lightmapsInvalid;
    q->terrain = terrain;
    q->discardMesh = terrain->discardMesh;
    return 1;
}

void TerrainRender_DrawTerrain(Terrain* terrain) {
    if (terrain == nullptr) return;
    Terrain_SetCurrent(terrain);
    if (Terrain_State.mapsCollected == 0) return;
    if (!Terrain_State.pyramidsUpToDate) Terrain_BuildPyramids(terrain);
    TerrainDrawRequest request;
    if (!TerrainRender_FillRequest(terrain, &request) || terrainrender_method < 0) return;
    RenderMode_CallMethodIfSet(RenderMode_GetCurrent(), terrainrender_method, &request);
}

/*
TerrainRender_Draw: the method. The transform is the terrain's model matrix
(scaled to device units, moved to the camera-relative terrain position)
times the device's view and projection.
*/
int TerrainRender_Draw(void* argument) {
    const TerrainDrawRequest* q = static_cast<const TerrainDrawRequest*>(argument);
    TRFrame& f = terrainrender_frame;
    if (!TerrainRender_Drawable(q) || Direct3D.device == nullptr || Direct3D_IsDeviceLost() ||
        terrainrender_vb == nullptr || terrainrender_ib == nullptr || terrainrender_lightmapShader == 0) {
        return 0;
    }
    f.request = q;
    TerrainRender_SetFrameFog();
    TerrainRender_MakeWeightBuffers(std::max(q->layerCount, 1));
    GfxMatrix view, projection;
    Plat_GfxDeviceGetTransform(Direct3D.device, D3DTS_VIEW, &view);
    Plat_GfxDeviceGetTransform(Direct3D.device, D3DTS_PROJECTION, &projection);
    TerrainRender_MakeTransform(q->position, &view, &projection, f.m);
    // Lock whole, discarding; a failed lock drops the frame's terrain.
    void* vertices = nullptr;
    void* indices = nullptr;
    if (Plat_GfxVertexBufferLock(terrainrender_vb, 0, 0, &vertices, D3DLOCK_DISCARD) != GFX_OK || vertices == nullptr) {
        return 0;
    }
    if (Plat_GfxIndexBufferLock(terrainrender_ib, 0, 0, &indices, D3DLOCK_DISCARD) != GFX_OK || indices == nullptr) {
        Plat_GfxVertexBufferUnlock(terrainrender_vb);
        return 0;
    }
    f.vertexData = static_cast<float*>(vertices);
    f.indexData = static_cast<uint16_t*>(indices);
    f.device = 1;
    // The transposed transform in c0..c3, its translation row in c14.
    float constants[4][4];
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) constants[c][r] = f.m[r][c];
    Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 0, &constants[0][0], 4);
    Plat_GfxDeviceSetVertexShaderConstant(Direct3D.device, 14, f.m[3], 1);
    Direct3D_ResetStateCache();
    StateSwitch_Apply(Direct3D_StageSwitch, terrainrender_stageEntry, nullptr);
    StateSwitch_Apply(Direct3D_BlendSwitch, terrainrender_blendEntry, nullptr);
    StateSwitch_Apply(Direct3D_MaterialSwitch, terrainrender_materialEntry, nullptr);
    const bool software = !Direct3D_IsHardwareVP();
    if (software) TerrainRender_RS(D3DRS_SOFTWAREVERTEXPROCESSING, 1);
    Direct3D_SetStreamSource(0, terrainrender_vb, TERRAINRENDER_VERTEX_BYTES);
    Direct3D_SetIndices(terrainrender_ib, 0);
    TerrainRender_RunFrame();
    Plat_GfxVertexBufferUnlock(terrainrender_vb);
    Plat_GfxIndexBufferUnlock(terrainrender_ib);
    Direct3D_SetStreamSource(1, nullptr, 0);
    if (software) TerrainRender_RS(D3DRS_SOFTWAREVERTEXPROCESSING, 0);
    // The passes changed states behind the switches' backs.
    Direct3D_ResetStateCache();
    f.device = 0;
    f.request = nullptr;
    return 1;
}

void TerrainRender_MakeTransform(const float* position, const GfxMatrix* view, const GfxMatrix* projection,
                                 float out[4][4]) {
    // The model matrix is a scale and a translation: its product with the
    // view is the view scaled, with the moved origin as the last row.
    const float s = TRANSCONTEXT_DEVICE_SCALE;
    float mv[4][4];
    for (int c = 0; c < 4; c++) {
        for (int r = 0; r < 3; r++) mv[r][c] = s * view->m[r][c];
        mv[3][c] = s * (position[0] * view->m[0][c] + position[1] * view->m[1][c] + position[2] * view->m[2][c]) +
                   view->m[3][c];
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out[r][c] = mv[r][0] * projection->m[0][c] + mv[r][1] * projection->m[1][c] +
                        mv[r][2] * projection->m[2][c] + mv[r][3] * projection->m[3][c];
}

void TerrainRender_BuildMesh(const TerrainDrawRequest* q, const float* transform) {
    TRFrame& f = terrainrender_frame;
    terrainrender_stats = TerrainRenderStats{};
    if (!TerrainRender_Drawable(q)) return;
    f.request = q;
    f.device = 0;
    TerrainRender_SetFrameFog();
    std::memcpy(f.m, transform, sizeof(f.m));
    f.vertexData = terrainrender_cpuVertices;
    f.indexData = terrainrender_cpuIndices;
    TerrainRender_RunFrame();
    f.request = nullptr;
}

const TerrainRenderStats* TerrainRender_GetStats() { return &terrainrender_stats; }
int TerrainRender_WarnedFull() { return terrainrender_warned; }
int32_t TerrainRender_GetMethod() { return terrainrender_method; }

/*
TerrainRender_Init: claims "DrawTerrain" in the Direct3D mode, appends the
state set-ups to the three switch lists, registers the device callbacks
(made now when a device is up) and takes the depth bias from the "Zbias"
switch: Z when it is given, B = 0 when its value is 2.
*/
void TerrainRender_Init() {
    terrainrender_method = RenderMode_CreateMethod("DrawTerrain");
    terrainrender_up = 1;
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0) RenderMode_SetMethod(mode, terrainrender_method, TerrainRender_Draw);
    if (Direct3D_StageSwitch != nullptr) {
        terrainrender_stageEntry = StateSwitch_Register(Direct3D_StageSwitch, TerrainRender_StageSetup);
        terrainrender_blendEntry = StateSwitch_Register(Direct3D_BlendSwitch, TerrainRender_BlendSetup);
        terrainrender_materialEntry = StateSwitch_Register(Direct3D_MaterialSwitch, TerrainRender_MaterialSetup);
    }
    Direct3D_AddModeSetCallback(TerrainRender_CreateObjects);
    Direct3D_AddRestoreCallback(TerrainRender_CreateObjects);
    Direct3D_AddReleaseCallback(TerrainRender_ReleaseObjects);
    Direct3D_AddLostCallback(TerrainRender_ReleaseObjects);
    for (TRBatch& batch : terrainrender_batches) batch = TRBatch{};
    const int bias = App_GetDepthBiasMode();
    terrainrender_biasZ = bias != 0 ? 1 : 0;
    terrainrender_biasB = bias == 2 ? 0 : 1;
    terrainrender_warned = 0;
    if (Direct3D.device != nullptr && !Direct3D_IsDeviceLost()) TerrainRender_CreateObjects();
}

void TerrainRender_Quit() {
    if (!terrainrender_up) return;
    terrainrender_up = 0;
    TerrainRender_ReleaseObjects();
    for (TRBatch& batch : terrainrender_batches) batch = TRBatch{};
    // Our entries do nothing once we are gone; the last ones of their lists are given back.
    for (StateSwitch* list : {Direct3D_StageSwitch, Direct3D_BlendSwitch, Direct3D_MaterialSwitch}) {
        if (list == nullptr) continue;
        for (int32_t i = 0; i < list->count; i++) {
            if (list->slots[i] == TerrainRender_StageSetup || list->slots[i] == TerrainRender_BlendSetup ||
                list->slots[i] == TerrainRender_MaterialSetup) {
                list->slots[i] = [](void*) {};
                if (i == list->count - 1) list->count--;
            }
        }
        list->current = -1;
    }
    terrainrender_stageEntry = terrainrender_blendEntry = terrainrender_materialEntry = -1;
    Direct3D_RemoveModeSetCallback(TerrainRender_CreateObjects);
    Direct3D_RemoveRestoreCallback(TerrainRender_CreateObjects);
    Direct3D_RemoveReleaseCallback(TerrainRender_ReleaseObjects);
    Direct3D_RemoveLostCallback(TerrainRender_ReleaseObjects);
    const int32_t mode = Direct3D_GetModeIndex();
    if (mode >= 0 && terrainrender_method >= 0) RenderMode_SetMethod(mode, terrainrender_method, nullptr);
    if (terrainrender_method >= 0) RenderMode_FreeMethod(terrainrender_method);
    terrainrender_method = -1;
}
