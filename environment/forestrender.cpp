// The forest renderer: per-model storage, level choice with cross-fade, the
// CPU transform with wind bend, the sorted leaves and the three batches.
#include "environment/forestrender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/byteorder.h"
#include "core/pc_error.h"
#include "environment/forest.h"
#include "environment/globallight.h"
#include "environment/wind.h"
#include "render/d3dmesh.h"
#include "render/direct3d.h"
#include "render/dyngeom.h"
#include "render/mesh.h"
#include "render/meshrender.h"
#include "render/mtp.h"
#include "render/rendermode.h"
#include "render/renderobjects.h"
#include "render/sortrender.h"
#include "render/texture.h"
#include "render/transcontext.h"
#include "world/modelobj.h"
#include "world/rigidobj.h"

namespace {

// Dynamic-geometry vertex pools of the two vertex formats.
constexpr int32_t FORESTRENDER_LIT_POOL = 3;   // 36 bytes: position, normal, colour, u, v
constexpr int32_t FORESTRENDER_LEAF_POOL = 1;  // 24 bytes: position, colour, u, v

struct ForestLitVertex {
    float position[3];
    float normal[3];
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ForestLitVertex) == 36, "lit vertex layout");

struct ForestLeafVertex {
    float position[3];
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ForestLeafVertex) == 24, "leaf vertex layout");

// A batch's key: the texture of the level drawn, the translucent flag and the mode.
struct ForestBatchKey {
    Texture* texture;
    int32_t translucent;
    int32_t mode;
};

// One tree's transform: M (orientation, columns scaled by the tree's scale
// and the world scale) and T (the tree relative to the camera, render units).
struct ForestTransform {
    float m[9];
    float t[3];
    float xScale, yScale;  // scale factors times the world scale
    float windHeight;      // tree model radius x scale x x world scale
};

// The sorted list's payload: one tree's leaf parts.
struct ForestSortedItem {
    const VirModel* model;
    ForestTransform transform;
    float forward[3];
    uint32_t colour;  // the light colour (alpha set per level)
    ForestLevelChoice choice;
    int32_t wind;     // 1: bend the leaves
};

struct ForestRenderState {
    ForestModelStorage models[FORESTRENDER_MAX_MODELS];
    int32_t modelCount = 0;
    ForestSettings settings{1, 1};
    // Per-frame values of the begin command.
    int32_t firstLevel = 0;
    int32_t mode = 0;
    float lodScale = 1.0f;
    Texture* levelTextures[FORESTRENDER_MAX_LEVELS] = {};
    // Batches and their keys.
    DynGeomHandle litBatch = nullptr;
    DynGeomHandle leafBatch = nullptr;
    DynGeomHandle sortedBatch = nullptr;
    ForestBatchKey litKey{};
    ForestBatchKey leafKey{};
    ForestBatchKey sortedKeys[2] = {};
    int32_t sortedCurrent = -1;
    // State entries.
    int32_t stageA = -1, stageB = -1, stageC = -1;
    int32_t stateLit = -1, stateUnlit = -1, stateTranslucent = -1;
    // Work arrays.
    std::vector<float> work;       // three floats per vertex of the largest part
    std::vector<uint16_t> indices; // one part's indices
    ForestRenderStats stats{};
};

ForestRenderState forestrender;

// ---------------------------------------------------------------------------
// State entries

uint32_t ForestRender_FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void ForestRender_StageAddressing() {
    D3DMesh_TSS(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
    D3DMesh_TSS(0, D3DTSS_TEXCOORDINDEX, 0);
    D3DMesh_TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    D3DMesh_TSS(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    D3DMesh_TSS(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Texture stage A: colour texture x diffuse, alpha from the texture.
void ForestRender_StageA(void*) {
    ForestRender_StageAddressing();
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// Texture stage B: colour texture x diffuse x 2, alpha texture x diffuse (the fading leaves).
void ForestRender_StageB(void*) {
    ForestRender_StageAddressing();
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Texture stage C: colour texture x diffuse x 2, alpha from the texture.
void ForestRender_StageC(void*) {
    ForestRender_StageAddressing();
    D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DMesh_TSS(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    D3DMesh_TSS(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMesh_TSS(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    D3DMesh_TSS(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// The fog colour word of the level's fog, each channel x 255 truncated.
uint32_t ForestRender_FogColour() {
    uint32_t word = 0;
    for (int i = 0; i < 3; i++) {
        word = (word << 8) | (static_cast<uint32_t>(static_cast<int32_t>(Environment_Fog.colour[i] * 255.0f)) & 0xFF);
    }
    return word;
}

/*
ForestRender_States: what all three render-state entries share: white
material, exponential vertex fog at 0.8 x the level's density, no specular,
counter-clockwise culling, dithering, the display's depth test with
less-or-equal; lighting, vertex colour and depth writes as the entry asks.
*/
void ForestRender_States(uint32_t lighting, uint32_t zwrite) {
    if (Direct3D.device != nullptr) {
        GfxMaterial material{};
        material.diffuse = GfxColourValue{1.0f, 1.0f, 1.0f, 1.0f};
        material.ambient = GfxColourValue{1.0f, 1.0f, 1.0f, 1.0f};
        Plat_GfxDeviceSetMaterial(Direct3D.device, &material);
    }
    D3DMesh_RS(D3DRS_FOGCOLOR, ForestRender_FogColour());
    D3DMesh_RS(D3DRS_FOGDENSITY, ForestRender_FloatBits(0.8f * Environment_Fog.density));
    D3DMesh_RS(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    D3DMesh_RS(D3DRS_FOGVERTEXMODE, D3DFOG_EXP);
    D3DMesh_RS(D3DRS_FOGENABLE, Environment_Fog.enabled != 0 ? 1 : 0);
    D3DMesh_RS(D3DRS_SPECULARENABLE, 0);
    D3DMesh_RS(D3DRS_CULLMODE, D3DCULL_CCW);
    D3DMesh_RS(D3DRS_LIGHTING, lighting);
    D3DMesh_RS(D3DRS_DITHERENABLE, 1);
    D3DMesh_RS(D3DRS_ZENABLE, static_cast<uint32_t>(Direct3D_GetDepthTestValue()));
    D3DMesh_RS(D3DRS_ZWRITEENABLE, zwrite);
    D3DMesh_RS(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    if (lighting) {
        D3DMesh_RS(D3DRS_COLORVERTEX, 1);
        D3DMesh_RS(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        D3DMesh_RS(D3DRS_NORMALIZENORMALS, 1);
    } else {
        D3DMesh_RS(D3DRS_COLORVERTEX, 0);
    }
}

void ForestRender_StateLit(void*) { ForestRender_States(1, 1); }
void ForestRender_StateUnlit(void*) { ForestRender_States(0, 1); }
void ForestRender_StateTranslucent(void*) { ForestRender_States(0, 0); }

/*
ForestRender_BatchSetup: run when a batch is drawn: its texture on stage 0;
in light-map mode the bare modulate with a black texture factor and no
entry; otherwise the batch's stage, render-state and blend entries.
*/
void ForestRender_BatchSetup(const ForestBatchKey* key, int leaf) {
    if (key == nullptr) {
        return;
    }
    Direct3D_SetTexture(0, key->texture != nullptr ? static_cast<PlatGfxTexture*>(key->texture->bindTexture) : nullptr);
    ForestRenderState& s = forestrender;
    s.stats.flushes++;
    if (key->mode == FOREST_MODE_LIGHTMAP) {
        D3DMesh_TSS(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        D3DMesh_RS(D3DRS_ALPHAREF, 32);
        D3DMesh_RS(D3DRS_TEXTUREFACTOR, 0xFF000000u);
        // The stage was changed behind the switch: its next entry applies again.
        if (Direct3D_StageSwitch != nullptr) {
            Direct3D_StageSwitch->current = -1;
        }
        return;
    }
    const D3DMeshSwitchEntries& e = D3DMesh_Entries;
    int32_t stage = s.stageA, state = s.stateLit, blend = e.blendAlphaTest;
    if (leaf && key->translucent == 0 && key->mode != FOREST_MODE_ENVMAP) {
        stage = s.stageC;
        state = s.stateUnlit;
    } else if (leaf) {
        stage = s.stageB;
        state = s.stateTranslucent;
        blend = e.blendAlpha;
    }
    if (Direct3D_StageSwitch != nullptr) {
        StateSwitch_Apply(Direct3D_StageSwitch, stage, nullptr);
        StateSwitch_Apply(Direct3D_MaterialSwitch, state, nullptr);
        StateSwitch_Apply(Direct3D_BlendSwitch, blend, nullptr);
    }
}

// The batches' owner callbacks: each names its batch's slot in the dynamic buffers.
void ForestRender_LitSetup(DynGeomBatchInfo* info) {
    ForestRender_BatchSetup(static_cast<const ForestBatchKey*>(info->data), 0);
}
void ForestRender_LeafSetup(DynGeomBatchInfo* info) {
    ForestRender_BatchSetup(static_cast<const ForestBatchKey*>(info->data), 1);
}
void ForestRender_SortedSetup(DynGeomBatchInfo* info) {
    ForestRender_BatchSetup(static_cast<const ForestBatchKey*>(info->data), 1);
}

// ---------------------------------------------------------------------------
// Model storage

const D3DMeshRenderData* ForestRender_LevelData(const VirModel* model, int32_t level) {
    const Mesh* mesh = VirModel_GetLevelMesh(model, level);
    if (mesh == nullptr || mesh->header.kind != MESH_KIND_RIGID) {
        return nullptr;
    }
    return D3DMesh_GetRenderData(mesh);
}

void ForestRender_FreeLevel(ForestLevelStorage* level) {
    delete[] level->leafTriangles;
    delete[] level->leafOrder;
    for (ForestWindList& list : level->wind) {
        delete[] list.entries;
    }
    *level = ForestLevelStorage{};
    level->leafPart = -1;
}

const float* ForestRender_VertexPosition(const D3DMeshRenderData* data, uint32_t vertex) {
    return reinterpret_cast<const float*>(data->vertices + static_cast<size_t>(vertex) * D3DMESH_STRIDE_RIGID);
}

/*
ForestRender_BuildLeaves: the leaf part (the first part with the leaf flag)
and its triangles with their sort points p/4 + q/4 + r/2.
*/
void ForestRender_BuildLeaves(const D3DMeshRenderData* data, ForestLevelStorage* level) {
    for (int32_t p = 0; p < data->groupCount; p++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, p, &group);
        if ((group.flags & FORESTRENDER_LEAF_FLAG) == 0) {
            continue;
        }
        level->leafPart = p;
        level->leafTriangleCount = group.triangleCount;
        level->leafTriangles = new ForestLeafTriangle[group.triangleCount > 0 ? group.triangleCount : 1];
        level->leafOrder = new ForestLeafTriangle*[group.triangleCount > 0 ? group.triangleCount : 1];
        for (int32_t t = 0; t < group.triangleCount; t++) {
            ForestLeafTriangle& triangle = level->leafTriangles[t];
            for (int k = 0; k < 3; k++) {
                triangle.vertices[k] =
                    Byte_ReadU16LE(data->faces + 2 * (static_cast<size_t>(group.startIndex) + 3 * static_cast<size_t>(t) + k));
            }
            const float* a = ForestRender_VertexPosition(data, triangle.vertices[0]);
            const float* b = ForestRender_VertexPosition(data, triangle.vertices[1]);
            const float* c = ForestRender_VertexPosition(data, triangle.vertices[2]);
            for (int i = 0; i < 3; i++) {
                triangle.sortPoint[i] = ((a[i] + b[i]) * 0.5f + c[i]) * 0.5f;
            }
            triangle.depth = 0.0f;
            level->leafOrder[t] = &triangle;
        }
        return;
    }
}

/*
ForestRender_BuildWind: the wind lists of parts 0 and 1 from the mesh's
wind data (16 groups of {vertex, three weights}); an entry goes to the part
whose vertex range holds its vertex. Only the wind's two channels are kept:
groups 2..15 and vertices outside both parts do nothing.
*/
void ForestRender_BuildWind(const Mesh* mesh, const D3DMeshRenderData* data, ForestLevelStorage* level) {
    const uint8_t* wind = mesh->slots.morph;
    if (wind == nullptr) {
        return;
    }
    D3DMeshGroup parts[FORESTRENDER_WIND_PARTS];
    const int32_t partCount = std::min(data->groupCount, FORESTRENDER_WIND_PARTS);
    for (int32_t p = 0; p < partCount; p++) {
        D3DMesh_ReadGroup(data, p, &parts[p]);
    }
    std::vector<ForestWindEntry> entries[FORESTRENDER_WIND_PARTS][FORESTRENDER_WIND_CHANNELS];
    size_t record = 4 * static_cast<size_t>(FORESTRENDER_WIND_GROUPS);
    for (int32_t g = 0; g < FORESTRENDER_WIND_GROUPS; g++) {
        const int32_t count = static_cast<int32_t>(Byte_ReadU32LE(wind + 4 * g));
        for (int32_t i = 0; i < count; i++, record += MESH_MORPH_RECORD_SIZE) {
            if (g >= FORESTRENDER_WIND_CHANNELS) {
                continue;
            }
            const uint32_t vertex = static_cast<uint32_t>(static_cast<int32_t>(Byte_ReadU32LE(wind + record)));
            for (int32_t p = 0; p < partCount; p++) {
                if (vertex >= parts[p].minimumVertex && vertex < uint32_t(parts[p].minimumVertex) + parts[p].vertexCount) {
                    entries[p][g].push_back(ForestWindEntry{vertex - parts[p].minimumVertex,
                                                            Byte_ReadF32LE(wind + record + 4),
                                                            Byte_ReadF32LE(wind + record + 8),
                                                            Byte_ReadF32LE(wind + record + 12)});
                    break;
                }
            }
        }
    }
    for (int32_t p = 0; p < partCount; p++) {
        ForestWindList& list = level->wind[p];
        list.total = 0;
        for (int32_t g = 0; g < FORESTRENDER_WIND_CHANNELS; g++) {
            list.counts[g] = static_cast<int32_t>(entries[p][g].size());
            list.total += list.counts[g];
        }
        if (list.total == 0) {
            continue;
        }
        list.entries = new ForestWindEntry[static_cast<size_t>(list.total)];
        ForestWindEntry* out = list.entries;
        for (int32_t g = 0; g < FORESTRENDER_WIND_CHANNELS; g++) {
            out = std::copy(entries[p][g].begin(), entries[p][g].end(), out);
        }
    }
}

// Room in the work array for the largest part of the model.
void ForestRender_SizeWork(const D3DMeshRenderData* data) {
    for (int32_t p = 0; p < data->groupCount; p++) {
        D3DMeshGroup group;
        D3DMesh_ReadGroup(data, p, &group);
        const size_t need = 3 * static_cast<size_t>(group.vertexCount);
        if (forestrender.work.size() < need) {
            forestrender.work.resize(need);
        }
    }
}

// ---------------------------------------------------------------------------
// Level choice and colours

ForestLevelChoice ForestRender_TreeLevel(const ForestCommand* command) {
    const ModelObj& tree = command->tree->model;
    const VirModel* model = tree.model;
    const ForestRenderState& s = forestrender;
    if (s.mode != FOREST_MODE_NORMAL) {
        return ForestLevelChoice{0, -1, 0.0f};
    }
    if (!s.settings.sortedLeaves) {
        const int32_t level = ModelObj_SelectLod(const_cast<ModelObj*>(&tree));
        return ForestLevelChoice{level, -1, 0.0f};
    }
    const Mesh* first = VirModel_GetLevelMesh(model, 0);
    const float* centre = first != nullptr ? first->header.sphereCentre : nullptr;
    const Vec3d& camera = command->view->position;
    const double d[3] = {tree.base.obj.position.x - camera.x + (centre != nullptr ? centre[0] : 0.0f),
                         tree.base.obj.position.y - camera.y + (centre != nullptr ? centre[1] : 0.0f),
                         tree.base.obj.position.z - camera.z + (centre != nullptr ? centre[2] : 0.0f)};
    const float zoom = Render_GetCamera()->zoomX < 1.0f ? command->view->horizontalTangent : 1.0f;
    const float distance =
        zoom * std::sqrt(s.lodScale) * static_cast<float>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    const float largest = std::max({tree.scale.x, tree.scale.y, tree.scale.z});
    return ForestRender_ChooseLevel(model, distance, largest);
}

uint32_t ForestRender_Grey(uint32_t light) {
    const uint32_t g = (((light >> 16) & 0xFF) + ((light >> 8) & 0xFF) + (light & 0xFF)) / 3;
    return (g << 16) | (g << 8) | g;
}

// ---------------------------------------------------------------------------
// Transform and wind

void ForestRender_MakeTransform(const ForestCommand* command, ForestTransform* out) {
    const ModelObj& tree = command->tree->model;
    const float scale = TRANSCONTEXT_DEVICE_SCALE;
    const float s[3] = {tree.scale.x * scale, tree.scale.y * scale, tree.scale.z * scale};
    for (int row = 0; row < 3; row++) {
        for (int column = 0; column < 3; column++) {
            out->m[row * 3 + column] = tree.orientation.m[row * 3 + column] * s[column];
        }
    }
    const Vec3d& camera = command->view->position;
    out->t[0] = static_cast<float>((tree.base.obj.position.x - camera.x) * scale);
    out->t[1] = static_cast<float>((tree.base.obj.position.y - camera.y) * scale);
    out->t[2] = static_cast<float>((tree.base.obj.position.z - camera.z) * scale);
    out->xScale = s[0];
    out->yScale = s[1];
    out->windHeight = command->tree->model.base.obj.radius * s[0];
}

inline void ForestRender_Apply(const float* m, const float* v, float* out) {
    out[0] = m[0] * v[0] + m[1] * v[1] + m[2] * v[2];
    out[1] = m[3] * v[0] + m[4] * v[1] + m[5] * v[2];
    out[2] = m[6] * v[0] + m[7] * v[1] + m[8] * v[2];
}

/*
ForestRender_TransformPart: every vertex of the part as M v + T into the
work array; with a wind list, its vertices bent along the wind: x gains
d cos w3 (x scale), y loses d sin w1 (y scale), z stays.
*/
void ForestRender_TransformPart(const D3DMeshRenderData* data, const D3DMeshGroup& part, const ForestTransform& t,
                                const ForestWindList* wind) {
    float* work = forestrender.work.data();
    for (uint32_t i = 0; i < part.vertexCount; i++) {
        const float* p = ForestRender_VertexPosition(data, part.minimumVertex + i);
        float* out = work + 3 * i;
        ForestRender_Apply(t.m, p, out);
        out[0] += t.t[0];
        out[1] += t.t[1];
        out[2] += t.t[2];
    }
    if (wind == nullptr || wind->total == 0) {
        return;
    }
    const ForestWindEntry* entry = wind->entries;
    for (int32_t c = 0; c < FORESTRENDER_WIND_CHANNELS; c++) {
        for (int32_t i = 0; i < wind->counts[c]; i++, entry++) {
            if (entry->offset >= part.vertexCount) {
                continue;
            }
            float* v = work + 3 * entry->offset;
            const Vec3 point{v[0], v[1], v[2]};
            Vec3 sway{0.0f, 0.0f, 0.0f};
            Wind_Displacement(&point, c, &sway);
            v[0] += sway.x * entry->w3 * t.xScale;
            v[1] -= sway.y * entry->w1 * t.yScale;
        }
        forestrender.stats.swayedVertices += wind->counts[c];
    }
}

// The part's indices from the mesh, in the work index array.
const uint16_t* ForestRender_PartIndices(const D3DMeshRenderData* data, const D3DMeshGroup& part) {
    std::vector<uint16_t>& indices = forestrender.indices;
    const size_t count = 3 * static_cast<size_t>(part.triangleCount);
    indices.resize(count > 0 ? count : 1);
    for (size_t i = 0; i < count; i++) {
        indices[i] = Byte_ReadU16LE(data->faces + 2 * (static_cast<size_t>(part.startIndex) + i));
    }
    return indices.data();
}

// Flushes a direct batch whose texture differs from the one about to go in, and sets its key.
void ForestRender_KeyBatch(DynGeomHandle* handle, ForestBatchKey* key, Texture* texture) {
    if (*handle != nullptr && key->texture != texture) {
        DynGeom_Flush(handle, key);
    }
    key->texture = texture;
    key->translucent = 0;
    key->mode = forestrender.mode;
}

// Writes the transformed part into the lit batch (with its normals) or the leaf batch.
void ForestRender_WritePart(const D3DMeshRenderData* data, const D3DMeshGroup& part, const ForestTransform& t,
                            uint32_t colour, int leaf, Texture* texture) {
    ForestRenderState& s = forestrender;
    DynGeomHandle* handle = leaf ? &s.leafBatch : &s.litBatch;
    ForestBatchKey* key = leaf ? &s.leafKey : &s.litKey;
    ForestRender_KeyBatch(handle, key, texture);
    uint8_t* write = nullptr;
    int32_t first = 0;
    DynGeom_Begin(leaf ? FORESTRENDER_LEAF_POOL : FORESTRENDER_LIT_POOL, 0, part.vertexCount, 1,
                  ForestRender_PartIndices(data, part), part.minimumVertex, nullptr, key,
                  leaf ? ForestRender_LeafSetup : ForestRender_LitSetup, part.triangleCount, &write, &first, handle);
    (leaf ? s.stats.leafVertices : s.stats.litVertices) += part.vertexCount;
    if (write == nullptr) {
        return;
    }
    const float* work = s.work.data();
    if (leaf) {
        ForestLeafVertex* out = reinterpret_cast<ForestLeafVertex*>(write) + first;
        for (uint32_t i = 0; i < part.vertexCount; i++) {
            const float* source = ForestRender_VertexPosition(data, part.minimumVertex + i);
            ForestLeafVertex v{{work[3 * i], work[3 * i + 1], work[3 * i + 2]}, colour, source[6], source[7]};
            std::memcpy(out + i, &v, sizeof(v));
        }
        return;
    }
    ForestLitVertex* out = reinterpret_cast<ForestLitVertex*>(write) + first;
    for (uint32_t i = 0; i < part.vertexCount; i++) {
        const float* source = ForestRender_VertexPosition(data, part.minimumVertex + i);
        ForestLitVertex v{{work[3 * i], work[3 * i + 1], work[3 * i + 2]}, {}, colour, source[6], source[7]};
        ForestRender_Apply(t.m, source + 3, v.normal);
        std::memcpy(out + i, &v, sizeof(v));
    }
}

// ---------------------------------------------------------------------------
// Sorted leaves

void ForestRender_FlushSorted() {
    ForestRenderState& s = forestrender;
    if (s.sortedBatch != nullptr && s.sortedCurrent >= 0) {
        DynGeom_Flush(&s.sortedBatch, &s.sortedKeys[s.sortedCurrent]);
    }
    s.sortedBatch = nullptr;
}

/*
ForestRender_DrawSortedLevel: one level's leaf part of a queued tree: its
vertices transformed (and bent), each triangle's view depth from its sort
point, the triangles farthest first, with the vertex alpha given.
*/
void ForestRender_DrawSortedLevel(const ForestSortedItem* item, int32_t level, uint32_t alpha) {
    ForestRenderState& s = forestrender;
    ForestModelStorage* storage = ForestRender_FindModel(item->model);
    const D3DMeshRenderData* data = ForestRender_LevelData(item->model, level);
    if (storage == nullptr || data == nullptr || level >= storage->levelCount) {
        return;
    }
    ForestLevelStorage& stored = storage->levels[level];
    if (stored.leafPart < 0 || stored.leafTriangleCount == 0) {
        return;
    }
    D3DMeshGroup part;
    D3DMesh_ReadGroup(data, stored.leafPart, &part);
    const ForestWindList* wind =
        item->wind && stored.leafPart < FORESTRENDER_WIND_PARTS ? &stored.wind[stored.leafPart] : nullptr;
    const bool bent = wind != nullptr && wind->total > 0;
    if (bent) {
        Wind_Sample(item->transform.t[0], item->transform.t[1], item->transform.windHeight);
    }
    ForestRender_TransformPart(data, part, item->transform, wind);
    const float* f = item->forward;
    const float* work = s.work.data();
    const float treeDepth = f[0] * item->transform.t[0] + f[1] * item->transform.t[1] + f[2] * item->transform.t[2];
    for (int32_t i = 0; i < stored.leafTriangleCount; i++) {
        ForestLeafTriangle& triangle = stored.leafTriangles[i];
        float point[3];
        if (bent) {
            const float* a = work + 3 * (triangle.vertices[0] - part.minimumVertex);
            const float* b = work + 3 * (triangle.vertices[1] - part.minimumVertex);
            const float* c = work + 3 * (triangle.vertices[2] - part.minimumVertex);
            for (int k = 0; k < 3; k++) {
                point[k] = ((a[k] + b[k]) * 0.5f + c[k]) * 0.5f;
            }
            triangle.depth = f[0] * point[0] + f[1] * point[1] + f[2] * point[2];
        } else {
            ForestRender_Apply(item->transform.m, triangle.sortPoint, point);
            triangle.depth = f[0] * point[0] + f[1] * point[1] + f[2] * point[2] + treeDepth;
        }
        stored.leafOrder[i] = &triangle;
    }
    std::sort(stored.leafOrder, stored.leafOrder + stored.leafTriangleCount,
              [](const ForestLeafTriangle* a, const ForestLeafTriangle* b) { return a->depth > b->depth; });
    std::vector<uint16_t>& indices = s.indices;
    indices.resize(3 * static_cast<size_t>(stored.leafTriangleCount));
    for (int32_t i = 0; i < stored.leafTriangleCount; i++) {
        for (int k = 0; k < 3; k++) {
            indices[3 * static_cast<size_t>(i) + k] = static_cast<uint16_t>(stored.leafOrder[i]->vertices[k]);
        }
    }
    uint8_t* write = nullptr;
    int32_t first = 0;
    DynGeom_Begin(FORESTRENDER_LEAF_POOL, 0, part.vertexCount, 1, indices.data(), part.minimumVertex, nullptr,
                  &s.sortedKeys[s.sortedCurrent], ForestRender_SortedSetup, stored.leafTriangleCount, &write, &first,
                  &s.sortedBatch);
    s.stats.sortedVertices += part.vertexCount;
    if (write == nullptr) {
        return;
    }
    const uint32_t colour = (item->colour & 0x00FFFFFFu) | (alpha << 24);
    ForestLeafVertex* out = reinterpret_cast<ForestLeafVertex*>(write) + first;
    for (uint32_t i = 0; i < part.vertexCount; i++) {
        const float* source = ForestRender_VertexPosition(data, part.minimumVertex + i);
        ForestLeafVertex v{{work[3 * i], work[3 * i + 1], work[3 * i + 2]}, colour, source[6], source[7]};
        std::memcpy(out + i, &v, sizeof(v));
    }
}

/*
ForestRender_DrawSorted: the sorted list's callback: the item's chosen
level at alpha (1 - b) and its next level at alpha b; the two keys take
turns, and a new texture draws the batch so far first. No item: the end of
the list draws what is left.
*/
void ForestRender_DrawSorted(void* payload) {
    ForestRenderState& s = forestrender;
    if (payload == nullptr) {
        ForestRender_FlushSorted();
        s.sortedCurrent = -1;
        return;
    }
    const ForestSortedItem* item = static_cast<const ForestSortedItem*>(payload);
    const int32_t level = item->choice.level;
    Texture* texture = level >= 0 && level < FORESTRENDER_MAX_LEVELS && item->model->levels[level] != nullptr &&
                               item->model->levels[level]->textures != nullptr
                           ? item->model->levels[level]->textures[0]
                           : nullptr;
    if (s.sortedCurrent < 0 || s.sortedKeys[s.sortedCurrent].texture != texture) {
        ForestRender_FlushSorted();
        s.sortedCurrent = s.sortedCurrent == 0 ? 1 : 0;
        s.sortedKeys[s.sortedCurrent] = ForestBatchKey{texture, 1, FOREST_MODE_NORMAL};
    }
    const float b = item->choice.blend;
    ForestRender_DrawSortedLevel(item, level, static_cast<uint32_t>((1.0f - b) * 255.0f));
    if (item->choice.next >= 0) {
        ForestRender_DrawSortedLevel(item, item->choice.next, static_cast<uint32_t>(b * 255.0f));
    }
}

// ---------------------------------------------------------------------------
// Commands

void ForestRender_Begin(const ForestCommand* command, const VirModel* model) {
    ForestRenderState& s = forestrender;
    s.firstLevel = 0;
    s.mode = command->mode;
    const float bias = 1.0f + 16.0f * ModelObj_GetLodFactor();
    s.lodScale = bias * bias;
    for (int32_t level = 0; level < FORESTRENDER_MAX_LEVELS; level++) {
        const MTPModel* m = level < model->levelCount ? model->levels[level] : nullptr;
        s.levelTextures[level] = m != nullptr && m->textures != nullptr && m->slotCount > 0 ? m->textures[0] : nullptr;
    }
}

void ForestRender_Tree(const ForestCommand* command, const VirModel* model) {
    ForestRenderState& s = forestrender;
    const ForestLevelChoice choice = ForestRender_TreeLevel(command);
    if (choice.level < 0 || choice.level >= model->levelCount) {
        return;
    }
    const ForestModelStorage* storage = ForestRender_FindModel(model);
    const D3DMeshRenderData* data = ForestRender_LevelData(model, choice.level);
    if (storage == nullptr || data == nullptr) {
        return;
    }
    const ForestLevelStorage& stored = storage->levels[choice.level];
    // Colours.
    const uint32_t light = command->light & 0x00FFFFFFu;
    uint32_t leafColour = light, partColour = ForestRender_Grey(light);
    if (s.mode == FOREST_MODE_LIGHTMAP) {
        leafColour = 0xFF000000u;
        partColour = 0;
    } else if (s.mode == FOREST_MODE_ENVMAP) {
        leafColour = light | 0xFF000000u;
    }
    s.stats.trees++;
    s.stats.lastChoice = choice;
    s.stats.lastLeafColour = leafColour;
    s.stats.lastPartColour = partColour;
    ForestTransform transform;
    ForestRender_MakeTransform(command, &transform);
    Texture* texture = s.levelTextures[choice.level];
    bool sampled = false;
    for (int32_t p = 0; p < data->groupCount; p++) {
        const bool leaf = p == stored.leafPart;
        D3DMeshGroup part;
        D3DMesh_ReadGroup(data, p, &part);
        if (leaf && s.mode == FOREST_MODE_NORMAL && s.settings.sortedLeaves) {
            const float* f = command->view->rotation + 6;
            const float* c = part.centre;
            float centre[3];
            ForestRender_Apply(transform.m, c, centre);
            const float depth = (f[0] * (centre[0] + transform.t[0]) + f[1] * (centre[1] + transform.t[1]) +
                                 f[2] * (centre[2] + transform.t[2])) *
                                TRANSCONTEXT_DEVICE_INVERSE;
            auto* item = static_cast<ForestSortedItem*>(
                SortRender_AddItem(ForestRender_DrawSorted, sizeof(ForestSortedItem), depth));
            if (item != nullptr) {
                *item = ForestSortedItem{model, transform, {f[0], f[1], f[2]}, leafColour, choice,
                                         s.settings.wind};
                s.stats.sortedItems++;
            }
            continue;
        }
        const ForestWindList* wind = p < FORESTRENDER_WIND_PARTS && (!leaf || s.mode == FOREST_MODE_NORMAL) &&
                                             s.settings.wind
                                         ? &stored.wind[p]
                                         : nullptr;
        if (wind != nullptr && wind->total > 0 && !sampled) {
            Wind_Sample(transform.t[0], transform.t[1], transform.windHeight);
            sampled = true;
        }
        ForestRender_TransformPart(data, part, transform, wind);
        ForestRender_WritePart(data, part, transform, leaf ? leafColour : partColour, leaf, texture);
    }
}

void ForestRender_End() {
    ForestRenderState& s = forestrender;
    if (s.leafBatch != nullptr) {
        DynGeom_Flush(&s.leafBatch, &s.leafKey);
    }
    if (s.litBatch != nullptr) {
        DynGeom_Flush(&s.litBatch, &s.litKey);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface

ForestModelStorage* ForestRender_FindModel(const VirModel* model) {
    for (int32_t i = 0; i < forestrender.modelCount; i++) {
        if (forestrender.models[i].model == model) {
            return &forestrender.models[i];
        }
    }
    return nullptr;
}

int32_t ForestRender_GetModelCount() { return forestrender.modelCount; }

/*
ForestRender_BuildModelStorage: a model's leaf triangles and wind lists,
built the first time a model is drawn. Wind lists are built for the levels
below the forest's wind level count, and only while the wind switch is on.
*/
ForestModelStorage* ForestRender_BuildModelStorage(const VirModel* model, int32_t windLevels) {
    if (ForestModelStorage* found = ForestRender_FindModel(model)) {
        return found;
    }
    ForestRenderState& s = forestrender;
    if (s.modelCount >= FORESTRENDER_MAX_MODELS) {
        PC_Fatal("Forest renderer: BSP storage full");
    }
    ForestModelStorage& storage = s.models[s.modelCount++];
    storage = ForestModelStorage{};
    storage.model = model;
    storage.levelCount = std::clamp<int32_t>(model->levelCount, 0, FORESTRENDER_MAX_LEVELS);
    for (int32_t level = 0; level < storage.levelCount; level++) {
        ForestLevelStorage& stored = storage.levels[level];
        stored.leafPart = -1;
        const D3DMeshRenderData* data = ForestRender_LevelData(model, level);
        if (data == nullptr) {
            continue;
        }
        ForestRender_SizeWork(data);
        ForestRender_BuildLeaves(data, &stored);
        if (level < windLevels && s.settings.wind) {
            ForestRender_BuildWind(VirModel_GetLevelMesh(model, level), data, &stored);
        }
    }
    return &storage;
}

void ForestRender_FreeModel(const VirModel* model) {
    ForestRenderState& s = forestrender;
    ForestModelStorage* storage = ForestRender_FindModel(model);
    if (storage == nullptr) {
        return;
    }
    for (ForestLevelStorage& level : storage->levels) {
        ForestRender_FreeLevel(&level);
    }
    ForestModelStorage& last = s.models[s.modelCount - 1];
    if (storage != &last) {
        *storage = last;
    }
    last = ForestModelStorage{};
    s.modelCount--;
}

void Forest_DropMesh(const Mesh* mesh) {
    ForestRenderState& s = forestrender;
    for (int32_t i = s.modelCount - 1; i >= 0; i--) {
        const VirModel* model = s.models[i].model;
        for (int32_t level = 0; level < s.models[i].levelCount; level++) {
            if (model->levels[level] != nullptr && model->levels[level]->mesh == mesh) {
                ForestRender_FreeModel(model);
                break;
            }
        }
    }
}

/*
ForestRender_ChooseLevel: the first level j below the last whose switch
distance A fj lies beyond D, faded into level j + 1 over the band A f0 / 2
before that distance; past every switch distance the last level, unfaded.
A model without level factors steps through its levels at equal distances
up to A x (its first mesh's radius) x 10, and keeps its last level beyond.
*/
ForestLevelChoice ForestRender_ChooseLevel(const VirModel* model, float distance, float largestScale) {
    const int32_t count = std::min<int32_t>(model->levelCount, FORESTRENDER_MAX_LEVELS);
    ForestLevelChoice choice{count - 1, -1, 0.0f};
    if (count <= 0) {
        return ForestLevelChoice{0, -1, 0.0f};
    }
    const float a = largestScale;
    if (!model->explicitDistances) {
        const Mesh* first = VirModel_GetLevelMesh(model, 0);
        const float r = a * (first != nullptr ? first->header.sphereRadius : 0.0f) * 10.0f;
        if (distance > r) {
            return choice;
        }
        for (int32_t i = count - 1; i > 0; i--) {
            if (distance > r * static_cast<float>(i) / static_cast<float>(count)) {
                return ForestLevelChoice{i, -1, 0.0f};
            }
        }
        return ForestLevelChoice{0, -1, 0.0f};
    }
    const float band = count < 2 ? 0.0f : a * model->lodDistances[0] * 0.5f;
    for (int32_t j = 0; j < count - 1; j++) {
        const float edge = a * model->lodDistances[j];
        if (distance < edge) {
            choice = ForestLevelChoice{j, -1, 0.0f};
            if (band > 0.0f && distance > edge - band) {
                choice.next = j + 1;
                choice.blend = (distance - (edge - band)) / band;
            }
            return choice;
        }
    }
    return choice;
}

/*
ForestRender_Draw: the "DrawForest" handler: the tree object's model gets
its stored data first; then the begin, tree or end command.
*/
int ForestRender_Draw(void* argument) {
    const ForestCommand* command = static_cast<const ForestCommand*>(argument);
    if (command->command < FOREST_COMMAND_BEGIN || command->command > FOREST_COMMAND_END) {
        PC_Fatal("Forest renderer: command unknown");
    }
    const VirModel* model = command->tree != nullptr ? command->tree->model.model : nullptr;
    if (model == nullptr) {
        return 0;
    }
    ForestRender_BuildModelStorage(model, command->windLods);
    if (model->levelCount <= 0) {
        return 0;
    }
    switch (command->command) {
        case FOREST_COMMAND_BEGIN: ForestRender_Begin(command, model); break;
        case FOREST_COMMAND_TREE: ForestRender_Tree(command, model); break;
        default: ForestRender_End(); break;
    }
    return 0;
}

/*
ForestRender_Init: three texture-stage and three render-state entries in
the state switches, the handler of "DrawForest" in the Direct3D mode, and
both switches on.
*/
void ForestRender_Init() {
    ForestRenderState& s = forestrender;
    if (Direct3D_StageSwitch != nullptr) {
        s.stageA = StateSwitch_Register(Direct3D_StageSwitch, ForestRender_StageA);
        s.stageB = StateSwitch_Register(Direct3D_StageSwitch, ForestRender_StageB);
        s.stageC = StateSwitch_Register(Direct3D_StageSwitch, ForestRender_StageC);
        s.stateLit = StateSwitch_Register(Direct3D_MaterialSwitch, ForestRender_StateLit);
        s.stateUnlit = StateSwitch_Register(Direct3D_MaterialSwitch, ForestRender_StateUnlit);
        s.stateTranslucent = StateSwitch_Register(Direct3D_MaterialSwitch, ForestRender_StateTranslucent);
    }
    const int32_t mode = Direct3D_GetModeIndex();
    const int32_t method = MeshRender_GetDrawForest();
    if (mode >= 0 && method >= 0) {
        RenderMode_SetMethod(mode, method, ForestRender_Draw);
    }
    s.settings = ForestSettings{1, 1};
    s.stats = ForestRenderStats{};
}

/*
ForestRender_Quit: the six entries cleared (the switches keep their
slots), the handler removed, every stored model and the work arrays freed.
*/
void ForestRender_Quit() {
    ForestRenderState& s = forestrender;
    const struct {
        StateSwitch* stateSwitch;
        int32_t* entry;
    } entries[] = {
        {Direct3D_StageSwitch, &s.stageA},          {Direct3D_StageSwitch, &s.stageB},
        {Direct3D_StageSwitch, &s.stageC},          {Direct3D_MaterialSwitch, &s.stateLit},
        {Direct3D_MaterialSwitch, &s.stateUnlit},   {Direct3D_MaterialSwitch, &s.stateTranslucent},
    };
    for (const auto& entry : entries) {
        if (entry.stateSwitch != nullptr && *entry.entry >= 0 && *entry.entry < entry.stateSwitch->count) {
            entry.stateSwitch->slots[*entry.entry] = nullptr;
            if (entry.stateSwitch->current == *entry.entry) {
                entry.stateSwitch->current = -1;
            }
        }
        *entry.entry = -1;
    }
    const int32_t mode = Direct3D_GetModeIndex();
    const int32_t method = MeshRender_GetDrawForest();
    if (mode >= 0 && method >= 0) {
        RenderMode_SetMethod(mode, method, nullptr);
    }
    while (s.modelCount > 0) {
        ForestRender_FreeModel(s.models[s.modelCount - 1].model);
    }
    s.litBatch = s.leafBatch = s.sortedBatch = nullptr;
    s.sortedCurrent = -1;
    std::vector<float>().swap(s.work);
    std::vector<uint16_t>().swap(s.indices);
}

const ForestSettings* ForestRender_GetSettings() { return &forestrender.settings; }
void ForestRender_SetSortedLeaves(int32_t on) { forestrender.settings.sortedLeaves = on != 0; }
void ForestRender_SetWind(int32_t on) { forestrender.settings.wind = on != 0; }
const ForestRenderStats* ForestRender_GetStats() { return &forestrender.stats; }
void ForestRender_ClearStats() { forestrender.stats = ForestRenderStats{}; }
